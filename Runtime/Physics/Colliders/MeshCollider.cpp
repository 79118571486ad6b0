/*
 * Turns a Mesh reference and a few cooking settings into a kit shape and keeps that shape in step
 * with the mesh, the Transform and the body. The setters, Reset and ApplyLoadedState store fields
 * and go through RecreateIfActive to CreateShape, which gets its kit mesh from
 * GetKitMeshForTransform; ScaleChanged uses the same source but swaps the geometry of the live
 * shape. The "InUse" fields record what the last attempt was made from, so later calls can tell
 * whether a rebuild is due. m_UsesSharedKitMesh decides ownership: a cooked kit mesh is released
 * by this collider, a shared one is not.
 */
#include "Runtime/Physics/Colliders/MeshCollider.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(MeshCollider, 64, &MeshCollider::InitializeClass, nullptr, nullptr)

namespace
{
constexpr const char* kConcaveTriggerMessage = "Triggers on concave MeshColliders are not supported";
constexpr const char* kUnreadableMessage =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
constexpr const char* kScaleFailedMessage = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
constexpr const char* kDeferredTriggerMessage =
    "Non-convex MeshCollider cannot be used as a trigger in Quelt 5.\nIf you want to use this mesh as a trigger you have to make the MeshCollider convex.";
constexpr const char* kDeferredDynamicMessage =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Quelt 5.\nIf you want to use a non-convex mesh "
    "either make the Rigidbody kinematic or remove the Rigidbody component.";
// Above this a shear is the kit's to refuse, not to scale.
constexpr float kLargestSharedShear = 0.01f;

// Zero and negative widths become 1e-20 and infinity becomes the maximum.
float ClampSkinWidth(float width)
{
    // NaN compares false both ways and stays NaN.
    if (width < MeshCollider::kMinimumSkinWidth)
        return MeshCollider::kMinimumSkinWidth;
    if (width > MeshCollider::kMaximumSkinWidth)
        return MeshCollider::kMaximumSkinWidth;
    return width;
}

void ReportOnCollider(const char* message, uint32_t mode, const MeshCollider& collider)
{
    ReportLogEntry(message, 0, "", 0, mode, collider.GetInstanceID());
}

// A scale the kit applies to a mesh has finite, non-zero axes.
bool IsUsableMeshScale(const Vector3f& scale)
{
    // Negative axes pass: (1, -2, 1) is usable, while (1, 0, 1) or an axis of NaN is not.
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(scale[axis]) || scale[axis] == 0.0f)
            return false;
    return true;
}
} // namespace

void MeshCollider::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidModifyMeshDeleteMessage, &HandleMeshDeleted, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidModifyMeshMessage, &HandleMeshModified, nullptr);
}

void MeshCollider::HandleMeshModified(Object* receiver, int32_t, MessageData*)
{
    // Only the flag is set, so a live shape keeps its old geometry until SetSharedMesh or
    // ApplyLoadedState sees the flag and rebuilds.
    static_cast<MeshCollider*>(receiver)->m_MeshDirty = true;
}

void MeshCollider::HandleMeshDeleted(Object* receiver, int32_t, MessageData*)
{
    // The shape may be built on the mesh's own collision mesh, so it cannot wait for a later
    // rebuild as a modification does. m_Mesh keeps its ID. DestroyShape also takes this collider
    // off the mesh's user list while the message is being handled.
    static_cast<MeshCollider*>(receiver)->DestroyShape();
}

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    // Both nodes are members linked into lists held elsewhere; these back pointers lead from a
    // node to its collider.
    m_MeshUser.m_Target = this;
    m_BodyLink.owner = this;
}

MeshCollider::~MeshCollider()
{
    UnlinkAll();
}

