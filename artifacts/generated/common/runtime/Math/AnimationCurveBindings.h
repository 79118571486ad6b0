/*
 * Lets managed code drive a native float curve through the pointer its script object holds. Init
 * makes the curve and has to come before the calls that read or change it, while Cleanup does
 * nothing when there is none. Single keys cross by pointer and whole sets as managed arrays.
 */
#pragma once
// The internal calls of the managed AnimationCurve class (AnimationCurveBindings.cpp), which the
// math registrar registers after the Mathf calls. Main thread.
#include <cstdint>

#include "Runtime/Math/Curves/Keyframe.h"
#include "Runtime/Mono/ScriptingTypes.h"

// In registration order.
void AnimationCurve_Cleanup(ScriptingObjectPtr self);
float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time);
int32_t AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value);
int32_t AnimationCurve_INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const Keyframe<float>* key);
int32_t AnimationCurve_INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int32_t index, const Keyframe<float>* key);
// Removes the range from index up to but not including index + 1; with three keys, 0 to 2 are
// accepted.
void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int32_t index);
int32_t AnimationCurve_get_length(ScriptingObjectPtr self);
void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe<float>* out);
ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self);
void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight);
int32_t AnimationCurve_get_preWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int32_t value);
int32_t AnimationCurve_get_postWrapMode(ScriptingObjectPtr self);
void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int32_t value);
void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
