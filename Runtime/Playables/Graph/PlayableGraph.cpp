/*
 * Keeps the playables and outputs of one graph on two linked lists and evaluates them in two
 * steps: each output prepares its source tree, then the outputs' processing functions run batched,
 * phase by phase. Scheduling calls set or clear the graph's own flags at once and send the manager
 * a command that names the graph by handle. Destroying a playable cuts its connections, flags it
 * and queues its handle; its memory goes only in FlushPendingDestroys, so lists can be walked
 * while playables are being destroyed. Changes to the playable set mark the topology dirty, and
 * the root list is rebuilt at the next query.
 */
#include "Runtime/Playables/Graph/PlayableGraph.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

namespace
{
void ReportNoOutputs()
{
    ReportLogEntry("PlayableGraph being evaluated with no outputs. Playables will not be updated", 0, "", 0,
        kLogModeWarning);
}

// One output's request for a processing function within a phase.
struct EvaluationEntry
{
    // Set to null once the entry has joined the batch of an earlier one, which keeps it from
    // running twice.
    OutputEvaluationFunction m_Function;
    PlayableOutput* m_Output;
};
} // namespace

PlayableGraph::PlayableGraph() = default;

// Deletes no playable and no output: it only takes the two list heads out of their lists.
// DestroyAllPlayables is what frees the members, so it has to run before.
PlayableGraph::~PlayableGraph()
{
    GetPlayableGraphManager().ReleaseGraphSlot(m_HandleSlot);
    m_HandleSlot = nullptr;
    ReleaseScriptingGCHandle(m_Resolver);
    m_Playables.Unlink();
    m_Outputs.Unlink();
}

PlayableGraphHandle PlayableGraph::Handle()
{
    // The slot is taken on the first call and kept until the destructor. The handle returned
    // carries the version the slot has at this moment.
    if (m_HandleSlot == nullptr)
        m_HandleSlot = GetPlayableGraphManager().AcquireGraphSlot();
    m_HandleSlot->m_Target = this;
    return PlayableGraphHandle{m_HandleSlot, m_HandleSlot->m_Version.load(std::memory_order_relaxed)};
}

// IsPlaying turns true here, before the manager has applied the request, so a second Play in
// between queues nothing.
void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    // The flag may be older than the present set of playables, so it is checked again before the
    // request goes out. The check can only take the flag away; RecomputeJobSafety is what can set
    // it again.
    if (IsJobSafe())
    {
        bool jobSafe = true;
        for (PlayableListLink* link = m_Playables.m_Next; jobSafe && link != &m_Playables; link = link->m_Next)
            jobSafe = static_cast<Playable*>(link->m_Owner)->IsJobSafe();
        if (!jobSafe)
            ClearJobSafe();
    }
    // A manual graph counts as playing without being scheduled.
    if (m_UpdateMode != kGraphUpdateManual)
        GetPlayableGraphManager().RequestPlay(Handle());
    m_Flags |= kFlagPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    // Sent in every update mode, also for a manual graph, whose Play queued no request.
    GetPlayableGraphManager().RequestStop(Handle());
    m_Flags &= uint8_t(~kFlagPlaying);
}

void PlayableGraph::SetUpdateMode(int32_t mode)
{
    // Takes the graph off the manager's schedule but leaves the playing flag as it is.
    if (mode == kGraphUpdateManual)
        GetPlayableGraphManager().RequestStop(Handle());
    m_UpdateMode = mode;
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    QUELT_ASSERT(mode >= 0 && mode < kPlayablePhaseCount, "a graph's time update mode must be a phase");
    // Repeats the range test of the assertion, so a mode outside 0 to 6 leaves the graph unchanged
    // even where the assertion does not stop the program.
    if (IsPlaying() || mode == m_TimeUpdateMode || mode < 0 || mode >= kPlayablePhaseCount)
        return;
    m_TimeUpdateMode = mode;
}

