#include "Runtime/Particles/Modules/InitialModule.h"

InitialModule::InitialModule() : ParticleSystemModule(kParticleModuleInitial)
{
    Reset();
}

void InitialModule::Reset()
{
    SetEnabled(true);
    startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 1.0f);
    startRotation.Reset(kMinMaxCurveScalar, 1.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    startColor.Reset(kMinMaxGradientColor);
    SeedRandom4(random, 0);
    maxNumParticles = kDefaultMaxNumParticles;
    size3D = false;
    NotifyReset();
}
