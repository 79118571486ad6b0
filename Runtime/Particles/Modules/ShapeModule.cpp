#include "Runtime/Particles/Modules/ShapeModule.h"

ShapeModule::ShapeModule() : ParticleSystemModule(kParticleModuleShape)
{
    Reset();
}

void ShapeModule::Reset()
{
    SetEnabled(false);
    radiusSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    arcSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    SeedRandom4(random, 0);
    NotifyReset();
}
