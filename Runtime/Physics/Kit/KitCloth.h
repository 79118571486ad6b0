#pragma once
// A cloth of the kit: the particles of a cooked fabric simulated in the cloth's own frame (its
// global pose), in a Bullet soft-body world of its own. The layer adds what the engine asks of a
// cloth on top of Bullet's solver: motion constraints (a particle kept within a radius of a
// position), separation constraints (kept outside a sphere), tethers to the nearest fixed
// particle, applied as position clamps after each solve; collision spheres and capsules of two
// radii (their hull), which particles are pushed out of after the clamps; the inertia of the
// moving frame; sleep.
//
// Threads: made, set up and released on the main thread; Simulate may run on a job worker while
// the main thread leaves the cloth alone (the engine's cloth job and its fence say when). Every
// call takes the cloth lock (KitClothLock), never the kit lock: a cloth's world shares nothing with
// the rigid scene's, so queries, controller moves and steps of the rigid scene never wait for a
// cloth's step, and cloths step one at a time among themselves.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitClothFabric;
class Mutex;
class btVector3;
struct KitClothWorld;

/// The lock every cloth call holds (a step for its whole length).
Mutex& KitClothLock();

/// A particle: its position in the cloth frame and its inverse weight (0: fixed).
struct KitClothParticle
{
    Vector3f position;
    float inverseWeight;
};

/// A motion or separation constraint: a sphere in the cloth frame (a negative radius leaves the
/// particle free).
struct KitClothConstraint
{
    Vector3f position;
    float radius;
};

/// A collision sphere in the cloth frame.
struct KitClothSphere
{
    Vector3f position;
    float radius;
};

/// The solver phases whose stiffness is set apart.
enum KitClothPhase : int32_t
{
    kKitClothVertical = 0,
    kKitClothHorizontal = 1,
    kKitClothBending = 2,
    kKitClothShearing = 3,
};

/// At most this many collision spheres, and capsules, per cloth.
constexpr uint32_t kKitMaxClothSpheres = 32;
/// Consecutive steps every particle must stay below the sleep speed before the cloth sleeps.
constexpr uint32_t kKitClothSleepSteps = 10;
/// The most solver iterations one step runs (6,000 a second at 60 steps a second).
constexpr int32_t kKitClothMostSolverIterations = 100;

class KitCloth
{
public:
    /// A cloth over `fabric` (which it references) with the particles (one per fabric particle)
    /// at `pose`; null (reported) without a physics object, for a pose or particles that are not
    /// finite.
    static KitCloth* Create(const KitTransform& pose, KitClothFabric& fabric, const KitClothParticle* particles);
    void Release();

    KitClothFabric& GetFabric() const { return *m_Fabric; }
    uint32_t GetNbParticles() const { return m_ParticleCount; }

    /// The particles after the last step (or set), in the cloth frame.
    const KitClothParticle* GetParticles() const { return m_Particles.data(); }
    /// Replaces the current and previous positions (the difference is the velocity over the
    /// next step) and the inverse weights. Non-finite records keep the particle's old values.
    void SetParticles(const KitClothParticle* current, const KitClothParticle* previous);

    const KitTransform& GetGlobalPose() const { return m_Pose; }
    /// Moves the frame at once: particles keep their positions in the frame, no inertia.
    void SetGlobalPose(const KitTransform& pose);
    /// The pose the frame moves to over the next step; the move's acceleration reaches the
    /// particles by the inertia scales.
    void SetTargetPose(const KitTransform& pose);
    /// Forgets the frame's velocity (after a teleport).
    void ClearInertia();

    /// The gravity in the cloth frame (used while the gravity flag is on).
    void SetGravity(const Vector3f& gravity);
    void SetUseGravity(bool on) { m_UseGravity = on; }
    bool GetUseGravity() const { return m_UseGravity; }
    /// An acceleration added to every free particle at each step, in the cloth frame.
    void SetExternalAcceleration(const Vector3f& acceleration);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetLinearInertiaScale(float scale) { m_LinearInertiaScale = scale; }
    void SetAngularInertiaScale(float scale) { m_AngularInertiaScale = scale; }
    float GetLinearInertiaScale() const { return m_LinearInertiaScale; }

