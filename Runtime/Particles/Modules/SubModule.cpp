#include "Runtime/Particles/Modules/SubModule.h"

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
