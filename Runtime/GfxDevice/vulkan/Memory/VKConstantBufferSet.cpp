#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"

#include <cstring>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

VKConstantBufferSet::VKConstantBufferSet(VKScratchBufferAllocator& scratch, uint32_t alignment)
    : m_Scratch(scratch), m_Alignment(alignment == 0 ? 1 : alignment), m_Entries(kMemGfxDevice)
{
    m_AlignmentMask = (m_Alignment & (m_Alignment - 1)) == 0 ? m_Alignment - 1 : 0;
}

// Devices give powers of two, rounded with a mask: a division per rounding cost a visible share of
// the per-draw rewrite of the world matrix. Any other alignment still rounds exactly.
uint64_t VKConstantBufferSet::Align(uint64_t value) const
{
    if (m_AlignmentMask != 0 || m_Alignment == 1)
        return (value + m_AlignmentMask) & ~uint64_t(m_AlignmentMask);
    return (value + m_Alignment - 1) / m_Alignment * m_Alignment;
}

VKScratchAllocation VKConstantBufferSet::TakePiece(uint64_t fenceValue, uint64_t size)
{
    if (Align(size) > kSliceSize / 4)
        return m_Scratch.AllocateWithCommandBuffer(size, nullptr, fenceValue);
    // Read before a new slice is taken: a chunk change by that very allocation, or by another
    // thread while it runs, then ends the slice at the next piece instead of going unseen.
    const uint64_t changes = m_Scratch.GetChunkChanges();
    uint64_t start = Align(uint64_t(m_Slice.offset) + m_SliceUsed);
    if (m_Slice.data == nullptr || m_SliceFence != fenceValue || m_SliceChunkChanges != changes ||
        start + size > uint64_t(m_Slice.offset) + m_Slice.size)
    {
        m_Slice = m_Scratch.AllocateWithCommandBuffer(kSliceSize, nullptr, fenceValue);
        m_SliceUsed = 0;
        m_SliceFence = fenceValue;
        m_SliceChunkChanges = changes;
        if (m_Slice.data == nullptr)
            return m_Scratch.AllocateWithCommandBuffer(size, nullptr, fenceValue);
        start = Align(uint64_t(m_Slice.offset));
    }
    start -= uint64_t(m_Slice.offset);
    VKScratchAllocation piece;
    piece.data = static_cast<uint8_t*>(m_Slice.data) + start;
    piece.buffer = m_Slice.buffer;
    piece.offset = m_Slice.offset + int64_t(start);
    piece.size = size;
    piece.upload = m_Slice.upload;
    m_SliceUsed = start + size;
    return piece;
}

bool VKConstantBufferSet::Setup(uint64_t fenceValue, const VKConstantBufferDesc* buffers, uint32_t count, uint32_t totalSize)
{
    m_Entries.clear();
    uint64_t needed = 0;
    for (uint32_t i = 0; i < count; ++i)
        needed = Align(needed) + buffers[i].size;
    if (needed == 0)
        return true;
    const uint64_t size = totalSize > needed ? totalSize : needed;
    const VKScratchAllocation piece = TakePiece(fenceValue, size);
    if (piece.data == nullptr)
        return false;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        offset = Align(offset);
        VKConstantBufferEntry entry;
        entry.bindingWord = buffers[i].bindingWord;
        entry.data = static_cast<uint8_t*>(piece.data) + offset;
        entry.buffer = piece.buffer;
        entry.offset = uint64_t(piece.offset) + offset;
        entry.size = buffers[i].size;
        entry.dirty = true;
        entry.upload = piece.upload;
        m_Entries.push_back(entry);
        offset += buffers[i].size;
    }
    return true;
}

bool VKConstantBufferSet::SetData(uint64_t fenceValue, uint32_t index, const void* source, uint32_t length, uint32_t offset, bool force)
{
    if (index >= m_Entries.size())
        return false;
    VKConstantBufferEntry& entry = m_Entries[index];
    if (uint64_t(offset) + length > entry.size || (length != 0 && source == nullptr))
        return false;
    // What changed: the whole entry after a move, else the bytes written. Taken from locals, not
    // read back from the entry: a load of a field stored just before waits on the store instead
    // of taking its value from the store buffer when the store was wider (a move stores the
    // entry's handles as one pair), the cost of every draw that moves its world matrix.
    VKScratchAllocation changed;
    if (!entry.dirty)
    {
        if (!force && std::memcmp(entry.data + offset, source, length) == 0)
            return true;
        // Earlier draws may still read the old bytes: move to fresh memory before writing.
        const VKScratchAllocation piece = TakePiece(fenceValue, entry.size);
        if (piece.data == nullptr)
            return false;
        uint8_t* data = static_cast<uint8_t*>(piece.data);
        std::memcpy(data, entry.data, entry.size);
        if (length != 0)
            std::memcpy(data + offset, source, length);
        entry.data = data;
        entry.buffer = piece.buffer;
        entry.offset = uint64_t(piece.offset);
        entry.dirty = true;
        entry.upload = piece.upload;
        changed.data = data;
        changed.buffer = piece.buffer;
        changed.offset = piece.offset;
        changed.size = entry.size;
        changed.upload = piece.upload;
    }
    else
    {
        if (length != 0)
            std::memcpy(entry.data + offset, source, length);
        changed.data = entry.data + offset;
        changed.buffer = entry.buffer;
        changed.offset = int64_t(entry.offset + offset);
        changed.size = length;
        changed.upload = entry.upload;
    }
    // On memory that is not coherent the chunk's bulk flush covers only what was allocated by its
    // time; bytes written into a piece after that reach the GPU through this flush.
    m_Scratch.FlushAllocation(changed);
    return true;
}

void VKConstantBufferSet::Commit(VKDescriptorState& state)
{
    for (VKConstantBufferEntry& entry : m_Entries)
    {
        state.BindUniformBuffer(entry.bindingWord, entry.buffer, entry.offset, entry.size, entry.data);
        entry.dirty = false;
    }
}
