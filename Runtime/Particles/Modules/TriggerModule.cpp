#include "Runtime/Particles/Modules/TriggerModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

TriggerModule::TriggerModule() : ParticleSystemModule(kParticleModuleTrigger)
{
    Reset();
}

void TriggerModule::Reset()
{
    SetEnabled(false);
    for (int32_t& collider : colliders)
        collider = 0;
    inside = 1;
    outside = 0;
    enter = 0;
    exit = 0;
    radiusScale = 1.0f;
    NotifyReset();
}

void TriggerModule::CheckConsistency()
{
    radiusScale = AtLeast(radiusScale, 0.01f);
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int32_t i = 0; i < kMaxColliders; ++i)
    {
        char name[] = "collisionShape0";
        name[sizeof(name) - 2] = char('0' + i);
        TransferParticleReference<ComponentReferenceNames>(transfer, colliders[i], name);
    }
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(TriggerModule)
