// The internal calls of the legacy Animation component and its states: thin conversions over the
// component. Each call finds its component (or state) first and converts its name afterwards, as a
// raise runs no destructor: no converted text is ever left behind by a NullReferenceException.
#include "Runtime/Animation/Scripting/LegacyAnimationBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
Animation& AnimationOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Animation>(self);
}

// A state is not found the way a component is: the wrapper's pointer goes through
// FromScriptingPointer, which answers a state or null. The raise does not return, so the
// dereference below it never sees null.
AnimationState& StateOrRaise(ScriptingObjectPtr self)
{
    AnimationState* state = AnimationState::FromScriptingPointer(GetWrapperNativePointer(self));
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *state;
}

// Lets the lookup and queue calls pass their result straight on: no state becomes a null object
// for the script, not an exception.
ScriptingObjectPtr StateObject(AnimationState* state)
{
    return state != nullptr ? state->GetScriptingObject() : nullptr;
}

ScriptingObjectPtr Animation_get_clip(ScriptingObjectPtr self)
{
    // The component keeps its default clip as an instance ID, so the managed object is looked up
    // by that ID and not through a clip pointer.
    return GetManagedWrapperForInstanceID(AnimationOrRaise(self).GetDefaultClip());
}

void Animation_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Animation& animation = AnimationOrRaise(self);
    const AnimationClip* native = NativeOrNull<AnimationClip>(clip);
    // A null clip is allowed and stores ID 0, which leaves the component without a default clip.
    // Only a missing component raises here.
    animation.SetDefaultClip(native != nullptr ? native->GetInstanceID() : 0);
}

bool Animation_get_playAutomatically(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).GetPlayAutomatically();
}

// Managed booleans arrive as one byte in these setters; any nonzero value counts as true.
void Animation_set_playAutomatically(ScriptingObjectPtr self, uint8_t value)
{
    AnimationOrRaise(self).SetPlayAutomatically(value != 0);
}

int32_t Animation_get_wrapMode(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).GetWrapMode();
}

// The mode crosses as a plain number, with no range check on this side; the same holds for the
// culling type and the blend mode.
void Animation_set_wrapMode(ScriptingObjectPtr self, int32_t value)
{
    AnimationOrRaise(self).SetWrapMode(value);
}

void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    AnimationOrRaise(self).Stop();
}

void Animation_Internal_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationOrRaise(self);
    // The overload with a name; the call above it takes none and addresses the component as a
    // whole.
    animation.Stop(ScriptingStringToUTF8(name));
}

void Animation_INTERNAL_CALL_Rewind(ScriptingObjectPtr self)
{
    AnimationOrRaise(self).Rewind();
}

void Animation_Internal_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationOrRaise(self);
    animation.Rewind(ScriptingStringToUTF8(name));
}

void Animation_INTERNAL_CALL_Sample(ScriptingObjectPtr self)
{
    AnimationOrRaise(self).Sample();
}

bool Animation_get_isPlaying(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).IsPlaying();
}

bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationOrRaise(self);
    return animation.IsPlaying(ScriptingStringToUTF8(name));
}

bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
{
    Animation& animation = AnimationOrRaise(self);
    // The answer is the component's own and reaches the script unchanged, so a play that did not
    // start shows up as false and not as an exception.
    return animation.Play(ScriptingStringToUTF8(name), mode);
}

void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    Animation& animation = AnimationOrRaise(self);
    animation.CrossFade(ScriptingStringToUTF8(name), fadeLength, mode);
}

void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    Animation& animation = AnimationOrRaise(self);
    animation.Blend(ScriptingStringToUTF8(name), targetWeight, fadeLength);
}

ScriptingObjectPtr Animation_CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t queue,
    int32_t mode)
{
    Animation& animation = AnimationOrRaise(self);
    // The script gets the state that the queue call answers, or null when there is none.
    return StateObject(animation.QueueCrossFade(ScriptingStringToUTF8(name), fadeLength, queue, mode));
}

ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    Animation& animation = AnimationOrRaise(self);
    // Queued play is a queued cross-fade of length 0, so both calls share one path and read the
    // queue and play modes alike. A change to QueueCrossFade affects both.
    return StateObject(animation.QueueCrossFade(ScriptingStringToUTF8(name), 0.0f, queue, mode));
}

