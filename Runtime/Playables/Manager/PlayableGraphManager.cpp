/*
 * Owns the recycled handle slots and port records, keeps graphs on a scheduled or an idle list,
 * and runs them phase by phase. Changes to a graph's schedule or life are queued as commands on an
 * atomic stack and applied in batches, after which the per-phase lists are rebuilt if something
 * changed. A frame sets the clocks with PrepareFrameUpdate or AdvanceTimes, and EvaluatePhase then
 * applies commands, prepares that phase's graphs and calls the collected output functions. Phases
 * 0 and 1 use the fixed clock, the later ones the frame clock.
 */
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

#include <iterator>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

namespace
{
// The manager that SetCurrentPlayableGraphManager falls back to when it is given null.
PlayableGraphManager* s_StartupManager = nullptr;
PlayableGraphManager* s_CurrentManager = nullptr;

// Commands applied per call: commands that keep queueing commands wait for the next call.
constexpr int kMaxCommandBatches = 10;
constexpr int kPreMadePlayableSlots = 128;
// What the first graphs of a process take besides their playables' slots: a graph and an output
// slot each, and a port record of the smallest classes for each playable. Made at start-up, so a
// process's first graph takes recycled ones rather than growing the pools it then keeps.
constexpr int kPreMadeGraphSlots = 16;
constexpr int kPreMadeOutputSlots = 16;
// Indexed by port size class: 128 records of class 0 and 16 of class 1.
constexpr int kPreMadePortRecords[] = {kPreMadePlayableSlots, 16};
static_assert(kPreMadePortRecords[1] <= kPreMadePlayableSlots, "the start-up scratch holds every pre-made record");

bool IsDeviceValidForPlayables()
{
    return GetFrameDeviceServices().IsInValidState();
}
// Without a time manager the delta is 0, so graphs stand still instead of failing; the two
// functions below do the same.
float EngineDeltaTime()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
float EngineUnscaledDeltaTime()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
}
float EngineFixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

bool IsPhase(int32_t phase)
{
    return phase >= 0 && phase < kPlayablePhaseCount;
}

void PrepareScheduledGraph(const ScheduleEntry& entry, bool jobMode)
{
    // The update mode selects both the delta and the sample position, so the two come from the
    // same clock entry.
    const int32_t mode = entry.m_Graph->GetUpdateMode();
    entry.m_Graph->PrepareFrame(kEvaluationFrameUpdate, entry.m_Clock.GetSamplePositionFor(mode),
        entry.m_Clock.m_SampleRate, entry.m_Clock.GetDeltaTimeFor(mode), jobMode);
}

void PrepareScheduledGraphJob(void* userData, uint32_t index)
{
    // The user data is the phase's job list itself, so it must not change until the fence has been
    // synced.
    const dynamic_array<ScheduleEntry>& list = *static_cast<const dynamic_array<ScheduleEntry>*>(userData);
    PrepareScheduledGraph(list[index], true);
}
} // namespace

PlayableManagerEnvironment GetEnginePlayableManagerEnvironment()
{
    PlayableManagerEnvironment environment;
    environment.m_IsWorldPlaying = &IsWorldPlayingThisFrame;
    environment.m_IsRenderingEnabled = &IsRenderingEnabled;
    environment.m_IsDeviceValid = &IsDeviceValidForPlayables;
    environment.m_DeltaTime = &EngineDeltaTime;
    environment.m_UnscaledDeltaTime = &EngineUnscaledDeltaTime;
    environment.m_FixedDeltaTime = &EngineFixedDeltaTime;
    return environment;
}

PlayableGraphManager& GetPlayableGraphManager()
{
    QUELT_ASSERT(s_CurrentManager != nullptr, "the playable graph manager is used outside the runtime's life");
    return *s_CurrentManager;
}

PlayableGraphManager* SetCurrentPlayableGraphManager(PlayableGraphManager* manager)
{
    // Returns the manager that was current, so that a caller can put it back later.
    PlayableGraphManager* previous = s_CurrentManager;
    s_CurrentManager = manager != nullptr ? manager : s_StartupManager;
    return previous;
}

