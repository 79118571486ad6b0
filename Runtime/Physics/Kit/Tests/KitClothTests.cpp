// Cloths of the kit on real Bullet: a hanging strip against its rest lengths, falls onto a sphere
// and a tapered capsule against the test's own distances, the layer's constraints and inertia,
// sleep, and the input the fabric and the cloth refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Kit/KitClothFabric.h"
#include "Runtime/Physics/Kit/KitController.h"
#include "Runtime/Physics/Kit/KitControllerManager.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// A grid of `columns` × `rows` particles `spacing` apart in the xz plane at height `y`, two
// triangles per cell; `fixedRow0` fixes the first row.
struct ClothGrid
{
    // The particle in column i of row j has index j * columns + i, which the tests rely on when
    // they pick one out: with 10 columns, row 39 starts at index 390.
    uint32_t columns, rows;
    std::vector<KitClothParticle> particles;
    std::vector<uint16_t> triangles;

    // Only corner.x and corner.z are used, since the height comes from `y`. A fixed particle is
    // one with inverse weight 0; the others get 1.
    ClothGrid(uint32_t c, uint32_t r, float spacing, float y, bool fixedRow0, Vector3f corner = Vector3f(0, 0, 0)) : columns(c), rows(r)
    {
        for (uint32_t j = 0; j < rows; ++j)
            for (uint32_t i = 0; i < columns; ++i)
                particles.push_back({Vector3f(corner.x + i * spacing, y, corner.z + j * spacing), fixedRow0 && j == 0 ? 0.0f : 1.0f});
        // Written as j + 1 < rows because rows - 1 would wrap to a huge unsigned number for a grid
        // without rows. A single row or column gives particles but no triangles.
        for (uint32_t j = 0; j + 1 < rows; ++j)
            for (uint32_t i = 0; i + 1 < columns; ++i)
            {
                // In a 2 × 2 grid a, b, d, e are 0, 1, 2, 3, so the triangles are 0-2-1 and 1-2-3.
                // They share the diagonal b-d and are wound the same way, facing up y. The indices
                // are 16-bit, which limits a grid to 65536 particles.
                const uint16_t a = uint16_t(j * columns + i), b = uint16_t(a + 1), d = uint16_t(a + columns), e = uint16_t(d + 1);
                for (uint16_t index : {a, d, b, b, d, e})
                    triangles.push_back(index);
            }
    }
    // The description borrows the memory of both vectors, so the grid must outlive its use and
    // must not grow in between. Changes to existing elements are seen through it, which the test
    // of refused input uses.
    KitClothMeshDesc Describe() const
    {
        KitClothMeshDesc desc;
        desc.particles = particles.data();
        desc.particleCount = uint32_t(particles.size());
        desc.stride = sizeof(KitClothParticle);
        desc.triangles = triangles.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        return desc;
    }
};

