// World positions of 100,000 transforms in 1,000 trees, brought up to date after local position
// edits of 1% of them. The engine's trees are blocks of parallel arrays in depth-first order, so an
// update is one linear pass per block that reads each parent's result from the same pass; the peer
// is the naive layout, one heap node per transform with a vector of child pointers, updated by
// recursion from each root. The peer runs twice: with its nodes allocated in shuffled order (a
// scene built up and edited over time, neighbours in a tree far apart in memory) and in creation
// order (a freshly built scene, each tree's nodes side by side), the layout most favourable to it.
// All runs compose the same affine steps and edit the same transforms, in one program. A third run reads every world position through Transform::GetPosition, which walks
// the parent slots of each transform on its own; a fourth asks the change dispatch which transforms
// the edits moved (the edited ones and their subtrees) and reads only those, as engine systems do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
constexpr size_t kTreeCount = 1000;
constexpr size_t kTransformsPerTree = 100;
constexpr size_t kTransformCount = kTreeCount * kTransformsPerTree;
constexpr size_t kEditsPerUpdate = kTransformCount / 100;

/// A world rotation-and-scale matrix (rows) with the world position.
struct WorldAffine
{
    float m[3][3];
    Vector3f position;
};

/// The world affine of a child: parent · T(position) · R(rotation) · S(scale).
inline void ComposeWorld(const WorldAffine& parent, const Vector3f& position, const Quaternionf& rotation,
    const Vector3f& scale, WorldAffine& out)
{
    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    const float local[3][3] = {
        {(1 - 2 * (y * y + z * z)) * scale.x, 2 * (x * y - w * z) * scale.y, 2 * (x * z + w * y) * scale.z},
        {2 * (x * y + w * z) * scale.x, (1 - 2 * (x * x + z * z)) * scale.y, 2 * (y * z - w * x) * scale.z},
        {2 * (x * z - w * y) * scale.x, 2 * (y * z + w * x) * scale.y, (1 - 2 * (x * x + y * y)) * scale.z},
    };
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out.m[row][column] = parent.m[row][0] * local[0][column] + parent.m[row][1] * local[1][column] + parent.m[row][2] * local[2][column];
    }
    out.position.x = parent.m[0][0] * position.x + parent.m[0][1] * position.y + parent.m[0][2] * position.z + parent.position.x;
    out.position.y = parent.m[1][0] * position.x + parent.m[1][1] * position.y + parent.m[1][2] * position.z + parent.position.y;
    out.position.z = parent.m[2][0] * position.x + parent.m[2][1] * position.y + parent.m[2][2] * position.z + parent.position.z;
}

const WorldAffine kIdentityAffine = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Vector3f(0, 0, 0)};

/// The peer's node: its own heap block, children by pointer.
struct NaiveNode
{
    Vector3f localPosition;
    Quaternionf localRotation;
    Vector3f localScale;
    std::vector<NaiveNode*> children;
    Vector3f worldPosition;
};

void UpdateNaive(NaiveNode& node, const WorldAffine& parent)
{
    WorldAffine world;
    ComposeWorld(parent, node.localPosition, node.localRotation, node.localScale, world);
    node.worldPosition = world.position;
    for (NaiveNode* child : node.children)
        UpdateNaive(*child, world);
}

/// The peer's trees: the node of each transform (by transform index) and the roots.
struct NaiveForest
{
    std::vector<NaiveNode*> nodes;
    std::vector<NaiveNode*> roots;
    std::vector<std::unique_ptr<NaiveNode>> storage;

    /// Allocates one node per transform, in the order of the transform indices given.
    void Allocate(const std::vector<size_t>& allocationOrder)
    {
        nodes.resize(allocationOrder.size());
        for (size_t i : allocationOrder)
        {
            storage.push_back(std::make_unique<NaiveNode>());
            nodes[i] = storage.back().get();
        }
    }

    void Update()
    {
        for (NaiveNode* root : roots)
            UpdateNaive(*root, kIdentityAffine);
    }
};

/// One pass along the block's depth-first chain: a parent's slot is always done before its children's.
void UpdateBlock(const TransformHierarchy& block, std::vector<WorldAffine>& world)
{
    for (int32_t slot = 0; slot != -1; slot = block.nextIndex[slot])
    {
        const TransformTRS& local = block.localTRS[slot];
        const int32_t parent = block.parentIndex[slot];
        ComposeWorld(parent < 0 ? kIdentityAffine : world[size_t(parent)], local.position, local.rotation, local.scale,
            world[size_t(slot)]);
    }
}

