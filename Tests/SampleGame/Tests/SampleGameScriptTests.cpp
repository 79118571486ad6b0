// The sample game played by the real player: its walker script, written against the engine's C#
// API, ends where the same steps lead in the engine's own math, and finds its class libraries in
// the data folder and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"
#include "Tests/TestPaths.h"

namespace
{
// What the walker script walks: the same numbers as Tests/SampleGame/Managed/Walker.cs.
constexpr int kWalkerSteps = 8;
constexpr float kWalkerSpeed = 40.0f;
constexpr float kWalkerTurnDegreesPerSecond = 1800.0f;
const Vector3f kWalkerStart(2.0f, 0.0f, 3.0f);

// The other GameObjects of the first scene where the writer places them (no father turns or
// scales its children).
struct SampleGameWorldNode
{
    const char* name;
    Vector3f position;
};
const SampleGameWorldNode kSampleGameMainSceneWorld[] = {
    {"Ground", Vector3f(0, 0, 0)},
    {"Player", Vector3f(0, 1, 0)},
    {"Camera Rig", Vector3f(0, 3, -6)},
    {"Lantern", Vector3f(0.5f, 1.25f, 0)},
    {"Sun", Vector3f(0, 20, 0)},
    {"Lamp", Vector3f(-1.5f, 2.5f, -1.0f)},
};

// A double as C# writes it with "R": the shortest text that reads back the same.
std::string ShortestText(double value)
{
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, written.ptr);
}

// A float as C# writes it with "R".
std::string ShortestFloatText(float value)
{
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, written.ptr);
}

std::string ReadSampleGameFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class SampleGameScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
    }

    void TearDown() override
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }

    // Writes the scripted game beside a copy of the player (which finds its data folder by its
    // own name), lets `change` alter the data folder, and runs the player as `make run` does.
    template<class Change>
    void RunSampleGame(const ScratchFolder& scratch, Change change, ProgramRun* run, std::string* log,
        bool withTerrain = false, bool withTilemap = false, bool withNavigation = false, bool withPlayables = false,
        bool withAnimation = false)
    {
        ASSERT_FALSE(scratch.Path().empty());
        const std::string folder = scratch.Path();
        SampleGameOptions options;
        options.withScripts = true;
        options.withTerrain = withTerrain;
        options.withTilemap = withTilemap;
        options.withNavigation = withNavigation;
        options.withPlayables = withPlayables;
        options.withAnimation = withAnimation;
        std::string error;
        ASSERT_TRUE(WriteSampleGame(folder + "/QueltPlayer_Data", options, &error)) << error;
        change(folder + "/QueltPlayer_Data");
        const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
        ASSERT_EQ(copy.waitStatus, 0) << copy.output;
        // No `cd` first: the sanitizers' options that RunProgram puts before the command line must
        // reach the player itself.
        *run = RunProgram("HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 120 '" + folder +
            "/QueltPlayer' -batchmode -nographics -logfile '" + folder + "/out.log'");
        *log = ReadSampleGameFile(folder + "/out.log");
    }

    bool m_MadeFileSystem = false;
};

