// Sending a message to a scene's worth of components through the handler table (one bit test per
// component, a call only for those that answer) against resolving each component's handler at
// send time by walking its class's ancestors, which is what the table's one-time inheritance pass
// saves. Both run over the engine's own class tree and messages, in one program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/Tests/SystemMessageFixture.h"

namespace
{
constexpr size_t kDispatchComponentCount = 4096;

uint64_t g_DispatchHandled = 0;

void CountingHandler(Object*, int32_t, MessageData*)
{
    ++g_DispatchHandled;
}

// The engine's classes with handlers of the message on the given classes, and components of
// random concrete classes.
struct DispatchScene
{
    SystemMessageFixture system;
    MessageHandlerTable table;
    const MessageDescriptor* message = nullptr;
    std::vector<uint32_t> componentTypes;
    // The peer's data: each class's own handler of the message, by runtime index.
    std::vector<MessageHandler> ownHandlers;

    explicit DispatchScene(std::initializer_list<PersistentTypeID> handlerClasses)
    {
        table.Initialize(system.registry, system.Class(0), system.messages.list);
        message = system.messages.Find("OnTransformChanged");
        ownHandlers.assign(system.registry.GetRuntimeTypeCount(), nullptr);
        for (PersistentTypeID id : handlerClasses)
        {
            table.RegisterHandler(system.Class(id), *message, &CountingHandler, nullptr);
            ownHandlers[system.Class(id).runtimeTypeIndex] = &CountingHandler;
        }
        table.Build();

        dynamic_array<const TypeRecord*> components;
        system.registry.FindDerivedTypes(system.Class(2), components, true);
        std::mt19937 engine(7);
        std::uniform_int_distribution<size_t> pick(0, components.size() - 1);
        for (size_t i = 0; i < kDispatchComponentCount; ++i)
            componentTypes.push_back(components[pick(engine)]->runtimeTypeIndex);
    }
};

// Scene 0: few components answer, as with most notifications (the transform class and two leaf
// classes handle the message). Scene 1: almost all answer (handlers on the transform, renderer and
// behaviour bases), where the table saves no call and only the walk differs.
DispatchScene& GetDispatchScene(int64_t which)
{
    static DispatchScene fewAnswer({4, 23, 20});
    static DispatchScene mostAnswer({4, 25, 8});
    return which == 0 ? fewAnswer : mostAnswer;
}

void BM_SendThroughBitMatrix(benchmark::State& state)
{
    DispatchScene& scene = GetDispatchScene(state.range(0));
    const int32_t index = scene.message->m_Index;
    for (auto _ : state)
    {
        for (uint32_t type : scene.componentTypes)
        {
            if (scene.table.HasBit(type, index))
                scene.table.GetRow(type)->Dispatch(nullptr, index, nullptr);
        }
    }
    benchmark::DoNotOptimize(g_DispatchHandled);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kDispatchComponentCount));
}

void BM_SendResolvingAncestors(benchmark::State& state)
{
    DispatchScene& scene = GetDispatchScene(state.range(0));
    const int32_t index = scene.message->m_Index;
    for (auto _ : state)
    {
        for (uint32_t type : scene.componentTypes)
        {
            for (const TypeRecord* record = scene.system.registry.GetTypeByRuntimeIndex(type); record != nullptr;
                 record = record->base)
            {
                if (MessageHandler handler = scene.ownHandlers[record->runtimeTypeIndex])
                {
                    handler(nullptr, index, nullptr);
                    break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(g_DispatchHandled);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kDispatchComponentCount));
}

// Prints the table's time over the peer's after the usual table.
class DispatchRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* scene : {"/0", "/1"})
        {
            const std::string engine = std::string("BM_SendThroughBitMatrix") + scene;
            const std::string peer = std::string("BM_SendResolvingAncestors") + scene;
            PrintRatio(engine, Time(engine), peer, Time(peer));
        }
    }
};
} // namespace

BENCHMARK(BM_SendThroughBitMatrix)->Arg(0)->Arg(1);
BENCHMARK(BM_SendResolvingAncestors)->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    DispatchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
