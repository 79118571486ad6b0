#pragma once
// Test helper: a graph manager of the test's own, current while the scope lives, driven by a test
// clock and test gates instead of the engine's. The scope checks that everything the test made
// under the label Director and TempJobAlloc was freed again.
//
//     PlayablesTestScope scope;
//     PlayableGraph* graph = scope.Manager().CreateGraphRecord();
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"

/// The clock and gates the scope's manager reads.
struct PlayablesTestEnvironment
{
    static inline bool s_WorldPlaying = true;
    static inline bool s_RenderingEnabled = true;
    static inline bool s_DeviceValid = true;
    static inline float s_DeltaTime = 0.0f;
    static inline float s_UnscaledDeltaTime = 0.0f;
    static inline float s_FixedDeltaTime = 0.02f;

    static void Reset()
    {
        s_WorldPlaying = true;
        s_RenderingEnabled = true;
        s_DeviceValid = true;
        s_DeltaTime = 0.0f;
        s_UnscaledDeltaTime = 0.0f;
        s_FixedDeltaTime = 0.02f;
    }

    static PlayableManagerEnvironment Make()
    {
        PlayableManagerEnvironment environment;
        environment.m_IsWorldPlaying = [] { return s_WorldPlaying; };
        environment.m_IsRenderingEnabled = [] { return s_RenderingEnabled; };
        environment.m_IsDeviceValid = [] { return s_DeviceValid; };
        environment.m_DeltaTime = [] { return s_DeltaTime; };
        environment.m_UnscaledDeltaTime = [] { return s_UnscaledDeltaTime; };
        environment.m_FixedDeltaTime = [] { return s_FixedDeltaTime; };
        return environment;
    }
};

class PlayablesTestScope
{
public:
    PlayablesTestScope()
        : m_DirectorBytes(GetMemoryLabelLiveBytes(kMemDirector)),
          m_TempJobBytes(GetMemoryLabelLiveBytes(kMemTempJobAlloc))
    {
        PlayablesTestEnvironment::Reset();
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        m_Manager->SetEnvironment(PlayablesTestEnvironment::Make());
        m_Previous = SetCurrentPlayableGraphManager(m_Manager);
    }

    ~PlayablesTestScope()
    {
        // Graphs the test left are destroyed through their commands, as the engine does.
        for (PlayableGraph* graph : m_Graphs)
            m_Manager->DestroyGraph(graph->Handle());
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_Previous);
        PlayablesTestEnvironment::Reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemDirector), m_DirectorBytes) << "Director memory left behind";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "TempJobAlloc memory left behind";
    }

    PlayablesTestScope(const PlayablesTestScope&) = delete;
    PlayablesTestScope& operator=(const PlayablesTestScope&) = delete;

    PlayableGraphManager& Manager() { return *m_Manager; }

    /// A graph destroyed with the scope unless the test destroys it first (then call Forget).
    PlayableGraph& NewGraph()
    {
        PlayableGraph* graph = m_Manager->CreateGraphRecord();
        m_Graphs.push_back(graph);
        return *graph;
    }
    void Forget(PlayableGraph& graph) { std::erase(m_Graphs, &graph); }

private:
    int64_t m_DirectorBytes;
    int64_t m_TempJobBytes;
    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_Previous = nullptr;
    std::vector<PlayableGraph*> m_Graphs;
};

/// A playable that writes down what the passes did to it into a shared journal.
class JournalPlayable : public Playable
{
public:
    JournalPlayable(std::vector<std::string>* journal, std::string name, int32_t kind = kPlayableKindScript)
        : Playable(kind), m_Journal(journal), m_Name(std::move(name))
    {
    }

    void PrepareFrame(const PlayableTraversalContext& context) override
    {
        ++m_Prepares;
        m_LastPrepareFrame = *context.m_FrameData;
        Write("prepare");
    }
    void ProcessFrame(int32_t outputValue, const FrameData& frameData, void* outputPointer) override
    {
        (void)outputValue;
        (void)outputPointer;
        (void)frameData;
        ++m_Processes;
        Write("process");
    }
    void OnPlayStateChanged(int32_t state) override { Write(state == 1 ? "play" : "pause"); }
    void OnPauseChanged(bool paused) override { Write(paused ? "paused" : "resumed"); }

    int m_Prepares = 0;
    int m_Processes = 0;
    FrameData m_LastPrepareFrame{};

private:
    void Write(const char* what)
    {
        if (m_Journal != nullptr)
            m_Journal->push_back(m_Name + " " + what);
    }

    std::vector<std::string>* m_Journal;
    std::string m_Name;
};

/// An output of any kind that asks for one processing function in one phase.
class TestKindOutput final : public PlayableOutput
{
public:
    TestKindOutput(uint32_t nameHash, PlayableGraph& graph, int32_t kind, OutputEvaluationFunction function = nullptr,
        int32_t phase = 0)
        : PlayableOutput(nameHash, graph), m_Kind(kind), m_Function(function), m_Phase(phase)
    {
    }

    int32_t GetKind() const override { return m_Kind; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) override
    {
        if (m_Function != nullptr)
            jobs.push_back(OutputProcessJob{m_Function, m_Phase});
    }
    void OnChangesApplied() override { ++m_ChangesApplied; }

    int m_ChangesApplied = 0;

private:
    int32_t m_Kind;
    OutputEvaluationFunction m_Function;
    int32_t m_Phase;
};

/// A script output fed by `source`.
inline ScriptPlayableOutput& AddScriptOutput(PlayableGraph& graph, Playable& source, uint32_t nameHash = 0)
{
    ScriptPlayableOutput* output = CreatePlayableOutput<ScriptPlayableOutput>(graph, nameHash);
    output->SetSourcePlayable(&source);
    return *output;
}
