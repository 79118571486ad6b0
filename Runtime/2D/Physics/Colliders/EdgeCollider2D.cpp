/*
 * Keeps an open polyline and turns it into one solver chain on request. SetPoints and
 * SetEdgeRadius clean their input, store it and ask the base for a rebuild, while Reset writes the
 * fields without one. CreateShapes reads the stored points, offset and radius afresh, so a value
 * stored without a rebuild takes effect the next time it runs. Welding affects only the chain; the
 * stored points keep their number and positions.
 */
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(EdgeCollider2D, 68)

namespace
{
constexpr float kEdgeRadiusTolerance = 0.000001f;
// The smallest half width of a renderer box that still spans a line longer than the weld distance.
constexpr float kEdgeMinimumFitExtent = 0.000050249997f;
constexpr uint32_t kEdgePointNodeMetaFlag = 0x200000;
// Points mapped on the stack below this many bytes; longer polylines take a temporary block.
constexpr size_t kEdgeStackScratchBytes = 1996;
// At 8 bytes a point this is 249 points; the 250th moves the work to a temporary block.
constexpr size_t kEdgeStackScratchPoints = kEdgeStackScratchBytes / sizeof(solver2d::b2Vec2);

// One bad coordinate resets both: (NaN, 3) becomes (0, 0), not (0, 3).
Vector2f FinitePointOrOrigin(const Vector2f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f);
}

void SetDefaultEdgeLine(dynamic_array<Vector2f>& points)
{
    points.resize_uninitialized(2);
    points[0] = Vector2f(-0.5f, 0.0f);
    points[1] = Vector2f(0.5f, 0.0f);
}
} // namespace

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemPhysics2D)
{
}

EdgeCollider2D::~EdgeCollider2D() = default;

void EdgeCollider2D::Reset()
{
    ResetBase();
    m_EdgeRadius = 0.0f;
    SetDefaultEdgeLine(m_Points);
}

void EdgeCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (!GetRendererBoundsToFit(bounds))
        return;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // A box centred at (2, 1) with half width 3 gives the line (-1, 1) to (5, 1). This branch
    // rebuilds through SetPoints; the fallback only writes the points.
    if (e.x >= kEdgeMinimumFitExtent)
    {
        const Vector2f line[2] = {Vector2f(c.x - e.x, c.y), Vector2f(c.x + e.x, c.y)};
        SetPoints(line, 2);
    }
    else
        SetDefaultEdgeLine(m_Points);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The finite test has to come first because std::clamp passes NaN through. Infinity ends as 0
    // here, whereas SetEdgeRadius turns positive infinity into the maximum.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? std::clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius) : 0.0f;
    for (Vector2f& point : m_Points)
        point = FinitePointOrOrigin(point);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields of this class hold no object references, so a remap pass needs only the base's.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
        {
            // The element node ("data", after the vector, its "Array" and "size") alone carries the
            // point flag; the vector's other nodes must not inherit it.
            const size_t vectorNode = transfer.GetTree()->NodeCount();
            transfer.Transfer(m_Points, "m_Points");
            TypeTree& tree = *transfer.GetTree();
            // The node count taken before the transfer is the index the vector node receives. With
            // 10 nodes present, the vector is 10, its "Array" 11, "size" 12 and the element 13. A
            // change to how vectors are laid out in the tree must change this offset too.
            tree.GetNode(TypeTreeIterator(&tree, vectorNode + 3)).m_MetaFlag |= kEdgePointNodeMetaFlag;
        }
        else
            transfer.Transfer(m_Points, "m_Points");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(EdgeCollider2D)

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    // Growing the array may move its storage before the copy below, so `points` must not point
    // into m_Points.
    m_Points.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Points[i] = FinitePointOrOrigin(points[i]);
    RecreateShapes(nullptr);
    return true;
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    if (std::fabs(m_EdgeRadius - radius) <= kEdgeRadiusTolerance)
        return;
    // NaN fails both tests and is stored as 0, as a negative radius is.
    m_EdgeRadius = radius >= 0.0f ? std::min(radius, kMaxEdgeRadius) : 0.0f;
    // Without fixtures the radius is just stored; CreateShapes picks it up later.
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

void EdgeCollider2D::SetPolygonPath(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    // Later paths are ignored, even when the first is too short. The line stays open, so a square
    // of four points gives three segments, without the one from last to first.
    const Polygon2D::Path& path = polygon.GetPath(0);
    if (path.size() >= 2)
        SetPoints(path.data(), path.size());
}

// Returns true exactly when one chain was appended to `shapes`. An inactive GameObject or a
// missing pool returns false without touching the error state; too few points, before or after
// welding, sets it.
bool EdgeCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const size_t count = m_Points.size();
    if (count < 2)
    {
        SetErrorState(kCollider2DErrorNothingUsable);
        return false;
    }
    solver2d::SmallBlockPool* pool = GetShapePool();
    if (pool == nullptr)
        return false;

    solver2d::b2Vec2 stackScratch[kEdgeStackScratchPoints];
    solver2d::b2Vec2* taken = stackScratch;
    if (count > kEdgeStackScratchPoints)
        taken = static_cast<solver2d::b2Vec2*>(
            AllocateMemory(count * sizeof(solver2d::b2Vec2), alignof(solver2d::b2Vec2), kMemTempAlloc));

    int32_t takenCount = 0;
    for (const Vector2f& point : m_Points)
    {
        // The offset is added before the matrix, so it is scaled and rotated along with the point.
        const float x = point.x + m_Offset.x;
        const float y = point.y + m_Offset.y;
        const solver2d::b2Vec2 q = {m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3),
            m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)};
        if (takenCount > 0)
        {
            const float dx = q.x - taken[takenCount - 1].x;
            const float dy = q.y - taken[takenCount - 1].y;
            // The distance is measured to the last point kept, so short steps add up: at x = 0,
            // 0.004, 0.008 the second is dropped (0.000016) and the third kept (0.000064). The
            // negated test also drops a point whose distance is NaN. Only the predecessor counts,
            // so a line may return to its start.
            if (!(dx * dx + dy * dy > kWeldDistanceSquared))
                continue;
        }
        taken[takenCount++] = q;
    }

    bool built = false;
    // Welding happens after mapping, so scale matters: the default line of length 1 under a scale
    // of 0.005 maps to points 0.005 apart, and only one survives.
    if (takenCount < 2)
        SetErrorState(kCollider2DErrorNothingUsable);
    else
    {
        // The chain is built in place in pool memory, so it must go back to the pool and never
        // through plain delete.
        auto* chain = new (pool->Allocate(int32_t(sizeof(solver2d::b2ChainShape)))) solver2d::b2ChainShape();
        chain->m_radius = m_EdgeRadius + solver2d::b2DefaultContactOffset;
        chain->CreateChain(taken, takenCount);
        shapes.push_back(chain);
        built = true;
    }
    // No path returns between the allocation and this point, so the temporary block is released
    // whether or not a chain was built.
    if (taken != stackScratch)
        FreeMemory(taken, kMemTempAlloc);
    return built;
}
