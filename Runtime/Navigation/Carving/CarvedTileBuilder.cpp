/*
 * Builds a new tile blob from a source tile with the obstacles cut out of its polygons.
 * BuildCarvedTile validates the blob, turns the obstacles into footprint hulls, loads the tile
 * into a CarveMesh, carves and cleans it, chooses a detail surface for each polygon, adds up the
 * size and writes the result. The steps share one CarvedTileWork and depend on their order, since
 * each reads what the one before left there. Geometry is tile-centred while it is worked on; the
 * tile centre is added back for output. A failure at any step gives up the whole tile, not just
 * one obstacle.
 */
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/CarveFootprint.h"
#include "Runtime/Navigation/Carving/CarveMesh.h"
#include "Runtime/Navigation/Carving/CarveMeshCleanUp.h"
#include "Runtime/Navigation/Carving/CarvePass.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"
#include "Runtime/Navigation/Carving/CarvedPieceDetail.h"
#include "Runtime/Navigation/Carving/DetailIndex.h"
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

namespace
{
// Internal links hold index + 1 below the border bit, so a carved tile holds at most this many polygons.
constexpr size_t kCarvedTileMaxPolygons = 0x7FFF;
// A detail vertex lies on a polygon edge closer than this (squared x-z distance).
constexpr float kCarvedEdgeDistanceSqr = 0.0001f;
// 8 directions with 4 points each plus 2 poles. The buffer of this size also holds the 8 corners
// of a box.
constexpr int kCapsulePointCount = 34;

bool CarvedIsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool CarvedObstacleIsFinite(const ObstacleCarveData& o)
{
    return CarvedIsFinite(o.centre) && CarvedIsFinite(o.extents) && CarvedIsFinite(o.axisX) &&
           CarvedIsFinite(o.axisY) && CarvedIsFinite(o.axisZ) && CarvedIsFinite(o.boundsMin) && CarvedIsFinite(o.boundsMax);
}

// The 34 points around a capsule: for each of 8 directions around its long axis two points on the
// octagon enclosing the straight part's circles and two on the caps' chamfer, then the two poles.
void CapsuleCarvePoints(const Vector3f& c, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
    const Vector3f& axisZ, Vector3f* out)
{
    static const float kCos[8] = {1.0f, 0.70710677f, 0.0f, -0.70710677f, -1.0f, -0.70710677f, 0.0f, 0.70710677f};
    static const float kSin[8] = {0.0f, 0.70710677f, 1.0f, 0.70710677f, 0.0f, -0.70710677f, -1.0f, -0.70710677f};
    const CapsuleShapeSize size = CapsuleDimensions(extents);
    const float r = size.radius, h = size.halfLength;
    // 1.0823922 is 1 / cos(22.5 degrees), the corner distance of an octagon whose sides touch the
    // circle of radius r. A plain r would put the corners on the circle and cut inside it. For r =
    // 1, bigR is about 1.082 and q, the 45 degree point on the cap, about 0.765.
    const float bigR = 1.0823922f * r;
    const float q = 0.70710677f * bigR;
    int n = 0;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3f d = axisX * kCos[k] + axisZ * kSin[k];
        out[n++] = c + axisY * h + d * bigR;
        out[n++] = c - axisY * h + d * bigR;
        out[n++] = c + axisY * (h + q) + d * q;
        out[n++] = c - axisY * (h + q) + d * q;
    }
    out[n++] = c + axisY * (h + bigR);
    out[n++] = c - axisY * (h + bigR);
}

// The border side of a polygon edge without a neighbour: 0 when it does not lie on a tile side.
uint16_t CarvedBorderCode(const Vector3f& a, const Vector3f& b, const TileHeader& header)
{
    // Takes the farther of the two ends, so an edge that touches the side with one end only is not
    // a border edge. The direction tests below keep only edges whose outward side faces out of the
    // tile: with the maximum x at 10, the edge from (10, 5) to (10, 2) in x-z runs towards lower z
    // and gets side 0. Corners and header bounds must both be in tile coordinates, not centred.
    const auto far = [](float p, float q, float side) { return std::fmax(std::fabs(p - side), std::fabs(q - side)); };
    if (b.z < a.z && far(a.x, b.x, header.boundsMax[0]) < 0.01f)
        return kNavEdgeOnBorder | 0;
    if (b.x > a.x && far(a.z, b.z, header.boundsMax[2]) < 0.01f)
        return kNavEdgeOnBorder | 2;
    if (b.z > a.z && far(a.x, b.x, header.boundsMin[0]) < 0.01f)
        return kNavEdgeOnBorder | 4;
    if (b.x < a.x && far(a.z, b.z, header.boundsMin[2]) < 0.01f)
        return kNavEdgeOnBorder | 6;
    return 0;
}

