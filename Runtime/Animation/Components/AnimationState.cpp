/*
 * Advances one legacy animation clip's playback: each step moves an unwrapped double time and a
 * wrapped float time, fires the clip events that were crossed, then runs fades and stops.
 * UpdateStep picks the wrap-mode path, FireEvents walks the event cursor, and UpdateFadeAndStop
 * comes last. Event handlers may call back into the state in the middle of a step, so the step
 * detects this through m_TimeGeneration and m_Cursor and lets the handler's values win. Range and
 * event flag are copies of the clip's data, refreshed through a list of states that the clip
 * heads. Init has to read the clip before it wraps the time.
 */
#include "Runtime/Animation/Components/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/Animation/Scripting/AnimationEventFiring.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr float kInfinityOfState = std::numeric_limits<float>::infinity();

// Zero counts as a direction of its own, so going from 1 to 0 is a change of sign, just as going
// from 1 to -1 is.
int SignOfState(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

bool StopsAtItsEnd(int32_t wrapMode)
{
    return wrapMode == kWrapDefault || wrapMode == kWrapOnce;
}
} // namespace

// The two back pointers let code that holds only the link or the list node get back to the state.
// FromScriptingPointer and OnClipStatesChanged depend on them.
AnimationState::AnimationState()
    : m_Name(kMemString)
    , m_ParentName(kMemString)
    , m_MixingTransforms(kMemAnimation)
{
    m_Link.owner = this;
    m_ClipNode.state = this;
}

AnimationState::AnimationState(const core::string& name, AnimationClip* clip, int32_t wrapMode)
    : AnimationState()
{
    Init(name, clip, wrapMode, false, GetLegacyAnimationClock());
}

AnimationState::~AnimationState()
{
    Cleanup();
}

// Usable on a state that already plays a clip: it leaves the old clip's list before joining the
// new one. Names of mixing transforms and the parent are not reset here.
void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool clone, double globalTime)
{
    m_IsClone = clone;
    m_ClipHasEvents = false;
    m_Clip = 0;
    UnlinkFromClip();
    if (clip != nullptr)
    {
        m_Clip = clip->GetInstanceID();
        // The range must be known before the wrapped time and the stop time are computed from it
        // further down.
        ReadClip(*clip);
        LinkToClip(*clip);
    }
    m_Name = name;
    m_Weight = 0.0f;
    m_Fading = false;
    m_Enabled = false;
    m_StopWhenFaded = false;
    m_AutoCleanup = false;
    m_AutoFadeStarted = false;
    m_PendingDestruction = false;
    m_BlendMode = 0;
    m_FadeOutLength = 0.0f;
    m_EventIndex = -1;
    m_Cursor = kCursorResync;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapAnimationTime(m_RangeStart, m_RangeStop, wrapMode, 0.0f);
    ++m_TimeGeneration;
    // The speed was just set to 1, so the forward end of the range is the stopping point;
    // UpdateStopTime handles the other directions.
    m_StopTime = StopsAtItsEnd(wrapMode) ? m_RangeStop : kInfinityOfState;
    m_ChangeFlags = kAnimationStateMixingChanged | kAnimationStateLayerChanged;
}

void AnimationState::Cleanup()
{
    // A state cleaned up under its own event handler fires nothing more.
    m_Clip = 0;
    // FireEvents tests this flag after each handler returns, which is how a cleanup from inside a
    // handler ends the firing loop.
    m_ClipHasEvents = false;
    m_Enabled = false;
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    UnlinkFromClip();
    if (!m_Link.record.HasHandle())
        return;
    // A script holding the companion sees a dead state from now on ("GetRef").
    if (ScriptingObjectPtr companion = GetScriptingGCHandleRecordTarget(m_Link.record))
        ConnectWrapperToNative(companion, static_cast<void*>(nullptr));
    // Released only after the companion was disconnected, because the companion is reached through
    // this handle.
    ReleaseScriptingGCHandle(m_Link.record);
}

void AnimationState::ReadClip(AnimationClip& clip)
{
    clip.GetRange(m_RangeStart, m_RangeStop);
    m_ClipHasEvents = !clip.GetEvents().empty();
}

// The list is circular with the clip's own node as head, so inserting before the head appends at
// the tail, and an empty list needs no special case. The node must be unlinked beforehand, or its
// old neighbours would keep pointing at it.
void AnimationState::LinkToClip(AnimationClip& clip)
{
    AnimationClipStateNode& head = clip.GetStateList();
    m_ClipNode.previous = head.previous;
    m_ClipNode.next = &head;
    head.previous->next = &m_ClipNode;
    head.previous = &m_ClipNode;
}

