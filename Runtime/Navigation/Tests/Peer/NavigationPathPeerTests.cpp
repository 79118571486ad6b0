// Paths, rays and wall distances end to end on generated meshes: grids of tiles with random holes,
// costly areas, tiles of coarser quads (partial border links) and, on every third mesh, off-mesh
// connections, some with a cost override (the peer's tiles do not hold those, so paths there are
// checked against the test's own reference alone). Each path is checked three
// ways: the engine's straight path against this test's own funnel over the engine's corridor,
// its reach and length against this test's own Dijkstra-and-funnel reference, and against the
// peer's path on the same tiles repacked; rays and wall distances are checked against the peer.
// Disagreements are listed with both answers.
//
// Costs are bounded, not matched: the search places each node where the parent's position
// projects onto the portal, so on square quads its costs run close to the x + z distance, and of
// the many corridors of equal such cost it may take one that is longer by the reference's measure
// (by about the diagonal's factor, square root of 2, at most). How much longer the paths are than
// the reference's and the peer's (the shares within 1 % and 5 % and the worst ratio) is printed and
// bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Query/Tests/ReferencePath.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr int kMeshes = 30;
constexpr int kQueriesPerMesh = 12;
constexpr int kMeshTilesX = 3;
constexpr int kMeshTilesY = 2;
constexpr float kMeshCellSize = 0.5f;
constexpr float kMeshCellHeight = 0.25f;
constexpr int kMeshCellsPerTile = 8;
constexpr float kMeshTileEdge = kMeshCellSize * kMeshCellsPerTile;
constexpr uint8_t kCostlyArea = 4;
constexpr float kCostlyAreaCost = 3.0f;

std::string Describe(const std::vector<Vector3f>& points)
{
    std::ostringstream out;
    for (const Vector3f& p : points)
        out << "(" << p.x << ", " << p.z << ") ";
    return out.str();
}

// How much longer paths are than others: the shares within 1 % and 5 % and the worst ratio.
struct PathRatios
{
    void Add(float ratio)
    {
        ++count;
        withinOnePercent += ratio <= 1.01f ? 1 : 0;
        withinFivePercent += ratio <= 1.05f ? 1 : 0;
        worst = std::max(worst, ratio);
    }
    double ShareWithinOnePercent() const { return count > 0 ? double(withinOnePercent) / count : 0.0; }
    double ShareWithinFivePercent() const { return count > 0 ? double(withinFivePercent) / count : 0.0; }
    std::string Describe() const
    {
        char text[160];
        std::snprintf(text, sizeof(text), "%d paths, %.4f within 1 %%, %.4f within 5 %%, worst %.4f", count,
            ShareWithinOnePercent(), ShareWithinFivePercent(), double(worst));
        return text;
    }

    int count = 0;
    int withinOnePercent = 0;
    int withinFivePercent = 0;
    float worst = 0.0f;
};

