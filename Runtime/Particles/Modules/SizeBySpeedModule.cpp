#include "Runtime/Particles/Modules/SizeBySpeedModule.h"

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(kParticleModuleSizeBySpeed)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    SetEnabled(false);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    NotifyReset();
}