// Where a polygon's detail comes from. BuildPieceDetails chooses it, BuildCarvedTile counts by it
// and WriteCarvedTile writes by it; the last two have to agree on the counts for each kind, or the
// writer runs past the blob or leaves a gap.
enum class PieceDetailKind : uint8_t
{
    // The source's detail vertices and triangles are copied unchanged.
    Source,
    Rebuilt,
    // Triangles over the polygon's own corners, n - 2 of them, with no detail vertices.
    Fan,
};

// The ranges mean something only for Rebuilt and are zero otherwise. The indices in a range count
// from the piece's own first position, not from the start of the shared array.
struct PieceDetail
{
    PieceDetailKind kind;
    uint32_t firstPosition; // into the rebuilt positions
    uint32_t positionCount;
    uint32_t firstIndex;    // into the rebuilt triangle indices
    uint32_t indexCount;
};

// Everything one call keeps between its steps, under "TempAlloc", freed when it goes out of scope.
struct CarvedTileWork
{
    DetailIndex index;
    CarveMesh mesh;
    // The hulls of all obstacles together, in the order they are cut; obstacleHulls below holds
    // those of the obstacle at hand.
    dynamic_array<CarveHull> hulls{kMemTempAlloc};
    dynamic_array<CarveHull> obstacleHulls{kMemTempAlloc};
    dynamic_array<ClipPlane> volume{kMemTempAlloc};
    // For each mesh vertex the source polygon to sample its height from, or -1 when no carved
    // piece uses the vertex.
    dynamic_array<int32_t> vertexSource{kMemTempAlloc};
    dynamic_array<PieceDetail> details{kMemTempAlloc};
    // Already moved back to tile coordinates, unlike the rebuilder's own positions, so they can be
    // written and compared with the outline as they are.
    dynamic_array<Vector3f> rebuiltPositions{kMemTempAlloc};
    dynamic_array<uint16_t> rebuiltIndices{kMemTempAlloc};
    dynamic_array<ClipPlane> edgePlanes{kMemTempAlloc};
    DetailRebuilder rebuilder;
};

