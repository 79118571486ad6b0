// The particles game played by the build's player, headless: every particle the script logs at
// the check frames agrees with the oracle, which works it out from the exported table alone, and
// the log is byte for byte the same on one processor and on four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"
#include "Tests/ParticlesGame/Tests/ParticlesGameLogMessages.h"
#include "Tests/TestPaths.h"

namespace
{
// The shared run and the pinned runs all play this one folder, so only the launcher can make their
// logs differ.
constexpr const char* kDataFolder = "ParticlesGame/QueltPlayer_Data";

// One "count" line of the log together with the particle lines that follow it. ReadMilestoneLog
// opens a new one at every count line and adds particles to the one opened last.
struct SystemCheck
{
    std::string system;
    int frame = 0;
    // Stays -1 when the line ends before its count, and no oracle's particle count can equal that.
    int count = -1;
    // Parsed as a float and only held in a double, so narrowing it back gives exactly the logged
    // float.
    double time = 0.0;
    std::vector<ParticlesGameParticle> particles;
};

// A player's log sorted by the kind of its messages. A message too short for its kind goes to
// `damaged`; if it is a trigger, ball, collision or count line it is still stored in its own list,
// while a damaged particle line is dropped.
struct MilestoneLog
{
    /// The CHECK lines, as logged.
    std::string text;
    // In logged order, which the first test relies on: it works out the frame and the system an
    // entry must have from its index alone.
    std::vector<SystemCheck> checks;
    /// The trigger messages by system.
    std::map<std::string, std::vector<ParticlesGameTriggerCall>> triggers;
    /// The collision messages by system, and the bodies they named.
    std::map<std::string, std::vector<ParticlesGameCollisionCount>> collisions;
    // Runs parallel to `collisions`: entry i of a system's list here names the body of entry i
    // there, so the two must be appended to together.
    std::map<std::string, std::vector<std::string>> collisionBodies;
    /// The sphere rigid body's place at each check frame.
    std::map<int, std::vector<double>> ball;
    std::vector<std::string> otherMessages;
    // Whole messages, so that a failing test can print the line as it was logged.
    std::vector<std::string> damaged;
};

// Reads what follows a particle's index: position, velocity, size, rotation, four colour channels,
// age and seed, in that order. False when the line ends early. If any of the first thirteen fields
// is missing the particle is left untouched, because nothing is converted until all of them are
// read.
bool ReadParticle(std::istringstream& fields, ParticlesGameParticle& particle)
{
    // Kept as text so that strtof rounds each decimal straight to the nearest float. Reading a
    // double and narrowing it could round twice and miss the logged value by a bit, and stream
    // extraction does not generally take "nan" or "inf", which strtof does.
    std::string number[13];
    for (std::string& field : number)
    {
        if (!(fields >> field))
            return false;
    }
    // The order of these pointers is the order of the first eight fields, so it must change
    // together with what the script logs.
    double* values[] = {&particle.position[0], &particle.position[1], &particle.position[2], &particle.velocity[0],
        &particle.velocity[1], &particle.velocity[2], &particle.size, &particle.rotation};
    for (size_t i = 0; i < 8; ++i)
        *values[i] = std::strtof(number[i].c_str(), nullptr);
    // Fields 8 to 11 are the colour channels, logged as whole numbers.
    for (size_t k = 0; k < 4; ++k)
        particle.color[k] = std::atoi(number[8 + k].c_str());
    particle.age = std::strtof(number[12].c_str(), nullptr);
    // The seed comes last, so a line cut off just before it still returns false, though the other
    // members are filled by then.
    return bool(fields >> particle.seed);
}

// Past the prefix a line reads as system, number, and a third word that selects its kind; any
// third word other than the four keywords is taken for a particle's index. For example "A 30 count
// 2 0.5" opens a check of system A at frame 30 with count 2 and time 0.5, and the "A 30 0 ..." and
// "A 30 1 ..." lines after it put their particles into that check.
MilestoneLog ReadMilestoneLog(const std::string& log)
{
    MilestoneLog read;
    for (const std::string& message : ParticlesGameLogMessages(log))
    {
        if (message.rfind(kParticlesGameLogPrefix, 0) != 0)
        {
            read.otherMessages.push_back(message);
            continue;
        }
        // Added before the Level1 lines are skipped below, so the comparison between processor
        // counts covers those lines too.
        read.text += message + "\n";
        // Level1's lines: LegacyParticlesGameRunTests.cpp reads them.
        if (message.rfind(std::string(kParticlesGameLogPrefix) + kLegacyParticlesGameSystem + " ", 0) == 0)
            continue;
        // The prefix is cut off first, so the system's name is the first word. Names are read up
        // to white space and so cannot contain any.
        std::istringstream fields(message.substr(std::string(kParticlesGameLogPrefix).size()));
        std::string system, index;
        int frame = 0;
        // On a line with fewer than three words `index` stays empty and the stream has failed. The
        // line then falls through to the particle branch, where it is recorded as damaged.
        fields >> system >> frame >> index;
        if (index == "trigger")
        {
            // In a trigger line the second word is the number of the call and not a check frame.
            ParticlesGameTriggerCall call;
            call.call = frame;
            if (!(fields >> call.entered >> call.left))
                read.damaged.push_back(message);
            read.triggers[system].push_back(call);
        }
        else if (index == "ball")
        {
            std::string x, y, z;
            if (!(fields >> x >> y >> z))
                read.damaged.push_back(message);
            // Keyed by frame alone, as the line's first word is not looked at. A second ball line
            // for the same frame would replace the first.
            read.ball[frame] = {std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr), std::strtof(z.c_str(), nullptr)};
        }
        else if (index == "collision")
        {
            // In a collision line the second word is the step the particles hit the body in.
            ParticlesGameCollisionCount count;
            count.step = frame;
            std::string body;
            if (!(fields >> body >> count.events))
                read.damaged.push_back(message);
            // Pushed even when the line was damaged, which keeps this list and the list of bodies
            // the same length.
            read.collisions[system].push_back(count);
            read.collisionBodies[system].push_back(body);
        }
        else if (index == "count")
        {
            SystemCheck check;
            check.system = system;
            check.frame = frame;
            std::string time;
            if (!(fields >> check.count >> time))
                read.damaged.push_back(message);
            check.time = std::strtof(time.c_str(), nullptr);
            read.checks.push_back(check);
        }
        else
        {
            ParticlesGameParticle particle;
            // The emptiness test must come first, since back() on an empty vector is undefined. A
            // particle line whose system is not that of the last count line has no check to belong
            // to, and counts as damaged.
            if (read.checks.empty() || read.checks.back().system != system || !ReadParticle(fields, particle))
                read.damaged.push_back(message);
            else
                read.checks.back().particles.push_back(particle);
        }
    }
    return read;
}

