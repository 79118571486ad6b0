#pragma once
// Trigger colliders the particles are tested against: the colliders are gathered on the main
// thread when the update is prepared, and each step's swept spheres go to the 3D, then the 2D
// physics. A particle is inside, outside, entering or exiting; each situation is ignored, kills
// the particle or lists it for the "OnParticleTrigger" callback.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <vector>

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemUpdateContext;

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    /// Every setting back to its default (switched off, no colliders, particles inside killed).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    static constexpr int32_t kMaxColliders = 6;
    /// Instance IDs of the collider components (0 for none).
    int32_t colliders[kMaxColliders] = {};
    /// What happens to a particle inside a collider: 0 ignore, 1 kill, 2 callback.
    int32_t inside = 1;
    int32_t outside = 0;
    int32_t enter = 0;
    int32_t exit = 0;
    float radiusScale = 1.0f;

    static constexpr int32_t kActionIgnore = 0;
    static constexpr int32_t kActionKill = 1;
    static constexpr int32_t kActionCallback = 2;

    /// "radiusScale" at least 0.01.
    void CheckConsistency();

    /// Main thread: the first Collider or Collider2D of each slot's GameObject, in slot order (3D
    /// ones first in `context`, then 2D); a slot naming no live object is skipped, nothing loads.
    void GatherColliders(ParticleSystemUpdateContext& context) const;
    /// One step's tests and actions for particles `first` .. count - 1 moved over `deltaTime`.
    /// Null `context`: no colliders.
    void Update(const ParticleSystemUpdateContext* context, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& particles, size_t first, float deltaTime);

    /// "TriggerModule.enabled" and "TriggerModule.radiusScale" (stored unclamped).
    static constexpr uint32_t kAnimatedPropertyCount = 2;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "TriggerModule"; }
    /// "enabled", then "collisionShape0" to "collisionShape5", "inside", "outside", "enter", "exit", "radiusScale".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The last step's blocks, kept so that a warm update allocates nothing.
    dynamic_array<PhysicsParticleTriggerBlock> m_Blocks{kMemParticles};
};
