// The navigation manager's spatial questions for scripts: ray casts, nearest points and edges,
// paths and their corners, and the triangulation of the whole mesh, all with the shared query.
#include <cmath>
#include <limits>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// Corner buffers up to these counts stay on the stack (2000 bytes each).
constexpr int kManagerStackCornerRefs = 250;
// CalculatePathCorners compares with >=, so a request for exactly 250 corners already takes its
// refs from the heap, while the one-byte flags stay on the stack until 2000.
constexpr int kManagerStackCornerFlags = 2000;

// t is not clamped: 0 gives a, 1 gives b, and a t above 1 would give a point beyond b.
Vector3f ManagerQueryLerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

float ManagerQueryDistance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Swaps the storage into a local whose destructor releases it on return. The local takes the
// array's own label, so the array goes on allocating under the same one.
template<class T>
void FreeManagerQueryArray(dynamic_array<T>& array)
{
    dynamic_array<T> empty(array.GetMemoryLabel());
    array.swap(empty);
}
} // namespace

// The queries call this before anything can fail, so an early return leaves a complete miss and
// not the caller's old values.
void SetQueryMiss(QueryHit& hit)
{
    const float infinity = std::numeric_limits<float>::infinity();
    hit.position = Vector3f(infinity, infinity, infinity);
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = infinity;
    hit.mask = 0;
    hit.hit = 0;
}

// The common entry of the point queries. It tests m_Query and the position for them, so
// FindClosestEdge and SamplePosition may use m_Query once this has returned true. outPoint has
// meaning only then.
bool NavMeshManager::FindNearestPolygon(const Vector3f& position, const Vector3f& extents, const NavAreaFilter& filter,
    NavRef& outPolygon, Vector3f& outPoint) const
{
    outPolygon = 0;
    if (m_Query == nullptr || !NavIsFinite(position) || !NavIsFinite(extents))
        return false;
    // The returned status is not looked at: a ref that is still 0 tells that nothing was found.
    m_Query->NearestPoly(position, extents, filter, &outPolygon, &outPoint);
    return outPolygon != 0;
}

// Returns true only when the ray was stopped before the target. False means either a failure, with
// outHit left a miss, or a clear way, with outHit filled and hit 0; the infinite distance of a
// miss tells the two apart.
bool NavMeshManager::Raycast(QueryHit& outHit, const Vector3f& source, const Vector3f& target,
    const NavAreaFilter& filter) const
{
    SetQueryMiss(outHit);
    if (m_Query == nullptr || !NavIsFinite(target))
        return false;
    NavRef start = 0;
    Vector3f nearest;
    if (!FindNearestPolygon(source, GetQueryExtents(filter.agentTypeID), filter, start, nearest))
        return false;
    RayWalkResult ray;
    if (NavFailed(m_Query->WalkRay(start, nearest, target, filter, ray, nullptr, nullptr, 0)))
        return false;
    Vector3f position;
    // The walk began at the snapped point, so t is applied from there and not from source: from x
    // = 0 to x = 10 with t = 0.4 the ray ends at x = 4. The point is then put onto the last
    // polygon reached.
    if (NavFailed(m_Query->NearestPointOnPoly(ray.lastRef, ManagerQueryLerp(nearest, target, ray.t), position)))
        return false;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->GetHeight(position);
    outHit.position = position;
    outHit.normal = ray.normal;
    // Measured from the caller's source, not the snapped start, and after the height lookup, so a
    // source above the mesh adds to the distance.
    outHit.distance = ManagerQueryDistance(source, position);
    outHit.mask = int32_t(m_TileStore->FlagsOfRef(ray.lastRef));
    outHit.hit = ray.t < 1.0f ? 1 : 0;
    return outHit.hit != 0;
}

// Finds the wall nearest to the snapped point. hit is 1 whenever the wall query succeeds, and the
// reported distance is the one that query gives, not one measured again from position.
bool NavMeshManager::FindClosestEdge(QueryHit& outHit, const Vector3f& position, const NavAreaFilter& filter) const
{
    SetQueryMiss(outHit);
    NavRef start = 0;
    Vector3f nearest;
    if (!FindNearestPolygon(position, GetQueryExtents(filter.agentTypeID), filter, start, nearest))
        return false;
    float distance = 0.0f;
    Vector3f wall;
    Vector3f normal;
    uint32_t flags = 0;
    if (NavFailed(m_Query->NearestWall(start, nearest, filter, distance, wall, normal, &flags)))
        return false;
    outHit.position = wall;
    outHit.normal = normal;
    outHit.distance = distance;
    outHit.mask = int32_t(flags);
    outHit.hit = 1;
    return true;
}

