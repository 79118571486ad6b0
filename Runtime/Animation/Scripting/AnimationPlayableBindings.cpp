// The internal calls of the animation playables. Every handle goes through the playables' own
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
} // namespace

#include "AnimationPlayableBindings.gen.h"
