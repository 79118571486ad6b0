#pragma once
// Force over lifetime, per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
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

    /// The box of the displacement the force can cause over a life of `lifetime` seconds (the
    /// curves' double integrals times the lifetime squared), in the simulation space (a world-space
    /// force turned by `worldToLocal` without its translation).
    MinMaxAABB GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const;

    static const char* GetTypeString() { return "ForceModule"; }
    /// "enabled", then "x", "y", "z", "inWorldSpace", "randomizePerFrame" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
