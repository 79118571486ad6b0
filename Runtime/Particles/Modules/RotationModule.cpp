#include "Runtime/Particles/Modules/RotationModule.h"

RotationModule::RotationModule() : ParticleSystemModule(kParticleModuleRotation)
{
    Reset();
}

void RotationModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    NotifyReset();
}
