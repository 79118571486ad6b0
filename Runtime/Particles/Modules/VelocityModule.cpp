#include "Runtime/Particles/Modules/VelocityModule.h"

VelocityModule::VelocityModule() : ParticleSystemModule(kParticleModuleVelocity)
{
    Reset();
}

void VelocityModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    NotifyReset();
}
