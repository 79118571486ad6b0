/*
 * Keeps a sphere's radius and centre and turns them into kit geometry and a world pose under the
 * GameObject's Transform. The stored radius stays as given; scaling and the lower limit are
 * applied in GetScaledRadius each time the geometry is built. Radius changes go through a geometry
 * refresh, while centre changes only move the shape.
 */
#include "Runtime/Physics/Colliders/SphereCollider.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SphereCollider, 135)

namespace
{
// Lower limit for the scaled radius, so a zero radius or zero scale still gives a sphere of
// positive size.
constexpr float kSmallestRadius = 0.00001f;
} // namespace

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

SphereCollider::~SphereCollider() = default;

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f();
}

void SphereCollider::PostReset()
{
    Super::PostReset();
    Vector3f centre, extent;
    bool staticBatched = false;
    if (GetRendererBounds(centre, extent, staticBatched))
    {
        // The largest half-extent becomes the radius, so extents (0.5, 1, 0.25) give 1. The sphere
        // touches the longest sides of the bounds, but the corners may stick out.
        SetRadius(std::fmax(extent.z, std::fmax(extent.y, extent.x)));
        m_Center = centre;
    }
    else
    {
        SetRadius(0.5f);
        m_Center = Vector3f();
    }
    // The centre was written straight to the field above, so an existing shape must be moved here.
    if (m_Shape != nullptr)
        PushActorPose();
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Align();
        transfer.Transfer(m_Radius, "m_Radius");
        TransferWithNodeFlag(transfer, m_Center, "m_Center", 0x200000);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SphereCollider)

void SphereCollider::ApplyLoadedState(int32_t mode)
{
    // Reassigning the radius looks idle but refreshes the geometry of a shape that was built
    // before the new values were read.
    if (m_Shape != nullptr)
        SetRadius(m_Radius);
    if (m_Shape != nullptr)
        PushActorPose();
    Super::ApplyLoadedState(mode);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    RefreshGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    ApplyLocalPose(false);
}

float SphereCollider::GetScaledRadius(const Vector3f& extraScale) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // A sphere cannot be stretched, so the largest absolute axis decides: scale (1, -3, 2) with
    // radius 0.5 gives 1.5.
    const float largest = std::fmax(std::fabs(lossy.z * extraScale.z),
        std::fmax(std::fabs(lossy.y * extraScale.y), std::fabs(lossy.x * extraScale.x)));
    return std::fmax(kSmallestRadius, std::fabs(largest * m_Radius));
}

bool SphereCollider::BuildGeometry(KitGeometry& geometry)
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Checked together with its inputs below: fmax drops a NaN in favour of its other argument,
    // and finite inputs can still overflow when multiplied.
    const float radius = GetScaledRadius();
    // The clamp to the smallest radius would hide a NaN: what is not finite never reaches the kit.
    if (!std::isfinite(m_Radius) || !std::isfinite(lossy.x) || !std::isfinite(lossy.y) || !std::isfinite(lossy.z) ||
        !std::isfinite(radius))
    {
        ReportNonFiniteTransform();
        return false;
    }
    geometry = KitGeometry::Sphere(radius);
    return true;
}

void SphereCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    // The centre is in local space, so TransformPoint applies the scale and rotation to it as well
    // as the position.
    position = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    rotation = transform != nullptr ? transform->GetRotation() : Quaternionf();
}
