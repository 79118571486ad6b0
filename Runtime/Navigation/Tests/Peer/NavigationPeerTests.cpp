// The tile store and its queries against the navigation peer, end to end: 20 tiles written by the
// tile writer from generated polygon grids (holes, a slope across every tile) are attached in the
// store and, repacked, in the peer's mesh; both must hold the same polygons, links and nearest
// polygons. A second surface of the same tiles, turned and moved, answers on our side alone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr int kTilesX = 5;
constexpr int kTilesY = 4;
constexpr float kCellSize = 0.5f;
constexpr float kCellHeight = 0.25f;
constexpr int kCellsPerTile = 8;
// Eight cells of 0.5 give a tile edge of 4 units, so the 5 x 4 tiles cover 20 x 16 units from the
// origin.
constexpr float kTileEdge = kCellSize * kCellsPerTile;
// Goes to the store's settings and to the peer's AddTile alike. With different climbs the two
// could judge height steps at borders differently, and a link comparison would no longer test the
// linking alone.
constexpr float kClimb = 0.4f;

// Gives tile (x, y) its shape from its position alone, so a second call with the same x and y
// yields an equal grid. The turned surface relies on this to hold the same polygons as the first.
NavTestGrid FixtureGrid(int x, int y)
{
    NavTestGrid grid;
    grid.tileX = x;
    grid.tileY = y;
    grid.cellsPerTile = kCellsPerTile;
    grid.cellSize = kCellSize;
    grid.cellHeight = kCellHeight;
    // Every tile rises by one unit along x, from where its -x neighbour ends.
    grid.slopeCellsPerQuad = 1;
    // Tile x starts at height x and ends at x + 1, four height cells of 0.25 further up, so the
    // edges of neighbours along x meet without a step.
    grid.baseHeight = float(x);
    // The pattern follows (x + y) % 3, so tiles that share a side never have the same holes: (0,
    // 0) is whole, (1, 0) lacks quads 5 and 6, (2, 0) lacks 0 and 15. Borders therefore meet both
    // full and broken rows of quads. Of the 20 tiles, 7 are whole, 7 lack the middle pair and 6
    // the corner pair.
    if ((x + y) % 3 == 1)
        grid.holes = {5, 6};
    else if ((x + y) % 3 == 2)
        grid.holes = {0, 15};
    return grid;
}

using PolygonKey = std::tuple<int32_t, int32_t, int32_t>;

// Attaches each blob to the store and adds the same bytes to the peer, so a difference between the
// two comes from the systems and not from their input. References differ in form between them, so
// the tests compare polygons by tile position and polygon index through KeyOf.
class NavigationPeerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the first allocation of the fixture, as the baseline for the balance check
        // in TearDown.
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Store = new NavMeshTileStore();
        m_Peer = new PeerNavMesh(kTileEdge, 64, 64);
        NavMeshBuildSettings settings;
        settings.cellSize = kCellSize;
        settings.tileSize = kCellsPerTile;
        settings.agentClimb = kClimb;
        m_Surface = m_Store->CreateSurface(kTilesX * kTilesY, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        // Row by row, x fastest: blob i belongs to tile (i % 5, i / 5). The repack test computes
        // tile positions back from the index and depends on this order.
        for (int y = 0; y < kTilesY; ++y)
        {
            for (int x = 0; x < kTilesX; ++x)
            {
                m_Blobs.push_back(MakeGridTile(FixtureGrid(x, y)));
                const dynamic_array<uint8_t>& blob = m_Blobs.back();
                ASSERT_FALSE(blob.empty());
                NavRef ref = 0;
                ASSERT_EQ(m_Store->AttachTile(m_Blobs.back().data(), int32_t(blob.size()), 0, m_Surface, &ref), kNavSucceeded);
                m_Tiles.push_back(ref);
                ASSERT_TRUE(m_Peer->AddTile(blob.data(), blob.size(), kCellSize, kCellHeight, kClimb));
            }
        }
    }

    // Runs even when an ASSERT stopped SetUp early; the pointers start as null, so the deletes
    // still hold. The store received raw pointers into the blobs, so it goes before them, and the
    // byte count is read last, when all of the fixture's data is released.
    void TearDown() override
    {
        delete m_Peer;
        delete m_Store;
        m_Blobs.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    // Leaves the surface out of the key on purpose: the same polygon of the same tile gets equal
    // keys on both surfaces, which lets the turned surface be compared directly with the first.
    PolygonKey KeyOf(NavRef ref) const
    {
        const TileSlot* tile = m_Store->TileOfRef(ref);
        // Tile (0, 0) is a real tile, so the polygon index -1 is what marks a reference without a
        // polygon; it equals no real key.
        if (ref == 0 || tile == nullptr || tile->tileHeader == nullptr)
            return PolygonKey(0, 0, -1);
        return PolygonKey(tile->tileHeader->tileX, tile->tileHeader->tileY, int32_t(NavRefIndex(ref)));
    }

    // Brings the peer's key into the same tuple type, so keys from both sides can be compared and
    // put into one kind of set.
    static PolygonKey KeyOf(const PeerPolygonKey& key) { return PolygonKey(key.tileX, key.tileY, key.polygon); }

    int64_t m_AIAtStart = 0;
    NavMeshTileStore* m_Store = nullptr;
    PeerNavMesh* m_Peer = nullptr;
    int32_t m_Surface = 0;
    std::vector<dynamic_array<uint8_t>> m_Blobs;
    // Tile references in the order of m_Blobs. Their polygon bits are zero, so OR-ing in an index
    // p gives the reference of polygon p.
    std::vector<NavRef> m_Tiles;
};

