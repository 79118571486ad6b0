#pragma once
// Colour by speed.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule();
    /// Every setting back to its default (switched off, the white default gradient over speeds 0 to 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    MinMaxGradient gradient;
    /// The speeds that map to the gradient's times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);

    /// Keeps range.x at most range.y - 0.001 (a NaN end leaves it).
    void CheckConsistency();

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    /// "enabled", then "gradient", "range".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
