/*
 * Compares recorded simulation results with closed-form predictions computed from the scene's own
 * numbers, so a changed mass, friction or timestep moves the expected values too. The three checks
 * share no state and can run in any order. The body check needs one sample per fixed step, while
 * the walker and spring checks each take a single resting result. Tolerances combine a small
 * relative error with what one discrete step or the contact skin can add.
 */
#include "Tests/PhysicsGame/Tests/PhysicsGameAnalyticChecks.h"

#include <gtest/gtest.h>

#include <algorithm>

void ExpectPhysicsGameAnalyticBodies(const PhysicsGameScene& scene, const PhysicsGameTrack& probe, const PhysicsGameTrack& ball,
    const PhysicsGameTrack& slider)
{
    // Yields the first body with the role, or the body count when there is none, so the single
    // bound on the largest index below covers all three lookups.
    auto find = [&](PhysicsGameRole role) {
        for (size_t i = 0; i < scene.bodies.size(); ++i)
            if (scene.bodies[i].role == role)
                return i;
        return scene.bodies.size();
    };
    const size_t probeBody = find(PhysicsGameRole::kFallingProbe);
    const size_t ballBody = find(PhysicsGameRole::kBouncingBall);
    const size_t sliderBody = find(PhysicsGameRole::kSlidingBox);
    ASSERT_LT(std::max({probeBody, ballBody, sliderBody}), scene.bodies.size());
    ASSERT_EQ(probe.positions.size(), size_t(scene.steps));
    ASSERT_EQ(ball.positions.size(), size_t(scene.steps));
    ASSERT_EQ(ball.velocities.size(), size_t(scene.steps));
    ASSERT_EQ(slider.positions.size(), size_t(scene.steps));
    ASSERT_EQ(slider.velocities.size(), size_t(scene.steps));

    const float g = -scene.gravity.y;
    const float dt = scene.fixedTimestep;
    const float probeStart = scene.bodies[probeBody].position.y;
    const float probeRadius = scene.bodies[probeBody].size.x;
    const float triggerTop = scene.trigger.position.y + 0.5f * scene.trigger.size.y;
    int probeSteps = 0;
    for (int n = 1; n <= scene.steps; ++n)
    {
        const float y = probe.positions[size_t(n - 1)].y;
        // The comparison ends once the sphere's lowest point reaches the slab. The step count
        // checked after the loop keeps an early exit from passing with hardly anything compared.
        if (y - probeRadius <= triggerTop)
            break;
        // Semi-implicit Euler: v(n) = -g dt n, y(n) = y0 - g dt² n (n + 1) / 2.
        EXPECT_NEAR(y, probeStart - g * dt * dt * float(n) * float(n + 1) * 0.5f, 1e-5f) << "step " << n;
        ++probeSteps;
    }
    EXPECT_GT(probeSteps, 10);

    float ballSpeed = 0.0f;
    float approach = 0.0f;
    float rebound = 0.0f;
    float bounceHeight = 0.0f;
    float apex = 0.0f;
    for (size_t i = 0; i < ball.positions.size(); ++i)
    {
        const float height = ball.positions[i].y;
        const float speed = ball.velocities[i].y;
        // Zero marks a rebound not yet seen, so only the first change from falling to rising is
        // taken.
        if (rebound == 0.0f && ballSpeed < 0.0f && speed > 0.0f)
        {
            // The solver answers the speed the ball came into the step with: the step's gravity
            // acts beside the contact, not through it.
            approach = -ballSpeed;
            rebound = speed;
            bounceHeight = height;
        }
        // The first sample no longer rising is the top; later bounces cannot replace it.
        if (rebound > 0.0f && apex == 0.0f && speed <= 0.0f)
            apex = height;
        ballSpeed = speed;
    }
    ASSERT_GT(rebound, 0.0f) << "the ball never bounced";
    const float restitution = scene.bodies[ballBody].material.bounciness;
    EXPECT_NEAR(rebound, restitution * approach, 0.01f * restitution * approach);
    ASSERT_GT(apex, 0.0f) << "the ball never topped its rise";
    // The step's own integration of the rise (each step moves by the speed gravity has already
    // slowed), and the continuous rise, which the steps fall short of by about half a step's
    // travel at the rebound speed.
    float stepped = bounceHeight;
    // With g 10, dt 0.02 and a rebound of 0.9, k runs from 1 to 4 and the rise peaks at 0.072 -
    // 0.04 = 0.032. The continuous rise is 0.0405, and the gap of 0.0085 fits within the 0.018 of
    // one step's travel.
    for (int k = 1; rebound - g * dt * float(k) > 0.0f; ++k)
        stepped = std::max(stepped, bounceHeight + rebound * dt * float(k) - g * dt * dt * float(k) * float(k + 1) * 0.5f);
    EXPECT_NEAR(apex, stepped, 0.01f * stepped);
    const float risen = bounceHeight + rebound * rebound / (2.0f * g);
    EXPECT_NEAR(apex, risen, 0.01f * risen + rebound * dt);

    const bool stopped = std::any_of(slider.velocities.begin(), slider.velocities.end(), [](const Vector3f& v) { return Magnitude(v) < 1e-3f; });
    ASSERT_TRUE(stopped) << "the box never stopped";
    const float sliderSpeed = scene.bodies[sliderBody].velocity.x;
    const float friction = std::min(scene.bodies[sliderBody].material.friction, scene.floorMaterial.friction);
    // Constant friction stops the box after v² / (2 µg): 4 m/s with friction 0.4 and g 10 gives 2
    // m.
    const float expected = sliderSpeed * sliderSpeed / (2.0f * friction * g);
    const float slid = slider.positions.back().x - scene.bodies[sliderBody].position.x;
    EXPECT_NEAR(slid, expected, 0.03f * expected + sliderSpeed * dt);
}

void ExpectPhysicsGameWalkerStand(const PhysicsGameScene& scene, const Vector3f& stood, float skinWidth)
{
    const PhysicsGameController& walker = scene.controller;
    const PhysicsGameStairStep& fourth = scene.stairs[3];
    const PhysicsGameStairStep& high = scene.stairs[4];
    const float fourthTop = fourth.position.y + 0.5f * fourth.size.y;
    // The face on the low x side, so the walker must stand at a smaller x than the step.
    const float face = high.position.x - 0.5f * high.size.x;
    const float feet = stood.y - 0.5f * walker.height;
    EXPECT_GE(feet, fourthTop - 1e-3f);
    EXPECT_LE(feet, fourthTop + skinWidth + 0.01f);
    EXPECT_GE(face - stood.x, walker.radius - 1e-3f);
    EXPECT_LE(face - stood.x, walker.radius + skinWidth);
}

void ExpectPhysicsGameSpringsAtRest(const PhysicsGameScene& scene, const float (&compressions)[4])
{
    // Each axle carries the weight in the ratio of the other axle's distance from the centre of
    // mass.
    const PhysicsGameCar& car = scene.car;
    const float g = -scene.gravity.y;
    const float front = car.wheels[0].z - car.centerOfMass.z, rear = car.centerOfMass.z - car.wheels[2].z;
    for (size_t i = 0; i < 4; ++i)
    {
        // Halved because two wheels share an axle. With mass 1200, front 1 and rear 2, each front
        // wheel carries 400 and each rear wheel 200, which adds up to the whole car.
        const float share = 0.5f * car.mass * (i < 2 ? rear : front) / (front + rear);
        const float expected = share * g / car.spring;
        EXPECT_NEAR(compressions[i], expected, 0.05f * expected) << "wheel " << i;
    }
}