// Plays the game on the first call and keeps the result for the rest of the program, so the tests
// share one run and each of them can also be run alone.
const HeadlessGamePlay& Headless()
{
    static const HeadlessGamePlay s_Play = PlayHeadlessGame(kDataFolder, "QueltParticlesGameRun", 240);
    return s_Play;
}

// Uses EXPECT because googletest's ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failed read the caller goes on with whatever was read, so the
// tests that index by system check the size themselves.
std::vector<ParticlesGameSystem> ExportedTable()
{
    std::vector<ParticlesGameSystem> systems;
    std::string error;
    EXPECT_TRUE(ReadParticlesGameTable(TestProgramPath("ParticlesGame/ParticlesGame.table"), systems, &error)) << error;
    return systems;
}

// The k-th logged particle of a system without a parent must be the oracle's k-th, while a
// sub-emitter's particles are matched in any order. The trigger messages are compared afterwards,
// for the whole run up to the last check.
TEST(ParticlesGameRunTest, EveryLoggedParticleIsTheOraclesAtEveryCheckFrame)
{
    const std::vector<ParticlesGameSystem> systems = ExportedTable();
    // Fatal, because the loop below divides by the number of systems and indexes with the
    // remainder.
    ASSERT_EQ(systems.size(), 9u);
    const HeadlessGamePlay& play = Headless();
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    const MilestoneLog log = ReadMilestoneLog(play.log);
    // The text after << is evaluated only when the expectation fails, which is when there is a
    // first element to take.
    EXPECT_TRUE(log.damaged.empty()) << log.damaged.front();
    // Compared as a whole list: a further message, a repeated one or a missing one fails the test.
    EXPECT_EQ(log.otherMessages, std::vector<std::string>{"no boot config - using default values"}) << play.log;

    std::map<std::string, const ParticlesGameSystem*> byName;
    // These pointers lead into `systems`, which is const and outlives the map.
    for (const ParticlesGameSystem& system : systems)
        byName[system.name] = &system;
    const size_t frames = sizeof(kParticlesGameCheckFrames) / sizeof(kParticlesGameCheckFrames[0]);
    // Every check frame logs all the systems in the table's order. With 9 systems entry 13 must
    // therefore be the second check frame (13 / 9 = 1) and the system at index 4 (13 % 9 = 4).
    ASSERT_EQ(log.checks.size(), frames * systems.size()) << log.text;
    for (size_t i = 0; i < log.checks.size(); ++i)
    {
        const SystemCheck& check = log.checks[i];
        SCOPED_TRACE(check.system + " at frame " + std::to_string(check.frame));
        EXPECT_EQ(check.frame, kParticlesGameCheckFrames[i / systems.size()]);
        // Fatal, because the lookup on the next line would insert a null pointer for an unknown
        // name and then dereference it.
        ASSERT_EQ(check.system, systems[i % systems.size()].name);
        const ParticlesGameSystem& system = *byName[check.system];
        // The systems play on awake: the scene's activation gives them their first step, so a
        // frame's Update sees as many steps as frames, each of the fixed frame time.
        const float step = 1.0f / float(kParticlesGameFramesPerSecond);
        const ParticlesGameOracleRun oracle = ParticlesGameSimulate(system, check.frame, step, FindParticlesGameParent(systems, system));
        // Compared as floats without a tolerance, so the step handed to the oracle has to be
        // worked out in float as well.
        EXPECT_EQ(float(check.time), oracle.time);
        EXPECT_EQ(check.count, int(oracle.particles.size()));
        // The logged count must agree with the number of particle lines that followed it. A size
        // mismatch with the oracle is not fatal, so the ordered loop below also checks the
        // oracle's bounds.
        ASSERT_EQ(check.particles.size(), size_t(check.count));
        // Counted only in the ordered loop, so it stays 0 for a system with a parent.
        int collided = 0;
        if (!system.parent.empty())
        {
            // Where in its storage a sub-emitter puts what its parent hands it is its own
            // business: each logged particle is matched to one of the oracle's not yet taken.
            std::vector<bool> taken(oracle.particles.size(), false);
            for (size_t k = 0; k < check.particles.size(); ++k)
            {
                // The size of `taken` stands for "none found", and the inner loop ends as soon as
                // `found` has another value.
                size_t found = taken.size();
                for (size_t o = 0; o < taken.size() && found == taken.size(); ++o)
                {
                    if (!taken[o] && ParticlesGameCompareParticle(system, check.particles[k], oracle.particles[o]).empty())
                        found = o;
                }
                EXPECT_NE(found, taken.size()) << "particle " << k << " is none of the oracle's";
                // Marking the match as taken means that two equal logged particles need two equal
                // particles of the oracle's.
                if (found != taken.size())
                    taken[found] = true;
            }
        }
        // The parent test in the condition makes this loop empty for sub-emitters, which were
        // matched above.
        for (size_t k = 0; system.parent.empty() && k < check.particles.size() && k < oracle.particles.size(); ++k)
        {
            const std::string differences = ParticlesGameCompareParticle(system, check.particles[k], oracle.particles[k]);
            EXPECT_TRUE(differences.empty()) << "particle " << k << ": " << differences;
            collided += ParticlesGameExpectedParticle(system, oracle.particles[k]).collisions > 0 ? 1 : 0;
        }
        // Guards against a comparison that proves nothing: by the last check some particle must
        // have collided. A system given a world box must have no parent, or `collided` would still
        // be 0 here.
        if (system.worldBoxSize[0] > 0.0f && check.frame == kParticlesGameCheckFrames[frames - 1])
        {
            EXPECT_GT(collided, 0) << "no particle of the oracle's reached the colliders";
        }
    }

    // The trigger zone's messages up to the last check, as the oracle sweeps the particles through
    // it; the script quits one frame after that.
    const int lastCheck = kParticlesGameCheckFrames[frames - 1];
    for (const ParticlesGameSystem& system : systems)
    {
        SCOPED_TRACE(system.name);
        const std::vector<ParticlesGameTriggerCall> expected =
            ParticlesGameTriggerCalls(system, lastCheck, 1.0f / float(kParticlesGameFramesPerSecond));
        std::vector<ParticlesGameTriggerCall> logged;
        const auto found = log.triggers.find(system.name);
        if (found != log.triggers.end())
        {
            for (const ParticlesGameTriggerCall& call : found->second)
            {
                // The script runs for one more frame after the last check, and the oracle was
                // asked for nothing beyond that check.
                if (call.call <= lastCheck)
                    logged.push_back(call);
            }
        }
        // Without this, a zone that no particle reaches would pass with two empty lists. A system
        // without a zone needs no such test, its logged messages just have to equal what the
        // oracle gives.
        if (system.triggerSize[0] > 0.0f)
        {
            EXPECT_FALSE(expected.empty()) << "the oracle's particles never meet the zone";
        }
        ASSERT_EQ(logged.size(), expected.size());
        for (size_t i = 0; i < logged.size(); ++i)
        {
            EXPECT_EQ(logged[i].call, expected[i].call) << i;
            EXPECT_EQ(logged[i].entered, expected[i].entered) << "message " << expected[i].call;
            EXPECT_EQ(logged[i].left, expected[i].left) << "message " << expected[i].call;
        }
    }
}

