#include "Runtime/Particles/Modules/ForceModule.h"

ForceModule::ForceModule() : ParticleSystemModule(kParticleModuleForce)
{
    Reset();
}

void ForceModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    SeedRandom4(random, 0);
    randomizePerFrame = false;
    NotifyReset();
}
