/*
 * Implements one node of a playable graph: its pooled input and output ports, its local clock, and
 * the managed behaviour it forwards callbacks to. A connection is stored at both ends, so
 * ConnectInput and ConnectOutput each write one side, and port changes mark the graph's topology
 * dirty. During a pass AdvanceLocalTime moves the clock and leaves flags that BuildFrameInfo later
 * turns into the record scripts receive from UpdatePlayState, PrepareFrame and ProcessFrame. The
 * behaviour's method code ties these together: it is filled by a class lookup, selects the
 * callback table, and decides whether the node may run in a job.
 */
#include "Runtime/Playables/Graph/Playable.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Scripting/BehaviourFieldBinding.h"
#include "Runtime/Playables/Scripting/PlayableBehaviourMethods.h"

namespace
{
// Index checks compare the index, widened, as an unsigned value: negative indices fail.
bool IsPortIndex(int32_t index, size_t count)
{
    // An index of -1 widens to 2^64 - 1, which is above any real count, so a single comparison
    // covers both ends of the range.
    return uint64_t(int64_t(index)) < uint64_t(count);
}

void ReportPlayableError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError);
}

// A wrap over a duration this small lands on zero; a normalised time needs a duration above the
// single-precision value of the same limit.
constexpr double kSmallestDuration = 0.000001;
constexpr double kSmallestNormalizingDuration = double(float(0.000001));
} // namespace

Playable::Playable(int32_t kind) : m_Kind(kind)
{
    m_Ports = GetPlayableGraphManager().GetPortArrayPool().Acquire(0);
    // Starts with one unconnected output, so ConnectOutput with port -1 has a port 0 to land on.
    m_Ports->m_Outputs.push_back(PlayablePort{0.0f, nullptr});
}

// Binding a behaviour here looks up its methods but sends no OnPlayableCreate; of the binding
// paths in this class, only SetScriptInstance sends that callback.
Playable::Playable(ScriptingClassPtr behaviourClass, int32_t kind) : Playable(kind)
{
    if (behaviourClass != nullptr)
        BindBehaviour(NewScriptingObject(behaviourClass));
}

Playable::Playable(ScriptingObjectPtr behaviour, int32_t kind) : Playable(kind)
{
    BindBehaviour(behaviour);
}

// Takes a strong GC handle, which keeps the managed object alive until ReleaseScriptingGCHandle,
// and caches the method code of its class. Null leaves the playable unbound.
void Playable::BindBehaviour(ScriptingObjectPtr behaviour)
{
    if (behaviour == nullptr)
        return;
    AcquireStrongScriptingGCHandle(m_Behaviour, behaviour);
    m_BehaviourMethodCode = GetPlayableGraphManager().LookupBehaviourMethods(GetManagedObjectClass(behaviour));
}

ScriptingObjectPtr Playable::GetScriptInstance() const
{
    return m_Behaviour.HasHandle() ? GetScriptingGCHandleRecordTarget(m_Behaviour) : nullptr;
}

void Playable::SetScriptInstance(ScriptingObjectPtr behaviour)
{
    // The fields a clip drove were resolved on the old object's class: their offsets would land
    // anywhere in another object.
    if (behaviour != GetScriptInstance())
        ReleaseAnimatedProperties();
    // The old handle and code go together: a code left over from the previous class would select
    // the wrong callback table for the new object. Passing null stops after this, which is how a
    // behaviour is unbound.
    ReleaseScriptingGCHandle(m_Behaviour);
    m_BehaviourMethodCode = 0;
    if (behaviour == nullptr)
        return;
    BindBehaviour(behaviour);
    if (m_BehaviourMethodCode > 0)
        BehaviourMethods().Invoke(kBehaviourOnPlayableCreate, behaviour, Handle());
    // Even a class without callbacks keeps the playable off the workers (their walks stop at it),
    // so its graph leaves job evaluation; the callback may have unbound it again.
    if (m_Graph != nullptr && !IsJobSafe())
        m_Graph->UpdateRegistration();
}

