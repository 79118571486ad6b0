// The sample game played by the real player: its walker script, written against the engine's C#
// API, ends where the same steps lead in the engine's own math, and finds its class libraries in
// the data folder and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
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
        bool withAnimation = false, bool withParticles = false)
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
        options.withParticles = withParticles;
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

    std::vector<std::string> lines = SampleGameLinesStartingWith(log, "AnimProbe Default ");
    const std::vector<std::string> looped = SampleGameLinesStartingWith(log, "AnimProbe Loop ");
    lines.insert(lines.end(), looped.begin(), looped.end());
    const size_t timeCount = std::size(kAnimProbeTimes);
    ASSERT_EQ(lines.size(), 2 * timeCount) << log;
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

    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe length="), std::vector<std::string>{"AnimProbe length=2"}) << log;
    // The refused frame rate leaves the clip's own.
    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe frameRate="), std::vector<std::string>{"AnimProbe frameRate=60"})
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe done"), std::vector<std::string>{"AnimProbe done"}) << log;
    const std::vector<std::string> expectedMessages = {"no boot config - using default values",
        "Framerate of 0 or less is not allowed", "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"};
    EXPECT_EQ(SampleGameEngineMessages(log), expectedMessages) << log;
}

// The animation level's "Propeller" (Tests/SampleGame/Managed/Animation/PropellerProbe.cs) plays
// its stored looping clip at 30 frames a second: every frame the Propeller stands where the test's
// own cubic Hermite of the stored keys puts x at the logged state time brought into the clip's one
// second, and the clip's event reaches the script once for every pass over its time, with its
// parameters.
namespace
{
// The logged time taken to single precision, as the clip's wrap takes it, and repeated into [0, 1).
double PropellerLoopedTime(double time)
{
    const double single = double(float(time));
    return single - std::floor(single);
}

double PropellerHermiteX(double time)
{
    const auto& a = kSampleGamePropellerXKeys[0];
    const auto& b = kSampleGamePropellerXKeys[1];
    const double span = double(b[0]) - double(a[0]);
    const double s = (time - double(a[0])) / span;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * double(a[1]) + (s3 - 2 * s2 + s) * span * double(a[3]) + (-2 * s3 + 3 * s2) * double(b[1]) +
           (s3 - s2) * span * double(b[2]);
}

struct PropellerFrame
{
    int frame = 0;
    double time = 0.0;
    double x = 0.0;
};

std::vector<PropellerFrame> PropellerFrames(const std::string& log)
{
    std::vector<PropellerFrame> frames;
    for (const std::string& line : SampleGameLinesStartingWith(log, "Propeller frame "))
    {
        PropellerFrame frame;
        EXPECT_EQ(std::sscanf(line.c_str(), "Propeller frame %d time=%lf x=%lf", &frame.frame, &frame.time, &frame.x), 3) << line;
        frames.push_back(frame);
    }
    return frames;
}
} // namespace

TEST_F(SampleGameScriptTest, TheAnimationLevelsPropellerStandsEachFrameWhereTheKeysHermiteSaysAtItsLoopedTime)
{
    ScratchFolder scratch("QueltSampleGamePropeller");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Propeller play "), std::vector<std::string>{"Propeller play True"}) << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "Propeller done"), std::vector<std::string>{"Propeller done"}) << log;

    const std::vector<PropellerFrame> frames = PropellerFrames(log);
    ASSERT_EQ(frames.size(), 80u) << log;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const PropellerFrame& frame = frames[i];
        EXPECT_EQ(frame.frame, int(i) + 1);
        if (i > 0)
        {
            // The captured frame rate: the state advances 1/30 s a frame.
            EXPECT_NEAR(frame.time - frames[i - 1].time, 1.0 / 30.0, 1e-4) << "frame " << frame.frame;
        }
        EXPECT_NEAR(frame.x, PropellerHermiteX(PropellerLoopedTime(frame.time)), 1e-4)
            << "frame " << frame.frame << " time " << frame.time;
    }
    EXPECT_GT(frames.back().time, 2.5) << "the clip looped at least twice";
}

