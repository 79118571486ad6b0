// The members of the 2D joints that scripts call: the common connection, collision and breaking
// settings and reaction values, the anchors, and each kind's own settings, motor, limits and
// read-only measurements. The connected body travels by instance ID.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/DistanceJoint2D.h"
#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"
#include "Runtime/2D/Physics/Joints/FrictionJoint2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/Joint2D.h"
#include "Runtime/2D/Physics/Joints/RelativeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

// Answers null in three cases that a script cannot tell apart: the stored ID is zero, the ID
// resolves to no object, or the object is not a Rigidbody2D. The lookup runs again on each call,
// since the joint hands out an ID and not a pointer.
ScriptingObjectPtr Joint2D_get_connectedBody(ScriptingObjectPtr self)
{
    // Loaded from its file when the body is not in memory yet; a stored reference to an object of
    // another class answers null, never a wrapper that scripts would take for a Rigidbody2D.
    const int32_t instanceID = NativeOrRaise<Joint2D>(self).GetConnectedBody();
    // Zero is the ID the setter stores for no body, so it is answered without a lookup.
    Object* body = instanceID != 0 ? DereferencePPtr(instanceID) : nullptr;
    // The null test has to stay on the left of the class test, because IsDerivedFrom is called
    // through the pointer. A class derived from Rigidbody2D also passes.
    return body != nullptr && body->IsDerivedFrom(*Rigidbody2D::GetClassTypeRecord()) ? GetOrCreateManagedWrapper(body) : nullptr;
}

// Turns the wrapper into an instance ID before the joint sees it, so this call hands the joint no
// pointer that could outlive the body. The getter above does the reverse.
void Joint2D_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The joint is resolved before the value, so a failure on self is raised before the joint is
    // changed.
    Joint2D& joint = NativeOrRaise<Joint2D>(self);
    // NativeOrNull is used here, not NativeOrRaise, because null is a meaningful value: it
    // disconnects the joint.
    const Rigidbody2D* body = NativeOrNull<Rigidbody2D>(value);
    // A value without a native body is stored as 0, which the getter reads back as null.
    joint.SetConnectedBody(body != nullptr ? body->GetInstanceID() : 0);
}

// The attached body comes from the joint as a typed Rigidbody2D pointer, so unlike the connected
// body it needs neither an ID lookup nor a class check.
ScriptingObjectPtr Joint2D_get_attachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody2D* body = NativeOrRaise<Joint2D>(self).GetAttachedRigidbody();
    return body != nullptr ? GetOrCreateManagedWrapper(body) : nullptr;
}

// The first two arguments correspond to the names in Physics2DBindingFunctions.h: this line stands
// for Joint2D_get_enableCollision and Joint2D_set_enableCollision. The last two are the native
// member functions behind them.
QUELT_COMPONENT2D_BOOL_PROPERTY(Joint2D, enableCollision, GetEnableCollision, SetEnableCollision)
QUELT_COMPONENT2D_PROPERTY(Joint2D, breakForce, float, GetBreakForce, SetBreakForce)
QUELT_COMPONENT2D_PROPERTY(Joint2D, breakTorque, float, GetBreakTorque, SetBreakTorque)

void Joint2D_Internal_GetReactionForce(ScriptingObjectPtr self, float timeStep, Vector2f* value)
{
    *value = NativeOrRaise<Joint2D>(self).GetReactionForce(timeStep);
}

// The torque is a single float and returns by value, while the reaction force above is a struct
// and leaves through its out pointer.
float Joint2D_INTERNAL_CALL_GetReactionTorque(ScriptingObjectPtr self, float timeStep)
{
    return NativeOrRaise<Joint2D>(self).GetReactionTorque(timeStep);
}

// The VALUE form is used for structs, whose header declarations carry INTERNAL_ and pass a
// pointer; the plain form is used for numbers, which cross by value. Picking the wrong form would
// not match the declared name or signature, and the declared function would be left without a
// body.
QUELT_COMPONENT2D_VALUE_PROPERTY(AnchoredJoint2D, anchor, Vector2f, GetAnchor, SetAnchor)
QUELT_COMPONENT2D_VALUE_PROPERTY(AnchoredJoint2D, connectedAnchor, Vector2f, GetConnectedAnchor, SetConnectedAnchor)
QUELT_COMPONENT2D_BOOL_PROPERTY(AnchoredJoint2D, autoConfigureConnectedAnchor, GetAutoConfigureConnectedAnchor, SetAutoConfigureConnectedAnchor)

