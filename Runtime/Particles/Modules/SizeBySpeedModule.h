#pragma once
// Size by speed, one curve or one per axis: the second link of the size chain, after size over
// lifetime.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleRecord;

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    /// Every setting back to its default (switched off, each axis the ramp from 0 to 1 over speeds 0 to 1).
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
    /// The speeds that map to the curves' times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);
    bool separateAxes = false;

    /// Keeps range.x at most range.y - 0.001 (a NaN end leaves it).
    void CheckConsistency();

    /// The per-particle draw of the factor, the same on every axis and for the particle's life.
    static constexpr uint32_t kRandomProperty = 0xF3857F6Fu;
    /// Current sizes of particles first .. last - 1 times the factor at their speed fraction (the
    /// speed of velocity plus module velocity through "range"), never below 0; the factor scales
    /// the current size when `sizeWritten` (size over lifetime ran before), else the start size.
    void UpdateCurrentSizes(ParticleSystemParticles& particles, size_t first, size_t last, bool sizeWritten) const;
    /// Multiplies values[0] (values[0..2] with `threeAxes`) by the factor of the record's speed.
    void GetCurrentSize(const ParticleRecord& record, bool threeAxes, float values[3]) const;

    /// "SizeBySpeedModule.enabled", the scalar and minScalar of "curve", "y" and "z", "range.x" and "range.y".
    static constexpr uint32_t kAnimatedPropertyCount = 9;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    /// "enabled", then "curve", "y", "z", "range", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
