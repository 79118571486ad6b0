// The internal calls of Joint and of the spring, hinge, character and configurable joints. Each
// resolves its joint, raising NullReferenceException for a destroyed one, and reads a stored
// setting or calls one setter; the setters keep their values in range and push them to a live
// kit joint themselves. Setting records cross in their stored form, which is the scripts' layout.
#include <cstdint>
#include <type_traits>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/JointBindings.h"
#include "Runtime/Physics/Joints/CharacterJoint.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Joints/SpringJoint.h"

namespace
{
// The scripts' records: plain floats (and the motor's int) in field order.
static_assert(sizeof(JointSpring) == 12 && sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20, "the hinge's records");
// Three, two and three 4-byte fields. A getter writes the whole native record through the script's
// pointer, so a drive that grew to 16 bytes would overwrite 4 bytes beyond the script's 12-byte
// variable.
static_assert(sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8 && sizeof(JointDrive) == 12, "the soft limits and drives");
// Standard layout keeps the fields in memory in the order they are declared, and trivial copying
// means that assigning a record moves plain bytes with no constructor involved.
static_assert(std::is_standard_layout_v<JointLimits> && std::is_trivially_copyable_v<JointDrive>, "records copy as bytes");

// Used by the calls that every joint kind shares. Calls for one kind resolve to that kind with
// NativeOrRaise, because the base type lacks its members.
Joint& JointOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Joint>(self);
}

ScriptingObjectPtr Joint_get_connectedBody(ScriptingObjectPtr self)
{
    // The joint stores the body as an ID, so the wrapper is found from the ID and no Rigidbody is
    // touched here.
    return GetManagedWrapperForInstanceID(JointOrRaise(self).GetConnectedBody());
}

void Joint_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // Resolving the joint first means that a destroyed joint raises before the body argument is
    // read.
    Joint& joint = JointOrRaise(self);
    // A null body becomes ID 0, the same form a collider uses for no material.
    joint.SetConnectedBody(GetInstanceIDOfWrapper(body));
}

void Joint_INTERNAL_get_axis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = JointOrRaise(self).GetAxis();
}

void Joint_INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value)
{
    // The vector is passed on as the script wrote it, with no normalising at this level.
    JointOrRaise(self).SetAxis(*value);
}

void Joint_INTERNAL_get_anchor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = JointOrRaise(self).GetAnchor();
}

void Joint_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value)
{
    // The joint's own anchor and the connected anchor are separate settings with separate calls;
    // writing one here does not send the other.
    JointOrRaise(self).SetAnchor(*value);
}

void Joint_INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = JointOrRaise(self).GetConnectedAnchor();
}

void Joint_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value)
{
    // Calls the same kind of plain setter as the anchor does. The automatic flag is not consulted
    // here, so any interplay between the two lives in Joint.
    JointOrRaise(self).SetConnectedAnchor(*value);
}

bool Joint_get_autoConfigureConnectedAnchor(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetAutoConfigureConnectedAnchor();
}

void Joint_set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value)
{
    // Only the flag is sent. A script that turns the automatic anchor off and wants a certain
    // point must also set connectedAnchor.
    JointOrRaise(self).SetAutoConfigureConnectedAnchor(value != 0);
}

float Joint_get_breakForce(ScriptingObjectPtr self)
{
    // The float crosses unchanged, so an infinite force reaches the script as infinity.
    return JointOrRaise(self).GetBreakForce();
}

void Joint_set_breakForce(ScriptingObjectPtr self, float value)
{
    JointOrRaise(self).SetBreakForce(value);
}

float Joint_get_breakTorque(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetBreakTorque();
}

void Joint_set_breakTorque(ScriptingObjectPtr self, float value)
{
    // Force and torque thresholds are stored apart. Raising one leaves the other as it was, and a
    // script that wants both changed makes two calls.
    JointOrRaise(self).SetBreakTorque(value);
}

bool Joint_get_enableCollision(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetEnableCollision();
}

void Joint_set_enableCollision(ScriptingObjectPtr self, uint8_t value)
{
    // The script's byte is reduced to a real bool first: 0 is false and any other value is true.
    // The same holds for the remaining flag setters of all joint kinds.
    JointOrRaise(self).SetEnableCollision(value != 0);
}

