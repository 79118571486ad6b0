/*
 * Holds a 2D body's settings as plain fields and carries them into a solver body, which exists
 * between CreateBody and DestroyBody. Loading fills the fields, and ApplyLoadedState then makes
 * the body and pushes the values through the same setters that scripts reach. The setters store
 * their value even with no body, so CreateBody can pick it up later. Changes of type or pose also
 * touch what hangs on the body: collider shapes, contacts, joints, the freeze joints and the link
 * to a parent body. The pose record shared with the manager tracks pending moves and interpolation
 * history, so steps that replace the pose or type must settle it first.
 */
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Joints/Joint2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Physics2DWorldServices.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Rigidbody2D, 50)

namespace
{
using solver2d::b2Body;

// A compile-time parameter for StoredReference: the string is the type name that the transferred
// m_Material reference carries.
struct Rigidbody2DMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<PhysicsMaterial2D>";
};

// SetGravityScale treats a difference up to this size as no change, and so neither writes to the
// body nor wakes it.
constexpr float kGravityScaleTolerance = 0.000001f;

// Clamping lets a NaN through: it would poison the body's island or reset it every step, so a
// NaN takes the field's default instead.
float ClampOrDefault(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // Infinities end at the limits, since they compare normally: positive infinity given as a mass
    // becomes kMaxValue.
    return value < low ? low : (value > high ? high : value);
}

float ClampMass(float value)
{
    return ClampOrDefault(value, Rigidbody2D::kMinMass, Rigidbody2D::kMaxValue, 1.0f);
}

float ClampLinearDrag(float value)
{
    return ClampOrDefault(value, 0.0f, Rigidbody2D::kMaxValue, 0.0f);
}

float ClampAngularDrag(float value)
{
    return ClampOrDefault(value, 0.0f, Rigidbody2D::kMaxValue, 0.05f);
}

// The range is symmetric, so a negative scale is valid and makes the body accelerate against
// gravity.
float ClampGravityScale(float value)
{
    return ClampOrDefault(value, -Rigidbody2D::kMaxValue, Rigidbody2D::kMaxValue, 1.0f);
}

void WarnForRigidbody2D(const Object& object, const char* text)
{
    ReportLogEntry(text, 0, "", 0, kLogModeWarning, object.GetInstanceID());
}

void HandleRigidbody2DLayersChanged(Object* receiver, int32_t, MessageData*)
{
    // A sleeping body is left out of the solver's step, so it is woken for the new layers to take
    // effect on its contacts.
    if (b2Body* body = static_cast<Rigidbody2D*>(receiver)->GetBody())
        body->Wake();
}

void HandleRigidbody2DAnimatorMove(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr)
        if (RootMotionData* motion = data->GetValue<RootMotionData*>())
            static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*motion);
}

// The joint components of the solver joints on `body`, in the body's joint-list order: each is
// the joint's user data (the freeze joints carry none).
void GatherConnectedJoints(const b2Body& body, dynamic_array<Joint2D*>& joints)
{
    // This only reads the list. Callers destroy or recreate the gathered joints afterwards, which
    // relinks the list and would break a walk still in progress.
    for (const solver2d::b2JointLink* link = body.m_JointList; link != nullptr; link = link->next)
    {
        if (auto* owner = static_cast<Joint2D*>(link->joint->GetUserData()))
            joints.push_back(owner);
    }
}

// The body and pose a Transform gives a solver body.
void ReadTransformPose(const Transform& transform, Rigidbody2DPose& pose)
{
    transform.GetPositionAndRotation(pose.position, pose.rotation);
}
} // namespace

// Gives the rotation about z in radians, from -pi to pi; x and y of the quaternion are ignored. A
// quaternion and its negation mean the same rotation, so the sign is flipped to make w
// non-negative. For 90 degrees z and w are both 0.7071, giving 2 * atan2(0.7071, 0.7071) = pi/2;
// with both negated, z flips back and the result is the same instead of -3pi/2.
float Physics2DAngleOfRotation(const Quaternionf& rotation)
{
    const float z = rotation.w < 0.0f ? -rotation.z : rotation.z;
    return 2.0f * std::atan2(z, std::fabs(rotation.w));
}

