#pragma once
// Angular velocity by speed, one curve or one per axis: a rate added to every particle's angular
// velocity each step from its current speed; there is no closed form.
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

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    /// Every setting back to its default (switched off, a quarter turn per second about z over speeds 0 to 1).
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
    /// The speeds that map to the curves' times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);

    /// Keeps range.y at least range.x + 0.001.
    void CheckConsistency();

    /// The place between the two constants or curves; the direction is drawn as the rotation
    /// over lifetime draws it.
    static constexpr uint32_t kRandomValue = 0xDEC4AEA1u;
    /// Adds the rate at each particle's speed fraction (velocity plus module velocity through
    /// "range") to the angular velocity of particles first .. last - 1, negated for the share
    /// `flipFraction`. Nothing without angular velocities in the storage.
    void Update(ParticleSystemParticles& particles, float flipFraction, size_t first, size_t last) const;

    /// "RotationBySpeedModule.enabled", the scalar and minScalar of "x", "y" and "curve", "range.x" and "range.y".
    static constexpr uint32_t kAnimatedPropertyCount = 9;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    /// "enabled", then "x", "y", "curve", "separateAxes" (aligned), "range".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
