/*
 * Ties two actors, or an actor and the world, together with a Bullet constraint and keeps that
 * constraint in step with its bodies and scene. Joints sit in one global list, which the static
 * hooks walk when an actor or scene comes or goes and for each step's work. m_Scene is set exactly
 * while the constraint is in that scene's world; EnterWorldIfReady and LeaveWorld change the two
 * together, and Rebuild replaces the constraint. Derived joints supply the constraint, its
 * settings and its frame updates through virtual calls.
 */
#include "Runtime/Physics/Kit/KitJoint.h"

#include <cmath>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"

namespace
{
KitJoint* s_FirstJoint = nullptr;

bool KitJointSideIsBody(const KitActor* actor)
{
    return actor != nullptr && actor->GetType() == kKitActorRigidDynamic;
}

KitTransform KitJointMassFrameOf(const KitActor* actor)
{
    // A side that is not a dynamic body yields the default pose each time, so PrepareStep finds no
    // change there.
    return KitJointSideIsBody(actor) ? static_cast<const KitRigidDynamic*>(actor)->GetCMassLocalPose() : KitTransform();
}

bool KitJointSamePose(const KitTransform& a, const KitTransform& b)
{
    // Compared exactly, since one side is a cached copy: even a tiny shift of a mass frame
    // refreshes the Bullet frames, so small shifts cannot add up unnoticed.
    return a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z &&
           a.q.w == b.q.w;
}

// Past this a frame's offset squared in the solver's effective mass overflows a float: such a
// pose is refused as a non-finite one is.
constexpr float kKitLargestJointOffset = 1e12f;

bool KitJointPoseInReach(const KitTransform& pose)
{
    return IsFinitePose(pose) && std::fabs(pose.p.x) <= kKitLargestJointOffset && std::fabs(pose.p.y) <= kKitLargestJointOffset &&
           std::fabs(pose.p.z) <= kKitLargestJointOffset;
}

// A NaN limit never breaks: it compares false with every force.
bool KitJointExceeds(float magnitude, float limit)
{
    // A limit at or above kKitUnbreakable holds against any force, and a force equal to a lower
    // limit does not break the joint.
    return limit < kKitUnbreakable && magnitude > limit;
}
} // namespace

KitJoint::KitJoint(KitPhysics& physics, KitJointType type, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
    const KitTransform& pose1)
    : m_Physics(&physics), m_JointType(type)
{
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    // A refused pose falls back to the default one without a report, whereas SetLocalPose reports
    // it and keeps the old pose.
    m_LocalPoses[0] = KitJointPoseInReach(pose0) ? pose0 : KitTransform();
    m_LocalPoses[1] = KitJointPoseInReach(pose1) ? pose1 : KitTransform();
    void* memory = AllocateMemory(sizeof(btJointFeedback), 16, kMemPhysics);
    m_Feedback = new (memory) btJointFeedback();
    // Bullet fills the feedback only when it solves the constraint, so zeros are what
    // GetConstraintForce answers until then.
    m_Feedback->m_appliedForceBodyA.setZero();
    m_Feedback->m_appliedTorqueBodyA.setZero();
    m_Feedback->m_appliedForceBodyB.setZero();
    m_Feedback->m_appliedTorqueBodyB.setZero();
    // Linked at once: every joint with a constraint is reachable by the scene's walks.
    m_Next = s_FirstJoint;
    if (s_FirstJoint != nullptr)
        s_FirstJoint->m_Previous = this;
    s_FirstJoint = this;
    m_Linked = true;
}

KitJoint::~KitJoint()
{
    if (m_Physics == nullptr)
        return;
    // The order matters: the world must drop its pointer before the constraint is deleted, and the
    // feedback must outlive the constraint that points to it.
    LeaveWorld();
    delete m_Constraint;
    m_Constraint = nullptr;
    m_Feedback->~btJointFeedback();
    FreeMemory(m_Feedback, kMemPhysics);
    Unlink();
}

void KitJoint::Unlink()
{
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_FirstJoint = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
}

void KitJoint::Release()
{
    // Held across the destructor because it edits the joint list and may take a constraint out of
    // a world.
    MutexAutoLock lock(KitLock());
    this->~KitJoint();
    FreeMemory(this, kMemPhysics);
}