// Returns the callback table for the bound class. Code 0 means no lookup has been made, so one is
// made on demand while a behaviour is held. Because this may change m_BehaviourMethodCode, callers
// that test the code should call this first.
const PlayableBehaviourMethods& Playable::BehaviourMethods()
{
    PlayableGraphManager& manager = GetPlayableGraphManager();
    if (m_BehaviourMethodCode == 0 && m_Behaviour.HasHandle())
        m_BehaviourMethodCode = manager.LookupBehaviourMethods(GetManagedObjectClass(GetScriptInstance()));
    return manager.GetBehaviourMethods(m_BehaviourMethodCode);
}

Playable::~Playable()
{
    // Normally let go by ReleaseScriptInstance at the flush; a playable deleted otherwise must not
    // keep its behaviour alive, nor the fields a clip drove in it.
    ReleaseAnimatedProperties();
    ReleaseScriptingGCHandle(m_Behaviour);
    PlayableGraphManager& manager = GetPlayableGraphManager();
    manager.GetPortArrayPool().Release(m_Ports);
    m_Ports = nullptr;
    manager.ReleasePlayableSlot(m_HandleSlot);
    m_HandleSlot = nullptr;
}

// Runs the destructor by hand and then returns the block under the kMemDirector label, so the
// playable must have been allocated with that label. Null is accepted.
void DeletePlayable(Playable* playable)
{
    if (playable == nullptr)
        return;
    playable->~Playable();
    FreeMemory(playable, kMemDirector);
}

// Takes a slot the first time a handle is asked for, so playables nobody refers to by handle never
// use one. The handle carries the slot's version at this moment, which lets a handle taken before
// a version change be told from a later one.
PlayableHandle Playable::Handle()
{
    if (m_HandleSlot == nullptr)
        m_HandleSlot = GetPlayableGraphManager().AcquirePlayableSlot();
    m_HandleSlot->m_Target = this;
    return PlayableHandle{m_HandleSlot, m_HandleSlot->m_Version.load(std::memory_order_relaxed)};
}

bool Playable::IsJobSafe() const
{
    return m_BehaviourMethodCode == 0;
}

void Playable::MarkConnectionsChanged()
{
    m_Flags |= kFlagConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyDirty();
}

// Reads and clears the flag in one step, so a change is reported to one caller only; the next call
// returns false until a port is connected or disconnected again.
bool Playable::TakeConnectionsChanged()
{
    const bool changed = HaveConnectionsChanged();
    m_Flags &= uint8_t(~kFlagConnectionsChanged);
    return changed;
}

Playable* Playable::GetOutput(int32_t index) const
{
    return IsPortIndex(index, m_Ports->m_Outputs.size()) ? m_Ports->m_Outputs[size_t(index)].m_Playable : nullptr;
}

float Playable::GetOutputWeight(int32_t index) const
{
    return IsPortIndex(index, m_Ports->m_Outputs.size()) ? m_Ports->m_Outputs[size_t(index)].m_Weight : -1.0f;
}

// Returns the first match, or -1 if there is none. Passing null finds the first unconnected input.
int32_t Playable::FindInputIndex(const Playable* playable) const
{
    for (size_t i = 0; i < m_Ports->m_Inputs.size(); ++i)
        if (m_Ports->m_Inputs[i].m_Playable == playable)
            return int32_t(i);
    return -1;
}

// Ports that survive keep their connection and weight; added ones start unconnected with weight 0.
// Going from 2 to 4 inputs leaves ports 2 and 3 silent until SetInputWeight raises them. A
// negative count changes nothing and returns false.
bool Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        return false;
    // The peers of dropped inputs would keep pointing here: cut those connections first.
    if (m_Graph != nullptr)
        for (int32_t i = GetInputCount() - 1; i >= count; --i)
            if (m_Ports->m_Inputs[size_t(i)].m_Playable != nullptr)
                m_Graph->Disconnect(this, i);
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyDirty();
    dynamic_array<PlayablePort>& inputs = m_Ports->m_Inputs;
    if (size_t(count) > inputs.capacity())
        inputs.reserve(size_t(count));
    inputs.resize_initialized(size_t(count), PlayablePort{0.0f, nullptr});
    return true;
}

