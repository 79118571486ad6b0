/*
 * Copies the plain values of the scene description onto engine physics components that the caller
 * has already made. Each function only calls setters, so creating, attaching and owning the
 * components stays with the caller. PhysicsGameColliderClass names the collider class for a shape,
 * and the ConfigurePhysicsGameShape overload for that class reads the body's size accordingly.
 */
#include "Tests/PhysicsGame/PhysicsGameComponents.h"

#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

namespace
{
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
} // namespace

void ConfigurePhysicsGameMaterial(PhysicMaterial& material, const PhysicsGameMaterial& settings)
{
    material.SetStaticFriction(settings.friction);
    material.SetDynamicFriction(settings.friction);
    material.SetBounciness(settings.bounciness);
    material.SetFrictionCombine(settings.frictionCombine);
    material.SetBounceCombine(settings.bounceCombine);
}

void ConfigurePhysicsGameShape(BoxCollider& box, const PhysicsGameBody& body)
{
    box.SetSize(body.size);
}

void ConfigurePhysicsGameShape(SphereCollider& sphere, const PhysicsGameBody& body)
{
    sphere.SetRadius(body.size.x);
}

void ConfigurePhysicsGameShape(CapsuleCollider& capsule, const PhysicsGameBody& body)
{
    capsule.SetRadius(body.size.x);
    capsule.SetHeight(body.size.y);
    // The axis number travels as a float in size.z and is cut to an integer, so 1.0 becomes 1.
    capsule.SetDirection(int32_t(body.size.z));
}

// The casts are unchecked: `joint` must be a HingeJoint for kHinge and a ConfigurableJoint for any
// other kind.
void ConfigurePhysicsGameJoint(Joint& joint, const PhysicsGameJoint& settings)
{
    if (settings.kind == PhysicsGameJointKind::kHinge)
    {
        HingeJoint& hinge = static_cast<HingeJoint&>(joint);
        JointLimits limits;
        limits.min = -settings.limit;
        limits.max = settings.limit;
        hinge.SetLimits(limits);
        hinge.SetUseLimits(true);
    }
    else
    {
        ConfigurableJoint& configurable = static_cast<ConfigurableJoint&>(joint);
        for (int32_t axis = 0; axis < 6; ++axis)
            configurable.SetMotion(axis, axis == 3 ? ConfigurableJoint::kFree : ConfigurableJoint::kLocked);
        JointDrive drive;
        drive.positionSpring = settings.driveSpring;
        drive.positionDamper = settings.driveDamper;
        configurable.SetDrive(3, drive);
        // The angle is given in degrees: 90 becomes about 1.571 radians.
        configurable.SetTargetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), settings.targetAngle * kDegreesToRadians));
    }
    joint.SetAnchor(settings.anchor);
    joint.SetAxis(settings.axis);
    joint.SetConnectedBody(0);
}

void ConfigurePhysicsGameWheel(WheelCollider& wheel, const PhysicsGameCar& car)
{
    wheel.SetRadius(car.wheelRadius);
    // Starting from the wheel's current spring keeps its remaining settings as they were.
    JointSpring spring = wheel.GetSuspensionSpring();
    spring.spring = car.spring;
    spring.damper = car.damper;
    wheel.SetSuspensionSpring(spring);
}

const char* PhysicsGameColliderClass(PhysicsGameShape shape)
{
    switch (shape)
    {
        case PhysicsGameShape::kSphere: return "SphereCollider";
        case PhysicsGameShape::kCapsule: return "CapsuleCollider";
        case PhysicsGameShape::kBox: break;
    }
    // Boxes leave the switch to arrive here, as would a value that is not listed.
    return "BoxCollider";
}
