// How scripts move a rigid body: the kinematic switch, forces and torques, point velocities, pose
// setters, kinematic moves and sleep.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitForces.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// The largest finite float.
constexpr float kLargestFloat = 3.4028235e38f;

// Finite components and a length within 0.01 of 1.
bool IsUnitRotation(const Quaternionf& q)
{
    // NaN fails the comparison and infinity exceeds the limit, so the negated test refuses both.
    for (const float c : {q.x, q.y, q.z, q.w})
        if (!(std::fabs(c) <= kLargestFloat))
            return false;
    // A length of 1.005 passes and a zero quaternion fails. Finite components whose squares
    // overflow give an infinite length, which fails too.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::fabs(length - 1.0f) < 0.01f;
}

bool IsFiniteRootMotionVelocity(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An exact comparison without tolerance: negative zero counts as zero, a tiny value does not.
bool IsZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// What the kit gets for a force: velocity changes and accelerations become impulses and forces
// scaled by the body's own mass, so that they do not depend on what the kit holds.
KitForceMode ForceModeFor(int32_t mode, float mass, Vector3f& force)
{
    // The force is scaled in place, so callers hand in a copy. In mode 2 a body of mass 4 with (0,
    // 3, 0) gets an impulse of (0, 12, 0), which changes its velocity by 3. Mode numbers not
    // listed are treated as a plain force.
    switch (mode)
    {
        case 1: return kKitForceModeImpulse;
        case 2: force = force * mass; return kKitForceModeImpulse;
        case 5: force = force * mass; return kKitForceModeForce;
        default: return kKitForceModeForce;
    }
}

KitForceMode TorqueModeFor(int32_t mode)
{
    // Unlike forces, torques go to the kit unscaled: the inertia tensor, not the mass, relates a
    // torque to the spin it causes, so multiplying by the mass would give the wrong result.
    switch (mode)
    {
        case 1: return kKitForceModeImpulse;
        case 2: return kKitForceModeVelocityChange;
        case 5: return kKitForceModeAcceleration;
        default: return kKitForceModeForce;
    }
}

void ReportNonUnitRotation(int32_t instanceID)
{
    ReportLogEntry("Rotation quaternions must be unit length.", 0, "", 0, kLogModeError, instanceID);
}

// Called ahead of reading the actor's pose, so that the manager can bring it up to date first.
// Without a manager the pose is read as it stands.
void SyncPendingTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
}
} // namespace

