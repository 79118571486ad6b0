#include "Runtime/Particles/Modules/RotationBySpeedModule.h"

RotationBySpeedModule::RotationBySpeedModule() : ParticleSystemModule(kParticleModuleRotationBySpeed)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    NotifyReset();
}
