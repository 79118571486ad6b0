#pragma once
// Small integer indices for slot tables, and versioned 32-bit handles (version in bits 24-31,
// index in bits 0-23) that stop being valid once their index is released and handed out again.
// Index 0 is never handed out, so 0 can mean "no entry". Released indices are reused
// last-released-first; the slot array only grows. No lock: the owner serialises every call.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class IndexFreeList
{
public:
    /// Bits 0-23 of a slot word or handle.
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;

    /// An empty list whose slot array lives under `label`.
    explicit IndexFreeList(MemLabelIdentifier label);
    ~IndexFreeList();

    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    /// A free index with its slot's new version: (version << 24) | index; 0 when no memory.
    uint32_t AllocateHandle();
    /// A free index (1 or more); 0 when no memory.
    uint32_t Allocate() { return AllocateHandle() & kIndexMask; }
    /// Releases the index of an allocated handle.
    void FreeHandle(uint32_t handle) { Free(handle & kIndexMask); }
    /// Releases an allocated index; returns its slot's new word (0 after a refused release).
    uint32_t Free(uint32_t index);
    /// True while the handle's index is allocated with the handle's version.
    bool IsValid(uint32_t handle) const;
    /// Releases every allocated index; the highest one is handed out first afterwards.
    void FreeAll();

    /// The number of slots, slot 0 included.
    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }

private:
    void Release(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_Head;
};
