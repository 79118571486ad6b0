// Loading a serialized scene of GameObject/Transform pairs through the stored-object manager, at
// 10k, 100k and 400k pairs: open the file, read every object and integrate them (instance-ID map,
// ApplyLoadedState, hierarchy blocks), as LoadAllObjectsOfPath does; each step's time per pair is
// a counter. The peer of each size is the
// smallest size: a load that grows linearly costs the same per object at every size, so the
// ratio printed is each size's time per object over 10k's (goal: 400k within 1.2). The scenes are
// trees of 50 pairs about eight levels deep. Before anything is timed, one load of every size is
// checked: every GameObject there with its name, its Transform, its father, its children in
// stored order and its local position.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
constexpr size_t kPairsPerTree = 50;
const size_t kSceneSizes[] = {10000, 100000, 400000};

int64_t GameObjectPathID(size_t pair)
{
    return int64_t(pair) * 2 + 1;
}
int64_t TransformPathID(size_t pair)
{
    return int64_t(pair) * 2 + 2;
}

/// Pair i's father (-1 for a tree's root) and local position, the same at every size.
struct ScenePair
{
    int64_t father;
    Vector3f position;
};

std::vector<ScenePair> ScenePairs(size_t count)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<ScenePair> pairs(count);
    for (size_t i = 0; i < count; ++i)
    {
        const size_t member = i % kPairsPerTree;
        // Fathers among the last few members give trees about eight levels deep.
        const size_t back = member == 0 ? 0 : std::uniform_int_distribution<size_t>(1, std::min<size_t>(member, 10))(random);
        pairs[i] = {member == 0 ? -1 : int64_t(i - back), Vector3f(unit(random), unit(random), unit(random))};
    }
    return pairs;
}

std::string PairName(size_t pair)
{
    return "Node" + std::to_string(pair);
}

// Objects made in memory, destroyed together: blocks released and links cut first, so the order
// of destruction does not matter.
void DestroySceneObjects(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
    {
        if (Transform* transform = dynamic_cast<Transform*>(object))
        {
            if (transform->GetHierarchy() != nullptr && transform->GetHierarchyIndex() == 0)
                ReleaseTransformHierarchy(*transform);
        }
    }
    for (Object* object : objects)
    {
        if (Transform* transform = dynamic_cast<Transform*>(object))
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
    }
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        DestroyObjectInstance(*object);
}

/// Writes the scene of `count` pairs to `path`: for each pair its GameObject and then its
/// Transform, in pair order.
bool WriteScene(size_t count, const std::string& path)
{
    const std::vector<ScenePair> pairs = ScenePairs(count);
    SerializedFileFixture fixture;
    fixture.version = 17;
    std::vector<Object*> made;
    std::vector<Transform*> transforms(count);
    std::vector<GameObject*> gameObjects(count);
    for (size_t i = 0; i < count; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        made.push_back(gameObject);
        made.push_back(transform);
        gameObject->SetName(PairName(i).c_str());
        transform->Reset();
        gameObject->AppendComponent(*transform);
        gameObjects[i] = gameObject;
        transforms[i] = transform;
        fixture.MapReference(gameObject->GetInstanceID(), 0, GameObjectPathID(i));
        fixture.MapReference(transform->GetInstanceID(), 0, TransformPathID(i));
        if (pairs[i].father >= 0)
        {
            Transform& father = *transforms[size_t(pairs[i].father)];
            father.GetChildrenInternal().push_back(transform);
            transform->SetParentInternal(&father);
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (pairs[i].father < 0)
            BuildTransformHierarchy(*transforms[i]);
    }
    for (size_t i = 0; i < count; ++i)
        transforms[i]->SetLocalPositionRotationScale(pairs[i].position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    for (size_t i = 0; i < count; ++i)
    {
        fixture.AddObject(*gameObjects[i], GameObjectPathID(i));
        fixture.AddObject(*transforms[i], TransformPathID(i));
    }
    DestroySceneObjects(made);
    return WriteSerializedFileToPath(fixture, core::string(path.c_str()));
}

/// Every GameObject and Transform in memory.
std::vector<Object*> LoadedObjects()
{
    std::vector<Object*> objects;
    for (const TypeRecord* type : {GameObject::GetClassTypeRecord(), Transform::GetClassTypeRecord()})
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(type, found);
        objects.insert(objects.end(), found.begin(), found.end());
    }
    return objects;
}

/// Seconds spent in each step of the loads since the counts were last cleared.
struct SceneLoadSteps
{
    double open = 0;
    double read = 0;
    double integrate = 0;
};
SceneLoadSteps g_Steps;

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// One load: open the path's file, read all its objects, integrate them (the two steps of
/// LoadAllObjectsOfPath, timed apart). Answers whether the manager reported success.
bool LoadScene(const core::string& path)
{
    StoredObjectManager& manager = *GetStoredObjectManager();
    const double start = NowSeconds();
    if (!manager.LoadStream(path, path, 0, 0, -1))
        return false;
    const double opened = NowSeconds();
    StoredObjectLoadProgress progress;
    const bool failed = manager.LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
    const double read = NowSeconds();
    manager.IntegrateAllPending();
    const double integrated = NowSeconds();
    g_Steps.open += opened - start;
    g_Steps.read += read - opened;
    g_Steps.integrate += integrated - read;
    return !failed;
}

/// Back to nothing loaded: the objects destroyed, the manager made again (so no file stays open
/// and no instance ID stays mapped).
void UnloadScene()
{
    DestroySceneObjects(LoadedObjects());
    DestroyStoredObjectManager();
    CreateStoredObjectManager();
}

/// "" when the loaded scene is the written one, else what is wrong.
std::string DescribeSceneFaults(size_t count, const core::string& path)
{
    StoredObjectManager& manager = *GetStoredObjectManager();
    const std::vector<ScenePair> pairs = ScenePairs(count);
    std::vector<Transform*> transforms(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        GameObject* gameObject =
            dynamic_cast<GameObject*>(FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(path, GameObjectPathID(i))));
        if (gameObject == nullptr || PairName(i) != gameObject->GetName())
            return "pair " + std::to_string(i) + ": no GameObject of that name";
        transforms[i] = gameObject->GetTransform();
        if (transforms[i] == nullptr || transforms[i]->GetInstanceID() != manager.GetInstanceIDForPathAndLocalID(path, TransformPathID(i)))
            return "pair " + std::to_string(i) + ": not its Transform";
        if (transforms[i]->GetHierarchy() == nullptr)
            return "pair " + std::to_string(i) + ": no hierarchy block";
        const Vector3f position = transforms[i]->GetLocalPosition();
        if (std::fabs(position.x - pairs[i].position.x) > 1e-6f || std::fabs(position.y - pairs[i].position.y) > 1e-6f ||
            std::fabs(position.z - pairs[i].position.z) > 1e-6f)
            return "pair " + std::to_string(i) + ": wrong local position";
    }
    std::vector<std::vector<Transform*>> children(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Transform* father = pairs[i].father < 0 ? nullptr : transforms[size_t(pairs[i].father)];
        if (transforms[i]->GetParent() != father)
            return "pair " + std::to_string(i) + ": wrong father";
        if (father != nullptr)
            children[size_t(pairs[i].father)].push_back(transforms[i]);
    }
    for (size_t i = 0; i < count; ++i)
    {
        const auto& loaded = transforms[i]->GetChildren();
        if (!std::equal(loaded.begin(), loaded.end(), children[i].begin(), children[i].end()))
            return "pair " + std::to_string(i) + ": wrong children";
    }
    return "";
}

