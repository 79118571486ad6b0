#pragma once
// How many particles are emitted: a rate over time, a rate over distance and up to eight bursts.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/System/ParticleEmissionState.h"

/// One burst: `countCurve` particles at `time`, repeated `cycleCount` times every `repeatInterval`
/// seconds, each time with the given probability.
struct ParticleBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;

    void Reset();
};

class EmissionModule : public ParticleSystemModule
{
public:
    EmissionModule();
    /// Every setting back to its default (switched off).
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
    /// Bursts in use, 0 to kMaxBursts.
    int32_t burstCount = 0;

    /// The rate particles due over a step of `step` seconds starting at cycle position t0 of a
    /// cycle of `duration`: added to the emission state's accumulator, and the whole ones taken
    /// out and counted. Answers the whole ones.
    uint32_t AccumulateRateOverTime(ParticleEmissionState& emission, float t0, float step, float duration) const;
};
