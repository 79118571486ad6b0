#pragma once
// Size by speed, one curve or one per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    /// Every setting back to its default (switched off, each axis the ramp from 0 to 1 over speeds 0 to 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(curve);
        visit(y);
        visit(z);
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    /// The speeds that map to the curves' times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);
    bool separateAxes = false;

    /// Keeps range.x at most range.y - 0.001 (a NaN end leaves it).
    void CheckConsistency();

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    /// "enabled", then "curve", "y", "z", "range", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
