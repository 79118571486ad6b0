// Script components called by the player loop's managers, beside the runtime's own direct cost for
// the same calls in the same run:
// - Update on 10,000 behaviours for 100 frames, run in the player loop's order, against 100 passes
//   of mono_runtime_invoke over the same 10,000 cached Update methods and instances;
// - one behaviour's 10,000 coroutines, each resumed once per frame, against one such pass, and
//   against the runtime's own resume of the same 10,000 enumerators (MoveNext, then Current);
// - 1,000 behaviours whose Update moves their transform with vector arithmetic, for 100 frames,
//   against the same arithmetic for the same transforms in one plain C# loop that sets each
//   position through one internal call.
#include "Runtime/Mono/Benchmarks/BehaviourUpdateBenchmarks.h"

#include <benchmark/benchmark.h>
#include <vector>

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

extern "C" MonoObject* mono_runtime_invoke(MonoMethod* method, void* object, void** parameters, MonoObject** exception);

namespace
{
constexpr int kUpdatedBehaviours = 10000;
constexpr int kUpdatedFrames = 100;
constexpr int kResumedCoroutines = 10000;
constexpr int kMovedTransforms = 1000;
constexpr int kMovedFrames = 100;

// One scene for every benchmark of the program, never torn down: the runtime outlives it.
struct BehaviourBenchmarkWorld
{
    BehaviourTestScene scene;
    std::vector<MonoBehaviour*> counters;
    std::vector<MonoMethod*> updateMethods;
    std::vector<MonoObject*> instances;
    MonoBehaviour* coroutines = nullptr;
    std::vector<MonoBehaviour*> movers;
};

BehaviourBenchmarkWorld* MakeBehaviourBenchmarkWorld()
{
    auto* world = new BehaviourBenchmarkWorld();
    if (!world->scene.Start())
        return nullptr;
    for (int i = 0; i < kUpdatedBehaviours; ++i)
    {
        MonoBehaviour& counter = world->scene.AddScript(world->scene.MakeGameObject("Counter"), "UpdateCounter");
        ScriptingMethodPtr update = counter.GetMethod(kSlotUpdate);
        if (counter.GetInstance() == nullptr || update == nullptr)
            return nullptr;
        world->counters.push_back(&counter);
        world->updateMethods.push_back(reinterpret_cast<MonoMethod*>(update));
        world->instances.push_back(reinterpret_cast<MonoObject*>(counter.GetInstance()));
    }
    world->coroutines = &world->scene.AddScript(world->scene.MakeGameObject("Coroutines"), "ResumingCoroutines");
    for (int i = 0; i < kMovedTransforms; ++i)
        world->movers.push_back(&world->scene.AddScript(world->scene.MakeGameObject("Mover"), "TransformMover"));
    // The first frame runs every Start: the measured frames call Update alone.
    world->scene.RunFrame();
    // The movers take part in their own benchmark only.
    for (MonoBehaviour* mover : world->movers)
        mover->SetEnabled(false);
    return world;
}

BehaviourBenchmarkWorld* BehaviourWorld()
{
    static BehaviourBenchmarkWorld* world = MakeBehaviourBenchmarkWorld();
    return world;
}

void SetCountersEnabled(BehaviourBenchmarkWorld& world, bool enabled)
{
    for (MonoBehaviour* counter : world.counters)
        counter->SetEnabled(enabled);
}

// One plain mono_runtime_invoke of each cached Update method on its instance, from the main
// thread in the state the player keeps it in, as the engine's calls are made.
void InvokeEveryUpdateDirectly(const BehaviourBenchmarkWorld& world)
{
    for (size_t i = 0; i < world.updateMethods.size(); ++i)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(::mono_runtime_invoke(world.updateMethods[i], world.instances[i], nullptr, &exception));
    }
}

void BM_BehaviourUpdate_PlayerLoop(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    for (auto _ : state)
    {
        for (int frame = 0; frame < kUpdatedFrames; ++frame)
            world->scene.RunFrame(0.02);
    }
    state.SetItemsProcessed(state.iterations() * kUpdatedFrames * kUpdatedBehaviours);
}

void BM_BehaviourUpdate_Runtime(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    for (auto _ : state)
    {
        for (int frame = 0; frame < kUpdatedFrames; ++frame)
            InvokeEveryUpdateDirectly(*world);
    }
    state.SetItemsProcessed(state.iterations() * kUpdatedFrames * kUpdatedBehaviours);
}

