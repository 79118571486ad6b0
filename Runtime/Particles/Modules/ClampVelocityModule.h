#pragma once
// Limits of the velocity over lifetime and the drag. The module works on the particle's total
// velocity (its own plus what other modules keep in the module velocity) and writes the result back
// into the particle's own velocity alone, so the module velocity stays what its owners made it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The per-particle stream constants of the limits and of the drag.
constexpr uint32_t kParticleRandomVelocityLimit = 322376503u;
constexpr uint32_t kParticleRandomDrag = 2792948374u;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule();
    /// Every setting back to its default (switched off, no drag; the limits stay).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(x);
        visit(y);
        visit(z);
        visit(magnitude);
        visit(drag);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    /// Part of the excess speed removed per 1/30 s; 0 turns the limit off.
    float dampen = 0.0f;
    MinMaxCurve drag;

    /// "dampen" into [0, 1], the limits' scalars above 0 (else 0), the drag's into [0, 100000].
    void CheckConsistency();

    /// Limits, then drags, particles [begin, end) four at a time from `begin` (a multiple of 4; the
    /// last block runs into the padding), each lane with its own step.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end, const float deltaTimes[4]) const;

    static constexpr uint32_t kAnimatedPropertyCount = 12;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Waits for the system's jobs, then stores unclamped; a scalar refreshes its curve's optimized flag.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    /// "enabled", then the four limits, "separateAxis", "inWorldSpace", the two drag flags (aligned), "dampen", "drag".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
