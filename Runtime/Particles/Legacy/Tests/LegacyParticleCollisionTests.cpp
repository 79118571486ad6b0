/*
 * Checks how legacy particles collide with the world, using a fake physics interface with one
 * endless floor instead of a real scene. Falling builds a particle that has already made its move
 * through the floor, and CollideLegacyParticles has to trace that step, put the particle back on
 * the surface and change its velocity and energy. The fake records the number of rays and the last
 * ray length, so the tests also see which particles were traced and how far.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Legacy/LegacyParticleCollision.h"

namespace
{
// A floor at y = 0 facing up, owned by GameObject 77, answering rays that cross it within range.
class FloorPhysics : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool HasPhysics3D() const override { return true; }
    bool Raycast(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        PhysicsRayHit* hit, float length) override
    {
        // Counted before anything is rejected, so rays that miss are included.
        ++rays;
        lastLength = length;
        // The floor is on layer bit 0 only. Level and rising rays leave here, which also keeps the
        // division below away from zero.
        if ((layerMask & 1u) == 0 || direction[1] >= 0.0f)
            return false;
        // This is a true distance only for a direction of unit length; from y = 0.5 with direction
        // y = -0.981 it is 0.51.
        const float distance = -origin[1] / direction[1];
        // A negative distance means the ray started below the floor.
        if (distance < 0.0f || distance > length)
            return false;
        hit->point[0] = origin[0] + direction[0] * distance;
        hit->point[1] = 0.0f;
        hit->point[2] = origin[2] + direction[2] * distance;
        hit->normal[0] = 0.0f;
        hit->normal[1] = 1.0f;
        hit->normal[2] = 0.0f;
        hit->distance = distance;
        hit->colliderInstanceID = 76;
        hit->gameObjectInstanceID = 77;
        return true;
    }
    int rays = 0;
    float lastLength = 0.0f;
};

// A physics module without a 3D scene.
class NoScenePhysics : public PhysicsQueryInterface
{
public:
    // The question about a 3D scene is left to the base class's answer.
    bool IsModulePresent() const override { return true; }
};

// A particle that moved this frame from (x, 0.5, 0) down and sideways through the floor.
LegacyParticle Falling(float x, float energy)
{
    LegacyParticle p{};
    p.velocity = Vector3f(2.0f, -10.0f, 0.0f);
    // Goes from y = 0.5 to -0.5. The 0.1 must equal the time step given to the collision, which
    // finds the start of the move from velocity and time.
    p.position = Vector3f(x, 0.5f, 0.0f) + p.velocity * 0.1f;
    p.size = 0.2f;
    p.energy = energy;
    p.startEnergy = energy;
    return p;
}
} // namespace

TEST(LegacyParticleCollision, BouncesStopMirrorAndLiftOffTheSurface)
{
    const struct
    {
        float bounce;
        // The bounce factor scales the whole mirrored velocity, sideways part included: (2, -10)
        // at 0.5 becomes (1, 5).
        Vector3f velocity;
    } cases[] = {{0.0f, Vector3f(0.0f, 0.0f, 0.0f)}, {1.0f, Vector3f(2.0f, 10.0f, 0.0f)}, {0.5f, Vector3f(1.0f, 5.0f, 0.0f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bounce);
        dynamic_array<LegacyParticle> particles(kMemParticles);
        particles.push_back(Falling(1.0f, 3.0f));
        LegacyCollisionSettings settings;
        settings.bounceFactor = c.bounce;
        FloorPhysics floor;
        MinMaxAABB bounds;
        CollideLegacyParticles(particles, settings, 0.1f, floor, bounds, nullptr);
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(particles[0].velocity, c.velocity);
        EXPECT_NEAR(particles[0].position.x, 1.0f + 2.0f * 0.05f, 1e-5f); // where the step met y = 0
        // Slightly more than half the size, so the particle rests just clear of the surface: 0.102
        // for a size of 0.2.
        EXPECT_EQ(particles[0].position.y, 0.51f * 0.2f);
        EXPECT_NEAR(Magnitude(particles[0].velocity), c.bounce * std::sqrt(104.0f), 1e-5f);
        EXPECT_EQ(particles[0].energy, 3.0f);
        // The ray reaches half the size beyond the distance moved, 0.1 + 1.02, so that the
        // particle's edge can hit and not just its centre.
        EXPECT_EQ(floor.lastLength, 0.5f * 0.2f + Magnitude(Vector3f(2.0f, -10.0f, 0.0f) * 0.1f));
        // The bounds take the corrected position, not the one below the floor.
        EXPECT_EQ(bounds.m_Max, particles[0].position);
    }
}

TEST(LegacyParticleCollision, EnergyLossAndSlowBouncesKillAndHitsAreQueuedInParticleOrder)
{
    dynamic_array<LegacyParticle> particles(kMemParticles);
    particles.push_back(Falling(1.0f, 0.5f)); // dies: the loss takes all its energy
    particles.push_back(Falling(2.0f, 3.0f));
    LegacyParticle still = Falling(3.0f, 3.0f);
    still.velocity = Vector3f(0.0f, 0.0f, 0.0f); // never tested
    particles.push_back(still);
    particles.push_back(Falling(4.0f, 3.0f)); // moves into the dead one's place, tested in this pass
    LegacyCollisionSettings settings;
    settings.energyLoss = 0.5f;
    FloorPhysics floor;
    MinMaxAABB bounds;
    dynamic_array<int32_t> hits(kMemParticles);
    CollideLegacyParticles(particles, settings, 0.1f, floor, bounds, &hits);
    ASSERT_EQ(particles.size(), 3u);
    EXPECT_NEAR(particles[0].position.x, 4.1f, 1e-5f);
    // The loss is taken once per hit and not scaled by time: 3 - 0.5 = 2.5.
    EXPECT_EQ(particles[0].energy, 2.5f);
    EXPECT_NEAR(particles[1].position.x, 2.1f, 1e-5f);
    EXPECT_EQ(particles[2].position, still.position);
    EXPECT_EQ(hits.size(), 3u); // the dying particle's hit is still reported
    // Slot 0 is traced twice, for the dying particle and for the one moved in from the end, and
    // slot 1 once; the particle at rest costs no ray.
    EXPECT_EQ(floor.rays, 3);

    // A minimum kill velocity above the bounced speed removes every hit particle.
    dynamic_array<LegacyParticle> slow(kMemParticles);
    slow.push_back(Falling(1.0f, 3.0f));
    LegacyCollisionSettings killing;
    // A bounce factor of 0 leaves a speed of 0, which is below the minimum set next.
    killing.bounceFactor = 0.0f;
    killing.minKillVelocity = 0.001f;
    MinMaxAABB slowBounds;
    CollideLegacyParticles(slow, killing, 0.1f, floor, slowBounds, nullptr);
    EXPECT_EQ(slow.size(), 0u);
    // Without survivors nothing widens the bounds, so they stay invalid.
    EXPECT_FALSE(slowBounds.IsValid());
}

TEST(LegacyParticleCollision, NoSceneNoLayersOrNoMovementChangeNothing)
{
    LegacyCollisionSettings noLayers;
    noLayers.collidesWith = 0;
    NoScenePhysics none;
    FloorPhysics floor;
    const struct
    {
        PhysicsQueryInterface* physics;
        LegacyCollisionSettings settings;
    } cases[] = {{&none, LegacyCollisionSettings()}, {&floor, noLayers}};
    // The first case has no scene to ask; the second casts a ray whose empty mask matches nothing.
    // Both must leave the particle where its move ended, below the floor.
    for (const auto& c : cases)
    {
        dynamic_array<LegacyParticle> particles(kMemParticles);
        particles.push_back(Falling(1.0f, 3.0f));
        const LegacyParticle before = particles[0];
        MinMaxAABB bounds;
        CollideLegacyParticles(particles, c.settings, 0.1f, *c.physics, bounds, nullptr);
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(particles[0].position, before.position);
        EXPECT_EQ(particles[0].velocity, before.velocity);
    }
    dynamic_array<LegacyParticle> particles(kMemParticles);
    particles.push_back(Falling(1.0f, 3.0f));
    MinMaxAABB bounds;
    // Zero time means no path to trace, although the particle has a velocity.
    CollideLegacyParticles(particles, LegacyCollisionSettings(), 0.0f, floor, bounds, nullptr);
    EXPECT_EQ(floor.rays, 1); // only the no-layer case above cast a ray
}
