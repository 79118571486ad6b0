// The tile build against the navigation peer's build chain, end to end: each scene's boxes become
// the same triangles for both, built with the same configuration (cell size and height, slope,
// agent height, climb and radius in cells, error 1.3, no edge splitting, the minimum region area,
// merge area 0, 6 vertices per polygon, detail sampling at 6 cells, the border, monotone
// regions). Both must find the same walkable surface: summed polygon area within 2 %, polygon
// counts within 10 %, where walls separate the regions the same region count, and detail heights
// within 0.05 of each other at 1,000 random points of the surface; away from the boxes' edges both
// on a box's top face within the voxel steps (one cell height, and the cell's width times the
// face's slope) and the detail meshes' allowed error. Then both tiles are attached
// (ours to the tile store, the peer's own tile data to the peer's mesh) and answer paths between
// the same random points of the surface: both reach the goal or neither does, and ours is no longer
// than the peer's by more than 2 % (and 5 cm on short paths). The random boxes are also built as 64
// tiles, compared summed and searched across the tiles' edges, where longer paths are bounded. A shorter path is counted, not
// failed: each search settles for the first corridor its own cost measure ranks best, and on the
// random boxes the peer's edge-midpoint costs now and then rank a longer corridor first. Every
// disagreement is listed with both values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/SourceTriangles.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr float kPeerDegrees = 3.14159265f / 180.0f;

struct SceneBox
{
    float centre[3];
    float size[3];
    float rollDegrees;
};

struct PeerScene
{
    const char* name;
    std::vector<SceneBox> boxes;
    bool regionsComparable;
    float agentClimb = 0.4f;
};

NavBuild::PreparedSource MakeBox(const SceneBox& box)
{
    NavBuild::PreparedSource source;
    source.kind = NavBuild::kPreparedSourceBox;
    std::memcpy(source.size, box.size, sizeof(source.size));
    const float c = std::cos(box.rollDegrees * kPeerDegrees), s = std::sin(box.rollDegrees * kPeerDegrees);
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, box.centre[0], box.centre[1], box.centre[2], 1};
    std::memcpy(source.matrix.m_Data, m, sizeof(m));
    NavBuild::ComputePreparedSourceBounds(source);
    return source;
}

// Detail triangles as world-space corners, for height look-ups.
using DetailTriangles = std::vector<std::array<float, 9>>;

struct BuildOutcome
{
    int32_t polygons = 0;
    float area = 0.0f;
    int32_t regions = 0;
    DetailTriangles detail;
    /// The peer's own tile data of its meshes (empty when it built none).
    std::vector<unsigned char> peerTile;
};

// The height of the first triangle under (x, z), or NaN over none.
float HeightAt(const DetailTriangles& triangles, float x, float z)
{
    for (const std::array<float, 9>& t : triangles)
    {
        const float ax = t[0], az = t[2], bx = t[3], bz = t[5], cx = t[6], cz = t[8];
        const float d = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz);
        if (std::fabs(d) < 1e-12f)
            continue;
        const float u = ((bz - cz) * (x - cx) + (cx - bx) * (z - cz)) / d;
        const float v = ((cz - az) * (x - cx) + (ax - cx) * (z - cz)) / d;
        const float w = 1.0f - u - v;
        if (u >= -1e-4f && v >= -1e-4f && w >= -1e-4f)
            return u * t[1] + v * t[4] + w * t[7];
    }
    return std::numeric_limits<float>::quiet_NaN();
}

// The peer's tile data for its meshes, every polygon of area 0 and flag 1.
void WritePeerTile(const rcPolyMesh& mesh, const rcPolyMeshDetail& detail, const NavBuild::BuildConfig& tile, int32_t tileX,
    int32_t tileZ, std::vector<unsigned char>& out)
{
    std::vector<unsigned short> flags(size_t(mesh.npolys), 1);
    std::vector<unsigned char> areas(size_t(mesh.npolys), 0);
    dtNavMeshCreateParams params = {};
    params.verts = mesh.verts;
    params.vertCount = mesh.nverts;
    params.polys = mesh.polys;
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = mesh.npolys;
    params.nvp = mesh.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detail.verts;
    params.detailVertsCount = detail.nverts;
    params.detailTris = detail.tris;
    params.detailTriCount = detail.ntris;
    params.walkableHeight = float(tile.walkableHeight) * tile.cellHeight;
    params.walkableRadius = float(tile.walkableRadius) * tile.cellSize;
    params.walkableClimb = float(tile.walkableClimb) * tile.cellHeight;
    params.tileX = tileX;
    params.tileY = tileZ;
    std::memcpy(params.bmin, mesh.bmin, sizeof(params.bmin));
    std::memcpy(params.bmax, mesh.bmax, sizeof(params.bmax));
    params.cs = mesh.cs;
    params.ch = mesh.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (mesh.npolys > 0 && dtCreateNavMeshData(&params, &data, &size))
    {
        out.assign(data, data + size);
        dtFree(data);
    }
}