// A value that is neither dynamic nor kinematic becomes static, so there is a solver type for
// every integer.
solver2d::b2BodyType Rigidbody2D::ToSolverBodyType(int32_t type)
{
    switch (type)
    {
        case kDynamic: return solver2d::kDynamicBody;
        case kKinematic: return solver2d::kKinematicBody;
        default: return solver2d::kStaticBody;
    }
}

// Construction makes no solver body; that waits for ApplyLoadedState, when the game object is
// known and active.
Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_DepthLink(this), m_PoseRecord(this)
{
}

// The solver body is not released here: that is DestroyBody's work, reached through Deactivate.
Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnLayersChangedMessage, &HandleRigidbody2DLayersChanged,
        nullptr);
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnAnimatorMoveBuiltinMessage,
        &HandleRigidbody2DAnimatorMove, nullptr);
}

void Rigidbody2D::CleanupClass() {}

// Writes fields only and leaves an existing solver body as it is; ApplyLoadedState carries the
// values over. The four physical defaults equal the fallbacks that the clamp functions use for
// NaN.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_BodyType = kDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = 0;
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = ClampMass(m_Mass);
    m_LinearDrag = ClampLinearDrag(m_LinearDrag);
    m_AngularDrag = ClampAngularDrag(m_AngularDrag);
    m_GravityScale = ClampGravityScale(m_GravityScale);
    // Enumerations are signed: a negative value is as unusable as one above the largest.
    if (m_Interpolate < 0 || m_Interpolate > kExtrapolate)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode < 0 || m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    // Two modes exist: 0, and 1, which sets the solver's bullet flag.
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
    if (m_BodyType < 0 || m_BodyType > kStatic)
        m_BodyType = kDynamic;
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    StoredReference<Rigidbody2DMaterialReferenceNames> material;
    // The instance ID travels in a local wrapper, copied in before the transfer and back after it,
    // so the same lines serve reading and writing.
    material.m_InstanceID = m_Material;
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_Material");
        m_Material = material.m_InstanceID;
    }
    else
    {
        Super::Transfer(transfer);
        transfer.SetVersion(kSerializedVersion);
        transfer.Transfer(m_BodyType, "m_BodyType", 0x800000);
        transfer.Transfer(m_Simulated, "m_Simulated");
        transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
        // The three bools before this leave the stream off a word boundary; the padding must stay
        // between them and the floats, as field order and alignment are part of the stored format.
        transfer.Align();
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_GravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        m_Material = material.m_InstanceID;
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Transfer(m_SleepingMode, "m_SleepingMode");
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400000);
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Data of version 1 or lower may hold a rotation bool in place of the constraint bit.
            // Only that bit is changed, and when the field is absent m_Constraints stays as read.
            // Such data also passes through the version 3 block below.
            if (transfer.IsVersionAtMost(1))
            {
                bool fixedAngle = false;
                transfer.Transfer(fixedAngle, "m_FixedAngle");
                if (transfer.DidReadLastField())
                    m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
            }
            if (transfer.IsVersionAtMost(3))
            {
                bool isKinematic = false;
                transfer.Transfer(isKinematic, "m_IsKinematic");
                // True becomes kKinematic and false kDynamic, replacing the type read above;
                // without the check, data lacking the bool would be forced to dynamic.
                if (transfer.DidReadLastField())
                    m_BodyType = isKinematic ? kKinematic : kDynamic;
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Rigidbody2D)

// ---------------------------------------------------------------------------------------------
// Lifecycle.