struct PoseEdit
{
    size_t transform;
    Vector3f position;
};

/// The same 1,000 trees three times: engine Transforms built by re-parenting, peer nodes allocated
/// in shuffled order so that neighbours in a tree are not neighbours in memory, and peer nodes
/// allocated in creation order.
struct BenchmarkForest
{
    std::vector<Transform*> transforms;
    std::vector<Transform*> roots;
    NaiveForest shuffledPeer;
    NaiveForest orderedPeer;
    std::vector<std::vector<WorldAffine>> blockWorlds;
    std::vector<std::vector<PoseEdit>> editRounds;
    /// The change system of the fourth run, interested in every transform's position.
    int32_t watcher = -1;
    std::unordered_map<const TransformHierarchy*, size_t> treeOfBlock;
    dynamic_array<TransformHandle> changed;

    BenchmarkForest()
    {
        std::mt19937 random(24);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> scale(0.8f, 1.25f);

        transforms.resize(kTransformCount);
        std::vector<size_t> allocationOrder(kTransformCount);
        for (size_t i = 0; i < kTransformCount; ++i)
            allocationOrder[i] = i;
        orderedPeer.Allocate(allocationOrder);
        std::shuffle(allocationOrder.begin(), allocationOrder.end(), random);
        shuffledPeer.Allocate(allocationOrder);

        for (size_t tree = 0; tree < kTreeCount; ++tree)
        {
            for (size_t member = 0; member < kTransformsPerTree; ++member)
            {
                const size_t index = tree * kTransformsPerTree + member;
                Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
                transform->Reset();
                EnsureTransformHierarchy(*transform);
                const Vector3f position(unit(random) * 3, unit(random) * 3, unit(random) * 3);
                const Quaternionf rotation = NormalizeSafe(Quaternionf(unit(random), unit(random), unit(random), unit(random)));
                const Vector3f localScale(scale(random), scale(random), scale(random));
                transform->SetLocalPositionRotationScale(position, rotation, localScale);
                transforms[index] = transform;
                for (NaiveForest* peer : {&shuffledPeer, &orderedPeer})
                {
                    NaiveNode& node = *peer->nodes[index];
                    node.localPosition = position;
                    node.localRotation = transform->GetLocalRotation();
                    node.localScale = localScale;
                }
                if (member == 0)
                {
                    roots.push_back(transform);
                    for (NaiveForest* peer : {&shuffledPeer, &orderedPeer})
                        peer->roots.push_back(peer->nodes[index]);
                    continue;
                }
                // Parents among the last few members give trees about ten levels deep.
                const size_t back = std::uniform_int_distribution<size_t>(1, std::min<size_t>(member, 12))(random);
                const size_t parent = index - back;
                transform->SetParent(transforms[parent], 2);
                for (NaiveForest* peer : {&shuffledPeer, &orderedPeer})
                    peer->nodes[parent]->children.push_back(peer->nodes[index]);
            }
        }
        for (Transform* root : roots)
        {
            treeOfBlock[root->GetHierarchy()] = blockWorlds.size();
            blockWorlds.emplace_back(root->GetHierarchy()->capacity);
        }
        TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        watcher = dispatch.RegisterSystem(kPositionChanged);
        for (const Transform* transform : transforms)
            dispatch.SetSystemInterested(transform->GetHierarchy(), uint32_t(transform->GetHierarchyIndex()), watcher, true);

        std::uniform_int_distribution<size_t> pick(0, kTransformCount - 1);
        editRounds.resize(16);
        for (std::vector<PoseEdit>& round : editRounds)
        {
            for (size_t i = 0; i < kEditsPerUpdate; ++i)
                round.push_back({pick(random), Vector3f(unit(random), unit(random), unit(random))});
        }
    }

