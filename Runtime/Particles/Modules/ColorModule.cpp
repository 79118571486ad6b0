#include "Runtime/Particles/Modules/ColorModule.h"

ColorModule::ColorModule() : ParticleSystemModule(kParticleModuleColor)
{
    Reset();
}

void ColorModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientColor);
    NotifyReset();
}
