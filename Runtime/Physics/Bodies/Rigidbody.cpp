/*
 * Keeps a Rigidbody component and its kit body in step. Settings live in the component's fields
 * and are pushed to the kit body, which EnsureActor makes anew whenever the body becomes active or
 * inactive, carrying over pose, velocities and colliders. Around a simulation step, Transform
 * changes go in through SyncFromTransform and results come back through WriteBackPose, while
 * DrawBetweenSteps moves only the Transform for smoother drawing. The last pose written to the
 * Transform is remembered, so that the body's own writes are not taken for moves made by others.
 */
#include "Runtime/Physics/Bodies/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/IntrusiveList.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Rigidbody, 54, &Rigidbody::InitializeClass, nullptr, nullptr)

namespace
{
bool IsFiniteVector3(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A refused velocity says so: a body that keeps its old motion without a word hides the NaN
// that a script computed.
void ReportNonFiniteVelocity(const char* what, const Vector3f& velocity, int32_t instanceID)
{
    char text[192];
    std::snprintf(text, sizeof(text), "A rigid body's %s must be finite; (%g, %g, %g) was refused and the body keeps its motion.", what,
        double(velocity.x), double(velocity.y), double(velocity.z));
    ReportLogEntry(text, 0, "", 0, kLogModeError, instanceID);
}

// The bits for x, y and z follow one another from `firstBit`. With only the second one set, (1, 2,
// 3) becomes (1, 0, 3).
Vector3f ZeroFrozen(Vector3f v, int32_t constraints, int32_t firstBit)
{
    for (int axis = 0; axis < 3; ++axis)
        if ((constraints & (firstBit << axis)) != 0)
            v[axis] = 0.0f;
    return v;
}

// Every collider of the GameObject and of its descendants.
void CollectColliders(GameObject& gameObject, dynamic_array<Collider*>& colliders)
{
    // The GameObject's own colliders come first, then each child's whole subtree. Inactive objects
    // are included, and so are colliders below another Rigidbody, so callers must filter.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetTypeRecord()->IsDerivedFrom(*Collider::GetClassTypeRecord()))
            colliders.push_back(static_cast<Collider*>(&component));
    }
    if (const Transform* transform = gameObject.GetTransform())
        for (int32_t i = 0; i < GetChildTransformCount(*transform); ++i)
            if (GameObject* child = GetTransformGameObject(GetChildTransform(*transform, i)))
                CollectColliders(*child, colliders);
}
// Takes every collider's shape off the body (shapes name their colliders), so that the body can go.
void DetachBodyColliders(KitRigidDynamic& actor, dynamic_array<Collider*>& colliders)
{
    // The list is complete before the first shape is destroyed, because destroying a shape changes
    // the very list this loop indexes. `colliders` must come in empty, since every entry in it
    // loses its shape.
    for (uint32_t i = 0; i < actor.GetNbShapes(); ++i)
        if (Collider* collider = static_cast<Collider*>(actor.GetShape(i)->userData))
            colliders.push_back(collider);
    for (Collider* collider : colliders)
        collider->DestroyShape();
}
} // namespace

namespace
{
// The same for the wheels of the body's vehicle, appended to `colliders`.
void DestroyWheelShapes(const Rigidbody& body, dynamic_array<Collider*>& colliders)
{
    // Entries from before the call have already been dealt with, so only those appended from here
    // on lose their shapes.
    const size_t first = colliders.size();
    body.CollectWheelColliders(colliders);
    for (size_t i = first; i < colliders.size(); ++i)
        colliders[i]->DestroyShape();
}
} // namespace

// Walks up from the component's own GameObject and returns the first body whose GameObject is
// active, or null at the root. `ignored` leaves out a body that is going away but is still a
// component: with body A on the root, B on its child and a collider below B, the answer is B, or A
// when B is ignored.
Rigidbody* FindAttachedRigidbody(const Component& component, const Rigidbody* ignored)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    while (gameObject != nullptr)
    {
        Rigidbody* body = static_cast<Rigidbody*>(FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord()));
        if (body != nullptr && body != ignored && gameObject->IsActiveInHierarchy())
            return body;
        transform = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = transform != nullptr ? GetTransformGameObject(*transform) : nullptr;
    }
    return nullptr;
}

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