bool Joint_get_enablePreprocessing(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetEnablePreprocessing();
}

void Joint_set_enablePreprocessing(ScriptingObjectPtr self, uint8_t value)
{
    JointOrRaise(self).SetEnablePreprocessing(value != 0);
}

float Joint_get_massScale(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetMassScale();
}

void Joint_set_massScale(ScriptingObjectPtr self, float value)
{
    // One scale belongs to each side of the joint. This one and connectedMassScale are sent
    // separately, and neither call derives one from the other.
    JointOrRaise(self).SetMassScale(value);
}

float Joint_get_connectedMassScale(ScriptingObjectPtr self)
{
    return JointOrRaise(self).GetConnectedMassScale();
}

void Joint_set_connectedMassScale(ScriptingObjectPtr self, float value)
{
    JointOrRaise(self).SetConnectedMassScale(value);
}

void Joint_INTERNAL_get_currentForce(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f linear, angular;
    // One native call yields both values and this getter keeps the linear one. Nothing is cached,
    // so a script that reads force and torque makes the native call twice.
    JointOrRaise(self).GetCurrentForces(linear, angular);
    *value = linear;
}

void Joint_INTERNAL_get_currentTorque(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f linear, angular;
    // The counterpart of the force getter, with the same argument order: swapping the two locals
    // would silently give scripts the force as torque.
    JointOrRaise(self).GetCurrentForces(linear, angular);
    *value = angular;
}

// ---------------------------------------------------------------------------------------------
// SpringJoint

float SpringJoint_get_spring(ScriptingObjectPtr self)
{
    // Resolved as a SpringJoint, since these settings are not part of the base Joint. Here the
    // spring is a single float, unlike the hinge's spring, which is a record of 12 bytes.
    return NativeOrRaise<SpringJoint>(self).GetSpring();
}

void SpringJoint_set_spring(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<SpringJoint>(self).SetSpring(value);
}

float SpringJoint_get_damper(ScriptingObjectPtr self)
{
    return NativeOrRaise<SpringJoint>(self).GetDamper();
}

void SpringJoint_set_damper(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<SpringJoint>(self).SetDamper(value);
}

float SpringJoint_get_minDistance(ScriptingObjectPtr self)
{
    return NativeOrRaise<SpringJoint>(self).GetMinDistance();
}

void SpringJoint_set_minDistance(ScriptingObjectPtr self, float value)
{
    // The two distances are set by separate calls, so the order matters to a script that moves the
    // whole range. Going from 2..4 to 6..8, setting the minimum first asks for 6..4 in between,
    // while setting the maximum first passes through 2..8.
    NativeOrRaise<SpringJoint>(self).SetMinDistance(value);
}

float SpringJoint_get_maxDistance(ScriptingObjectPtr self)
{
    return NativeOrRaise<SpringJoint>(self).GetMaxDistance();
}

void SpringJoint_set_maxDistance(ScriptingObjectPtr self, float value)
{
    // Only the maximum is passed; the current minimum is not compared with it at this level.
    NativeOrRaise<SpringJoint>(self).SetMaxDistance(value);
}

float SpringJoint_get_tolerance(ScriptingObjectPtr self)
{
    return NativeOrRaise<SpringJoint>(self).GetTolerance();
}

void SpringJoint_set_tolerance(ScriptingObjectPtr self, float value)
{
    // Spring, damper, distances and tolerance are each pushed by their own call, so changing
    // several of them runs several setters.
    NativeOrRaise<SpringJoint>(self).SetTolerance(value);
}

// ---------------------------------------------------------------------------------------------
// HingeJoint

void HingeJoint_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value)
{
    *value = NativeOrRaise<HingeJoint>(self).GetMotor();
}

void HingeJoint_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value)
{
    // The motor is replaced as a whole. To alter one field a script reads the record, changes its
    // copy and writes all 12 bytes back; changing the copy alone does nothing to the joint.
    NativeOrRaise<HingeJoint>(self).SetMotor(*value);
}