// Footprint hulls of every usable obstacle, appended in obstacle order; false past a capacity.
bool CollectObstacleHulls(CarvedTileWork& work, const TileHeader& header, const TileArrays& tile,
    const Vector3f& tileCentre, const ObstacleCarveData* obstacles, int obstacleCount, float agentHeight,
    float agentRadius, float weldTolerance, const Matrix4x4f& worldToSurface)
{
    Vector3f points[kCapsulePointCount];
    for (int i = 0; i < obstacleCount; ++i)
    {
        const ObstacleCarveData& obstacle = obstacles[i];
        // An obstacle of another kind or with a value that is not finite is left out, and the
        // others still carve.
        if ((obstacle.kind != kObstacleCarveBox && obstacle.kind != kObstacleCarveCapsule) ||
            !CarvedObstacleIsFinite(obstacle))
            continue;
        const Vector3f centre = worldToSurface.MultiplyPoint3(obstacle.centre) - tileCentre;
        CarveShape shape;
        shape.extents = obstacle.extents;
        shape.axisX = worldToSurface.MultiplyVector3(obstacle.axisX);
        shape.axisY = worldToSurface.MultiplyVector3(obstacle.axisY);
        shape.axisZ = worldToSurface.MultiplyVector3(obstacle.axisZ);
        MinMaxAABB bounds;
        // These bounds stay in the surface's frame without the tile centre taken off, as
        // BuildCarveVolume expects; the search box below subtracts it itself.
        TransformMinMaxAABB(MinMaxAABB(obstacle.boundsMin, obstacle.boundsMax), worldToSurface, bounds);
        shape.shapeBoundsMin = bounds.m_Min;
        shape.shapeBoundsMax = bounds.m_Max;
        int pointCount = 8;
        if (obstacle.kind == kObstacleCarveBox)
        {
            BoxCorners(points, centre, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
        }
        else
        {
            CapsuleCarvePoints(centre, shape.extents, shape.axisX, shape.axisY, shape.axisZ, points);
            pointCount = kCapsulePointCount;
        }
        if (!BuildCarveVolume(work.volume, shape, tileCentre, points, pointCount, agentRadius, agentHeight))
            continue;
        // Values finite but so large that the volume overflows make it cut nothing, as a value
        // that is not a number does.
        bool finite = true;
        for (const ClipPlane& plane : work.volume)
            finite = finite && std::isfinite(plane.nx) && std::isfinite(plane.ny) && std::isfinite(plane.nz) &&
                     std::isfinite(plane.d);
        if (!finite)
            continue;
        // A right-angled corner moves by the square root of 2 times the radius when the outline
        // grows: 0.7071 for a radius of 0.5, where this margin gives 0.7075. The box reaches down
        // for the lowered bottom cap, but not up, because the top cap is not raised.
        const float side = 1.415f * agentRadius;
        const Vector3f boxMin = bounds.m_Min - tileCentre - Vector3f(side, 1.415f * agentHeight, side);
        const Vector3f boxMax = bounds.m_Max - tileCentre + Vector3f(side, 0.0f, side);
        bool overCapacity = false;
        const bool found = BuildFootprintHulls(work.obstacleHulls, work.volume, boxMin, boxMax, work.index, header,
            tile.polygons, weldTolerance, tileCentre, overCapacity);
        // Running out of capacity for one obstacle fails the whole tile, while an obstacle that
        // finds no footprint is merely passed over.
        if (overCapacity)
            return false;
        if (!found)
            continue;
        for (const CarveHull& hull : work.obstacleHulls)
            work.hulls.push_back(hull);
    }
    return true;
}

// New heights for the vertices of pieces, from their source polygon's detail surface.
void ResampleHeights(CarvedTileWork& work)
{
    CarveMesh& mesh = work.mesh;
    work.vertexSource.resize_initialized(mesh.vertices.size(), -1);
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const CarvePolygon& polygon = mesh.polygons[p];
        if (polygon.carved == 0)
            continue;
        // A vertex shared by pieces of different sources takes the source of the last one in
        // polygon order. It gets one height, so all polygons that use it, untouched ones included,
        // still meet there.
        for (int k = 0; k < polygon.vertexCount; ++k)
            work.vertexSource[polygon.vertices[k]] = mesh.sourcePolygons[p];
    }
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
    {
        const int32_t source = work.vertexSource[v];
        if (source < 0)
            continue;
        Vector3f& vertex = mesh.vertices[v];
        // The sampler starts with the vertex's own height, which therefore stays when the query
        // yields no triangle.
        HeightSampler sampler(vertex);
        const Vector3f reach(0.1f, 0.0f, 0.1f);
        work.index.Query(work.index.records[size_t(source)], vertex - reach, vertex + reach, sampler);
        vertex.y = sampler.height;
    }
}