// Can be called repeatedly: null neighbours mean "not in a list". A state whose clip was destroyed
// already has them null, so it never touches the list head of the dead clip.
void AnimationState::UnlinkFromClip()
{
    if (m_ClipNode.previous == nullptr || m_ClipNode.next == nullptr)
    {
        m_ClipNode.previous = m_ClipNode.next = nullptr;
        return;
    }
    m_ClipNode.previous->next = m_ClipNode.next;
    m_ClipNode.next->previous = m_ClipNode.previous;
    m_ClipNode.previous = m_ClipNode.next = nullptr;
}

void AnimationState::InstallClipStatesHook()
{
    AnimationClip::SetModifiedHook(&AnimationState::OnClipStatesChanged);
}

void AnimationState::UninstallClipStatesHook()
{
    // Clears the hook only while it is still this class's own, so a hook installed by someone else
    // stays.
    if (AnimationClip::GetModifiedHook() == &AnimationState::OnClipStatesChanged)
        AnimationClip::SetModifiedHook(nullptr);
}

// A null `clip` means that the clip is going away. Its states then lose their clip and events but
// are not stopped here, and they keep the last range they read.
void AnimationState::OnClipStatesChanged(AnimationClip* clip, AnimationClipStateNode& states)
{
    AnimationClipStateNode* node = states.next;
    while (node != &states && node != nullptr)
    {
        // Taken before the body runs, because dropping the clip nulls the node's links.
        AnimationClipStateNode* next = node->next;
        AnimationState& state = *static_cast<AnimationState*>(node->state);
        state.m_ChangeFlags |= kAnimationStateMixingChanged;
        if (clip != nullptr)
        {
            // A clip made longer or shorter while it plays moves where a once state stops.
            state.ReadClip(*clip);
            state.UpdateStopTime();
        }
        else
        {
            state.m_ClipHasEvents = false;
            state.m_Clip = 0;
            node->previous = node->next = nullptr;
        }
        node = next;
    }
    if (clip == nullptr)
        states.previous = states.next = &states;
}

ScriptingObjectPtr AnimationState::GetScriptingObject()
{
    if (!IsManagedRuntimeInitialized())
        return nullptr;
    return ResolveScriptingGCHandle(&m_Link.record, GetAnimationModuleClasses().animationState);
}

// The native pointer is read as an AnimationStateScriptingLink, not as the state. Passing the
// address of a state here would read the wrong memory.
AnimationState* AnimationState::FromScriptingPointer(void* native)
{
    return native != nullptr ? static_cast<AnimationStateScriptingLink*>(native)->owner : nullptr;
}

// The clip is held by instance ID and looked up on each call, so callers must be ready for null,
// also right after an event handler ran.
AnimationClip* AnimationState::GetClip() const
{
    return static_cast<AnimationClip*>(ResolveReferenceOfClass(m_Clip, AnimationClip::GetClassTypeRecord()));
}

void AnimationState::SetEnabled(bool enabled)
{
    // Without the restart the next Update would count the disabled time as played. Disabled at 10
    // and enabled at 15, an update at 15.02 advances by 0.02 and not by 5.02. Enabling a state
    // that is already enabled leaves the clock alone.
    if (enabled && !m_Enabled)
        m_LastGlobalTime = GetLegacyAnimationClock();
    m_Enabled = enabled;
}

// The way to move the wrapped time from anywhere but the normal step. UpdateStep compares the
// counter before and after firing and drops its own result when it changed.
void AnimationState::SetWrappedTimeFromOutside(float wrapped)
{
    m_WrappedTime = wrapped;
    ++m_TimeGeneration;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    SetWrappedTimeFromOutside(WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, static_cast<float>(time)));
    m_Cursor = kCursorResync;
}

void AnimationState::SetWrapMode(int32_t wrapMode)
{
    m_WrapMode = wrapMode;
    SetWrappedTimeFromOutside(WrapAnimationTime(m_RangeStart, m_RangeStop, wrapMode, static_cast<float>(m_Time)));
    UpdateStopTime();
}

// Follows the script speed, not the synced one, and treats speed 0 as forward. Modes that do not
// end get an infinity in the playing direction. Needs a new call whenever speed, wrap mode or
// range changes.
void AnimationState::UpdateStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (StopsAtItsEnd(m_WrapMode))
        m_StopTime = forward ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = forward ? kInfinityOfState : -kInfinityOfState;
}

