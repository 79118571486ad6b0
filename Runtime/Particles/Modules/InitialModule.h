#pragma once
// The main settings of every particle's start: lifetime, speed, size, rotation, colour and
// gravity modifier, and the lanes of its random draws.
// Its start and per-step updates are not built yet: the record holds the settings and the gravity.
#include <cstdint>

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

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
    /// Brings loaded values into range (NaN to the lower bound): the scalars of the lifetime
    /// [0.05, 100000], the speed and
    /// the gravity modifier [-100000, 100000], the sizes [0, 100000], a negative
    /// "maxNumParticles" 0, "randomizeRotationDirection" [0, 1]; the rotations are not clamped.
    void CheckConsistency();

    static const char* GetTypeString() { return "InitialModule"; }
    /// "enabled" (always read back as on), "startLifetime", "startSpeed", "startColor", the six
    /// size and rotation curves, "randomizeRotationDirection", "maxNumParticles", "size3D",
    /// "rotation3D" (aligned), "gravityModifier".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
