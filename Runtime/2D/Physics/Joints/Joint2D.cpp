/*
 * Ties the life of a solver joint to its component: when it is built, removed, rebuilt and watched
 * for breaking. Derived classes fill a definition in CreateJoint and pass it to CreateSolverJoint,
 * which adds the bodies and makes the joint; every path that rebuilds calls DestroyJoint first,
 * because m_SolverJoint holds only one joint. The forgetState argument tells overrides whether
 * values such as a reference angle survive the rebuild. Joints with a finite break limit are
 * registered with the physics manager through m_JointLink.
 */
#include "Runtime/2D/Physics/Joints/Joint2D.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Memory/Text/FormatString.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Joint2D, 230)

namespace
{
// As a limit this means unbreakable; UpdateBreakRegistration compares with it exactly.
constexpr float kJointInfinity = std::numeric_limits<float>::infinity();

struct JointRigidbody2DReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Rigidbody2D>";
};

// A limit below 0 (or NaN) breaks at the first measurement: it is stored as 0.
float JointRepairLimit(float limit)
{
    // NaN fails the comparison and gives 0, as -5 does; infinity passes through unchanged.
    return limit >= 0.0f ? limit : 0.0f;
}

void JointWarnFor(const Object& context, const core::string& text)
{
    // Passes the instance ID so that the log entry points to the component concerned.
    ReportLogEntry(text.c_str(), 0, "", 0, kLogModeWarning, context.GetInstanceID());
}
} // namespace

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BreakForce(kJointInfinity), m_BreakTorque(kJointInfinity), m_JointLink(this)
{
}

Joint2D::~Joint2D() = default;

void Joint2D::InitializeClass()
{
    // Data saved under the old field name still loads into m_EnableCollision, in derived joints
    // too.
    RegisterFieldRenameForDerived("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = 0;
    m_EnableCollision = false;
    m_BreakForce = kJointInfinity;
    m_BreakTorque = kJointInfinity;
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Needed for loaded data, which is written straight into the members and bypasses the setters.
    m_BreakForce = JointRepairLimit(m_BreakForce);
    m_BreakTorque = JointRepairLimit(m_BreakTorque);
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Joint types that cannot connect a body mark both connection fields with a flag; the fields
    // stay in the data, so the layout is the same for every type.
    const uint32_t connectionFlags = CanConnectBody() ? 0u : 1u;
    StoredReference<JointRigidbody2DReferenceNames> connected;
    // The reference goes through a temporary that carries the type name. It has to be copied back
    // after the transfer, or a loaded or remapped ID would be lost.
    connected.m_InstanceID = m_ConnectedRigidBody;
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // A remap visits only the reference; the plain values hold no IDs.
        transfer.PushMetaFlags(connectionFlags);
        transfer.Transfer(connected, "m_ConnectedRigidBody");
        transfer.PopMetaFlags();
        m_ConnectedRigidBody = connected.m_InstanceID;
    }
    else
    {
        transfer.SetVersion(kSerializedVersion);
        transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectionFlags);
        transfer.Align();
        transfer.Transfer(connected, "m_ConnectedRigidBody", connectionFlags);
        m_ConnectedRigidBody = connected.m_InstanceID;
        transfer.Transfer(m_BreakForce, "m_BreakForce", 1u);
        transfer.Transfer(m_BreakTorque, "m_BreakTorque", 1u);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Joint2D)

bool Joint2D::IsEnabledAndActive() const
{
    // Callers test this before CreateJoint, since CanCreateJoint looks at the active state but not
    // at the enabled flag.
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

Rigidbody2D* Joint2D::GetAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<Rigidbody2D*>(FindComponentOfType(*gameObject, *Rigidbody2D::GetClassTypeRecord()))
               : nullptr;
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    // Resolved from the ID on each call, so no pointer is held to a body that may be destroyed. An
    // ID of 0, one that resolves to nothing and an object of another class all give null.
    Object* object = m_ConnectedRigidBody != 0 ? ResolveInstanceID(m_ConnectedRigidBody) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*Rigidbody2D::GetClassTypeRecord())
               ? static_cast<Rigidbody2D*>(object)
               : nullptr;
}

