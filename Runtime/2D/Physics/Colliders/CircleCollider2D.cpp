/*
 * Builds one solver circle from the offset and radius. The centre goes through the matrix, but the
 * radius is scaled separately by the Transform's world scale, because a matrix with uneven scale
 * has no single factor for it. Stored and scaled radii pass through the same clamp, so a circle
 * that has a pool to build from needs no error path.
 */
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CircleCollider2D, 58)

namespace
{
constexpr float kCircleRadiusTolerance = 0.000001f;

// [0.0001, 1000000]; NaN becomes the smallest radius.
float ClampCircleRadius(float radius)
{
    // Negated so that NaN, which fails each comparison, lands on the minimum as well.
    if (!(radius > CircleCollider2D::kMinRadius))
        return CircleCollider2D::kMinRadius;
    return std::min(radius, CircleCollider2D::kMaxRadius);
}
} // namespace

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode) {}

CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::Reset()
{
    ResetBase();
    m_Radius = 0.5f;
}

void CircleCollider2D::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (!GetRendererBoundsToFit(bounds))
        return;
    // The larger half extent becomes the radius: extents (2, 1) give 2, which covers the longer
    // side but not the corners of the bounds.
    m_Radius = std::clamp(std::max(bounds.m_Extent.x, bounds.m_Extent.y), kMinRadius, kMaxRadius);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampCircleRadius(m_Radius);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(kSerializedVersion);
        transfer.Transfer(m_Radius, "m_Radius");
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Read after the base's own offset, so the old field wins for data of version 1.
            if (transfer.IsVersionAtMost(1))
            {
                Vector2f center = m_Offset;
                transfer.Transfer(center, "m_Center");
                SetLoadedOffset(center);
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CircleCollider2D)

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(m_Radius - radius) <= kCircleRadiusTolerance)
        return;
    m_Radius = ClampCircleRadius(radius);
    // Without shapes there is nothing to replace; the stored radius is used when they are next
    // created.
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

bool CircleCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& m)
{
    solver2d::SmallBlockPool* pool = GetShapePoolIfActive();
    // Returns false without an error state, since a missing pool says nothing about the circle
    // itself.
    if (pool == nullptr)
        return false;

    const Vector2f& o = m_Offset;
    const solver2d::b2Vec2 centre = {m.Get(0, 0) * o.x + m.Get(0, 1) * o.y + m.Get(0, 3),
        m.Get(1, 0) * o.x + m.Get(1, 1) * o.y + m.Get(1, 3)};
    const Transform* transform = GetGameObjectPtr()->GetTransform();
    // A missing Transform counts as scale 1.
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Magnitudes are compared, so mirroring can't make the radius negative: radius 0.5 under scale
    // (2, -3) gives 1.5. The clamp comes after the scaling, which is what keeps a zero scale from
    // producing an empty circle.
    const float radius = ClampCircleRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));

    // Constructed in place in a pool block, so it must not be released with delete.
    auto* shape = new (pool->Allocate(int32_t(sizeof(solver2d::b2CircleShape)))) solver2d::b2CircleShape();
    shape->m_p = centre;
    shape->m_radius = radius;
    shapes.push_back(shape);
    return true;
}
