#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(kParticleModuleExternalForces)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    SetEnabled(false);
    multiplier = 1.0f;
    NotifyReset();
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ExternalForcesModule)
