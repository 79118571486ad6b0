// The internal calls of the animation playables and of the controller playable. Every handle goes through the playables' own
// checks first (a null or stale handle raises); a valid handle of another kind of playable reads
// the neutral value and changes nothing.
#include "Runtime/Animation/Scripting/AnimationPlayableBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMotionXToDeltaPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimatorParameterArray.h"
#include "Runtime/Animation/Scripting/AnimatorClipInfoArray.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Scripting/PlayableArgumentChecks.h"

namespace
{
// Turns a script's handle into a playable of type T. The argument check comes first and raises for
// a bad handle, so a null result means just one thing: the handle is valid but its playable is not
// a T. Callers test for null and give their neutral answer.
template<class T>
T* PlayableOfKind(const PlayableHandle* handle)
{
    return dynamic_cast<T*>(CheckPlayableHandleArgument(*handle));
}

// Checks the graph, creates a T in it with the forwarded constructor arguments and returns its
// handle. It suits playables that need no further set-up; the creators that must still call a
// method on the new object use CreatePlayable themselves.
template<class T, class... Args>
PlayableHandle CreateInGraph(const PlayableGraphHandle* graph, Args&&... args)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    return CreatePlayable<T>(target, std::forward<Args>(args)...)->Handle();
}

// A refused graph raises before anything is created, so the result is true whenever the call
// returns. The same holds for the other creation calls here.
bool AnimationMixerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, int32_t inputCount, PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(target);
    *handle = mixer->Handle();
    // The inputs are added after creation, once the script's handle has been written.
    mixer->SetInputCount(inputCount);
    return true;
}

bool AnimationLayerMixerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationLayerMixerPlayable>(graph);
    return true;
}

// The layer arrives unsigned and the mixer takes a signed index. A script's -1 arrives as
// 4294967295, exceeds INT32_MAX and reads false without reaching the mixer. An index such as 7 on
// a mixer with fewer layers passes this test and is left to the mixer to judge.
bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer)
{
    const AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
    return mixer != nullptr && layer <= uint32_t(INT32_MAX) && mixer->IsLayerAdditive(int32_t(layer));
}

void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer, bool value)
{
    // The handle is checked in the initialiser, so a stale one raises even when the layer is out
    // of range; the range test then keeps the cast from producing a negative index.
    if (AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
        mixer != nullptr && layer <= uint32_t(INT32_MAX))
        mixer->SetLayerAdditive(int32_t(layer), value);
}

void AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle, uint32_t layer,
    ScriptingObjectPtr mask)
{
    AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
    // Resolved before the mixer and the layer are tested, so a mask that NativeOrRaise refuses
    // raises even when the call would otherwise do nothing. It also means a reference is at hand
    // by the time the mixer is called.
    AvatarMask& avatarMask = NativeOrRaise<AvatarMask>(mask);
    if (mixer != nullptr && layer <= uint32_t(INT32_MAX))
        mixer->SetLayerMaskFromAvatarMask(int32_t(layer), avatarMask);
}

// The blob form carries a fourth component, which a position does not use and which is set to 0.
// GetPosition's result is cut back to x, y and z on the way out.
BlobFloat3 ToBlob(const Vector3f& v)
{
    return BlobFloat3{v.x, v.y, v.z, 0.0f};
}

// All four components are kept in x, y, z, w order, with no normalising: the playable is given
// exactly what the script passed.
BlobFloat4 ToBlob(const Quaternionf& q)
{
    return BlobFloat4{q.x, q.y, q.z, q.w};
}

// Position and rotation are converted before CreateInGraph checks the graph, which is harmless as
// the conversion only copies numbers. The playable receives both in its constructor, so it needs
// no set-up call afterwards.
bool AnimationOffsetPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, const Vector3f* position,
    const Quaternionf* rotation, PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationOffsetPlayable>(graph, ToBlob(*position), ToBlob(*rotation));
    return true;
}

