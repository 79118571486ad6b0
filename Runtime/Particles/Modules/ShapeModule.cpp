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
    radiusMode = 0;
    arcMode = 0;
    for (float& value : runningValues)
        value = 0.0f;
    NotifyReset();
}

void ShapeModule::OnPlay(uint32_t seed)
{
    SeedRandom4(random, seed);
    for (float& value : runningValues)
        value = 0.0f;
}
