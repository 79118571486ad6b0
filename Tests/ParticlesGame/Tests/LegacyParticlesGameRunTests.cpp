// The particles game's level1 played by the build's player, headless: the legacy emitter's
// particles at the check frames and the collider's messages of every frame agree with the oracle,
// which works them out from the exported table alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/Oracle/LegacyParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"
#include "Tests/TestPaths.h"

namespace
{
// One check frame as logged: its count message and the particle messages that follow it.
struct LegacyCheck
{
    int frame = 0;
    int count = -1;
    std::vector<LegacyParticlesGameParticle> particles;
};

// What the log parser hands to the run test. A frame missing from `collisions` logged no collision
// message.
struct LegacyLog
{
    // Kept in log order, because the test pairs entry i with check frame i; a missing, repeated or
    // misplaced check frame fails there.
    std::vector<LegacyCheck> checks;
    /// The emitter's and the floor's messages by the frame that logged them.
    std::map<int, std::pair<int, int>> collisions;
    // Messages that carry the prefix but do not parse, or that repeat a frame's collision counts;
    // the test wants none.
    std::vector<std::string> damaged;
};

// Reads eleven floats, four colour bytes and then the end of the message. On false `p` may be
// partly filled, so the caller drops it.
bool ReadLegacyParticle(std::istringstream& fields, LegacyParticlesGameParticle& p)
{
    // The order here is the order of the fields in the message.
    float* values[] = {&p.position[0], &p.position[1], &p.position[2], &p.velocity[0], &p.velocity[1], &p.velocity[2], &p.size,
        &p.rotation, &p.angularVelocity, &p.energy, &p.startEnergy};
    std::string number;
    for (float* value : values)
    {
        // Taken as a word and converted by strtof, which also accepts forms such as NaN and
        // Infinity that stream extraction into a float refuses.
        if (!(fields >> number))
            return false;
        *value = std::strtof(number.c_str(), nullptr);
    }
    for (uint8_t& channel : p.color)
    {
        // Read as an int: extracting into a uint8_t would take a single character, and the range
        // check must come before the narrowing, which would turn 256 into 0.
        int byte = -1;
        if (!(fields >> byte) || byte < 0 || byte > 255)
            return false;
        channel = uint8_t(byte);
    }
    // One field too many makes the message damaged as well.
    return !(fields >> number);
}

// Every message ends with its "(Filename: ...)" line; only level1's CHECK lines are read.
LegacyLog ReadLegacyLog(const std::string& log)
{
    LegacyLog read;
    // The closing space keeps out a system whose name merely starts with this one.
    const std::string prefix = std::string(kParticlesGameLogPrefix) + kLegacyParticlesGameSystem + " ";
    std::istringstream lines(log);
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) != 0)
        {
            // Blank lines between a message and its "(Filename: ...)" line must not replace it; of
            // a message with several lines the last one stays.
            if (line != " " && !line.empty())
                message = line;
            continue;
        }
        if (message.rfind(prefix, 0) != 0)
            continue;
        // After the prefix, "40 count 12" gives frame 40 and `what` "count". On a particle's
        // message `what` takes the index, which is not compared: particles are matched by their
        // order in the log.
        std::istringstream fields(message.substr(prefix.size()));
        int frame = 0;
        std::string what;
        fields >> frame >> what;
        if (what == "count")
        {
            LegacyCheck check;
            check.frame = frame;
            if (!(fields >> check.count))
                read.damaged.push_back(message);
            // Added even when the count was damaged, so that the particle messages after it still
            // find their frame.
            read.checks.push_back(check);
        }
        else if (what == "collisions")
        {
            std::pair<int, int> counts;
            // emplace refuses a frame already present, so a second collision message for one frame
            // counts as damaged.
            if (!(fields >> counts.first >> counts.second) || !read.collisions.emplace(frame, counts).second)
                read.damaged.push_back(message);
        }
        else
        {
            LegacyParticlesGameParticle particle;
            // A particle belongs to the latest count message, which must come before it and name
            // the same frame.
            if (read.checks.empty() || read.checks.back().frame != frame || !ReadLegacyParticle(fields, particle))
                read.damaged.push_back(message);
            else
                read.checks.back().particles.push_back(particle);
        }
        // Without this, a "(Filename: ...)" line with no message of its own would read the
        // previous message again.
        message.clear();
    }
    return read;
}

LegacyParticlesGameEmitter ExportedEmitter()
{
    LegacyParticlesGameEmitter emitter;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(ReadLegacyParticlesGameTable(TestProgramPath("ParticlesGame/ParticlesGame.table"), emitter, &error)) << error;
    return emitter;
}

