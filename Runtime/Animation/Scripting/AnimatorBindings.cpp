// The internal calls of the Animator. Names are hashed in a frame of their own before the
// Animator is looked up, so a raise for a missing Animator leaves no converted text behind; the
// refusals of parameter operations are silent, so the name is never needed again.
#include "Runtime/Animation/Scripting/AnimatorBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/Scripting/AnimatorClipInfoArray.h"
#include "Runtime/Animation/Scripting/AnimatorParameterArray.h"
#include "Runtime/Animation/Scripting/AnimatorStatisticsText.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Turns the managed receiver into its native Animator, or raises into the script. A raise does not
// come back here, so the callers use the reference unchecked. Memory owned by a local of the
// caller should not be live at this point, which is why temporary arrays are made after this call.
Animator& AnimatorOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Animator>(self);
}

// Only exactly 1 counts: a status ORed over several controller playables (5: one had it, one did
// not) is a failure, and the read answers its neutral value.
bool ReadSucceeded(int32_t status)
{
    // An equality and not a bit test: with the status 5 of the example, 5 & 1 would pass, while 5
    // == 1 does not.
    return status == kAnimatorParameterSuccess;
}

// Gives the id under which the Animator knows a parameter. The converted text lives only in this
// frame, so callers are left holding a plain integer when they go on to look up the receiver. A
// null name is not converted and gives id 0.
int32_t HashOf(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    const core::string text = ScriptingStringToUTF8(name);
    return Animator::StringToHash(text.c_str(), text.size());
}

bool Animator_get_applyRootMotion(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetApplyRootMotion();
}

// The flag comes in as a byte, and the comparison makes a real bool of it: 0 is false, 1 is true,
// and so is any other non-zero byte such as 2. The other setters that take a uint8_t do the same.
void Animator_set_applyRootMotion(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorOrRaise(self).SetApplyRootMotion(value != 0);
}

bool Animator_get_linearVelocityBlending(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetLinearVelocityBlending();
}

void Animator_set_linearVelocityBlending(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorOrRaise(self).SetLinearVelocityBlending(value != 0);
}

int32_t Animator_get_updateMode(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetUpdateMode();
}

// The mode travels as a plain integer in both directions. No range is checked here, so a number
// outside the managed enum reaches the Animator as it was given. The culling mode is handled the
// same way.
void Animator_set_updateMode(ScriptingObjectPtr self, int32_t value)
{
    AnimatorOrRaise(self).SetUpdateMode(value);
}

int32_t Animator_get_cullingMode(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetCullingMode();
}

void Animator_set_cullingMode(ScriptingObjectPtr self, int32_t value)
{
    AnimatorOrRaise(self).SetCullingMode(value);
}

bool Animator_get_hasTransformHierarchy(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetHasTransformHierarchy();
}

float Animator_get_speed(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetSpeed();
}

void Animator_set_speed(ScriptingObjectPtr self, float value)
{
    AnimatorOrRaise(self).SetSpeed(value);
}

bool Animator_get_isInitialized(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsInitialized();
}

bool Animator_get_isHuman(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsHuman();
}

bool Animator_get_isOptimizable(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsOptimizable();
}

bool Animator_get_hasRootMotion(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).HasRootMotion();
}

float Animator_get_humanScale(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetHumanScale();
}

bool Animator_get_logWarnings(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetLogWarnings();
}

void Animator_set_logWarnings(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorOrRaise(self).SetLogWarnings(value != 0);
}

bool Animator_get_fireEvents(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetFireEvents();
}

void Animator_set_fireEvents(ScriptingObjectPtr self, uint8_t value)
{
    AnimatorOrRaise(self).SetFireEvents(value != 0);
}

// Nothing here controls a transform; the answer needs neither the Animator nor its argument.
bool Animator_IsControlled(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    return false;
}

ScriptingObjectPtr Animator_get_avatar(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AnimatorOrRaise(self).GetAvatar());
}

