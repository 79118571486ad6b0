// A parsed shader expression evaluated against hand-written C++ computing the same value over the
// same inputs, in the same run. The expression benchmark also times the hand-written code itself
// for as many iterations and reports the ratio (expression time / hand-written time) as its
// "ratio" counter, and it fails when its loop made any allocation call or left the memory manager
// holding different memory (evaluation must not allocate).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionValue.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr const char* kBenchmarkExpressionText = "a = v.xy * 2.0; a.y > 1.0 && (int)(w.x) != 3";

// The same value, written out: slot a gets v.xy * 2.0, the result is a.y > 1.0 && int(w.x) != 3.
__attribute__((noinline)) void EvaluateBenchmarkExpressionByHand(ExpressionValue& result, ExpressionValue* inputs,
    int32_t a, int32_t v, int32_t w)
{
    ExpressionValue& target = inputs[a];
    const ExpressionValue& source = inputs[v];
    target.Reset(kBaseTypeFloat, 2);
    target.m_Components[0].floatValue = source.m_Components[0].floatValue * 2.0f;
    target.m_Components[1].floatValue = source.m_Components[1].floatValue * 2.0f;
    const bool greater = target.m_Components[1].floatValue > 1.0f;
    const bool different = ExpressionFloatToInt(inputs[w].m_Components[0].floatValue) != 3;
    result.Reset(kBaseTypeBool, 1);
    result.m_Components[0].bits = greater && different ? 1u : 0u;
}

struct BenchmarkExpressionSetup
{
    BenchmarkExpressionSetup()
        : names(kMemUtility), expression(core::string(kBenchmarkExpressionText), kMemUtility), inputs(kMemUtility)
    {
        parsed = expression.Parse(names, nullptr);
        ExpressionValue none;
        none.SetNone();
        inputs.resize_initialized(names.size(), none);
        a = names.Find(core::string("a"));
        v = names.Find(core::string("v"));
        w = names.Find(core::string("w"));
        inputs[static_cast<size_t>(v)].Reset(kBaseTypeFloat, 4);
        inputs[static_cast<size_t>(v)].m_Components[0].floatValue = 0.5f;
        inputs[static_cast<size_t>(v)].m_Components[1].floatValue = 0.75f;
        inputs[static_cast<size_t>(w)].Reset(kBaseTypeFloat, 1);
        inputs[static_cast<size_t>(w)].m_Components[0].floatValue = 2.5f;
    }

    InputNameTable names;
    ShaderExpression expression;
    dynamic_array<ExpressionValue> inputs;
    bool parsed = false;
    int32_t a = -1;
    int32_t v = -1;
    int32_t w = -1;
};

void ShaderExpressionEvaluate(benchmark::State& state)
{
    MemoryManager::InitializeMainThreadAllocators();
    BenchmarkExpressionSetup setup;
    if (!setup.parsed)
    {
        state.SkipWithError("the benchmark expression did not parse");
        return;
    }
    ExpressionValue expected;
    EvaluateBenchmarkExpressionByHand(expected, setup.inputs.data(), setup.a, setup.v, setup.w);
    ExpressionValue result;
    setup.expression.Evaluate(result, setup.inputs);
    if (result.m_BaseType != expected.m_BaseType || result.m_Count != expected.m_Count ||
        std::memcmp(result.m_Components, expected.m_Components, sizeof(result.m_Components)) != 0)
    {
        state.SkipWithError("the expression and the hand-written code disagree");
        return;
    }
    const size_t heldBefore = GetMemoryManager().GetTotalAllocatedMemory();
    const uint64_t callsBefore = GetThreadAllocationCount();
    int64_t iterations = 0;
    for (auto _ : state)
    {
        setup.expression.Evaluate(result, setup.inputs);
        benchmark::DoNotOptimize(result);
        ++iterations;
    }
    const uint64_t calls = GetThreadAllocationCount() - callsBefore;
    const size_t heldAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["allocation_calls"] = static_cast<double>(calls);
    state.counters["held_bytes_change"] = static_cast<double>(heldAfter) - static_cast<double>(heldBefore);
    if (calls != 0)
        state.SkipWithError("evaluation made allocation calls");
    else if (heldAfter != heldBefore)
        state.SkipWithError("evaluation changed the memory the manager holds");

    // The peer, timed here for the same number of evaluations, so the ratio comes from one run.
    const auto expressionElapsed = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < iterations; ++i)
        {
            setup.expression.Evaluate(result, setup.inputs);
            benchmark::DoNotOptimize(result);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < iterations; ++i)
    {
        EvaluateBenchmarkExpressionByHand(expected, setup.inputs.data(), setup.a, setup.v, setup.w);
        benchmark::DoNotOptimize(expected);
    }
    const double handElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (handElapsed > 0.0)
        state.counters["ratio"] = expressionElapsed / handElapsed;
}

void ShaderExpressionHandWritten(benchmark::State& state)
{
    MemoryManager::InitializeMainThreadAllocators();
    BenchmarkExpressionSetup setup;
    ExpressionValue result;
    for (auto _ : state)
    {
        EvaluateBenchmarkExpressionByHand(result, setup.inputs.data(), setup.a, setup.v, setup.w);
        benchmark::DoNotOptimize(result);
    }
}
} // namespace

BENCHMARK(ShaderExpressionEvaluate);
BENCHMARK(ShaderExpressionHandWritten);
