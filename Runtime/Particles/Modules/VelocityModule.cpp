#include "Runtime/Particles/Modules/VelocityModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

VelocityModule::VelocityModule() : ParticleSystemModule(kParticleModuleVelocity)
{
    Reset();
}

void VelocityModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    NotifyReset();
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(VelocityModule)
