// The 2D physics game's tilemap level played by the real player, headless: the bodies fall as the
// fixed step integrates gravity, the box passes through the trigger, each body lands on the
// composite outline of the tilemap's row and rests where the skins put it, as the 2D solver tests'
// peer stepping the same bodies on a chain loop of that outline does; the pendulum swings with the
// period of its physical pendulum. Every figure comes from the scene's constants and the solver's
// rules, none from a run. One run of the player serves every check but the determinism ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <map>
#include <regex>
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
    float vx = 0.0f;
    float vy = 0.0f;
    // Degrees per second.
    float w = 0.0f;
    bool asleep = false;
};

// The poses of one body by step (1 the first step's end).
std::map<int, Pose> Poses(const std::string& body)
{
    std::map<int, Pose> poses;
    for (const Physics2DRecord& record : Play().records)
        if (record.what == "pose" && record.fields.count("self") && record.fields.at("self") == body)
            poses[record.step] = Pose{Physics2DFieldNumber(record, "x"), Physics2DFieldNumber(record, "y"),
                Physics2DFieldNumber(record, "angle"), Physics2DFieldNumber(record, "vx"), Physics2DFieldNumber(record, "vy"),
                Physics2DFieldNumber(record, "w"), record.fields.count("asleep") != 0 && record.fields.at("asleep") == "True"};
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

TEST_F(Physics2DTilemapRunTest, EachBodyTouchesTheCompositeOnceAtTheStepTheGeometryGives)
{
    for (const FallingBody& body : kFallingBodies)
    {
        SCOPED_TRACE(body.name);
        const int touch = CollisionEnterStep(body);
        EXPECT_EQ(Steps("OnCollisionEnter2D", body.name, kPhysics2DTilemapTilemap), std::vector<int>{touch}) << Play().recordText;
        EXPECT_EQ(Steps("OnCollisionEnter2D", kPhysics2DTilemapTilemap, body.name), std::vector<int>{touch});
        EXPECT_TRUE(Steps("OnCollisionExit2D", body.name, kPhysics2DTilemapTilemap).empty());
        // A flat face on the row's top meets it at two points, a round one at one.
        for (const Physics2DRecord& record : Play().records)
        {
            if (record.what == "OnCollisionEnter2D" && record.fields.at("self") == body.name)
            {
                EXPECT_EQ(record.fields.at("contacts"), body.name == std::string(kPhysics2DTilemapBox) ? "2" : "1");
                // The row's tiles meet the bodies through the composite alone.
                EXPECT_EQ(record.fields.at("collider"), "CompositeCollider2D");
            }
        }
    }
}

// The peer steps the box and the circle alone on a chain loop of the row's outline, with the
// player's step, gravity, iterations and the default material (friction 0.4, no bounce); the
// bodies have the player's mass 1. Its continuous phase stays off, as the player's is for bodies
// that are not bullets.
struct PeerTrack
{
    std::vector<Pose> poses;
    // The first step after which the body sleeps; 0 for never.
    int sleepStep = 0;
};

std::vector<PeerTrack> StepPeer(const std::vector<float>& outline)
{
    solverpeer::PeerWorld world(0.0f, -float(kGravity));
    world.SetContinuous(false);
    const int32_t row = world.AddBody(0, 0.0f, 0.0f, 0.0f, false);
    world.AddChain(row, outline.data(), int32_t(outline.size() / 2), true, 0.4f, true);
    const int32_t box = world.AddBody(2, kPhysics2DTilemapBoxStart[0], kPhysics2DTilemapBoxStart[1], 0.0f, false);
    world.AddBox(box, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f);
    const int32_t circle = world.AddBody(2, kPhysics2DTilemapCircleStart[0], kPhysics2DTilemapCircleStart[1], 0.0f, false);
    const float radius = kPhysics2DTilemapCircleRadius;
    world.AddCircle(circle, radius, 0.0f, 0.0f, 1.0f / (float(M_PI) * radius * radius), 0.4f, 0.0f);
    std::vector<PeerTrack> tracks(2);
    for (int n = 1; n <= kPhysics2DTilemapSteps; ++n)
    {
        world.Step(float(kDt), 8, 3);
        for (int32_t i = 0; i < 2; ++i)
        {
            Pose pose;
            world.GetPose(i == 0 ? box : circle, &pose.x, &pose.y, &pose.angle);
            tracks[size_t(i)].poses.push_back(pose);
            if (tracks[size_t(i)].sleepStep == 0 && !world.IsAwake(i == 0 ? box : circle))
                tracks[size_t(i)].sleepStep = n;
        }
    }
    return tracks;
}

// The row's outline as the composite reports it: its first path, logged once by the recorder.
std::vector<float> LoggedOutline()
{
    std::vector<float> outline;
    for (const Physics2DRecord& record : Play().records)
    {
        if (record.what != "path" || record.fields.at("index") != "0")
            continue;
        std::istringstream points(record.fields.at("points"));
        for (std::string point; std::getline(points, point, ';');)
        {
            const size_t comma = point.find(',');
            outline.push_back(std::strtof(point.substr(0, comma).c_str(), nullptr));
            outline.push_back(std::strtof(point.substr(comma + 1).c_str(), nullptr));
        }
        break;
    }
    return outline;
}

TEST_F(Physics2DTilemapRunTest, TheCompositeReportsTheRowsOutlineAsOnePath)
{
    const std::vector<float> outline = LoggedOutline();
    ASSERT_EQ(outline.size(), 8u) << Play().recordText;
    const float left = float(kPhysics2DTilemapFirstCell);
    const float right = left + float(kPhysics2DTilemapCellCount);
    std::vector<std::pair<float, float>> corners;
    for (size_t i = 0; i < outline.size(); i += 2)
        corners.emplace_back(outline[i], outline[i + 1]);
    std::sort(corners.begin(), corners.end());
    const std::vector<std::pair<float, float>> expected = {{left, 0.0f}, {left, kPhysics2DTilemapTop}, {right, 0.0f}, {right, kPhysics2DTilemapTop}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(corners[i].first, expected[i].first, 1e-5f) << i;
        EXPECT_NEAR(corners[i].second, expected[i].second, 1e-5f) << i;
    }
}

// The first step after which the body sleeps; 0 for never.
int SleepStep(const char* body)
{
    for (const auto& [step, pose] : Poses(body))
        if (pose.asleep)
            return step;
    return 0;
}

TEST_F(Physics2DTilemapRunTest, TheBoxAndTheCircleFollowThePeerOnTheCompositesOutlineAndRestAndSleepWithIt)
{
    const std::vector<float> outline = LoggedOutline();
    ASSERT_EQ(outline.size(), 8u) << Play().recordText;
    const std::vector<PeerTrack> peer = StepPeer(outline);
    for (size_t i = 0; i < 2; ++i)
    {
        const FallingBody& body = kFallingBodies[i];
        SCOPED_TRACE(body.name);
        const std::map<int, Pose> poses = Poses(body.name);
        ASSERT_GT(peer[i].sleepStep, 0) << "the peer's body never sleeps";
        for (int n = 1; n <= peer[i].sleepStep; ++n)
        {
            SCOPED_TRACE(n);
            ASSERT_EQ(poses.count(n), 1u);
            EXPECT_NEAR(poses.at(n).x, peer[i].poses[size_t(n - 1)].x, 0.01);
            EXPECT_NEAR(poses.at(n).y, peer[i].poses[size_t(n - 1)].y, 0.01);
        }
        const Pose& rest = poses.at(kPhysics2DTilemapSteps);
        EXPECT_NEAR(rest.y, peer[i].poses.back().y, 0.002);
        EXPECT_NEAR(rest.x, peer[i].poses.back().x, 0.002);
        EXPECT_NEAR(rest.y, RestHeight(body), 0.002);
        const int sleep = SleepStep(body.name);
        ASSERT_GT(sleep, 0) << Play().recordText;
        EXPECT_NEAR(sleep, peer[i].sleepStep, 5);
    }
}

TEST_F(Physics2DTilemapRunTest, TheCapsuleRestsOnItsRadiusAndTheChainsSkin)
{
    const FallingBody& capsule = kFallingBodies[2];
    const Pose rest = Poses(capsule.name).at(kPhysics2DTilemapSteps);
    EXPECT_NEAR(rest.y - kPhysics2DTilemapTop, 0.505, 0.002);
    EXPECT_NEAR(rest.y, RestHeight(capsule), 0.002);
    EXPECT_NEAR(rest.x, capsule.start[0], 1e-4);
    EXPECT_NEAR(rest.angle, 0.0f, 0.01f);
}

TEST_F(Physics2DTilemapRunTest, TheBoxInTheWaterFloatsHalfSubmergedAfterTenSeconds)
{
    // Density 2 against the box's 1: buoyancy carries its weight with half of it under the surface.
    const std::map<int, Pose> poses = Poses(kPhysics2DTilemapFloater);
    ASSERT_EQ(poses.count(kPhysics2DTilemapSteps), 1u);
    EXPECT_NEAR(poses.at(kPhysics2DTilemapSteps).y - kPhysics2DWaterCentre[1], 0.0, 0.01);
    EXPECT_NEAR(poses.at(kPhysics2DTilemapSteps).x, kPhysics2DFloaterStart[0], 0.01);
    // It meets nothing but the water.
    for (const Physics2DRecord& record : Play().records)
    {
        if (record.what.rfind("On", 0) == 0 && record.fields.at("self") == kPhysics2DTilemapFloater)
        {
            EXPECT_EQ(record.fields.at("other"), kPhysics2DTilemapWater) << record.what;
        }
    }
    EXPECT_EQ(Steps("OnTriggerEnter2D", kPhysics2DTilemapFloater, kPhysics2DTilemapWater).size(), 1u) << Play().recordText;
}

TEST_F(Physics2DTilemapRunTest, TheBoxOnTheBeltMovesAtTheBeltsSpeedFromItsFirstContactAndStaysAwake)
{
    const std::vector<int> enter = Steps("OnCollisionEnter2D", kPhysics2DTilemapRider, kPhysics2DTilemapBelt);
    ASSERT_EQ(enter.size(), 1u) << Play().recordText;
    EXPECT_TRUE(Steps("OnCollisionExit2D", kPhysics2DTilemapRider, kPhysics2DTilemapBelt).empty());
    const std::map<int, Pose> poses = Poses(kPhysics2DTilemapRider);
    for (int n = enter.front(); n <= kPhysics2DTilemapSteps; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_EQ(poses.count(n), 1u);
        EXPECT_NEAR(poses.at(n).vx, kPhysics2DBeltSpeed, 1e-4);
        EXPECT_FALSE(poses.at(n).asleep);
    }
    // Still on the belt at the end.
    EXPECT_LT(poses.at(kPhysics2DTilemapSteps).x, kPhysics2DBeltCentre[0] + 0.5f * kPhysics2DBeltWidth);
}

TEST_F(Physics2DTilemapRunTest, ThePendulumSwingsWithThePeriodOfItsPhysicalPendulum)
{
    // The angular speed after each step; a zero crossing between two steps is placed by linear
    // interpolation.
    const std::map<int, Pose> poses = Poses(kPhysics2DTilemapPendulum);
    std::vector<double> crossings;
    for (auto next = poses.begin(); next != poses.end() && std::next(next) != poses.end(); ++next)
    {
        const double a = next->second.w;
        const double b = std::next(next)->second.w;
        if ((a < 0.0) != (b < 0.0))
            crossings.push_back(kDt * (next->first + a / (a - b)));
    }
    ASSERT_GE(crossings.size(), 7u) << Play().recordText;
    const double measured = (crossings[6] - crossings[0]) / 3.0;

    const double length = kPhysics2DPendulumLength;
    const double side = kPhysics2DPendulumSize;
    const double theta0 = kPhysics2DPendulumStartDegrees * M_PI / 180.0;
    const double expected =
        2.0 * M_PI * std::sqrt((length * length + (side * side + side * side) / 12.0) / (kGravity * length)) * (1.0 + theta0 * theta0 / 16.0);
    EXPECT_NEAR(measured, expected, 0.01 * expected);
    // It swings about the anchor at the length it started at.
    for (const auto& [step, pose] : poses)
        EXPECT_NEAR(std::hypot(pose.x - kPhysics2DPendulumAnchor[0], pose.y - kPhysics2DPendulumAnchor[1]), length, 2e-3) << step;
}

// `line` with each number in it ("9.876543", "10", "1e-05") written as one '#', whatever its
// digits: a timing of 9.9 ms and one of 10.1 ms read the same.
std::string MaskNumbers(const std::string& line)
{
    static const std::regex number(R"([0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    return std::regex_replace(line, number, "#");
}

// The whole log with what differs between runs of the same build by nature alone: the run's own
// scratch folder and the two wall-clock timings of the start.
std::string RunIndependentLog(const std::string& log)
{
    // The player names its own path first: the scratch folder's copy.
    const std::string pathLine = "Found path: ";
    const std::string player = "/QueltPlayer\n";
    std::string folder;
    const size_t at = log.find(pathLine);
    const size_t end = log.find(player, at);
    if (at != std::string::npos && end != std::string::npos)
        folder = log.substr(at + pathLine.size(), end - at - pathLine.size());
    std::istringstream lines(log);
    std::string text;
    for (std::string line; std::getline(lines, line);)
    {
        for (size_t found; !folder.empty() && (found = line.find(folder)) != std::string::npos;)
            line.replace(found, folder.size(), "<run>");
        if (line.rfind("- Completed reload, in ", 0) == 0 || line.rfind("UnloadTime: ", 0) == 0)
            line = MaskNumbers(line);
        text += line + "\n";
    }
    return text;
}

// Timings of either side of a power of ten, or of another form, still read as the same line; the
// words around them still count.
TEST(Physics2DTilemapRunLog, TheTimingLinesReadTheSameWhateverTheirNumbers)
{
    const struct
    {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"UnloadTime: 9.876543 ms", "UnloadTime: 10.123456 ms", true},
        {"UnloadTime: 0.5 ms", "UnloadTime: 125 ms", true},
        {"- Completed reload, in  0.031 seconds", "- Completed reload, in 12.5 seconds", false},
        {"- Completed reload, in 0.031 seconds", "- Completed reload, in 12.5 seconds", true},
        {"UnloadTime: 1e-05 ms", "UnloadTime: 3 ms", true},
        {"UnloadTime: 9.8 ms", "UnloadTime: 9.8 s", false},
        {"UnloadTime: 9.8 ms", "UnloadTime: 9.8, 2 ms", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskNumbers(c.first) == MaskNumbers(c.second), c.same) << c.first << " | " << c.second;
    EXPECT_EQ(MaskNumbers("UnloadTime: 10.123456 ms"), "UnloadTime: # ms");
}

TEST_F(Physics2DTilemapRunTest, ASecondRunAndRunsOnOneAndTwoProcessorsWriteTheSameLog)
{
    const std::string first = RunIndependentLog(Play().log);
    ASSERT_NE(first.find("<run>"), std::string::npos) << first;
    for (const int processors : {0, 1, 2})
    {
        const std::string launcher = processors == 0 ? std::string() : PinToAllowedProcessors(processors);
        SCOPED_TRACE(processors == 0 ? std::string("unpinned") : launcher);
        if (processors != 0 && launcher.empty())
        {
            std::printf("this run may use fewer than %d processors: that run is left out\n", processors);
            continue;
        }
        const Physics2DPlay again = PlayTilemapLevel(launcher);
        ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
        // The first line that differs, rather than two whole logs.
        const std::string second = RunIndependentLog(again.log);
        std::istringstream a(first), b(second);
        std::string lineA, lineB;
        for (int line = 1; std::getline(a, lineA); ++line)
        {
            std::getline(b, lineB);
            ASSERT_EQ(lineB, lineA) << "line " << line;
            lineB.clear();
        }
        EXPECT_EQ(second.size(), first.size());
    }
}
} // namespace physics2dtilemaprun