bool NavMeshManager::SamplePosition(QueryHit& outHit, const Vector3f& position, const NavAreaFilter& filter,
    float maxDistance) const
{
    SetQueryMiss(outHit);
    // A NaN or negative distance reaches nothing.
    if (!(maxDistance >= 0.0f))
        return false;
    NavRef polygon = 0;
    Vector3f nearest;
    // An infinite maxDistance passes the test above but is refused here, because the extents must
    // be finite.
    if (!FindNearestPolygon(position, Vector3f(maxDistance, maxDistance, maxDistance), filter, polygon, nearest))
        return false;
    const float distance = ManagerQueryDistance(position, nearest);
    // The search takes a box, but the limit is a radius: with maxDistance 1, a point offset by
    // (0.8, 0.8, 0) is about 1.13 away and is refused.
    if (distance > maxDistance)
        return false;
    // Unlike in Raycast, the distance is taken before the height lookup, so the limit and the
    // reported distance both refer to the polygon's point.
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->GetHeight(nearest);
    outHit.position = nearest;
    outHit.distance = distance;
    outHit.mask = int32_t(m_TileStore->FlagsOfRef(polygon));
    outHit.hit = 1;
    return true;
}

// Runs a whole search in one call and returns the number of polygons in the corridor, or 0.
// path.status becomes 0 for a path that reaches the target, 1 for one that stops short and 2 for
// none.
int32_t NavMeshManager::CalculatePath(NavMeshPathData& path, const Vector3f& source, const Vector3f& target,
    const NavAreaFilter& filter) const
{
    if (m_Query == nullptr || !NavIsFinite(source) || !NavIsFinite(target))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    NavRef targetRef = 0;
    NavRef sourceRef = 0;
    Vector3f targetPoint;
    Vector3f sourcePoint;
    // Leaving here does not touch path: its old polygons, status and stamp remain, so the caller
    // must go by the returned 0.
    if (!FindNearestPolygon(target, extents, filter, targetRef, targetPoint)
        || !FindNearestPolygon(source, extents, filter, sourceRef, sourcePoint))
        return 0;

    int count = 0;
    NavStatus status = m_Query->BeginPathSearch(sourceRef, targetRef, sourcePoint, targetPoint, filter);
    if (!NavFailed(status))
        status = m_Query->StepPathSearch(kNavMeshManagerPathIterations);
    // Sealing follows any step that did not fail, even one that used up its iterations. Its status
    // replaces the earlier one, so the goal and node flags tested below come from here and from
    // TakeCorridor.
    if (!NavFailed(status))
        status = m_Query->SealPathSearch(&count);
    if (!NavFailed(status) && count > 0)
    {
        // Reserving first turns a lack of memory into a status, and the resize that follows then
        // fits the reserved room.
        if (!path.ReservePolygons(size_t(count)))
        {
            status = kNavFailed | kNavNoMemory;
            count = 0;
        }
        else
        {
            path.polygons.resize_uninitialized(size_t(count));
            const NavStatus taken = m_Query->TakeCorridor(path.polygons.data(), &count, count);
            // The flags are joined, not replaced, so that a partial result reported by the sealing
            // is still seen below.
            status = NavFailed(taken) ? taken : (status | taken);
        }
    }
    if (NavFailed(status))
        count = 0;
    // TakeCorridor may have changed count, so the array is cut to the final number; after a
    // failure it is emptied.
    path.polygons.resize_uninitialized(size_t(count));
    path.stamp = int32_t(m_TileStore->ChangeStamp());
    path.sourcePoint = sourcePoint;
    path.targetPoint = targetPoint;

    if (NavFailed(status) || count == 0)
    {
        path.status = 2;
        return 0;
    }
    if ((status & kNavGoalNotReached) == 0)
    {
        path.status = 0;
        return count;
    }
    // The target was not reached: the path ends where its last polygon comes nearest the target.
    if (NavFailed(m_Query->NearestPointOnOutline(path.polygons[size_t(count - 1)], target, path.targetPoint)))
    {
        path.status = 2;
        return 0;
    }
    path.status = 1;
    // A search that ran out of nodes may have missed a way round: the path is stale at once.
    if ((status & kNavNodesExhausted) != 0)
        path.stamp = 0;
    return count;
}