// Only the receiver must exist. A null avatar is a legal argument and is handed on as a null
// pointer instead of raising.
void Animator_set_avatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    AnimatorOrRaise(self).SetAvatar(NativeOrNull<Avatar>(avatar));
}

// The pattern of the calls that take a parameter name: hash first, then look up the receiver, then
// do what the ID form does. A null name goes on as id 0, so it is up to the Animator to find or
// refuse that id.
void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).SetFloat(id, value);
}

// The ID form leaves out the string conversion. The id is expected to come from StringToHash,
// which uses the same hash as the String form, so both forms reach the same parameter.
void Animator_SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
{
    AnimatorOrRaise(self).SetFloat(id, value);
}

// Damping needs both times from the script: dampTime and deltaTime are passed through in the order
// given, and no frame time is read here.
void Animator_SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).SetFloatDamp(id, value, dampTime, deltaTime);
}

void Animator_SetFloatIDDamp(ScriptingObjectPtr self, int32_t id, float value, float dampTime, float deltaTime)
{
    AnimatorOrRaise(self).SetFloatDamp(id, value, dampTime, deltaTime);
}

float Animator_GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    // The Animator writes the value through a reference and reports separately whether the read
    // worked. The value counts only with a status of success: if it were 3.5 with status 5, the
    // script would still get 0.0.
    float value{};
    return ReadSucceeded(AnimatorOrRaise(self).GetFloat(id, value)) ? value : 0.0f;
}

float Animator_GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    float value{};
    return ReadSucceeded(AnimatorOrRaise(self).GetFloat(id, value)) ? value : 0.0f;
}

void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, uint8_t value)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).SetBool(id, value != 0);
}

void Animator_SetBoolID(ScriptingObjectPtr self, int32_t id, uint8_t value)
{
    AnimatorOrRaise(self).SetBool(id, value != 0);
}

bool Animator_GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    bool value{};
    // A failed read and a parameter that is really false look the same to the script, since both
    // answer false. The float and integer reads share this with 0.
    return ReadSucceeded(AnimatorOrRaise(self).GetBool(id, value)) ? value : false;
}

bool Animator_GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    bool value{};
    return ReadSucceeded(AnimatorOrRaise(self).GetBool(id, value)) ? value : false;
}

void Animator_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).SetInteger(id, value);
}

void Animator_SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value)
{
    AnimatorOrRaise(self).SetInteger(id, value);
}

int32_t Animator_GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    int32_t value{};
    // The neutral value is spelled out instead of returning value as it stands, because on a
    // failed status value may hold what one of several controller playables wrote.
    return ReadSucceeded(AnimatorOrRaise(self).GetInteger(id, value)) ? value : 0;
}

int32_t Animator_GetIntegerID(ScriptingObjectPtr self, int32_t id)
{
    int32_t value{};
    return ReadSucceeded(AnimatorOrRaise(self).GetInteger(id, value)) ? value : 0;
}

void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).SetTrigger(id);
}

void Animator_SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    AnimatorOrRaise(self).SetTrigger(id);
}

void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    AnimatorOrRaise(self).ResetTrigger(id);
}

void Animator_ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    AnimatorOrRaise(self).ResetTrigger(id);
}

bool Animator_IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOf(name);
    // Needed only because the call wants somewhere to write. The answer is taken from the status,
    // compared for equality with the one code that means controlled by a curve, so a status mixed
    // with other bits answers false.
    bool controlled = false;
    return AnimatorOrRaise(self).IsParameterControlledByCurve(id, controlled) == kAnimatorParameterControlledByCurve;
}

bool Animator_IsParameterControlledByCurveID(ScriptingObjectPtr self, int32_t id)
{
    bool controlled = false;
    return AnimatorOrRaise(self).IsParameterControlledByCurve(id, controlled) == kAnimatorParameterControlledByCurve;
}

int32_t Animator_get_layerCount(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetLayerCount();
}