void AnimationState::SetSpeed(float speed)
{
    // A halted cursor still points at the event whose handler set the speed to 0. Resuming steps
    // past that event so that it does not fire twice.
    if (m_Cursor == kCursorHalted && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        const float length = m_RangeStop - m_RangeStart;
        if (m_WrapMode == kWrapPingPong && length > 0.0f)
        {
            // Odd ping-pong legs run the clip backward, so the index moves against the speed
            // there. With range 0 to 2 and time 3, the leg is floor(1.5) = 1, and a positive speed
            // lowers the index.
            const double leg = std::floor((m_Time - m_RangeStart) / length);
            if (std::fmod(std::fabs(leg), 2.0) == 1.0)
                direction = -direction;
        }
        m_Cursor = kCursorValid;
        m_EventIndex += direction;
    }
    else if (SignOfState(m_Speed) != SignOfState(speed))
        m_Cursor = kCursorResync;
    m_Speed = speed;
    m_SyncedSpeed = speed;
    UpdateStopTime();
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Fade speed is weight per second: from 0 to 1 over 0.5 seconds gives 2. For tiny lengths the
    // factor 100000 replaces the division, which also avoids dividing by zero.
    const float candidate = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A second fade to the same target never slows the one already running.
    const bool sameTarget = m_Fading && std::fabs(m_FadeTarget - target) <= 0.0001f;
    if (!(sameTarget && std::fabs(m_FadeSpeed) > std::fabs(candidate)))
        m_FadeSpeed = candidate;
    // A fade with almost nothing left to cover gets a huge speed, so the next step passes the
    // target and UpdateFade ends it by setting the weight to the target.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    m_Fading = true;
    m_AutoFadeStarted = false;
    m_StopWhenFaded = stopWhenFaded;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Fading = false;
    m_AutoFadeStarted = false;
    m_StopWhenFaded = stopWhenFaded;
}

void AnimationState::Stop()
{
    // Tested before m_Enabled is cleared: only a copy that was really running is flagged for
    // deletion.
    if (m_Enabled && m_AutoCleanup)
        m_PendingDestruction = true;
    m_Enabled = false;
    m_Time = 0.0;
    SetWrappedTimeFromOutside(WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, 0.0f));
    m_Fading = false;
    m_StopWhenFaded = false;
    m_Cursor = kCursorResync;
}

// Moves the weight by `deltaTime` seconds of fade and clamps it to the target once reached;
// `force` ends the fade whatever the weight. Returns true only when the end of the fade also
// stopped the state, not for a fade that merely finished.
bool AnimationState::UpdateFade(bool force, float deltaTime)
{
    m_Weight += deltaTime * m_FadeSpeed;
    const bool ended =
        force || (m_FadeSpeed > 0.0f && m_Weight >= m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight <= m_FadeTarget);
    if (!ended)
        return false;
    m_Weight = m_FadeTarget;
    m_Fading = false;
    m_AutoFadeStarted = false;
    if (!m_StopWhenFaded)
        return false;
    // Kept before the rewind below, because BeginFinalSample samples the clip once more at the
    // time where it stopped.
    m_SavedWrappedTime = m_WrappedTime;
    if (m_Enabled && m_AutoCleanup)
        m_PendingDestruction = true;
    m_Enabled = false;
    m_Time = 0.0;
    SetWrappedTimeFromOutside(WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, 0.0f));
    m_StopWhenFaded = false;
    m_Cursor = kCursorResync;
    return true;
}

bool AnimationState::UpdateFadeAndStop(float deltaTime)
{
    bool stopped = false;
    if (StopsAtItsEnd(m_WrapMode) && !m_AutoFadeStarted)
    {
        // Time passed since the fade-out was due. With stop time 2, fade-out length 0.5 and time
        // 1.6 it is 1.6 - 1.5 = 0.1. Landing exactly on the due point gives 0 and starts nothing
        // yet. Backward playback mirrors this around the range start.
        const double overshoot = m_Speed >= 0.0f ? m_Time - (static_cast<double>(m_StopTime) - m_FadeOutLength)
                                                 : (static_cast<double>(m_StopTime) + m_FadeOutLength) - m_Time;
        if (overshoot > 0.0)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Set after FadeTo, which clears it. It keeps the following steps from starting the
            // fade-out again.
            m_AutoFadeStarted = true;
            // A fade-out length of 0 forces the end, so the state stops in the same step that
            // passes its stop time.
            stopped = UpdateFade(m_FadeOutLength == 0.0f, static_cast<float>(overshoot));
        }
    }
    if (m_Fading)
        return UpdateFade(false, deltaTime);
    return stopped;
}

