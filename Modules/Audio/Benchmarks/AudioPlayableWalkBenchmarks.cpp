// The audio output's walk of every frame over a 100-playable graph (a top of 9 inputs, each with
// 10 leaves), with and without hooks and with its list built anew, against a plain array walk that
// computes the same weights down the same tree, with the heap allocations per frame counted after
// warm-up; and the same hooks called over an array of the playables, without the tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
constexpr int32_t kWalkBranches = 9;
constexpr int32_t kWalkLeaves = 10;

// An audio playable whose weight hook stores what it is given, as a clip's channel volume would.
class WalkBenchPlayable final : public AudioPlayable
{
public:
    void OnApplyWeight(float weight) override { m_Weight = weight; }
    float m_Weight = 0.0f;
};

void NothingToUpdate(AudioPlayableWalkData& data)
{
    benchmark::DoNotOptimize(data.isPlaying);
}

// The input weights of the tree, the same for the graph and for the plain peer.
float WalkBranchWeight(int32_t branch)
{
    return 0.5f + 0.01f * float(branch);
}
float WalkLeafWeight(int32_t leaf)
{
    return 0.25f + 0.05f * float(leaf);
}

WalkBenchPlayable* BuildWalkBenchGraph(PlayableGraph& graph)
{
    WalkBenchPlayable* top = CreatePlayable<WalkBenchPlayable>(graph);
    top->SetInputCount(kWalkBranches);
    for (int32_t branch = 0; branch < kWalkBranches; ++branch)
    {
        WalkBenchPlayable* middle = CreatePlayable<WalkBenchPlayable>(graph);
        middle->SetInputCount(kWalkLeaves);
        graph.Connect(middle, top, 0, branch);
        top->SetInputWeight(branch, WalkBranchWeight(branch));
        for (int32_t leaf = 0; leaf < kWalkLeaves; ++leaf)
        {
            WalkBenchPlayable* clip = CreatePlayable<WalkBenchPlayable>(graph);
            graph.Connect(clip, middle, 0, leaf);
            middle->SetInputWeight(leaf, WalkLeafWeight(leaf));
        }
    }
    return top;
}

// The benchmark graph, playing, with the output's hooks (nothing to update before an input,
// the weights after it) and the walk record of its top.
struct WalkBenchScene
{
    PlayablesTestScope scope;
    AudioPlayableVisitor visitor;
    AudioPlayableWalkData data;

    WalkBenchScene()
    {
        visitor.before = &NothingToUpdate;
        visitor.after = &ApplyWeights;
        data.curr = BuildWalkBenchGraph(scope.NewGraph());
        data.isPlaying = true;
    }
};

// What the output does every frame: the cached list, checked against the graph's structure.
void BM_AudioPlayableFrameWalk(benchmark::State& state)
{
    WalkBenchScene scene;
    AudioPlayableWalkData& data = scene.data;
    AudioPlayableFrameWalk walk;
    walk.Refresh(data);
    walk.Walk(scene.visitor, data);
    const uint64_t before = GetThreadAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state)
    {
        walk.Refresh(data);
        walk.Walk(
            data, [](AudioPlayableWalkData& record) { NothingToUpdate(record); },
            [](AudioPlayableWalkData& record) { ApplyWeights(record); });
        ++frames;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(frames);
    state.counters["playables"] = double(walk.GetNodeCount());
}

// The same list with hooks that do nothing: what the walk itself costs (weights, play states,
// walk order), next to the peer that computes only the weights.
void BM_AudioPlayableHooklessWalk(benchmark::State& state)
{
    WalkBenchScene scene;
    AudioPlayableWalkData& data = scene.data;
    AudioPlayableFrameWalk walk;
    walk.Refresh(data);
    for (auto _ : state)
    {
        walk.Refresh(data);
        walk.Walk(
            data, [](AudioPlayableWalkData&) {}, [](AudioPlayableWalkData&) {});
        benchmark::ClobberMemory();
    }
}

// The walk with its list built anew, as after a change.
void BM_AudioPlayableRebuiltWalk(benchmark::State& state)
{
    WalkBenchScene scene;
    TraverseAudioPlayables(scene.visitor, scene.data);
    for (auto _ : state)
        TraverseAudioPlayables(scene.visitor, scene.data);
}

// The same hooks over the same playables listed in walk order: what the walk costs beyond its
// hooks.
void BM_ArrayHookWalk(benchmark::State& state)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    std::vector<AudioPlayableWalkData> records;
    for (int32_t index = 0; index < 1 + kWalkBranches * (1 + kWalkLeaves); ++index)
    {
        AudioPlayableWalkData data;
        data.curr = CreatePlayable<WalkBenchPlayable>(graph);
        data.weight = 0.25f + 0.001f * float(index);
        data.chainWeight = data.weight;
        data.isPlaying = true;
        records.push_back(data);
    }
    for (auto _ : state)
    {
        for (AudioPlayableWalkData& data : records)
        {
            AudioPlayableWalkData copy = data;
            NothingToUpdate(copy);
            ApplyWeights(copy);
        }
    }
}

struct FlatWalkNode
{
    int32_t parent;
    float inputWeight;
    float weight;
    float chainWeight;
};

void BM_FlatWeightWalk(benchmark::State& state)
{
    std::vector<FlatWalkNode> nodes;
    nodes.push_back(FlatWalkNode{-1, 1.0f, 0.0f, 0.0f});
    for (int32_t branch = 0; branch < kWalkBranches; ++branch)
    {
        const int32_t middle = int32_t(nodes.size());
        nodes.push_back(FlatWalkNode{0, WalkBranchWeight(branch), 0.0f, 0.0f});
        for (int32_t leaf = 0; leaf < kWalkLeaves; ++leaf)
            nodes.push_back(FlatWalkNode{middle, WalkLeafWeight(leaf), 0.0f, 0.0f});
    }
    for (auto _ : state)
    {
        nodes[0].weight = 1.0f;
        nodes[0].chainWeight = 1.0f;
        for (size_t i = 1; i < nodes.size(); ++i)
        {
            FlatWalkNode& node = nodes[i];
            node.weight = node.inputWeight;
            node.chainWeight = node.inputWeight;
        }
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_AudioPlayableFrameWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioPlayableHooklessWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioPlayableRebuiltWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ArrayHookWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FlatWeightWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
