// World matrices of 100,000 transforms in 1,000 trees (about ten levels deep), brought up to date
// after local position edits of 1% of them. The peer is the naive layout, one heap node per
// transform with a vector of child pointers, updated by recursion from each root, one affine
// product per node. It runs twice: with its nodes allocated in shuffled order (a scene built up and
// edited over time, neighbours in a tree far apart in memory) and in creation order (a freshly
// built scene, each tree's nodes side by side), the layout most favourable to it. The engine runs
// are its own paths: the whole-tree pass of every block (ComputeHierarchyWorldMatrices), the walk
// of Transform::ComputeWorldMatrix for every transform, the world position alone through
// Transform::GetPosition, and the walk for only the transforms the change dispatch reports moved
// (the edited ones and their subtrees), as engine systems do. Every pass writes each edited
// position with the opposite sign of its previous write, so every edit changes a value. All runs
// edit the same transforms in one program, and every run's matrices are checked against the peers'
// before anything is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Matrix4x4.h"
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
#include "Runtime/Objects/Transform/TransformWorldMatrices.h"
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
constexpr size_t kEditRounds = 16;

/// The peer's world matrix of a child: parent · T(position) · R(rotation) · S(scale), composed as
/// a 3x3 rotation-and-scale block and a translation, written as the full 4x4 matrix.
inline void ComposeNaiveWorld(const Matrix4x4f& parent, const Vector3f& position, const Quaternionf& rotation,
    const Vector3f& scale, Matrix4x4f& out)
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
            out.Get(row, column) = parent.Get(row, 0) * local[0][column] + parent.Get(row, 1) * local[1][column] + parent.Get(row, 2) * local[2][column];
        out.Get(row, 3) = parent.Get(row, 0) * position.x + parent.Get(row, 1) * position.y + parent.Get(row, 2) * position.z + parent.Get(row, 3);
        out.Get(3, row) = 0.0f;
    }
    out.Get(3, 3) = 1.0f;
}

/// The peer's node: its own heap block, children by pointer.
struct NaiveNode
{
    Vector3f localPosition;
    Quaternionf localRotation;
    Vector3f localScale;
    std::vector<NaiveNode*> children;
    Matrix4x4f world;
};

void UpdateNaive(NaiveNode& node, const Matrix4x4f& parent)
{
    ComposeNaiveWorld(parent, node.localPosition, node.localRotation, node.localScale, node.world);
    for (NaiveNode* child : node.children)
        UpdateNaive(*child, node.world);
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
            UpdateNaive(*root, Matrix4x4f::identity);
    }
};

struct PoseEdit
{
    size_t transform;
    Vector3f position;
};

/// The position an edit writes in a pass: the sign flips each time the edit rounds come round
/// again, so a write never stores the value already there.
Vector3f EditedPosition(const PoseEdit& edit, size_t pass)
{
    return (pass / kEditRounds) % 2 == 0 ? edit.position : -edit.position;
}

/// The same 1,000 trees three times: engine Transforms built by re-parenting, peer nodes allocated
/// in shuffled order so that neighbours in a tree are not neighbours in memory, and peer nodes
/// allocated in creation order.
struct BenchmarkForest
{
    std::vector<Transform*> transforms;
    std::vector<Transform*> roots;
    NaiveForest shuffledPeer;
    NaiveForest orderedPeer;
    /// Each tree's world matrices by slot, written by the engine runs.
    std::vector<std::vector<Matrix4x4f>> blockWorlds;
    std::vector<std::vector<PoseEdit>> editRounds;
    /// The change system of the changed-only run, interested in every transform's position.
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
        editRounds.resize(kEditRounds);
        for (std::vector<PoseEdit>& round : editRounds)
        {
            for (size_t i = 0; i < kEditsPerUpdate; ++i)
                round.push_back({pick(random), Vector3f(unit(random), unit(random), unit(random))});
        }
    }

    Matrix4x4f& BlockWorld(const Transform& transform, size_t index)
    {
        return blockWorlds[index / kTransformsPerTree][size_t(transform.GetHierarchyIndex())];
    }
};

BenchmarkForest& GetForest()
{
    static BenchmarkForest forest;
    return forest;
}

// One pass of each run: the edits of the pass, then the run's world values.

void EditEngine(BenchmarkForest& forest, size_t pass)
{
    for (const PoseEdit& edit : forest.editRounds[pass % kEditRounds])
        forest.transforms[edit.transform]->WriteLocalPosition(EditedPosition(edit, pass), 0);
}

