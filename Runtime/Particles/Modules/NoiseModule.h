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
    /// Every setting back to its default (switched off, strength 1 at frequency 0.5, remaps from -1 to 1).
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
    bool separateAxes = false;
    float frequency = 0.5f;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    /// Dimensions of the field: 0 one, 1 two, 2 three.
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remapX;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    /// The scroll position; not stored.
    float runningValue = 0.0f;

    /// Restarts the scroll.
    void OnPlay() { runningValue = 0.0f; }

    /// Strength, scroll and remap scalars into [-100000, 100000], "frequency" [0.0001, 100000], "octaves" 1..4, "octaveMultiplier" [0, 1], "octaveScale" [1, 4], "quality" 0..2.
    void CheckConsistency();

    static const char* GetTypeString() { return "NoiseModule"; }
    /// "enabled", then the three strengths, "separateAxes" (aligned), "frequency", "damping" (aligned), "octaves", "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY", "remapZ", "remapEnabled" (aligned), the three amounts.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
