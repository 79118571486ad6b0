#pragma once
// The main settings of every particle's start: lifetime, speed, size, rotation, colour and
// gravity modifier, and the lanes of its random draws.
// New particles take their start values from it (InitializeEmittedParticles); its per-step update
// is not built yet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleEmitParameters;
struct ParticleRecord;
struct ParticleSystemReadOnlyState;

/// One emission batch of a simulation step: the system time it is emitted at, the age every one
/// of its particles has at the end of the step, and how the first `spacedCount` particles are
/// spread over the step (particle k is (k + spacingOffset) x spacing seconds older).
struct ParticleEmissionBatch
{
    float emitTime = 0.0f;
    float elapsed = 0.0f;
    float spacingOffset = 0.0f;
    float spacing = 0.0f;
    int32_t particleCount = 0;
    uint64_t spacedCount = 0;
};

/// How one emission of a sub-emitter scales the start values (the neutral values change nothing).
struct InitialModuleEmitOverrides
{
    ColorRGBA32 colorScale{255, 255, 255, 255};
    Vector3f sizeScale{1.0f, 1.0f, 1.0f};
    Vector3f rotationOffset{0.0f, 0.0f, 0.0f};
    Vector3f axisOfRotation{0.0f, 0.0f, 0.0f};
    float lifetimeScale = 1.0f;
};

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    /// Every setting back to its default (switched on).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(startLifetime);
        visit(startSpeed);
        visit(startSize);
        visit(startSizeY);
        visit(startSizeZ);
        visit(startRotationX);
        visit(startRotationY);
        visit(startRotation);
        visit(gravityModifier);
    }

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    MinMaxGradient startColor;
    Rand4 random;
    /// Share (0..1) of new particles whose start rotation is negated.
    float randomizeRotationDirection = 0.0f;
    /// The inherited-velocity factor of the first stored form, read from such data only and
    /// never written; the system's reader turns a positive one into its inherit-velocity module.
    float inheritVelocity = 0.0f;
    /// Rotations per axis (startRotationX, startRotationY, startRotation) instead of one.
    bool rotation3D = false;

    /// Reseeds the draws from the system's seed.
    void OnPlay(uint32_t seed) { SeedRandom4(random, seed); }
    /// The most particles the system keeps alive; never below 0 (SetMaxNumParticles, CheckConsistency).
    int32_t maxNumParticles = kDefaultMaxNumParticles;
    /// Sizes per axis (startSize, startSizeY, startSizeZ) instead of one.
    bool size3D = false;

    static constexpr int32_t kDefaultMaxNumParticles = 1000;
    /// Stores the limit, a negative one as 0.
    void SetMaxNumParticles(int32_t value) { maxNumParticles = value < 0 ? 0 : value; }
    /// The gravity particles fall with, before the modifier scales it: zero for a modifier scalar of
    /// 0, else the physics settings' gravity, else (0, -9.81, 0) with a one-time warning that the
    /// physics module is missing. Main thread.
    Vector3f GetGravity() const;
    /// One step of `step` seconds for the particles [begin, end): gravity times the modifier (at
    /// the normalised system time; a random modifier per particle) added to their velocities, in
    /// the simulation space, then their module velocities cleared, and their angular velocities
    /// too with `resetAngularVelocity`.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end, float step, bool resetAngularVelocity) const
    {
        const float steps[4] = {step, step, step, step};
        Update(settings, state, particles, begin, end, steps, resetAngularVelocity);
    }
    /// The same step with its own length for each lane of a four-particle block (lane = the
    /// particle's offset from `begin`, modulo 4): new particles age over their shares of the
    /// step they were born in.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t begin, size_t end, const float steps[4], bool resetAngularVelocity) const;
    /// Brings loaded values into range (NaN to the lower bound): the scalars of the lifetime
    /// [0.05, 100000], the speed and
    /// the gravity modifier [-100000, 100000], the sizes [0, 100000], a negative
    /// "maxNumParticles" 0, "randomizeRotationDirection" [0, 1]; the rotations are not clamped.
    void CheckConsistency();

    /// Start values for one batch of new particles, in blocks of four from `nextIndex`, which
    /// advances past each block written: seed, place and unit direction from the emitter matrix,
    /// lifetime (its remaining part after `elapsed` and the spread age), start size, rotation (its
    /// sign by "randomizeRotationDirection") and colour at the normalised emission time; the other
    /// attributes the storage holds reset. A block all four of whose particles would be dead on
    /// arrival is dropped without its later draws. The storage must hold the blocks written.
    void InitializeEmittedParticles(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& particles,
        const Matrix4x4f& emitter, const Vector3f& emitterVelocity, const ParticleEmissionBatch& batch, size_t& nextIndex);

    /// The override block one emission reads; Reset makes it neutral.
    InitialModuleEmitOverrides emitOverrides;
    void SetEmitOverrides(const ColorRGBA32& colorScale, const Vector3f& sizeScale, const Vector3f& rotationOffset,
        const Vector3f& axisOfRotation, float lifetimeScale)
    {
        emitOverrides = InitialModuleEmitOverrides{colorScale, sizeScale, rotationOffset, axisOfRotation, lifetimeScale};
    }
    /// Start values of every particle from `first` to the storage's end, scaled by the override
    /// block, at the normalised times `t`: seed, place, no age, lifetime over the lifetime scale,
    /// sizes times the size scale, rotations from the offset, colour times the colour scale (8
    /// bits) and the override axis. No block is dropped; nothing is written past the count.
    void InitializeParticlesWithOverrides(ParticleSystemParticles& particles, const Matrix4x4f& emitter, size_t first,
        const float t[4]);

    /// Start values of `count` scripted copies of `given.particle`, every curve at time 0. Only the
    /// values whose switch is off are written, in this order, each over all records: the emitter's
    /// position; its +Z axis as velocity (the caller scales it by the start speed); the axis +Z
    /// where the storage keeps axes; the rotation (drawn z, then y and x where the storage keeps
    /// three axes; never negated); angular velocity 0; the start size (z, y, x, or one drawn x);
    /// the colour; the seed; the lifetime (start and remaining alike).
    /// Draws are made per block of four records, writes only for the first `count`.
    void StartFromScript(const ParticleEmitParameters& given, const ParticleSystemParticles& storage, const Matrix4x4f& emitter,
        ParticleRecord* records, size_t count);

    /// The 30 animated properties: the main settings "looping" (boolean), "simulationSpeed" and
    /// "startDelay" unprefixed, then the curves' scalar and minScalar, the start colour's channels,
    /// "InitialModule.randomizeRotationDirection" and the gravity modifier.
    static constexpr uint32_t kAnimatedPropertyCount = 30;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Stores the value unclamped; every property but the three main settings waits for the
    /// system's job first.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "InitialModule"; }
    /// "enabled" (always read back as on), "startLifetime", "startSpeed", "startColor", the six
    /// size and rotation curves, "randomizeRotationDirection", "maxNumParticles", "size3D",
    /// "rotation3D" (aligned), "gravityModifier". The type-checked read also takes the first
    /// form's "inheritVelocity" and a plain "gravityModifier" float of the first two forms.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