ScriptingStringPtr Animator_GetLayerName(ScriptingObjectPtr self, int32_t layer)
{
    // The name is kept in a local string so that its characters and its size come from the same
    // object. The managed string is then built from the length and not by searching for a
    // terminator.
    const core::string name = AnimatorOrRaise(self).GetLayerName(layer);
    return ScriptingStringFromUTF8Length(name.c_str(), static_cast<uint32_t>(name.size()));
}

int32_t Animator_GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Here the receiver comes first because the text is converted in this frame: if the look-up
    // raises, no string has been made yet. The name is matched as text and not through HashOf.
    Animator& animator = AnimatorOrRaise(self);
    return animator.GetLayerIndex(ScriptingStringToUTF8(name));
}

float Animator_GetLayerWeight(ScriptingObjectPtr self, int32_t layer)
{
    return AnimatorOrRaise(self).GetLayerWeight(layer);
}

void Animator_SetLayerWeight(ScriptingObjectPtr self, int32_t layer, float weight)
{
    AnimatorOrRaise(self).SetLayerWeight(layer, weight);
}

// The records are returned by value (the managed side's hidden result pointer).
AnimatorStateInfoRecord Animator_GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    // The second argument picks the state: 0 is the current one, and 1, used by the next function,
    // is the one being moved to.
    return AnimatorOrRaise(self).GetAnimatorStateInfo(layer, 0);
}

AnimatorStateInfoRecord Animator_GetNextAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer)
{
    return AnimatorOrRaise(self).GetAnimatorStateInfo(layer, 1);
}

bool Animator_IsInTransition(ScriptingObjectPtr self, int32_t layer)
{
    return AnimatorOrRaise(self).IsInTransition(layer);
}

bool Animator_HasState(ScriptingObjectPtr self, int32_t layer, int32_t stateHash)
{
    return AnimatorOrRaise(self).HasState(layer, stateHash);
}

// No array is made of a class the assemblies lack (the lookup reports it once).
ScriptingArrayPtr Animator_get_parameters(ScriptingObjectPtr self)
{
    // The class is looked up before the receiver and before any temporary memory is taken. The
    // array is then filled only after the receiver check, so a raise leaves no allocation behind.
    const ScriptingClassPtr klass = FindAnimatorParameterClass();
    const Animator& animator = AnimatorOrRaise(self);
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    animator.GetParameters(parameters);
    return NewAnimatorParameterArray(klass, parameters);
}

int32_t Animator_get_parameterCount(ScriptingObjectPtr self)
{
    const Animator& animator = AnimatorOrRaise(self);
    // The count is found by collecting the whole list and taking its size, so it agrees with the
    // list that the parameters array is built from. Each call pays for that copy, which matters to
    // a script that uses the count as a loop bound.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    animator.GetParameters(parameters);
    return static_cast<int32_t>(parameters.size());
}

// Needs no Animator, so scripts may hash names ahead of time. Going through HashOf keeps these ids
// equal to the ones the String forms compute, with null giving 0 here too.
int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    return HashOf(name);
}
bool Animator_get_isRootPositionOrRotationControlledByCurves(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsRootPositionOrRotationControlledByCurves();
}

// Vectors and quaternions go back through a pointer from the managed side. If the receiver look-up
// raises, nothing has been written to it.
void Animator_INTERNAL_get_deltaPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetDeltaPosition();
}

void Animator_INTERNAL_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorOrRaise(self).GetDeltaRotation();
}

void Animator_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetVelocity();
}

void Animator_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetAngularVelocity();
}

void Animator_INTERNAL_get_rootPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetRootPosition();
}

void Animator_INTERNAL_set_rootPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).SetRootPosition(*value);
}

// The rotation is normalised on the way out: a held (0, 0, 0, 2) is read by the script as (0, 0,
// 0, 1). The delta and target rotations are handed out just as the Animator gives them.
void Animator_INTERNAL_get_rootRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = NormalizeSafe(AnimatorOrRaise(self).GetRootRotation());
}