bool Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        return false;
    if (m_Graph != nullptr)
    {
        for (int32_t i = GetOutputCount() - 1; i >= count; --i)
        {
            Playable* consumer = m_Ports->m_Outputs[size_t(i)].m_Playable;
            if (consumer == nullptr)
                continue;
            // The connection is cut from the consumer's side, since Disconnect takes the consuming
            // playable and its input index. The output is then cleared here as well, which covers
            // a consumer that does not list this playable among its inputs.
            const int32_t input = consumer->FindInputIndex(this);
            if (input >= 0)
                m_Graph->Disconnect(consumer, input);
            m_Ports->m_Outputs[size_t(i)].m_Playable = nullptr;
        }
    }
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyDirty();
    dynamic_array<PlayablePort>& outputs = m_Ports->m_Outputs;
    if (size_t(count) > outputs.capacity())
        outputs.reserve(size_t(count));
    outputs.resize_initialized(size_t(count), PlayablePort{0.0f, nullptr});
    return true;
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (IsPortIndex(index, m_Ports->m_Inputs.size()) && !(weight < 0.0f))
        m_Ports->m_Inputs[size_t(index)].m_Weight = weight;
}

// Returns -1 for a port that does not exist. SetInputWeight drops negative weights, so the value
// cannot be mistaken for one stored there.
float Playable::GetInputWeight(int32_t index) const
{
    return IsPortIndex(index, m_Ports->m_Inputs.size()) ? m_Ports->m_Inputs[size_t(index)].m_Weight : -1.0f;
}

// Writes only this side of the connection; the source's output is set by ConnectOutput. Port -1
// appends an input with weight 1, while an existing port takes the source and keeps the weight it
// had. Any other index returns false without a log entry.
bool Playable::ConnectInput(Playable* source, int32_t port)
{
    if (port < -1)
        return false;
    if (port == -1)
    {
        // Grow may hand back a different block, so its result must replace m_Ports before the
        // push. The test leaves a spare place: with 3 inputs and a capacity of 4, 3 + 1 >= 4
        // already grows.
        if (m_Ports->m_Inputs.size() + 1 >= m_Ports->m_Inputs.capacity())
            m_Ports = GetPlayableGraphManager().GetPortArrayPool().Grow(m_Ports);
        m_Ports->m_Inputs.push_back(PlayablePort{1.0f, source});
    }
    else if (IsPortIndex(port, m_Ports->m_Inputs.size()))
        m_Ports->m_Inputs[size_t(port)].m_Playable = source;
    else
        return false;
    MarkConnectionsChanged();
    return true;
}