float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Signed distance from p to the hull of two spheres (a, ra) and (b, rb).
double TaperedCapsuleDistance(const Vector3f& p, const Vector3f& a, double ra, const Vector3f& b, double rb)
{
    // The reference works in double so that its own rounding stays far below the centimetre the
    // capsule test tolerates. The two centres must differ, because the axis is divided by its
    // length.
    const double ax[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double length = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    const double u[3] = {ax[0] / length, ax[1] / length, ax[2] / length};
    const double pa[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
    // This reduces the problem to the plane through the axis and p: x is how far p lies along the
    // axis from a, y how far it is from the axis. For a point on the axis rounding can make the
    // squared y slightly negative, hence the 0 before the root.
    const double x = pa[0] * u[0] + pa[1] * u[1] + pa[2] * u[2];
    const double y = std::sqrt(std::max(0.0, pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2] - x * x));
    // The lean of the hull's straight wall against the axis. The root needs |ra - rb| to be at
    // most the length, so neither sphere may swallow the other. Radii 0.3 and 0.1 at 0.8 apart
    // give a sine of 0.25 and a cosine of about 0.968; equal radii give 0 and 1, a plain capsule.
    const double sine = (ra - rb) / length, cosine = std::sqrt(1.0 - sine * sine);
    // Where p falls along the slanted wall, which touches sphere a at 0 and sphere b at length *
    // cosine. Outside that span the nearest surface is the round end of one sphere, so the plain
    // distance to its centre less its radius is right there.
    const double along = x * cosine - y * sine;
    if (along < 0.0)
        return std::sqrt(x * x + y * y) - ra;
    if (along > length * cosine)
        return std::sqrt((x - length) * (x - length) + y * y) - rb;
    // Distance to the wall along its normal (sine, cosine). With the radii above and p at x = 0.4,
    // y = 0.3, along is about 0.31 out of 0.77, so the wall is nearest and the result is 0.1 +
    // 0.29 - 0.3 = 0.09.
    return x * sine + y * cosine - ra;
}

class KitClothTest : public KitTestWorld
{
protected:
    // The cloths go before the base takes down its own objects.
    void TearDown() override
    {
        for (KitCloth* cloth : m_Cloths)
            cloth->Release();
        KitTestWorld::TearDown();
    }

    // Cooks a fabric from the grid and creates a cloth with the grid's particles as its start. A
    // failure is recorded here but only ends the helper, so each caller still has to assert that
    // the result is not null.
    KitCloth* Make(const ClothGrid& grid, const KitTransform& pose = KitTransform())
    {
        KitClothFabric* fabric = KitClothFabric::Cook(grid.Describe());
        EXPECT_NE(fabric, nullptr);
        if (fabric == nullptr)
            return nullptr;
        KitCloth* cloth = KitCloth::Create(pose, *fabric, grid.particles.data());
        // The cloth keeps the fabric in use after this release, as GetFabric shows in the tests;
        // this only gives up the reference that Cook returned.
        fabric->Release();
        EXPECT_NE(cloth, nullptr);
        if (cloth != nullptr)
            m_Cloths.push_back(cloth);
        return cloth;
    }

    // Holds the reference to each cloth that Make returned. A test that released one itself would
    // leave a dangling pointer here for TearDown.
    std::vector<KitCloth*> m_Cloths;
};

TEST_F(KitClothTest, AHangingStripKeepsItsEdgesAndHangsItsLengthBelowTheFixedRow)
{
    constexpr float kSpacing = 0.05f;
    // The strip starts flat at height 0, 10 particles wide and 39 gaps long, held by its first
    // row. The 200 steps of 0.02 give it 4 seconds to swing down and settle.
    const ClothGrid grid(10, 40, kSpacing, 0.0f, true);
    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    cloth->SetStretchStiffness(kKitClothVertical, 1.0f);
    cloth->SetStretchStiffness(kKitClothHorizontal, 1.0f);
    cloth->SetDamping(0.1f);
    for (int frame = 0; frame < 200; ++frame)
        cloth->Simulate(0.02f);

    const KitClothParticle* particles = cloth->GetParticles();
    const KitClothFabric& fabric = cloth->GetFabric();
    for (uint32_t e = 0; e < fabric.GetNbEdges(); ++e)
    {
        // Edges are stored as pairs of particle indices. The rest length comes from the grid's own
        // start positions and not from the fabric, so a wrong rest length in the fabric would show
        // up as well.
        const uint32_t a = fabric.GetEdges()[e * 2], b = fabric.GetEdges()[e * 2 + 1];
        const float rest = Distance(grid.particles[a].position, grid.particles[b].position);
        const float now = Distance(particles[a].position, particles[b].position);
        ASSERT_NEAR(now / rest, 1.0f, 0.05f) << "edge " << a << "-" << b;
    }
    float lowest = 0.0f;
    // Row 0 is compared exactly, since particles with inverse weight 0 must not move at all, not
    // even by rounding.
    for (uint32_t i = 0; i < grid.columns; ++i)
    {
        EXPECT_EQ(particles[i].position.y, 0.0f) << "the fixed row stays";
        EXPECT_LT(particles[39 * grid.columns + i].position.y, -1.0f) << "the bottom row hangs below its start";
    }
    for (uint32_t i = 0; i < grid.particles.size(); ++i)
        lowest = std::min(lowest, particles[i].position.y);
    // 40 rows have 39 gaps, so the strip is 39 × 0.05 = 1.95 long. The lowest particle must end
    // between about 1.85 and 2.05 below the fixed row, which rules out both a stretched strip and
    // a bunched one.
    const float stripLength = 39 * kSpacing;
    EXPECT_NEAR(-lowest, stripLength, 0.05f * stripLength);
}

TEST_F(KitClothTest, AFallingClothStaysOutsideACollisionSphere)
{
    // A square 20 × 0.06 = 1.2 wide, centred over the origin and free on all sides. Its corners
    // are about 0.85 from the vertical axis, well beyond the sphere's radius of 0.5, so they can
    // hang past it.
    const ClothGrid grid(21, 21, 0.06f, 0.8f, false, Vector3f(-0.6f, 0, -0.6f));
    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    const KitClothSphere sphere{Vector3f(0.0f, 0.0f, 0.0f), 0.5f};
    ASSERT_TRUE(cloth->SetCollisionSpheres(&sphere, 1));
    cloth->SetDamping(0.05f);
    // The minimum is taken over every particle after each step and not just at the end, so a
    // particle that sinks in and is pushed out some frames later still counts.
    float closest = 1e9f;
    for (int frame = 0; frame < 150; ++frame)
    {
        cloth->Simulate(0.02f);
        for (uint32_t i = 0; i < grid.particles.size(); ++i)
            closest = std::min(closest, Distance(cloth->GetParticles()[i].position, sphere.position));
    }
    // The lower bound alone would also hold for a cloth that never reached the sphere. The upper
    // bound shows that there was contact to test.
    EXPECT_GE(closest, 0.5f - 0.01f);
    EXPECT_LT(closest, 0.55f) << "the cloth lies on the sphere";
    EXPECT_LT(cloth->GetParticles()[0].position.y, 0.0f) << "the corners drape down past the sphere's middle";
}

TEST_F(KitClothTest, ACapsuleOfTwoRadiiPushesParticlesOutOfItsTaperedHull)
{
    const ClothGrid grid(25, 13, 0.06f, 0.6f, false, Vector3f(-0.72f, 0, -0.36f));
    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    // The radii and distance give a clear taper. The capsule below names its ends by index into
    // this array, so the spheres have to be set first.
    const KitClothSphere spheres[2] = {{Vector3f(-0.4f, 0.0f, 0.0f), 0.3f}, {Vector3f(0.4f, 0.0f, 0.0f), 0.1f}};
    ASSERT_TRUE(cloth->SetCollisionSpheres(spheres, 2));
    const uint32_t pair[2] = {0, 1};
    ASSERT_TRUE(cloth->SetCollisionCapsules(pair, 1));
    cloth->SetDamping(0.05f);
    double deepest = 1e9;
    // Stays true once a particle has rested on the wall. At x = 0 the hull's top is about 0.21
    // above the axis and about 0.45 from both centres, far outside the radii 0.3 and 0.1, so a
    // particle held there can only be held by the capsule and not by one of its spheres.
    bool touchedTheTaper = false;
    for (int frame = 0; frame < 120; ++frame)
    {
        cloth->Simulate(0.02f);
        for (uint32_t i = 0; i < grid.particles.size(); ++i)
        {
            const Vector3f& p = cloth->GetParticles()[i].position;
            const double d = TaperedCapsuleDistance(p, spheres[0].position, 0.3, spheres[1].position, 0.1);
            // The distance is signed, so the smallest value is the deepest penetration, and a
            // cloth that stays outside keeps it near or above 0.
            deepest = std::min(deepest, d);
            // Over the middle the hull is above both spheres' own reach.
            touchedTheTaper |= std::fabs(p.x) < 0.05f && d < 0.02 && Distance(p, spheres[0].position) > 0.32f &&
                               Distance(p, spheres[1].position) > 0.12f;
        }
    }
    EXPECT_GE(deepest, -0.01);
    EXPECT_TRUE(touchedTheTaper) << "the particles over the middle rest on the hull, not on the spheres";
}

TEST_F(KitClothTest, MotionAndSeparationConstraintsAndTethersClampThePositions)
{
    const ClothGrid grid(3, 3, 0.1f, 0.0f, false);
    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    std::vector<KitClothConstraint> motion(9);
    // One grid covers three cases: radius 0 pins the middle particle 4 to its start, the negative
    // radius exempts particle 0, and the others may stray 0.05. The 0.6 seconds of falling are
    // enough to push against each limit.
    for (uint32_t i = 0; i < 9; ++i)
        motion[i] = {grid.particles[i].position, i == 4 ? 0.0f : (i == 0 ? -1.0f : 0.05f)};
    cloth->SetMotionConstraints(motion.data());
    ASSERT_TRUE(cloth->HasMotionConstraints());
    for (int frame = 0; frame < 30; ++frame)
        cloth->Simulate(0.02f);
    // Starts at 1 because particle 0 is the exempt one and is checked on its own below.
    for (uint32_t i = 1; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LE(Distance(cloth->GetParticles()[i].position, grid.particles[i].position), motion[i].radius + 1e-5f);
    }
    EXPECT_GT(Distance(cloth->GetParticles()[0].position, grid.particles[0].position), 0.1f) << "a negative radius leaves it free";

    // A separation sphere just below the middle particle's start pushes it above.
    std::vector<KitClothConstraint> separation(9, KitClothConstraint{Vector3f(0, 0, 0), -1.0f});
    // Particle 4 starts at (0.1, 0, 0.1), 0.3 above this centre and so 0.05 inside the radius of
    // 0.35. The way out is upwards. The other entries have a negative radius and so do not act.
    separation[4] = {Vector3f(0.1f, -0.3f, 0.1f), 0.35f};
    // The radius of 0 would hold the particle at its start, inside the separation sphere, and the
    // two constraints could not both be met. A radius of 1 leaves room to move out.
    motion[4].radius = 1.0f;
    cloth->SetMotionConstraints(motion.data());
    cloth->SetSeparationConstraints(separation.data());
    cloth->Simulate(0.02f);
    EXPECT_GE(Distance(cloth->GetParticles()[4].position, separation[4].position), 0.35f - 1e-5f);
    // A null array takes a constraint set off again, as the two checks below confirm.
    cloth->SetMotionConstraints(nullptr);
    cloth->SetSeparationConstraints(nullptr);
    EXPECT_FALSE(cloth->HasMotionConstraints());
    EXPECT_FALSE(cloth->HasSeparationConstraints());

    // A strip with one fixed corner and no links to speak of: tethers hold each particle within
    // its rest distance of the corner, stiffness 0 lets it go.
    for (float stiffness : {1.0f, 0.0f})
    {
        SCOPED_TRACE(stiffness);
        ClothGrid strip(2, 2, 0.1f, 0.0f, false);
        strip.particles[0].inverseWeight = 0.0f;
        KitCloth* tethered = Make(strip);
        ASSERT_NE(tethered, nullptr);
        EXPECT_TRUE(tethered->GetFabric().HasTethers());
        tethered->SetStretchStiffness(kKitClothVertical, 0.0f);
        tethered->SetStretchStiffness(kKitClothBending, 0.0f);
        tethered->SetTetherConfig(stiffness, 1.0f);
        for (int frame = 0; frame < 20; ++frame)
            tethered->Simulate(0.02f);
        // Particle 3 is diagonally opposite the fixed corner, at a rest distance of about 0.141.
        // Free fall at 9.81 m/s² for the 0.4 seconds simulated covers about 0.78, hence the limit
        // of 0.5 for the loose case.
        const float far = Distance(tethered->GetParticles()[3].position, strip.particles[0].position);
        if (stiffness > 0.0f)
            EXPECT_LE(far, Distance(strip.particles[3].position, strip.particles[0].position) + 1e-5f);
        else
            EXPECT_GT(far, 0.5f);
    }
}

TEST_F(KitClothTest, TheFramesAccelerationReachesTheParticlesByTheInertiaScale)
{
    for (float scale : {0.0f, 1.0f})
    {
        SCOPED_TRACE(scale);
        const ClothGrid grid(2, 2, 0.1f, 0.0f, false);
        KitCloth* cloth = Make(grid);
        ASSERT_NE(cloth, nullptr);
        // Without gravity the only thing that can shift the particles is the motion of the frame.
        cloth->SetUseGravity(false);
        cloth->SetLinearInertiaScale(scale);
        // The frame speeds up along x by 2 m/s² from rest.
        const float dt = 0.02f;
        KitTransform pose;
        for (int frame = 1; frame <= 25; ++frame)
        {
            const float t = frame * dt;
            // The position t² has the constant acceleration 2. Frames count from 1 because each
            // target is the pose at the end of its step, so it must be set before Simulate. After
            // 25 steps t is 0.5 and the frame is at x = 0.25.
            pose.p = Vector3f(t * t, 0.0f, 0.0f);
            cloth->SetTargetPose(pose);
            cloth->Simulate(dt);
        }
        // Particle positions are relative to the cloth's frame. With scale 0 they ride along and
        // the shift is 0; with scale 1 they stay behind in the world while the frame moves 0.25,
        // so the shift is -0.25.
        const float shift = cloth->GetParticles()[0].position.x - grid.particles[0].position.x;
        if (scale == 0.0f)
            EXPECT_NEAR(shift, 0.0f, 1e-6f) << "the particles move with the frame";
        else
            EXPECT_NEAR(shift, -0.25f, 0.03f) << "the particles lag by half a t² (0.5 × 2 × 0.5²)";
        EXPECT_EQ(cloth->GetGlobalPose().p.x, pose.p.x);
    }
}

TEST_F(KitClothTest, AStillClothSleepsAndWakesUp)
{
    const ClothGrid grid(3, 3, 0.1f, 0.0f, false);
    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    cloth->SetUseGravity(false);
    cloth->SetSleepLinearVelocity(0.1f);
    // Runs one step fewer than the cloth needs to fall asleep, so the two checks around the next
    // step pin down the exact count.
    for (uint32_t step = 1; step < kKitClothSleepSteps; ++step)
        cloth->Simulate(0.02f);
    EXPECT_FALSE(cloth->IsSleeping());
    cloth->Simulate(0.02f);
    EXPECT_TRUE(cloth->IsSleeping());
    // Turning gravity on does not wake the cloth. That makes the next step a real test of sleep,
    // because an awake cloth would begin to fall in it.
    cloth->SetUseGravity(true);
    const float before = cloth->GetParticles()[4].position.y;
    cloth->Simulate(0.02f);
    EXPECT_EQ(cloth->GetParticles()[4].position.y, before) << "asleep, nothing moves";
    cloth->WakeUp();
    cloth->Simulate(0.02f);
    EXPECT_LT(cloth->GetParticles()[4].position.y, before);
    EXPECT_FALSE(cloth->IsSleeping());
}

TEST_F(KitClothTest, TwoClothsFromTheSameInputGiveTheSameBytes)
{
    const ClothGrid grid(8, 8, 0.05f, 0.0f, true);
    KitCloth* a = Make(grid);
    KitCloth* b = Make(grid);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const KitClothSphere sphere{Vector3f(0.2f, -0.3f, 0.2f), 0.2f};
    for (KitCloth* cloth : {a, b})
        cloth->SetCollisionSpheres(&sphere, 1);
    for (int frame = 0; frame < 40; ++frame)
    {
        // The two are stepped in turn, so state leaking from one cloth's step into the other's
        // would show as a difference. The comparison is of bytes, with no tolerance.
        a->Simulate(0.02f);
        b->Simulate(0.02f);
    }
    EXPECT_EQ(std::memcmp(a->GetParticles(), b->GetParticles(), sizeof(KitClothParticle) * grid.particles.size()), 0);
}

TEST_F(KitClothTest, BadFabricsCollidersAndParticlesAreRefused)
{
    ClothGrid grid(2, 2, 0.1f, 0.0f, false);
    struct Case
    {
        const char* name;
        // Takes both the description and the grid because some faults lie in the description's own
        // fields and others in the arrays it points to. The lambdas capture nothing, so they
        // convert to plain function pointers.
        void (*spoil)(KitClothMeshDesc&, ClothGrid&);
    };
    const Case cases[] = {
        {"no particles", [](KitClothMeshDesc& d, ClothGrid&) { d.particleCount = 0; }},
        {"a stride below a particle", [](KitClothMeshDesc& d, ClothGrid&) { d.stride = 8; }},
        {"a triangle past the particles", [](KitClothMeshDesc&, ClothGrid& g) { g.triangles[4] = 4; }},
        {"a position that is not finite", [](KitClothMeshDesc&, ClothGrid& g) { g.particles[1].position.y = NAN; }},
        {"a negative inverse mass", [](KitClothMeshDesc&, ClothGrid& g) { g.particles[2].inverseWeight = -1.0f; }},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Each case spoils its own copy, so faults do not add up. The description must be made
        // from that copy, or changes to its particles and triangles would not reach Cook.
        ClothGrid spoilt = grid;
        KitClothMeshDesc desc = spoilt.Describe();
        row.spoil(desc, spoilt);
        m_Errors.messages.clear();
        EXPECT_EQ(KitClothFabric::Cook(desc), nullptr);
        // Exactly one message: a refusal must be reported, and reported once.
        EXPECT_EQ(m_Errors.messages.size(), 1u);
    }

    KitCloth* cloth = Make(grid);
    ASSERT_NE(cloth, nullptr);
    std::vector<KitClothSphere> many(33, KitClothSphere{Vector3f(0, 0, 0), 0.1f});
    m_Errors.messages.clear();
    EXPECT_FALSE(cloth->SetCollisionSpheres(many.data(), 33));
    const KitClothSphere negative{Vector3f(0, 0, 0), -0.1f};
    EXPECT_FALSE(cloth->SetCollisionSpheres(&negative, 1));
    ASSERT_TRUE(cloth->SetCollisionSpheres(many.data(), 2));
    const uint32_t past[2] = {0, 2};
    EXPECT_FALSE(cloth->SetCollisionCapsules(past, 1));
    // One message for each of the three refusals: too many spheres, a negative radius, and a
    // capsule naming sphere 2 when only 0 and 1 are set. The accepted call in between adds none.
    EXPECT_EQ(m_Errors.messages.size(), 3u);
    // Setting the capsule list twice keeps one capsule, not two.
    const uint32_t pair[2] = {0, 1};
    ASSERT_TRUE(cloth->SetCollisionCapsules(pair, 1));
    ASSERT_TRUE(cloth->SetCollisionCapsules(pair, 1));
    EXPECT_EQ(cloth->GetNbCollisionCapsules(), 1u);
    // Fewer spheres take the capsules that named the dropped ones with them.
    ASSERT_TRUE(cloth->SetCollisionSpheres(many.data(), 1));
    EXPECT_EQ(cloth->GetNbCollisionCapsules(), 0u);

    // Particles that are not finite never reach Bullet: the particle keeps its place.
    std::vector<KitClothParticle> moved = grid.particles;
    moved[1].position.x = INFINITY;
    // A valid move beside the bad one shows that the refusal is per particle and does not drop the
    // whole array.
    moved[2].position.x = 5.0f;
    cloth->SetParticles(moved.data(), moved.data());
    EXPECT_EQ(cloth->GetParticles()[1].position.x, grid.particles[1].position.x);
    EXPECT_EQ(cloth->GetParticles()[2].position.x, 5.0f);
    cloth->Simulate(0.02f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(cloth->GetParticles()[i].position.x));
    // A frequency from a file as large as a float goes: the step still ends (at its most
    // iterations) and the cloth stays finite.
    for (float frequency : {1e9f, 3.4e38f, INFINITY, NAN})
    {
        cloth->SetSolverFrequency(frequency);
        cloth->Simulate(0.02f);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(cloth->GetParticles()[i].position.y)) << frequency;
    }

    std::vector<KitClothParticle> bad = grid.particles;
    bad[3].inverseWeight = NAN;
    // The fabric is cooked from the good grid, so the refusal below can only come from Create
    // checking the particles it is given. Make is not used here, so this test releases the fabric
    // itself.
    KitClothFabric* fabric = KitClothFabric::Cook(grid.Describe());
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(KitCloth::Create(KitTransform(), *fabric, bad.data()), nullptr);
    fabric->Release();
}
} // namespace