void HingeJoint_INTERNAL_get_limits(ScriptingObjectPtr self, JointLimits* value)
{
    *value = NativeOrRaise<HingeJoint>(self).GetLimits();
}

void HingeJoint_INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value)
{
    // All 20 bytes cross at once, so the lower and upper ends of the range reach the setter
    // together and no half-changed range is seen, unlike the spring joint's distances.
    NativeOrRaise<HingeJoint>(self).SetLimits(*value);
}

void HingeJoint_INTERNAL_get_spring(ScriptingObjectPtr self, JointSpring* value)
{
    *value = NativeOrRaise<HingeJoint>(self).GetSpring();
}

void HingeJoint_INTERNAL_set_spring(ScriptingObjectPtr self, const JointSpring* value)
{
    // The same whole-record replacement as for the motor and the limits.
    NativeOrRaise<HingeJoint>(self).SetSpring(*value);
}

bool HingeJoint_get_useMotor(ScriptingObjectPtr self)
{
    return NativeOrRaise<HingeJoint>(self).GetUseMotor();
}

void HingeJoint_set_useMotor(ScriptingObjectPtr self, uint8_t value)
{
    // Kept apart from the motor record. Sending a motor does not switch it on here, and switching
    // it off does not send a new record, so a script can toggle it without losing its settings.
    NativeOrRaise<HingeJoint>(self).SetUseMotor(value != 0);
}

bool HingeJoint_get_useLimits(ScriptingObjectPtr self)
{
    return NativeOrRaise<HingeJoint>(self).GetUseLimits();
}

void HingeJoint_set_useLimits(ScriptingObjectPtr self, uint8_t value)
{
    // The limits follow the same split between record and flag.
    NativeOrRaise<HingeJoint>(self).SetUseLimits(value != 0);
}

bool HingeJoint_get_useSpring(ScriptingObjectPtr self)
{
    return NativeOrRaise<HingeJoint>(self).GetUseSpring();
}

void HingeJoint_set_useSpring(ScriptingObjectPtr self, uint8_t value)
{
    // Independent of the motor flag at this level; neither call changes or checks the other.
    NativeOrRaise<HingeJoint>(self).SetUseSpring(value != 0);
}

float HingeJoint_get_angle(ScriptingObjectPtr self)
{
    // A measured value with no setter beside it. It is asked of the joint on every read.
    return NativeOrRaise<HingeJoint>(self).GetAngle();
}

float HingeJoint_get_velocity(ScriptingObjectPtr self)
{
    // Read-only like the angle. The speed a script wants is given through the motor record, not
    // here.
    return NativeOrRaise<HingeJoint>(self).GetVelocity();
}

// ---------------------------------------------------------------------------------------------
// CharacterJoint

void CharacterJoint_INTERNAL_get_swingAxis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetSwingAxis();
}

void CharacterJoint_INTERNAL_set_swingAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    // The second axis of a character joint. The first one is the axis of the base Joint and is set
    // through Joint_INTERNAL_set_axis.
    NativeOrRaise<CharacterJoint>(self).SetSwingAxis(*value);
}

void CharacterJoint_INTERNAL_get_twistLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetTwistLimitSpring();
}

void CharacterJoint_INTERNAL_set_twistLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // One spring record serves the twist, while the twist limits are two records with calls of
    // their own. The 8 bytes here carry no limit.
    NativeOrRaise<CharacterJoint>(self).SetTwistLimitSpring(*value);
}

void CharacterJoint_INTERNAL_get_swingLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetSwingLimitSpring();
}

void CharacterJoint_INTERNAL_set_swingLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // Arranged like the twist: a single spring record for swing next to separate records for
    // swing1 and swing2.
    NativeOrRaise<CharacterJoint>(self).SetSwingLimitSpring(*value);
}

void CharacterJoint_INTERNAL_get_lowTwistLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetLowTwistLimit();
}

void CharacterJoint_INTERNAL_set_lowTwistLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Low and high ends are separate records here, unlike the hinge's single limits record. A
    // script that shifts both makes two calls, and the joint is set with one old and one new end
    // between them.
    NativeOrRaise<CharacterJoint>(self).SetLowTwistLimit(*value);
}

