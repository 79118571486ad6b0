/*
 * Checks the per-frame animation of legacy particles: colour over life, ageing and removal,
 * forces, damping, growth and the autodestruct decision. Most cases build particles with Living,
 * run one AnimateLegacyParticles step and compare with values worked out by hand or from an oracle
 * generator of the same seed. Many comparisons are exact, so the order of the float operations in
 * the expected values matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Legacy/LegacyParticleAnimation.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
// White keys in which only the alpha changes, so the expected colours differ in one channel.
LegacyAnimationSettings DefaultKeys()
{
    LegacyAnimationSettings settings;
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        settings.colorKeys[i] = ColorRGBA32(255, 255, 255, alphas[i]);
    return settings;
}

LegacyParticle Living(float energy, float startEnergy, float x)
{
    // Zeroed first: the rotation expected after a step starts from 0.
    LegacyParticle p{};
    p.position = Vector3f(x, 0.0f, 0.0f);
    p.velocity = Vector3f(1.0f, -2.0f, 3.0f);
    p.size = 1.0f;
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.angularVelocity = 2.0f;
    return p;
}

// The settings list the keys from birth to death, but the lookup goes by remaining energy. Turning
// them round makes keys[0] the colour at death and keys[4] the one at birth.
void Reversed(const LegacyAnimationSettings& settings, uint32_t keys[5])
{
    for (int i = 0; i < 5; ++i)
        keys[i] = settings.colorKeys[4 - i].ToPacked();
}
} // namespace

TEST(LegacyParticleAnimation, ColourKeysOverLife)
{
    uint32_t keys[5];
    Reversed(DefaultKeys(), keys);
    // A newborn with more energy than its start energy: key 0 up to one unit.
    const ColorRGBA32 newborn = LegacyAnimatedColor(keys, 3.017f, 3.0f);
    EXPECT_EQ(newborn.r, 255);
    EXPECT_EQ(newborn.g, 255);
    EXPECT_EQ(newborn.b, 255);
    // The blend factor ends at 255 of 256, so going from 180 to 10 moves by 169.3 instead of 170
    // and gives 10 or 11, depending on rounding.
    EXPECT_NEAR(newborn.a, 10, 1);
    EXPECT_EQ(LegacyAnimatedColor(keys, 1e-7f, 3.0f), ColorRGBA32(255, 255, 255, 10)); // about to die
    EXPECT_EQ(LegacyAnimatedColor(keys, 1.5f, 3.0f), ColorRGBA32(255, 255, 255, 255)); // mid-life key
    // A start energy of zero reads as a full life, and the negative ratio below is held at the
    // end-of-life key, so neither leaves the table.
    EXPECT_EQ(LegacyAnimatedColor(keys, 1.0f, 0.0f), LegacyAnimatedColor(keys, 3.0f, 3.0f));
    EXPECT_EQ(LegacyAnimatedColor(keys, 1.0f, -2.0f), ColorRGBA32(255, 255, 255, 10)); // never below key 4

    // Rising channels carry nothing between lanes: the blend is c0 + (c1 - c0) * f / 256 each.
    LegacyAnimationSettings rising;
    for (int i = 0; i < 5; ++i)
        rising.colorKeys[i] = ColorRGBA32(uint8_t(200 - 40 * i), uint8_t(180 - 30 * i), uint8_t(220 - 50 * i), uint8_t(250 - 60 * i));
    // Each channel has its own step per key (40, 30, 50 and 60), so a mixed-up or leaking channel
    // would show.
    Reversed(rising, keys);
    for (float energy : {0.1f, 0.4f, 0.77f, 1.3f, 2.2f, 2.9f})
    {
        SCOPED_TRACE(energy);
        // Stays just below 4, so that k + 1 is at most 4, the last key.
        const float t = std::min(4.0f - 0.00001f, energy * 4.0f / 3.0f);
        const int k = static_cast<int>(t);
        // For energy 0.4, t is 0.533, k is 0 and f is 136; red then goes from 40 towards 80 and
        // gives 40 + (40 * 136 >> 8) = 61.
        const int f = static_cast<int>((t - k) * 255.0f + 0.5f);
        const ColorRGBA32 a = ColorRGBA32::FromPacked(keys[k]);
        const ColorRGBA32 b = ColorRGBA32::FromPacked(keys[k + 1]);
        auto lerp = [f](int c0, int c1) { return uint8_t(c0 + ((c1 - c0) * f >> 8)); };
        EXPECT_EQ(LegacyAnimatedColor(keys, energy, 3.0f),
            ColorRGBA32(lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)));
    }
}

TEST(LegacyParticleAnimation, DeadParticlesAreSwappedOutAndTheRestMove)
{
    dynamic_array<LegacyParticle> particles(kMemParticles);
    particles.push_back(Living(0.5f, 1.0f, 0.0f));  // dies: energy exactly 0
    particles.push_back(Living(2.0f, 2.0f, 1.0f));
    particles.push_back(Living(0.25f, 1.0f, 2.0f)); // dies
    particles.push_back(Living(3.0f, 3.0f, 3.0f));
    LegacyAnimationSettings settings = DefaultKeys();
    settings.animateColor = false;
    settings.force = Vector3f(0.0f, -10.0f, 0.0f);
    settings.sizeGrow = 1.0f;
    MinMaxAABB bounds;
    Rand random(kLegacyAnimatorRandomSeed);
    AnimateLegacyParticles(particles, settings, 0.5f, random, bounds);

    // A slot filled by a swap is handled again in the same pass; otherwise the particle that moved
    // in would miss its step from x = 3 to 3.5.
    ASSERT_EQ(particles.size(), 2u);
    // The last particle took the first one's place; the third died and nothing was left to move.
    EXPECT_EQ(particles[0].position.x, 3.0f + 0.5f);
    EXPECT_EQ(particles[1].position.x, 1.0f + 0.5f);
    EXPECT_EQ(particles[1].energy, 1.5f);
    EXPECT_EQ(particles[1].velocity, Vector3f(1.0f, -2.0f - 5.0f, 3.0f));
    // The force acts before the move: the velocity becomes -2 - 10 * 0.5 = -7, and the position
    // uses that new value.
    EXPECT_EQ(particles[1].position.y, -7.0f * 0.5f);
    // Growth compounds over time: the size is multiplied by (1 + sizeGrow) to the power of the
    // time step.
    EXPECT_EQ(particles[1].size, std::pow(2.0f, 0.5f));
    EXPECT_EQ(particles[1].rotation, 1.0f);
    EXPECT_EQ(particles[1].color, ColorRGBA32()); // colour animation off
    // The bounds hold the survivors at their new positions; the dead particles at 0 and 2 add
    // nothing.
    EXPECT_EQ(bounds.m_Min.x, 1.5f);
    EXPECT_EQ(bounds.m_Max.x, 3.5f);
    // Three draws per surviving particle, none for the dead ones.
    Rand oracle(kLegacyAnimatorRandomSeed);
    for (int i = 0; i < 6; ++i)
        oracle.Get();
    EXPECT_EQ(random.Get(), oracle.Get());
}

TEST(LegacyParticleAnimation, DampingRandomForceAndAxisRotation)
{
    const struct
    {
        float damping;
        float kept; // share of the velocity left after dt = 0.25
    } cases[] = {{1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, std::pow(0.5f, 0.25f)}};
    // The share kept is the damping to the power of the time step, 0.5^0.25 = 0.841 in the last
    // case, so the loss follows elapsed time and not the number of frames.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damping);
        dynamic_array<LegacyParticle> particles(kMemParticles);
        particles.push_back(Living(5.0f, 5.0f, 0.0f));
        LegacyAnimationSettings settings = DefaultKeys();
        settings.damping = c.damping;
        MinMaxAABB bounds;
        Rand random(kLegacyAnimatorRandomSeed);
        AnimateLegacyParticles(particles, settings, 0.25f, random, bounds);
        EXPECT_EQ(particles[0].velocity, Vector3f(1.0f * c.kept, -2.0f * c.kept, 3.0f * c.kept));
    }

    // The random force takes r1 for z, r2 for y and r3 for x; the axis turns the result.
    dynamic_array<LegacyParticle> particles(kMemParticles);
    particles.push_back(Living(5.0f, 5.0f, 0.0f));
    LegacyAnimationSettings settings = DefaultKeys();
    settings.rndForce = Vector3f(4.0f, 8.0f, 16.0f);
    settings.rotationAxis = Vector3f(0.0f, 2.0f, 0.0f);
    MinMaxAABB bounds;
    Rand random(kLegacyAnimatorRandomSeed);
    AnimateLegacyParticles(particles, settings, 0.25f, random, bounds);
    Rand oracle(kLegacyAnimatorRandomSeed);
    const float r1 = oracle.GetFloat();
    const float r2 = oracle.GetFloat();
    const float r3 = oracle.GetFloat();
    // 1 - 2r maps a draw from 0..1 to 1..-1. The factors 1, 2 and 4 are the force components 4, 8
    // and 16 times the step of 0.25.
    const Vector3f v(1.0f + 1.0f * (1.0f - 2.0f * r3), -2.0f + 2.0f * (1.0f - 2.0f * r2), 3.0f + 4.0f * (1.0f - 2.0f * r1));
    const Vector3f a(0.0f, 0.5f, 0.0f);
    // This adds the cross product of axis * dt and v rather than doing a true rotation: here x
    // gains half of z and z loses half of x.
    const Vector3f turned(v.x + (a.y * v.z - a.z * v.y), v.y + (a.z * v.x - a.x * v.z), v.z + (a.x * v.y - a.y * v.x));
    EXPECT_EQ(particles[0].velocity, turned);
    // The move comes last and uses the turned velocity.
    EXPECT_EQ(particles[0].position, turned * 0.25f);
}

TEST(LegacyParticleAnimation, GrownSizeAndTheAutodestructTable)
{
    // The result is the largest size within the given time, so shrinking answers the start size,
    // while doubling for three units gives 2 * 8 = 16.
    EXPECT_EQ(LegacyMaxGrownSize(2.0f, -0.5f, 3.0f), 2.0f);
    EXPECT_EQ(LegacyMaxGrownSize(2.0f, 1.0f, 3.0f), 2.0f * std::pow(2.0f, 3.0f));
    EXPECT_EQ(LegacyMaxGrownSize(2.0f, 0.0f, 3.0f), 2.0f);

    const struct
    {
        // State 1 destroys only while playing, once something was emitted and emission is off.
        // State 2 destroys while playing even if nothing was emitted and emission is on.
        int state;
        bool playing;
        bool everEmitted;
        bool emitNow;
        bool destroys;
    } cases[] = {
        {0, true, true, false, false}, {1, true, true, false, true}, {1, true, true, true, false},
        {1, true, false, false, false}, {2, true, false, true, true}, {2, false, true, false, false},
        {1, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << c.playing << c.everEmitted << c.emitNow);
        EXPECT_EQ(LegacyAnimatorShouldAutodestruct(c.state, c.playing, c.everEmitted, c.emitNow), c.destroys);
    }
}
