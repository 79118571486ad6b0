// A rigid body's mass, centre of mass and inertia tensor on its kit body, and the frozen axes.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMassProperties.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
// Exclusive lower bound for each component given to SetInertiaTensor: a component equal to it is
// refused too.
constexpr float kSmallestInertia = 1.1920929e-7f;
// The mask SetConstraints uses to find freed axes, so that a change in bits outside it does not
// wake the body.
constexpr int32_t kFreezeAll = kFreezePositionX | kFreezePositionY | kFreezePositionZ | kFreezeRotation;

// Tells a body with volume from one that has triggers alone. One shape without the trigger flag is
// enough, so the search stops there.
bool HasSolidShape(const KitRigidDynamic& actor)
{
    for (uint32_t i = 0; i < actor.GetNbShapes(); ++i)
        if ((actor.GetShape(i)->GetFlags() & kKitShapeTrigger) == 0)
            return true;
    // An actor without shapes ends here as well and is treated like one with triggers alone.
    return false;
}
} // namespace

// Derives again whatever the caller has not fixed: m_ImplicitCenterOfMass and m_ImplicitTensor
// mark the parts the shapes decide, and a part set by hand must survive. Call it after a change to
// the mass, the shapes, the constraints or either flag.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body gets its mass and nothing else. SetIsKinematic calls this method again when
    // the body turns dynamic, and the rest is derived then.
    if (m_IsKinematic)
    {
        m_Actor->SetMass(m_Mass);
        return;
    }
    if (!m_ImplicitCenterOfMass && !m_ImplicitTensor)
        return;
    if (HasSolidShape(*m_Actor))
    {
        // Both are read before the kit recomputes them, because the actor is the one place here
        // that holds a centre or tensor set by hand.
        const KitTransform frame = m_Actor->GetCMassLocalPose();
        const Vector3f tensor = m_Actor->GetMassSpaceInertiaTensor();
        // A null centre lets the shapes decide it; otherwise the inertia is worked out about the
        // centre that was set.
        KitSetMassAndUpdateInertia(*m_Actor, m_Mass, m_ImplicitCenterOfMass ? nullptr : &frame.p);
        if (!m_ImplicitTensor)
        {
            // The pose is read afresh so that the centre just computed stays, and only the
            // rotation of the mass frame goes back to its old value. Tensor and rotation belong
            // together: one without the other would describe different principal axes.
            KitTransform pose = m_Actor->GetCMassLocalPose();
            pose.q = frame.q;
            m_Actor->SetCMassLocalPose(pose);
            m_Actor->SetMassSpaceInertiaTensor(tensor);
        }
        // The recomputed tensor has lost the zeros that stand for frozen rotation axes, so the
        // constraints are applied once more.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // Triggers alone have no volume to weigh.
    if (m_ImplicitCenterOfMass)
    {
        // The centre falls back to the actor's origin, while the rotation of the mass frame is
        // kept.
        KitTransform pose = m_Actor->GetCMassLocalPose();
        pose.p = Vector3f();
        m_Actor->SetCMassLocalPose(pose);
    }
    if (m_ImplicitTensor)
    {
        m_Actor->SetMass(m_Mass);
        // With no volume to derive it from, the tensor becomes 1 on each axis, so torques can
        // still turn the body about axes that are not frozen.
        m_Actor->SetMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

// Puts the centre of mass back on its frozen position axes, taking the Transform as the reference,
// and stops motion along them. For frozen rotation axes it zeroes the inertia and the spin. The
// actor's rotation is left as it is.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr)
        return;
    const KitTransform frame = m_Actor->GetCMassLocalPose();
    const KitTransform pose = m_Actor->GetGlobalPose();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a GameObject or Transform the actor's own pose is the reference, so the frozen axes
    // stay where they are.
    const Vector3f tp = transform != nullptr ? transform->GetPosition() : pose.p;
    const Quaternionf tq = transform != nullptr ? transform->GetRotation() : pose.q;
    // The same local centre seen from the actor and from the Transform. With an unturned body, a
    // local centre of (0, 1, 0), the actor at (2, 5, 0) and the Transform at (0, 5, 0), these are
    // (2, 6, 0) and (0, 6, 0). Freezing X picks x = 0 from the second.
    const Vector3f fromActor = pose.p + RotateVectorByQuat(pose.q, frame.p);
    const Vector3f fromTransform = tp + RotateVectorByQuat(tq, frame.p);
    Vector3f centre = fromActor;
    Vector3f velocity = m_Actor->GetLinearVelocity();
    for (int axis = 0; axis < 3; ++axis)
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
        {
            centre[axis] = fromTransform[axis];
            velocity[axis] = 0.0f;
        }
    if (!m_IsKinematic)
        m_Actor->SetLinearVelocity(velocity, false);
    if ((m_Constraints & kFreezeRotation) != 0)
    {
        // Turns mass space into world space. Inertia is stored along the axes of the mass frame,
        // so the spin has to be brought there before single components can be cleared.
        const Quaternionf massRotation = pose.q * frame.q;
        Vector3f angular = RotateVectorByQuat(Conjugate(massRotation), m_Actor->GetAngularVelocity());
        Vector3f inertia = m_Actor->GetMassSpaceInertiaTensor();
        bool zeroed = false;
        // An axis whose inertia is already zero is skipped, so a repeated call with the same
        // constraints writes neither tensor nor spin.
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & (kFreezeRotationX << axis)) != 0 && inertia[axis] > 0.0f)
            {
                inertia[axis] = 0.0f;
                angular[axis] = 0.0f;
                zeroed = true;
            }
        if (zeroed)
        {
            m_Actor->SetMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->SetAngularVelocity(RotateVectorByQuat(massRotation, angular), true);
        }
    }
    KitTransform corrected;
    corrected.q = pose.q;
    // The kit wants the actor's origin, not its centre of mass, so the turned offset is taken off
    // again. In the example above, (0, 6, 0) less (0, 1, 0) gives (0, 5, 0).
    corrected.p = centre - RotateVectorByQuat(pose.q, frame.p);
    m_Actor->SetGlobalPose(corrected, false);
}

