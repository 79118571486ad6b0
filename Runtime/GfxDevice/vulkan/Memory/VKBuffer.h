#pragma once
// The Vulkan form of the device's buffer objects (vertex, index and compute buffers). A VKBuffer
// holds its current version (a VKBufferResource), a 4-byte counter for the counter kinds and, for
// mode-1 buffers, retired versions that are recycled once the GPU no longer reads them: an update
// switches to a fresh version instead of waiting. Every change of use records the smallest
// barrier (TransitionBufferAccess). Used by the thread that records for the buffer.
//
// Ranges come from scripts (compute buffers): an offset past the size is refused, offset +
// length is clamped to the size, and a read-back that cannot be made leaves the destination
// untouched.
#include <cstdint>
#include <deque>
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;

/// Target bits of a Vulkan buffer description.
enum VKBufferTarget : uint32_t
{
    kVKBufferTargetVertex = 0x1,
    kVKBufferTargetIndex = 0x2,
    kVKBufferTargetComputeKinds = 0x7C,
    kVKBufferTargetCounterKinds = 0x30,
    kVKBufferTargetIndirect = 0x40,
};

/// Updates a buffer's access state and records a barrier only for write-after-write,
/// read-after-write and write-after-read; consecutive reads merge.
void TransitionBufferAccess(VKCommandBuffer& commandBuffer, uint32_t& stageState, uint32_t& accessState, VkBuffer buffer,
    uint32_t newStages, uint32_t newAccess);

class VKBuffer final : public GfxBuffer
{
public:
    /// m_Target carries the target bits above; m_Mode 0 static, 1 and 2 dynamic.
    VKBuffer(VKBufferAllocator& allocator, const GfxBufferDesc& desc, const void* initialData, VKCommandBuffer* commandBuffer);
    ~VKBuffer();
    VKBuffer(const VKBuffer&) = delete;
    VKBuffer& operator=(const VKBuffer&) = delete;

    /// Length 0 means the whole size. False when no version exists or the offset passes the size.
    bool SetData(const void* source, VKCommandBuffer* commandBuffer, uint64_t length, uint64_t offset);
    /// False, with the destination untouched, when the range starts past the size or the data
    /// cannot be read back; a range running past the end is read up to the end.
    bool GetData(void* destination, uint64_t length, uint64_t offset, VKCommandBuffer* commandBuffer);
    /// Null when no version can be acquired or the offset passes the size.
    void* BeginWrite(uint64_t offset);
    void EndWrite();
    VkBuffer GetBufferForUse(VKCommandBuffer& commandBuffer);
    VkBuffer GetVkBuffer() const;
    VKBufferResource* TransitionBuffer(VKCommandBuffer& commandBuffer, uint32_t stages, uint32_t access);
    /// Records the coming write of the current version in the tracked access (nothing without a
    /// command buffer).
    void TransitionForWrite(VKCommandBuffer* commandBuffer);
    VKBufferResource* TransitionCounter(VKCommandBuffer& commandBuffer, uint32_t stages, uint32_t access);
    /// Kind 1 float, 2 signed, 3 unsigned; 0 or a buffer without views gives null.
    VkBufferView GetTexelView(uint32_t kind) const;
    void SetCounterValue(uint32_t value, VKCommandBuffer& commandBuffer);
    void CopyCounter(VKBuffer& destination, uint64_t destinationOffset, VKCommandBuffer& commandBuffer);
    void SetName(const char*) {}

    VKBufferResource* GetCurrentVersion() const { return m_Current; }
    VKBufferResource* GetCounterVersion() const { return m_Counter; }
    size_t GetRetiredCount() const { return m_Retired.size(); }

private:
    bool IsComputeKind() const { return (m_Desc.m_Target & kVKBufferTargetComputeKinds) != 0; }
    bool AcquireVersion();
    void ReleaseCurrentVersion();
    bool IsInUse(const VKBufferResource* resource) const;
    bool UpdateResource(VKBufferResource& resource, const void* source, uint64_t length, uint64_t offset, VKCommandBuffer* commandBuffer);

    VKBufferResource* m_Current = nullptr;
    VKBufferResource* m_Counter = nullptr;
    VKBufferAllocator& m_Allocator;
    uint32_t m_Stages = 0;
    uint32_t m_Access = 0;
    uint32_t m_CounterStages = 0;
    uint32_t m_CounterAccess = 0;
    bool m_RecycleRetired;
    std::deque<VKBufferResource*> m_Retired;
};
