/*
 * Keeps one installed hook in a slot and resolves built-in compute shaders by name through it,
 * giving null while no hook is installed.
 */
#include "Runtime/GfxDevice/DeviceComputeShader.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<BuiltinComputeShaderHook> s_BuiltinComputeShaderSlot {nullptr};
} // namespace

void SetBuiltinComputeShaderHook(BuiltinComputeShaderHook hook)
{
    s_BuiltinComputeShaderSlot.Set(hook);
}

DeviceComputeShader* FindBuiltinComputeShader(const char* name)
{
    const BuiltinComputeShaderHook hook = s_BuiltinComputeShaderSlot.Get();
    return hook != nullptr ? hook(name) : nullptr;
}
