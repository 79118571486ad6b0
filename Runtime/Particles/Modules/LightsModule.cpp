#include "Runtime/Particles/Modules/LightsModule.h"

LightsModule::LightsModule() : ParticleSystemModule(kParticleModuleLights)
{
    Reset();
}

void LightsModule::Reset()
{
    SetEnabled(false);
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    random.InitState(0);
    lightCounter = 0;
    createdLights.clear();
    visibleLights.clear();
    NotifyReset();
}