void SetStartupPlayableGraphManager(PlayableGraphManager* manager)
{
    s_StartupManager = manager;
    s_CurrentManager = manager;
}

PlayableGraphManager::PlayableGraphManager() : m_Environment(GetEnginePlayableManagerEnvironment())
{
    m_DeferredEvaluations.reserve(10);
    // Slots exist from the start, so the first graphs' playables take recycled ones.
    HandleSlot* slots[kPreMadePlayableSlots];
    // Takes the full set before returning any: a slot released at once could be handed out again
    // by the next acquire, leaving fewer distinct slots.
    for (HandleSlot*& slot : slots)
        slot = AcquirePlayableSlot();
    for (HandleSlot* slot : slots)
        ReleasePlayableSlot(slot);
    // Never handed out, these stay new: the first graphs' and outputs' slots read as made for them.
    for (int i = 0; i < kPreMadeGraphSlots; ++i)
        m_GraphSlots.Push(&MakeSlot()->m_Node);
    for (int i = 0; i < kPreMadeOutputSlots; ++i)
        m_OutputSlots.Push(&MakeSlot()->m_Node);
    PortArrays* records[kPreMadePlayableSlots];
    for (int32_t sizeClass = 0; sizeClass < int32_t(std::size(kPreMadePortRecords)); ++sizeClass)
    {
        const int count = kPreMadePortRecords[sizeClass];
        // Acquired together and released together for the same reason as the playable slots.
        for (int i = 0; i < count; ++i)
            records[i] = m_PortArrayPool.Acquire(sizeClass);
        for (int i = 0; i < count; ++i)
            m_PortArrayPool.Release(records[i]);
    }
    // Nothing ran dry: the records made here are all back on their lists.
    m_PortArrayPool.RefillIfRequested();
}

PlayableGraphManager::~PlayableGraphManager()
{
    // When commands are already being applied further up the stack, a nested run is skipped.
    if (!m_ProcessingCommands)
        ProcessGraphCommands();
    // Requests still on the stack name graphs that outlive the manager: drop them.
    while (AtomicNode* node = m_Commands.Pop())
        FreeMemory(node, kMemTempJobAlloc);
    m_PortArrayPool.FreeAll();
    for (AtomicStack* freeList : {&m_GraphSlots, &m_PlayableSlots, &m_OutputSlots})
    {
        while (AtomicNode* node = freeList->Pop())
        {
            // The node has to be the first member of HandleSlot, as its address is used as the
            // slot's address.
            HandleSlot* slot = reinterpret_cast<HandleSlot*>(node);
            slot->~HandleSlot();
            FreeMemory(slot, kMemDirector);
        }
    }
    // Takes the list head out of its ring, so graphs still linked no longer point into the
    // manager. With head, A and B, the links of A and B then refer to each other, and the head,
    // pointing to itself, is an empty list. The idle list is treated the same way.
    m_ScheduledGraphs.m_Next->m_Previous = m_ScheduledGraphs.m_Previous;
    m_ScheduledGraphs.m_Previous->m_Next = m_ScheduledGraphs.m_Next;
    m_ScheduledGraphs.m_Next = m_ScheduledGraphs.m_Previous = &m_ScheduledGraphs;
    m_IdleGraphs.m_Next->m_Previous = m_IdleGraphs.m_Previous;
    m_IdleGraphs.m_Previous->m_Next = m_IdleGraphs.m_Next;
    m_IdleGraphs.m_Next = m_IdleGraphs.m_Previous = &m_IdleGraphs;
}

HandleSlot* PlayableGraphManager::AcquireSlot(AtomicStack& freeList)
{
    if (AtomicNode* node = freeList.Pop())
        return reinterpret_cast<HandleSlot*>(node);
    return MakeSlot();
}

HandleSlot* PlayableGraphManager::MakeSlot()
{
    void* block = AllocateMemory(sizeof(HandleSlot), alignof(HandleSlot), kMemDirector);
    HandleSlot* slot = new (block) HandleSlot();
    // Relaxed is enough, because no other thread knows the slot yet.
    slot->m_Version.store(kNewHandleSlotVersion, std::memory_order_relaxed);
    slot->m_Target = nullptr;
    return slot;
}