void PlayableGraph::UpdateRegistration()
{
    // Must be tested before the flag is cleared below. With the flag gone, further calls queue
    // nothing, and a graph that is not playing just loses the flag.
    if (IsJobSafe() && IsPlaying())
        GetPlayableGraphManager().RequestMainThreadOnly(Handle());
    ClearJobSafe();
}

void PlayableGraph::RequestJobSafetyCheck()
{
    // A stopped graph needs no request, because Play makes the same check itself.
    if (IsPlaying())
        GetPlayableGraphManager().RequestJobSafetyCheck(Handle());
}

void PlayableGraph::RecomputeJobSafety()
{
    bool jobSafe = true;
    // The call stands before `jobSafe` in the condition, so each playable is asked even after one
    // has answered no.
    ForEachPlayable([&](Playable& playable) { jobSafe = playable.IsJobSafe() && jobSafe; });
    m_Flags = jobSafe ? uint8_t(m_Flags | kFlagJobSafe) : uint8_t(m_Flags & ~kFlagJobSafe);
}

void PlayableGraph::RequestDeferredEvaluate()
{
    // The flag allows one outstanding request at a time; Evaluate clears it.
    if (IsDeferredEvaluationRequested())
        return;
    if (IsWorldPlayingThisFrame() && IsPlaying())
        return;
    m_Flags |= kFlagDeferredEvaluation;
    GetPlayableGraphManager().RequestDeferredEvaluate(Handle());
}

void PlayableGraph::BroadcastPause(bool paused)
{
    ForEachPlayable([&](Playable& playable) { playable.OnPauseChanged(paused); });
}

// The method code is tested for nonzero, so a negative one, a class without behaviour methods,
// also takes the graph off the workers.
void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.m_GraphLink);
    ++m_PlayableCount;
    MarkTopologyDirty();
    playable.m_Graph = this;
    // One made with its managed behaviour: the workers' walks would stop at it. (Kinds that are
    // not job-safe for reasons of their own register themselves.)
    if (playable.GetBehaviourMethodCode() != 0)
        UpdateRegistration();
}

// Appending fixes the order in which outputs are prepared and, within a batch, processed.
void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.PushBack(output.GetGraphLink());
    if (IsPlaying())
        GetPlayableGraphManager().MarkScheduleDirty();
}

bool PlayableGraph::FeedsInto(const Playable* source, const Playable* destination) const
{
    // Whether `destination` is `source` or one of its inputs, at any depth: connecting source into
    // destination would then close a loop that no walk would leave.
    dynamic_array<const Playable*> pending(kMemTempAlloc);
    // A playable reached by several paths is expanded once. The list is searched linearly, so the
    // cost grows with the square of the tree's size.
    dynamic_array<const Playable*> seen(kMemTempAlloc);
    pending.push_back(source);
    while (!pending.empty())
    {
        const Playable* playable = pending.back();
        pending.pop_back();
        // Also true in the first round when both are the same playable, so one cannot be connected
        // to itself. If A has input B and B has input C, connecting A into C takes A, B and C off
        // the stack in turn and is refused at C.
        if (playable == destination)
            return true;
        bool visited = false;
        for (const Playable* other : seen)
            visited = visited || other == playable;
        if (visited)
            continue;
        seen.push_back(playable);
        for (const PlayablePort& port : playable->GetPorts().m_Inputs)
            if (port.m_Playable != nullptr)
                pending.push_back(port.m_Playable);
    }
    return false;
}

// Writes the two ends of a connection one after the other, the source's output port first. A null
// source is passed on to the destination's input port alone, and a null destination changes
// nothing and counts as success.
bool PlayableGraph::Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    if (destination == nullptr)
        return true;
    if (source != nullptr && FeedsInto(source, destination))
        return false;
    if (source != nullptr && !source->ConnectOutput(destination, sourcePort))
        return false;
    if (destination->ConnectInput(source, destinationPort))
        return true;
    // The input end was refused, so the output end is taken back; otherwise the source would name
    // a consumer that does not refer to it.
    if (source != nullptr)
        source->ConnectOutput(nullptr, sourcePort);
    return false;
}

