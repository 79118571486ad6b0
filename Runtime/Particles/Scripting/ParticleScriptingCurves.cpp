#include "Runtime/Particles/Scripting/ParticleScriptingCurves.h"

#include <new>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"

namespace
{
// A managed AnimationCurve owning a copy of `source`. The managed class frees its curve under
// the animation label, so the copy is made under it too.
ScriptingObjectPtr NewManagedCurve(const AnimationCurveFloat& source)
{
    ScriptingObjectPtr managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowAnimationCurve));
    void* block = AllocateMemory(sizeof(AnimationCurveFloat), alignof(AnimationCurveFloat), kMemAnimation);
    ConnectWrapperToNative(managed, new (block) AnimationCurveFloat(source));
    return managed;
}

// A managed Gradient owning a copy of `source`, under the label the managed class frees it with.
ScriptingObjectPtr NewManagedGradient(const Gradient& source)
{
    ScriptingObjectPtr managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowGradient));
    void* block = AllocateMemory(sizeof(Gradient), alignof(Gradient), kMemDefault);
    ConnectWrapperToNative(managed, new (block) Gradient(source));
    return managed;
}

// The record lives in managed memory (an out parameter, a struct in an array): references go
// through the write barrier.
void StoreReference(ScriptingObjectPtr& slot, ScriptingObjectPtr value)
{
    SetScriptingReferenceAt(&slot, value);
}

ScriptingObjectPtr CurveCopyOrNull(const MinMaxCurveObject* object)
{
    return object != nullptr ? NewManagedCurve(object->curve) : nullptr;
}

// A native curve set from a managed one: created in the property's default shape when absent,
// then the managed curve's keys, caches and wrap modes, or one key (0, 1) without a curve.
void SetCurveFromManaged(AnimationCurveFloat& (MinMaxCurve::*edit)(), void (MinMaxCurve::*flat)(), bool absent,
    MinMaxCurve& native, ScriptingObjectPtr managed)
{
    AnimationCurveFloat& curve = (native.*edit)();
    if (absent)
        (native.*flat)();
    const AnimationCurveFloat* source = static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(managed));
    if (source != nullptr)
    {
        curve = *source;
        return;
    }
    const Keyframe<float> key(0.0f, 1.0f, 0.0f, 0.0f);
    curve.SetKeys(&key, 1);
}

void SetGradientFromManaged(Gradient* native, ScriptingObjectPtr managed)
{
    // SetMode created the gradients of the mode before this runs.
    if (native == nullptr)
        return;
    const Gradient* source = static_cast<const Gradient*>(GetWrapperNativePointer(managed));
    *native = source != nullptr ? *source : Gradient();
}

ScriptingObjectPtr GradientCopyOrNull(const Gradient* gradient)
{
    return gradient != nullptr ? NewManagedGradient(*gradient) : nullptr;
}
} // namespace

void MinMaxCurveToScripting(const MinMaxCurve& native, ScriptingMinMaxCurve& managed)
{
    managed.mode = native.GetMode();
    switch (native.GetMode())
    {
    case kMinMaxCurveScalar:
        managed.constantMin = 0.0f;
        managed.constantMax = native.GetScalar();
        break;
    case kMinMaxCurveCurve:
        managed.curveMultiplier = native.GetScalar();
        StoreReference(managed.curveMax, CurveCopyOrNull(native.GetMaxCurve()));
        break;
    case kMinMaxCurveTwoCurves:
        managed.curveMultiplier = native.GetScalar();
        StoreReference(managed.curveMin, CurveCopyOrNull(native.GetMinCurve()));
        StoreReference(managed.curveMax, CurveCopyOrNull(native.GetMaxCurve()));
        break;
    default:
        managed.constantMin = native.GetMinScalar();
        managed.constantMax = native.GetScalar();
        break;
    }
}

bool MinMaxCurveFromScripting(const ScriptingMinMaxCurve& managed, MinMaxCurve& native)
{
    // Any other mode would be evaluated as the two constants while the getter took it for a curve
    // mode and read curves that may not exist.
    const int16_t mode = managed.mode >= kMinMaxCurveScalar && managed.mode <= kMinMaxCurveTwoScalars
        ? int16_t(managed.mode)
        : int16_t(kMinMaxCurveTwoScalars);
    native.SetMode(mode);
    switch (mode)
    {
    case kMinMaxCurveScalar:
        native.SetScalar(managed.constantMax);
        break;
    case kMinMaxCurveCurve:
        SetCurveFromManaged(&MinMaxCurve::EditMaxCurve, &MinMaxCurve::SetMaxCurveFlat, native.GetMaxCurve() == nullptr,
            native, managed.curveMax);
        native.SetScalar(managed.curveMultiplier);
        break;
    case kMinMaxCurveTwoCurves:
        SetCurveFromManaged(&MinMaxCurve::EditMinCurve, &MinMaxCurve::SetMinCurveFlat, native.GetMinCurve() == nullptr,
            native, managed.curveMin);
        SetCurveFromManaged(&MinMaxCurve::EditMaxCurve, &MinMaxCurve::SetMaxCurveFlat, native.GetMaxCurve() == nullptr,
            native, managed.curveMax);
        native.SetScalar(managed.curveMultiplier);
        break;
    default:
        native.SetMinScalar(managed.constantMin);
        native.SetScalar(managed.constantMax);
        break;
    }
    native.RefreshOptimizedFlag();
    return native.IsOptimized();
}

void MinMaxGradientToScripting(const MinMaxGradient& native, ScriptingMinMaxGradient& managed)
{
    managed.mode = native.GetMode();
    switch (native.GetMode())
    {
    case kMinMaxGradientColor:
        managed.colorMax = native.GetMaxColor();
        break;
    case kMinMaxGradientTwoColors:
        managed.colorMin = native.GetMinColor();
        managed.colorMax = native.GetMaxColor();
        break;
    case kMinMaxGradientTwoGradients:
        StoreReference(managed.gradientMin, GradientCopyOrNull(native.GetMinGradient()));
        StoreReference(managed.gradientMax, GradientCopyOrNull(native.GetMaxGradient()));
        break;
    default:
        StoreReference(managed.gradientMax, GradientCopyOrNull(native.GetMaxGradient()));
        break;
    }
}

void MinMaxGradientFromScripting(const ScriptingMinMaxGradient& managed, MinMaxGradient& native)
{
    // Narrowed to the stored 16 bits, a large mode could alias a real one.
    native.SetMode(managed.mode >= kMinMaxGradientColor && managed.mode <= kMinMaxGradientRandomColor
            ? int16_t(managed.mode)
            : int16_t(kMinMaxGradientRandomColor));
    switch (native.GetMode())
    {
    case kMinMaxGradientColor:
        native.SetMaxColor(managed.colorMax);
        break;
    case kMinMaxGradientTwoColors:
        native.SetMinColor(managed.colorMin);
        native.SetMaxColor(managed.colorMax);
        break;
    case kMinMaxGradientTwoGradients:
        SetGradientFromManaged(native.GetMinGradient(), managed.gradientMin);
        SetGradientFromManaged(native.GetMaxGradient(), managed.gradientMax);
        break;
    default:
        SetGradientFromManaged(native.GetMaxGradient(), managed.gradientMax);
        break;
    }
}