QUELT_COMPONENT2D_BOOL_PROPERTY(SpringJoint2D, autoConfigureDistance, GetAutoConfigureDistance, SetAutoConfigureDistance)
QUELT_COMPONENT2D_PROPERTY(SpringJoint2D, distance, float, GetDistance, SetDistance)
QUELT_COMPONENT2D_PROPERTY(SpringJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio)
QUELT_COMPONENT2D_PROPERTY(SpringJoint2D, frequency, float, GetFrequency, SetFrequency)

QUELT_COMPONENT2D_BOOL_PROPERTY(DistanceJoint2D, autoConfigureDistance, GetAutoConfigureDistance, SetAutoConfigureDistance)
QUELT_COMPONENT2D_PROPERTY(DistanceJoint2D, distance, float, GetDistance, SetDistance)
QUELT_COMPONENT2D_BOOL_PROPERTY(DistanceJoint2D, maxDistanceOnly, GetMaxDistanceOnly, SetMaxDistanceOnly)

QUELT_COMPONENT2D_PROPERTY(FrictionJoint2D, maxForce, float, GetMaxForce, SetMaxForce)
QUELT_COMPONENT2D_PROPERTY(FrictionJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque)

QUELT_COMPONENT2D_BOOL_PROPERTY(HingeJoint2D, useMotor, GetUseMotor, SetUseMotor)
QUELT_COMPONENT2D_BOOL_PROPERTY(HingeJoint2D, useLimits, GetUseLimits, SetUseLimits)
QUELT_COMPONENT2D_VALUE_PROPERTY(HingeJoint2D, motor, JointMotor2D, GetMotor, SetMotor)
QUELT_COMPONENT2D_VALUE_PROPERTY(HingeJoint2D, limits, JointAngleLimits2D, GetLimits, SetLimits)
QUELT_COMPONENT2D_GETTER(HingeJoint2D, limitState, int32_t, GetLimitState)
QUELT_COMPONENT2D_GETTER(HingeJoint2D, referenceAngle, float, GetReferenceAngle)
QUELT_COMPONENT2D_GETTER(HingeJoint2D, jointAngle, float, GetJointAngle)
QUELT_COMPONENT2D_GETTER(HingeJoint2D, jointSpeed, float, GetJointSpeed)

float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    // Written by hand because it takes a timeStep besides self, which the property getters in the
    // header do not have.
    return NativeOrRaise<HingeJoint2D>(self).GetMotorTorque(timeStep);
}

// In this group target has a getter form alone, so scripts can read it but not assign it; the
// other entries are pairs. The linear offset is a struct and the angular offset a float, hence the
// two different macros.
QUELT_COMPONENT2D_PROPERTY(RelativeJoint2D, maxForce, float, GetMaxForce, SetMaxForce)
QUELT_COMPONENT2D_PROPERTY(RelativeJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque)
QUELT_COMPONENT2D_PROPERTY(RelativeJoint2D, correctionScale, float, GetCorrectionScale, SetCorrectionScale)
QUELT_COMPONENT2D_BOOL_PROPERTY(RelativeJoint2D, autoConfigureOffset, GetAutoConfigureOffset, SetAutoConfigureOffset)
QUELT_COMPONENT2D_VALUE_PROPERTY(RelativeJoint2D, linearOffset, Vector2f, GetLinearOffset, SetLinearOffset)
QUELT_COMPONENT2D_PROPERTY(RelativeJoint2D, angularOffset, float, GetAngularOffset, SetAngularOffset)
QUELT_COMPONENT2D_VALUE_GETTER(RelativeJoint2D, target, Vector2f, GetTarget)

