#pragma once
// Angular velocity by speed, one curve or one per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    /// Every setting back to its default (switched off).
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
};
