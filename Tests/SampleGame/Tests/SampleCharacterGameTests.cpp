// The animated character level: its exported table, the test's own evaluation of it
// (Tests/SampleGame/Tests/SampleCharacterEvaluation.h) on values worked out by hand, and the
// build's player running the written game headless, whose every logged pose, state and step
// event the evaluation gives again; runs on one and on four processors, and runs of the player's
// start-up in a program of the tests' own with no job queue and with seven workers, log the same
// bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/SampleGameCharacter.h"
#include "Tests/SampleGame/Tests/SampleCharacterEvaluation.h"
#include "Tests/SampleGame/Tests/SampleGamePlayerLog.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kPoseTolerance = 1e-4;

std::string ReadCharacterFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The engine core the writer needs: every class registered and a file system.
class SampleCharacterTest : public testing::Test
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

    // The level's table as the writer exports it, read back.
    void ExportTable(const std::string& folder, CharacterTable& table)
    {
        const std::string path = folder + "/character.table";
        std::string error;
        ASSERT_TRUE(WriteSampleGameCharacterTable(path.c_str(), &error)) << error;
        ASSERT_TRUE(ReadCharacterTable(ReadCharacterFile(path), table, error)) << error;
    }

    // The game as `--animation` writes it, into `folder`'s "QueltPlayer_Data".
    void WriteGame(const std::string& folder)
    {
        SampleGameOptions options;
        options.withScripts = true;
        options.withAnimation = true;
        options.withCharacter = true;
        options.scriptClasses = {"CharacterDriver"};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(folder + "/QueltPlayer_Data", options, &error)) << error;
    }

    bool m_MadeFileSystem = false;
};

struct CharacterRun
{
    ProgramRun run;
    std::string log;
};

// The game in `folder` played headless by a copy of `program` beside it (the player, or another
// program that runs the player's start-up and finds the game through a link named after it),
// `launcher` before it and `options` before the player's own.
CharacterRun PlayCharacterGame(const std::string& folder, const std::string& launcher, const std::string& name,
    const std::string& program = "QueltPlayer", const std::string& options = "")
{
    CharacterRun play;
    // A hard link where the scratch folder shares the build's file system: the sanitized programs
    // are some 300 MB each.
    const std::string source = "'" + TestProgramPath(program) + "' '" + folder + "/" + program + "'";
    std::string copyLine = "{ ln -f " + source + " 2>/dev/null || cp " + source + "; }";
    if (program != "QueltPlayer")
        copyLine += " && ln -sfn QueltPlayer_Data '" + folder + "/" + program + "_Data'";
    const ProgramRun copy = RunCommandLine(copyLine);
    EXPECT_EQ(copy.waitStatus, 0) << copy.output;
    play.run = RunProgram("SDL_AUDIODRIVER=dummy HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 240 " + launcher + "'" + folder +
                          "/" + program + "' " + options + " -batchmode -nographics -logfile '" + folder + "/" + name + "'");
    play.log = ReadCharacterFile(folder + "/" + name);
    return play;
}

// The lines the game's scripts log, by kind, in the order logged.
std::string ScriptedCharacterLines(const std::string& log)
{
    std::string lines;
    for (const char* prefix : {"delta ", "pose ", "state ", "event "})
        for (const std::string& line : SampleGameLinesStartingWith(log, prefix))
            lines += line + "\n";
    return lines;
}

struct LoggedPose
{
    double position[3];
    CharacterQuaternion rotation;
};

struct CharacterLog
{
    std::vector<float> deltas;
    /// Per frame, per bone name.
    std::map<int32_t, std::map<std::string, LoggedPose>> poses;
    std::map<int32_t, std::string> states;
    std::vector<int32_t> steps;
    std::vector<std::string> stepTexts;
};

