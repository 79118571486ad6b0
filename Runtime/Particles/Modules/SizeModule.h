#pragma once
// Size over lifetime, one curve or one per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    /// Every setting back to its default (switched off, each axis the ramp from 0 to 1).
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
    bool separateAxes = false;

    static const char* GetTypeString() { return "SizeModule"; }
    /// "enabled", then "curve", "y", "z", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