// Brings the oracle's counts and the logged messages into the same (step, body, count) form, sorts
// both and compares them entry by entry.
TEST(ParticlesGameRunTest, EveryUpdatesCollisionMessagesCountTheOraclesCollisionsOfThatStepWithEachBody)
{
    const std::vector<ParticlesGameSystem> systems = ExportedTable();
    const HeadlessGamePlay& play = Headless();
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    const MilestoneLog log = ReadMilestoneLog(play.log);
    const int lastCheck = kParticlesGameCheckFrames[sizeof(kParticlesGameCheckFrames) / sizeof(kParticlesGameCheckFrames[0]) - 1];
    for (const ParticlesGameSystem& system : systems)
    {
        SCOPED_TRACE(system.name);
        // One message an update for each body hit, with the number of particles that hit it, by
        // step and body. The floor has no rigid body: its collider is the body.
        using Message = std::tuple<int, std::string, int>;
        std::vector<Message> expected;
        for (const ParticlesGameCollisionCount& count :
            ParticlesGameCollisionCounts(system, lastCheck, 1.0f / float(kParticlesGameFramesPerSecond)))
        {
            // Indexed by the numeric value of the collider, so the names must stay in the order of
            // that type's values. Index 0 has no name.
            const char* const bodies[] = {"", kParticlesGameFloorName, kParticlesGameBallName, kParticlesGameBox2DName, kParticlesGameCircle2DName};
            const char* body = bodies[int(count.collider)];
            expected.emplace_back(count.step, body, count.events);
        }
        std::vector<Message> logged;
        const auto found = log.collisions.find(system.name);
        if (found != log.collisions.end())
        {
            for (size_t i = 0; i < found->second.size(); ++i)
            {
                // The same i picks the body from the parallel list.
                if (found->second[i].step <= lastCheck)
                    logged.emplace_back(found->second[i].step, log.collisionBodies.at(system.name)[i], found->second[i].events);
            }
        }
        if (system.worldBoxSize[0] > 0.0f)
        {
            // Comparing a std::string with the pointer compares the characters, so the names need
            // not be the same object.
            const auto hits = [&](const char* body) {
                return std::count_if(expected.begin(), expected.end(), [&](const Message& m) { return std::get<1>(m) == body; });
            };
            EXPECT_GT(hits(kParticlesGameFloorName), 0) << "the oracle's particles never reach the floor";
            if (system.worldSphereRadius > 0.0f)
            {
                EXPECT_GT(hits(kParticlesGameBallName), 0) << "the oracle's particles never reach the sphere";
            }
        }
        if (system.box2DSize[0] > 0.0f)
        {
            for (const char* body : {kParticlesGameBox2DName, kParticlesGameCircle2DName})
            {
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const Message& m) { return std::get<1>(m) == body; }))
                    << "the oracle's particles never reach " << body;
            }
        }
        // The order of the messages within a step does not count, so both lists are sorted by
        // step, then body, then count. Duplicates survive sorting, so a message logged twice still
        // changes the size.
        std::sort(expected.begin(), expected.end());
        std::sort(logged.begin(), logged.end());
        ASSERT_EQ(logged.size(), expected.size());
        for (size_t i = 0; i < logged.size(); ++i)
        {
            EXPECT_EQ(logged[i], expected[i]) << "message " << i << ": step " << std::get<0>(expected[i]) << ", " << std::get<1>(expected[i]);
        }
    }
}

