#include "Runtime/Navigation/Query/NavQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr int kLocalPoolNodes = 64;
constexpr int kLocalPoolBuckets = 32;
constexpr float kNearestColumnHalfWidth = 0.01f;

int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

template<typename T, typename... Args>
T* NewUnderAI(Args... args)
{
    void* block = AllocateMemory(sizeof(T), 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return nullptr;
    T* object = new (block) T(args...);
    if (!object->IsValid())
    {
        object->~T();
        FreeMemory(block, kMemAI);
        return nullptr;
    }
    return object;
}

template<typename T>
void DeleteUnderAI(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemAI);
    object = nullptr;
}

// The two candidates of a nearest-polygon search: the best polygon whose outline holds the centre
// and the best one beside it.
//
// Most polygons of a search box cannot win, and the outline and height tests are the cost of the
// search, so a polygon is first judged by its x-z bounds (grown by a rounding margin): one whose
// bounds miss the centre is never "over", and its point lies no nearer than those bounds. Such a
// polygon is skipped once it cannot beat the candidate beside, or once the candidate over is
// near enough (within the box's smallest half-extent) that every later one over stays in the box,
// whatever its surface's rotation: then the candidate beside is never chosen. Whole tiles are
// judged the same way by their bounds.
class NearestPolyVisitor : public PolyBatchVisitor
{
public:
    NearestPolyVisitor(const NavQuery& query, const Vector3f& center, const Vector3f& halfExtents,
        const NavAreaFilter& filter)
        : m_Query(query), m_Center(center), m_Filter(filter)
    {
        const float smallest = std::min(std::min(halfExtents.x, halfExtents.y), halfExtents.z);
        // A little inside the box: the world point of the candidate over rounds too.
        m_OverSettlesAt = smallest > 0.0f ? 0.98f * smallest * smallest : -1.0f;
    }

    void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const* polygons, int count) override
    {
        const Vector3f center = NavTileLocalPoint(tile, m_Center);
        for (int i = 0; i < count; ++i)
        {
            const TilePolygon& polygon = *polygons[i];
            if (!m_Filter.Passes(polygon.flags))
                continue;
            float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX;
            for (int v = 0; v < polygon.vertexCount; ++v)
            {
                const float* p = tile.vertices + size_t(polygon.vertexIndices[v]) * 3;
                minX = std::min(minX, p[0]);
                maxX = std::max(maxX, p[0]);
                minZ = std::min(minZ, p[2]);
                maxZ = std::max(maxZ, p[2]);
            }
            if (CannotWin(center, minX, maxX, minZ, maxZ))
                continue;
            bool over = false;
            Vector3f candidate = NearestOutlinePoint(tile, polygon, center, over);
            float height = candidate.y;
            m_Query.SurfaceHeightLocal(refs[i], candidate, height);
            candidate.y = height;
            const float distance = SqrMagnitude(candidate - center);
            Candidate& best = over ? m_Over : m_Beside;
            if (distance < best.distance)
            {
                best.distance = distance;
                best.ref = refs[i];
                best.point = NavTileWorldPoint(tile, candidate);
            }
        }
    }

    // The tile's bounds are taken to hold its polygons, as the tree search within a tile does.
    bool SkipsTile(const TileSlot& tile) const override
    {
        const TileHeader& header = *tile.tileHeader;
        return CannotWin(NavTileLocalPoint(tile, m_Center), header.boundsMin[0], header.boundsMax[0],
            header.boundsMin[2], header.boundsMax[2]);
    }

    struct Candidate
    {
        float distance = std::numeric_limits<float>::max();
        NavRef ref = 0;
        Vector3f point;
    };

    const NavQuery& m_Query;
    Vector3f m_Center;
    const NavAreaFilter& m_Filter;
    Candidate m_Over;
    Candidate m_Beside;

private:
    bool CannotWin(const Vector3f& center, float minX, float maxX, float minZ, float maxZ) const
    {
        // The outline and edge tests round; far from the origin by the coordinates' size.
        const float margin = 1e-3f + 1e-5f * (std::fabs(center.x) + std::fabs(center.z));
        const float dx = std::max(std::max(minX - margin - center.x, center.x - maxX - margin), 0.0f);
        const float dz = std::max(std::max(minZ - margin - center.z, center.z - maxZ - margin), 0.0f);
        // Not (dx > 0 || dz > 0): NaN bounds from a broken tile must reach the full tests.
        if (!(dx > 0.0f) && !(dz > 0.0f))
            return false;
        if ((m_Over.ref != 0 && m_Over.distance <= m_OverSettlesAt) || m_OverFoundAt <= m_OverSettlesAt)
            return true;
        return dx * dx + dz * dz >= m_Beside.distance;
    }

    float m_OverSettlesAt;

public:
    /// A polygon over the centre at this distance is known to be in the box: the candidate over
    /// will be at least as near.
    void KnowOverAt(float distance) { m_OverFoundAt = std::min(m_OverFoundAt, distance); }

private:
    float m_OverFoundAt = std::numeric_limits<float>::max();
};

class FilteredRefsVisitor : public PolyBatchVisitor
{
public:
    FilteredRefsVisitor(const NavAreaFilter& filter, NavRef* refs, int maxCount)
        : m_Filter(filter), m_Refs(refs), m_MaxCount(maxCount)
    {
    }

    void Process(const TileSlot&, const NavRef* refs, const TilePolygon* const* polygons, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (m_Count < m_MaxCount && m_Filter.Passes(polygons[i]->flags))
                m_Refs[m_Count++] = refs[i];
        }
    }

    const NavAreaFilter& m_Filter;
    NavRef* m_Refs;
    int m_MaxCount;
    int m_Count = 0;
};
} // namespace

