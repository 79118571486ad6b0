#include "Runtime/Particles/Modules/TriggerModule.h"

TriggerModule::TriggerModule() : ParticleSystemModule(kParticleModuleTrigger)
{
    Reset();
}

void TriggerModule::Reset()
{
    SetEnabled(false);
    for (int32_t& collider : colliders)
        collider = 0;
    NotifyReset();
}
