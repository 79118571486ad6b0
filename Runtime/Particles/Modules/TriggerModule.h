#pragma once
// Trigger colliders the particles are tested against.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    static constexpr int32_t kMaxColliders = 6;
    /// Instance IDs of the collider components (0 for none).
    int32_t colliders[kMaxColliders] = {};
};
