#pragma once
// The one owner of what playable graphs share: the versioned handle slots, the port-record pool,
// the command stack through which graphs are played, stopped and destroyed, the schedule of
// playing graphs in seven update phases with their processing functions, the frame and fixed
// clocks, and the deferred evaluation requests. The player loop reaches it through the ten
// entries of PlayableLoopEntries. Main thread, except where a function says otherwise.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"
#include "Runtime/Playables/Graph/PlayableListLink.h"
#include "Runtime/Playables/Manager/GraphClock.h"
#include "Runtime/Playables/Manager/PortArrayPool.h"
#include "Runtime/Playables/Scripting/PlayableBehaviourMethods.h"

/// Command codes.
enum PlayableGraphCommand : int32_t
{
    kGraphCommandSchedule = 0,
    kGraphCommandUnschedule = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandCheckJobSafety = 3,
    kGraphCommandLeaveJobEvaluation = 4,
};

/// What the manager reads of the rest of the engine each frame; tests substitute their own.
struct PlayableManagerEnvironment
{
    bool (*m_IsWorldPlaying)() = nullptr;
    bool (*m_IsRenderingEnabled)() = nullptr;
    bool (*m_IsDeviceValid)() = nullptr;
    float (*m_DeltaTime)() = nullptr;
    float (*m_UnscaledDeltaTime)() = nullptr;
    float (*m_FixedDeltaTime)() = nullptr;
};

/// The engine's own: the loop's world-playing and rendering flags, the frame device's state and
/// the time manager (0 without one).
PlayableManagerEnvironment GetEnginePlayableManagerEnvironment();

/// One processing function of a phase with every scheduled output that registered it.
struct PlayablePhaseFunction
{
    OutputEvaluationFunction m_Function = nullptr;
    dynamic_array<PlayableOutput*> m_Outputs;
};

template<>
struct IsByteRelocatable<PlayablePhaseFunction> : std::true_type
{
};

/// One scheduled graph of a phase list with the clock copy its job reads.
struct ScheduleEntry
{
    GraphClock m_Clock;
    PlayableGraph* m_Graph;
};

class PlayableGraphManager
{
public:
    PlayableGraphManager();
    ~PlayableGraphManager();
    PlayableGraphManager(const PlayableGraphManager&) = delete;
    PlayableGraphManager& operator=(const PlayableGraphManager&) = delete;

    void SetEnvironment(const PlayableManagerEnvironment& environment) { m_Environment = environment; }

    // Graphs.
    PlayableGraphHandle CreateGraph();
    PlayableGraph* CreateGraphRecord();
    /// Any thread: queue a command for a valid handle, ignore an invalid one.
    void RequestPlay(PlayableGraphHandle handle) { PushCommand(handle, kGraphCommandSchedule); }
    void RequestStop(PlayableGraphHandle handle) { PushCommand(handle, kGraphCommandUnschedule); }
    void RequestJobSafetyCheck(PlayableGraphHandle handle) { PushCommand(handle, kGraphCommandCheckJobSafety); }
    void RequestMainThreadOnly(PlayableGraphHandle handle) { PushCommand(handle, kGraphCommandLeaveJobEvaluation); }
    /// Invalidates the handle at once; the graph goes when the command is processed.
    void DestroyGraph(PlayableGraphHandle handle);
    void RequestDeferredEvaluate(PlayableGraphHandle handle);
    void BroadcastPause(bool paused);
    void ProcessGraphCommands();
    /// An output of a scheduled graph is going: its places in the phase lists are emptied at
    /// once (processing functions skip null outputs) and the schedule is rebuilt at the next
    /// command point.
    void ForgetOutput(PlayableOutput* output);
    /// A scheduled graph gained an output: rebuild the schedule at the next command point.
    void MarkScheduleDirty() { m_ScheduleDirty = true; }

    // Slots.
    HandleSlot* AcquirePlayableSlot() { return AcquireSlot(m_PlayableSlots); }
    HandleSlot* AcquireGraphSlot() { return AcquireSlot(m_GraphSlots); }
    HandleSlot* AcquireOutputSlot() { return AcquireSlot(m_OutputSlots); }
    void ReleasePlayableSlot(HandleSlot* slot) { ReleaseSlot(m_PlayableSlots, slot); }
    void ReleaseGraphSlot(HandleSlot* slot) { ReleaseSlot(m_GraphSlots, slot); }
    void ReleaseOutputSlot(HandleSlot* slot) { ReleaseSlot(m_OutputSlots, slot); }
    /// Bumps the version and clears the target without returning the slot.
    static void InvalidateSlot(HandleSlot* slot);

    PortArrayPool& GetPortArrayPool() { return m_PortArrayPool; }