Vector3f AnimationOffsetPlayable_GetPositionInternal(const PlayableHandle* handle)
{
    const AnimationOffsetPlayable* offset = PlayableOfKind<AnimationOffsetPlayable>(handle);
    // A playable of another kind reads as the zero offset, which moves nothing.
    if (offset == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const BlobFloat3 p = offset->GetPosition();
    return Vector3f(p.x, p.y, p.z);
}

void AnimationOffsetPlayable_SetPositionInternal(const PlayableHandle* handle, const Vector3f* value)
{
    if (AnimationOffsetPlayable* offset = PlayableOfKind<AnimationOffsetPlayable>(handle))
        offset->SetPosition(ToBlob(*value));
}

Quaternionf AnimationOffsetPlayable_GetRotationInternal(const PlayableHandle* handle)
{
    const AnimationOffsetPlayable* offset = PlayableOfKind<AnimationOffsetPlayable>(handle);
    // The neutral rotation is the identity, with w = 1. Four zeros would not be a rotation at all,
    // so the zero used for positions cannot serve here.
    const BlobFloat4 q = offset != nullptr ? offset->GetRotation() : BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void AnimationOffsetPlayable_SetRotationInternal(const PlayableHandle* handle, const Quaternionf* value)
{
    if (AnimationOffsetPlayable* offset = PlayableOfKind<AnimationOffsetPlayable>(handle))
        offset->SetRotation(ToBlob(*value));
}

// The clip is held by the playable's asset reference; the Animator binds it into its layout.
bool AnimationClipPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, ScriptingObjectPtr clip, PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AnimationClipPlayable* playable = CreatePlayable<AnimationClipPlayable>(target);
    *handle = playable->Handle();
    // NativeOrNull lets a script create the playable without a clip: a null clip is passed on as
    // null and the creation still succeeds.
    playable->SetClipAsset(NativeOrNull<AnimationClip>(clip));
    return true;
}

ScriptingObjectPtr AnimationClipPlayable_GetAnimationClipInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle);
    // Instance ID 0 stands for no clip, so it is answered with null before any wrapper lookup.
    // Another kind of playable gives the same answer, and a script cannot tell the two apart.
    if (playable == nullptr || playable->GetAssetReferenceID() == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(playable->GetAssetReferenceID());
}

bool AnimationClipPlayable_GetApplyFootIKInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle);
    // The null test short-circuits, so another kind of playable reads false. The setter below
    // ignores such a handle, so a script that sets true on it still reads false afterwards.
    return playable != nullptr && playable->GetApplyFootIK();
}

void AnimationClipPlayable_SetApplyFootIKInternal(const PlayableHandle* handle, bool value)
{
    if (AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle))
        playable->SetApplyFootIK(value);
}

bool AnimationClipPlayable_GetRemoveStartOffsetInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle);
    // Same pattern as the foot IK flag: false for another kind of playable, otherwise the
    // playable's own value.
    return playable != nullptr && playable->GetRemoveStartOffset();
}

void AnimationClipPlayable_SetRemoveStartOffsetInternal(const PlayableHandle* handle, bool value)
{
    if (AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle))
        playable->SetRemoveStartOffset(value);
}

bool AnimationPlayableGraphExtensions_InternalCreateAnimationOutput(const PlayableGraphHandle* graph, ScriptingStringPtr name,
    PlayableOutputHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    // The UTF-8 copy is a local that outlives the creation call, so the pointer and length passed
    // on stay valid for its whole duration. The length goes along with the text and need not be
    // measured again.
    const core::string text = ScriptingStringToUTF8(name);
    *handle = CreateAnimationPlayableOutput(target, text.c_str(), text.size())->Handle();
    return true;
}

// The playable takes no arguments and no set-up, so creation is the whole call.
bool AnimationPlayableGraphExtensions_InternalCreateAnimationMotionXToDeltaPlayable(const PlayableGraphHandle* graph,
    PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationMotionXToDeltaPlayable>(graph);
    return true;
}

int32_t AnimationPlayableGraphExtensions_InternalAnimationOutputCount(const PlayableGraphHandle* graph)
{
    // Counts outputs of the animation kind alone, the same kind the indexed lookup below uses. Its
    // valid indices therefore run from 0 to this count minus 1, whatever other outputs the graph
    // has.
    return CheckPlayableGraphArgument(*graph).GetOutputCountByKind(kPlayableKindAnimation);
}

