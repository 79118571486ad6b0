#include "Runtime/Particles/Modules/NoiseModule.h"

NoiseModule::NoiseModule() : ParticleSystemModule(kParticleModuleNoise)
{
    Reset();
}

void NoiseModule::Reset()
{
    SetEnabled(false);
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    scrollSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    remapX.Reset(kMinMaxCurveScalar, 1.0f);
    remapY.Reset(kMinMaxCurveScalar, 1.0f);
    remapZ.Reset(kMinMaxCurveScalar, 1.0f);
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Reset(kMinMaxCurveScalar, 1.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
    runningValue = 0.0f;
    NotifyReset();
}