void PassHierarchyWorldMatrices(BenchmarkForest& forest, size_t pass)
{
    EditEngine(forest, pass);
    for (size_t tree = 0; tree < kTreeCount; ++tree)
        ComputeHierarchyWorldMatrices(*forest.roots[tree]->GetHierarchy(), forest.blockWorlds[tree].data());
}

void PassComputeWorldMatrix(BenchmarkForest& forest, size_t pass)
{
    EditEngine(forest, pass);
    for (size_t i = 0; i < kTransformCount; ++i)
        forest.transforms[i]->ComputeWorldMatrix(forest.BlockWorld(*forest.transforms[i], i));
}

void PassGetPosition(BenchmarkForest& forest, size_t pass)
{
    EditEngine(forest, pass);
    for (size_t i = 0; i < kTransformCount; ++i)
        forest.BlockWorld(*forest.transforms[i], i).SetPosition(forest.transforms[i]->GetPosition());
}

/// Answers how many transforms the dispatch reported.
size_t PassChangedWorldMatrices(BenchmarkForest& forest, size_t pass)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    for (const PoseEdit& edit : forest.editRounds[pass % kEditRounds])
    {
        Transform& transform = *forest.transforms[edit.transform];
        transform.WriteLocalPosition(EditedPosition(edit, pass), 0);
        dispatch.QueueTransform(transform.GetTransformAccess());
    }
    const size_t count = dispatch.GetChangedTransformHandles(forest.watcher, forest.changed);
    for (const TransformHandle& handle : forest.changed)
    {
        const Transform& transform = *handle.hierarchy->transformObjects[handle.index];
        transform.ComputeWorldMatrix(forest.blockWorlds[forest.treeOfBlock[handle.hierarchy]][handle.index]);
    }
    return count;
}

void PassNaive(BenchmarkForest& forest, NaiveForest& peer, size_t pass)
{
    for (const PoseEdit& edit : forest.editRounds[pass % kEditRounds])
        peer.nodes[edit.transform]->localPosition = EditedPosition(edit, pass);
    peer.Update();
}

/// The largest difference of any matrix element, relative to the element's size where it is
/// above 1, between the engine's matrices and the ordered peer's.
float LargestEngineDifference(BenchmarkForest& forest, bool positionsOnly)
{
    float largest = 0.0f;
    for (size_t i = 0; i < kTransformCount; ++i)
    {
        const Matrix4x4f& engine = forest.BlockWorld(*forest.transforms[i], i);
        const Matrix4x4f& peer = forest.orderedPeer.nodes[i]->world;
        for (int element = positionsOnly ? 12 : 0; element < (positionsOnly ? 15 : 16); ++element)
        {
            const float difference = std::fabs(engine[element] - peer[element]) / std::max(1.0f, std::fabs(peer[element]));
            largest = std::max(largest, std::isnan(difference) ? 1e30f : difference);
        }
    }
    return largest;
}

/// Fills every tree's matrices with NaN, so that an element a run does not write fails the check.
void PoisonBlockWorlds(BenchmarkForest& forest)
{
    Matrix4x4f poison;
    for (int element = 0; element < 16; ++element)
        poison[element] = std::nanf("");
    for (std::vector<Matrix4x4f>& block : forest.blockWorlds)
        std::fill(block.begin(), block.end(), poison);
}

