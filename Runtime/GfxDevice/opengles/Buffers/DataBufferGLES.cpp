// GL buffer objects of the device: lazy storage, writes, mappings and copies through the wrapper,
// each stamped with the manager's frame so that the manager knows when the GPU is done with them.
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"

#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
enum DataBufferTargetKindGLES
{
    kDataBufferTargetVertex,
    kDataBufferTargetIndex,
    kDataBufferTargetOther
};

// Kinds not listed here, such as uniform, compute and scratch, fall to the generic target.
DataBufferTargetKindGLES GetDataBufferTargetKind(uint32_t usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertex:
        case kDataBufferDynamicVertex:
        case kDataBufferStreamVertex:
            return kDataBufferTargetVertex;
        case kDataBufferStaticIndex:
        case kDataBufferDynamicIndex:
        case kDataBufferStreamIndex:
            return kDataBufferTargetIndex;
        default:
            return kDataBufferTargetOther;
    }
}
} // namespace

uint32_t GetDataBufferGLUsage(uint32_t usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertex:
        case kDataBufferStaticIndex:
        case kDataBufferStaticOther:
            return GL_STATIC_DRAW;
        case kDataBufferStreamVertex:
        case kDataBufferStreamIndex:
            return GL_STREAM_DRAW;
        case kDataBufferStaticCopyVertex:
            return GL_STATIC_COPY;
        case kDataBufferDynamicVertex:
        case kDataBufferDynamicIndex:
        case kDataBufferUniform:
        case kDataBufferCompute:
        case kDataBufferScratch:
            return GL_DYNAMIC_DRAW;
        default:
            PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", static_cast<int32_t>(usage));
            return GL_DYNAMIC_DRAW;
    }
}

// Without `clear` only the record is filled in: the GL name stays 0 until the first write,
// mapping, copy or clear specifies storage of `m_Size` bytes.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, size_t size, uint32_t usage, bool clear)
    : m_Manager(&manager), m_Size(size), m_Usage(usage), m_GLUsage(GetDataBufferGLUsage(usage)),
      m_Generation(manager.GetGeneration())
{
    if (!clear)
        return;
    RecreateStorage(size, nullptr);
    Clear(0, size);
}

void* DataBufferGLES::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    // A throwing operator new must not return null, or the constructor would run on a null
    // address.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void DataBufferGLES::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

int32_t DataBufferGLES::GetTarget() const
{
    const GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // With copy buffers at hand and no demand to keep targets, vertex and index buffers are both
    // addressed through the copy-write target, which no draw reads from. Binding an index buffer
    // to the element-array target would instead change the bound vertex array's state.
    const bool ownTarget = gles.keepBufferTargets || !gles.hasCopyBuffer;
    switch (GetDataBufferTargetKind(m_Usage))
    {
        case kDataBufferTargetVertex:
            return ownTarget ? kGLArrayBuffer : kGLCopyWriteBuffer;
        case kDataBufferTargetIndex:
            return ownTarget ? kGLElementArrayBuffer : kGLCopyWriteBuffer;
        default:
            return gles.hasCopyBuffer ? kGLCopyWriteBuffer : kGLArrayBuffer;
    }
}

uint32_t DataBufferGLES::CurrentFrame() const
{
    return m_Manager->GetCurrentFrame();
}

bool DataBufferGLES::IsRangeInside(size_t offset, size_t size, const char* operation) const
{
    // Subtracting avoids the overflow of `offset + size`: SIZE_MAX plus 2 would wrap to 1 and
    // pass. For 8 bytes at 60 of a 64-byte buffer, 8 <= 4 fails; an empty range at 64 still
    // passes.
    if (offset <= m_Size && size <= m_Size - offset)
        return true;
    ReportError(FormatString("OPENGL: %s of %zu bytes at offset %zu is past the end of a %zu-byte buffer and is refused",
        operation, size, offset, m_Size).c_str());
    return false;
}