// Past the last animation output the handle is left as the script passed it.
bool AnimationPlayableGraphExtensions_InternalGetAnimationOutput(const PlayableGraphHandle* graph, int32_t index,
    PlayableOutputHandle* handle)
{
    const PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    // A negative index is answered here and never reaches the graph. With two animation outputs, 0
    // and 1 give a handle, while -1 and 2 both end in the false return.
    PlayableOutput* output = index >= 0 ? target.GetOutputByKind(kPlayableKindAnimation, index) : nullptr;
    if (output == nullptr)
        return false;
    *handle = output->Handle();
    return true;
}

void AnimationPlayableGraphExtensions_InternalDestroyOutput(const PlayableGraphHandle* graph, const PlayableOutputHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    // Called for its check alone: a refused output handle raises here, before the graph is asked
    // to destroy anything.
    CheckPlayableOutputArgument(*handle);
    target.DestroyOutput(*handle);
}

// The graph takes the Animator's update mode: 1 gives graph mode 1 with time mode 0, 2 gives 2 and 3,
// anything else 1 and 3. The Animator is looked up again for the second step.
void AnimationPlayableGraphExtensions_InternalSyncUpdateAndTimeMode(const PlayableGraphHandle* graph, ScriptingObjectPtr animator)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    const int32_t mode = NativeOrRaise<Animator>(animator).GetUpdateMode();
    // An Animator in mode 0 gives the graph update mode 1 and time mode 3. Since this setter runs
    // before the second lookup, a raise from that lookup would leave the update mode changed and
    // the time mode as it was.
    target.SetUpdateMode(mode == 2 ? 2 : 1);
    target.SetTimeUpdateMode(NativeOrRaise<Animator>(animator).GetUpdateMode() == 1 ? 0 : 3);
}

// Any playable takes the clip, the script playable being the one with a behaviour to drive; a null
// or destroyed clip only drops what an earlier clip bound.
void AnimationPlayableExtensions_SetAnimatedPropertiesInternal(const PlayableHandle* handle, ScriptingObjectPtr clip)
{
    // Used without a null test or a cast: the check raises for a bad handle, and the method called
    // belongs to the Playable base.
    Playable* playable = CheckPlayableHandleArgument(*handle);
    playable->SetAnimatedProperties(NativeOrNull<AnimationClip>(clip));
}

// An output of another kind answers no target and ignores a new one.
AnimationPlayableOutput* AnimationOutputOf(const PlayableOutputHandle* handle)
{
    // The cast works on the address, so an output of another kind gives null; a cast of the
    // reference itself would throw std::bad_cast instead.
    return dynamic_cast<AnimationPlayableOutput*>(&CheckPlayableOutputArgument(*handle));
}

ScriptingObjectPtr AnimationPlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    const AnimationPlayableOutput* output = AnimationOutputOf(handle);
    // Target ID 0 means no Animator is set, the same value the setter stores for a null target.
    // Setting null and then getting thus returns null.
    if (output == nullptr || output->GetTargetAnimatorID() == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(output->GetTargetAnimatorID());
}

// A null wrapper or a destroyed Animator leaves the output without a target.
void AnimationPlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, ScriptingObjectPtr target)
{
    AnimationPlayableOutput* output = AnimationOutputOf(handle);
    // The output stores the Animator's instance ID and not its pointer, so the getter resolves the
    // target afresh on each call.
    const Animator* animator = NativeOrNull<Animator>(target);
    if (output != nullptr)
        output->SetTargetAnimatorID(animator != nullptr ? animator->GetInstanceID() : 0);
}

// A controller playable's calls. A handle of another kind of playable answers neutrally; the
// playable itself reports what a parameter access or a layer index refuses.
AnimatorControllerPlayable* ControllerOf(const PlayableHandle* handle)
{
    // Gives the controller calls below one shared way in: the handle check raises first, then null
    // means another kind of playable.
    return PlayableOfKind<AnimatorControllerPlayable>(handle);
}

