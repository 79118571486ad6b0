/*
 * Merges the outlines of contributing colliders into one set of paths and turns those into solver
 * shapes. Contributors hand in geometry through AddColliderPaths or AddColliderShapes, and each
 * one's region is kept apart in m_ColliderPaths, so that one can be replaced or removed without
 * the others. Such a change sets m_PathsDirty; the next BuildCompositeShapes then unions the
 * entries into m_CompositePaths, moves them by the offset and builds closed chains or convex
 * pieces. While the flag is clear, the stored paths are reused. In kOnRequest mode RecreateShapes
 * does nothing, so changes wait for GenerateGeometry.
 */
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "Runtime/2D/Physics/Colliders/ColliderPathScratch.h"
#include "Runtime/2D/Physics/Colliders/Polygon2DTransfer.h"
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CompositeCollider2D, 66)

namespace
{
constexpr uint32_t kCompositeFieldMetaFlags = 0x800000;
constexpr float kCompositeSettingTolerance = 1e-6f;
constexpr float kCompositeOffsetTolerance = 0.00001f;

struct CompositeColliderReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Collider2D>";
};
using CompositeColliderReference = StoredReference<CompositeColliderReferenceNames>;

// The union library refuses integers beyond its range (it would throw): such stored or contributed
// paths are left out of a union.
bool IsUnitablePath(const IntPath2D& path)
{
    // Both limits are inclusive, and one point outside rejects the whole path, since dropping just
    // that point would change the outline.
    for (const ClipperLib::IntPoint& point : path)
        if (point.X > ClipperLib::hiRange || point.X < -ClipperLib::hiRange || point.Y > ClipperLib::hiRange ||
            point.Y < -ClipperLib::hiRange)
            return false;
    return true;
}

float CompositeDistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Zero and negative distances are raised to the floor too. Only the returned value is floored;
// m_VertexDistance keeps what was set.
float CompositeBuildDistance(float vertexDistance)
{
    // NaN fails the comparison and takes the floor.
    return vertexDistance > CompositeCollider2D::kMinimumBuildDistance ? vertexDistance
                                                                        : CompositeCollider2D::kMinimumBuildDistance;
}
} // namespace

template<>
struct SerializeTraits<ClipperLib::IntPoint>
{
    static const char* GetTypeString() { return "IntPoint"; }
    template<class TransferFunction>
    static void Transfer(ClipperLib::IntPoint& data, TransferFunction& transfer)
    {
        // The library's integer type can be a different type from int64_t of the same width, so
        // the values pass through locals that match what the transfer expects by reference.
        int64_t x = data.X;
        int64_t y = data.Y;
        transfer.Transfer(x, "X");
        transfer.Transfer(y, "Y");
        data.X = x;
        data.Y = y;
    }
};
// Two 64-bit integers of 8 bytes each.
template<>
inline constexpr size_t kTransferMinimumBytes<ClipperLib::IntPoint> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<ClipperLib::IntPoint> = false;

template<>
struct SerializeTraits<CompositeSubCollider2D>
{
    static const char* GetTypeString() { return "SubCollider"; }
    template<class TransferFunction>
    static void Transfer(CompositeSubCollider2D& data, TransferFunction& transfer)
    {
        // The entry keeps a bare instance ID. Wrapping it for the transfer makes it travel as an
        // object reference, and the ID is read back because the transfer may have changed it.
        CompositeColliderReference collider;
        collider.m_InstanceID = data.m_Collider;
        transfer.Transfer(collider, "m_Collider");
        data.m_Collider = collider.m_InstanceID;
        transfer.Transfer(data.m_ColliderPaths, "m_ColliderPaths");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<CompositeSubCollider2D> = 16;

CompositeCollider2D::CompositeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_ColliderPaths(label), m_CompositePaths(label)
{
}

CompositeCollider2D::~CompositeCollider2D() = default;

void CompositeCollider2D::Reset()
{
    ResetBase();
    m_CompositePaths.SetPathCount(0);
    m_GeometryType = kOutlineChains;
    m_GenerationType = kAutomatic;
    m_VertexDistance = kDefaultVertexDistance;
    m_EdgeRadius = 0.0f;
}

void CompositeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The unsigned cast catches negative values as well: -1 becomes 4294967295, which is above 1.
    if (uint32_t(m_GeometryType) > 1u)
        m_GeometryType = kOutlineChains;
    if (uint32_t(m_GenerationType) > 1u)
        m_GenerationType = kAutomatic;
    // NaN is tested first because clamp would let it through. Infinity is clamped to the maximum
    // here, whereas an infinite edge radius below falls back to 0.
    m_VertexDistance = std::isnan(m_VertexDistance)
        ? kDefaultVertexDistance
        : std::clamp(m_VertexDistance, kDefaultVertexDistance, kMaxVertexDistance);
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? std::clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius) : 0.0f;
    m_CompositePaths.RemoveNonFinitePoints();
}