void Rigidbody2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Body == nullptr)
        CreateBody();

    // The mode is a set of bits, and any of the low three skips this block. Mode 0 runs this block
    // and the last one, 0x8 runs this one with the start sleep state, 0x10 runs both, 0x4 runs the
    // last one alone, and 1 or 2 runs neither.
    if ((mode & 0x7) == 0)
    {
        // Without the pose argument the body stays where it is and pending moves are not ended by
        // this call.
        SetSimulated(m_Simulated, false);
        // The field already equals the argument, so without force the setter would see no change
        // and return before touching the body.
        SetBodyType(m_BodyType, true);
        if (!m_UseAutoMass)
            m_Mass = ClampMass(m_Mass);
        if (m_Body != nullptr)
            m_Body->RecomputeMass();
        m_LinearDrag = ClampLinearDrag(m_LinearDrag);
        if (m_Body != nullptr && !m_PoseRecord.movePositionPending)
            m_Body->m_LinearDamping = m_LinearDrag;
        m_AngularDrag = ClampAngularDrag(m_AngularDrag);
        if (m_Body != nullptr && !m_PoseRecord.moveRotationPending)
            m_Body->m_AngularDamping = m_AngularDrag;
        SetGravityScale(m_GravityScale);
        m_PoseRecord.ResetHistory(true);
        if (m_Body != nullptr)
        {
            if (m_CollisionDetection == 1)
                m_Body->m_Flags |= b2Body::kBullet;
            else
                m_Body->m_Flags &= ~b2Body::kBullet;
            if (m_SleepingMode != kNeverSleep)
                m_Body->m_Flags |= b2Body::kSleepAllowed;
            else
            {
                m_Body->m_Flags &= ~b2Body::kSleepAllowed;
                m_Body->Wake();
            }
            // Without bit 0x8 the body keeps its current sleep state, except that a body which may
            // not sleep is kept awake.
            if (m_SleepingMode == kNeverSleep)
                m_Body->Wake();
            else if ((mode & 0x8) != 0)
            {
                if (m_SleepingMode == kStartAsleep)
                    m_Body->PutToSleep();
                else
                    m_Body->Wake();
            }
        }
    }
    // Bit 0x4 would reattach the colliders to a composite; composites do not exist yet.
    if (mode == 0 || (mode & 0x4) != 0 || (mode & 0x10) != 0)
    {
        // Handing the field to its own setter makes every attached collider apply its material
        // again.
        SetSharedMaterial(m_Material);
        RefreshColliderContacts();
        FindParentRigidbody(nullptr);
    }
}

void Rigidbody2D::Deactivate(int32_t mode)
{
    // The body goes first, while the component is still attached: DestroyBody looks at the game
    // object's active state to decide what becomes of the colliders.
    DestroyBody(mode);
    Super::Deactivate(mode);
}

// ---------------------------------------------------------------------------------------------
// Body management.

void Rigidbody2D::CreateBody()
{
    solver2d::b2PhysicsWorld* world = GetPhysics2DWorld();
    Physics2DManager* manager = GetPhysics2DManager();
    // Calling this twice is harmless: an existing body is kept. Without a world or a manager
    // nothing is made, and m_Body stays null.
    if (m_Body != nullptr || world == nullptr || manager == nullptr)
        return;
    solver2d::b2BodyDef def = {};
    def.type = ToSolverBodyType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.bullet = m_CollisionDetection == 1;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.active = m_Simulated;
    def.owner = this;
    def.linearVelocity = {0.0f, 0.0f};
    def.angularVelocity = 0.0f;
    // A static body starts asleep and may sleep whatever m_SleepingMode says, since it has no
    // motion to simulate.
    if (m_BodyType == kStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kNeverSleep;
        def.awake = m_SleepingMode != kStartAsleep;
    }
    // The origin stands when the object is inactive or has no Transform.
    def.position = {0.0f, 0.0f};
    def.angle = 0.0f;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = GetTransformOfObject(this);
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && transform != nullptr)
    {
        ReadTransformPose(*transform, m_PoseRecord.syncedPose);
        def.position = {m_PoseRecord.syncedPose.position.x, m_PoseRecord.syncedPose.position.y};
        def.angle = Physics2DAngleOfRotation(m_PoseRecord.syncedPose.rotation);
    }
    m_Body = world->CreateBody(def);
    if (m_Body == nullptr)
        return;
    // The definition above is given no mass, so this call is what brings the mass settings into
    // the new body.
    m_Body->RecomputeMass();
    // All recorded poses start equal and the history is marked invalid, so interpolation cannot
    // blend from a pose that belonged to an earlier body.
    m_PoseRecord.previousPose = m_PoseRecord.syncedPose;
    m_PoseRecord.currentPose = m_PoseRecord.syncedPose;
    m_PoseRecord.historyValid = false;
    // DestroyBody undoes both registrations; they need a body, so they come after the early return
    // for a failed creation.
    manager->AddRigidbody(*this);
    manager->SetRigidbodyTracking(*this, true);
    FindParentRigidbody(nullptr);
}

