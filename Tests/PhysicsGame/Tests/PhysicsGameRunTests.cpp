// The physics game played by the real player, headless, on the data folder the build wrote: its
// scripts' messages come in the order the bodies meet, the bodies it logs at the last step stand
// where Bullet driven directly from the exported table puts them, and the analytic bodies, the
// walker and the car's springs follow their formulas. One run of the player serves every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Physics/Character/CharacterController.h"
#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameAnalyticChecks.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameTest.h"
#include "Tests/TestPaths.h"

namespace
{
// One logged record: its fields after the prefix.
using PhysicsGameRecord = std::vector<std::string>;

struct PhysicsGamePlay
{
    ProgramRun run;
    std::string log;
    std::vector<PhysicsGameRecord> records;
};

// The player on the build's game, once for the whole runner.
const PhysicsGamePlay& PlayPhysicsGame()
{
    static const PhysicsGamePlay s_Play = [] {
        PhysicsGamePlay play;
        const HeadlessGamePlay headless = PlayHeadlessGame("PhysicsGame/QueltPlayer_Data", "QueltPhysicsGameRun", 120);
        play.run = headless.run;
        play.log = headless.log;
        std::istringstream lines(play.log);
        const std::string prefix = kPhysicsGameLogPrefix;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0)
                play.records.push_back(SplitGameRecordFields(line.substr(prefix.size())));
        return play;
    }();
    return s_Play;
}

float Number(const PhysicsGameRecord& record, size_t field)
{
    return field < record.size() ? std::strtof(record[field].c_str(), nullptr) : std::nanf("");
}

Vector3f VectorAt(const PhysicsGameRecord& record, size_t field)
{
    return Vector3f(Number(record, field), Number(record, field + 1), Number(record, field + 2));
}

class PhysicsGameRunTest : public PhysicsGameTest
{
protected:
    void SetUp() override
    {
        PhysicsGameTest::SetUp();
        const PhysicsGamePlay& play = PlayPhysicsGame();
        ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
        ASSERT_NE(Find({"done", std::to_string(m_Scene.steps)}), -1) << "the game never reached its last step\n" << play.log;
    }

    const std::vector<PhysicsGameRecord>& Records() const { return PlayPhysicsGame().records; }

    // The first record from `from` on that starts with these fields; -1 when none does.
    int Find(const std::vector<std::string>& start, int from = 0) const
    {
        const std::vector<PhysicsGameRecord>& records = Records();
        for (size_t i = size_t(std::max(from, 0)); i < records.size(); ++i)
            if (records[i].size() >= start.size() && std::equal(start.begin(), start.end(), records[i].begin()))
                return int(i);
        return -1;
    }

    // A message between two GameObjects: fields 0 (the message), 2 (this side) and 3 (the other).
    int FindMessage(const std::string& message, const std::string& self, const std::string& other, int from = 0) const
    {
        const std::vector<PhysicsGameRecord>& records = Records();
        for (size_t i = size_t(std::max(from, 0)); i < records.size(); ++i)
            if (records[i].size() >= 4 && records[i][0] == message && records[i][2] == self && records[i][3] == other)
                return int(i);
        return -1;
    }

    // Both sides of a first contact: in the same step with the same contacts, each side's relative
    // velocity the other's negated.
    void ExpectCollisionPair(const std::string& first, const std::string& second, int from, int& at) const
    {
        SCOPED_TRACE(first + " and " + second);
        const int a = FindMessage("OnCollisionEnter", first, second, from);
        const int b = FindMessage("OnCollisionEnter", second, first, from);
        ASSERT_NE(a, -1);
        ASSERT_NE(b, -1);
        const PhysicsGameRecord& one = Records()[size_t(a)];
        const PhysicsGameRecord& other = Records()[size_t(b)];
        ASSERT_EQ(one.size(), 8u);
        ASSERT_EQ(other.size(), 8u);
        EXPECT_EQ(one[1], other[1]);
        EXPECT_EQ(one[7], other[7]);
        EXPECT_GT(Number(one, 7), 0.0f);
        const Vector3f v = VectorAt(one, 4), w = VectorAt(other, 4);
        EXPECT_EQ(v.x, -w.x);
        EXPECT_EQ(v.y, -w.y);
        EXPECT_EQ(v.z, -w.z);
        at = std::min(a, b);
    }

