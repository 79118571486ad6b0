// The GL device's vertex and index buffers: creation, whole updates, writes through a pointer
// (a mapping where the context can map ranges, the CPU shadow copy elsewhere) and deletion, with
// the upload statistics. A dynamic or stream buffer never waits for the GPU: a GL buffer the GPU
// may still read is replaced from the pool, and mappings are unsynchronised with explicit flushes.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/DeferredSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr uint32_t kBufferModeStatic = 0;
constexpr uint32_t kBufferModeStream = 2;
// Write, invalidate the buffer, explicit flush, unsynchronised: a dynamic write of fresh storage.
constexpr uint32_t kDynamicWriteAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// Write, explicit flush, unsynchronised: a stream append lands in bytes the GPU has not read yet.
constexpr uint32_t kStreamWriteAccess = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

void CountBufferUploadGLES(GfxDeviceStats& stats, const BufferGLES& buffer, size_t bytes)
{
    if (!stats.IsTiming())
        return;
    GfxDeviceStatCounters& counters = stats.GetCounters();
    if (buffer.IsIndexBuffer())
    {
        counters.m_IndexBufferUploads += 1;
        counters.m_IndexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
    else if ((buffer.m_Desc.m_Target & kBufferGLESVertex) != 0)
    {
        counters.m_VertexBufferUploads += 1;
        counters.m_VertexBufferUploadBytes += static_cast<int64_t>(bytes);
    }
}
} // namespace

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferGLES* buffer = new BufferGLES(desc, initialData);
    if (initialData != nullptr)
        CountBufferUploadGLES(m_FrameStats, *buffer, desc.m_Size);
    // A second buffer under an id already in use keeps its record to itself; the first one stays found.
    if (buffer->m_ComputeRecord != nullptr && buffer->GetComputeBufferID() != 0)
        m_ComputeBuffers.emplace(buffer->GetComputeBufferID(), buffer->m_ComputeRecord);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr || data == nullptr)
        return;
    BufferGLES& gles = *static_cast<BufferGLES*>(buffer);
    gles.EnsureBuffer(gles.GetSize())->Upload(0, gles.GetSize(), data);
    CountBufferUploadGLES(m_FrameStats, gles, gles.GetSize());
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    BufferGLES& gles = *static_cast<BufferGLES*>(buffer);
    // A second mapping of a mapped buffer fails in GL and would leave the first one open for
    // good; a second shadow write would take the first one's offset.
    if (gles.m_WriteOpen)
    {
        ReportError(FormatString("OPENGL: BeginBufferWrite of %zu bytes at offset %zu while a write of it is open is refused", size, offset).c_str());
        return nullptr;
    }
    const size_t bufferSize = gles.GetSize();
    if (offset > bufferSize || (size != 0 && size > bufferSize - offset))
    {
        ReportError(FormatString("OPENGL: BeginBufferWrite of %zu bytes at offset %zu is past the end of a %zu-byte buffer and is refused",
            size, offset, bufferSize).c_str());
        return nullptr;
    }
    if (size == 0)
        size = bufferSize - offset;
    gles.m_Mapped = GetGpuCapabilities().gles.hasMapBufferRange;
    void* pointer = nullptr;
    if (gles.m_Mapped)
    {
        const uint32_t mode = gles.GetUpdateMode();
        if (mode == kBufferModeStatic)
        {
            gles.m_Mapped = false;
            return nullptr;
        }
        if (mode == kBufferModeStream)
        {
            // Appending at an offset writes only bytes of the current GL buffer the GPU has not read yet.
            if (offset == 0)
                gles.EnsureBuffer(bufferSize);
            if (gles.m_Buffer == nullptr || gles.m_Buffer->GetSize() < offset + size)
            {
                ReportError(FormatString("OPENGL: BeginBufferWrite appends %zu bytes at offset %zu to a stream buffer without GL storage there; nothing is mapped",
                    size, offset).c_str());
                gles.m_Mapped = false;
                return nullptr;
            }
            pointer = gles.m_Buffer->Map(offset, size, kStreamWriteAccess);
        }
        else
            pointer = gles.EnsureBuffer(offset + size)->Map(offset, size, kDynamicWriteAccess);
        if (pointer == nullptr)
        {
            ReportError(FormatString("OPENGL: BeginBufferWrite could not map %zu bytes at offset %zu; nothing is written", size, offset).c_str());
            gles.m_Mapped = false;
            return nullptr;
        }
    }
    else
    {
        // The shadow copy covers the whole buffer, so each write uploads from its own offset.
        if (gles.m_ShadowCopy.size() != bufferSize && !gles.m_ShadowCopy.resize_initialized(bufferSize))
            return nullptr;
        pointer = gles.m_ShadowCopy.data() + offset;
    }
    gles.m_WriteOffset = offset;
    gles.m_WriteSize = size;
    gles.m_WriteOpen = true;
    return pointer;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    BufferGLES& gles = *static_cast<BufferGLES*>(buffer);
    if (!gles.m_WriteOpen)
    {
        ReportError(FormatString("OPENGL: EndBufferWrite of %zu bytes while no write of it is open is ignored", bytesWritten).c_str());
        return;
    }
    const bool pastEnd = bytesWritten > gles.m_WriteSize;
    if (pastEnd)
        ReportError(FormatString("OPENGL: EndBufferWrite of %zu bytes is past the %zu bytes the write was given and is refused",
            bytesWritten, gles.m_WriteSize).c_str());
    if (gles.m_Mapped)
    {
        if (!pastEnd && bytesWritten != 0)
            gles.m_Buffer->FlushMappedRange(0, bytesWritten);
        gles.m_Buffer->Unmap();
        gles.m_Mapped = false;
    }
    else if (!pastEnd && gles.m_ShadowCopy.size() >= gles.m_WriteOffset + bytesWritten)
    {
        gles.EnsureBuffer(gles.m_WriteOffset + bytesWritten)->Upload(gles.m_WriteOffset, bytesWritten, gles.m_ShadowCopy.data() + gles.m_WriteOffset);
        if (gles.GetUpdateMode() == kBufferModeStatic)
            dynamic_array<uint8_t>(kMemDynamicArray).swap(gles.m_ShadowCopy);
    }
    gles.m_WriteSize = 0;
    gles.m_WriteOpen = false;
    if (!pastEnd)
        CountBufferUploadGLES(m_FrameStats, gles, bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    DiscardDeferredSkinningUsing(buffer, nullptr);
    UnregisterBuffer(buffer);
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    bool ownedId = false;
    if (const ComputeBufferID id = gles->GetComputeBufferID(); id != 0)
    {
        // Only the entry this buffer's record holds goes: a buffer that shared the id without
        // being found must not take the found one's entry with it.
        const auto found = m_ComputeBuffers.find(id);
        ownedId = found != m_ComputeBuffers.end() && found->second == gles->m_ComputeRecord;
        if (ownedId)
            m_ComputeBuffers.erase(found);
        FreeComputeBufferID(id);
    }
    if (ComputeBufferGLES* record = gles->m_ComputeRecord)
    {
        ForgetComputeBuffer(*record);
        // A random-write slot left naming the buffer would bind a dead one at the next draw, or
        // the next buffer given the freed id. The buffer may have been set at several indices.
        const int32_t slot = record->m_RandomWriteSlot;
        for (int32_t i = 0; i < int32_t(std::size(m_State.m_RandomWriteBuffers)); ++i)
            if ((ownedId || i == slot) && m_State.m_RandomWriteBuffers[i] == static_cast<int32_t>(gles->GetComputeBufferID()))
                m_State.m_RandomWriteBuffers[i] = 0;
    }
    delete gles;
}

ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    if (id == 0)
        return nullptr;
    const auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void* GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<void*>(uintptr_t(static_cast<BufferGLES*>(buffer)->GetGLName())) : nullptr;
}

void* GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return GetNativeVertexBufferPointer(buffer);
}