core::string NameOf(ScriptingStringPtr name)
{
    // A null managed string becomes the empty text here, so callers can take c_str() and size()
    // without a test of their own.
    return name != nullptr ? ScriptingStringToUTF8(name) : core::string();
}

uint32_t IdOf(const core::string& name)
{
    // Length and text come from the same string, so the ID covers exactly the name that a refusal
    // would later report.
    return ControllerParameterID(name.c_str(), name.size());
}

// How a script named a parameter: the ID looked up, and the name a refusal is reported under (the
// text as the script gave it, or "Hash %d" for an ID).
struct ParameterByName
{
    // Holds its own copy, since the text is needed twice: for the ID before the access and for the
    // report after a refusal.
    core::string name;
    uint32_t Id() const { return IdOf(name); }
    void Report(const ControllerPlayableParameters& parameters, uint32_t status) const
    {
        parameters.ReportParameterError(status, name.c_str());
    }
};

struct ParameterById
{
    // Scripts hold the ID as a signed number while the parameters use an unsigned one. The cast
    // keeps the bits: -1 becomes 4294967295 and is looked up and reported as that.
    int32_t id;
    uint32_t Id() const { return uint32_t(id); }
    void Report(const ControllerPlayableParameters& parameters, uint32_t status) const
    {
        parameters.ReportParameterError(status, uint32_t(id));
    }
};

// These two overloads choose the key type from the script's argument. AccessParameter needs only
// Id() and Report() from the result, so another way of naming a parameter would take one more
// struct and overload.
ParameterByName ParameterKey(ScriptingStringPtr name)
{
    return ParameterByName{NameOf(name)};
}

ParameterById ParameterKey(int32_t id)
{
    return ParameterById{id};
}

// Runs one parameter access of a script and reports its refusal; a handle of another kind of
// playable does nothing.
template<class Key, class Access>
void AccessParameter(const PlayableHandle* handle, Key key, Access access)
{
    // The playable is settled before the key is converted, so for another kind of playable no
    // string is copied and nothing is reported.
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    if (playable == nullptr)
        return;
    const auto parameter = ParameterKey(key);
    // The same object serves the access and the report that may follow it.
    ControllerPlayableParameters parameters = playable->Parameters();
    // The access returns a status instead of raising. kParameterDone ends the call quietly; any
    // other status goes to Report along with the name or ID the script used.
    const uint32_t status = access(parameters, parameter.Id());
    if (status != kParameterDone)
        parameter.Report(parameters, status);
}

// The value, or the type's zero when refused.
template<class T, uint32_t (ControllerPlayableParameters::*Get)(uint32_t, T&) const, class Key>
T GetParameter(const PlayableHandle* handle, Key key)
{
    // Starts as zero because the access may not run at all: for another kind of playable the
    // lambda is never called, and 0, 0.0f or false is returned. Capturing by reference works as
    // AccessParameter calls the lambda before it returns.
    T value{};
    AccessParameter(handle, key, [&value](ControllerPlayableParameters& p, uint32_t id) { return (p.*Get)(id, value); });
    return value;
}

// T comes before Set in the list because the type of the member pointer depends on it. Set must
// take the value by copy and return a status; a method with another signature does not compile
// here.
template<class T, uint32_t (ControllerPlayableParameters::*Set)(uint32_t, T), class Key>
void SetParameter(const PlayableHandle* handle, Key key, T value)
{
    AccessParameter(handle, key, [value](ControllerPlayableParameters& p, uint32_t id) { return (p.*Set)(id, value); });
}

// Setting and resetting a trigger carry no value, so the member takes the ID alone and
// SetParameter does not fit.
template<uint32_t (ControllerPlayableParameters::*Set)(uint32_t), class Key>
void SetTriggerParameter(const PlayableHandle* handle, Key key)
{
    AccessParameter(handle, key, [](ControllerPlayableParameters& p, uint32_t id) { return (p.*Set)(id); });
}