// The peer's chain over the same triangles and tile configuration.
BuildOutcome BuildWithPeer(const NavBuild::NavMeshBuildState& state, const NavBuild::BuildConfig& tile,
    const NavBuild::TileCoordinate& coordinate)
{
    BuildOutcome outcome;
    rcContext context(false);
    rcHeightfield* heightfield = rcAllocHeightfield();
    rcCompactHeightfield* compact = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* mesh = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    bool built = rcCreateHeightfield(&context, *heightfield, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize,
        tile.cellHeight);
    dynamic_array<float> vertices(kMemTempAlloc);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    for (const NavBuild::PreparedSource& source : state.sources)
    {
        if (!built)
            break;
        NavBuild::CollectSourceTriangles(source, vertices, triangles);
        const int vertexCount = int(vertices.size() / 3), triangleCount = int(triangles.size() / 3);
        std::vector<unsigned char> areas(size_t(triangleCount), 0);
        rcMarkWalkableTriangles(&context, tile.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(), triangleCount,
            areas.data());
        built = rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(), triangleCount, *heightfield,
            tile.walkableClimb);
    }
    if (built)
    {
        rcFilterLowHangingWalkableObstacles(&context, tile.walkableClimb, *heightfield);
        rcFilterLedgeSpans(&context, tile.walkableHeight, tile.walkableClimb, *heightfield);
        rcFilterWalkableLowHeightSpans(&context, tile.walkableHeight, *heightfield);
        built = rcBuildCompactHeightfield(&context, tile.walkableHeight, tile.walkableClimb, *heightfield, *compact)
            && rcErodeWalkableArea(&context, tile.walkableRadius, *compact)
            && rcBuildRegionsMonotone(&context, *compact, tile.borderSize, tile.minRegionArea, 0)
            && rcBuildContours(&context, *compact, tile.maxSimplificationError, 0, *contours, RC_CONTOUR_TESS_WALL_EDGES)
            && rcBuildPolyMesh(&context, *contours, 6, *mesh)
            && rcBuildPolyMeshDetail(&context, *mesh, *compact, tile.detailSampleDist, tile.detailSampleMaxError, *detail);
    }
    if (built)
    {
        std::set<unsigned short> regions;
        outcome.polygons = mesh->npolys;
        for (int p = 0; p < mesh->npolys; ++p)
        {
            const unsigned short* poly = mesh->polys + p * mesh->nvp * 2;
            int n = 0;
            while (n < mesh->nvp && poly[n] != RC_MESH_NULL_IDX)
                ++n;
            float twiceArea = 0.0f;
            for (int j = 0; j < n; ++j)
            {
                const unsigned short* a = mesh->verts + poly[j] * 3;
                const unsigned short* b = mesh->verts + poly[(j + 1) % n] * 3;
                twiceArea += float(a[0]) * float(b[2]) - float(b[0]) * float(a[2]);
            }
            outcome.area += std::fabs(twiceArea) * 0.5f * mesh->cs * mesh->cs;
            regions.insert(mesh->regs[p]);
        }
        outcome.regions = int32_t(regions.size());
        WritePeerTile(*mesh, *detail, tile, coordinate.x, coordinate.z, outcome.peerTile);
        // As the peer's tile writer stores them: a polygon's own corners from the polygon mesh,
        // the added points from the detail mesh.
        for (int m = 0; m < detail->nmeshes; ++m)
        {
            const unsigned int* sub = detail->meshes + m * 4;
            const unsigned short* poly = mesh->polys + m * mesh->nvp * 2;
            int corners = 0;
            while (corners < mesh->nvp && poly[corners] != RC_MESH_NULL_IDX)
                ++corners;
            for (unsigned int t = 0; t < sub[3]; ++t)
            {
                const unsigned char* tri = detail->tris + (sub[2] + t) * 4;
                std::array<float, 9> triangle;
                for (int k = 0; k < 3; ++k)
                {
                    float* out = triangle.data() + k * 3;
                    if (tri[k] < corners)
                    {
                        const unsigned short* v = mesh->verts + poly[tri[k]] * 3;
                        out[0] = mesh->bmin[0] + float(v[0]) * mesh->cs;
                        out[1] = mesh->bmin[1] + float(v[1]) * mesh->ch;
                        out[2] = mesh->bmin[2] + float(v[2]) * mesh->cs;
                    }
                    else
                    {
                        std::memcpy(out, detail->verts + (sub[0] + tri[k]) * 3, 3 * sizeof(float));
                    }
                }
                outcome.detail.push_back(triangle);
            }
        }
    }
    rcFreeHeightField(heightfield);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(mesh);
    rcFreePolyMeshDetail(detail);
    return outcome;
}