    // Behaviour classes' callback tables.
    int16_t LookupBehaviourMethods(ScriptingClassPtr klass) { return m_BehaviourMethods.Lookup(klass); }
    const PlayableBehaviourMethods& GetBehaviourMethods(int16_t code) const { return m_BehaviourMethods.Get(code); }
    /// Applies pending commands (unless already applying them), then forgets every class.
    void ClearBehaviourMethodCache();
    PlayableBehaviourMethodCache& GetBehaviourMethodCache() { return m_BehaviourMethods; }

    // The player-loop steps.
    void PrepareFrameUpdate();
    void AdvanceTimes();
    void EvaluatePhase(int32_t phase);
    void RunDeferredEvaluations();

    /// The environment's world-playing flag (false without one): outputs choose their phases by it.
    bool IsWorldPlaying() const { return m_Environment.m_IsWorldPlaying != nullptr && m_Environment.m_IsWorldPlaying(); }

    // Reads for tests and diagnostics.
    const GraphClock& GetFrameClock() const { return m_FrameClock; }
    const GraphClock& GetFixedClock() const { return m_FixedClock; }
    bool IsScheduled(const PlayableGraph& graph) const;
    bool IsIdle(const PlayableGraph& graph) const;
    const dynamic_array<ScheduleEntry>& GetJobList(int32_t phase) const { return m_JobLists[phase]; }
    const dynamic_array<ScheduleEntry>& GetMainThreadList(int32_t phase) const { return m_MainThreadLists[phase]; }
    /// The processing functions of a phase, in order of first registration.
    int32_t GetPhaseFunctionCount(int32_t phase) const { return int32_t(m_PhaseFunctions[phase].size()); }
    OutputEvaluationFunction GetPhaseFunction(int32_t phase, int32_t index) const
    {
        return m_PhaseFunctions[phase][size_t(index)].m_Function;
    }
    const dynamic_array<PlayableOutput*>& GetPhaseOutputs(int32_t phase, int32_t index) const
    {
        return m_PhaseFunctions[phase][size_t(index)].m_Outputs;
    }
    /// Graph commands pending on the stack (pops nothing; main thread, while nothing pushes).
    bool HasPendingCommands() const { return !m_Commands.IsEmpty(); }
    bool IsProcessingCommands() const { return m_ProcessingCommands; }

private:
    struct GraphCommandRecord
    {
        AtomicNode m_Node;
        /// Checked again when applied: a destroy requested meanwhile invalidates it.
        PlayableGraphHandle m_Handle;
        /// Used only by the destroy command, whose handle is already invalid.
        PlayableGraph* m_Graph;
        int32_t m_Code;
    };

    HandleSlot* AcquireSlot(AtomicStack& freeList);
    /// A slot never handed out: version new, no target.
    static HandleSlot* MakeSlot();
    void ReleaseSlot(AtomicStack& freeList, HandleSlot* slot);
    void PushCommand(PlayableGraphHandle handle, int32_t code);
    /// True when the command changed the schedule.
    bool ApplyCommand(PlayableGraph& graph, int32_t code);
    void RebuildSchedule();
    void PrepareGraphs(int32_t phase);
    bool PassesGate(int32_t phase) const;

    GraphClock m_FrameClock;
    GraphClock m_FixedClock;
    dynamic_array<ScheduleEntry> m_JobLists[kPlayablePhaseCount];
    dynamic_array<ScheduleEntry> m_MainThreadLists[kPlayablePhaseCount];
    dynamic_array<PlayablePhaseFunction> m_PhaseFunctions[kPlayablePhaseCount];
    PlayableListLink m_ScheduledGraphs;
    PlayableListLink m_IdleGraphs;
    dynamic_array<PlayableGraphHandle> m_DeferredEvaluations{kMemDynamicArray};
    bool m_ProcessingCommands = false;
    bool m_ScheduleDirty = false;
    PortArrayPool m_PortArrayPool;
    PlayableBehaviourMethodCache m_BehaviourMethods;
    AtomicStack m_Commands;
    AtomicStack m_GraphSlots;
    AtomicStack m_PlayableSlots;
    AtomicStack m_OutputSlots;
    PlayableManagerEnvironment m_Environment;
};

/// The current manager; it exists from runtime initialisation to runtime clean-up.
PlayableGraphManager& GetPlayableGraphManager();
/// Makes `manager` current (null: the one made at start-up); returns the previous one. Tests.
PlayableGraphManager* SetCurrentPlayableGraphManager(PlayableGraphManager* manager);
/// Records the manager made at start-up (null at clean-up) and makes it current.
void SetStartupPlayableGraphManager(PlayableGraphManager* manager);
