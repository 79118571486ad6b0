// 1,000 humanoid Animator components (the procedural rig, feet IK on, two layers over four
// clips: the frame run's locomotion and an upper-body layer at half weight) through the whole
// frame update as the player loop runs it (the graphs' state-machine step, then both job-wave
// steps), inline (no global job queue) and on 1, 3 and 7 workers ("speedup" against the inline
// run of the same crowd, measured in this run), and the heap allocations of one frame after
// warm-up outside "TempAlloc" and "TempJobAlloc" ("allocations_per_frame", aim 0). "us_per_animator"
// is the frame's wall time over the crowd. The waiting thread runs jobs too, so W workers make
// W + 1 threads; "threads_busy" is the processor time of the whole process over the wall time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Benchmarks/AnimatorBenchWorld.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
constexpr uint32_t kHumanoidCrowd = 1000;

// The object model, the animation module, the shared controller and avatar, and the crowd.
struct HumanoidBenchScene
{
    AnimatorBenchWorld world;
    std::unique_ptr<NamedCurveController> controller;
    Avatar* avatar = nullptr;
    std::vector<GameObject*> rigs;
    std::string error;

    HumanoidBenchScene()
    {
        controller = std::make_unique<NamedCurveController>(AnimCoreTwoLayerController(true),
            std::vector<NamedCurveClipDescription>{{"Idle", AnimCoreIdleCurves(), true, {}}, {"Walk", AnimCoreWalkCurves(), true, {}},
                {"Lean", AnimCoreLeanCurves(), true, {}}, {"Look", AnimCoreLookCurves(), true, {}}},
            "Crowd");
        if (controller->Controller() == nullptr)
        {
            error = controller->Error();
            return;
        }
        const MakeGameObjectFunction make = [](const char* name, GameObject* parent) -> GameObject& {
            GameObject& gameObject = CreateGameObject(name, {"Transform"});
            if (parent != nullptr)
                gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
            return gameObject;
        };
        for (uint32_t i = 0; i < kHumanoidCrowd && error.empty(); ++i)
        {
            GameObject* root = nullptr;
            Avatar* built = MakeProceduralHumanoid(make, root, error);
            if (root != nullptr)
                rigs.push_back(root);
            if (built == nullptr)
                break;
            // The rigs are alike: the first one's avatar binds them all by their paths.
            if (avatar == nullptr)
                avatar = built;
            else
                DestroyObjectInstance(built);
            auto* animator = static_cast<Animator*>(root->AddComponentByName("Animator", nullptr));
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(controller->Controller());
            animator->Prepare();
            const float speed = 0.5f + 0.5f * float(i % 7) / 6.0f;
            animator->SetFloat(int32_t(AnimCoreNameId("Speed")), speed);
            animator->SetFloat(int32_t(AnimCoreNameId("Lean")), 1.0f - speed);
        }
    }
    ~HumanoidBenchScene()
    {
        for (GameObject* rig : rigs)
            DestroyGameObject(*rig);
        rigs.clear();
        controller.reset();
        if (avatar != nullptr)
            DestroyObjectInstance(avatar);
    }
    HumanoidBenchScene(const HumanoidBenchScene&) = delete;
    HumanoidBenchScene& operator=(const HumanoidBenchScene&) = delete;

    void Frame() { world.Frame(); }
};

std::unique_ptr<HumanoidBenchScene> g_HumanoidScene;

double HumanoidNanoseconds(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now;
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

std::atomic<uint64_t> g_HumanoidAllocations{0};
void CountHumanoidAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempAlloc && label != kMemTempJobAlloc)
        g_HumanoidAllocations.fetch_add(1, std::memory_order_relaxed);
}

double g_HumanoidInline = 0.0;

// The argument is the worker count, 0 for no global queue.
void BM_HumanoidAnimatorFrames(benchmark::State& state)
{
    if (g_HumanoidScene == nullptr)
        g_HumanoidScene = std::make_unique<HumanoidBenchScene>();
    HumanoidBenchScene& scene = *g_HumanoidScene;
    if (!scene.error.empty())
    {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Humanoid Animator Jobs", "Humanoid Animator Worker", workers);
    for (int warm = 0; warm < 3; ++warm)
        scene.Frame();
    g_HumanoidAllocations = 0;
    SetAllocationCountHook(&CountHumanoidAllocation);
    scene.Frame();
    SetAllocationCountHook(nullptr);
    const uint64_t allocations = g_HumanoidAllocations.load();
    const double start = HumanoidNanoseconds();
    const double processorStart = HumanoidNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
        scene.Frame();
    const double wall = HumanoidNanoseconds() - start;
    const double processor = HumanoidNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
    if (workers > 0)
        DestroyJobQueue();
    const double perFrame = wall / double(state.iterations());
    if (workers == 0)
        g_HumanoidInline = perFrame;
    state.counters["us_per_animator"] = perFrame / 1000.0 / double(scene.rigs.size());
    state.counters["allocations_per_frame"] = double(allocations);
    state.counters["threads_busy"] = wall > 0.0 ? processor / wall : 0.0;
    if (workers > 0 && g_HumanoidInline > 0.0)
        state.counters["speedup"] = g_HumanoidInline / perFrame;
    // The crowd's last run.
    if (workers == 7)
        g_HumanoidScene.reset();
}
BENCHMARK(BM_HumanoidAnimatorFrames)->ArgName("workers")->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
