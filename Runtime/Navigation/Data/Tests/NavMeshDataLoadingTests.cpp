/*
 * Loads navigation data objects into a tile store and checks what ends up there. The fixture
 * builds a data object whose tile records hold good, empty or deliberately damaged blobs; the
 * tests pass it to LoadNavMeshDataIntoStore and compare the returned surface id, tile references
 * and link references with the store's own contents. A failed load must leave the store's surfaces
 * and tiles as they were. Attached tiles point into blobs owned by the data object, so the store
 * has to be destroyed before the data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshDataLoading.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
enum class LoadedTileKind
{
    Grid00,
    Grid10,
    Empty,
    Version15,
    OneByteShort,
    VertexIndexPastTheEnd,
};

// Starts from a valid grid tile and damages one thing, so a refusal can be put down to that
// change. Grid00 and Grid10 come back intact and differ only in tileX.
dynamic_array<uint8_t> LoadedTileBlob(LoadedTileKind kind)
{
    NavTestGrid grid;
    if (kind == LoadedTileKind::Grid10)
        grid.tileX = 1;
    dynamic_array<uint8_t> blob = MakeGridTile(grid);
    // Points into the blob, so it is good only until the blob is cleared or resized; the cases
    // below do not touch it after that.
    auto* header = reinterpret_cast<TileHeader*>(blob.data());
    switch (kind)
    {
    case LoadedTileKind::Empty:
        blob.clear();
        break;
    case LoadedTileKind::Version15:
        header->version = 15;
        break;
    case LoadedTileKind::OneByteShort:
        // The header still describes the full tile, so the blob is one byte shorter than its
        // counts call for.
        blob.resize_uninitialized(blob.size() - 1);
        break;
    case LoadedTileKind::VertexIndexPastTheEnd:
    {
        // The first polygon's first vertex index, right after the vertex array.
        const size_t polygons = sizeof(TileHeader) + size_t(header->vertexCount) * 12;
        // With N vertices the valid indices are 0 to N - 1, so N is the smallest one out of range.
        // The 12 above is the size of one vertex, and the 4 below skips to the index inside the
        // polygon.
        const uint16_t past = uint16_t(header->vertexCount);
        std::memcpy(blob.data() + polygons + 4, &past, sizeof(past));
        break;
    }
    default:
        break;
    }
    return blob;
}

class NavMeshDataLoadingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Read after class registration, whose allocations may outlive the test, and before the
        // store is made, so the store's own memory has to be given back as well.
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Store = new NavMeshTileStore();
    }
    void TearDown() override
    {
        // The store goes first because its tiles still point at blobs that the data objects own.
        delete m_Store;
        for (NavMeshData* data : m_Data)
            DestroyObjectInstance(data);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }
    // The fixture keeps the pointer in m_Data, so the object is destroyed in TearDown even when a
    // failed ASSERT ends the test early.
    NavMeshData* Make(const std::vector<LoadedTileKind>& tiles)
    {
        auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_Data.push_back(data);
        // Eight cells of 0.5 make a tile 4 units wide. The load test reads the tile size back from
        // the surface to see that these settings reached it.
        data->GetBuildSettings().cellSize = 0.5f;
        data->GetBuildSettings().tileSize = 8;
        data->GetBuildSettings().agentRadius = 0.5f;
        data->GetBuildSettings().agentClimb = 1.0f;
        for (LoadedTileKind kind : tiles)
        {
            NavMeshTileData tile;
            tile.m_MeshData = LoadedTileBlob(kind);
            data->GetTiles().push_back(std::move(tile));
        }
        return data;
    }
    // A slot counts as live when it has a tile header; free slots below the capacity have none.
    size_t LiveTileCount() const
    {
        size_t count = 0;
        for (uint32_t slot = 0; slot < m_Store->TileCapacity(); ++slot)
            count += m_Store->TileAt(slot)->tileHeader != nullptr ? 1 : 0;
        return count;
    }
    std::vector<const NavLinkRecord*> Connections() const
    {
        std::vector<const NavLinkRecord*> records;
        // Carries the position of the walk from one call to the next, so the same variable must be
        // passed throughout.
        int32_t index = 0;
        for (const NavLinkRecord* r = m_Store->FirstActiveNavLink(index); r != nullptr;
             r = m_Store->NextActiveNavLink(r, index))
            records.push_back(r);
        return records;
    }

    size_t m_AIAtStart = 0;
    NavMeshTileStore* m_Store = nullptr;
    std::vector<NavMeshData*> m_Data;
};
} // namespace

TEST_F(NavMeshDataLoadingTest, EveryTileIsAttachedOrTheFirstRefusalIsReportedAndLeavesTheStoreAsBefore)
{
    struct Row
    {
        const char* name;
        std::vector<LoadedTileKind> tiles;
        bool surface;
        // The complete list of expected log lines, so an empty list also demands silence.
        std::vector<std::string> messages;
    };
    const char* kWrongFormat = "Loading NavMesh failed - wrong format. Please rebake the NavMesh.";
    // The number in a message is the record's index, so a short tile behind a good one is #1. A
    // wrong version has its own text without a number. Failing rows expect a single message even
    // when a later record is bad too, because loading stops at the first refusal.
    const Row rows[] = {
        {"two tiles", {LoadedTileKind::Grid00, LoadedTileKind::Grid10}, true, {}},
        {"an empty blob is skipped silently", {LoadedTileKind::Empty, LoadedTileKind::Grid00}, true, {}},
        {"no tiles at all", {}, true, {}},
        {"only empty blobs", {LoadedTileKind::Empty, LoadedTileKind::Empty}, true, {}},
        {"a version-15 tile alone", {LoadedTileKind::Version15}, false, {kWrongFormat}},
        {"a short tile after a good one detaches the good one",
            {LoadedTileKind::Grid00, LoadedTileKind::OneByteShort, LoadedTileKind::Grid10}, false,
            {"Loading NavMesh tile #1 failed. Error code: 80000000"}},
        {"the first refusal ends the load", {LoadedTileKind::VertexIndexPastTheEnd, LoadedTileKind::Version15}, false,
            {"Loading NavMesh tile #0 failed. Error code: 80000008"}},
        {"a wrong version after an empty record and a good tile",
            {LoadedTileKind::Empty, LoadedTileKind::Grid10, LoadedTileKind::Version15}, false, {kWrongFormat}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshData* data = Make(row.tiles);
        LogCapture capture;
        LoadedNavMeshData loaded;
        // A failed load must overwrite this with 0; a loader that left the field alone would be
        // caught by the -1.
        loaded.surfaceId = -1;
        // The rows share one store, and surfaces from earlier good rows stay in it, so the counts
        // are compared with those just before this load and not with 0.
        const int surfacesBefore = m_Store->SurfaceCount();
        const size_t tilesBefore = LiveTileCount();
        EXPECT_EQ(LoadNavMeshDataIntoStore(*m_Store, *data, Vector3f(3.0f, 0.0f, 0.0f), Quaternionf(), loaded),
            row.surface);
        EXPECT_EQ(capture.Messages(), row.messages);
        if (!row.surface)
        {
            EXPECT_EQ(loaded.surfaceId, 0);
            EXPECT_TRUE(loaded.tileRefs.empty());
            EXPECT_EQ(m_Store->SurfaceCount(), surfacesBefore);
            EXPECT_EQ(LiveTileCount(), tilesBefore) << "no tile of a failed load stays in the store";
            continue;
        }
        const NavSurface* surface = m_Store->FindSurface(loaded.surfaceId);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->position.x, 3.0f);
        EXPECT_EQ(surface->settings.tileSize, 8);
        // Entry i names record i: 0 for an empty record, else the live tile of that record's blob.
        ASSERT_EQ(loaded.tileRefs.size(), row.tiles.size());
        size_t attached = 0;
        for (size_t i = 0; i < row.tiles.size(); ++i)
        {
            const NavRef ref = loaded.tileRefs[i];
            if (row.tiles[i] == LoadedTileKind::Empty)
            {
                EXPECT_EQ(ref, 0u) << "record " << i;
                continue;
            }
            const TileSlot* tile = m_Store->TileOfRef(ref);
            ASSERT_NE(tile, nullptr) << "record " << i;
            // Compares addresses, not contents: the tile uses the record's memory in place, so the
            // data must outlive the tile.
            EXPECT_EQ(tile->blob, data->GetTiles()[i].m_MeshData.data());
            ++attached;
        }
        // Empty records take a place in tileRefs but not in the lookup: {Empty, Grid00} gives two
        // references and one entry.
        EXPECT_EQ(surface->tileLookup.size(), attached);
    }
}

TEST_F(NavMeshDataLoadingTest, EachGeneratedLinkBecomesAConnectionUnlessItsAreaNamesNoFlag)
{
    NavMeshData* data = Make({LoadedTileKind::Grid00});
    data->SetAgentTypeID(0);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.75f, 0.0f, 0.75f);
    link.m_End = Vector3f(2.75f, 0.0f, 0.75f);
    // A radius well away from 0 shows that it is not taken over as the connection's width, which
    // is expected to be 0 below.
    link.m_Radius = 9.0f;
    link.m_LinkType = 2;
    link.m_Area = 3;
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);
    // Flags hold one bit per area in 32 bits: area 3 gives 1 << 3 = 8 and area 31 the top bit.
    // Area 32 has no bit, so its link is dropped without a log line.
    link.m_Area = 32;
    data->GetOffMeshLinks().push_back(link);
    link.m_Area = 31;
    data->GetOffMeshLinks().push_back(link);

    LoadedNavMeshData loaded;
    LogCapture capture;
    ASSERT_TRUE(LoadNavMeshDataIntoStore(*m_Store, *data, data->GetPosition(), data->GetRotation(), loaded));
    EXPECT_TRUE(capture.Empty());
    std::vector<const NavLinkRecord*> records = Connections();
    ASSERT_EQ(records.size(), 2u);
    // Unlike tileRefs, linkRefs keeps no placeholder for a dropped link: three links go in and two
    // references come out.
    ASSERT_EQ(loaded.linkRefs.size(), 2u);
    for (NavRef ref : loaded.linkRefs)
        EXPECT_NE(m_Store->NavLinkRecordOf(ref), nullptr);
    // The order in which the store walks its links is not under test, so the records are first put
    // in a known order.
    if (records[0]->area != 3)
        std::swap(records[0], records[1]);
    EXPECT_EQ(records[0]->area, 3);
    EXPECT_EQ(records[0]->flags, 1u << 3);
    EXPECT_EQ(records[0]->linkType, 2);
    EXPECT_EQ(records[0]->linkDirection, 1);
    EXPECT_EQ(records[0]->costOverride, -1.0f);
    EXPECT_EQ(records[0]->owner, 0);
    EXPECT_EQ(records[0]->width, 0.0f);
    EXPECT_NE(records[0]->ends[0].attachedRef, 0u) << "the start lies on the tile";
    EXPECT_EQ(records[1]->area, 31);
    EXPECT_EQ(records[1]->flags, 1u << 31);
}