// True for a curve-driven parameter; any refusal but that one is reported.
template<class Key>
bool IsControlledByCurve(const PlayableHandle* handle, Key key)
{
    bool curve = false;
    AccessParameter(handle, key, [&curve](ControllerPlayableParameters& p, uint32_t id) {
        const uint32_t status = p.IsParameterControlledByCurve(id);
        // For this question the curve status is the answer yes and not a refusal, so it is kept in
        // the flag and turned into kParameterDone to stop AccessParameter reporting it. An
        // ordinary parameter gives kParameterDone and false; another status gives false and is
        // reported.
        curve = status == kParameterControlledByCurve;
        return curve ? uint32_t(kParameterDone) : status;
    });
    return curve;
}

bool AnimatorControllerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, ScriptingObjectPtr controller,
    PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AnimatorControllerPlayable* playable = CreatePlayable<AnimatorControllerPlayable>(target);
    *handle = playable->Handle();
    // The controller may be null, as with a clip: the playable is created all the same and holds
    // no controller.
    playable->SetAnimatorController(NativeOrNull<RuntimeAnimatorController>(controller));
    return true;
}

// Each script call is the one piece above for its value type, its access and how the script
// names the parameter.
constexpr auto& AnimatorControllerPlayable_GetFloatString =
    GetParameter<float, &ControllerPlayableParameters::GetFloat, ScriptingStringPtr>;
// The String and ID forms differ only in the key type, which selects the ParameterKey overload.
// GetFloat by ID 5, for instance, looks up 5 directly, while the String form first derives the ID
// from the text.
constexpr auto& AnimatorControllerPlayable_GetFloatID = GetParameter<float, &ControllerPlayableParameters::GetFloat, int32_t>;
constexpr auto& AnimatorControllerPlayable_SetFloatString =
    SetParameter<float, &ControllerPlayableParameters::SetFloat, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_SetFloatID = SetParameter<float, &ControllerPlayableParameters::SetFloat, int32_t>;
constexpr auto& AnimatorControllerPlayable_GetBoolString =
    GetParameter<bool, &ControllerPlayableParameters::GetBool, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_GetBoolID = GetParameter<bool, &ControllerPlayableParameters::GetBool, int32_t>;
constexpr auto& AnimatorControllerPlayable_SetBoolString =
    SetParameter<bool, &ControllerPlayableParameters::SetBool, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_SetBoolID = SetParameter<bool, &ControllerPlayableParameters::SetBool, int32_t>;
constexpr auto& AnimatorControllerPlayable_GetIntegerString =
    GetParameter<int32_t, &ControllerPlayableParameters::GetInteger, ScriptingStringPtr>;
// Value and key are both int32_t here: the first template argument is the value's type, the last
// is the key's.
constexpr auto& AnimatorControllerPlayable_GetIntegerID =
    GetParameter<int32_t, &ControllerPlayableParameters::GetInteger, int32_t>;
constexpr auto& AnimatorControllerPlayable_SetIntegerString =
    SetParameter<int32_t, &ControllerPlayableParameters::SetInteger, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_SetIntegerID =
    SetParameter<int32_t, &ControllerPlayableParameters::SetInteger, int32_t>;
// SetTrigger and ResetTrigger share one template and differ in the member pointer, so refusals are
// reported alike for both.
constexpr auto& AnimatorControllerPlayable_SetTriggerString =
    SetTriggerParameter<&ControllerPlayableParameters::SetTrigger, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_SetTriggerID =
    SetTriggerParameter<&ControllerPlayableParameters::SetTrigger, int32_t>;
constexpr auto& AnimatorControllerPlayable_ResetTriggerString =
    SetTriggerParameter<&ControllerPlayableParameters::ResetTrigger, ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_ResetTriggerID =
    SetTriggerParameter<&ControllerPlayableParameters::ResetTrigger, int32_t>;
constexpr auto& AnimatorControllerPlayable_IsParameterControlledByCurveString = IsControlledByCurve<ScriptingStringPtr>;
constexpr auto& AnimatorControllerPlayable_IsParameterControlledByCurveID = IsControlledByCurve<int32_t>;