solver2d::b2Body* Joint2D::GetOwnSolverBody() const
{
    Rigidbody2D* own = GetAttachedRigidbody();
    if (own == nullptr)
        return nullptr;
    // The joint may be built before the Rigidbody2D has made its solver body, so the body is
    // requested first.
    own->CreateBody();
    return own->GetBody();
}

solver2d::b2Body* Joint2D::GetConnectedSolverBody() const
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        connected->CreateBody();
        return connected->GetBody();
    }
    // Without a connected body the joint is attached to the world's fixed ground body.
    return GetPhysics2DGroundBody();
}

bool Joint2D::CanCreateJoint() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // No solver joint while the connected body is inactive; a name of nothing means the ground.
    if (const Rigidbody2D* connected = GetConnectedRigidbody())
    {
        // Only the active state of the other object counts here; an inactive one blocks the joint
        // rather than replacing the body with the ground.
        const GameObject* other = connected->GetGameObjectPtr();
        return other != nullptr && other->IsActiveInHierarchy();
    }
    return true;
}

// Completes the definition a derived class has filled and creates the joint. It may return without
// creating one, so m_SolverJoint can still be null afterwards. The caller must have removed an
// earlier joint, because the pointer is overwritten.
void Joint2D::CreateSolverJoint(solver2d::b2JointDefBase& definition)
{
    const GameObject* gameObject = GetGameObjectPtr();
    Physics2DManager* manager = GetPhysics2DManager();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || manager == nullptr ||
        manager->GetWorld() == nullptr)
        return;
    // Stored data may lack the Rigidbody2D the component rules require: nothing to join.
    solver2d::b2Body* own = GetOwnSolverBody();
    solver2d::b2Body* connected = GetConnectedSolverBody();
    if (own == nullptr || connected == nullptr)
        return;
    // A solver joint needs two different bodies. This happens when the connected body is the
    // component's own Rigidbody2D.
    if (own == connected)
    {
        JointWarnFor(
            *this, FormatString("Cannot create 2D joint on '%s' as it connects to itself.\n", gameObject->GetName()));
        return;
    }
    // A derived type can ask for the reverse order; the anchors in its definition must then match
    // that order.
    const bool swaps = SwapsBodies();
    definition.bodyA = swaps ? connected : own;
    definition.bodyB = swaps ? own : connected;
    // Lets code that holds only the solver joint find its component.
    definition.userData = this;
    definition.collideConnected = m_EnableCollision;
    m_SolverJoint = manager->GetWorld()->CreateJoint(&definition);
    // Sleeping bodies are not simulated, so without this the new joint would have no effect until
    // something else woke them.
    own->Wake();
    connected->Wake();
    UpdateBreakRegistration();
    m_CreatedWhilePlaying = IsWorldPlaying();
}

// Removes the solver joint if there is one; calling it again is harmless. The base ignores
// forgetState, while overrides use it before they call this version.
void Joint2D::DestroyJoint(bool forgetState)
{
    (void)forgetState;
    if (m_SolverJoint == nullptr)
        return;
    m_CreatedWhilePlaying = false;
    Physics2DManager* manager = GetPhysics2DManager();
    // If the manager or its world is already gone there is nothing to remove the joint from, and
    // only the pointer is cleared.
    if (manager != nullptr && manager->GetWorld() != nullptr)
        manager->GetWorld()->RemoveJoint(m_SolverJoint);
    m_SolverJoint = nullptr;
    if (manager != nullptr)
        manager->ClearContactsWhileStopped();
}

void Joint2D::RecreateJoint(bool forgetState)
{
    DestroyJoint(forgetState);
    if (IsEnabledAndActive())
        CreateJoint();
}

void Joint2D::AddToManager()
{
    // Removed first so that adding twice does not leave two solver joints behind.
    DestroyJoint(false);
    if (IsEnabledAndActive())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    // Stays in the break list until the next creation or its destruction.
    DestroyJoint(false);
}

