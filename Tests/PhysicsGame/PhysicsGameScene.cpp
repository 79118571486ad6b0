/*
 * Fills in the game's scene record and derives the floor's mesh from a record. GetPhysicsGameScene
 * builds its record on the first call and hands out the same constant object from then on, so
 * callers may keep references to it. PhysicsGameFloorMesh works from whatever record it is given,
 * so a scene read from a table gets its floor by the same rules.
 */
#include "Tests/PhysicsGame/PhysicsGameScene.h"

#include <cmath>

namespace
{
constexpr PhysicsGameMaterial kFloorMaterial{1.0f, 0.0f, kPhysicsGameCombineMultiply, kPhysicsGameCombineMultiply};
// On the floor both sides multiply: friction 0.5 × 1 is 0.5 and bounciness 0.1 × 0 is 0.
constexpr PhysicsGameMaterial kBodyMaterial{0.5f, 0.1f, kPhysicsGameCombineMultiply, kPhysicsGameCombineMultiply};
// Taking the maximum keeps the ball's 0.8 against the floor's 0, where multiplying would leave no
// bounce.
constexpr PhysicsGameMaterial kBallMaterial{0.5f, 0.8f, kPhysicsGameCombineMultiply, kPhysicsGameCombineMaximum};
constexpr PhysicsGameMaterial kSliderMaterial{0.4f, 0.0f, kPhysicsGameCombineMinimum, kPhysicsGameCombineMultiply};

PhysicsGameBody Body(std::string name, PhysicsGameShape shape, const Vector3f& size, const Vector3f& position,
    PhysicsGameRole role = PhysicsGameRole::kCompared, const PhysicsGameMaterial& material = kBodyMaterial)
{
    PhysicsGameBody body;
    body.name = std::move(name);
    body.shape = shape;
    body.size = size;
    body.position = position;
    body.material = material;
    body.role = role;
    return body;
}

PhysicsGameScene MakePhysicsGameScene()
{
    PhysicsGameScene scene;
    scene.floorCells = 20;
    scene.floorCellSize = 1.5f;
    scene.floorMaterial = kFloorMaterial;
    scene.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    scene.fixedTimestep = 0.02f;
    scene.steps = 300;

    // The compared bodies keep to x < -2; the analytic ones stand beyond x = 3.
    const Vector3f unitBox(1.0f, 1.0f, 1.0f);
    // Centres rise from 0.5 in steps of 1, so each unit box just touches what is below it.
    for (int stack = 0; stack < 3; ++stack)
        for (int level = 0; level < 4; ++level)
            scene.bodies.push_back(Body("Stack " + std::to_string(stack) + " Box " + std::to_string(level), PhysicsGameShape::kBox,
                unitBox, Vector3f(-8.0f + 2.0f * stack, 0.5f + float(level), -7.0f)));
    for (int i = 0; i < 4; ++i)
        scene.bodies.push_back(Body("Sphere " + std::to_string(i), PhysicsGameShape::kSphere, Vector3f(0.5f, 0.0f, 0.0f),
            Vector3f(-8.0f + 1.5f * i, 0.5f, -4.0f)));
    // Lying along x, where they rest without rolling.
    for (int i = 0; i < 3; ++i)
        scene.bodies.push_back(Body("Capsule " + std::to_string(i), PhysicsGameShape::kCapsule, Vector3f(0.3f, 1.6f, 0.0f),
            Vector3f(-8.0f + 2.5f * i, 0.3f, -1.5f)));

    // Hung from its top and pushed sideways, it swings into its limit.
    PhysicsGameBody pendulum = Body("Pendulum", PhysicsGameShape::kBox, Vector3f(0.2f, 1.0f, 0.2f), Vector3f(-7.0f, 3.0f, 3.0f));
    pendulum.velocity = Vector3f(2.5f, 0.0f, 0.0f);
    // The joint is added before its body, so the body count is the index the body is about to get:
    // 12 boxes, 4 spheres and 3 capsules make the pendulum body 19. With the body pushed first,
    // the index would be one too high.
    scene.joints.push_back({PhysicsGameJointKind::kHinge, int32_t(scene.bodies.size()), Vector3f(0.0f, 0.5f, 0.0f),
        Vector3f(0.0f, 0.0f, 1.0f), 45.0f, 0.0f, 0.0f, 0.0f});
    scene.bodies.push_back(pendulum);
    scene.joints.push_back({PhysicsGameJointKind::kDrivenConfigurable, int32_t(scene.bodies.size()), Vector3f(),
        Vector3f(1.0f, 0.0f, 0.0f), 0.0f, 30.0f, 50.0f, 2.0f});
    scene.bodies.push_back(Body("Driven Plate", PhysicsGameShape::kBox, Vector3f(1.0f, 0.2f, 1.0f), Vector3f(-4.0f, 3.0f, 3.0f)));

    // The centre drops 2.4 m, from 6 to 3.6, before the sphere touches the slab's top at 3.1,
    // about 0.7 s in.
    scene.bodies.push_back(Body("Probe", PhysicsGameShape::kSphere, Vector3f(0.5f, 0.0f, 0.0f), Vector3f(5.0f, 6.0f, -6.0f),
        PhysicsGameRole::kFallingProbe));
    scene.trigger = {"Trigger Slab", Vector3f(5.0f, 3.0f, -6.0f), Vector3f(2.0f, 0.2f, 2.0f)};
    scene.bodies.push_back(Body("Bouncing Ball", PhysicsGameShape::kSphere, Vector3f(0.5f, 0.0f, 0.0f), Vector3f(5.0f, 4.0f, 0.0f),
        PhysicsGameRole::kBouncingBall, kBallMaterial));
    PhysicsGameBody slider = Body("Sliding Box", PhysicsGameShape::kBox, unitBox, Vector3f(4.25f, 0.5f, 5.25f),
        PhysicsGameRole::kSlidingBox, kSliderMaterial);
    // Friction 0.4 slows the box by 0.4 × 9.81 m/s², so from 3 m/s it stops after about 0.76 s and
    // 1.15 m.
    slider.velocity = Vector3f(3.0f, 0.0f, 0.0f);
    slider.rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.25f * 3.14159265358979f);
    scene.bodies.push_back(slider);

