// How scripts and the animator move a Rigidbody2D and read its motion: pose and velocity with the
// pending one-step moves, forces and impulses, mass properties, sleep, conversions between world
// and body coordinates, and root motion. Everything acts on the solver body; script angles are
// degrees, the solver's radians.
#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2Vec2;

// Single-precision factors: 90 degrees becomes about 1.5708 radians, and a value sent both ways
// may differ in its last digits.
constexpr float kMotionDegreesToRadians = 0.017453292f;
constexpr float kMotionRadiansToDegrees = 57.29578f;

// Pending Transform changes reach the solver before the body is read.
void MotionSyncFirst()
{
    // Without a manager there is nothing to sync, and the caller reads the body as it stands.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SyncTransformsIfAuto();
}

// True tells the caller to stop. The test is on the component's type, so a static component is
// refused and logged even when it has no solver body; callers therefore ask this before they check
// m_Body.
bool MotionRefusedOnStatic(const Rigidbody2D& rigidbody, const char* text)
{
    if (rigidbody.GetBodyType() != Rigidbody2D::kStatic)
        return false;
    ReportLogEntry(text, 0, "", 0, kLogModeWarning, rigidbody.GetInstanceID());
    return true;
}

float MotionClampToRange(float value)
{
    // An infinity lands on the bound. A NaN has no place in the range, so callers reject it before
    // they clamp.
    return std::clamp(value, -Rigidbody2D::kMaxValue, Rigidbody2D::kMaxValue);
}

// Stricter than the NaN tests in the setters: an infinity fails too, because the values checked
// here are not clamped afterwards.
bool MotionIsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// R·d and Rᵀ·d for the body's rotation.
Vector2f MotionRotateToWorld(const b2Body& body, const Vector2f& d)
{
    // The pose stores the rotation as cosine and sine, so no trigonometry is needed. At 90 degrees
    // (c = 0, s = 1) the body's (1, 0) becomes the world's (0, 1).
    const float c = body.m_Pose.rotation.cos, s = body.m_Pose.rotation.sin;
    return Vector2f(c * d.x - s * d.y, s * d.x + c * d.y);
}

Vector2f MotionRotateToBody(const b2Body& body, const Vector2f& d)
{
    // The transpose of a rotation is its inverse, so this undoes MotionRotateToWorld: at 90
    // degrees the world's (0, 1) comes back as (1, 0).
    const float c = body.m_Pose.rotation.cos, s = body.m_Pose.rotation.sin;
    return Vector2f(c * d.x + s * d.y, -s * d.x + c * d.y);
}

// Velocity of a point moving rigidly with the body: the linear velocity plus the spin crossed with
// the arm. The arm starts at the centre of mass, not at the body's origin, because the linear
// velocity is that of the centre. At 1 rad/s a point 2 units right of the centre gains (0, 2).
Vector2f MotionVelocityAt(const b2Body& body, const Vector2f& point)
{
    const b2Vec2& centre = body.GetWorldCenter();
    const float w = body.m_AngularVelocity;
    return Vector2f(body.m_LinearVelocity.x - w * (point.y - centre.y),
        body.m_LinearVelocity.y + w * (point.x - centre.x));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pose and one-step moves.

Vector2f Rigidbody2D::GetPosition() const
{
    // With no solver body the Transform answers instead, without its z; with neither, the origin
    // is returned.
    if (m_Body == nullptr)
    {
        const Transform* transform = GetTransformOfObject(this);
        if (transform == nullptr)
            return Vector2f(0.0f, 0.0f);
        const Vector3f position = transform->GetPosition();
        return Vector2f(position.x, position.y);
    }
    // A Transform moved since the last sync would otherwise still read as the old place.
    MotionSyncFirst();
    return Vector2f(m_Body->m_Pose.position.x, m_Body->m_Pose.position.y);
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body == nullptr)
    {
        const Transform* transform = GetTransformOfObject(this);
        // The helper gives radians, so both ways out of this method convert to degrees.
        return transform != nullptr ? Physics2DAngleOfRotation(transform->GetRotation()) * kMotionRadiansToDegrees : 0.0f;
    }
    MotionSyncFirst();
    return m_Body->GetAngle() * kMotionRadiansToDegrees;
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    // A NaN would teleport the body nowhere and have it reset to the origin at the next step.
    if (m_Body == nullptr || std::isnan(position.x) || std::isnan(position.y))
        return;
    // Only the place changes; the current angle is passed back in. An infinite coordinate passes
    // the NaN test and is clamped here.
    m_Body->PlaceAt({MotionClampToRange(position.x), MotionClampToRange(position.y)}, m_Body->GetAngle());
    m_Body->Wake();
    // A pending MovePosition is dropped: its driving velocity was worked out from the old place
    // and would carry the body away from the new one. The body's own velocity and drag return; a
    // pending MoveRotation goes on.
    m_PoseRecord.EndMovePosition();
    // With the history invalid, interpolation does not blend across the jump.
    m_PoseRecord.historyValid = false;
}

