#pragma once
// How much of the emitter's velocity particles take: once at birth (the emission adds it, or keeps
// the emitter's velocity per particle for a multiplier that follows the lifetime), or the emitter's
// current velocity in every pass. Only a system that simulates in world space inherits anything.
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

class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    /// Every setting back to its default (switched off, a multiplier of 0).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(curve);
    }

    /// 0: the emitter velocity at birth; 1: the current one on every update.
    int32_t mode = 0;
    /// The mode that takes the emitter's velocity once, at birth.
    static constexpr int32_t kModeInitial = 0;
    /// The multiplier.
    MinMaxCurve curve;

    /// The multiplier's scalar into [-100000, 100000].
    void CheckConsistency();

    /// Adds the emitter's velocity (the current one, or each particle's birth one for a multiplier
    /// over the lifetime) times the multiplier to the module velocity of particles [begin, end),
    /// four at a time from `begin`. Nothing outside world simulation, nothing for a birth-only constant.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end) const;

    static constexpr uint32_t kAnimatedPropertyCount = 3;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    /// "enabled", then "m_Mode", "m_Curve".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