BuildOutcome Summarise(const dynamic_array<uint8_t>& blob, const NavBuild::TileBuildStats& stats)
{
    BuildOutcome outcome;
    if (blob.size() <= sizeof(TileHeader))
        return outcome;
    TileArrays arrays = {};
    EXPECT_EQ(ValidateTileBlob(blob.data(), blob.size(), &arrays), kNavSucceeded);
    TileHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));
    outcome.polygons = header.polygonCount;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        float twiceArea = 0.0f;
        for (int32_t j = 0; j < polygon.vertexCount; ++j)
        {
            const float* a = arrays.vertices + polygon.vertexIndices[j] * 3;
            const float* b = arrays.vertices + polygon.vertexIndices[(j + 1) % polygon.vertexCount] * 3;
            twiceArea += a[0] * b[2] - b[0] * a[2];
        }
        outcome.area += std::fabs(twiceArea) * 0.5f;
        const TileDetailRecord& record = arrays.detailRecords[p];
        for (uint32_t t = 0; t < record.triangleCount; ++t)
        {
            const TileDetailTriangle& triangle = arrays.detailTriangles[record.firstTriangle + t];
            std::array<float, 9> corners;
            for (int k = 0; k < 3; ++k)
            {
                const uint16_t index = triangle.vertices[k];
                const float* v = index < polygon.vertexCount ? arrays.vertices + polygon.vertexIndices[index] * 3
                                                             : arrays.detailVertices + (record.firstDetailVertex + index - polygon.vertexCount) * 3;
                std::memcpy(corners.data() + k * 3, v, 3 * sizeof(float));
            }
            outcome.detail.push_back(corners);
        }
    }
    outcome.regions = stats.regions;
    return outcome;
}

std::vector<PeerScene> Scenes()
{
    std::vector<PeerScene> scenes;
    const SceneBox floor = {{15, -0.1f, 15}, {30, 0.2f, 30}, 0};
    scenes.push_back({"floor", {floor}, true});
    // Four boxes around a 2 × 2 hole.
    scenes.push_back({"floor with a hole",
        {{{6.5f, -0.1f, 15}, {13, 0.2f, 30}, 0}, {{23.5f, -0.1f, 15}, {13, 0.2f, 30}, 0}, {{15, -0.1f, 6.5f}, {4, 0.2f, 13}, 0},
            {{15, -0.1f, 23.5f}, {4, 0.2f, 13}, 0}},
        true});
    for (float degrees : {20.0f, 30.0f, 40.0f, 50.0f})
        scenes.push_back({degrees == 20.0f ? "ramp 20" : degrees == 30.0f ? "ramp 30" : degrees == 40.0f ? "ramp 40" : "ramp 50",
            {floor, {{15, 2, 15}, {8, 0.2f, 10}, degrees}}, false});
    for (float step : {0.5f, 0.6f, 0.9f})
    {
        PeerScene scene = {step == 0.5f ? "step 0.5" : step == 0.6f ? "step 0.6" : "step 0.9",
            {floor, {{22, step / 2.0f, 15}, {16, step, 30}, 0}}, false, 0.75f};
        scenes.push_back(scene);
    }
    scenes.push_back({"bridge over a floor", {floor, {{15, 4, 15}, {30, 0.2f, 4}, 0}}, true});
    scenes.push_back({"stacked floors", {floor, {{10, 3.5f, 10}, {12, 0.2f, 12}, 0}}, true});
    PeerScene random = {"random boxes", {floor}, false};
    std::mt19937 generator(147);
    std::uniform_real_distribution<float> place(2.0f, 28.0f), extent(0.5f, 3.0f), height(0.2f, 2.5f);
    for (int i = 0; i < 30; ++i)
    {
        const float h = height(generator);
        random.boxes.push_back({{place(generator), h / 2.0f, place(generator)}, {extent(generator), h, extent(generator)}, 0});
    }
    scenes.push_back(random);
    return scenes;
}