template<class TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Remapping needs only the references, so this branch visits the collider IDs and skips
        // the settings and the path points, which hold none.
        for (SubCollider& entry : m_ColliderPaths)
        {
            CompositeColliderReference collider;
            collider.m_InstanceID = entry.m_Collider;
            transfer.Transfer(collider, "m_Collider", kCompositeFieldMetaFlags);
            entry.m_Collider = collider.m_InstanceID;
        }
    }
    else
    {
        transfer.Transfer(m_GeometryType, "m_GeometryType", kCompositeFieldMetaFlags);
        transfer.Transfer(m_GenerationType, "m_GenerationType", kCompositeFieldMetaFlags);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius", kCompositeFieldMetaFlags);
        transfer.Transfer(m_ColliderPaths, "m_ColliderPaths", kCompositeFieldMetaFlags);
        transfer.Transfer(m_CompositePaths, "m_CompositePaths", kCompositeFieldMetaFlags);
        transfer.Transfer(m_VertexDistance, "m_VertexDistance", kCompositeFieldMetaFlags);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CompositeCollider2D)

void CompositeCollider2D::BroadcastToContributors(const MessageDescriptor& message)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // One rebuild after every contributor answered, instead of one per answer.
    MessageData data = MessageData::Make(message.m_ParameterType, static_cast<Object*>(this));
    // While the flag is set, AnnounceChange still marks the union as stale but does not recreate
    // the shapes. The rebuild is left to whatever runs after the broadcast.
    m_RegenerationSuppressed = true;
    transform->BroadcastMessageToChildren(message, data);
    m_RegenerationSuppressed = false;
}

// Walks the hierarchy depth first and lists the colliders that take part in this composite. An
// inactive object ends its branch, as everything below it is inactive in the hierarchy too.
void CompositeCollider2D::GatherSubColliders(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    const TypeRecord& compositeType = *GetClassTypeRecord();
    // Another composite on a child object ends the walk there, so colliders at or below it are not
    // listed here. On this composite's own object the lookup can find this component, which must
    // not stop the walk.
    if (Object* other = FindComponentOfType(*gameObject, compositeType); other != nullptr && other != this)
        return;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        // A composite is itself a Collider2D and has to be excluded by name.
        if (component == nullptr || !component->IsDerivedFrom(*Collider2D::GetClassTypeRecord()) ||
            component->IsDerivedFrom(compositeType))
            continue;
        const auto* collider = static_cast<const Collider2D*>(component);
        if (!collider->GetEnabled() || collider->GetCompositeCapability() == 0 || !collider->GetUsedByComposite())
            continue;
        // Only the ID is recorded. The entry has no paths until the collider answers the
        // broadcast, when FindOrAddSubCollider finds it by this ID and fills it.
        SubCollider* entry = m_ColliderPaths.emplace_back();
        entry->m_Collider = collider->GetInstanceID();
    }
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            GatherSubColliders(*child);
}

void CompositeCollider2D::ApplyLoadedState(int32_t mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        if ((mode & 0x4) != 0)
        {
            // Gathering comes before the broadcast, so answers fill the listed entries in
            // hierarchy order instead of appending new ones in the order they arrive.
            if (Transform* transform = gameObject->GetTransform())
                GatherSubColliders(*transform);
            BroadcastToContributors(g_OnCompositeColliderAddedMessage);
        }
        else if (mode == 0)
        {
            BroadcastToContributors(g_OnCompositeColliderAddedMessage);
        }
    }
    // Other modes do not mark the stored union as stale here, though a contributor that answers
    // with its paths still does so through AnnounceChange.
    if (mode == 0 || (mode & 0x10) != 0)
        m_PathsDirty = true;
    Super::ApplyLoadedState(mode);
}

void CompositeCollider2D::Deactivate(int32_t deactivationMode)
{
    // The message goes out before the list is cleared, so a contributor that answers with
    // RemoveColliderPaths still finds its entry. Rebuilds are suppressed meanwhile. Mode 2 sends
    // no message but clears the list all the same.
    if (deactivationMode != 2)
        BroadcastToContributors(g_OnCompositeColliderRemovedMessage);
    m_ColliderPaths.clear();
    m_ColliderPaths.shrink_to_fit();
    Super::Deactivate(deactivationMode);
}

