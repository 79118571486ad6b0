#pragma once
// The steps both legacy emitters take to give a newborn particle its life, birth position, random
// velocity, spin, colour and size. The order of the draws on the emitter class's generator is part
// of the behaviour: it fixes the particles a scene produces, so each step names its draws.
// Main thread (the generators are the emitters' process-wide ones).
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

/// The emitter settings every newborn particle reads.
struct LegacySpawnSettings
{
    float minSize = 0.1f;
    float maxSize = 0.1f;
    float minEnergy = 3.0f;
    float maxEnergy = 3.0f;
    Vector3f rndVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f tangentVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    bool rndRotation = false;
    float rndAngularVelocity = 0.0f; // degrees per second
    float angularVelocity = 0.0f;    // degrees per second
};

/// Where the emitter was and how it moves during the frame of the emission.
struct LegacyEmitterMotion
{
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f); // the start velocity given to every new particle
    Matrix3x3f rotation = Matrix3x3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    float deltaTime = 0.0f;
};

constexpr float kLegacyTwoPi = 6.2831855f;

/// One draw: the start energy in [minEnergy, maxEnergy] clamped to [0, 1e20]; the energy is a
/// frame and a millisecond more, so the animator's first step leaves the particle its full life.
void InitLegacyParticleEnergy(Rand& random, LegacyParticle& particle, float minEnergy, float maxEnergy, float deltaTime);

/// Two draws: a point on the emitter's path since the last emission, moved along the start
/// velocity by up to one frame.
Vector3f LegacyBirthPosition(Rand& random, const LegacyEmitterMotion& motion);

/// Three draws: a random direction (z first, then the angle) scaled by the cube root of the third
/// draw, so the points fill the ball evenly; `scale` stretches each axis. Unrotated.
Vector3f LegacyRandomBallPoint(Rand& random, const Vector3f& scale);

/// One or two draws: the start rotation (only when rndRotation) and the angular velocity, radians.
void InitLegacyParticleSpin(Rand& random, LegacyParticle& particle, const LegacySpawnSettings& settings);

/// One draw: white and the start size.
void InitLegacyParticleLook(Rand& random, LegacyParticle& particle, const LegacySpawnSettings& settings);
