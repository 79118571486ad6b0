#include "Runtime/Particles/Modules/EmissionModule.h"

#include <cmath>

void ParticleBurst::Reset()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 1.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
    probability = 1.0f;
}

EmissionModule::EmissionModule() : ParticleSystemModule(kParticleModuleEmission)
{
    Reset();
}

void EmissionModule::Reset()
{
    SetEnabled(false);
    rateOverTime.Reset(kMinMaxCurveScalar, 1.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 1.0f);
    burstCount = 0;
    for (ParticleBurst& burst : bursts)
        burst.Reset();
    NotifyReset();
}

uint32_t EmissionModule::AccumulateRateOverTime(ParticleEmissionState& emission, float t0, float step, float duration) const
{
    const float random = emission.random.GetFloat();
    const float rate = rateOverTime.Evaluate(duration > 0.0f ? t0 / duration : 0.0f, random);
    const float due = rate * step;
    if (!(due > 0.0f))
        return 0;
    emission.accumulator += due;
    const float whole = std::floor(emission.accumulator);
    emission.accumulator -= whole;
    const uint32_t count = whole < 4294967295.0f ? static_cast<uint32_t>(whole) : 4294967295u;
    emission.counter += count;
    return count;
}
