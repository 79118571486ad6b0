#include "Runtime/Particles/Modules/ExternalForcesModule.h"

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(kParticleModuleExternalForces)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    SetEnabled(false);
    NotifyReset();
}
