#pragma once
// Sub-emitters: systems that emit on a particle's birth, collision or death.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

/// One sub-emitter: the emitting system's instance ID (0 for none), its kind and its properties.
struct ParticleSubEmitterEntry
{
    int32_t emitter = 0;
    int32_t type = 0;
    int32_t properties = 0;
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    dynamic_array<ParticleSubEmitterEntry> subEmitters{kMemParticles};
};