TEST_F(SampleGameScriptTest, TheWalkerEndsWhereItsLoggedStepsLeadInTheEnginesMathAndNamesItsNearestNeighbour)
{
    ScratchFolder scratch("QueltSampleGameWalker");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Player quits after ").size(), 1u) << log;

    // Replays the frames' delta times: turn about up, then walk along the heading.
    const std::vector<std::string> steps = SampleGameLinesStartingWith(log, "Walker.Step ");
    ASSERT_EQ(steps.size(), size_t(kWalkerSteps)) << log;
    Quaternionf heading = Quaternionf::kIdentity;
    Vector3f position = kWalkerStart;
    float walked = 0.0f;
    for (int step = 0; step < kWalkerSteps; ++step)
    {
        const std::string prefix = "Walker.Step " + std::to_string(step + 1) + " deltaTime ";
        ASSERT_EQ(steps[size_t(step)].rfind(prefix, 0), 0u) << steps[size_t(step)];
        const float deltaTime = std::strtof(steps[size_t(step)].c_str() + prefix.size(), nullptr);
        ASSERT_GT(deltaTime, 0.0f) << steps[size_t(step)];
        const float radians = kWalkerTurnDegreesPerSecond * deltaTime * (3.14159265358979f / 180.0f);
        heading = heading * AxisAngleToQuaternion(Vector3f(0, 1, 0), radians);
        position = position + RotateVectorByQuat(heading, Vector3f(0, 0, 1)) * kWalkerSpeed * deltaTime;
        walked += kWalkerSpeed * deltaTime;
    }
    // The walk turns: its end is well short of the path's length, so a wrong turn shows.
    ASSERT_GT(walked, 1.0f);

    const std::vector<std::string> ends = SampleGameLinesStartingWith(log, "Walker ends at (");
    ASSERT_EQ(ends.size(), 1u) << log;
    float x = 0, y = 0, z = 0;
    const std::string line = ends[0];
    ASSERT_EQ(std::sscanf(line.c_str(), "Walker ends at (%f, %f, %f) nearest ", &x, &y, &z), 3) << line;
    ASSERT_EQ(line.substr(line.size() - std::string(" active names").size()), " active names") << line;
    // The name may hold spaces: the count after it is found from the line's end.
    const size_t nearestAt = line.find(") nearest ") + std::string(") nearest ").size();
    const size_t amongAt = line.rfind(" among ");
    ASSERT_NE(amongAt, std::string::npos) << line;
    const std::string nearestName = line.substr(nearestAt, amongAt - nearestAt);
    const int names = std::atoi(line.c_str() + amongAt + std::string(" among ").size());

    // The binding's angle-axis rounds its half angle in its own order of float operations.
    constexpr float kTolerance = 1e-4f;
    EXPECT_NEAR(x, position.x, kTolerance) << line;
    EXPECT_NEAR(y, position.y, kTolerance) << line;
    EXPECT_NEAR(z, position.z, kTolerance) << line;

    std::string expectedNearest;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (const SampleGameWorldNode& node : kSampleGameMainSceneWorld)
    {
        const float distance = Magnitude(node.position - position);
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            expectedNearest = node.name;
        }
    }
    EXPECT_EQ(nearestName, expectedNearest) << line;
    // Every GameObject of the scene is active, the walker with them, each by its own name.
    EXPECT_EQ(names, int(std::size(kSampleGameMainSceneWorld)) + 1) << line;
}

TEST_F(SampleGameScriptTest, TheTerrainLevelLoadsAndItsScriptReadsAndSetsTheWindZoneThroughTheBindings)
{
    ScratchFolder scratch("QueltSampleGameTerrain");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "TerrainWind zones "), std::vector<std::string>{"TerrainWind zones 1"}) << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "TerrainWind read "),
        std::vector<std::string>{"TerrainWind read Wind mode 0 radius 20 main 0.75 turbulence 12 pulse 0.5 frequency 0.01"})
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "TerrainWind written "),
        std::vector<std::string>{"TerrainWind written Wind mode 0 radius 20 main 1.5 turbulence 12 pulse 0.5 frequency 0.125"})
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "TerrainLevel quits at frame ").size(), 1u) << log;
    // Nothing besides the start-up's note: the level's shaders are all there and the tree's
    // shader names its billboard shader.
    EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;
}

TEST_F(SampleGameScriptTest, WithoutItsClassLibraryTheScriptFailsToLoadItAndTheGameStillQuits)
{
    // The runtime finds System.Core in the data folder only: the installed runtime's copy is not
    // looked at.
    ScratchFolder scratch("QueltSampleGameNoCore");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string& dataFolder) { std::filesystem::remove(dataFolder + "/Managed/System.Core.dll"); },
        &run, &log);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    EXPECT_NE(log.find("Could not load file or assembly 'System.Core"), std::string::npos) << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Walker ends at (").size(), 0u) << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Walker.Step ").size(), size_t(kWalkerSteps)) << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Player quits after ").size(), 1u) << log;
}
} // namespace

