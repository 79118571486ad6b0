// Recording from C#: 100,000 global-float commands into one command buffer per run, in commands
// per second, against a memcpy of the same number of recorded bytes, the floor that any recording
// of that stream pays for writing it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
constexpr int32_t kCommandBufferCommandsPerRun = 100000;
constexpr int32_t kCommandBufferBenchmarkNameID = 0x00C0FFEE;

struct CommandBufferRecordLoop
{
    ScriptingMethodPtr record = nullptr;
    /// The stream's length after one run, measured by a first run.
    int32_t recordedBytes = 0;
};

/// The loop and the bytes one run records; null when the runtime or the loop is missing.
CommandBufferRecordLoop* CommandBufferRecording()
{
    static CommandBufferRecordLoop* s_Loop = []() -> CommandBufferRecordLoop* {
        if (GetStartedBindingBenchmarkScene() == nullptr)
            return nullptr;
        CommandBufferRecordLoop* loop = new CommandBufferRecordLoop();
        loop->record = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "CommandBufferLoops", "Record");
        if (loop->record == nullptr)
            return nullptr;
        int32_t nameID = kCommandBufferBenchmarkNameID;
        int32_t count = kCommandBufferCommandsPerRun;
        void* arguments[] = {&nameID, &count};
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr bytes = InvokeScriptingMethod(loop->record, nullptr, arguments, &exception);
        if (exception != nullptr || bytes == nullptr)
            return nullptr;
        loop->recordedBytes = UnboxScriptingInt32(bytes);
        return loop->recordedBytes > 0 ? loop : nullptr;
    }();
    return s_Loop;
}

void BM_CommandBufferRecord_Script(benchmark::State& state)
{
    CommandBufferRecordLoop* loop = CommandBufferRecording();
    if (loop == nullptr)
        return state.SkipWithError("the test runtime, its scene or the recording loop did not start");
    int32_t nameID = kCommandBufferBenchmarkNameID;
    int32_t count = kCommandBufferCommandsPerRun;
    void* arguments[] = {&nameID, &count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(loop->record, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the recording loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCommandBufferCommandsPerRun);
}

void BM_CommandBufferRecord_Memcpy(benchmark::State& state)
{
    CommandBufferRecordLoop* loop = CommandBufferRecording();
    if (loop == nullptr)
        return state.SkipWithError("the test runtime, its scene or the recording loop did not start");
    const std::vector<uint8_t> source(static_cast<size_t>(loop->recordedBytes), 0x5A);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCommandBufferCommandsPerRun);
}

const bool s_CommandBufferRatio = BenchmarkTimesReporter::RegisterRatio("BM_CommandBufferRecord_Script", "BM_CommandBufferRecord_Memcpy");
} // namespace

BENCHMARK(BM_CommandBufferRecord_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CommandBufferRecord_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