    // A tracked body's first landing on the floor: it sees the floor come at it with the velocity
    // it arrived with (its track after the step before), not the one the contact left it.
    void ExpectArrivalVelocity(const std::string& body) const
    {
        SCOPED_TRACE(body);
        const int landed = FindMessage("OnCollisionEnter", body, "Floor");
        ASSERT_NE(landed, -1);
        const PhysicsGameRecord& record = Records()[size_t(landed)];
        const int step = std::stoi(record[1]);
        ASSERT_GT(step, 1);
        const int tracked = Find({"track", std::to_string(step - 1), body});
        ASSERT_NE(tracked, -1);
        const Vector3f arrival = VectorAt(Records()[size_t(tracked)], 6);
        const Vector3f seen = VectorAt(record, 4);
        const float tolerance = 1e-4f * (1.0f + Magnitude(arrival));
        EXPECT_NEAR(seen.x, -arrival.x, tolerance);
        EXPECT_NEAR(seen.y, -arrival.y, tolerance);
        EXPECT_NEAR(seen.z, -arrival.z, tolerance);
    }

    const PhysicsGameScene& m_Scene = GetPhysicsGameScene();
};

TEST_F(PhysicsGameRunTest, TheMessagesComeInTheOrderTheBodiesMeet)
{
    // The probe falls through the slab: the slab's script hears of it first, then the probe's; it
    // leaves the slab, then lands on the floor, both sides told with opposite velocities.
    const int slabEnter = FindMessage("OnTriggerEnter", "Trigger Slab", "Probe");
    const int probeEnter = FindMessage("OnTriggerEnter", "Probe", "Trigger Slab");
    ASSERT_NE(slabEnter, -1);
    ASSERT_NE(probeEnter, -1);
    EXPECT_LT(slabEnter, probeEnter);
    const int slabExit = FindMessage("OnTriggerExit", "Trigger Slab", "Probe", probeEnter);
    const int probeExit = FindMessage("OnTriggerExit", "Probe", "Trigger Slab", probeEnter);
    ASSERT_NE(slabExit, -1);
    ASSERT_NE(probeExit, -1);
    EXPECT_GT(std::stoi(Records()[size_t(slabExit)][1]), std::stoi(Records()[size_t(slabEnter)][1]));
    int landed = -1;
    ExpectCollisionPair("Probe", "Floor", std::max(slabExit, probeExit), landed);
    EXPECT_GT(landed, std::max(slabExit, probeExit));
    ExpectArrivalVelocity("Probe");
    // The ball comes down fast: its two sides' velocities are more than rounding.
    int bounced = -1;
    ExpectCollisionPair("Bouncing Ball", "Floor", 0, bounced);
    ASSERT_NE(bounced, -1);
    EXPECT_GT(std::fabs(VectorAt(Records()[size_t(bounced)], 4).y), 1.0f);
    ExpectArrivalVelocity("Bouncing Ball");

    // Only the probe's script answers the contacts it keeps, and it keeps the floor's.
    int stays = 0;
    for (const PhysicsGameRecord& record : Records())
        if (record[0] == "OnCollisionStay")
        {
            ++stays;
            EXPECT_EQ(record[2], kPhysicsGameStayBody);
        }
    EXPECT_GT(stays, 0);

    // The stacks stand from the first step: every box meets the one below (the lowest the floor)
    // in step 1 and none of their contacts ends.
    for (int stack = 0; stack < 3; ++stack)
        for (int level = 0; level < 4; ++level)
        {
            const std::string box = "Stack " + std::to_string(stack) + " Box " + std::to_string(level);
            const std::string below = level == 0 ? "Floor" : "Stack " + std::to_string(stack) + " Box " + std::to_string(level - 1);
            SCOPED_TRACE(box);
            int at = -1;
            ExpectCollisionPair(box, below, 0, at);
            if (at != -1)
            {
                EXPECT_EQ(Records()[size_t(at)][1], "1");
            }
        }
    for (const PhysicsGameRecord& record : Records())
        if (record[0] == "OnCollisionExit")
        {
            EXPECT_NE(record[2].rfind("Stack ", 0), 0u) << record[2] << " left " << record[3];
            EXPECT_NE(record[3].rfind("Stack ", 0), 0u) << record[3] << " left " << record[2];
        }

    // The walker meets each step's face in turn, the high one last.
    int lastStep = 0;
    for (size_t i = 0; i < m_Scene.stairs.size(); ++i)
    {
        const int hit = FindMessage("OnControllerColliderHit", m_Scene.controller.name, "Stair " + std::to_string(i));
        ASSERT_NE(hit, -1) << "stair " << i;
        const int step = std::stoi(Records()[size_t(hit)][1]);
        EXPECT_GT(step, lastStep) << "stair " << i;
        lastStep = step;
    }
}

