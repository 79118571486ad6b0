#pragma once
// What one compute dispatch binds besides its constants, as UpdateComputeResources receives it:
// textures with their sampler values, buffers with their access flags, and the random-write
// targets. Bindings are the device's binding words for the kernel. Arrays are the caller's and
// live for the call only.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ComputeKernelTexture
{
    TextureID texture = 0;
    uint32_t binding = 0;
    /// Below 0x2000000: a packed sampler state in the bits from 16; otherwise the texture's own sampler.
    uint32_t samplerValue = 0x2000000u;
};

struct ComputeKernelBuffer
{
    ComputeBufferID buffer = 0;
    uint32_t binding = 0;
    /// Bits 26-30 select the view (VKBufferViewKinds.h on Vulkan); none of them: the whole buffer.
    uint32_t accessFlags = 0;
};

struct ComputeKernelRandomWriteTarget
{
    /// Negative: a texture target (`texture`); otherwise a buffer target (`buffer`).
    int32_t kind = 0;
    TextureID texture = 0;
    ComputeBufferID buffer = 0;
    uint32_t binding = 0;
    uint32_t accessFlags = 0;
};

struct ComputeKernelResources
{
    const ComputeKernelTexture* textures = nullptr;
    uint32_t textureCount = 0;
    const ComputeKernelBuffer* buffers = nullptr;
    uint32_t bufferCount = 0;
    const ComputeKernelRandomWriteTarget* randomWriteTargets = nullptr;
    uint32_t randomWriteTargetCount = 0;
};
