/*
 * Checks the collision step from the plane search and the response to the budgeted world queries,
 * and the trigger pass that shares their block builder. The fixture owns one particle storage, one
 * set of modules and a context whose planes are set by hand; most cases fill the storage, run one
 * step and compare the particles. World and trigger tests swap the global physics interface for a
 * local double and put the old one back. The last two tests compare hashes of all blocks sent and
 * of the resulting particle data, so they react to a change in a single bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/CollisionVoxelCache.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/Collision/CollisionResponse.h"
#include "Runtime/Particles/Modules/Collision/CollisionWorldQueries.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
// With the default size of 1 and the radius factor 0.5, a particle's sphere has radius 0.5.
struct ParticleSpec
{
    Vector3f position;
    Vector3f velocity;
    float size = 1.0f;
};

// A storage of particles at half their life, in world space; the module's defaults (bounce 1,
// dampen 0, no loss) unless a case changes them. "TempJobAlloc" and "Particles" back at their start.
class CollisionStepTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before anything is created, as the baseline for TearDown. The planes come from this
        // label, so a test that does not call ReleasePlanes fails there.
        m_TempJobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
        m_Modules = std::make_unique<ParticleSystemModules>();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Settings.moveWithTransform = kParticleSimulationWorld;
        m_Module().SetEnabled(true);
    }
    void TearDown() override
    {
        m_Particles->Release();
        m_Modules.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_TempJobBytes);
    }
    CollisionModule& m_Module() { return m_Modules->collision; }

    // `slack` false: the storage holds exactly the particles, no slot past them.
    void Fill(const std::vector<ParticleSpec>& specs, bool slack = true)
    {
        ParticleSystemParticles& p = *m_Particles;
        // The capacity is settled before Resize; the fingerprint tests assert that it exceeds the
        // count exactly when `slack` is true.
        if (slack)
            p.ReserveForCount(specs.size());
        else
            p.Reserve(specs.size());
        p.Resize(specs.size());
        for (size_t i = 0; i < specs.size(); ++i)
        {
            p.agePercent[i] = 50.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.randomSeed[i] = uint32_t(i + 1);
            p.position.x[i] = specs[i].position.x;
            p.position.y[i] = specs[i].position.y;
            p.position.z[i] = specs[i].position.z;
            p.velocity.x[i] = specs[i].velocity.x;
            p.velocity.y[i] = specs[i].velocity.y;
            p.velocity.z[i] = specs[i].velocity.z;
            // The step works on velocity plus module velocity, so leftovers of an earlier fill
            // would change the motion.
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = specs[i].size;
        }
        p.FillTail();
    }

    // 37 seeded particles (a tail past the last full block) with 3D sizes and module velocities,
    // some crossing y = 0 within a step of 0.02 s.
    void FillSeeded(bool slack = true)
    {
        std::vector<ParticleSpec> specs;
        uint32_t seed = 12345;
        // A linear congruential generator on 32-bit wraparound. The top 24 bits fit a float
        // exactly, so the result lies in [0, 1) and never rounds up to 1. The fixed seed gives the
        // same particles in each run, which the stored hashes depend on.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        // The draws sit in braced lists, which C++ evaluates left to right, so each value gets the
        // same draw on every compiler. Speeds of up to 30 along y move a particle at most about
        // 0.6 in 0.02 s, enough to cross y = 0 from part of the height range -0.2 .. 1.
        for (int32_t i = 0; i < 37; ++i)
            specs.push_back(ParticleSpec{{next() * 2 - 1, next() * 1.2f - 0.2f, next() * 2 - 1}, {next() * 6 - 3, next() * 60 - 30, next() * 6 - 3},
                0.1f + next()});
        Fill(specs, slack);
        ParticleSystemParticles& p = *m_Particles;
        p.EnableSize3D();
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
        {
            // Factors from 0.5 to 1.5 let any of the three axes be the largest, so the radius has
            // to look at them all.
            p.size.y[i] = p.size.x[i] * (0.5f + next());
            p.size.z[i] = p.size.x[i] * (0.5f + next());
            p.moduleVelocity.x[i] = next() - 0.5f;
            p.moduleVelocity.y[i] = next() - 0.5f;
        }
        p.FillTail();
    }

    // Planes given directly (normal, distance, ID), as the main thread would have built them.
    void SetPlanes(std::initializer_list<CollisionPlane> planes)
    {
        // Drops the planes of an earlier call. The loop below counts up from collisionPlaneCount,
        // so it relies on this having set the count to 0.
        FreeCollisionPlanes(m_Context.collisionPlanes, m_Context.collisionPlaneCount);
        m_Context.collisionPlanes = static_cast<CollisionPlane*>(AllocateMemory(sizeof(CollisionPlane) * planes.size(), 16, kMemTempJobAlloc));
        for (const CollisionPlane& plane : planes)
            m_Context.collisionPlanes[m_Context.collisionPlaneCount++] = plane;
    }
    // Starts at particle 0 and runs the whole collision update, search and response together.
    void Step(float dt) { m_Module().Update(&m_Context, m_Settings, m_State, *m_Particles, 0, dt); }
    void ReleasePlanes() { FreeCollisionPlanes(m_Context.collisionPlanes, m_Context.collisionPlaneCount); }

    Vector3f Position(size_t i) const { return Vector3f(m_Particles->position.x[i], m_Particles->position.y[i], m_Particles->position.z[i]); }
    Vector3f Velocity(size_t i) const { return Vector3f(m_Particles->velocity.x[i], m_Particles->velocity.y[i], m_Particles->velocity.z[i]); }

    int64_t m_TempJobBytes = 0;
    std::unique_ptr<ParticleSystemModules> m_Modules;
    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemReadOnlyState m_Settings;
    ParticleSystemState m_State;
    // Holds the plane array between SetPlanes and ReleasePlanes.
    ParticleSystemUpdateContext m_Context;
};

const CollisionPlane kFloor{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 41};
// Reads as -x + 2 = 0: at x = 1.8 the signed distance is 0.2, and it is positive on the side
// towards the origin.
const CollisionPlane kWallAtX2{Vector3f(-1.0f, 0.0f, 0.0f), 2.0f, 42};
} // namespace

// A plane is reached when the signed distance u is at most the radius r. The contact is then where
// the centre's line has distance r, at t = (r - u) / σ, with σ the velocity along the normal. A
// negative t is normal, as the particle is already past the contact.
TEST_F(CollisionStepTest, ThePlaneSearchKeepsTheFirstReachedPlaneOfEachParticle)
{
    struct Case
    {
        const char* name;
        ParticleSpec particle;
        bool collides;
        int32_t plane;
        // Where the centre is at contact, not the point on the surface. Deep behind the floor, u =
        // -3 and σ = -2 give t = 3.5 / -2 = -1.75, and y = -3 + 3.5 = 0.5.
        Vector3f point;
    };
    // Size 1: radius 0.5. The floor first, the wall x = 2 (open towards -x) second.
    const Case cases[] = {
        {"exactly at the radius", {{0, 0.5f, 0}, {0, -1, 0}}, true, 41, {0, 0.5f, 0}},
        {"just past the radius", {{0, 0.5001f, 0}, {0, -1, 0}}, false, 0, {}},
        {"inside the radius moving along the floor: the wall behind it", {{1.8f, 0.2f, 0}, {1, 0, 0}}, true, 42, {1.5f, 0.2f, 0}},
        {"deep behind the floor moving away from it", {{0, -3, 0}, {0, -2, 0}}, true, 41, {0, 0.5f, 0}},
        {"inside the radius moving away from the floor", {{0, 0.3f, 0}, {0, 1, 0}}, true, 41, {0, 0.5f, 0}},
        {"both planes reached: the lower slot", {{1.9f, 0.1f, 0}, {1, -1, 0}}, true, 41, {1.5f, 0.5f, 0}},
    };
    // The slot order matters to the last case: at (1.9, 0.1) moving (1, -1) both planes give the
    // contact (1.5, 0.5), so only the ID shows that the floor in slot 0 won.
    SetPlanes({kFloor, kWallAtX2});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fill({c.particle});
        dynamic_array<CollisionCandidate> candidates(kMemTempAlloc);
        FindPlaneCandidates(*m_Particles, m_Context.collisionPlanes, m_Context.collisionPlaneCount, 0.5f, 0, candidates);
        ASSERT_EQ(candidates.size(), c.collides ? 1u : 0u);
        if (!c.collides)
            continue;
        // A plane has no separate body, so its transform's ID serves as both collider and body.
        EXPECT_EQ(candidates[0].colliderInstanceID, c.plane);
        EXPECT_EQ(candidates[0].bodyInstanceID, c.plane);
        EXPECT_NEAR(candidates[0].point.x, c.point.x, 1e-5f);
        EXPECT_NEAR(candidates[0].point.y, c.point.y, 1e-5f);
        EXPECT_NEAR(candidates[0].point.z, c.point.z, 1e-5f);
    }
    ReleasePlanes();
}

// The four-lane search against the one-particle rule written out here, over particles that put
// hits, misses, parallel motion and second-plane hits in every lane and in the tail past the last
// full block.
TEST_F(CollisionStepTest, TheBlockSearchFindsWhatTheOneParticleRuleFindsInEveryLane)
{
    const CollisionPlane planes[] = {kFloor, kWallAtX2, {Vector3f(0.0f, 0.0f, 1.0f), 1.0f, 43}};
    std::vector<ParticleSpec> specs;
    // 47 particles make eleven full blocks and a tail of three. The distance patterns repeat every
    // 7, 5 and 3 particles, none of which divides evenly into lanes, so each distance moves from
    // lane to lane.
    for (int32_t n = 0; n < 47; ++n)  // not a multiple of four
    {
        const float a = float(n % 7) * 0.25f;  // 0 .. 1.5 from the floor
        const float b = float(n % 5) * 0.2f;   // 2 - x: 0 .. 0.8
        const float c = float(n % 3) * 0.3f;   // 1 + z: 0 .. 0.6
        // Every fourth particle slides along the floor: it may only hit the wall or the back plane.
        const Vector3f velocity = n % 4 == 1 ? Vector3f(1.0f, 0.0f, -0.5f) : Vector3f(0.5f, -1.0f, float(n % 3) - 1.0f);
        specs.push_back({{2.0f - b, a, c - 1.0f}, velocity, 0.6f + 0.1f * float(n % 4)});
    }
    SetPlanes({planes[0], planes[1], planes[2]});
    Fill(specs);
    // From the start, and from a particle inside a block as a later pass of the step begins.
    for (size_t first : {size_t(0), size_t(6)})
    {
        dynamic_array<CollisionCandidate> candidates(kMemTempAlloc);
        FindPlaneCandidates(*m_Particles, m_Context.collisionPlanes, m_Context.collisionPlaneCount, 0.5f, first, candidates);

        // Walks the candidates alongside the particles, which also demands that they come in
        // ascending particle order.
        size_t found = 0;
        int32_t reachedNone = 0;
        int32_t skippedParallel = 0;
        for (size_t i = first; i < specs.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "from " << first << ", particle " << i);
            const float r = specs[i].size * 0.5f;
            const CollisionPlane* hit = nullptr;
            float t = 0.0f;
            bool reachedAny = false;
            for (const CollisionPlane& plane : planes)
            {
                const float u = Dot(plane.normal, specs[i].position) + plane.distance;
                if (u > r)
                    continue;
                reachedAny = true;
                const float sigma = Dot(plane.normal, specs[i].velocity);
                // Motion parallel to the plane has no crossing time. Only this plane is skipped,
                // so a later one can still be hit.
                if (sigma == 0.0f)
                {
                    ++skippedParallel;
                    continue;
                }
                // The first plane that is reached and not parallel wins, even if a later one would
                // be touched earlier.
                hit = &plane;
                t = -(u - r) / sigma;
                break;
            }
            reachedNone += reachedAny ? 0 : 1;
            if (hit == nullptr)
            {
                // A particle without a hit must not own the next unread candidate.
                EXPECT_TRUE(found == candidates.size() || candidates[found].particleIndex != int32_t(i));
                continue;
            }
            ASSERT_LT(found, candidates.size());
            const CollisionCandidate& candidate = candidates[found++];
            EXPECT_EQ(candidate.particleIndex, int32_t(i));
            EXPECT_EQ(candidate.colliderInstanceID, hit->transformInstanceID);
            // Exact comparisons from here on: the four-lane search has to round like this scalar
            // rule, not merely come close.
            EXPECT_EQ(candidate.normal, hit->normal);
            EXPECT_EQ(candidate.motion, specs[i].velocity);
            EXPECT_EQ(candidate.point, specs[i].position + specs[i].velocity * t);
        }
        // Catches candidates beyond those the rule expects.
        EXPECT_EQ(found, candidates.size());
        // The set-up really holds each kind of particle.
        EXPECT_GT(reachedNone, 0);
        EXPECT_GT(skippedParallel, 0);
    }
    ReleasePlanes();
}

// The largest of 1, 4 and 2 is 4, and 4 times the factor 1.5 is 6. With 3D sizes off only x
// counts, so the same particle has radius 0.5 although y and z were written.
TEST_F(CollisionStepTest, TheRadiusIsTheLargestAxisOfA3DSizeTimesTheFactor)
{
    Fill({{{0, 0, 0}, {0, 0, 0}}});
    m_Particles->EnableSize3D();
    m_Particles->size.x[0] = 1.0f;
    m_Particles->size.y[0] = 4.0f;
    m_Particles->size.z[0] = 2.0f;
    EXPECT_FLOAT_EQ(ParticleCollisionRadius(*m_Particles, 0, 0.5f * 3.0f), 6.0f);
    m_Particles->DisableSize3D();
    EXPECT_FLOAT_EQ(ParticleCollisionRadius(*m_Particles, 0, 0.5f), 0.5f);
}

// The velocity splits into a part along the normal, which is reversed and scaled by bounce, and a
// tangential part that is kept; dampen then scales both. For (2, -4) with bounce 0.5 and dampen
// 0.5 that gives (2, 2) and then (1, 1).
TEST_F(CollisionStepTest, TheResponseMirrorsDampensBouncesAndKills)
{
    struct Case
    {
        const char* name;
        float bounce;
        float dampen;
        // A share of the whole lifetime, added to the age in percent: 60 + 0.25 * 100 = 85, while
        // 60 + 50 passes 100 and kills.
        float loss;
        float minKillSpeed;
        float startAge;
        Vector3f velocity;
        Vector3f expectedVelocity;
        float expectedAge;
    };
    // The first float above 100, the age a killed particle is left with.
    const float killed = 100.00001f;
    // A particle at (0, 0.4, 0) with radius 0.5 over the floor, one step of 0.1 s.
    const Case cases[] = {
        {"bounce 1 dampen 0 mirrors the normal part", 1.0f, 0.0f, 0.0f, 0.0f, 50.0f, {3, -4, 0}, {3, 4, 0}, 50.0f},
        {"bounce 0 slides", 0.0f, 0.0f, 0.0f, 0.0f, 50.0f, {3, -4, 0}, {3, 0, 0}, 50.0f},
        {"dampen 1 stops", 1.0f, 1.0f, 0.0f, 0.0f, 50.0f, {3, -4, 0}, {0, 0, 0}, 50.0f},
        {"bounce 0.5 dampen 0.5", 0.5f, 0.5f, 0.0f, 0.0f, 50.0f, {2, -4, 0}, {1, 1, 0}, 50.0f},
        {"lifetime loss 0.5 at 60 percent kills", 1.0f, 0.0f, 0.5f, 0.0f, 60.0f, {0, -1, 0}, {0, 1, 0}, killed},
        {"lifetime loss 0.25 at 60 percent", 1.0f, 0.0f, 0.25f, 0.0f, 60.0f, {0, -1, 0}, {0, 1, 0}, 85.0f},
        {"below the kill speed: killed, still reflected", 1.0f, 0.0f, 0.0f, 2.0f, 50.0f, {0, -1.9f, 0}, {0, 1.9f, 0}, killed},
        {"exactly at the kill speed survives", 1.0f, 0.0f, 0.0f, 2.0f, 50.0f, {0, -2, 0}, {0, 2, 0}, 50.0f},
    };
    SetPlanes({kFloor});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Module().bounce.Reset(kMinMaxCurveScalar, c.bounce);
        m_Module().dampen.Reset(kMinMaxCurveScalar, c.dampen);
        m_Module().energyLossOnCollision.Reset(kMinMaxCurveScalar, c.loss);
        m_Module().minKillSpeed = c.minKillSpeed;
        // Fill puts the age back to 50, so the case's own age has to be written after it.
        Fill({{{0, 0.4f, 0}, c.velocity}});
        m_Particles->agePercent[0] = c.startAge;
        Step(0.1f);
        const Vector3f v = Velocity(0);
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-5f);
        EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-5f);
        EXPECT_FLOAT_EQ(m_Particles->agePercent[0], c.expectedAge);
        // The contact is where the sphere touches: P = X + V t, t = (r - u) / σ; the position is
        // reflected about it with the same factors as the velocity.
        const Vector3f x(0, 0.4f, 0);
        // For the velocity (3, -4) t is -0.025: the contact is (-0.075, 0.5), and the overshoot of
        // 0.1 below it is mirrored to y = 0.6, while x returns to 0.
        const float t = -(0.4f - 0.5f) / c.velocity.y;
        const Vector3f point = x + c.velocity * t;
        const Vector3f d = x - point;
        const Vector3f dn = Vector3f(0, d.y, 0);
        const Vector3f expected = point + (d - dn - dn * c.bounce) * (1.0f - c.dampen);
        EXPECT_NEAR(Position(0).x, expected.x, 1e-5f);
        EXPECT_NEAR(Position(0).y, expected.y, 1e-5f);
    }
    ReleasePlanes();
}

// The first particle slides along the floor inside the radius and must be left alone. The second
// has a total velocity of -1, which the bounce turns into 1. As the module part is kept at -0.5,
// the particle's own velocity has to go from -0.5 to 1.5.
TEST_F(CollisionStepTest, AParallelMotionSkipsThePlaneAndTheModuleVelocityIsKept)
{
    SetPlanes({kFloor});
    Fill({{{0, 0.2f, 0}, {1, 0, 0}}, {{0, 0.2f, 0}, {0, -1, 0}}});
    // The second particle's motion is half its own velocity, half the modules'.
    m_Particles->velocity.y[1] = -0.5f;
    m_Particles->moduleVelocity.y[1] = -0.5f;
    Step(0.02f);
    EXPECT_FLOAT_EQ(Velocity(0).x, 1.0f);
    EXPECT_FLOAT_EQ(Position(0).y, 0.2f) << "σ = 0: no candidate at all";
    // Total velocity (0, 1) after the bounce, of which the module part stays -0.5.
    EXPECT_NEAR(m_Particles->velocity.y[1] + m_Particles->moduleVelocity.y[1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m_Particles->moduleVelocity.y[1], -0.5f);
    ReleasePlanes();
}

// In particle order the bodies are 7, 9, 7, which is unsorted read from either end, and the plane
// with the higher ID comes first in the array. The expected 7, 7, 9 can therefore only come from
// the sort.
TEST_F(CollisionStepTest, EventsCarryTheWorldContactAndAreSortedByBody)
{
    m_Module().collisionMessages = true;
    const CollisionPlane lowID{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 7};
    const CollisionPlane highID{Vector3f(-1.0f, 0.0f, 0.0f), 10.0f, 9};
    SetPlanes({highID, lowID});
    Fill({{{0, 0.3f, 0}, {0, -1, 0}}, {{9.8f, 5, 0}, {1, 0, 0}}, {{1, 0.1f, 0}, {0, -2, 0}}});
    Step(0.02f);
    ASSERT_EQ(m_Particles->collisionEvents.size(), 3u);
    const int32_t order[3] = {7, 7, 9};
    for (size_t e = 0; e < 3; ++e)
        EXPECT_EQ(FromCollisionRecord(m_Particles->collisionEvents[e]).bodyInstanceID, order[e]);
    const ParticleCollisionEvent wall = FromCollisionRecord(m_Particles->collisionEvents[2]);
    // The wall stands at x = 10 and the radius is 0.5, so the centre touches at 9.5, back from its
    // position of 9.8.
    EXPECT_NEAR(wall.intersection.x, 9.5f, 1e-5f);
    EXPECT_FLOAT_EQ(wall.normal.x, -1.0f);
    EXPECT_FLOAT_EQ(wall.velocity.x, 1.0f) << "the velocity before the bounce";

    // Off, the list empties.
    m_Module().collisionMessages = false;
    // A step with messages off has to clear the earlier events as well as add none.
    Step(0.02f);
    EXPECT_TRUE(m_Particles->collisionEvents.empty());
    ReleasePlanes();
}

// In local space the contact is x = 1.5. Scaled to 3 and turned onto -z, then moved by the
// translation, it becomes (5, 0, -3) in the world. The normal (-1, 0, 0) becomes (0, 0, 2) and the
// velocity (1, 0, 0) becomes (0, 0, -2).
TEST_F(CollisionStepTest, ALocalSystemsEventsAreInWorldSpace)
{
    // Local space rotated 90° about y and scaled 2: local +x is world -z.
    m_Settings.moveWithTransform = kParticleSimulationLocal;
    Matrix4x4f placed;
    placed.SetTRS(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f), Vector3f(2, 2, 2));
    m_State.localToWorld = placed;
    m_Module().collisionMessages = true;
    SetPlanes({kWallAtX2});
    Fill({{{1.8f, 0, 0}, {1, 0, 0}}});
    Step(0.02f);
    ASSERT_EQ(m_Particles->collisionEvents.size(), 1u);
    const ParticleCollisionEvent event = FromCollisionRecord(m_Particles->collisionEvents[0]);
    EXPECT_NEAR(event.intersection.x, 5.0f, 1e-5f);
    EXPECT_NEAR(event.intersection.z, -3.0f, 1e-5f);
    EXPECT_NEAR(event.normal.z, 2.0f, 1e-5f) << "rotated and scaled, not renormalised";
    EXPECT_NEAR(event.velocity.z, -2.0f, 1e-5f);
    ReleasePlanes();
}

// Two neighbouring counts have to give the same result for every particle: -2 along y with bounce
// 0.5 becomes 1, and the tangential 1 stays as it is.
TEST_F(CollisionStepTest, ManyCandidatesTakeTheHeapPathWithTheSameResults)
{
    for (const size_t count : {size_t(496), size_t(497)})
    {
        SCOPED_TRACE(count);
        SetPlanes({kFloor});
        std::vector<ParticleSpec> specs(count, ParticleSpec{{0, 0.3f, 0}, {1, -2, 0}});
        Fill(specs);
        // A random-between-two-values curve with both ends at 0.5: the draw for each candidate
        // still takes place, but the result is known in advance.
        m_Module().bounce.Reset(kMinMaxCurveTwoScalars, 0.0f);
        m_Module().bounce.SetMinScalar(0.5f);
        m_Module().bounce.SetScalar(0.5f);
        Step(0.02f);
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_NEAR(Velocity(i).y, 1.0f, 1e-5f) << i;
            ASSERT_NEAR(Velocity(i).x, 1.0f, 1e-5f) << i;
        }
        ReleasePlanes();
    }
}

// A cached surface may have been found for another particle or step, so the response first tests
// the particle's own segment. At y = -0.05 with speed -1 the step of 0.1 began at 0.05 and crosses
// the floor; moving up it began at -0.15 and does not.
TEST_F(CollisionStepTest, ACachedCandidateCountsOnlyWhenTheStepCrossesItsSurface)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Vector3f velocity;
        bool collides;
    };
    // The cached floor at y = 0 (the centre's contact plane), steps of 0.1 s.
    const Case cases[] = {
        {"crossed in this step", {0, -0.05f, 0}, {0, -1, 0}, true},
        {"moving away", {0, -0.05f, 0}, {0, 1, 0}, false},
        {"still above the surface", {0, 0.5f, 0}, {0, -1, 0}, false},
        {"parallel", {0, -0.05f, 0}, {1, 0, 0}, false},
    };
    CollisionVoxelCache cache;
    // Filled by hand because ApplyCollisions is called directly, without the module's update.
    CollisionParameters parameters;
    parameters.bounce = &m_Module().bounce;
    parameters.lifetimeLoss = &m_Module().energyLossOnCollision;
    parameters.dampen = &m_Module().dampen;
    // The default of 0 would put every moving particle above the upper kill speed.
    parameters.maxKillSpeedSquared = 1e8f;
    // A non-null cache is what turns the crossing test on; the cache itself stays empty here.
    parameters.cache = &cache;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fill({{c.position, c.velocity}});
        // Start and motion keep their defaults, because with a cache the response works from the
        // particle's real motion. The point lies 3 units to the side, so only the plane through it
        // can matter.
        CollisionCandidate candidate;
        candidate.normal = Vector3f(0, 1, 0);
        candidate.point = Vector3f(3, 0, 0);
        candidate.colliderInstanceID = 5;
        ApplyCollisions(&candidate, 1, nullptr, m_Settings, m_State, *m_Particles, parameters, m_Module().random, 0.1f);
        // Without a collision the velocity has to stay exactly as it was.
        EXPECT_EQ(Velocity(0).y != c.velocity.y, c.collides);
        if (c.collides)
        {
            EXPECT_NEAR(Position(0).y, 0.05f, 1e-5f) << "mirrored about the crossing";
        }
    }
}

namespace
{
// Answers nothing; records the particle indices of each call's lanes below the end index.
class RecordingWorld : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // `particleCount` is the end of the queried run, the same index the empty lanes carry, so the
    // comparison below keeps only real particles.
    void CollideParticlesWithWorld(const float*, const PhysicsParticleBlock* blocks, uint32_t blockCount, int32_t particleCount,
        const PhysicsParticleCollisionParameters&, dynamic_array<PhysicsParticleCollisionEvent>&, dynamic_array<PhysicsParticleForce>&) override
    {
        std::vector<int32_t> lanes;
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                if (blocks[b].index[lane] < particleCount)
                    lanes.push_back(blocks[b].index[lane]);
            }
        }
        // Recorded even when no lane is real, so the number of calls can be checked as well.
        calls.push_back(lanes);
    }
    std::vector<std::vector<int32_t>> calls;
};

// Both ends are included: Range(0, 7) has eight values.
std::vector<int32_t> Range(int32_t from, int32_t to)
{
    std::vector<int32_t> values;
    for (int32_t i = from; i <= to; ++i)
        values.push_back(i);
    return values;
}
} // namespace

// Over 20 particles a budget of 8 covers 0 .. 7, then 8 .. 15, then the remaining four; the next
// start would be 24, past the end, so the fourth step begins again at 0.
TEST_F(CollisionStepTest, MediumQualityQueriesABudgetedWindowThatWrapsRoundTheParticles)
{
    RecordingWorld world;
    PhysicsQueryInterface& previous = GetPhysicsQueryInterface();
    SetPhysicsQueryInterface(&world);
    m_Module().type = 1;
    m_Module().quality = 1;
    // Has to come before the steps, as the test expects the cache to exist once this has run.
    m_Module().PreparePlanes(m_Context);
    ASSERT_NE(m_Module().GetCollisionCache(), nullptr);
    Fill(std::vector<ParticleSpec>(20, ParticleSpec{{0, 0, 0}, {0, -1, 0}}));
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        // Each step lowers the quota by what it used, so it is refilled as for a new frame.
        m_State.raycastQuota = 8;
        Step(0.02f);
    }
    // The double is a local of this test, so the global interface must not keep pointing to it
    // after the test ends.
    SetPhysicsQueryInterface(&previous);
    ASSERT_EQ(world.calls.size(), 4u);
    EXPECT_EQ(world.calls[0], Range(0, 7));
    EXPECT_EQ(world.calls[1], Range(8, 15));
    EXPECT_EQ(world.calls[2], Range(16, 19));
    EXPECT_EQ(world.calls[3], Range(0, 7));
    // The last window used all 8 of its budget.
    EXPECT_EQ(m_State.raycastQuota, 0u);

    // High quality queries every particle every step whatever the budget.
    world.calls.clear();
    SetPhysicsQueryInterface(&world);
    // Without a cache there is no window, so one call covers all 20 particles although the quota
    // is 8.
    m_Module().quality = 0;
    m_State.raycastQuota = 8;
    Step(0.02f);
    SetPhysicsQueryInterface(&previous);
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0], Range(0, 19));
}

// The window 0 .. 9 is clamped to the three particles, and only those are charged. The rest goes
// back in whole blocks: (7 + 3) / 4 * 4 = 8.
TEST_F(CollisionStepTest, TheBudgetLeftIsRoundedUpToAMultipleOfFour)
{
    RecordingWorld world;
    PhysicsQueryInterface& previous = GetPhysicsQueryInterface();
    SetPhysicsQueryInterface(&world);
    m_Module().type = 1;
    m_Module().quality = 1;
    m_Module().PreparePlanes(m_Context);
    Fill(std::vector<ParticleSpec>(3, ParticleSpec{{0, 0, 0}, {0, -1, 0}}));
    m_State.raycastQuota = 10;
    Step(0.02f);
    SetPhysicsQueryInterface(&previous);
    EXPECT_EQ(m_State.raycastQuota, 8u) << "10 - 3 = 7, rounded up";
}

// Entries are filed by voxel size and were gathered under one quality, so a change of either has
// to empty the cache, while preparing again with equal settings has to keep it.
TEST_F(CollisionStepTest, TheCacheEmptiesWhenItsSettingsChange)
{
    m_Module().type = 1;
    m_Module().quality = 1;
    m_Module().PreparePlanes(m_Context);
    // The module hands out its cache read-only, so the cast is needed to plant entries. The
    // reference is used throughout, which also requires the module to keep the same cache object.
    CollisionVoxelCache& cache = const_cast<CollisionVoxelCache&>(*m_Module().GetCollisionCache());
    const CollisionVoxelVector a{0, 0, 0};
    ASSERT_TRUE(cache.Insert(a, {1, 0, 0}, a, a, 1, 1, 0.5f));
    m_Module().PreparePlanes(m_Context);
    EXPECT_EQ(cache.GetEntryCount(), 1u) << "same settings: the entries are kept";
    m_Module().voxelSize = 0.25f;
    m_Module().PreparePlanes(m_Context);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    ASSERT_TRUE(cache.Insert(a, {1, 0, 0}, a, a, 1, 1, 0.25f));
    m_Module().quality = 2;
    m_Module().PreparePlanes(m_Context);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    ASSERT_TRUE(cache.Insert(a, {1, 0, 0}, a, a, 1, 1, 0.25f));
    m_Module().ClearCollisionCache();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

// The rotated and scaled columns are orthogonal, so normalising them gives back the plain rotation
// by 0.5 about z, and (0, 1, 0) turns into (-sin 0.5, cos 0.5, 0) whatever the scale.
TEST_F(CollisionStepTest, TheNormalRotationOrthonormalisesTheInverseTransform)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f), Vector3f(3, 0.5f, 2));
    const Matrix3x3f r = CollisionNormalRotation(m);
    const Vector3f n = r.MultiplyVector3(Vector3f(0, 1, 0));
    EXPECT_NEAR(Magnitude(n), 1.0f, 1e-6f);
    EXPECT_NEAR(n.x, -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(n.y, std::cos(0.5f), 1e-6f);
    // A scale of 0 along x makes the first column zero, which has to give the identity rather than
    // a division by zero.
    Matrix4x4f degenerate;
    degenerate.SetTRS(Vector3f(), Quaternionf(0, 0, 0, 1), Vector3f(0, 1, 1));
    const Vector3f kept = CollisionNormalRotation(degenerate).MultiplyVector3(Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(kept.z, 1.0f);
}

namespace
{
// FNV-1a: each byte is XORed in before the multiplication, so the order of the bytes counts.
// Passing an earlier result as `hash` chains several buffers into one value.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Hashes every byte of every block it is sent, empty lanes included, and answers a tilted hit at
// the start of each asked lane whose segment crosses y = 0, so that the answers' way back into
// the simulation space and the response run too.
class FingerprintWorld : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // Hashes whole blocks as raw bytes. The caller's block array starts uninitialised, so a byte
    // the builder left unwritten would show up as an unstable hash.
    void CollideParticlesWithWorld(const float* deltaTime4, const PhysicsParticleBlock* blocks, uint32_t blockCount, int32_t particleCount,
        const PhysicsParticleCollisionParameters&, dynamic_array<PhysicsParticleCollisionEvent>& events,
        dynamic_array<PhysicsParticleForce>&) override
    {
        hash = HashBytes(hash, deltaTime4, 4 * sizeof(float));
        hash = HashBytes(hash, blocks, blockCount * sizeof(PhysicsParticleBlock));
        hash = HashBytes(hash, &particleCount, sizeof(particleCount));
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            const PhysicsParticleBlock& block = blocks[b];
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                // Skips the empty lanes and every segment that does not go down through y = 0.
                if (block.index[lane] >= particleCount || !(block.startY[lane] > 0.0f && block.endY[lane] <= 0.0f))
                    continue;
                // Zeroed first, so that fields not set below, such as the normal's z, are defined.
                PhysicsParticleCollisionEvent event = {};
                event.particleIndex = block.index[lane];
                event.start[0] = block.startX[lane], event.start[1] = block.startY[lane], event.start[2] = block.startZ[lane];
                event.direction[0] = block.endX[lane] - block.startX[lane];
                event.direction[1] = block.endY[lane] - block.startY[lane];
                event.direction[2] = block.endZ[lane] - block.startZ[lane];
                // A unit normal tilted away from y, so that an error in the normal's rotation
                // changes the particles.
                event.normal[0] = 0.6f, event.normal[1] = 0.8f;
                // The height of a sphere's centre when it rests on y = 0, directly below or above
                // the segment's start.
                event.contact[0] = block.startX[lane], event.contact[1] = block.radius[lane], event.contact[2] = block.startZ[lane];
                event.colliderInstanceID = event.bodyOrColliderInstanceID = 7 + block.index[lane] % 3;
                events.push_back(event);
                ++answered;
            }
        }
    }
    // Lets the test notice a run without any hit, in which the response would not have been
    // checked.
    int64_t answered = 0;
    uint64_t hash = 14695981039346656037ull;
};
} // namespace

// The blocks the world step sends and what its answers do to the particles, bit for bit as the
// step computed them when this was written: a rewrite of the block building or of the answers'
// way back must give the same numbers in every lane, the empty ones included.
TEST_F(CollisionStepTest, TheWorldStepSendsAndAppliesTheSameNumbersAsBefore)
{
    struct Case
    {
        const char* name;
        bool local;
        int32_t quality;
        size_t first;
        uint64_t budget;
        uint64_t expected;
        bool slack;
    };
    // Cases that differ only in slack share one expected value, because the lane-by-lane path must
    // give the same bits as the four-wide one.
    const Case cases[] = {
        {"world space, every particle", false, 0, 0, 0, 11794586270338361177ull, true},
        // The last block cannot be read four lanes wide: the same numbers, no read past the storage.
        {"world space, a storage without slack", false, 0, 0, 0, 11794586270338361177ull, false},
        {"local space, a cached window, a storage without slack", true, 2, 0, 10, 16196415539107543723ull, false},
        {"world space, from a start inside a block", false, 0, 3, 0, 4968971055025547419ull, true},
        {"local space, every particle", true, 0, 0, 0, 11799550194075595709ull, true},
        {"world space, a cached window", false, 1, 0, 10, 804530880486361952ull, true},
        {"local space, a cached window", true, 2, 0, 10, 16196415539107543723ull, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh storage for each case: the capacity depends on `slack`, and the steps of the
        // case before have moved the particles.
        m_Particles->Release();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        FillSeeded(c.slack);
        ParticleSystemParticles& p = *m_Particles;
        ASSERT_EQ(p.GetCapacity() > p.GetParticleCount(), c.slack);
        ParticleSystemReadOnlyState settings;
        ParticleSystemState state;
        settings.moveWithTransform = kParticleSimulationWorld;
        if (c.local)
        {
            settings.moveWithTransform = kParticleSimulationLocal;
            state.localToWorld.SetTRS(Vector3f(0.5f, 0.25f, -1), AxisAngleToQuaternion(Vector3f(0.6f, 0, 0.8f), 0.4f), Vector3f(2, 0.5f, 1.5f));
            // The inverse is needed to bring the contacts and normals back into local space.
            state.localToWorld.Invert(state.worldToLocal);
        }
        // New modules too, so no case inherits the random state or the cache entries of another.
        auto modules = std::make_unique<ParticleSystemModules>();
        CollisionModule& collision = modules->collision;
        collision.SetEnabled(true);
        FingerprintWorld world;
        PhysicsQueryInterface& previous = GetPhysicsQueryInterface();
        SetPhysicsQueryInterface(&world);
        collision.type = 1;
        collision.quality = c.quality;
        collision.bounce.SetScalar(0.7f);
        collision.PreparePlanes(m_Context);
        // With a budget of 10 the three windows are 0 .. 9, 10 .. 19 and 20 .. 29, each with two
        // empty lanes in its third block.
        for (int32_t frame = 0; frame < 3; ++frame)
        {
            state.raycastQuota = c.budget;
            collision.Update(&m_Context, settings, state, p, c.first, 0.02f);
        }
        SetPhysicsQueryInterface(&previous);
        EXPECT_GT(world.answered, 0) << "the answers' way back is part of the check";
        // Carries on from the hash of the blocks, so one value covers both what was sent and what
        // the answers did.
        uint64_t hash = world.hash;
        // Only real particles are hashed, which keeps the result independent of the slack slots.
        for (const dynamic_array<float>* values : {&p.position.x, &p.position.y, &p.position.z, &p.velocity.x, &p.velocity.y, &p.velocity.z})
            hash = HashBytes(hash, values->data(), p.GetParticleCount() * sizeof(float));
        EXPECT_EQ(hash, c.expected) << std::hex << hash;
    }
}

namespace
{
// Hashes every byte of every trigger block it is sent, empty lanes included; a lane whose
// segment ends below y = 0 is inside.
class FingerprintTriggers : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const*, int32_t colliderCount) override
    {
        // Has to run before the results are written below, so the hash also covers the zeros the
        // builder put there.
        hash = HashBytes(hash, blocks, blockCount * sizeof(PhysicsParticleTriggerBlock));
        hash = HashBytes(hash, &colliderCount, sizeof(colliderCount));
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            // Empty lanes get an answer as well, the same as lane 0 whose segment they repeat; the
            // pass must not list them.
            for (int32_t lane = 0; lane < 4; ++lane)
                blocks[b].result[lane] = blocks[b].endY[lane] < 0.0f ? 1 : 0;
        }
    }
    uint64_t hash = 14695981039346656037ull;
};
} // namespace

// The trigger pass's blocks and what it makes of the answers (the four lists, the kills, the
// inside flags), bit for bit as the pass computed them when this was written, over frames in
// which particles enter and leave.
TEST_F(CollisionStepTest, TheTriggerPassSendsAndListsTheSameAsBefore)
{
    struct Case
    {
        const char* name;
        bool local;
        size_t first;
        // The action for each of the four states, either one of the two constants below or 0.
        int32_t inside, outside, enter, exit;
        uint64_t expected;
        bool slack;
    };
    constexpr int32_t kKill = TriggerModule::kActionKill;
    constexpr int32_t kList = TriggerModule::kActionCallback;
    const Case cases[] = {
        {"world space, every list", false, 0, kList, kList, kList, kList, 16999200835729065562ull, true},
        {"world space, every list, a storage without slack", false, 0, kList, kList, kList, kList, 16999200835729065562ull, false},
        {"local space, from a start inside a block", true, 3, kList, 0, kList, kList, 778969235958731957ull, true},
        {"world space, kills", false, 0, 0, kList, kKill, kKill, 4467628343116882022ull, true},
        {"local space, inside kills", true, 0, kKill, 0, 0, kList, 4169522147938833211ull, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FillSeeded(c.slack);
        ParticleSystemParticles& p = *m_Particles;
        ASSERT_EQ(p.GetCapacity() > p.GetParticleCount(), c.slack);
        ParticleSystemReadOnlyState settings;
        ParticleSystemState state;
        settings.moveWithTransform = kParticleSimulationWorld;
        if (c.local)
        {
            settings.moveWithTransform = kParticleSimulationLocal;
            state.localToWorld.SetTRS(Vector3f(0.5f, 0.25f, -1), AxisAngleToQuaternion(Vector3f(0.6f, 0, 0.8f), 0.4f), Vector3f(2, 0.5f, 1.5f));
        }
        auto modules = std::make_unique<ParticleSystemModules>();
        TriggerModule& trigger = modules->trigger;
        trigger.SetEnabled(true);
        trigger.inside = c.inside, trigger.outside = c.outside, trigger.enter = c.enter, trigger.exit = c.exit;
        trigger.radiusScale = 1.5f;
        ParticleSystemUpdateContext context;
        // A slot filled as the main thread would; the stand-in never looks at it.
        context.triggerColliders[0] = reinterpret_cast<Component*>(&context);
        context.triggerCollider3DCount = 1;
        FingerprintTriggers physics;
        PhysicsQueryInterface& previous = GetPhysicsQueryInterface();
        SetPhysicsQueryInterface(&physics);
        // Overwritten in every frame, but each value builds on the one before through
        // physics.hash, so the last one covers all four frames.
        uint64_t hash = 0;
        for (int32_t frame = 0; frame < 4; ++frame)
        {
            // Emptied for each frame, so that its hash holds only the entries of that frame.
            for (dynamic_array<uint32_t>& list : p.triggerParticleIndices)
                list.clear();
            trigger.Update(&context, settings, state, p, c.first, 0.02f);
            // Starts from the hash of the blocks just sent and adds the ages, in which kills show,
            // then the lists and the flags.
            hash = HashBytes(physics.hash, p.agePercent.data(), p.GetParticleCount() * sizeof(float));
            for (const dynamic_array<uint32_t>& list : p.triggerParticleIndices)
                hash = HashBytes(hash, list.data(), list.size() * sizeof(uint32_t));
            for (size_t i = 0; i < p.GetParticleCount(); ++i)
            {
                // The flag set can be shorter than the particle count; a particle without a bit
                // counts as outside.
                const bool in = p.triggerInsideFlags.GetBitCount() > i && p.triggerInsideFlags.Test(i);
                hash = HashBytes(hash, &in, 1);
                // Half of them move down through y = 0 and back, frame by frame.
                p.position.y[i] += (frame % 2 == 0 ? -0.4f : 0.4f) * float(i % 2);
            }
            // Feeds the frame's total back, so the blocks of the next frame are hashed on top of
            // it.
            physics.hash = hash;
        }
        SetPhysicsQueryInterface(&previous);
        EXPECT_EQ(hash, c.expected) << std::hex << hash;
        // The next case starts from empty storage.
        m_Particles->Release();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
}