// Switches the body between kinematic and dynamic. The colliders are gathered first, then the kit
// flag and the shapes change in an order that depends on the direction, and at last the mass is
// derived again for the new kind of body.
void Rigidbody::SetIsKinematic(bool on)
{
    // Set before anything else so that the choice is kept without an actor, and because
    // UpdateMassDistribution below decides by this member.
    m_IsKinematic = on;
    // Compares with the kit's own flag, not with the old member, so nothing is rebuilt when the
    // actor already is of the wanted kind.
    if (m_Actor == nullptr || ((m_Actor->GetFlags() & kKitBodyKinematic) != 0) == on)
        return;
    // The colliders are listed up front because CreateIfActive builds shapes, and the actor's
    // shape list should not be walked while that happens.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    colliders.reserve(32);
    for (uint32_t i = 0; i < m_Actor->GetNbShapes(); ++i)
        if (auto* collider = static_cast<Collider*>(m_Actor->GetShape(i)->userData))
            colliders.push_back(collider);
    // Concave mesh colliders kept without a shape while the body was dynamic get one now.
    for (ConcaveMeshColliderLink* link = m_ConcaveMeshColliders; link != nullptr; link = link->next)
        if (link->owner->GetShape() == nullptr)
            colliders.push_back(link->owner);
    // The shapes are built for the kind of body they land on (a concave mesh only on a kinematic
    // one): the flag changes on the side that keeps every shape valid.
    if (!on && m_Active)
        for (Collider* collider : colliders)
            collider->CreateIfActive();
    m_Actor->SetFlag(kKitBodyKinematic, on);
    if (on && m_Active)
        for (Collider* collider : colliders)
            collider->CreateIfActive();
    // Runs after the shapes are in place, since the centre and the tensor of a dynamic body come
    // from them.
    UpdateMassDistribution();
    // The kit has the last word: the member takes over the flag the actor really carries.
    m_IsKinematic = (m_Actor->GetFlags() & kKitBodyKinematic) != 0;
    // WakeUp ignores an actor with the kinematic flag, so this has to follow the change of the
    // flag.
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    // The kinematic test asks the kit's flag, and a zero force ends here without reaching the kit.
    // The other force and torque methods start with the same test.
    if (!m_Active || m_Actor == nullptr || IsZero(force) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    // A copy, because ForceModeFor may scale it by the mass.
    Vector3f converted = force;
    const KitForceMode kitMode = ForceModeFor(mode, m_Mass, converted);
    KitAddForce(*m_Actor, converted, kitMode);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    if (!m_Active || m_Actor == nullptr || IsZero(force) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    Vector3f converted = force;
    const KitForceMode kitMode = ForceModeFor(mode, m_Mass, converted);
    // The force is given in the body's own axes and acts at the local centre of mass, so it has no
    // lever arm and causes no spin.
    KitAddLocalForceAtLocalPosition(*m_Actor, converted, m_Actor->GetCMassLocalPose().p, kitMode);
}

// A force whose line misses the centre of mass also turns the body. The position is in world
// space.
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode)
{
    if (!m_Active || m_Actor == nullptr || IsZero(force) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    Vector3f converted = force;
    const KitForceMode kitMode = ForceModeFor(mode, m_Mass, converted);
    KitAddForceAtPosition(*m_Actor, converted, position, kitMode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (!m_Active || m_Actor == nullptr || IsZero(torque) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    KitAddTorque(*m_Actor, torque, TorqueModeFor(mode));
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (!m_Active || m_Actor == nullptr || IsZero(torque) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    // Turns the torque from the body's axes into world axes by the actor's rotation, without the
    // rotation of the mass frame. With the body a quarter turn about Y, a local +X torque becomes
    // world -Z.
    KitAddTorque(*m_Actor, RotateVectorByQuat(m_Actor->GetGlobalPose().q, torque), TorqueModeFor(mode));
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& position) const
{
    return m_Actor != nullptr ? KitGetVelocityAtPosition(*m_Actor, position) : Vector3f();
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    return m_Actor != nullptr ? KitGetVelocityAtPosition(*m_Actor, m_Actor->GetGlobalPose().p + offset) : Vector3f();
}

Vector3f Rigidbody::GetPosition() const
{
    if (m_Actor == nullptr)
        return Vector3f();
    // The sync comes before the read, otherwise a Transform change still waiting would be missing
    // from the result.
    SyncPendingTransforms();
    return m_Actor->GetGlobalPose().p;
}

Quaternionf Rigidbody::GetRotation() const
{
    if (m_Actor == nullptr)
        return Quaternionf();
    SyncPendingTransforms();
    return m_Actor->GetGlobalPose().q;
}

// The common path of the four pose setters. A null position or rotation keeps that part of the
// pose; jump tells a set, which takes effect at once, from a move. A dynamic body is placed at
// once in both cases, and a jump also marks interpolation to be skipped.
void Rigidbody::PlaceActor(const Vector3f* position, const Quaternionf* rotation, bool jump)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        // An inactive kinematic body gets no target: a jump still changes its pose, a move does
        // nothing.
        if (m_Active)
        {
            // A jump sets the target as well as the pose, so that a target left from an earlier
            // move does not carry the body away again. The two calls add up, because each keeps
            // the part it was not given.
            if (position != nullptr)
                SetKinematicTargetPosition(*position);
            if (rotation != nullptr)
                SetKinematicTargetRotation(*rotation);
        }
        // A move leaves the kinematic body where it is until the step carries it to the target.
        if (!jump)
            return;
    }
    else if (jump)
        m_SkipInterpolationOnce = true;
    // Starts from the current pose, so a part that was not given is written back unchanged.
    KitTransform pose = m_Actor->GetGlobalPose();
    if (position != nullptr)
        pose.p = *position;
    if (rotation != nullptr)
        pose.q = *rotation;
    m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    PlaceActor(&position, nullptr, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    // A rotation that is not of unit length is reported and dropped, and the body keeps its pose.
    if (!IsUnitRotation(rotation))
    {
        ReportNonUnitRotation(GetInstanceID());
        return;
    }
    PlaceActor(nullptr, &rotation, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    PlaceActor(&position, nullptr, false);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    // The same test as in SetRotation. It also guards the rotation that ApplyRootMotion passes on.
    if (!IsUnitRotation(rotation))
    {
        ReportNonUnitRotation(GetInstanceID());
        return;
    }
    PlaceActor(nullptr, &rotation, false);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    SetKinematicTargetParts(&position, nullptr);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    SetKinematicTargetParts(nullptr, &rotation);
}

// Merges a new position or rotation into the kinematic target, so that one can be set without
// losing the other.
void Rigidbody::SetKinematicTargetParts(const Vector3f* position, const Quaternionf* rotation)
{
    if (m_Actor == nullptr)
        return;
    KitTransform target;
    // A target already waiting is the starting point. After MovePosition, a MoveRotation before
    // the next step finds the new position here and changes the rotation alone. With no target
    // waiting, the current pose fills the part not given.
    if (!m_Actor->GetKinematicTarget(target))
    {
        SyncPendingTransforms();
        target = m_Actor->GetGlobalPose();
    }
    if (position != nullptr)
        target.p = *position;
    if (rotation != nullptr)
        target.q = *rotation;
    m_Actor->SetKinematicTarget(target);
}


Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f();
    const KitTransform pose = m_Actor->GetGlobalPose();
    // The local centre is turned before it is added. For a body at (1, 0, 0) after a half turn
    // about Y, a local centre of (0.5, 0, 0) lies at (0.5, 0, 0) in the world.
    return pose.p + RotateVectorByQuat(pose.q, m_Actor->GetCMassLocalPose().p);
}

// Finds the nearest point on the world-space boxes of the shapes, not on the shapes themselves.
// Trigger shapes count too.
void Rigidbody::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const
{
    // The answer for a body without shapes. Without an actor the centre is the world origin.
    closest = GetWorldCenterOfMass();
    squaredDistance = SqrMagnitude(closest - point);
    if (m_Actor == nullptr || m_Actor->GetNbShapes() == 0)
        return;
    // Any finite distance beats this, so the first box replaces the centre of mass.
    squaredDistance = INFINITY;
    for (uint32_t i = 0; i < m_Actor->GetNbShapes(); ++i)
    {
        Vector3f low, high;
        m_Actor->GetShape(i)->GetWorldBounds(low, high);
        Vector3f nearest;
        // Clamps the point to the box on each axis. For the point (3, 0, 0) and a box from -1 to 1
        // the nearest is (1, 0, 0), at squared distance 4. A point inside the box is its own
        // nearest, at distance 0.
        for (int axis = 0; axis < 3; ++axis)
            nearest[axis] = std::fmin(std::fmax(point[axis], low[axis]), high[axis]);
        const float distance = SqrMagnitude(nearest - point);
        // With equal distances the earlier shape wins.
        if (distance < squaredDistance)
        {
            squaredDistance = distance;
            closest = nearest;
        }
    }
}

// Pushes the body away from a point, weaker with distance. The strength is measured from the true
// position, the direction from a point lowered by upwardsModifier, which tilts the push upwards.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int32_t mode)
{
    if (m_Actor == nullptr || m_Actor->GetScene() == nullptr)
        return;
    const Vector3f lowered(position.x, position.y - upwardsModifier, position.z);
    Vector3f closest;
    float squaredDistance = 0.0f;
    ClosestPointOnBounds(position, closest, squaredDistance);
    if (upwardsModifier != 0.0f)
    {
        float unused = 0.0f;
        // Replaces the point of contact but keeps the distance found above. Take an explosion at
        // the origin, a box from (2, -1, -1) to (4, 1, 1) and a modifier of 2: the distance stays
        // 2, the contact is (2, -1, 0) and the direction from (0, -2, 0) is (2, 1, 0).
        ClosestPointOnBounds(lowered, closest, unused);
    }
    // Falls linearly from 1 at the explosion to 0 at the radius and stays 0 beyond. A distance of
    // 2 with radius 4 gives 0.5, so a force of 100 pushes with 50. A radius of almost zero or less
    // switches the falloff off.
    const float falloff = radius > 0.00001f ? 1.0f - std::clamp(std::sqrt(squaredDistance) / radius, 0.0f, 1.0f) : 1.0f;
    Vector3f direction = closest - lowered;
    float length = Magnitude(direction);
    // Too short a direction cannot be divided by its length; the negated test also catches NaN.
    if (!(length > 0.00001f))
    {
        // From inside the bounds: away from the explosion through the centre of mass, or up.
        direction = GetWorldCenterOfMass() - lowered;
        length = Magnitude(direction);
        if (!(length > 0.00001f))
        {
            direction = Vector3f(0.0f, 1.0f, 0.0f);
            length = 1.0f;
        }
    }
    Vector3f push = direction / length * (force * falloff);
    // Outside the radius the push is zero and the body is left alone.
    if (IsZero(push) || (m_Actor->GetFlags() & kKitBodyKinematic) != 0)
        return;
    const KitForceMode kitMode = ForceModeFor(mode, m_Mass, push);
    KitAddForceAtPosition(*m_Actor, push, closest, kitMode);
}

namespace
{
// What the body's layer collides with; a layer above 31 everything but layer 2.
uint32_t SweepLayerMask(const Rigidbody& body)
{
    const GameObject* gameObject = body.GetGameObjectPtr();
    // A body without a GameObject is treated as being on layer 0.
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    // Also used when there is no manager or the matrix has no row for the layer. The layer is
    // tested before it serves as an index below.
    if (layer > 31 || manager == nullptr || layer >= manager->GetLayerCollisionMatrix().size())
        return ~(1u << 2);
    return manager->GetLayerCollisionMatrix()[layer];
}

dynamic_array<RaycastHit>& NoSweepHits()
{
    // Static, so that SweepTestAll can return a reference to it after the call has ended. Its
    // callers share this one array and must leave it empty.
    static dynamic_array<RaycastHit> none(kMemPhysics);
    return none;
}
} // namespace

bool Rigidbody::SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, int32_t triggerMode)
{
    PhysicsQuery* query = GetPhysicsQuery();
    // Without a query object the result is false and hit is not written.
    return query != nullptr && query->RigidbodySweep(m_Actor, direction, hit, SweepLayerMask(*this), triggerMode, maxDistance);
}

const dynamic_array<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance, int32_t triggerMode)
{
    PhysicsQuery* query = GetPhysicsQuery();
    if (query == nullptr)
        return NoSweepHits();
    return query->RigidbodySweepAll(m_Actor, direction, SweepLayerMask(*this), triggerMode, maxDistance);
}

namespace
{
// The cast relies on InitializeClass registering this handler for the Rigidbody type. A message
// without data, or with a null pointer in it, is ignored.
void HandleAnimatorMoveBuiltin(Object* receiver, int32_t, MessageData* data)
{
    if (data != nullptr)
        if (RootMotionData* motion = data->GetValue<RootMotionData*>())
            static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}
} // namespace

void Rigidbody::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnAnimatorMoveBuiltinMessage, &HandleAnimatorMoveBuiltin, nullptr);
}

