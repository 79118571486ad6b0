// One frame of playing graphs through the manager (frame clock, phase 2's prepare pass on the job
// system and the script outputs' process pass): 1,000 graphs of 10 playables and one graph of
// 10,000, on 0, 1, 3 and 7 workers; the 1,000 graphs also with outputs of a kind that processes
// elsewhere, so that only the prepare pass, which the workers share, runs. Against a plain array
// walk doing the same time arithmetic and weight products over the same node counts on the calling
// thread (aim: within 3 times on one thread). Each graph frame reports its heap allocation calls
// per frame after warm-up, counted outside "TempJobAlloc" (aim 0: the port pool refills once,
// before the timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"

namespace
{
constexpr int kBenchWarmUpFrames = 10;

std::atomic<uint64_t> s_CountedAllocations{0};
void CountHeapAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        s_CountedAllocations.fetch_add(1, std::memory_order_relaxed);
}

float BenchDelta() { return 1.0f / 60.0f; }

// An output whose kind processes elsewhere: only the prepare pass runs for its graph.
class PrepareOnlyOutput final : public PlayableOutput
{
public:
    PrepareOnlyOutput(uint32_t nameHash, PlayableGraph& graph) : PlayableOutput(nameHash, graph) {}
    int32_t GetKind() const override { return kPlayableKindAudio; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>&) override {}
    void OnChangesApplied() override {}
};
bool BenchTrue() { return true; }

// A manager of the benchmark's own with its graphs: `graphs` graphs of a root fed by `perGraph` - 1
// leaves, each a chain of two under the root for half of them.
class BenchGraphs
{
public:
    BenchGraphs(int graphs, int perGraph, bool scriptOutputs)
    {
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        PlayableManagerEnvironment environment;
        environment.m_IsWorldPlaying = &BenchTrue;
        environment.m_IsRenderingEnabled = &BenchTrue;
        environment.m_IsDeviceValid = &BenchTrue;
        environment.m_DeltaTime = &BenchDelta;
        environment.m_UnscaledDeltaTime = &BenchDelta;
        environment.m_FixedDeltaTime = &BenchDelta;
        m_Manager->SetEnvironment(environment);
        m_Previous = SetCurrentPlayableGraphManager(m_Manager);
        for (int g = 0; g < graphs; ++g)
        {
            PlayableGraph* graph = m_Manager->CreateGraphRecord();
            Playable* root = CreatePlayable<Playable>(*graph, kPlayableKindScript);
            Playable* parent = root;
            for (int p = 1; p < perGraph; ++p)
            {
                Playable* child = CreatePlayable<Playable>(*graph, kPlayableKindScript);
                graph->Connect(child, parent, 0, -1);
                parent->SetInputWeight(parent->GetInputCount() - 1, 0.5f);
                // Every other leaf gets one child of its own.
                parent = (p % 2 == 1 && parent == root) ? child : root;
            }
            if (scriptOutputs)
                CreatePlayableOutput<ScriptPlayableOutput>(*graph, 0)->SetSourcePlayable(root);
            else
                CreatePlayableOutput<PrepareOnlyOutput>(*graph, 0)->SetSourcePlayable(root);
            graph->SetUpdateMode(kGraphUpdateGameTime);
            graph->Play();
            m_Graphs.push_back(graph->Handle());
        }
        m_Manager->ProcessGraphCommands();
    }

    ~BenchGraphs()
    {
        for (const PlayableGraphHandle& handle : m_Graphs)
            m_Manager->DestroyGraph(handle);
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_Previous);
    }

    void Frame()
    {
        m_Manager->PrepareFrameUpdate();
        m_Manager->EvaluatePhase(2);
        m_Manager->EvaluatePhase(5);
    }

private:
    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_Previous = nullptr;
    std::vector<PlayableGraphHandle> m_Graphs;
};

