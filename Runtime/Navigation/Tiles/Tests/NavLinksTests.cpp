/*
 * Checks how NavMeshTileStore makes, attaches, costs and deletes connections between two points of
 * the navigation mesh, and how NavQuery answers for them. The fixture builds a fresh store with
 * one surface for each test, the test attaches grid tiles and then creates connections over them,
 * and results are read back through the connection's record and through the link lists of both the
 * connection and the polygons below its ends. Tiles are attached without handing over their bytes,
 * so the fixture keeps the blobs alive until the store is gone. Expected polygons follow from
 * position alone: with unit quads, x = 6.5 lies in tile 1, quad 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// Two or more 4 x 4 tiles of unit quads (cells of 0.5, 8 per tile) with the test's blobs.
class NavLinksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the store exists, so that TearDown compares against a count without any of
        // this test's allocations.
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Settings.cellSize = 0.5f;
        m_Settings.tileSize = 8;
        // Radius and climb bound how far an end may lie from a polygon and still attach to it;
        // most tests pass the same 0.5 and 1.0 as literals.
        m_Settings.agentRadius = 0.5f;
        m_Settings.agentClimb = 1.0f;
        m_Store = new NavMeshTileStore();
        m_Surface = m_Store->CreateSurface(4, m_Settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    }

    void TearDown() override
    {
        // The store goes first because its tiles still refer to the bytes in m_Blobs. The label is
        // read last, when both the store and the blobs have been released.
        delete m_Store;
        m_Blobs.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    // Attaches a default grid tile at (x, y) and returns its tile reference, which is also the
    // reference of its polygon 0. On failure the expectation is recorded and the result stays 0.
    NavRef Attach(int32_t x, int32_t y)
    {
        NavTestGrid grid;
        grid.tileX = x;
        grid.tileY = y;
        m_Blobs.push_back(MakeGridTile(grid));
        NavRef ref = 0;
        // The flags argument is 0, not kNavTileOwnsBlob: the bytes stay the fixture's and must
        // outlive the attachment.
        EXPECT_EQ(m_Store->AttachTile(m_Blobs.back().data(), int32_t(m_Blobs.back().size()), 0, m_Surface, &ref),
            kNavSucceeded);
        return ref;
    }

    // Fills the parameters shared by the tests. Direction 0 is one way from start to end, 1 is
    // both ways. Area 2 goes with flag bit 2, so the flags read back as 4. The cost override is
    // left at its default, which the creation test replaces.
    static NavLinkParams Params(const Vector3f& start, const Vector3f& end, uint8_t direction, float width = 0.0f)
    {
        NavLinkParams params;
        params.start = start;
        params.end = end;
        params.up = Vector3f(0, 1, 0);
        params.width = width;
        params.linkDirection = direction;
        params.area = 2;
        params.flags = 1u << 2;
        return params;
    }

    // Walks the list from its head to the null that ends it and returns copies, so the result
    // stays usable after the store changes its links. A reference without links gives an empty
    // vector. Works for polygons and connections alike.
    std::vector<PolyLink> LinksOf(NavRef ref) const
    {
        std::vector<PolyLink> links;
        for (const PolyLink* link = m_Store->LinkHeadOf(ref); link != nullptr; link = m_Store->LinkAt(link->nextLink))
            links.push_back(*link);
        return links;
    }

    // Looks in one direction only: a link from `from` to `to` says nothing about the way back,
    // which is what the one-way test relies on.
    bool HasLinkTo(NavRef from, NavRef to) const
    {
        for (const PolyLink& link : LinksOf(from))
        {
            if (link.target == to)
                return true;
        }
        return false;
    }

    // Quad (x, z) of the tile at grid (tileX, 0).
    static NavRef Quad(NavRef tile, int x, int z) { return tile | NavRef(x + z * 4); }

    // Live bytes under the AI label when the test began; TearDown expects the same number again.
    int64_t m_AIAtStart = 0;
    NavMeshBuildSettings m_Settings;
    NavMeshTileStore* m_Store = nullptr;
    int32_t m_Surface = 0;
    // Bytes of the attached tiles in order of attachment, so the last entry belongs to the newest
    // tile.
    std::vector<dynamic_array<uint8_t>> m_Blobs;
};
} // namespace

// Runs the same connection once per direction and deletes it at the end of each round, so the
// second round starts without links from the first. The connection links to both polygons in
// either case; only the link from the end polygon back to the connection depends on the direction.
TEST_F(NavLinksTest, OneWayConnectionsAreEnteredOnlyAtTheirStartTwoWayOnesAtBothEnds)
{
    const NavRef left = Attach(0, 0);
    const NavRef right = Attach(1, 0);
    for (const uint8_t direction : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(direction));
        const NavRef link = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), direction),
            m_Settings.agentRadius, m_Settings.agentClimb);
        ASSERT_NE(link, 0u);
        EXPECT_EQ(NavRefKind(link), kNavRefKindConnection);
        EXPECT_EQ(NavRefSlot(link), kNavRefConnectionSlot);
        const NavLinkRecord* record = m_Store->NavLinkRecordOf(link);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ends[0].attachedRef, Quad(left, 0, 0));
        // x = 6.5 is 2.5 units into the tile that starts at 4, hence quad 2.
        EXPECT_EQ(record->ends[1].attachedRef, Quad(right, 2, 0));
        EXPECT_TRUE(HasLinkTo(link, Quad(left, 0, 0)));
        EXPECT_TRUE(HasLinkTo(link, Quad(right, 2, 0)));
        EXPECT_TRUE(HasLinkTo(Quad(left, 0, 0), link));
        // This is what makes a connection one way: a path standing on the end polygon finds no
        // link into it unless the direction is 1.
        EXPECT_EQ(HasLinkTo(Quad(right, 2, 0), link), direction == 1);
        Vector3f start, end;
        // Asked from the start polygon, the crossing runs from end 0 to end 1. With width 0 both
        // points are exactly the ones given at creation.
        ASSERT_EQ(m_Store->NavLinkCrossingPoints(Quad(left, 0, 0), link, start, end), kNavSucceeded);
        EXPECT_EQ(start, Vector3f(0.5f, 0, 0.5f));
        EXPECT_EQ(end, Vector3f(6.5f, 0, 0.5f));
        // A connection reference names no tile polygon, but its flags are readable.
        EXPECT_EQ(m_Store->ResolveRef(link, nullptr, nullptr), kNavFailed | kNavBadArgument);
        EXPECT_EQ(m_Store->FlagsOfRef(link), 4u);
        EXPECT_TRUE(m_Store->IsLiveRef(link));
        ASSERT_EQ(m_Store->DeleteNavLink(link), kNavSucceeded);
        EXPECT_FALSE(m_Store->IsLiveRef(link));
        EXPECT_FALSE(HasLinkTo(Quad(left, 0, 0), link));
        // Deleting made the reference stale, so a second delete is refused instead of touching a
        // record that may be reused.
        EXPECT_EQ(m_Store->DeleteNavLink(link), kNavFailed | kNavBadArgument);
    }
}

// With start equal to end there is no direction to derive an axis from, so the record falls back
// to +z. Both ends then attach to the same polygon: (1.5, 1.5) is quad (1, 1), index 1 + 1 * 4 =
// 5.
TEST_F(NavLinksTest, AConnectionWhoseEndsCoincideFacesZAndStillAttachesBothEnds)
{
    const NavRef tile = Attach(0, 0);
    const NavRef link =
        m_Store->CreateNavLink(Params(Vector3f(1.5f, 0, 1.5f), Vector3f(1.5f, 0, 1.5f), 1), 0.5f, 1.0f);
    const NavLinkRecord* record = m_Store->NavLinkRecordOf(link);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->forwardAxis, Vector3f(0, 0, 1));
    EXPECT_EQ(record->ends[0].attachedRef, Quad(tile, 1, 1));
    EXPECT_EQ(record->ends[1].attachedRef, Quad(tile, 1, 1));
}

// A connection outlives the tiles below it. Detaching a tile clears only the end that stood on it,
// and attaching a tile there later fills in that end without linking the other one twice.
TEST_F(NavLinksTest, RemovingTheTileUnderAnEndClearsItAndReaddingAttachesItAlone)
{
    const NavRef left = Attach(0, 0);
    NavRef right = Attach(1, 0);
    const NavRef link = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), 0), 0.5f, 1.0f);
    ASSERT_EQ(m_Store->DetachTile(right, m_Surface, nullptr, nullptr), kNavSucceeded);
    const NavLinkRecord* record = m_Store->NavLinkRecordOf(link);
    EXPECT_EQ(record->ends[0].attachedRef, Quad(left, 0, 0));
    EXPECT_EQ(record->ends[1].attachedRef, 0u);
    // One link is left, the one to the start polygon; the link to the removed tile is gone from
    // the connection's own list too.
    EXPECT_EQ(LinksOf(link).size(), 1u);
    // Frees the bytes of the right tile, the last blob pushed. This may happen only after the
    // detach above, since until then the store still refers to them.
    m_Blobs.pop_back();
    right = Attach(1, 0);
    // Looked up again after the attach rather than kept from before it.
    record = m_Store->NavLinkRecordOf(link);
    EXPECT_EQ(record->ends[0].attachedRef, Quad(left, 0, 0));
    EXPECT_EQ(record->ends[1].attachedRef, Quad(right, 2, 0));
    EXPECT_EQ(LinksOf(link).size(), 2u) << "the start kept its one link";
}

// A connection with width has a segment at each end instead of a point. Each polygon below a
// segment gets its own link, and the link's span says which part of the segment, from 0 to 255,
// belongs to it.
TEST_F(NavLinksTest, AWideEndAcrossThreePolygonsLinksEachOverItsPartOfTheSegment)
{
    const NavRef tile = Attach(0, 0);
    // Width 3 along x from x = 0 to 3 at z = 0.5; the end runs the other way at z = 3.5.
    const NavRef link =
        m_Store->CreateNavLink(Params(Vector3f(1.5f, 0, 0.5f), Vector3f(1.5f, 0, 3.5f), 0, 3.0f), 0.5f, 1.0f);
    ASSERT_NE(link, 0u);
    std::vector<PolyLink> start;
    for (const PolyLink& entry : LinksOf(link))
    {
        // On a connection's links edgeIndex holds the end they belong to, 0 for the start and 1
        // for the other end, so this keeps the start's links.
        if (entry.edgeIndex == 0)
            start.push_back(entry);
    }
    ASSERT_EQ(start.size(), 3u);
    // Sorted by span so that the checks below don't depend on the order of the list.
    std::sort(start.begin(), start.end(), [](const PolyLink& a, const PolyLink& b) { return a.spanStart < b.spanStart; });
    EXPECT_EQ(start[0].spanStart, 0);
    // Neighbouring spans share their limits, so the three cover 0 to 255 without a gap. Three
    // units of width make each part about 85 long.
    EXPECT_EQ(start[0].spanEnd, start[1].spanStart);
    EXPECT_EQ(start[1].spanEnd, start[2].spanStart);
    EXPECT_EQ(start[2].spanEnd, 255);
    EXPECT_EQ(start[0].target, Quad(tile, 0, 0));

    // Entered at 30 % of the start segment, it is left at 70 % of the end segment: the same side.
    Vector3f in, out;
    ASSERT_EQ(m_Store->NavLinkCrossingPointsAt(Quad(tile, 0, 0), link, Quad(tile, 0, 3), Vector3f(0.9f, 0, 0.5f), in, out),
        kNavSucceeded);
    // 0.9 of 3 units is 30 %. The end segment runs from x = 3 down to 0, so its 70 % point is 3 -
    // 0.7 * 3 = 0.9 again.
    EXPECT_NEAR(in.x, 0.9f, 1e-5f);
    EXPECT_NEAR(out.x, 0.9f, 1e-5f);
    EXPECT_NEAR(out.z, 3.5f, 1e-5f);
}

// Any negative override is normalised to -1, the one stored value that means no override. Changing
// it also changes the store's stamp, which is never allowed to be 0 here, so whoever compares
// stamps notices the new cost.
TEST_F(NavLinksTest, ACostOverrideBelowZeroIsStoredAsMinusOneWithANewStamp)
{
    Attach(0, 0);
    const NavRef link = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0), 0.5f, 1.0f);
    const uint32_t before = m_Store->ChangeStamp();
    ASSERT_EQ(m_Store->SetNavLinkCostOverride(link, -5.0f), kNavSucceeded);
    EXPECT_EQ(m_Store->NavLinkRecordOf(link)->costOverride, -1.0f);
    EXPECT_NE(m_Store->ChangeStamp(), before);
    EXPECT_NE(m_Store->ChangeStamp(), 0u);
    ASSERT_EQ(m_Store->SetNavLinkCostOverride(link, 2.5f), kNavSucceeded);
    EXPECT_EQ(m_Store->NavLinkRecordOf(link)->costOverride, 2.5f);
    int32_t owner = -1;
    ASSERT_EQ(m_Store->SetNavLinkOwner(link, 77), kNavSucceeded);
    ASSERT_EQ(m_Store->NavLinkOwnerOf(link, owner), kNavSucceeded);
    EXPECT_EQ(owner, 77);
    // Quad(link, 0, 0) adds nothing to the reference, so the sum is the same record with its
    // generation one higher. It must be refused although the record itself is in use.
    EXPECT_EQ(m_Store->SetNavLinkCostOverride(Quad(link, 0, 0) + (NavRef(1) << 48), 1.0f), kNavFailed | kNavBadArgument);
}

// A connection made with its cost given stores it as setting it later does: below zero or NaN is
// the area's cost (a search over a negative cost would never end).
TEST_F(NavLinksTest, ACostOverrideGivenAtCreationIsStoredAsSettingItStoresIt)
{
    Attach(0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers both sides of the limit at zero and the values that compare oddly: -0.0f is not below
    // zero, and NaN fails every ordered comparison.
    for (const float cost : {-5.0f, -0.0f, nan, 0.0f, 2.5f, std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(cost);
        NavLinkParams params = Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0);
        params.costOverride = cost;
        const NavRef made = m_Store->CreateNavLink(params, 0.5f, 1.0f);
        // Same ends as `made`, so the two records differ only in the way their cost was given.
        const NavRef set = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0), 0.5f, 1.0f);
        ASSERT_NE(made, 0u);
        ASSERT_NE(set, 0u);
        ASSERT_EQ(m_Store->SetNavLinkCostOverride(set, cost), kNavSucceeded);
        const float stored = m_Store->NavLinkRecordOf(made)->costOverride;
        // Compared by bytes because == would treat -0.0f and 0.0f as equal and a NaN as different
        // from itself.
        EXPECT_EQ(std::memcmp(&stored, &m_Store->NavLinkRecordOf(set)->costOverride, sizeof(float)), 0) << stored;
        // A stored NaN fails both halves of this condition, so it can't slip through.
        EXPECT_TRUE(stored >= 0.0f || stored == -1.0f) << stored;
    }
}

// A reference names a connection only when its generation matches and the record is in use. The
// rows separate the two conditions: one has an old generation, one has the current generation of a
// free record, and one points at a record that was never handed out.
TEST_F(NavLinksTest, OnlyAReferenceToAConnectionInUseNamesIt)
{
    Attach(0, 0);
    const NavRef first = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0), 0.5f, 1.0f);
    const NavRef second = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 1.5f), Vector3f(2.5f, 0, 1.5f), 0), 0.5f, 1.0f);
    ASSERT_NE(m_Store->NavLinkRecordOf(first), nullptr);
    ASSERT_EQ(m_Store->DeleteNavLink(second), kNavSucceeded);
    struct Row
    {
        const char* name;
        NavRef ref;
    };
    // The generation sits in the 16 bits from bit 48. Deleting `second` already advanced its
    // record, so this is the generation the free record now carries.
    const NavRef nextGeneration = NavRef(NavRefGeneration(second) + 1) << 48;
    const Row rows[] = {
        {"the deleted one", second},
        {"the deleted one's next generation", (second & ~(NavRef(0xFFFF) << 48)) | nextGeneration},
        {"a record never used", first + 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_Store->NavLinkRecordOf(row.ref), nullptr);
        EXPECT_EQ(m_Store->SetNavLinkFlags(row.ref, 0), kNavFailed | kNavBadArgument);
    }
    const NavRef reused = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 2.5f), Vector3f(2.5f, 0, 2.5f), 0), 0.5f, 1.0f);
    // The freed record is taken before the unused one behind it.
    EXPECT_EQ(reused, rows[1].ref) << "the record comes back under its next generation";
    EXPECT_NE(m_Store->NavLinkRecordOf(reused), nullptr);
}

// The flags are 32 bits wide, so areas run from 0 to 31 and 32 has no bit of its own. Creation
// returns 0 and leaves no active record behind.
TEST_F(NavLinksTest, AnAreaOutsideTheFlagBitsGivesNoConnection)
{
    Attach(0, 0);
    NavLinkParams params = Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0);
    params.area = 32;
    EXPECT_EQ(m_Store->CreateNavLink(params, 0.5f, 1.0f), 0u);
    // Starts at 0 so that the -1 below shows the call wrote it.
    int32_t index = 0;
    EXPECT_EQ(m_Store->FirstActiveNavLink(index), nullptr);
    EXPECT_EQ(index, -1);
}

// Creation succeeds even when neither end finds a polygon. The record exists with both attached
// references at 0 and no links.
TEST_F(NavLinksTest, AnEndOutsideTheRadiusOrClimbStaysUnattached)
{
    Attach(0, 0);
    // 2 units above the tile with a climb of 1; the other end 0.6 beyond the tile's edge.
    const NavRef link = m_Store->CreateNavLink(Params(Vector3f(0.5f, 2.0f, 0.5f), Vector3f(4.6f, 0, 0.5f), 1), 0.5f, 1.0f);
    const NavLinkRecord* record = m_Store->NavLinkRecordOf(link);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ends[0].attachedRef, 0u);
    EXPECT_EQ(record->ends[1].attachedRef, 0u);
    EXPECT_TRUE(LinksOf(link).empty());
}

// A connection has no surface, so the nearest point on it is one of its two ends. For x = 0.7 the
// distances are 0.2 and 1.8, which picks end 0.
TEST_F(NavLinksTest, SurfaceQueriesOnAConnectionUseItsEnds)
{
    Attach(0, 0);
    const NavRef link = m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), 0), 0.5f, 1.0f);
    NavQuery query(m_Store, 0);
    Vector3f out;
    ASSERT_EQ(query.NearestPointOnPoly(link, Vector3f(1.5f, 0, 0.5f), out), kNavSucceeded);
    EXPECT_EQ(out, Vector3f(2.5f, 0, 0.5f)) << "equally far from both ends: end 1";
    ASSERT_EQ(query.NearestPointOnPoly(link, Vector3f(0.7f, 0, 0.5f), out), kNavSucceeded);
    EXPECT_EQ(out, Vector3f(0.5f, 0, 0.5f));
    // The point is 3 above the connection and comes down to the height of the line between the
    // ends, which is 0 throughout.
    ASSERT_EQ(query.DropPointOntoPoly(out, link, Vector3f(1.0f, 3, 0.5f)), kNavSucceeded);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    Vector3f up;
    ASSERT_EQ(query.PolyUpAxis(link, up), kNavSucceeded);
    EXPECT_EQ(up, Vector3f(0, 1, 0));
    // x = 9.5 would need the tile at grid x = 2, which was not attached, so only the start has a
    // polygon. The query then fails instead of answering with the one attached end.
    const NavRef unattached =
        m_Store->CreateNavLink(Params(Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 0.5f), 0), 0.5f, 1.0f);
    EXPECT_EQ(query.NearestPointOnPoly(unattached, Vector3f(), out), kNavFailed);
}
