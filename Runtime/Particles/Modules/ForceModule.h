#pragma once
// Force over lifetime, per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    /// Every setting back to its default (switched off, no force).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(x);
        visit(y);
        visit(z);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    Rand4 random;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

    /// Reseeds the draws from the system's seed.
    void OnPlay(uint32_t seed) { SeedRandom4(random, seed); }

    static const char* GetTypeString() { return "ForceModule"; }
    /// "enabled", then "x", "y", "z", "inWorldSpace", "randomizePerFrame" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