    // Stairs along +x from x = 3: four 0.2 m rises 0.6 m deep, then a 0.4 m rise, all running on
    // to x = 9; the controller walks up to the high one from x = 1.5.
    constexpr float kStairsEnd = 9.0f;
    // Each box stands on the floor and reaches up to its top. For i = 3 it starts at x 4.8 with
    // its top at 0.8, for i = 4 at 5.4 with 1.2. The walker's step offset of 0.3 lies between the
    // rises of 0.2 and 0.4.
    for (int i = 0; i < 5; ++i)
    {
        const float start = 3.0f + 0.6f * float(i);
        const float top = i < 4 ? 0.2f * float(i + 1) : 1.2f;
        scene.stairs.push_back({Vector3f(0.5f * (start + kStairsEnd), 0.5f * top, -3.0f), Vector3f(kStairsEnd - start, top, 2.0f)});
    }
    scene.controller = {"Walker", Vector3f(1.5f, 1.08f, -3.0f), 2.0f, 0.4f, 0.3f, 1.5f, Vector3f(1.0f, 0.0f, 0.0f)};

    // Facing +x along z = 8, near its resting height, with room to drive off on the floor.
    PhysicsGameCar& car = scene.car;
    car.name = "Car";
    car.position = Vector3f(-8.5f, 0.6f, 8.0f);
    car.yaw = 90.0f;
    car.mass = 1500.0f;
    car.chassisSize = Vector3f(1.6f, 0.4f, 4.0f);
    car.chassisOffset = Vector3f(0.0f, 0.5f, 0.0f);
    car.centerOfMass = Vector3f(0.0f, 0.5f, 0.3f);
    car.wheelRadius = 0.4f;
    car.spring = 35000.0f;
    car.damper = 4500.0f;
    // With the yaw of 90 the car's own +z points along the world's +x, so wheels 0 and 1 lead.
    car.wheels[0] = Vector3f(0.8f, 0.0f, 1.3f);
    car.wheels[1] = Vector3f(-0.8f, 0.0f, 1.3f);
    car.wheels[2] = Vector3f(0.8f, 0.0f, -1.3f);
    car.wheels[3] = Vector3f(-0.8f, 0.0f, -1.3f);
    car.motorTorque = 400.0f;
    car.torqueFromStep = 50;
    return scene;
}
} // namespace

const PhysicsGameScene& GetPhysicsGameScene()
{
    static const PhysicsGameScene s_Scene = MakePhysicsGameScene();
    return s_Scene;
}

void PhysicsGameFloorMesh(const PhysicsGameScene& scene, std::vector<Vector3f>& points, std::vector<uint16_t>& triangles)
{
    const int cells = scene.floorCells;
    const float half = 0.5f * float(cells) * scene.floorCellSize;
    points.clear();
    triangles.clear();
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            points.push_back(Vector3f(float(x) * scene.floorCellSize - half, 0.0f, float(z) * scene.floorCellSize - half));
    const int row = cells + 1;
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // For 20 cells a row is 21 points, so the first square has a 0, b 1, c 21 and d 22. In
            // both triangles (second − first) × (third − first) points up. With 255 cells the last
            // d is 65535, the most 16 bits hold.
            const uint16_t a = uint16_t(z * row + x), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}