// Turns an animation's move into motion of the body. A kinematic body is placed directly; a
// dynamic one gets a velocity, so that the simulation still resolves its contacts.
void Rigidbody::ApplyRootMotion(RootMotionData& data)
{
    if (m_Actor == nullptr || data.handled)
        return;
    SyncPendingTransforms();
    const KitTransform pose = m_Actor->GetGlobalPose();
    if (m_IsKinematic)
    {
        // SetPosition runs first, and the rotation then joins the target it left. A rotation that
        // is not of unit length is refused while the move stands.
        SetPosition(pose.p + data.deltaPosition);
        SetRotation(data.targetRotation);
        data.handled = true;
        return;
    }
    const float w = data.gravityWeight;
    const TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    const Quaternionf toBody = Conjugate(pose.q);
    // A move per step becomes a velocity: 0.1 at an inverse step time of 50 is 5 per second. It is
    // taken into the body's axes, since the blend below works on the body's own vertical.
    const Vector3f animated = RotateVectorByQuat(toBody, data.deltaPosition * inverseDelta);
    const Vector3f own = RotateVectorByQuat(toBody, m_Actor->GetLinearVelocity());
    // Only the vertical part is blended. With w = 0.25, a fall of -8 and an animated speed of 0
    // the result is -2; sideways the animation decides alone.
    const Vector3f local(animated.x, w * own.y + (1.0f - w) * animated.y, animated.z);
    if ((m_Actor->GetFlags() & kKitBodyDisableGravity) == 0 && m_Active)
        if (const PhysicsManager* manager = GetPhysicsManagerIfExists())
        {
            // The share of the fall the animation takes over is offset.
            const Vector3f offset = manager->GetGravity() * -(1.0f - w);
            if (!IsZero(offset) && (m_Actor->GetFlags() & kKitBodyKinematic) == 0)
                KitAddForce(*m_Actor, offset, kKitForceModeForce);
        }
    Vector3f velocity = RotateVectorByQuat(pose.q, local);
    // Done after the turn back to world space, because the position constraints are about world
    // axes.
    for (int axis = 0; axis < 3; ++axis)
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
            velocity[axis] = 0.0f;
    // A velocity with NaN or infinity is skipped and the body keeps the one it had.
    if (IsFiniteRootMotionVelocity(velocity))
        m_Actor->SetLinearVelocity(velocity, true);
    // A move and not a set, so interpolation is not skipped for a body that turns a little with
    // each step.
    MoveRotation(data.targetRotation);
    data.handled = true;
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetMaxAngularVelocity() : 0.0f;
}

