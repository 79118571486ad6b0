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
template<class T>
T* PlayableOfKind(const PlayableHandle* handle)
{
    return dynamic_cast<T*>(CheckPlayableHandleArgument(*handle));
}

template<class T, class... Args>
PlayableHandle CreateInGraph(const PlayableGraphHandle* graph, Args&&... args)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    return CreatePlayable<T>(target, std::forward<Args>(args)...)->Handle();
}

bool AnimationMixerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, int32_t inputCount, PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(target);
    *handle = mixer->Handle();
    mixer->SetInputCount(inputCount);
    return true;
}

bool AnimationLayerMixerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationLayerMixerPlayable>(graph);
    return true;
}

bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer)
{
    const AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
    return mixer != nullptr && layer <= uint32_t(INT32_MAX) && mixer->IsLayerAdditive(int32_t(layer));
}

void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(const PlayableHandle* handle, uint32_t layer, bool value)
{
    if (AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
        mixer != nullptr && layer <= uint32_t(INT32_MAX))
        mixer->SetLayerAdditive(int32_t(layer), value);
}

void AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle, uint32_t layer,
    ScriptingObjectPtr mask)
{
    AnimationLayerMixerPlayable* mixer = PlayableOfKind<AnimationLayerMixerPlayable>(handle);
    AvatarMask& avatarMask = NativeOrRaise<AvatarMask>(mask);
    if (mixer != nullptr && layer <= uint32_t(INT32_MAX))
        mixer->SetLayerMaskFromAvatarMask(int32_t(layer), avatarMask);
}

BlobFloat3 ToBlob(const Vector3f& v)
{
    return BlobFloat3{v.x, v.y, v.z, 0.0f};
}

BlobFloat4 ToBlob(const Quaternionf& q)
{
    return BlobFloat4{q.x, q.y, q.z, q.w};
}

bool AnimationOffsetPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, const Vector3f* position,
    const Quaternionf* rotation, PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationOffsetPlayable>(graph, ToBlob(*position), ToBlob(*rotation));
    return true;
}

Vector3f AnimationOffsetPlayable_GetPositionInternal(const PlayableHandle* handle)
{
    const AnimationOffsetPlayable* offset = PlayableOfKind<AnimationOffsetPlayable>(handle);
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
    playable->SetClipAsset(NativeOrNull<AnimationClip>(clip));
    return true;
}

ScriptingObjectPtr AnimationClipPlayable_GetAnimationClipInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle);
    if (playable == nullptr || playable->GetAssetReferenceID() == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(playable->GetAssetReferenceID());
}

bool AnimationClipPlayable_GetApplyFootIKInternal(const PlayableHandle* handle)
{
    const AnimationClipPlayable* playable = PlayableOfKind<AnimationClipPlayable>(handle);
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
    const core::string text = ScriptingStringToUTF8(name);
    *handle = CreateAnimationPlayableOutput(target, text.c_str(), text.size())->Handle();
    return true;
}

bool AnimationPlayableGraphExtensions_InternalCreateAnimationMotionXToDeltaPlayable(const PlayableGraphHandle* graph,
    PlayableHandle* handle)
{
    *handle = CreateInGraph<AnimationMotionXToDeltaPlayable>(graph);
    return true;
}

int32_t AnimationPlayableGraphExtensions_InternalAnimationOutputCount(const PlayableGraphHandle* graph)
{
    return CheckPlayableGraphArgument(*graph).GetOutputCountByKind(kPlayableKindAnimation);
}

// Past the last animation output the handle is left as the script passed it.
bool AnimationPlayableGraphExtensions_InternalGetAnimationOutput(const PlayableGraphHandle* graph, int32_t index,
    PlayableOutputHandle* handle)
{
    const PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    PlayableOutput* output = index >= 0 ? target.GetOutputByKind(kPlayableKindAnimation, index) : nullptr;
    if (output == nullptr)
        return false;
    *handle = output->Handle();
    return true;
}

void AnimationPlayableGraphExtensions_InternalDestroyOutput(const PlayableGraphHandle* graph, const PlayableOutputHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    CheckPlayableOutputArgument(*handle);
    target.DestroyOutput(*handle);
}

