// The 2D physics game played by the real player, headless, on the data folder the build wrote:
// the box falls as the fixed step integrates gravity, passes through the trigger and comes to rest
// asleep on the ground, with the messages at the steps this test works out from the scene itself,
// and the 2D solver tests' peer, stepping the same scene, lets it fall and rest the same way. One
// run of the player serves every check but the second run's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Tests/Physics2DGame/Physics2DGame.h"
#include "Tests/Physics2DGame/Tests/Physics2DGameLog.h"

namespace
{
Physics2DPlay PlayPhysics2DGame()
{
    return PlayPhysics2DLevel("Physics2DGame/QueltPlayer_Data", "QueltPhysics2DGameRun", 120);
}

const Physics2DPlay& Play()
{
    static const Physics2DPlay s_Play = PlayPhysics2DGame();
    return s_Play;
}

float FieldNumber(const Physics2DRecord& record, const char* name)
{
    return Physics2DFieldNumber(record, name);
}

// What the test expects, from the scene's constants and the solver's rules, not from any run.
constexpr double kGravity = 9.81;
// The solver's skin: every polygon carries the default contact offset as its radius; a circle's
// radius is its own.
constexpr double kPolygonRadius = 0.01;
constexpr double kGroundTop = 0.5;

// The box's height after n steps of falling: each step adds g·dt to the speed, then moves by it.
double FreeFallY(int n)
{
    const double dt = kPhysics2DGameFixedStep;
    return kPhysics2DGameBoxStart[1] - 0.5 * kGravity * dt * dt * n * (n + 1);
}

// The gap between the falling box's core (its square without the skin) and the trigger's centre.
double TriggerGap(int n)
{
    return std::fabs(FreeFallY(n) - kPhysics2DGameTriggerCentre[1]) - 0.5 * kPhysics2DGameBoxSize;
}

bool OverlapsTrigger(int n)
{
    return TriggerGap(n) < kPhysics2DGameTriggerRadius + kPolygonRadius;
}

// A sensor is tested against the poses at the end of its step.
int TriggerEnterStep()
{
    int n = 1;
    while (!OverlapsTrigger(n))
        ++n;
    return n;
}

int TriggerExitStep()
{
    int n = TriggerEnterStep();
    while (OverlapsTrigger(n))
        ++n;
    return n;
}

// The narrow phase of step n sees the poses after step n - 1: the pair touches once the gap between
// the two cores is within both skins, and the box falls freely through every step before.
int CollisionEnterStep()
{
    int n = 1;
    while (FreeFallY(n - 1) - 0.5 * kPhysics2DGameBoxSize - kGroundTop > 2.0 * kPolygonRadius)
        ++n;
    return n;
}

// At rest the cores are both skins apart, less the solver's allowed penetration (0.005).
constexpr double kRestY = kGroundTop + 0.5 * kPhysics2DGameBoxSize + 2.0 * kPolygonRadius - 0.005;

// The same scene in the peer: the ground a static box of half extents (10, 0.5), the box a
// dynamic unit box of density 1 (mass 1, as the body's own mass), friction 0.4 on both, the
// settings' iteration counts. The peer's polygons carry its own skin of 0.01, the engine's default
// contact offset.
struct PeerRun
{
    std::vector<float> y;
    float restY = 0.0f;
    float restAngle = 0.0f;
    bool asleep = false;
};

PeerRun StepPeerScene()
{
    solverpeer::PeerWorld world(0.0f, -float(kGravity));
    const int32_t ground = world.AddBody(0, 0.0f, 0.0f, 0.0f, false);
    world.AddBox(ground, 0.5f * kPhysics2DGameGroundScale[0], 0.5f * kPhysics2DGameGroundScale[1], 0.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f);
    const int32_t box = world.AddBody(2, kPhysics2DGameBoxStart[0], kPhysics2DGameBoxStart[1], 0.0f, false);
    world.AddBox(box, 0.5f * kPhysics2DGameBoxSize, 0.5f * kPhysics2DGameBoxSize, 0.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f);
    PeerRun run;
    run.y.push_back(kPhysics2DGameBoxStart[1]);
    for (int n = 1; n <= kPhysics2DGameSteps; ++n)
    {
        world.Step(kPhysics2DGameFixedStep, 8, 3);
        float x, y, angle;
        world.GetPose(box, &x, &y, &angle);
        (void)x;
        run.y.push_back(y);
        run.restY = y;
        run.restAngle = angle;
    }
    run.asleep = !world.IsAwake(box);
    return run;
}

class Physics2DGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Physics2DPlay& play = Play();
        ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
        ASSERT_NE(Pose(), nullptr) << "the game never reached its last step\n" << play.log;
    }

    static const std::vector<Physics2DRecord>& Records() { return Play().records; }

    static const Physics2DRecord* Pose()
    {
        for (const Physics2DRecord& record : Records())
            if (record.what == "pose")
                return &record;
        return nullptr;
    }

    // The Box's height after each step, by step (0 the start).
    static std::map<int, float> Track()
    {
        std::map<int, float> track;
        for (const Physics2DRecord& record : Records())
            if (record.what == "track")
                track[record.step] = FieldNumber(record, "y");
        return track;
    }

    // The steps at which `self` got `message` from `other`, in log order.
    static std::vector<int> Steps(const std::string& message, const std::string& self, const std::string& other)
    {
        std::vector<int> steps;
        for (const Physics2DRecord& record : Records())
            if (record.what == message && record.fields.count("self") && record.fields.at("self") == self &&
                record.fields.count("other") && record.fields.at("other") == other)
                steps.push_back(record.step);
        return steps;
    }

    static std::vector<int> Range(int first, int last)
    {
        std::vector<int> steps;
        for (int n = first; n <= last; ++n)
            steps.push_back(n);
        return steps;
    }
};