QUELT_COMPONENT2D_BOOL_PROPERTY(SliderJoint2D, autoConfigureAngle, GetAutoConfigureAngle, SetAutoConfigureAngle)
QUELT_COMPONENT2D_PROPERTY(SliderJoint2D, angle, float, GetAngle, SetAngle)
QUELT_COMPONENT2D_BOOL_PROPERTY(SliderJoint2D, useMotor, GetUseMotor, SetUseMotor)
QUELT_COMPONENT2D_BOOL_PROPERTY(SliderJoint2D, useLimits, GetUseLimits, SetUseLimits)
QUELT_COMPONENT2D_VALUE_PROPERTY(SliderJoint2D, motor, JointMotor2D, GetMotor, SetMotor)
QUELT_COMPONENT2D_VALUE_PROPERTY(SliderJoint2D, limits, JointTranslationLimits2D, GetLimits, SetLimits)
QUELT_COMPONENT2D_GETTER(SliderJoint2D, limitState, int32_t, GetLimitState)
QUELT_COMPONENT2D_GETTER(SliderJoint2D, referenceAngle, float, GetReferenceAngle)
QUELT_COMPONENT2D_GETTER(SliderJoint2D, jointTranslation, float, GetJointTranslation)
QUELT_COMPONENT2D_GETTER(SliderJoint2D, jointSpeed, float, GetJointSpeed)

float SliderJoint2D_INTERNAL_CALL_GetMotorForce(ScriptingObjectPtr self, float timeStep)
{
    // The slider reports a force where the hinge and the wheel report a torque, so the function
    // name differs as well as the class.
    return NativeOrRaise<SliderJoint2D>(self).GetMotorForce(timeStep);
}

// TargetJoint2D brings its own anchor pair instead of using the one of AnchoredJoint2D, and its
// target can be assigned, unlike that of RelativeJoint2D.
QUELT_COMPONENT2D_VALUE_PROPERTY(TargetJoint2D, anchor, Vector2f, GetAnchor, SetAnchor)
QUELT_COMPONENT2D_VALUE_PROPERTY(TargetJoint2D, target, Vector2f, GetTarget, SetTarget)
QUELT_COMPONENT2D_BOOL_PROPERTY(TargetJoint2D, autoConfigureTarget, GetAutoConfigureTarget, SetAutoConfigureTarget)
QUELT_COMPONENT2D_PROPERTY(TargetJoint2D, maxForce, float, GetMaxForce, SetMaxForce)
QUELT_COMPONENT2D_PROPERTY(TargetJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio)
QUELT_COMPONENT2D_PROPERTY(TargetJoint2D, frequency, float, GetFrequency, SetFrequency)

QUELT_COMPONENT2D_PROPERTY(FixedJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio)
QUELT_COMPONENT2D_PROPERTY(FixedJoint2D, frequency, float, GetFrequency, SetFrequency)
QUELT_COMPONENT2D_GETTER(FixedJoint2D, referenceAngle, float, GetReferenceAngle)

QUELT_COMPONENT2D_VALUE_PROPERTY(WheelJoint2D, suspension, JointSuspension2D, GetSuspension, SetSuspension)
QUELT_COMPONENT2D_BOOL_PROPERTY(WheelJoint2D, useMotor, GetUseMotor, SetUseMotor)
QUELT_COMPONENT2D_VALUE_PROPERTY(WheelJoint2D, motor, JointMotor2D, GetMotor, SetMotor)
QUELT_COMPONENT2D_GETTER(WheelJoint2D, jointTranslation, float, GetJointTranslation)
QUELT_COMPONENT2D_GETTER(WheelJoint2D, jointLinearSpeed, float, GetJointLinearSpeed)
QUELT_COMPONENT2D_GETTER(WheelJoint2D, jointSpeed, float, GetJointSpeed)
QUELT_COMPONENT2D_GETTER(WheelJoint2D, jointAngle, float, GetJointAngle)

float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep)
{
    // Has the same shape as the hinge function but must resolve self as a WheelJoint2D, since the
    // native call is made on the type named in NativeOrRaise.
    return NativeOrRaise<WheelJoint2D>(self).GetMotorTorque(timeStep);
}