// Where the voxel surface steps from one face to another (and erosion cuts into it), the detail
// meshes bend over a sample spacing or so: heights are checked this far from every face's edge.
constexpr float kAnalyticEdgeMargin = 1.0f;

// A top face's height over a point and its rise over one unit of run.
struct FaceHeight
{
    float height;
    float slope;
};

// The boxes' top faces over (x, z), and whether (x, z) lies within `margin` of a top face's edge.
// A box turned by its roll about z has its top face along the turned x axis.
void AnalyticTops(const PeerScene& scene, float x, float z, float margin, std::vector<FaceHeight>& tops, bool& nearEdge)
{
    for (const SceneBox& box : scene.boxes)
    {
        const float c = std::cos(box.rollDegrees * kPeerDegrees), s = std::sin(box.rollDegrees * kPeerDegrees);
        const float halfX = box.size[0] * 0.5f, halfY = box.size[1] * 0.5f, halfZ = box.size[2] * 0.5f;
        const float low = box.centre[0] - halfX * c - halfY * s, high = box.centre[0] + halfX * c - halfY * s;
        const float dz = z - box.centre[2];
        const bool alongX = x >= low - margin && x <= high + margin, alongZ = std::fabs(dz) <= halfZ + margin;
        if ((alongZ && std::min(std::fabs(x - low), std::fabs(x - high)) < margin) ||
            (alongX && std::fabs(std::fabs(dz) - halfZ) < margin))
            nearEdge = true;
        if (x < low || x > high || std::fabs(dz) > halfZ)
            continue;
        const float u = (x - box.centre[0] + halfY * s) / c;
        tops.push_back({box.centre[1] + u * s + halfY * c, s / c});
    }
}

// How far `height` lies beyond what the voxels may put on the nearest face: a column's top is its
// cell's highest point raised to the next cell height (one cell height, plus the cell's width times
// the slope), and the detail mesh may stray by its own allowed error.
float BeyondNearestFace(const std::vector<FaceHeight>& tops, float height, const NavBuild::BuildConfig& tile)
{
    float best = std::numeric_limits<float>::infinity();
    for (const FaceHeight& face : tops)
    {
        const float allowed = tile.cellHeight + tile.cellSize * face.slope + tile.detailSampleMaxError;
        best = std::min(best, std::fabs(height - face.height) - allowed);
    }
    return best;
}

float PathLength(const Vector3f* points, int count)
{
    float length = 0.0f;
    for (int i = 1; i < count; ++i)
        length += Magnitude(points[i] - points[i - 1]);
    return length;
}

constexpr int kPathsPerScene = 12;
constexpr int kMaxPathCorners = 256;

// How the paths between the same points compare: their count, those shorter than the peer's by
// more than the tolerance, and each length over the peer's.
struct PathComparison
{
    int compared = 0;
    int shorter = 0;
    std::vector<float> ratios;
};