TEST_F(Physics2DGameRunTest, TheLogHoldsTheRecorderAndTheStartUpNoteAlone)
{
    // No warning or error on the way: the player's start-up note is the one other message.
    EXPECT_EQ(Play().otherMessages, std::vector<std::string>{"no boot config - using default values"}) << Play().log;
    int step = 0;
    for (const Physics2DRecord& record : Records())
    {
        EXPECT_GE(record.step, step) << Play().recordText;
        step = record.step;
    }
    EXPECT_EQ(step, kPhysics2DGameSteps);
}

TEST_F(Physics2DGameRunTest, TheBoxFallsAsTheFixedStepIntegratesGravityUntilItTouches)
{
    const std::map<int, float> track = Track();
    const int touch = CollisionEnterStep();
    for (int n = 1; n < touch; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_EQ(track.count(n), 1u) << Play().recordText;
        // The float sums of the speed and height stray from the exact series by a few ulps a step.
        EXPECT_NEAR(track.at(n), FreeFallY(n), 2e-5);
    }
}

TEST_F(Physics2DGameRunTest, TheBoxAndTheTriggerHearTheTriggerMessagesAtTheStepsTheGeometryGives)
{
    const int enter = TriggerEnterStep();
    const int exit = TriggerExitStep();
    for (const auto& [self, other] : {std::pair<std::string, std::string>{kPhysics2DGameBox, kPhysics2DGameTrigger},
             {kPhysics2DGameTrigger, kPhysics2DGameBox}})
    {
        SCOPED_TRACE(self);
        EXPECT_EQ(Steps("OnTriggerEnter2D", self, other), std::vector<int>{enter}) << Play().recordText;
        EXPECT_EQ(Steps("OnTriggerStay2D", self, other), Range(enter + 1, exit - 1)) << Play().recordText;
        EXPECT_EQ(Steps("OnTriggerExit2D", self, other), std::vector<int>{exit}) << Play().recordText;
    }
}

