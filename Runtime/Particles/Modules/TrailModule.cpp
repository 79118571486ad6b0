#include "Runtime/Particles/Modules/TrailModule.h"

TrailModule::TrailModule() : ParticleSystemModule(kParticleModuleTrail)
{
    Reset();
}

void TrailModule::Reset()
{
    SetEnabled(false);
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverLifetime.Reset(kMinMaxGradientColor);
    colorOverTrail.Reset(kMinMaxGradientColor);
    NotifyReset();
}
