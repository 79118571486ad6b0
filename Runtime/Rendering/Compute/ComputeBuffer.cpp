// Compute buffers: layout checks, the device buffer under an id of the executing device, writes
// and reads on the element grid, the hidden counter, and the registry of live buffers.
#include "Runtime/Rendering/Compute/ComputeBuffer.h"

#include <limits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Containers/IntrusiveList.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Turns a count, stride and type into a device buffer known by an id, and moves whole elements in
// and out of it. InitBuffer checks the layout, links the object into the registry and then creates
// the device buffer, so a registered object may have none. Transfers and counter calls go through
// GetBufferID and quietly stop at 0. ReleaseAllComputeBuffers and RecreateAllComputeBuffers walk
// the same registry to drop and rebuild the device side, while count, stride and type stay in the
// objects.
constexpr uint32_t kComputeBufferShaderCapsBit = 0x4000;

/// Front of the registry: the most recently initialised live buffer. Empty at start; nothing is
/// left linked at exit because every buffer unlinks itself.
ComputeBuffer* g_ComputeBufferRegistry = nullptr;

bool ComputeBufferComputeSupported()
{
    return (GetGpuCapabilities().shaderCaps & kComputeBufferShaderCapsBit) != 0;
}

bool ComputeBufferCarriesCounter(uint32_t type)
{
    return (type & (kComputeBufferTypeAppend | kComputeBufferTypeCounter)) != 0;
}

} // namespace

core::string ComputeBufferLayoutError(int64_t count, int64_t stride)
{
    // Both signs are settled first, so the later casts to unsigned keep their value and the
    // division never meets a zero stride.
    if (count <= 0)
        return FormatString("ComputeBuffer: count (%lld) must be greater than 0", static_cast<long long>(count));
    if (stride <= 0)
        return FormatString("ComputeBuffer: stride (%lld) must be greater than 0", static_cast<long long>(stride));
    if (stride % 4 != 0)
        return FormatString("ComputeBuffer: stride (%lld) must be a multiple of 4", static_cast<long long>(stride));
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    // Dividing the limit avoids a product that could wrap in 64 bits. With stride 16 the quotient
    // is 268435455, so a count of 268435456, exactly 2^32 bytes, is refused.
    if (uint64_t(count) > kLargest / uint64_t(stride))
        return FormatString("ComputeBuffer: count (%lld) x stride (%lld) is larger than a buffer can hold (%llu bytes)",
            static_cast<long long>(count), static_cast<long long>(stride), static_cast<unsigned long long>(kLargest));
    return core::string();
}

ComputeBuffer::~ComputeBuffer()
{
    // Unlinks as well as releasing, since a deleted object left in the registry would be a
    // dangling pointer for the next walk.
    DestroyBuffer();
}

uint32_t ComputeBufferTargetFlags(uint32_t type)
{
    uint32_t flags = 0;
    if ((type & 0x1) != 0)
        flags |= 0x8;
    if ((type & 0x2) != 0)
        flags |= 0x10;
    if ((type & 0x4) != 0)
        flags |= 0x20;
    if ((type & 0x100) != 0)
        flags |= 0x40;
    // 0x4 is added whenever neither 0x8 nor 0x40 was chosen: type 0 gives 0x4 and type 0x2 gives
    // 0x14, while type 0x1 gives 0x8 alone.
    if ((flags & (0x8 | 0x40)) == 0)
        flags |= 0x4;
    return flags;
}

bool ComputeBuffer::InitBuffer(int64_t count, int64_t stride, uint32_t type)
{
    const core::string error = ComputeBufferLayoutError(count, stride);
    // The refusal comes before anything is touched, so a failed second InitBuffer leaves the
    // earlier buffer, layout and registration in place.
    if (!error.empty())
    {
        ReportError(error.c_str());
        return false;
    }
    // Linking an object that is already in the list would corrupt it, and its old device buffer
    // would be lost, so both go first.
    if (IsRegistered())
        DestroyBuffer();
    m_Count = uint64_t(count);
    m_Stride = uint64_t(stride);
    m_Type = type;
    PushFrontIntrusive<ComputeBuffer, &ComputeBuffer::m_RegistryPrevious, &ComputeBuffer::m_RegistryNext>(
        g_ComputeBufferRegistry, *this);
    if (ComputeBufferComputeSupported())
        CreateDeviceBuffer();
    else
        m_DeviceBuffer = nullptr;
    // True means the layout was accepted and the object registered; the device buffer may still be
    // null, and RecreateAllComputeBuffers can supply it later.
    return true;
}

// Overwrites m_DeviceBuffer without deleting it, so callers must have cleared it beforehand, as
// InitBuffer and RecreateAllComputeBuffers do.
void ComputeBuffer::CreateDeviceBuffer()
{
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice* device = GetGfxDevice();
    if (executing == nullptr || device == nullptr)
        return;
    GfxBufferDesc desc;
    // The narrowing loses nothing, because ComputeBufferLayoutError already held the product to 32
    // bits.
    desc.m_Size = uint32_t(m_Count * m_Stride);
    desc.m_Target = ComputeBufferTargetFlags(m_Type);
    desc.m_Mode = 0;
    desc.m_Usage = 0;
    desc.m_Stride = uint32_t(m_Stride);
    // Taken from the executing device so the id is known at once on a recording client too.
    desc.m_Flags = executing->CreateComputeBufferID();
    m_DeviceBuffer = device->CreateBuffer(desc, nullptr, 0);
    // A refused buffer gives its id back: nothing will ever name it.
    if (m_DeviceBuffer == nullptr)
        executing->FreeComputeBufferID(desc.m_Flags);
}

