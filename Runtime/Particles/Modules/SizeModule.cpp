#include "Runtime/Particles/Modules/SizeModule.h"

SizeModule::SizeModule() : ParticleSystemModule(kParticleModuleSize)
{
    Reset();
}

void SizeModule::Reset()
{
    SetEnabled(false);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    NotifyReset();
}
