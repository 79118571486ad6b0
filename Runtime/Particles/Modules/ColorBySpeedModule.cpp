#include "Runtime/Particles/Modules/ColorBySpeedModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(kParticleModuleColorBySpeed)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
    NotifyReset();
}

void ColorBySpeedModule::CheckConsistency()
{
    // One float subtraction: the range stays at least that wide after a load.
    const float upper = range.y - 0.001f;
    if (upper < range.x)
        range.x = upper;
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ColorBySpeedModule)