TEST(ParticlesGameRunTest, TheSphereFallsFromRestOneFixedStepAFrameAheadOfTheParticles)
{
    // The oracle sweeps a particle's step s against the sphere where s fixed steps of the physics
    // have put it; the script's Update of frame f comes after f + 1 of them.
    const HeadlessGamePlay& play = Headless();
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    const MilestoneLog log = ReadMilestoneLog(play.log);
    // One entry for each check frame; at() below then throws if a frame was logged under another
    // number.
    ASSERT_EQ(log.ball.size(), sizeof(kParticlesGameCheckFrames) / sizeof(kParticlesGameCheckFrames[0]));
    for (const int frame : kParticlesGameCheckFrames)
    {
        SCOPED_TRACE(frame);
        const std::vector<double>& ball = log.ball.at(frame);
        // Frame 0's Update already sees one step done, hence the added 1.
        const double steps = frame + 1;
        const double dt = kParticlesGameFixedStep;
        EXPECT_NEAR(ball[0], kParticlesGameBallStart[0], 1e-6);
        // Each step adds gravity to the velocity before it moves the sphere, so step k moves it by
        // k * g * dt * dt, and n steps sum to g * dt * dt * n * (n + 1) / 2. At frame 1 there are
        // 2 steps: 0.5 * 2 * 3 = 3, which is 1 + 2.
        EXPECT_NEAR(ball[1], kParticlesGameBallStart[1] + kParticlesGameGravity * dt * dt * 0.5 * steps * (steps + 1.0), 1e-4);
        EXPECT_NEAR(ball[2], kParticlesGameBallStart[2], 1e-6);
    }
}

