#pragma once
// Size over lifetime, one curve or one per axis.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleRecord;
class ParticleSystemModules;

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

    /// Multiplies values[0] (values[0..2] with `threeAxes`), which hold the record's start size,
    /// by the factor at the record's age, as UpdateCurrentSizes does for a stored particle. A
    /// record with no start lifetime is at age 0.
    void GetCurrentSize(const ParticleRecord& record, bool threeAxes, float values[3]) const;

    /// "SizeModule.enabled", then the scalar and minScalar of "curve", "y" and "z".
    static constexpr uint32_t kAnimatedPropertyCount = 7;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "SizeModule"; }
    /// "enabled", then "curve", "y", "z", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// A script's question for one particle record's current size: the start size through the size
/// and size-by-speed modules that are on (the noise's part left out); without `threeAxes` the
/// first axis, with it three, all equal to the first when the storage keeps one size per particle.
void GetParticleRecordCurrentSize(const ParticleSystemModules& modules, bool storageHas3DSize, const ParticleRecord& record,
    bool threeAxes, float out[3]);
