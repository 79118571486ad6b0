#pragma once
// Velocity over lifetime, per axis.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule();
    /// Every setting back to its default (switched off, no velocity).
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
    bool inWorldSpace = false;

    /// The box of the displacement the module can cause over a life of `lifetime` seconds, in the
    /// simulation space (a world-space velocity turned by `worldToLocal` without its translation).
    /// Always holds the zero displacement.
    MinMaxAABB GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const;

    static const char* GetTypeString() { return "VelocityModule"; }
    /// "enabled", then "x", "y", "z", "inWorldSpace" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
