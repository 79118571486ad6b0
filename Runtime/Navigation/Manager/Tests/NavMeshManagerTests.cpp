/*
 * Drives a navigation manager with small generated tiles: loading and refusing data, scene
 * registrations, crowd defaults, tile swaps, and the split of write-back work into jobs. Tests
 * build data with the fixture's Make, hand it to a manager, then read back surfaces, tile
 * references and captured log messages. Loaded tiles point straight into the data's own blobs, so
 * the data has to outlive the manager that loaded it. The fixture tears down in that order and
 * then compares the live bytes of the navigation memory label with its starting value. The
 * job-split test at the end needs neither the fixture nor a manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// Tests compare this with the complete log entry, so any change to the wording or the final full
// stop of the manager's message fails them.
const char* kManagerWrongFormat = "Loading NavMesh failed - wrong format. Please rebake the NavMesh.";

// The first three are sound tiles that differ only in grid column. The last three stand for a
// record with no bytes, a version the loader refuses, and a blob one byte too short.
enum class ManagedTile
{
    At00,
    At10,
    At20,
    Empty,
    Version15,
    OneByteShort,
};

// Each kind starts as the same sound grid tile and is damaged afterwards, so a refusal comes from
// that one change.
dynamic_array<uint8_t> ManagedTileBlob(ManagedTile kind)
{
    NavTestGrid grid;
    // The damaged kinds fall through to column 0, the same cell as At00. The refusal rows combine
    // them with At10 and At20, so no two records of one data claim the same cell.
    grid.tileX = kind == ManagedTile::At10 ? 1 : (kind == ManagedTile::At20 ? 2 : 0);
    dynamic_array<uint8_t> blob = MakeGridTile(grid);
    // The version is overwritten in place through the header at the start of the blob, which
    // leaves the length right. The short tile is the opposite case: its header stays intact and
    // only the last byte goes.
    if (kind == ManagedTile::Empty)
        blob.clear();
    else if (kind == ManagedTile::Version15)
        reinterpret_cast<TileHeader*>(blob.data())->version = 15;
    else if (kind == ManagedTile::OneByteShort)
        blob.resize_uninitialized(blob.size() - 1);
    return blob;
}

// Owns each data object listed in m_Data. A test that destroys one early has to take it out of the
// list first, or TearDown would destroy it a second time.
class NavMeshManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Taken after class registration, so whatever registration leaves allocated belongs to the
        // baseline and is not mistaken for a leak.
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
    }
    void TearDown() override
    {
        // The manager goes first because its store holds pointers into the blobs of the data
        // destroyed in the loop below.
        m_Manager.reset();
        for (NavMeshData* data : m_Data)
            DestroyObjectInstance(data);
        // Compared once the manager and the data are both gone, so a tile, surface or crowd block
        // left behind fails the test even if its body passed.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart) << "every navigation block freed";
    }
    // Created on first use and then reused, so the row loops run on one manager and also show that
    // a mesh can be made again after its teardown.
    NavMeshManager& Manager()
    {
        if (m_Manager == nullptr)
            m_Manager = std::make_unique<NavMeshManager>();
        return *m_Manager;
    }
    // Each listed kind becomes one record at the same index, so record i of the data is entry i of
    // the list. Empty kinds get a record too.
    NavMeshData* Make(const std::vector<ManagedTile>& tiles, float agentRadius = 0.5f)
    {
        auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_Data.push_back(data);
        NavMeshBuildSettings& settings = data->GetBuildSettings();
        // Cell size times tile size gives the tile width: 0.5 * 8 = 4 units. Column 1 therefore
        // spans x from 4 to 8, which the carving test checks against the collected bounds.
        settings.cellSize = 0.5f;
        settings.tileSize = 8;
        settings.agentRadius = agentRadius;
        settings.agentHeight = 2.0f;
        settings.agentClimb = 0.4f;
        for (ManagedTile kind : tiles)
        {
            NavMeshTileData tile;
            tile.m_MeshData = ManagedTileBlob(kind);
            data->GetTiles().push_back(std::move(tile));
        }
        return data;
    }
    // Counts the slots that have a header, as a free slot has none. Without a store the loop ends
    // at once and the result is 0. It reads m_Manager directly, so Manager() must have been called
    // before.
    size_t LiveTiles() const
    {
        const NavMeshTileStore* store = m_Manager->GetTileStore();
        size_t count = 0;
        for (uint32_t slot = 0; store != nullptr && slot < store->TileCapacity(); ++slot)
            count += store->TileAt(slot)->tileHeader != nullptr ? 1 : 0;
        return count;
    }
    // Whether entry i of the surface names the live tile of the data's record i.
    void ExpectTilesOfData(int32_t surfaceID, const NavMeshData& data) const
    {
        const SurfaceInstance* surface = m_Manager->FindSurface(surfaceID);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->tileRefs.size(), data.GetTiles().size());
        for (size_t i = 0; i < data.GetTiles().size(); ++i)
        {
            const dynamic_array<uint8_t>& blob = data.GetTiles()[i].m_MeshData;
            const TileSlot* tile = m_Manager->GetTileStore()->TileOfRef(surface->tileRefs[i]);
            // An empty record keeps an entry with reference 0, so later entries still line up with
            // their records: At00, Empty, At10 gives a reference, 0, and a reference.
            if (blob.empty())
            {
                EXPECT_EQ(surface->tileRefs[i], 0u) << "record " << i;
                continue;
            }
            ASSERT_NE(tile, nullptr) << "record " << i;
            EXPECT_EQ(tile->blob, blob.data()) << "record " << i;
        }
    }

    int64_t m_AIAtStart = 0;
    // Null until Manager() is first called. The singleton test leaves it null and works on the
    // global manager instead.
    std::unique_ptr<NavMeshManager> m_Manager;
    std::vector<NavMeshData*> m_Data;
};
} // namespace

// The rows share one manager, so the second and third also check that the mesh comes back after
// the previous row removed its last surface.
TEST_F(NavMeshManagerTest, AddingDataMakesTheNavigationMeshAndASurfaceOfEveryTile)
{
    struct Row
    {
        const char* name;
        std::vector<ManagedTile> tiles;
    };
    const Row rows[] = {
        {"no tiles: a valid surface without tiles", {}},
        {"only an empty record", {ManagedTile::Empty}},
        {"two tiles around an empty record", {ManagedTile::At00, ManagedTile::Empty, ManagedTile::At10}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshManager& manager = Manager();
        NavMeshData* data = Make(row.tiles);
        LogCapture capture;
        const int32_t id = manager.AddNavMeshData(data);
        // An empty record is a normal case and must load without any message.
        EXPECT_TRUE(capture.Empty());
        ASSERT_NE(id, 0);
        EXPECT_TRUE(manager.IsValidNavMeshDataHandle(id));
        ASSERT_NE(manager.GetTileStore(), nullptr);
        EXPECT_NE(manager.GetQuery(), nullptr);
        EXPECT_NE(manager.GetHeightMeshQuery(), nullptr);
        ASSERT_NE(manager.GetCrowd(), nullptr);
        EXPECT_EQ(manager.GetCrowd()->TileStore(), manager.GetTileStore());
        EXPECT_NE(manager.GetTileStore()->FindSurface(id), nullptr);
        ExpectTilesOfData(id, *data);
        EXPECT_EQ(manager.InternalGetOwner(id), 0);
        // Removing the only surface frees the store and both queries but not the crowd, which is
        // still dereferenced below. The crowd therefore has to let go of the store before that is
        // freed.
        manager.RemoveNavMeshData(id);
        EXPECT_FALSE(manager.IsValidNavMeshDataHandle(id));
        EXPECT_EQ(manager.GetTileStore(), nullptr) << "the last surface gone takes the mesh with it";
        EXPECT_EQ(manager.GetQuery(), nullptr);
        EXPECT_EQ(manager.GetHeightMeshQuery(), nullptr);
        EXPECT_EQ(manager.GetCrowd()->TileStore(), nullptr) << "the crowd keeps nothing of a freed store";
    }
}

// Each row is tried twice on the same manager. With nothing loaded, the refusal must also take
// away the store made for it; beside a loaded surface, it must undo its own part and nothing more.
TEST_F(NavMeshManagerTest, ABadTileRefusesItsDataWholeAndLeavesEveryOtherSurfaceLoaded)
{
    struct Row
    {
        const char* name;
        std::vector<ManagedTile> tiles;
        const char* message;
    };
    // A version mismatch gives a message without an index, wherever the tile stands. Other tile
    // failures name the record, counted from 0, so the short tile in the middle of three is #1.
    const Row rows[] = {
        {"a wrong version", {ManagedTile::Version15}, kManagerWrongFormat},
        {"a wrong version after a good tile", {ManagedTile::At10, ManagedTile::Version15}, kManagerWrongFormat},
        {"a short tile between good ones", {ManagedTile::At10, ManagedTile::OneByteShort, ManagedTile::At20},
            "Loading NavMesh tile #1 failed. Error code: 80000000"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        {
            // Alone: the mesh made for it is torn down again.
            NavMeshManager& manager = Manager();
            LogCapture capture;
            EXPECT_EQ(manager.AddNavMeshData(Make(row.tiles)), 0);
            // The whole list is compared, so a refused data must log exactly one message, even
            // when more records follow the bad one.
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.message});
            EXPECT_EQ(manager.GetTileStore(), nullptr);
            EXPECT_EQ(manager.GetSurfaceCount(), 0);
        }
        {
            // Beside another asset: that one stays whole, nothing of the refused one is left.
            NavMeshManager& manager = Manager();
            NavMeshData* good = Make({ManagedTile::At00});
            const int32_t kept = manager.AddNavMeshData(good);
            ASSERT_NE(kept, 0);
            LogCapture capture;
            EXPECT_EQ(manager.AddNavMeshData(Make(row.tiles)), 0);
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.message});
            ASSERT_NE(manager.GetTileStore(), nullptr);
            EXPECT_EQ(manager.GetSurfaceCount(), 1);
            EXPECT_EQ(manager.GetTileStore()->SurfaceCount(), 1);
            // In the third row record 0 is sound and record 1 is not, yet the count stays at 1:
            // the At00 tile of the kept surface.
            EXPECT_EQ(LiveTiles(), 1u) << "a part-failed load leaves no tile";
            ExpectTilesOfData(kept, *good);
            // Leaves the manager without surfaces, which the first half of the next row relies on
            // when it expects no store.
            manager.RemoveNavMeshData(kept);
        }
    }
}

TEST_F(NavMeshManagerTest, RemovingZeroOrAnUnknownIDChangesNothing)
{
    NavMeshManager& manager = Manager();
    const int32_t id = manager.AddNavMeshData(Make({ManagedTile::At00}));
    ASSERT_NE(id, 0);
    // Covers the value a failed add returns, a number not handed out, and a negative one. With an
    // id of 1 these are 0, 1001 and -1.
    for (int32_t unknown : {0, id + 1000, -id})
    {
        SCOPED_TRACE(unknown);
        manager.RemoveNavMeshData(unknown);
        EXPECT_FALSE(manager.IsValidNavMeshDataHandle(unknown));
        EXPECT_TRUE(manager.IsValidNavMeshDataHandle(id));
        EXPECT_EQ(LiveTiles(), 1u);
        EXPECT_FALSE(manager.InternalSetOwner(unknown, 5));
        // The getter also returns 0 for a surface whose owner was not set, so 0 alone does not
        // tell whether the surface exists. The setter's result does.
        EXPECT_EQ(manager.InternalGetOwner(unknown), 0);
    }
    // Null data yields 0 through both ways of adding, and the count below stays at the one surface
    // already loaded.
    EXPECT_EQ(manager.AddNavMeshData(nullptr), 0);
    EXPECT_EQ(manager.AddNavMeshDataTransformed(nullptr, Vector3f(), Quaternionf()), 0);
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
}

// Adding the same data twice makes two surfaces with separate IDs and separate tiles, although
// both use the same blob. Scene registration behaves differently and shares one surface.
TEST_F(NavMeshManagerTest, SurfacesStaySortedAndEachDataNamesItsOwnCopies)
{
    NavMeshManager& manager = Manager();
    NavMeshData* shared = Make({ManagedTile::At00});
    NavMeshData* other = Make({ManagedTile::At10});
    const int32_t first = manager.AddNavMeshData(shared);
    const int32_t second = manager.AddNavMeshData(other);
    const int32_t third = manager.AddNavMeshDataTransformed(shared, Vector3f(0.0f, 5.0f, 0.0f), Quaternionf());
    ASSERT_TRUE(first != 0 && second != 0 && third != 0);
    ASSERT_EQ(manager.GetSurfaceCount(), 3);
    EXPECT_EQ(manager.GetSurfaceData(0), shared);
    EXPECT_EQ(manager.GetSurfaceData(1), other);
    EXPECT_EQ(manager.GetSurfaceData(2), shared);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    // A marker that must survive the call: GetSurfacesOfData adds to the list without clearing it,
    // so a caller reusing a list has to clear it.
    ids.push_back(-7);
    manager.GetSurfacesOfData(*shared, ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{-7, first, third})) << "appended";

    Vector3f position;
    Quaternionf rotation;
    ASSERT_FALSE(NavFailed(manager.GetTileStore()->SurfacePlacement(third, position, rotation)));
    EXPECT_EQ(position.y, 5.0f);

    // Three tiles were loaded and one goes, leaving the third surface's copy of At00 and the At10
    // tile. The remaining surfaces move down, so an index into them is good only until the next
    // removal, while an ID keeps its meaning.
    manager.RemoveNavMeshData(first);
    EXPECT_EQ(LiveTiles(), 2u);
    ExpectTilesOfData(third, *shared);
    EXPECT_EQ(manager.GetSurfaceData(0), other);
}

// An owner set after loading has to be passed down to connections that already exist. The test
// therefore reads it back from the store and not only from the surface.
TEST_F(NavMeshManagerTest, TheOwnerOfASurfaceBecomesTheOwnerOfItsConnections)
{
    NavMeshManager& manager = Manager();
    NavMeshData* data = Make({ManagedTile::At00});
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.75f, 0.0f, 0.75f);
    link.m_End = Vector3f(2.75f, 0.0f, 0.75f);
    link.m_Area = 2;
    data->GetOffMeshLinks().push_back(link);
    // The list keeps its own copy of the first link, so changing the area here affects the second
    // one only.
    link.m_Area = 40;
    data->GetOffMeshLinks().push_back(link);
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const SurfaceInstance* surface = manager.FindSurface(id);
    // The data holds two links but the surface just one reference. An index into the data's links
    // is therefore no index into linkRefs.
    ASSERT_EQ(surface->linkRefs.size(), 1u) << "an area past 31 makes no connection";

    ASSERT_TRUE(manager.InternalSetOwner(id, 1234));
    EXPECT_EQ(manager.InternalGetOwner(id), 1234);
    int32_t owner = 0;
    ASSERT_FALSE(NavFailed(manager.GetTileStore()->NavLinkOwnerOf(surface->linkRefs[0], owner)));
    EXPECT_EQ(owner, 1234);

    // The surface pointer taken above is not used past this call, as the surface it names is
    // removed.
    manager.RemoveNavMeshData(id);
    EXPECT_EQ(manager.GetTileStore(), nullptr) << "the surface's connections went with it";
}

// A shared surface lives as long as some scene registration names it. The registrations go 2, 2,
// 1, 0 through the unloads below, and the surface goes with the last one.
TEST_F(NavMeshManagerTest, TwoScenesRegisteringOneDataShareOneSurface)
{
    NavMeshManager& manager = Manager();
    NavMeshData* data = Make({ManagedTile::At00});
    manager.LoadSceneData(11, data);
    manager.LoadSceneData(22, data);
    manager.LoadSceneData(33, nullptr);
    ASSERT_EQ(manager.GetSceneData().size(), 2u) << "null data is ignored";
    EXPECT_EQ(manager.GetSurfaceCount(), 1);
    const int32_t id = manager.GetSceneData()[0].surfaceID;
    EXPECT_NE(id, 0);
    EXPECT_EQ(manager.GetSceneData()[1].surfaceID, id);

    // Only the key of the entry changes. Unloading 11 afterwards finds nothing to remove, and 44
    // is the key that releases this registration.
    manager.ReplaceSceneDataOwner(11, 44);
    manager.UnloadSceneData(11);
    EXPECT_EQ(manager.GetSceneData().size(), 2u) << "the key was replaced";
    manager.UnloadSceneData(44);
    EXPECT_TRUE(manager.IsValidNavMeshDataHandle(id)) << "the other scene still holds it";
    manager.UnloadSceneData(22);
    EXPECT_FALSE(manager.IsValidNavMeshDataHandle(id));
    EXPECT_TRUE(manager.GetSceneData().empty());
    EXPECT_EQ(manager.GetTileStore(), nullptr);
}

// A registration whose surface is 0 gives the next scene nothing to share, so the same data is
// loaded again and logs a second message. Both entries stay listed until their own scenes are
// unloaded.
TEST_F(NavMeshManagerTest, ARefusedSceneDataIsRegisteredWithoutASurfaceAndTriedAgainByTheNextScene)
{
    NavMeshManager& manager = Manager();
    NavMeshData* bad = Make({ManagedTile::Version15});
    LogCapture capture;
    manager.LoadSceneData(1, bad);
    manager.LoadSceneData(2, bad);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{kManagerWrongFormat, kManagerWrongFormat}));
    ASSERT_EQ(manager.GetSceneData().size(), 2u);
    EXPECT_EQ(manager.GetSceneData()[0].surfaceID, 0);
    EXPECT_EQ(manager.GetSceneData()[1].surfaceID, 0);
    manager.UnloadSceneData(1);
    manager.UnloadSceneData(2);
    EXPECT_TRUE(manager.GetSceneData().empty());
}

// Query extents are radius, height, radius, and link extents are radius, climb, radius. The
// manager looks for the agent type in the project settings first and falls back to the settings of
// the data loaded last.
TEST_F(NavMeshManagerTest, ExtentsComeFromTheProjectSettingsElseFromTheLastLoadedData)
{
    NavMeshProjectSettings* settings =
        static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
    NavMeshBuildSettings& known = settings->CreateSettings();
    known.agentRadius = 0.3f;
    known.agentHeight = 1.5f;
    known.agentClimb = 0.2f;
    FillGlobalManagerTableTypes();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, settings));

    NavMeshManager& manager = Manager();
    {
        LogCapture capture;
        // -1 skips the lookup and gives the fallback, which before any load is 0.5 radius, 2.0
        // height and 0.4 climb.
        EXPECT_EQ(manager.GetQueryExtents(-1), Vector3f(0.5f, 2.0f, 0.5f)) << "before any data";
        EXPECT_EQ(manager.GetLinkQueryExtents(-1), Vector3f(0.5f, 0.4f, 0.5f));
        EXPECT_TRUE(capture.Empty()) << "-1 is no missing type";
    }
    // These values differ from both the defaults and the project settings, so each result shows
    // its source: a height of 2.0 is the default, 1.5 the project's and 3.0 the data's.
    NavMeshData* data = Make({ManagedTile::At00}, 0.75f);
    data->GetBuildSettings().agentHeight = 3.0f;
    data->GetBuildSettings().agentClimb = 0.6f;
    data->SetAgentTypeID(9);
    {
        LogCapture capture;
        const int32_t id = manager.AddNavMeshData(data);
        ASSERT_NE(id, 0);
        EXPECT_TRUE(capture.Empty()) << "a missing agent type is reported only on lookup";
        // Removed before the lookups, so the fallback must be something the manager keeps itself
        // and not a read through the surface or the store.
        manager.RemoveNavMeshData(id);
        ASSERT_EQ(manager.GetTileStore(), nullptr);
    }
    LogCapture capture;
    EXPECT_EQ(manager.GetQueryExtents(known.agentTypeID), Vector3f(0.3f, 1.5f, 0.3f));
    EXPECT_EQ(manager.GetLinkQueryExtents(known.agentTypeID), Vector3f(0.3f, 0.2f, 0.3f));
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(manager.GetQueryExtents(9), Vector3f(0.75f, 3.0f, 0.75f)) << "the last loaded data's, after teardown";
    EXPECT_EQ(manager.GetLinkQueryExtents(9), Vector3f(0.75f, 0.6f, 0.75f));
    // Each of the two lookups logs its own message; a missing type is not remembered as already
    // reported.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"NavMeshBuildSettings for agent type ID: 9 wasn't found",
                                      "NavMeshBuildSettings for agent type ID: 9 wasn't found"}));

    // The slot is emptied before the object is destroyed, so the table holds no pointer to a dead
    // object. The settings are not in m_Data, so the test destroys them itself.
    SetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings, nullptr);
    DestroyObjectInstance(settings);
}

// The manager and the crowd each hold their own copy of these settings, and the two are reset at
// different moments: the manager's when the last surface goes, the crowd's when the next mesh is
// made.
TEST_F(NavMeshManagerTest, EachNewNavigationMeshGivesTheCrowdTheDefaultSettingsAgain)
{
    NavMeshManager& manager = Manager();
    NavMeshData* data = Make({ManagedTile::At00});
    const int32_t first = manager.AddNavMeshData(data);
    ASSERT_NE(first, 0);
    CrowdManager* crowd = manager.GetCrowd();
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->avoidancePredictionTime, 2.0f);
    EXPECT_EQ(crowd->pathfindingIterationsPerFrame, 100);
    // Both copies are moved off the defaults, so the checks below can tell which of them has been
    // reset and when.
    manager.avoidancePredictionTime = 5.0f;
    crowd->avoidancePredictionTime = 5.0f;
    manager.pathfindingIterationsPerFrame = 7;
    crowd->pathfindingIterationsPerFrame = 7;

    manager.RemoveNavMeshData(first);
    EXPECT_EQ(manager.avoidancePredictionTime, 2.0f);
    EXPECT_EQ(crowd->avoidancePredictionTime, 5.0f) << "the crowd hears of it with the next mesh";
    ASSERT_NE(manager.AddNavMeshData(data), 0);
    EXPECT_EQ(manager.GetCrowd(), crowd) << "the crowd outlives clean-ups";
    EXPECT_EQ(crowd->avoidancePredictionTime, 2.0f);
    EXPECT_EQ(crowd->pathfindingIterationsPerFrame, 100);

    // The four quality levels copy level 0 with their own sampling.
    const uint8_t sampling[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int level = 0; level < 5; ++level)
    {
        ObstacleAvoidanceParams params;
        ASSERT_TRUE(crowd->GetObstacleAvoidanceParams(level, params));
        EXPECT_EQ(params.velocityBias, 0.7f);
        EXPECT_EQ(params.adaptiveDivisions, sampling[level][0]) << "level " << level;
        EXPECT_EQ(params.adaptiveRings, sampling[level][1]) << "level " << level;
        EXPECT_EQ(params.adaptiveDepth, sampling[level][2]) << "level " << level;
    }
}

// The report is called directly, so no real failure has to be provoked. It must both log the error
// and tear down what is loaded.
TEST_F(NavMeshManagerTest, ACreationFailureIsReportedAndLeavesNoNavigationMesh)
{
    NavMeshManager& manager = Manager();
    struct Row
    {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"Crowd initialization", "Creating NavMesh failed: 'Crowd initialization'"},
        {"Out of memory", "Creating NavMesh failed: 'Out of memory'"},
        {nullptr, "Creating NavMesh failed"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        // Gives the report something to tear down. The ID is not needed later, because the report
        // itself removes the surface and the next row starts without a store.
        ASSERT_NE(manager.AddNavMeshData(Make({ManagedTile::At00})), 0);
        LogCapture capture;
        manager.ReportCreateFailure(row.text);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.message});
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
        EXPECT_EQ(manager.GetTileStore(), nullptr);
        EXPECT_EQ(manager.GetQuery(), nullptr);
        EXPECT_EQ(manager.GetSurfaceCount(), 0);
    }
}

// Follows one rebuild of two records. The data goes from At00, At10 to At10, At20, and the
// surface's references must go from gone, kept to kept, new.
TEST_F(NavMeshManagerTest, ARebuiltAssetKeepsItsUnchangedTilesAndLoadsTheNewOnes)
{
    NavMeshManager& manager = Manager();
    NavMeshData* data = Make({ManagedTile::At00, ManagedTile::At10});
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const NavRef keptRef = manager.FindSurface(id)->tileRefs[1];
    const NavRef goneRef = manager.FindSurface(id)->tileRefs[0];

    // What the builder's apply step does: the stale record out, the asset compacted, the new in.
    dynamic_array<int32_t> handles(kMemTempAlloc);
    manager.GetDataHandles(*data, handles);
    ASSERT_EQ(handles.size(), 1u);
    dynamic_array<int32_t> removals(kMemTempAlloc);
    removals.push_back(0);
    // Must come before the data is updated: the removal list means the old record order, and the
    // loaded tile still points into the blob the update drops.
    manager.RemoveDataTiles(id, removals);
    // The entry is zeroed and not erased, so index 1 still names At10 until the data itself is
    // compacted.
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[0], 0u);
    dynamic_array<NavMeshTileData> added(kMemTempAlloc);
    added.emplace_back();
    added.back().m_MeshData = ManagedTileBlob(ManagedTile::At20);
    dynamic_array<int32_t> newIndices(kMemTempAlloc);
    // Dropping record 0 moves At10 to index 0, and the added At20 lands at index 1, which is the
    // one new index reported back.
    data->UpdateTiles(removals, added, newIndices);
    ASSERT_EQ(std::vector<int32_t>(newIndices.begin(), newIndices.end()), std::vector<int32_t>{1});
    // Changed between the update and the add, so the radius check further down shows that adding
    // tiles also passes the current settings to the store's surface.
    data->GetBuildSettings().agentRadius = 0.25f;
    manager.AddDataTiles(id, newIndices);

    const SurfaceInstance* surface = manager.FindSurface(id);
    ASSERT_EQ(surface->tileRefs.size(), 2u);
    EXPECT_EQ(surface->tileRefs[0], keptRef) << "the unchanged tile is neither removed nor re-added";
    EXPECT_NE(surface->tileRefs[1], 0u);
    ExpectTilesOfData(id, *data);
    // A reference to the removed tile must stay dead and not resolve to the tile loaded after it.
    EXPECT_EQ(manager.GetTileStore()->TileOfRef(goneRef), nullptr);
    EXPECT_EQ(LiveTiles(), 2u);
    EXPECT_EQ(manager.GetTileStore()->FindSurface(id)->settings.agentRadius, 0.25f);

    // A changed record listed while its tile is still loaded is not loaded twice; a record the
    // list does not name and that lost its tile stays empty.
    dynamic_array<int32_t> changed(kMemTempAlloc);
    changed.push_back(1);
    // The data has two records, so index 7 lies outside it and has to be ignored.
    changed.push_back(7);
    manager.RemoveSurfaceTiles(id, dynamic_array<int32_t>(1, 0, kMemTempAlloc));
    manager.UpdateNavMeshData(id, data->GetBuildSettings(), changed);
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[0], 0u);
    // Only the tile of record 1 is left. Record 0 was unloaded and not listed, and the listed
    // record 1 was still loaded and not added again.
    EXPECT_EQ(LiveTiles(), 1u);
}

TEST_F(NavMeshManagerTest, UpdateMovesTheCrowdOnlyForRegisteredAgents)
{
    NavMeshManager& manager = Manager();
    // Run before any data is added, so a frame without a navigation mesh has to pass as well.
    manager.Update(0.02f);
    ASSERT_NE(manager.AddNavMeshData(Make({ManagedTile::At00, ManagedTile::At10})), 0);
    CrowdAgentParams params;
    params.radius = 0.25f;
    const Vector3f start(0.75f, 0.0f, 2.0f);
    const CrowdHandle agent = manager.GetCrowd()->AddAgent(start, 0xFFFFFFFFu, -1, params);
    ASSERT_NE(agent, 0u);
    // The target lies in the second tile, 6.25 units away in x, so the agent would have somewhere
    // to go if the crowd were stepped.
    ASSERT_TRUE(manager.GetCrowd()->RequestMoveTarget(agent, Vector3f(7.0f, 0.0f, 2.0f)));
    // A crowd agent of no registered component is nobody's: the frame leaves the crowd alone
    // (the agent component's tests walk registered agents, and stop them with a delta of 0).
    for (int frame = 0; frame < 20; ++frame)
        manager.Update(0.02f);
    // The 20 frames add up to 0.4 seconds, and x is compared exactly, so even a small step would
    // fail.
    EXPECT_EQ(manager.GetCrowd()->GetAgent(agent)->position.x, start.x);
    manager.UpdateObstaclesAndCarving(0.02f);
    manager.GetCrowd()->RemoveAgent(agent);
}

// Destroying a data object must remove all that was made from it, in scenes or by a direct add,
// while the data of another scene stays loaded.
TEST_F(NavMeshManagerTest, TheSingletonHearsOfDestroyedDataUntilItIsDestroyed)
{
    ASSERT_EQ(GetNavMeshManager(), nullptr);
    CreateNavMeshManager();
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(manager, nullptr);
    CreateNavMeshManager();
    EXPECT_EQ(GetNavMeshManager(), manager) << "one manager";
    EXPECT_NE(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate], nullptr);
    EXPECT_NE(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationObstacles], nullptr);
    // Calls the update through its slot, as the player loop would, while the manager still has no
    // data.
    GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate]();

    NavMeshData* destroyed = Make({ManagedTile::At00});
    NavMeshData* kept = Make({ManagedTile::At10});
    manager->LoadSceneData(1, destroyed);
    manager->LoadSceneData(2, kept);
    manager->LoadSceneData(3, destroyed);
    // A direct add does not share the scenes' surface. Scenes 1 and 3 share one, scene 2 has one
    // and this is the third, hence the count of 3.
    const int32_t extra = manager->AddNavMeshData(destroyed);
    ASSERT_EQ(manager->GetSurfaceCount(), 3);
    ASSERT_NE(extra, 0);

    // Taken off the fixture's list first, since TearDown would otherwise destroy it again.
    m_Data.erase(std::find(m_Data.begin(), m_Data.end(), destroyed));
    DestroyObjectInstance(destroyed);
    // The shared surface and the extra one are both gone, and so are the registrations of scenes 1
    // and 3.
    ASSERT_EQ(manager->GetSurfaceCount(), 1);
    EXPECT_EQ(manager->GetSurfaceData(0), kept);
    ASSERT_EQ(manager->GetSceneData().size(), 1u);
    EXPECT_EQ(manager->GetSceneData()[0].data, kept);
    EXPECT_FALSE(manager->IsValidNavMeshDataHandle(extra));
    ASSERT_NE(manager->GetTileStore(), nullptr);
    EXPECT_EQ(manager->GetTileStore()->SurfaceCount(), 1);

    DestroyNavMeshManager();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(GetNavMeshDataDestroyHook(), nullptr) << "no callbacks after clean-up";
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate], nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationObstacles], nullptr);
    // A second call with no manager left has to do nothing.
    DestroyNavMeshManager();
}

// Follows what carving does to one surface: collect the tiles, take one out, put a changed copy in
// its place and later bring the data's own tile back.
TEST_F(NavMeshManagerTest, CarvingSwapsASurfacesTilesAndRestoresTheDatasOwn)
{
    NavMeshManager& manager = Manager();
    NavMeshData* data = Make({ManagedTile::At00, ManagedTile::Empty, ManagedTile::At10});
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);

    dynamic_array<SurfaceTileEntry> entries(kMemTempAlloc);
    manager.CollectSurfaceTiles(entries);
    // There is one entry per record, the empty one included, so tileIndex can be used directly as
    // a record index.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].surfaceID, id);
    EXPECT_EQ(entries[2].tileIndex, 2);
    EXPECT_EQ(entries[2].boundsMin.x, 4.0f) << "the header's bounds";
    EXPECT_EQ(entries[2].boundsMax.x, 8.0f);
    // The minimum is greater than the maximum, so an ordinary overlap test fails for this entry
    // without a special case.
    EXPECT_GT(entries[1].boundsMin.x, entries[1].boundsMax.x) << "an empty record overlaps nothing";
    EXPECT_EQ(manager.GetSurfaceTile(id, 2), &data->GetTiles()[2]);
    EXPECT_EQ(manager.GetSurfaceTile(id, 3), nullptr);
    EXPECT_EQ(manager.GetSurfaceTile(id + 1, 0), nullptr);
    EXPECT_EQ(manager.GetSurfaceSettings(id), &data->GetBuildSettings());
    EXPECT_EQ(manager.GetSurfaceSettings(id + 1), nullptr);

    // A carved copy takes record 0's place, owned by the store; restoring brings the data's own back.
    const NavRef original = manager.FindSurface(id)->tileRefs[0];
    manager.RemoveSurfaceTile(id, 0);
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[0], 0u);
    // The copy is a separate allocation that passes to the store, marked by the owning flag
    // checked below. Tiles loaded from data point into the data's memory instead.
    manager.ReplaceSurfaceTile(id, 0, CopyBlobForStore(data->GetTiles()[0].m_MeshData), int32_t(data->GetTiles()[0].m_MeshData.size()));
    const TileSlot* carved = manager.GetTileStore()->TileOfRef(manager.FindSurface(id)->tileRefs[0]);
    ASSERT_NE(carved, nullptr);
    EXPECT_NE(carved->blob, data->GetTiles()[0].m_MeshData.data());
    EXPECT_EQ(carved->blobFlags & kNavTileOwnsBlob, kNavTileOwnsBlob);
    manager.RestoreSurfaceTile(id, 0);
    const NavRef restored = manager.FindSurface(id)->tileRefs[0];
    // The same blob comes back under a new reference, so a reference held from before the swap
    // must be looked up again.
    EXPECT_NE(restored, original);
    EXPECT_EQ(manager.GetTileStore()->TileOfRef(restored)->blob, data->GetTiles()[0].m_MeshData.data());
    // Restoring a tile that is already the data's own changes nothing, so repeated restores do not
    // invalidate references.
    manager.RestoreSurfaceTile(id, 0);
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[0], restored) << "the data's own tile stays";
    EXPECT_EQ(LiveTiles(), 2u);

    // A refused carved blob is freed (the fixture's "AI" count shows a leak) and leaves the slot empty.
    dynamic_array<uint8_t> bad = ManagedTileBlob(ManagedTile::Version15);
    manager.ReplaceSurfaceTile(id, 2, CopyBlobForStore(bad), int32_t(bad.size()));
    // The old tile is already out when the new one is refused, so the entry ends as 0 and does not
    // fall back to what was there.
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[2], 0u);
    // No such surface exists, yet the call still takes over the blob and has to free it, as
    // nothing here could do so afterwards.
    manager.ReplaceSurfaceTile(id + 1, 0, CopyBlobForStore(bad), int32_t(bad.size()));
    manager.RestoreSurfaceTile(id, 2);
    EXPECT_NE(manager.FindSurface(id)->tileRefs[2], 0u);
    manager.RestoreSurfaceTile(id, 1);
    EXPECT_EQ(manager.FindSurface(id)->tileRefs[1], 0u) << "an empty record has nothing to restore";
    manager.RemoveSurfaceTile(id, 99);
    EXPECT_EQ(LiveTiles(), 2u);
}

// Checks where the sorted agent list is cut into jobs. A run may end only where a hierarchy ends,
// so all agents of one hierarchy land in the same job.
TEST(NavMeshWriteBackJobs, EvenRunsOfAtMostSixteenJobsNeverSplitAHierarchy)
{
    // Hierarchies stand in as distinct addresses; only their equality matters.
    static const int s_Blocks[256] = {};
    struct Row
    {
        const char* name;
        std::vector<int> groupSizes; // agents per hierarchy, in sorted order
        std::vector<uint32_t> wantStarts;
    };
    std::vector<int> twoHundredLone(200, 1);
    // Begins with the start 0 and gains sixteen run ends, 17 values in all. The first eight runs
    // hold 12 agents and the last eight 13: 96 + 104 = 200.
    std::vector<uint32_t> sixteenRuns{0};
    // 200 / 16 = 12, then 188 / 15 = 12, ... the last runs grow to 13.
    for (uint32_t start = 0, k = 0; k < 16; ++k)
        sixteenRuns.push_back(start += (200 - start) / (16 - k));
    // Thirty lone agents in four jobs take 30 / 4 = 7, 23 / 3 = 7, 16 / 2 = 8 and the last 8. For
    // 5 then 25, the first run is not closed early at 5 but goes on to the end of the large
    // hierarchy.
    const Row rows[] = {
        {"no agents", {}, {0}},
        {"nine lone agents: one job", std::vector<int>(9, 1), {0, 9}},
        {"thirty lone agents: 7, 7, 8, 8", std::vector<int>(30, 1), {0, 7, 14, 22, 30}},
        {"25 in one, then 5: the first job takes the 25", {25, 5}, {0, 25, 30}},
        {"5, then 25: one job takes all", {5, 25}, {0, 30}},
        {"200 lone agents: 16 jobs", twoHundredLone, sixteenRuns},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Expands the group sizes to one pointer per agent: 25 and 5 become 25 times the first
        // address, then 5 times the second.
        std::vector<const TransformHierarchy*> hierarchies;
        for (size_t g = 0; g < row.groupSizes.size(); ++g)
            hierarchies.insert(hierarchies.end(), size_t(row.groupSizes[g]),
                reinterpret_cast<const TransformHierarchy*>(&s_Blocks[g]));
        // One more than the maximum number of jobs, because job j covers starts[j] up to starts[j
        // + 1] and the last job needs an end.
        uint32_t starts[kWriteBackMaxJobs + 1] = {};
        const uint32_t jobs = SplitWriteBackJobs(hierarchies.data(), uint32_t(hierarchies.size()), starts);
        EXPECT_EQ(std::vector<uint32_t>(starts, starts + jobs + 1), row.wantStarts);
    }
}
