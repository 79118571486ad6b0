#pragma once
// Trigger colliders the particles are tested against.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    /// Every setting back to its default (switched off, no colliders, particles inside killed).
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
    /// What happens to a particle inside a collider: 0 ignore, 1 kill, 2 callback.
    int32_t inside = 1;
    int32_t outside = 0;
    int32_t enter = 0;
    int32_t exit = 0;
    float radiusScale = 1.0f;

    /// "radiusScale" at least 0.01.
    void CheckConsistency();

    static const char* GetTypeString() { return "TriggerModule"; }
    /// "enabled", then "collisionShape0" to "collisionShape5", "inside", "outside", "enter", "exit", "radiusScale".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
