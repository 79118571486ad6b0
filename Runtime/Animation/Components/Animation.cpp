#include "Runtime/Animation/Components/Animation.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Animation, 111, &Animation::InitializeClass, nullptr, &Animation::CleanupClass)

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    m_Link.owner = this;
}

Animation::~Animation()
{
    LegacyAnimationManager::Remove(m_Link);
    DestroyStates();
}

void Animation::InitializeClass()
{
    LegacyAnimationManager::Create();
}

void Animation::CleanupClass()
{
    LegacyAnimationManager::Destroy();
}

void Animation::Reset()
{
    Behaviour::Reset();
    m_Animation = AnimationClipReference();
    m_Animations.clear();
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_CullingType = 0;
    DestroyStates();
    m_SyncedLayers.clear();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Animation)

void Animation::AddToManager()
{
    if (LegacyAnimationManager* manager = GetLegacyAnimationManager())
        manager->Add(m_Link, m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    LegacyAnimationManager::Remove(m_Link);
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    if (m_AnimatePhysics == animatePhysics)
        return;
    m_AnimatePhysics = animatePhysics;
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    if (m_Link.next != nullptr && manager != nullptr)
        manager->Add(m_Link, m_AnimatePhysics);
}

uint64_t Animation::ExtraSystemsOfThisUpdate() const
{
    const TimeManager* timeManager = GetTimeManager();
    if (m_AnimatePhysics && timeManager != nullptr && timeManager->IsInFixedTimeStep())
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            return dispatch->GetSystemsForKinds(kAnimatedWithPhysics);
    return 0;
}

void Animation::UpdateAnimation(double time)
{
    const double deltaTime = m_UpdateCount > 0 ? time - m_LastUpdateTime : 0.0;
    ++m_UpdateCount;
    m_LastUpdateTime = time;
    const uint64_t extraSystems = ExtraSystemsOfThisUpdate();
    if (IsPlaying())
    {
        for (AnimationState* state : m_States)
            state->Step(deltaTime, m_WrapMode);
        StartQueued();
        SampleStates(extraSystems);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    AnimationClip* clip = static_cast<AnimationClip*>(ResolveReferenceOfClass(m_Animation.m_InstanceID, AnimationClip::GetClassTypeRecord()));
    if (gameObject == nullptr || clip == nullptr)
        return;
    const int32_t wrapMode = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
    SampleAnimation(*gameObject, *clip, wrapMode, static_cast<float>(time), extraSystems);
}

bool Animation::SampleStates(uint64_t extraSystems)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    m_Blender.Sample(*gameObject, m_States, m_WrapMode, m_AnimatePhysics, extraSystems);
    return true;
}

void Animation::SetWrapMode(int32_t wrapMode)
{
    m_WrapMode = wrapMode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(wrapMode);
}

namespace
{
template<class T>
void EraseAt(dynamic_array<T>& array, size_t index)
{
    for (size_t i = index + 1; i < array.size(); ++i)
        array[i - 1] = array[i];
    array.pop_back();
}

AnimationState* NewState(const core::string& name, AnimationClip* clip, int32_t wrapMode)
{
    void* block = AllocateMemory(sizeof(AnimationState), alignof(AnimationState), kMemAnimation);
    return new (block) AnimationState(name, clip, wrapMode);
}

void ReportMissingState(const core::string& name)
{
    const core::string message = FormatString(
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the "
        "name '%s' or call this function only for existing animations.",
        name.c_str(), name.c_str());
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning);
}
} // namespace

void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_States[index];
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            EraseAt(m_Queue, i);
    EraseAt(m_States, index);
    state->~AnimationState();
    FreeMemory(state, kMemAnimation);
}

void Animation::DestroyStates()
{
    while (!m_States.empty())
        DestroyState(m_States.size() - 1);
}


void Animation::EnsureStates()
{
    if (!m_States.empty())
        return;
    for (const AnimationClipReference& reference : m_Animations)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(ResolveReferenceOfClass(reference.m_InstanceID, AnimationClip::GetClassTypeRecord()));
        if (clip == nullptr || FindState(clip->GetName()) != nullptr)
            continue;
        m_States.push_back(NewState(clip->GetName(), clip, m_WrapMode));
    }
}

AnimationState* Animation::FindState(const core::string& name)
{
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

void Animation::StopOthers(const AnimationState& playing, int32_t mode)
{
    for (AnimationState* state : m_States)
        if (state != &playing && (mode == kStopAll || state->GetLayer() == playing.GetLayer()))
        {
            state->SetEnabled(false);
            state->SetTime(0.0);
        }
}

bool Animation::Play(const core::string& name, int32_t mode)
{
    EnsureStates();
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        ReportMissingState(name);
        return false;
    }
    StopOthers(*state, mode);
    state->SetEnabled(true);
    state->FadeTo(1.0f, 0.0f, false);
    return true;
}