void CharacterJoint_INTERNAL_get_highTwistLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetHighTwistLimit();
}

void CharacterJoint_INTERNAL_set_highTwistLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Passes the high end alone; the low end is not read or compared here.
    NativeOrRaise<CharacterJoint>(self).SetHighTwistLimit(*value);
}

void CharacterJoint_INTERNAL_get_swing1Limit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetSwing1Limit();
}

void CharacterJoint_INTERNAL_set_swing1Limit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Each swing limit is one record, with no low and high pair as for the twist.
    NativeOrRaise<CharacterJoint>(self).SetSwing1Limit(*value);
}

void CharacterJoint_INTERNAL_get_swing2Limit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<CharacterJoint>(self).GetSwing2Limit();
}

void CharacterJoint_INTERNAL_set_swing2Limit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Independent of swing1, so a script that wants a symmetric cone sends the same record to
    // both.
    NativeOrRaise<CharacterJoint>(self).SetSwing2Limit(*value);
}

bool CharacterJoint_get_enableProjection(ScriptingObjectPtr self)
{
    return NativeOrRaise<CharacterJoint>(self).GetEnableProjection();
}

void CharacterJoint_set_enableProjection(ScriptingObjectPtr self, uint8_t value)
{
    // Distance and angle below are sent separately from this flag, so they can be set before
    // projection is turned on.
    NativeOrRaise<CharacterJoint>(self).SetEnableProjection(value != 0);
}

float CharacterJoint_get_projectionDistance(ScriptingObjectPtr self)
{
    return NativeOrRaise<CharacterJoint>(self).GetProjectionDistance();
}

void CharacterJoint_set_projectionDistance(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<CharacterJoint>(self).SetProjectionDistance(value);
}

float CharacterJoint_get_projectionAngle(ScriptingObjectPtr self)
{
    return NativeOrRaise<CharacterJoint>(self).GetProjectionAngle();
}

void CharacterJoint_set_projectionAngle(ScriptingObjectPtr self, float value)
{
    // Passed in the unit the script uses; no conversion happens between this call and the joint's
    // setter.
    NativeOrRaise<CharacterJoint>(self).SetProjectionAngle(value);
}

// ---------------------------------------------------------------------------------------------
// ConfigurableJoint

void ConfigurableJoint_INTERNAL_get_secondaryAxis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetSecondaryAxis();
}

void ConfigurableJoint_INTERNAL_set_secondaryAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    // Sent apart from the base Joint's axis. A script that turns the whole joint frame sets both,
    // in two calls.
    NativeOrRaise<ConfigurableJoint>(self).SetSecondaryAxis(*value);
}

int32_t ConfigurableJoint_get_xMotion(ScriptingObjectPtr self)
{
    // The motions share one indexed accessor: 0, 1 and 2 are linear x, y and z, and 3, 4 and 5 are
    // angular x, y and z. Getter and setter of an axis must use the same index.
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(0);
}

void ConfigurableJoint_set_xMotion(ScriptingObjectPtr self, int32_t value)
{
    // The mode is a bare integer. A number that stands for no mode is passed on too, so it is up
    // to SetMotion to handle it.
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(0, value);
}

int32_t ConfigurableJoint_get_yMotion(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(1);
}

void ConfigurableJoint_set_yMotion(ScriptingObjectPtr self, int32_t value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(1, value);
}

int32_t ConfigurableJoint_get_zMotion(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(2);
}

void ConfigurableJoint_set_zMotion(ScriptingObjectPtr self, int32_t value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(2, value);
}

int32_t ConfigurableJoint_get_angularXMotion(ScriptingObjectPtr self)
{
    // Angular axes follow the linear ones, so the index is 3 plus the axis: x gives 3, y gives 4
    // and z gives 5.
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(3);
}

void ConfigurableJoint_set_angularXMotion(ScriptingObjectPtr self, int32_t value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(3, value);
}

int32_t ConfigurableJoint_get_angularYMotion(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(4);
}

void ConfigurableJoint_set_angularYMotion(ScriptingObjectPtr self, int32_t value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(4, value);
}