// Dismantles from the outside in: colliders, freeze joints, joint components, the body itself,
// then the manager's records. Each earlier stage still needs m_Body, so it is cleared only after
// the solver has removed it.
void Rigidbody2D::DestroyBody(int32_t mode)
{
    if (m_Body == nullptr)
        return;
    if (m_Body->m_FixtureCount > 0)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        const GameObject* gameObject = GetGameObjectPtr();
        // If the object is still active, just this component is going: the colliders rebuild with
        // it excluded, so they can settle on a body further up the hierarchy. Otherwise the shapes
        // are destroyed.
        const bool moveUp = gameObject != nullptr && gameObject->IsActiveInHierarchy();
        for (Collider2D* collider : colliders)
        {
            if (moveUp)
                collider->RecreateShapes(this);
            else
                collider->DestroyShapes(kCollider2DDestroyForDeactivation, mode != 2);
        }
    }
    // The freeze joints must go before the body, or m_PositionXJoint and m_PositionYJoint would
    // point at joints that were removed along with it.
    UpdateConstraints(true);
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    GatherConnectedJoints(*m_Body, joints);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(mode == 1 || mode == 2);
    if (solver2d::b2PhysicsWorld* world = m_Body->m_World)
        world->RemoveBody(m_Body);
    m_Body = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->ClearContactsWhileStopped();
        manager->RemoveRigidbody(*this);
        manager->SetRigidbodyTracking(*this, false);
    }
    m_ParentRigidbody = nullptr;
}

// Drops both freeze joints and builds them anew from m_Constraints, which also re-anchors them at
// the body's present centre. With removeOnly, or on a static body, it stops after the removal; the
// rotation lock is updated in either case.
void Rigidbody2D::UpdateConstraints(bool removeOnly)
{
    if (m_Body == nullptr)
        return;
    m_Body->ChangeFixedRotation((m_Constraints & kFreezeRotation) != 0);
    solver2d::b2PhysicsWorld* world = m_Body->m_World;
    if (m_PositionXJoint != nullptr)
    {
        world->RemoveJoint(m_PositionXJoint);
        m_PositionXJoint = nullptr;
    }
    if (m_PositionYJoint != nullptr)
    {
        world->RemoveJoint(m_PositionYJoint);
        m_PositionYJoint = nullptr;
    }
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ClearContactsWhileStopped();
    if (removeOnly || m_BodyType == kStatic)
        return;
    b2Body* ground = GetPhysics2DGroundBody();
    if (ground == nullptr)
        return;
    // A wheel joint holds the body on a line through its anchor but leaves sliding along that line
    // and rotation free. Zero frequency switches its spring off, so nothing resists the free
    // direction.
    auto makeAxisJoint = [&](const solver2d::b2Vec2& axis) {
        solver2d::b2WheelJointDef def;
        def.userData = nullptr;
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        def.SetFromWorldAnchors(ground, m_Body, m_Body->GetWorldCenter(), axis);
        return world->CreateJoint(&def);
    };
    // The axis given is the direction that stays free, hence the apparent swap: freezing x uses
    // the axis (0, 1), along which the body can still move in y. With both bits set, the two
    // joints together pin the centre while rotation stays free.
    if ((m_Constraints & kFreezePositionX) != 0)
        m_PositionXJoint = makeAxisJoint({0.0f, 1.0f});
    if ((m_Constraints & kFreezePositionY) != 0)
        m_PositionYJoint = makeAxisJoint({1.0f, 0.0f});
}

