// Shader expression evaluation: over inputs of any base type, count and bits, every accepted text
// evaluates to a value of the language (a base type of none, bool, int or float and at most four
// components; a none value may still carry a count, as a swizzle of an unfilled slot does), and
// evaluating again gives the same bits.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/Memory/MemoryLabels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* const s_Quiet = std::freopen("/dev/null", "w", stdout);
    (void)s_Quiet;
    FuzzedDataProvider input(data, size);
    // Up to eight caller-filled inputs, the names a to h, then the text.
    const size_t filled = input.ConsumeIntegralInRange<size_t>(0, 8);
    ExpressionValue values[8] = {};
    for (size_t i = 0; i < filled; ++i)
    {
        const uint64_t count = input.ConsumeIntegralInRange<uint64_t>(1, 4);
        values[i].Reset(static_cast<ExpressionBaseType>(input.ConsumeIntegralInRange<int32_t>(1, 3)), count);
        for (uint64_t k = 0; k < count; ++k)
            values[i].m_Components[k].bits = input.ConsumeIntegral<uint32_t>();
    }
    const std::string rest = input.ConsumeRemainingBytesAsString();
    InputNameTable names(kMemUtility);
    static const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const char* name : kNames)
        names.FindOrAdd(core::string(name));
    ShaderExpression expression(core::string(rest.data(), rest.size(), kMemUtility), kMemUtility);
    if (!expression.Parse(names, nullptr))
        return 0;

    const auto evaluate = [&](ExpressionValue& result) {
        dynamic_array<ExpressionValue> inputs(names.size(), ExpressionValue{}, kMemUtility);
        for (size_t i = 0; i < filled; ++i)
            inputs[i] = values[i];
        expression.Evaluate(result, inputs);
    };
    ExpressionValue first;
    evaluate(first);
    QUELT_FUZZ_CHECK(first.m_BaseType >= kBaseTypeNone && first.m_BaseType <= kBaseTypeFloat, "a value of no base type");
    QUELT_FUZZ_CHECK(first.m_Count <= 4, "a value of more than four components");
    ExpressionValue second;
    evaluate(second);
    QUELT_FUZZ_CHECK(first.m_BaseType == second.m_BaseType && first.m_Count == second.m_Count &&
            std::memcmp(first.m_Components, second.m_Components, sizeof(first.m_Components)) == 0,
        "evaluating twice gave different values");
    return 0;
}
