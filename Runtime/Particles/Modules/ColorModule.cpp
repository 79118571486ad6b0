#include "Runtime/Particles/Modules/ColorModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ColorModule::ColorModule() : ParticleSystemModule(kParticleModuleColor)
{
    Reset();
}

void ColorModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientGradient);
    NotifyReset();
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ColorModule)
