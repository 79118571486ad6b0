#pragma once
// A native container of playables and outputs. Each frame the manager prepares the graph (the
// depth-first walk over every output's source tree advances clocks and delivers notifications),
// then the outputs' processing functions run in up to seven ordered phases. Structure changes are
// cheap and deferred: destroyed playables are flagged and queued, and freed by the flush at the
// end of an evaluation or a frame. Main thread; Play, Stop and the job-safety requests only queue
// commands, which the manager applies at its fixed points.
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"
#include "Runtime/Playables/Graph/PlayableListLink.h"

class PlayableOutput;

/// Time sources of a graph: which clock delta the manager hands in.
enum PlayableGraphUpdateMode : int32_t
{
    kGraphUpdateDSPClock = 0,
    kGraphUpdateGameTime = 1,
    kGraphUpdateUnscaledGameTime = 2,
    kGraphUpdateManual = 3,
};

/// The phases outputs process in and graphs are prepared in.
constexpr int32_t kPlayablePhaseCount = 7;
/// A graph's frame counter before its first pass.
constexpr uint64_t kInitialGraphFrameCounter = 3735928559u;

/// A processing function: every output that registered it for a phase, in graph order.
using OutputEvaluationFunction = void (*)(const dynamic_array<PlayableOutput*>& outputs);

/// What an output asks to be processed with.
struct OutputProcessJob
{
    OutputEvaluationFunction m_Function;
    int32_t m_Phase;
};

class PlayableGraph
{
public:
    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle Handle();
    HandleSlot* GetHandleSlot() const { return m_HandleSlot; }

    // Scheduling (commands queued with the manager).
    void Play();
    void Stop();
    void SetUpdateMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    /// Ignored while playing; `mode` is a phase index set only by engine code.
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    bool IsPlaying() const { return (m_Flags & kFlagPlaying) != 0; }
    bool IsJobSafe() const { return (m_Flags & kFlagJobSafe) != 0; }
    void UpdateRegistration();
    void RequestJobSafetyCheck();
    void RequestDeferredEvaluate();
    bool IsDeferredEvaluationRequested() const { return (m_Flags & kFlagDeferredEvaluation) != 0; }
    void RecomputeJobSafety();
    /// Clears the job-safe flag (the manager's command that moves the graph to the main thread).
    void ClearJobSafe() { m_Flags &= uint8_t(~kFlagJobSafe); }
    void BroadcastPause(bool paused);

    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    void IncrementFrameCounter() { ++m_FrameCounter; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }

    // Structure.
    void AddPlayable(Playable& playable);
    bool Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);
    void Disconnect(Playable* playable, int32_t inputIndex);
    void DisconnectFromConsumers(Playable* playable);
    void DisconnectAllInputs(Playable* playable);
    void DestroyPlayable(PlayableHandle handle);
    void DestroySubgraph(PlayableHandle handle);
    /// The caller has validated the handle.
    void DestroyOutput(PlayableOutputHandle handle);
    /// Queues the output's destruction for the next flush: for a destroy asked for from inside a
    /// walk, whose pass still holds the graph's outputs.
    void DestroyOutputAtFlush(PlayableOutputHandle handle);
    void DestroyAllPlayables();
    void DestroyAllOutputs();
    void FlushPendingDestroys();
    /// Appends a newly constructed output at the tail of the output list.
    void AddOutput(PlayableOutput& output);

    int32_t GetRootPlayableCount();
    /// The null handle for an index outside 0..count-1.
    PlayableHandle GetRootPlayable(int32_t index);
    int32_t GetOutputCount() const;
    /// The first output for an index of 0 or less, null past the end.
    PlayableOutput* GetOutput(int32_t index) const;
    int32_t GetOutputCountByType(ScriptingClassPtr type) const;
    PlayableOutput* GetOutputByType(ScriptingClassPtr type, int32_t index) const;
    int32_t GetOutputCountByKind(int32_t kind) const;
    PlayableOutput* GetOutputByKind(int32_t kind, int32_t index) const;
    /// False without outputs; else whether every output is done.
    bool IsDone() const;

    /// The script object scripts or the director named the graph's resolver, or null.
    ScriptingObjectPtr GetResolver() const;
    /// Holds `resolver` strongly (null lets the old one go).
    void SetResolver(ScriptingObjectPtr resolver);

    // Evaluation.
    void PrepareFrame(int32_t evaluationType, uint64_t sampleClock, uint32_t sampleRate, double deltaTime,
        bool jobMode);
    void Evaluate(double deltaTime);
    void ApplyOutputChanges();
    void NotifyObjectDestroyed(void* object);
    /// Moves on every change of a port count, a connection or the playable set (not of weights or
    /// play states): whoever caches a walk of the graph compares it.
    uint64_t GetStructureVersion() const { return m_StructureVersion; }

    /// The manager's list link (idle or scheduled graphs).
    PlayableListLink& GetManagerLink() { return m_ManagerLink; }

    /// Calls `function` on every playable in list order.
    template<typename Function>
    void ForEachPlayable(Function&& function) const;
    /// Calls `function` on every output in list order.
    template<typename Function>
    void ForEachOutput(Function&& function) const;

private:
    enum Flags : uint8_t
    {
        kFlagPlaying = 1,
        kFlagDeferredEvaluation = 2,
        kFlagJobSafe = 4,
        kFlagTopologyDirty = 8,
    };

    friend class Playable;
    void MarkTopologyDirty()
    {
        m_Flags |= kFlagTopologyDirty;
        ++m_StructureVersion;
    }
    void RebuildRootPlayables();
    void FlagAndQueueDestroy(Playable& playable);
    void DestroySubgraphStep(Playable* playable, int32_t depth);
    bool FeedsInto(const Playable* source, const Playable* destination) const;
    FrameData MakeFrameData(int32_t evaluationType, uint64_t sampleClock, uint32_t sampleRate, double deltaTime,
        bool jobMode) const;

    PlayableListLink m_ManagerLink{this};
    HandleSlot* m_HandleSlot = nullptr;
    int32_t m_UpdateMode = kGraphUpdateDSPClock;
    uint64_t m_FrameCounter = kInitialGraphFrameCounter;
    int32_t m_TimeUpdateMode = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    PlayableListLink m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroys{kMemDirector};
    dynamic_array<PlayableOutputHandle> m_PendingOutputDestroys{kMemDirector};
    PlayableListLink m_Outputs;
    dynamic_array<PlayableHandle> m_RootPlayables{kMemDirector};
    uint8_t m_Flags = kFlagJobSafe | kFlagTopologyDirty;
    uint64_t m_StructureVersion = 0;
    ScriptingGCHandleRecord m_Resolver{};
};

/// Allocates a playable of class T under the label Director, constructs it with `args` and adds
/// it to `graph`.
template<typename T, typename... Args>
T* CreatePlayable(PlayableGraph& graph, Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemDirector);
    T* playable = new (block) T(std::forward<Args>(args)...);
    graph.AddPlayable(*playable);
    return playable;
}

template<typename Function>
void PlayableGraph::ForEachPlayable(Function&& function) const
{
    for (PlayableListLink* link = m_Playables.m_Next; link != &m_Playables; link = link->m_Next)
        function(*static_cast<Playable*>(link->m_Owner));
}

template<typename Function>
void PlayableGraph::ForEachOutput(Function&& function) const
{
    for (PlayableListLink* link = m_Outputs.m_Next; link != &m_Outputs; link = link->m_Next)
        function(*static_cast<PlayableOutput*>(link->m_Owner));
}
