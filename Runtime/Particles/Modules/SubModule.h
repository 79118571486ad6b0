#pragma once
// Sub-emitters: systems that emit on a particle's birth, collision or death.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include <cstddef>

/// One sub-emitter: the emitting system's instance ID (0 for none), when it fires (0 birth,
/// 1 collision, 2 death) and what it takes over from the parent particle (bits).
struct ParticleSubEmitterEntry
{
    int32_t emitter = 0;
    int32_t type = 0;
    int32_t properties = 0;

    static const char* GetTypeString() { return "SubEmitterData"; }
    static constexpr size_t kTransferMinimumBytes = 20;
    /// "emitter" (a reference), "type", "properties".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    /// Every setting back to its default (switched off, no sub-emitters).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    dynamic_array<ParticleSubEmitterEntry> subEmitters{kMemParticles};

    static const char* GetTypeString() { return "SubModule"; }
    /// "enabled", then "subEmitters".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
