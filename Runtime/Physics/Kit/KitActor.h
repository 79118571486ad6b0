#pragma once
// Actors of the kit: a static actor, or a dynamic rigid body (which may be kinematic). An actor
// carries its shapes (one Bullet collision shape when it has one shape at its origin, else a
// compound) and is in at most one scene. Main thread (the stepping job reads them under the kit
// lock).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitPhysics;
class KitScene;
class KitShape;
class btCollisionObject;
class btCompoundShape;
class btCollisionShape;
class btRigidBody;
class btMotionState;

class KitActor
{
public:
    KitActorType GetType() const { return m_Type; }
    KitScene* GetScene() const { return m_Scene; }
    /// In a scene and in its Bullet world: not held back by the scene (KitScene::HoldInsertions).
    bool IsInWorld() const { return m_Scene != nullptr && !m_Held; }

    KitTransform GetGlobalPose() const;
    /// A pose that is not finite is refused and reported. `wake` wakes a dynamic actor.
    void SetGlobalPose(const KitTransform& pose, bool wake = true);

    /// Takes the shape; false (reported) for a shape already on an actor.
    bool AttachShape(KitShape& shape);
    /// Takes the shapes in order, building Bullet's collision shape once; a shape already on an
    /// actor is reported and left out. Answers how many it took.
    uint32_t AttachShapes(KitShape* const* shapes, uint32_t count);
    /// Takes the shape off and releases it; `wakeOnLostTouch` wakes the actors it touched.
    void DetachShape(KitShape& shape, bool wakeOnLostTouch = true);
    uint32_t GetNbShapes() const { return static_cast<uint32_t>(m_Shapes.size()); }
    KitShape* GetShape(uint32_t index) const { return index < m_Shapes.size() ? m_Shapes[index] : nullptr; }

    /// Leaves the scene, releases every shape and frees the actor.
    void Release();

    /// The engine's object behind the actor (a rigid body), or null.
    void* userData = nullptr;

    // The layer's own bookkeeping.
    btCollisionObject* GetBulletObject() const { return m_Object; }
    /// The shape a Bullet child index names (0 for an actor with one collision shape).
    KitShape* ShapeForChild(int32_t childIndex) const;
    /// Builds the Bullet collision shape again after a shape change.
    void RebuildCollisionShape();
    /// Bullet's object frame (a body's mass frame) relative to the actor.
    const KitTransform& GetMassFrame() const { return m_MassFrame; }

protected:
    friend class KitPhysics;
    friend class KitScene;
    KitActor(KitPhysics& physics, KitActorType type);
    virtual ~KitActor();
    virtual void OnCollisionShapeChanged() {}

    KitPhysics& m_Physics;
    KitActorType m_Type;
    KitScene* m_Scene = nullptr;
    /// In the scene, waiting for its hold to end before it enters Bullet's world.
    bool m_Held = false;
    btCollisionObject* m_Object = nullptr;
    btCompoundShape* m_Compound = nullptr;
    dynamic_array<KitShape*> m_Shapes;
    /// The actor frame relative to Bullet's object frame (for statics identity, or the offset of
    /// their only shape when Bullet centres it elsewhere; the inverse of the mass frame for bodies).
    KitTransform m_MassFrame;
};

class KitRigidStatic final : public KitActor
{
private:
    friend class KitPhysics;
    explicit KitRigidStatic(KitPhysics& physics, const KitTransform& pose);
};

/// Actor flags of a body.
enum KitBodyFlags : uint32_t
{
    kKitBodyKinematic = 1,
    kKitBodyEnableCcd = 4,
    kKitBodyDisableGravity = 8,
};

class KitRigidDynamic final : public KitActor
{
public:
    float GetMass() const { return m_Mass; }
    /// Refused unless finite and positive.
    void SetMass(float mass);
    Vector3f GetMassSpaceInertiaTensor() const { return m_Inertia; }
    /// Refused unless every component is finite and not negative.
    void SetMassSpaceInertiaTensor(const Vector3f& inertia);
    /// The centre of mass and principal axes in the actor frame.
    KitTransform GetCMassLocalPose() const { return m_CMassLocalPose; }
    void SetCMassLocalPose(const KitTransform& pose);

    Vector3f GetLinearVelocity() const;
    Vector3f GetAngularVelocity() const;
    /// The linear velocity the body carried into the last step, before its solver changed it: a
    /// contact of that step compares these (after the step a landed body already stands still).
    Vector3f GetPreSolverLinearVelocity() const { return m_PreSolverLinearVelocity; }
    /// Non-finite velocities are refused and reported; `wake` wakes the body.
    void SetLinearVelocity(const Vector3f& velocity, bool wake = true);
    void SetAngularVelocity(const Vector3f& velocity, bool wake = true);
    /// Adds a change of velocity (impulse / mass) at the centre of mass; wakes the body.
    void AddVelocityChange(const Vector3f& deltaVelocity);

    float GetLinearDamping() const { return m_LinearDamping; }
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    float GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    void SetMaxDepenetrationVelocity(float value);

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlag(KitBodyFlags flag, bool on);
    /// The pose a kinematic body moves to during the next step; false without one.
    bool GetKinematicTarget(KitTransform& target) const;
    /// Only for a kinematic body in a scene (else reported).
    void SetKinematicTarget(const KitTransform& target);

    /// Axes the solver leaves alone: bits 0-2 linear x, y, z; bits 3-5 angular x, y, z.
    uint32_t GetLockFlags() const { return m_LockFlags; }
    void SetLockFlags(uint32_t flags);

    /// The energy per mass below which the body may sleep.
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    bool IsSleeping() const;
    void WakeUp();
    void PutToSleep();

    uint32_t GetSolverPositionIterations() const { return m_PositionIterations; }
    uint32_t GetSolverVelocityIterations() const { return m_VelocityIterations; }
    /// Both are clamped to 1-255.
    void SetSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations = 1);

    // The layer's own bookkeeping.
    btRigidBody* GetBulletBody() const;
    /// Applies the damping of one step of dt seconds, then caps the angular speed at the maximum
    /// angular velocity (the stepping job, under the kit lock).
    void ApplyDamping(float dt);
    /// Keeps the velocity the step starts from (the stepping job, under the kit lock).
    void CapturePreSolverVelocity();
    /// Drops the target after a step.
    void ClearKinematicTarget() { m_HasTarget = false; }

private:
    friend class KitPhysics;
    explicit KitRigidDynamic(KitPhysics& physics, const KitTransform& pose);
    ~KitRigidDynamic() override;
    void OnCollisionShapeChanged() override;
    void UpdateMassProperties();
    void UpdateSleepThresholds();

    btMotionState* m_MotionState = nullptr;
    float m_Mass = 1.0f;
    Vector3f m_Inertia = Vector3f(1.0f, 1.0f, 1.0f);
    KitTransform m_CMassLocalPose;
    Vector3f m_PreSolverLinearVelocity;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    float m_MaxAngularVelocity = 7.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    float m_SleepThreshold = 0.005f;
    uint32_t m_Flags = 0;
    uint32_t m_LockFlags = 0;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    KitTransform m_Target;
    bool m_HasTarget = false;
};
