#pragma once
// What a command buffer's compute commands act on. Compute shader objects belong to the compute
// subsystem; until it installs its resolver, a recorded compute shader instance ID resolves to
// nothing and the compute commands do nothing. The resolver answers for one execution at a time:
// the target it returns is used right away and never kept. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class CommandBufferComputeTarget
{
public:
    virtual ~CommandBufferComputeTarget() = default;
    /// Sets the value parameter `nameID` from `byteCount` raw bytes (floats, ints or vectors).
    virtual void SetValueParam(int32_t nameID, uint32_t byteCount, const uint8_t* bytes) = 0;
    /// Binds a texture (its device texture ID and TextureDimension) to `kernel`'s parameter `nameID`.
    virtual void SetTextureParam(int32_t kernel, int32_t nameID, TextureID texture, int32_t dimension) = 0;
    /// Binds a compute buffer (its device buffer ID) to `kernel`'s parameter `nameID`.
    virtual void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID buffer) = 0;
    /// Runs `kernel` with x × y × z thread groups.
    virtual void Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
    /// Runs `kernel` with the thread-group counts read from `arguments` at byte `offset`.
    virtual void DispatchIndirect(int32_t kernel, ComputeBufferID arguments, uint32_t offset) = 0;
};

/// Answers the compute target of a compute shader instance ID, or null when none resolves.
using CommandBufferComputeResolver = CommandBufferComputeTarget* (*)(int32_t instanceID);

/// Installs the resolver (null removes it: then no compute shader resolves). Main thread, start-up
/// or tests.
void SetCommandBufferComputeResolver(CommandBufferComputeResolver resolver);
/// The installed resolver's answer for `instanceID`; null without a resolver or for ID 0.
CommandBufferComputeTarget* ResolveCommandBufferComputeTarget(int32_t instanceID);