// The tilemap level in the player: the script's block of ten cells from (-5, 0, 0) grows the bounds
// to the block and uses one tile; the engine asks the tile about each cell once, however often the
// refreshes name it, and stores its collider type and sprites. The second frame's same block
// changes no bounds and asks again; a second run logs the same lines.
TEST_F(SampleGameScriptTest, TheTilemapLevelsScriptSetsABlockOfTenCellsAndReadsItsBounds)
{
    std::vector<std::string> previous;
    for (int runIndex = 0; runIndex < 2; ++runIndex)
    {
        SCOPED_TRACE(runIndex);
        ScratchFolder scratch("QueltSampleGameTilemap");
        ProgramRun run;
        std::string log;
        RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, true);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(run.waitStatus, 0) << run.output << log;
        const std::vector<std::string> lines = SampleGameLinesStartingWith(log, "TilemapBlock ");
        const std::vector<std::string> expected = {"TilemapBlock tilemap Tilemap under Grid",
            "TilemapBlock origin=(-5,0,0) size=(10,1,1) used=1",
            "TilemapBlock refreshes 10 data 10 per cell 1,1,1,1,1,1,1,1,1,1 collider 2 sprites blue,red 16 1",
            "TilemapBlock origin=(-5,0,0) size=(10,1,1) used=1",
            "TilemapBlock refreshes 0 data 0 per cell 0,0,0,0,0,0,0,0,0,0 collider 2 sprites blue,red 16 1"};
        EXPECT_EQ(lines, expected) << log;
        EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;
        if (runIndex == 1)
        {
            EXPECT_EQ(lines, previous);
        }
        previous = lines;
    }
}

// The navigation level in the player: the scene's settings load the floor's data when the scene
// is activated, the agent joins the crowd on the floor under its Transform, and the frame's
// write-back stands the Transform on the floor at its base offset; nothing about navigation is
// logged on the way.
TEST_F(SampleGameScriptTest, TheNavigationLevelsAgentStandsOnTheFloorAtItsBaseOffset)
{
    ScratchFolder scratch("QueltSampleGameNavigation");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    const std::vector<std::string> lines = SampleGameLinesStartingWith(log, "AgentProbe ");
    ASSERT_EQ(lines.size(), 1u) << log;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "AgentProbe at (%f, %f, %f)", &x, &y, &z), 3) << lines[0];
    // The floor lies at height 0 under the agent's start.
    EXPECT_NEAR(x, kSampleGameAgentStart[0], 1e-4f);
    EXPECT_NEAR(y, kSampleGameAgentBaseOffset, 1e-4f);
    EXPECT_NEAR(z, kSampleGameAgentStart[2], 1e-4f);
    EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;
}

// The playables level in the player: a behaviour's callbacks on a graph evaluated by hand, at the
// times and frame ids the clock rules give (hold at the duration, speed times delta in double, the
// graph's frame counter counting on from 3735928559), then the end callbacks when the destruction
// is applied at the next frame.
TEST_F(SampleGameScriptTest, ThePlayablesLevelsBehaviourHearsItsCallbacksAtTheClocksTimes)
{
    ScratchFolder scratch("QueltSampleGamePlayables");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    const double duration = 1.0;
    const double speed = 1.0;
    const double delta = double(0.25f);
    std::vector<std::string> expected = {"PlayablesProbe OnPlayableCreate"};
    uint64_t id = 3735928559u;
    double time = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        ++id;
        time = std::min(time + speed * delta, duration);
        if (frame == 0)
        {
            expected.push_back("PlayablesProbe OnGraphStart");
            expected.push_back("PlayablesProbe OnBehaviourPlay");
        }
        // The prepare pass of a manual evaluation flags it (1); the script output's pass does not.
        expected.push_back("PlayablesProbe PrepareFrame id=" + std::to_string(id) + " t=" + ShortestText(time) + " flags=1");
        expected.push_back("PlayablesProbe ProcessFrame id=" + std::to_string(id) + " t=" + ShortestText(time) + " flags=0");
    }
    expected.push_back(std::string("PlayablesProbe done ") + (time == duration ? "True" : "False"));
    expected.push_back("PlayablesProbe OnBehaviourPause");
    expected.push_back("PlayablesProbe OnGraphStop");
    expected.push_back("PlayablesProbe OnPlayableDestroy");
    EXPECT_EQ(SampleGameLinesStartingWith(log, "PlayablesProbe "), expected) << log;
    EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;
}