class NavigationPathPeerTest : public testing::Test
{
protected:
    void SetUp() override { m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI); }
    void TearDown() override
    {
        delete m_Query;
        delete m_Peer;
        delete m_Store;
        m_Blobs.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    void BuildMesh(uint32_t seed)
    {
        delete m_Query;
        delete m_Peer;
        delete m_Store;
        m_Blobs.clear();
        m_Grids.clear();
        m_Tiles.clear();
        m_Store = new NavMeshTileStore();
        m_Peer = new PeerNavMesh(kMeshTileEdge, 64, 64);
        m_Peer->InitQuery(4096);
        m_Peer->SetAreaCost(kCostlyArea, kCostlyAreaCost);
        NavMeshBuildSettings settings;
        settings.cellSize = kMeshCellSize;
        settings.tileSize = kMeshCellsPerTile;
        settings.agentClimb = 0.4f;
        const int32_t surface = m_Store->CreateSurface(kMeshTilesX * kMeshTilesY, settings, Vector3f(0, 0, 0),
            Quaternionf(0, 0, 0, 1));
        std::mt19937 random(seed);
        for (int y = 0; y < kMeshTilesY; ++y)
        {
            for (int x = 0; x < kMeshTilesX; ++x)
            {
                NavTestGrid grid;
                grid.tileX = x;
                grid.tileY = y;
                grid.cellsPerTile = kMeshCellsPerTile;
                grid.cellSize = kMeshCellSize;
                grid.cellHeight = kMeshCellHeight;
                grid.quadsPerSide = (seed + uint32_t(x + 2 * y)) % 4 == 0 ? 2 : 4;
                const int quads = grid.quadsPerSide * grid.quadsPerSide;
                for (int q = 0; q < quads; ++q)
                {
                    const uint32_t roll = random() % 100;
                    if (roll < 14 && grid.quadsPerSide == 4)
                        grid.holes.push_back(q);
                    else if (roll < 26)
                        grid.quadAreas.push_back({q, kCostlyArea});
                }
                m_Blobs.push_back(MakeGridTile(grid));
                NavRef ref = 0;
                ASSERT_EQ(m_Store->AttachTile(m_Blobs.back().data(), int32_t(m_Blobs.back().size()), 0, surface, &ref),
                    kNavSucceeded);
                ASSERT_TRUE(m_Peer->AddTile(m_Blobs.back().data(), m_Blobs.back().size(), kMeshCellSize,
                    kMeshCellHeight, 0.4f));
                m_Grids.push_back(grid);
                m_Tiles.push_back(ref);
            }
        }
        m_Query = new NavQuery(m_Store, 4096);
        m_Filter.costPerArea[kCostlyArea] = kCostlyAreaCost;
        m_HasConnections = seed % 3 == 0;
        std::mt19937 linkRandom(seed * 31u);
        for (int made = 0; m_HasConnections && made < 2;)
        {
            NavLinkParams params;
            NavRef startRef = 0, endRef = 0;
            if (!RandomPoint(linkRandom, params.start, startRef) || !RandomPoint(linkRandom, params.end, endRef))
                continue;
            params.up = Vector3f(0, 1, 0);
            params.flags = 1;
            params.linkDirection = 1;
            // Half a unit per metre: a shortcut the search should like; -1: the area's cost.
            params.costOverride = made == 0 ? 0.5f : -1.0f;
            ASSERT_NE(m_Store->CreateNavLink(params, 0.5f, 1.0f), 0u);
            ++made;
        }
    }

    // A random point inside a random quad of the mesh, and its polygon.
    bool RandomPoint(std::mt19937& random, Vector3f& outPoint, NavRef& outRef)
    {
        const size_t t = random() % m_Grids.size();
        const NavTestGrid& grid = m_Grids[t];
        const int x = int(random() % uint32_t(grid.quadsPerSide));
        const int z = int(random() % uint32_t(grid.quadsPerSide));
        if (GridPolygonIndex(grid, x, z) < 0)
            return false;
        const float quad = kMeshTileEdge / float(grid.quadsPerSide);
        std::uniform_real_distribution<float> inside(0.1f, 0.9f);
        outPoint = Vector3f(float(grid.tileX) * kMeshTileEdge + (float(x) + inside(random)) * quad, 0.0f,
            float(grid.tileY) * kMeshTileEdge + (float(z) + inside(random)) * quad);
        outRef = m_Tiles[t] | NavRef(GridPolygonIndex(grid, x, z));
        return true;
    }

    PeerPolygonKey KeyOf(NavRef ref) const
    {
        const TileSlot* tile = m_Store->TileOfRef(ref);
        return PeerPolygonKey{tile->tileHeader->tileX, tile->tileHeader->tileY, int32_t(NavRefIndex(ref))};
    }

    float AreaCostOf(NavRef ref) const
    {
        const NavLinkRecord* record = m_Store->NavLinkRecordOf(ref);
        if (record != nullptr && record->costOverride >= 0.0f)
            return record->costOverride;
        return m_Filter.AreaCost(m_Store->AreaOfRef(ref));
    }

    // A connection's portals are its end points, which only the store knows.
    bool PortalBetween(NavRef from, NavRef to, ReferencePortal& out) const
    {
        if (NavRefKind(from) == kNavRefKindConnection || NavRefKind(to) == kNavRefKindConnection)
            return !NavFailed(m_Query->SharedPortal(from, to, out.left, out.right));
        return ReferenceGeometricPortal(*m_Store, from, to, out);
    }

    // The reference's graph: the filter's costs, connections through the store's end points.
    ReferenceGraph Graph() const
    {
        ReferenceGraph graph;
        graph.store = m_Store;
        graph.costOf = [this](NavRef ref) { return AreaCostOf(ref); };
        graph.portalBetween = [this](NavRef from, NavRef to, ReferencePortal& out) { return PortalBetween(from, to, out); };
        return graph;
    }

    std::vector<ReferencePortal> GeometricPortals(const std::vector<NavRef>& corridor) const
    {
        std::vector<ReferencePortal> portals;
        EXPECT_TRUE(ReferencePortals(Graph(), corridor, portals));
        return portals;
    }

    std::vector<ReferencePortal> EnginePortals(const std::vector<NavRef>& corridor) const
    {
        std::vector<ReferencePortal> portals;
        for (size_t i = 1; i < corridor.size(); ++i)
        {
            ReferencePortal portal;
            EXPECT_EQ(m_Query->SharedPortal(corridor[i - 1], corridor[i], portal.left, portal.right), kNavSucceeded);
            portals.push_back(portal);
        }
        return portals;
    }

    int64_t m_AIAtStart = 0;
    NavMeshTileStore* m_Store = nullptr;
    PeerNavMesh* m_Peer = nullptr;
    NavQuery* m_Query = nullptr;
    NavAreaFilter m_Filter;
    bool m_HasConnections = false;
    std::vector<dynamic_array<uint8_t>> m_Blobs;
    std::vector<NavTestGrid> m_Grids;
    std::vector<NavRef> m_Tiles;
};
} // namespace

