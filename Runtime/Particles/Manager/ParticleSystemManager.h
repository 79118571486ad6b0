#pragma once
// The one record behind every particle system of the process: the systems that need per-frame
// work, the source of new systems' seeds, the fences of the last geometry submissions and the
// frame's delta times; and the frame's passes over the live systems. The class initialiser creates
// it, the class clean-up destroys it; code that runs without them (tools, tests) gets one made on
// first use. Main thread.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"

class ParticleSystem;
class Matrix4x4f;
class RendererInterface;
struct CullingParameters;

/// The player-loop entries the module fills: the main update right before the scripts' late
/// update, the end-of-frame pass after the delayed calls and before skinning and rendering.
constexpr int32_t kParticleUpdateLoopEntry = 74;
constexpr int32_t kParticleFinishLoopEntry = 84;

struct ParticleSystemManager
{
    ParticleSystemManager();
    ~ParticleSystemManager();
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    /// Slot 0 or 1; another slot is ignored. A new job fence replaces (and forgets) the old one.
    void SetGeometryGfxFence(int32_t slot, uint32_t fence);
    void SetGeometryFence(int32_t slot, const JobFence& fence);
    /// Waits for both slots: the device's CPU fence of each (then 0) and its job fence.
    void WaitForGeometry();

    /// The live systems, in no particular order (label Manager).
    dynamic_array<ParticleSystem*> liveSystems;
    uint32_t geometryGfxFence[2] = {0, 0};
    JobFence geometryFence[2];
    ParticleRandom seedGenerator;
    float deltaTime = 1.0f;
    float unscaledDeltaTime = 1.0f;
    /// The main update's lists, kept between frames so that a frame after the first allocates
    /// none: the top-level systems, one group at a time, and the systems to finish in the slot.
    dynamic_array<ParticleSystem*> topLevel;
    dynamic_array<ParticleSubEmitterGroupEntry> group;
    dynamic_array<ParticleSystem*> mustFinish;
};

void CreateParticleSystemManager();
void DestroyParticleSystemManager();
/// The manager, made on first use when the class initialiser has not made it.
ParticleSystemManager& GetParticleSystemManager();

/// The live systems.
dynamic_array<ParticleSystem*>& GetLiveParticleSystems();
/// The next seed for a new system: the manager's generator, seeded from the wall clock.
uint32_t NextParticleSystemSeed();

/// The module's systems in the transform-change dispatch (position, rotation and scale changes)
/// and in the hierarchy-change dispatch (children changed); -1 before the module starts or
/// without the dispatches.
int32_t GetParticleTransformChangeSystem();
int32_t GetParticleHierarchyChangeSystem();

/// The transform pass: the live systems' emitters keep their last position for the velocity, and
/// every system whose Transform changed, was marked dirty, samples a renderer of its shape or
/// simulates in a custom space has its emitter snapshot rebuilt, once.
void UpdateParticleTransformPass();

/// Shares this frame's world-collision queries among the live systems: a system whose collision
/// quality changed restarts its query schedule (every frame for qualities 0 and 1, one in five
/// for 2); a system querying the world this frame with quality 0 takes its whole particle count,
/// the others share the quality level's "particleRaycastBudget" evenly, the remainder going to the
/// first in list order, never more than each one's particle count.
void DistributeParticleRaycastBudget(int32_t budget);

/// Marks every system the live systems' switched-on sub-emitter lists name (stops its own
/// emission, keeps it uncullable) and, through systems that are not live, their sub-emitters in
/// turn. A loop in the lists stops at the repeated system, with a warning once per system.
void FlagParticleSubEmitters();

/// Hands every live system's forces on the bodies its particles hit to the physics that owns them
/// (2D for a 2D collision mode, else 3D) and empties the lists. A body gone in between is skipped.
void ApplyParticleColliderForces();

/// The main update of the frame (player-loop entry 74): the frame's delta times, the sub-emitter
/// flags, the raycast budget, the wait for the last geometry submissions, one update job per
/// top-level system (those with triggers or world collisions finished at once) and the collider
/// forces.
void UpdateAllParticleSystems();
/// The end-of-frame pass (player-loop entry 84): every pending update finished; a system whose
/// emission stopped and whose last particle died stops and leaves the live list, then, while the
/// world plays and it is no sub-emitter, its stop action deactivates its GameObject (1) or
/// destroys it at the next delayed-call pass (2).
void FinishAllParticleSystems();
/// Both, one after the other (after a loaded scene is activated).
void UpdateAndFinishAllParticleSystems();
/// Finishes every live system's pending update (the cameras call it before they render).
void SyncAllParticleSystems();

/// The module's services: the manager, the loop entries, the first update of a scene's systems
/// once it is activated (registered once) and the interface the core reaches it through. Run by
/// the class initialiser and the class clean-up.
/// The visible particle renderers of one culled view (the renderer-type list of type 8): every
/// system's update is finished, then their geometry of the view is scheduled.
void OnParticleRenderersVisible(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera);
/// Light culling's consumer for particle lights: the systems with lights are finished before their
/// lights are read.
void OnParticleLightsCulling();
/// Lists OnParticleLightsCulling with light culling once, however many systems have lights.
void RegisterParticleLightsCulling();

void StartParticleSystemManager();
void StopParticleSystemManager();