// Leaves the mesh's user list, the body's list of concave colliders and the queue of deferred
// messages. All three nodes live inside this object, so they must be out before its memory goes.
// It runs from the destructor, ReleaseBeforeDestroy and DestroyShape, so it has to tolerate nodes
// that are already unlinked.
void MeshCollider::UnlinkAll()
{
    m_MeshUser.Unlink();
    Rigidbody::UnlinkConcaveMeshCollider(m_BodyLink);
    UnlinkDeferredPhysicsMessage(m_DeferredMessage);
}

void MeshCollider::ReleaseBeforeDestroy()
{
    UnlinkAll();
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is concerned with references alone, so it skips the plain values. For the other
    // transfers the order of these calls is the stored layout, with the alignment padding the two
    // bools before the float.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Convex, "m_Convex");
        transfer.Transfer(m_InflateMesh, "m_InflateMesh");
        transfer.Align();
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    }
    TransferMeshReference(transfer, m_Mesh, "m_Mesh", 0);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MeshCollider)

bool MeshCollider::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

void MeshCollider::RecreateIfActive()
{
    if (IsActiveAndEnabled())
        CreateIfActive();
}

void MeshCollider::ApplyLoadedState(int32_t mode)
{
    // Only a live shape can be out of date with the loaded fields; a missing one is left to the
    // base call at the end.
    if (m_Shape != nullptr)
    {
        // The shape's geometry type tells which kind was really built. SetConvex gets the value
        // already stored: it is called for its rebuild and its trigger check.
        if (m_Convex != (m_Shape->GetGeometryType() == kKitGeometryConvexMesh))
            SetConvex(m_Convex);
        // Tested again because the rebuild may have left no shape, as when a collider turned
        // concave sits on a non-kinematic body.
        if (m_Shape != nullptr)
        {
            // A loaded inflation switch needs a new hull as much as a new mesh does.
            if (m_Mesh != m_MeshInUse || m_MeshDirty || (m_Convex && m_InflateMesh != m_InflateInUse))
                RecreateIfActive();
            m_SkinWidth = ClampSkinWidth(m_SkinWidth);
            // A rebuild just above has already recorded the width it used, so this one is for a
            // change of width alone, or a width the clamp has just moved.
            if (m_Convex && m_InflateMesh && m_SkinWidth != m_SkinWidthInUse)
                RecreateIfActive();
        }
    }
    Super::ApplyLoadedState(mode);
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    // The fields first, so that a shape made for the filter's mesh is made from them.
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && m_Mesh == 0)
    {
        const MeshFilter* filter = static_cast<const MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()));
        // m_Mesh is 0 here, so this asks whether the filter names a mesh at all.
        if (filter != nullptr && filter->GetSharedMesh() != m_Mesh)
        {
            m_Mesh = filter->GetSharedMesh();
            RecreateIfActive();
        }
    }
    // Set last, because a successful CreateShape clears it. With the flag up, SetSharedMesh
    // rebuilds even when given the same mesh.
    m_MeshDirty = true;
}

void MeshCollider::SetSharedMesh(int32_t meshInstanceID)
{
    // Compares with the mesh of the last build attempt, not with m_Mesh. The flag starts true, so
    // the first call passes even for ID 0.
    if (meshInstanceID == m_MeshInUse && !m_MeshDirty)
        return;
    m_Mesh = meshInstanceID;
    RecreateIfActive();
}

void MeshCollider::SetConvex(bool on)
{
    // With AcceptsIsTrigger this keeps the setters from making a concave trigger. Loaded fields
    // can still hold that pair, which CreateShape answers with a deferred message.
    if (m_IsTrigger && !on)
    {
        ReportOnCollider(kConcaveTriggerMessage, kLogModeError, *this);
        return;
    }
    m_Convex = on;
    RecreateIfActive();
}

void MeshCollider::SetInflateMesh(bool on)
{
    m_InflateMesh = on;
    // A concave shape is not rebuilt for this switch; the value is stored and read by the next
    // build.
    if (m_Convex && on != m_InflateInUse)
        RecreateIfActive();
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = ClampSkinWidth(width);
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_SkinWidthInUse)
        RecreateIfActive();
}