Rigidbody::~Rigidbody()
{
    // A body freed without its release leaves no collider or depth list pointing at it.
    while (m_ConcaveMeshColliders != nullptr)
        UnlinkConcaveMeshCollider(*m_ConcaveMeshColliders);
    // A depth of 0 or more marks a body that is still on a depth list.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists(); manager != nullptr && m_OrderingLink.depth >= 0)
        manager->RemoveBody(*this);
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    // With a kit body, PushSettings compares the stored collision mode with the applied one and
    // updates the colliders too. Without one there is nothing to update, so the applied copies are
    // set directly.
    if (m_Actor != nullptr)
        PushSettings();
    else
    {
        m_AppliedCollisionDetection = 0;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
    }
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN is caught too: every comparison with NaN is
    // false, so NaN ends up at the minimum just as -3 does.
    if (!(m_Mass >= kMinimumMass))
        m_Mass = kMinimumMass;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Align();
        // Version 1 data has a single freeze-rotation flag in place of the constraint mask. It is
        // turned into the mask here, and the normal read is then skipped so that it cannot
        // overwrite the result.
        bool oldConstraints = false;
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            if (transfer.IsVersion(1))
            {
                bool freezeRotation = false;
                transfer.Transfer(freezeRotation, "m_FreezeRotation");
                m_Constraints = freezeRotation ? kFreezeRotation : 0;
                oldConstraints = true;
            }
        }
        if (!oldConstraints)
            transfer.Transfer(m_Constraints, "m_Constraints", 4194305);
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Rigidbody)

void Rigidbody::PushSettings()
{
    // Brings the kit body in line with the stored fields. It is used for a new kit body as well as
    // after loading or Reset, so it must be able to run repeatedly on the same body.
    if (m_Actor == nullptr)
        return;
    // NaN is handled first because std::clamp would let it through. The corrected mass is also
    // stored, so later reads see what the kit got.
    m_Mass = std::isnan(m_Mass) ? 1.0f : std::clamp(m_Mass, kMinimumMass, kMaximumMass);
    // An implicit tensor depends on the mass and is worked out again. An explicit one must
    // survive, so then only the mass is set.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->SetMass(m_Mass);
    NotifyVehicleOfMass();
    // Bad damping is replaced only on its way to the kit: a loaded drag of -1 acts as 0 while the
    // field keeps -1.
    m_Actor->SetLinearDamping(std::isfinite(m_Drag) && m_Drag >= 0.0f ? m_Drag : 0.0f);
    m_Actor->SetAngularDamping(std::isfinite(m_AngularDrag) && m_AngularDrag >= 0.0f ? m_AngularDrag : 0.0f);
    ApplyGravityFlag();
    m_Actor->SetFlag(kKitBodyKinematic, m_IsKinematic);
    // Constraint bits 1 to 6 become the kit's lock bits 0 to 5, so 0x0A becomes 0x05. Bit 0 and
    // the bits above 6 are dropped.
    m_Actor->SetLockFlags(static_cast<uint32_t>(m_Constraints >> 1) & 0x3F);
    // A new kit body starts from what was applied; the colliders made on it read the stored values.
    m_Actor->SetFlag(kKitBodyEnableCcd, m_AppliedCollisionDetection != 0);
    // Both calls return at once when the value is already applied. A freshly loaded mode, say 2
    // over an applied 0, goes on to the kit body and its colliders.
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

namespace
{
// The colliders whose shapes are on the kit body.
void CollectBodyShapeColliders(const KitRigidDynamic& actor, dynamic_array<Collider*>& colliders)
{
    // A separate list, so that a collider that changes its shape while being updated cannot
    // disturb this walk over the body's shapes.
    for (uint32_t i = 0; i < actor.GetNbShapes(); ++i)
        if (auto* collider = static_cast<Collider*>(actor.GetShape(i)->userData))
            colliders.push_back(collider);
}
} // namespace

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // Compared with the applied mode, not the stored one: loading writes m_CollisionDetection
    // directly, and a test against that field would take a loaded mode for one already in force.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    // Without a kit body the mode is only recorded. PushSettings sets the flag on the next one
    // from the applied value.
    if (m_Actor == nullptr)
        return;
    m_Actor->SetFlag(kKitBodyEnableCcd, mode != 0);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectBodyShapeColliders(*m_Actor, colliders);
    for (Collider* collider : colliders)
        collider->SetCollisionDetectionMode(mode);
}

