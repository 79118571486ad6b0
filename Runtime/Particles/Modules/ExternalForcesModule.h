#pragma once
// The scene's wind zones pushing particles: once per system update, on the main thread, a snapshot
// of every zone (place, axis, mode, radius and its pulsing strength at the time since level load);
// in the passes, directional zones push along their axis and radial zones pull the particles
// inside their radius toward their centre, falling off as 1 − q².
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
class WindZone;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemUpdateContext;

/// One wind zone as the passes see it.
struct WindZoneSample
{
    Vector3f position;
    /// The zone's z axis as its Transform has it: not normalised, so it carries the zone's scale.
    Vector3f direction;
    int32_t mode = 0;
    float radius = 0.0f;
    /// The main strength with the pulse of the snapshot's time applied.
    float strength = 0.0f;
};

/// A zone's strength at `time`: the three-cosine pulse (a = π × time × frequency) scaled by 0.333
/// and the pulse magnitude, plus 1, times the main strength.
float GetWindZonePulsedStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time);

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule();
    /// Every setting back to its default (switched off, a multiplier of 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    /// Factor on every wind zone's strength.
    float multiplier = 1.0f;

    /// The snapshot's array (one sample per zone of the wind manager, temporary job memory) and its
    /// time, then the samples in the manager's order. Main thread, before the update's passes.
    static void BeginWindZones(ParticleSystemUpdateContext& context);
    static void GatherWindZones(ParticleSystemUpdateContext& context);
    /// Frees the snapshot; nothing without one. Any thread.
    static void ReleaseWindZones(ParticleSystemUpdateContext& context);

    /// Adds every sampled zone's push times each lane's step to the velocities of [begin, end),
    /// four at a time from `begin`. A radial zone whose sphere misses the system's box is skipped.
    void Update(const ParticleSystemUpdateContext& context, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state, ParticleSystemParticles& particles, size_t begin, size_t end, const float deltaTimes[4]) const;

    static constexpr uint32_t kAnimatedPropertyCount = 2;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    /// "enabled", then "multiplier".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