TEST_F(SampleGameScriptTest, TheAnimationLevelsPropellerEventReachesItsScriptOncePerLoopWithItsParameters)
{
    ScratchFolder scratch("QueltSampleGamePropellerEvent");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;
    const std::vector<PropellerFrame> frames = PropellerFrames(log);
    ASSERT_EQ(frames.size(), 80u) << log;
    // The passes over the event's time the logged frames made: one event each.
    size_t passes = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        passes += size_t(std::floor(frames[i].time - kSampleGamePropellerEventTime) - std::floor(frames[i - 1].time - kSampleGamePropellerEventTime));
    ASSERT_GE(passes, 2u);
    const std::vector<std::string> events = SampleGameLinesStartingWith(log, "Propeller event ");
    ASSERT_EQ(events.size(), passes) << log;
    const std::string parameters = " time=0.5 float=2.5 int=7 string=tip object=" + std::string(kSampleGamePropellerClipName) +
                                   " state=" + kSampleGamePropellerClipName;
    for (const std::string& line : events)
    {
        EXPECT_NE(line.find(parameters), std::string::npos) << line << "\nexpected" << parameters;
    }
}

// The particle level's probe (Tests/SampleGame/Managed/ParticleProbe.cs) makes its two systems
// at run time. Fx's read-back after 1.01 s of fixed steps and after 3 s more is the worked case of
// the simulation; the records after the played frames must be straight flights at the start speed
// from the emitter (Fx) or from the cone's base circle (radius 1), all of one age.
struct ParticleProbeRecord
{
    std::string system;
    double position[3];
    double velocity[3];
    double size;
    double rotation;
    int color[4];
};

bool ReadParticleProbeRecord(const std::string& line, ParticleProbeRecord& record)
{
    char system[32] = {};
    int index = 0;
    const int read = std::sscanf(line.c_str(),
        "ps particle %31s %d pos=%lf %lf %lf vel=%lf %lf %lf size=%lf rot=%lf color=%d %d %d %d", system, &index,
        &record.position[0], &record.position[1], &record.position[2], &record.velocity[0], &record.velocity[1],
        &record.velocity[2], &record.size, &record.rotation, &record.color[0], &record.color[1], &record.color[2],
        &record.color[3]);
    record.system = system;
    return read == 14;
}