// The playables level's directors: the scene's stored director plays its stored asset from the
// first frame; the script's own, driven through the director's calls, shows its defaults,
// exposed references and bindings, a play by game time that the finish wrap mode ends at the
// asset's duration, a set time evaluated by hand, pause and resume, disabling (which keeps the
// time) and deactivation (after which the director restarts from its initial time).
TEST_F(SampleGameScriptTest, ThePlayablesLevelsDirectorPlaysPausesAndRestartsAsItsScriptDrivesIt)
{
    ScratchFolder scratch("QueltSampleGameDirector");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    // The script's own numbers (Tests/SampleGame/Managed/DirectorProbe.cs).
    const double assetDuration = 0.5;
    const double evaluatedTime = 0.25;
    const double restartTime = 0.0625;
    // A new director: paused without a graph, wrap mode finish (2), game time (1), times 0.
    const double initialTime = 0.0;
    const int finish = 2;
    const int gameTime = 1;
    // The prepare pass of a script's evaluation is manual (1) and follows a set time (2).
    const int evaluatedFlags = 1 | 2;

    std::vector<std::string> lines = SampleGameLinesStartingWith(log, "DirectorProbe ");
    // A graph starts once per play; the first play's start comes before its end. The stored
    // director plays once, from the scene's load, and its end builds nothing again.
    const std::string scriptStart = "DirectorProbe OnGraphStart Director Holder";
    const std::string storedStart = "DirectorProbe OnGraphStart Stored Director";
    const auto finished = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("DirectorProbe finished", 0) == 0 || line.rfind("DirectorProbe never finished", 0) == 0;
    });
    ASSERT_NE(finished, lines.end()) << log;
    EXPECT_EQ(std::count(lines.begin(), finished, scriptStart), 1) << log;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), storedStart), 1) << log;
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return line == scriptStart || line == storedStart; }),
        lines.end());

    // The first frame plays at a time the test cannot know; the disabled time is read back below.
    const auto first = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.rfind("DirectorProbe first frame ", 0) == 0; });
    ASSERT_NE(first, lines.end()) << log;
    EXPECT_EQ(first->rfind("DirectorProbe first frame state=1 time=", 0), 0u) << *first;
    lines.erase(first);
    const auto disabled = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.rfind("DirectorProbe disabled state=0 time=", 0) == 0; });
    ASSERT_NE(disabled, lines.end()) << log;
    const std::string disabledTime = disabled->substr(std::string("DirectorProbe disabled state=0 time=").size());

    const std::vector<std::string> expected = {
        "DirectorProbe defaults state=0 time=" + ShortestText(initialTime) + " wrap=" + std::to_string(finish) +
            " update=" + std::to_string(gameTime) + " duration=0 graph=False asset=null",
        "DirectorProbe reference never null False",
        "DirectorProbe reference empty null True",
        "DirectorProbe reference holder Director Holder True",
        "DirectorProbe reference holder null False",
        "DirectorProbe binding before False null",
        "DirectorProbe binding set True Director Holder",
        // A binding set to null is still there; a null key stores nothing and finds nothing.
        "DirectorProbe binding cleared True null",
        "DirectorProbe binding null key False null",
        "DirectorProbe initial state=0 time=" + ShortestText(restartTime),
        "DirectorProbe update mode 2",
        "DirectorProbe asset Probe Asset duration=" + ShortestText(assetDuration),
        "DirectorProbe played graph=True playing=True",
        "DirectorProbe stored first frame state=1 asset=Stored Probe Asset graph=True",
        // The end of play restores the initial state (playing, yet without a graph: 0) and time.
        "DirectorProbe finished state=0 time=" + ShortestText(initialTime) + " after True",
        "DirectorProbe PrepareFrame t=" + ShortestText(evaluatedTime) + " flags=" + std::to_string(evaluatedFlags),
        "DirectorProbe paused state=0 time=" + ShortestText(evaluatedTime),
        "DirectorProbe still paused state=0 time=" + ShortestText(evaluatedTime),
        "DirectorProbe resumed state=1",
        "DirectorProbe disabled state=0 time=" + disabledTime,
        "DirectorProbe enabled state=1 time=" + disabledTime,
        "DirectorProbe deactivated graph=False",
        "DirectorProbe activated time=" + ShortestText(restartTime),
        "DirectorProbe after activation state=1",
        "DirectorProbe done",
    };
    EXPECT_EQ(lines, expected) << log;
    // The disabled time is the resumed play's, past the evaluated time.
    EXPECT_GE(std::strtod(disabledTime.c_str(), nullptr), evaluatedTime) << disabledTime;
    EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;
}