// Ours on the tile store, the peer's on its own mesh, between `paths` pairs of the same points of
// the surface: one entry of `ours` and `peers` per tile of the state, in its order. A path longer
// than the peer's by more than 2 % (5 cm on short ones) is a disagreement unless `longerAllowed`.
void ComparePaths(const PeerScene& scene, const NavBuild::NavMeshBuildState& state, float tileEdge,
    const std::vector<BuildOutcome>& ours, const std::vector<BuildOutcome>& peers, int paths, bool longerAllowed,
    std::ostringstream& disagreements, PathComparison& comparison)
{
    NavMeshTileStore store;
    const int32_t surface =
        store.CreateSurface(int32_t(ours.size()), state.settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    PeerNavMesh peerMesh(tileEdge, int(std::max<size_t>(ours.size(), 4)), 4096);
    DetailTriangles ourDetail, peerDetail;
    // The peer's mesh works on the tile data it was given: the copies live as long as it does.
    std::vector<std::vector<unsigned char>> peerTiles;
    peerTiles.reserve(peers.size());
    bool any = false;
    for (size_t t = 0; t < ours.size(); ++t)
    {
        if ((ours[t].polygons == 0) != peers[t].peerTile.empty())
        {
            disagreements << scene.name << ": tile " << t << ": only one side made a tile to search\n";
            return;
        }
        if (ours[t].polygons == 0)
            continue;
        any = true;
        const dynamic_array<uint8_t>& blob = state.results[t].blob;
        if (NavFailed(store.AttachTile(const_cast<uint8_t*>(blob.data()), int32_t(blob.size()), 0, surface, nullptr)))
        {
            disagreements << scene.name << ": tile " << t << ": the store refused our tile\n";
            return;
        }
        peerTiles.push_back(peers[t].peerTile);
        if (!peerMesh.AddRepackedTile(peerTiles.back()))
        {
            disagreements << scene.name << ": tile " << t << ": the peer refused its own tile\n";
            return;
        }
        ourDetail.insert(ourDetail.end(), ours[t].detail.begin(), ours[t].detail.end());
        peerDetail.insert(peerDetail.end(), peers[t].detail.begin(), peers[t].detail.end());
    }
    if (!any)
        return;
    NavQuery query(&store, 4096);
    const NavAreaFilter filter;
    peerMesh.InitQuery(4096);

    // Points where both surfaces lie within the height tolerance of each other.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0.5f, 29.5f);
    std::vector<Vector3f> points;
    for (int i = 0; i < std::max(4000, 100 * paths) && points.size() < size_t(2 * paths); ++i)
    {
        const float x = coordinate(random), z = coordinate(random);
        const float ourHeight = HeightAt(ourDetail, x, z), peerHeight = HeightAt(peerDetail, x, z);
        if (!std::isnan(ourHeight) && !std::isnan(peerHeight) && std::fabs(ourHeight - peerHeight) <= 0.05f)
            points.push_back(Vector3f(x, ourHeight, z));
    }
    const Vector3f halfExtents(0.5f, 1.0f, 0.5f);
    for (size_t p = 0; p + 1 < points.size(); p += 2)
    {
        const Vector3f& a = points[p];
        const Vector3f& b = points[p + 1];
        std::ostringstream where;
        where << scene.name << ": path from (" << a.x << ", " << a.y << ", " << a.z << ") to (" << b.x << ", " << b.y << ", " << b.z
              << ") ";
        NavRef startRef = 0, endRef = 0;
        Vector3f snapped;
        query.NearestPoly(a, halfExtents, filter, &startRef, &snapped);
        query.NearestPoly(b, halfExtents, filter, &endRef, &snapped);
        Vector3f peerSnapped;
        const uint64_t peerStart = peerMesh.RefOf(peerMesh.NearestPoly(a, halfExtents, peerSnapped));
        const uint64_t peerEnd = peerMesh.RefOf(peerMesh.NearestPoly(b, halfExtents, peerSnapped));
        if (startRef == 0 || endRef == 0 || peerStart == 0 || peerEnd == 0)
        {
            disagreements << where.str() << "has no end polygon on one side\n";
            continue;
        }

        NavStatus status = query.BeginPathSearch(startRef, endRef, a, b, filter);
        while ((status & kNavRunning) != 0)
            status = query.StepPathSearch(4096);
        int count = 0;
        const NavStatus sealed = query.SealPathSearch(&count);
        std::vector<NavRef> corridor(size_t(count) + 1);
        query.TakeCorridor(corridor.data(), &count, int(corridor.size()));
        Vector3f corners[kMaxPathCorners];
        int cornerCount = 0;
        query.CornerPath(a, b, corridor.data(), count, corners, nullptr, nullptr, &cornerCount, kMaxPathCorners);
        const bool reached = (sealed & kNavGoalNotReached) == 0 && count > 0 && corridor[size_t(count) - 1] == endRef;

        uint64_t peerPath[512];
        const int peerCount = peerMesh.FindPath(peerStart, peerEnd, a, b, peerPath, 512);
        Vector3f peerCorners[kMaxPathCorners];
        const int peerCornerCount =
            peerCount > 0 ? peerMesh.FindStraightPath(a, b, peerPath, peerCount, peerCorners, kMaxPathCorners) : 0;
        const bool peerReached = peerCount > 0 && peerPath[peerCount - 1] == peerEnd;
        if (reached != peerReached)
        {
            disagreements << where.str() << (reached ? "reaches" : "does not reach") << " the goal, the peer's "
                          << (peerReached ? "does" : "does not") << "\n";
            continue;
        }
        if (!reached)
            continue;
        const float length = PathLength(corners, cornerCount);
        const float peerLength = PathLength(peerCorners, peerCornerCount);
        const float tolerance = std::max(0.02f * peerLength, 0.05f);
        if (length > peerLength + tolerance && !longerAllowed)
            disagreements << where.str() << "is " << length << " long, the peer's " << peerLength << "\n";
        else if (length < peerLength - tolerance)
            ++comparison.shorter;
        ++comparison.compared;
        comparison.ratios.push_back(peerLength > 0.0f ? length / peerLength : 1.0f);
    }
    if (points.size() < size_t(2 * paths))
        disagreements << scene.name << ": only " << points.size() << " path ends found on both surfaces\n";
}

TEST(NavigationPeerBuild, TwelveScenesFindTheSameWalkableSurfaceAsThePeer)
{
    std::ostringstream disagreements;
    PathComparison paths;
    for (const PeerScene& scene : Scenes())
    {
        NavBuild::NavMeshBuildState state;
        state.settings.agentClimb = scene.agentClimb;
        for (const SceneBox& box : scene.boxes)
            state.sources.push_back(MakeBox(box));
        const float centre[3] = {15, 0, 15}, extent[3] = {100, 100, 100};
        ASSERT_EQ(NavBuild::PrepareBuildGrid(state, centre, extent), NavBuild::BuildGridOutcome::kTiles) << scene.name;
        ASSERT_EQ(state.tiles.size(), 1u) << scene.name;
        NavBuild::BuildConfig tile;
        ASSERT_TRUE(NavBuild::ClipBuildConfigToTile(state.config, state.tiles[0].x, state.tiles[0].z, tile));
        NavBuild::TileBuildStats stats;
        NavBuild::BuildNavMeshTileCounted(&state, 0, &stats);
        const BuildOutcome ours = Summarise(state.results[0].blob, stats);
        const BuildOutcome peer = BuildWithPeer(state, tile, state.tiles[0]);
        if (std::fabs(ours.area - peer.area) > 0.02f * std::max(peer.area, 1.0f))
            disagreements << scene.name << ": area " << ours.area << " against the peer's " << peer.area << "\n";
        if (std::abs(ours.polygons - peer.polygons) > int32_t(std::ceil(0.1f * float(peer.polygons))))
            disagreements << scene.name << ": polygons " << ours.polygons << " against the peer's " << peer.polygons << "\n";
        if (scene.regionsComparable && ours.regions != peer.regions)
            disagreements << scene.name << ": regions " << ours.regions << " against the peer's " << peer.regions << "\n";
        // Heights at random points of the walkable surface, both meshes' detail triangles.
        std::mt19937 points(7);
        std::uniform_real_distribution<float> coordinate(0.0f, 30.0f);
        int32_t compared = 0, analytic = 0;
        for (int i = 0; i < 20000 && compared < 1000; ++i)
        {
            const float x = coordinate(points), z = coordinate(points);
            const float ourHeight = HeightAt(ours.detail, x, z);
            const float peerHeight = HeightAt(peer.detail, x, z);
            if (std::isnan(ourHeight) || std::isnan(peerHeight))
                continue;
            ++compared;
            if (std::fabs(ourHeight - peerHeight) > 0.05f)
            {
                disagreements << scene.name << ": height at (" << x << ", " << z << ") " << ourHeight << " against the peer's "
                              << peerHeight << "\n";
                break;
            }
            // Away from the faces' edges, both lie on a box's top face within the voxel steps.
            bool nearEdge = false;
            std::vector<FaceHeight> tops;
            AnalyticTops(scene, x, z, kAnalyticEdgeMargin, tops, nearEdge);
            if (nearEdge)
                continue;
            ++analytic;
            const float ourBeyond = BeyondNearestFace(tops, ourHeight, tile);
            const float peerBeyond = BeyondNearestFace(tops, peerHeight, tile);
            if (ourBeyond > 0.0f || peerBeyond > 0.0f)
            {
                disagreements << scene.name << ": at (" << x << ", " << z << ") our height " << ourHeight << " and the peer's "
                              << peerHeight << " lie " << ourBeyond << " and " << peerBeyond
                              << " beyond the voxel steps of the nearest top face\n";
                break;
            }
        }
        if (analytic < 200 && ours.polygons > 0)
            disagreements << scene.name << ": only " << analytic << " points away from the faces' edges\n";
        if (compared < 1000 && ours.polygons > 0)
            disagreements << scene.name << ": only " << compared << " points of the surface compared\n";
        ComparePaths(scene, state, float(tile.tileSize) * tile.cellSize, {ours}, {peer}, kPathsPerScene, false,
            disagreements, paths);
    }
    std::printf("paths compared with the peer's: %d, shorter than the peer's by more than 2 %%: %d\n", paths.compared,
        paths.shorter);
    EXPECT_GT(paths.compared, 100);
    EXPECT_EQ(disagreements.str(), "");
}
} // namespace

