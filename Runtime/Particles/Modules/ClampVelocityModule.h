#pragma once
// Limits of the velocity over lifetime and the drag.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule();
    /// Every setting back to its default (switched off, no drag; the limits stay).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(x);
        visit(y);
        visit(z);
        visit(magnitude);
        visit(drag);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    /// Part of the excess speed removed per 1/30 s; 0 turns the limit off.
    float dampen = 0.0f;
    MinMaxCurve drag;

    /// "dampen" into [0, 1], the limits' scalars above 0 (else 0), the drag's into [0, 100000].
    void CheckConsistency();

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    /// "enabled", then the four limits, "separateAxis", "inWorldSpace", the two drag flags (aligned), "dampen", "drag".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