int32_t ConfigurableJoint_get_angularZMotion(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetMotion(5);
}

void ConfigurableJoint_set_angularZMotion(ScriptingObjectPtr self, int32_t value)
{
    // 5 is the highest index used for a motion.
    NativeOrRaise<ConfigurableJoint>(self).SetMotion(5, value);
}

void ConfigurableJoint_INTERNAL_get_linearLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetLinearLimitSpring();
}

void ConfigurableJoint_INTERNAL_set_linearLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // The linear limit and its spring are one record each for the joint as a whole, though linear
    // motion is chosen for x, y and z separately.
    NativeOrRaise<ConfigurableJoint>(self).SetLinearLimitSpring(*value);
}

void ConfigurableJoint_INTERNAL_get_angularXLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetAngularXLimitSpring();
}

void ConfigurableJoint_INTERNAL_set_angularXLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // The angular springs are split in two: x has its own, y and z share the next one.
    NativeOrRaise<ConfigurableJoint>(self).SetAngularXLimitSpring(*value);
}

void ConfigurableJoint_INTERNAL_get_angularYZLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetAngularYZLimitSpring();
}

void ConfigurableJoint_INTERNAL_set_angularYZLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    // Changes the spring of both y and z; there is no call that sets only one of them, even though
    // their limits are separate.
    NativeOrRaise<ConfigurableJoint>(self).SetAngularYZLimitSpring(*value);
}

void ConfigurableJoint_INTERNAL_get_linearLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetLinearLimit();
}

void ConfigurableJoint_INTERNAL_set_linearLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Replaces the limit only. Its spring stays as last sent through linearLimitSpring.
    NativeOrRaise<ConfigurableJoint>(self).SetLinearLimit(*value);
}

void ConfigurableJoint_INTERNAL_get_lowAngularXLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetLowAngularXLimit();
}

void ConfigurableJoint_INTERNAL_set_lowAngularXLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Only angular x has a low and a high record. Y and z take a single limit each.
    NativeOrRaise<ConfigurableJoint>(self).SetLowAngularXLimit(*value);
}

void ConfigurableJoint_INTERNAL_get_highAngularXLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetHighAngularXLimit();
}

void ConfigurableJoint_INTERNAL_set_highAngularXLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // As with the character joint's twist, moving both ends takes two calls.
    NativeOrRaise<ConfigurableJoint>(self).SetHighAngularXLimit(*value);
}

void ConfigurableJoint_INTERNAL_get_angularYLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetAngularYLimit();
}

void ConfigurableJoint_INTERNAL_set_angularYLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    // Despite the shared spring, this record applies to y alone and z keeps its own.
    NativeOrRaise<ConfigurableJoint>(self).SetAngularYLimit(*value);
}

void ConfigurableJoint_INTERNAL_get_angularZLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetAngularZLimit();
}

void ConfigurableJoint_INTERNAL_set_angularZLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetAngularZLimit(*value);
}

void ConfigurableJoint_INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetTargetPosition();
}

void ConfigurableJoint_INTERNAL_set_targetPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    // Only the target is sent. How hard the joint pulls towards it is set through the drive
    // records further down.
    NativeOrRaise<ConfigurableJoint>(self).SetTargetPosition(*value);
}

void ConfigurableJoint_INTERNAL_get_targetVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetTargetVelocity();
}

void ConfigurableJoint_INTERNAL_set_targetVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetTargetVelocity(*value);
}

void ConfigurableJoint_INTERNAL_get_targetAngularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetTargetAngularVelocity();
}

void ConfigurableJoint_INTERNAL_set_targetAngularVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    // Angular and linear target velocities are separate vectors; setting one leaves the other
    // alone.
    NativeOrRaise<ConfigurableJoint>(self).SetTargetAngularVelocity(*value);
}

void ConfigurableJoint_INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetTargetRotation();
}

void ConfigurableJoint_INTERNAL_set_targetRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    // The quaternion is passed on exactly as the script gave it, without being normalised here.
    NativeOrRaise<ConfigurableJoint>(self).SetTargetRotation(*value);
}