// Passed on as given, without normalising. A script that sets a rotation that is not of unit
// length may therefore read back different components.
void Animator_INTERNAL_set_rootRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorOrRaise(self).SetRootRotation(*value);
}

void Animator_INTERNAL_CALL_GetBodyPositionInternal(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetBodyPosition();
}

void Animator_INTERNAL_CALL_SetBodyPositionInternal(ScriptingObjectPtr self, const Vector3f* value)
{
    AnimatorOrRaise(self).SetBodyPosition(*value);
}

// The all-zero rotation of an unbound body stays as it is: there is nothing to normalise.
void Animator_INTERNAL_CALL_GetBodyRotationInternal(ScriptingObjectPtr self, Quaternionf* value)
{
    const Quaternionf rotation = AnimatorOrRaise(self).GetBodyRotation();
    // The comparison is exact, so only a rotation with all four components zero skips the
    // normalising. One non-zero component is enough to take the other path: (0, 0, 0, 2) becomes
    // (0, 0, 0, 1). The root rotation has no such exception.
    const bool zero = rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 0.0f;
    *value = zero ? rotation : NormalizeSafe(rotation);
}

void Animator_INTERNAL_CALL_SetBodyRotationInternal(ScriptingObjectPtr self, const Quaternionf* value)
{
    AnimatorOrRaise(self).SetBodyRotation(*value);
}

bool Animator_get_stabilizeFeet(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetStabilizeFeet();
}

// This flag is taken as a bool and not as a byte, so the managed side has to pass 0 or 1. The
// setters above that take a uint8_t accept any non-zero value.
void Animator_set_stabilizeFeet(ScriptingObjectPtr self, bool value)
{
    AnimatorOrRaise(self).SetStabilizeFeet(value);
}

float Animator_get_feetPivotActive(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetFeetPivotActive();
}

void Animator_set_feetPivotActive(ScriptingObjectPtr self, float value)
{
    AnimatorOrRaise(self).SetFeetPivotActive(value);
}

bool Animator_get_layersAffectMassCenter(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetLayersAffectMassCenter();
}

void Animator_set_layersAffectMassCenter(ScriptingObjectPtr self, bool value)
{
    AnimatorOrRaise(self).SetLayersAffectMassCenter(value);
}

float Animator_get_gravityWeight(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetGravityWeight();
}

float Animator_get_pivotWeight(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetPivotWeight();
}

void Animator_INTERNAL_get_pivotPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetPivotPosition();
}

float Animator_get_leftFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetLeftFeetBottomHeight();
}

float Animator_get_rightFeetBottomHeight(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetRightFeetBottomHeight();
}

bool Animator_CheckIfInIKPassInternal(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsInIKPass();
}

bool Animator_get_isMatchingTarget(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).IsMatchingTarget();
}

// Chooses the body part and the time that the target position and rotation refer to. Those two
// getters take no arguments and answer from what the Animator holds, so a script has to call this
// before it reads them.
void Animator_SetTarget(ScriptingObjectPtr self, int32_t bodyPart, float normalizedTime)
{
    AnimatorOrRaise(self).SetTarget(bodyPart, normalizedTime);
}

void Animator_INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetTargetPosition();
}

void Animator_INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = AnimatorOrRaise(self).GetTargetRotation();
}

bool Animator_get_allowConstantClipSamplingOptimization(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetAllowConstantClipSamplingOptimization();
}

void Animator_set_allowConstantClipSamplingOptimization(ScriptingObjectPtr self, bool value)
{
    Animator& animator = AnimatorOrRaise(self);
    // An unchanged value stops here, so whatever work the Animator's setter does is not repeated
    // when a script assigns the same flag every frame.
    if (animator.GetAllowConstantClipSamplingOptimization() != value)
        animator.SetAllowConstantClipSamplingOptimization(value);
}