void Rigidbody::SetMass(float mass)
{
    // A mass that is not a number would reach the kit as one: the old mass stays.
    if (std::isnan(mass))
        return;
    // Stored even without an actor. Infinity passes the test above and is clamped to kMaximumMass
    // here.
    m_Mass = std::clamp(mass, kMinimumMass, kMaximumMass);
    if (m_Actor == nullptr)
        return;
    // An implicit tensor depends on the mass and is derived again; one set by hand stays while the
    // mass alone changes.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->SetMass(m_Mass);
    NotifyVehicleOfMass();
}

void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        KitUpdateMassAndInertia(*m_Actor, density);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? m_Actor->GetCMassLocalPose().p : Vector3f();
}

// The centre is in the actor's local space. From here on it counts as set by hand, until
// ResetCenterOfMass.
void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (m_Actor == nullptr)
        return;
    // The new centre has to be on the actor before UpdateMassDistribution runs, since that method
    // reads it back from there.
    KitTransform pose = m_Actor->GetCMassLocalPose();
    pose.p = centre;
    m_Actor->SetCMassLocalPose(pose);
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
    // The wheels share the load about the centre of mass.
    NotifyVehicleOfMass();
}

void Rigidbody::ResetCenterOfMass()
{
    m_ImplicitCenterOfMass = true;
    UpdateMassDistribution();
    NotifyVehicleOfMass();
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? m_Actor->GetMassSpaceInertiaTensor() : Vector3f();
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    // Written as a negated comparison so that NaN, which fails every comparison, is refused as
    // well. Infinity would pass it and needs the isfinite tests.
    if (!(tensor.x > kSmallestInertia && tensor.y > kSmallestInertia && tensor.z > kSmallestInertia) ||
        !std::isfinite(tensor.x) || !std::isfinite(tensor.y) || !std::isfinite(tensor.z))
    {
        ReportLogEntry("Inertia tensor must be larger then zero in all coordinates.", 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->SetMassSpaceInertiaTensor(tensor);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetCMassLocalPose().q : Quaternionf();
}

// Replaces the rotation of the mass frame and keeps the centre. The one flag covers rotation and
// tensor together, so the current tensor also stops following the shapes.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    KitTransform pose = m_Actor->GetCMassLocalPose();
    pose.q = rotation;
    m_Actor->SetCMassLocalPose(pose);
    // The wheels' loads turn with the mass frame.
    NotifyVehicleOfMass();
}

void Rigidbody::ResetInertiaTensor()
{
    m_ImplicitTensor = true;
    UpdateMassDistribution();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // A body held still by an axis that comes free must feel the world again.
    if ((m_Constraints & ~constraints & kFreezeAll) != 0)
        WakeUp();
    // Must be stored before UpdateMassDistribution, because ApplyConstraints reads the member.
    m_Constraints = constraints;
    if (m_Actor == nullptr)
        return;
    // Moves bits 1 to 6 down to 0 to 5 and drops the others: 126 becomes 63.
    m_Actor->SetLockFlags(static_cast<uint32_t>(constraints >> 1) & 0x3F);
    // For a dynamic body with an implicit tensor this first rebuilds the inertia, which brings
    // back axes that an earlier freeze had zeroed, and then applies the new set.
    UpdateMassDistribution();
}

// Sets or clears the three rotation axes together and leaves the position bits alone.
void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}