void Rigidbody2D::SetRotation(float angle)
{
    if (m_Body == nullptr || std::isnan(angle))
        return;
    // Clamped before the conversion, so kMaxValue bounds the angle in degrees.
    m_Body->PlaceAt(m_Body->m_Pose.position, MotionClampToRange(angle) * kMotionDegreesToRadians);
    m_Body->Wake();
    // Only the pending turn ends here; a pending MovePosition keeps driving the body.
    m_PoseRecord.EndMoveRotation();
    m_PoseRecord.historyValid = false;
}

// Does not place the body. The pose record turns the distance to the target into a velocity, and
// the next step carries the body there.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (MotionRefusedOnStatic(*this, "Cannot use 'MovePosition' on a static body."))
        return;
    // A target that is not a number would give the body a NaN velocity for the step: no move.
    if (m_Body == nullptr || std::isnan(target.x) || std::isnan(target.y))
        return;
    // Must come before BeginMovePosition, which measures the distance from the body's current
    // pose; a Transform change not yet in the solver would make it measure from the old place.
    MotionSyncFirst();
    m_PoseRecord.BeginMovePosition(Vector2f(MotionClampToRange(target.x), MotionClampToRange(target.y)));
}

void Rigidbody2D::MoveRotation(float angle)
{
    if (MotionRefusedOnStatic(*this, "Cannot use 'MoveRotation' on a static body."))
        return;
    if (m_Body == nullptr || std::isnan(angle))
        return;
    // The turn is measured from the body's current angle, so that angle has to be up to date
    // first.
    MotionSyncFirst();
    m_PoseRecord.BeginMoveRotation(MotionClampToRange(angle) * kMotionDegreesToRadians);
}

// ---------------------------------------------------------------------------------------------
// Velocity.

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    // While a move is pending the body carries the velocity that drives it to the target. Callers
    // get the body's own velocity, which returns after the step.
    if (m_PoseRecord.movePositionPending)
        return m_PoseRecord.savedVelocity;
    return Vector2f(m_Body->m_LinearVelocity.x, m_Body->m_LinearVelocity.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (MotionRefusedOnStatic(*this, "Cannot use 'velocity' on a static body."))
        return;
    if (m_Body == nullptr || std::isnan(velocity.x) || std::isnan(velocity.y))
        return;
    // Writing to the body now would throw it off its target, so the new velocity waits in the
    // record until EndMovePosition restores it.
    if (m_PoseRecord.movePositionPending)
    {
        m_PoseRecord.savedVelocity = velocity;
        return;
    }
    // The check above looked at the component's type; the solver body has its own, and a static
    // one keeps its velocity as it is.
    if (m_Body->m_Type == solver2d::kStaticBody)
        return;
    // A sleeping body would not move with its new velocity, so a non-zero one wakes it. Setting
    // zero lets a resting body sleep on.
    if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
        m_Body->Wake();
    m_Body->m_LinearVelocity = {velocity.x, velocity.y};
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    // Both sources hold radians per second, so one conversion serves either.
    const float radians = m_PoseRecord.moveRotationPending ? m_PoseRecord.savedAngularVelocity : m_Body->m_AngularVelocity;
    return radians * kMotionRadiansToDegrees;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (MotionRefusedOnStatic(*this, "Cannot use 'angularVelocity' on a static body."))
        return;
    if (m_Body == nullptr || std::isnan(degreesPerSecond))
        return;
    const float w = degreesPerSecond * kMotionDegreesToRadians;
    // The value is kept even if rotation is frozen; EndMoveRotation checks that the body turns
    // freely before it applies it.
    if (m_PoseRecord.moveRotationPending)
    {
        m_PoseRecord.savedAngularVelocity = w;
        return;
    }
    // A frozen rotation must not gain spin, so the value is dropped without waking the body.
    if (m_Body->m_Type == solver2d::kStaticBody || (m_Body->m_Flags & b2Body::kFixedRotation) != 0)
        return;
    if (w * w > 0.0f)
        m_Body->Wake();
    m_Body->m_AngularVelocity = w;
}