void Animation_AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName, int32_t firstFrame,
    int32_t lastFrame, uint8_t addLoopFrame)
{
    Animation& animation = AnimationOrRaise(self);
    // Both objects are resolved in statements of their own before the name is converted. Inside
    // the argument list, the order of the clip's check and the conversion would be unspecified,
    // and a raise could leave the text behind.
    AnimationClip& native = NativeOrRaise<AnimationClip>(clip);
    animation.AddClip(native, ScriptingStringToUTF8(newName), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    Animation& animation = AnimationOrRaise(self);
    // Removal goes by instance ID, but the clip must still exist: a null or destroyed one raises
    // before the component is touched.
    animation.RemoveClip(NativeOrRaise<AnimationClip>(clip).GetInstanceID());
}

void Animation_RemoveClip2(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationOrRaise(self);
    animation.RemoveClip(ScriptingStringToUTF8(name));
}

int32_t Animation_GetClipCount(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).GetClipCount();
}

bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode)
{
    return AnimationOrRaise(self).PlayDefault(mode);
}

void Animation_INTERNAL_CALL_SyncLayer(ScriptingObjectPtr self, int32_t layer)
{
    AnimationOrRaise(self).SyncLayer(layer);
}

ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationOrRaise(self);
    // Lookup by name, by index and the count each run EnsureStates first, so all three go by the
    // same prepared list.
    animation.EnsureStates();
    return StateObject(animation.FindState(ScriptingStringToUTF8(name)));
}

ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = AnimationOrRaise(self);
    animation.EnsureStates();
    // With 3 states, 0 to 2 pass while −1 and 3 raise. The negative test comes first, so the cast
    // to an unsigned type only sees valid values, and the raise keeps the access below in range.
    if (index < 0 || static_cast<size_t>(index) >= animation.GetStates().size())
        RaiseQueltException("Animation State out of bounds!");
    return StateObject(animation.GetStates()[static_cast<size_t>(index)]);
}

int32_t Animation_GetStateCount(ScriptingObjectPtr self)
{
    Animation& animation = AnimationOrRaise(self);
    animation.EnsureStates();
    // Indices below this count are valid for GetStateAtIndex as long as the list does not change
    // in between.
    return static_cast<int32_t>(animation.GetStates().size());
}

bool Animation_get_animatePhysics(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).GetAnimatePhysics();
}

void Animation_set_animatePhysics(ScriptingObjectPtr self, uint8_t value)
{
    AnimationOrRaise(self).SetAnimatePhysics(value != 0);
}

int32_t Animation_get_cullingType(ScriptingObjectPtr self)
{
    return AnimationOrRaise(self).GetCullingType();
}

void Animation_set_cullingType(ScriptingObjectPtr self, int32_t value)
{
    AnimationOrRaise(self).SetCullingType(value);
}

bool Animation_get_animateOnlyIfVisible(ScriptingObjectPtr self)
{
    // A two-way view of the culling type: only 1 reads as true, and any other type as false.
    return AnimationOrRaise(self).GetCullingType() == 1;
}

void Animation_set_animateOnlyIfVisible(ScriptingObjectPtr self, uint8_t value)
{
    // Writes 1 or 0 and nothing else. A component of type 2 already reads as false here, yet
    // setting false still changes its type to 0.
    AnimationOrRaise(self).SetCullingType(value != 0 ? 1 : 0);
}

// The component keeps no bounds of its own: scripts always read an empty box.
void Animation_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    // Called only for its raise, so a null component fails before the box is written.
    AnimationOrRaise(self);
    *value = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void Animation_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    // The given box is dropped, but a null component raises just as in the getter.
    AnimationOrRaise(self);
}

bool AnimationState_get_enabled(ScriptingObjectPtr self)
{
    return StateOrRaise(self).IsEnabled();
}

void AnimationState_set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    StateOrRaise(self).SetEnabled(value != 0);
}

float AnimationState_get_weight(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetWeight();
}

void AnimationState_set_weight(ScriptingObjectPtr self, float value)
{
    StateOrRaise(self).SetWeight(value);
}

int32_t AnimationState_get_wrapMode(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetWrapMode();
}

void AnimationState_set_wrapMode(ScriptingObjectPtr self, int32_t value)
{
    StateOrRaise(self).SetWrapMode(value);
}

