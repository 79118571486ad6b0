/*
 * Builds the solver polygons of a box from its offset, size and edge radius. The setters and the
 * polygon fit store a new value and ask for a rebuild through RecreateShapes; CreateShapes reads
 * the stored fields, takes either the plain rectangle or the tiled ones as paths, maps each
 * through the matrix and adds one polygon per usable piece. Reset, PostReset and loading assign
 * the fields directly. Changes of the sprite's tiling come in as a message, through the static
 * handler that InitializeClass registers.
 */
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Colliders/ConvexPieceValidation.h"
#include "Runtime/2D/Physics/Colliders/SpriteTilingPropertyTransfer.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Sprites/SpriteBoxOutlineTiling.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(BoxCollider2D, 61)

namespace
{
constexpr float kBoxSizeTolerance = 0.00001f;
constexpr float kBoxEdgeRadiusTolerance = 0.000001f;
// The tiling layout's tolerance and the welding distance (squared) of a tiled rectangle's corners.
constexpr float kBoxTilingTolerance = 0.0025f;
// The square of kBoxTilingTolerance (0.0025 * 0.0025), so a change to one calls for a change to
// the other.
constexpr float kBoxWeldDistanceSquared = 0.00000625f;
constexpr uint32_t kBoxTilingPropertyMetaFlags = 0x800011;
constexpr uint32_t kBoxAutoTilingMetaFlags = 0x800000;
constexpr uint32_t kBoxVectorNodeMetaFlag = 0x200000;

float BoxSizeInRange(float value)
{
    // NaN fails the comparison and is raised too.
    return value >= BoxCollider2D::kMinSize ? std::min(value, BoxCollider2D::kMaxSize) : BoxCollider2D::kMinSize;
}

bool IsFiniteBoxVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float BoxDistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(1.0f, 1.0f)
{
}

BoxCollider2D::~BoxCollider2D() = default;

void BoxCollider2D::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnSpriteTilingPropertyChangeMessage,
        &HandleSpriteTilingPropertyChange, g_OnSpriteTilingPropertyChangeMessage.m_ParameterType);
}

void BoxCollider2D::HandleSpriteTilingPropertyChange(Object* receiver, int32_t, MessageData* data)
{
    // A message without data is passed on as a null property. The cast below relies on the handler
    // being registered for this class's own type record.
    const SpriteTilingProperty* property = data != nullptr ? data->GetValue<const SpriteTilingProperty*>() : nullptr;
    static_cast<BoxCollider2D*>(receiver)->OnTilingPropertyChange(property);
}