// The full step behind the inline path of Update. A zero step moves no time and fires no events,
// but fades still advance with `deltaTime`.
bool AnimationState::UpdateStep(Animation& animation, float deltaTime, float step)
{
    if (step != 0.0f)
    {
        const double previousTime = m_Time;
        m_Time += step;
        // m_WrappedTime keeps its old value until the events have fired, since a resync in
        // FireEvents searches from where the step began.
        const float before = m_WrappedTime;
        const bool forward = m_SyncedSpeed >= 0.0f;
        const uint32_t generation = m_TimeGeneration;
        float wrapped = before;
        bool known = true;
        switch (m_WrapMode)
        {
        case kWrapDefault:
            wrapped = before + step;
            if (m_ClipHasEvents)
                FireEvents(animation, {forward, wrapped, m_RangeStart, false});
            break;
        case kWrapOnce:
        case kWrapClampForever:
        {
            const float time = static_cast<float>(m_Time);
            wrapped = time < m_RangeStart ? m_RangeStart : (time > m_RangeStop ? m_RangeStop : time);
            // The limit is the unclamped time, so events on the range end still fire when the step
            // overshoots it.
            if (m_ClipHasEvents)
                FireEvents(animation, {forward, time, m_RangeStart, false});
            break;
        }
        case kWrapLoop:
            wrapped = StepLoop(animation, before, step, previousTime, forward);
            break;
        case kWrapPingPong:
            wrapped = StepPingPong(animation, previousTime, forward);
            break;
        default:
            known = false;
            ReportLogEntry("Unknown wrapMode", 0, "", 0, kLogModeError);
            break;
        }
        // A changed counter means that a handler moved the time, and writing the result here would
        // undo that.
        if (known && generation == m_TimeGeneration)
            m_WrappedTime = wrapped;
    }
    return UpdateFadeAndStop(deltaTime);
}

// Wraps by adding while the step stays inside the range, and recomputes from the double m_Time
// when it leaves, which drops the rounding collected by the float additions. Events then fire in
// two runs: up to the end of the old cycle, and from the other end up to the new time. Cycles
// skipped whole by one long step fire nothing.
float AnimationState::StepLoop(Animation& animation, float before, float step, double previousTime, bool forward)
{
    const float start = m_RangeStart;
    const float stop = m_RangeStop;
    const float length = stop - start;
    const float wrapped = before + step;
    if (wrapped >= start && wrapped < stop)
    {
        if (m_ClipHasEvents)
            FireEvents(animation, {forward, wrapped, start + std::floor((previousTime - start) / length) * length, false});
        return wrapped;
    }
    // An empty range has no cycle to wrap into, and the divisions below would be by zero.
    if (!(length > 0.0f))
        return start;
    const double lengthD = length;
    const double x = m_Time - start;
    // Floor also brings negative times into the range. For range 0 to 2 and time -0.2, floor(-0.1)
    // is -1, so the result is -0.2 + 2 = 1.8.
    const float result = static_cast<float>(x - std::floor(x / lengthD) * lengthD + start);
    if (!m_ClipHasEvents)
        return result;
    const double previousCycle = start + std::floor((previousTime - start) / lengthD) * lengthD;
    // False means that a handler took over or the events are gone, so the new cycle must not fire.
    if (!FireEvents(animation, {forward, forward ? stop : start, previousCycle, false}))
        return result;
    // Looked up only now, as the handlers of the first run may have changed the clip or its
    // events.
    AnimationClip* clip = GetClip();
    const size_t count = clip != nullptr ? clip->GetEvents().size() : 0;
    m_EventIndex = forward ? 0 : static_cast<int32_t>(count) - 1;
    m_Cursor = kCursorValid;
    const double cycle = start + std::floor(x / lengthD) * lengthD;
    FireEvents(animation, {forward, result, cycle, false});
    return result;
}

