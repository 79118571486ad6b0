/*
 * Keeps one program-wide observer and tells it a module's kind from NotifyReset and from the base
 * destructor, by which time the derived module's own members are already gone.
 */
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

namespace
{
ParticleModuleObserver g_ParticleModuleObserver = nullptr;
} // namespace

void SetParticleModuleObserver(ParticleModuleObserver observer)
{
    g_ParticleModuleObserver = observer;
}

ParticleSystemModule::~ParticleSystemModule()
{
    if (g_ParticleModuleObserver != nullptr)
        g_ParticleModuleObserver(m_Kind, kParticleModuleWasDestroyed);
}

void ParticleSystemModule::NotifyReset() const
{
    if (g_ParticleModuleObserver != nullptr)
        g_ParticleModuleObserver(m_Kind, kParticleModuleWasReset);
}