namespace
{
// Waits for `work` on its own thread; a wait that never ends would be a lock shared with the
// holder, so after a minute the holder lets go (`release`) and the test fails instead of hanging.
template <class Work>
bool FinishesWhileHeld(Work work, const std::function<void()>& release)
{
    // The async policy forces a new thread. A deferred task would not start during wait_for and
    // would then run on this thread, which may be the one holding the lock.
    std::future<void> done = std::async(std::launch::async, work);
    const bool finished = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished)
        release();
    // The work refers to the caller's locals, so it must have ended before this returns, also
    // after a timeout.
    done.wait();
    return finished;
}
} // namespace

// A cloth's step holds the cloth lock for its whole length; the rigid scene's queries, controller
// moves and steps take the kit lock alone, so none of them waits for a cloth, and a cloth steps
// while a query holds the kit lock. A suite of its own, so that the race detector runs it.
using KitClothLockConcurrency = KitClothTest;
TEST_F(KitClothLockConcurrency, TheRigidSceneNeverWaitsForAClothsStepNorAClothForTheRigidScene)
{
    KitScene* scene = MakeScene(KitTestSceneDesc());
    ASSERT_NE(scene, nullptr);
    KitRigidStatic* floor = m_Physics->CreateRigidStatic(KitTestPose(0.0f, -0.5f, 0.0f));
    // The box is centred at -0.5 with half height 0.5, so its top is at y = 0 and a ray from
    // height 5 hits it at distance 5.
    floor->AttachShape(*m_Physics->CreateShape(KitGeometry::Box(Vector3f(10.0f, 0.5f, 10.0f)), *m_Material, kKitShapeSimulation | kKitShapeSceneQuery));
    scene->AddActor(*floor);
    m_Actors.push_back(floor);
    KitControllerManager* controllers = KitControllerManager::Create(scene);
    ASSERT_NE(controllers, nullptr);
    KitCapsuleControllerDesc desc;
    desc.position[1] = 1.5;
    desc.radius = 0.5f;
    desc.height = 1.0f;
    desc.stepOffset = 0.3f;
    desc.contactOffset = 0.08f;
    desc.material = m_Material;
    KitController* controller = controllers->CreateController(desc);
    ASSERT_NE(controller, nullptr);
    KitCloth* cloth = Make(ClothGrid(6, 6, 0.1f, 0.0f, true));
    ASSERT_NE(cloth, nullptr);

    {
        SCOPED_TRACE("a cloth's step under way");
        std::promise<void> letGo;
        std::promise<void> holding;
        // The thread stands in for a long cloth step. It waits on a promise because the lock must
        // be given up by the thread that took it, and it signals `holding` so that the work starts
        // only once the lock is taken.
        std::thread step([&] {
            MutexAutoLock lock(KitClothLock());
            holding.set_value();
            letGo.get_future().wait();
        });
        holding.get_future().wait();
        // Setting a promise twice throws, and release may run on a timeout and again below. Both
        // calls come from this thread, so a plain bool is enough.
        bool released = false;
        const auto release = [&] {
            if (!released)
                letGo.set_value();
            released = true;
        };
        const bool finished = FinishesWhileHeld(
            [&] {
                // The ray at x = -3 and the sweep at x = 3 keep clear of the controller, which
                // stands at x = 0 with radius 0.5, so both meet the floor.
                KitTestClosestHit hits;
                EXPECT_TRUE(KitSceneRaycast(*scene, Vector3f(-3.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f, hits, kKitHitDistance,
                    KitQueryFilterData(), nullptr));
                EXPECT_NEAR(hits.block.distance, 5.0f, 1e-5f);
                KitTestClosestHit swept;
                EXPECT_TRUE(KitSceneSweep(*scene, KitGeometry::Sphere(0.25f), KitTestPose(3.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f,
                    swept, kKitHitDistance, KitQueryFilterData(), nullptr));
                controller->Move(Vector3f(0.1f, -0.2f, 0.0f), 0.0f, 0.02f, KitControllerFilters());
                EXPECT_TRUE(scene->Simulate(0.02f));
                EXPECT_TRUE(scene->FetchResults(true));
            },
            release);
        // Has to come before join, since the thread ends only after the promise is set.
        release();
        step.join();
        EXPECT_TRUE(finished);
    }
    {
        SCOPED_TRACE("a query holding the kit lock");
        KitLock().Lock();
        bool unlocked = false;
        // On a timeout FinishesWhileHeld calls this on the calling thread, which is the one that
        // took the kit lock.
        const auto unlock = [&] {
            if (!unlocked)
                KitLock().Unlock();
            unlocked = true;
        };
        // A copy and not a reference, so that the step cannot change it. Particle 30 is the first
        // of the last of six rows, free to fall, and its lower position afterwards proves that the
        // step did its work.
        const Vector3f before = cloth->GetParticles()[30].position;
        const bool finished = FinishesWhileHeld([&] { cloth->Simulate(0.02f); }, unlock);
        unlock();
        EXPECT_TRUE(finished);
        EXPECT_LT(cloth->GetParticles()[30].position.y, before.y);
    }
    controller->Release();
    controllers->Release();
}