// Appends each collider once and returns how many were added, leaving earlier entries alone. With
// two entries already present and fixtures of A, A and B, the array grows to four and the result
// is 2.
int32_t Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& outColliders) const
{
    if (m_Body == nullptr || m_Body->m_FixtureCount == 0)
        return 0;
    const size_t start = outColliders.size();
    for (solver2d::b2Fixture* fixture = m_Body->m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
    {
        if (Collider2D* collider = Collider2D::FromFixture(fixture))
            outColliders.push_back(collider);
    }
    // Sorting brings a collider's fixtures together so that unique can drop the repeats. The order
    // is by address, so callers should not read meaning into it.
    std::sort(outColliders.begin() + start, outColliders.end());
    auto end = std::unique(outColliders.begin() + start, outColliders.end());
    outColliders.resize_uninitialized(size_t(end - outColliders.begin()));
    return int32_t(outColliders.size() - start);
}

// Lets the contact map ready each collider's contacts before its shapes or the body's type change;
// it has to run while the old fixtures are still there. Without a manager or contact map it does
// nothing.
void Rigidbody2D::PrepareCollidersForRebuild()
{
    Physics2DManager* manager = GetPhysics2DManager();
    Physics2DContactMap* contacts = manager != nullptr ? manager->GetContacts() : nullptr;
    if (contacts == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        contacts->PrepareContactsForRebuild(*collider);
}

void Rigidbody2D::RefreshColliderContacts()
{
    if (m_Body == nullptr || m_Body->m_FixtureCount == 0)
        return;
    // Straight from the fixtures, without gathering them: a teleport runs this at every step of a
    // moved body. A collider's fixtures lie together in the list, and refiltering or waking a
    // collider twice would change nothing.
    const Collider2D* previous = nullptr;
    for (solver2d::b2Fixture* fixture = m_Body->m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
    {
        Collider2D* collider = Collider2D::FromFixture(fixture);
        if (collider == nullptr || collider == previous)
            continue;
        previous = collider;
        // Disabled colliders, those driven by an effector and those without shapes are passed
        // over: they are neither refiltered nor used to wake neighbours.
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetShapes().empty())
            continue;
        collider->RefilterShapes();
        // Waking a static body does not stir what rests on it, so the touching bodies are woken
        // through the collider.
        if (m_BodyType == kStatic)
            collider->WakeTouchingBodies();
    }
    m_Body->Wake();
}

void Rigidbody2D::RecreateConnectedJoints()
{
    if (m_Body == nullptr || m_Body->m_JointList == nullptr)
        return;
    // Collected first, because recreating a joint takes its old solver joint out of the list.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    GatherConnectedJoints(*m_Body, joints);
    // True only while the world is not playing.
    const bool reset = !IsWorldPlaying();
    for (Joint2D* joint : joints)
        joint->RecreateJoint(reset);
}

void Rigidbody2D::ResetToOrigin()
{
    if (m_Body == nullptr)
        return;
    m_Body->PlaceAt({0.0f, 0.0f}, 0.0f);
    // A static body has no velocity to clear, and under fixed rotation the angular velocity is
    // left alone.
    if (m_Body->m_Type != solver2d::kStaticBody)
    {
        m_Body->m_LinearVelocity = {0.0f, 0.0f};
        if ((m_Body->m_Flags & b2Body::kFixedRotation) == 0)
            m_Body->m_AngularVelocity = 0.0f;
    }
    // The joints were built for the old pose, so they are made again at the new one.
    RecreateConnectedJoints();
}

void Rigidbody2D::RefreshAfterTeleport()
{
    if (m_Body == nullptr)
        return;
    RefreshColliderContacts();
    // The freeze joints hold the old centre: they move with the body (a body without them has
    // nothing to rebuild, and teleports are frequent).
    if (m_PositionXJoint != nullptr || m_PositionYJoint != nullptr)
        UpdateConstraints(false);
    RecreateConnectedJoints();
}

// Stores the nearest body above this one, starting at the parent; a static body gets none. An
// excluded body is stepped over and the search goes on upward. Activity is not checked here,
// unlike in FindForGameObject.
void Rigidbody2D::FindParentRigidbody(const Rigidbody2D* excluded)
{
    m_ParentRigidbody = nullptr;
    if (m_BodyType == kStatic)
        return;
    const Transform* transform = GetTransformOfObject(this);
    const TypeRecord& type = *GetClassTypeRecord();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        const GameObject* gameObject = parent->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        auto* found = static_cast<Rigidbody2D*>(FindComponentOfType(*gameObject, type));
        if (found != nullptr && found != excluded)
        {
            m_ParentRigidbody = found;
            return;
        }
    }
}

// Finds the body a game object's colliders belong to: its own first, then the nearest ancestor's,
// counting only active objects. With the object's own body excluded, as when that body is being
// destroyed, the result is the next one up, or null if there is none.
Rigidbody2D* Rigidbody2D::FindForGameObject(const GameObject& gameObject, const Rigidbody2D* excluded)
{
    const TypeRecord& type = *GetClassTypeRecord();
    auto usable = [&](const GameObject& candidate) -> Rigidbody2D* {
        auto* found = static_cast<Rigidbody2D*>(FindComponentOfType(candidate, type));
        return found != nullptr && found != excluded && candidate.IsActiveInHierarchy() ? found : nullptr;
    };
    if (Rigidbody2D* own = usable(gameObject))
        return own;
    const Transform* transform = gameObject.GetTransform();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        const GameObject* ancestor = parent->GetGameObjectPtr();
        if (ancestor == nullptr)
            continue;
        if (Rigidbody2D* found = usable(*ancestor))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Setters.

void Rigidbody2D::EndMoves()
{
    m_PoseRecord.ResetHistory(true);
    m_PoseRecord.EndMovePosition();
    m_PoseRecord.EndMoveRotation();
}

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    // Compared before the field is overwritten. The field must then be set early, because the
    // constraint, contact and parent updates below read m_BodyType.
    const bool changed = type != m_BodyType;
    m_BodyType = type;
    if (m_Body == nullptr || (!changed && !force))
        return;
    // Contacts are prepared before the shapes they refer to are recreated.
    PrepareCollidersForRebuild();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
    // Moves end first, so a body that becomes static takes back its own velocity and drag before
    // the solver clears them.
    EndMoves();
    m_Body->ChangeType(ToSolverBodyType(type));
    // Turning static drops the freeze joints but keeps m_Constraints, so turning dynamic again
    // brings them back.
    UpdateConstraints(false);
    RefreshColliderContacts();
    FindParentRigidbody(nullptr);
}

void Rigidbody2D::SetSimulated(bool value, bool applyPose)
{
    m_Simulated = value;
    if (m_Body == nullptr)
        return;
    // The Transform may have moved while the body was out of the simulation, so the body is placed
    // first and activated after, entering the world at its new pose.
    if (value && applyPose)
    {
        EndMoves();
        if (const Transform* transform = GetTransformOfObject(this))
        {
            Rigidbody2DPose pose;
            ReadTransformPose(*transform, pose);
            m_Body->PlaceAt({pose.position.x, pose.position.y}, Physics2DAngleOfRotation(pose.rotation));
        }
    }
    m_Body->ChangeActive(value);
}

// Switches the solver's type only: m_BodyType stays kDynamic, which is why the guard still lets
// the later call with false through to restore the dynamic body.
void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    PrepareCollidersForRebuild();
    m_Body->ChangeType(dragged ? solver2d::kKinematicBody : solver2d::kDynamicBody);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool value)
{
    m_UseFullKinematicContacts = value;
    if (m_Body != nullptr && m_Body->m_FixtureCount > 0)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        for (Collider2D* collider : colliders)
            collider->RecreateShapes(nullptr);
    }
    RefreshColliderContacts();
}

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    if (m_Body != nullptr)
        m_Body->RecomputeMass();
}

