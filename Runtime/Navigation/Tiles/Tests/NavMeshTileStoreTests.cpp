/*
 * Checks how NavMeshTileStore keeps surfaces and tiles: the references it hands out, the slots it
 * reuses, the blobs it refuses and the links it builds between polygons. Each test attaches
 * generated grid tiles to a surface and reads the state back through references, grid lookups and
 * link lists. A reference combines a slot, its generation and a polygon index, so a tile reference
 * also names polygon 0 and other polygons are formed by or-ing in an index. Attaching builds the
 * interior links and stitches borders with tiles already there; detaching takes those links away
 * and makes the old references stale.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// A store with one surface of 4-unit tiles (8 cells of 0.5) at the identity; every blob is owned
// by the store, so "AI" is back where it was once the store is gone.
class NavMeshTileStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the store is made, so the comparison in TearDown covers the store itself as
        // well as its tiles.
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Settings.cellSize = 0.5f;
        m_Settings.tileSize = 8;
        m_Store = new NavMeshTileStore();
        m_Surface = m_Store->CreateSurface(4, m_Settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    }

    void TearDown() override
    {
        delete m_Store;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart) << "\"AI\" after the store is destroyed";
    }

    // Attaches a copy of the generated blob and returns the tile's reference. Surface 0 stands for
    // the fixture's own surface, which works because no surface gets the id 0.
    NavRef Attach(const NavTestGrid& grid, int32_t surface = 0)
    {
        const dynamic_array<uint8_t> blob = MakeGridTile(grid);
        // The store needs memory it can release itself, so it gets its own copy and the generated
        // blob dies with this function.
        uint8_t* owned = CopyBlobForStore(blob);
        NavRef ref = 0;
        const NavStatus status =
            m_Store->AttachTile(owned, int32_t(blob.size()), kNavTileOwnsBlob, surface != 0 ? surface : m_Surface, &ref);
        EXPECT_EQ(status, kNavSucceeded);
        // Ownership passes to the store only when the attach succeeds. After a failure the copy is
        // still the caller's and would otherwise show up as a leak in TearDown.
        if (NavFailed(status))
            FreeMemory(owned, kMemAI);
        return ref;
    }

    // Every link of a polygon, in list order.
    std::vector<PolyLink> LinksOf(NavRef polygon) const
    {
        std::vector<PolyLink> links;
        for (const PolyLink* link = m_Store->LinkHeadOf(polygon); link != nullptr; link = m_Store->LinkAt(link->nextLink))
            links.push_back(*link);
        return links;
    }

    // Describes a tile at (x, y) with quads * quads polygons. Four per side gives unit quads on
    // the fixture's 4-unit tiles; one per side gives a single polygon without interior links.
    static NavTestGrid Grid(int32_t x, int32_t y, int quads = 4)
    {
        NavTestGrid grid;
        grid.tileX = x;
        grid.tileY = y;
        grid.quadsPerSide = quads;
        return grid;
    }

    int64_t m_AIAtStart = 0;
    NavMeshBuildSettings m_Settings;
    NavMeshTileStore* m_Store = nullptr;
    int32_t m_Surface = 0;
};
} // namespace

// A deleted surface stops answering for its placement. Updating the settings of an unknown id is
// not an error: it creates the surface.
TEST_F(NavMeshTileStoreTest, SurfacesGetDistinctNonZeroIdsAndKeepTheirPlacement)
{
    const int32_t second = m_Store->CreateSurface(0, m_Settings, Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0));
    EXPECT_NE(second, 0);
    EXPECT_NE(second, m_Surface);
    Vector3f position;
    Quaternionf rotation;
    ASSERT_EQ(m_Store->SurfacePlacement(second, position, rotation), kNavSucceeded);
    EXPECT_EQ(position, Vector3f(1, 2, 3));
    EXPECT_EQ(rotation.y, 1.0f);
    m_Store->DeleteSurface(second);
    EXPECT_EQ(m_Store->SurfacePlacement(second, position, rotation), kNavFailed);
    EXPECT_EQ(m_Store->SurfaceCount(), 1);

    // A surface named before it exists is made with the defaults, in id order.
    NavMeshBuildSettings settings;
    settings.agentTypeID = 5;
    // The id is well above those in use, so the new surface must sort behind the first one and
    // appear at index 1.
    m_Store->UpdateSurfaceSettings(second + 1000, settings);
    ASSERT_EQ(m_Store->SurfaceCount(), 2);
    EXPECT_EQ(m_Store->SurfaceAt(1).surfaceId, second + 1000);
    EXPECT_EQ(m_Store->SurfaceAt(1).settings.agentTypeID, 5);
    // A surface made this way has a rotation with w = 0, unlike the identity (w = 1) the fixture
    // passes in.
    EXPECT_EQ(m_Store->SurfaceAt(1).rotation.w, 0.0f);
}

// References hold a slot number rather than an address, so they survive the pool being enlarged.
// The fifth tile finds all 4 slots taken and doubles the capacity.
TEST_F(NavMeshTileStoreTest, TheFifthTileGrowsThePoolFrom4To8KeepingEveryReference)
{
    std::vector<NavRef> refs;
    for (int i = 0; i < 5; ++i)
    {
        // Every third grid place, so no two tiles touch and no border links are involved.
        refs.push_back(Attach(Grid(i * 3, 0, 1)));
        EXPECT_EQ(NavRefSlot(refs.back()), uint32_t(i)) << "slots are handed out in order";
        EXPECT_EQ(NavRefGeneration(refs.back()), 1u);
    }
    EXPECT_EQ(m_Store->TileCapacity(), 8u);
    for (NavRef ref : refs)
    {
        EXPECT_TRUE(m_Store->IsLiveRef(ref));
        EXPECT_EQ(m_Store->FlagsOfRef(ref), 1u);
    }
}

// Detaching advances the slot's generation, which invalidates the tile's reference and those of
// all its polygons at once. Reads through a stale reference answer with zero or false, and a
// second detach is refused.
TEST_F(NavMeshTileStoreTest, ADetachedTileLeavesOnlyStaleReferencesAndItsSlotIsReusedFirst)
{
    const NavRef first = Attach(Grid(0, 0));
    Attach(Grid(2, 0));
    // Polygon 5 of the tile, to show that polygon references go stale together with the tile's.
    const NavRef polygon = first | 5;
    ASSERT_TRUE(m_Store->IsLiveRef(polygon));
    EXPECT_EQ(m_Store->DetachTile(first, m_Surface, nullptr, nullptr), kNavSucceeded);
    EXPECT_FALSE(m_Store->IsLiveRef(first));
    EXPECT_FALSE(m_Store->IsLiveRef(polygon));
    EXPECT_EQ(m_Store->FlagsOfRef(polygon), 0u);
    EXPECT_EQ(m_Store->PolyOutline(polygon, nullptr, nullptr, 0), 0);
    EXPECT_EQ(m_Store->DetachTile(first, m_Surface, nullptr, nullptr), kNavFailed | kNavBadArgument);
    EXPECT_EQ(m_Store->TileAtGrid(m_Surface, 0, 0), nullptr);

    const NavRef again = Attach(Grid(0, 0));
    // Slot 0 is taken again although slots 2 and 3 were never used, and its generation 2 keeps the
    // new reference apart from the old one.
    EXPECT_EQ(NavRefSlot(again), 0u);
    EXPECT_EQ(NavRefGeneration(again), 2u);
}

// A matching generation is not enough to name a tile; the slot must also hold one. The other two
// calls pass the null reference and slot 9, which lies beyond the capacity of 4.
TEST_F(NavMeshTileStoreTest, ANeverUsedSlotAnswersBadArgument)
{
    Attach(Grid(0, 0));
    // Slot 1 exists with generation 1 but never held a tile.
    EXPECT_EQ(m_Store->DetachTile(MakeNavRef(1, 1, 0, 0), m_Surface, nullptr, nullptr), kNavFailed | kNavBadArgument);
    EXPECT_EQ(m_Store->DetachTile(0, m_Surface, nullptr, nullptr), kNavFailed | kNavBadArgument);
    EXPECT_EQ(m_Store->DetachTile(MakeNavRef(1, 9, 0, 0), m_Surface, nullptr, nullptr), kNavFailed | kNavBadArgument);
    EXPECT_FALSE(m_Store->IsLiveRef(MakeNavRef(1, 1, 0, 0)));
}

// The generation has 16 bits. The rounds use up 1 to 65535, and the next step would wrap to 0; it
// goes to 1 instead, so a tile in slot 0 can't get the reference 0 that stands for none.
TEST_F(NavMeshTileStoreTest, ASlotReusedAfter65535RemovalsSkipsGenerationZero)
{
    const dynamic_array<uint8_t> blob = MakeGridTile(Grid(0, 0, 1));
    std::vector<uint8_t> bytes(blob.begin(), blob.end());
    NavRef ref = 0;
    for (int i = 0; i < 65535; ++i)
    {
        // Attached without kNavTileOwnsBlob, so the same bytes can serve every round and the
        // vector keeps ownership.
        ASSERT_EQ(m_Store->AttachTile(bytes.data(), int32_t(bytes.size()), 0, m_Surface, &ref), kNavSucceeded);
        ASSERT_EQ(NavRefGeneration(ref), uint32_t(i + 1));
        uint8_t* back = nullptr;
        int32_t size = 0;
        ASSERT_EQ(m_Store->DetachTile(ref, m_Surface, &back, &size), kNavSucceeded);
        // The detach hands back the very pointer and size that were attached, so the caller can
        // release or reuse them.
        ASSERT_EQ(back, bytes.data()) << "a blob the store does not own comes back";
        ASSERT_EQ(size, int32_t(bytes.size()));
    }
    ASSERT_EQ(m_Store->AttachTile(bytes.data(), int32_t(bytes.size()), 0, m_Surface, &ref), kNavSucceeded);
    EXPECT_EQ(NavRefGeneration(ref), 1u);
    EXPECT_EQ(m_Store->DetachTile(ref, m_Surface, nullptr, nullptr), kNavSucceeded);
}

// Two tiles may share a grid place, and the lookup then finds the newer. Detaching the older must
// remove its own entry and not whatever the place currently shows.
TEST_F(NavMeshTileStoreTest, TheNewerTileAtAnOccupiedPlaceStaysVisibleAfterTheOlderIsDetached)
{
    const NavRef older = Attach(Grid(0, 0));
    const NavRef newer = Attach(Grid(0, 0));
    EXPECT_EQ(m_Store->TileAtGrid(m_Surface, 0, 0), m_Store->TileOfRef(newer));
    ASSERT_EQ(m_Store->DetachTile(older, m_Surface, nullptr, nullptr), kNavSucceeded);
    EXPECT_EQ(m_Store->TileAtGrid(m_Surface, 0, 0), m_Store->TileOfRef(newer));
    // The neighbour added now still stitches to the newer tile.
    const NavRef right = Attach(Grid(1, 0));
    bool linked = false;
    // Clearing the low 16 bits drops the polygon index, which leaves the reference of the tile the
    // link leads to.
    for (const PolyLink& link : LinksOf(right | NavRef(GridPolygonIndex(Grid(1, 0), 0, 0))))
        linked |= (link.target & ~NavRef(0xFFFF)) == newer;
    EXPECT_TRUE(linked);
}

// A blob is checked in full before anything in the store changes. The refused tile would lie right
// beside the attached one, so a partial attach would show up as a border link, a lookup entry or a
// larger pool.
TEST_F(NavMeshTileStoreTest, ARefusedBlobLeavesTheStoreUnchanged)
{
    const NavRef kept = Attach(Grid(0, 0));
    const dynamic_array<uint8_t> valid = MakeGridTile(Grid(1, 0));
    TileHeader header;
    std::memcpy(&header, valid.data(), sizeof(header));
    const size_t polygons = sizeof(TileHeader) + 12u * size_t(header.vertexCount);
    // The tree nodes are the last array, so their start can be counted back from the end of the
    // blob.
    const size_t nodes = valid.size() - 16u * size_t(header.treeNodeCount);
    struct Case
    {
        const char* name;
        size_t offset; // where `value` is written, as 4 bytes or `width` bytes
        uint32_t value;
        int width;
        NavStatus expected;
        // Added to the valid size in the attach call; the bytes themselves stay complete.
        int sizeDelta;
    };
    const Case cases[] = {
        {"a vertex index at the vertex count", polygons, uint32_t(header.vertexCount), 2, kNavFailed | kNavBadArgument, 0},
        {"a polygon of 7 vertices", polygons + 28, 7, 1, kNavFailed | kNavBadArgument, 0},
        {"a tree escape past the end", nodes + 12, uint32_t(-2 * header.polygonCount), 4, kNavFailed | kNavBadArgument, 0},
        {"counts whose int32 sum wraps", 20, 0x08000000u, 4, kNavFailed, 0},
        {"one byte short", 0, uint32_t(kNavTileMagic), 4, kNavFailed, -1},
        {"one byte long", 0, uint32_t(kNavTileMagic), 4, kNavFailed, 1},
        {"wrong magic", 0, 0x12345678u, 4, kNavFailed | kNavBadMagic, 0},
        {"version 15", 4, 15u, 4, kNavFailed | kNavBadVersion, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(valid.begin(), valid.end());
        // One spare byte, so the row that claims one byte too many still stays inside the buffer.
        bytes.resize(bytes.size() + 1);
        // Copies the low bytes of the value for widths 1 and 2, as the bytes lie on a
        // little-endian host. The two size rows write the magic over itself and so change nothing.
        std::memcpy(bytes.data() + c.offset, &c.value, size_t(c.width));
        // An arbitrary value that must still be there after the failure: the output is written
        // only on success.
        NavRef ref = 12345;
        EXPECT_EQ(m_Store->AttachTile(bytes.data(), int32_t(valid.size()) + c.sizeDelta, 0, m_Surface, &ref), c.expected);
        EXPECT_EQ(ref, 12345u);
        EXPECT_EQ(m_Store->TileCapacity(), 4u);
        EXPECT_EQ(m_Store->TileAtGrid(m_Surface, 1, 0), nullptr);
        EXPECT_EQ(m_Store->FindSurface(m_Surface)->tileLookup.size(), 1u);
        // Quad (3, 0) sits in a corner of its tile and has two interior neighbours, (2, 0) and (3,
        // 1). A third link could only lead to the refused tile.
        EXPECT_EQ(LinksOf(kept | NavRef(GridPolygonIndex(Grid(0, 0), 3, 0))).size(), 2u) << "no border link was made";
    }
}

// Edges are numbered 0 for -x, 1 for +z, 2 for +x and 3 for -z, and a polygon's interior links are
// listed in that order. Edges without a neighbour get no link.
TEST_F(NavMeshTileStoreTest, InteriorLinksFollowSharedEdgesInAscendingEdgeOrder)
{
    NavTestGrid grid = Grid(0, 0, 3);
    // Quad 4 of a 3 x 3 grid is the middle one, (1, 1).
    grid.holes = {4};
    const NavRef tile = Attach(grid);
    // Quad (0, 0): +z neighbour (0, 1) through edge 1, +x neighbour (1, 0) through edge 2.
    const std::vector<PolyLink> corner = LinksOf(tile | NavRef(GridPolygonIndex(grid, 0, 0)));
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_EQ(corner[0].edgeIndex, 1);
    EXPECT_EQ(corner[0].target, tile | NavRef(GridPolygonIndex(grid, 0, 1)));
    EXPECT_EQ(corner[1].edgeIndex, 2);
    // 0xFF marks a link inside the tile. Its span stays 0 to 0, since an interior edge is shared
    // over its whole length.
    EXPECT_EQ(corner[1].borderSide, 0xFF);
    EXPECT_EQ(corner[1].spanStart, 0);
    EXPECT_EQ(corner[1].spanEnd, 0);
    // Quad (1, 0) faces the hole at (1, 1) through a wall.
    const std::vector<PolyLink> nextToHole = LinksOf(tile | NavRef(GridPolygonIndex(grid, 1, 0)));
    ASSERT_EQ(nextToHole.size(), 2u);
    // Only edges 0 and 2 are linked; edge 1 would lead into the hole.
    EXPECT_EQ(nextToHole[0].edgeIndex, 0);
    EXPECT_EQ(nextToHole[1].edgeIndex, 2);
}

// Attaching the second tile creates the links on both sides, including those on the polygons of
// the tile that was there first.
TEST_F(NavMeshTileStoreTest, NeighbouringTilesStitchTheirBordersBothWaysOverTheWholeEdge)
{
    const NavRef left = Attach(Grid(0, 0));
    const NavRef right = Attach(Grid(1, 0));
    const NavTestGrid grid = Grid(0, 0);
    for (int z = 0; z < 4; ++z)
    {
        SCOPED_TRACE(z);
        // The left tile's +x quads (edge 2) face the right tile's -x quads (edge 0).
        const NavRef from = left | NavRef(GridPolygonIndex(grid, 3, z));
        const NavRef to = right | NavRef(GridPolygonIndex(grid, 0, z));
        const std::vector<PolyLink> out = LinksOf(from);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0].target, to) << "border links go to the front of the list";
        EXPECT_EQ(out[0].edgeIndex, 2);
        // The side tells which border was crossed: 0 for +x, and 4 for -x on the way back.
        EXPECT_EQ(out[0].borderSide, 0);
        EXPECT_EQ(out[0].spanStart, 0);
        // The quads match in size, so each link covers the full edge, 0 to 255.
        EXPECT_EQ(out[0].spanEnd, 255);
        const std::vector<PolyLink> back = LinksOf(to);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back[0].target, from);
        EXPECT_EQ(back[0].borderSide, 4);
    }
}

TEST_F(NavMeshTileStoreTest, ABorderEdgeFacingHalfEdgesLinksOverEachHalf)
{
    // One quad against two quads of half the size.
    NavTestGrid big = Grid(0, 0, 1);
    // The tile has a single quad, so the tile reference also names its polygon and LinksOf returns
    // nothing but border links.
    const NavRef left = Attach(big);
    const NavRef right = Attach(Grid(1, 0, 2));
    const std::vector<PolyLink> out = LinksOf(left);
    ASSERT_EQ(out.size(), 2u);
    // Found in the neighbour's polygon order, each put in front: the last found comes first. The
    // +x edge runs from the quad's far z corner back to z = 0, so the half at its start is the
    // neighbour's upper quad.
    EXPECT_EQ(out[1].target, right | NavRef(0));
    // The lower neighbour covers z from 0 to 2, the second half of an edge that runs from z = 4 to
    // 0. Half of 255 is cut down to 127.
    EXPECT_EQ(out[1].spanStart, 127);
    EXPECT_EQ(out[1].spanEnd, 255);
    // Polygon 2 is quad (0, 1) of a 2 x 2 grid: 0 + 1 * 2.
    EXPECT_EQ(out[0].target, right | NavRef(2));
    EXPECT_EQ(out[0].spanStart, 0);
    EXPECT_EQ(out[0].spanEnd, 127);
}

// An edge links to at most four polygons of a neighbouring tile. The fifth, quad (0, 4), is
// dropped without the attach failing.
TEST_F(NavMeshTileStoreTest, ABorderEdgeFacingFivePolygonsKeepsTheFirstFour)
{
    NavTestGrid one = Grid(0, 0, 1);
    // Ten cells of 0.5 make a 5-unit tile, so the neighbour's five quads are 1 unit each.
    one.cellsPerTile = 10;
    NavTestGrid five = Grid(1, 0, 5);
    five.cellsPerTile = 10;
    m_Settings.tileSize = 10;
    // The surface must have the new tile size before either tile is attached, so that it agrees
    // with the tiles' own 10 cells.
    m_Store->UpdateSurfaceSettings(m_Surface, m_Settings);
    const NavRef left = Attach(one);
    const NavRef right = Attach(five);
    const std::vector<PolyLink> out = LinksOf(left);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[size_t(3 - i)].target, right | NavRef(GridPolygonIndex(five, 0, i)));
    // The outline keeps four per edge too, in list order.
    NavRef neighbours[4 * 4];
    ASSERT_EQ(m_Store->PolyOutline(left, nullptr, neighbours, 4), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(neighbours[2 * 4 + i], out[size_t(i)].target);
    // Edge 0 faces no tile. The array starts uninitialised, so this 0 was written by the call.
    EXPECT_EQ(neighbours[0], 0u);
}

// The tolerance is inclusive: a difference of exactly 0.5 still links, 0.75 does not. Tiles of a
// single quad have no interior links, so the link count shows the border link alone.
TEST_F(NavMeshTileStoreTest, BordersLinkOnlyWithinTheCellSizeInHeight)
{
    struct Case
    {
        const char* name;
        float rightHeight;
        bool linked;
    };
    // The cell size is 0.5: the height tolerance at both ends of the common range.
    const Case cases[] = {{"same height", 0.0f, true}, {"0.5 higher", 0.5f, true}, {"0.75 higher", 0.75f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavTestGrid right = Grid(1, 0, 1);
        right.baseHeight = c.rightHeight;
        const NavRef a = Attach(Grid(0, 0, 1));
        const NavRef b = Attach(right);
        EXPECT_EQ(LinksOf(a).size(), c.linked ? 1u : 0u);
        EXPECT_EQ(LinksOf(b).size(), c.linked ? 1u : 0u);
        // Both tiles are removed so that the next row finds the two grid places empty again.
        m_Store->DetachTile(a, m_Surface, nullptr, nullptr);
        m_Store->DetachTile(b, m_Surface, nullptr, nullptr);
    }
}

// Tile b lies beside two tiles in the same position, one on each surface. It may link only to c,
// which shares its surface, although a was there first.
TEST_F(NavMeshTileStoreTest, TilesOfDifferentSurfacesNeverLink)
{
    const int32_t other = m_Store->CreateSurface(1, m_Settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    const NavRef a = Attach(Grid(0, 0, 1));
    const NavRef b = Attach(Grid(1, 0, 1), other);
    const NavRef c = Attach(Grid(0, 0, 1), other);
    EXPECT_TRUE(LinksOf(a).empty());
    EXPECT_EQ(LinksOf(b).size(), 1u);
    EXPECT_EQ(LinksOf(b)[0].target, c);
}

TEST_F(NavMeshTileStoreTest, DetachingATileRemovesEveryLinkToItAndKeepsTheOthersInOrder)
{
    const NavRef middle = Attach(Grid(0, 0));
    const NavRef right = Attach(Grid(1, 0));
    const NavRef top = Attach(Grid(0, 1));
    const NavTestGrid grid = Grid(0, 0);
    // Quad (3, 3) touches both the right and the top neighbour, so its list mixes links that must
    // go with links that must stay.
    const NavRef corner = middle | NavRef(GridPolygonIndex(grid, 3, 3));
    const std::vector<PolyLink> before = LinksOf(corner);
    ASSERT_EQ(before.size(), 4u) << "two interior links, one to each neighbour tile";
    ASSERT_EQ(m_Store->DetachTile(right, m_Surface, nullptr, nullptr), kNavSucceeded);
    std::vector<PolyLink> expected;
    for (const PolyLink& link : before)
    {
        // Builds the expected list by dropping the links to the right tile and keeping the order
        // of the rest.
        if ((link.target & ~NavRef(0xFFFF)) != right)
            expected.push_back(link);
    }
    const std::vector<PolyLink> after = LinksOf(corner);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].target, expected[i].target);
    // Goes over all 16 polygons of both remaining tiles, so a link left behind anywhere would be
    // found.
    for (int p = 0; p < 16; ++p)
    {
        for (const NavRef tile : {middle, top})
        {
            for (const PolyLink& link : LinksOf(tile | NavRef(p)))
                EXPECT_NE(link.target & ~NavRef(0xFFFF), right);
        }
    }
}

// A tile on a surface placed practically at the identity is marked as having no transform. An
// offset of 0.000005 still counts as none, one of 0.001 does not.
TEST_F(NavMeshTileStoreTest, APlacementWithinTheToleranceOfTheIdentityGivesNoTransform)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        int hasTransform;
    };
    const Case cases[] = {
        {"identity", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0},
        {"near the negated identity", Vector3f(0.000005f, 0, 0), Quaternionf(0, 0.000005f, 0, -1), 0},
        {"moved", Vector3f(0.001f, 0, 0), Quaternionf(0, 0, 0, 1), 1},
        {"turned", Vector3f(0, 0, 0), Quaternionf(0, 0.7071068f, 0, 0.7071068f), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new surface for each row, so the tiles at grid (0, 0) don't meet one another.
        const int32_t surface = m_Store->CreateSurface(1, m_Settings, c.position, c.rotation);
        const NavRef ref = Attach(Grid(0, 0, 1), surface);
        const TileSlot* tile = m_Store->TileOfRef(ref);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->hasTransform, c.hasTransform);
        if (c.hasTransform == 0)
        {
            // The row with w = -1 describes the same rotation as the identity, since q and -q turn
            // alike, yet the tile stores w = 1 and not the value it was given.
            EXPECT_EQ(tile->rotation.w, 1.0f);
        }
    }
}
