#include "Runtime/Particles/Modules/ColorBySpeedModule.h"

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(kParticleModuleColorBySpeed)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientColor);
    NotifyReset();
}