void RunGraphFrames(benchmark::State& state, int graphs, int perGraph, bool scriptOutputs = true)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Playables Bench Jobs", "Playables Worker", workers);
    {
        BenchGraphs bench(graphs, perGraph, scriptOutputs);
        for (int i = 0; i < kBenchWarmUpFrames; ++i)
            bench.Frame();
        s_CountedAllocations.store(0);
        SetAllocationCountHook(&CountHeapAllocation);
        uint64_t frames = 0;
        for (auto _ : state)
        {
            bench.Frame();
            ++frames;
        }
        SetAllocationCountHook(nullptr);
        state.counters["heap allocs/frame"] = double(s_CountedAllocations.load()) / double(std::max<uint64_t>(frames, 1));
    }
    if (workers > 0)
        DestroyJobQueue();
}

// The same node counts as flat records walked in order: each node's clock advanced by its speed
// product times the delta and held at its duration, its weight product taken from its parent.
struct PlainNode
{
    double time;
    double duration;
    double speed;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    int32_t parent;
};

void RunPlainWalk(benchmark::State& state, int graphs, int perGraph)
{
    std::vector<PlainNode> nodes;
    for (int g = 0; g < graphs; ++g)
    {
        const int32_t root = int32_t(nodes.size());
        nodes.push_back({0.0, 1e300, 1.0, 1.0f, 1.0f, 1.0f, -1});
        int32_t parent = root;
        for (int p = 1; p < perGraph; ++p)
        {
            nodes.push_back({0.0, 1e300, 1.0, 0.5f, 1.0f, 1.0f, parent});
            parent = (p % 2 == 1 && parent == root) ? int32_t(nodes.size() - 1) : root;
        }
    }
    const double delta = double(BenchDelta());
    for (auto _ : state)
    {
        for (PlainNode& node : nodes)
        {
            if (node.parent >= 0)
            {
                const PlainNode& parent = nodes[size_t(node.parent)];
                node.effectiveWeight = parent.effectiveWeight * node.weight;
                node.effectiveSpeed = float(double(parent.effectiveSpeed) * node.speed);
            }
            else
            {
                node.effectiveWeight = node.weight;
                node.effectiveSpeed = float(node.speed);
            }
            node.time = std::min(node.time + double(node.effectiveSpeed) * delta, node.duration);
        }
        benchmark::DoNotOptimize(nodes.data());
    }
}

void BM_ThousandGraphsOfTen(benchmark::State& state) { RunGraphFrames(state, 1000, 10); }
void BM_ThousandGraphsOfTenPrepareOnly(benchmark::State& state) { RunGraphFrames(state, 1000, 10, false); }
void BM_ThousandGraphsOfTenPlainWalk(benchmark::State& state) { RunPlainWalk(state, 1000, 10); }
void BM_OneGraphOfTenThousand(benchmark::State& state) { RunGraphFrames(state, 1, 10000); }
void BM_OneGraphOfTenThousandPlainWalk(benchmark::State& state) { RunPlainWalk(state, 1, 10000); }

BENCHMARK(BM_ThousandGraphsOfTen)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThousandGraphsOfTenPrepareOnly)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThousandGraphsOfTenPlainWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneGraphOfTenThousand)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OneGraphOfTenThousandPlainWalk)->Unit(benchmark::kMicrosecond);

class PlayablesRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* workers : {"0", "1", "3", "7"})
        {
            PrintRatio(std::string("BM_ThousandGraphsOfTen/") + workers + "/real_time",
                RegisteredTime(std::string("BM_ThousandGraphsOfTen/") + workers + "/real_time"),
                "BM_ThousandGraphsOfTenPlainWalk", RegisteredTime("BM_ThousandGraphsOfTenPlainWalk"));
            PrintRatio(std::string("BM_ThousandGraphsOfTenPrepareOnly/") + workers + "/real_time",
                RegisteredTime(std::string("BM_ThousandGraphsOfTenPrepareOnly/") + workers + "/real_time"),
                "BM_ThousandGraphsOfTenPlainWalk", RegisteredTime("BM_ThousandGraphsOfTenPlainWalk"));
            PrintRatio(std::string("BM_OneGraphOfTenThousand/") + workers + "/real_time",
                RegisteredTime(std::string("BM_OneGraphOfTenThousand/") + workers + "/real_time"),
                "BM_OneGraphOfTenThousandPlainWalk", RegisteredTime("BM_OneGraphOfTenThousandPlainWalk"));
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<PlayablesRatioReporter>(argc, argv);
}