void BoxCollider2D::Reset()
{
    ResetBase();
    ClearAutoTiling();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::PostReset()
{
    Super::PostReset();
    UpdateFromRenderer(*this);
    AABB bounds;
    if (!GetRendererBounds(*this, bounds))
        return;
    // Extents are half sizes, hence the doubling: extents (1.5, 0.5) give a size of (3, 1).
    // Without bounds, offset and size stay as they were.
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component replaces both: (infinity, 3) becomes (1, 1), whereas SetSize would turn it
    // into (1000000, 3).
    if (!IsFiniteBoxVector(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(BoxSizeInRange(m_Size.x), BoxSizeInRange(m_Size.y));
    // Tested before the clamp because std::clamp hands NaN back unchanged. Infinity becomes 0
    // here, but the maximum in SetEdgeRadius.
    if (!std::isfinite(m_EdgeRadius))
        m_EdgeRadius = 0.0f;
    else
        m_EdgeRadius = std::clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference remapping pass stops at the base class's fields. For the other transfers the
    // order of the calls below is the stored layout, so fields can't be swapped freely.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(kSerializedVersion);
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kBoxTilingPropertyMetaFlags);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", kBoxAutoTilingMetaFlags);
        transfer.Align();
        TransferWithNodeFlag(transfer, m_Size, "m_Size", kBoxVectorNodeMetaFlag);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Runs after the base has transferred its own offset, so the old field has the last
            // word. The local starts from the current offset, which therefore stands if the
            // transfer writes nothing.
            if (transfer.IsVersionAtMost(1))
            {
                Vector2f center = m_Offset;
                transfer.Transfer(center, "m_Center");
                SetLoadedOffset(center);
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BoxCollider2D)

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // Both sides are squared, which saves a root. A NaN component makes the comparison false, so
    // it goes on to be raised to the minimum instead of being ignored.
    if (BoxDistanceSquared(size, m_Size) <= kBoxSizeTolerance * kBoxSizeTolerance)
        return;
    m_Size = Vector2f(BoxSizeInRange(size.x), BoxSizeInRange(size.y));
    RecreateShapes(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    if (std::fabs(m_EdgeRadius - radius) <= kBoxEdgeRadiusTolerance)
        return;
    // NaN fails both tests and is stored as 0, as a negative radius is.
    m_EdgeRadius = radius >= 0.0f ? std::min(radius, kMaxEdgeRadius) : 0.0f;
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

void BoxCollider2D::SetPolygonPath(const Polygon2D& polygon)
{
    bool any = false;
    Vector2f low(0.0f, 0.0f);
    Vector2f high(0.0f, 0.0f);
    for (size_t p = 0; p < polygon.GetPathCount(); ++p)
        for (const Vector2f& point : polygon.GetPath(p))
        {
            if (!any)
            {
                // The first point seeds both corners; starting from (0, 0) would stretch the box
                // to the origin for a polygon that lies away from it.
                low = high = point;
                any = true;
                continue;
            }
            low = Vector2f(std::min(low.x, point.x), std::min(low.y, point.y));
            high = Vector2f(std::max(high.x, point.x), std::max(high.y, point.y));
        }
    // A polygon without a point has no box to fit: the collider stays as it is.
    if (!any)
        return;
    // Points (0, 0), (4, 0) and (4, 2) give offset (2, 1) and size (4, 2). A single point gives
    // size 0, which is raised to kMinSize on both axes.
    SetOffset(Vector2f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f));
    const Vector2f size(high.x - low.x, high.y - low.y);
    if (BoxDistanceSquared(size, m_Size) > kBoxSizeTolerance * kBoxSizeTolerance)
    {
        m_Size = Vector2f(BoxSizeInRange(size.x), BoxSizeInRange(size.y));
        RecreateShapes(nullptr);
    }
}

bool BoxCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    solver2d::SmallBlockPool* pool = GetShapePoolIfActive();
    // No pool means there is nothing to build into; this returns false without setting an error
    // state, unlike the empty result at the end.
    if (pool == nullptr)
        return false;

    const Vector2f half(m_Size.x * 0.5f, m_Size.y * 0.5f);
    const Vector2f c0(m_Offset.x - half.x, m_Offset.y - half.y);
    const Vector2f c2(m_Offset.x + half.x, m_Offset.y + half.y);
    Polygon2D paths(kMemTempAlloc);
    if (IsTilingActive())
    {
        JobFence fence;
        SpriteTiling::ScheduleBoxOutline(fence, m_SpriteTilingProperty, Vector4f(c0.x, c0.y, c2.x, c2.y), paths,
            kBoxTilingTolerance);
        // The job fills the local paths, so it has to finish before the loop below reads them and
        // before they go out of scope.
        SyncFence(fence);
    }
    else
    {
        // Counter-clockwise from the lower left corner: size (2, 1) at offset (0, 0) gives (-1,
        // -0.5), (1, -0.5), (1, 0.5), (-1, 0.5).
        const Vector2f box[4] = {c0, Vector2f(c2.x, c0.y), c2, Vector2f(c0.x, c2.y)};
        paths.SetOnePath(box, 4);
    }

    // Even a box with edge radius 0 gets the solver's default contact offset as its polygon
    // radius.
    const float radius = m_EdgeRadius + solver2d::b2DefaultContactOffset;
    for (size_t p = 0; p < paths.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = paths.GetPath(p);
        // The mapping reads exactly four corners, so a shorter path would be read past its end.
        if (path.size() < 4)
            continue;
        Vector2f mapped[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector2f& q = path[size_t(i)];
            mapped[i] = Vector2f(m.Get(0, 0) * q.x + m.Get(0, 1) * q.y + m.Get(0, 3),
                m.Get(1, 0) * q.x + m.Get(1, 1) * q.y + m.Get(1, 3));
        }
        // Tested after the mapping, since the matrix can flatten a good rectangle, and before the
        // allocation, so a rejected piece takes no pool block.
        if (!ValidateConvexPiece(mapped, 4, kBoxWeldDistanceSquared))
            continue;
        solver2d::b2Vec2 points[4];
        for (int32_t i = 0; i < 4; ++i)
            points[i] = {mapped[i].x, mapped[i].y};
        // Constructed in place in a pool block, so it must not be released with delete.
        auto* shape = new (pool->Allocate(int32_t(sizeof(solver2d::b2PolygonShape)))) solver2d::b2PolygonShape();
        shape->Set(points, 4);
        shape->m_radius = radius;
        shapes.push_back(shape);
    }
    // Rejected pieces are dropped silently as long as the list holds a shape; only an empty list
    // counts as a failure.
    if (shapes.empty())
    {
        SetErrorState(kCollider2DErrorNothingUsable);
        return false;
    }
    return true;
}
