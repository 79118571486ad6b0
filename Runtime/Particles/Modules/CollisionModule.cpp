#include "Runtime/Particles/Modules/CollisionModule.h"

CollisionModule::CollisionModule() : ParticleSystemModule(kParticleModuleCollision)
{
    Reset();
}

void CollisionModule::Reset()
{
    SetEnabled(false);
    dampen.Reset(kMinMaxCurveScalar, 1.0f);
    bounce.Reset(kMinMaxCurveScalar, 1.0f);
    energyLossOnCollision.Reset(kMinMaxCurveScalar, 1.0f);
    for (int32_t& plane : planes)
        plane = 0;
    SeedRandom4(random, 0);
    NotifyReset();
}