void PlayableGraph::Disconnect(Playable* playable, int32_t inputIndex)
{
    if (playable == nullptr)
        return;
    // Widening keeps the sign, so -1 becomes the largest unsigned value and one comparison rejects
    // negative and too large indices alike.
    if (uint64_t(int64_t(inputIndex)) >= uint64_t(playable->GetInputCount()))
    {
        ReportLogEntry(FormatString("Attempt to disconnect invalid input (%d)", inputIndex).c_str(), 0, "", 0,
            kLogModeError);
        return;
    }
    // Read before DisconnectInput, which may empty the port.
    Playable* child = playable->GetInput(inputIndex);
    playable->DisconnectInput(inputIndex);
    if (child != nullptr)
    {
        // The child may feed this playable through any of its output ports: clear the one that does.
        for (PlayablePort& port : child->m_Ports->m_Outputs)
            if (port.m_Playable == playable)
            {
                port.m_Playable = nullptr;
                // One output port is cleared for each call, so a pair connected twice keeps its
                // second connection.
                break;
            }
    }
    // Empties the port whatever an override of DisconnectInput did. Such an override must not
    // shrink the input array, since it is indexed again here.
    playable->m_Ports->m_Inputs[size_t(inputIndex)].m_Playable = nullptr;
    playable->MarkConnectionsChanged();
}

void PlayableGraph::DisconnectFromConsumers(Playable* playable)
{
    if (playable == nullptr)
        return;
    for (int32_t i = 0; i < playable->GetOutputCount(); ++i)
    {
        Playable* consumer = playable->GetOutput(i);
        if (consumer == nullptr || consumer->GetInputCount() == 0)
            continue;
        // Each round cuts one connection. With the same consumer on ports 0 and 1, the first round
        // clears its first matching input and port 0, the second its next matching input and port
        // 1.
        const int32_t input = consumer->FindInputIndex(playable);
        if (input >= 0)
            Disconnect(consumer, input);
    }
}

void PlayableGraph::DisconnectAllInputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    // The ports stay, only empty, so the count holds during the loop. Unconnected ones are skipped
    // because Disconnect would flag a connection change for them too.
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i) != nullptr)
            Disconnect(playable, i);
}

// Both sides are disconnected before queueing, so no peer still points at the playable when the
// flush frees it. The queue holds handles, and the flush skips those that no longer resolve.
void PlayableGraph::FlagAndQueueDestroy(Playable& playable)
{
    DisconnectAllInputs(&playable);
    DisconnectFromConsumers(&playable);
    playable.MarkDestroyed();
    m_PendingDestroys.push_back(playable.Handle());
    MarkTopologyDirty();
}

void PlayableGraph::DestroyPlayable(PlayableHandle handle)
{
    Playable* playable = ResolvePlayableHandle(handle);
    if (playable == nullptr)
        return;
    FlagAndQueueDestroy(*playable);
}

// Destroys inputs before the playable itself: FlagAndQueueDestroy empties the input ports, so
// going the other way round would lose the way down. Each destroyed child clears its port here but
// leaves the port count alone. An input shared with a consumer outside the subtree is destroyed as
// well.
void PlayableGraph::DestroySubgraphStep(Playable* playable, int32_t depth)
{
    if (playable == nullptr || playable->IsDestroyed())
        return;
    // Below the depth any walk reaches, inputs are left alive (unconnected, as roots).
    if (depth + 1 < kMaxPlayableTraversalDepth)
        for (int32_t i = 0; i < playable->GetInputCount(); ++i)
            DestroySubgraphStep(playable->GetInput(i), depth + 1);
    PlayableHandle handle = playable->Handle();
    if (handle.IsValid() && playable->GetGraph() != nullptr)
        playable->GetGraph()->FlagAndQueueDestroy(*playable);
}

