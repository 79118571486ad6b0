#pragma once
// Lights carried by particles.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(rangeCurve);
        visit(intensityCurve);
    }

    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    ParticleRandom random;
    /// Particles given a light since the last play.
    int32_t lightCounter = 0;
    /// Instance IDs of the lights the system created, and of those it shows this frame.
    dynamic_array<int32_t> createdLights{kMemParticles};
    dynamic_array<int32_t> visibleLights{kMemParticles};

    /// Reseeds the draws from the system's seed and restarts the counter.
    void OnPlay(uint32_t seed)
    {
        random.InitState(seed);
        lightCounter = 0;
    }
};
