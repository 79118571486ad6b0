/*
 * Resolves a managed compute buffer wrapper to its native buffer or to that buffer's id, with
 * ComputeBufferOrNull as the one lookup, so the three differ only in what an absent buffer yields.
 */
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"

ComputeBuffer* ComputeBufferOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<ComputeBuffer*>(GetWrapperNativePointer(wrapper));
}

ComputeBuffer& ComputeBufferOrRaise(ScriptingObjectPtr wrapper, const char* message)
{
    ComputeBuffer* buffer = ComputeBufferOrNull(wrapper);
    // The message goes through "%s", so a percent sign in it prints as text.
    if (buffer == nullptr)
        RaiseNullReferenceExceptionMessage("%s", message);
    return *buffer;
}

ComputeBufferID ComputeBufferHandleOf(ScriptingObjectPtr wrapper)
{
    const ComputeBuffer* buffer = ComputeBufferOrNull(wrapper);
    return buffer != nullptr ? buffer->GetBufferID() : ComputeBufferID(0);
}