// The graph takes the Animator's update mode: 1 gives graph mode 1 with time mode 0, 2 gives 2 and 3,
// anything else 1 and 3. The Animator is looked up again for the second step.
void AnimationPlayableGraphExtensions_InternalSyncUpdateAndTimeMode(const PlayableGraphHandle* graph, ScriptingObjectPtr animator)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    const int32_t mode = NativeOrRaise<Animator>(animator).GetUpdateMode();
    target.SetUpdateMode(mode == 2 ? 2 : 1);
    target.SetTimeUpdateMode(NativeOrRaise<Animator>(animator).GetUpdateMode() == 1 ? 0 : 3);
}

// Any playable takes the clip, the script playable being the one with a behaviour to drive; a null
// or destroyed clip only drops what an earlier clip bound.
void AnimationPlayableExtensions_SetAnimatedPropertiesInternal(const PlayableHandle* handle, ScriptingObjectPtr clip)
{
    Playable* playable = CheckPlayableHandleArgument(*handle);
    playable->SetAnimatedProperties(NativeOrNull<AnimationClip>(clip));
}

// An output of another kind answers no target and ignores a new one.
AnimationPlayableOutput* AnimationOutputOf(const PlayableOutputHandle* handle)
{
    return dynamic_cast<AnimationPlayableOutput*>(&CheckPlayableOutputArgument(*handle));
}

ScriptingObjectPtr AnimationPlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    const AnimationPlayableOutput* output = AnimationOutputOf(handle);
    if (output == nullptr || output->GetTargetAnimatorID() == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(output->GetTargetAnimatorID());
}

// A null wrapper or a destroyed Animator leaves the output without a target.
void AnimationPlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, ScriptingObjectPtr target)
{
    AnimationPlayableOutput* output = AnimationOutputOf(handle);
    const Animator* animator = NativeOrNull<Animator>(target);
    if (output != nullptr)
        output->SetTargetAnimatorID(animator != nullptr ? animator->GetInstanceID() : 0);
}

// A controller playable's calls. A handle of another kind of playable answers neutrally; the
// playable itself reports what a parameter access or a layer index refuses.
AnimatorControllerPlayable* ControllerOf(const PlayableHandle* handle)
{
    return PlayableOfKind<AnimatorControllerPlayable>(handle);
}

core::string NameOf(ScriptingStringPtr name)
{
    return name != nullptr ? ScriptingStringToUTF8(name) : core::string();
}

uint32_t IdOf(const core::string& name)
{
    return ControllerParameterID(name.c_str(), name.size());
}

// Runs one parameter access and reports a refusal naming the parameter by its name.
template<class Access>
void ByName(const PlayableHandle* handle, ScriptingStringPtr name, Access access)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    if (playable == nullptr)
        return;
    const core::string text = NameOf(name);
    ControllerPlayableParameters parameters = playable->Parameters();
    const uint32_t status = access(parameters, IdOf(text));
    if (status != kParameterDone)
        parameters.ReportParameterError(status, text.c_str());
}

// The same by ID: the warning names the parameter "Hash %d".
template<class Access>
void ById(const PlayableHandle* handle, int32_t id, Access access)
{
    AnimatorControllerPlayable* playable = ControllerOf(handle);
    if (playable == nullptr)
        return;
    ControllerPlayableParameters parameters = playable->Parameters();
    const uint32_t status = access(parameters, uint32_t(id));
    if (status != kParameterDone)
        parameters.ReportParameterError(status, uint32_t(id));
}

bool AnimatorControllerPlayable_CreateHandleInternal(const PlayableGraphHandle* graph, ScriptingObjectPtr controller,
    PlayableHandle* handle)
{
    PlayableGraph& target = CheckPlayableGraphArgument(*graph);
    AnimatorControllerPlayable* playable = CreatePlayable<AnimatorControllerPlayable>(target);
    *handle = playable->Handle();
    playable->SetAnimatorController(NativeOrNull<RuntimeAnimatorController>(controller));
    return true;
}

