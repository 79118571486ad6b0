#pragma once
// What one update job of a particle system carries: made on the main thread when the job is
// scheduled, from the temporary job memory, and freed by the job when it is done.
#include <cstddef>
#include <cstdint>

class Component;
class ParticleSystem;
struct CollisionPlane;
struct SharedLightData;
struct WindZoneSample;

/// A system its parent emits into, with what it takes over from the parent particle.
struct ParticleUpdateTarget
{
    ParticleSystem* system = nullptr;
    int32_t type = 0;
    int32_t properties = 0;
};

struct ParticleSystemUpdateContext
{
    ParticleSystem* system = nullptr;
    /// The frame's delta time the system runs on (its unscaled one with "useUnscaledTime").
    float deltaTime = 0.0f;
    int32_t raycastBudget = 0;
    /// The sub-emitters the module's collector gives (birth ones first, then collision, then
    /// death ones, each kind by instance ID), less any system up the chain. Temporary job memory.
    ParticleUpdateTarget* targets = nullptr;
    size_t targetCount = 0;
    /// How many of the targets are birth, collision and death ones (in that order).
    size_t birthCount = 0;
    size_t collisionCount = 0;
    size_t deathCount = 0;
    /// The wind zones as the external-forces module sampled them (temporary job memory), and the
    /// time since level load they were sampled at.
    WindZoneSample* windZones = nullptr;
    size_t windZoneCount = 0;
    float windTime = 0.0f;
    /// The collision planes in world space, then in the simulation space (temporary job memory).
    CollisionPlane* collisionPlanes = nullptr;
    size_t collisionPlaneCount = 0;
    /// The trigger module's live colliders, resolved on the main thread so that the job reads no
    /// object reference: the 3D ones first, then the 2D ones.
    Component* triggerColliders[6] = {};
    int32_t triggerCollider3DCount = 0;
    int32_t triggerCollider2DCount = 0;
    /// The lights module's template as resolved on the main thread: a counted reference to the
    /// Light's current record (null for none), its instance ID and whether 3D sizes combine by
    /// cube root (the renderer's mesh mode). The job hands them to the module's instances.
    SharedLightData* lightTemplate = nullptr;
    int32_t lightTemplateID = 0;
    bool lightCubeRootSizes = false;
    bool lightTemplateResolved = false;
    /// Made for a sub-emitter by its parent's immediate update (Simulate, prewarm), which leaves
    /// it no update of its own: what the parent emits into it is stepped on with the parent's
    /// time still to come. A sub-emitter whose own job follows its parent's steps its new
    /// particles itself.
    bool drivenByParent = false;
};

/// A context for `system` from the temporary job memory, its sub-emitter targets collected and
/// each target's storage given the arrays its modules need. `chain` holds the systems whose
/// updates emit into `system` on the way down to it: none of them is taken as a target (a loop
/// in the lists, reported). Main thread, before the job.
ParticleSystemUpdateContext* CreateParticleUpdateContext(ParticleSystem& system, float deltaTime, int32_t raycastBudget,
    ParticleSystem* const* chain = nullptr, size_t chainLength = 0);
/// Takes target `index` out of the context's list (its kind's count with it), keeping the order
/// of the rest. Main thread, before the job.
void DropParticleUpdateTarget(ParticleSystemUpdateContext& context, size_t index);
/// Frees a context and its targets. Any thread.
void DestroyParticleUpdateContext(ParticleSystemUpdateContext* context);