TEST_F(SampleGameScriptTest, TheParticleLevelsScriptMadeSystemsReadBackTheWorkedCaseAndFlyStraightFromTheirShapes)
{
    ScratchFolder scratch("QueltSampleGameParticles");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    EXPECT_EQ(SampleGameLinesStartingWith(log, "ps count="),
        (std::vector<std::string>{"ps count=7 z=4.9000 remain=1.0200", "ps count=0 paused=True"}))
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "ps renderer "),
        (std::vector<std::string>{"ps renderer Fx count=7 mode=Billboard lengthScale=2 velocityScale=0 shader=Test/ParticleUnlit",
            "ps renderer Streaks count=40 mode=Stretch lengthScale=2 velocityScale=0.1 shader=Test/ParticleUnlit"}))
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "ps camera "),
        std::vector<std::string>{"ps camera pos=0 0 -10 fov=60 near=0.3 far=100"})
        << log;

    const std::vector<std::string> lines = SampleGameLinesStartingWith(log, "ps particle ");
    ASSERT_EQ(lines.size(), 47u) << log;
    std::vector<ParticleProbeRecord> records(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(ReadParticleProbeRecord(lines[i], records[i])) << lines[i];
    // Every particle left in the same burst: Fx's first gives the age all share, a whole number
    // of the played 1/60 s frames.
    const double age = records[0].position[2] / 5.0;
    const double frames = age * 60.0;
    EXPECT_NEAR(frames, std::round(frames), 1e-3) << lines[0];
    EXPECT_GE(std::round(frames), kSampleGameParticleProbeFrames - 1) << lines[0];
    EXPECT_LE(std::round(frames), kSampleGameParticleProbeFrames) << lines[0];
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ParticleProbeRecord& r = records[i];
        EXPECT_EQ(r.system, i < 7 ? "Fx" : "Streaks") << lines[i];
        const double speed = std::sqrt(r.velocity[0] * r.velocity[0] + r.velocity[1] * r.velocity[1] +
            r.velocity[2] * r.velocity[2]);
        EXPECT_NEAR(speed, 5.0, 1e-4) << lines[i];
        double start[3];
        for (int axis = 0; axis < 3; ++axis)
            start[axis] = r.position[axis] - r.velocity[axis] * age;
        EXPECT_NEAR(start[2], 0.0, 1e-4) << lines[i];
        const double radius = std::sqrt(start[0] * start[0] + start[1] * start[1]);
        if (i < 7)
        {
            EXPECT_NEAR(radius, 0.0, 1e-4) << lines[i];
            EXPECT_NEAR(r.velocity[2], 5.0, 1e-4) << lines[i];
        }
        else
        {
            EXPECT_LE(radius, 1.0 + 1e-4) << lines[i];
            // Out of the cone's 25 degree opening, away from its axis as the start point is.
            EXPECT_GE(r.velocity[2], 5.0 * std::cos(25.0 * 3.14159265358979 / 180.0) - 1e-4) << lines[i];
            EXPECT_GE(r.velocity[0] * start[0] + r.velocity[1] * start[1], -1e-4) << lines[i];
        }
        EXPECT_EQ(r.size, 1.0) << lines[i];
        EXPECT_EQ(r.rotation, 0.0) << lines[i];
        EXPECT_EQ(std::vector<int>(r.color, r.color + 4), (std::vector<int>{255, 255, 255, 255})) << lines[i];
    }
    // Streaks are seeded: no two share a direction.
    for (size_t i = 7; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            EXPECT_FALSE(records[i].velocity[0] == records[j].velocity[0] && records[i].velocity[1] == records[j].velocity[1])
                << lines[i] << "\n" << lines[j];
    for (const char* refused : {"Unexpected Particle System vertex stream", "Callback registration failed",
             "Sub-emitters must be children"})
        EXPECT_EQ(log.find(refused), std::string::npos) << refused << "\n" << log;
    EXPECT_EQ(SampleGameEngineMessages(log), std::vector<std::string>{"no boot config - using default values"}) << log;

    // The simulation and the read-back split their work over the job workers, whose count follows
    // the processors the player may run on: one processor (no worker jobs in parallel) and four
    // (three workers) must log the same particles to the last digit.
    std::vector<std::vector<std::string>> pinnedLines;
    for (int processors : {1, 4})
    {
        const std::string launcher = PinToAllowedProcessors(processors);
        if (launcher.empty())
            continue;
        const std::string folder = scratch.Path();
        const ProgramRun pinned = RunProgram("HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 120 " + launcher +
            "'" + folder + "/QueltPlayer' -batchmode -nographics -logfile '" + folder + "/pinned.log'");
        const std::string pinnedLog = ReadSampleGameFile(folder + "/pinned.log");
        ASSERT_EQ(pinned.waitStatus, 0) << launcher << pinned.output << pinnedLog;
        pinnedLines.push_back(SampleGameLinesStartingWith(pinnedLog, "ps "));
    }
    std::vector<std::string> allLines = SampleGameLinesStartingWith(log, "ps ");
    for (const std::vector<std::string>& pinned : pinnedLines)
        EXPECT_EQ(pinned, allLines);

    // The records file holds the read-back lines, one a line, for the frame references to draw.
    std::vector<std::string> recorded = SampleGameLinesStartingWith(log, "ps particle ");
    const std::vector<std::string> renderers = SampleGameLinesStartingWith(log, "ps renderer ");
    recorded.insert(recorded.begin() + 7, renderers[0]);
    recorded.push_back(renderers[1]);
    recorded.insert(recorded.begin(), SampleGameLinesStartingWith(log, "ps camera ").front());
    std::string expectedFile;
    for (const std::string& line : recorded)
        expectedFile += line + "\n";
    EXPECT_EQ(ReadSampleGameFile(scratch.Path() + "/QueltPlayer_Data/Particles.txt"), expectedFile);
}

// The animation level's stored clip as the level's file holds it: the test reads the packed
// rotation curve's fields itself and decodes them in double precision (times in hundredths of a
// second as differences, quaternions of a 3-bit head and 9/10/10-bit components with the largest
// one left out, slopes quantised over [start, start + range]).
namespace
{
class AnimProbeStoredReader
{
public:
    explicit AnimProbeStoredReader(const std::string& bytes, size_t at) : m_Bytes(bytes), m_At(at) {}