// Legs are numbered by floor((time - start) / length), so range 0 to 2 going from 1.8 to 2.3 turns
// from leg 0 to leg 1. A step that crosses a turn fires up to the turning end, then back towards
// the new time.
float AnimationState::StepPingPong(Animation& animation, double previousTime, bool forward)
{
    const float start = m_RangeStart;
    const float stop = m_RangeStop;
    const float length = stop - start;
    if (!(length > 0.0f))
        return start;
    const float result = WrapAnimationTime(start, stop, kWrapPingPong, static_cast<float>(m_Time));
    if (!m_ClipHasEvents)
        return result;
    const double lengthD = length;
    const double previousLeg = std::floor((previousTime - start) / lengthD);
    const double newLeg = std::floor((m_Time - start) / lengthD);
    auto isOdd = [](double leg) { return std::fmod(std::fabs(leg), 2.0) == 1.0; };
    // An even leg runs the clip forward, an odd one backward; a negative speed mirrors both.
    const bool previousForward = isOdd(previousLeg) ? !forward : forward;
    if (previousLeg == newLeg)
    {
        FireEvents(animation, {previousForward, result, start + previousLeg * lengthD, isOdd(previousLeg)});
        return result;
    }
    const float turningEnd = previousForward ? stop : start;
    if (!FireEvents(animation, {previousForward, turningEnd, start + previousLeg * lengthD, isOdd(previousLeg)}))
        return result;
    // The next leg starts at the first event inside the range at the turning end: one standing
    // exactly on that end has just fired.
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return result;
    const dynamic_array<AnimationEvent>& events = clip->GetEvents();
    const int32_t count = static_cast<int32_t>(events.size());
    const bool nextForward = !previousForward;
    // The neighbouring leg in playing direction, which differs from newLeg when one step crosses
    // several turns.
    const double nextLeg = previousLeg + (forward ? 1.0 : -1.0);
    if (nextForward)
    {
        int32_t index = 0;
        while (index < count && !(events[size_t(index)].time > turningEnd))
            ++index;
        m_EventIndex = index;
    }
    else
    {
        int32_t index = count - 1;
        while (index >= 0 && !(events[size_t(index)].time < turningEnd))
            --index;
        m_EventIndex = index;
    }
    m_Cursor = kCursorValid;
    FireEvents(animation, {nextForward, result, start + nextLeg * lengthD, isOdd(nextLeg)});
    return result;
}

// Fires events from the cursor up to and including `limit`, relying on the list being sorted by
// time. Returns true when the run got to its end, false when a handler changed the playback or the
// events went away, in which case the caller must not start another run.
bool AnimationState::FireEvents(Animation& animation, const FiringRun& run)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr || !m_ClipHasEvents)
        return true;
    // Finds the first event at or beyond the wrapped time in clip direction. With events at 0.5, 1
    // and 1.5 and wrapped time 1, a forward run starts at index 1, so an event exactly at the
    // current time fires. Leaving the resync state here matters: finding it again after a handler
    // means that the handler set it.
    if (m_Cursor == kCursorResync)
    {
        const dynamic_array<AnimationEvent>& events = clip->GetEvents();
        const int32_t count = static_cast<int32_t>(events.size());
        int32_t found = -1;
        if (run.forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            m_Cursor = kCursorValid;
        }
        else
        {
            // Nothing ahead: the cursor waits beyond the end until the range end is crossed.
            m_EventIndex = run.forward ? count : -1;
            m_Cursor = kCursorNoEventAhead;
        }
    }
    for (;;)
    {
        // Handlers may edit the clip's events: the list is read again for every event.
        const dynamic_array<AnimationEvent>& events = clip->GetEvents();
        if (m_EventIndex < 0 || static_cast<size_t>(m_EventIndex) >= events.size())
            return true;
        const AnimationEvent& next = events[size_t(m_EventIndex)];
        if (run.forward ? next.time > run.limit : next.time < run.limit)
            return true;
        // Copied because a handler that edits the list could invalidate the reference.
        const AnimationEvent event = next;
        const int signBefore = SignOfState(m_SyncedSpeed);
        const uint32_t generation = m_TimeGeneration;
        FireAnimationEvent(event, animation, this, nullptr, nullptr);
        if (!m_ClipHasEvents)
            return false;
        if (m_Cursor != kCursorResync)
        {
            // Advanced only after the handler returned, so during the call the index still names
            // the firing event, which SetSpeed and the turn below count on.
            m_EventIndex += run.forward ? 1 : -1;
            continue;
        }
        // The handler moved the time, stopped the state or turned it: stop firing. A turn that
        // left the time alone puts the state on the event it came from.
        if (SignOfState(m_SyncedSpeed) != signBefore && generation == m_TimeGeneration)
        {
            // Also raises the time counter, so UpdateStep keeps the event's time instead of its
            // own result.
            SetWrappedTimeFromOutside(event.time);
            // Converts the event's clip time back to unwrapped time. On a mirrored leg starting at
            // 2 with range 0 to 2, an event at 1.7 lies at 2 + (2 - 1.7) = 2.3.
            m_Time = run.mirrored ? run.legStart + (m_RangeStop - event.time) : run.legStart + (event.time - m_RangeStart);
            if (m_SyncedSpeed != 0.0f)
            {
                m_Cursor = kCursorValid;
                const bool clipForward = run.mirrored ? m_SyncedSpeed < 0.0f : m_SyncedSpeed > 0.0f;
                // Steps off the event in the new direction, so the event that reversed the state
                // does not fire again at once.
                m_EventIndex += clipForward ? 1 : -1;
            }
            else
                m_Cursor = kCursorHalted;
        }
        return false;
    }
}

