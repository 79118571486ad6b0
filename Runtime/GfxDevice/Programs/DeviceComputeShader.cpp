/*
 * Keeps the installed lookup for built-in compute shaders and a counter that tells holders of an
 * answer when to ask again.
 */
#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"

#include <atomic>

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<BuiltinComputeShaderHook> s_BuiltinComputeShaderSlot {nullptr};
constinit std::atomic<uint32_t> s_BuiltinComputeShaderGeneration {0};
} // namespace

void SetBuiltinComputeShaderHook(BuiltinComputeShaderHook hook)
{
    // The hook goes in before the counter moves. In the reverse order a caller could see the new
    // generation, ask the old hook and keep its answer.
    s_BuiltinComputeShaderSlot.Set(hook);
    ForgetBuiltinComputeShaders();
}

void ForgetBuiltinComputeShaders()
{
    s_BuiltinComputeShaderGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t GetBuiltinComputeShaderGeneration()
{
    return s_BuiltinComputeShaderGeneration.load(std::memory_order_acquire);
}

DeviceComputeShader* FindBuiltinComputeShader(const char* name)
{
    const BuiltinComputeShaderHook hook = s_BuiltinComputeShaderSlot.Get();
    return hook != nullptr ? hook(name) : nullptr;
}