    /// Stiffness 0..1 of a phase (vertical and horizontal share the stretch links).
    void SetStretchStiffness(KitClothPhase phase, float stiffness);
    float GetStretchStiffness(KitClothPhase phase) const;
    /// Tether stiffness 0..1 (0: no tethers) and the stretch limit over the rest length.
    void SetTetherConfig(float stiffness, float stretchLimit);
    float GetTetherStiffness() const { return m_TetherStiffness; }
    void SetDamping(float damping);
    void SetFriction(float friction);
    void SetCollisionMassScale(float scale) { m_CollisionMassScale = scale; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    /// Solver iterations per second: each step solves round(frequency × dt) times, at least once
    /// and at most kKitClothMostSolverIterations times.
    void SetSolverFrequency(float frequency) { m_SolverFrequency = frequency; }
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSweptContact(bool on) { m_SweptContact = on; }
    bool GetSweptContact() const { return m_SweptContact; }

    /// One record per particle, or null to remove them.
    void SetMotionConstraints(const KitClothConstraint* constraints);
    bool HasMotionConstraints() const { return !m_Motion.empty(); }
    const KitClothConstraint* GetMotionConstraints() const { return m_Motion.empty() ? nullptr : m_Motion.data(); }
    void SetSeparationConstraints(const KitClothConstraint* constraints);
    bool HasSeparationConstraints() const { return !m_Separation.empty(); }
    const KitClothConstraint* GetSeparationConstraints() const { return m_Separation.empty() ? nullptr : m_Separation.data(); }

    /// The whole list of spheres; false (reported, nothing changed) for more than
    /// kKitMaxClothSpheres or a sphere that is not finite or has a negative radius.
    bool SetCollisionSpheres(const KitClothSphere* spheres, uint32_t count);
    uint32_t GetNbCollisionSpheres() const { return static_cast<uint32_t>(m_Spheres.size()); }
    const KitClothSphere* GetCollisionSpheres() const { return m_Spheres.data(); }
    /// The whole list of capsules, two sphere indices each; false (reported, nothing changed) for
    /// more than kKitMaxClothSpheres or an index past the spheres.
    bool SetCollisionCapsules(const uint32_t* pairs, uint32_t count);
    uint32_t GetNbCollisionCapsules() const { return static_cast<uint32_t>(m_Capsules.size() / 2); }
    const uint32_t* GetCollisionCapsules() const { return m_Capsules.data(); }

    /// Virtual particles are kept and answered, not simulated: four indices per particle (three
    /// particles and a weight entry) and the weights, three per entry.
    void SetVirtualParticles(const uint32_t* indices, uint32_t count, const Vector3f* weights, uint32_t weightCount);
    uint32_t GetNbVirtualParticles() const { return static_cast<uint32_t>(m_VirtualIndices.size() / 4); }

    float GetSleepLinearVelocity() const { return m_SleepSpeed; }
    void SetSleepLinearVelocity(float speed) { m_SleepSpeed = speed; }
    bool IsSleeping() const { return m_Sleeping; }
    void PutToSleep() { m_Sleeping = true; }
    void WakeUp();

    /// One step of `dt` seconds (nothing while asleep or for a step that is not positive).
    void Simulate(float dt);
    /// World bounds of the particles at the global pose.
    void GetWorldBounds(Vector3f& min, Vector3f& max) const;

    /// The engine's object behind the cloth, or null.
    void* userData = nullptr;

private:
    KitCloth();
    ~KitCloth();
    bool Build(const KitTransform& pose, KitClothFabric& fabric, const KitClothParticle* particles);
    /// The particle pushed out of every collision sphere and capsule, with friction against its
    /// move over the step.
    btVector3 ApplyCollisions(const btVector3& position, const btVector3& previous, float friction) const;
    void ApplyFrameInertia(float dt, Vector3f& acceleration);
    void ApplyConstraints(float dt);
    void ReadBack(float dt);

    KitClothWorld* m_World = nullptr;
    KitClothFabric* m_Fabric = nullptr;
    uint32_t m_ParticleCount = 0;
    dynamic_array<KitClothParticle> m_Particles;
    dynamic_array<KitClothConstraint> m_Motion;
    dynamic_array<KitClothConstraint> m_Separation;
    dynamic_array<KitClothSphere> m_Spheres;
    dynamic_array<uint32_t> m_Capsules;
    dynamic_array<uint32_t> m_VirtualIndices;
    dynamic_array<Vector3f> m_VirtualWeights;
    KitTransform m_Pose;
    KitTransform m_TargetPose;
    bool m_HasTarget = false;
    Vector3f m_FrameVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_FrameAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    Vector3f m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    float m_LinearInertiaScale = 1.0f;
    float m_AngularInertiaScale = 1.0f;
    float m_StretchStiffness = 1.0f;
    float m_ShearStiffness = 1.0f;
    float m_BendStiffness = 1.0f;
    float m_TetherStiffness = 1.0f;
    float m_TetherLimit = 1.0f;
    float m_CollisionMassScale = 0.0f;
    float m_SolverFrequency = 120.0f;
    float m_SleepSpeed = 0.0f;
    uint32_t m_StillSteps = 0;
    bool m_UseGravity = true;
    bool m_SweptContact = false;
    bool m_Sleeping = false;
};
