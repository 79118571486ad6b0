#pragma once
// How many particles are emitted: a rate over time, a rate over distance and up to eight bursts,
// and the counts of one simulation step. Times are seconds of the system's cycle of `duration`;
// all the counts' draws come from the emission state's generator, in a fixed order, so a replay
// with the same seed counts the same.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/System/ParticleEmissionState.h"

class ParticleSystem;
class TypeCheckedReadTransfer;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

/// One burst: `countCurve` particles at `time`, fired `cycleCount` times per cycle (0: without
/// limit) every `repeatInterval` seconds.
struct ParticleBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve;
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;

    void Reset();

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    /// "time", "countCurve", "cycleCount", "repeatInterval".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class EmissionModule : public ParticleSystemModule
{
public:
    EmissionModule();
    /// Every setting back to its default (switched on, 10 per second, no bursts; every slot 30
    /// particles at 0, once, 0.01 s apart).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(rateOverTime);
        visit(rateOverDistance);
        for (ParticleBurst& burst : bursts)
            visit(burst.countCurve);
    }

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    static constexpr int32_t kMaxBursts = 8;
    ParticleBurst bursts[kMaxBursts];
    /// Bursts in use, 0 to kMaxBursts; the slots past it keep their values unstored.
    int32_t burstCount = 0;

    /// The particles a step from cycle time t0 to t1 emits over time (t0 > t1: the step wrapped
    /// into the next cycle): the rate particles, also written to `rateCount`, and the bursts that
    /// fire in it. One rate draw on every call, then one per firing burst that needs one.
    uint64_t EmitOverTime(ParticleEmissionState& emission, uint64_t& rateCount, float t0, float t1, float duration) const;
    /// The particles due for the emitter's move at `velocity` over a step of `step` seconds ending
    /// at cycle time t; nothing drawn with a distance rate of 0.
    uint64_t EmitOverDistance(ParticleEmissionState& emission, const Vector3f& velocity, float t, float step, float duration) const;
    /// The burst particles of the window [t0, t1): each burst at most once, its first firing
    /// inside [t0, t1), a repeat (with `repeats`) inside (t0, t1]. Counts are evaluated at t1.
    int32_t CountBursts(ParticleRandom& random, bool repeats, float duration, float t0, float t1) const;
    /// The particles of one firing of a burst's count at normalised time `normalizedTime`.
    static int32_t EvaluateBurstCount(ParticleRandom& random, const MinMaxCurve& count, float normalizedTime);

    /// Brings loaded values into range: rate scalars above 0 (else 0), the bursts in use inside
    /// [0, duration] with whole non-negative counts, a cycle count with its top bit set 0 and a
    /// repeat interval of at least 0.01; a burst count outside 0..8 into it.
    void CheckConsistency(float duration);

    static const char* GetTypeString() { return "EmissionModule"; }
    /// "enabled", "rateOverTime", "rateOverDistance", "m_BurstCount" (aligned), "m_Bursts": the
    /// slots in use, slot 0 first. A read fills at most the eight slots whatever the stored count,
    /// takes the array's size as the count in use, and skips stored elements past the slots. The
    /// type-checked read also converts the older forms (one typed rate, four fixed bursts).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// The 46 animated properties: "EmissionModule.enabled" (boolean), the two rates' scalar and
    /// minScalar, each slot's count scalar and minScalar, the slots' times, cycle counts and
    /// intervals, and "EmissionModule.m_BurstCount". All eight slots have entries.
    static constexpr uint32_t kAnimatedPropertyCount = 46;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Waits for the system's job, then stores the value unclamped (a burst count into 0..8; a
    /// cycle count as the low 32 bits of its 64-bit truncation).
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

private:
    void ConvertOldForms(TypeCheckedReadTransfer& transfer);
};
