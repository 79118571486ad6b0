#include "Runtime/Particles/Modules/EmissionModule.h"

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