// outCorners must have room for maxCorners points. The flags and refs are scratch space that
// CornerPath fills and that is dropped on return.
int32_t NavMeshManager::CalculatePathCorners(Vector3f* outCorners, int32_t maxCorners, const NavMeshPathData& path) const
{
    if (outCorners == nullptr || maxCorners < 2 || path.polygons.empty() || m_Query == nullptr)
        return 0;
    NavRef stackRefs[kManagerStackCornerRefs];
    uint8_t stackFlags[kManagerStackCornerFlags];
    dynamic_array<NavRef> heapRefs(kMemTempAlloc);
    dynamic_array<uint8_t> heapFlags(kMemTempAlloc);
    NavRef* refs = stackRefs;
    uint8_t* flags = stackFlags;
    // The two buffers are chosen separately: 1000 corners need heap refs but still use the stack
    // flags.
    if (maxCorners >= kManagerStackCornerRefs)
    {
        if (!heapRefs.resize_uninitialized(size_t(maxCorners)))
            return 0;
        refs = heapRefs.data();
    }
    if (maxCorners >= kManagerStackCornerFlags)
    {
        if (!heapFlags.resize_uninitialized(size_t(maxCorners)))
            return 0;
        flags = heapFlags.data();
    }
    int count = 0;
    const NavStatus status = m_Query->CornerPath(path.sourcePoint, path.targetPoint, path.polygons.data(),
        int(path.polygons.size()), outCorners, flags, refs, &count, maxCorners);
    return NavFailed(status) ? 0 : count;
}

// Fills out with triangles from all occupied tiles, with indices that count through one shared
// vertex list. The arrays are emptied first, so an early return leaves an empty result.
void NavMeshManager::Triangulate(NavMeshTriangulation& out) const
{
    FreeManagerQueryArray(out.areas);
    FreeManagerQueryArray(out.indices);
    FreeManagerQueryArray(out.vertices);
    if (m_TileStore == nullptr || m_Query == nullptr || m_TileStore->TileCapacity() == 0)
        return;
    dynamic_array<Vector3f> world(kMemTempAlloc);
    for (uint32_t slot = 0; slot < m_TileStore->TileCapacity(); ++slot)
    {
        const TileSlot* tile = m_TileStore->TileAt(slot);
        // A slot without a header holds no tile, and its other pointers must not be read.
        if (tile->tileHeader == nullptr)
            continue;
        const int32_t vertexCount = tile->tileHeader->vertexCount;
        world.resize_uninitialized(size_t(vertexCount));
        for (int32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f local(tile->vertices[v * 3], tile->vertices[v * 3 + 1], tile->vertices[v * 3 + 2]);
            world[size_t(v)] = NavTileWorldPoint(*tile, local);
        }
        const NavRef base = m_TileStore->RefOfTile(tile);
        for (int32_t p = 0; p < tile->tileHeader->polygonCount; ++p)
        {
            const TilePolygon& polygon = tile->polygons[p];
            const int n = polygon.vertexCount;
            if (n < 3)
                continue;
            // The projection below needs a polygon ref, built from the tile's generation and slot
            // and the polygon's index.
            const NavRef ref = MakeNavRef(NavRefGeneration(base), NavRefSlot(base), kNavRefKindPolygon, uint32_t(p));
            // Each polygon has its own copies, projected onto it; a vertex named twice by one
            // polygon is copied once.
            int32_t outputIndex[kNavMaxPolyVertices];
            for (int i = 0; i < n; ++i)
            {
                outputIndex[i] = -1;
                for (int k = 0; k < i; ++k)
                    if (polygon.vertexIndices[k] == polygon.vertexIndices[i])
                        outputIndex[i] = outputIndex[k];
                // With vertex indices 4, 7, 4, 9 in the first polygon, the output indices are 0,
                // 1, 0, 2, and three vertices are added.
                if (outputIndex[i] >= 0)
                    continue;
                const Vector3f& vertex = world[polygon.vertexIndices[i]];
                Vector3f projected = vertex;
                // If the projection fails, the corner is kept at its plain world position, so the
                // fan below still has an index for it.
                if (NavFailed(m_Query->NearestPointOnPoly(ref, vertex, projected)))
                    projected = vertex;
                outputIndex[i] = int32_t(out.vertices.size());
                out.vertices.push_back(projected);
            }
            // A fan around corner 0 gives n - 2 triangles: five corners give (0,1,2), (0,2,3) and
            // (0,3,4). Each adds one area, which keeps areas at a third of the length of indices.
            for (int j = 2; j < n; ++j)
            {
                out.indices.push_back(outputIndex[0]);
                out.indices.push_back(outputIndex[j - 1]);
                out.indices.push_back(outputIndex[j]);
                out.areas.push_back(int32_t(polygon.area));
            }
        }
    }
}