float AnimatorControllerPlayable_GetFloatString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    float value = 0.0f;
    ByName(handle, name, [&value](ControllerPlayableParameters& p, uint32_t id) { return p.GetFloat(id, value); });
    return value;
}

float AnimatorControllerPlayable_GetFloatID(const PlayableHandle* handle, int32_t id)
{
    float value = 0.0f;
    ById(handle, id, [&value](ControllerPlayableParameters& p, uint32_t key) { return p.GetFloat(key, value); });
    return value;
}

void AnimatorControllerPlayable_SetFloatString(const PlayableHandle* handle, ScriptingStringPtr name, float value)
{
    ByName(handle, name, [value](ControllerPlayableParameters& p, uint32_t id) { return p.SetFloat(id, value); });
}

void AnimatorControllerPlayable_SetFloatID(const PlayableHandle* handle, int32_t id, float value)
{
    ById(handle, id, [value](ControllerPlayableParameters& p, uint32_t key) { return p.SetFloat(key, value); });
}

bool AnimatorControllerPlayable_GetBoolString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    bool value = false;
    ByName(handle, name, [&value](ControllerPlayableParameters& p, uint32_t id) { return p.GetBool(id, value); });
    return value;
}

bool AnimatorControllerPlayable_GetBoolID(const PlayableHandle* handle, int32_t id)
{
    bool value = false;
    ById(handle, id, [&value](ControllerPlayableParameters& p, uint32_t key) { return p.GetBool(key, value); });
    return value;
}

void AnimatorControllerPlayable_SetBoolString(const PlayableHandle* handle, ScriptingStringPtr name, bool value)
{
    ByName(handle, name, [value](ControllerPlayableParameters& p, uint32_t id) { return p.SetBool(id, value); });
}

void AnimatorControllerPlayable_SetBoolID(const PlayableHandle* handle, int32_t id, bool value)
{
    ById(handle, id, [value](ControllerPlayableParameters& p, uint32_t key) { return p.SetBool(key, value); });
}

int32_t AnimatorControllerPlayable_GetIntegerString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    int32_t value = 0;
    ByName(handle, name, [&value](ControllerPlayableParameters& p, uint32_t id) { return p.GetInteger(id, value); });
    return value;
}

int32_t AnimatorControllerPlayable_GetIntegerID(const PlayableHandle* handle, int32_t id)
{
    int32_t value = 0;
    ById(handle, id, [&value](ControllerPlayableParameters& p, uint32_t key) { return p.GetInteger(key, value); });
    return value;
}

void AnimatorControllerPlayable_SetIntegerString(const PlayableHandle* handle, ScriptingStringPtr name, int32_t value)
{
    ByName(handle, name, [value](ControllerPlayableParameters& p, uint32_t id) { return p.SetInteger(id, value); });
}

void AnimatorControllerPlayable_SetIntegerID(const PlayableHandle* handle, int32_t id, int32_t value)
{
    ById(handle, id, [value](ControllerPlayableParameters& p, uint32_t key) { return p.SetInteger(key, value); });
}

void AnimatorControllerPlayable_SetTriggerString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    ByName(handle, name, [](ControllerPlayableParameters& p, uint32_t id) { return p.SetTrigger(id); });
}

void AnimatorControllerPlayable_SetTriggerID(const PlayableHandle* handle, int32_t id)
{
    ById(handle, id, [](ControllerPlayableParameters& p, uint32_t key) { return p.SetTrigger(key); });
}

void AnimatorControllerPlayable_ResetTriggerString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    ByName(handle, name, [](ControllerPlayableParameters& p, uint32_t id) { return p.ResetTrigger(id); });
}

void AnimatorControllerPlayable_ResetTriggerID(const PlayableHandle* handle, int32_t id)
{
    ById(handle, id, [](ControllerPlayableParameters& p, uint32_t key) { return p.ResetTrigger(key); });
}

// True for a curve-driven parameter; any refusal but that one is reported.
bool AnimatorControllerPlayable_IsParameterControlledByCurveString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    bool curve = false;
    ByName(handle, name, [&curve](ControllerPlayableParameters& p, uint32_t id) {
        const uint32_t status = p.IsParameterControlledByCurve(id);
        curve = status == kParameterControlledByCurve;
        return curve ? uint32_t(kParameterDone) : status;
    });
    return curve;
}