bool MeshCollider::AcceptsIsTrigger(bool on)
{
    if (on && !m_Convex)
    {
        ReportOnCollider(kConcaveTriggerMessage, kLogModeError, *this);
        return false;
    }
    return true;
}

// Under a non-uniform scale, a diagonal of (2, 1, 1) without shear needs no baking, (2, 1, -1)
// does, and so does any off-diagonal entry of 0.02 in size; one of 0.005 is ignored.
bool MeshCollider::NeedsBakedScale(int32_t transformType, const Matrix3x3f& worldScale)
{
    if ((transformType & kNonUniformScaleTransform) == 0)
        return false;
    if (worldScale.Get(0, 0) < 0.0f || worldScale.Get(1, 1) < 0.0f)
        return true;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && std::fabs(worldScale.Get(row, column)) > kLargestSharedShear)
                return true;
    return worldScale.Get(2, 2) < 0.0f;
}

Mesh* MeshCollider::ResolveMesh() const
{
    return static_cast<Mesh*>(ResolveReferenceOfClass(m_Mesh, Mesh::GetClassTypeRecord()));
}

// Reads the kit mesh back from the live shape's geometry, so callers must ask before they destroy
// the shape or replace its geometry.
KitMeshBase* MeshCollider::GetOwnedKitMesh() const
{
    if (m_Shape == nullptr || m_UsesSharedKitMesh)
        return nullptr;
    const KitGeometry& geometry = m_Shape->GetGeometry();
    if (geometry.type == kKitGeometryConvexMesh)
        return geometry.convexMesh;
    return geometry.triangleMesh;
}

// Chooses between cooking a mesh and sharing the Mesh's own. World scale (2, 1, 1) normally gives
// the shared mesh with scale (2, 1, 1); (-2, 1, 1) gives a cooked mesh with scale (1, 1, 1). Both
// out parameters have meaning only when the result is not null.
KitMeshBase* MeshCollider::GetKitMeshForTransform(Vector3f& scale, bool& usesShared)
{
    Mesh* mesh = ResolveMesh();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const int32_t type = transform->ComputeTransformType();
    const Matrix3x3f worldScale = transform->GetWorldScaleMatrix();
    // Records the width the cook below is given, for the comparisons in SetSkinWidth and
    // ApplyLoadedState.
    if (m_InflateMesh)
        m_SkinWidthInUse = m_SkinWidth;
    if (m_InflateMesh || NeedsBakedScale(type, worldScale) || mesh->GetCollisionRebuildNeeded())
    {
        // Cooking starts from the mesh's own data, which must be readable; the shared path has no
        // such need.
        if (!mesh->IsReadable())
        {
            ReportOnCollider(kUnreadableMessage, kLogModeError, *this);
            return nullptr;
        }
        usesShared = false;
        // The scale is baked into the cooked vertices, so handing it on as well would apply it
        // twice.
        scale = Vector3f(1.0f, 1.0f, 1.0f);
        return CreatePhysicsMeshFromMesh(*mesh, m_Convex, m_InflateMesh, Matrix4x4f(worldScale), static_cast<uint32_t>(type), m_SkinWidth);
    }
    scale = Vector3f(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2));
    // A flattened axis leaves the kit nothing to scale the shared mesh by.
    if (!IsUsableMeshScale(scale))
        return nullptr;
    usesShared = true;
    return KitMeshFromCollisionMesh(m_Convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh());
}

bool MeshCollider::BuildGeometry(KitGeometry&)
{
    // The shape is made in CreateShape, which also decides on the body.
    return false;
}