AnimatorTransitionInfoRecord Animator_GetAnimatorTransitionInfo(ScriptingObjectPtr self, int32_t layer)
{
    return AnimatorOrRaise(self).GetAnimatorTransitionInfo(layer);
}

int32_t Animator_GetCurrentAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    // The flag picks the side of a transition: true counts the clips of the current state, false
    // those of the next one. The clip info calls below use it in the same sense.
    return AnimatorOrRaise(self).GetAnimatorClipCount(layer, true);
}

int32_t Animator_GetNextAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer)
{
    return AnimatorOrRaise(self).GetAnimatorClipCount(layer, false);
}

// Shared by the current and the next form. It takes a reference and not the managed object, so the
// receiver check is over before the temporary list is made. The list is freed on return, once the
// managed array has been built from it.
ScriptingArrayPtr NewClipInfoArray(const Animator& animator, int32_t layer, bool current)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    return NewAnimatorClipInfoArray(clips.data(), static_cast<int32_t>(clips.size()));
}

ScriptingArrayPtr Animator_GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return NewClipInfoArray(AnimatorOrRaise(self), layer, true);
}

ScriptingArrayPtr Animator_GetNextAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer)
{
    return NewClipInfoArray(AnimatorOrRaise(self), layer, false);
}

ScriptingStringPtr Animator_ResolveHash(ScriptingObjectPtr self, int32_t hash)
{
    const core::string name = AnimatorOrRaise(self).ResolveHash(hash);
    return ScriptingStringFromUTF8Length(name.c_str(), static_cast<uint32_t>(name.size()));
}

bool Animator_get_hasBoundPlayables(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).HasBoundPlayables();
}
// The goal is passed on as the script's integer with no range check here. This holds for all the
// goal and hint calls that follow, and their weights are not clamped here either.
void Animator_INTERNAL_CALL_GetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetGoalPosition(goal);
}

void Animator_INTERNAL_CALL_SetIKPositionInternal(ScriptingObjectPtr self, int32_t goal, const Vector3f* position)
{
    AnimatorOrRaise(self).SetGoalPosition(goal, *position);
}

void Animator_INTERNAL_CALL_GetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, Quaternionf* value)
{
    *value = AnimatorOrRaise(self).GetGoalRotation(goal);
}

void Animator_INTERNAL_CALL_SetIKRotationInternal(ScriptingObjectPtr self, int32_t goal, const Quaternionf* rotation)
{
    AnimatorOrRaise(self).SetGoalRotation(goal, *rotation);
}

float Animator_GetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return AnimatorOrRaise(self).GetGoalWeightPosition(goal);
}

void Animator_SetIKPositionWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    AnimatorOrRaise(self).SetGoalWeightPosition(goal, weight);
}

float Animator_GetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal)
{
    return AnimatorOrRaise(self).GetGoalWeightRotation(goal);
}

void Animator_SetIKRotationWeightInternal(ScriptingObjectPtr self, int32_t goal, float weight)
{
    AnimatorOrRaise(self).SetGoalWeightRotation(goal, weight);
}

void Animator_INTERNAL_CALL_GetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, Vector3f* value)
{
    *value = AnimatorOrRaise(self).GetHintPosition(hint);
}

void Animator_INTERNAL_CALL_SetIKHintPositionInternal(ScriptingObjectPtr self, int32_t hint, const Vector3f* position)
{
    AnimatorOrRaise(self).SetHintPosition(hint, *position);
}

float Animator_GetHintWeightPositionInternal(ScriptingObjectPtr self, int32_t hint)
{
    return AnimatorOrRaise(self).GetHintWeightPosition(hint);
}

void Animator_SetIKHintPositionWeightInternal(ScriptingObjectPtr self, int32_t hint, float weight)
{
    AnimatorOrRaise(self).SetHintWeightPosition(hint, weight);
}

void Animator_INTERNAL_CALL_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* position)
{
    AnimatorOrRaise(self).SetLookAtPosition(*position);
}

