#pragma once
// One benchmark iteration of the binding benchmarks: a static script method that loops over an
// internal call, invoked once; a managed exception ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// Runs the static script method once per iteration; `callsPerRun` internal calls each time.
inline void RunBindingCallLoop(benchmark::State& state, ScriptingMethodPtr method, void** arguments, int64_t callsPerRun)
{
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(method, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the script loop threw");
    }
    state.SetItemsProcessed(state.iterations() * callsPerRun);
}
