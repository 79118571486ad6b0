#include "Runtime/Particles/Modules/SubModule.h"

#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

template<class TransferFunction>
void ParticleSubEmitterEntry::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferParticleReference<ParticleSystemReferenceNames>(transfer, emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
}

SubModule::SubModule() : ParticleSystemModule(kParticleModuleSub)
{
    Reset();
}

void SubModule::Reset()
{
    SetEnabled(false);
    subEmitters.clear();
    NotifyReset();
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(SubModule)
