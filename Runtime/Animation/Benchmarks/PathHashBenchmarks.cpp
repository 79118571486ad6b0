// Path hashing of 10,000 transforms of a generated hierarchy name by name (AppendPathHash on the
// parent's running state, as the hierarchy walks do) against zlib's crc32 over each transform's
// joined path text, in one program so both see the same machine and names; the engine run
// reports "x_zlib", its processor time over zlib's. Then the avatar root search over 1,000
// transforms holding a 300-node skeleton one level below the root, reported alone. The program
// starts the memory manager and the runtime initialisers itself, as the player does, before the
// object model is set up.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Hierarchy/AvatarRootSearch.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
constexpr size_t kPathCount = 10000;

struct PathNode
{
    int32_t parent;
    std::string name;
};

// A random tree whose nodes come after their parents (each picks any earlier node), so paths run
// about ten names deep, as a character's bones do.
std::vector<PathNode> MakePathTree(size_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<PathNode> nodes;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t parent = i == 0 ? -1 : int32_t(engine() % i);
        nodes.push_back({parent, "Bone_" + std::to_string(i) + (engine() % 2 ? "_Twist" : "")});
    }
    return nodes;
}

struct PathHashData
{
    std::vector<PathNode> nodes = MakePathTree(kPathCount, 20270102);
    std::vector<std::string> joined;

    PathHashData()
    {
        joined.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            joined[i] = nodes[i].parent < 0 ? nodes[i].name : joined[nodes[i].parent] + "/" + nodes[i].name;
    }
};

const PathHashData& GetPathHashData()
{
    static const PathHashData s_Data;
    return s_Data;
}

double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

double g_ZlibNanosecondsPerPass = 0;

void BM_PathHashZlibJoined(benchmark::State& state)
{
    const PathHashData& data = GetPathHashData();
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const std::string& path : data.joined)
            sum += uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(path.data()), uInt(path.size())));
        benchmark::DoNotOptimize(sum);
    }
    g_ZlibNanosecondsPerPass = (ThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPathCount));
}
BENCHMARK(BM_PathHashZlibJoined)->Unit(benchmark::kMicrosecond);

void BM_PathHashIncremental(benchmark::State& state)
{
    const PathHashData& data = GetPathHashData();
    std::vector<uint32_t> states(data.nodes.size());
    uint32_t check = 0;
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < data.nodes.size(); ++i)
        {
            const PathNode& node = data.nodes[i];
            states[i] = AppendPathHash(node.parent < 0 ? kEmptyPathState : states[node.parent], node.name.c_str());
            sum += PathHashOfState(states[i]);
        }
        check = sum;
        benchmark::DoNotOptimize(sum);
    }
    const double perPass = (ThreadNanoseconds() - start) / double(state.iterations());
    // Both sides must have hashed the same paths.
    uint32_t reference = 0;
    for (const std::string& path : data.joined)
        reference += uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(path.data()), uInt(path.size())));
    if (reference != check)
        state.SkipWithError("the path hashes differ from zlib's");
    if (g_ZlibNanosecondsPerPass > 0)
        state.counters["x_zlib"] = perPass / g_ZlibNanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPathCount));
}
BENCHMARK(BM_PathHashIncremental)->Unit(benchmark::kMicrosecond);

constexpr size_t kSkeletonNodes = 300;
constexpr size_t kHierarchyTransforms = 1000;

void BM_FindBestMatchingRoot(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    Transform::InitializeClass();
    table.Build();
    std::vector<Object*> objects;
    const auto makeTransform = [&](const std::string& name, Transform* parent) {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        objects.push_back(gameObject);
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        objects.push_back(transform);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        if (parent != nullptr)
            transform->SetParent(parent, 0);
        return transform;
    };

    // The skeleton's nodes as a tree, its IDs the paths below its root.
    const std::vector<PathNode> bones = MakePathTree(kSkeletonNodes, 7);
    ChainedBlobAllocator blobs(kMemAnimation);
    Skeleton skeleton;
    skeleton.m_Count = uint32_t(kSkeletonNodes);
    AllocateBlobElements(skeleton.m_Node, skeleton.m_Count, blobs);
    AllocateBlobElements(skeleton.m_ID, skeleton.m_Count, blobs);
    BlobArray<uint32_t> names;
    AllocateBlobArray(names, uint32_t(kSkeletonNodes), blobs);
    std::vector<uint32_t> states(kSkeletonNodes);
    for (size_t i = 0; i < kSkeletonNodes; ++i)
    {
        skeleton.m_Node[i].m_ParentId = bones[i].parent;
        // Node 0 is the skeleton root: its own path is empty.
        states[i] = i == 0 ? kEmptyPathState : AppendPathHash(states[bones[i].parent], bones[i].name.c_str());
        skeleton.m_ID[i] = PathHashOfState(states[i]);
        names[i] = PathHashOfState(AppendPathHash(kEmptyPathState, bones[i].name.c_str()));
    }
    // The animator, a sibling group of props, and the skeleton below an armature transform.
    Transform* root = makeTransform("Animator", nullptr);
    Transform* props = makeTransform("Props", root);
    std::vector<Transform*> madeBones(kSkeletonNodes);
    madeBones[0] = makeTransform(bones[0].name, root);
    for (size_t i = 1; i < kSkeletonNodes; ++i)
        madeBones[i] = makeTransform(bones[i].name, madeBones[bones[i].parent]);
    for (size_t i = 2 + kSkeletonNodes; i < kHierarchyTransforms; ++i)
        makeTransform("Prop_" + std::to_string(i), props);

    for (auto _ : state)
    {
        Transform* found = FindBestMatchingRoot(skeleton, names, *root, true);
        if (found != madeBones[0])
            state.SkipWithError("the search missed the skeleton root");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHierarchyTransforms));
    DestroyObjectsMadeForTest(objects);
    Transform::CleanupClass();
    TearDownObjectModelForTest();
}
BENCHMARK(BM_FindBestMatchingRoot)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// The program's ratios are the ones its files register.
class AnimationBenchmarksReporter final : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    AnimationBenchmarksReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
