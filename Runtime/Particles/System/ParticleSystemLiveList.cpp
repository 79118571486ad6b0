/*
 * Both functions keep their state in function-local statics, so the list and the seed generator
 * are built on first use.
 */
#include "Runtime/Particles/System/ParticleSystemLiveList.h"

#include <ctime>

#include "Runtime/Math/Random.h"

dynamic_array<ParticleSystem*>& GetLiveParticleSystems()
{
    static dynamic_array<ParticleSystem*> s_LiveSystems(kMemManager);
    return s_LiveSystems;
}

uint32_t NextParticleSystemSeed()
{
    static Rand s_SeedGenerator(uint32_t(std::time(nullptr)));
    return s_SeedGenerator.Get();
}
