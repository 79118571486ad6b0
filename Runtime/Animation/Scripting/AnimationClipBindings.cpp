// The internal calls of AnimationClip: thin conversions over the clip. Every instance call finds
// its clip (or raises a NullReferenceException) before it touches anything; SetCurve checks its
// type first, as a null type raises "(null)". Events pass through the managed AnimationEvent.
#include "Runtime/Animation/Scripting/AnimationClipBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Animation/Scripting/AnimationEventExchange.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Callers use the reference without a check, since a wrapper that has no clip raises here and does
// not return.
AnimationClip& ClipOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<AnimationClip>(self);
}

// The clip gets its default state from Reset before the managed wrapper is tied to it, and
// ApplyLoadedState comes last, on an object that is already complete and reachable from its
// wrapper. If creation fails, `self` is left untied and nothing is raised.
void AnimationClip_Internal_CreateAnimationClip(ScriptingObjectPtr self)
{
    Object* clip = CreateObjectOfType(AnimationClip::GetClassTypeRecord());
    if (clip == nullptr)
        return;
    clip->Reset();
    CreateManagedWrapperOfClass(self, clip);
    clip->ApplyLoadedState(4);
}

// Both objects are resolved before anything is sampled, so a missing GameObject raises with no
// pose written. The direct path at the end serves legacy clips, GameObjects without an Animator,
// and an Animator whose SampleClip answers false.
void AnimationClip_SampleAnimation(ScriptingObjectPtr self, ScriptingObjectPtr go, float time)
{
    AnimationClip& clip = ClipOrRaise(self);
    GameObject& gameObject = NativeOrRaise<GameObject>(go);
    // A clip that is not legacy belongs to an Animator: its curves go through the Animator's
    // bindings when the GameObject has one.
    if (!clip.IsLegacy())
        if (Object* animator = FindComponentOfType(gameObject, *Animator::GetClassTypeRecord()))
            if (static_cast<Animator*>(animator)->SampleClip(clip, time))
                return;
    SampleAnimation(gameObject, clip, clip.GetWrapMode(), time);
}

float AnimationClip_get_length(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).GetLength();
}

float AnimationClip_get_startTime(ScriptingObjectPtr self)
{
    // GetRange fills both ends at once; the one not asked for is dropped.
    float start = 0.0f;
    float stop = 0.0f;
    ClipOrRaise(self).GetRange(start, stop);
    return start;
}

float AnimationClip_get_stopTime(ScriptingObjectPtr self)
{
    float start = 0.0f;
    float stop = 0.0f;
    ClipOrRaise(self).GetRange(start, stop);
    return stop;
}

float AnimationClip_get_frameRate(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).GetSampleRate();
}

void AnimationClip_set_frameRate(ScriptingObjectPtr self, float value)
{
    ClipOrRaise(self).SetFrameRate(value);
}

// Answers false after logging when the script class has no script asset.
bool ScriptOfType(const TypeRecord* native, ScriptingClassPtr klass, int32_t& script)
{
    // 0 stands for "no script" and is the result for every native type other than MonoBehaviour,
    // where the type record alone tells what the curve drives.
    script = 0;
    if (native != MonoBehaviour::GetClassTypeRecord())
        return true;
    // Script classes share the one MonoBehaviour type record, so the curve also needs the instance
    // ID of the script asset to tell them apart.
    MonoScript* asset = FindMonoScriptForClass(klass);
    if (asset == nullptr)
    {
        ReportLogEntry("The script class couldn't be found", 0, "", 0, kLogModeError);
        return false;
    }
    script = asset->GetInstanceID();
    return true;
}

// The order of the checks decides what a script sees. A null type raises first; a script class
// without an asset then ends the call with only a logged error, even if `self` has no clip; the
// missing clip raises last.
void AnimationClip_SetCurve(ScriptingObjectPtr self, ScriptingStringPtr relativePath, ScriptingObjectPtr type,
    ScriptingStringPtr propertyName, ScriptingObjectPtr curve)
{
    RaiseNullReferenceIfNull(type);
    const ScriptingClassPtr klass = GetScriptingClassFromTypeObject(type);
    const TypeRecord* native = GetNativeTypeForScriptingClass(klass);
    int32_t script = 0;
    if (!ScriptOfType(native, klass, script))
        return;
    // A null curve is not an error here: it goes on to the clip as a null pointer.
    const AnimationCurveFloat* nativeCurve =
        curve != nullptr ? static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(curve)) : nullptr;
    // Looked up without raising, and raised by hand, because it must happen before the two strings
    // below exist.
    AnimationClip* clip = NativeOrNull<AnimationClip>(self);
    if (clip == nullptr)
        RaiseNullReferenceException();
    // The texts are engine strings of this frame: they go before any later raise could skip them.
    const core::string path = ScriptingStringToUTF8(relativePath);
    const core::string property = ScriptingStringToUTF8(propertyName);
    clip->SetCurve(path, native, script, property, nativeCurve);
}

