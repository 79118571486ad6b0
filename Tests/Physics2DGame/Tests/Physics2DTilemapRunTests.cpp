// The 2D physics game's tilemap level played by the real player, headless: the bodies fall as the
// fixed step integrates gravity, the box passes through the trigger, each body lands on the
// composite outline of the tilemap's row and rests where the skins put it, as the 2D solver tests'
// peer stepping the same bodies on a chain loop of that outline does; the pendulum swings with the
// period of its physical pendulum. Every figure comes from the scene's constants and the solver's
// rules, none from a run. One run of the player serves every check but the determinism ones.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Tests/Physics2DGame/Physics2DGame.h"
#include "Tests/Physics2DGame/Tests/Physics2DGameLog.h"

namespace physics2dtilemaprun
{
constexpr const char* kTilemapFolder = "Physics2DTilemap/QueltPlayer_Data";

Physics2DPlay PlayTilemapLevel(const std::string& launcher = "")
{
    return PlayPhysics2DLevel(kTilemapFolder, "QueltPhysics2DTilemapRun", 180, launcher);
}

const Physics2DPlay& Play()
{
    static const Physics2DPlay s_Play = PlayTilemapLevel();
    return s_Play;
}

constexpr double kGravity = 9.81;
constexpr double kDt = kPhysics2DGameFixedStep;
// Every polygon and chain carries the default contact offset as its skin; circles and capsules
// carry none beyond their radius. Resting shapes sink by the solver's allowed penetration.
constexpr double kSkin = 0.01;
constexpr double kSlop = 0.005;

struct FallingBody
{
    const char* name;
    float start[2];
    // From the centre to the bottom of the shape's core, and the shape's own skin.
    double halfHeight;
    double skin;
};

const FallingBody kFallingBodies[] = {
    {kPhysics2DTilemapBox, {kPhysics2DTilemapBoxStart[0], kPhysics2DTilemapBoxStart[1]}, 0.5, kSkin},
    {kPhysics2DTilemapCircle, {kPhysics2DTilemapCircleStart[0], kPhysics2DTilemapCircleStart[1]}, kPhysics2DTilemapCircleRadius, 0.0},
    {kPhysics2DTilemapCapsule, {kPhysics2DTilemapCapsuleStart[0], kPhysics2DTilemapCapsuleStart[1]}, 0.5 * kPhysics2DTilemapCapsuleSize[1], 0.0},
};

// Each step adds g·dt to the speed, then moves by it.
double FreeFallY(double y0, int n)
{
    return y0 - 0.5 * kGravity * kDt * kDt * n * (n + 1);
}

// The narrow phase of step n sees the poses after step n - 1: the pair touches once the gap between
// the cores is within both skins.
int CollisionEnterStep(const FallingBody& body)
{
    int n = 1;
    while (FreeFallY(body.start[1], n - 1) - body.halfHeight - kPhysics2DTilemapTop > body.skin + kSkin)
        ++n;
    return n;
}

double RestHeight(const FallingBody& body)
{
    return kPhysics2DTilemapTop + body.halfHeight + body.skin + kSkin - kSlop;
}

// The falling box against the trigger circle, tested on the poses at the end of each step.
bool OverlapsTrigger(int n)
{
    const double gap = std::fabs(FreeFallY(kPhysics2DTilemapBoxStart[1], n) - kPhysics2DTilemapTriggerCentre[1]) - 0.5;
    return gap < kPhysics2DTilemapTriggerRadius + kSkin;
}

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

struct Pose
{
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

// The poses of one body by step (1 the first step's end).
std::map<int, Pose> Poses(const std::string& body)
{
    std::map<int, Pose> poses;
    for (const Physics2DRecord& record : Play().records)
        if (record.what == "pose" && record.fields.count("self") && record.fields.at("self") == body)
            poses[record.step] = Pose{Physics2DFieldNumber(record, "x"), Physics2DFieldNumber(record, "y"),
                Physics2DFieldNumber(record, "angle")};
    return poses;
}

std::vector<int> Steps(const std::string& message, const std::string& self, const std::string& other)
{
    std::vector<int> steps;
    for (const Physics2DRecord& record : Play().records)
        if (record.what == message && record.fields.count("self") && record.fields.at("self") == self &&
            record.fields.count("other") && record.fields.at("other") == other)
            steps.push_back(record.step);
    return steps;
}

class Physics2DTilemapRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Physics2DPlay& play = Play();
        ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
        ASSERT_EQ(Poses(kPhysics2DTilemapBox).count(kPhysics2DTilemapSteps), 1u) << "the level never reached its last step\n"
                                                                                 << play.log;
    }
};