// Every line the driver logs, checked for its form as it is read.
void ReadCharacterLog(const std::string& log, CharacterLog& out)
{
    for (const std::string& line : SampleGameLinesStartingWith(log, "delta frame="))
    {
        int frame = 0;
        char dt[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "delta frame=%d dt=%63s", &frame, dt), 2) << line;
        ASSERT_EQ(frame, int(out.deltas.size()) + 1) << "frames are logged once each, in order: " << line;
        out.deltas.push_back(std::strtof(dt, nullptr));
    }
    for (const std::string& line : SampleGameLinesStartingWith(log, "pose frame="))
    {
        int frame = 0;
        char bone[32] = {};
        LoggedPose pose;
        ASSERT_EQ(std::sscanf(line.c_str(), "pose frame=%d bone=%31s pos=(%lf,%lf,%lf) rot=(%lf,%lf,%lf,%lf)", &frame, bone,
                      &pose.position[0], &pose.position[1], &pose.position[2], &pose.rotation[0], &pose.rotation[1],
                      &pose.rotation[2], &pose.rotation[3]),
            9)
            << line;
        std::string name = bone;
        ASSERT_EQ(out.poses[frame].count(name), 0u) << "one pose per bone and frame: " << line;
        out.poses[frame][name] = pose;
    }
    for (const std::string& line : SampleGameLinesStartingWith(log, "state frame="))
    {
        int frame = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "state frame=%d ", &frame), 1) << line;
        out.states[frame] = line;
    }
    for (const std::string& line : SampleGameLinesStartingWith(log, "event frame="))
    {
        int frame = 0;
        char text[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "event frame=%d OnStep %31s", &frame, text), 2) << line;
        out.steps.push_back(frame);
        out.stepTexts.push_back(text);
    }
}

std::string StateLine(const CharacterFrame& frame)
{
    char text[160];
    std::snprintf(text, sizeof(text), "state frame=%d hash=%d next=%d t=%.6f", frame.frame, frame.currentHash, frame.nextHash,
        double(frame.normalizedTime));
    return text;
}

constexpr const char* kLoggedBones[] = {"Hip", "Spine", "Chest", "Head", "Propeller"};

// A whole rotation about one axis, as the tests give the evaluation's expected values.
CharacterQuaternion AboutAxis(int axis, double degrees)
{
    CharacterQuaternion q{0, 0, 0, std::cos(0.5 * degrees * kPi / 180.0)};
    q[size_t(axis)] = std::sin(0.5 * degrees * kPi / 180.0);
    return q;
}
} // namespace

TEST(SampleCharacterEvaluation, TheHermiteSegmentTakesEachKeysOwnSlopeOnItsSide)
{
    // value 0 with out-slope 2 at 0, value 1 with in-slope -1 at 2: at s = 1/2 of the span,
    // h00 = h01 = 1/2, h10 = 1/8, h11 = -1/8.
    const std::vector<CharacterKey> keys = {{0.0, 0.0, 50.0, 2.0}, {2.0, 1.0, -1.0, 70.0}};
    const struct
    {
        double time, value;
    } rows[] = {{-1.0, 0.0}, {0.0, 0.0}, {1.0, 0.5 + 0.125 * 2.0 * 2.0 - 0.125 * 2.0 * -1.0}, {2.0, 1.0}, {3.0, 1.0}};
    for (const auto& row : rows)
        EXPECT_NEAR(CharacterHermite(keys, row.time), row.value, 1e-12) << row.time;
    CharacterClipTable clip;
    clip.length = 2.0;
    clip.curves["Hip"][3] = keys;
    CharacterQuaternion q{};
    ASSERT_TRUE(SampleCharacterClip(clip, "Hip", 5.0, q)) << "a looping clip wraps its time";
    EXPECT_NEAR(q[3], CharacterHermite(keys, 1.0), 1e-12);
    EXPECT_FALSE(SampleCharacterClip(clip, "Head", 0.5, q)) << "a bone without a curve";
}

