// The box search of the tile store: surface by surface, the query box is taken into the surface's
// frame, the tiles under it are found in the sorted lookup, and within a tile the quantised tree
// (or every polygon, for a tile without one) yields the overlapping polygons, 32 at a time.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// floor for the tile grid: truncation, with negative values pulled down first; clamped so that a
// box far outside the int32 grid stays a valid range.
int32_t TileCoordinate(float value)
{
    // The subtraction runs in double, so it is not rounded away for large values. -0.5 becomes
    // -1.49999994 and truncates to -1, while an exact -2 becomes -2.99999994 and stays -2.
    const double v = value < 0.0f ? double(value) - 0.99999994 : double(value);
    // Written as a negated comparison so that NaN also ends here; converting NaN or an
    // out-of-range value to an integer is undefined.
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

uint16_t QuantiseClamped(float value)
{
    // The negated test sends NaN to 0 along with negative values, and the next one keeps the cast
    // in range. What is left truncates: 7.9 gives 7.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return uint16_t(value);
}

// Gathers hits of one tile in fixed arrays and hands them on whenever 32 are waiting. Destruction
// does not flush, so the code that adds polygons must call Flush at the end: 70 hits go out as 32,
// 32 and, from that last call, 6.
class PolyBatch
{
public:
    PolyBatch(const TileSlot& tile, NavRef tileRef, PolyBatchVisitor& visitor)
        : m_Tile(tile), m_TileRef(tileRef), m_Visitor(visitor)
    {
    }

    void Add(int polygon)
    {
        // The index fills the low bits, which the tile reference must leave clear.
        // NearestDetailVisitor reads it back with NavRefIndex.
        m_Refs[m_Count] = m_TileRef | NavRef(polygon);
        m_Polygons[m_Count] = &m_Tile.polygons[polygon];
        if (++m_Count == kPolyBatchSize)
            Flush();
    }

    void Flush()
    {
        // An empty batch is never sent. The arrays are refilled afterwards, so a visitor must copy
        // any reference it keeps beyond Process.
        if (m_Count > 0)
            m_Visitor.Process(m_Tile, m_Refs, m_Polygons, m_Count);
        m_Count = 0;
    }

private:
    const TileSlot& m_Tile;
    NavRef m_TileRef;
    PolyBatchVisitor& m_Visitor;
    NavRef m_Refs[kPolyBatchSize];
    const TilePolygon* m_Polygons[kPolyBatchSize];
    int m_Count = 0;
};

// The box must be in the frame of the tile's bounds and vertices, and the tile must have a header.
// Selection goes by bounding boxes, so a visitor receives candidates whose actual shape may still
// miss the box.
void CollectInTile(const TileSlot& tile, NavRef tileRef, const Vector3f& low, const Vector3f& high,
    PolyBatchVisitor& visitor)
{
    const TileHeader& header = *tile.tileHeader;
    PolyBatch batch(tile, tileRef, visitor);
    if (tile.treeNodes != nullptr)
    {
        uint16_t qMin[3];
        uint16_t qMax[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Not std::clamp: a file's bounds may have the minimum above the maximum.
            const float lo = std::min(std::max(low[axis], header.boundsMin[axis]), header.boundsMax[axis]);
            const float hi = std::min(std::max(high[axis], header.boundsMin[axis]), header.boundsMax[axis]);
            // The box is widened to an even minimum and an odd maximum, so truncation cannot lose
            // a polygon at its border: scaled values 7.6 and 9.2 become 6 and 11.
            qMin[axis] = uint16_t(QuantiseClamped((lo - header.boundsMin[axis]) * header.treeQuantScale) & 0xFFFE);
            qMax[axis] = uint16_t(QuantiseClamped((hi - header.boundsMin[axis]) * header.treeQuantScale + 1.0f) | 1);
        }
        const int32_t end = header.treeNodeCount - 1;
        for (int32_t i = 0; i < end;)
        {
            const TileTreeNode& node = tile.treeNodes[i];
            const bool overlap = qMin[0] <= node.quantMax[0] && qMax[0] >= node.quantMin[0] &&
                                 qMin[1] <= node.quantMax[1] && qMax[1] >= node.quantMin[1] &&
                                 qMin[2] <= node.quantMax[2] && qMax[2] >= node.quantMin[2];
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                batch.Add(node.index);
            // Nodes lie in depth-first order. A leaf holds a polygon index of 0 or more; an inner
            // node holds the negated size of its subtree. With index -6 at node 4, a miss jumps to
            // node 10 and a hit descends to node 5. As 0 counts as a leaf, the step is at least 1
            // and the walk ends.
            i += (overlap || leaf) ? 1 : -node.index;
        }
    }
    else
    {
        for (int32_t p = 0; p < header.polygonCount; ++p)
        {
            const TilePolygon& polygon = tile.polygons[p];
            // Starting inside out lets the first vertex set both bounds.
            Vector3f pMin(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max());
            Vector3f pMax = -pMin;
            for (int v = 0; v < polygon.vertexCount; ++v)
            {
                const float* vertex = tile.vertices + size_t(polygon.vertexIndices[v]) * 3;
                for (int axis = 0; axis < 3; ++axis)
                {
                    pMin[axis] = std::min(pMin[axis], vertex[axis]);
                    pMax[axis] = std::max(pMax[axis], vertex[axis]);
                }
            }
            if (low.x <= pMax.x && high.x >= pMin.x && low.y <= pMax.y && high.y >= pMin.y && low.z <= pMax.z &&
                high.z >= pMin.z)
                batch.Add(p);
        }
    }
    batch.Flush();
}

// Sorts the point into the region of a corner, an edge or the face by the signs of dot products,
// and returns from the first region that matches. The later tests rely on the earlier ones having
// failed, so their order matters.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a;
    const Vector3f ac = c - a;
    const Vector3f ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // vc, and likewise vb and va below, is an unnormalised barycentric weight; zero or less puts
    // the point on or beyond the edge opposite that corner. For a (0,0,0), b (4,0,0), c (0,0,4)
    // and p (1,3,-2), d1 is 4, d3 is -12 and vc is -128, so the result is a + ab * 4/16 = (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // The projection falls inside the face. With the same triangle and p (1,3,1), va, vb and vc
    // are 128, 64 and 64, which gives (1,0,1).
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// Indices below vertexCount name the polygon's own corners, later ones its extra detail vertices.
// With 5 corners and firstDetailVertex 40, index 7 reads detail vertex 42.
Vector3f DetailVertex(const TileSlot& tile, const TilePolygon& polygon, const TileDetailRecord& record, uint16_t index)
{
    const float* v = index < polygon.vertexCount
                         ? tile.vertices + size_t(polygon.vertexIndices[index]) * 3
                         : tile.detailVertices + (size_t(record.firstDetailVertex) + index - polygon.vertexCount) * 3;
    return Vector3f(v[0], v[1], v[2]);
}

// Keeps the closest detail surface point across all batches of a search. Distances are full 3D and
// measured from the centre, so the winning point may lie outside the query box.
class NearestDetailVisitor : public PolyBatchVisitor
{
public:
    explicit NearestDetailVisitor(const Vector3f& center) : m_Center(center) {}

    void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const* polygons, int count) override
    {
        const Vector3f center = NavTileLocalPoint(tile, m_Center);
        for (int i = 0; i < count; ++i)
        {
            const int index = int(NavRefIndex(refs[i]));
            const TilePolygon& polygon = *polygons[i];
            const TileDetailRecord& record = tile.detailRecords[index];
            // A polygon without detail triangles keeps this maximum and so cannot pass the strict
            // test against m_BestDistance below.
            float best = std::numeric_limits<float>::max();
            Vector3f bestPoint;
            for (uint32_t t = 0; t < record.triangleCount; ++t)
            {
                const TileDetailTriangle& triangle = tile.detailTriangles[record.firstTriangle + t];
                const Vector3f point = ClosestPointOnTriangle(center, DetailVertex(tile, polygon, record, triangle.vertices[0]),
                    DetailVertex(tile, polygon, record, triangle.vertices[1]),
                    DetailVertex(tile, polygon, record, triangle.vertices[2]));
                const float distance = SqrMagnitude(point - center);
                if (distance < best)
                {
                    best = distance;
                    bestPoint = point;
                }
            }
            // On a tie the polygon delivered first stays.
            if (best < m_BestDistance)
            {
                m_BestDistance = best;
                m_BestRef = refs[i];
                m_BestPoint = NavTileWorldPoint(tile, bestPoint);
            }
        }
    }

    Vector3f m_Center;
    float m_BestDistance = std::numeric_limits<float>::max();
    NavRef m_BestRef = 0;
    Vector3f m_BestPoint;
};
} // namespace

