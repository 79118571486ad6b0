/*
 * Allocates and frees the client's resource records and looks after the staging block of a buffer
 * write. Records are built in place in memory labelled kMemGfxThread, so each must go back through
 * its matching free function and never through delete. A failed allocation gives null. A buffer
 * record owns at most one staging block, from the begin of a write until it ends, is replaced or
 * the buffer is freed.
 */
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

ClientRenderSurface* AllocClientRenderSurface(bool isColor)
{
    void* memory = AllocateMemory(sizeof(ClientRenderSurface), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    ClientRenderSurface* surface = ::new (memory) ClientRenderSurface();
    // Set after the constructor has run, so that it cannot undo these non-zero start values.
    surface->m_Samples = 1;
    surface->m_Dimension = 2;
    surface->m_ColorSurface = isColor;
    return surface;
}

void FreeClientRenderSurface(RenderSurface* surface)
{
    // Cast back from the base to the type that was allocated. No destructor is run here, unlike
    // for buffers and skins.
    FreeMemory(static_cast<ClientRenderSurface*>(surface), kMemGfxThread);
}

void CopyClientSurfaceDesc(ClientRenderSurface& destination, const ClientRenderSurface& source)
{
    // The real surface is not assigned here, so the destination keeps its own device object.
    destination.Head() = source.Head();
    destination.m_ExternalSize = source.m_ExternalSize;
    destination.m_ContentState = source.m_ContentState;
}

ClientComputeProgram* AllocClientComputeProgram()
{
    void* memory = AllocateMemory(sizeof(ClientComputeProgram), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? ::new (memory) ClientComputeProgram {0} : nullptr;
}

void FreeClientComputeProgram(ClientComputeProgram* program)
{
    FreeMemory(program, kMemGfxThread);
}

ClientConstantBuffer* AllocClientConstantBuffer(uint32_t size)
{
    void* memory = AllocateMemory(sizeof(ClientConstantBuffer), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    // The real handle starts at 0; only the size is known at this point.
    return memory != nullptr ? ::new (memory) ClientConstantBuffer {0, size} : nullptr;
}

void FreeClientConstantBuffer(ClientConstantBuffer* buffer)
{
    FreeMemory(buffer, kMemGfxThread);
}

ClientGfxBuffer* AllocClientBuffer(const GfxBufferDesc& desc)
{
    void* memory = AllocateMemory(sizeof(ClientGfxBuffer), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    ClientGfxBuffer* buffer = ::new (memory) ClientGfxBuffer();
    buffer->m_Desc = desc;
    return buffer;
}

void FreeClientBuffer(ClientGfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Gives back the staging block of a write that was begun but not ended, which would otherwise
    // leak with the record.
    EndClientBufferWrite(*buffer);
    buffer->~ClientGfxBuffer();
    FreeMemory(buffer, kMemGfxThread);
}

void* BeginClientBufferWrite(ClientGfxBuffer& buffer, size_t offset, size_t size)
{
    const size_t bufferSize = buffer.m_Desc.m_Size;
    // Zero for both means the whole buffer. A zero size at any other offset is refused below.
    if (offset == 0 && size == 0)
        size = bufferSize;
    // Comparing with the space left avoids a sum that could wrap around. In a 100-byte buffer,
    // offset 60 with size 50 is refused because only 40 bytes remain. The zero test also catches a
    // whole-buffer write to an empty buffer.
    if (offset > bufferSize || size > bufferSize - offset || size == 0)
    {
        ReportError("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    // Drops a write still pending. This follows the range check, so a refused request leaves that
    // write alone, but a failed allocation below does not bring it back.
    EndClientBufferWrite(buffer);
    void* block = AllocateMemory(size, 32, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    buffer.m_StagingBlock = block;
    buffer.m_PendingOffset = offset;
    buffer.m_PendingSize = size;
    return block;
}

void EndClientBufferWrite(ClientGfxBuffer& buffer)
{
    // The staged bytes are discarded, not copied, so whoever needs them must read them before this
    // call. With no write pending the pointer passed on is null.
    FreeMemory(buffer.m_StagingBlock, kMemGfxThread);
    buffer.m_StagingBlock = nullptr;
    buffer.m_PendingOffset = 0;
    buffer.m_PendingSize = 0;
}

ClientGPUSkinningInfo* AllocClientSkin()
{
    void* memory = AllocateMemory(sizeof(ClientGPUSkinningInfo), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? ::new (memory) ClientGPUSkinningInfo() : nullptr;
}

void FreeClientSkin(ClientGPUSkinningInfo* skin)
{
    if (skin == nullptr)
        return;
    // Memory from placement new needs its destructor called by hand before it is freed.
    skin->~ClientGPUSkinningInfo();
    FreeMemory(skin, kMemGfxThread);
}