void CompositeCollider2D::RecreateShapes(const Rigidbody2D* excluded)
{
    // The setters and AnnounceChange end here in kOnRequest mode: they have set their values and
    // flags, but the existing shapes stay until GenerateGeometry.
    if (m_GenerationType == kOnRequest)
        return;
    Super::RecreateShapes(excluded);
}

void CompositeCollider2D::SetOffset(const Vector2f& offset)
{
    if (CompositeDistanceSquared(offset, m_Offset) <= kCompositeOffsetTolerance * kCompositeOffsetTolerance)
        return;
    // BuildCompositeShapes adds the offset into the points of m_CompositePaths, so a new offset
    // needs a new union; shifting the old points again would add both offsets.
    m_PathsDirty = true;
    Super::SetOffset(offset);
}

void CompositeCollider2D::SetGeometryType(int32_t type)
{
    if (type == m_GeometryType)
        return;
    m_GeometryType = type;
    m_PathsDirty = true;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetGenerationType(int32_t type)
{
    // Switching the mode rebuilds nothing. A change held back under kOnRequest stays marked in
    // m_PathsDirty until the next rebuild.
    m_GenerationType = type;
}

void CompositeCollider2D::SetVertexDistance(float distance)
{
    // Only the shapes read it, so the union stays valid.
    if (!(std::fabs(distance - m_VertexDistance) > kCompositeSettingTolerance))
        return;
    // Stored as given; the floor is applied by CompositeBuildDistance when shapes are built. A NaN
    // never gets here, because the negated comparison above returns for it.
    m_VertexDistance = distance;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    if (!(std::fabs(radius - m_EdgeRadius) > kCompositeSettingTolerance))
        return;
    m_EdgeRadius = std::clamp(radius, 0.0f, kMaxEdgeRadius);
    m_PathsDirty = true;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::GenerateGeometry()
{
    // An explicit request in this mode always redoes the union. In automatic mode the flag is left
    // as it is, so a clean union is only turned into shapes again.
    if (m_GenerationType == kOnRequest)
        m_PathsDirty = true;
    // The base version is named explicitly because this class's override returns at once in
    // kOnRequest mode.
    Collider2D::RecreateShapes(nullptr);
}

size_t CompositeCollider2D::GetPointCount() const
{
    size_t count = 0;
    for (size_t p = 0; p < m_CompositePaths.GetPathCount(); ++p)
        count += m_CompositePaths.GetPath(p).size();
    return count;
}

size_t CompositeCollider2D::GetPathPointCount(int32_t index) const
{
    // A bad index gives 0, the same as an empty path. The negative test must come first, as the
    // cast would turn -1 into a huge value.
    if (index < 0 || size_t(index) >= m_CompositePaths.GetPathCount())
        return 0;
    return m_CompositePaths.GetPath(size_t(index)).size();
}

size_t CompositeCollider2D::GetPath(int32_t index, Vector2f* buffer, size_t capacity) const
{
    if (index < 0 || size_t(index) >= m_CompositePaths.GetPathCount() || buffer == nullptr)
        return 0;
    const Polygon2D::Path& path = m_CompositePaths.GetPath(size_t(index));
    // A short buffer gets the leading points and no error: a path of 5 points with capacity 3
    // copies 3 and returns 3. GetPathPointCount gives the full size beforehand.
    const size_t count = std::min(capacity, path.size());
    std::copy(path.begin(), path.begin() + count, buffer);
    return count;
}

CompositeCollider2D::SubCollider* CompositeCollider2D::FindSubCollider(const Collider2D* collider)
{
    // A null collider is looked up as ID 0, so it matches only an entry whose reference is 0.
    const int32_t id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (SubCollider& entry : m_ColliderPaths)
        if (entry.m_Collider == id)
            return &entry;
    return nullptr;
}

// Returns the collider's entry emptied, so a contributor that answers again replaces its region
// instead of adding to it. The reference points into m_ColliderPaths and holds only until that
// list grows or shrinks.
CompositeCollider2D::SubCollider& CompositeCollider2D::FindOrAddSubCollider(const Collider2D& collider)
{
    SubCollider* entry = FindSubCollider(&collider);
    if (entry == nullptr)
    {
        entry = m_ColliderPaths.emplace_back();
        entry->m_Collider = collider.GetInstanceID();
    }
    entry->m_ColliderPaths.clear();
    return *entry;
}

void CompositeCollider2D::AnnounceChange()
{
    m_PathsDirty = true;
    if (!m_RegenerationSuppressed)
        RecreateShapes(nullptr);
}

void CompositeCollider2D::AddColliderPaths(const Collider2D& collider, const IntPaths2D& paths)
{
    SubCollider& entry = FindOrAddSubCollider(collider);
    // Without any path the entry stays listed but empty and adds nothing to the union.
    if (paths.size() > 1)
    {
        // Paths of one collider overlap as its own region does: an overlap is a hole.
        ClipperLib::Clipper clipper(0);
        for (const IntPath2D& path : paths)
            if (path.size() >= 3 && IsUnitablePath(path))
                clipper.AddPath(path, ClipperLib::ptSubject, true);
        // Even-odd filling ignores the winding direction: for a square inside a larger one, a
        // point in the inner square is enclosed twice and becomes a hole, whichever way the two
        // run.
        clipper.Execute(ClipperLib::ctUnion, entry.m_ColliderPaths, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    }
    else if (paths.size() == 1)
    {
        // A single path is stored unchecked. BuildCompositeShapes applies IsUnitablePath before
        // using it, so the range rule still holds there.
        entry.m_ColliderPaths = paths;
    }
    AnnounceChange();
}

void CompositeCollider2D::AddColliderShapes(const Collider2D& collider, const Collider2DShapeList& shapes)
{
    SubCollider& entry = FindOrAddSubCollider(collider);
    ClipperLib::Clipper clipper(0);
    IntPath2D path;
    for (const solver2d::b2Shape* shape : shapes)
    {
        // Only polygons have an outline to union; other shape types are skipped and add nothing to
        // the composite.
        if (shape == nullptr || shape->m_type != solver2d::kShapePolygon)
            continue;
        const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(*shape);
        path.clear();
        bool usable = true;
        for (int32_t i = 0; i < polygon.m_pointCount && usable; ++i)
        {
            const float x = polygon.m_points[i].x;
            const float y = polygon.m_points[i].y;
            // The range is tested on the float, before the conversion to an integer. NaN fails the
            // test too, and one bad vertex drops the whole polygon.
            usable = std::fabs(x) <= kIntPathMaxCoordinate && std::fabs(y) <= kIntPathMaxCoordinate;
            if (usable)
                path.emplace_back(FloatToIntPathCoordinate(x), FloatToIntPathCoordinate(y));
        }
        if (usable)
            clipper.AddPath(path, ClipperLib::ptSubject, true);
    }
    // Non-zero filling keeps overlaps solid. The polygons of one collider may overlap, and
    // even-odd filling would cut a hole wherever two of them do.
    clipper.Execute(ClipperLib::ctUnion, entry.m_ColliderPaths, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    AnnounceChange();
}

void CompositeCollider2D::RemoveColliderPaths(const Collider2D& collider)
{
    SubCollider* entry = FindSubCollider(&collider);
    if (entry == nullptr)
        return;
    const size_t index = size_t(entry - m_ColliderPaths.begin());
    // Later entries move down one place instead of the last one filling the gap, which keeps the
    // contributors in order.
    for (size_t i = index + 1; i < m_ColliderPaths.size(); ++i)
        m_ColliderPaths[i - 1] = std::move(m_ColliderPaths[i]);
    m_ColliderPaths.pop_back();
    AnnounceChange();
}

bool CompositeCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    return BuildCompositeShapes(shapes, colliderToBody);
}

// Refreshes m_CompositePaths if they are stale, then builds shapes of the chosen geometry type.
// With a clear flag the contributors are not read at all, so stored paths alone are enough to make
// shapes.
bool CompositeCollider2D::BuildCompositeShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    const float distance = CompositeBuildDistance(m_VertexDistance);
    if (m_PathsDirty)
    {
        m_CompositePaths.SetPathCount(0);
        if (!m_ColliderPaths.empty())
        {
            ClipperLib::Clipper clipper(0);
            for (const SubCollider& entry : m_ColliderPaths)
                for (const IntPath2D& path : entry.m_ColliderPaths)
                    if (IsUnitablePath(path))
                        clipper.AddPath(path, ClipperLib::ptClip, true);
            // Every path was added as a clip path and none as a subject. A union takes both kinds,
            // and the non-zero rule is given for each.
            IntPaths2D solution;
            clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            // Cleared before the empty test, so an empty result also counts as up to date and is
            // not computed again until something changes.
            m_PathsDirty = false;
            if (solution.empty())
                return false;
            // Only the offset goes through the matrix; the union's points are then shifted by the
            // result, not rotated or scaled. With a quarter turn counterclockwise, a translation
            // of (2, 0) and offset (1, 0), the shift is (2, 1).
            const Vector2f origin(m.Get(0, 0) * m_Offset.x + m.Get(0, 1) * m_Offset.y + m.Get(0, 3),
                m.Get(1, 0) * m_Offset.x + m.Get(1, 1) * m_Offset.y + m.Get(1, 3));
            ConvertIntPathsToPaths(solution, m_CompositePaths, kIntPathInverseScale);
            for (size_t p = 0; p < m_CompositePaths.GetPathCount(); ++p)
                for (Vector2f& point : m_CompositePaths.GetPath(p))
                    point = Vector2f(point.x + origin.x, point.y + origin.y);
        }
    }
    if (m_GeometryType == kOutlineChains)
        return BuildOutlineChains(shapes);
    if (m_GeometryType == kConvexPolygons)
    {
        // The points already contain the offset and the body transform, so the decomposition gets
        // an identity matrix and a zero offset. Passing m again would apply them twice.
        Matrix4x4f identity;
        identity.SetIdentity();
        int32_t ignored = 0;
        return DecomposePolygonPaths2D(shapes, m_CompositePaths, identity, Vector2f(0.0f, 0.0f), ignored, distance);
    }
    return false;
}

// Makes one closed chain for each path that keeps at least three points after welding. Paths that
// fail are skipped one by one, and the result is true if at least one chain was added.
bool CompositeCollider2D::BuildOutlineChains(Collider2DShapeList& shapes)
{
    solver2d::SmallBlockPool* pool = GetShapePool();
    if (pool == nullptr)
        return false;
    // Squared after the floor: a negative distance squared would weld everything away.
    const float distance = CompositeBuildDistance(m_VertexDistance);
    const float threshold = distance * distance;
    const float radius = m_EdgeRadius + solver2d::b2DefaultContactOffset;
    const size_t before = shapes.size();
    for (size_t p = 0; p < m_CompositePaths.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = m_CompositePaths.GetPath(p);
        if (path.size() <= 2)
            continue;
        // Welding never adds points, so room for the whole path is enough.
        ColliderPathScratch<solver2d::b2Vec2> scratch(path.size());
        solver2d::b2Vec2* kept = scratch.Points();
        size_t count = 0;
        kept[count++] = {path[0].x, path[0].y};
        // Each point is measured from the last kept point, not from its neighbour, so a run of
        // tiny steps still leaves points. At distance 0.5 the threshold is 0.25: from x = 0, a
        // point at 0.3 (0.09) is dropped and one at 0.6 (0.36) is kept.
        for (size_t i = 1; i < path.size(); ++i)
            if (CompositeDistanceSquared(path[i], Vector2f(kept[count - 1].x, kept[count - 1].y)) > threshold)
                kept[count++] = {path[i].x, path[i].y};
        if (count <= 2)
            continue;
        // The loop above never compares the end with the start. Since the chain is closed,
        // trailing points too near the first would leave a tiny closing edge, so they are removed
        // from the end.
        while (count >= 3 && !(CompositeDistanceSquared(Vector2f(kept[count - 1].x, kept[count - 1].y),
                                  Vector2f(kept[0].x, kept[0].y)) > threshold))
            --count;
        if (count < 3)
            continue;
        // A stored path may hold what no contributor gives: points beyond 1,000,000 units (or not
        // finite) make no chain, as they make no polygon piece.
        bool usable = true;
        // NaN and infinity fail this comparison, so a single such point rejects the path.
        for (size_t i = 0; i < count && usable; ++i)
            usable = kept[i].x * kept[i].x + kept[i].y * kept[i].y <= kPolygonPathMaxDistanceSquared;
        if (!usable)
            continue;
        // The chain is built in place in a block from the shape pool and handed to the caller
        // through the list, so it must go back to that pool and not to plain delete.
        auto* chain = new (pool->Allocate(int32_t(sizeof(solver2d::b2ChainShape)))) solver2d::b2ChainShape();
        chain->m_radius = radius;
        chain->CreateClosedChain(kept, int32_t(count));
        shapes.push_back(chain);
    }
    return shapes.size() > before;
}