void BM_CoroutineResume_PlayerLoop(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    // The counters sit out, so that the frames resume the coroutines alone.
    SetCountersEnabled(*world, false);
    int32_t count = kResumedCoroutines;
    void* arguments[] = {&count};
    CallBehaviourScript(*world->coroutines, "StartMany", arguments);
    for (auto _ : state)
        world->scene.RunFrame(0.02);
    StopAllCoroutines(*world->coroutines);
    SetCountersEnabled(*world, true);
    state.SetItemsProcessed(state.iterations() * kResumedCoroutines);
}

void BM_CoroutineResume_Runtime(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    for (auto _ : state)
        InvokeEveryUpdateDirectly(*world);
    state.SetItemsProcessed(state.iterations() * kResumedCoroutines);
}

// The runtime's own resume of the same enumerators: the coroutines are started as for the player
// loop, and each of their enumerators is stepped with a plain mono_runtime_invoke of its MoveNext
// and then of its Current (what every resume needs to learn when the next one falls due), with no
// scheduling between them.
void BM_CoroutineResume_RuntimeEnumerators(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    int32_t count = kResumedCoroutines;
    void* arguments[] = {&count};
    CallBehaviourScript(*world->coroutines, "StartMany", arguments);
    struct Step
    {
        MonoObject* enumerator;
        MonoMethod* moveNext;
        MonoMethod* current;
    };
    std::vector<Step> steps;
    CoroutineListNode& head = world->coroutines->GetCoroutineList();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
    {
        const Coroutine& coroutine = *reinterpret_cast<const Coroutine*>(node);
        steps.push_back({reinterpret_cast<MonoObject*>(GetScriptingGCHandleRecordTarget(coroutine.enumerator)),
            reinterpret_cast<MonoMethod*>(coroutine.moveNext), reinterpret_cast<MonoMethod*>(coroutine.current)});
    }
    bool resumedAll = steps.size() == size_t(kResumedCoroutines);
    for (auto _ : state)
    {
        for (const Step& step : steps)
        {
            MonoObject* exception = nullptr;
            MonoObject* more = ::mono_runtime_invoke(step.moveNext, step.enumerator, nullptr, &exception);
            if (exception != nullptr || more == nullptr || *static_cast<bool*>(UnboxScriptingObject(reinterpret_cast<ScriptingObjectPtr>(more))) == false)
                resumedAll = false;
            benchmark::DoNotOptimize(::mono_runtime_invoke(step.current, step.enumerator, nullptr, &exception));
        }
    }
    StopAllCoroutines(*world->coroutines);
    if (!resumedAll)
        state.SkipWithError("the enumerators did not all resume");
    state.SetItemsProcessed(state.iterations() * kResumedCoroutines);
}
void SetMoversEnabled(BehaviourBenchmarkWorld& world, bool enabled)
{
    for (MonoBehaviour* mover : world.movers)
        mover->SetEnabled(enabled);
}

// Each walker must stand where its own moves took it: a frame that skipped them would show.
void CheckMoversPlaced(benchmark::State& state)
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr misplaced = CallTestScript("TransformMover", "CountMisplaced", nullptr, &exception);
    if (exception != nullptr || misplaced == nullptr || *static_cast<int32_t*>(UnboxScriptingObject(misplaced)) != 0)
        state.SkipWithError("the movers do not stand where they were moved");
}

void BM_TransformMove_PlayerLoop(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    // The counters sit out, so that the frames call the movers alone.
    SetCountersEnabled(*world, false);
    SetMoversEnabled(*world, true);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kMovedFrames; ++frame)
            world->scene.RunFrame(0.02);
    }
    SetMoversEnabled(*world, false);
    SetCountersEnabled(*world, true);
    CheckMoversPlaced(state);
    state.SetItemsProcessed(state.iterations() * kMovedFrames * kMovedTransforms);
}

void BM_TransformMove_Runtime(benchmark::State& state)
{
    BehaviourBenchmarkWorld* world = BehaviourWorld();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    ScriptingMethodPtr moveAll = FindScriptingMethod(BehaviourTestClass("TransformMover"), "MoveAll", 1);
    if (moveAll == nullptr)
        return state.SkipWithError("TransformMover.MoveAll is missing");
    int32_t frames = kMovedFrames;
    void* arguments[] = {&frames};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(::mono_runtime_invoke(reinterpret_cast<MonoMethod*>(moveAll), nullptr, arguments, &exception));
    }
    CheckMoversPlaced(state);
    state.SetItemsProcessed(state.iterations() * kMovedFrames * kMovedTransforms);
}
} // namespace

BENCHMARK(BM_BehaviourUpdate_PlayerLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BehaviourUpdate_Runtime)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CoroutineResume_PlayerLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CoroutineResume_Runtime)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CoroutineResume_RuntimeEnumerators)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformMove_PlayerLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformMove_Runtime)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