int32_t AnimatorControllerPlayable_GetLayerCountInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // Another kind of playable counts 0 layers, so a script looping over the count makes no layer
    // calls.
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

float AnimatorControllerPlayable_GetLayerWeightInternal(const PlayableHandle* handle, int32_t layer)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The layer index goes through unchecked by this function; the playable is the one to refuse a
    // bad one.
    return playable != nullptr ? playable->GetLayerWeight(layer) : 0.0f;
}

void AnimatorControllerPlayable_SetLayerWeightInternal(const PlayableHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->SetLayerWeight(layer, weight);
}

bool AnimatorControllerPlayable_IsInTransitionInternal(const PlayableHandle* handle, int32_t layer)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr && playable->IsInTransition(layer);
}

// Shared by the current-state and next-state calls, which differ in the slot: 0 for the current
// state, 1 for the next.
AnimatorStateInfoRecord StateInfoOf(const PlayableHandle* handle, int32_t layer, int32_t slot)
{
    // Zeroed first, so another kind of playable returns a record of zeros and not indeterminate
    // values.
    AnimatorStateInfoRecord info{};
    if (const AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetAnimatorStateInfo(layer, slot, info);
    return info;
}

AnimatorStateInfoRecord AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    return StateInfoOf(handle, layer, 0);
}

AnimatorStateInfoRecord AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    return StateInfoOf(handle, layer, 1);
}

bool AnimatorControllerPlayable_HasStateInternal(const PlayableHandle* handle, int32_t layer, int32_t state)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // State hashes are signed in scripts and unsigned in the playable; the cast keeps the bits,
    // here and in the play calls below.
    return playable != nullptr && playable->HasState(layer, uint32_t(state));
}

// Playing is a cross-fade with a duration of 0. The script gives the state before the layer while
// PlayOrCrossFade takes the layer first; both are integers, so swapping them would compile without
// a warning.
void AnimatorControllerPlayable_PlayInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFade(layer, uint32_t(state), normalizedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_PlayInFixedTimeInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float fixedTime)
{
    // The fixed-time variant has the same argument order, but the start time goes to a method of
    // its own, so it must not be mixed with the normalized one.
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFadeInFixedTime(layer, uint32_t(state), fixedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInternal(const PlayableHandle* handle, int32_t state, float duration, int32_t layer,
    float normalizedTime)
{
    // Time and duration change places on the way: the script passes duration before time, the
    // playable takes time before duration. For state 9, duration 0.25, layer 0 and time 0.5 the
    // call is (0, 9, 0.5, 0.25, 0).
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFade(layer, uint32_t(state), normalizedTime, duration, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(const PlayableHandle* handle, int32_t state, float duration,
    int32_t layer, float fixedTime)
{
    // The same swap of time and duration applies here.
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFadeInFixedTime(layer, uint32_t(state), fixedTime, duration, 0.0f);
}

int32_t AnimatorControllerPlayable_GetParameterCountInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // Taken from the same list the array call below converts, so the count and the array's length
    // agree while the parameters stay unchanged.
    return playable != nullptr ? int32_t(playable->Parameters().GetParameters().size()) : 0;
}

// An empty array for a playable without a controller; null when the runtime lacks the class.
ScriptingArrayPtr AnimatorControllerPlayable_GetParametersArrayInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // Both branches yield the same array type, so another kind of playable goes through the same
    // conversion with no entries and the script gets an array of length 0.
    const dynamic_array<AnimatorControllerParameter> parameters =
        playable != nullptr ? playable->Parameters().GetParameters() : dynamic_array<AnimatorControllerParameter>(kMemTempAlloc);
    return NewAnimatorParameterArray(FindAnimatorParameterClass(), parameters);
}

ScriptingStringPtr AnimatorControllerPlayable_GetLayerNameInternal(const PlayableHandle* handle, int32_t layer)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // Null covers both another kind of playable and a name the playable does not give; the next
    // line turns it into the empty text, as a core::string must not be built from null.
    const char* name = playable != nullptr ? playable->GetLayerName(layer) : nullptr;
    const core::string text = name != nullptr ? name : "";
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

int32_t AnimatorControllerPlayable_GetLayerIndexInternal(const PlayableHandle* handle, ScriptingStringPtr name)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The temporary string from NameOf lives until the end of the full expression, so its c_str()
    // is valid during the lookup. Another kind of playable answers -1, since 0 would be a real
    // layer.
    return playable != nullptr ? playable->GetLayerIndex(NameOf(name).c_str()) : -1;
}

AnimatorTransitionInfoRecord AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    // Zeroed for the same reason as the state record: this is what another kind of playable
    // returns.
    AnimatorTransitionInfoRecord info{};
    if (const AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetAnimatorTransitionInfo(layer, info);
    return info;
}

int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(const PlayableHandle* handle, int32_t layer, bool current)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The flag picks the clips of the current state when true and of the next when false, as in
    // the two array calls below.
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

ScriptingObjectPtr AnimatorControllerPlayable_GetAnimatorControllerInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    const RuntimeAnimatorController* controller = playable != nullptr ? playable->GetAnimatorController() : nullptr;
    // The script receives the managed wrapper found by the controller's instance ID; without a
    // controller the lookup is skipped and null returned.
    return controller != nullptr ? GetManagedWrapperForInstanceID(controller->GetInstanceID()) : nullptr;
}

