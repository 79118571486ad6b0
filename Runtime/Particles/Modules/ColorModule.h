#pragma once
// Colour over lifetime.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule();
    /// Every setting back to its default (switched off, the white default gradient).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    MinMaxGradient gradient;

    static const char* GetTypeString() { return "ColorModule"; }
    /// "enabled", then "gradient".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