namespace
{
constexpr int kTiledPaths = 60;
constexpr int kTiledPathsWithinTwoPercent = 48;
constexpr float kTiledWorstRatio = 1.11f;

// The random boxes over 64 tiles of 24 cells (4 m): every box crosses tile borders or lies beside
// one, so the surface, its summed area and polygons and the paths across the tiles' shared edges
// all depend on each tile's border and on how the tiles join.
TEST(NavigationPeerBuild, SixtyFourTilesOfRandomBoxesFindTheSameSurfaceAndPathsAsThePeer)
{
    const PeerScene scene = Scenes().back();
    ASSERT_STREQ(scene.name, "random boxes");
    NavBuild::NavMeshBuildState state;
    state.settings.agentClimb = scene.agentClimb;
    state.settings.manualTileSize = 1;
    state.settings.tileSize = 24;
    for (const SceneBox& box : scene.boxes)
        state.sources.push_back(MakeBox(box));
    const float centre[3] = {15, 0, 15}, extent[3] = {100, 100, 100};
    ASSERT_EQ(NavBuild::PrepareBuildGrid(state, centre, extent), NavBuild::BuildGridOutcome::kTiles);
    ASSERT_EQ(state.tiles.size(), 64u);
    std::ostringstream disagreements;
    std::vector<BuildOutcome> ours, peers;
    float ourArea = 0.0f, peerArea = 0.0f;
    int32_t ourPolygons = 0, peerPolygons = 0;
    NavBuild::BuildConfig tile;
    for (size_t t = 0; t < state.tiles.size(); ++t)
    {
        ASSERT_TRUE(NavBuild::ClipBuildConfigToTile(state.config, state.tiles[t].x, state.tiles[t].z, tile));
        NavBuild::TileBuildStats stats;
        NavBuild::BuildNavMeshTileCounted(&state, uint32_t(t), &stats);
        ours.push_back(Summarise(state.results[t].blob, stats));
        peers.push_back(BuildWithPeer(state, tile, state.tiles[t]));
        ourArea += ours.back().area;
        peerArea += peers.back().area;
        ourPolygons += ours.back().polygons;
        peerPolygons += peers.back().polygons;
    }
    EXPECT_NEAR(ourArea, peerArea, 0.02f * peerArea) << "summed walkable area";
    EXPECT_LE(std::abs(ourPolygons - peerPolygons), int32_t(std::ceil(0.1f * float(peerPolygons)))) << "summed polygons";
    // Across tiles the search's node positions, fixed where it first reaches a portal, make some
    // paths longer than the peer's: bounded a path or two below what it gives here, as the path
    // test bounds them on generated meshes.
    PathComparison paths;
    ComparePaths(scene, state, float(tile.tileSize) * tile.cellSize, ours, peers, kTiledPaths, true, disagreements, paths);
    const int withinTwoPercent = int(std::count_if(paths.ratios.begin(), paths.ratios.end(), [](float r) { return r <= 1.02f; }));
    const float worst = paths.ratios.empty() ? 0.0f : *std::max_element(paths.ratios.begin(), paths.ratios.end());
    std::printf("64 tiles: area %g against the peer's %g, polygons %d against %d; of %d paths %d within 2 %% of the "
                "peer's, %d shorter, the worst %.4f of it\n",
        double(ourArea), double(peerArea), ourPolygons, peerPolygons, paths.compared, withinTwoPercent, paths.shorter,
        double(worst));
    EXPECT_EQ(paths.compared, kTiledPaths);
    EXPECT_GE(withinTwoPercent, kTiledPathsWithinTwoPercent);
    EXPECT_LE(worst, kTiledWorstRatio);
    EXPECT_EQ(disagreements.str(), "");
}
} // namespace