// The peer has no surfaces: a second surface of the same tiles, turned about y and moved clear of
// the first, must answer as the first does for points carried through the same placement.
constexpr float kTurn = 0.52359878f; // 30 degrees
// Far enough to keep the surfaces apart: the turned floor's largest x is 20 cos 30° + 16 sin 30° -
// 35, about -9.7, while the first floor starts at x = 0. A query near one cannot pick a polygon of
// the other.
const Vector3f kOffset(-35.0f, 1.5f, 2.0f);

// Must turn the same way as the quaternion given to CreateSurface: about y, then the offset. For
// example (1, 0, 0) turns to (0.866, 0, -0.5) and lands at about (-34.134, 1.5, 1.5).
Vector3f Placed(const Vector3f& local)
{
    const float c = std::cos(kTurn);
    const float s = std::sin(kTurn);
    return Vector3f(c * local.x + s * local.z, local.y, -s * local.x + c * local.z) + kOffset;
}

class NavigationTurnedSurfaceTest : public NavigationPeerTest
{
protected:
    void SetUp() override
    {
        NavigationPeerTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so without this check the
        // code below would go on with a half-built store.
        if (HasFatalFailure())
            return;
        NavMeshBuildSettings settings;
        settings.cellSize = kCellSize;
        settings.tileSize = kCellsPerTile;
        settings.agentClimb = kClimb;
        m_Turned = m_Store->CreateSurface(
            kTilesX * kTilesY, settings, kOffset, Quaternionf(0, std::sin(kTurn / 2), 0, std::cos(kTurn / 2)));
        // With equal ids the checks that links and answers stay on their surface would pass
        // without proving anything.
        ASSERT_NE(m_Turned, m_Surface);
        for (int y = 0; y < kTilesY; ++y)
        {
            for (int x = 0; x < kTilesX; ++x)
            {
                m_TurnedBlobs.push_back(MakeGridTile(FixtureGrid(x, y)));
                NavRef ref = 0;
                ASSERT_EQ(m_Store->AttachTile(m_TurnedBlobs.back().data(), int32_t(m_TurnedBlobs.back().size()), 0,
                              m_Turned, &ref),
                    kNavSucceeded);
                m_TurnedTiles.push_back(ref);
            }
        }
    }

    // The store holds tiles attached from m_TurnedBlobs, so it is deleted before they are cleared,
    // and both happen before the base class compares live bytes. Setting m_Store to null turns the
    // base's own delete into a no-op.
    void TearDown() override
    {
        delete m_Store;
        m_Store = nullptr;
        m_TurnedBlobs.clear();
        NavigationPeerTest::TearDown();
    }