TEST_F(PhysicsGameRunTest, TheLoggedPosesAreWhereBulletDrivenDirectlyFromTheTablePutsThem)
{
    // The peer takes the inertias and joint frames the engine gives its kit objects (from a native
    // making of the same scene) and the rest from the table the build exported beside the game.
    PhysicsGameNativeScene native(m_Scene, *m_Manager, false);
    std::vector<btVector3> inertias;
    std::vector<PhysicsGamePeerJoint> joints;
    std::string error;
    ASSERT_TRUE(ReadPhysicsGamePeerInputs(native, inertias, joints, error)) << error;
    PhysicsGameScene table;
    ASSERT_TRUE(ReadPhysicsGameTable(TestProgramPath("PhysicsGame/PhysicsGame.table"), table, error)) << error;
    PhysicsGameBulletPeer peer(table, inertias, joints);
    for (int step = 0; step < table.steps; ++step)
        peer.Step();

    float largestDistance = 0.0f;
    float largestAngle = 0.0f;
    int compared = 0;
    for (size_t i = 0; i < table.bodies.size(); ++i)
    {
        btTransform expected;
        if (!peer.Pose(i, expected))
            continue;
        const std::string& name = table.bodies[i].name;
        const int logged = Find({"pose", name});
        ASSERT_NE(logged, -1) << name;
        const PhysicsGameRecord& record = Records()[size_t(logged)];
        ASSERT_EQ(record.size(), 9u) << name;
        ++compared;
        const Vector3f position = VectorAt(record, 2);
        const btQuaternion rotation(Number(record, 5), Number(record, 6), Number(record, 7), Number(record, 8));
        const float distance = (btVector3(position.x, position.y, position.z) - expected.getOrigin()).length();
        const float angle = rotation.angleShortestPath(expected.getRotation());
        // The stacks' boxes too: they settle by the order the solver meets their contacts, so they
        // match only when the loaded world keeps the order of one built body by body.
        EXPECT_LE(distance, 1e-4f) << name;
        EXPECT_LE(angle, 1e-3f) << name;
        largestDistance = std::max(largestDistance, distance);
        largestAngle = std::max(largestAngle, angle);
    }
    std::printf("largest difference of the player's poses from Bullet: %.3g m, %.3g rad over %d bodies\n", largestDistance,
        largestAngle, compared);
    RecordProperty("LargestDistance", std::to_string(largestDistance));
    RecordProperty("LargestAngle", std::to_string(largestAngle));
    EXPECT_EQ(compared, 21);
}

TEST_F(PhysicsGameRunTest, TheLoggedAnalyticLinesFollowTheirFormulas)
{
    PhysicsGameTrack tracks[3];
    const PhysicsGameRole roles[3] = {PhysicsGameRole::kFallingProbe, PhysicsGameRole::kBouncingBall, PhysicsGameRole::kSlidingBox};
    for (size_t role = 0; role < 3; ++role)
    {
        const auto body = std::find_if(m_Scene.bodies.begin(), m_Scene.bodies.end(), [&](const PhysicsGameBody& b) { return b.role == roles[role]; });
        ASSERT_NE(body, m_Scene.bodies.end());
        for (int step = 1; step <= m_Scene.steps; ++step)
        {
            const int logged = Find({"track", std::to_string(step), body->name});
            ASSERT_NE(logged, -1) << body->name << " at step " << step;
            const PhysicsGameRecord& record = Records()[size_t(logged)];
            ASSERT_EQ(record.size(), 9u);
            tracks[role].positions.push_back(VectorAt(record, 3));
            tracks[role].velocities.push_back(VectorAt(record, 6));
        }
    }
    ExpectPhysicsGameAnalyticBodies(m_Scene, tracks[0], tracks[1], tracks[2]);

    // The walker the player ran has the skin a new controller has: the writer leaves it.
    PhysicsGameNativeScene native(m_Scene, *m_Manager);
    const int stood = Find({"controller"});
    ASSERT_NE(stood, -1);
    ExpectPhysicsGameWalkerStand(m_Scene, VectorAt(Records()[size_t(stood)], 1), native.Walker()->GetSkinWidth());

    float compressions[4];
    for (size_t i = 0; i < 4; ++i)
    {
        const int wheel = Find({"wheel", std::to_string(m_Scene.car.torqueFromStep - 1), std::to_string(i)});
        ASSERT_NE(wheel, -1) << "wheel " << i;
        const PhysicsGameRecord& record = Records()[size_t(wheel)];
        ASSERT_EQ(record.size(), 6u);
        EXPECT_EQ(record[3], "1") << "wheel " << i << " off the ground";
        compressions[i] = Number(record, 5);
    }
    ExpectPhysicsGameSpringsAtRest(m_Scene, compressions);
    // Driven off on all four wheels.
    for (size_t i = 0; i < 4; ++i)
    {
        const int wheel = Find({"wheel", std::to_string(m_Scene.steps), std::to_string(i)});
        ASSERT_NE(wheel, -1) << "wheel " << i;
        EXPECT_EQ(Records()[size_t(wheel)][3], "1") << "wheel " << i << " off the ground at the end";
    }
    const int car = Find({"pose", m_Scene.car.name});
    ASSERT_NE(car, -1);
    EXPECT_GT(Number(Records()[size_t(car)], 2) - m_Scene.car.position.x, 5.0f);
}
} // namespace
