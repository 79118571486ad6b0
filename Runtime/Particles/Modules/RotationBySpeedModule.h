#pragma once
// Angular velocity by speed, one curve or one per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    /// Every setting back to its default (switched off, a quarter turn per second about z over speeds 0 to 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(x);
        visit(y);
        visit(curve);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    /// The speeds that map to the curves' times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);

    /// Keeps range.y at least range.x + 0.001.
    void CheckConsistency();

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    /// "enabled", then "x", "y", "curve", "separateAxes" (aligned), "range".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
