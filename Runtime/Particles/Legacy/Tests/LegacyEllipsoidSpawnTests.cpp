/*
 * Checks how InitLegacyEllipsoidParticles turns a seeded random sequence into particles. One test
 * repeats the calculation by hand, draw by draw, and compares exactly; another pins the number of
 * draws when rotation is not random. The rest spawn from a still emitter, where position equals
 * spawn offset, and check shapes, tangent pushes, bounds and energy clamping. The order and number
 * of draws are part of the tested behaviour, so an added, dropped or moved draw changes every
 * later value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/Legacy/LegacyEllipsoidSpawn.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
// A still emitter at the origin with no start velocity: a particle's position is its spawn offset.
std::vector<LegacyParticle> SpawnStill(size_t count, const LegacySpawnSettings& settings, const LegacyEllipsoidShape& shape,
    MinMaxAABB& bounds)
{
    std::vector<LegacyParticle> particles(count);
    LegacyEmitterMotion motion;
    // This step shows up in the energies: each particle starts with its start energy plus 0.02
    // plus 0.001.
    motion.deltaTime = 0.02f;
    Rand random(kLegacyEllipsoidRandomSeed);
    InitLegacyEllipsoidParticles(particles.data(), count, settings, shape, motion, random, bounds);
    return particles;
}
} // namespace

TEST(LegacyEllipsoidSpawn, TheFirstParticleFollowsTheDrawOrderOfAMovingRotatedEmitter)
{
    LegacySpawnSettings settings;
    settings.minSize = 0.5f;
    settings.maxSize = 2.0f;
    settings.minEnergy = 1.0f;
    settings.maxEnergy = 4.0f;
    settings.rndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    settings.tangentVelocity = Vector3f(0.5f, -1.5f, 2.0f);
    settings.rndRotation = true;
    settings.rndAngularVelocity = 90.0f;
    settings.angularVelocity = 30.0f;
    LegacyEllipsoidShape shape;
    shape.semiAxes = Vector3f(2.0f, 1.0f, 3.0f);
    shape.minEmitterRange = 0.25f;
    LegacyEmitterMotion motion;
    motion.previousPosition = Vector3f(1.0f, 2.0f, 3.0f);
    motion.position = Vector3f(1.5f, 2.0f, 2.0f);
    motion.velocity = Vector3f(0.0f, 4.0f, -1.0f);
    motion.rotation = Matrix3x3f(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); // 90 degrees about z
    motion.deltaTime = 0.016f;

    LegacyParticle particle{};
    MinMaxAABB bounds;
    Rand random(kLegacyEllipsoidRandomSeed);
    InitLegacyEllipsoidParticles(&particle, 1, settings, shape, motion, random, bounds);

    // The oracle: the same steps written out, one draw after the other.
    Rand o(kLegacyEllipsoidRandomSeed);
    // The draw weights the first argument: r = 1 gives a and r = 0 gives b. For example, ranged(1,
    // 4) with r = 0.25 is 0.25 + 3 = 3.25. Swapping the weights would keep the range but fail the
    // exact comparisons.
    auto ranged = [&o](float a, float b) {
        const float r = o.GetFloat();
        return a * r + b * (1.0f - r);
    };
    const float twoPi = 6.2831855f;
    const float startEnergy = ranged(1.0f, 4.0f);
    // Two separate draws place the particle: one moves it along the velocity by a random part of
    // the step, the next along the path between the two emitter positions.
    Vector3f position = motion.previousPosition + motion.velocity * ranged(0.0f, 0.016f);
    position += (motion.position - motion.previousPosition) * o.GetFloat();
    // A uniform z and a uniform angle give evenly spread directions on the unit sphere. The
    // semi-axes then stretch the point into the ellipsoid.
    const float z = 1.0f - 2.0f * o.GetFloat();
    const float angle = ranged(0.0f, twoPi);
    const float rho = std::sqrt(1.0f - z * z);
    Vector3f offset(rho * std::cos(angle) * 2.0f, rho * std::sin(angle) * 1.0f, z * 3.0f);
    // The cube root makes the filling even by volume. A minimum range of 0.25 therefore keeps
    // particles outside about 0.63 of the radius, not 0.25 of it.
    offset = offset * std::pow(ranged(0.25f, 1.0f), 0.33333334f);
    // The emitter's matrix written out: (1, 0, 0) goes to (0, 1, 0). The offset itself stays
    // unrotated, since the tangents below are built from it.
    auto rotate = [](const Vector3f& v) { return Vector3f(-v.y, v.x, v.z); };
    position += rotate(offset);
    const float z2 = 1.0f - 2.0f * o.GetFloat();
    const float angle2 = ranged(0.0f, twoPi);
    const float rho2 = std::sqrt(1.0f - z2 * z2);
    // The random velocity fills a ball in the same way, with its own three draws: z, angle and
    // this length.
    const float m = std::pow(o.GetFloat(), 0.33333334f);
    Vector3f velocity = motion.velocity;
    velocity += rotate(Vector3f(rho2 * std::cos(angle2) * m * 1.0f, rho2 * std::sin(angle2) * m * 2.0f, z2 * m * 3.0f));
    const float rotation = ranged(0.0f, twoPi);
    const float r = o.GetFloat();
    // In degrees per second the result runs from 120 at r = 0 to -60 at r = 1, that is 30 plus or
    // minus 90, and is then turned into radians. The order of operations matters, because the
    // comparison is exact.
    const float angular = ((1.0f - r) * 90.0f - 90.0f * r + 30.0f) / 360.0f * 2.0f * 3.1415927f;
    const Vector3f t1 = Vector3f(offset.z, 0.0f, -offset.x) / std::sqrt(offset.x * offset.x + offset.z * offset.z);
    const Vector3f t2 = Vector3f(offset.x, 0.0f, -offset.y) / std::sqrt(offset.x * offset.x + offset.y * offset.y);
    const Vector3f t3 = offset / Magnitude(offset);
    velocity += rotate(t1 * 0.5f);
    velocity += rotate(t2 * -1.5f);
    velocity += rotate(t3 * 2.0f);
    const float size = ranged(0.5f, 2.0f);

    EXPECT_EQ(particle.startEnergy, startEnergy);
    EXPECT_EQ(particle.energy, startEnergy + 0.016f + 0.001f);
    EXPECT_EQ(particle.position, position);
    EXPECT_EQ(particle.velocity, velocity);
    EXPECT_EQ(particle.rotation, rotation);
    EXPECT_EQ(particle.angularVelocity, angular);
    EXPECT_EQ(particle.size, size);
    EXPECT_EQ(particle.color, ColorRGBA32(255, 255, 255, 255));
    // With a single particle both corners of the bounds equal its position, so the bounds must not
    // also take in the emitter or the origin.
    EXPECT_EQ(bounds.m_Min, position);
    EXPECT_EQ(bounds.m_Max, position);
    // Twelve draws per particle with a random rotation: the generators agree from here on.
    EXPECT_EQ(random.Get(), o.Get());
}

TEST(LegacyEllipsoidSpawn, WithoutARandomRotationAParticleTakesElevenDraws)
{
    LegacySpawnSettings settings;
    MinMaxAABB bounds;
    LegacyParticle particle{};
    Rand random(kLegacyEllipsoidRandomSeed);
    InitLegacyEllipsoidParticles(&particle, 1, settings, LegacyEllipsoidShape(), LegacyEmitterMotion(), random, bounds);
    EXPECT_EQ(particle.rotation, 0.0f);
    Rand oracle(kLegacyEllipsoidRandomSeed);
    // Each float draw advances the generator by one step, so eleven plain Get calls bring the
    // oracle level. The missing draw is the one for rotation.
    for (int i = 0; i < 11; ++i)
        oracle.Get();
    EXPECT_EQ(random.Get(), oracle.Get());
}

TEST(LegacyEllipsoidSpawn, ShellDiscAndTangentShapes)
{
    LegacySpawnSettings settings;
    MinMaxAABB bounds;

    LegacyEllipsoidShape surface;
    surface.semiAxes = Vector3f(2.0f, 3.0f, 0.5f);
    // A minimum range of 1 leaves the radius factor no room, since any draw between 1 and 1 gives
    // 1. Every particle then lies on the surface.
    surface.minEmitterRange = 1.0f;
    for (const LegacyParticle& p : SpawnStill(200, settings, surface, bounds))
    {
        // Dividing by the semi-axes maps the ellipsoid back to the unit sphere, so one length
        // check covers all directions.
        const Vector3f unit(p.position.x / 2.0f, p.position.y / 3.0f, p.position.z / 0.5f);
        EXPECT_NEAR(Magnitude(unit), 1.0f, 1e-5f);
    }
    EXPECT_LE(bounds.m_Max.x, 2.0f + 1e-5f);
    EXPECT_GE(bounds.m_Min.y, -3.0f - 1e-5f);

    // A filled ball: about one particle in eight lies within half the radius.
    int inner = 0;
    MinMaxAABB ballBounds;
    for (const LegacyParticle& p : SpawnStill(4000, settings, LegacyEllipsoidShape(), ballBounds))
    {
        EXPECT_LE(Magnitude(p.position), 1.0f + 1e-5f);
        inner += Magnitude(p.position) < 0.5f ? 1 : 0;
    }
    // Half the radius holds 0.5 cubed, or 0.125, of the volume: about 500 of 4000 particles, with
    // 380 to 620 accepted.
    EXPECT_NEAR(inner / 4000.0, 0.125, 0.03);

    LegacyEllipsoidShape disc;
    disc.semiAxes = Vector3f(1.0f, 0.0f, 1.0f);
    for (const LegacyParticle& p : SpawnStill(50, settings, disc, bounds))
        EXPECT_EQ(p.position.y, 0.0f);

    // The outward push alone: a unit speed along the offset.
    LegacySpawnSettings outwards;
    outwards.tangentVelocity = Vector3f(0.0f, 0.0f, 1.0f);
    for (const LegacyParticle& p : SpawnStill(50, outwards, LegacyEllipsoidShape(), bounds))
    {
        EXPECT_NEAR(Magnitude(p.velocity), 1.0f, 1e-5f);
        // At unit speed, the dot product equals the offset's length only when velocity and offset
        // point the same way.
        EXPECT_NEAR(Dot(p.velocity, p.position), Magnitude(p.position), 1e-5f);
    }

    // Offsets on the z axis have no second tangent and on the y axis no first one; what is left
    // is the outward push, so the speed stays at exactly the outward share.
    LegacySpawnSettings allTangents;
    allTangents.tangentVelocity = Vector3f(1.0f, 1.0f, 1.0f);
    LegacyEllipsoidShape zAxis;
    zAxis.semiAxes = Vector3f(0.0f, 0.0f, 1.0f);
    zAxis.minEmitterRange = 1.0f;
    LegacyEllipsoidShape yAxis;
    yAxis.semiAxes = Vector3f(0.0f, 1.0f, 0.0f);
    yAxis.minEmitterRange = 1.0f;
    for (const LegacyEllipsoidShape& axis : {zAxis, yAxis})
    {
        for (const LegacyParticle& p : SpawnStill(20, allTangents, axis, bounds))
        {
            const Vector3f outward = p.position / Magnitude(p.position);
            if (axis.semiAxes.y != 0.0f)
            {
                // On the y axis t2 = (0, 0, -oy) / |oy| remains.
                EXPECT_NEAR(p.velocity.z, -outward.y, 1e-5f);
                // The first tangent would divide zero by zero here and has to be left out; a NaN
                // would fail these comparisons.
                EXPECT_NEAR(p.velocity.y, outward.y, 1e-5f);
                EXPECT_EQ(p.velocity.x, 0.0f);
            }
            else
            {
                // On the z axis t1 = (oz, 0, 0) / |oz| remains.
                EXPECT_NEAR(p.velocity.x, outward.z, 1e-5f);
                EXPECT_NEAR(p.velocity.z, outward.z, 1e-5f);
                EXPECT_EQ(p.velocity.y, 0.0f);
            }
        }
    }
}

TEST(LegacyEllipsoidSpawn, StoredEnergiesOutsideTheRangeAreClamped)
{
    // Energies are held between 0 and 1e20. NaN compares false with everything, so it needs its
    // own row to show that it ends at 0.
    const struct
    {
        float energy;
        float start;
    } cases[] = {{-5.0f, 0.0f}, {2.0f, 2.0f}, {1e30f, 1e20f}, {std::nanf(""), 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.energy);
        LegacySpawnSettings settings;
        // Equal ends make the start energy independent of the random draw.
        settings.minEnergy = settings.maxEnergy = c.energy;
        MinMaxAABB bounds;
        const LegacyParticle p = SpawnStill(1, settings, LegacyEllipsoidShape(), bounds)[0];
        EXPECT_EQ(p.startEnergy, c.start);
        // For 1e20 the two small terms vanish in float precision, so energy equals start energy
        // there.
        EXPECT_EQ(p.energy, c.start + 0.02f + 0.001f);
    }
}