void KitJoint::GetConstraintForce(Vector3f& force, Vector3f& torque) const
{
    MutexAutoLock lock(KitLock());
    if (m_Feedback == nullptr)
    {
        force = Vector3f();
        torque = Vector3f();
        return;
    }
    // Bullet's first body is the world's fixed body when actor 0 is none: the second side then
    // carries what the joint did, turned to act on actor 0's side.
    if (KitJointSideIsBody(m_Actors[0]) || !KitJointSideIsBody(m_Actors[1]))
    {
        force = FromBullet(m_Feedback->m_appliedForceBodyA);
        torque = FromBullet(m_Feedback->m_appliedTorqueBodyA);
    }
    else
    {
        // If the joint pushes the second body with (0, -30, 0), the answer is (0, 30, 0).
        force = FromBullet(-m_Feedback->m_appliedForceBodyB);
        torque = FromBullet(-m_Feedback->m_appliedTorqueBodyB);
    }
}

void KitJoint::GetActors(KitActor*& actor0, KitActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void KitJoint::SetActors(KitActor* actor0, KitActor* actor1)
{
    MutexAutoLock lock(KitLock());
    if (m_Physics == nullptr)
        return;
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    Rebuild();
}

KitTransform KitJoint::GetLocalPose(uint32_t actor) const
{
    // The mask folds any index onto the two slots, so 2 reads slot 0.
    return m_LocalPoses[actor & 1];
}

void KitJoint::SetLocalPose(uint32_t actor, const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    if (!KitJointPoseInReach(pose))
    {
        if (m_Physics != nullptr)
            m_Physics->ReportError(kKitErrorInvalidParameter, "KitJoint::SetLocalPose: the pose is not finite or out of reach", __FILE__, __LINE__);
        return;
    }
    KitTransform normalised = pose;
    btQuaternion q = ToBullet(pose.q);
    // A quaternion of length zero has no direction to normalise and becomes the identity; (0, 0,
    // 0, 2) becomes (0, 0, 0, 1).
    if (q.length2() > 0.0f)
        q.normalize();
    else
        q = btQuaternion::getIdentity();
    normalised.q = FromBullet(q);
    m_LocalPoses[actor & 1] = normalised;
    // Without a constraint the pose is only stored, and the next Rebuild uses it. Otherwise the
    // frames move in place and the constraint stays in its world.
    if (m_Constraint == nullptr)
        return;
    btTransform frameA, frameB;
    ComputeBulletFrames(frameA, frameB);
    ApplyFrames(frameA, frameB);
    SettingsChanged();
}

void KitJoint::SetConstraintFlag(KitConstraintFlags flag, bool on)
{
    MutexAutoLock lock(KitLock());
    // The broken state belongs to CheckBreaks; callers can neither set nor clear it here.
    if (flag == kKitConstraintBroken)
        return;
    // The old flags show whether the collision bit really flipped, so setting it to the value it
    // already has does not disturb the world.
    const uint16_t old = m_Flags;
    m_Flags = on ? static_cast<uint16_t>(m_Flags | flag) : static_cast<uint16_t>(m_Flags & ~flag);
    // The collision rule is given to the world when the constraint enters it.
    if (((old ^ m_Flags) & kKitConstraintCollisionEnabled) != 0 && m_Scene != nullptr)
    {
        LeaveWorld();
        EnterWorldIfReady();
    }
}

void KitJoint::SetBreakForce(float force, float torque)
{
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void KitJoint::GetBreakForce(float& force, float& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

// The default for a joint without a Bullet constraint: Rebuild takes the null and stops there.
btTypedConstraint* KitJoint::BuildConstraint(btRigidBody&, btRigidBody&, const btTransform&, const btTransform&)
{
    return nullptr;
}

void KitJoint::ApplyFrames(const btTransform&, const btTransform&) {}

void KitJoint::Build()
{
    Rebuild();
}

// Expresses each local pose in the frame Bullet uses for that side: relative to the centre of mass
// for a body, in world space otherwise. With the centre of mass at (0, 1, 0) in the actor and no
// turn, a local anchor at (0, 3, 0) becomes (0, 2, 0).
void KitJoint::ComputeBulletFrames(btTransform& frameA, btTransform& frameB) const
{
    btTransform* frames[2] = {&frameA, &frameB};
    for (int side = 0; side < 2; ++side)
    {
        const KitActor* actor = m_Actors[side];
        const btTransform local = ToBullet(m_LocalPoses[side]);
        if (KitJointSideIsBody(actor))
            // Bullet's body frame sits at the centre of mass.
            *frames[side] = ToBullet(KitJointMassFrameOf(actor)).inverse() * local;
        else if (actor != nullptr)
            // A static actor is the world at its pose.
            *frames[side] = ToBullet(actor->GetGlobalPose()) * local;
        else
            *frames[side] = local;
    }
}

void KitJoint::Rebuild()
{
    LeaveWorld();
    delete m_Constraint;
    m_Constraint = nullptr;
    btRigidBody* bodies[2];
    for (int side = 0; side < 2; ++side)
    {
        // Bullet's shared fixed body stands in for a missing or static actor, which fits the
        // world-space frame computed for that side.
        bodies[side] = KitJointSideIsBody(m_Actors[side]) ? static_cast<KitRigidDynamic*>(m_Actors[side])->GetBulletBody()
                                              : &btTypedConstraint::getFixedBody();
        // Remembered so that PrepareStep can tell when the centre of mass has moved since the
        // frames were computed.
        m_MassFrames[side] = KitJointMassFrameOf(m_Actors[side]);
    }
    // Two world sides make no constraint: there is nothing to hold.
    if (!KitJointSideIsBody(m_Actors[0]) && !KitJointSideIsBody(m_Actors[1]))
        return;
    btTransform frameA, frameB;
    ComputeBulletFrames(frameA, frameB);
    m_Constraint = BuildConstraint(*bodies[0], *bodies[1], frameA, frameB);
    if (m_Constraint == nullptr)
        return;
    m_Constraint->setJointFeedback(m_Feedback);
    // The flag outlives the old constraint, so a broken joint stays broken when it gets new
    // actors.
    m_Constraint->setEnabled((m_Flags & kKitConstraintBroken) == 0);
    ApplySettings();
    EnterWorldIfReady();
}

void KitJoint::SettingsChanged()
{
    if (m_Constraint == nullptr)
        return;
    ApplySettings();
}

void KitJoint::LeaveWorld()
{
    // A null scene means the constraint is in no world, which makes a repeated call harmless.
    if (m_Scene == nullptr)
        return;
    if (m_Constraint != nullptr)
        m_Scene->GetWorld()->world->removeConstraint(m_Constraint);
    m_Scene = nullptr;
}

void KitJoint::EnterWorldIfReady()
{
    if (m_Constraint == nullptr || m_Scene != nullptr)
        return;
    KitScene* scene = nullptr;
    for (const KitActor* actor : m_Actors)
    {
        // Static actors are passed over, so the joint does not wait for one to be added.
        if (actor == nullptr || !KitJointSideIsBody(actor))
            continue;
        // Each body must be in a world and both must share a scene. When only one has been added,
        // the joint stays out, and OnActorAdded tries again for the other.
        if (!actor->IsInWorld() || (scene != nullptr && scene != actor->GetScene()))
            return;
        scene = actor->GetScene();
    }
    if (scene == nullptr)
        return;
    m_Scene = scene;
    // Against the world there is no pair to keep apart, and Bullet would note the constraint on
    // its process-wide fixed body, whose list never gives its memory back.
    const bool twoBodies = KitJointSideIsBody(m_Actors[0]) && KitJointSideIsBody(m_Actors[1]);
    // Bullet's second argument switches off collisions between the linked bodies, hence the
    // inverted flag.
    scene->GetWorld()->world->addConstraint(m_Constraint, twoBodies && (m_Flags & kKitConstraintCollisionEnabled) == 0);
}

// The actor must already count as in the world when this runs, because EnterWorldIfReady asks each
// body. Joints that have already entered return at once.
void KitJoint::OnActorAdded(const KitScene& scene, KitActor& actor)
{
    (void)scene;
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
        if (joint->m_Actors[0] == &actor || joint->m_Actors[1] == &actor)
            joint->EnterWorldIfReady();
}

void KitJoint::OnActorRemoved(KitScene& scene, KitActor& actor)
{
    // The constraint is kept and only taken out of the world, so OnActorAdded can put it back
    // without a rebuild.
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
        if (joint->m_Scene == &scene && (joint->m_Actors[0] == &actor || joint->m_Actors[1] == &actor))
            joint->LeaveWorld();
}

void KitJoint::OnActorReleased(KitActor& actor)
{
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
    {
        if (joint->m_Actors[0] != &actor && joint->m_Actors[1] != &actor)
            continue;
        // Bullet's constraint names the body being freed: it goes, and the joint waits for actors.
        joint->LeaveWorld();
        delete joint->m_Constraint;
        joint->m_Constraint = nullptr;
        // One actor may fill both slots, so both are checked. An emptied slot reads as the world,
        // but no constraint exists again until SetActors rebuilds it.
        for (KitActor*& slot : joint->m_Actors)
            if (slot == &actor)
                slot = nullptr;
    }
}

void KitJoint::OnSceneReleased(KitScene& scene)
{
    // LeaveWorld also clears m_Scene, so no joint is left pointing at the scene that is going
    // away.
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
        if (joint->m_Scene == &scene)
            joint->LeaveWorld();
}

void KitJoint::PrepareStep(KitScene& scene)
{
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
    {
        if (joint->m_Scene != &scene || joint->m_Constraint == nullptr)
            continue;
        // A body-side frame is relative to the centre of mass. If that moves and the frame does
        // not, the anchor slides along with it, so the frames are computed again before they are
        // used.
        if (KitJointSamePose(joint->m_MassFrames[0], KitJointMassFrameOf(joint->m_Actors[0])) &&
            KitJointSamePose(joint->m_MassFrames[1], KitJointMassFrameOf(joint->m_Actors[1])))
            continue;
        joint->m_MassFrames[0] = KitJointMassFrameOf(joint->m_Actors[0]);
        joint->m_MassFrames[1] = KitJointMassFrameOf(joint->m_Actors[1]);
        btTransform frameA, frameB;
        joint->ComputeBulletFrames(frameA, frameB);
        joint->ApplyFrames(frameA, frameB);
    }
}

void KitJoint::CheckBreaks(KitScene& scene, dynamic_array<KitConstraintBreak>& breaks)
{
    for (KitJoint* joint = s_FirstJoint; joint != nullptr; joint = joint->m_Next)
    {
        if (joint->m_Scene != &scene || joint->m_Constraint == nullptr || (joint->m_Flags & kKitConstraintBroken) != 0)
            continue;
        // With neither a force nor a torque limit in effect, there is nothing to compare.
        if (joint->m_BreakForce >= kKitUnbreakable && joint->m_BreakTorque >= kKitUnbreakable)
            continue;
        // Sleeping bodies were not solved: their joint carries last step's forces and no new load.
        bool solved = false;
        // One awake body is enough: the joint was then part of the solve.
        for (const KitActor* actor : joint->m_Actors)
            solved |= KitJointSideIsBody(actor) && actor->GetBulletObject()->isActive();
        if (!solved)
            continue;
        Vector3f force, torque;
        joint->GetConstraintForce(force, torque);
        // Either limit breaks the joint alone: with a force limit of 100 and no torque limit, a
        // force of 120 is enough.
        if (!KitJointExceeds(Magnitude(force), joint->m_BreakForce) && !KitJointExceeds(Magnitude(torque), joint->m_BreakTorque))
            continue;
        // The flag keeps the joint from being recorded again in later steps. The constraint is
        // disabled but stays in the world, so the collision rule for the pair remains as it was.
        joint->m_Flags |= kKitConstraintBroken;
        joint->m_Constraint->setEnabled(false);
        KitConstraintBreak record;
        record.joint = joint;
        record.type = static_cast<uint32_t>(joint->m_JointType);
        breaks.push_back(record);
    }
}