// Chooses each polygon's detail (the source's, rebuilt or a fan) and rebuilds it where needed;
// false when a rebuilt detail passes the tile's 16-bit fields or the clipper's capacity.
bool BuildPieceDetails(CarvedTileWork& work, const TileArrays& tile, const Vector3f& tileCentre, float weldTolerance)
{
    const CarveMesh& mesh = work.mesh;
    work.details.resize_uninitialized(mesh.polygons.size());
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const CarvePolygon& polygon = mesh.polygons[p];
        const int32_t source = mesh.sourcePolygons[p];
        PieceDetail& detail = work.details[p];
        detail = PieceDetail{PieceDetailKind::Source, 0, 0, 0, 0};
        // The source detail names the source's vertex slots: an untouched polygon that lost a
        // repeated vertex in the clean-up gets a detail of its own like a piece.
        if (polygon.carved == 0 && polygon.vertexCount == int(tile.polygons[source].vertexCount))
            continue;
        // The fan is the fallback: each continue from here on leaves it in place, and only a
        // successful rebuild replaces it.
        detail.kind = PieceDetailKind::Fan;
        const TileDetailRecord& sourceDetail = tile.detailRecords[source];
        // Compares the piece's vertex count with the source's corners and detail vertices
        // together: a 4-vertex piece of a 4-vertex source without detail vertices keeps the fan.
        if (polygon.vertexCount == int(tile.polygons[source].vertexCount) + sourceDetail.extraVertexCount)
            continue;

        const int n = polygon.vertexCount;
        work.edgePlanes.clear();
        Vector3f low = mesh.vertices[polygon.vertices[0]], high = low;
        for (int k = 0; k < n; ++k)
        {
            const Vector3f& a = mesh.vertices[polygon.vertices[k]];
            const Vector3f& b = mesh.vertices[polygon.vertices[(k + 1) % n]];
            low = Min(low, a);
            high = Max(high, a);
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float length = std::sqrt(dx * dx + dz * dz);
            ClipPlane plane = {0.0f, 0.0f, 0.0f, 0.0f};
            // An edge too short to have a direction keeps the zero plane, which cuts nothing,
            // instead of dividing by a length near zero.
            if (length > 0.00001f)
            {
                plane.nx = -dz / length;
                plane.nz = dx / length;
                plane.d = -(plane.nx * a.x + plane.nz * a.z);
            }
            work.edgePlanes.push_back(plane);
        }
        const Vector3f grow(2.0f * weldTolerance, 0.0f, 2.0f * weldTolerance);
        // The rebuilder keeps only a pointer to the planes, so edgePlanes must not change before
        // the query below has finished.
        work.rebuilder.Begin(work.edgePlanes.data(), int(work.edgePlanes.size()), weldTolerance);
        work.index.Query(work.index.records[size_t(source)], low - grow, high + grow, work.rebuilder);
        if (work.rebuilder.overCapacity)
            return false;
        const size_t positions = work.rebuilder.positions.size();
        const size_t indices = work.rebuilder.triangleIndices.size();
        if (positions < 3 || indices < 3)
            continue;
        // The written triangles number the detail vertices after the polygon's n corners in 16
        // bits, so both together must fit: a 6-corner piece can take 65529 positions, not one
        // more. The triangle count is a 16-bit field too.
        if (positions + size_t(n) > 0xFFFF || indices / 3 > 0xFFFF)
            return false;
        detail.kind = PieceDetailKind::Rebuilt;
        detail.firstPosition = uint32_t(work.rebuiltPositions.size());
        detail.positionCount = uint32_t(positions);
        detail.firstIndex = uint32_t(work.rebuiltIndices.size());
        detail.indexCount = uint32_t(indices);
        for (const Vector3f& position : work.rebuilder.positions)
        {
            // A finite centred position can still overflow once the centre is added, so the sum is
            // tested.
            if (!CarvedIsFinite(position + tileCentre))
                return false;
            work.rebuiltPositions.push_back(position + tileCentre);
        }
        for (const uint16_t v : work.rebuilder.triangleIndices)
            work.rebuiltIndices.push_back(v);
    }
    return true;
}

// The detail edge flags of a rebuilt triangle: an edge lies on the polygon's boundary when its two
// ends lie on one common polygon edge.
uint32_t CarvedEdgeMask(const Vector3f& point, const Vector3f* outline, int n)
{
    // Bit e stands for the edge from corner e to the next. A point at corner 1 of a quad lies on
    // edges 0 and 1 and gets mask 3; a point in the interior gets 0. The limit of 0.0001 is
    // squared, so it means a distance of 0.01.
    uint32_t mask = 0;
    for (int e = 0; e < n; ++e)
    {
        float t = 0.0f;
        if (SegmentDistanceSqr2D(point, outline[e], outline[(e + 1) % n], t) < kCarvedEdgeDistanceSqr)
            mask |= 1u << e;
    }
    return mask;
}

