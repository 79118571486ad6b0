#pragma once
// Angular velocity over lifetime, one curve or one per axis: a rate added to every particle's
// angular velocity each step (which the step then integrates), or in closed form its integral
// over the particle's life so far.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    /// Every setting back to its default (switched off, a quarter turn per second about z).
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
    /// Radians per second about z (about each axis with separateAxes).
    MinMaxCurve curve;
    bool separateAxes = false;

    /// The per-particle draws: the turning direction (the main module's start-rotation sign draws
    /// the same, so both agree) and the place between the two constants or curves.
    static constexpr uint32_t kRandomDirection = 0xFF2BB1A4u;
    static constexpr uint32_t kRandomValue = 0x6AED452Eu;
    /// Adds the rate at each particle's normalised age to the angular velocity of particles
    /// first .. last - 1 (z, or x, y and z with "separateAxes"), negated for the share
    /// `flipFraction` of them. Nothing without angular velocities in the storage.
    void Update(ParticleSystemParticles& particles, float flipFraction, size_t first, size_t last) const;
    /// Adds to every particle's rotation the rate's integral over its life so far (normalised age
    /// from 0 to now, times the lifetime), with the same direction; for the closed-form rebuild.
    void UpdateAnalytic(ParticleSystemParticles& particles, float flipFraction) const;

    /// "RotationModule.enabled", then the scalar and minScalar of "x", "y" and "curve".
    static constexpr uint32_t kAnimatedPropertyCount = 7;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "RotationModule"; }
    /// "enabled", then "x", "y", "curve", "separateAxes" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