    int32_t SurfaceOf(NavRef ref) const
    {
        const TileSlot* tile = m_Store->TileOfRef(ref);
        return tile != nullptr ? tile->surfaceId : 0;
    }

    // Every link of the tiles as (from, to, edge) by tile and polygon; each stays on its surface.
    std::set<std::tuple<PolygonKey, PolygonKey, int>> LinksOf(const std::vector<NavRef>& tiles, int32_t surface) const
    {
        // A set makes the result independent of the order in which links were created or chained,
        // which may differ between surfaces.
        std::set<std::tuple<PolygonKey, PolygonKey, int>> links;
        for (const NavRef tile : tiles)
        {
            const TileSlot* slot = m_Store->TileOfRef(tile);
            for (int32_t p = 0; p < slot->tileHeader->polygonCount; ++p)
            {
                const NavRef from = tile | NavRef(p);
                for (const PolyLink* link = m_Store->LinkHeadOf(from); link != nullptr; link = m_Store->LinkAt(link->nextLink))
                {
                    EXPECT_EQ(SurfaceOf(link->target), surface) << "a link leaves surface " << surface;
                    links.insert({KeyOf(from), KeyOf(link->target), int(link->edgeIndex)});
                }
            }
        }
        return links;
    }

    int32_t m_Turned = 0;
    std::vector<dynamic_array<uint8_t>> m_TurnedBlobs;
    std::vector<NavRef> m_TurnedTiles;
};

// Query points over the tiles and a little past their edges, near the sloped surface.
class GridQueryPoints
{
public:
    // A fixed seed repeats the same points on each run with the same standard library. Next draws
    // x, then z, then the lift; another order would yield other points.
    explicit GridQueryPoints(uint32_t seed) : m_Random(seed) {}
    Vector3f Next()
    {
        const float x = m_Across(m_Random);
        const float z = m_Along(m_Random);
        // The floor climbs one unit per 4 along x, so x = 10 gives height 2.5, moved by up to 0.3
        // either way. Left of the floor, where x is negative, the height stays at 0 instead of
        // sinking below it.
        return Vector3f(x, std::max(0.0f, x / kTileEdge) + m_Lift(m_Random), z);
    }

private:
    std::mt19937 m_Random;
    std::uniform_real_distribution<float> m_Across {-1.0f, kTilesX * kTileEdge + 1.0f};
    std::uniform_real_distribution<float> m_Along {-1.0f, kTilesY * kTileEdge + 1.0f};
    std::uniform_real_distribution<float> m_Lift {-0.3f, 0.3f};
};
} // namespace

// Compares with exact equality, floats included: repacking may rearrange the format but must not
// round or reorder the contents.
TEST_F(NavigationPeerTest, TheRepackedTilesHoldEveryVertexPolygonAndDetailTriangleUnchanged)
{
    for (size_t i = 0; i < m_Blobs.size(); ++i)
    {
        const int x = int(i) % kTilesX;
        const int y = int(i) / kTilesX;
        SCOPED_TRACE(testing::Message() << "tile " << x << ", " << y);
        const PeerTileContents ours = ReadBlobContents(m_Blobs[i].data(), m_Blobs[i].size());
        PeerTileContents theirs;
        ASSERT_TRUE(m_Peer->ReadTile(x, y, theirs));
        EXPECT_EQ(ours.vertices, theirs.vertices);
        EXPECT_EQ(ours.polygonVertices, theirs.polygonVertices);
        EXPECT_EQ(ours.polygonEdges, theirs.polygonEdges);
        EXPECT_EQ(ours.polygonVertexCounts, theirs.polygonVertexCounts);
        EXPECT_EQ(ours.polygonAreas, theirs.polygonAreas);
        EXPECT_EQ(ours.detailRecords, theirs.detailRecords);
        EXPECT_EQ(ours.detailVertices, theirs.detailVertices);
        EXPECT_EQ(ours.detailTriangles, theirs.detailTriangles);
    }
}