    bool ok() const { return m_Ok; }
    uint32_t U32()
    {
        uint32_t value = 0;
        Read(&value, 4);
        return value;
    }
    float F32()
    {
        float value = 0;
        Read(&value, 4);
        return value;
    }
    // A byte array of the stored form: its count, its bytes, then up to a 4-byte boundary.
    std::vector<uint8_t> Bytes()
    {
        const uint32_t count = U32();
        std::vector<uint8_t> bytes;
        if (!m_Ok || count > m_Bytes.size() - m_At)
        {
            m_Ok = false;
            return bytes;
        }
        bytes.assign(m_Bytes.begin() + ptrdiff_t(m_At), m_Bytes.begin() + ptrdiff_t(m_At + count));
        m_At += count;
        Align();
        return bytes;
    }
    uint8_t AlignedByte()
    {
        uint8_t value = 0;
        Read(&value, 1);
        Align();
        return value;
    }
    void Align() { m_At = (m_At + 3) & ~size_t(3); }

private:
    void Read(void* out, size_t size)
    {
        if (!m_Ok || m_At + size > m_Bytes.size())
        {
            m_Ok = false;
            return;
        }
        std::memcpy(out, m_Bytes.data() + m_At, size);
        m_At += size;
    }

    const std::string& m_Bytes;
    size_t m_At;
    bool m_Ok = true;
};

uint32_t AnimProbeBits(const std::vector<uint8_t>& data, uint64_t position, uint32_t bits)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bits; ++i, ++position)
        if ((position >> 3) < data.size() && ((data[position >> 3] >> (position & 7)) & 1) != 0)
            value |= 1u << i;
    return value;
}

struct AnimProbeQuatKey
{
    double time;
    double value[4], inSlope[4], outSlope[4];
};

// The keys of the clip's one packed rotation curve, read from the stored clip that starts with
// its name at `at`; empty when the bytes are not what the writer stores.
std::vector<AnimProbeQuatKey> DecodeStoredRotationKeys(const std::string& file, size_t at)
{
    AnimProbeStoredReader reader(file, at);
    reader.Bytes();                                       // m_Name
    reader.U32();                                         // m_Legacy, m_Compressed, m_UseHighQualityCurve
    if (reader.U32() != 0 || reader.U32() != 1)           // m_RotationCurves, m_CompressedRotationCurves
        return {};
    reader.Bytes();                                       // m_Path
    const uint32_t keyCount = reader.U32();
    const std::vector<uint8_t> times = reader.Bytes();
    const uint32_t timeBits = reader.AlignedByte();
    if (reader.U32() != keyCount)
        return {};
    const std::vector<uint8_t> values = reader.Bytes();
    const uint32_t slopeCount = reader.U32();
    const double range = reader.F32();
    const double start = reader.F32();
    const std::vector<uint8_t> slopes = reader.Bytes();
    const uint32_t slopeBits = reader.AlignedByte();
    if (!reader.ok() || timeBits > 32 || slopeBits > 24 || (slopeCount != 4 * keyCount && slopeCount != 8 * keyCount))
        return {};
    const size_t outBase = slopeCount == 8 * keyCount ? 4 * size_t(keyCount) : 0;
    const double step = range / double((uint64_t(1) << slopeBits) - 1);
    std::vector<AnimProbeQuatKey> keys(keyCount);
    uint64_t hundredths = 0;
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        AnimProbeQuatKey& key = keys[i];
        hundredths += AnimProbeBits(times, uint64_t(i) * timeBits, timeBits);
        key.time = double(float(double(hundredths) * 0.01));
        uint64_t position = uint64_t(i) * 32;
        const uint32_t head = AnimProbeBits(values, position, 3);
        position += 3;
        const int left = int(head & 3);
        double sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            if (k == left)
                continue;
            const uint32_t bits = k == (left + 1) % 4 ? 9 : 10;
            key.value[k] = double(AnimProbeBits(values, position, bits)) / (double((1u << bits) - 1) * 0.5) - 1.0;
            position += bits;
            sum += key.value[k] * key.value[k];
        }
        key.value[left] = std::sqrt(std::max(0.0, 1.0 - sum)) * ((head & 4) != 0 ? -1.0 : 1.0);
        for (int k = 0; k < 4; ++k)
        {
            key.inSlope[k] = double(AnimProbeBits(slopes, (4 * uint64_t(i) + k) * slopeBits, slopeBits)) * step + start;
            key.outSlope[k] =
                double(AnimProbeBits(slopes, (outBase + 4 * uint64_t(i) + k) * slopeBits, slopeBits)) * step + start;
        }
    }
    return keys;
}

