#pragma once
// The handles a recording client hands out before the real device's object exists. Each record
// keeps a slot for the real object: the worker fills it when it replays the creating command (at
// once in immediate mode), and every later command carries the record, so the worker reads the
// slot at replay time. Records the worker frees are allocated under the graphics-thread label.
//
// Threads: the client's owner writes a record before the creating command is published; the
// worker writes the real slot after. The owner reads the real slot only in immediate mode, for
// the back-buffer records, and for a target's size when the record's own size is 0.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/Client/ClientRecordSlots.h"

/// What a client surface holds, kept for the frame statistics.
enum ClientSurfaceContent : int32_t
{
    kClientSurfaceNoContent = 0,
    kClientSurfaceCleared = 1,
    kClientSurfaceDrawn = 2,
    /// Left a target after being written.
    kClientSurfaceStored = 3,
};

/// A colour or depth surface of the client: 48 bytes, 16-byte aligned. Its head is what the
/// caller fills in and reads; a RenderSurface* handed out by the client points at it.
struct ClientRenderSurface : ClientSurfaceSlots
{
    /// The size UpdateExternalBufferRef gave; 0 otherwise.
    uint32_t m_ExternalSize = 0;
    int32_t m_ContentState = kClientSurfaceNoContent;

    RenderSurface& Head() { return *this; }
    const RenderSurface& Head() const { return *this; }
};
static_assert(sizeof(ClientRenderSurface) == 48, "client surface records are 48 bytes");

inline ClientRenderSurface* AsClientSurface(RenderSurface* surface)
{
    return static_cast<ClientRenderSurface*>(surface);
}
inline const ClientRenderSurface* AsClientSurface(const RenderSurface* surface)
{
    return static_cast<const ClientRenderSurface*>(surface);
}
/// The real surface a client surface wraps; null for null.
inline RenderSurface* GetRealSurface(const RenderSurface* surface)
{
    return surface != nullptr ? AsClientSurface(surface)->m_RealSurface : nullptr;
}

/// A new record (samples 1, dimension 2, the colour flag as given, no real surface), or null
/// when the memory manager refuses it.
ClientRenderSurface* AllocClientRenderSurface(bool isColor);
void FreeClientRenderSurface(RenderSurface* surface);
/// Copies head, external size and content state; the destination keeps its real surface.
void CopyClientSurfaceDesc(ClientRenderSurface& destination, const ClientRenderSurface& source);

/// The box a caller keeps for a compute program; the real program is 0 until created.
using ClientComputeProgram = ClientComputeProgramBox;
static_assert(sizeof(ClientComputeProgram) == 8);

inline ClientComputeProgram* AsClientComputeProgram(ComputeProgramHandle handle)
{
    return reinterpret_cast<ClientComputeProgram*>(handle);
}
inline ComputeProgramHandle GetRealComputeProgram(ComputeProgramHandle handle)
{
    return handle != 0 ? AsClientComputeProgram(handle)->m_RealProgram : 0;
}
ClientComputeProgram* AllocClientComputeProgram();
void FreeClientComputeProgram(ClientComputeProgram* program);

/// A compute constant buffer of the client: the real handle (0 until created) and its size.
using ClientConstantBuffer = ClientConstantBufferRecord;

inline ClientConstantBuffer* AsClientConstantBuffer(ConstantBufferHandle handle)
{
    return reinterpret_cast<ClientConstantBuffer*>(handle);
}
inline ConstantBufferHandle GetRealConstantBuffer(ConstantBufferHandle handle)
{
    return handle != 0 ? AsClientConstantBuffer(handle)->m_RealBuffer : 0;
}
ClientConstantBuffer* AllocClientConstantBuffer(uint32_t size);
void FreeClientConstantBuffer(ClientConstantBuffer* buffer);

/// The most buffers the real device is handed in one constant-buffer call.
constexpr uint32_t kMaxConstantBuffersPerCall = 16;

/// A vertex, index or compute buffer of the client. The description is the caller's; a pending
/// BeginBufferWrite keeps its staging block here until EndBufferWrite records it.
struct ClientGfxBuffer : ClientBufferSlots
{
};

inline ClientGfxBuffer* AsClientBuffer(GfxBuffer* buffer)
{
    return static_cast<ClientGfxBuffer*>(buffer);
}
inline GfxBuffer* RealBufferOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? AsClientBuffer(buffer)->m_RealBuffer : nullptr;
}
ClientGfxBuffer* AllocClientBuffer(const GfxBufferDesc& desc);
/// Frees the record and a staging block it still holds.
void FreeClientBuffer(ClientGfxBuffer* buffer);
/// A staging block for a write of `size` bytes at `offset` (0 and 0: the whole buffer), kept in
/// the record; null after "Illegal offset/size in BeginBufferWrite()" when the write would run
/// past the buffer's end. A write still pending is dropped with its block.
void* BeginClientBufferWrite(ClientGfxBuffer& buffer, size_t offset, size_t size);
/// Frees the staging block and clears the pending write.
void EndClientBufferWrite(ClientGfxBuffer& buffer);

/// A GPU skinning object of the client: 24 bytes, the pose count the last pose update gave, and
/// the real object (null until created).
class ClientGPUSkinningInfo final : public ClientSkinningSlots
{
};
static_assert(sizeof(ClientGPUSkinningInfo) == 24);

inline ClientGPUSkinningInfo* AsClientSkin(GPUSkinningInfo* info)
{
    return reinterpret_cast<ClientGPUSkinningInfo*>(info);
}
inline GPUSkinningInfo* RealSkinOf(GPUSkinningInfo* info)
{
    return info != nullptr ? AsClientSkin(info)->m_RealSkin : nullptr;
}
ClientGPUSkinningInfo* AllocClientSkin();
void FreeClientSkin(ClientGPUSkinningInfo* skin);
