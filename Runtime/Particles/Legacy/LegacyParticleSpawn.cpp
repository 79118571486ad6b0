/*
 * Fills in a newborn particle through separate steps. The energy, spin and look steps write only
 * their own fields, while the two position helpers return vectors for the caller to combine. The
 * generator passed in is the one state they share.
 */
#include "Runtime/Particles/Legacy/LegacyParticleSpawn.h"

#include <cmath>

#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
constexpr float kLegacySpawnMaxEnergy = 1e20f;
constexpr float kLegacyCubeRootPower = 0.33333334f;
constexpr float kLegacySpawnPi = 3.1415927f;
} // namespace

void InitLegacyParticleEnergy(Rand& random, LegacyParticle& particle, float minEnergy, float maxEnergy, float deltaTime)
{
    float energy = LegacyRangedRandom(random, minEnergy, maxEnergy);
    // `!(energy >= 0)` also turns a NaN from stored settings into an immediately dead particle.
    if (!(energy >= 0.0f))
        energy = 0.0f;
    else if (energy > kLegacySpawnMaxEnergy)
        energy = kLegacySpawnMaxEnergy;
    particle.startEnergy = energy;
    // Energy starts above startEnergy, so a ratio of the two exceeds 1 at first and has to be
    // clamped, as FrameOf does.
    particle.energy = energy + deltaTime + 0.001f;
}

Vector3f LegacyBirthPosition(Rand& random, const LegacyEmitterMotion& motion)
{
    Vector3f position = motion.previousPosition + motion.velocity * LegacyRangedRandom(random, 0.0f, motion.deltaTime);
    position += (motion.position - motion.previousPosition) * random.GetFloat();
    return position;
}

Vector3f LegacyRandomBallPoint(Rand& random, const Vector3f& scale)
{
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float angle = LegacyRangedRandom(random, 0.0f, kLegacyTwoPi);
    const float rho = std::sqrt(1.0f - z * z);
    // A draw of 0.125 gives radius 0.5, matching the eighth of a ball's volume that lies within
    // half its radius.
    const float radius = std::pow(random.GetFloat(), kLegacyCubeRootPower);
    return Vector3f(rho * std::cos(angle) * radius * scale.x, rho * std::sin(angle) * radius * scale.y,
        z * radius * scale.z);
}

void InitLegacyParticleSpin(Rand& random, LegacyParticle& particle, const LegacySpawnSettings& settings)
{
    particle.rotation = settings.rndRotation ? LegacyRangedRandom(random, 0.0f, kLegacyTwoPi) : 0.0f;
    const float r = random.GetFloat();
    const float a = settings.rndAngularVelocity;
    // The spread runs from +a at r = 0 to -a at r = 1: with a = 90, r = 0.25 and angularVelocity
    // 10 this is 67.5 - 22.5 + 10 = 55 degrees.
    const float degrees = (1.0f - r) * a - a * r + settings.angularVelocity;
    particle.angularVelocity = degrees / 360.0f * 2.0f * kLegacySpawnPi;
}

void InitLegacyParticleLook(Rand& random, LegacyParticle& particle, const LegacySpawnSettings& settings)
{
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = LegacyRangedRandom(random, settings.minSize, settings.maxSize);
}