TEST_F(NavigationPathPeerTest, PathsAgreeWithTheTestsOwnReferenceAndWithThePeer)
{
    std::vector<std::string> disagreements;
    int compared = 0;
    int usedConnections = 0;
    // Length over the reference's (the cheapest corridor's straight path), and over the peer's on
    // the meshes it holds whole; the peer's own over the reference's.
    PathRatios overReference, overPeer, peerOverReference;
    int sameCorridorAsPeer = 0;
    for (uint32_t seed = 1; seed <= kMeshes; ++seed)
    {
        BuildMesh(seed);
        std::mt19937 random(seed * 7919u);
        for (int q = 0; q < kQueriesPerMesh; ++q)
        {
            Vector3f a, b;
            NavRef startRef = 0, endRef = 0;
            if (!RandomPoint(random, a, startRef) || !RandomPoint(random, b, endRef))
                continue;
            std::ostringstream where;
            where << "mesh " << seed << " query " << q << " from (" << a.x << ", " << a.z << ") to (" << b.x << ", "
                  << b.z << "): ";

            NavStatus status = m_Query->BeginPathSearch(startRef, endRef, a, b, m_Filter);
            while ((status & kNavRunning) != 0)
                status = m_Query->StepPathSearch(4096);
            int count = 0;
            const NavStatus sealed = m_Query->SealPathSearch(&count);
            std::vector<NavRef> corridor(size_t(count) + 1);
            m_Query->TakeCorridor(corridor.data(), &count, int(corridor.size()));
            corridor.resize(size_t(count));
            const std::vector<NavRef> reference = ReferenceCorridor(Graph(), startRef, endRef, a, b);
            if ((sealed & kNavGoalNotReached) != 0 || reference.empty())
            {
                if ((sealed & kNavGoalNotReached) == 0 || !reference.empty())
                    disagreements.push_back(where.str() + "one side reached the goal, the other did not");
                continue;
            }
            ++compared;

            std::vector<Vector3f> corners(256);
            int cornerCount = 0;
            ASSERT_EQ(m_Query->CornerPath(a, b, corridor.data(), int(corridor.size()), corners.data(), nullptr, nullptr,
                          &cornerCount, 256),
                kNavSucceeded);
            corners.resize(size_t(cornerCount));
            const std::vector<Vector3f> engineLine = WithoutStraightPoints(corners);
            const std::vector<Vector3f> ownFunnel = WithoutStraightPoints(ReferenceFunnel(a, b, EnginePortals(corridor)));
            bool same = ownFunnel.size() == engineLine.size();
            for (size_t i = 0; same && i < engineLine.size(); ++i)
                same = Magnitude(ownFunnel[i] - engineLine[i]) <= 1e-4f;
            if (!same)
                disagreements.push_back(where.str() + "engine corners " + Describe(engineLine) + "vs the test's funnel " +
                                        Describe(ownFunnel));

            const float engineLength = ReferencePathLength(corners);
            const float referenceLength = ReferencePathLength(ReferenceFunnel(a, b, GeometricPortals(reference)));
            overReference.Add(corridor == reference ? 1.0f : engineLength / referenceLength);
            const float engineCost = ReferenceMidpointCost(Graph(), corridor, a, b);
            const float referenceCost = ReferenceMidpointCost(Graph(), reference, a, b);
            if (m_HasConnections)
            {
                for (const NavRef ref : corridor)
                    usedConnections += NavRefKind(ref) == kNavRefKindConnection ? 1 : 0;
                if (engineCost > 1.5f * referenceCost + 1e-3f)
                {
                    std::ostringstream text;
                    text << where.str() << "engine corridor cost " << engineCost << " vs reference " << referenceCost
                         << "; engine corners " << Describe(corners);
                    disagreements.push_back(text.str());
                }
                continue;
            }

            uint64_t peerPath[512];
            const int peerCount = m_Peer->FindPath(m_Peer->RefOf(KeyOf(startRef)), m_Peer->RefOf(KeyOf(endRef)), a, b,
                peerPath, 512);
            Vector3f peerPoints[256];
            const int peerPointCount = peerCount > 0 ? m_Peer->FindStraightPath(a, b, peerPath, peerCount, peerPoints, 256) : -1;
            const bool peerReached = peerPointCount >= 2 && m_Peer->KeyOfRef(peerPath[peerCount - 1]) == KeyOf(endRef);
            if (!peerReached)
            {
                disagreements.push_back(where.str() + "the peer found no path to the goal");
                continue;
            }
            const float peerLength = ReferencePathLength(std::vector<Vector3f>(peerPoints, peerPoints + peerPointCount));
            bool samePolygons = peerCount == int(corridor.size());
            for (int i = 0; samePolygons && i < peerCount; ++i)
                samePolygons = m_Peer->KeyOfRef(peerPath[i]) == KeyOf(corridor[size_t(i)]);
            sameCorridorAsPeer += samePolygons ? 1 : 0;
            overPeer.Add(samePolygons ? 1.0f : engineLength / peerLength);
            peerOverReference.Add(peerLength / referenceLength);
            // Costs by the reference's own measure: the engine's corridor may cost more (its node
            // positions measure nearly x + z on square quads), but never by more than the diagonal's
            // factor and a margin for the measures' differences.
            if (engineCost > 1.5f * referenceCost + 1e-3f)
            {
                std::ostringstream text;
                text << where.str() << "engine corridor cost " << engineCost << " vs reference " << referenceCost
                     << "; engine corners " << Describe(corners) << "peer corners "
                     << Describe(std::vector<Vector3f>(peerPoints, peerPoints + peerPointCount));
                disagreements.push_back(text.str());
            }
        }
    }
    std::printf("engine over reference: %s\nengine over peer: %s (same corridor %d)\npeer over reference: %s\n"
                "connections taken: %d\n",
        overReference.Describe().c_str(), overPeer.Describe().c_str(), sameCorridorAsPeer,
        peerOverReference.Describe().c_str(), usedConnections);
    EXPECT_GT(compared, kMeshes * kQueriesPerMesh / 3);
    EXPECT_GT(usedConnections, 0) << "some corridors go through the connections";
    // The meshes and queries are fixed: the bounds sit a path or two below what the search gives,
    // so a change that lengthens a few paths fails here. Node positions fixed at first reach make
    // some corridors longer than the cheapest; the peer's paths, bounded alike, show how near the
    // reference is to the shortest.
    const struct
    {
        const char* name;
        const PathRatios& ratios;
        double withinOnePercent, withinFivePercent;
        float worst;
    } bounds[] = {
        {"engine over reference", overReference, 0.825, 0.895, 1.61f},
        {"engine over peer", overPeer, 0.855, 0.905, 1.61f},
        {"peer over reference", peerOverReference, 0.94, 0.99, 1.065f},
    };
    for (const auto& bound : bounds)
    {
        EXPECT_GE(bound.ratios.ShareWithinOnePercent(), bound.withinOnePercent) << bound.name;
        EXPECT_GE(bound.ratios.ShareWithinFivePercent(), bound.withinFivePercent) << bound.name;
        EXPECT_LE(bound.ratios.worst, bound.worst) << bound.name;
    }
    EXPECT_GE(double(sameCorridorAsPeer), 0.61 * overPeer.count) << "corridors through the peer's polygons";
    for (const std::string& line : disagreements)
        ADD_FAILURE() << line;
}