void PlayableGraphManager::ReleaseSlot(AtomicStack& freeList, HandleSlot* slot)
{
    if (slot == nullptr)
        return;
    // Must come before the push: once on the free list, the slot may be taken by another caller,
    // whose new target this would erase.
    InvalidateSlot(slot);
    freeList.Push(&slot->m_Node);
}

void PlayableGraphManager::InvalidateSlot(HandleSlot* slot)
{
    slot->m_Target = nullptr;
    // Raising the version makes older handles to the slot stale, even after it is reused. The
    // release half of the ordering publishes the cleared target along with the new version.
    slot->m_Version.fetch_add(1, std::memory_order_acq_rel);
}

PlayableGraph* PlayableGraphManager::CreateGraphRecord()
{
    void* block = AllocateMemory(sizeof(PlayableGraph), alignof(PlayableGraph), kMemDirector);
    PlayableGraph* graph = new (block) PlayableGraph();
    // A new graph starts out idle; the schedule command is what gets it evaluated.
    m_IdleGraphs.PushBack(graph->GetManagerLink());
    return graph;
}

PlayableGraphHandle PlayableGraphManager::CreateGraph()
{
    return CreateGraphRecord()->Handle();
}

void PlayableGraphManager::PushCommand(PlayableGraphHandle handle, int32_t code)
{
    // A handle that no longer resolves is dropped silently. The code isn't checked here;
    // ApplyCommand ignores those it doesn't know.
    PlayableGraph* graph = ResolvePlayableGraphHandle(handle);
    if (graph == nullptr)
        return;
    void* block = AllocateMemory(sizeof(GraphCommandRecord), alignof(GraphCommandRecord), kMemTempJobAlloc);
    // The record is tied to its stack node by address, so the node must stay its first member:
    // popping casts the node back and frees the block through it.
    GraphCommandRecord* command = new (block) GraphCommandRecord{{}, handle, graph, code};
    m_Commands.Push(&command->m_Node);
}

void PlayableGraphManager::DestroyGraph(PlayableGraphHandle handle)
{
    PlayableGraph* graph = ResolvePlayableGraphHandle(handle);
    if (graph == nullptr)
        return;
    graph->SetResolver(nullptr);
    void* block = AllocateMemory(sizeof(GraphCommandRecord), alignof(GraphCommandRecord), kMemTempJobAlloc);
    GraphCommandRecord* command = new (block) GraphCommandRecord{{}, handle, graph, kGraphCommandDestroy};
    // The handle dies now, although the graph lives until its command is applied. A second call
    // with the same handle returns early and can't queue a second destroy, and commands queued
    // earlier for this graph will be skipped. The record therefore carries the raw pointer.
    InvalidateSlot(handle.m_Slot);
    m_Commands.Push(&command->m_Node);
}

void PlayableGraphManager::RequestDeferredEvaluate(PlayableGraphHandle handle)
{
    // Duplicates are not filtered out; RunDeferredEvaluations asks the graph for each entry
    // whether a request still stands.
    if (handle.IsValid())
        m_DeferredEvaluations.push_back(handle);
}

void PlayableGraphManager::BroadcastPause(bool paused)
{
    for (PlayableListLink* link = m_ScheduledGraphs.m_Next; link != &m_ScheduledGraphs; link = link->m_Next)
        static_cast<PlayableGraph*>(link->m_Owner)->BroadcastPause(paused);
}

bool PlayableGraphManager::IsScheduled(const PlayableGraph& graph) const
{
    for (const PlayableListLink* link = m_ScheduledGraphs.m_Next; link != &m_ScheduledGraphs; link = link->m_Next)
        if (link->m_Owner == &graph)
            return true;
    return false;
}

bool PlayableGraphManager::IsIdle(const PlayableGraph& graph) const
{
    for (const PlayableListLink* link = m_IdleGraphs.m_Next; link != &m_IdleGraphs; link = link->m_Next)
        if (link->m_Owner == &graph)
            return true;
    return false;
}