float AnimationState_get_time(ScriptingObjectPtr self)
{
    // Narrowed to float for scripts, so reading the time and writing it back can round it.
    return static_cast<float>(StateOrRaise(self).GetTime());
}

void AnimationState_set_time(ScriptingObjectPtr self, float value)
{
    StateOrRaise(self).SetTime(value);
}

// A state without length (its clip has no keys) stands at normalized 0 rather than dividing by 0.
float AnimationState_get_normalizedTime(ScriptingObjectPtr self)
{
    const AnimationState& state = StateOrRaise(self);
    // The quotient is not wrapped into 0 to 1: time 3 in a state of length 2 gives 1.5, one full
    // pass and a half. The division is done in double and narrowed last.
    return state.GetLength() > 0.0f ? static_cast<float>(state.GetTime() / static_cast<double>(state.GetLength())) : 0.0f;
}

void AnimationState_set_normalizedTime(ScriptingObjectPtr self, float value)
{
    AnimationState& state = StateOrRaise(self);
    // The inverse of the getter: 0.25 in a state of length 2 sets time 0.5. With length 0 any
    // finite value sets time 0.
    state.SetTime(static_cast<double>(value) * state.GetLength());
}

float AnimationState_get_speed(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetSpeed();
}

void AnimationState_set_speed(ScriptingObjectPtr self, float value)
{
    StateOrRaise(self).SetSpeed(value);
}

float AnimationState_get_normalizedSpeed(ScriptingObjectPtr self)
{
    const AnimationState& state = StateOrRaise(self);
    // Speed as passes per second: speed 1 over length 2 gives 0.5. A state without length answers
    // 0, which avoids the division by 0.
    return state.GetLength() > 0.0f ? state.GetSpeed() / state.GetLength() : 0.0f;
}

void AnimationState_set_normalizedSpeed(ScriptingObjectPtr self, float value)
{
    AnimationState& state = StateOrRaise(self);
    // The inverse of the getter: 0.5 over length 2 gives speed 1, and length 0 gives speed 0. It
    // goes through SetSpeedValues, while the plain speed setter uses SetSpeed, so a change to one
    // of them does not reach both setters.
    state.SetSpeedValues(value * state.GetLength());
}

float AnimationState_get_length(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetLength();
}

int32_t AnimationState_get_layer(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetLayer();
}

void AnimationState_set_layer(ScriptingObjectPtr self, int32_t value)
{
    StateOrRaise(self).SetLayer(value);
}

ScriptingObjectPtr AnimationState_get_clip(ScriptingObjectPtr self)
{
    // The state hands over the clip itself, not an ID, and its managed wrapper is made if there is
    // none yet.
    return GetOrCreateManagedWrapper(StateOrRaise(self).GetClip());
}

void AnimationState_AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix, uint8_t recursive)
{
    // Here the transform is checked before the state. No text is converted, so a raise from either
    // one leaves nothing behind and no mixing entry is added.
    Transform& transform = NativeOrRaise<Transform>(mix);
    // The state is given the transform's instance ID and not a pointer, so removal must pass the
    // same ID to match the entry.
    StateOrRaise(self).AddMixingTransform(transform.GetInstanceID(), recursive != 0);
}

void AnimationState_RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix)
{
    // A destroyed transform raises here, so its entry cannot be removed through this call.
    Transform& transform = NativeOrRaise<Transform>(mix);
    StateOrRaise(self).RemoveMixingTransform(transform.GetInstanceID());
}

ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self)
{
    const core::string& name = StateOrRaise(self).GetName();
    // A new managed string on each read, built from the bytes and their count; renaming the state
    // later does not alter strings already handed out.
    return ScriptingStringFromUTF8Length(name.c_str(), static_cast<uint32_t>(name.size()));
}

void AnimationState_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // Found in a statement of its own, so the raise for a missing state comes before the new name
    // is converted.
    AnimationState& state = StateOrRaise(self);
    state.SetName(ScriptingStringToUTF8(value));
}

int32_t AnimationState_get_blendMode(ScriptingObjectPtr self)
{
    return StateOrRaise(self).GetBlendMode();
}

void AnimationState_set_blendMode(ScriptingObjectPtr self, int32_t value)
{
    StateOrRaise(self).SetBlendMode(value);
}
} // namespace

#include "LegacyAnimationBindings.gen.h"
