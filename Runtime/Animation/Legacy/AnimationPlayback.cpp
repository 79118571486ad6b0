// The playback of the legacy Animation component: looking states up by name, playing,
// cross-fading and blending them, queued clones that start when the playing states run out,
// synchronised layers, stopping and rewinding, and the per-update step its list runs.
#include <cmath>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Legacy/PlayingStatesTimeLeft.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
/// Weights at or below this are not sampled.
constexpr float kSampledWeightThreshold = 0.0001f;
// Appended to the source's name to form a clone's name. A clone therefore never matches its source
// by name, and the lookups that should cover both also compare the parent name.
constexpr const char* kQueuedCloneSuffix = " - Queued Clone";

} // namespace

void Animation::ReportNotFound(const core::string& name) const
{
    const core::string message = FormatString(
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the "
        "name '%s' or call this function only for existing animations.",
        name.c_str(), name.c_str());
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState& state) const
{
    const core::string message = FormatString(
        "The animation state %s could not be played because it is not attached to the animation component!\nYou have to "
        "provide an animation state that is attached to the same animation component.",
        state.GetName().c_str());
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
}

// Mode 1 queues a clone behind what is playing on the layer; other modes start the state at once
// with no fade. True means only that the state was found, as a queued clone may start much later.
bool Animation::Play(const core::string& name, int32_t mode)
{
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        ReportNotFound(name);
        return false;
    }
    if (mode == 1)
        QueueCrossFadeState(*state, false, 0, 0.0f);
    else
        CrossFadeState(*state, mode, true, 0.0f);
    return true;
}

bool Animation::PlayDefault(int32_t mode)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(ResolveReferenceOfClass(GetDefaultClip(), AnimationClip::GetClassTypeRecord()));
    if (clip == nullptr)
        return false;
    EnsureStates();
    // The default is matched by clip and not by name, and the first state that uses the clip is
    // played.
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
        {
            if (mode == 1)
                QueueCrossFadeState(*state, false, 0, 0.0f);
            else
                CrossFadeState(*state, mode, true, 0.0f);
            return true;
        }
    ReportLogEntry("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeLog, GetInstanceID());
    return false;
}

void Animation::CrossFade(const core::string& name, float fadeLength, int32_t mode)
{
    if (AnimationState* state = FindState(name))
        CrossFadeState(*state, mode, true, fadeLength);
    else
        ReportNotFound(name);
}

void Animation::Blend(const core::string& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = FindState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        ReportNotFound(name);
}

AnimationState* Animation::QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        ReportNotFound(name);
        return nullptr;
    }
    // Any queue mode other than 0 starts the clone now instead of leaving it in the queue.
    return QueueCrossFadeState(*state, queueMode != 0, playMode, fadeLength);
}

// Raises one state to full weight and takes the others on its layer, or on all layers with
// kStopAll, down to zero. Fades of 0.001 or less are applied at once. UpdateQueue passes
// clearQueue as false, so that starting one entry does not throw away those waiting behind it.
void Animation::CrossFadeState(AnimationState& played, int32_t playMode, bool clearQueue, float fadeLength)
{
    const bool allLayers = (playMode & kStopAll) != 0;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != played.GetLayer())
            continue;
        if (state == &played)
        {
            found = true;
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeightImmediate(0.0f, false);
        }
    }
    // Walks backwards so that erase_at does not shift entries still to be visited. A dropped clone
    // is still in m_States, so it is only marked here and UpdateAnimation deletes it when its loop
    // reaches it.
    if (clearQueue)
        for (size_t i = m_Queue.size(); i-- > 0;)
        {
            AnimationState& clone = *m_Queue[i].state;
            if (!allLayers && clone.GetLayer() != played.GetLayer())
                continue;
            clone.Stop();
            clone.SetAutoCleanup(true);
            clone.SetPendingDestruction();
            m_Queue.erase_at(i);
        }
    if (!found)
        ReportNotAttached(played);
}