void ConfigurableJoint_INTERNAL_get_xDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(0);
}

void ConfigurableJoint_INTERNAL_set_xDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    // Drives are indexed too, but not like the motions. 0, 1 and 2 are again x, y and z, then 3 is
    // angular x, 4 is angular y and z together, and 5 is the slerp drive. Index 4 thus means y
    // alone for SetMotion and y with z for SetDrive.
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(0, *value);
}

void ConfigurableJoint_INTERNAL_get_yDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(1);
}

void ConfigurableJoint_INTERNAL_set_yDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(1, *value);
}

void ConfigurableJoint_INTERNAL_get_zDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(2);
}

void ConfigurableJoint_INTERNAL_set_zDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(2, *value);
}

void ConfigurableJoint_INTERNAL_get_angularXDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(3);
}

void ConfigurableJoint_INTERNAL_set_angularXDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    // The last index that means the same thing for drives and motions.
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(3, *value);
}

void ConfigurableJoint_INTERNAL_get_angularYZDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(4);
}

void ConfigurableJoint_INTERNAL_set_angularYZDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    // One record for two axes, so a script cannot drive angular y and z with different values
    // through it.
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(4, *value);
}

void ConfigurableJoint_INTERNAL_get_slerpDrive(ScriptingObjectPtr self, JointDrive* value)
{
    *value = NativeOrRaise<ConfigurableJoint>(self).GetDrive(5);
}

void ConfigurableJoint_INTERNAL_set_slerpDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    // 5 is the slerp drive here, whereas SetMotion(5, ...) addresses angular z.
    NativeOrRaise<ConfigurableJoint>(self).SetDrive(5, *value);
}

int32_t ConfigurableJoint_get_rotationDriveMode(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetRotationDriveMode();
}

void ConfigurableJoint_set_rotationDriveMode(ScriptingObjectPtr self, int32_t value)
{
    // Sends just the mode, as an unchecked integer. The drive records at 3, 4 and 5 are left to
    // their own setters.
    NativeOrRaise<ConfigurableJoint>(self).SetRotationDriveMode(value);
}

int32_t ConfigurableJoint_get_projectionMode(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetProjectionMode();
}

void ConfigurableJoint_set_projectionMode(ScriptingObjectPtr self, int32_t value)
{
    // An integer mode where the character joint has a plain on/off flag, so the value is passed
    // whole and not reduced to 0 or 1.
    NativeOrRaise<ConfigurableJoint>(self).SetProjectionMode(value);
}

float ConfigurableJoint_get_projectionDistance(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetProjectionDistance();
}

void ConfigurableJoint_set_projectionDistance(ScriptingObjectPtr self, float value)
{
    // Same name as the character joint's setting, but a setting of its own: the joint is resolved
    // as a ConfigurableJoint and keeps its own value.
    NativeOrRaise<ConfigurableJoint>(self).SetProjectionDistance(value);
}

float ConfigurableJoint_get_projectionAngle(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetProjectionAngle();
}

void ConfigurableJoint_set_projectionAngle(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<ConfigurableJoint>(self).SetProjectionAngle(value);
}

bool ConfigurableJoint_get_configuredInWorldSpace(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetConfiguredInWorldSpace();
}

void ConfigurableJoint_set_configuredInWorldSpace(ScriptingObjectPtr self, uint8_t value)
{
    // Changes the flag only. Axes and anchors already given are not converted here to the other
    // space.
    NativeOrRaise<ConfigurableJoint>(self).SetConfiguredInWorldSpace(value != 0);
}

bool ConfigurableJoint_get_swapBodies(ScriptingObjectPtr self)
{
    return NativeOrRaise<ConfigurableJoint>(self).GetSwapBodies();
}

void ConfigurableJoint_set_swapBodies(ScriptingObjectPtr self, uint8_t value)
{
    // Affects only the flag; connectedBody is not exchanged by this call. As in the collider
    // calls, internal linkage means the generated header must follow these definitions.
    NativeOrRaise<ConfigurableJoint>(self).SetSwapBodies(value != 0);
}
} // namespace

#include "JointBindings.gen.h"
