#pragma once
// How many particles are emitted: a rate over time, a rate over distance and up to eight bursts.
// The rate over time is counted (AccumulateRateOverTime); the distance rate and the bursts' firing
// in a step are not built yet: the record holds their settings.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/System/ParticleEmissionState.h"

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

    /// The rate particles due over a step of `step` seconds starting at cycle position t0 of a
    /// cycle of `duration`: added to the emission state's accumulator, and the whole ones taken
    /// out and counted. Answers the whole ones.
    uint32_t AccumulateRateOverTime(ParticleEmissionState& emission, float t0, float step, float duration) const;

    /// Brings loaded values into range: rate scalars above 0 (else 0), the bursts in use inside
    /// [0, duration] with whole non-negative counts, a cycle count with its top bit set 0 and a
    /// repeat interval of at least 0.01; a burst count outside 0..8 into it.
    void CheckConsistency(float duration);

    static const char* GetTypeString() { return "EmissionModule"; }
    /// "enabled", "rateOverTime", "rateOverDistance", "m_BurstCount" (aligned), "m_Bursts": the
    /// slots in use, slot 0 first. A read fills at most the eight slots whatever the stored count.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
