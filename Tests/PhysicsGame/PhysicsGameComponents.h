#pragma once
// The physics game's scene records given to the engine's components, shared by the writer (which
// stores the components it sets) and the native scene (which steps them): a material's frictions,
// bounciness and combine modes, a body's collider shape, a joint's motion, limits and drive, and a
// car wheel's radius and suspension.
#include "Tests/PhysicsGame/PhysicsGameScene.h"

class BoxCollider;
class CapsuleCollider;
class Joint;
class PhysicMaterial;
class SphereCollider;
class WheelCollider;

void ConfigurePhysicsGameMaterial(PhysicMaterial& material, const PhysicsGameMaterial& settings);
/// The body's size record on the collider of its shape.
void ConfigurePhysicsGameShape(BoxCollider& box, const PhysicsGameBody& body);
void ConfigurePhysicsGameShape(SphereCollider& sphere, const PhysicsGameBody& body);
void ConfigurePhysicsGameShape(CapsuleCollider& capsule, const PhysicsGameBody& body);
/// `joint` is a HingeJoint for a hinge, a ConfigurableJoint for a driven configurable joint; its
/// anchor and axis, connected to the world.
void ConfigurePhysicsGameJoint(Joint& joint, const PhysicsGameJoint& settings);
void ConfigurePhysicsGameWheel(WheelCollider& wheel, const PhysicsGameCar& car);
/// The component class of the body's collider.
const char* PhysicsGameColliderClass(PhysicsGameShape shape);
