#pragma once
// The component that makes its GameObject, and the colliders that attach to it, one dynamic body
// of the kit (class 54). It owns one kit body at a time, in the scene while the GameObject is
// active and kept with its state outside it while not. Main thread.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Collider;
class KitRigidDynamic;
class KitVehicle;
class Rigidbody;
struct RaycastHit;
struct RootMotionData;

/// A concave mesh collider's place in its body's list: such a collider has a shape only while the
/// body is kinematic, so the body has to find it again, shape or not, when its kind changes.
struct ConcaveMeshColliderLink
{
    ConcaveMeshColliderLink* previous = nullptr;
    ConcaveMeshColliderLink* next = nullptr;
    Collider* owner = nullptr;
    Rigidbody* body = nullptr;
};

/// A body's place in the physics manager's list of bodies of its hierarchy depth, by which the
/// step writes parents back before their children.
struct RigidbodyOrderingLink
{
    Rigidbody* previous = nullptr;
    Rigidbody* next = nullptr;
    /// The list it is in (0-63), -1 while in none.
    int32_t depth = -1;
};

/// Freeze bits of "m_Constraints".
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezeRotation = 112,
};

class Rigidbody : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Rigidbody, Component)

public:
    static constexpr float kMinimumMass = 1e-7f;
    static constexpr float kMaximumMass = 1e9f;

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    /// The class-initialise callback: "OnAnimatorMoveBuiltin" runs ApplyRootMotion. Needs the
    /// message table numbered and not yet built (engine start-up).
    static void InitializeClass();

    /// Mass 1, drag 0, angular drag 0.05, gravity on, not kinematic, no constraints, discrete.
    void Reset() override;
    /// Mass raised to 1e-7 (NaN too).
    void CheckConsistency() override;
    void ApplyLoadedState(int32_t mode) override;
    void Deactivate(int32_t deactivationMode) override;
    void ReleaseBeforeDestroy() override;
    /// The body's shapes ask for the contact reports the GameObject's components answer.
    void OnSupportedMessagesChanged(uint32_t mask) override;

    /// "m_Mass", "m_Drag", "m_AngularDrag", "m_UseGravity", "m_IsKinematic", "m_Interpolate",
    /// "m_Constraints", "m_CollisionDetection"; version 2 (version 1's "m_FreezeRotation" gives 112).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Makes the kit body exist in the requested state, carrying the old one's state over.
    void EnsureActor(bool active);
    /// Takes the kit body down: the shapes of its colliders and of its vehicle's wheels leave it,
    /// it leaves the scene and is released. With `reattach` those colliders build their shapes
    /// again without this body (on the next body up, or as static shapes); `outColliders`, when
    /// given, receives them so that the caller can put them on a body of its own instead.
    void ReleaseActor(bool reattach, dynamic_array<Collider*>* outColliders = nullptr);
    KitRigidDynamic* GetActor() const { return m_Actor; }
    bool IsActive() const { return m_Active; }
    /// The kit vehicle the vehicles module built for the body's wheels, and its index in the
    /// module's list (null and -1 without wheels). The module sets both.
    KitVehicle* GetVehicle() const { return m_Vehicle; }
    int32_t GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicle(KitVehicle* vehicle, int32_t index)
    {
        m_Vehicle = vehicle;
        m_VehicleIndex = vehicle != nullptr ? index : -1;
    }
    /// A vehicle holds at most this many wheels.
    static constexpr uint32_t kMaxWheelSlots = 20;
    /// The vehicle is set up again before the next step: a collider attached a shape to the body.
    void QueueVehicleUpdate();
    /// Appends the wheels of the body's vehicle, which go with its kit body as its colliders do.
    void CollectWheelColliders(dynamic_array<Collider*>& colliders) const;
    /// Files the body again under its Transform's current depth while it is in the scene (out of
    /// every list otherwise): on entering the scene and whenever its parent chain changes.
    void UpdateOrdering();
    RigidbodyOrderingLink& GetOrderingLink() { return m_OrderingLink; }

    float GetMass() const { return m_Mass; }
    /// Clamped to [1e-7, 1e9]; a value that is not a number keeps the old mass.
    void SetMass(float mass);
    int32_t GetConstraints() const { return m_Constraints; }
    /// The frozen axes take effect in the kit body at once; an axis that comes free wakes the body.
    void SetConstraints(int32_t constraints);
    bool GetIsKinematic() const { return m_IsKinematic; }
    /// Moves the link to the front of this body's list of concave mesh colliders, out of any list
    /// it was in.
    void LinkConcaveMeshCollider(ConcaveMeshColliderLink& link);
    /// Takes the link out of its body's list (nothing when it is in none).
    static void UnlinkConcaveMeshCollider(ConcaveMeshColliderLink& link);
    /// The kit body changes kind with its colliders' shapes rebuilt for it (RigidbodyMotion.cpp).
    void SetIsKinematic(bool on);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool on);
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    /// Negative or non-finite values are stored as 0.
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    /// 0 discrete, 1 continuous, 2 continuous against moving bodies too: the kit body's
    /// continuous flag and every collider on it take the mode. Nothing happens when it is applied
    /// already.
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    /// Off: the colliders on the body pair with nothing (they still answer queries).
    void SetDetectCollisions(bool enable);
    uint8_t GetInterpolation() const { return m_Interpolate; }

    Vector3f GetVelocity() const;
    /// Components of frozen position axes are zeroed; a velocity that is not finite is refused.
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);

    // Mass properties (RigidbodyMass.cpp). The centre of mass and the inertia tensor are each
    // implicit (from the shapes' volumes) until set, and implicit again after their reset.

    /// Re-derives the kit mass properties from "m_Mass", the shapes and the explicit values:
    /// after every change of one of them and of the shapes.
    void UpdateMassDistribution();
    /// Pins frozen position axes of the centre of mass to the Transform and gives frozen rotation
    /// axes no inertia (run by the mass update and before each step for constrained bodies).
    void ApplyConstraints();
    /// Mass from the shapes' volumes at `density`, until the next mass update ("m_Mass" and the
    /// explicit values stay as they are).
    void SetDensity(float density);
    /// The centre of mass in the body's frame.
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    void ResetCenterOfMass();
    /// The mass-space inertia tensor.
    Vector3f GetInertiaTensor() const;
    /// Records the tensor as explicit; it reaches the kit when every component is above
    /// 1.1920929e-7 (else reported, the kit's tensor kept).
    void SetInertiaTensor(const Vector3f& tensor);
    void ResetInertiaTensor();
    /// The mass frame's rotation; setting it makes the tensor explicit.
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    /// Sets or clears the three rotation bits, as SetConstraints does.
    void SetFreezeRotation(bool freeze);

    // Motion and forces (RigidbodyMotion.cpp). Forces on an inactive or kinematic body and zero
    // vectors are dropped. Force modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration;
    // any other value is a force.

    void AddForce(const Vector3f& force, int32_t mode);
    /// A force in the body's frame at its centre of mass.
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    /// A world force at a world point (adding the torque of its lever).
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    /// A torque in the body's frame.
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    /// The velocity of the body at a world point.
    Vector3f GetPointVelocity(const Vector3f& position) const;
    /// The same at the body's position plus `offset` (the offset is not turned with the body).
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;

    /// The kit pose, after pending Transform changes reached the kit (when they do automatically).
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    /// Moves the body there at once (a kinematic one also gets it as its target; a moving one is
    /// not drawn between steps until the next step).
    void SetPosition(const Vector3f& position);
    /// As SetPosition; a rotation that is not unit length is refused with an error.
    void SetRotation(const Quaternionf& rotation);
    /// A kinematic body moves there during the next step; another is put there.
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    /// Replace the position or the rotation of the kinematic target (the body's pose when it has
    /// none).
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // Settings held by the kit body alone (0 and false without one).
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    /// Position iterations; clamped to 1-255, the velocity iterations kept.
    int32_t GetSolverIterations() const;
    void SetSolverIterations(int32_t iterations);
    /// Velocity iterations; clamped to 1-255, the position iterations kept.
    int32_t GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int32_t iterations);
    /// Sleep velocities and cone friction are gone from the kit: 0 and false, and setting them
    /// changes nothing.
    float GetSleepVelocity() const { return 0.0f; }
    void SetSleepVelocity(float) {}
    float GetSleepAngularVelocity() const { return 0.0f; }
    void SetSleepAngularVelocity(float) {}
    bool GetUseConeFriction() const { return false; }
    void SetUseConeFriction(bool) {}

    /// The body's shapes swept along `direction` against what its layer collides with, its own
    /// colliders left out: the closest hit, or every hit (at most 128).
    bool SweepTest(const Vector3f& direction, RaycastHit& hit, float maxDistance, int32_t triggerMode);
    const dynamic_array<RaycastHit>& SweepTestAll(const Vector3f& direction, float maxDistance, int32_t triggerMode);

    /// An animation's move for this step: a moving body takes it as velocity (the vertical part
    /// mixed with its own by the gravity weight, gravity offset by the rest), a kinematic one as
    /// a pose; both turn to the rotation. Nothing once a receiver applied it.
    void ApplyRootMotion(RootMotionData& data);

    /// The centre of mass in the world.
    Vector3f GetWorldCenterOfMass() const;
    /// The point of the shapes' world boxes nearest to `point` (the earlier shape on a tie), with
    /// its squared distance; without shapes, the world centre of mass.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const;
    /// A push away from `position`, falling off linearly to nothing at `radius` (radius 0: no
    /// falloff), aimed from a point lowered by `upwardsModifier`, at the body's nearest bounds
    /// point. Modes as AddForce.
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int32_t mode);

    /// 0 none, 1 interpolate, 2 extrapolate.
    void SetInterpolation(uint8_t mode) { m_Interpolate = mode; }
    /// Before a step: the skip-once flag clears and an interpolating body keeps its pose.
    void CapturePreviousPose();
    /// Between steps: the Transform drawn at t (0-1) of the way from the previous pose to the
    /// simulated one, or `elapsed` seconds ahead of it; nothing while asleep or after a teleport.
    void DrawBetweenSteps(float t, float elapsed);
    /// The Transform gets the kit pose (the pre-update before scripts run).
    void RestoreSimulatedPose();

    /// The Transform's pose onto the kit body (the kinematic target of a kinematic body in the
    /// scene): a jump, so a non-kinematic body's next drawing between steps is skipped.
    void TeleportToTransform() { SyncFromTransform(true); }
    /// The same for a Transform change the body system reported; `teleport` is false when an
    /// animation moved the Transform in the physics step, which interpolation follows as motion.
    void SyncFromTransform(bool teleport);
    /// After a step: the kit body's pose onto the Transform, then "OnDidVelocityChange" with its
    /// linear velocity (the value is the address of a Vector3f) when a component answers it. A
    /// sleeping body is left alone; a kinematic body with a target still pending follows its
    /// Transform instead.
    void WriteBackPose();