// Kept on the actor alone: without one the value is dropped and the getter returns 0. The
// depenetration velocity and the sleep threshold work the same way.
void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetMaxAngularVelocity(velocity);
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetMaxDepenetrationVelocity() : 0.0f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetMaxDepenetrationVelocity(velocity);
}

float Rigidbody::GetSleepThreshold() const
{
    return m_Actor != nullptr ? m_Actor->GetSleepThreshold() : 0.0f;
}

void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->SetSleepThreshold(threshold);
}

int32_t Rigidbody::GetSolverIterations() const
{
    return m_Actor != nullptr ? static_cast<int32_t>(m_Actor->GetSolverPositionIterations()) : 0;
}

void Rigidbody::SetSolverIterations(int32_t iterations)
{
    // The kit takes both counts in one call, so the velocity count is read back and passed on
    // unchanged. Clamping comes before the cast, otherwise -5 would turn into a huge unsigned
    // count; it becomes 1, and 1000 becomes 255.
    if (m_Actor != nullptr)
        m_Actor->SetSolverIterationCounts(static_cast<uint32_t>(std::clamp(iterations, 1, 255)), m_Actor->GetSolverVelocityIterations());
}

int32_t Rigidbody::GetSolverVelocityIterations() const
{
    return m_Actor != nullptr ? static_cast<int32_t>(m_Actor->GetSolverVelocityIterations()) : 0;
}

void Rigidbody::SetSolverVelocityIterations(int32_t iterations)
{
    // The mirror image of SetSolverIterations: here the position count is the one passed through.
    if (m_Actor != nullptr)
        m_Actor->SetSolverIterationCounts(m_Actor->GetSolverPositionIterations(), static_cast<uint32_t>(std::clamp(iterations, 1, 255)));
}

bool Rigidbody::IsSleeping() const
{
    // A body without an actor counts as asleep.
    return m_Actor == nullptr || m_Actor->IsSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

void Rigidbody::WakeUp()
{
    // The kit is asked to wake a sleeping dynamic actor in a scene and no other, so SetIsKinematic
    // and SetConstraints can call this without tests of their own.
    if (m_Actor != nullptr && (m_Actor->GetFlags() & kKitBodyKinematic) == 0 && m_Actor->GetScene() != nullptr &&
        m_Actor->IsSleeping())
        m_Actor->WakeUp();
}