void Rigidbody2D::SetMass(float value)
{
    // Under auto-mass the value is refused with a warning and m_Mass stays unchanged.
    if (m_UseAutoMass)
    {
        WarnForRigidbody2D(*this, "Mass cannot be set on the rigid-body when it is using auto-mass.");
        return;
    }
    m_Mass = ClampMass(value);
    if (m_Body != nullptr)
        m_Body->RecomputeMass();
}

void Rigidbody2D::SetLinearDrag(float value)
{
    m_LinearDrag = ClampLinearDrag(value);
    // While a position move is pending, the body's damping belongs to the move. The new drag waits
    // in the field until the move ends and the body takes its own drag back.
    if (m_Body != nullptr && !m_PoseRecord.movePositionPending)
        m_Body->m_LinearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float value)
{
    m_AngularDrag = ClampAngularDrag(value);
    if (m_Body != nullptr && !m_PoseRecord.moveRotationPending)
        m_Body->m_AngularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float value)
{
    m_GravityScale = ClampGravityScale(value);
    // Compared with the body's value, not the old field. Going from 1 to 1.0000005 updates the
    // field but leaves the body at 1 and asleep if it was sleeping.
    if (m_Body == nullptr || !(std::fabs(m_Body->m_GravityScale - m_GravityScale) > kGravityScaleTolerance))
        return;
    m_Body->m_GravityScale = m_GravityScale;
    // A scale of zero adds no force, so a sleeping body may sleep on.
    if (m_GravityScale != 0.0f)
        m_Body->Wake();
}

