// The skinned mesh update system against its record-less peer in the same run, on the null
// device: 1,000 renderers of 60 bones each, all updated offscreen (so every frame refreshes every
// renderer's matrices and bone-box bounds), in ms per frame through the renderer update on 1, 3 and 7
// workers, against the record-less refresh of the same renderers (bones read from their Transforms)
// on the calling thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedUpdateBoneMesh.h"

namespace
{
// Both benchmarks work on one scene that is built on first use and kept until the process ends.
// The system benchmark creates a job queue of the wanted size, runs whole update frames and then
// checks that the renderers really had records. The record-less one calls each renderer's own
// refresh in a plain loop. No transform is changed between frames, so each iteration repeats the
// same work. The ratios at the end are registered by benchmark name during static initialization.
constexpr int32_t kSkinnedUpdateBenchRenderers = 1000;
constexpr int32_t kSkinnedUpdateBenchBones = 60;

struct SkinnedUpdateBenchScene
{
    NullGfxDevice* device = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
};

// The result is dereferenced unchecked, so the object must have been created with a Transform, as
// each caller here does.
Transform& SkinnedUpdateBenchTransform(GameObject& gameObject)
{
    return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
}

// One frame in fixed order: the renderer update, then the stamp, then the dispatch of transform
// changes. Scene building, warm-up and the timed loop share it, so they take the same path.
void RunSkinnedUpdateBenchFrame()
{
    RendererRegistry& scene = GetRendererRegistry();
    UpdateAllRendererTypes(scene);
    GetRendererUpdateManager()->IncrementStamp();
    DispatchTransformChanges(*GetRendererUpdateManager(), scene);
}

SkinnedUpdateBenchScene& GetSkinnedUpdateBenchScene()
{
    // Held through a pointer that is not deleted, so no destructor of the scene runs at program
    // exit, when other globals may already be gone.
    static SkinnedUpdateBenchScene* scene = [] {
        auto* made = new SkinnedUpdateBenchScene();
        made->device = CreateNullGfxDevice();
        SetGfxDevice(made->device);
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        // The table is built after the class has been initialized and before the first game object
        // is created; keep this order when adding classes.
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        MakeSkinnedUpdateBoneMesh(*mesh, kSkinnedUpdateBenchBones);
        for (int32_t r = 0; r < kSkinnedUpdateBenchRenderers; ++r)
        {
            Transform& root = SkinnedUpdateBenchTransform(CreateGameObject("BenchRoot", {"Transform"}));
            // Roots stand in rows of 40: renderer 85 is at x = 5, z = 2, and 1,000 renderers fill
            // 25 rows.
            root.SetLocalPosition(Vector3f(float(r % 40), 0.0f, float(r / 40)));
            std::vector<Transform*> bones;
            std::vector<int32_t> boneIDs;
            for (int32_t b = 0; b < kSkinnedUpdateBenchBones; ++b)
            {
                Transform& bone = SkinnedUpdateBenchTransform(CreateGameObject("BenchBone", {"Transform"}));
                // The bones form a tree with up to four children each: bones 1 to 4 hang under
                // bone 0, 5 to 8 under bone 1, and bone 59 under bone 14. The parent's index is
                // always smaller than `b`, so the parent is already in `bones`.
                bone.SetParent(b == 0 ? &root : bones[static_cast<size_t>((b - 1) / 4)], 0);
                bone.SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
                // Practically unit length: 0.05² + 0.99875² is about 1.
                bone.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.05f, 0.99875f));
                bones.push_back(&bone);
                boneIDs.push_back(bone.GetInstanceID());
            }
            GameObject& holder = CreateGameObject("BenchSkinned", {"Transform", "SkinnedMeshRenderer"});
            SkinnedUpdateBenchTransform(holder).SetParent(&root, 0);
            auto* renderer =
                static_cast<SkinnedMeshRenderer*>(FindComponentOfType(holder, *SkinnedMeshRenderer::GetClassTypeRecord()));
            renderer->SetMesh(mesh);
            // The renderer is given instance IDs, not pointers. Their number must match the 60
            // bones the shared mesh was made with.
            renderer->SetBones(boneIDs.data(), boneIDs.size());
            renderer->SetLocalAABB(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
            renderer->SetUpdateWhenOffscreen(true);
            made->renderers.push_back(renderer);
        }
        // One frame runs while building, so first-time work is done even when only the record-less
        // benchmark is selected.
        RunSkinnedUpdateBenchFrame();
        return made;
    }();
    // Outside the one-time construction on purpose: each call makes the scene's device current
    // again, even if other code has set a different one since.
    SetGfxDevice(scene->device);
    return *scene;
}

void BM_SkinnedUpdateSystem(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    SkinnedUpdateBenchScene& scene = GetSkinnedUpdateBenchScene();
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Skinned Update Bench Jobs", "Skinned Update Worker", workers);
    // An untimed frame with the new queue, so its first use does not count.
    RunSkinnedUpdateBenchFrame();
    for (auto _ : state)
    {
        RunSkinnedUpdateBenchFrame();
        benchmark::ClobberMemory();
    }
    // Removed after each run, so that the next argument can create a queue with its own number of
    // workers.
    DestroyJobQueue();
    // Checked after timing, so it costs nothing in the result. A single renderer without a record
    // makes the count 999 and turns the run into an error, because its time would not be that of
    // the record path.
    int32_t withRecord = 0;
    for (SkinnedMeshRenderer* renderer : scene.renderers)
        withRecord += SkinnedMeshUpdateSystem::GetRecord(renderer->GetUpdateSlot().m_Index) != nullptr ? 1 : 0;
    if (withRecord != kSkinnedUpdateBenchRenderers)
        state.SkipWithError("not every renderer went through its record");
}

// Creates no job queue and runs no frame: the loop refreshes the renderers one after the other on
// this thread.
void BM_SkinnedRecordLessUpdate(benchmark::State& state)
{
    SkinnedUpdateBenchScene& scene = GetSkinnedUpdateBenchScene();
    for (auto _ : state)
    {
        for (SkinnedMeshRenderer* renderer : scene.renderers)
            renderer->UpdateTransformInfo();
        benchmark::ClobberMemory();
    }
}

// Wall-clock time is needed because the calling thread's CPU time would leave out the workers. It
// also adds the "/real_time" suffix that the names below must contain.
BENCHMARK(BM_SkinnedUpdateSystem)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinnedRecordLessUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The initializer runs before main, which is what registers the ratio; the variable itself is not
// read. The names must match the benchmarks' exactly, argument and suffix included. A value below
// 1 means the system is faster: 2 ms against 8 ms gives 0.25.
const bool s_SkinnedUpdateRatioOneWorker =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinnedUpdateSystem/1/real_time", "BM_SkinnedRecordLessUpdate/real_time");
const bool s_SkinnedUpdateRatioSevenWorkers =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinnedUpdateSystem/7/real_time", "BM_SkinnedRecordLessUpdate/real_time");
// The speed-up of none, 3 and 7 workers: one worker's time over theirs.
const bool s_SkinnedUpdateSpeedUpNone =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinnedUpdateSystem/1/real_time", "BM_SkinnedUpdateSystem/0/real_time");
// Above 1 means faster than one worker: 6 ms with one and 2 ms with three give 3.
const bool s_SkinnedUpdateSpeedUpThree =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinnedUpdateSystem/1/real_time", "BM_SkinnedUpdateSystem/3/real_time");
const bool s_SkinnedUpdateSpeedUpSeven =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinnedUpdateSystem/1/real_time", "BM_SkinnedUpdateSystem/7/real_time");
} // namespace