void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(ScriptingObjectPtr self)
{
    ClipOrRaise(self).EnsureQuaternionContinuity();
}

void AnimationClip_INTERNAL_CALL_ClearCurves(ScriptingObjectPtr self)
{
    ClipOrRaise(self).ClearCurves();
}

int32_t AnimationClip_get_wrapMode(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).GetWrapMode();
}

// The number reaches the clip as given, with no range check at this level.
void AnimationClip_set_wrapMode(ScriptingObjectPtr self, int32_t value)
{
    ClipOrRaise(self).SetWrapMode(value);
}

// The bounds travel through a pointer and not as a return value; `value` stays unwritten when the
// clip is missing, because the raise comes before the assignment.
void AnimationClip_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ClipOrRaise(self).GetBounds();
}

void AnimationClip_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    ClipOrRaise(self).SetBounds(*value);
}

bool AnimationClip_get_legacy(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).IsLegacy();
}

// The managed bool arrives as a byte, and any value but 0 counts as true.
void AnimationClip_set_legacy(ScriptingObjectPtr self, uint8_t value)
{
    ClipOrRaise(self).SetLegacy(value != 0);
}

bool AnimationClip_get_humanMotion(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).IsHumanMotion();
}

bool AnimationClip_get_empty(ScriptingObjectPtr self)
{
    return ClipOrRaise(self).IsEmpty();
}

bool AnimationClip_get_hasRootMotion(ScriptingObjectPtr self)
{
    // A clip may have no muscle constant, which answers false; otherwise either kind of curve,
    // motion or root, is enough.
    const ClipMuscleConstant* muscle = ClipOrRaise(self).GetMuscleClip();
    return muscle != nullptr && (muscle->HasMotionCurves() || muscle->HasRootCurves());
}

// A null event is refused before the clip is touched: the managed side never passes one.
void AnimationClip_AddEventInternal(ScriptingObjectPtr self, ScriptingObjectPtr event)
{
    AnimationClip& clip = ClipOrRaise(self);
    if (event == nullptr)
        RaiseNullReferenceException();
    // The event reaches the clip only if the conversion succeeds; otherwise the call ends without
    // adding one and without raising.
    AnimationEvent native;
    if (AnimationEventFromManaged(event, native))
        clip.AddEvent(native);
}

// The events an array holds, converted; the index of the first null element (−1 for none).
int32_t EventsFromArray(ScriptingArrayPtr array, dynamic_array<AnimationEvent>& events)
{
    // A null array counts as an empty one, so passing null to SetEventsInternal replaces the
    // clip's events with none.
    const int32_t count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // Sized up front so that each element is converted in place. When a null element stops the
    // loop, the slots from there on keep their initial values, and the caller must not use the
    // array.
    events.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayElementObject(array, i);
        if (element == nullptr)
            return i;
        AnimationEventFromManaged(element, events[static_cast<size_t>(i)]);
    }
    return -1;
}

// The events are converted in an inner frame, so their texts are gone before a null element
// raises; the clip keeps its events then.
void AnimationClip_SetEventsInternal(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    AnimationClip& clip = ClipOrRaise(self);
    // Declared outside the inner block because it has to outlive the events, which are destroyed
    // before the raise below.
    int32_t nullElement = -1;
    {
        dynamic_array<AnimationEvent> events(kMemAnimation);
        nullElement = EventsFromArray(array, events);
        // All or nothing: for an array of event, null, event the index is 1, SetEvents is skipped,
        // and the call raises "Element 1 is null" with the clip's earlier events intact.
        if (nullElement < 0)
            clip.SetEvents(events.data(), events.size());
    }
    if (nullElement >= 0)
        RaiseNullReferenceExceptionMessage("Element %d is null", nullElement);
}

// Builds a new managed array with a new object per event on each call, so changing a returned
// event does not touch the clip until it is handed back through SetEventsInternal.
ScriptingArrayPtr AnimationClip_GetEventsInternal(ScriptingObjectPtr self)
{
    const AnimationClip& clip = ClipOrRaise(self);
    const ScriptingClassPtr eventClass = GetAnimationModuleClasses().animationEvent;
    // Without the managed event class no array can be made, so the answer is null; a clip that
    // merely has no events gives an array of length 0.
    if (eventClass == nullptr)
        return nullptr;
    const dynamic_array<AnimationEvent>& events = clip.GetEvents();
    // The elements are references to event objects, hence the pointer size and not the size of an
    // event.
    ScriptingArrayPtr array = NewScriptingArray(eventClass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(events.size()));
    for (size_t i = 0; i < events.size(); ++i)
    {
        ScriptingObjectPtr managed = NewScriptingObject(eventClass);
        AnimationEventToManaged(events[i], managed);
        SetScriptingArrayElementObject(array, static_cast<int>(i), managed);
    }
    return array;
}
} // namespace

#include "AnimationClipBindings.gen.h"