// Each component is written through a fresh look-up: a script's OnAnimatorIK may destroy the
// Animator between the writes of a larger pass.
void Animator_SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight,
    float eyesWeight, float clampWeight)
{
    // The overall weight scales the body, head and eyes parts before they are stored, under the
    // indices 0, 1 and 2. With weight 0.5, body 0.4, head 1 and eyes 0, the stored parts are 0.2,
    // 0.5 and 0.
    AnimatorOrRaise(self).SetLookAtWeightComponent(0, weight * bodyWeight);
    AnimatorOrRaise(self).SetLookAtWeightComponent(1, weight * headWeight);
    AnimatorOrRaise(self).SetLookAtWeightComponent(2, weight * eyesWeight);
    // The clamp goes in unscaled: with weight 0.5 and clamp 0.5, index 3 holds 0.5 and not 0.25.
    // Scaling it would make the limit change whenever a script fades the look-at in or out.
    AnimatorOrRaise(self).SetLookAtWeightComponent(3, clampWeight);
}

// A bone id outside the scripts' numbering names no bone: nothing is set.
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(ScriptingObjectPtr self, int32_t humanId, const Quaternionf* rotation)
{
    Animator& animator = AnimatorOrRaise(self);
    // Scripts number the bones differently from the Animator, so the id has to be translated
    // before use; a negative result means there is no such bone. The receiver has been checked by
    // then, so a missing Animator raises even for a bad id.
    const int32_t bone = HumanBoneIndexFromId(humanId);
    if (bone >= 0)
        animator.SetBoneLocalRotation(bone, *rotation);
}

ScriptingObjectPtr Animator_GetBoneTransformInternal(ScriptingObjectPtr self, int32_t humanId)
{
    Animator& animator = AnimatorOrRaise(self);
    const int32_t bone = HumanBoneIndexFromId(humanId);
    // An unknown id answers null and does not raise. The Animator is asked only with a translated
    // index that is not negative.
    return bone >= 0 ? GetOrCreateManagedWrapper(animator.GetBoneTransform(bone)) : nullptr;
}

bool Animator_IsBoneTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    Animator& animator = AnimatorOrRaise(self);
    // A null transform is passed on as null and does not raise; only the receiver has to exist.
    return animator.IsBoneTransform(NativeOrNull<Transform>(transform));
}

// Position weights (x, y, z) and the rotation weight, as the managed mask lays them out.
struct MatchTargetWeights
{
    // The struct is read straight from managed memory through a pointer, so the order and types of
    // its fields are part of the interface: three floats, then the rotation weight at byte 12, 16
    // bytes in all.
    Vector3f position;
    float rotation;
};

// The position, rotation and weights are read through their pointers without a test, so the
// managed side must pass all three. The mask is split here into the separate weights that the
// Animator takes.
void Animator_INTERNAL_CALL_MatchTarget(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation,
    int32_t bodyPart, const MatchTargetWeights* weights, float startTime, float targetTime)
{
    AnimatorOrRaise(self).MatchTarget(*position, *rotation, bodyPart, weights->position, weights->rotation, startTime, targetTime);
}

void Animator_InterruptMatchTarget(ScriptingObjectPtr self, bool completeMatch)
{
    AnimatorOrRaise(self).InterruptMatchTarget(completeMatch);
}
// The managed side always passes a list.
void Animator_GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, bool current, ScriptingObjectPtr list)
{
    // The same query as NewClipInfoArray, but the result goes into the caller's list, so a script
    // can use one list again and again. The list is not touched until the receiver has been
    // checked.
    const Animator& animator = AnimatorOrRaise(self);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    FillAnimatorClipInfoList(list, clips.data(), static_cast<int32_t>(clips.size()));
}

