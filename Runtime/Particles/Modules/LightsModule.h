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

    /// Reseeds the draws from the system's seed and restarts the light counter.
    void OnPlay(uint32_t seed)
    {
        random.InitState(seed);
        lightCounter = 0;
    }

    /// "ratio" into [0, 1], the range and intensity scalars and "maxLights" not below 0.
    void CheckConsistency();

    static const char* GetTypeString() { return "LightsModule"; }
    /// "enabled", then "ratio", "light", "randomDistribution", "color", "range", "intensity" (the last four the flags above), "rangeCurve", "intensityCurve", "maxLights".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