bool AnimatorControllerPlayable_IsParameterControlledByCurveID(const PlayableHandle* handle, int32_t id)
{
    bool curve = false;
    ById(handle, id, [&curve](ControllerPlayableParameters& p, uint32_t key) {
        const uint32_t status = p.IsParameterControlledByCurve(key);
        curve = status == kParameterControlledByCurve;
        return curve ? uint32_t(kParameterDone) : status;
    });
    return curve;
}

int32_t AnimatorControllerPlayable_GetLayerCountInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

float AnimatorControllerPlayable_GetLayerWeightInternal(const PlayableHandle* handle, int32_t layer)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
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

AnimatorStateInfoRecord StateInfoOf(const PlayableHandle* handle, int32_t layer, int32_t slot)
{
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
    return playable != nullptr && playable->HasState(layer, uint32_t(state));
}

void AnimatorControllerPlayable_PlayInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFade(layer, uint32_t(state), normalizedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_PlayInFixedTimeInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float fixedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFadeInFixedTime(layer, uint32_t(state), fixedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInternal(const PlayableHandle* handle, int32_t state, float duration, int32_t layer,
    float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFade(layer, uint32_t(state), normalizedTime, duration, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(const PlayableHandle* handle, int32_t state, float duration,
    int32_t layer, float fixedTime)
{
    if (AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->PlayOrCrossFadeInFixedTime(layer, uint32_t(state), fixedTime, duration, 0.0f);
}

int32_t AnimatorControllerPlayable_GetParameterCountInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr ? int32_t(playable->Parameters().GetParameters().size()) : 0;
}

// An empty array for a playable without a controller; null when the runtime lacks the class.
ScriptingArrayPtr AnimatorControllerPlayable_GetParametersArrayInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    const dynamic_array<AnimatorControllerParameter> parameters =
        playable != nullptr ? playable->Parameters().GetParameters() : dynamic_array<AnimatorControllerParameter>(kMemTempAlloc);
    return NewAnimatorParameterArray(FindAnimatorParameterClass(), parameters);
}

ScriptingStringPtr AnimatorControllerPlayable_GetLayerNameInternal(const PlayableHandle* handle, int32_t layer)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    const char* name = playable != nullptr ? playable->GetLayerName(layer) : nullptr;
    const core::string text = name != nullptr ? name : "";
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

int32_t AnimatorControllerPlayable_GetLayerIndexInternal(const PlayableHandle* handle, ScriptingStringPtr name)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr ? playable->GetLayerIndex(NameOf(name).c_str()) : -1;
}

AnimatorTransitionInfoRecord AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorTransitionInfoRecord info{};
    if (const AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetAnimatorTransitionInfo(layer, info);
    return info;
}

int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(const PlayableHandle* handle, int32_t layer, bool current)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

ScriptingObjectPtr AnimatorControllerPlayable_GetAnimatorControllerInternal(const PlayableHandle* handle)
{
    const AnimatorControllerPlayable* playable = ControllerOf(handle);
    const RuntimeAnimatorController* controller = playable != nullptr ? playable->GetAnimatorController() : nullptr;
    return controller != nullptr ? GetManagedWrapperForInstanceID(controller->GetInstanceID()) : nullptr;
}

dynamic_array<AnimatorClipInfo> ClipInfosOf(const PlayableHandle* handle, int32_t layer, bool current)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (const AnimatorControllerPlayable* playable = ControllerOf(handle))
        playable->GetAnimatorClipInfo(layer, current, clips);
    return clips;
}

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
    const char* name = playable != nullptr ? playable->ResolveHash(uint32_t(hash)) : nullptr;
    const core::string text = name != nullptr ? name : "";
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

int32_t AnimatorControllerPlayable_StringToHash(ScriptingStringPtr name)
{
    const core::string text = NameOf(name);
    return Animator::StringToHash(text.c_str(), text.size());
}
} // namespace

#include "AnimationPlayableBindings.gen.h"
