#pragma once
// How much of the emitter's velocity particles take.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    /// Every setting back to its default (switched off, a multiplier of 0).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(curve);
    }

    /// 0: the emitter velocity at birth; 1: the current one on every update.
    int32_t mode = 0;
    /// The mode that takes the emitter's velocity once, at birth.
    static constexpr int32_t kModeInitial = 0;
    /// The multiplier.
    MinMaxCurve curve;

    /// The multiplier's scalar into [-100000, 100000].
    void CheckConsistency();

    static const char* GetTypeString() { return "InheritVelocityModule"; }
    /// "enabled", then "m_Mode", "m_Curve".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
