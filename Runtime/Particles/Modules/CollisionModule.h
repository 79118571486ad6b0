#pragma once
// Collisions with planes or the world.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(dampen);
        visit(bounce);
        visit(energyLossOnCollision);
    }

    MinMaxCurve dampen;
    MinMaxCurve bounce;
    MinMaxCurve energyLossOnCollision;
    static constexpr int32_t kMaxPlanes = 6;
    /// Instance IDs of the collision planes' objects (0 for none).
    int32_t planes[kMaxPlanes] = {};
    Rand4 random;

    /// Reseeds the draws from the system's seed.
    void OnPlay(uint32_t seed) { SeedRandom4(random, seed); }
};