// Fills a zeroed blob in the order header, vertices, polygons, detail records, detail vertices,
// detail triangles. The two totals place the last array and must be the sums over work.details,
// with the blob sized from them, because nothing here checks for its end.
void WriteCarvedTile(uint8_t* blob, const CarvedTileWork& work, const TileHeader& sourceHeader, const TileArrays& tile,
    const Vector3f& tileCentre, uint32_t detailVertexTotal, uint32_t detailTriangleTotal)
{
    const CarveMesh& mesh = work.mesh;
    const size_t vertexCount = mesh.vertices.size();
    const size_t polygonCount = mesh.polygons.size();
    TileHeader header = sourceHeader;
    header.polygonCount = int32_t(polygonCount);
    header.vertexCount = int32_t(vertexCount);
    header.detailRecordCount = int32_t(polygonCount);
    header.detailVertexCount = int32_t(detailVertexTotal);
    header.detailTriangleCount = int32_t(detailTriangleTotal);
    // No tree is written, so the count copied from the source header must not remain.
    header.treeNodeCount = 0;
    std::memcpy(blob, &header, sizeof(header));

    uint8_t* cursor = blob + sizeof(TileHeader);
    auto* vertices = reinterpret_cast<float*>(cursor);
    cursor += 12 * vertexCount;
    auto* polygons = reinterpret_cast<TilePolygon*>(cursor);
    cursor += sizeof(TilePolygon) * polygonCount;
    auto* records = reinterpret_cast<TileDetailRecord*>(cursor);
    cursor += sizeof(TileDetailRecord) * polygonCount;
    auto* detailVertices = reinterpret_cast<float*>(cursor);
    cursor += 12 * size_t(detailVertexTotal);
    auto* triangles = reinterpret_cast<TileDetailTriangle*>(cursor);

    for (size_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f p = mesh.vertices[v] + tileCentre;
        vertices[3 * v] = p.x;
        vertices[3 * v + 1] = p.y;
        vertices[3 * v + 2] = p.z;
    }

    uint32_t vertexBase = 0, triangleBase = 0;
    for (size_t p = 0; p < polygonCount; ++p)
    {
        const CarvePolygon& piece = mesh.polygons[p];
        const int32_t source = mesh.sourcePolygons[p];
        const int n = piece.vertexCount;
        TilePolygon& polygon = polygons[p];
        // A polygon has at most 6 corners, the size of its index and link arrays.
        Vector3f outline[6];
        for (int k = 0; k < 6; ++k)
        {
            polygon.vertexIndices[k] = piece.vertices[k];
            polygon.edgeLinks[k] = piece.neighbours[k];
        }
        for (int k = 0; k < n; ++k)
            outline[k] = mesh.vertices[piece.vertices[k]] + tileCentre;
        for (int k = 0; k < n; ++k)
        {
            // Only an edge without a neighbour can become a border edge; a link to a polygon of
            // this tile is kept.
            if (polygon.edgeLinks[k] == 0)
                polygon.edgeLinks[k] = CarvedBorderCode(outline[k], outline[(k + 1) % n], sourceHeader);
        }
        const uint8_t area = tile.polygons[source].area;
        polygon.area = area;
        // One bit chosen by the low five bits of the area: area 3 gives 8, and so does area 35.
        // The mask keeps the shift below 32.
        polygon.flags = 1u << (area & 31);
        polygon.vertexCount = uint8_t(n);

        const PieceDetail& detail = work.details[p];
        TileDetailRecord& record = records[p];
        if (detail.kind == PieceDetailKind::Source)
        {
            // The triangles can be copied as they are because this kind requires the source's
            // vertex count, so corner and detail vertex numbers still mean the same. Only the two
            // start offsets change.
            const TileDetailRecord& from = tile.detailRecords[source];
            record.firstDetailVertex = vertexBase;
            record.firstTriangle = triangleBase;
            record.extraVertexCount = from.extraVertexCount;
            record.triangleCount = from.triangleCount;
            // Empty arrays of a tile have no address at all.
            if (from.extraVertexCount != 0)
                std::memcpy(detailVertices + 3 * size_t(vertexBase), tile.detailVertices + 3 * size_t(from.firstDetailVertex),
                    12 * size_t(from.extraVertexCount));
            if (from.triangleCount != 0)
                std::memcpy(triangles + triangleBase, tile.detailTriangles + from.firstTriangle,
                    sizeof(TileDetailTriangle) * from.triangleCount);
            vertexBase += from.extraVertexCount;
            triangleBase += from.triangleCount;
        }
        else if (detail.kind == PieceDetailKind::Rebuilt)
        {
            record.firstDetailVertex = vertexBase;
            record.firstTriangle = triangleBase;
            record.extraVertexCount = uint16_t(detail.positionCount);
            record.triangleCount = uint16_t(detail.indexCount / 3);
            for (uint32_t i = 0; i < detail.positionCount; ++i)
            {
                const Vector3f& position = work.rebuiltPositions[detail.firstPosition + i];
                float* out = detailVertices + 3 * size_t(vertexBase + i);
                out[0] = position.x;
                out[1] = position.y;
                out[2] = position.z;
            }
            for (uint32_t t = 0; t < detail.indexCount / 3; ++t)
            {
                TileDetailTriangle& triangle = triangles[triangleBase + t];
                uint32_t mask[3];
                for (int c = 0; c < 3; ++c)
                {
                    const uint16_t local = work.rebuiltIndices[detail.firstIndex + 3 * t + uint32_t(c)];
                    // Numbers below n are the polygon's corners and the detail vertices follow
                    // them: with n = 4, local vertex 2 becomes 6. Rebuilt triangles therefore
                    // never use the corners directly.
                    triangle.vertices[c] = uint16_t(n + local);
                    mask[c] = CarvedEdgeMask(work.rebuiltPositions[detail.firstPosition + local], outline, n);
                }
                // Two bits per edge: 0x01 for the edge from vertex 0 to 1, 0x04 for 1 to 2 and
                // 0x10 for 2 to 0. A common bit in two masks means both ends lie on the same
                // polygon edge; two ends on different edges span the interior.
                triangle.edgeFlags = uint16_t(((mask[0] & mask[1]) != 0 ? 0x01 : 0) | ((mask[1] & mask[2]) != 0 ? 0x04 : 0) |
                                              ((mask[2] & mask[0]) != 0 ? 0x10 : 0));
            }
            vertexBase += detail.positionCount;
            triangleBase += detail.indexCount / 3;
        }
        else
        {
            record.firstDetailVertex = 0;
            record.firstTriangle = triangleBase;
            record.extraVertexCount = 0;
            record.triangleCount = uint16_t(n - 2);
            for (int k = 0; k + 2 < n; ++k)
            {
                TileDetailTriangle& triangle = triangles[triangleBase + uint32_t(k)];
                triangle.vertices[0] = 0;
                triangle.vertices[1] = uint16_t(k + 1);
                triangle.vertices[2] = uint16_t(k + 2);
                // The edge opposite corner 0 is always a polygon edge; the other two are so only
                // in the first and the last triangle. A pentagon gets 0x05, 0x04 and 0x14, and a
                // lone triangle gets 0x15.
                triangle.edgeFlags = uint16_t(0x04 | (k == 0 ? 0x01 : 0) | (k + 3 == n ? 0x10 : 0));
            }
            triangleBase += uint32_t(n - 2);
        }
    }
}
} // namespace

