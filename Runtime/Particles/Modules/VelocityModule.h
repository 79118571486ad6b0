#pragma once
// Velocity over lifetime, per axis: a velocity that follows the particle's normalised age, added to
// the module velocity every step (the step integrates it with the particle's own), and for particles
// placed at their age its exact integral over the life they have had.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The per-particle stream constant of the module's random picks.
constexpr uint32_t kParticleRandomVelocity = 0xE0FBD834u;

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

    /// Adds the velocity at each particle's age to the module velocities of [begin, end), four at a
    /// time from `begin` (the last block runs into the padding). x's mode chooses the path of all
    /// three axes; an axis without the curves that path reads gives its constant `scalar`.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end) const;

    /// Particles placed at their age: the integral of the velocity over the life so far (times the
    /// start lifetime) joins the position, and the velocity at the age, each axis in its own mode,
    /// joins the module velocity.
    void IntegrateOverAge(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& particles) const;

    /// The box of the displacement the module can cause over a life of `lifetime` seconds, in the
    /// simulation space (a world-space velocity turned by `worldToLocal` without its translation).
    /// Always holds the zero displacement.
    MinMaxAABB GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const;

    static constexpr uint32_t kAnimatedPropertyCount = 7;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Waits for the system's jobs, then stores; a scalar refreshes its curve's optimized flag.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "VelocityModule"; }
    /// "enabled", then "x", "y", "z", "inWorldSpace" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