void Rigidbody::SetDetectCollisions(bool enable)
{
    // The same stored and applied pair as for the collision mode. The colliders take the opposite
    // sense, hence the negation in the loop below.
    if (enable == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = enable;
    m_AppliedDetectCollisions = enable;
    if (m_Actor == nullptr)
        return;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectBodyShapeColliders(*m_Actor, colliders);
    for (Collider* collider : colliders)
        collider->SetCollisionsDisabled(!enable);
}

void Rigidbody::ApplyGravityFlag()
{
    if (m_Actor != nullptr)
        m_Actor->SetFlag(kKitBodyDisableGravity, !m_UseGravity);
}

// Makes sure there is a kit body in the wanted state: inside the scene when active, outside it
// when not. A change of state builds a new kit body and releases the old one, so pointers to the
// kit body must not be kept across this call. Without kit physics or a scene it does nothing.
void Rigidbody::EnsureActor(bool active)
{
    KitPhysics* physics = GetKitPhysics();
    KitScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    if (m_Actor != nullptr && m_Active == active)
        return;
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    KitRigidDynamic* actor = physics->CreateRigidDynamic(KitTransform());
    // Leads from the kit body back to its component.
    actor->userData = this;
    actor->SetSolverIterationCounts(manager != nullptr ? manager->GetDefaultSolverIterations() : 6,
        manager != nullptr ? manager->GetDefaultSolverVelocityIterations() : 1);
    actor->SetSleepThreshold(manager != nullptr ? manager->GetSleepThreshold() : 0.005f);
    KitRigidDynamic* old = m_Actor;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    if (old == nullptr)
    {
        m_Active = active;
        m_Actor = actor;
        // A plain starting tensor, in place before PushSettings works out the mass distribution.
        actor->SetMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
        PushSettings();
    }
    else
    {
        // A change of state: the new body carries the old one's state.
        const KitTransform pose = old->GetGlobalPose();
        // Everything to be carried over is read now, because ReleaseActor frees the old kit body.
        // Mass, damping and flags are not read: PushSettings takes them from the fields.
        const Vector3f tensor = old->GetMassSpaceInertiaTensor();
        const KitTransform massFrame = old->GetCMassLocalPose();
        const Vector3f velocity = old->GetLinearVelocity();
        const Vector3f angularVelocity = old->GetAngularVelocity();
        const uint32_t positionIterations = old->GetSolverPositionIterations();
        const uint32_t velocityIterations = old->GetSolverVelocityIterations();
        const float sleepThreshold = old->GetSleepThreshold();
        const float maxAngular = old->GetMaxAngularVelocity();
        const float maxDepenetration = old->GetMaxDepenetrationVelocity();
        // The colliders and the wheels leave the old body first (they come back onto the new one).
        ReleaseActor(false, &colliders);
        // Set only after the release, which works on m_Actor and clears it. The release was told
        // not to reattach the colliders, as the new body was not yet in place for them.
        m_Active = active;
        m_Actor = actor;
        actor->SetGlobalPose(pose, false);
        // Explicit values go over as they are (frozen rotation axes may have zeroed the tensor);
        // the colliders' mass updates keep them.
        if (!m_ImplicitCenterOfMass || !m_ImplicitTensor)
            actor->SetCMassLocalPose(massFrame);
        if (!m_ImplicitTensor)
            actor->SetMassSpaceInertiaTensor(tensor);
        // Constraints may have been loaded since the old body got its velocity, so motion along a
        // frozen axis is removed here.
        actor->SetLinearVelocity(ZeroFrozen(velocity, m_Constraints, kFreezePositionX), false);
        actor->SetAngularVelocity(ZeroFrozen(angularVelocity, m_Constraints, kFreezeRotationX), false);
        actor->SetSolverIterationCounts(positionIterations, velocityIterations);
        actor->SetSleepThreshold(sleepThreshold);
        actor->SetMaxAngularVelocity(maxAngular);
        actor->SetMaxDepenetrationVelocity(maxDepenetration);
        PushSettings();
    }
    // An inactive body keeps a kit body outside the scene, which holds its velocities and mass
    // data until it is activated again.
    if (active)
        scene->AddActor(*actor);
    // The colliders come back last, when m_Actor is the new body and it is already in its scene.
    // On first creation the list is empty and ApplyLoadedState brings the colliders over.
    for (Collider* collider : colliders)
        collider->CreateIfActive();
    // The new shapes need their contact report bits, which depend on the messages the GameObject
    // handles.
    if (active && GetGameObjectPtr() != nullptr)
        OnSupportedMessagesChanged(GetGameObjectPtr()->GetSupportedMessages());
    // Only an active body follows its Transform.
    PhysicsManager::SetBodyTransformInterest(*this, active);
    UpdateOrdering();
    // A vehicle on this body was set up with the old kit body, so it is marked for an update.
    QueueVehicleUpdate();
}

// Takes the colliders and wheels off, then frees the kit body. With `outColliders` the caller gets
// the detached colliders and recreates them itself, as EnsureActor does. With `reattach` they look
// for another body here. Does nothing without a kit body.
void Rigidbody::ReleaseActor(bool reattach, dynamic_array<Collider*>* outColliders)
{
    KitRigidDynamic* actor = m_Actor;
    if (actor == nullptr)
        return;
    dynamic_array<Collider*> detached(kMemTempAlloc);
    dynamic_array<Collider*>& colliders = outColliders != nullptr ? *outColliders : detached;
    DetachBodyColliders(*actor, colliders);
    DestroyWheelShapes(*this, colliders);
    if (actor->GetScene() != nullptr)
        actor->GetScene()->RemoveActor(*actor);
    actor->Release();
    m_Actor = nullptr;
    // Without a body there is nothing to step or to follow the Transform.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->RemoveBody(*this);
    if (const GameObject* owner = GetGameObjectPtr(); owner != nullptr && !owner->IsBeingDestroyed())
        PhysicsManager::SetBodyTransformInterest(*this, false);
    // This component is still on its GameObject, so a plain search would find it again. Ignoring
    // it lets the colliders reach the next active body above, or none.
    if (reattach)
        for (Collider* collider : colliders)
            collider->CreateIfActiveIgnoring(this);
}

void Rigidbody::QueueVehicleUpdate()
{
    // An index of -1 means that the body has no vehicle.
    if (m_VehicleIndex != -1)
        GetVehiclesModuleInterface().FlagVehicleDirty(static_cast<uint32_t>(m_VehicleIndex));
}

// The vehicle divides the body's mass among its wheels, so it has to hear of each mass that is
// pushed.
void Rigidbody::NotifyVehicleOfMass()
{
    if (m_Vehicle != nullptr)
        GetVehiclesModuleInterface().UpdateSprungMasses(*m_Vehicle, m_Mass);
}

// Asks the vehicle slot by slot rather than going through the body's shapes, and skips empty
// slots.
void Rigidbody::CollectWheelColliders(dynamic_array<Collider*>& colliders) const
{
    if (m_Vehicle == nullptr)
        return;
    for (uint32_t slot = 0; slot < kMaxWheelSlots; ++slot)
        if (Collider* wheel = GetVehiclesModuleInterface().GetWheelCollider(*m_Vehicle, slot))
            colliders.push_back(wheel);
}

void Rigidbody::UpdateOrdering()
{
    if (PhysicsManager* bodies = GetPhysicsManagerIfExists())
    {
        // Only an active body with a kit body is listed. The other states take it off, so this can
        // be called after any change.
        if (m_Actor != nullptr && m_Active)
            bodies->AddBody(*this);
        else
            bodies->RemoveBody(*this);
    }
}

void Rigidbody::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    EnsureActor(active);
    // EnsureActor returns early when the state has not changed, so a body whose fields were loaded
    // over a living kit body gets them here.
    if ((mode & 1) == 0)
        PushSettings();
    if (active)
        TeleportToTransform();
    // The colliders at and below the body move onto it.
    if (active && gameObject != nullptr)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        CollectColliders(*GetGameObjectPtr(), colliders);
        // A collider below a nearer active Rigidbody belongs to that one and is passed over. So is
        // one whose shape is already on this kit body, which avoids building it again.
        for (Collider* collider : colliders)
            if (FindAttachedRigidbody(*collider, nullptr) == this &&
                (collider->GetShape() == nullptr || collider->GetShape()->GetActor() != m_Actor))
                collider->CreateIfActive();
    }
}