bool Animation::PlayDefault(int32_t mode)
{
    EnsureStates();
    AnimationClip* clip = static_cast<AnimationClip*>(ResolveReferenceOfClass(m_Animation.m_InstanceID, AnimationClip::GetClassTypeRecord()));
    AnimationState* state = clip != nullptr ? FindState(clip->GetName()) : nullptr;
    if (state == nullptr)
    {
        ReportLogEntry("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeWarning);
        return false;
    }
    return Play(state->GetName(), mode);
}

void Animation::CrossFade(const core::string& name, float fadeLength, int32_t mode)
{
    EnsureStates();
    AnimationState* target = FindState(name);
    if (target == nullptr)
    {
        ReportMissingState(name);
        return;
    }
    for (AnimationState* state : m_States)
        if (state != target && state->IsEnabled() && (mode == kStopAll || state->GetLayer() == target->GetLayer()))
            state->FadeTo(0.0f, fadeLength, true);
    target->SetEnabled(true);
    target->FadeTo(1.0f, fadeLength, false);
}

void Animation::Blend(const core::string& name, float targetWeight, float fadeLength)
{
    EnsureStates();
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        ReportMissingState(name);
        return;
    }
    state->SetEnabled(true);
    state->FadeTo(targetWeight, fadeLength, false);
}

AnimationState* Animation::QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode, int32_t playMode)
{
    EnsureStates();
    AnimationState* parent = FindState(name);
    if (parent == nullptr)
    {
        ReportMissingState(name);
        return nullptr;
    }
    AnimationState* copy = NewState(name + " (queued)", parent->GetClip(), parent->GetWrapMode());
    copy->MakeCloneOf(*parent);
    m_States.push_back(copy);
    if (queueMode == kPlayNow || !IsPlaying())
    {
        for (AnimationState* state : m_States)
            if (state != copy && state->IsEnabled() && (playMode == kStopAll || state->GetLayer() == copy->GetLayer()))
                state->FadeTo(0.0f, fadeLength, true);
        copy->SetEnabled(true);
        copy->FadeTo(1.0f, fadeLength, false);
    }
    else
        m_Queue.push_back({copy, playMode, fadeLength});
    return copy;
}

void Animation::StartQueued()
{
    while (!m_Queue.empty())
    {
        const QueuedState next = m_Queue.front();
        for (const AnimationState* state : m_States)
            if (state != next.state && state->IsEnabled() && (next.playMode == kStopAll || state->GetLayer() == next.state->GetLayer()))
                return;
        EraseAt(m_Queue, 0);
        next.state->SetEnabled(true);
        next.state->FadeTo(1.0f, next.fadeLength, false);
    }
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
    {
        state->SetEnabled(false);
        state->SetTime(0.0);
    }
    m_Queue.clear();
}

void Animation::Stop(const core::string& name)
{
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state->GetParentName() == name)
            EraseAt(m_Queue, i);
    for (AnimationState* state : m_States)
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
        {
            state->SetEnabled(false);
            state->SetTime(0.0);
        }
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::Rewind(const core::string& name)
{
    if (AnimationState* state = FindState(name))
        state->SetTime(0.0);
}

void Animation::Sample()
{
    SampleStates(ExtraSystemsOfThisUpdate());
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const core::string& name) const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled() && (state->GetName() == name || (state->IsClone() && state->GetParentName() == name)))
            return true;
    return false;
}

void Animation::AddClip(AnimationClip& clip, const core::string& name)
{
    EnsureStates();
    bool listed = false;
    for (const AnimationClipReference& reference : m_Animations)
        listed = listed || reference.m_InstanceID == clip.GetInstanceID();
    if (!listed)
    {
        AnimationClipReference reference;
        reference.m_InstanceID = clip.GetInstanceID();
        m_Animations.push_back(reference);
    }
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->GetName() == name)
        {
            DestroyState(i);
            break;
        }
    m_States.push_back(NewState(name, &clip, m_WrapMode));
}

void Animation::RemoveClip(int32_t clipInstanceID)
{
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClipInstanceID() == clipInstanceID)
            DestroyState(i);
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].m_InstanceID == clipInstanceID)
            EraseAt(m_Animations, i);
}

void Animation::RemoveClip(const core::string& name)
{
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetName() == name)
            DestroyState(i);
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        const Object* clip = ResolveReferenceOfClass(m_Animations[i].m_InstanceID, AnimationClip::GetClassTypeRecord());
        if (clip != nullptr && name == clip->GetName())
            EraseAt(m_Animations, i);
    }
}

void Animation::SyncLayer(int32_t layer)
{
    const int32_t* at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    const size_t index = static_cast<size_t>(at - m_SyncedLayers.begin());
    if (index < m_SyncedLayers.size() && m_SyncedLayers[index] == layer)
        return;
    m_SyncedLayers.push_back(layer);
    for (size_t i = m_SyncedLayers.size() - 1; i > index; --i)
        m_SyncedLayers[i] = m_SyncedLayers[i - 1];
    m_SyncedLayers[index] = layer;
}