// ---------------------------------------------------------------------------------------------
// Mass properties and sleep.

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    // In body coordinates, so it does not change as the body moves or turns; GetWorldCenterOfMass
    // gives the same point in the world.
    return Vector2f(m_Body->m_Sweep.centerInBody.x, m_Body->m_Sweep.centerInBody.y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr || !MotionIsFinite(center))
        return;
    // Flag and value are stored before RecomputeMass, so that the recomputed mass data can take
    // the chosen centre in.
    m_HasCenterOfMassOverride = true;
    m_CenterOfMassOverride = center;
    m_Body->RecomputeMass();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetWorldCenter().x, m_Body->GetWorldCenter().y);
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    // An inertia that was set is returned as stored, after clamping, rather than read back from
    // the solver body.
    return m_HasInertiaOverride ? m_InertiaOverride : m_Body->m_Inertia;
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr || std::isnan(inertia))
        return;
    m_HasInertiaOverride = true;
    // The lower bound keeps the inertia positive and its inverse finite: 0 or -1 is stored as
    // 0.0001.
    m_InertiaOverride = std::clamp(inertia, 0.0001f, kMaxValue);
    m_Body->RecomputeMass();
}

bool Rigidbody2D::IsSleeping() const
{
    // Without a solver body the answer is false, so such a component counts as awake.
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::SetSleeping(bool sleeping)
{
    if (m_Body == nullptr)
        return;
    // Sleep also clears the body's velocity, so waking it later does not resume the old motion.
    if (sleeping)
        m_Body->PutToSleep();
    else
        m_Body->Wake();
}

// ---------------------------------------------------------------------------------------------
// Forces.

bool Rigidbody2D::TakesForces() const
{
    // Both the component and its solver body must be dynamic. A true result also guarantees that
    // m_Body is not null, which the force methods rely on when they dereference it.
    return m_Body != nullptr && m_BodyType == kDynamic && m_Body->m_Type == solver2d::kDynamicBody;
}

// Callers must have checked TakesForces and that the values are finite; nothing is checked here. A
// null position means the force acts through the centre of mass and causes no spin.
void Rigidbody2D::ApplyForce(const b2Vec2& force, const b2Vec2* position, int32_t mode)
{
    m_Body->Wake();
    float moment = 0.0f;
    if (position != nullptr)
    {
        const b2Vec2& centre = m_Body->GetWorldCenter();
        // The 2D cross product of arm and force. A force of (0, 3) applied 2 units right of the
        // centre gives 2 * 3 - 0 = 6, counter-clockwise.
        moment = (position->x - centre.x) * force.y - (position->y - centre.y) * force.x;
    }
    // Forces add up on the body and leave its velocity alone until the solver steps. Any other
    // mode is taken as an impulse and changes the velocity at once.
    if (mode == kForce)
    {
        m_Body->m_Force.x += force.x;
        m_Body->m_Force.y += force.y;
        m_Body->m_Torque += moment;
        return;
    }
    // An impulse of 4 on a mass of 2 (inverse 0.5) adds 2 to the velocity. An inverse inertia of
    // zero, as with a frozen rotation, leaves the spin unchanged.
    m_Body->m_LinearVelocity.x += m_Body->m_InvMass * force.x;
    m_Body->m_LinearVelocity.y += m_Body->m_InvMass * force.y;
    m_Body->m_AngularVelocity += m_Body->m_InvInertia * moment;
}

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (TakesForces() && MotionIsFinite(force))
        ApplyForce({force.x, force.y}, nullptr, mode);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int32_t mode)
{
    if (!TakesForces() || !MotionIsFinite(force))
        return;
    // Only the direction is turned; the force still acts through the centre of mass.
    const Vector2f world = MotionRotateToWorld(*m_Body, force);
    ApplyForce({world.x, world.y}, nullptr, mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode)
{
    if (!TakesForces() || !MotionIsFinite(force) || !MotionIsFinite(position))
        return;
    const b2Vec2 point = {position.x, position.y};
    ApplyForce({force.x, force.y}, &point, mode);
}

void Rigidbody2D::AddTorque(float torque, int32_t mode)
{
    if (!TakesForces() || !std::isfinite(torque))
        return;
    // A torque has no linear part, so ApplyForce is not used, but the modes split the same way:
    // kForce accumulates, anything else changes the spin at once.
    m_Body->Wake();
    if (mode == kForce)
        m_Body->m_Torque += torque;
    else
        m_Body->m_AngularVelocity += m_Body->m_InvInertia * torque;
}

// ---------------------------------------------------------------------------------------------
// Conversions.

Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    const b2Vec2& origin = m_Body->m_Pose.position;
    // The origin is subtracted before turning; the other order would turn the offset as well. For
    // a body at (1, 2) turned by 90 degrees, (1, 3) becomes (0, 1) and then (1, 0).
    return MotionRotateToBody(*m_Body, Vector2f(worldPoint.x - origin.x, worldPoint.y - origin.y));
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    const Vector2f turned = MotionRotateToWorld(*m_Body, localPoint);
    // The inverse of GetPoint: turn first, then add the body's position.
    return Vector2f(m_Body->m_Pose.position.x + turned.x, m_Body->m_Pose.position.y + turned.y);
}

Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    // A vector has a direction but no place, so the body's position stays out of it.
    return MotionRotateToBody(*m_Body, worldVector);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    return MotionRotateToWorld(*m_Body, localVector);
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    // Uses the velocity the solver body carries now, which during a pending move is the driving
    // one, not the saved one that GetVelocity returns.
    return MotionVelocityAt(*m_Body, worldPoint);
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    MotionSyncFirst();
    const Vector2f turned = MotionRotateToWorld(*m_Body, localPoint);
    // The local point is brought into the world first, since the arm to the centre of mass is
    // measured there.
    return MotionVelocityAt(*m_Body, Vector2f(m_Body->m_Pose.position.x + turned.x, m_Body->m_Pose.position.y + turned.y));
}

