/*
 * Builds one solver capsule from the midpoints of the four sides of a rectangle. CreateShapes maps
 * these midpoints through the matrix and measures width and height between the results, so the
 * radius and the two centres come from the transformed lengths and not from m_Size. SetSize and
 * SetDirection store their value and ask for a rebuild through RecreateShapes, while Reset,
 * PostReset and loading assign the fields directly.
 */
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CapsuleCollider2D, 70)

namespace
{
constexpr float kCapsuleSizeTolerance = 0.00001f;
constexpr float kCapsuleAxisEpsilon = 1.1920929e-7f;
// The gap left between the centres of a capsule whose rounded ends would overlap.
constexpr float kCapsuleCentreGap = 0.0001f;
constexpr uint32_t kCapsuleVectorNodeMetaFlag = 0x200000;

float CapsuleSizeInRange(float value)
{
    // NaN fails the comparison and is raised too.
    return value >= CapsuleCollider2D::kMinSize ? value : CapsuleCollider2D::kMinSize;
}

// Maps a point of the collider's plane with z taken as 0: the upper left 2x2 part, then the
// translation in column 3.
solver2d::b2Vec2 MapCapsulePoint(const Matrix4x4f& m, float x, float y)
{
    return {m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)};
}

// The axis from `from` to `to`, normalised unless it is too short; its length counts as 0 then.
solver2d::b2Vec2 CapsuleAxis(const solver2d::b2Vec2& from, const solver2d::b2Vec2& to, float& length)
{
    solver2d::b2Vec2 axis = {to.x - from.x, to.y - from.y};
    length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // Dividing by a length this close to 0 could give huge or NaN components, so the raw
    // difference is returned instead.
    if (length < kCapsuleAxisEpsilon)
    {
        length = 0.0f;
        return axis;
    }
    return {axis.x / length, axis.y / length};
}
} // namespace

CapsuleCollider2D::CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(0.5f, 1.0f)
{
}

CapsuleCollider2D::~CapsuleCollider2D() = default;

void CapsuleCollider2D::Reset()
{
    ResetBase();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kVertical;
}

void CapsuleCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (!GetRendererBoundsToFit(bounds))
        return;
    // Extents are half sizes, so they are doubled for m_Size. When there are no bounds to fit,
    // both fields stay as they were.
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
}

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(CapsuleSizeInRange(m_Size.x), CapsuleSizeInRange(m_Size.y));
    // SetDirection and loading can leave any integer here, and CreateShapes builds horizontally
    // for all but 0. A stored 7 therefore turns vertical at this point.
    if (m_Direction != kVertical && m_Direction != kHorizontal)
        m_Direction = kVertical;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference remapping pass needs only the base class's fields.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        TransferWithNodeFlag(transfer, m_Size, "m_Size", kCapsuleVectorNodeMetaFlag);
        transfer.Transfer(m_Direction, "m_Direction");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CapsuleCollider2D)

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x;
    const float dy = size.y - m_Size.y;
    // Squared on both sides to avoid a root. NaN makes the test false, so such a size goes on to
    // be raised to the minimum.
    if (dx * dx + dy * dy <= kCapsuleSizeTolerance * kCapsuleSizeTolerance)
        return;
    m_Size = Vector2f(CapsuleSizeInRange(size.x), CapsuleSizeInRange(size.y));
    RecreateShapes(nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateShapes(nullptr);
}

bool CapsuleCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    solver2d::SmallBlockPool* pool = GetShapePoolIfActive();
    if (pool == nullptr)
        return false;

    const Vector2f& o = m_Offset;
    const float w = m_Size.x;
    const float h = m_Size.y;
    // Size (1, 2) at offset (0, 0) under a matrix that triples x gives right and left at x = 1.5
    // and -1.5, top and bottom at y = 1 and -1, thus width 3 and height 2.
    const solver2d::b2Vec2 right = MapCapsulePoint(m, o.x + w * 0.5f, o.y);
    const solver2d::b2Vec2 left = MapCapsulePoint(m, o.x - w * 0.5f, o.y);
    const solver2d::b2Vec2 top = MapCapsulePoint(m, o.x, o.y + h * 0.5f);
    const solver2d::b2Vec2 bottom = MapCapsulePoint(m, o.x, o.y - h * 0.5f);
    float width = 0.0f;
    float height = 0.0f;
    const solver2d::b2Vec2 uX = CapsuleAxis(left, right, width);
    const solver2d::b2Vec2 uY = CapsuleAxis(bottom, top, height);

    // The radius is tested before a shape is taken from the pool, so a refused rebuild costs no block.
    const bool vertical = m_Direction == kVertical;
    const float radius = (vertical ? width : height) * 0.5f;
    // Written as a negated comparison so that a NaN radius is refused too. The limit of 0.0025
    // means a capsule needs at least 0.005 across its direction.
    if (!(radius * radius >= kMinRadius * kMinRadius))
    {
        SetErrorState(kCollider2DErrorNothingUsable);
        return false;
    }
    solver2d::b2Vec2 c1;
    solver2d::b2Vec2 c2;
    if (vertical)
    {
        // Each centre moves inwards from its end by the radius: width 1 and height 3 give centres
        // at y = -1 and 1. When width reaches height, the centres would meet or cross, so the
        // inset stops just short of the middle: width 3 and height 2 give 0.99995, leaving centres
        // 0.0001 apart with radius 1.5.
        const float inset = width < height ? radius : (height - kCapsuleCentreGap) * 0.5f;
        c1 = {bottom.x + uY.x * inset, bottom.y + uY.y * inset};
        c2 = {top.x - uY.x * inset, top.y - uY.y * inset};
    }
    else
    {
        // The same rule with the axes exchanged: width 4 and height 2 give radius 1 and centres at
        // x = -1 and 1.
        const float inset = width > height ? radius : (width - kCapsuleCentreGap) * 0.5f;
        c1 = {left.x + uX.x * inset, left.y + uX.y * inset};
        c2 = {right.x - uX.x * inset, right.y - uX.y * inset};
    }

    // Constructed in place in a pool block, so it must not be released with delete.
    auto* shape = new (pool->Allocate(int32_t(sizeof(solver2d::b2CapsuleShape)))) solver2d::b2CapsuleShape();
    shape->Set(c1, c2, radius);
    shapes.push_back(shape);
    return true;
}
