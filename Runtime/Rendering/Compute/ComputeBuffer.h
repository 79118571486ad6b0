#pragma once
// The engine side of a script's compute buffer: `count` elements of `stride` bytes in one device
// buffer that kernels read and write, that indirect draws and dispatches take their arguments
// from, and whose hidden counter (types 0x2 and 0x4) can be set and copied. Not an engine object:
// the script layer allocates it with new, keeps the pointer and deletes it after DestroyBuffer.
// Everything that binds it elsewhere uses the ComputeBufferID of its device buffer, 0 when it has
// none (a device without compute support). Every live buffer sits in one process-wide registry
// so that the device buffers can be released and re-created together. Main thread only.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/StringFwd.h"

struct GfxBuffer;

/// Type bits set by scripts.
constexpr uint32_t kComputeBufferTypeAppend = 0x2;
constexpr uint32_t kComputeBufferTypeCounter = 0x4;

class ComputeBuffer
{
public:
    ComputeBuffer() = default;
    /// Releases what DestroyBuffer would have released.
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    /// Stores the layout, registers the buffer and, when the device runs compute shaders, creates
    /// its device buffer. A count or stride of 0 or less, a stride that is not a multiple of 4 or a
    /// byte size past what a device buffer holds is refused with an error: false, nothing
    /// registered or created.
    bool InitBuffer(int64_t count, int64_t stride, uint32_t type);
    /// A device buffer of count × stride bytes under a new id of the executing device.
    void CreateDeviceBuffer();
    /// Releases the device buffer and leaves the registry; a second call does nothing.
    void DestroyBuffer();

    /// Whole elements only: an offset off the element grid or past the end sends nothing, a count
    /// is clipped to the end and rounded down to whole elements.
    void SetData(const void* source, uint64_t byteCount, uint64_t offset);
    /// The read-back twin of SetData, under the same rules.
    void InternalGetData(void* destination, uint64_t byteCount, uint64_t offset);
    /// Reaches the device only for the counter-carrying types 0x2 and 0x4.
    void SetCounterValue(uint32_t value);
    /// Copies the source's hidden counter into the destination at `dstOffsetBytes`; warns (and
    /// still copies) when the offset is not a multiple of 4.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t dstOffsetBytes);

    /// The device buffer's id; 0 without one.
    ComputeBufferID GetBufferID() const;
    GfxBuffer* GetDeviceBuffer() const { return m_DeviceBuffer; }
    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    bool IsRegistered() const;

private:
    friend void ReleaseAllComputeBuffers();
    friend void RecreateAllComputeBuffers();
    friend ComputeBuffer* FindComputeBufferByID(ComputeBufferID id);

    uint64_t m_Count = 0;
    uint64_t m_Stride = 0;
    uint32_t m_Type = 0;
    GfxBuffer* m_DeviceBuffer = nullptr;
    ComputeBuffer* m_RegistryNext = nullptr;
    ComputeBuffer* m_RegistryPrevious = nullptr;
};

/// The refusal text for a layout, or empty when the layout is usable: what InitBuffer reports,
/// asked before a buffer is made. The byte size is computed in 64 bits and must fit the 32-bit
/// size of a device buffer.
core::string ComputeBufferLayoutError(int64_t count, int64_t stride);
/// The device buffer's target flags for the script's type bits.
uint32_t ComputeBufferTargetFlags(uint32_t type);
/// Deletes every registered buffer's device buffer; the buffers stay registered.
void ReleaseAllComputeBuffers();
/// Gives every registered buffer a new device buffer (a new id each) when compute is supported.
void RecreateAllComputeBuffers();
/// The registered buffer whose device buffer has `id`; null for 0 or none.
ComputeBuffer* FindComputeBufferByID(ComputeBufferID id);