void Rigidbody::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Its colliders' trigger pairs end without an exit: the kit's report of their removed shapes
    // then finds nothing to send.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->RemoveTriggerPairsOfBody(*this);
    // Mode 2 builds no replacement outside the scene: the kit body stays as it is until it is
    // released, and only the list entry and the Transform interest go.
    if (deactivationMode != 2)
        EnsureActor(false);
    else
    {
        PhysicsManager::SetBodyTransformInterest(*this, false);
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->RemoveBody(*this);
    }
}

void Rigidbody::ReleaseBeforeDestroy()
{
    // A GameObject being destroyed takes its Transform, and the interest with it, first.
    if (const GameObject* owner = GetGameObjectPtr(); owner != nullptr && !owner->IsBeingDestroyed())
        PhysicsManager::SetBodyTransformInterest(*this, false);
    // ReleaseActor does this too, but it returns early when there is no kit body.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->RemoveBody(*this);
    // The colliders that were on the body go to the next body up, or to static actors; not while
    // their GameObject goes as well.
    const GameObject* owner = GetGameObjectPtr();
    ReleaseActor(owner == nullptr || !owner->IsBeingDestroyed());
    // A concave mesh collider this body kept without a shape may have one without the body.
    dynamic_array<Collider*> concave(kMemTempAlloc);
    // Each pass unlinks the head, so the loop ends when the list is empty. Colliders that have a
    // shape need no new one and are only unlinked.
    while (m_ConcaveMeshColliders != nullptr)
    {
        if (m_ConcaveMeshColliders->owner->GetShape() == nullptr)
            concave.push_back(m_ConcaveMeshColliders->owner);
        UnlinkConcaveMeshCollider(*m_ConcaveMeshColliders);
    }
    // Recreated after the loop, because a collider may link itself to another body while it looks
    // for its place, and the list must not change while it is being emptied.
    if (owner == nullptr || !owner->IsBeingDestroyed())
        for (Collider* collider : concave)
            collider->CreateIfActiveIgnoring(this);
    Super::ReleaseBeforeDestroy();
}

