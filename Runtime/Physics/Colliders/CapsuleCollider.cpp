/*
 * Turns a radius, a height, an axis and a centre into the size and pose of a kit capsule. The
 * setters store a field and push it to a live shape: radius, height and axis through RebuildShape,
 * the centre through the base class's ApplyLocalPose alone, since it moves the shape without
 * resizing it. RebuildShape takes its numbers from BuildGeometry and so from GetScaledSize; the
 * pose comes from GetShapeWorldPose. Without a live shape the fields simply wait until one is
 * built from them.
 */
#include "Runtime/Physics/Colliders/CapsuleCollider.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CapsuleCollider, 136)

namespace
{
constexpr float kSmallestCapsuleSize = 0.00001f;
constexpr float kHalfRoot2 = 0.70710677f;

// Null for a component without a GameObject; the callers then use unit scale and no rotation.
const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f();
}

void CapsuleCollider::PostReset()
{
    Super::PostReset();
    Vector3f centre, extent;
    bool staticBatched = false;
    const bool fitted = GetRendererBounds(centre, extent, staticBatched);
    // The extent is half the size of the bounds: (0.5, 1, 0.25) gives radius 0.5, the larger of x
    // and z, and height 2.
    SetRadius(fitted ? std::fmax(extent.x, extent.z) : 0.5f);
    const float height = fitted ? extent.y * 2.0f : 1.0f;
    if (height != m_Height)
    {
        m_Height = height;
        RebuildShape(false);
    }
    m_Center = fitted ? centre : Vector3f();
    m_Direction = 1;
    ApplyLocalPose(true);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Align();
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_Center, "m_Center");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CapsuleCollider)

void CapsuleCollider::ApplyLoadedState(int32_t mode)
{
    // A live shape still has the size and pose from before the load; a missing one is left to the
    // base class, which builds it from the new fields.
    if (m_Shape != nullptr)
    {
        RebuildShape(true);
        ApplyLocalPose(true);
    }
    Super::ApplyLoadedState(mode);
}

void CapsuleCollider::SetRadius(float radius)
{
    // NaN is never equal: it always reaches the shape (which then refuses it, reported).
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    // The cylinder length is the height less two radii, so a new radius changes both kit values.
    RebuildShape(true);
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    RebuildShape(false);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    ApplyLocalPose(true);
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    // Under a scale that differs between axes the new axis takes other scale components: the
    // shape is sized again as well as turned.
    if (direction != m_Direction)
    {
        m_Direction = direction;
        RebuildShape(true);
    }
    ApplyLocalPose(true);
}

void CapsuleCollider::GetScaledSize(const Vector3f& extraScale, float& radius, float& height) const
{
    const Transform* transform = TransformOf(*this);
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f s(lossy.x * extraScale.x, lossy.y * extraScale.y, lossy.z * extraScale.z);
    // An axis outside 0 to 2 counts as X, in agreement with GetDirectionRotation, which returns no
    // turn for it.
    const int axis = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    // Radius 0.5, height 2, along Y under scale (2, 3, 1): across is 2 × 0.5 = 1, total is 2 × 3 =
    // 6, and the cylinder is 6 - 2 = 4 long. Radius 0.5 and height 1 at unit scale leave nothing
    // between the caps, so the length is clamped to 1e-5.
    const float across = std::fmax(std::fabs(s[(axis + 1) % 3]), std::fabs(s[(axis + 2) % 3])) * m_Radius;
    const float total = std::fmax(std::fabs(m_Height * s[axis]), kSmallestCapsuleSize);
    radius = std::fmax(across, kSmallestCapsuleSize);
    height = std::fmax(total - 2.0f * across, kSmallestCapsuleSize);
}

Vector3f CapsuleCollider::GetWorldCenter() const
{
    const Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    // The quarter turn about Z takes X to -Y, the one about Y takes X to -Z. A capsule is the same
    // from both ends, so the sign does not matter to the shape.
    if (m_Direction == 1)
        return Quaternionf(0.0f, 0.0f, -kHalfRoot2, kHalfRoot2);
    if (m_Direction == 2)
        return Quaternionf(0.0f, kHalfRoot2, 0.0f, kHalfRoot2);
    return Quaternionf();
}

Matrix4x4f CapsuleCollider::GetWorldMatrix() const
{
    // The matrix carries no scale: that is already in the size from GetScaledSize.
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    Matrix4x4f matrix = QuaternionToMatrix4x4(rotation);
    matrix.SetPosition(position);
    return matrix;
}

bool CapsuleCollider::BuildGeometry(KitGeometry& geometry)
{
    float radius = 0.0f, height = 0.0f;
    GetScaledSize(Vector3f(1.0f, 1.0f, 1.0f), radius, height);
    // The clamps would hide a NaN: what is not finite never reaches the kit.
    if (!std::isfinite(radius) || !std::isfinite(height))
    {
        ReportNonFiniteTransform();
        return false;
    }
    geometry = KitGeometry::Capsule(radius, height * 0.5f);
    return true;
}

void CapsuleCollider::RebuildShape(bool withRadius)
{
    if (m_Shape == nullptr)
        return;
    KitGeometry geometry;
    if (!BuildGeometry(geometry))
        return;
    if (!withRadius)
        geometry.radius = m_Shape->GetGeometry().radius;
    if (!m_Shape->SetGeometry(geometry))
        return;
    if (Rigidbody* body = GetRigidbody())
    {
        // The mass properties follow from the size of the shapes, and a sleeping body would not
        // react to the new size until something else woke it.
        body->UpdateMassDistribution();
        body->WakeUp();
    }
}

void CapsuleCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = TransformOf(*this);
    position = GetWorldCenter();
    // The right-hand turn applies first: kit X onto the capsule's local axis, then the Transform's
    // rotation into the world. Swapped, the quarter turn would be about a world axis.
    rotation = (transform != nullptr ? transform->GetRotation() : Quaternionf()) * GetDirectionRotation();
}
