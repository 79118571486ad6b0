#pragma once
// Angular velocity over lifetime, one curve or one per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    /// Every setting back to its default (switched off, a quarter turn per second about z).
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
    /// Radians per second about z (about each axis with separateAxes).
    MinMaxCurve curve;
    bool separateAxes = false;

    static const char* GetTypeString() { return "RotationModule"; }
    /// "enabled", then "x", "y", "curve", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