dynamic_array<AnimatorClipInfo> ClipInfosOf(const PlayableHandle* handle, int32_t layer, bool current)
{
    // The list uses the temporary allocator, so it is meant for use within one call: both users
    // below hand its contents over at once and keep nothing.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (const AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetAnimatorClipInfo(layer, current, clips);
    return clips;
}

// An empty list still goes to the array maker with a count of 0, so another kind of playable takes
// the same path as a layer without clips.
ScriptingArrayPtr NewClipInfoArray(const PlayableHandle* handle, int32_t layer, bool current)
{
    const dynamic_array<AnimatorClipInfo> clips = ClipInfosOf(handle, layer, current);
    return NewAnimatorClipInfoArray(clips.data(), static_cast<int32_t>(clips.size()));
}

ScriptingArrayPtr AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    return NewClipInfoArray(handle, layer, true);
}

ScriptingArrayPtr AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    return NewClipInfoArray(handle, layer, false);
}

// The list variant fills an object the script supplies instead of returning a new array; the clips
// are gathered the same way.
void AnimatorControllerPlayable_GetAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer, bool current,
    ScriptingObjectPtr list)
{
    const dynamic_array<AnimatorClipInfo> clips = ClipInfosOf(handle, layer, current);
    FillAnimatorClipInfoList(list, clips.data(), static_cast<int32_t>(clips.size()));
}

// The empty text for a hash the controller does not know.
ScriptingStringPtr AnimatorControllerPlayable_ResolveHashInternal(const PlayableHandle* handle, int32_t hash)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    // The signed hash is passed on with its bits unchanged. A null name, from an unknown hash or
    // another kind of playable, ends as the empty string below.
    const char* name = playable != nullptr ? playable->ResolveHash(uint32_t(hash)) : nullptr;
    const core::string text = name != nullptr ? name : "";
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

// Needs no handle, as the hash depends on the text alone. A null name is hashed as the empty text.
int32_t AnimatorControllerPlayable_StringToHash(ScriptingStringPtr name)
{
    const core::string text = NameOf(name);
    return Animator::StringToHash(text.c_str(), text.size());
}
} // namespace

#include "AnimationPlayableBindings.gen.h"

// Runs the seven playable families in the same relative order as the module's registrar table,
// which lists each of them as a row of its own.
void RegisterAnimationPlayableBindings()
{
    RegisterAnimationPlayableExtensionsBindings();
    RegisterAnimationPlayableOutputBindings();
    RegisterAnimationMixerPlayableBindings();
    RegisterAnimationLayerMixerPlayableBindings();
    RegisterAnimationClipPlayableBindings();
    RegisterAnimatorControllerPlayableBindings();
    RegisterAnimationOffsetPlayableBindings();
}