TEST_F(Physics2DGameRunTest, TheBoxAndTheGroundTouchOnceAndStayTouchingUntilTheBoxSleeps)
{
    const int touch = CollisionEnterStep();
    std::vector<int> boxStays;
    for (const auto& [self, other] : {std::pair<std::string, std::string>{kPhysics2DGameBox, kPhysics2DGameGround},
             {kPhysics2DGameGround, kPhysics2DGameBox}})
    {
        SCOPED_TRACE(self);
        EXPECT_EQ(Steps("OnCollisionEnter2D", self, other), std::vector<int>{touch}) << Play().recordText;
        EXPECT_TRUE(Steps("OnCollisionExit2D", self, other).empty()) << Play().recordText;
        const std::vector<int> stays = Steps("OnCollisionStay2D", self, other);
        // Every step from the one after the touch while the box is awake, then none once it sleeps.
        ASSERT_FALSE(stays.empty()) << Play().recordText;
        EXPECT_EQ(stays, Range(touch + 1, stays.back()));
        EXPECT_LT(stays.back(), kPhysics2DGameSteps);
        if (boxStays.empty())
            boxStays = stays;
        else
            EXPECT_EQ(stays, boxStays) << "both sides of the pair stay together";
    }
    // Nothing else meets: the trigger and the ground are both without a body.
    std::set<std::string> heard;
    for (Physics2DRecord record : Records())
        if (record.what != "track" && record.what != "pose")
            heard.insert(record.what + " " + record.fields["self"] + " " + record.fields["other"]);
    std::set<std::string> expected;
    for (const char* message : {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"})
        for (const auto& [self, other] : {std::pair<std::string, std::string>{kPhysics2DGameBox, kPhysics2DGameTrigger},
                 {kPhysics2DGameTrigger, kPhysics2DGameBox}})
            expected.insert(std::string(message) + " " + self + " " + other);
    for (const char* message : {"OnCollisionEnter2D", "OnCollisionStay2D"})
        for (const auto& [self, other] : {std::pair<std::string, std::string>{kPhysics2DGameBox, kPhysics2DGameGround},
                 {kPhysics2DGameGround, kPhysics2DGameBox}})
            expected.insert(std::string(message) + " " + self + " " + other);
    EXPECT_EQ(heard, expected) << Play().recordText;
}

TEST_F(Physics2DGameRunTest, TheBoxRestsLevelAndAsleepOnTheGround)
{
    const Physics2DRecord& pose = *Pose();
    EXPECT_EQ(pose.step, kPhysics2DGameSteps);
    EXPECT_NEAR(FieldNumber(pose, "x"), 0.0f, 1e-4f);
    EXPECT_NEAR(FieldNumber(pose, "y"), kRestY, 0.002);
    EXPECT_NEAR(FieldNumber(pose, "angle"), 0.0f, 0.01f) << "degrees";
    EXPECT_EQ(pose.fields.at("asleep"), "True");
}

// The peer's free fall is the player's step by step before any contact. At the step before the
// player's touch the peer has met the ground already: its continuous phase catches a body moving
// towards a static one within the step, where the player's takes only bullets, so the poses part
// there and meet again at rest.
TEST_F(Physics2DGameRunTest, ThePeerLetsTheSameSceneFallAndRestTheSameWay)
{
    const PeerRun peer = StepPeerScene();
    const std::map<int, float> track = Track();
    const int touch = CollisionEnterStep();
    for (int n = 1; n < touch - 1; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_EQ(track.count(n), 1u);
        EXPECT_NEAR(track.at(n), peer.y[size_t(n)], 2e-5);
    }
    EXPECT_TRUE(peer.asleep);
    EXPECT_NEAR(peer.restY, kRestY, 0.002);
    EXPECT_NEAR(FieldNumber(*Pose(), "y"), peer.restY, 0.002);
    EXPECT_NEAR(peer.restAngle, 0.0f, 1e-4f);
}

TEST_F(Physics2DGameRunTest, ASecondRunLogsTheSameLines)
{
    const Physics2DPlay again = PlayPhysics2DGame();
    ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
    EXPECT_EQ(again.recordText, Play().recordText);
}
} // namespace