void PlayableGraph::DestroySubgraph(PlayableHandle handle)
{
    Playable* playable = ResolvePlayableHandle(handle);
    if (playable == nullptr || playable->IsDestroyed())
        return;
    DisconnectFromConsumers(playable);
    DestroySubgraphStep(playable, 0);
    MarkTopologyDirty();
}

void PlayableGraph::DestroyOutput(PlayableOutputHandle handle)
{
    PlayableOutput* output = ResolvePlayableOutputHandle(handle);
    if (output == nullptr)
        return;
    // The manager drops the output before anything is released, and the link, which is part of the
    // output, leaves the list before the memory goes. This happens at once, so it must not be
    // called from within ForEachOutput, which reads the link again after each call.
    GetPlayableGraphManager().ForgetOutput(output);
    output->ReleaseBeforeDestroy();
    output->GetGraphLink().Unlink();
    DeletePlayableOutput(output);
}

void PlayableGraph::DestroyAllPlayables()
{
    ForEachPlayable([&](Playable& playable) {
        if (playable.Handle().IsValid())
            FlagAndQueueDestroy(playable);
    });
    // Runs while the outputs still exist, because the flush first has them drop their dead
    // sources. The outputs are destroyed after that.
    FlushPendingDestroys();
    DestroyAllOutputs();
}

void PlayableGraph::DestroyAllOutputs()
{
    // Collected first, since deleting an output inside the walk would free the link the walk
    // continues from.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    ForEachOutput([&](PlayableOutput& output) { outputs.push_back(&output); });
    PlayableGraphManager& manager = GetPlayableGraphManager();
    for (PlayableOutput* output : outputs)
    {
        manager.ForgetOutput(output);
        output->ReleaseBeforeDestroy();
        output->GetGraphLink().Unlink();
        DeletePlayableOutput(output);
    }
}

void PlayableGraph::DestroyOutputAtFlush(PlayableOutputHandle handle)
{
    // A handle that goes stale between here and the flush is caught by the null test in
    // DestroyOutput.
    if (handle.IsValid())
        m_PendingOutputDestroys.push_back(handle);
}

void PlayableGraph::FlushPendingDestroys()
{
    // Done before any queued playable is freed, while the sources can still be looked at.
    ForEachOutput([](PlayableOutput& output) { output.DropDeadSource(); });
    // A release may queue more destroys (managed callbacks): work on a copy.
    dynamic_array<PlayableHandle> pending(kMemDirector);
    // A playable queued during the loop lands in the emptied member array and waits for the next
    // flush.
    pending.swap(m_PendingDestroys);
    for (const PlayableHandle& handle : pending)
    {
        Playable* playable = ResolvePlayableHandle(handle);
        if (playable == nullptr)
            continue;
        // Called before deletion because it is virtual: from the base destructor, a derived
        // class's override would no longer be reached.
        playable->ReleaseScriptInstance();
        playable->m_GraphLink.Unlink();
        // Lowered only now, so the count includes playables that are flagged but not yet freed.
        --m_PlayableCount;
        DeletePlayable(playable);
    }
    dynamic_array<PlayableOutputHandle> outputs(kMemDirector);
    // Taken after the playables are released, so outputs that their callbacks queue are still
    // destroyed in this flush.
    outputs.swap(m_PendingOutputDestroys);
    for (const PlayableOutputHandle& handle : outputs)
        DestroyOutput(handle);
}

void PlayableGraph::RebuildRootPlayables()
{
    m_RootPlayables.resize_uninitialized(0);
    ForEachPlayable([&](Playable& playable) {
        if (playable.IsDestroyed())
            return;
        // A root is a live playable with no connected output port, including one with no ports at
        // all. The return leaves only this playable's call; the walk goes on.
        for (const PlayablePort& port : playable.GetPorts().m_Outputs)
            if (port.m_Playable != nullptr)
                return;
        m_RootPlayables.push_back(playable.Handle());
    });
    m_Flags &= uint8_t(~kFlagTopologyDirty);
}

