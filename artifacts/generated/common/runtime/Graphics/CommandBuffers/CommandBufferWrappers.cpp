/*
 * Connects managed command buffer wrappers with their native buffers: two lookups, one raising and
 * one returning null, and a builder that wraps a list of native buffers in a new managed array.
 */
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

RenderingCommandBuffer& CommandBufferOrRaise(ScriptingObjectPtr wrapper)
{
    return NativeRefOrRaise<RenderingCommandBuffer>(wrapper);
}

RenderingCommandBuffer* CommandBufferOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<RenderingCommandBuffer*>(GetWrapperNativePointer(wrapper));
}

ScriptingArrayPtr NewCommandBufferWrapperArray(RenderingCommandBuffer* const* buffers, int32_t count)
{
    // A negative count is treated as 0 and gives an empty array.
    const uint32_t length = count > 0 ? static_cast<uint32_t>(count) : 0u;
    ScriptingClassPtr bufferClass = GetCoreScriptingClasses().Class(kCoreRowCommandBuffer);
    ScriptingArrayPtr array = NewScriptingArray(bufferClass, sizeof(ScriptingObjectPtr), length);
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr wrapper = NewScriptingObject(bufferClass);
        if (wrapper == nullptr)
            return nullptr;
        SetScriptingArrayElementObject(array, static_cast<int>(i), wrapper);
    }
    // References are taken only once all wrappers exist, so a failed allocation above returns null
    // with no AddRef to undo. Each wrapper then owns one.
    for (uint32_t i = 0; i < length; ++i)
    {
        buffers[i]->AddRef();
        ConnectWrapperToNative(GetScriptingArrayElementObject(array, static_cast<int>(i)), buffers[i]);
    }
    return array;
}