// Returns whether the phase lists have to be rebuilt. The zero deltas passed to PrepareFrame
// deliver the start, stop or destroy event without moving time.
bool PlayableGraphManager::ApplyCommand(PlayableGraph& graph, int32_t code)
{
    switch (code)
    {
    case kGraphCommandSchedule:
        m_ScheduledGraphs.PushBack(graph.GetManagerLink());
        graph.PrepareFrame(kEvaluationGraphStarted, 0, 0, 0.0, false);
        return true;
    case kGraphCommandUnschedule:
        m_IdleGraphs.PushBack(graph.GetManagerLink());
        graph.PrepareFrame(kEvaluationGraphStopped, 0, 0, 0.0, false);
        return true;
    case kGraphCommandDestroy:
        // Unlinked first, so the rebuild that follows can't reach the freed graph. The destroyed
        // event is sent while the playables still exist, and returning true makes the rebuild drop
        // the entries that still hold this pointer.
        graph.GetManagerLink().Unlink();
        graph.PrepareFrame(kEvaluationGraphDestroyed, 0, 0, 0.0, false);
        graph.DestroyAllPlayables();
        graph.~PlayableGraph();
        FreeMemory(&graph, kMemDirector);
        return true;
    case kGraphCommandCheckJobSafety:
    {
        // Job safety decides which list a graph belongs to, so only a change of the answer calls
        // for a rebuild.
        const bool before = graph.IsJobSafe();
        graph.RecomputeJobSafety();
        return before != graph.IsJobSafe();
    }
    case kGraphCommandLeaveJobEvaluation:
        graph.ClearJobSafe();
        return true;
    default:
        return false;
    }
}

void PlayableGraphManager::ProcessGraphCommands()
{
    // Keeps callbacks run by a command from starting a nested pass through the methods that test
    // this flag.
    m_ProcessingCommands = true;
    // Starts from the dirty flag, so an output forgotten earlier causes a rebuild even when no
    // command is waiting.
    bool changed = m_ScheduleDirty;
    dynamic_array<GraphCommandRecord> batch(kMemTempAlloc);
    // Commands queued while a batch is applied are picked up by the next batch of this loop, up to
    // the limit.
    for (int batchIndex = 0; batchIndex < kMaxCommandBatches; ++batchIndex)
    {
        AtomicNode* node = m_Commands.PopAll();
        if (node == nullptr)
            break;
        // The stack yields the newest first; apply in the order they were queued.
        batch.resize_uninitialized(0);
        while (node != nullptr)
        {
            // Read before the node is freed; the batch keeps its own copy of the record.
            AtomicNode* next = node->m_Next;
            batch.push_back(*reinterpret_cast<GraphCommandRecord*>(node));
            FreeMemory(node, kMemTempJobAlloc);
            node = next;
        }
        // The test decrements the index, so three commands are visited as 2, 1, 0 and the unsigned
        // index can't wrap inside the body.
        for (size_t i = batch.size(); i-- > 0;)
        {
            const GraphCommandRecord& command = batch[i];
            // A destroy command's handle was invalidated when it was queued, so only the stored
            // pointer leads to the graph. Other commands resolve again, because their graph may
            // have been destroyed since: schedule followed by destroy skips the first and applies
            // the second.
            PlayableGraph* graph = command.m_Code == kGraphCommandDestroy ? command.m_Graph
                                                                           : ResolvePlayableGraphHandle(command.m_Handle);
            if (graph == nullptr)
                continue;
            graph->IncrementFrameCounter();
            // ApplyCommand stays on the left: with the operands swapped, the first change would
            // short-circuit the remaining commands away.
            changed = ApplyCommand(*graph, command.m_Code) || changed;
        }
    }
    if (changed)
        RebuildSchedule();
    m_ScheduleDirty = false;
    m_ProcessingCommands = false;
}