/// Runs the edits of pass 0 and then of pass kEditRounds (which flips pass 0's positions) through
/// every run and checks each engine run against the peer to 1e-5. A pass's edits write values, so
/// running one again leaves the poses as they are and each full run can repeat pass 0. The
/// changed-only run starts from pass 0's matrices and brings only the reported transforms up to
/// date, so it agrees only when the dispatch reported every transform that moved.
bool CheckAllRunsAgree(BenchmarkForest& forest)
{
    PassNaive(forest, forest.orderedPeer, 0);
    PassNaive(forest, forest.shuffledPeer, 0);
    float peers = 0.0f;
    for (size_t i = 0; i < kTransformCount; ++i)
        for (int element = 0; element < 16; ++element)
            peers = std::max(peers, std::fabs(forest.orderedPeer.nodes[i]->world[element] - forest.shuffledPeer.nodes[i]->world[element]));
    std::printf("largest difference between the peers: %g\n", double(peers));
    bool agree = peers == 0.0f;

    struct Check
    {
        const char* name;
        void (*run)(BenchmarkForest&, size_t);
        bool positionsOnly;
        float tolerance;
    };
    // The world position alone is its own formula (a quaternion rotation per level), which rounds
    // differently from the matrix products; it gets a wider tolerance.
    const Check checks[] = {
        {"Transform::ComputeWorldMatrix", PassComputeWorldMatrix, false, 1e-5f},
        {"Transform::GetPosition", PassGetPosition, true, 1e-4f},
        {"the whole-tree pass", PassHierarchyWorldMatrices, false, 1e-5f},
    };
    for (const Check& check : checks)
    {
        PoisonBlockWorlds(forest);
        check.run(forest, 0);
        const float difference = LargestEngineDifference(forest, check.positionsOnly);
        std::printf("largest relative difference, %s against the peer: %g\n", check.name, double(difference));
        agree = agree && difference <= check.tolerance;
    }

    // The dispatch has gathered pass 0's changes: collect them away first.
    GetTransformChangeDispatch()->GetChangedTransformHandles(forest.watcher, forest.changed);
    PassNaive(forest, forest.orderedPeer, kEditRounds);
    const size_t reported = PassChangedWorldMatrices(forest, kEditRounds);
    const float difference = LargestEngineDifference(forest, false);
    std::printf("largest relative difference, changed transforms only (%zu reported) against the peer: %g\n", reported,
        double(difference));
    return agree && difference <= 1e-5f && reported >= kEditsPerUpdate / 2;
}

// Every run continues the pass count of the runs before it (repetitions included), so each edit
// flips the value its round wrote last.
size_t g_EnginePass = kEditRounds + 1;
size_t g_PeerPass[2] = {kEditRounds + 1, kEditRounds + 1};

template<void (*kPass)(BenchmarkForest&, size_t)>
void RunEnginePass(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    for (auto _ : state)
    {
        kPass(forest, g_EnginePass++);
        benchmark::DoNotOptimize(forest.blockWorlds.front().front()[12]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void BM_HierarchyWorldMatrices(benchmark::State& state)
{
    RunEnginePass<PassHierarchyWorldMatrices>(state);
}

void BM_TransformComputeWorldMatrix(benchmark::State& state)
{
    RunEnginePass<PassComputeWorldMatrix>(state);
}

void BM_TransformGetPosition(benchmark::State& state)
{
    RunEnginePass<PassGetPosition>(state);
}

void BM_ChangedWorldMatrices(benchmark::State& state)
{
    BenchmarkForest& forest = GetForest();
    int64_t changedCount = 0;
    for (auto _ : state)
    {
        changedCount += int64_t(PassChangedWorldMatrices(forest, g_EnginePass++));
        benchmark::DoNotOptimize(forest.blockWorlds.front().front()[12]);
        benchmark::ClobberMemory();
    }
    state.counters["changed"] = benchmark::Counter(double(changedCount) / double(std::max<int64_t>(1, int64_t(state.iterations()))));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void RunNaivePeer(benchmark::State& state, NaiveForest& peer, size_t& pass)
{
    BenchmarkForest& forest = GetForest();
    for (auto _ : state)
    {
        PassNaive(forest, peer, pass++);
        benchmark::DoNotOptimize(peer.roots.front()->world[12]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTransformCount));
}

void BM_NaiveRecursiveWorldMatrices(benchmark::State& state)
{
    RunNaivePeer(state, GetForest().shuffledPeer, g_PeerPass[0]);
}

void BM_NaiveRecursiveWorldMatricesInOrder(benchmark::State& state)
{
    RunNaivePeer(state, GetForest().orderedPeer, g_PeerPass[1]);
}

// Prints each engine run's time over each peer run's after the usual table.
class WorldMatrixRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* peer : {"BM_NaiveRecursiveWorldMatricesInOrder", "BM_NaiveRecursiveWorldMatrices"})
        {
            for (const char* engine : {"BM_HierarchyWorldMatrices", "BM_TransformComputeWorldMatrix",
                     "BM_TransformGetPosition", "BM_ChangedWorldMatrices"})
                PrintRatio(engine, TimeByPrefix(std::string(engine) + "/"), peer, TimeByPrefix(std::string(peer) + "/"));
        }
    }
};
} // namespace

BENCHMARK(BM_HierarchyWorldMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformComputeWorldMatrix)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformGetPosition)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChangedWorldMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NaiveRecursiveWorldMatrices)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NaiveRecursiveWorldMatricesInOrder)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    Transform::InitializeClass();

    // Timings of runs that disagree compare nothing.
    if (!CheckAllRunsAgree(GetForest()))
    {
        std::fprintf(stderr, "the engine's and the peers' world matrices disagree\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    WorldMatrixRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
