/*
 * Exercises the manager's links and off-mesh connections, and the crowd settings it passes on,
 * against a real tile store. Each test starts with a fresh manager and loads a floor only where it
 * needs one, since adding a link creates the store by itself. Links are addressed by a handle of
 * slot and version, component connections by a NavRef; for both, the tests read the NavLinkRecord
 * back from the store to see what was written. The fixture compares the bytes live under kMemAI
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class NavMeshManagerLinksTest : public testing::Test
{
protected:
    // The baseline is read after the class registration and before the manager exists, so whatever
    // the registration allocates stays out of the comparison in TearDown.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Manager = std::make_unique<NavMeshManager>();
    }
    void TearDown() override
    {
        // The manager was handed the raw data pointer, so it goes first; the bytes are compared
        // once both are gone.
        m_Manager.reset();
        if (m_Data != nullptr)
            DestroyObjectInstance(m_Data);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }
    // One 4 x 4 m floor of 1 m quads at the origin.
    int32_t LoadFloor()
    {
        m_Data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        // 8 cells of 0.5 m give a 4 m tile, the size of the default test grid.
        m_Data->GetBuildSettings().cellSize = 0.5f;
        m_Data->GetBuildSettings().tileSize = 8;
        NavMeshTileData tile;
        tile.m_MeshData = MakeGridTile(NavTestGrid());
        m_Data->GetTiles().push_back(std::move(tile));
        return m_Manager->AddNavMeshData(m_Data);
    }
    static LinkDescription Link(int32_t area)
    {
        LinkDescription link{};
        link.startPoint = Vector3f(0.5f, 0.0f, 0.5f);
        link.endPoint = Vector3f(2.5f, 0.0f, 0.5f);
        link.costModifier = -1.0f;
        link.bidirectional = 1;
        link.area = area;
        link.agentTypeID = -1;
        return link;
    }
    int ConnectionCount() const
    {
        // The store can be null, as it is once the last link of a mesh without surfaces is
        // removed; that counts as 0 connections.
        const NavMeshTileStore* store = m_Manager->GetTileStore();
        int count = 0;
        int32_t index = 0;
        for (const NavLinkRecord* r = store != nullptr ? store->FirstActiveNavLink(index) : nullptr; r != nullptr;
             r = store->NextActiveNavLink(r, index))
            ++count;
        return count;
    }

    int64_t m_AIAtStart = 0;
    std::unique_ptr<NavMeshManager> m_Manager;
    NavMeshData* m_Data = nullptr;
};

void ExpectLinkNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
} // namespace

TEST_F(NavMeshManagerLinksTest, ALinkIsPlacedByItsPoseAndRefusedForAreasThatNameNoWalkableFlag)
{
    // With a floor loaded the store exists, so a count of 0 below means that no connection was
    // added, not that there is no mesh.
    ASSERT_NE(LoadFloor(), 0);
    const float nan = std::nanf("");
    struct Row
    {
        const char* name;
        LinkDescription link;
    };
    LinkDescription nanStart = Link(2);
    nanStart.startPoint.x = nan;
    // Area 1 lies within 0 to 31 and is still refused; 32 and -1 are the first values outside that
    // range at either end.
    const Row refused[] = {
        {"area 1, not walkable", Link(1)},
        {"area 32", Link(32)},
        {"area -1", Link(-1)},
        {"a NaN start", nanStart},
    };
    for (const Row& row : refused)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        EXPECT_EQ(m_Manager->AddLink(row.link, Vector3f(), Quaternionf()), 0u);
        EXPECT_TRUE(capture.Empty()) << "refused without a message";
        EXPECT_EQ(ConnectionCount(), 0);
    }
    EXPECT_EQ(m_Manager->AddLink(Link(2), Vector3f(), Quaternionf(nan, 0.0f, 0.0f, 1.0f)), 0u);

    // A quarter turn about y, then 1 m along x: (0.5, 0, 0.5) -> (1.5, 0, -0.5).
    const float half = std::sqrt(0.5f);
    // The rotation maps (x, z) to (z, -x): the start (0.5, 0.5) becomes (0.5, -0.5) and the end
    // (-2, 0.5) becomes (0.5, 2), then x grows by 1. Area 31 is the highest one accepted.
    LinkDescription link = Link(31);
    link.startPoint = Vector3f(0.5f, 0.0f, 0.5f);
    link.endPoint = Vector3f(-2.0f, 0.0f, 0.5f);
    // Unlike a NaN position, a NaN width or cost does not refuse the link: they are stored as 0
    // and -1.
    link.width = nan;
    link.costModifier = nan;
    const NavMeshLinkHandle handle = m_Manager->AddLink(link, Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, half, 0.0f, half));
    ASSERT_NE(handle, 0u);
    // The low 16 bits hold the slot, the high 16 the version. Slot 0 at version 1 also shows that
    // the five refused calls above used up no slot.
    EXPECT_EQ(handle & 0xFFFFu, 0u);
    EXPECT_EQ(handle >> 16, 1u);
    const NavLinkRecord* record = m_Manager->GetTileStore()->NavLinkRecordOf(m_Manager->GetLinkConnection(handle));
    ASSERT_NE(record, nullptr);
    ExpectLinkNear(record->ends[0].position, Vector3f(1.5f, 0.0f, -0.5f));
    ExpectLinkNear(record->ends[1].position, Vector3f(1.5f, 0.0f, 2.0f));
    EXPECT_EQ(record->flags, 1u << 31);
    EXPECT_EQ(record->width, 0.0f);
    EXPECT_EQ(record->costOverride, -1.0f);
    EXPECT_EQ(record->linkDirection, 1);
}

TEST_F(NavMeshManagerLinksTest, RemovedLinksLeaveStaleHandlesAndTheirSlotsComeBackWithANewVersion)
{
    const NavMeshLinkHandle first = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    ASSERT_NE(first, 0u) << "a link without data still gets a handle";
    ASSERT_NE(m_Manager->GetTileStore(), nullptr) << "adding a link makes the navigation mesh";
    const NavMeshLinkHandle second = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    EXPECT_TRUE(m_Manager->InternalSetLinkOwner(first, 77));
    EXPECT_EQ(m_Manager->InternalGetLinkOwner(first), 77);

    m_Manager->RemoveLink(first);
    EXPECT_FALSE(m_Manager->IsValidLinkHandle(first));
    EXPECT_FALSE(m_Manager->InternalSetLinkOwner(first, 5));
    EXPECT_EQ(m_Manager->InternalGetLinkOwner(first), 0);
    EXPECT_EQ(ConnectionCount(), 1);
    // Three ways to be invalid: the null handle, slot 40 where no link was added, and the slot of
    // `second` with a version one too high.
    for (NavMeshLinkHandle bogus : {0u, 0x10000u | 40u, second + (1u << 16)})
        EXPECT_FALSE(m_Manager->IsValidLinkHandle(bogus)) << bogus;

    // The slot returns at version 2, so `first` with its version 1 stays stale although its slot
    // is in use again.
    const NavMeshLinkHandle reused = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    EXPECT_EQ(reused & 0xFFFFu, first & 0xFFFFu) << "last freed, first reused";
    EXPECT_EQ(reused >> 16, 2u);
    EXPECT_EQ(m_Manager->InternalGetLinkOwner(reused), 0) << "a new link has no owner";
    m_Manager->RemoveLink(reused);
    m_Manager->RemoveLink(second);
    EXPECT_EQ(m_Manager->GetTileStore(), nullptr) << "the last connection gone takes the empty mesh with it";
}

// The version has 16 bits and starts at 1. After 65534 removals it stands at 65535, and the next
// step has to skip 0 and return to 1: version 0 in slot 0 would make the handle 0, the value that
// means no link.
TEST_F(NavMeshManagerLinksTest, ASlotRemovedAs65535TimesStillHandsOutValidHandles)
{
    NavMeshLinkHandle handle = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    // Another link keeps the mesh (and the pool's free order) across the removals.
    const NavMeshLinkHandle keeper = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    for (int removal = 1; removal <= 65535; ++removal)
    {
        m_Manager->RemoveLink(handle);
        handle = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
        if (!m_Manager->IsValidLinkHandle(handle) || handle == 0)
        {
            ADD_FAILURE() << "after " << removal << " removals: handle " << handle;
            break;
        }
    }
    EXPECT_EQ(handle, 0x10000u) << "version 1 again, slot 0";
    EXPECT_TRUE(m_Manager->IsValidLinkHandle(keeper));
}

TEST_F(NavMeshManagerLinksTest, The65537thLinkIsRefusedUntilOneIsRemoved)
{
    std::vector<NavMeshLinkHandle> handles;
    handles.reserve(65536);
    // x is i % 256 and z the integer quotient i / 256, so no two links share a place: link 1000 is
    // moved by (232, 0, 3).
    for (int i = 0; i < 65536; ++i)
        handles.push_back(m_Manager->AddLink(Link(0), Vector3f(float(i % 256), 0.0f, float(i / 256)), Quaternionf()));
    EXPECT_EQ(m_Manager->GetLinkCapacity(), 65536);
    EXPECT_EQ(handles.back() & 0xFFFFu, 65535u);
    EXPECT_TRUE(m_Manager->IsValidLinkHandle(handles.back()));
    {
        LogCapture capture;
        EXPECT_EQ(m_Manager->AddLink(Link(0), Vector3f(), Quaternionf()), 0u);
        EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"Failed to allocate NavMeshLink. Exceeding maximum count of 65535"});
    }
    m_Manager->RemoveLink(handles[1000]);
    const NavMeshLinkHandle next = m_Manager->AddLink(Link(0), Vector3f(), Quaternionf());
    // The only free slot is 1000, now at version 2; the refused call before left no trace in the
    // pool.
    EXPECT_EQ(next, 1000u | (2u << 16));
}

TEST_F(NavMeshManagerLinksTest, ComponentConnectionsFollowTheirActivationCostAndOwner)
{
    const int32_t surface = LoadFloor();
    ASSERT_NE(surface, 0);
    EXPECT_EQ(m_Manager->AddOffMeshConnection(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 5, true, 32, -1), 0u);
    EXPECT_EQ(m_Manager->AddOffMeshConnection(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 5, true, -3, -1), 0u);
    const NavRef connection =
        m_Manager->AddOffMeshConnection(Vector3f(0.5f, 0.0f, 0.5f), Vector3f(3.5f, 0.0f, 0.5f), 5, false, 4, -1);
    ASSERT_NE(connection, 0u);
    // The pointer is kept across the calls below because they change the record in place; after
    // the removal the record is looked up anew.
    const NavLinkRecord* record = m_Manager->GetTileStore()->NavLinkRecordOf(connection);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, 1u << 4);
    EXPECT_EQ(record->linkDirection, 0);

    Vector3f start;
    Vector3f end;
    ASSERT_TRUE(m_Manager->GetConnectionEndpoints(connection, start, end));
    ExpectLinkNear(start, Vector3f(0.5f, 0.0f, 0.5f));
    ExpectLinkNear(end, Vector3f(3.5f, 0.0f, 0.5f));
    EXPECT_FALSE(m_Manager->GetConnectionEndpoints(connection + 1, start, end));

    m_Manager->SetConnectionActivated(connection, false);
    EXPECT_EQ(record->flags, 0u);
    // Switching off twice must not lose the area: the flags are already 0 the second time, so the
    // bit for area 4 cannot be saved from them for the switch back on.
    m_Manager->SetConnectionActivated(connection, false);
    EXPECT_EQ(record->flags, 0u);
    m_Manager->SetConnectionActivated(connection, true);
    EXPECT_EQ(record->flags, 1u << 4);
    m_Manager->SetConnectionCostModifier(connection, -5.0f);
    EXPECT_EQ(record->costOverride, -1.0f);
    m_Manager->SetConnectionCostModifier(connection, 2.5f);
    EXPECT_EQ(record->costOverride, 2.5f);

    EXPECT_EQ(m_Manager->GetOwner(connection), 5);
    NavRef polygon = 0;
    Vector3f point;
    NavAreaFilter filter;
    filter.agentTypeID = -1;
    ASSERT_TRUE(m_Manager->FindNearestPolygon(Vector3f(1.5f, 0.0f, 1.5f), Vector3f(0.5f, 1.0f, 0.5f), filter, polygon, point));
    // A polygon has the owner of its surface, 0 until InternalSetOwner gives the surface 9; a
    // connection has its own, the 5 passed when it was added.
    EXPECT_EQ(m_Manager->GetOwner(polygon), 0);
    ASSERT_TRUE(m_Manager->InternalSetOwner(surface, 9));
    EXPECT_EQ(m_Manager->GetOwner(polygon), 9);
    EXPECT_EQ(m_Manager->GetOwner(0), 0);

    EXPECT_FALSE(m_Manager->IsConnectionOccupied(connection));
    m_Manager->GetCrowd()->OccupyOffMeshLink(connection);
    EXPECT_TRUE(m_Manager->IsConnectionOccupied(connection));

    m_Manager->RemoveOffMeshConnection(connection);
    EXPECT_EQ(m_Manager->GetTileStore()->NavLinkRecordOf(connection), nullptr);
}

TEST_F(NavMeshManagerLinksTest, CrowdSettingsAreClampedAtZeroAndReachTheCrowd)
{
    struct Row
    {
        float seconds;
        int32_t iterations;
        float storedSeconds;
        int32_t storedIterations;
    };
    // The last row leaves 5 and 40 set, which differ from the 2 and 100 a new crowd starts with;
    // the check after the reload depends on that.
    const Row rows[] = {{-1.0f, -5, 0.0f, 0}, {std::nanf(""), 0, 0.0f, 0}, {5.0f, 40, 5.0f, 40}};
    ASSERT_NE(LoadFloor(), 0);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.seconds);
        m_Manager->SetAvoidancePredictionTime(row.seconds);
        m_Manager->SetPathfindingIterationsPerFrame(row.iterations);
        EXPECT_EQ(m_Manager->avoidancePredictionTime, row.storedSeconds);
        EXPECT_EQ(m_Manager->pathfindingIterationsPerFrame, row.storedIterations);
        EXPECT_EQ(m_Manager->GetCrowd()->avoidancePredictionTime, row.storedSeconds);
        EXPECT_EQ(m_Manager->GetCrowd()->pathfindingIterationsPerFrame, row.storedIterations);
    }
    // 5 stands, then the only surface goes and a new one comes: 2.0 again.
    m_Manager->RemoveNavMeshData(m_Manager->FindSurface(m_Manager->GetTileStore()->SurfaceAt(0).surfaceId)->surfaceID);
    // The data object outlives its surface, so the same asset can be added again.
    ASSERT_NE(m_Manager->AddNavMeshData(m_Data), 0);
    EXPECT_EQ(m_Manager->GetCrowd()->avoidancePredictionTime, 2.0f);
    EXPECT_EQ(m_Manager->GetCrowd()->pathfindingIterationsPerFrame, 100);

    m_Manager->UpdateAreaCost(3, 4.0f);
    EXPECT_EQ(m_Manager->GetCrowd()->DefaultFilter().costPerArea[3], 4.0f);
}
