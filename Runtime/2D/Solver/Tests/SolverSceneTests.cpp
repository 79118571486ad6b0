// Scenes stepped by the engine's solver and, in the same test, by the independent peer through
// its adapter (PeerWorld.h), both built from one scene file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"
#include "Runtime/2D/Solver/TestSupport/TestBodyOwner.h"
#include "Tests/TestPaths.h"

namespace solver2d
{
namespace
{
using SolverSceneTests = SolverTest;

constexpr float kStep = 0.02f;

Scene LoadScene(const char* name)
{
    std::ifstream file(TestSourcePath(std::string("Runtime/2D/Solver/Tests/Scenes/") + name));
    std::stringstream text;
    text << file.rdbuf();
    Scene scene;
    std::string error;
    EXPECT_TRUE(ParseScene(text.str(), &scene, &error)) << name << ": " << error;
    return scene;
}

struct PeerScene
{
    explicit PeerScene(const Scene& scene) : world(scene.gravityX, scene.gravityY)
    {
        world.SetContinuous(false);
        BuildPeerScene(scene, &world);
    }
    float Y(int32_t body) const
    {
        float x, y, angle;
        world.GetPose(body, &x, &y, &angle);
        return y;
    }
    solverpeer::PeerWorld world;
};

bool AllAsleep(const SolverSceneWorld& solver)
{
    for (const b2Body* body : solver.bodies)
    {
        if (body->m_Type == kDynamicBody && body->IsAwake())
            return false;
    }
    return true;
}

bool AllAsleep(const solverpeer::PeerWorld& peer, int32_t first)
{
    for (int32_t i = first; i < peer.GetBodyCount(); ++i)
    {
        if (peer.IsAwake(i))
            return false;
    }
    return true;
}

// Counts the generating statements read as floats: one past int32_t's range was converted
// unchecked (a pyramid of 3e9 rows read as no rows at all), and a large one generated bodies
// until memory ran out.
TEST(SolverSceneParse, GeneratedBodyCountsOutsideTheirRangeAreRefused)
{
    struct Case
    {
        const char* text;
        bool accepted;
        size_t bodies;
    };
    const Case cases[] = {
        {"pyramid 3 0.5 0 0", true, 6},
        {"pyramid 0 0.5 0 0", true, 0},
        {"pyramid 3e9 0.5 0 0", false, 0},
        {"pyramid 1e6 0.5 0 0", false, 0},
        {"pyramid -1 0.5 0 0", false, 0},
        {"circles 5 2 0.25 0 0 1", true, 5},
        {"circles 3e9 2 0.25 0 0 1", false, 0},
        {"circles 1e7 2 0.25 0 0 1", false, 0},
        {"circles 5 3e9 0.25 0 0 1", false, 0},
        {"circles 5 0 0.25 0 0 1", false, 0},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        std::string error;
        EXPECT_EQ(ParseScene(c.text, &scene, &error), c.accepted) << c.text << ": " << error;
        if (c.accepted)
            EXPECT_EQ(scene.bodies.size(), c.bodies) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
}

// A joint names bodies by their place in the scene; one naming a body not yet listed, or the same
// body twice, would index past the body list or join a body to itself.
TEST(SolverSceneParse, JointsAndBodyFlagsAreCheckedWhenRead)
{
    struct Case
    {
        const char* text;
        bool accepted;
        size_t joints;
    };
    const Case cases[] = {
        {"body static 0 0\nbody dynamic 1 0\njoint revolute 0 1 0 0", true, 1},
        {"body static 0 0\nbody dynamic 1 0\njoint wheel 0 1 0 0 0 1\njoint prismatic 1 0 0 0 1 0", true, 2},
        {"body static 0 0\nbody dynamic 1 0\njoint weld 0 2 0 0", false, 0},
        {"body static 0 0\njoint weld 0 0 0 0", false, 0},
        {"body static 0 0\nbody dynamic 1 0\njoint weld -1 1 0 0", false, 0},
        {"body static 0 0\nbody dynamic 1 0\njoint wheel 0 1 0 0", false, 0},
        {"body static 0 0\nbody dynamic 1 0\njoint gear 0 1 0 0", false, 0},
        {"body dynamic 0 0 0 awake bullet", true, 0},
        {"body dynamic 0 0 0 sleepy", false, 0},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        std::string error;
        EXPECT_EQ(ParseScene(c.text, &scene, &error), c.accepted) << c.text << ": " << error;
        if (c.accepted)
            EXPECT_EQ(scene.joints.size(), c.joints) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
    Scene scene;
    std::string error;
    ASSERT_TRUE(ParseScene("body dynamic 0 0 0 awake bullet", &scene, &error));
    EXPECT_FALSE(scene.bodies[0].allowSleep);
    EXPECT_TRUE(scene.bodies[0].bullet);
}

TEST_F(SolverSceneTests, ThePeerAdapterWindsChainsSoACircleRestsOnThem)
{
    PeerScene peer(LoadScene("CircleOnChain.scene"));
    for (int32_t i = 0; i < 200; ++i)
        peer.world.Step(kStep, 8, 3);
    EXPECT_GT(peer.Y(1), 0.4f);
}

TEST_F(SolverSceneTests, ADroppedBoxFallsRestsAndSleepsAsThePeerDoes)
{
    Scene scene = LoadScene("BoxDrop.scene");
    SolverSceneWorld solver(scene);
    PeerScene peer(scene);
    b2Body* box = solver.bodies[1];

    int32_t n = 1;
    bool inContact = false;
    for (; n < 100 && !inContact; ++n)
    {
        solver.Step(kStep, 8, 3);
        peer.world.Step(kStep, 8, 3);
        float expected = 5.0f - 0.001962f * static_cast<float>(n) * static_cast<float>(n + 1);
        inContact = box->m_ContactList != nullptr && box->m_ContactList->contact->IsTouching();
        if (inContact)
            break;
        // Float rounding of the 5 - ... sums only.
        ASSERT_NEAR(box->m_Pose.position.y, expected, 2e-5f) << "step " << n;
        ASSERT_NEAR(peer.Y(1), expected, 2e-5f) << "step " << n;
    }
    ASSERT_TRUE(inContact);

    int32_t solverSleep = -1, peerSleep = -1;
    for (int32_t step = n; step < 600 && (solverSleep < 0 || peerSleep < 0); ++step)
    {
        solver.Step(kStep, 8, 3);
        peer.world.Step(kStep, 8, 3);
        if (solverSleep < 0 && !box->IsAwake())
            solverSleep = step;
        if (peerSleep < 0 && !peer.world.IsAwake(1))
            peerSleep = step;
    }
    ASSERT_GE(solverSleep, 0);
    ASSERT_GE(peerSleep, 0);
    EXPECT_LE(std::abs(solverSleep - peerSleep), 5);
    EXPECT_NEAR(box->m_Pose.position.y, 1.015f, 0.002f);
    EXPECT_NEAR(peer.Y(1), 1.015f, 0.002f);
}

TEST_F(SolverSceneTests, ACircleRestsOnAChainAsOnThePeers)
{
    Scene scene = LoadScene("CircleOnChain.scene");
    SolverSceneWorld solver(scene);
    PeerScene peer(scene);
    for (int32_t i = 0; i < 300; ++i)
    {
        solver.Step(kStep, 8, 3);
        peer.world.Step(kStep, 8, 3);
    }
    // Its radius plus the chain's skin, less the slop the position solver leaves.
    EXPECT_NEAR(solver.bodies[1]->m_Pose.position.y, 0.505f, 0.002f);
    EXPECT_NEAR(peer.Y(1), 0.505f, 0.002f);
}

// Every dynamic body's pose in the solver and in the peer after every step, to 1e-3: friction in
// motion (a slide against the friction bound, a corner held while the box pivots onto its face)
// depends on the tangent mass and the bound alike.
TEST_F(SolverSceneTests, FrictionInMotionFollowsThePeer)
{
    struct Case
    {
        const char* scene;
        int32_t steps;
    };
    for (const Case& c : {Case{"SlopeSlide.scene", 100}, Case{"CornerDrop.scene", 150}})
    {
        SCOPED_TRACE(c.scene);
        const Scene scene = LoadScene(c.scene);
        SolverSceneWorld solver(scene);
        PeerScene peer(scene);
        for (int32_t step = 1; step <= c.steps; ++step)
        {
            solver.Step(kStep, 8, 3);
            peer.world.Step(kStep, 8, 3);
            float x, y, angle;
            peer.world.GetPose(1, &x, &y, &angle);
            const b2Body& body = *solver.bodies[1];
            ASSERT_NEAR(body.m_Pose.position.x, x, 1e-3f) << "step " << step;
            ASSERT_NEAR(body.m_Pose.position.y, y, 1e-3f) << "step " << step;
            ASSERT_NEAR(body.GetAngle(), angle, 1e-3f) << "step " << step;
        }
    }
}

// Two bullets struck within the first step, each in an impact sub-step of its own, against their
// formulas (the peer resolves a bullet's impact in the next step, not within the step): the box
// lands flat and slides, its sideways speed cut by the friction bound, 0.05 of the 150.2 m/s the
// impact stopped, then by 0.05 g a second; the circle rolls off at two thirds of its sideways
// speed, the friction below its bound.
TEST_F(SolverSceneTests, BulletsStruckInSubStepsOfOneStepSlideAndRollAsFrictionAllows)
{
    const Scene scene = LoadScene("BulletImpacts.scene");
    SolverSceneWorld solver(scene);
    solver.Step(kStep, 8, 3);
    int32_t impacts = 0;
    for (const b2PairContact* contact = solver.world->m_PairManager.m_ContactList; contact != nullptr; contact = contact->m_Next)
        impacts += contact->m_ImpactCount;
    EXPECT_EQ(impacts, 2) << "one impact sub-step for each bullet within the step";
    const b2Body& circle = *solver.bodies[1];
    const b2Body& box = *solver.bodies[2];
    const float stopped = 150.0f + 9.81f * kStep;
    EXPECT_NEAR(box.m_LinearVelocity.x, -(15.0f - 0.05f * stopped), 0.01f);
    EXPECT_NEAR(box.m_LinearVelocity.y, 0.0f, 0.05f) << "it landed";
    // Within 1.5 %: the eight passes of the sub-step leave a little of the slip.
    EXPECT_NEAR(circle.m_LinearVelocity.x, 10.0f, 0.15f);
    EXPECT_NEAR(-circle.m_AngularVelocity * 0.25f, circle.m_LinearVelocity.x, 0.15f) << "rolling without slipping";
    const float boxSpeed = box.m_LinearVelocity.x;
    constexpr int32_t kSlideSteps = 20;
    for (int32_t step = 0; step < kSlideSteps; ++step)
        solver.Step(kStep, 8, 3);
    EXPECT_NEAR(box.m_LinearVelocity.x, boxSpeed + 0.05f * 9.81f * kStep * kSlideSteps, 0.01f);
    EXPECT_NEAR(circle.m_LinearVelocity.x, 10.0f, 0.15f) << "rolling loses nothing";
}

// The slide itself, against its formula: down the slope at g (sin 0.3 - 0.1 cos 0.3), stepped
// as the solver integrates (the velocity first, then the position).
TEST_F(SolverSceneTests, ABoxSlidesDownTheSlopeAtTheFrictionBoundsAcceleration)
{
    const Scene scene = LoadScene("SlopeSlide.scene");
    SolverSceneWorld solver(scene);
    const b2Vec2 start = solver.bodies[1]->m_Pose.position;
    const float acceleration = 9.81f * (std::sin(0.3f) - 0.1f * std::cos(0.3f));
    constexpr int32_t kSteps = 100;
    for (int32_t step = 0; step < kSteps; ++step)
        solver.Step(kStep, 8, 3);
    const b2Vec2 end = solver.bodies[1]->m_Pose.position;
    const float along = (end.x - start.x) * std::cos(0.3f) + (end.y - start.y) * std::sin(0.3f);
    const float expected = -acceleration * kStep * kStep * 0.5f * float(kSteps) * float(kSteps + 1);
    // 2 %: a bound 10 % higher slows the slide by 5 %.
    EXPECT_NEAR(along, expected, 0.02f * std::fabs(expected));
    EXPECT_NEAR(solver.bodies[1]->GetAngle(), 0.3f, 1e-3f) << "it slides flat on its face";
}

float StackDrift(const Scene& scene, const SolverSceneWorld& solver)
{
    float drift = 0.0f;
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        if (scene.bodies[i].type != kDynamicBody)
            continue;
        b2Vec2 p = solver.bodies[i]->m_Pose.position;
        float d = std::sqrt((p.x - scene.bodies[i].x) * (p.x - scene.bodies[i].x)
            + (p.y - scene.bodies[i].y) * (p.y - scene.bodies[i].y));
        drift = d > drift ? d : drift;
    }
    return drift;
}

float StackDrift(const Scene& scene, const solverpeer::PeerWorld& peer)
{
    float drift = 0.0f;
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        if (scene.bodies[i].type != kDynamicBody)
            continue;
        float x, y, angle;
        peer.GetPose(static_cast<int32_t>(i), &x, &y, &angle);
        float d = std::sqrt((x - scene.bodies[i].x) * (x - scene.bodies[i].x)
            + (y - scene.bodies[i].y) * (y - scene.bodies[i].y));
        drift = d > drift ? d : drift;
    }
    return drift;
}

TEST_F(SolverSceneTests, ATwentyRowPyramidStandsAndSleepsAsThePeersDoes)
{
    Scene scene = LoadScene("Pyramid20.scene");
    SolverSceneWorld solver(scene);
    PeerScene peer(scene);
    int32_t solverSleep = -1, peerSleep = -1;
    float solverDrift = 0.0f, peerDrift = 0.0f;
    for (int32_t step = 0; step < 3000 && (solverSleep < 0 || peerSleep < 0); ++step)
    {
        if (solverSleep < 0)
        {
            solver.Step(kStep, 8, 3);
            if (AllAsleep(solver))
            {
                solverSleep = step;
                solverDrift = StackDrift(scene, solver);
            }
        }
        if (peerSleep < 0)
        {
            peer.world.Step(kStep, 8, 3);
            if (AllAsleep(peer.world, 1))
            {
                peerSleep = step;
                peerDrift = StackDrift(scene, peer.world);
            }
        }
    }
    ASSERT_GE(solverSleep, 0);
    ASSERT_GE(peerSleep, 0);
    // Standing: the top box is still near the top.
    EXPECT_GT(solver.bodies.back()->m_Pose.position.y, 19.0f);
    EXPECT_NEAR(solverDrift, peerDrift, 0.01f);
    std::printf("pyramid of 20 rows: asleep after %d steps (peer %d), stack drift %.4f (peer %.4f)\n", solverSleep,
        peerSleep, static_cast<double>(solverDrift), static_cast<double>(peerDrift));
}

int64_t gPhysics2DAllocations = 0;

TEST_F(SolverSceneTests, ATenRowPyramidStepsWithoutHeapAllocations)
{
    Scene scene = LoadScene("Pyramid10.scene");
    SolverSceneWorld solver(scene);
    for (int32_t i = 0; i < 100; ++i)
        solver.Step(kStep, 8, 3);
    gPhysics2DAllocations = 0;
    SetAllocationCountHook([](size_t, MemLabelIdentifier label) {
        if (label == kMemPhysics2D)
            ++gPhysics2DAllocations;
    });
    for (int32_t i = 0; i < 100; ++i)
        solver.Step(kStep, 8, 3);
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(gPhysics2DAllocations, 0);
    EXPECT_EQ(solver.world->GetScratchStack().GetSpilledBytes(), 0);
}

// A digest of every pose after every step: equal digests mean byte-identical runs.
std::vector<uint64_t> PyramidPoseDigests(int32_t steps)
{
    Scene scene = LoadScene("Pyramid20.scene");
    SolverSceneWorld solver(scene);
    std::vector<uint64_t> digests;
    for (int32_t i = 0; i < steps; ++i)
    {
        solver.Step(kStep, 8, 3);
        uint64_t digest = 1469598103934665603ull;
        for (const b2Body* body : solver.bodies)
        {
            const float values[4] = {body->m_Pose.position.x, body->m_Pose.position.y, body->m_Pose.rotation.sin,
                body->m_Pose.rotation.cos};
            unsigned char bytes[sizeof(values)];
            std::memcpy(bytes, values, sizeof(values));
            for (unsigned char byte : bytes)
                digest = (digest ^ byte) * 1099511628211ull;
        }
        digests.push_back(digest);
    }
    return digests;
}

constexpr int32_t kDeterminismSteps = 300;

TEST_F(SolverSceneTests, APyramidSteppedTwiceInOneProcessGivesIdenticalPoses)
{
    EXPECT_EQ(PyramidPoseDigests(kDeterminismSteps), PyramidPoseDigests(kDeterminismSteps));
}

// Run by the test below in a process of its own; does nothing when run directly.
TEST_F(SolverSceneTests, WritesPyramidDigestsForAnotherProcess)
{
    const char* out = std::getenv("QUELT_SOLVER_DIGEST_FILE");
    if (out == nullptr)
        GTEST_SKIP() << "run by APyramidSteppedInTwoProcessesGivesIdenticalPoses";
    std::ofstream file(out);
    for (uint64_t digest : PyramidPoseDigests(kDeterminismSteps))
        file << digest << "\n";
}

TEST_F(SolverSceneTests, APyramidSteppedInTwoProcessesGivesIdenticalPoses)
{
    std::string path = ::testing::TempDir() + "solver-digests-" + std::to_string(::getpid()) + ".txt";
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string command = "QUELT_SOLVER_DIGEST_FILE='" + path + "' '" + self
        + "' --gtest_filter=SolverSceneTests.WritesPyramidDigestsForAnotherProcess >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(path);
    std::vector<uint64_t> other;
    uint64_t digest;
    while (file >> digest)
        other.push_back(digest);
    std::remove(path.c_str());
    EXPECT_EQ(other, PyramidPoseDigests(kDeterminismSteps));
}
} // namespace
} // namespace solver2d
