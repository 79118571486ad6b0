/*
 * Holds one resolver pointer in a file-local global and forwards lookups to it; instance ID 0 and
 * a null pointer are answered before any call.
 */
#include "Runtime/Rendering/CommandBuffers/CommandBufferComputeTarget.h"

namespace
{
CommandBufferComputeResolver g_CommandBufferComputeResolver = nullptr;
}

void SetCommandBufferComputeResolver(CommandBufferComputeResolver resolver)
{
    g_CommandBufferComputeResolver = resolver;
}

CommandBufferComputeTarget* ResolveCommandBufferComputeTarget(int32_t instanceID)
{
    if (instanceID == 0 || g_CommandBufferComputeResolver == nullptr)
        return nullptr;
    return g_CommandBufferComputeResolver(instanceID);
}