void Rigidbody::LinkConcaveMeshCollider(ConcaveMeshColliderLink& link)
{
    // A link is on at most one list, and `link.body` names the body that owns it. Linking again to
    // the same body just moves it to the front.
    UnlinkConcaveMeshCollider(link);
    PushFrontIntrusive<ConcaveMeshColliderLink, &ConcaveMeshColliderLink::previous, &ConcaveMeshColliderLink::next>(
        m_ConcaveMeshColliders, link);
    link.body = this;
}

void Rigidbody::UnlinkConcaveMeshCollider(ConcaveMeshColliderLink& link)
{
    // The list is found through the link itself, so the caller need not know the body, and
    // unlinking twice does nothing.
    if (link.body == nullptr)
        return;
    UnlinkIntrusive<ConcaveMeshColliderLink, &ConcaveMeshColliderLink::previous, &ConcaveMeshColliderLink::next>(
        link.body->m_ConcaveMeshColliders, link);
    link.body = nullptr;
}

void Rigidbody::OnSupportedMessagesChanged(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    // Once a stay handler appears, trigger pairs that already exist have to be promoted, since
    // they began without one.
    if (MaskHasMessage(mask, g_OnTriggerStayMessage))
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->PromoteTriggerPairsOfBody(*this);
    for (uint32_t i = 0; i < m_Actor->GetNbShapes(); ++i)
    {
        KitShape* shape = m_Actor->GetShape(i);
        const Collider* collider = static_cast<const Collider*>(shape->userData);
        const GameObject* own = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
        const uint32_t all = mask | (own != nullptr ? own->GetSupportedMessages() : 0);
        KitFilterData data = shape->GetSimulationFilterData();
        // The low 8 bits stay and the report flags replace all the bits above: 0x0305 with flags 1
        // becomes 0x0105. The flags cover the messages of the body's GameObject together with
        // those of the collider's own.
        data.word0 = (data.word0 & 0xFF) | (ContactReportPairFlags(all) << 8);
        // Only what the pairs report changes: they keep their place in the solver's order.
        shape->SetReportFilterData(data);
    }
}

