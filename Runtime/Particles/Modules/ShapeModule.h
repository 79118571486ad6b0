#pragma once
// Where new particles start and in which direction they leave. Switched off, particles start at
// the emitter and leave along +Z.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(radiusSpeed);
        visit(arcSpeed);
    }

    MinMaxCurve radiusSpeed;
    MinMaxCurve arcSpeed;
    Rand4 random;
    /// The "mode" of the "radius" and "arc" parameters: 0 spreads at random, others move in time.
    int32_t radiusMode = 0;
    int32_t arcMode = 0;
    /// The running positions of the radius and arc modes.
    float runningValues[4] = {};

    /// Reseeds the draws from the system's seed and restarts the running values.
    void OnPlay(uint32_t seed);
};
