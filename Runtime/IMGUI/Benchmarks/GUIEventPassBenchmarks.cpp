// The event pass: 100 queued events handed to 50 OnGUI behaviours (each hand-over lays out and then
// offers the event, so every behaviour runs twice per event), against a bare loop calling the same
// OnGUI body as often. The ratio is the dispatch's own cost per OnGUI call: the clip and GUI state
// brackets, the depth sort and the keyboard state's round trip. The behaviours' bodies are native
// here; the managed call's cost is the managed runtime's and not measured by this program.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
constexpr int kBenchBehaviours = 50;
constexpr int kBenchEvents = 100;

struct BenchGUIBehaviour
{
    BenchGUIBehaviour() : node(nullptr) {}
    BehaviourListNode node;
    ObjectGUIState controls;
};

std::map<BehaviourListNode*, BenchGUIBehaviour*>& BenchBehaviours()
{
    static std::map<BehaviourListNode*, BenchGUIBehaviour*> behaviours;
    return behaviours;
}

int s_BenchSink = 0;

// What each OnGUI does: ask for two control IDs, as a label and a button would.
__attribute__((noinline)) void BenchOnGUIBody(GUIState* state)
{
    if (state != nullptr)
    {
        s_BenchSink += state->GetControlID(1, 0);
        s_BenchSink += state->GetControlID(2, 1);
    }
    benchmark::DoNotOptimize(s_BenchSink);
}

void InvokeBenchOnGUI(void*, MonoObject**)
{
    BenchOnGUIBody(GetCurrentGUIState());
}

const GUIBehaviourAccess kBenchAccess{
    [](BehaviourListNode&) { return 1; },
    [](BehaviourListNode&) { return true; },
    [](BehaviourListNode&) { return 0; },
    [](BehaviourListNode& node, int32_t display, int32_t layout, int32_t skinMode) {
        BenchGUIBehaviour& behaviour = *BenchBehaviours().at(&node);
        return RunGUIPassForBehaviour(display, behaviour.controls, layout, skinMode, 0, &InvokeBenchOnGUI, nullptr);
    },
    [](BehaviourListNode& node) { return &BenchBehaviours().at(&node)->controls; },
};

void BM_GUIEventPass(benchmark::State& state)
{
    SetGUIBehaviourAccess(&kBenchAccess);
    CreateGUIManager();
    std::vector<BenchGUIBehaviour> behaviours(kBenchBehaviours);
    for (BenchGUIBehaviour& behaviour : behaviours)
    {
        BenchBehaviours()[&behaviour.node] = &behaviour;
        GetGUIManager()->RegisterOnGUIBehaviour(behaviour.node);
    }
    std::vector<InputEvent> events(kBenchEvents, InputEvent(0));
    for (int i = 0; i < kBenchEvents; ++i)
    {
        events[i].type = i % 2 == 0 ? InputEventType::KeyDown : InputEventType::MouseDrag;
        events[i].character = 'a';
    }
    for (auto _ : state)
        for (InputEvent event : events)
            GetGUIManager()->DoGUI(event, true);
    for (BenchGUIBehaviour& behaviour : behaviours)
        behaviour.node.Unlink();
    BenchBehaviours().clear();
    DestroyGUIManager();
    SetGUIBehaviourAccess(nullptr);
    state.SetItemsProcessed(state.iterations() * kBenchEvents);
}
BENCHMARK(BM_GUIEventPass);

void BM_GUIEventPassPlainCalls(benchmark::State& state)
{
    // The same OnGUI bodies, twice per behaviour and event, on one GUI state with its list.
    CreateGUIState(0);
    PushDisplayIndex(0);
    GUIState* guiState = GetGUIState(0);
    ObjectGUIState controls;
    for (auto _ : state)
        for (int i = 0; i < kBenchEvents * kBenchBehaviours * 2; ++i)
        {
            guiState->BeginOnGUI(&controls);
            BenchOnGUIBody(guiState);
            guiState->EndOnGUI();
        }
    PopDisplayIndex();
    DestroyGUIState(0);
    DestroyGUIStateGlobals();
    state.SetItemsProcessed(state.iterations() * kBenchEvents);
}
BENCHMARK(BM_GUIEventPassPlainCalls);
} // namespace
