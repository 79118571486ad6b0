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
    auto find = [&](PhysicsGameRole role) {
        for (size_t i = 0; i < m_Scene.bodies.size(); ++i)
            if (m_Scene.bodies[i].role == role)
                return i;
        return m_Scene.bodies.size();
    };
    const size_t probe = find(PhysicsGameRole::kFallingProbe);
    const size_t ball = find(PhysicsGameRole::kBouncingBall);
    const size_t slider = find(PhysicsGameRole::kSlidingBox);
    ASSERT_LT(std::max({probe, ball, slider}), m_Scene.bodies.size());

    const float g = -m_Scene.gravity.y;
    const float dt = m_Scene.fixedTimestep;
    const float probeStart = m_Scene.bodies[probe].position.y;
    const float probeRadius = m_Scene.bodies[probe].size.x;
    const float triggerTop = m_Scene.trigger.position.y + 0.5f * m_Scene.trigger.size.y;
    const float sliderStart = m_Scene.bodies[slider].position.x;
    const float sliderSpeed = m_Scene.bodies[slider].velocity.x;
    int probeSteps = 0;
    float ballSpeed = 0.0f;
    float approach = 0.0f;
    float rebound = 0.0f;
    float bounceHeight = 0.0f;
    float apex = 0.0f;
    int sliderStop = -1;
    for (int n = 1; n <= m_Scene.steps; ++n)
    {
        native.Step();
        const float y = native.BodyObject(probe).GetTransform()->GetPosition().y;
        if (y - probeRadius > triggerTop)
        {
            // Semi-implicit Euler: v(n) = -g dt n, y(n) = y0 - g dt² n (n + 1) / 2.
            EXPECT_NEAR(y, probeStart - g * dt * dt * float(n) * float(n + 1) * 0.5f, 1e-5f) << "step " << n;
            ++probeSteps;
        }

        const float height = native.BodyObject(ball).GetTransform()->GetPosition().y;
        const float speed = native.Body(ball).GetVelocity().y;
        if (rebound == 0.0f && ballSpeed < 0.0f && speed > 0.0f)
        {
            // The solver answers the speed the ball came into the step with: the step's gravity
            // acts beside the contact, not through it.
            approach = -ballSpeed;
            rebound = speed;
            bounceHeight = height;
        }
        if (rebound > 0.0f && apex == 0.0f && speed <= 0.0f)
            apex = height;
        ballSpeed = speed;

        if (sliderStop < 0 && Magnitude(native.Body(slider).GetVelocity()) < 1e-3f)
            sliderStop = n;
    }
    EXPECT_GT(probeSteps, 10);

    ASSERT_GT(rebound, 0.0f) << "the ball never bounced";
    const float restitution = m_Scene.bodies[ball].material.bounciness;
    EXPECT_NEAR(rebound, restitution * approach, 0.01f * restitution * approach);
    ASSERT_GT(apex, 0.0f) << "the ball never topped its rise";
    // The step's own integration of the rise (each step moves by the speed gravity has already
    // slowed), and the continuous rise, which the steps fall short of by about half a step's
    // travel at the rebound speed.
    float stepped = bounceHeight;
    for (int k = 1; rebound - g * dt * float(k) > 0.0f; ++k)
        stepped = std::max(stepped, bounceHeight + rebound * dt * float(k) - g * dt * dt * float(k) * float(k + 1) * 0.5f);
    EXPECT_NEAR(apex, stepped, 0.01f * stepped);
    const float risen = bounceHeight + rebound * rebound / (2.0f * g);
    EXPECT_NEAR(apex, risen, 0.01f * risen + rebound * dt);

    ASSERT_GT(sliderStop, 0) << "the box never stopped";
    const float friction = std::min(m_Scene.bodies[slider].material.friction, m_Scene.floorMaterial.friction);
    const float expected = sliderSpeed * sliderSpeed / (2.0f * friction * g);
    const float slid = native.BodyObject(slider).GetTransform()->GetPosition().x - sliderStart;
    EXPECT_NEAR(slid, expected, 0.03f * expected + sliderSpeed * dt);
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

    // Settled before the torque comes: each axle carries the weight in the ratio of the other
    // axle's distance from the centre of mass, and each spring holds its share.
    for (int step = 1; step < car.torqueFromStep; ++step)
        native.Step();
    const float g = -m_Scene.gravity.y;
    const float front = car.wheels[0].z - car.centerOfMass.z, rear = car.centerOfMass.z - car.wheels[2].z;
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const WheelCollider& wheel = *native.CarWheels()[i];
        ASSERT_TRUE(wheel.IsGrounded());
        const float share = 0.5f * car.mass * (i < 2 ? rear : front) / (front + rear);
        const float expected = share * g / car.spring;
        EXPECT_NEAR(wheel.GetSuspensionCompression(), expected, 0.05f * expected);
    }
    const Vector3f parked = native.CarBody()->GetActor()->GetGlobalPose().p;

    for (int step = car.torqueFromStep; step <= m_Scene.steps; ++step)
        native.Step();
    EXPECT_EQ(native.StepsTaken(), m_Scene.steps);

    // On the fourth low step, against the high step's face: at most the radius and the skin
    // away from it, and not into it.
    const PhysicsGameController& walker = m_Scene.controller;
    const Vector3f stood = native.Walker()->GetGameObjectPtr()->GetTransform()->GetPosition();
    const PhysicsGameStairStep& fourth = m_Scene.stairs[3];
    const PhysicsGameStairStep& high = m_Scene.stairs[4];
    const float fourthTop = fourth.position.y + 0.5f * fourth.size.y;
    const float face = high.position.x - 0.5f * high.size.x;
    const float skin = native.Walker()->GetSkinWidth();
    const float feet = stood.y - 0.5f * walker.height;
    EXPECT_GE(feet, fourthTop - 1e-3f);
    EXPECT_LE(feet, fourthTop + skin + 0.01f);
    EXPECT_GE(face - stood.x, walker.radius - 1e-3f);
    EXPECT_LE(face - stood.x, walker.radius + skin);

    // Driven on along its nose (+x), upright, on all four wheels.
    const KitTransform driven = native.CarBody()->GetActor()->GetGlobalPose();
    EXPECT_GT(driven.p.x - parked.x, 5.0f);
    EXPECT_NEAR(driven.p.z, parked.z, 0.5f);
    for (const WheelCollider* wheel : native.CarWheels())
        EXPECT_TRUE(wheel->IsGrounded());
}
} // namespace
