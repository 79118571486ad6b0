#pragma once
// A joint of the kit between two actors (a null actor is the world). Each kind (fixed, revolute,
// six-axis, distance) brings its own Bullet constraint; what they share lives here: the two actors
// and local poses (the constraint frames, in each actor's frame), the constraint flags, the break
// limits the layer checks after every step, the forces of the last step, and the values that are
// stored and answered only (mass scales, the minimum response threshold).
//
// A joint simulates while every actor it names is a body in one scene; it stays out of the world
// otherwise. Releasing an actor leaves its slot empty and the joint out of the world until it is
// given actors again. Main thread, outside a step (the step reads joints under the kit lock).
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitPhysics;
class KitScene;
class btRigidBody;
class btTransform;
class btTypedConstraint;
struct btJointFeedback;
struct KitConstraintBreak;
template<typename T>
class dynamic_array;

/// Constraint flags.
enum KitConstraintFlags : uint16_t
{
    kKitConstraintBroken = 0x1,
    kKitConstraintProjectToActor0 = 0x2,
    kKitConstraintProjectToActor1 = 0x4,
    kKitConstraintProjection = 0x6,
    kKitConstraintCollisionEnabled = 0x8,
    kKitConstraintVisualization = 0x20,
    kKitConstraintDisablePreprocessing = 0x200,
};

enum KitJointType : int32_t
{
    kKitJointNone = 0,
    kKitJointFixed = 1,
    kKitJointRevolute = 2,
    kKitJointD6 = 3,
    kKitJointDistance = 4,
};

/// Break limits at or above this never break (the largest finite float: +infinity arrives so).
constexpr float kKitUnbreakable = 3.4028235e38f;

class KitJoint
{
public:
    virtual ~KitJoint();

    KitJointType GetJointType() const { return m_JointType; }

    /// The force and torque the joint applied to its first actor in the last step (world space).
    virtual void GetConstraintForce(Vector3f& force, Vector3f& torque) const;

    void GetActors(KitActor*& actor0, KitActor*& actor1) const;
    /// New actors rebuild the Bullet constraint; the local poses stay.
    void SetActors(KitActor* actor0, KitActor* actor1);
    /// The joint frame of actor 0 or 1 in that actor's frame (in the world for a null actor).
    KitTransform GetLocalPose(uint32_t actor) const;
    /// A pose that is not finite, or whose offset is past 1e12, is refused and reported.
    void SetLocalPose(uint32_t actor, const KitTransform& pose);

    uint16_t GetConstraintFlags() const { return m_Flags; }
    /// kKitConstraintBroken cannot be set or cleared here; a change of kKitConstraintCollisionEnabled
    /// puts the constraint back into the world with the new collision rule.
    void SetConstraintFlag(KitConstraintFlags flag, bool on);

    /// A force or torque above its limit breaks the joint; +infinity and NaN never do.
    void SetBreakForce(float force, float torque);
    void GetBreakForce(float& force, float& torque) const;

    // Stored and answered (the solver does not scale masses per joint).
    void SetInvMassScale0(float scale) { m_InvMassScale[0] = scale; }
    void SetInvInertiaScale0(float scale) { m_InvInertiaScale[0] = scale; }
    void SetInvMassScale1(float scale) { m_InvMassScale[1] = scale; }
    void SetInvInertiaScale1(float scale) { m_InvInertiaScale[1] = scale; }
    float GetInvMassScale0() const { return m_InvMassScale[0]; }
    float GetInvInertiaScale0() const { return m_InvInertiaScale[0]; }
    float GetInvMassScale1() const { return m_InvMassScale[1]; }
    float GetInvInertiaScale1() const { return m_InvInertiaScale[1]; }
    void SetMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float GetMinResponseThreshold() const { return m_MinResponseThreshold; }

    /// The scene whose world holds the constraint, or null while it is out of every world.
    KitScene* GetScene() const { return m_Scene; }

    /// Takes the joint out of its world and frees it.
    void Release();

    /// The engine's joint behind it, or null.
    void* userData = nullptr;

    // The layer's own bookkeeping (kit lock held).
    static void OnActorAdded(const KitScene& scene, KitActor& actor);
    static void OnActorRemoved(KitScene& scene, KitActor& actor);
    static void OnActorReleased(KitActor& actor);
    static void OnSceneReleased(KitScene& scene);
    /// Before a step: frames follow bodies whose centre of mass moved.
    static void PrepareStep(KitScene& scene);
    /// After a step: joints whose force or torque went past their limits are disabled, flagged
    /// broken and listed.
    static void CheckBreaks(KitScene& scene, dynamic_array<KitConstraintBreak>& breaks);

protected:
    /// A joint without a Bullet constraint (a stand-in that reports forces it is given).
    KitJoint() = default;
    KitJoint(KitPhysics& physics, KitJointType type, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);
    /// The kind's constraint between the two bodies (Bullet's fixed body stands for the world),
    /// with the frames in Bullet's body frames; the layer then applies the kind's settings. A
    /// stand-in builds none.
    virtual btTypedConstraint* BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
        const btTransform& frameB);
    /// The kind's settings onto the current constraint.
    virtual void ApplySettings() {}
    /// New frames onto the current constraint.
    virtual void ApplyFrames(const btTransform& frameA, const btTransform& frameB);
    /// Derived constructors end with this: the first constraint, into the world when it can go.
    void Build();
    /// Re-applies the kind's settings when the constraint exists (sleeping bodies stay asleep).
    void SettingsChanged();
    btTypedConstraint* GetConstraint() const { return m_Constraint; }
    KitPhysics* GetPhysics() const { return m_Physics; }

private:
    void Rebuild();
    void LeaveWorld();
    void EnterWorldIfReady();
    void ComputeBulletFrames(btTransform& frameA, btTransform& frameB) const;
    void Unlink();

    KitPhysics* m_Physics = nullptr;
    KitJointType m_JointType = kKitJointNone;
    KitActor* m_Actors[2] = {nullptr, nullptr};
    KitTransform m_LocalPoses[2];
    /// The centre-of-mass frames the Bullet frames were computed with.
    KitTransform m_MassFrames[2];
    uint16_t m_Flags = kKitConstraintVisualization;
    float m_BreakForce = kKitUnbreakable;
    float m_BreakTorque = kKitUnbreakable;
    float m_InvMassScale[2] = {1.0f, 1.0f};
    float m_InvInertiaScale[2] = {1.0f, 1.0f};
    float m_MinResponseThreshold = 0.0f;
    btTypedConstraint* m_Constraint = nullptr;
    btJointFeedback* m_Feedback = nullptr;
    KitScene* m_Scene = nullptr;
    /// Every joint of the process with a constraint, linked for the scene's walks.
    KitJoint* m_Previous = nullptr;
    KitJoint* m_Next = nullptr;
    bool m_Linked = false;
};