// The animation level's probe (Tests/SampleGame/Managed/AnimProbe.cs) samples a legacy clip it
// builds at run time; every position it logs is where the test's own cubic Hermite puts the same
// keys at the time the clip's wrap mode makes of the asked one.
namespace
{
struct AnimProbeKey
{
    double time, value, inSlope, outSlope;
};
// x is AnimationCurve.Linear(0, 0, 2, 2); y the probe's three keys with hand-set tangents.
const AnimProbeKey kAnimProbeXKeys[] = {{0, 0, 1, 1}, {2, 2, 1, 1}};
const AnimProbeKey kAnimProbeYKeys[] = {{0, 0, 0, 1.5}, {1, 0.8, -0.5, 0.25}, {2, 0.3, 2, 0}};
const float kAnimProbeTimes[] = {0.5f, 5.0f, 0.0f, 0.25f, 0.75f, 1.0f, 1.3f, 1.9f, 2.0f, 2.5f, -1.0f, 3.2f};

// Outside its keys a position curve holds its end values.
template<size_t N>
double AnimProbeHermite(const AnimProbeKey (&keys)[N], double time)
{
    if (time <= keys[0].time)
        return keys[0].value;
    if (time >= keys[N - 1].time)
        return keys[N - 1].value;
    size_t right = 1;
    while (keys[right].time < time)
        ++right;
    const AnimProbeKey& a = keys[right - 1];
    const AnimProbeKey& b = keys[right];
    const double span = b.time - a.time;
    const double s = (time - a.time) / span;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outSlope + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * span * b.inSlope;
}

// The clip's range is its keys' (0, 2); inside it (end excluded) a time stays, outside it the
// default mode leaves it too and looping repeats it.
double AnimProbeWrappedTime(bool loop, double time)
{
    const double start = 0.0;
    const double stop = 2.0;
    if (!loop || (time >= start && time < stop))
        return time;
    const double length = stop - start;
    return time - start - std::floor((time - start) / length) * length + start;
}
} // namespace

TEST_F(SampleGameScriptTest, TheAnimationLevelsRunTimeClipPosesItsCubeWhereTheKeysHermiteSaysAfterTheWrap)
{
    ScratchFolder scratch("QueltSampleGameAnimation");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    const std::vector<std::string> lines = SampleGameLinesStartingWith(log, "AnimProbe ");
    const size_t timeCount = std::size(kAnimProbeTimes);
    ASSERT_EQ(lines.size(), 2 * timeCount + 3) << log;
    for (size_t i = 0; i < 2 * timeCount; ++i)
    {
        const bool loop = i >= timeCount;
        const float time = kAnimProbeTimes[i % timeCount];
        const std::string prefix =
            std::string("AnimProbe ") + (loop ? "Loop" : "Default") + " t=" + ShortestFloatText(time) + " x=";
        const std::string& line = lines[i];
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line << "\nexpected " << prefix;
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + prefix.size(), "%lf y=%lf z=%lf", &x, &y, &z), 3) << line;
        const double sampled = AnimProbeWrappedTime(loop, double(time));
        EXPECT_NEAR(x, AnimProbeHermite(kAnimProbeXKeys, sampled), 1e-5) << line;
        EXPECT_NEAR(y, AnimProbeHermite(kAnimProbeYKeys, sampled), 1e-5) << line;
        EXPECT_EQ(z, 0.0) << line;
    }
    // The two samples a reader of the log checks by eye: halfway along x, and a looped time
    // landing on the middle of the clip.
    EXPECT_NE(lines[0].find(" pos=(0.50, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[timeCount + 1].find(" pos=(1.00, "), std::string::npos) << lines[timeCount + 1];

    EXPECT_EQ(lines[2 * timeCount], "AnimProbe length=2") << log;
    // The refused frame rate leaves the clip's own.
    EXPECT_EQ(lines[2 * timeCount + 1], "AnimProbe frameRate=60") << log;
    EXPECT_EQ(lines[2 * timeCount + 2], "AnimProbe done") << log;
    const std::vector<std::string> expectedMessages = {"no boot config - using default values",
        "Framerate of 0 or less is not allowed", "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"};
    EXPECT_EQ(SampleGameEngineMessages(log), expectedMessages) << log;
}