// ---------------------------------------------------------------------------------------------
// Root motion.

void Rigidbody2D::ApplyRootMotion(RootMotionData& motion)
{
    // Leaving early does not set `handled`, so a static or missing body leaves the motion to
    // whoever else can apply it.
    if (m_Body == nullptr || m_BodyType == kStatic || motion.handled)
        return;
    // The target rotation is absolute, while the position in the record is a change.
    const float angle = Physics2DAngleOfRotation(motion.targetRotation);
    if (m_BodyType == kKinematic)
    {
        const b2Vec2& origin = m_Body->m_Pose.position;
        const b2Vec2 target = {origin.x + motion.deltaPosition.x, origin.y + motion.deltaPosition.y};
        // With a value that is not finite the body stays where it is, yet the record still counts
        // as handled below.
        if (std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(angle))
            m_Body->PlaceAt(target, angle);
    }
    else
    {
        const Transform* transform = GetTransformOfObject(this);
        // Without a Transform the body's axes are taken to be the world's.
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::kIdentity;
        const Quaternionf inverse = Inverse(rotation);
        // During a pending move the body holds the driving velocity, so the saved one is blended
        // instead.
        const Vector2f current = m_PoseRecord.movePositionPending
            ? m_PoseRecord.savedVelocity
            : Vector2f(m_Body->m_LinearVelocity.x, m_Body->m_LinearVelocity.y);
        const TimeManager* time = GetTimeManager();
        // Zero when there is no time manager, which makes the animation's share of the velocity
        // zero.
        const float inverseStep = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
        const float weight = motion.gravityWeight;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (m_GravityScale > 0.0f && settings != nullptr)
        {
            // The share of gravity the animation does not want is cancelled.
            const float scale = m_GravityScale * m_Mass * -(1.0f - weight);
            // With gravity -9.81, scale 1, mass 3 and weight 0 the factor is -3, giving an upward
            // force of 29.43 that balances gravity. At weight 1 the factor is zero and gravity
            // acts in full.
            AddForce(Vector2f(settings->GetGravity().x * scale, settings->GetGravity().y * scale), kForce);
        }
        if (m_Body->m_Type != solver2d::kStaticBody)
        {
            // Displacement times the inverse step is a velocity: 0.1 at 50 steps a second is 5. It
            // is turned into the body's frame so that the blend below works on the body's own
            // vertical, not the world's.
            Vector3f local = RotateVectorByQuat(inverse, motion.deltaPosition * inverseStep);
            const Vector3f velocity = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0.0f));
            // Only y is blended; the other axes follow the animation. With weight 0.25, a current
            // -2 and an animated 2, the result is -0.5 + 1.5 = 1.
            local.y = weight * velocity.y + (1.0f - weight) * local.y;
            const Vector3f world = RotateVectorByQuat(rotation, local);
            // A record that is not a number must not reach the solver.
            if (std::isfinite(world.x) && std::isfinite(world.y))
            {
                if (world.x * world.x + world.y * world.y > 0.0f)
                    m_Body->Wake();
                m_Body->m_LinearVelocity = {world.x, world.y};
            }
        }
        // The turn is not applied at once as on a kinematic body; it becomes a one-step move that
        // the solver carries out.
        if (!std::isnan(angle))
        {
            MotionSyncFirst();
            m_PoseRecord.BeginMoveRotation(angle);
        }
    }
    // The branches above wake the body only for a non-zero velocity; here it wakes in any case.
    m_Body->Wake();
    // Later receivers of the same record see this and leave it alone, so the motion is not applied
    // twice.
    motion.handled = true;
}
