// 10,000 managed PrepareFrame callbacks per frame (one manually evaluated graph: a root fed by
// 10,000 playables whose behaviour's PrepareFrame is empty) against the runtime's own cost for
// the same calls in the same run: one mono_runtime_invoke (through the runtime's function table, as
// every engine call goes) of the same method on each of the same
// behaviours with the same two value arguments (aim: within 1.3 times).
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"
#include "Runtime/Playables/Scripting/PlayableBehaviourMethods.h"

namespace
{
constexpr int kCallbackPlayables = 10000;

// An output that asks for no processing: the frame is the prepare pass alone.
class CallbackBenchOutput final : public PlayableOutput
{
public:
    CallbackBenchOutput(uint32_t nameHash, PlayableGraph& graph) : PlayableOutput(nameHash, graph) {}
    int32_t GetKind() const override { return kPlayableKindScript; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>&) override {}
    void OnChangesApplied() override {}
};

// One world for the program, never torn down: the runtime outlives it.
struct CallbackWorld
{
    PlayableGraphManager* manager = nullptr;
    PlayableGraph* graph = nullptr;
    std::vector<MonoObject*> behaviours;
    std::vector<PlayableHandle> handles;
    MonoMethod* prepareFrame = nullptr;
};

CallbackWorld* MakeCallbackWorld()
{
    if (!EnsureTestManagedRuntime())
        return nullptr;
    const ScriptingClassPtr klass = TestScriptClass("EmptyPrepareBehaviour");
    if (klass == nullptr)
        return nullptr;
    auto* world = new CallbackWorld();
    void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
    world->manager = new (block) PlayableGraphManager();
    SetCurrentPlayableGraphManager(world->manager);
    world->graph = world->manager->CreateGraphRecord();
    world->graph->SetUpdateMode(3);
    Playable* root = CreatePlayable<Playable>(*world->graph, int32_t(kPlayableKindScript));
    for (int i = 0; i < kCallbackPlayables; ++i)
    {
        Playable* leaf = CreatePlayable<Playable>(*world->graph, klass, int32_t(kPlayableKindScript));
        world->graph->Connect(leaf, root, 0, -1);
        world->behaviours.push_back(reinterpret_cast<MonoObject*>(leaf->GetScriptInstance()));
        world->handles.push_back(leaf->Handle());
    }
    CreatePlayableOutput<CallbackBenchOutput>(*world->graph, 0)->SetSourcePlayable(root);
    const PlayableBehaviourMethods& methods =
        world->manager->GetBehaviourMethods(world->manager->LookupBehaviourMethods(klass));
    world->prepareFrame = reinterpret_cast<MonoMethod*>(methods.m_Methods[kBehaviourPrepareFrame]);
    if (world->prepareFrame == nullptr)
        return nullptr;
    // The first evaluation delivers the start and play callbacks: the measured ones prepare alone.
    world->graph->Evaluate(1.0 / 60.0);
    return world;
}

CallbackWorld* World()
{
    static CallbackWorld* world = MakeCallbackWorld();
    return world;
}

void BM_PlayableCallbacks_PrepareFrameThroughTheGraph(benchmark::State& state)
{
    CallbackWorld* world = World();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    for (auto _ : state)
        world->graph->Evaluate(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * kCallbackPlayables);
}
BENCHMARK(BM_PlayableCallbacks_PrepareFrameThroughTheGraph)->Unit(benchmark::kMillisecond);

void BM_PlayableCallbacks_PrepareFrameInvokedDirectly(benchmark::State& state)
{
    CallbackWorld* world = World();
    if (world == nullptr)
        return state.SkipWithError("the behaviours could not be made");
    PlayableFrameInfo info{};
    info.m_DeltaTime = 1.0 / 60.0;
    info.m_Weight = 1.0f;
    info.m_EffectiveWeight = 1.0f;
    info.m_EffectiveSpeed = 1.0f;
    info.m_Flags = 1;
    for (auto _ : state)
    {
        for (size_t i = 0; i < world->behaviours.size(); ++i)
        {
            PlayableHandle handle = world->handles[i];
            void* arguments[] = {&handle, &info};
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(
                GetManagedRuntimeApi().mono_runtime_invoke(world->prepareFrame, world->behaviours[i], arguments, &exception));
        }
        ++info.m_FrameID;
    }
    state.SetItemsProcessed(state.iterations() * kCallbackPlayables);
}
BENCHMARK(BM_PlayableCallbacks_PrepareFrameInvokedDirectly)->Unit(benchmark::kMillisecond);
} // namespace
