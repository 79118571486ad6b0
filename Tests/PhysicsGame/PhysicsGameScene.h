#pragma once
// The physics game's scene as data, the one description its writer, its native step and its
// Bullet-direct reference all read: a mesh floor, the compared bodies (three stacks of four unit
// boxes, four spheres and three capsules resting on the floor, a hinge pendulum and a body on a
// driven configurable joint), and apart from them (at least 3 m from any compared body, so
// nothing they do reaches those) the analytic ones: a free-falling probe sphere that falls through
// a trigger slab onto the floor, a bouncing ball and a sliding box; a character controller walking
// towards four low steps and a high one, and a four-wheel car that drives off on its rear wheels.
// Every body's interpolation is off and its angular drag 0, so the simulated pose is the drawn
// pose and the reference needs no damping of its own.
//
// Materials name their combine modes as scripts do (0 average, 1 multiply, 2 minimum, 3 maximum).
// Lengths are metres, angles degrees, the floor's y = 0.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

enum class PhysicsGameShape : int32_t
{
    kBox,
    kSphere,
    kCapsule,
};

enum class PhysicsGameRole : int32_t
{
    /// Stepped by the reference too: its pose must match.
    kCompared,
    kFallingProbe,
    kBouncingBall,
    kSlidingBox,
};

struct PhysicsGameMaterial
{
    float friction = 0.0f;
    float bounciness = 0.0f;
    int32_t frictionCombine = 0;
    int32_t bounceCombine = 0;
};

constexpr int32_t kPhysicsGameCombineMultiply = 1;
constexpr int32_t kPhysicsGameCombineMinimum = 2;
constexpr int32_t kPhysicsGameCombineMaximum = 3;

struct PhysicsGameBody
{
    std::string name;
    PhysicsGameShape shape = PhysicsGameShape::kBox;
    /// Box: the full size; sphere: the radius in x; capsule: radius, height (caps included) and
    /// the direction (0 x, 1 y, 2 z) in x, y, z.
    Vector3f size;
    Vector3f position;
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float mass = 1.0f;
    /// The body's velocity before the first step.
    Vector3f velocity;
    PhysicsGameMaterial material;
    PhysicsGameRole role = PhysicsGameRole::kCompared;
};

enum class PhysicsGameJointKind : int32_t
{
    /// Turns about its axis within ±limit degrees.
    kHinge,
    /// Linear axes locked, angular x free and driven by a position drive towards the target
    /// angle about the joint's axis, angular y and z locked.
    kDrivenConfigurable,
};

/// A joint from a body (by index) to the world.
struct PhysicsGameJoint
{
    PhysicsGameJointKind kind = PhysicsGameJointKind::kHinge;
    int32_t body = 0;
    /// In the body's space.
    Vector3f anchor;
    Vector3f axis = Vector3f(1.0f, 0.0f, 0.0f);
    float limit = 0.0f;
    float targetAngle = 0.0f;
    float driveSpring = 0.0f;
    float driveDamper = 0.0f;
};

/// A static box collider that reports bodies passing through it.
struct PhysicsGameTrigger
{
    std::string name;
    Vector3f position;
    Vector3f size;
};

/// A static box of the controller's stairs.
struct PhysicsGameStairStep
{
    Vector3f position;
    Vector3f size;
};

/// A character controller that walks at `speed` along `direction` every fixed step.
struct PhysicsGameController
{
    std::string name;
    Vector3f position;
    float height = 0.0f;
    float radius = 0.0f;
    float stepOffset = 0.0f;
    float speed = 0.0f;
    Vector3f direction;
};

/// A body with a chassis box under it and four wheel colliders (front pair first), turned
/// `yaw` degrees about y; the rear wheels get `motorTorque` from fixed step `torqueFromStep` on.
struct PhysicsGameCar
{
    std::string name;
    Vector3f position;
    float yaw = 0.0f;
    float mass = 0.0f;
    Vector3f chassisSize;
    Vector3f chassisOffset;
    Vector3f centerOfMass;
    float wheelRadius = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    Vector3f wheels[4];
    float motorTorque = 0.0f;
    int32_t torqueFromStep = 0;
};

struct PhysicsGameScene
{
    /// The floor: `floorCells` × `floorCells` squares of `floorCellSize`, two triangles each,
    /// centred on the origin, facing up.
    int32_t floorCells = 0;
    float floorCellSize = 0.0f;
    PhysicsGameMaterial floorMaterial;
    std::vector<PhysicsGameBody> bodies;
    std::vector<PhysicsGameJoint> joints;
    PhysicsGameTrigger trigger;
    /// Four steps of one rise, then one too high to step onto.
    std::vector<PhysicsGameStairStep> stairs;
    PhysicsGameController controller;
    PhysicsGameCar car;
    Vector3f gravity;
    float fixedTimestep = 0.0f;
    int32_t steps = 0;
};

const PhysicsGameScene& GetPhysicsGameScene();

/// The floor's points, row by row along z, and its triangles (three point numbers each).
void PhysicsGameFloorMesh(const PhysicsGameScene& scene, std::vector<Vector3f>& points, std::vector<uint16_t>& triangles);
