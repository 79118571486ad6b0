#include "Runtime/Physics/Colliders/BoxCollider.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(BoxCollider, 65)

namespace
{
constexpr float kSmallestHalfExtent = 1.1920929e-7f;
constexpr const char* kNegativeBoxMessage =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to "
    "give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
constexpr const char* kStaticBatchMessage =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot "
    "be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid "
    "setting the GameObject to Static.";
} // namespace

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    m_NegativeSizeWarning.message = kNegativeBoxMessage;
    m_StaticBatchWarning.message = kStaticBatchMessage;
}

void BoxCollider::PostReset()
{
    Super::PostReset();
    Vector3f centre, extent;
    bool staticBatched = false;
    if (GetRendererBounds(centre, extent, staticBatched))
    {
        SetSize(Vector3f(extent.x * 2.0f, extent.y * 2.0f, extent.z * 2.0f));
        m_Center = centre;
        UnlinkDeferredPhysicsMessage(m_StaticBatchWarning);
        if (staticBatched && m_Shape != nullptr)
        {
            m_StaticBatchWarning.contextInstanceID = GetInstanceID();
            QueueDeferredPhysicsMessage(m_StaticBatchWarning);
        }
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        m_Center = Vector3f();
    }
    if (m_Shape != nullptr)
        PushActorPose();
}

BoxCollider::~BoxCollider() = default;

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            if (!transfer.IsCurrentVersion())
            {
                // Older data stored the half size.
                transfer.Transfer(m_Size, "m_Extents");
                m_Size = Vector3f(m_Size.x * 2.0f, m_Size.y * 2.0f, m_Size.z * 2.0f);
            }
            else
                transfer.Transfer(m_Size, "m_Size");
        }
        else
            transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Center, "m_Center");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BoxCollider)

void BoxCollider::ApplyLoadedState(int32_t mode)
{
    if (m_Shape != nullptr)
        SetSize(m_Size);
    if (m_Shape != nullptr)
        PushActorPose();
    Super::ApplyLoadedState(mode);
}

void BoxCollider::ReleaseBeforeDestroy()
{
    UnlinkDeferredPhysicsMessage(m_NegativeSizeWarning);
    UnlinkDeferredPhysicsMessage(m_StaticBatchWarning);
    Super::ReleaseBeforeDestroy();
}

void BoxCollider::DestroyShape()
{
    UnlinkDeferredPhysicsMessage(m_NegativeSizeWarning);
    UnlinkDeferredPhysicsMessage(m_StaticBatchWarning);
    Super::DestroyShape();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    RefreshGeometry();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    ApplyLocalPose(false);
}

Vector3f BoxCollider::GetGlobalExtents(const Vector3f& extraScale)
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f h(lossy.x * extraScale.x * m_Size.x * 0.5f, lossy.y * extraScale.y * m_Size.y * 0.5f,
        lossy.z * extraScale.z * m_Size.z * 0.5f);
    UnlinkDeferredPhysicsMessage(m_NegativeSizeWarning);
    if (m_Shape != nullptr && (h.x < 0.0f || h.y < 0.0f || h.z < 0.0f))
    {
        m_NegativeSizeWarning.contextInstanceID = GetInstanceID();
        QueueDeferredPhysicsMessage(m_NegativeSizeWarning);
    }
    for (int axis = 0; axis < 3; ++axis)
        h[axis] = std::fmax(std::fabs(h[axis]), kSmallestHalfExtent);
    return h;
}

bool BoxCollider::IsNegativeSizeWarningQueued() const
{
    return m_NegativeSizeWarning.queued;
}

bool BoxCollider::BuildGeometry(KitGeometry& geometry)
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f h = GetGlobalExtents();
    // The clamp to the smallest half extent would hide a NaN: what is not finite never reaches the kit.
    for (const float value : {m_Size.x, m_Size.y, m_Size.z, lossy.x, lossy.y, lossy.z, h.x, h.y, h.z})
    {
        if (!std::isfinite(value))
        {
            ReportNonFiniteTransform();
            return false;
        }
    }
    geometry = KitGeometry::Box(h);
    return true;
}

void BoxCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    position = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    rotation = transform != nullptr ? transform->GetRotation() : Quaternionf();
}