void Rigidbody2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material = materialInstanceID;
    if (m_Body == nullptr || m_Body->m_FixtureCount == 0)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // Storing the ID alone changes no fixture; each collider has to apply its material again.
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

void Rigidbody2D::SetInterpolation(int32_t value)
{
    m_Interpolate = value;
    // Poses recorded under the old mode are dropped so that the new one does not blend from them.
    m_PoseRecord.ResetHistory(true);
}

// Sets whether the body may sleep, not whether it sleeps now: choosing kStartAsleep here leaves an
// awake body awake. The start state counts in CreateBody and in ApplyLoadedState with bit 0x8.
void Rigidbody2D::SetSleepMode(int32_t value)
{
    m_SleepingMode = value;
    if (m_Body == nullptr)
        return;
    if (value != kNeverSleep)
        m_Body->m_Flags |= b2Body::kSleepAllowed;
    else
    {
        m_Body->m_Flags &= ~b2Body::kSleepAllowed;
        // Clearing the flag only prevents falling asleep later, so a body already asleep must be
        // woken.
        m_Body->Wake();
    }
}

void Rigidbody2D::SetCollisionDetection(int32_t value)
{
    m_CollisionDetection = value;
    if (m_Body == nullptr)
        return;
    if (value == 1)
        m_Body->m_Flags |= b2Body::kBullet;
    else
        m_Body->m_Flags &= ~b2Body::kBullet;
}

void Rigidbody2D::SetConstraints(int32_t value)
{
    // An equal value returns early, sparing the freeze joints a needless rebuild and a static body
    // a repeated warning.
    if (value == m_Constraints)
        return;
    m_Constraints = value;
    if (m_Body != nullptr)
        UpdateConstraints(false);
    // The value is kept despite the warning and takes full effect once the body stops being
    // static.
    if (value != 0 && m_BodyType == kStatic)
        WarnForRigidbody2D(*this, "Cannot use 'constraints' on a static body.");
}

void Rigidbody2D::SetFreezeRotation(bool value)
{
    // Changes the one bit, so frozen positions stay frozen.
    SetConstraints(value ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

// ---------------------------------------------------------------------------------------------
// The solver's mass questions.

void Rigidbody2D::SetOwnerMass(float mass)
{
    // Writes the field directly: SetMass would refuse the value under auto-mass, and otherwise
    // start another mass computation.
    m_Mass = ClampMass(mass);
}

// False means that no override is set, and the output is left unwritten; the caller must then use
// its own value. GetScriptCenterOfMass follows the same rule.
bool Rigidbody2D::GetScriptInertia(float* inertia) const
{
    if (!m_HasInertiaOverride)
        return false;
    *inertia = m_InertiaOverride;
    return true;
}

bool Rigidbody2D::GetScriptCenterOfMass(solver2d::b2Vec2* center) const
{
    if (!m_HasCenterOfMassOverride)
        return false;
    *center = {m_CenterOfMassOverride.x, m_CenterOfMassOverride.y};
    return true;
}

void Rigidbody2D::OnMassChanged(bool fromScript)
{
    (void)fromScript;
    // A new mass can shift the centre at which the freeze joints are anchored, so they are rebuilt
    // there; otherwise they would hold the body by its old centre.
    if (m_Body != nullptr && m_Body->m_Type == solver2d::kDynamicBody)
        UpdateConstraints(false);
}