void Joint2D::Deactivate(int32_t deactivationMode)
{
    // Cleared here as well because DestroyJoint returns early, with the flag untouched, when there
    // is no solver joint.
    m_CreatedWhilePlaying = false;
    DestroyJoint(deactivationMode == 1 || deactivationMode == 2);
    Super::Deactivate(deactivationMode);
}

void Joint2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Mode 0 and modes with bit 0x4 go on to a rebuild. Mode 0x10 alone stops here: it records the
    // connection and leaves the live joint for the derived class to update.
    if (mode != 0 && (mode & 0x4) == 0)
    {
        m_BuiltConnection = m_ConnectedRigidBody;
        return;
    }
    m_CreatedWhilePlaying = false;
    // Kept state belongs to one pair of bodies, so it is forgotten if the connection differs from
    // the recorded one. Loading the same connection again keeps it.
    DestroyJoint(m_BuiltConnection != m_ConnectedRigidBody);
    if (IsEnabledAndActive())
        CreateJoint();
    m_BuiltConnection = m_ConnectedRigidBody;
    // Only mode 0 refreshes contacts; mode 0x4 ends after the rebuild.
    if (mode != 0)
        return;
    // A new joint changes which contacts its two bodies may have.
    if (Rigidbody2D* own = GetAttachedRigidbody())
        own->RefreshColliderContacts();
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* other = connected->GetGameObjectPtr();
        Rigidbody2D* body = other != nullptr ? static_cast<Rigidbody2D*>(
                                                   FindComponentOfType(*other, *Rigidbody2D::GetClassTypeRecord()))
                                             : nullptr;
        if (body != nullptr)
            body->RefreshColliderContacts();
    }
}

void Joint2D::SetConnectedBody(int32_t instanceID)
{
    if (!CanConnectBody())
    {
        JointWarnFor(
            *this, FormatString("The connected body for the '%s' type cannot be set.", GetTypeRecord()->className));
        return;
    }
    m_ConnectedRigidBody = instanceID;
    // Recorded at once so that a later ApplyLoadedState does not take this change for a new one
    // and forget the state again.
    m_BuiltConnection = instanceID;
    // Comes before the rebuild so that pending Transform changes can reach the bodies from which
    // anchors and angles are taken.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SyncTransformsIfAuto();
    // A different partner makes the old reference angle meaningless, hence true.
    DestroyJoint(true);
    if (IsEnabledAndActive())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!CanConnectBody())
    {
        JointWarnFor(*this,
            FormatString("The enable collision flag for the '%s' type cannot be changed.", GetTypeRecord()->className));
        return;
    }
    m_EnableCollision = enable;
    // The solver gets this flag from the definition, so a change needs a new joint; the pair of
    // bodies is the same and its state is kept.
    DestroyJoint(false);
    if (IsEnabledAndActive())
        CreateJoint();
}

void Joint2D::SetBreakForce(float force)
{
    m_BreakForce = JointRepairLimit(force);
    // No rebuild is needed: the limit is not part of the solver definition, and only the
    // registration may change.
    UpdateBreakRegistration();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = JointRepairLimit(torque);
    UpdateBreakRegistration();
}

void Joint2D::UpdateBreakRegistration()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return;
    // One finite limit is enough to register: force 100 with infinite torque is added, and setting
    // the force back to infinity removes it. The link may already be listed when AddJoint is
    // called, as each creation and each setter comes through here.
    if (m_BreakForce == kJointInfinity && m_BreakTorque == kJointInfinity)
        manager->RemoveJoint(m_JointLink);
    else
        manager->AddJoint(m_JointLink);
}

Vector2f Joint2D::GetReactionForce(float step) const
{
    // The negated test also turns away a NaN step, and the minimum keeps the division below from
    // running towards infinity.
    if (m_SolverJoint == nullptr || !(step >= kMinimumReactionStep))
        return Vector2f(0.0f, 0.0f);
    const solver2d::b2Vec2 force = m_SolverJoint->GetReactionForce(1.0f / step);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float step) const
{
    if (m_SolverJoint == nullptr || !(step >= kMinimumReactionStep))
        return 0.0f;
    // Takes the inverse step as the force does: a step of 0.02 is passed as 50.
    return m_SolverJoint->GetReactionTorque(1.0f / step);
}