// Groups outputs by phase and function, in scheduled graph order. If two graphs each have an
// output asking for the same function in phase 3, that phase gets one entry with two outputs and
// the function is called once for both.
void PlayableGraphManager::RebuildSchedule()
{
    for (int32_t phase = 0; phase < kPlayablePhaseCount; ++phase)
    {
        m_JobLists[phase].resize_uninitialized(0);
        m_MainThreadLists[phase].resize_uninitialized(0);
        m_PhaseFunctions[phase].clear();
    }
    dynamic_array<OutputProcessJob> jobs(kMemTempAlloc);
    for (PlayableListLink* link = m_ScheduledGraphs.m_Next; link != &m_ScheduledGraphs; link = link->m_Next)
    {
        PlayableGraph* graph = static_cast<PlayableGraph*>(link->m_Owner);
        const int32_t phase = graph->GetTimeUpdateMode();
        QUELT_ASSERT(IsPhase(phase), "a graph's time update mode is not a phase");
        // A graph without a valid phase is left out along with its outputs.
        if (!IsPhase(phase))
            continue;
        // The clock copied here is a placeholder; PrepareGraphs overwrites it before use.
        ScheduleEntry entry{m_FrameClock, graph};
        (graph->IsJobSafe() ? m_JobLists[phase] : m_MainThreadLists[phase]).push_back(entry);
        graph->ForEachOutput([&](PlayableOutput& output) {
            jobs.resize_uninitialized(0);
            output.CollectProcessJobs(jobs);
            for (const OutputProcessJob& job : jobs)
            {
                if (!IsPhase(job.m_Phase))
                    continue;
                // Filed under the job's own phase, which may differ from the phase in which the
                // graph is prepared.
                dynamic_array<PlayablePhaseFunction>& functions = m_PhaseFunctions[job.m_Phase];
                PlayablePhaseFunction* found = nullptr;
                for (PlayablePhaseFunction& function : functions)
                    if (function.m_Function == job.m_Function)
                        found = &function;
                if (found == nullptr)
                {
                    found = functions.emplace_back();
                    found->m_Function = job.m_Function;
                }
                found->m_Outputs.push_back(&output);
            }
        });
    }
}

void PlayableGraphManager::ForgetOutput(PlayableOutput* output)
{
    for (dynamic_array<PlayablePhaseFunction>& functions : m_PhaseFunctions)
        for (PlayablePhaseFunction& function : functions)
            for (PlayableOutput*& entry : function.m_Outputs)
                if (entry == output)
                {
                    // Cleared in place and not removed, so the arrays keep their size and order
                    // while a phase function may be walking them. Those functions can therefore
                    // meet null outputs until the next rebuild.
                    entry = nullptr;
                    m_ScheduleDirty = true;
                }
}

void PlayableGraphManager::PrepareFrameUpdate()
{
    m_PortArrayPool.RefillIfRequested();
    m_FrameClock.m_DeltaTime = m_Environment.m_DeltaTime();
    m_FrameClock.m_UnscaledDeltaTime = m_Environment.m_UnscaledDeltaTime();
    // Comes after the deltas are stored, because the step reads the unscaled delta.
    m_FrameClock.StepDSPClock(GetAudioModuleInterface());
    // Phases 0 and 1 are counted in AdvanceTimes instead, since they follow the fixed step.
    // Counters advance even if a phase's gate later turns out to be closed.
    for (int32_t phase = 2; phase < kPlayablePhaseCount; ++phase)
    {
        for (ScheduleEntry& entry : m_JobLists[phase])
            entry.m_Graph->IncrementFrameCounter();
        for (ScheduleEntry& entry : m_MainThreadLists[phase])
            entry.m_Graph->IncrementFrameCounter();
    }
}

void PlayableGraphManager::AdvanceTimes()
{
    // No DSP step is run here, so the fixed clock's DSP delta is not advanced by this method.
    m_FixedClock.m_DeltaTime = m_Environment.m_FixedDeltaTime();
    m_FixedClock.m_UnscaledDeltaTime = m_Environment.m_UnscaledDeltaTime();
    for (int32_t phase = 0; phase < 2; ++phase)
    {
        for (ScheduleEntry& entry : m_JobLists[phase])
            entry.m_Graph->IncrementFrameCounter();
        for (ScheduleEntry& entry : m_MainThreadLists[phase])
            entry.m_Graph->IncrementFrameCounter();
    }
}

