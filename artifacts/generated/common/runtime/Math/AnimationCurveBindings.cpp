// The internal calls of the managed AnimationCurve class. A managed curve owns one native float
// curve, made by Init and deleted by Cleanup, whose address it keeps in its first field; the
// other calls raise NullReferenceException "GetRef" without it. Calls that take a key index raise
// IndexOutOfRangeException with their own name for a negative index before anything else, and for
// an index past the last key after the curve check. The math registrar registers them.
#include <cstdint>
#include <cstring>
#include <new>

#include "artifacts/generated/common/runtime/Math/AnimationCurveBindings.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
using CurveKey = Keyframe<float>;

AnimationCurveFloat& CurveGetRef(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<AnimationCurveFloat>(self);
}

AnimationCurveFloat& CurveGetRefAtIndex(ScriptingObjectPtr self, int32_t index, const char* method)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", method);
    AnimationCurveFloat& curve = CurveGetRef(self);
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", method);
    return curve;
}

// Replaces the keys by the managed array's (none for null): invalid keys go, the rest are sorted.
void SetCurveKeysFromArray(AnimationCurveFloat& curve, ScriptingArrayPtr keys)
{
    const int count = GetScriptingArrayLength(keys);
    const CurveKey* first = count > 0 ? static_cast<const CurveKey*>(GetScriptingArrayElementPtr(keys, 0, sizeof(CurveKey))) : nullptr;
    curve.SetKeys(first, count);
}
} // namespace

void AnimationCurve_Cleanup(ScriptingObjectPtr self)
{
    AnimationCurveFloat* curve = static_cast<AnimationCurveFloat*>(GetWrapperNativePointer(self));
    if (curve == nullptr)
        return;
    curve->~AnimationCurveFloat();
    FreeMemory(curve, kMemAnimation);
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time)
{
    return CurveGetRef(self).Evaluate(time);
}

int32_t AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value)
{
    return CurveGetRef(self).AddKeyAt(time, value);
}

int32_t AnimationCurve_INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const CurveKey* key)
{
    return CurveGetRef(self).AddKey(*key);
}

int32_t AnimationCurve_INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int32_t index, const CurveKey* key)
{
    return CurveGetRefAtIndex(self, index, "MoveKey").MoveKey(index, *key);
}

void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int32_t index)
{
    CurveGetRefAtIndex(self, index, "RemoveKey").RemoveKeys(index, index + 1);
}

int32_t AnimationCurve_get_length(ScriptingObjectPtr self)
{
    return CurveGetRef(self).GetKeyCount();
}

void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    SetCurveKeysFromArray(CurveGetRef(self), keys);
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, CurveKey* out)
{
    *out = CurveGetRefAtIndex(self, index, "GetKey").GetKey(index);
}

ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    const AnimationCurveFloat& curve = CurveGetRef(self);
    const int count = curve.GetKeyCount();
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowKeyframe), sizeof(CurveKey),
        static_cast<uint32_t>(count));
    if (count > 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(CurveKey)), curve.GetKeys().data(), count * sizeof(CurveKey));
    return array;
}

void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight)
{
    CurveGetRefAtIndex(self, index, "SmoothTangents").SmoothTangents(index, weight);
}

int32_t AnimationCurve_get_preWrapMode(ScriptingObjectPtr self)
{
    return CurveGetRef(self).GetPreInfinity();
}

void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int32_t value)
{
    CurveGetRef(self).SetPreInfinity(value);
}

int32_t AnimationCurve_get_postWrapMode(ScriptingObjectPtr self)
{
    return CurveGetRef(self).GetPostInfinity();
}

void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int32_t value)
{
    CurveGetRef(self).SetPostInfinity(value);
}

void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    void* block = AllocateMemory(sizeof(AnimationCurveFloat), alignof(AnimationCurveFloat), kMemAnimation);
    AnimationCurveFloat* curve = new (block) AnimationCurveFloat();
    ConnectWrapperToNative(self, curve);
    SetCurveKeysFromArray(*curve, keys);
}