void Rigidbody::SetUseGravity(bool on)
{
    // A body resting without gravity would not notice it coming back.
    if (on && !m_UseGravity)
        WakeUp();
    m_UseGravity = on;
    ApplyGravityFlag();
}

void Rigidbody::SetDrag(float drag)
{
    // Unlike PushSettings, this corrects the stored value itself: -2, NaN and infinity are all
    // stored as 0.
    m_Drag = std::isfinite(drag) && drag > 0.0f ? drag : 0.0f;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(m_Drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = std::isfinite(drag) && drag > 0.0f ? drag : 0.0f;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(m_AngularDrag);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearVelocity() : Vector3f();
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (!IsFiniteVector3(velocity))
    {
        ReportNonFiniteVelocity("velocity", velocity, GetInstanceID());
        return;
    }
    // Frozen axes are cleared before the kit sees them: with x frozen, (3, 0, 1) is set as (0, 0,
    // 1). Without a kit body the velocity is not kept, and GetVelocity answers zero.
    if (m_Actor != nullptr)
        m_Actor->SetLinearVelocity(ZeroFrozen(velocity, m_Constraints, kFreezePositionX));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularVelocity() : Vector3f();
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (!IsFiniteVector3(velocity))
    {
        ReportNonFiniteVelocity("angular velocity", velocity, GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->SetAngularVelocity(ZeroFrozen(velocity, m_Constraints, kFreezeRotationX));
}

void Rigidbody::SyncFromTransform(bool teleport)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    // A pose that is not finite is ignored, and the kit body stays where it was.
    if (!IsFiniteVector3(position) || !std::isfinite(rotation.x) || !std::isfinite(rotation.y) ||
        !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
        return;
    // An unchanged pose is the body's own last write coming back, and setting it again would
    // disturb a simulated body for nothing. The comparison is exact on purpose, so even a tiny
    // move by a script counts. A kit body outside the scene is given the pose regardless.
    if (position.x == m_WrittenPosition.x && position.y == m_WrittenPosition.y && position.z == m_WrittenPosition.z &&
        rotation.x == m_WrittenRotation.x && rotation.y == m_WrittenRotation.y && rotation.z == m_WrittenRotation.z &&
        rotation.w == m_WrittenRotation.w && m_Actor->GetScene() != nullptr)
        return;
    KitTransform pose;
    pose.p = position;
    pose.q = rotation;
    // A kinematic body in the scene moves there during the next step, pushing what it meets.
    if (m_IsKinematic && m_Actor->GetScene() != nullptr)
        m_Actor->SetKinematicTarget(pose);
    else
        m_Actor->SetGlobalPose(pose, true);
    // Remembered so that the next call with the same Transform returns early.
    m_WrittenPosition = position;
    m_WrittenRotation = rotation;
    // A kinematic body's move leaves the flag as it was: only a jump of a simulated body sets it.
    if (teleport && !m_IsKinematic)
        m_SkipInterpolationOnce = true;
}

void Rigidbody::CapturePreviousPose()
{
    // A jump suppresses drawing between steps only until the next capture, when the pose before
    // the jump no longer matters.
    m_SkipInterpolationOnce = false;
    if (m_Actor != nullptr && m_Interpolate == 1)
    {
        const KitTransform pose = m_Actor->GetGlobalPose();
        m_PreviousPosition = pose.p;
        m_PreviousRotation = pose.q;
    }
}

// Puts the kit's pose back over one that DrawBetweenSteps made up, so that the Transform again
// shows where the body really is.
void Rigidbody::RestoreSimulatedPose()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Interpolate == 0 || m_Actor == nullptr || transform == nullptr || m_Actor->IsSleeping())
        return;
    const KitTransform pose = m_Actor->GetGlobalPose();
    transform->SetPositionAndRotation(pose.p, pose.q);
    // Read back from the Transform instead of copied from the kit pose: passing through a parent
    // can round the values, and SyncFromTransform compares them exactly.
    m_WrittenPosition = transform->GetPosition();
    m_WrittenRotation = transform->GetRotation();
}

// Mode 1 blends from the captured pose to the current one by `t`. Mode 2 carries the current pose
// forward by `elapsed` seconds. Only the Transform changes, never the kit body.
void Rigidbody::DrawBetweenSteps(float t, float elapsed)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Interpolate == 0 || m_SkipInterpolationOnce || m_Actor == nullptr || transform == nullptr || m_Actor->IsSleeping())
        return;
    const KitTransform pose = m_Actor->GetGlobalPose();
    Vector3f position;
    Quaternionf rotation;
    if (m_Interpolate == 1)
    {
        // From 2 to 4 with t = 0.25: 2 * 0.75 + 4 * 0.25 = 2.5.
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = m_PreviousPosition[axis] * (1.0f - t) + pose.p[axis] * t;
        rotation = Slerp(m_PreviousRotation, pose.q, t);
    }
    else if (m_Interpolate == 2)
    {
        const Vector3f v = m_Actor->GetLinearVelocity();
        const Vector3f w = m_Actor->GetAngularVelocity();
        position = Vector3f(pose.p.x + v.x * elapsed, pose.p.y + v.y * elapsed, pose.p.z + v.z * elapsed);
        rotation = pose.q;
        const float speed = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        // Below this speed the rotation stays as it is, which also avoids dividing by zero further
        // down.
        if (speed > 0.00001f)
        {
            // A turn by speed * elapsed needs the sine and cosine of half that angle. Dividing the
            // sine by the speed also normalizes the axis: w = (0, 2, 0) over 0.01 s gives half =
            // 0.01 and a y part of 2 * sin(0.01) / 2 = sin(0.01).
            const float half = speed * elapsed * 0.5f;
            const float s = std::sin(half) / speed;
            Quaternionf q(w.x * s, w.y * s, w.z * s, std::cos(half));
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = length < 0.00001f ? Quaternionf() : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
            // The angular velocity is in world space, so its turn is applied on the left, after
            // the body's own rotation.
            rotation = q * pose.q;
        }
    }
    else
        return;
    transform->SetPositionAndRotation(position, rotation);
    // Recorded so that this drawn pose is not pushed into the kit body as if someone had moved the
    // Transform.
    m_WrittenPosition = transform->GetPosition();
    m_WrittenRotation = transform->GetRotation();
}