// Scripts pass (hash, layer, time) and (hash, duration, layer, time); the Animator takes (layer,
// hash, time, duration): Play and PlayInFixedTime have no transition.
void Animator_Play(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    // Play(hash, 1, 0.25) becomes GotoState(1, hash, 0.25, 0, false). The hash and the layer are
    // both integers, so the compiler would not notice if they were swapped.
    AnimatorOrRaise(self).GotoState(layer, stateHash, normalizedTime, 0.0f, false);
}

void Animator_PlayInFixedTime(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float fixedTime)
{
    AnimatorOrRaise(self).GotoState(layer, stateHash, fixedTime, 0.0f, true);
}

// The two floats change places as well: CrossFade(hash, 0.3, 1, 0.0) becomes GotoState(1, hash,
// 0.0, 0.3, false), with the start time before the duration.
void Animator_CrossFade(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float normalizedTime)
{
    AnimatorOrRaise(self).GotoState(layer, stateHash, normalizedTime, duration, false);
}

void Animator_CrossFadeInFixedTime(ScriptingObjectPtr self, int32_t stateHash, float duration, int32_t layer, float fixedTime)
{
    // The last argument is the only thing that tells the fixed-time form from the normalised one.
    // A single flag is sent along with both the time and the duration.
    AnimatorOrRaise(self).GotoState(layer, stateHash, fixedTime, duration, true);
}
void Animator_Update(ScriptingObjectPtr self, float deltaTime)
{
    AnimatorOrRaise(self).UpdateManually(deltaTime);
}

void Animator_Rebind(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).Rebind(true);
}

void Animator_ApplyBuiltinRootMotion(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).ApplyBuiltinRootMotion();
}

void Animator_ClearInternalControllerPlayable(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).ClearInternalControllerPlayable();
}

void Animator_StartPlayback(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).StartPlayback();
}

void Animator_StopPlayback(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).StopPlayback();
}

float Animator_get_playbackTime(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetPlaybackTime();
}

void Animator_set_playbackTime(ScriptingObjectPtr self, float time)
{
    AnimatorOrRaise(self).SetPlaybackTime(time);
}

void Animator_StartRecording(ScriptingObjectPtr self, int32_t frameCount)
{
    AnimatorOrRaise(self).StartRecording(frameCount);
}

void Animator_StopRecording(ScriptingObjectPtr self)
{
    AnimatorOrRaise(self).StopRecording();
}

float Animator_get_recorderStartTime(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetRecorderStartTime();
}

// The recorder's range is the recording's own: setting it does nothing, not even a receiver check.
void Animator_set_recorderStartTime(ScriptingObjectPtr, float) {}

float Animator_get_recorderStopTime(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetRecorderStopTime();
}

// Ignored like the start time: a script that assigns this and reads it back still gets the
// Animator's own value.
void Animator_set_recorderStopTime(ScriptingObjectPtr, float) {}

int32_t Animator_get_recorderMode(ScriptingObjectPtr self)
{
    return AnimatorOrRaise(self).GetRecorderMode();
}

ScriptingObjectPtr Animator_get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AnimatorOrRaise(self).GetRuntimeAnimatorController());
}

// A null controller is accepted and passed on as null, so a script can take the controller away.
// Only a missing receiver raises.
void Animator_set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    AnimatorOrRaise(self).SetRuntimeAnimatorController(NativeOrNull<RuntimeAnimatorController>(controller));
}

ScriptingObjectPtr Animator_get_avatarRoot(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AnimatorOrRaise(self).GetAvatarRoot());
}

ScriptingStringPtr Animator_GetStats(ScriptingObjectPtr self)
{
    const Animator& animator = AnimatorOrRaise(self);
    AnimationClipStats statistics;
    animator.GetClipStatistics(statistics);
    // The formatted text has to last only until the managed string has been made from it, which
    // happens within this one expression.
    return ScriptingStringFromUTF8(FormatAnimatorStatistics(animator.GetClipCount(), statistics).c_str());
}

