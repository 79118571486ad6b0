#include "Runtime/Particles/Modules/UVModule.h"

UVModule::UVModule() : ParticleSystemModule(kParticleModuleUV)
{
    Reset();
}

void UVModule::Reset()
{
    SetEnabled(false);
    frameOverTime.Reset(kMinMaxCurveScalar, 1.0f);
    startFrame.Reset(kMinMaxCurveScalar, 1.0f);
    sprites.clear();
    spriteRecords.clear();
    NotifyReset();
}