bool PlayableGraphManager::PassesGate(int32_t phase) const
{
    // Phases below 6 depend on the world playing; the rest depend on rendering being enabled with
    // a valid device.
    if (phase < 6)
        return m_Environment.m_IsWorldPlaying();
    return m_Environment.m_IsRenderingEnabled() && m_Environment.m_IsDeviceValid();
}

void PlayableGraphManager::PrepareGraphs(int32_t phase)
{
    const GraphClock& clock = phase < 2 ? m_FixedClock : m_FrameClock;
    dynamic_array<ScheduleEntry>& jobList = m_JobLists[phase];
    if (!jobList.empty())
    {
        // Clocks are written before the jobs are scheduled, as each job reads its entry from this
        // list.
        for (ScheduleEntry& entry : jobList)
            entry.m_Clock = clock;
        JobFence fence;
        ScheduleJobForEach(fence, &PrepareScheduledGraphJob, &jobList, uint32_t(jobList.size()));
        // Job graphs are finished before the main-thread graphs are prepared and before any output
        // changes are applied.
        SyncFence(fence);
    }
    for (ScheduleEntry& entry : m_MainThreadLists[phase])
    {
        entry.m_Clock = clock;
        PrepareScheduledGraph(entry, false);
    }
    // Output changes are applied here, outside the jobs, once both lists have been prepared.
    for (ScheduleEntry& entry : jobList)
        entry.m_Graph->ApplyOutputChanges();
    for (ScheduleEntry& entry : m_MainThreadLists[phase])
        entry.m_Graph->ApplyOutputChanges();
}

void PlayableGraphManager::EvaluatePhase(int32_t phase)
{
    QUELT_ASSERT(IsPhase(phase), "an update phase out of range");
    if (!IsPhase(phase))
        return;
    if (PassesGate(phase))
    {
        // Applied before preparing, so a graph scheduled since the last phase is already prepared
        // in this one.
        if (!m_ProcessingCommands)
            ProcessGraphCommands();
        PrepareGraphs(phase);
        dynamic_array<PlayablePhaseFunction>& functions = m_PhaseFunctions[phase];
        for (size_t i = 0; i < functions.size(); ++i)
            if (functions[i].m_Function != nullptr)
                functions[i].m_Function(functions[i].m_Outputs);
    }
    // Runs even when the gate is closed, so playables waiting for destruction and queued commands
    // don't pile up while the world is paused.
    if (phase == 5)
    {
        for (PlayableListLink* link = m_ScheduledGraphs.m_Next; link != &m_ScheduledGraphs; link = link->m_Next)
            static_cast<PlayableGraph*>(link->m_Owner)->FlushPendingDestroys();
        if (!m_ProcessingCommands)
            ProcessGraphCommands();
    }
}

void PlayableGraphManager::RunDeferredEvaluations()
{
    // Requests an evaluation makes are evaluated in this pass too: the length is read on every step.
    for (size_t i = 0; i < m_DeferredEvaluations.size(); ++i)
    {
        // Copied, not referenced: an evaluation may append to the array and move its storage.
        const PlayableGraphHandle handle = m_DeferredEvaluations[i];
        PlayableGraph* graph = ResolvePlayableGraphHandle(handle);
        // The handle may have gone stale or the request may have been dropped since it was queued.
        // The zero delta evaluates the graph without advancing it.
        if (graph != nullptr && graph->IsDeferredEvaluationRequested())
            graph->Evaluate(0.0);
    }
    m_DeferredEvaluations.resize_uninitialized(0);
    if (!m_ProcessingCommands)
        ProcessGraphCommands();
}

void PlayableGraphManager::ClearBehaviourMethodCache()
{
    // Waiting commands are applied first, so the callbacks they trigger run before the cache is
    // emptied.
    if (!m_ProcessingCommands)
        ProcessGraphCommands();
    m_BehaviourMethods.Clear();
}