void Rigidbody::WriteBackPose()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Actor == nullptr || transform == nullptr)
        return;
    // A kinematic body with a target the kit has not taken yet goes where its Transform is now;
    // the kit pose would put the Transform back where the body was.
    KitTransform target;
    if (m_IsKinematic && m_Actor->GetKinematicTarget(target))
    {
        // A target already set from this same Transform pose makes the call return early; a newer
        // pose becomes the target instead.
        SyncFromTransform(true);
        return;
    }
    // A sleeping body has not moved, so its Transform is left alone and no velocity message goes
    // out.
    if (m_Actor->IsSleeping())
        return;
    // Frozen axes need nothing here: the kit body's linear and angular factors hold them through
    // the step itself.
    const KitTransform pose = m_Actor->GetGlobalPose();
    // A body keeps its last finite state: a pose that is not finite never reaches the Transform.
    if (!IsFiniteVector3(pose.p) || !std::isfinite(pose.q.w))
        return;
    transform->SetPositionAndRotation(pose.p, pose.q);
    m_WrittenPosition = transform->GetPosition();
    m_WrittenRotation = transform->GetRotation();
    // The velocity is fetched and sent only when something on the GameObject handles the message.
    if (MaskHasMessage(gameObject->GetSupportedMessages(), g_OnDidVelocityChangeMessage))
    {
        // Three floats do not fit a message's 8-byte value: it carries the address of the
        // velocity instead, which lives until the send returns (the send is synchronous; a
        // receiver copies what it keeps).
        const Vector3f velocity = m_Actor->GetLinearVelocity();
        MessageData data = MessageData::Make(g_OnDidVelocityChangeMessage.m_ParameterType, &velocity);
        // Sent last: receivers may change or release this body, and nothing after this line reads
        // it.
        SendMessage(g_OnDidVelocityChangeMessage, data);
    }
}