uint32_t DataBufferGLES::RecreateStorage(size_t size, const void* data)
{
    // An existing buffer keeps its GL name and only its data store is replaced, so the old
    // contents are gone even when the size is unchanged.
    if (m_Name == 0)
        m_Name = gGL->CreateBuffer(GetTarget(), size, data, m_GLUsage);
    else
        gGL->BufferData(m_Name, GetTarget(), size, data, m_GLUsage);
    m_Size = size;
    m_Allocated = true;
    m_AllocationFrame = CurrentFrame();
    return m_AllocationFrame;
}

void DataBufferGLES::EnsureStorage(size_t size)
{
    if (m_Allocated && m_Size >= size)
        return;
    RecreateStorage(size, nullptr);
}

uint32_t DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    // Frames start at 4, so 0 cannot be mistaken for the stamp of a real write.
    if (!IsRangeInside(offset, size, "a buffer write"))
        return 0;
    if (!m_Allocated)
    {
        // A first write that covers the whole buffer becomes the storage's initial data, which
        // saves a second GL call. It stamps the allocation frame alone: 128 bytes written in frame
        // 4 leave the upload frame at 0.
        if (offset == 0 && size == m_Size)
            return RecreateStorage(size, data);
        // A partial first write, say 8 bytes at 56 of 64, needs the full store specified before it
        // can fill its part.
        RecreateStorage(m_Size, nullptr);
    }
    if (data != nullptr && size != 0)
        gGL->BufferSubData(m_Name, GetTarget(), offset, size, data);
    m_UploadFrame = CurrentFrame();
    return m_UploadFrame;
}

void* DataBufferGLES::Map(size_t offset, size_t length, uint32_t access)
{
    if (!IsRangeInside(offset, length, "a buffer mapping"))
        return nullptr;
    if (!m_Allocated)
        RecreateStorage(m_Size, nullptr);
    // Remembered for Unmap, which has no access bits of its own. A mapping for both reading and
    // writing counts as a write.
    m_MappedForReading = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return gGL->MapBufferRange(m_Name, GetTarget(), offset, length, access);
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t length)
{
    if (GetGpuCapabilities().gles.hasMapBufferRange)
        gGL->FlushMappedBufferRange(m_Name, GetTarget(), offset, length);
}

void DataBufferGLES::Unmap()
{
    gGL->UnmapBuffer(m_Name, GetTarget());
    // Writes through the pointer end here, so the stamp is taken now and not in Map; a read-only
    // mapping leaves it alone.
    if (!m_MappedForReading)
        m_UploadFrame = CurrentFrame();
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    // Both ranges are checked before anything is allocated, so a refused copy leaves this buffer
    // untouched.
    if (!source.IsRangeInside(sourceOffset, size, "a buffer copy's read") || !IsRangeInside(destinationOffset, size, "a buffer copy's write"))
        return;
    if (!m_Allocated)
        RecreateStorage(m_Size, nullptr);
    gGL->CopyBufferSubData(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    m_UploadFrame = CurrentFrame();
}

bool DataBufferGLES::Clear(size_t offset, size_t size)
{
    if (!IsRangeInside(offset, size, "a buffer clear"))
        return false;
    if (!m_Allocated)
        RecreateStorage(m_Size, nullptr);
    // GL does not map an empty range, so zero bytes count as cleared without a call to the
    // wrapper.
    if (size == 0)
        return true;
    return gGL->ClearBufferRange(m_Name, GetTarget(), offset, size);
}

void DataBufferGLES::RecordUpload()
{
    m_UploadFrame = CurrentFrame();
}

void DataBufferGLES::RecordUse()
{
    m_UseFrame = CurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    // Only the recorded use counts, not uploads. Without fences, a buffer used in frame 4 stays in
    // flight until the manager reaches frame 8.
    return m_Manager->IsInFlight(m_UseFrame);
}

void DataBufferGLES::Release()
{
    // The manager may free this record during the call, as it does with a stale one, so no member
    // may be read after it.
    m_Manager->ReleaseBuffer(this);
}

bool DataBufferGLES::IsStale() const
{
    return m_Generation != m_Manager->GetGeneration();
}
