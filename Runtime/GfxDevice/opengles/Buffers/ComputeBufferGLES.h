#pragma once
// What the GL device keeps for one compute buffer id: the buffer that owns it and the GPU-write
// bookkeeping of its memory barriers and counter. A GfxBuffer made with compute access owns one
// and the device finds it by id (indirect draw arguments, compute bindings). Device thread only.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

struct BufferGLES;

struct ComputeBufferGLES
{
    BufferGLES* m_Owner = nullptr;
    /// Command serial of the last GPU write.
    uint64_t m_LastWrite = 0;
    /// Atomic-counter binding point and byte offset of the last binding with a counter.
    int32_t m_CounterBinding = 0;
    int32_t m_CounterOffset = 0;
    /// Entry of the device's counter bindings that holds this buffer's counter; -1 none.
    int32_t m_CounterSlot = -1;
    /// Random-write target slot that holds this buffer; -1 none.
    int32_t m_RandomWriteSlot = -1;
    /// Serial at which the counter was last placed in or written through the counter buffer.
    uint64_t m_CounterWrite = 0;
    /// Buffer texture made over the buffer; 0 none.
    TextureID m_BufferView = 0;
    /// The GL buffer the view was last made over; 0 none.
    uint32_t m_BufferViewSource = 0;

    /// Records live under the label "GfxDevice" with alignment 16.
    static void* operator new(size_t size);
    static void operator delete(void* block);
};
