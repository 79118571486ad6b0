#include "Runtime/Particles/Modules/ClampVelocityModule.h"

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(kParticleModuleClampVelocity)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    magnitude.Reset(kMinMaxCurveScalar, 1.0f);
    drag.Reset(kMinMaxCurveScalar, 1.0f);
    NotifyReset();
}
