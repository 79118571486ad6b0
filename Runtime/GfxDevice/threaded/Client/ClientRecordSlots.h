#pragma once
// What the worker reads and writes in the client's records: the leading fields of each kind of
// client handle. The client's own record types begin with (derive from) these, so a ref in the
// stream can be turned into the real device object behind it without the worker knowing the rest
// of the record. The worker writes a real slot only while it executes the creating command; the
// main thread reads it only where the client's rules allow.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"

/// A client surface record: the 32-byte surface head the caller fills, then the real surface.
/// The main thread keeps writing the head (a bind spends its pending actions), so a command whose
/// replay needs the head carries a copy of it and the worker reads only the real surface here.
struct ClientSurfaceSlots : RenderSurface
{
    /// Null until the worker (or an immediate client) created it.
    RenderSurface* m_RealSurface = nullptr;
};
static_assert(sizeof(RenderSurface) == 32 && sizeof(ClientSurfaceSlots) == 40, "the real surface follows the 32-byte head");

/// A client buffer record: a buffer of the client's own list (its description, size first), the
/// pending write, the real buffer.
struct ClientBufferSlots : GfxBuffer
{
    void* m_StagingBlock = nullptr;
    size_t m_PendingOffset = 0;
    size_t m_PendingSize = 0;
    GfxBuffer* m_RealBuffer = nullptr;
};

/// The box a client hands out for a compute program.
struct ClientComputeProgramBox
{
    ComputeProgramHandle m_RealProgram = 0;
};

/// A client compute constant buffer: the real handle and its size in bytes.
struct ClientConstantBufferRecord
{
    ConstantBufferHandle m_RealBuffer = 0;
    uint32_t m_Size = 0;
};
static_assert(sizeof(ClientConstantBufferRecord) == 16, "constant-buffer records are 16 bytes");

/// A client GPU skinning object: its operations, the pose count and the real object.
class ClientSkinningSlots
{
public:
    virtual int32_t GetPoseCount() const { return int32_t(m_PoseCount); }
    virtual ~ClientSkinningSlots() = default;

    uint32_t m_PoseCount = 0;
    GPUSkinningInfo* m_RealSkin = nullptr;
};

/// A client render-state record: the description it was made from and the real state.
template<class Description, class RealState>
struct ClientStateSlots
{
    Description m_Desc;
    const RealState* m_RealState = nullptr;
};
using ClientBlendStateSlots = ClientStateSlots<GfxBlendState, DeviceBlendState>;
using ClientDepthStateSlots = ClientStateSlots<GfxDepthState, DeviceDepthState>;
using ClientStencilStateSlots = ClientStateSlots<GfxStencilState, DeviceStencilState>;
using ClientRasterStateSlots = ClientStateSlots<GfxRasterState, DeviceRasterState>;

/// An entry of the clients' shared vertex declaration cache: the layout and the real declaration,
/// which the executing thread creates on first use.
struct ClientVertexDeclarationSlots
{
    VertexChannelLayout m_Layout;
    VertexDeclaration* m_RealDeclaration = nullptr;
};

/// The size in bytes of a client buffer record's buffer (0 for null): the size of the data
/// blocks of CreateBuffer and UpdateBuffer.
inline uint64_t GetClientBufferSize(const void* record)
{
    return record != nullptr ? static_cast<const ClientBufferSlots*>(record)->m_Desc.m_Size : 0;
}