TEST(SampleCharacterEvaluation, OneDimensionalWeightsAreLinearBetweenThresholdsAndClampedOutside)
{
    const std::vector<double> thresholds = {0.0, 1.0, 3.0};
    const struct
    {
        float value;
        std::vector<float> weights;
    } rows[] = {{-2.0f, {1, 0, 0}}, {0.0f, {1, 0, 0}}, {0.25f, {0.75f, 0.25f, 0}}, {1.0f, {0, 1, 0}}, {2.5f, {0, 0.25f, 0.75f}},
        {9.0f, {0, 0, 1}}};
    for (const auto& row : rows)
    {
        const std::vector<float> weights = CharacterBlendWeights(thresholds, row.value);
        ASSERT_EQ(weights.size(), row.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ(weights[i], row.weights[i]) << row.value << " child " << i;
    }
}

TEST(SampleCharacterEvaluation, RotationsBlendOnOneSideAndNormalised)
{
    // 0 and 90 degrees about z, halved: 45 degrees whichever sign the second one comes with.
    const CharacterQuaternion half = AboutAxis(2, 45.0);
    for (const double sign : {1.0, -1.0})
    {
        CharacterQuaternion quarter = AboutAxis(2, 90.0);
        for (double& c : quarter)
            c *= sign;
        const CharacterQuaternion blended = BlendCharacterRotations({AboutAxis(2, 0.0), quarter}, {0.5, 0.5});
        EXPECT_LT(CharacterRotationDistance(blended, half), 1e-12) << sign;
        EXPECT_NEAR(blended[3], half[3], 1e-12) << "aligned with the first, not flipped: " << sign;
    }
    EXPECT_LT(CharacterRotationDistance({0, 0, 0, -1}, {0, 0, 0, 1}), 1e-12) << "q and -q are one rotation";
    EXPECT_GT(CharacterRotationDistance(AboutAxis(0, 1.0), AboutAxis(0, -1.0)), 1e-3);
}

TEST_F(SampleCharacterTest, TheTableRefusesLinesItDoesNotHoldAsWritten)
{
    ScratchFolder scratch("QueltCharacterTable");
    ASSERT_FALSE(scratch.Path().empty());
    CharacterTable table;
    ASSERT_NO_FATAL_FAILURE(ExportTable(scratch.Path(), table));
    const std::string good = ReadCharacterFile(scratch.Path() + "/character.table");
    const struct
    {
        const char* name;
        std::string text;
    } rows[] = {
        {"an unknown record", good + "bounce 1 2\n"},
        {"a field too many", good + "quit 130 7\n"},
        {"a field missing", good + "speed 12\n"},
        {"a vertex out of order", good + "vertex 0 0 0 0 0 1 1 0\n"},
        {"a bone number beyond the bind poses", good + "vertex 144 0 0 0 0 1 9 0\n"},
        {"a triangle past the vertices", good + "triangle 0 1 100000\n"},
        {"a key of a clip never named", good + "key Fly Hip 0 0 0 0 0\n"},
        {"keys not in time order", good + "key Idle Spine 0 0.5 0 0 0\n"},
        {"a component beyond w", good + "key Idle Spine 4 5 0 0 0\n"},
        {"a transition to an unknown state", good + "transition Idle Jump 3 0.1 0 0 1 0.2 0\n"},
        {"a number that is no number", good + "speed 12 fast\n"},
        {"an infinite number", good + "speed 12 inf\n"},
        {"no states", "bone Hip - 0 0 0 0 0 0 1\n"},
    };
    for (const auto& row : rows)
    {
        std::string error;
        CharacterTable read;
        EXPECT_FALSE(ReadCharacterTable(row.text, read, error)) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

TEST_F(SampleCharacterTest, TheEvaluationFollowsTheControllerOnTheWrittenTableAtAFixedThirtiethOfASecond)
{
    ScratchFolder scratch("QueltCharacterEvaluation");
    ASSERT_FALSE(scratch.Path().empty());
    CharacterTable table;
    ASSERT_NO_FATAL_FAILURE(ExportTable(scratch.Path(), table));
    ASSERT_EQ(table.states.size(), 2u);
    const int32_t idle = table.states[0].hash, move = table.states[1].hash;
    const std::vector<float> deltas(130, 1.0f / 30.0f);
    const std::vector<CharacterFrame> frames = EvaluateCharacterFrames(table, deltas);
    ASSERT_EQ(frames.size(), deltas.size());
    const auto at = [&](int32_t frame) -> const CharacterFrame& { return frames[size_t(frame - 1)]; };

    // Idle plays alone until Speed rises at frame 10; the fixed 0.2 s transition starts there
    // with no weight and takes six frames; Move's time then runs from 0 by 1/24 a frame.
    for (int32_t frame = 1; frame < 10; ++frame)
    {
        EXPECT_EQ(at(frame).currentHash, idle) << frame;
        EXPECT_EQ(at(frame).nextHash, 0) << frame;
        EXPECT_NEAR(at(frame).normalizedTime, frame / 30.0, 1e-5) << frame;
    }
    for (int32_t frame = 10; frame < 16; ++frame)
        EXPECT_EQ(at(frame).nextHash, move) << frame;
    CharacterQuaternion idleSpine{};
    ASSERT_TRUE(SampleCharacterClip(table.clips.at("Idle"), "Spine", 10.0 / 30.0, idleSpine));
    EXPECT_LT(CharacterRotationDistance(at(10).rotations[1], NormalizeCharacterRotation(idleSpine)), 1e-6)
        << "the transition's first frame still shows Idle alone";
    EXPECT_EQ(at(16).currentHash, move);
    EXPECT_EQ(at(16).nextHash, 0);
    EXPECT_NEAR(at(16).normalizedTime, 6.0 / 24.0, 1e-5);
    // Speed 0 at frame 80: Move's time is 70/24 there, past 2.9 since the frame before, so the
    // exit time is crossed in frame 80 itself; 0.25 normalized at 1/24 a frame, and the share of
    // the step past the exit time, end it in frame 86.
    for (int32_t frame = 16; frame < 80; ++frame)
        EXPECT_EQ(at(frame).nextHash, 0) << frame;
    for (int32_t frame = 80; frame < 86; ++frame)
    {
        EXPECT_EQ(at(frame).currentHash, move) << frame;
        EXPECT_EQ(at(frame).nextHash, idle) << frame;
    }
    EXPECT_EQ(at(86).currentHash, idle);
    EXPECT_NEAR(at(86).normalizedTime, (70.0 / 24.0 - 2.9) * 0.8 + 6.0 / 30.0, 1e-5);

    // The step event at 0.4 s of Run: Move's time reaches 0.5, 1.5 and 2.5 at frames 22, 46 and
    // 70, each exactly at a frame's end. In the controller's single precision the sums of the
    // frame times stop a hair short of 0.5 and 1.5, so those passes fall in the next frame, and
    // reach 2.5 exactly, which the range's closed end takes in its own frame. Run weighs 0 from
    // frame 80 on.
    std::vector<int32_t> steps;
    for (const CharacterFrame& frame : frames)
        if (frame.step)
        {
            steps.push_back(frame.frame);
            EXPECT_TRUE(frame.stepOnEdge) << frame.frame;
        }
    EXPECT_EQ(steps, (std::vector<int32_t>{23, 47, 70}));

    // Poses at known points: at Speed 1 Run plays alone (frame 58: Move at 2, a loop's start,
    // where every bone is back at its rest); Head is never animated.
    for (size_t bone = 0; bone < 3; ++bone)
        EXPECT_LT(CharacterRotationDistance(at(58).rotations[bone], {0, 0, 0, 1}), 1e-6) << bone;
    for (const CharacterFrame& frame : frames)
        EXPECT_LT(CharacterRotationDistance(frame.rotations[3], {0, 0, 0, 1}), 1e-12) << frame.frame;
    // The Propeller spins alone up to the cross-fade: 180 degrees a second from frame 2 on.
    EXPECT_LT(CharacterRotationDistance(at(16).rotations[4], AboutAxis(2, 15.0 * 6.0)), 1e-6);
    // Past the fade's 0.3 s only the wobble is left, at its own time since frame 60.
    CharacterQuaternion wobble{};
    ASSERT_TRUE(SampleCharacterClip(table.clips.at("Wobble"), "Propeller", 15.0 / 30.0, wobble));
    EXPECT_LT(CharacterRotationDistance(at(75).rotations[4], NormalizeCharacterRotation(wobble)), 1e-6);
}

TEST_F(SampleCharacterTest, TheWrittenGameRunsHeadlessAndItsPropellerFollowsTheLegacyCrossFade)
{
    ScratchFolder scratch("QueltCharacterPropeller");
    ASSERT_FALSE(scratch.Path().empty());
    CharacterTable table;
    ASSERT_NO_FATAL_FAILURE(ExportTable(scratch.Path(), table));
    ASSERT_NO_FATAL_FAILURE(WriteGame(scratch.Path()));
    const CharacterRun play = PlayCharacterGame(scratch.Path(), "", "out.log");
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    EXPECT_EQ(SampleGameEngineMessages(play.log), std::vector<std::string>{"no boot config - using default values"}) << play.log;
    CharacterLog log;
    ASSERT_NO_FATAL_FAILURE(ReadCharacterLog(play.log, log));
    ASSERT_EQ(log.deltas.size(), size_t(table.quitFrame)) << play.log;
    const std::vector<CharacterFrame> frames = EvaluateCharacterFrames(table, log.deltas);
    for (const CharacterFrame& frame : frames)
    {
        ASSERT_EQ(log.poses[frame.frame].size(), std::size(kLoggedBones)) << frame.frame;
        const LoggedPose& pose = log.poses[frame.frame]["Propeller"];
        EXPECT_LT(CharacterRotationDistance(NormalizeCharacterRotation(pose.rotation), frame.rotations[4]), kPoseTolerance)
            << "frame " << frame.frame;
        for (double p : pose.position)
            EXPECT_EQ(p, 0.0) << frame.frame;
    }
}

TEST_F(SampleCharacterTest, EveryLoggedPoseStateAndStepOfTheHeadlessRunIsTheEvaluations)
{
    ScratchFolder scratch("QueltCharacterRun");
    ASSERT_FALSE(scratch.Path().empty());
    CharacterTable table;
    ASSERT_NO_FATAL_FAILURE(ExportTable(scratch.Path(), table));
    ASSERT_NO_FATAL_FAILURE(WriteGame(scratch.Path()));
    const CharacterRun play = PlayCharacterGame(scratch.Path(), "", "out.log");
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    EXPECT_EQ(SampleGameEngineMessages(play.log), std::vector<std::string>{"no boot config - using default values"}) << play.log;
    CharacterLog log;
    ASSERT_NO_FATAL_FAILURE(ReadCharacterLog(play.log, log));
    ASSERT_EQ(log.deltas.size(), size_t(table.quitFrame)) << play.log;
    const std::vector<CharacterFrame> frames = EvaluateCharacterFrames(table, log.deltas);
    std::vector<int32_t> expectedSteps;
    for (const CharacterFrame& frame : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(frame.frame));
        // The hashes exactly; the time as six decimals may round its last digit either way.
        int logged = 0, hash = 0, next = 0;
        double time = 0;
        ASSERT_EQ(std::sscanf(log.states[frame.frame].c_str(), "state frame=%d hash=%d next=%d t=%lf", &logged, &hash, &next, &time), 4)
            << log.states[frame.frame];
        EXPECT_EQ(hash, frame.currentHash) << log.states[frame.frame] << " for " << StateLine(frame);
        EXPECT_EQ(next, frame.nextHash) << log.states[frame.frame] << " for " << StateLine(frame);
        EXPECT_NEAR(time, double(frame.normalizedTime), 1.5e-6) << log.states[frame.frame] << " for " << StateLine(frame);
        auto& poses = log.poses[frame.frame];
        ASSERT_EQ(poses.size(), std::size(kLoggedBones));
        for (size_t bone = 0; bone < std::size(kLoggedBones); ++bone)
        {
            const LoggedPose& pose = poses[kLoggedBones[bone]];
            EXPECT_LT(CharacterRotationDistance(NormalizeCharacterRotation(pose.rotation), frame.rotations[bone]), kPoseTolerance)
                << kLoggedBones[bone];
            const double rest = bone < 4 ? table.bones[bone + 1].position[1] : 0.0;
            EXPECT_NEAR(pose.position[1], rest, kPoseTolerance) << kLoggedBones[bone];
            EXPECT_NEAR(pose.position[0], 0.0, kPoseTolerance) << kLoggedBones[bone];
            EXPECT_NEAR(pose.position[2], 0.0, kPoseTolerance) << kLoggedBones[bone];
        }
        if (frame.step)
            expectedSteps.push_back(frame.frame);
    }
    // Each pass once, in exactly the frame the evaluation's single-precision times select, also
    // where the crossing lies on a frame's edge.
    EXPECT_EQ(log.steps, expectedSteps) << play.log;
    for (const std::string& text : log.stepTexts)
        EXPECT_EQ(text, "1.500");
}

// One processor gives the job system one worker, four give it three.
TEST_F(SampleCharacterTest, OneAndFourProcessorsLogTheSameBytes)
{
    const std::string one = PinToAllowedProcessors(1);
    const std::string four = PinToAllowedProcessors(4);
    if (one.empty() || four.empty())
        GTEST_SKIP() << "this test is given fewer than four processors";
    ScratchFolder scratch("QueltCharacterWorkers");
    ASSERT_FALSE(scratch.Path().empty());
    ASSERT_NO_FATAL_FAILURE(WriteGame(scratch.Path()));
    const CharacterRun single = PlayCharacterGame(scratch.Path(), one, "one.log");
    const CharacterRun several = PlayCharacterGame(scratch.Path(), four, "four.log");
    ASSERT_EQ(single.run.waitStatus, 0) << single.run.output << single.log;
    ASSERT_EQ(several.run.waitStatus, 0) << several.run.output << several.log;
    EXPECT_FALSE(ScriptedCharacterLines(single.log).empty());
    EXPECT_EQ(ScriptedCharacterLines(single.log), ScriptedCharacterLines(several.log));
}

// The same game driven through the player's own start-up by a program of the tests' own, on the
// queues the player never makes: none at all (every job inline on the main thread between the
// scripts' callbacks) and seven workers whatever the processors.
TEST_F(SampleCharacterTest, RunsInProcessInlineAndOnSevenWorkersLogThePlayersLinesByteForByte)
{
    ScratchFolder scratch("QueltCharacterInProcess");
    ASSERT_FALSE(scratch.Path().empty());
    ASSERT_NO_FATAL_FAILURE(WriteGame(scratch.Path()));
    const CharacterRun player = PlayCharacterGame(scratch.Path(), "", "player.log");
    ASSERT_EQ(player.run.waitStatus, 0) << player.run.output << player.log;
    const std::string expected = ScriptedCharacterLines(player.log);
    ASSERT_FALSE(expected.empty()) << player.log;
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::string name = "in-process-" + std::to_string(workers) + ".log";
        const CharacterRun run = PlayCharacterGame(scratch.Path(), "", name, "QueltInProcessPlayer",
            "--job-workers " + std::to_string(workers));
        ASSERT_EQ(run.run.waitStatus, 0) << run.run.output << run.log;
        // The run is on the queue asked for, not on the one the processors would give.
        EXPECT_NE(run.run.output.find("job queue: " + std::to_string(workers) + " workers\n"), std::string::npos) << run.run.output;
        EXPECT_EQ(SampleGameEngineMessages(run.log), std::vector<std::string>{"no boot config - using default values"}) << run.log;
        EXPECT_EQ(ScriptedCharacterLines(run.log), expected);
    }
}
