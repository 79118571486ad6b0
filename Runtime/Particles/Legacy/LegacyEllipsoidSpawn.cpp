/*
 * Gives each newborn particle its energy, position, velocity, spin and look in a single pass over
 * the range. Offsets and pushes are worked out in the emitter's axes and turned by motion.rotation
 * before they are added. Every random value comes from the caller's generator, so reordering the
 * calls changes the particles a given seed produces.
 */
#include "Runtime/Particles/Legacy/LegacyEllipsoidSpawn.h"

#include <cmath>

#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
constexpr float kEllipsoidTangentMinLength = 0.00001f;
// The ranged draw is a fraction of volume and its cube root a fraction of radius: a
// minEmitterRange of 0.125 starts the shell at half the semi-axes.
constexpr float kEllipsoidShellPower = 0.33333334f;

// `v` divided by `length`, or zero when the length is too small to give a direction.
Vector3f EllipsoidTangent(const Vector3f& v, float length)
{
    return length > kEllipsoidTangentMinLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

void InitLegacyEllipsoidParticles(LegacyParticle* particles, size_t count, const LegacySpawnSettings& settings,
    const LegacyEllipsoidShape& shape, const LegacyEmitterMotion& motion, Rand& random, MinMaxAABB& bounds)
{
    const Matrix3x3f& R = motion.rotation;
    for (size_t i = 0; i < count; ++i)
    {
        LegacyParticle& particle = particles[i];
        InitLegacyParticleEnergy(random, particle, settings.minEnergy, settings.maxEnergy, motion.deltaTime);
        particle.position = LegacyBirthPosition(random, motion);

        // An even height and an even angle give evenly spread directions on the unit sphere,
        // before the semi-axes stretch them. A draw of 0.25 gives z = 0.5 and rho of about 0.866.
        const float z = 1.0f - 2.0f * random.GetFloat();
        const float angle = LegacyRangedRandom(random, 0.0f, kLegacyTwoPi);
        const float rho = std::sqrt(1.0f - z * z);
        Vector3f offset(rho * std::cos(angle) * shape.semiAxes.x, rho * std::sin(angle) * shape.semiAxes.y,
            z * shape.semiAxes.z);
        // The cube root spreads the particles evenly through the shell's volume.
        offset = offset * std::pow(LegacyRangedRandom(random, shape.minEmitterRange, 1.0f), kEllipsoidShellPower);
        particle.position += R.MultiplyVector3(offset);

        particle.velocity = motion.velocity;
        particle.velocity += R.MultiplyVector3(LegacyRandomBallPoint(random, settings.rndVelocity));
        InitLegacyParticleSpin(random, particle, settings);

        // The second tangent keeps a zero middle component: it is not a cross product.
        const float ox = offset.x;
        const float oy = offset.y;
        const float oz = offset.z;
        // Perpendicular to the offset in the XZ plane: (3, 0, 4) gives (0.8, 0, -0.6). On the Y
        // axis it is zero, so there is no push.
        const Vector3f t1 = EllipsoidTangent(Vector3f(oz, 0.0f, -ox), std::sqrt(ox * ox + oz * oz));
        const Vector3f t2 = EllipsoidTangent(Vector3f(ox, 0.0f, -oy), std::sqrt(ox * ox + oy * oy));
        // Points away from the centre, which on unequal semi-axes generally differs from the
        // surface normal.
        const Vector3f t3 = EllipsoidTangent(offset, Magnitude(offset));
        particle.velocity += R.MultiplyVector3(t1 * settings.tangentVelocity.x);
        particle.velocity += R.MultiplyVector3(t2 * settings.tangentVelocity.y);
        particle.velocity += R.MultiplyVector3(t3 * settings.tangentVelocity.z);

        InitLegacyParticleLook(random, particle, settings);
        bounds.Encapsulate(particle.position);
    }
}
