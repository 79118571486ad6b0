#pragma once
// The constant buffers of the bound program (graphics or compute) in scratch memory: laid out one
// after another at the device's uniform-buffer alignment, rewritten copy-on-write so bytes that
// earlier draws or dispatches read stay as they were, and handed to the binding state as uniform
// buffers at commit. Used by the thread that records with the owning device.
//
// Small pieces come from a slice the set takes from the scratch memory and hands out piece by piece, so
// the per-draw rewrite of a constant buffer takes no atomic add on the memory shared with the
// other recorders. A slice serves one fence value only, and only while the scratch memory's
// current chunk has not changed: its pieces are then read by no later work than the chunk is
// retired with, and the chunk cannot be reused under them.
//
//     set.Setup(fence, buffers, totalSize);
//     set.SetData(fence, 0, &color, 16, 0, false);
//     set.Commit(state);            // before the draw's Flush
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKBufferResource;
class VKDescriptorState;

/// One constant buffer of the program as Setup takes it.
struct VKConstantBufferDesc
{
    uint32_t bindingWord = 0;
    uint32_t size = 0;
};

struct VKConstantBufferEntry
{
    uint32_t bindingWord = 0;
    uint8_t* data = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    /// Offset in `buffer`, which is also the offset in `upload`.
    uint64_t offset = 0;
    uint32_t size = 0;
    bool dirty = false;
    /// The mapped scratch buffer written, for flushing what a write changed.
    VKBufferResource* upload = nullptr;
};

class VKConstantBufferSet
{
public:
    VKConstantBufferSet(VKScratchBufferAllocator& scratch, uint32_t alignment);

    /// One scratch allocation of `totalSize` (at least the aligned sum) for all buffers; every
    /// entry starts dirty. False (and no entries) when the scratch memory cannot supply it.
    bool Setup(uint64_t fenceValue, const VKConstantBufferDesc* buffers, uint32_t count, uint32_t totalSize);
    /// Writes `length` bytes at `offset` of entry `index`. A clean entry whose bytes already equal
    /// the source is left alone unless `force`; otherwise a clean entry first moves to a fresh
    /// allocation with its old bytes (copy-on-write) and becomes dirty. Writes outside the entry
    /// are refused (false).
    bool SetData(uint64_t fenceValue, uint32_t index, const void* source, uint32_t length, uint32_t offset, bool force);
    /// Binds every entry as a uniform buffer and clears the dirty flags.
    void Commit(VKDescriptorState& state);

    uint32_t GetCount() const { return uint32_t(m_Entries.size()); }
    const VKConstantBufferEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    uint32_t GetAlignment() const { return m_Alignment; }

    /// The size of the slice small pieces are cut from; a piece over a quarter of it is taken
    /// from the scratch memory directly.
    static constexpr uint32_t kSliceSize = 16 * 1024;

private:
    /// `size` bytes at an offset of the device's alignment, from the slice when it is small.
    VKScratchAllocation TakePiece(uint64_t fenceValue, uint64_t size);
    /// `value` rounded up to the alignment.
    uint64_t Align(uint64_t value) const;

    VKScratchBufferAllocator& m_Scratch;
    uint32_t m_Alignment;
    /// The alignment less one when it is a power of two, else 0.
    uint32_t m_AlignmentMask = 0;
    VKScratchAllocation m_Slice;
    /// Bytes of the slice handed out; the fence value and chunk count the slice is valid for.
    uint64_t m_SliceUsed = 0;
    uint64_t m_SliceFence = 0;
    uint64_t m_SliceChunkChanges = 0;
    dynamic_array<VKConstantBufferEntry> m_Entries;
};