void Animator_InternalGetCurrentGraph(ScriptingObjectPtr self, PlayableGraphHandle* graph)
{
    // The graph is fetched before the pointer is tested, so a missing Animator raises even when
    // the caller passed no place for the result.
    const PlayableGraphHandle current = AnimatorOrRaise(self).GetCurrentGraph();
    if (graph != nullptr)
        *graph = current;
}

// The behaviours' wrappers as an array of the class asked for. Most controllers give a state a
// handful of behaviours, so their wrappers are gathered on the stack.
ScriptingArrayPtr BehaviourArray(const dynamic_array<int32_t>& behaviours, ScriptingClassPtr klass)
{
    // Up to 249 wrappers fit in the local array, which takes 1992 bytes with 8-byte pointers; 250
    // or more go to the temporary heap array. The limit is a matter of cost only, as both paths
    // give the same result.
    constexpr size_t kOnStack = 249;
    ScriptingObjectPtr local[kOnStack];
    dynamic_array<ScriptingObjectPtr> heap(kMemTempAlloc);
    ScriptingObjectPtr* wrappers = local;
    if (behaviours.size() > kOnStack)
    {
        // The new slots hold no values yet, and neither do those of the local array. The loop
        // below writes every slot up to the size before the array is built. The data pointer is
        // taken after the resize because resizing allocates the storage.
        heap.resize_uninitialized(behaviours.size());
        wrappers = heap.data();
    }
    for (size_t i = 0; i < behaviours.size(); ++i)
    {
        wrappers[i] = GetManagedWrapperForInstanceID(behaviours[i]);
        // A behaviour without a wrapper raises, so a script never gets an array with a null entry
        // from here.
        RaiseNullReferenceIfNull(wrappers[i]);
    }
    // With no behaviours the loop does not run and an array of length 0 is asked for, with the
    // requested class as its element type.
    return NewScriptingArrayFromObjects(wrappers, behaviours.size(), klass);
}

// Two different failures raise the same null reference: no type object was passed, or the type has
// no scripting class. Callers run this before making their temporary list, so neither raise leaves
// one behind.
ScriptingClassPtr BehaviourClassOrRaise(ScriptingObjectPtr type)
{
    RaiseNullReferenceIfNull(type);
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(type);
    RaiseNullReferenceIfNull(klass);
    return klass;
}

ScriptingObjectPtr Animator_GetBehaviour(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    const Animator& animator = AnimatorOrRaise(self);
    ScriptingClassPtr klass = BehaviourClassOrRaise(type);
    // Gives a single behaviour, so it needs no list. The two array forms below collect instance
    // IDs first and turn them into wrappers in BehaviourArray.
    return GetOrCreateManagedWrapper(animator.GetBehaviour(klass));
}

ScriptingArrayPtr Animator_InternalGetBehaviours(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    const Animator& animator = AnimatorOrRaise(self);
    ScriptingClassPtr klass = BehaviourClassOrRaise(type);
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    animator.GetBehaviours(klass, behaviours);
    return BehaviourArray(behaviours, klass);
}

ScriptingArrayPtr Animator_InternalGetBehavioursByKey(ScriptingObjectPtr self, int32_t fullPathHash, int32_t layer,
    ScriptingObjectPtr type)
{
    const Animator& animator = AnimatorOrRaise(self);
    ScriptingClassPtr klass = BehaviourClassOrRaise(type);
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    // Narrows the search to one state by its full path hash and layer. The hash comes before the
    // layer here, the reverse of GotoState, where the layer comes first.
    animator.GetBehaviours(fullPathHash, layer, klass, behaviours);
    return BehaviourArray(behaviours, klass);
}

// A clip info holds its clip by ID: the clip may have been unloaded since, and is loaded again.
ScriptingObjectPtr AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // An ID of 0 means the info has no clip and answers null without a look-up. No Animator is
    // involved, so a clip info can be resolved without one.
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}
} // namespace

#include "AnimatorBindings.gen.h"