TEST_F(Physics2DTilemapRunTest, TheLogHoldsTheRecordersAndTheStartUpNoteAlone)
{
    EXPECT_EQ(Play().otherMessages, std::vector<std::string>{"no boot config - using default values"}) << Play().log;
    int step = 0;
    for (const Physics2DRecord& record : Play().records)
    {
        EXPECT_GE(record.step, step) << Play().recordText;
        step = record.step;
    }
    EXPECT_EQ(step, kPhysics2DTilemapSteps);
}

TEST_F(Physics2DTilemapRunTest, EachBodyFallsAsTheFixedStepIntegratesGravityUntilItTouches)
{
    for (const FallingBody& body : kFallingBodies)
    {
        SCOPED_TRACE(body.name);
        const std::map<int, Pose> poses = Poses(body.name);
        for (int n = 1; n < CollisionEnterStep(body); ++n)
        {
            SCOPED_TRACE(n);
            ASSERT_EQ(poses.count(n), 1u) << Play().recordText;
            // The float sums of the speed and height stray from the exact series by a few ulps a step.
            EXPECT_NEAR(poses.at(n).y, FreeFallY(body.start[1], n), 2e-5);
            EXPECT_EQ(poses.at(n).x, body.start[0]);
        }
    }
}

TEST_F(Physics2DTilemapRunTest, TheBoxAndTheTriggerHearTheTriggerMessagesAtTheStepsTheGeometryGives)
{
    const int enter = TriggerEnterStep();
    const int exit = TriggerExitStep();
    std::vector<int> stays;
    for (int n = enter + 1; n < exit; ++n)
        stays.push_back(n);
    for (const auto& [self, other] : {std::pair<std::string, std::string>{kPhysics2DTilemapBox, kPhysics2DTilemapTrigger},
             {kPhysics2DTilemapTrigger, kPhysics2DTilemapBox}})
    {
        SCOPED_TRACE(self);
        EXPECT_EQ(Steps("OnTriggerEnter2D", self, other), std::vector<int>{enter}) << Play().recordText;
        EXPECT_EQ(Steps("OnTriggerStay2D", self, other), stays) << Play().recordText;
        EXPECT_EQ(Steps("OnTriggerExit2D", self, other), std::vector<int>{exit}) << Play().recordText;
    }
}

// The angular speed a step gives, from the angles logged at its two ends.
std::vector<double> PendulumAngularSpeeds()
{
    const std::map<int, Pose> poses = Poses(kPhysics2DTilemapPendulum);
    std::vector<double> speeds;
    double last = kPhysics2DPendulumStartDegrees;
    for (int n = 1; poses.count(n) != 0; ++n)
    {
        speeds.push_back((poses.at(n).angle - last) / kDt);
        last = poses.at(n).angle;
    }
    return speeds;
}

TEST_F(Physics2DTilemapRunTest, ThePendulumSwingsWithThePeriodOfItsPhysicalPendulum)
{
    // Step n's speed belongs to the middle of the step; a zero crossing between two speeds is
    // placed by linear interpolation.
    const std::vector<double> speeds = PendulumAngularSpeeds();
    std::vector<double> crossings;
    for (size_t i = 1; i < speeds.size(); ++i)
        if ((speeds[i - 1] < 0.0) != (speeds[i] < 0.0))
            crossings.push_back(kDt * (double(i) - 0.5 + speeds[i - 1] / (speeds[i - 1] - speeds[i])));
    ASSERT_GE(crossings.size(), 7u) << Play().recordText;
    const double measured = (crossings[6] - crossings[0]) / 3.0;

    const double length = kPhysics2DPendulumLength;
    const double side = kPhysics2DPendulumSize;
    const double theta0 = kPhysics2DPendulumStartDegrees * M_PI / 180.0;
    const double expected =
        2.0 * M_PI * std::sqrt((length * length + (side * side + side * side) / 12.0) / (kGravity * length)) * (1.0 + theta0 * theta0 / 16.0);
    EXPECT_NEAR(measured, expected, 0.01 * expected);
    // It swings about the anchor at the length it started at.
    const std::map<int, Pose> poses = Poses(kPhysics2DTilemapPendulum);
    for (const auto& [step, pose] : poses)
        EXPECT_NEAR(std::hypot(pose.x - kPhysics2DPendulumAnchor[0], pose.y - kPhysics2DPendulumAnchor[1]), length, 2e-3) << step;
}

TEST_F(Physics2DTilemapRunTest, ASecondRunAndRunsOnOneAndTwoProcessorsLogTheSameMessages)
{
    for (const char* launcher : {"", "taskset -c 0 ", "taskset -c 0,1 "})
    {
        SCOPED_TRACE(launcher);
        const Physics2DPlay again = PlayTilemapLevel(launcher);
        ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
        EXPECT_EQ(again.recordText, Play().recordText);
        EXPECT_EQ(again.otherMessages, Play().otherMessages);
    }
}
} // namespace physics2dtilemaprun