// Unlike a cross-fade this leaves the weights of the other states alone, so several states can be
// blended on one layer.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!ContainsState(&state))
    {
        ReportNotAttached(state);
        return;
    }
    state.SetEnabled(true);
    state.FadeTo(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

AnimationState* Animation::CloneStateForQueue(AnimationState& source)
{
    EnsureStates();
    if (!ContainsState(&source))
        return nullptr;
    AnimationState* clone = NewState();
    core::string name(kMemString);
    // The suffix has 15 characters, so 16 extra hold the whole name without growing the string
    // again.
    name.reserve(source.GetName().size() + 16);
    name.append(source.GetName());
    name.append(kQueuedCloneSuffix);
    clone->Init(name, source.GetClip(), source.GetWrapMode(), true, GetLegacyAnimationClock());
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    // Change flags left by the set-up calls are dropped; kDirtyStateOrder on the component
    // announces the new state instead.
    clone->ClearChangeFlags();
    m_States.push_back(clone);
    m_DirtyFlags |= kDirtyStateOrder;
    return clone;
}

// Always works on a clone, so the source state keeps its own time and weight and can be queued
// again while an earlier clone still plays. The component keeps the clone in m_States, and the
// returned pointer is valid only until the clone is cleaned up.
AnimationState* Animation::QueueCrossFadeState(AnimationState& state, bool playNow, int32_t playMode, float fadeLength)
{
    AnimationState* clone = CloneStateForQueue(state);
    if (clone == nullptr)
    {
        ReportNotAttached(state);
        return nullptr;
    }
    clone->SetAutoCleanup(true);
    if (playNow)
        CrossFadeState(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back({playMode, fadeLength, clone});
    return clone;
}

void Animation::UpdateQueue(bool& needsSample)
{
    // One pass over the states gives both remaining times: it is repeated only for an entry of
    // another layer, or after an entry started.
    bool known = false;
    int32_t knownLayer = 0;
    PlayingStatesTimeLeft left;
    size_t i = 0;
    while (i < m_Queue.size())
    {
        // Taken as a copy, because the entry is erased before its state is started.
        const QueuedAnimation entry = m_Queue[i];
        const int32_t layer = entry.state->GetLayer();
        if (!known || (entry.playMode != kStopAll && layer != knownLayer))
        {
            left = GetPlayingStatesTimeLeft(m_States, layer);
            knownLayer = layer;
            known = true;
        }
        // A kStopAll entry waits for the states of all layers, another entry only for those of its
        // own layer.
        const float remaining = entry.playMode == kStopAll ? left.all : left.layer;
        // An entry starts once the time left has shrunk to its fade length, so that the fade
        // overlaps the end of what is playing. With a fade of 0.3 it waits at 1.0 left and starts
        // at 0.25. The negated comparison also keeps it waiting when the time left is NaN.
        if (!(entry.fadeLength >= remaining))
        {
            ++i;
            continue;
        }
        m_Queue.erase_at(i);
        CrossFadeState(*entry.state, entry.playMode, false, entry.fadeLength);
        needsSample = true;
        // The clone just started changes the time left, so the next entry, now at the same index,
        // must be measured afresh.
        known = false;
    }
}

void Animation::SyncLayerTimes(int32_t layer)
{
    float total = 0.0f;
    float speed = 0.0f;
    double time = 0.0;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float weight = state->GetWeight() > 0.0f ? state->GetWeight() : 0.0f;
        const float length = state->GetLength();
        total += weight;
        // Avoids a division by zero; a state without length gets speed and time 0 below.
        if (length != 0.0f)
        {
            speed += weight * state->GetSpeed() / length;
            time += weight * state->GetTime() / length;
        }
    }
    // With next to no weight there is no meaningful mean, so times and speeds stay as they are.
    if (!(total > 0.0001f))
        return;
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        state->SetSyncedSpeed(speed / total * length);
        state->SetTime(time / total * length);
    }
}