    /// The largest difference between the engine's and the peers' world positions after one
    /// update of each: the runs compute the same thing.
    float LargestDifference()
    {
        for (size_t tree = 0; tree < kTreeCount; ++tree)
            UpdateBlock(*roots[tree]->GetHierarchy(), blockWorlds[tree]);
        shuffledPeer.Update();
        orderedPeer.Update();
        float largest = 0.0f;
        for (size_t i = 0; i < kTransformCount; ++i)
        {
            const Transform& transform = *transforms[i];
            const size_t tree = i / kTransformsPerTree;
            const Vector3f block = blockWorlds[tree][size_t(transform.GetHierarchyIndex())].position;
            const Vector3f walked = transform.GetPosition();
            const Vector3f peer = shuffledPeer.nodes[i]->worldPosition;
            const Vector3f ordered = orderedPeer.nodes[i]->worldPosition;
            for (int axis = 0; axis < 3; ++axis)
            {
                largest = std::max(largest, std::fabs(block[axis] - peer[axis]));
                largest = std::max(largest, std::fabs(walked[axis] - peer[axis]));
                largest = std::max(largest, std::fabs(ordered[axis] - peer[axis]));
            }
        }
        return largest;
    }
};

BenchmarkForest& GetForest()
{
    static BenchmarkForest forest;
    return forest;
}

void BM_BlockWorldPositions(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    size_t round = 0;
    for (auto _ : state)
    {
        for (const PoseEdit& edit : forest.editRounds[round++ % forest.editRounds.size()])
            forest.transforms[edit.transform]->WriteLocalPosition(edit.position, 0);
        for (size_t tree = 0; tree < kTreeCount; ++tree)
            UpdateBlock(*forest.roots[tree]->GetHierarchy(), forest.blockWorlds[tree]);
        benchmark::DoNotOptimize(forest.blockWorlds.front().front().position.x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void BM_TransformGetPosition(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    size_t round = 0;
    for (auto _ : state)
    {
        for (const PoseEdit& edit : forest.editRounds[round++ % forest.editRounds.size()])
            forest.transforms[edit.transform]->WriteLocalPosition(edit.position, 0);
        float sum = 0.0f;
        for (const Transform* transform : forest.transforms)
            sum += transform->GetPosition().x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void BM_ChangedWorldPositions(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    size_t round = 0;
    int64_t changedCount = 0;
    for (auto _ : state)
    {
        for (const PoseEdit& edit : forest.editRounds[round++ % forest.editRounds.size()])
        {
            Transform& transform = *forest.transforms[edit.transform];
            transform.WriteLocalPosition(edit.position, 0);
            dispatch.QueueTransform(transform.GetTransformAccess());
        }
        changedCount += dispatch.GetChangedTransformHandles(forest.watcher, forest.changed);
        for (const TransformHandle& handle : forest.changed)
        {
            const Transform& transform = *handle.hierarchy->transformObjects[handle.index];
            forest.blockWorlds[forest.treeOfBlock[handle.hierarchy]][handle.index].position = transform.GetPosition();
        }
        benchmark::DoNotOptimize(forest.blockWorlds.front().front().position.x);
    }
    state.counters["changed"] = benchmark::Counter(double(changedCount) / double(std::max<int64_t>(1, int64_t(state.iterations()))));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void RunNaivePeer(benchmark::State& state, const std::vector<std::vector<PoseEdit>>& editRounds, NaiveForest& peer)
{
    size_t round = 0;
    for (auto _ : state)
    {
        for (const PoseEdit& edit : editRounds[round++ % editRounds.size()])
            peer.nodes[edit.transform]->localPosition = edit.position;
        peer.Update();
        benchmark::DoNotOptimize(peer.roots.front()->worldPosition.x);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void BM_NaiveRecursiveWorldPositions(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    RunNaivePeer(state, forest.editRounds, forest.shuffledPeer);
}

void BM_NaiveRecursiveWorldPositionsInOrder(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    RunNaivePeer(state, forest.editRounds, forest.orderedPeer);
}

// Prints each engine run's time over each peer run's after the usual table.
class WorldPositionRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* peer : {"BM_NaiveRecursiveWorldPositions", "BM_NaiveRecursiveWorldPositionsInOrder"})
        {
            for (const char* engine : {"BM_BlockWorldPositions", "BM_TransformGetPosition", "BM_ChangedWorldPositions"})
                PrintRatio(engine, Time(engine), peer, Time(peer));
        }
    }
};
} // namespace

BENCHMARK(BM_BlockWorldPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformGetPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangedWorldPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveRecursiveWorldPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveRecursiveWorldPositionsInOrder)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    Transform::InitializeClass();

    const float difference = GetForest().LargestDifference();
    std::printf("largest world position difference between the engine and the peers: %g\n", double(difference));
    // Timings of runs that disagree compare nothing.
    if (!(difference <= 1e-3f))
    {
        std::fprintf(stderr, "the engine's and the peers' world positions disagree\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    WorldPositionRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
