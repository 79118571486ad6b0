#pragma once
// The records a compute shader hands the device interface for one kernel: what the kernel's
// program reads and writes (constant buffers, textures, built-in samplers, buffers, writable
// targets) and where, the plain uniforms a device keeps outside constant buffers, and the resource
// tables bound before a dispatch. The compute shader owns them; a device that inspects its compiled
// programs fills them (ResolveComputeProgramResources) and reads the tables (UpdateComputeResources).
// Names are interned property-name ids, -1 none. The thread that drives the device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID, ComputeBufferID
#include "Runtime/Memory/Containers/DynamicArray.h"

/// One plain value of a program or a member of a constant buffer.
struct ComputeValueParam
{
    int32_t m_NameID = -1;
    /// 0 float, 1 integer, 2 unsigned.
    int32_t m_Type = 0;
    /// Byte offset in a constant buffer, or the uniform location of a plain value.
    int32_t m_Offset = 0;
    /// 0 = not an array.
    int32_t m_ArraySize = 0;
    /// Above 1: a matrix.
    int32_t m_RowCount = 1;
    int32_t m_ColCount = 1;
};

/// The counter of a buffer with an append/consume counter: its atomic-counter binding and byte
/// offset; -1 for either means no counter.
struct ComputeBufferCounter
{
    int32_t m_BindPoint = -1;
    int32_t m_Offset = -1;
};

struct ComputeShaderResource
{
    int32_t m_NameID = -1;
    int32_t m_GeneratedNameID = -1;
    int32_t m_BindPoint = 0;
    ComputeBufferCounter m_Counter;
};

struct ComputeShaderBuiltinSampler
{
    /// The built-in sampler's state code.
    uint32_t m_Sampler = 0;
    int32_t m_BindPoint = 0;
};

struct ComputeShaderCB
{
    int32_t m_NameID = -1;
    int32_t m_ByteSize = 0;
    dynamic_array<ComputeValueParam> m_Params {kMemDynamicArray};
};

template<>
struct IsByteRelocatable<ComputeShaderCB> : std::true_type
{
};

/// The shader's constant buffers; a buffer's position is its constant-buffer index.
struct ComputeShaderConstantBuffers
{
    dynamic_array<ComputeShaderCB> m_Buffers {kMemDynamicArray};
};

/// The plain uniforms of a kernel's program.
struct ComputeShaderLooseValues
{
    dynamic_array<ComputeValueParam> m_Values {kMemDynamicArray};
};

struct ComputeShaderKernel
{
    int32_t m_NameID = -1;
    dynamic_array<ComputeShaderResource> m_ConstantBuffers {kMemDynamicArray};
    dynamic_array<ComputeShaderResource> m_Textures {kMemDynamicArray};
    dynamic_array<ComputeShaderBuiltinSampler> m_BuiltinSamplers {kMemDynamicArray};
    dynamic_array<ComputeShaderResource> m_InBuffers {kMemDynamicArray};
    /// Buffers and writable textures the kernel writes.
    dynamic_array<ComputeShaderResource> m_OutBuffers {kMemDynamicArray};
    /// The device program code: text for the GL devices, SPIR-V for Vulkan.
    dynamic_array<uint8_t> m_Code {kMemDynamicArray};
    uint32_t m_ThreadGroupSize[3] = {};
};

template<>
struct IsByteRelocatable<ComputeShaderKernel> : std::true_type
{
};

/// Bit 31 of an output bind point: the slot holds a texture (an image) rather than a buffer.
constexpr uint32_t kComputeOutputTextureBit = 0x80000000u;

/// What a kernel reads and writes, bound before its dispatch. Entry j of a table belongs to entry j
/// of the kernel's list of that kind; at most 16 of each.
struct ComputeKernelResources
{
    static constexpr int32_t kMaxEntries = 16;

    int32_t m_TextureCount = 0;
    TextureID m_TextureIDs[kMaxEntries] = {};
    int32_t m_TextureDimensions[kMaxEntries] = {};
    int32_t m_TextureBindPoints[kMaxEntries] = {};
    int32_t m_BuiltinSamplerCount = 0;
    /// (sampler << 16) | unit.
    uint32_t m_BuiltinSamplerSlots[kMaxEntries] = {};
    int32_t m_InBufferCount = 0;
    ComputeBufferID m_InBufferIDs[kMaxEntries] = {};
    int32_t m_InBufferBindPoints[kMaxEntries] = {};
    ComputeBufferCounter m_InBufferCounters[kMaxEntries] = {};
    /// How the kernel views each buffer: bits 26-30 pick a typed view on devices that bind buffers
    /// through views (none set: the whole buffer); a device without views ignores them.
    uint32_t m_InBufferAccessFlags[kMaxEntries] = {};
    int32_t m_OutCount = 0;
    ComputeBufferID m_OutBufferIDs[kMaxEntries] = {};
    TextureID m_OutTextureIDs[kMaxEntries] = {};
    int32_t m_OutTextureDimensions[kMaxEntries] = {};
    /// kComputeOutputTextureBit marks a texture.
    uint32_t m_OutBindPoints[kMaxEntries] = {};
    ComputeBufferCounter m_OutCounters[kMaxEntries] = {};
    /// The view bits of each output buffer, as m_InBufferAccessFlags.
    uint32_t m_OutAccessFlags[kMaxEntries] = {};
};
