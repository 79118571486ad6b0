#pragma once
// Size over lifetime, one curve or one per axis.
#include <cstddef>
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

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

    /// The per-particle draw of the factor: one value a particle keeps for its whole life, the
    /// same on every axis.
    static constexpr uint32_t kRandomProperty = 0x8D2C8431u;
    /// Current sizes of particles first .. last - 1: the start size times the factor at the
    /// particle's normalised age, never below 0; every stored axis (the per-axis curves only with
    /// "separateAxes"). The caller has switched the current-size group on.
    void UpdateCurrentSizes(ParticleSystemParticles& particles, size_t first, size_t last) const;

    static const char* GetTypeString() { return "SizeModule"; }
    /// "enabled", then "curve", "y", "z", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
