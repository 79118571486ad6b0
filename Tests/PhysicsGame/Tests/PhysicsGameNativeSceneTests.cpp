// The physics game's scene stepped through the player's components, without scripts: the compared
// bodies end where Bullet driven directly puts them (built from the game's exported table, the
// joints with the frames, limits and drive the engine gave its kit joints); the analytic bodies
// follow their formulas (the probe falls as the step integrates gravity, the ball rebounds with
// its restitution and rises as far as its rebound speed carries it, the box slides as far as its
// friction lets it); the walker stops on the last low step against the high one, and the car
// rests on its springs at its axle shares before it drives off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Tests/PhysicsGame/PhysicsGameBulletPeer.h"
#include "Tests/PhysicsGame/PhysicsGameNativeScene.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameAnalyticChecks.h"
#include "Tests/PhysicsGame/Tests/PhysicsGameTest.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The angle of a body's turn from where it started, about the scene's joint axis (in the world:
// every joint is to the world and its body starts unturned).
float TurnAbout(const Quaternionf& rotation, const Vector3f& axis)
{
    const float along = rotation.x * axis.x + rotation.y * axis.y + rotation.z * axis.z;
    return 2.0f * std::atan2(along, rotation.w);
}

class PhysicsGameNativeSceneTest : public PhysicsGameTest
{
protected:

    const PhysicsGameScene& m_Scene = GetPhysicsGameScene();
};

TEST_F(PhysicsGameNativeSceneTest, TheComparedBodiesEndWhereBulletDrivenDirectlyPutsThem)
{
    PhysicsGameNativeScene native(m_Scene, *m_Manager);
    std::vector<btVector3> inertias;
    std::vector<PhysicsGamePeerJoint> joints;
    std::string error;
    ASSERT_TRUE(ReadPhysicsGamePeerInputs(native, inertias, joints, error)) << error;
    // What the engine gave the kit is what the scene asked for: the hinge's ±45° and the drive's
    // spring, damper and 30° target.
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_NEAR(joints[0].lower[3], -45.0f * kDegrees, 1e-5f);
    EXPECT_NEAR(joints[0].upper[3], 45.0f * kDegrees, 1e-5f);
    EXPECT_EQ(joints[1].driveStiffness, m_Scene.joints[1].driveSpring);
    EXPECT_EQ(joints[1].driveDamping, m_Scene.joints[1].driveDamper);
    EXPECT_NEAR(std::fabs(joints[1].driveTarget), 30.0f * kDegrees, 1e-5f);

    // The reference builds what the writer's table says, read back as a reference reads it.
    std::string folder = (std::filesystem::temp_directory_path() / "PhysicsGameNative-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    PhysicsGameScene table;
    const bool written = WritePhysicsGameTable(folder + "/PhysicsGame.table", &error);
    const bool read = written && ReadPhysicsGameTable(folder + "/PhysicsGame.table", table, error);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(read) << error;
    PhysicsGameBulletPeer peer(table, inertias, joints);
    for (int step = 0; step < m_Scene.steps; ++step)
    {
        native.Step();
        peer.Step();
    }

    float largestDistance = 0.0f;
    float largestAngle = 0.0f;
    int compared = 0;
    for (size_t i = 0; i < m_Scene.bodies.size(); ++i)
    {
        btTransform expected;
        if (!peer.Pose(i, expected))
            continue;
        ++compared;
        const KitTransform pose = native.Body(i).GetActor()->GetGlobalPose();
        const float distance = (btVector3(pose.p.x, pose.p.y, pose.p.z) - expected.getOrigin()).length();
        const float angle = btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w).angleShortestPath(expected.getRotation());
        EXPECT_LE(distance, 1e-4f) << m_Scene.bodies[i].name;
        EXPECT_LE(angle, 1e-3f) << m_Scene.bodies[i].name;
        largestDistance = std::max(largestDistance, distance);
        largestAngle = std::max(largestAngle, angle);
    }
    std::printf("largest difference from Bullet: %.3g m, %.3g rad over %d bodies\n", largestDistance, largestAngle, compared);
    RecordProperty("LargestDistance", std::to_string(largestDistance));
    RecordProperty("LargestAngle", std::to_string(largestAngle));
    EXPECT_EQ(compared, 21);

    // The scene did what it is there for: the stacks stand, the pendulum reached its limit on
    // the way, the plate turned to its drive's target.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(native.BodyObject(i).GetTransform()->GetPosition().y, m_Scene.bodies[i].position.y, 0.01f) << m_Scene.bodies[i].name;
    const PhysicsGameJoint& drive = m_Scene.joints[1];
    EXPECT_NEAR(std::fabs(TurnAbout(native.BodyObject(size_t(drive.body)).GetTransform()->GetRotation(), drive.axis)),
        drive.targetAngle * kDegrees, 2.0f * kDegrees);
}

TEST_F(PhysicsGameNativeSceneTest, TheAnalyticBodiesFollowTheirFormulas)
{
    PhysicsGameNativeScene native(m_Scene, *m_Manager);
    PhysicsGameTrack tracks[3];
    const PhysicsGameRole roles[3] = {PhysicsGameRole::kFallingProbe, PhysicsGameRole::kBouncingBall, PhysicsGameRole::kSlidingBox};
    for (int n = 1; n <= m_Scene.steps; ++n)
    {
        native.Step();
        for (size_t i = 0; i < m_Scene.bodies.size(); ++i)
            for (size_t role = 0; role < 3; ++role)
                if (m_Scene.bodies[i].role == roles[role])
                {
                    tracks[role].positions.push_back(native.BodyObject(i).GetTransform()->GetPosition());
                    tracks[role].velocities.push_back(native.Body(i).GetVelocity());
                }
    }
    ExpectPhysicsGameAnalyticBodies(m_Scene, tracks[0], tracks[1], tracks[2]);
}

TEST_F(PhysicsGameNativeSceneTest, TheWalkerStopsAtTheHighStepAndTheCarRestsOnItsSpringsThenDrivesOff)
{
    PhysicsGameNativeScene native(m_Scene, *m_Manager);
    ASSERT_NE(native.Walker(), nullptr);
    ASSERT_NE(native.CarBody(), nullptr);
    const PhysicsGameCar& car = m_Scene.car;
    ASSERT_EQ(native.CarWheels().size(), 4u);
    for (const WheelCollider* wheel : native.CarWheels())
        ASSERT_TRUE(wheel->IsAttached());

    for (int step = 1; step < car.torqueFromStep; ++step)
        native.Step();
    float compressions[4];
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(native.CarWheels()[i]->IsGrounded()) << i;
        compressions[i] = native.CarWheels()[i]->GetSuspensionCompression();
    }
    ExpectPhysicsGameSpringsAtRest(m_Scene, compressions);
    const Vector3f parked = native.CarBody()->GetActor()->GetGlobalPose().p;

    for (int step = car.torqueFromStep; step <= m_Scene.steps; ++step)
        native.Step();
    EXPECT_EQ(native.StepsTaken(), m_Scene.steps);

    ExpectPhysicsGameWalkerStand(m_Scene, native.Walker()->GetGameObjectPtr()->GetTransform()->GetPosition(), native.Walker()->GetSkinWidth());

    // Driven on along its nose (+x), upright, on all four wheels.
    const KitTransform driven = native.CarBody()->GetActor()->GetGlobalPose();
    EXPECT_GT(driven.p.x - parked.x, 5.0f);
    EXPECT_NEAR(driven.p.z, parked.z, 0.5f);
    for (const WheelCollider* wheel : native.CarWheels())
        EXPECT_TRUE(wheel->IsGrounded());
}
} // namespace