// Compares the CHECK lines alone, character for character and in order, against the shared run,
// which is not pinned.
TEST(ParticlesGameRunTest, TheLogIsTheSameOnOneProcessorAndOnFour)
{
    const MilestoneLog reference = ReadMilestoneLog(Headless().log);
    // Two logs without any check would compare equal, so the reference must hold some.
    ASSERT_FALSE(reference.checks.empty()) << Headless().log;
    for (const int processors : {1, 4})
    {
        const std::string launcher = PinToAllowedProcessors(processors);
        // Leaves out this processor count only; the loop goes on with the next one.
        if (launcher.empty())
        {
            std::printf("this run may use fewer than %d processors: that run is left out\n", processors);
            continue;
        }
        SCOPED_TRACE(launcher);
        const HeadlessGamePlay again = PlayHeadlessGame(kDataFolder, "QueltParticlesGameRun", 240, launcher);
        ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
        EXPECT_EQ(ReadMilestoneLog(again.log).text, reference.text);
    }
}

// First the exported file is read back and compared with the systems built in memory, then small
// broken tables are written one at a time and each must be refused with its own message.
TEST(ParticlesGameTableTest, TheExportedTableIsTheGamesSystemsAndDamagedTablesAreRefusedByLine)
{
    const std::vector<ParticlesGameSystem> exported = ExportedTable();
    const std::vector<ParticlesGameSystem> written = GetParticlesGameSystems();
    ASSERT_EQ(exported.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
    {
        // Floats are compared exactly throughout, so the table's text has to carry enough digits
        // to give back the same value. A field without a line here is not compared.
        EXPECT_EQ(exported[i].name, written[i].name);
        EXPECT_EQ(exported[i].seed, written[i].seed);
        EXPECT_EQ(exported[i].shape, written[i].shape);
        EXPECT_EQ(exported[i].rate, written[i].rate);
        EXPECT_EQ(exported[i].limit, written[i].limit);
        EXPECT_EQ(exported[i].maxLights, written[i].maxLights);
        EXPECT_EQ(exported[i].sheetTilesX, written[i].sheetTilesX);
        EXPECT_EQ(exported[i].sheetTilesY, written[i].sheetTilesY);
        EXPECT_EQ(exported[i].sheetSingleRow, written[i].sheetSingleRow);
        EXPECT_EQ(exported[i].sheetRandomRow, written[i].sheetRandomRow);
        EXPECT_EQ(exported[i].sheetCycles, written[i].sheetCycles);
        EXPECT_EQ(exported[i].sheetStartFrame, written[i].sheetStartFrame);
        EXPECT_EQ(exported[i].sheetTextured, written[i].sheetTextured);
        EXPECT_EQ(exported[i].trailWidth, written[i].trailWidth);
        EXPECT_EQ(exported[i].collides, written[i].collides);
        EXPECT_EQ(exported[i].bounce, written[i].bounce);
        EXPECT_EQ(exported[i].noiseOctaves, written[i].noiseOctaves);
        EXPECT_EQ(exported[i].noiseStrength, written[i].noiseStrength);
        EXPECT_EQ(exported[i].noiseFrequency, written[i].noiseFrequency);
        EXPECT_EQ(exported[i].worldBoxSize[1], written[i].worldBoxSize[1]);
        EXPECT_EQ(exported[i].worldBoxCentre[1], written[i].worldBoxCentre[1]);
        EXPECT_EQ(exported[i].worldBounce, written[i].worldBounce);
        EXPECT_EQ(exported[i].worldSphereRadius, written[i].worldSphereRadius);
        EXPECT_EQ(exported[i].worldSphereStart[1], written[i].worldSphereStart[1]);
        EXPECT_EQ(exported[i].worldGravity, written[i].worldGravity);
        EXPECT_EQ(exported[i].skinTriangles, written[i].skinTriangles);
        EXPECT_EQ(exported[i].box2DSize[1], written[i].box2DSize[1]);
        EXPECT_EQ(exported[i].box2DSkin, written[i].box2DSkin);
        EXPECT_EQ(exported[i].circle2DCentre[0], written[i].circle2DCentre[0]);
        EXPECT_EQ(exported[i].bounce2D, written[i].bounce2D);
        // Fatal, because the loop indexes both meshes with the same v.
        ASSERT_EQ(exported[i].skinBaked.size(), written[i].skinBaked.size());
        for (size_t v = 0; v < written[i].skinBaked.size(); ++v)
        {
            EXPECT_EQ(exported[i].skinBaked[v].position[1], written[i].skinBaked[v].position[1]);
            EXPECT_EQ(exported[i].skinBaked[v].normal[0], written[i].skinBaked[v].normal[0]);
        }
        EXPECT_EQ(exported[i].parent, written[i].parent);
        EXPECT_EQ(exported[i].burst, written[i].burst);
        EXPECT_EQ(exported[i].deathChildren, written[i].deathChildren);
    }

    // A broken table and a part of the error it must give. The message is searched for within the
    // error, so other text, such as a path, may stand before it.
    struct Damaged
    {
        const char* text;
        const char* message;
    };
    const Damaged rows[] = {
        {"rate 3\n", ":1: 'rate' before any system"},
        {"system A\nshape 7\nend\n", ":2: bad value for 'shape'"},
        {"system A\nlifetime 0\nend\n", ":2: bad value for 'lifetime'"},
        {"system A\ncolorBySpeed 1 2 1\nend\n", ":2: bad value for 'colorBySpeed'"},
        {"system A\nwobble 1\nend\n", ":2: unknown key 'wobble'"},
        {"system A\nplane 1 0 1.5\nend\n", ":2: bad value for 'plane'"},
        {"system A\nnoise 5 1 0.5\nend\n", ":2: bad value for 'noise'"},
        {"system A\nnoise 2 1 0\nend\n", ":2: bad value for 'noise'"},
        {"system A\nworld 0 0 0 1 -1 1 0.5\nend\n", ":2: bad value for 'world'"},
        {"system A\nparent A 3\nend\n", ":2: bad value for 'parent'"},
        {"system A\nworldSphere 0 0 0 -1 -9.81\nend\n", ":2: bad value for 'worldSphere'"},
        {"system A\nskinVertex 0 0 0 0 1 0\nskinBaked 0 0 0 0 1 0\nskinTriangle 0 0 1\nend\n", "system A has a damaged skinned mesh"},
        {"system A\nshape 14\nend\n", "system A has a damaged skinned mesh"},
        {"system A\nworld2D 0 0 1 1 0.01 1 0 0.5 2\nend\n", ":2: bad value for 'world2D'"},
        {"system A\nsheet 4 4 0 0 0.5 0 1\nend\n", ":2: bad value for 'sheet'"},
        {"system A\nsheet 4 0 0 0 1 1 1\nend\n", ":2: bad value for 'sheet'"},
        {"system A\nsheet 4 4\nend\n", ":2: bad value for 'sheet'"},
        {"system A\nsheet 5 2 1 1 1 0 1\nend\n", ":2: bad value for 'sheet'"},
        {"system A\nparent B 3\nend\nsystem B\nend\n", "system A names no parent before it"},
        {"system A\nrate 1\n", "the last system has no end"},
    };
    const std::string path = testing::TempDir() + "/ParticlesGameDamaged.table";
    for (const Damaged& row : rows)
    {
        SCOPED_TRACE(row.text);
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before it is read below. Truncating removes the previous row's text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        std::vector<ParticlesGameSystem> systems;
        std::string error;
        EXPECT_FALSE(ReadParticlesGameTable(path, systems, &error));
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
    std::remove(path.c_str());
}
} // namespace