// An agentTypeID of -1 accepts surfaces of any agent type. Batches arrive surface by surface, then
// in tile lookup order, not by distance.
void NavMeshTileStore::CollectPolysInBox(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
    PolyBatchVisitor& visitor) const
{
    const MinMaxAABB query(center - halfExtents, center + halfExtents);
    for (const NavSurface& surface : m_Surfaces)
    {
        if (agentTypeID != -1 && surface.settings.agentTypeID != agentTypeID)
            continue;
        MinMaxAABB overlap;
        if (!IntersectMinMaxAABB(MinMaxAABB(surface.worldBoundsMin, surface.worldBoundsMax), query, overlap))
            continue;
        const Matrix3x3f rotation = QuaternionToMatrix(surface.rotation);
        const Vector3f worldCenter = (overlap.m_Min + overlap.m_Max) * 0.5f;
        const Vector3f worldHalf = (overlap.m_Max - overlap.m_Min) * 0.5f;
        // The transposed rotation is its inverse, so this takes the centre from world space into
        // the surface's frame.
        const Vector3f localCenter = rotation.MultiplyVector3Transpose(worldCenter - surface.position);
        // Half extents of the box that encloses the rotated one. A turn of 45 degrees about y
        // makes (1, 1, 1) into about (1.41, 1, 1.41), so the search may cover more than was asked
        // but not less.
        Vector3f localHalf;
        for (int row = 0; row < 3; ++row)
        {
            // Row `row` of the transposed matrix is column `row` of the rotation.
            localHalf[row] = std::fabs(rotation.Get(0, row)) * worldHalf.x + std::fabs(rotation.Get(1, row)) * worldHalf.y +
                             std::fabs(rotation.Get(2, row)) * worldHalf.z;
        }
        const Vector3f low = localCenter - localHalf;
        const Vector3f high = localCenter + localHalf;
        // With 256 cells of 0.25 the edge is 64, so a box from x -10 to 70 covers tile columns -1
        // to 1.
        const float edge = float(surface.settings.tileSize) * surface.settings.cellSize;
        int32_t minX = INT32_MIN, maxX = INT32_MAX, minY = INT32_MIN, maxY = INT32_MAX;
        // Settings from a file may give no usable tile edge: then every tile of the surface is tried.
        if (edge > 0.0f && std::isfinite(edge))
        {
            minX = TileCoordinate(low.x / edge);
            maxX = TileCoordinate(high.x / edge);
            // The grid's y runs along the surface's local z; height plays no part in choosing
            // tiles.
            minY = TileCoordinate(low.z / edge);
            maxY = TileCoordinate(high.z / edge);
        }
        // The lookup is sorted by (x, y), the order the grid is walked in.
        const dynamic_array<TileLookupEntry>& lookup = surface.tileLookup;
        const TileLookupEntry* entry = std::lower_bound(lookup.begin(), lookup.end(), minX,
            [](const TileLookupEntry& e, int32_t x) { return e.tileX < x; });
        for (; entry != lookup.end() && entry->tileX <= maxX; ++entry)
        {
            // The y order restarts with each x column, so a y outside the range skips one entry
            // and must not end the loop.
            if (entry->tileY < minY || entry->tileY > maxY)
                continue;
            if (entry->tileIndex < 0 || uint32_t(entry->tileIndex) >= m_TileCapacity)
                continue;
            const TileSlot& tile = m_Tiles[entry->tileIndex];
            // The slot may be empty or now belong to another surface. The visitor is asked last,
            // so it sees just loaded tiles of this surface.
            if (tile.tileHeader == nullptr || tile.surfaceId != surface.surfaceId || visitor.SkipsTile(tile))
                continue;
            CollectInTile(tile, RefOfTile(&tile), low, high, visitor);
        }
    }
}

// Returns 0 when no polygon is found, and then leaves outNearestPoint untouched; callers have to
// check the reference before using the point.
NavRef NavMeshTileStore::NearestPolyForAgentType(int32_t agentTypeID, const Vector3f& center,
    const Vector3f& halfExtents, Vector3f* outNearestPoint) const
{
    NearestDetailVisitor visitor(center);
    CollectPolysInBox(agentTypeID, center, halfExtents, visitor);
    if (visitor.m_BestRef != 0 && outNearestPoint != nullptr)
        *outNearestPoint = visitor.m_BestPoint;
    return visitor.m_BestRef;
}
