#pragma once
// The GL device's vertex, index and compute buffer: the device-independent head, the pooled GL
// buffer holding the data, an optional 4-byte counter buffer, the usage kind its GL buffers are
// acquired with, and the CPU shadow copy written where GL buffers cannot be mapped.
// GfxDeviceGLES::CreateBuffer makes it and DeleteBuffer destroys it; the device thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class DataBufferGLES;
struct ComputeBufferGLES;

/// Description target bits.
constexpr uint32_t kBufferGLESVertex = 0x01;
constexpr uint32_t kBufferGLESIndex = 0x02;
constexpr uint32_t kBufferGLESComputeKinds = 0x7C;
constexpr uint32_t kBufferGLESCounterKinds = 0x30;

struct BufferGLES : GfxBuffer
{
    /// Chooses the usage kind, acquires the GL buffer (and the counter buffer) from the buffer
    /// manager and uploads `initialData` (the whole size) when given.
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    /// The GL buffers go back to the buffer manager; the compute record is freed (the device takes
    /// it out of its map first, GfxDeviceGLES::DeleteBuffer).
    ~BufferGLES();
    BufferGLES(const BufferGLES&) = delete;
    BufferGLES& operator=(const BufferGLES&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    /// A GL buffer of at least `size` bytes that the GPU is not reading: the one held when it fits
    /// and is not in flight, else a new one from the pool (the old one released).
    DataBufferGLES* EnsureBuffer(size_t size);

    size_t GetSize() const { return m_Desc.m_Size; }
    bool IsIndexBuffer() const { return (m_Desc.m_Target & kBufferGLESIndex) != 0; }
    bool IsComputeUsable() const { return (m_Desc.m_Target & kBufferGLESComputeKinds) != 0; }
    uint32_t GetUpdateMode() const { return m_Desc.m_Mode; }
    /// The description's last word: the id the device finds the buffer's compute record by, 0 none.
    uint32_t GetComputeBufferID() const { return m_Desc.m_Flags; }
    /// The GL name of the data buffer, 0 without one.
    uint32_t GetGLName() const;

    DataBufferGLES* m_Buffer = nullptr;
    DataBufferGLES* m_CounterBuffer = nullptr;
    uint32_t m_UsageKind = 0;
    /// Made with compute access on a device with compute support; null otherwise.
    ComputeBufferGLES* m_ComputeRecord = nullptr;
    dynamic_array<uint8_t> m_ShadowCopy;
    /// The last BeginBufferWrite mapped the GL buffer.
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
    /// Bytes the last BeginBufferWrite handed out.
    size_t m_WriteSize = 0;
    /// A BeginBufferWrite has handed out a pointer that its EndBufferWrite has not taken back.
    bool m_WriteOpen = false;
};

/// The usage kind of a buffer description (index, vertex or compute row by update mode).
uint32_t ChooseBufferUsageKindGLES(uint32_t target, uint32_t mode, bool computeSupported);
