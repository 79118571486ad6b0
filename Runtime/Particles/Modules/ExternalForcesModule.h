#pragma once
// Forces from the scene's force fields.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule();
    /// Every setting back to its default (switched off, a multiplier of 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    /// Factor on every wind zone's strength.
    float multiplier = 1.0f;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    /// "enabled", then "multiplier".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