TEST(LegacyParticlesGameRunTest, EveryLoggedLegacyParticleAndCollisionIsTheOraclesAfterLevel0)
{
    const LegacyParticlesGameEmitter emitter = ExportedEmitter();
    const HeadlessGamePlay play = PlayHeadlessGame("ParticlesGame/QueltPlayer_Data", "QueltLegacyParticlesGameRun", 240);
    ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
    const LegacyLog log = ReadLegacyLog(play.log);
    // The streamed part is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(log.damaged.empty()) << log.damaged.front();

    const float step = 1.0f / float(kParticlesGameFramesPerSecond);
    const size_t frames = sizeof(kLegacyParticlesGameCheckFrames) / sizeof(kLegacyParticlesGameCheckFrames[0]);
    // Fatal, because the loop below indexes `checks` by check frame.
    ASSERT_EQ(log.checks.size(), frames) << play.log;
    for (size_t i = 0; i < frames; ++i)
    {
        const LegacyCheck& check = log.checks[i];
        SCOPED_TRACE("frame " + std::to_string(check.frame));
        ASSERT_EQ(check.frame, kLegacyParticlesGameCheckFrames[i]);
        const std::vector<LegacyParticlesGameParticle> expected = LegacyParticlesGamePlay(emitter, check.frame, step);
        EXPECT_EQ(check.count, int(expected.size()));
        ASSERT_EQ(check.particles.size(), size_t(check.count));
        // Bounded by both sizes, as a count that differs from the oracle's does not stop the test
        // above.
        for (size_t k = 0; k < check.particles.size() && k < expected.size(); ++k)
        {
            const std::string differences = LegacyParticlesGameCompare(check.particles[k], expected[k]);
            EXPECT_TRUE(differences.empty()) << "particle " << k << ": " << differences;
        }
    }

    // Each hit tells both objects once; a frame's Update logs the hits of the update before it.
    const int lastFrame = kLegacyParticlesGameCheckFrames[frames - 1];
    std::vector<int> expectedCollisions;
    LegacyParticlesGamePlay(emitter, lastFrame, step, &expectedCollisions);
    int total = 0;
    for (int frame = 1; frame <= lastFrame; ++frame)
    {
        // Logged frame 1 is held against entry 0, frame 40 against entry 39.
        const int expected = expectedCollisions[size_t(frame - 1)];
        total += expected;
        const auto found = log.collisions.find(frame);
        // A frame without a message counts as 0 and 0, so silence passes only where the oracle has
        // no hit.
        const std::pair<int, int> logged = found != log.collisions.end() ? found->second : std::pair<int, int>(0, 0);
        EXPECT_EQ(logged.first, expected) << "the emitter's messages logged at frame " << frame;
        EXPECT_EQ(logged.second, expected) << "the floor's messages logged at frame " << frame;
    }
    // With no hits at all, the comparisons above would pass without having tested a collision.
    EXPECT_GT(total, 0) << "the oracle's particles never reach the floor";
}

TEST(LegacyParticlesGameTableTest, TheExportedSectionIsLevel1sEmitterAndDamagedSectionsAreRefusedByLine)
{
    const LegacyParticlesGameEmitter exported = ExportedEmitter();
    const LegacyParticlesGameEmitter written = GetLegacyParticlesGameEmitter();
    EXPECT_EQ(exported.turnDegrees, written.turnDegrees);
    EXPECT_EQ(exported.maxEmission, written.maxEmission);
    EXPECT_EQ(exported.tangentVelocity[2], written.tangentVelocity[2]);
    EXPECT_EQ(exported.rndRotation, written.rndRotation);
    EXPECT_EQ(exported.colorKeys[4][2], written.colorKeys[4][2]);
    EXPECT_EQ(exported.floorSize[1], written.floorSize[1]);
    EXPECT_EQ(exported.minKillVelocity, written.minKillVelocity);

    // A whole section to damage: the exported one's lines.
    std::ifstream file(TestProgramPath("ParticlesGame/ParticlesGame.table"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t section = text.find("legacy ");
    ASSERT_NE(section, std::string::npos);
    const std::string whole = text.substr(section);
    // Returns a copy of the section with the first match of `line` cut out through its newline: a
    // match at 10 with the newline at 25 erases 16 characters. The search is not tied to line
    // starts, so pass text that first occurs at one.
    auto without = [&](const std::string& line) {
        std::string damaged = whole;
        const size_t at = damaged.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return at == std::string::npos ? damaged : damaged.erase(at, damaged.find('\n', at) + 1 - at);
    };
    struct Damaged
    {
        std::string text;
        const char* message;
    };
    // Messages are matched as substrings, and ":2:" counts lines from 1 with the "legacy" line
    // first. A byte of 256 is just out of range, and dropping a single colour key already makes
    // the section incomplete.
    const Damaged rows[] = {
        {"system A\nend\n", "no legacy section"},
        {"legacy Legacy\nwobble 1\nend\n", ":2: unknown key 'wobble'"},
        {"legacy Legacy\ndamping x\nend\n", ":2: bad value for 'damping'"},
        {"legacy Legacy\nforce 0 1\nend\n", ":2: bad value for 'force'"},
        {"legacy Legacy\nforce 0 1 2 3\nend\n", ":2: bad value for 'force'"},
        {"legacy Legacy\ncolorKey 5 1 2 3 4\nend\n", ":2: bad value for 'colorKey'"},
        {"legacy Legacy\ncolorKey 0 1 2 3 256\nend\n", ":2: bad value for 'colorKey'"},
        {"legacy Legacy\nrndRotation 2\nend\n", ":2: bad value for 'rndRotation'"},
        {"legacy Legacy\nsizeGrow 1\nsizeGrow 2\nend\n", ":3: 'sizeGrow' twice"},
        {without("sizeGrow "), "the legacy section lacks 1 of its lines"},
        {without("colorKey 3 "), "the legacy section lacks 1 of its lines"},
        {without("end"), "the legacy section has no end"},
    };
    const std::string path = testing::TempDir() + "/LegacyParticlesGameDamaged.table";
    for (const Damaged& row : rows)
    {
        SCOPED_TRACE(row.text);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        LegacyParticlesGameEmitter emitter;
        std::string error;
        EXPECT_FALSE(ReadLegacyParticlesGameTable(path, emitter, &error));
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
    // The undamaged section must load from the same path, which shows that the refusals come from
    // the damage and not from cutting the section out of its table.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    LegacyParticlesGameEmitter emitter;
    std::string error;
    EXPECT_TRUE(ReadLegacyParticlesGameTable(path, emitter, &error)) << error;
    std::remove(path.c_str());
}
} // namespace