private:
    /// What every pose setter does: a kinematic body's target takes the position and rotation given
    /// (either may be null); a jump also places the kit body (a moving body is then not
    /// interpolated until its next step), while a move places only a moving body.
    void PlaceActor(const Vector3f* position, const Quaternionf* rotation, bool jump);
    void SetKinematicTargetParts(const Vector3f* position, const Quaternionf* rotation);
    void PushSettings();
    void ApplyGravityFlag();
    /// After every change of the mass: the vehicle's sprung masses follow it.
    void NotifyVehicleOfMass();

    RigidbodyOrderingLink m_OrderingLink;
    KitRigidDynamic* m_Actor = nullptr;
    KitVehicle* m_Vehicle = nullptr;
    int32_t m_VehicleIndex = -1;
    ConcaveMeshColliderLink* m_ConcaveMeshColliders = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_Active = false;
    bool m_ImplicitTensor = true;
    bool m_ImplicitCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    bool m_DetectCollisions = true;
    // What the kit body and its colliders were last given (the stored values may be newer).
    int32_t m_AppliedCollisionDetection = 0;
    bool m_AppliedDetectCollisions = true;
    Vector3f m_WrittenPosition;
    Quaternionf m_WrittenRotation;
    Vector3f m_PreviousPosition;
    Quaternionf m_PreviousRotation;
    bool m_SkipInterpolationOnce = true;
};

/// The GameObject's own active rigid body, else the nearest ancestor's; never `ignored`.
Rigidbody* FindAttachedRigidbody(const Component& component, const Rigidbody* ignored);