TEST_F(NavigationPathPeerTest, RaysAndWallDistancesAgreeWithThePeer)
{
    std::vector<std::string> disagreements;
    for (uint32_t seed = 1; seed <= kMeshes; ++seed)
    {
        BuildMesh(seed);
        std::mt19937 random(seed * 104729u);
        for (int q = 0; q < kQueriesPerMesh; ++q)
        {
            Vector3f a, b;
            NavRef startRef = 0, endRef = 0;
            if (!RandomPoint(random, a, startRef) || !RandomPoint(random, b, endRef))
                continue;
            std::ostringstream where;
            where << "mesh " << seed << " query " << q << " from (" << a.x << ", " << a.z << ") to (" << b.x << ", "
                  << b.z << "): ";
            const uint64_t peerStart = m_Peer->RefOf(KeyOf(startRef));

            RayWalkResult hit{};
            NavRef path[256];
            int count = 0;
            ASSERT_FALSE(NavFailed(m_Query->WalkRay(startRef, a, b, m_Filter, hit, path, &count, 256)));
            float peerT = 0.0f;
            Vector3f peerNormal;
            uint64_t peerPath[256];
            const int peerCount = m_Peer->Raycast(peerStart, a, b, peerT, peerNormal, peerPath, 256);
            if (peerCount < 0)
            {
                disagreements.push_back(where.str() + "the peer's raycast failed");
                continue;
            }
            const float peerHitT = peerT > 1.0f ? 1.0f : peerT;
            if (std::fabs(hit.t - peerHitT) > 1e-5f || count != peerCount ||
                (hit.t < 1.0f && Magnitude(hit.normal - peerNormal) > 1e-4f))
            {
                std::ostringstream text;
                text << where.str() << "ray t " << hit.t << " normal (" << hit.normal.x << ", " << hit.normal.z << ") over "
                     << count << " polygons vs the peer's " << peerHitT << " (" << peerNormal.x << ", " << peerNormal.z
                     << ") over " << peerCount;
                disagreements.push_back(text.str());
            }

            float distance = 0.0f, peerDistance = 0.0f;
            Vector3f point, normal, peerPoint, peerWallNormal;
            ASSERT_FALSE(NavFailed(m_Query->NearestWall(startRef, a, m_Filter, distance, point, normal, nullptr)));
            if (!m_Peer->DistanceToWall(peerStart, a, 100.0f, peerDistance, peerPoint, peerWallNormal) ||
                std::fabs(distance - peerDistance) > 1e-4f)
            {
                std::ostringstream text;
                text << where.str() << "wall distance " << distance << " vs the peer's " << peerDistance;
                disagreements.push_back(text.str());
            }
        }
    }
    for (const std::string& line : disagreements)
        ADD_FAILURE() << line;
}