void ComputeBuffer::DestroyBuffer()
{
    if (m_DeviceBuffer != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteBuffer(m_DeviceBuffer);
        m_DeviceBuffer = nullptr;
    }
    UnlinkIntrusive<ComputeBuffer, &ComputeBuffer::m_RegistryPrevious, &ComputeBuffer::m_RegistryNext>(
        g_ComputeBufferRegistry, *this);
}

bool ComputeBuffer::IsRegistered() const
{
    // The front entry has no previous link, so it is recognised by comparing it with the registry
    // head.
    return m_RegistryPrevious != nullptr || g_ComputeBufferRegistry == this;
}

ComputeBufferID ComputeBuffer::GetBufferID() const
{
    // The id is read back from the descriptor field that CreateDeviceBuffer filled, so it lasts
    // only as long as the device buffer.
    return m_DeviceBuffer != nullptr ? m_DeviceBuffer->m_Desc.m_Flags : 0;
}

namespace
{
/// The bytes of a transfer of `byteCount` at `offset` that land on whole elements inside the
/// buffer; 0 when nothing may move.
uint64_t ComputeBufferTransferBytes(uint64_t count, uint64_t stride, uint64_t byteCount, uint64_t offset)
{
    const uint64_t total = stride * count;
    // Stride is tested first, which keeps the modulo from dividing by zero on a buffer that was
    // never initialised.
    if (stride == 0 || offset >= total || offset % stride != 0)
        return 0;
    const uint64_t room = total - offset;
    const uint64_t bytes = byteCount < room ? byteCount : room;
    // With 10 elements of 16 bytes and offset 128, a request for 100 bytes is clipped to the 32
    // left, and one for 20 is rounded down to 16.
    return bytes - bytes % stride;
}
} // namespace

void ComputeBuffer::SetData(const void* source, uint64_t byteCount, uint64_t offset)
{
    const ComputeBufferID id = GetBufferID();
    if (byteCount == 0 || source == nullptr || id == 0)
        return;
    const uint64_t bytes = ComputeBufferTransferBytes(m_Count, m_Stride, byteCount, offset);
    if (bytes == 0)
        return;
    GetGfxDevice()->SetComputeBufferData(id, source, size_t(bytes), size_t(offset));
}

void ComputeBuffer::InternalGetData(void* destination, uint64_t byteCount, uint64_t offset)
{
    const ComputeBufferID id = GetBufferID();
    if (byteCount == 0 || destination == nullptr || id == 0)
        return;
    const uint64_t bytes = ComputeBufferTransferBytes(m_Count, m_Stride, byteCount, offset);
    if (bytes == 0)
        return;
    GetGfxDevice()->GetComputeBufferData(id, destination, size_t(bytes), size_t(offset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    const ComputeBufferID id = GetBufferID();
    if (id == 0 || !ComputeBufferCarriesCounter(m_Type))
        return;
    GetGfxDevice()->SetComputeBufferCounterValue(id, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t dstOffsetBytes)
{
    if (source == nullptr || destination == nullptr)
        return;
    const ComputeBufferID sourceID = source->GetBufferID();
    const ComputeBufferID destinationID = destination->GetBufferID();
    if (sourceID == 0 || destinationID == 0)
        return;
    // Tested ahead of the counter type, so a misaligned offset warns even when the source has no
    // counter and nothing is copied.
    if (dstOffsetBytes % 4 != 0)
        ReportWarning("dstOffsetBytes must be a multiple of 4");
    if (!ComputeBufferCarriesCounter(source->m_Type))
        return;
    GetGfxDevice()->CopyComputeBufferCount(sourceID, destinationID, dstOffsetBytes);
}

void ReleaseAllComputeBuffers()
{
    for (ComputeBuffer* buffer = g_ComputeBufferRegistry; buffer != nullptr; buffer = buffer->m_RegistryNext)
    {
        if (buffer->m_DeviceBuffer == nullptr)
            continue;
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteBuffer(buffer->m_DeviceBuffer);
        // Clearing the pointer makes GetBufferID answer 0, so transfers stop until the buffer is
        // re-created.
        buffer->m_DeviceBuffer = nullptr;
    }
}

void RecreateAllComputeBuffers()
{
    const bool supported = ComputeBufferComputeSupported();
    GfxDevice* device = GetGfxDevice();
    for (ComputeBuffer* buffer = g_ComputeBufferRegistry; buffer != nullptr; buffer = buffer->m_RegistryNext)
    {
        // A buffer that kept its device buffer would otherwise leak it.
        if (buffer->m_DeviceBuffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer->m_DeviceBuffer);
        buffer->m_DeviceBuffer = nullptr;
        if (supported)
            buffer->CreateDeviceBuffer();
    }
}

ComputeBuffer* FindComputeBufferByID(ComputeBufferID id)
{
    // Registered buffers without a device buffer report id 0, so without this test a search for 0
    // would return one of them.
    if (id == 0)
        return nullptr;
    for (ComputeBuffer* buffer = g_ComputeBufferRegistry; buffer != nullptr; buffer = buffer->m_RegistryNext)
    {
        if (buffer->GetBufferID() == id)
            return buffer;
    }
    return nullptr;
}
