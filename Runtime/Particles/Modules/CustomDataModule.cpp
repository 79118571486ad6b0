#include "Runtime/Particles/Modules/CustomDataModule.h"

CustomDataModule::CustomDataModule() : ParticleSystemModule(kParticleModuleCustomData)
{
    Reset();
}

void CustomDataModule::Reset()
{
    SetEnabled(false);
    vector0X.Reset(kMinMaxCurveScalar, 1.0f);
    vector0Y.Reset(kMinMaxCurveScalar, 1.0f);
    vector0Z.Reset(kMinMaxCurveScalar, 1.0f);
    vector0W.Reset(kMinMaxCurveScalar, 1.0f);
    vector1X.Reset(kMinMaxCurveScalar, 1.0f);
    vector1Y.Reset(kMinMaxCurveScalar, 1.0f);
    vector1Z.Reset(kMinMaxCurveScalar, 1.0f);
    vector1W.Reset(kMinMaxCurveScalar, 1.0f);
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
    NotifyReset();
}