std::string g_ScratchFolder;

std::string ScenePath(size_t count)
{
    return g_ScratchFolder + "/scene" + std::to_string(count);
}

void BM_LoadScene(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const core::string path(ScenePath(count).c_str());
    g_Steps = SceneLoadSteps{};
    for (auto _ : state)
    {
        if (!LoadScene(path))
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        state.PauseTiming();
        UnloadScene();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count) * 2);
    // Microseconds per pair of each step.
    const double perPair = 1e6 / (double(std::max<int64_t>(1, int64_t(state.iterations()))) * double(count));
    state.counters["open_us"] = g_Steps.open * perPair;
    state.counters["read_us"] = g_Steps.read * perPair;
    state.counters["integrate_us"] = g_Steps.integrate * perPair;
}

// Prints each size's time per pair over the smallest size's.
class SceneLoadRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const size_t smallest = kSceneSizes[0];
        const double perPairSmallest = TimeByPrefix("BM_LoadScene/" + std::to_string(smallest) + "/") / double(smallest);
        for (size_t count : kSceneSizes)
        {
            const std::string name = "BM_LoadScene/" + std::to_string(count);
            const double perPair = TimeByPrefix(name + "/") / double(count);
            std::printf("per-pair time %s: %.3f us\n", name.c_str(), perPair * 1e3);
            PrintRatio(name + " per pair", perPair, "BM_LoadScene/" + std::to_string(smallest) + " per pair", perPairSmallest);
        }
    }
};
} // namespace

BENCHMARK(BM_LoadScene)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    TypeRegistry& registry = *GetTypeRegistry();
    registry.InitializeTypeIndices();
    CreateFileSystem();
    CreateAsyncReadManager();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(registry, *Object::GetClassTypeRecord());
    table.Build();
    Transform::InitializeClass();
    CreateStoredObjectManager();

    char folder[] = "/tmp/quelt-sceneload-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    g_ScratchFolder = folder;
    int status = 0;
    for (size_t count : kSceneSizes)
    {
        const std::string path = ScenePath(count);
        if (!WriteScene(count, path) || !LoadScene(core::string(path.c_str())))
        {
            std::fprintf(stderr, "the scene of %zu pairs could not be written or loaded\n", count);
            status = 1;
            break;
        }
        // Timings of loads that lose or mix up objects compare nothing.
        const std::string faults = DescribeSceneFaults(count, core::string(path.c_str()));
        UnloadScene();
        if (!faults.empty())
        {
            std::fprintf(stderr, "the scene of %zu pairs loaded wrong: %s\n", count, faults.c_str());
            status = 1;
            break;
        }
    }
    if (status == 0)
    {
        benchmark::Initialize(&argc, argv);
        SceneLoadRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
    }
    for (size_t count : kSceneSizes)
        std::remove(ScenePath(count).c_str());
    rmdir(folder);
    return status;
}