void MeshCollider::CreateShape(const Rigidbody* ignored)
{
    // Recorded before anything can fail, so a failed attempt also counts as the last one.
    m_MeshInUse = m_Mesh;
    m_InflateInUse = m_InflateMesh;
    Vector3f scale;
    bool usesShared = false;
    KitMeshBase* kitMesh = GetKitMeshForTransform(scale, usesShared);
    if (kitMesh == nullptr)
        return;
    m_UsesSharedKitMesh = usesShared;
    // Joined only once a kit mesh exists; the early return above leaves the collider off the user
    // list.
    if (Mesh* mesh = ResolveMesh())
        mesh->AddUser(m_MeshUser);
    // Withdraws the reason of an earlier attempt, which this one may have made untrue.
    UnlinkDeferredPhysicsMessage(m_DeferredMessage);
    if (m_Convex)
        FinalizeCreate(KitGeometry::ConvexMesh(static_cast<KitConvexMesh*>(kitMesh), scale), ignored);
    else
    {
        Rigidbody* body = FindAttachedRigidbody(*this, ignored);
        // Linked before the kinematic test, so a body that rules the shape out still has this
        // collider in its list.
        if (body != nullptr)
            body->LinkConcaveMeshCollider(m_BodyLink);
        const char* message = nullptr;
        // The body is tested first: a concave trigger on a non-kinematic body reports only the
        // body's reason.
        if (body != nullptr && !body->GetIsKinematic())
            message = kDeferredDynamicMessage;
        else if (m_IsTrigger)
            message = kDeferredTriggerMessage;
        else
            FinalizeCreate(KitGeometry::TriangleMesh(static_cast<KitTriangleMesh*>(kitMesh), scale), ignored);
        if (message != nullptr)
        {
            m_DeferredMessage.message = message;
            m_DeferredMessage.contextInstanceID = GetInstanceID();
            m_DeferredMessage.isWarning = 0;
            QueueDeferredPhysicsMessage(m_DeferredMessage);
        }
    }
    m_MeshDirty = false;
    // The shape holds its own reference to a mesh cooked for it; without a shape the cook is dropped.
    if (!usesShared && m_Shape == nullptr)
        kitMesh->Release();
}

void MeshCollider::DestroyShape()
{
    UnlinkAll();
    // Must come before the base call, which removes the shape this is read from. The release waits
    // until the shape is gone.
    KitMeshBase* owned = GetOwnedKitMesh();
    Super::DestroyShape();
    if (owned != nullptr)
        owned->Release();
    m_MeshDirty = false;
}

void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // Taken while the shape and m_UsesSharedKitMesh still describe the old geometry.
    KitMeshBase* old = GetOwnedKitMesh();
    Vector3f scale;
    bool usesShared = false;
    KitMeshBase* kitMesh = GetKitMeshForTransform(scale, usesShared);
    if (kitMesh == nullptr)
    {
        ReportOnCollider(kScaleFailedMessage, kLogModeWarning, *this);
        return;
    }
    const KitGeometry geometry = m_Convex ? KitGeometry::ConvexMesh(static_cast<KitConvexMesh*>(kitMesh), scale)
                                          : KitGeometry::TriangleMesh(static_cast<KitTriangleMesh*>(kitMesh), scale);
    // On refusal the shape keeps its old geometry, so only the new cook is dropped and the
    // ownership flag stays as it was.
    if (!m_Shape->SetGeometry(geometry))
    {
        if (!usesShared)
            kitMesh->Release();
        return;
    }
    // The old cook is released only after the shape has moved to the new mesh. Going from a cooked
    // to a shared mesh sets the flag, and DestroyShape then releases nothing.
    m_UsesSharedKitMesh = usesShared;
    if (old != nullptr)
        old->Release();
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void MeshCollider::TransformChanged()
{
    // The cause of the missing shape may have gone with the move, such as an axis of scale 0 that
    // is now 1. While the cause lasts, each change of the Transform makes another full attempt.
    if (m_Shape == nullptr)
    {
        RecreateIfActive();
        return;
    }
    Super::TransformChanged();
}