// Orders by x, then z, then y of the centre, and at equal centres puts the larger obstacle first.
// Two obstacles equal in all of this compare false both ways, as a sort requires. BuildCarvedTile
// does not sort: it cuts the obstacles in the order given.
bool CompareObstaclesForCarve(const ObstacleCarveData& a, const ObstacleCarveData& b)
{
    if (a.centre.x != b.centre.x)
        return a.centre.x < b.centre.x;
    if (a.centre.z != b.centre.z)
        return a.centre.z < b.centre.z;
    if (a.centre.y != b.centre.y)
        return a.centre.y < b.centre.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

// Only Carved hands out a blob, which then belongs to the caller; with the other results the
// outputs stay null and 0. NothingCarved means that no polygon was replaced, NotBuilt that the
// input was refused or a limit or the memory was exceeded. Having no obstacles is tested first and
// gives NothingCarved whatever the blob holds.
CarveStatus BuildCarvedTile(uint8_t*& outTile, uint32_t& outSize, const uint8_t* tileBlob, size_t tileSize,
    const ObstacleCarveData* obstacles, int obstacleCount, float agentHeight, float agentRadius, float weldTolerance,
    const Vector3f& surfacePosition, const Quaternionf& surfaceRotation)
{
    outTile = nullptr;
    outSize = 0;
    if (obstacles == nullptr || obstacleCount <= 0)
        return CarveStatus::NothingCarved;
    if (tileBlob == nullptr || tileSize < sizeof(TileHeader))
        return CarveStatus::NotBuilt;
    TileHeader header;
    // Copied instead of read in place, so the magic and version can be tested without relying on
    // the blob's alignment.
    std::memcpy(&header, tileBlob, sizeof(header));
    if (header.magic != kNavTileMagic || header.version != kNavTileVersion)
        return CarveStatus::NotBuilt;
    // The store checked the tiles it holds; a direct caller's blob gets the same check before any
    // count is trusted.
    TileArrays tile;
    if (ValidateTileBlob(tileBlob, tileSize, &tile) != kNavSucceeded)
        return CarveStatus::NotBuilt;

    // Coordinates around the tile's centre are small, which leaves more float precision for
    // clipping and welding than positions far from the origin would.
    const Vector3f tileCentre((header.boundsMin[0] + header.boundsMax[0]) * 0.5f,
        (header.boundsMin[1] + header.boundsMax[1]) * 0.5f, (header.boundsMin[2] + header.boundsMax[2]) * 0.5f);
    CarvedTileWork work;
    work.index.Build(header, tile, tileCentre);
    Matrix4x4f worldToSurface;
    worldToSurface.SetTRInverse(surfacePosition, surfaceRotation);
    if (!CollectObstacleHulls(work, header, tile, tileCentre, obstacles, obstacleCount, agentHeight, agentRadius,
            weldTolerance, worldToSurface))
        return CarveStatus::NotBuilt;

    CarveMesh& mesh = work.mesh;
    mesh.Init(weldTolerance);
    mesh.Reserve(header.vertexCount, header.polygonCount);
    for (int32_t v = 0; v < header.vertexCount; ++v)
    {
        const float* p = tile.vertices + 3 * size_t(v);
        mesh.AddVertex(Vector3f(p[0], p[1], p[2]) - tileCentre);
    }
    for (int32_t p = 0; p < header.polygonCount; ++p)
        mesh.AddTilePolygon(tile.polygons[p], p);
    const bool carved = CarveHulls(mesh, work.hulls);
    // Tested before the result, since a pass that stopped at a limit may already have replaced
    // some polygons, and a half-carved mesh must not be written.
    if (mesh.limitExceeded)
        return CarveStatus::NotBuilt;
    if (!carved)
        return CarveStatus::NothingCarved;

    // Heights come before the clean-up, so CleanUp already sees the vertices where they will end
    // up.
    ResampleHeights(work);
    CleanUp(mesh);
    // A tile never carries a position that is not a number, whatever the obstacles held.
    for (const Vector3f& vertex : mesh.vertices)
    {
        if (!CarvedIsFinite(vertex + tileCentre))
            return CarveStatus::NotBuilt;
    }
    // Tested on the cleaned mesh, whose polygons are the ones written. At the limit the last index
    // is 32766 and its link 32767.
    if (mesh.polygons.size() > kCarvedTileMaxPolygons)
        return CarveStatus::NotBuilt;
    if (!BuildPieceDetails(work, tile, tileCentre, weldTolerance))
        return CarveStatus::NotBuilt;

    // The sums are 64 bits wide so that they cannot wrap before the limits are tested. Each branch
    // has to count exactly what WriteCarvedTile writes for that kind.
    uint64_t detailVertexTotal = 0, detailTriangleTotal = 0;
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
    {
        const PieceDetail& detail = work.details[p];
        const TileDetailRecord& from = tile.detailRecords[mesh.sourcePolygons[p]];
        if (detail.kind == PieceDetailKind::Source)
        {
            detailVertexTotal += from.extraVertexCount;
            detailTriangleTotal += from.triangleCount;
        }
        else if (detail.kind == PieceDetailKind::Rebuilt)
        {
            detailVertexTotal += detail.positionCount;
            detailTriangleTotal += detail.indexCount / 3;
        }
        else
        {
            detailTriangleTotal += uint64_t(mesh.polygons[p].vertexCount - 2);
        }
    }
    const uint64_t size = sizeof(TileHeader) + 12 * uint64_t(mesh.vertices.size()) +
                          (sizeof(TilePolygon) + sizeof(TileDetailRecord)) * uint64_t(mesh.polygons.size()) +
                          12 * detailVertexTotal + sizeof(TileDetailTriangle) * detailTriangleTotal;
    // The two totals go into signed 32-bit header fields and the size into an unsigned 32-bit
    // output.
    if (detailVertexTotal > 0x7FFFFFFF || detailTriangleTotal > 0x7FFFFFFF || size > 0xFFFFFFFFu)
        return CarveStatus::NotBuilt;

    // The blob outlives this call, so it comes from kMemAI and not from the temporary memory the
    // work uses. Running out of memory returns null here and is reported as NotBuilt.
    auto* blob = static_cast<uint8_t*>(AllocateMemory(size_t(size), 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory));
    if (blob == nullptr)
        return CarveStatus::NotBuilt;
    // Whatever the writer does not set, such as padding, is zero, so the blob holds no leftover
    // memory contents.
    std::memset(blob, 0, size_t(size));
    WriteCarvedTile(blob, work, header, tile, tileCentre, uint32_t(detailVertexTotal), uint32_t(detailTriangleTotal));
    outTile = blob;
    outSize = uint32_t(size);
    return CarveStatus::Carved;
}