// The curve's Hermite at `time` (held at its end keys, as the writer leaves its infinity modes),
// normalised.
std::array<double, 4> StoredRotationAt(const std::vector<AnimProbeQuatKey>& keys, double time)
{
    std::array<double, 4> q{};
    if (time <= keys.front().time || time >= keys.back().time)
    {
        const AnimProbeQuatKey& end = time <= keys.front().time ? keys.front() : keys.back();
        std::copy(std::begin(end.value), std::end(end.value), q.begin());
    }
    else
    {
        size_t right = 1;
        while (keys[right].time < time)
            ++right;
        const AnimProbeQuatKey& a = keys[right - 1];
        const AnimProbeQuatKey& b = keys[right];
        const double span = b.time - a.time;
        const double s = (time - a.time) / span;
        const double s2 = s * s;
        const double s3 = s2 * s;
        for (int k = 0; k < 4; ++k)
            q[size_t(k)] = (2 * s3 - 3 * s2 + 1) * a.value[k] + (s3 - 2 * s2 + s) * span * a.outSlope[k] +
                           (-2 * s3 + 3 * s2) * b.value[k] + (s3 - s2) * span * b.inSlope[k];
    }
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q)
        c /= length;
    return q;
}

const float kAnimProbeStoredTimes[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.1f, 1.25f, -0.5f, 2.0f};
} // namespace

TEST_F(SampleGameScriptTest, TheAnimationLevelsStoredClipPosesItsCubeWhereTheFilesPackedKeysSay)
{
    ScratchFolder scratch("QueltSampleGameStoredClip");
    ProgramRun run;
    std::string log;
    RunSampleGame(scratch, [](const std::string&) {}, &run, &log, false, false, false, false, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    const std::string level = ReadSampleGameFile(scratch.Path() + "/QueltPlayer_Data/level0");
    const std::string name(kSampleGameStoredClipName);
    std::string stored(4, '\0');
    const uint32_t nameLength = uint32_t(name.size());
    std::memcpy(stored.data(), &nameLength, 4);
    stored += name;
    const size_t at = level.find(stored);
    ASSERT_NE(at, std::string::npos);
    const std::vector<AnimProbeQuatKey> keys = DecodeStoredRotationKeys(level, at);
    ASSERT_EQ(keys.size(), kSampleGameStoredClipKeyCount);
    // Packing is lossy, yet not so much that the keys are other keys.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_NEAR(keys[i].time, kSampleGameStoredClipKeys[i][0], 0.01) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(keys[i].value[k], kSampleGameStoredClipKeys[i][1 + k], 0.01) << i << " " << k;
    }

    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe stored " + name),
        std::vector<std::string>{"AnimProbe stored " + name + " legacy=True length=" + ShortestFloatText(float(keys.back().time))})
        << log;
    const std::vector<std::string> lines = SampleGameLinesStartingWith(log, "AnimProbe stored t=");
    ASSERT_EQ(lines.size(), std::size(kAnimProbeStoredTimes)) << log;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string prefix = "AnimProbe stored t=" + ShortestFloatText(kAnimProbeStoredTimes[i]) + " rot=";
        ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i] << "\nexpected " << prefix;
        double q[4] = {};
        ASSERT_EQ(std::sscanf(lines[i].c_str() + prefix.size(), "%lf %lf %lf %lf", &q[0], &q[1], &q[2], &q[3]), 4) << lines[i];
        // The clip's default wrap mode samples at the asked time.
        const std::array<double, 4> expected = StoredRotationAt(keys, double(kAnimProbeStoredTimes[i]));
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(q[k], expected[k], 1e-5) << lines[i] << " component " << k;
    }

    // An Animator without a controller: the hash of the name, no clips and no state, a human
    // scale of 1 and parameters that read 0, all without a message; then the legacy Animation's
    // state -1.
    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe animator "),
        std::vector<std::string>{"AnimProbe animator hash=891568578 clips=0 0 state=0 humanScale=1 float=0"})
        << log;
    EXPECT_EQ(SampleGameLinesStartingWith(log, "AnimProbe state -1 "),
        std::vector<std::string>{"AnimProbe state -1 QueltException: Animation State out of bounds!"})
        << log;
    const std::vector<std::string> expectedMessages = {"no boot config - using default values",
        "Framerate of 0 or less is not allowed", "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"};
    EXPECT_EQ(SampleGameEngineMessages(log), expectedMessages) << log;
}