NavAreaFilter::NavAreaFilter() : requiredFlags(0xFFFFFFFFu), agentTypeID(0)
{
    for (float& cost : costPerArea)
        cost = 1.0f;
}

Vector3f NavTileLocalPoint(const TileSlot& tile, const Vector3f& world)
{
    if (tile.hasTransform == 0)
        return world;
    Matrix4x4f inverse;
    inverse.SetTRInverse(tile.position, tile.rotation);
    return inverse.MultiplyPoint3(world);
}

Vector3f NavTileWorldPoint(const TileSlot& tile, const Vector3f& local)
{
    if (tile.hasTransform == 0)
        return local;
    Matrix4x4f placement;
    placement.SetTR(tile.position, tile.rotation);
    return placement.MultiplyPoint3(local);
}

NavQuery* NewNavQuery(const NavMeshTileStore* store, int maxNodes)
{
    void* block = AllocateMemory(sizeof(NavQuery), alignof(NavQuery), kMemAI, kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return nullptr;
    NavQuery* query = new (block) NavQuery(store, maxNodes);
    if (maxNodes > 0 && query->MainNodePool() == nullptr)
        DeleteNavQuery(query);
    return query;
}

void DeleteNavQuery(NavQuery*& query)
{
    if (query == nullptr)
        return;
    query->~NavQuery();
    FreeMemory(query, kMemAI);
    query = nullptr;
}

NavQuery::NavQuery(const NavMeshTileStore* store, int maxNodes)
{
    Init(store, maxNodes);
}

NavQuery::~NavQuery()
{
    DestroyPools();
}

void NavQuery::DestroyPools()
{
    DeleteUnderAI(m_LocalNodePool);
    DeleteUnderAI(m_MainNodePool);
    DeleteUnderAI(m_OpenQueue);
}

NavStatus NavQuery::Init(const NavMeshTileStore* store, int maxNodes)
{
    m_Store = store;
    if (maxNodes < 0 || maxNodes >= 65535)
        return kNavFailed | kNavBadArgument;
    if (m_LocalNodePool == nullptr)
        m_LocalNodePool = NewUnderAI<SearchNodePool>(kLocalPoolNodes, kLocalPoolBuckets);
    if (m_LocalNodePool == nullptr)
        return kNavFailed | kNavNoMemory;
    if (maxNodes == 0)
        return kNavSucceeded;
    if (m_MainNodePool == nullptr || m_MainNodePool->Capacity() < maxNodes)
    {
        DeleteUnderAI(m_MainNodePool);
        // Fewer than 4 nodes would give no bucket at all.
        m_MainNodePool = NewUnderAI<SearchNodePool>(maxNodes, NextPowerOfTwo(maxNodes / 4));
        if (m_MainNodePool == nullptr)
            return kNavFailed | kNavNoMemory;
    }
    DeleteUnderAI(m_OpenQueue);
    m_OpenQueue = NewUnderAI<SearchOpenList>(maxNodes);
    if (m_OpenQueue == nullptr)
        return kNavFailed | kNavNoMemory;
    return kNavSucceeded;
}

void NavQuery::NearestPoly(const Vector3f& center, const Vector3f& halfExtents, const NavAreaFilter& filter,
    NavRef* outNearestRef, Vector3f* outNearestPoint) const
{
    if (outNearestRef != nullptr)
        *outNearestRef = 0;
    if (m_Store == nullptr)
        return;
    NearestPolyVisitor visitor(*this, center, halfExtents, filter);
    // A first look along the centre's column finds the polygon under it among a few: when that is
    // near enough, the full search passes over every polygon beside the centre. Only the
    // distance is taken, so the full search still picks among equals in its own order.
    if (halfExtents.x > kNearestColumnHalfWidth && halfExtents.z > kNearestColumnHalfWidth)
    {
        NearestPolyVisitor column(*this, center, halfExtents, filter);
        m_Store->CollectPolysInBox(filter.agentTypeID, center,
            Vector3f(kNearestColumnHalfWidth, halfExtents.y, kNearestColumnHalfWidth), column);
        if (column.m_Over.ref != 0)
            visitor.KnowOverAt(column.m_Over.distance);
    }
    m_Store->CollectPolysInBox(filter.agentTypeID, center, halfExtents, visitor);
    const AABB box(center, halfExtents);
    const NearestPolyVisitor::Candidate* chosen = nullptr;
    if (visitor.m_Over.ref != 0 && box.Contains(visitor.m_Over.point))
        chosen = &visitor.m_Over;
    else if (visitor.m_Beside.ref != 0 && box.Contains(visitor.m_Beside.point))
        chosen = &visitor.m_Beside;
    if (chosen == nullptr)
        return;
    if (outNearestRef != nullptr)
        *outNearestRef = chosen->ref;
    if (outNearestPoint != nullptr)
        *outNearestPoint = chosen->point;
}

void NavQuery::CollectPolysInBox(const Vector3f& center, const Vector3f& halfExtents, const NavAreaFilter& filter,
    NavRef* outRefs, int* outCount, int maxCount) const
{
    FilteredRefsVisitor visitor(filter, outRefs, maxCount);
    if (m_Store != nullptr)
        m_Store->CollectPolysInBox(filter.agentTypeID, center, halfExtents, visitor);
    if (outCount != nullptr)
        *outCount = visitor.m_Count;
}
