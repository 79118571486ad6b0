#pragma once
// Lights carried by particles. New particles are picked to carry one (SelectNewParticles); the
// lights themselves are not placed yet.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"

class ParticleSystemParticles;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    /// Every setting back to its default (switched off, no light).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(rangeCurve);
        visit(intensityCurve);
    }

    /// Share of new particles that carry a light.
    float ratio = 0.0f;
    /// Instance ID of the template Light (0 for none).
    int32_t light = 0;
    bool randomDistribution = true;
    bool useParticleColor = true;
    bool sizeAffectsRange = true;
    bool alphaAffectsIntensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;
    ParticleRandom random;
    int32_t lightCounter = 0;
    dynamic_array<int32_t> createdLights{kMemParticles};
    dynamic_array<int32_t> visibleLights{kMemParticles};

    /// Grows by "ratio" with every new particle when the lights are spread evenly; not stored.
    float selectionAccumulator = 0.0f;

    /// Reseeds the draws from the system's seed and restarts the light counter and the even spread.
    void OnPlay(uint32_t seed)
    {
        random.InitState(seed);
        lightCounter = 0;
        selectionAccumulator = 0.0f;
    }

    /// Marks which of the `count` particles from `first` carry a light: with "randomDistribution"
    /// each whose draw of the module's generator is at most "ratio" (none at a ratio of 0), else
    /// every particle at which the even spread reaches 1. Nothing without light flags in the storage.
    void SelectNewParticles(ParticleSystemParticles& particles, size_t first, size_t count);

    /// "ratio" into [0, 1], the range and intensity scalars and "maxLights" not below 0.
    void CheckConsistency();

    static const char* GetTypeString() { return "LightsModule"; }
    /// "enabled", then "ratio", "light", "randomDistribution", "color", "range", "intensity" (the last four the flags above), "rangeCurve", "intensityCurve", "maxLights".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