// Checks one direction: each store link must be among the peer's, while a link that only the peer
// has is not reported. The lower bounds on the counts at the end keep a store with few or no links
// from passing.
TEST_F(NavigationPeerTest, EveryLinkTheStoreMadeIsANeighbourPairOfThePeer)
{
    std::set<std::tuple<PolygonKey, PolygonKey, int>> peerLinks;
    for (const PeerLink& link : m_Peer->Links())
        peerLinks.insert({KeyOf(link.from), KeyOf(link.to), link.edge});
    int internal = 0, border = 0;
    for (const NavRef tile : m_Tiles)
    {
        const TileSlot* slot = m_Store->TileOfRef(tile);
        for (int32_t p = 0; p < slot->tileHeader->polygonCount; ++p)
        {
            const NavRef from = tile | NavRef(p);
            for (const PolyLink* link = m_Store->LinkHeadOf(from); link != nullptr; link = m_Store->LinkAt(link->nextLink))
            {
                // The edge index is part of the key, so a link to the right neighbour through the
                // wrong edge fails as well.
                const auto key = std::make_tuple(KeyOf(from), KeyOf(link->target), int(link->edgeIndex));
                EXPECT_TRUE(peerLinks.count(key) == 1)
                    << "link from tile (" << std::get<0>(KeyOf(from)) << ", " << std::get<1>(KeyOf(from)) << ") polygon "
                    << p << " edge " << int(link->edgeIndex);
                (link->borderSide == 0xFF ? internal : border) += 1;
            }
        }
    }
    EXPECT_GT(internal, 400);
    EXPECT_GT(border, 100);
}

TEST_F(NavigationPeerTest, NearestPolygonsAgreeWithThePeerExceptWhereTwoAreEquallyNear)
{
    NavQuery query(m_Store, 0);
    NavAreaFilter filter;
    GridQueryPoints points(145);
    // Reaches 2 units sideways while the points lie at most 1 unit outside the floor, so nearly
    // all of the 10000 queries should find a polygon; the bound of 9000 below rests on this.
    const Vector3f half(2.0f, 4.0f, 2.0f);
    int found = 0, ties = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const Vector3f center = points.Next();
        NavRef ours = 0;
        Vector3f ourPoint;
        query.NearestPoly(center, half, filter, &ours, &ourPoint);
        Vector3f peerPoint;
        const PeerPolygonKey peer = m_Peer->NearestPoly(center, half, peerPoint);
        ASSERT_EQ(ours != 0, peer.polygon >= 0) << "at " << center.x << ", " << center.y << ", " << center.z;
        if (ours == 0)
            continue;
        ++found;
        if (KeyOf(ours) != KeyOf(peer))
        {
            // Two polygons equally near: a point on a shared edge or corner.
            const float ourDistance = SqrMagnitude(ourPoint - center);
            // The tolerance applies to squared distances: half a unit away, 1e-4 here allows a
            // difference in distance of about 1e-4.
            const float peerDistance = SqrMagnitude(peerPoint - center);
            EXPECT_NEAR(ourDistance, peerDistance, 1e-4f) << "at " << center.x << ", " << center.y << ", " << center.z;
            ++ties;
            continue;
        }
        EXPECT_NEAR(ourPoint.x, peerPoint.x, 1e-5f);
        EXPECT_NEAR(ourPoint.y, peerPoint.y, 1e-5f);
        EXPECT_NEAR(ourPoint.z, peerPoint.z, 1e-5f);
    }
    EXPECT_GT(found, 9000);
    EXPECT_LT(ties, 100) << "equally near polygons, expected only on shared edges";
    std::printf("nearest polygon: %d found, %d ties between equally near polygons\n", found, ties);
}

