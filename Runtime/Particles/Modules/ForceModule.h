#pragma once
// Force over lifetime, per axis: every step adds the force times the step to each particle's
// velocity, and particles placed at their age in one go take its closed form (the force's integral
// and double integral over the life they have had).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The per-particle stream constant of the force's random picks.
constexpr uint32_t kParticleRandomForce = 306581307u;

/// The three columns of a 3x3 matrix that takes a module-space vector into the simulation space.
struct ParticleModuleSpace
{
    Vector3f column[3];

    Vector3f Apply(float x, float y, float z) const
    {
        return column[0] * x + column[1] * y + column[2] * z;
    }
};

/// The module-to-simulation matrix: identity when both spaces agree in local space, the emitter
/// scale when both are world, the emitter's rotation and scale for a local module in a world
/// simulation, and the world-to-local turn scaled per column by the emitter scale for a world
/// module in a local simulation.
ParticleModuleSpace GetModuleToSimulationMatrix(bool worldSimulation, bool moduleInWorld, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, const Vector3f& emitterScale);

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
    /// The per-frame generator: four lanes, one per particle of a block.
    Rand4 random;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

    /// Reseeds the per-frame draws from the system's seed (both restart paths).
    void OnPlay(uint32_t seed) { SeedRandom4(random, seed); }

    /// Adds the force times each lane's step to the velocities of particles [begin, end), four at a
    /// time from `begin` (a multiple of 4; the last block runs into the padding). The per-frame
    /// generator steps three times per block whatever the mode, so its sequence depends only on
    /// the blocks processed.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end, const float deltaTimes[4]);

    /// Particles placed at their age take the force's integral over it (velocity) and its double
    /// integral (position), scaled by their start lifetime and its square.
    void IntegrateOverAge(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& particles) const;

    /// The box of the displacement the force can cause over a life of `lifetime` seconds (the
    /// curves' double integrals times the lifetime squared), in the simulation space (a world-space
    /// force turned by `worldToLocal` without its translation).
    MinMaxAABB GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const;

    static constexpr uint32_t kAnimatedPropertyCount = 8;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Waits for the system's jobs, then stores; a scalar refreshes its curve's optimized flag.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ForceModule"; }
    /// "enabled", then "x", "y", "z", "inWorldSpace", "randomizePerFrame" (aligned).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