// Runs one update in a fixed order: synchronise layers, advance states, start queued clones, then
// sample once for everything. The queue comes after the states so that it sees their new times,
// and before the sample so that a clone started now is already part of the pose.
void Animation::UpdateAnimation(double time)
{
    ++m_UpdateCount;
    m_LastUpdateTime = time;
    // Counts nested calls, so that only the outermost update frees the graveyard and states
    // deleted meanwhile outlive the loops that may still point at them.
    ++m_UpdateDepth;
    for (int32_t layer : m_SyncedLayers)
        SyncLayerTimes(layer);
    bool needsSample = false;
    m_Stopped.clear();
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // A true result puts the state on the list for one last sample, unless it is about to be
        // deleted.
        if (state->IsEnabled() && state->Update(*this, time) && !state->IsPendingDestruction())
            m_Stopped.push_back(state);
        // An event handler may have removed states: find this one again.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kSampledWeightThreshold)
            needsSample = true;
        m_DirtyFlags |= state->GetChangeFlags();
        state->ClearChangeFlags();
        if (state->IsPendingDestruction())
        {
            // The index stays where it is, since the next state moves into the freed place.
            DeleteState(i);
            m_DirtyFlags |= kDirtyStateOrder;
            continue;
        }
        ++i;
    }
    UpdateQueue(needsSample);
    // Begin and end must bracket the sample, so that states which stopped in this update still
    // contribute their last pose. They force a sample even when nothing else is playing.
    for (AnimationState* state : m_Stopped)
        state->BeginFinalSample();
    if (!m_Stopped.empty())
        needsSample = true;
    if (needsSample)
        SampleInternal();
    for (AnimationState* state : m_Stopped)
        state->EndFinalSample();
    m_Stopped.clear();
    --m_UpdateDepth;
    if (m_UpdateDepth == 0)
        FreeGraveyard();
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // An entry left here would still be started by a later update.
    m_Queue.clear();
}

void Animation::Stop(const core::string& name)
{
    for (AnimationState* state : m_States)
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            state->Stop();
    // Queue entries hold clones, so the requested name is compared with the parent name.
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state->GetParentName() == name)
            m_Queue.erase_at(i);
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::Rewind(const core::string& name)
{
    if (m_States.empty())
        return;
    // Only the first state with exactly this name is rewound; its clones keep their time.
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
        {
            state->SetTime(0.0);
            return;
        }
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

// A playing clone counts as its source, so a state started through the queue is reported under the
// name the caller used.
bool Animation::IsPlaying(const core::string& name) const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled() && (state->GetName() == name || (state->IsClone() && state->GetParentName() == name)))
            return true;
    return false;
}

bool Animation::HasSampleableState() const
{
    for (const AnimationState* state : m_States)
        if (state->GetClipInstanceID() != 0 && state->IsEnabled() && state->GetWeight() > kSampledWeightThreshold)
            return true;
    return false;
}

// Samples the current times and weights without advancing states or the queue. Change flags are
// collected first because SampleInternal passes them to the blender; if nothing can be sampled
// they stay in m_DirtyFlags for the next sample.
void Animation::Sample()
{
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= state->GetChangeFlags();
        state->ClearChangeFlags();
    }
    if (HasSampleableState())
        SampleInternal();
}

// Gives extra systems only when the component animates with physics and the update runs inside a
// fixed time step; otherwise 0.
uint64_t Animation::ExtraSystemsOfThisUpdate() const
{
    const TimeManager* timeManager = GetTimeManager();
    if (m_AnimatePhysics && timeManager != nullptr && timeManager->IsInFixedTimeStep())
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            return dispatch->GetSystemsForKinds(kAnimatedWithPhysics);
    return 0;
}

// The blender rebinds and re-sorts only when the component or a state asked for it since the
// last sample.
void Animation::SampleInternal()
{
    // Returning before the flags are cleared keeps the pending changes for a later sample.
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    m_Blender.MarkDirty(m_DirtyFlags);
    m_DirtyFlags = 0;
    m_Blender.Sample(*gameObject, m_States, m_AnimatePhysics, ExtraSystemsOfThisUpdate());
}