int32_t PlayableGraph::GetRootPlayableCount()
{
    if ((m_Flags & kFlagTopologyDirty) != 0)
        RebuildRootPlayables();
    return int32_t(m_RootPlayables.size());
}

PlayableHandle PlayableGraph::GetRootPlayable(int32_t index)
{
    // Asking for the count first brings a dirty list up to date before it is indexed.
    const int32_t count = GetRootPlayableCount();
    if (index < 0 || index >= count)
        return kNullPlayableHandle;
    return m_RootPlayables[size_t(index)];
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    ForEachOutput([&](PlayableOutput&) { ++count; });
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    PlayableListLink* link = m_Outputs.m_Next;
    // The list is a ring closed by its head, so reaching the head means the end, and an empty list
    // gives null even for index 0.
    for (int32_t i = 0; i < index && link != &m_Outputs; ++i)
        link = link->m_Next;
    return link != &m_Outputs ? static_cast<PlayableOutput*>(link->m_Owner) : nullptr;
}

int32_t PlayableGraph::GetOutputCountByType(ScriptingClassPtr type) const
{
    int32_t count = 0;
    ForEachOutput([&](PlayableOutput& output) { count += output.GetScriptClass() == type ? 1 : 0; });
    return count;
}

PlayableOutput* PlayableGraph::GetOutputByType(ScriptingClassPtr type, int32_t index) const
{
    PlayableOutput* found = nullptr;
    int32_t matches = 0;
    ForEachOutput([&](PlayableOutput& output) {
        // The counter moves only on outputs of the right type, as the type test comes first. For
        // types X, Y, X and index 1, the first X compares 0, Y is passed over and the last X
        // compares 1 and is taken. A negative index finds nothing, unlike in GetOutput.
        if (found == nullptr && output.GetScriptClass() == type && matches++ == index)
            found = &output;
    });
    return found;
}

int32_t PlayableGraph::GetOutputCountByKind(int32_t kind) const
{
    int32_t count = 0;
    ForEachOutput([&](PlayableOutput& output) { count += output.GetKind() == kind ? 1 : 0; });
    return count;
}

PlayableOutput* PlayableGraph::GetOutputByKind(int32_t kind, int32_t index) const
{
    PlayableOutput* found = nullptr;
    int32_t matches = 0;
    ForEachOutput([&](PlayableOutput& output) {
        if (found == nullptr && output.GetKind() == kind && matches++ == index)
            found = &output;
    });
    return found;
}

bool PlayableGraph::IsDone() const
{
    // Without this test an empty list would pass the loop below and count as done.
    if (m_Outputs.IsEmpty())
        return false;
    for (PlayableListLink* link = m_Outputs.m_Next; link != &m_Outputs; link = link->m_Next)
        if (!static_cast<PlayableOutput*>(link->m_Owner)->IsDone())
            return false;
    return true;
}

ScriptingObjectPtr PlayableGraph::GetResolver() const
{
    return m_Resolver.HasHandle() ? GetScriptingGCHandleRecordTarget(m_Resolver) : nullptr;
}

void PlayableGraph::SetResolver(ScriptingObjectPtr resolver)
{
    // The record holds one handle, so the old one is released before another is acquired. The
    // destructor releases the last.
    ReleaseScriptingGCHandle(m_Resolver);
    if (resolver != nullptr)
        AcquireStrongScriptingGCHandle(m_Resolver, resolver);
}