// Must follow an update that reported a stop, as UpdateFade stored the time then. The swap parks
// the rewound time in m_SavedWrappedTime, and EndFinalSample swaps it back, so the two calls have
// to come in pairs.
void AnimationState::BeginFinalSample()
{
    m_Enabled = true;
    const float wrapped = m_WrappedTime;
    m_WrappedTime = m_SavedWrappedTime;
    m_SavedWrappedTime = wrapped;
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
}

void AnimationState::EndFinalSample()
{
    m_Enabled = false;
    const float wrapped = m_WrappedTime;
    m_WrappedTime = m_SavedWrappedTime;
    m_SavedWrappedTime = wrapped;
    m_Weight = m_SavedWeight;
}

void AnimationState::AddMixingTransform(int32_t transform, bool recursive)
{
    // The list stays sorted by instance ID without duplicates. Adding 5 to 3, 9 finds position 1,
    // grows the list by one, moves 9 up and writes 5 between them.
    size_t at = 0;
    while (at < m_MixingTransforms.size() && m_MixingTransforms[at].transform < transform)
        ++at;
    m_ChangeFlags |= kAnimationStateMixingChanged;
    if (at < m_MixingTransforms.size() && m_MixingTransforms[at].transform == transform)
        return;
    m_MixingTransforms.push_back({transform, recursive});
    for (size_t i = m_MixingTransforms.size() - 1; i > at; --i)
        m_MixingTransforms[i] = m_MixingTransforms[i - 1];
    m_MixingTransforms[at] = {transform, recursive};
}

bool AnimationState::RemoveMixingTransform(int32_t transform)
{
    m_ChangeFlags |= kAnimationStateMixingChanged;
    for (size_t i = 0; i < m_MixingTransforms.size(); ++i)
        if (m_MixingTransforms[i].transform == transform)
        {
            // Shifts the rest down instead of swapping in the last entry, because
            // AddMixingTransform needs the order kept.
            for (size_t j = i + 1; j < m_MixingTransforms.size(); ++j)
                m_MixingTransforms[j - 1] = m_MixingTransforms[j];
            m_MixingTransforms.pop_back();
            return true;
        }
    const Object* object = ResolveInstanceID(transform);
    const core::string message = FormatString(
        "RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove "
        "transforms that have been added through AddMixingTransform",
        object != nullptr ? object->GetName() : "");
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
    return false;
}

// Resolves each listed ID to a live transform and compares pointers, so a destroyed entry is
// skipped. A list holding only destroyed entries therefore matches nothing, unlike an empty list,
// which matches everything.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const MixingTransform& mixing : m_MixingTransforms)
    {
        const Transform* listed =
            static_cast<const Transform*>(ResolveReferenceOfClass(mixing.transform, Transform::GetClassTypeRecord()));
        if (listed == nullptr)
            continue;
        if (!mixing.recursive)
        {
            if (listed == &transform)
                return true;
            continue;
        }
        for (const Transform* walk = &transform; walk != nullptr; walk = walk->GetParent())
            if (walk == listed)
                return true;
    }
    return false;
}

// Compares instance IDs while climbing the parents, without resolving the list. `itself` holds
// only for the first round: there a plain entry is enough, while an ancestor must be marked
// recursive.
bool AnimationState::IsMixingTransform(const Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    bool itself = true;
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent(), itself = false)
        for (const MixingTransform& mixing : m_MixingTransforms)
            if (mixing.transform == at->GetInstanceID() && (itself || mixing.recursive))
                return true;
    return false;
}
