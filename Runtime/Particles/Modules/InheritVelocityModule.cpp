#include "Runtime/Particles/Modules/InheritVelocityModule.h"

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(kParticleModuleInheritVelocity)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    SetEnabled(false);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    mode = 0;
    NotifyReset();
}
