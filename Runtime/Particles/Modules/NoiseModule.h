#pragma once
// Turbulence over position, rotation and size.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(strength);
        visit(strengthY);
        visit(strengthZ);
        visit(scrollSpeed);
        visit(remapX);
        visit(remapY);
        visit(remapZ);
        visit(positionAmount);
        visit(rotationAmount);
        visit(sizeAmount);
    }

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remapX;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    /// The scroll position of the noise field.
    float runningValue = 0.0f;

    /// Restarts the scroll position.
    void OnPlay() { runningValue = 0.0f; }
};