FrameData PlayableGraph::MakeFrameData(int32_t evaluationType, uint64_t sampleClock, uint32_t sampleRate,
    double deltaTime, bool jobMode) const
{
    FrameData frame;
    frame.m_FrameID = m_FrameCounter;
    frame.m_DeltaTime = deltaTime;
    frame.m_SampleClock = sampleClock;
    frame.m_SampleRate = sampleRate;
    frame.m_EvaluationType = evaluationType;
    frame.m_JobMode = jobMode ? 1 : 0;
    // The passes that announce a stop or a destruction carry play state 0; others keep the default
    // of FrameData.
    if (evaluationType == kEvaluationGraphStopped || evaluationType == kEvaluationGraphDestroyed)
        frame.m_EffectivePlayState = 0;
    return frame;
}

// Unlike Evaluate, this leaves the frame counter alone. Playables record the frame ID they were
// prepared in, so whoever wants a new pass has to increment the counter first.
void PlayableGraph::PrepareFrame(int32_t evaluationType, uint64_t sampleClock, uint32_t sampleRate,
    double deltaTime, bool jobMode)
{
    FrameData frame = MakeFrameData(evaluationType, sampleClock, sampleRate, deltaTime, jobMode);
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.IsEmpty())
    {
        ReportNoOutputs();
        return;
    }
    ForEachOutput([&](PlayableOutput& output) { output.PrepareFrame(frame); });
}

void PlayableGraph::Evaluate(double deltaTime)
{
    // Raised before the frame data is made, so that this pass has an ID of its own and
    // MarkPrepared does not take its playables for visited.
    ++m_FrameCounter;
    m_LastDeltaTime = deltaTime;
    FrameData frame = MakeFrameData(kEvaluationManual, 0, 0, deltaTime, false);
    // Goes on after the warning, unlike PrepareFrame, so the deferred flag is still cleared and
    // the queued destroys are still flushed.
    if (m_Outputs.IsEmpty())
        ReportNoOutputs();
    ForEachOutput([&](PlayableOutput& output) { output.PrepareFrame(frame); });

    // Jobs are sorted by phase before any runs, so phase 0 is finished for all outputs before
    // phase 1 starts. One output may have jobs in several phases.
    dynamic_array<EvaluationEntry> buckets[kPlayablePhaseCount];
    dynamic_array<OutputProcessJob> jobs(kMemTempAlloc);
    ForEachOutput([&](PlayableOutput& output) {
        jobs.resize_uninitialized(0);
        output.CollectProcessJobs(jobs);
        // A job with a phase outside 0 to 6 is left out.
        for (const OutputProcessJob& job : jobs)
            if (job.m_Phase >= 0 && job.m_Phase < kPlayablePhaseCount)
                buckets[job.m_Phase].push_back(EvaluationEntry{job.m_Function, &output});
    });
    dynamic_array<PlayableOutput*> batch(kMemDynamicArray);
    for (dynamic_array<EvaluationEntry>& bucket : buckets)
    {
        // Calls each function once for a phase, with all the outputs that asked for it. Entries F
        // for a, G for b and F for c become F with a and c, then G with b: functions run in the
        // order they first appear, outputs in graph order.
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            const OutputEvaluationFunction function = bucket[i].m_Function;
            if (function == nullptr)
                continue;
            batch.resize_uninitialized(0);
            batch.push_back(bucket[i].m_Output);
            for (size_t j = i + 1; j < bucket.size(); ++j)
                if (bucket[j].m_Function == function)
                {
                    batch.push_back(bucket[j].m_Output);
                    bucket[j].m_Function = nullptr;
                }
            function(batch);
        }
    }
    m_Flags &= uint8_t(~kFlagDeferredEvaluation);
    // Comes last because the buckets and the batch hold plain pointers to outputs, which the flush
    // may delete.
    FlushPendingDestroys();
}

void PlayableGraph::ApplyOutputChanges()
{
    ForEachOutput([](PlayableOutput& output) { output.ApplyPendingChanges(); });
}

void PlayableGraph::NotifyObjectDestroyed(void* object)
{
    ForEachOutput([&](PlayableOutput& output) { output.OnObjectDestroyed(object); });
}