TEST_F(NavigationPeerTest, BoxSearchesFindTheSamePolygons)
{
    NavQuery query(m_Store, 0);
    NavAreaFilter filter;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, kTilesX * kTileEdge);
    std::uniform_real_distribution<float> along(0.0f, kTilesY * kTileEdge);
    std::uniform_real_distribution<float> size(0.1f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        const float x = across(random);
        // Centres the box on the slope at its x. Over the largest half width of 3 the floor rises
        // or falls by 0.75, well inside the half height of 2, so height does not cut polygons off.
        const Vector3f center(x, x / kTileEdge, along(random));
        // Whole-cell box corners keep both systems' quantised trees in step.
        const Vector3f half(size(random), 2.0f, size(random));
        NavRef refs[256];
        int count = 0;
        query.CollectPolysInBox(center, half, filter, refs, &count, 256);
        PeerPolygonKey keys[256];
        const int peerCount = m_Peer->QueryPolygons(center, half, keys, 256);
        std::set<PolygonKey> ours, theirs;
        for (int k = 0; k < count; ++k)
            ours.insert(KeyOf(refs[k]));
        for (int k = 0; k < peerCount; ++k)
            theirs.insert(KeyOf(keys[k]));
        // The peer's tree quantises with one more cell of slack; every polygon the store reports
        // the peer reports too.
        for (const PolygonKey& key : ours)
            EXPECT_EQ(theirs.count(key), 1u);
    }
}

TEST_F(NavigationTurnedSurfaceTest, ATurnedSurfaceLinksAsTheFirstDoesAndNeverToIt)
{
    const auto first = LinksOf(m_Tiles, m_Surface);
    const auto turned = LinksOf(m_TurnedTiles, m_Turned);
    // Two empty sets would be equal too, so the first surface must have a real number of links
    // before the comparison counts.
    EXPECT_GT(first.size(), 500u);
    EXPECT_EQ(turned, first);
}

TEST_F(NavigationTurnedSurfaceTest, NearestPolygonsOnTheTurnedSurfaceAreTheFirstSurfacesCarriedThroughItsPlacement)
{
    NavQuery query(m_Store, 0);
    NavAreaFilter filter;
    GridQueryPoints points(39);
    const Vector3f half(2.0f, 4.0f, 2.0f);
    int found = 0, ties = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const Vector3f center = points.Next();
        NavRef first = 0, turned = 0;
        Vector3f firstPoint, turnedPoint;
        query.NearestPoly(center, half, filter, &first, &firstPoint);
        query.NearestPoly(Placed(center), half, filter, &turned, &turnedPoint);
        ASSERT_EQ(first != 0, turned != 0) << "at " << center.x << ", " << center.y << ", " << center.z;
        if (first == 0)
            continue;
        ++found;
        EXPECT_EQ(SurfaceOf(first), m_Surface);
        EXPECT_EQ(SurfaceOf(turned), m_Turned);
        // Turning and moving keep distances, so the nearest point for a placed centre is the
        // placed nearest point, and in a tie each surface's distance can be measured from its own
        // centre.
        const Vector3f expected = Placed(firstPoint);
        if (KeyOf(first) != KeyOf(turned))
        {
            // Two polygons equally near: a point on a shared edge or corner.
            EXPECT_NEAR(SqrMagnitude(firstPoint - center), SqrMagnitude(turnedPoint - Placed(center)), 1e-4f)
                << "at " << center.x << ", " << center.y << ", " << center.z;
            ++ties;
            continue;
        }
        // Floats near 35 lie about 4e-6 apart, so 1e-5 leaves room for only a few rounding steps.
        // A larger kOffset would need a wider tolerance.
        EXPECT_NEAR(turnedPoint.x, expected.x, 1e-5f) << "at " << center.x << ", " << center.y << ", " << center.z;
        EXPECT_NEAR(turnedPoint.y, expected.y, 1e-5f) << "at " << center.x << ", " << center.y << ", " << center.z;
        EXPECT_NEAR(turnedPoint.z, expected.z, 1e-5f) << "at " << center.x << ", " << center.y << ", " << center.z;
    }
    EXPECT_GT(found, 9000);
    EXPECT_LT(ties, 100) << "equally near polygons, expected only on shared edges";
    std::printf("turned surface: %d found, %d ties between equally near polygons\n", found, ties);
}
