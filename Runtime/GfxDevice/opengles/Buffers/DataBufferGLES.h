#pragma once
// One GL buffer object of the device with its size, its usage kind and the manager frames of its
// last allocation, write and GPU use. Buffers are never deleted by their owner: Release hands them
// back to the buffer manager, which keeps them while the GPU may still read them and pools them
// for later requests of the same kind (BufferManagerGLES.h). An owner never writes a buffer that is
// in flight; it releases it and acquires another.
//
//     DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(size, kDataBufferDynamicVertex, false);
//     buffer->Upload(0, size, vertices);
//     ... draw ...
//     buffer->RecordUse();
//     buffer->Release();
//
// The thread that owns the GL context. No lock.
#include <cstddef>
#include <cstdint>

class BufferManagerGLES;

/// Usage kinds: each fixes the GL usage hint and the binding target the buffer's operations use.
enum DataBufferUsageGLES : uint32_t
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferStaticCopyVertex = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferStaticOther = 7,
    kDataBufferUniform = 8,
    kDataBufferCompute = 9,
    kDataBufferScratch = 10,
    kDataBufferUsageCount = 11
};

class DataBufferGLES
{
public:
    /// `clear` allocates the storage at once and zero-fills it.
    DataBufferGLES(BufferManagerGLES& manager, size_t size, uint32_t usage, bool clear);
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    /// Records live under the label "GfxDevice" with alignment 16.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    /// (Re)specifies the GL storage (creating the GL buffer when there is none); answers the frame.
    uint32_t RecreateStorage(size_t size, const void* data);
    /// Storage of at least `size` bytes (re-specified, contents lost, when smaller).
    void EnsureStorage(size_t size);
    /// Writes `size` bytes at `offset` (null data only allocates). A range past the buffer's size
    /// is refused with a message: answers 0 and writes nothing. Else answers the frame.
    uint32_t Upload(size_t offset, size_t size, const void* data);
    /// Maps the range with the caller's GL access bits; null (with a message) for a range past the
    /// buffer's size or when GL refuses.
    void* Map(size_t offset, size_t length, uint32_t access);
    void FlushMappedRange(size_t offset, size_t length);
    void Unmap();
    /// GPU copy from `source`; a range outside either buffer is refused with a message.
    void CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    /// Zero-fills `size` bytes at `offset`; a range past the buffer's size is refused (false), a
    /// mapping GL refuses is reported and skipped (false).
    bool Clear(size_t offset, size_t size);
    void RecordUpload();
    /// The GPU reads or writes the buffer from now on (draw, dispatch, uniform binding).
    void RecordUse();
    /// Used at or before the current frame, after the last frame the GPU is known to have finished.
    bool IsInFlight() const;
    /// Back to the manager; the caller must not touch the buffer afterwards.
    void Release();
    /// Made before the manager last forgot its buffers (a lost context): its GL name is dead, so
    /// it is written no more and Release frees it without a GL call.
    bool IsStale() const;

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    uint32_t GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetUploadFrame() const { return m_UploadFrame; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    /// The wrapper's buffer target of this buffer's operations (before the update-target rule).
    int32_t GetTarget() const;

private:
    friend class BufferManagerGLES;
    uint32_t CurrentFrame() const;
    bool IsRangeInside(size_t offset, size_t size, const char* operation) const;

    BufferManagerGLES* m_Manager;
    uint32_t m_Name = 0;
    size_t m_Size;
    uint32_t m_Usage;
    uint32_t m_GLUsage;
    bool m_Allocated = false;
    bool m_MappedForReading = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_UploadFrame = 0;
    uint32_t m_UseFrame = 0;
    /// The manager's generation when the record was made.
    uint32_t m_Generation = 0;
};

/// The GL usage hint of a usage kind; a kind above 10 is reported and answers GL_DYNAMIC_DRAW.
uint32_t GetDataBufferGLUsage(uint32_t usage);
