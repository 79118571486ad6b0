// JsonUtility's two conversions of a script-object graph of about 1 MB of text (an array of a
// struct of every scalar row with a text and a vector, a list of nested objects with texts, arrays
// and lists) on the test runtime, against RapidJSON's DOM parse plus writer of the same text alone
// and simdjson's parse of it; and the command lists both conversions build on every call, timed
// alone so that their share of a call shows. The conversions count their heap allocations outside
// "TempAlloc" per call after the first (the "allocations" counter; the result text of ToJson is one
// of them). Compare the times as ratios: ScriptObjectToJson plus ScriptObjectFromJson against
// ScriptTextRapidJsonParseAndWrite, ScriptObjectFromJson against ScriptTextSimdJsonParse, and
// ScriptCommandListBuilds against the two conversions together.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/Utility/JsonUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
constexpr int32_t kGraphRecords = 3000;

struct ScriptGraph
{
    /// Why the graph could not be had; empty when it was.
    const char* failure = nullptr;
    ScriptingClassPtr klass = nullptr;
    // Pinned: the collector neither frees nor moves them between iterations.
    ScriptingObjectPtr source = nullptr;
    ScriptingObjectPtr target = nullptr;
    std::string text;
};

ScriptGraph& StartScriptGraph()
{
    static ScriptGraph graph;
    if (!EnsureTestManagedRuntime())
        return graph.failure = "the test runtime did not start", graph;
    static MonoManagerTestScope* manager = new MonoManagerTestScope();
    if (!manager->Start())
        return graph.failure = "no script manager could be made", graph;
    BuildJsonBuiltinTypeTransferTables();
    graph.klass = TestScriptClass("JsonBenchGraph");
    if (graph.klass == nullptr)
        return graph.failure = "the test scripts have no JsonBenchGraph", graph;
    int32_t count = kGraphRecords;
    void* arguments[] = {&count};
    graph.source = CallTestScript("JsonBenchGraph", "Make", arguments);
    graph.target = CallTestScript("JsonBenchGraph", "Make", arguments);
    if (graph.source == nullptr || graph.target == nullptr)
        return graph.failure = "JsonBenchGraph.Make made no graph", graph;
    GetManagedRuntimeApi().mono_gchandle_new(graph.source, 1);
    GetManagedRuntimeApi().mono_gchandle_new(graph.target, 1);
    core::string text(kMemTempAlloc);
    if (!SerializeScriptObjectToJson(graph.source, text, false))
        return graph.failure = "the graph could not be written", graph;
    graph.text.assign(text.c_str(), text.size());
    return graph;
}

ScriptGraph* TheScriptGraph(benchmark::State& state)
{
    static ScriptGraph& graph = StartScriptGraph();
    if (graph.failure == nullptr)
        return &graph;
    state.SkipWithError(graph.failure);
    return nullptr;
}

// Heap allocation calls under any label but "TempAlloc", from the benchmark's thread.
std::atomic<uint64_t> g_AllocationsOutsideTemp{0};

void CountOutsideTemp(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempAlloc)
        g_AllocationsOutsideTemp.fetch_add(1, std::memory_order_relaxed);
}

// Counts the allocations of the loop's iterations after the first.
class AllocationCount
{
public:
    explicit AllocationCount(benchmark::State& state) : m_State(state) {}
    ~AllocationCount()
    {
        SetAllocationCountHook(nullptr);
        const int64_t counted = m_State.iterations() - 1;
        m_State.counters["allocations"] = counted > 0 ? double(g_AllocationsOutsideTemp.load()) / double(counted) : 0.0;
    }
    // Called at the end of each iteration: the first one warms up.
    void EndIteration()
    {
        if (!m_Counting)
        {
            g_AllocationsOutsideTemp = 0;
            SetAllocationCountHook(&CountOutsideTemp);
            m_Counting = true;
        }
    }

private:
    benchmark::State& m_State;
    bool m_Counting = false;
};

void ScriptObjectToJson(benchmark::State& state)
{
    ScriptGraph* graph = TheScriptGraph(state);
    if (graph == nullptr)
        return;
    AllocationCount allocations(state);
    for (auto _ : state)
    {
        core::string text(kMemTempAlloc);
        SerializeScriptObjectToJson(graph->source, text, false);
        benchmark::DoNotOptimize(text.data());
        allocations.EndIteration();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(graph->text.size()));
}
BENCHMARK(ScriptObjectToJson)->Unit(benchmark::kMillisecond);

// The text copied into a writable buffer and read in place into an existing graph, as
// FromJsonOverwrite does.
void ScriptObjectFromJson(benchmark::State& state)
{
    ScriptGraph* graph = TheScriptGraph(state);
    if (graph == nullptr)
        return;
    std::vector<char> writable;
    AllocationCount allocations(state);
    for (auto _ : state)
    {
        writable.assign(graph->text.begin(), graph->text.end());
        writable.push_back('\0');
        core::string error(kMemTempAlloc);
        benchmark::DoNotOptimize(DeserializeJsonOverwrite(writable.data(), graph->target, error, 0));
        allocations.EndIteration();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(graph->text.size()));
}
BENCHMARK(ScriptObjectFromJson)->Unit(benchmark::kMillisecond);

// The two command lists a ToJson and a FromJson of the graph's class build and free.
void ScriptCommandListBuilds(benchmark::State& state)
{
    ScriptGraph* graph = TheScriptGraph(state);
    if (graph == nullptr)
        return;
    for (auto _ : state)
    {
        for (TransferKindId kind : {kTransferKindJsonWrite, kTransferKindJsonRead})
        {
            SerializationCommandList list;
            BuildSerializationCommandList({kind, 0}, graph->klass, list);
            benchmark::DoNotOptimize(list.commands.data());
        }
    }
}
BENCHMARK(ScriptCommandListBuilds)->Unit(benchmark::kMillisecond);

void ScriptTextRapidJsonParseAndWrite(benchmark::State& state)
{
    ScriptGraph* graph = TheScriptGraph(state);
    if (graph == nullptr)
        return;
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(graph->text.c_str());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(graph->text.size()));
}
BENCHMARK(ScriptTextRapidJsonParseAndWrite)->Unit(benchmark::kMillisecond);

void ScriptTextSimdJsonParse(benchmark::State& state)
{
    ScriptGraph* graph = TheScriptGraph(state);
    if (graph == nullptr)
        return;
    const simdjson::padded_string text(graph->text);
    simdjson::dom::parser parser;
    for (auto _ : state)
    {
        simdjson::dom::element root;
        benchmark::DoNotOptimize(parser.parse(text).get(root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(graph->text.size()));
}
BENCHMARK(ScriptTextSimdJsonParse)->Unit(benchmark::kMillisecond);
} // namespace