bool Playable::ConnectOutput(Playable* destination, int32_t port)
{
    if (port < -1)
        return false;
    // Unlike on the input side, -1 does not append here but means port 0. With no outputs at all
    // it stays -1 and fails the index check below.
    if (port == -1 && !m_Ports->m_Outputs.empty())
        port = 0;
    if (!IsPortIndex(port, m_Ports->m_Outputs.size()))
    {
        ReportPlayableError("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayablePort& output = m_Ports->m_Outputs[size_t(port)];
    // An output feeds one consumer at a time, so a second destination is refused rather than
    // replacing the first. A null destination is let through and clears the port.
    if (destination != nullptr && output.m_Playable != nullptr)
    {
        ReportPlayableError(FormatString("Cannot connect output %d, it is already connected, the tree topology will "
                                         "be invalid. Disconnect it first", port).c_str());
        return false;
    }
    output.m_Playable = destination;
    MarkConnectionsChanged();
    return true;
}

void Playable::DisconnectInput(int32_t index)
{
    if (!IsPortIndex(index, m_Ports->m_Inputs.size()))
    {
        ReportPlayableError(FormatString("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    // The port is emptied, not removed, so the indices of later inputs stay valid. Its weight
    // returns to 1, so a source connected here afterwards counts in full.
    m_Ports->m_Inputs[size_t(index)] = PlayablePort{1.0f, nullptr};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t index)
{
    if (!IsPortIndex(index, m_Ports->m_Outputs.size()))
    {
        ReportPlayableError(FormatString("Attempt to disconnect invalid output (%d)", index).c_str());
        return;
    }
    m_Ports->m_Outputs[size_t(index)] = PlayablePort{1.0f, nullptr};
    MarkConnectionsChanged();
}

void Playable::ResetPorts()
{
    if (m_Graph != nullptr)
        for (int32_t i = 0; i < GetInputCount(); ++i)
            if (m_Ports->m_Inputs[size_t(i)].m_Playable != nullptr)
                m_Graph->Disconnect(this, i);
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyDirty();
    PortArrayPool& pool = GetPlayableGraphManager().GetPortArrayPool();
    pool.Release(m_Ports);
    m_Ports = pool.Acquire(0);
}

// Sets an absolute time that the next AdvanceLocalTime leaves as it is. With propagation on, each
// connected input receives the same time, but passes it further only if its own propagate flag is
// set.
void Playable::SetTime(double time)
{
    m_LocalTime = time;
    m_Flags |= kFlagTimeSetExplicitly;
    if ((m_Flags & kFlagPropagateSetTime) == 0)
        return;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Ports->m_Inputs[size_t(i)].m_Playable)
            input->SetTime(time);
}

void Playable::SetPropagateSetTime(bool propagate)
{
    m_Flags = propagate ? uint8_t(m_Flags | kFlagPropagateSetTime) : uint8_t(m_Flags & ~kFlagPropagateSetTime);
}

void Playable::SetDone(bool done)
{
    m_Flags = done ? uint8_t(m_Flags | kFlagDone) : uint8_t(m_Flags & ~kFlagDone);
}

// Gives 0 for durations too small to divide by. An infinite duration also yields 0 for any finite
// time, by the division itself.
double Playable::GetNormalizedTime() const
{
    return m_Duration > kSmallestNormalizingDuration ? GetTime() / m_Duration : 0.0;
}

// Maps a time into the duration and records in m_TimeFlags what happened. It compares against
// m_PreviousTime, so the caller must have stored the old time first.
double Playable::GetExtrapolatedTime(double time)
{
    switch (m_Extrapolation)
    {
    case kExtrapolationClamp:
        // With a duration of 2, a time of 2.5 becomes 2 and raises the stopped flag; landing
        // exactly on 2 raises it too.
        time = std::fmin(m_Duration, time);
        if (time == m_Duration)
            m_TimeFlags |= kTimeFlagStoppedAtDuration;
        return time;
    case kExtrapolationWrap:
        // With a duration of 2, moving from 1.9 by 0.3 gives 2.2, which wraps to about 0.2.
        if (time >= m_Duration)
            time = std::fabs(m_Duration) <= kSmallestDuration ? 0.0 : std::fmod(time, m_Duration);
        // A wrap shows as time not having moved forward: 1.9 before, 0.2 now. Equality counts
        // because a step of exactly one duration, from 0.5 to 2.5, lands on 0.5 again.
        if (m_PreviousTime >= time)
            m_TimeFlags |= kTimeFlagWrapped;
        return time;
    default:
        return time;
    }
}

void Playable::AdvanceLocalTime(double delta)
{
    m_TimeFlags = 0;
    const bool setExplicitly = (m_Flags & kFlagTimeSetExplicitly) != 0;
    if (!setExplicitly)
    {
        m_PreviousTime = m_LocalTime;
        if (m_Extrapolation == kExtrapolationHold)
        {
            // Hold stops at the duration and marks the playable done: 0.9 plus 0.2 with a duration
            // of 1 gives 1. An infinite duration never gets there from a finite time.
            m_LocalTime = std::fmin(m_LocalTime + delta, m_Duration);
            if (std::fabs(m_LocalTime - m_Duration) <= 1e-30)
                m_Flags |= kFlagDone;
        }
        else
            m_LocalTime = GetExtrapolatedTime(m_LocalTime + delta);
    }
    // The explicit-time flag is used up here, so kFlagClockMoved keeps the answer for
    // BuildFrameInfo, which runs after it has gone.
    m_Flags = setExplicitly ? uint8_t(m_Flags & ~kFlagClockMoved) : uint8_t(m_Flags | kFlagClockMoved);
    m_Flags &= uint8_t(~kFlagTimeSetExplicitly);
}

// Returns true once per frame id in a row, so a walk that reaches the same playable by two paths
// can skip the second visit.
bool Playable::MarkPrepared(uint64_t frameID)
{
    if (m_LastPreparedFrame == frameID)
        return false;
    m_LastPreparedFrame = frameID;
    return true;
}

// Does nothing with the message itself; it only hands it on to the connected inputs, depth first.
void Playable::BroadcastToInputs(int32_t message, void* argument)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Ports->m_Inputs[size_t(i)].m_Playable)
            input->BroadcastToInputs(message, argument);
}

void Playable::PrepareFrame(const PlayableTraversalContext& context)
{
    if (!m_Behaviour.HasHandle())
        return;
    // Fetched before the code is tested below, since this call may be what fills the code in.
    const PlayableBehaviourMethods& methods = BehaviourMethods();
    // The clip's values land before PrepareFrame, so the script reads this frame's values there.
    if (m_AnimatedProperties != nullptr && m_BehaviourMethodCode != 0)
        m_AnimatedProperties->Evaluate(GetScriptInstance(), float(GetTime()));
    if (!methods.Has(kBehaviourPrepareFrame))
        return;
    PlayableFrameInfo info;
    BuildFrameInfo(*context.m_FrameData, info);
    methods.Invoke(kBehaviourPrepareFrame, GetScriptInstance(), Handle(), &info);
}

void Playable::ProcessFrame(int32_t outputValue, const FrameData& frameData, void* outputPointer)
{
    (void)outputValue;
    (void)outputPointer;
    if (!m_Behaviour.HasHandle())
        return;
    const PlayableBehaviourMethods& methods = BehaviourMethods();
    if (!methods.Has(kBehaviourProcessFrame))
        return;
    PlayableFrameInfo info;
    BuildFrameInfo(frameData, info);
    methods.Invoke(kBehaviourProcessFrame, GetScriptInstance(), Handle(), &info,
        static_cast<ScriptingObjectPtr>(frameData.m_UserData));
}

// Without a behaviour, falls back to the core playable class, or null while the core scripting
// classes are not available.
ScriptingClassPtr Playable::GetScriptClass() const
{
    if (const ScriptingObjectPtr behaviour = GetScriptInstance())
        return GetManagedObjectClass(behaviour);
    return HasCoreScriptingClasses() ? GetCoreScriptingClasses().Class(kCoreRowPlayable) : nullptr;
}

void Playable::NotifyGraphStart()
{
    if (IsGraphStartDelivered())
        return;
    if (m_Behaviour.HasHandle())
        BehaviourMethods().Invoke(kBehaviourOnGraphStart, GetScriptInstance(), Handle());
    // Start and stop flags exclude each other, so each start can be followed by a new stop.
    // Clearing kFlagDone lets a playable that had finished count as running again after a restart.
    m_Flags |= kFlagGraphStartDelivered;
    m_Flags &= uint8_t(~(kFlagGraphStopDelivered | kFlagDone));
}

// Does not check whether a stop was already delivered; NotifyDestroy and UpdatePlayState test the
// flags before calling it.
void Playable::NotifyGraphStop()
{
    if (m_Behaviour.HasHandle())
        BehaviourMethods().Invoke(kBehaviourOnGraphStop, GetScriptInstance(), Handle());
    m_Flags |= kFlagGraphStopDelivered;
    m_Flags &= uint8_t(~kFlagGraphStartDelivered);
}

// Ends a started playable with OnGraphStop before OnPlayableDestroy, so scripts see the two in
// that order.
void Playable::NotifyDestroy()
{
    if (IsGraphStartDelivered() && !IsGraphStopDelivered())
        NotifyGraphStop();
    // No lookup here: a class never looked up has not heard anything to end.
    if (m_BehaviourMethodCode > 0)
        GetPlayableGraphManager()
            .GetBehaviourMethods(m_BehaviourMethodCode)
            .Invoke(kBehaviourOnPlayableDestroy, GetScriptInstance(), Handle());
}

void Playable::UpdatePlayState(const PlayableTraversalContext& context)
{
    const FrameData& frame = *context.m_FrameData;
    // Start is delivered before the play or pause callback and stop after it, so a script never
    // hears of playing before its graph has started. A manual pass counts as a start too, and
    // NotifyGraphStart ignores repeats.
    if (frame.m_EvaluationType == kEvaluationGraphStarted || frame.m_EvaluationType == kEvaluationManual)
        NotifyGraphStart();
    if (frame.m_EffectivePlayState != m_LastNotifiedPlayState)
    {
        // Recorded before any callback runs, so only a change of state between passes notifies
        // again. A value of 1 leads to OnBehaviourPlay, anything else to OnBehaviourPause.
        m_LastNotifiedPlayState = frame.m_EffectivePlayState;
        OnPlayStateChanged(m_LastNotifiedPlayState);
        if (m_Behaviour.HasHandle())
        {
            const PlayableBehaviourMethods& methods = BehaviourMethods();
            const PlayableBehaviourMethod method =
                m_LastNotifiedPlayState == 1 ? kBehaviourOnBehaviourPlay : kBehaviourOnBehaviourPause;
            if (methods.Has(method))
            {
                PlayableFrameInfo info;
                BuildFrameInfo(frame, info);
                methods.Invoke(method, GetScriptInstance(), Handle(), &info);
            }
        }
    }
    if (frame.m_EvaluationType == kEvaluationGraphStopped && IsGraphStartDelivered() && !IsGraphStopDelivered())
        NotifyGraphStop();
}

void Playable::BuildFrameInfo(const FrameData& frameData, PlayableFrameInfo& info) const
{
    info.m_FrameID = frameData.m_FrameID;
    info.m_DeltaTime = frameData.m_DeltaTime;
    info.m_Weight = frameData.m_Weight;
    info.m_EffectiveWeight = frameData.m_EffectiveWeight;
    info.m_EffectiveSpeed = frameData.m_EffectiveSpeed;
    // The flags combine: a manual pass in which the clock moved and wrapped gives 1 + 4 = 5, and
    // one right after SetTime gives 1 + 2 = 3.
    int32_t flags = 0;
    if (frameData.m_EvaluationType == kEvaluationManual)
        flags |= kFrameInfoManualEvaluation;
    if ((m_Flags & kFlagClockMoved) == 0)
        flags |= kFrameInfoTimeSetExplicitly;
    if ((m_TimeFlags & kTimeFlagWrapped) != 0)
        flags |= kFrameInfoWrapped;
    if ((m_TimeFlags & kTimeFlagStoppedAtDuration) != 0)
        flags |= kFrameInfoStoppedAtDuration;
    info.m_Flags = flags;
}

// Callbacks go first because they need both the managed object and a usable handle. The animated
// fields are let go while the object is still held, and the slot is invalidated last. With the
// code back at 0, a second call sends no further OnPlayableDestroy.
void Playable::ReleaseScriptInstance()
{
    NotifyDestroy();
    ReleaseAnimatedProperties();
    if (m_Behaviour.HasHandle())
    {
        ReleaseScriptingGCHandle(m_Behaviour);
        m_BehaviourMethodCode = 0;
        if (m_HandleSlot != nullptr)
            PlayableGraphManager::InvalidateSlot(m_HandleSlot);
    }
}

// Drops the previous clip's binding first. The new one is tied to the fields of the current
// behaviour, so without a behaviour nothing is bound.
void Playable::SetAnimatedProperties(Object* clip)
{
    ReleaseAnimatedProperties();
    if (m_Behaviour.HasHandle())
        m_AnimatedProperties =
            GetAnimationModuleInterface().CreateAnimatedProperties(clip, GetScriptInstance(), &ResolveScriptedField);
}

void Playable::ReleaseAnimatedProperties()
{
    if (m_AnimatedProperties != nullptr)
        GetAnimationModuleInterface().DestroyAnimatedProperties(m_AnimatedProperties);
}

// Leaves the destruction to the graph, by handle; a playable that belongs to no graph is left
// untouched.
void Playable::DestroySelf()
{
    if (m_Graph != nullptr)
        m_Graph->DestroyPlayable(Handle());
}
