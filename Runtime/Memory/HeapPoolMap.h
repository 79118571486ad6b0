#pragma once
// Finds the heap pool holding an address without a lock, so that a heap's thread caches can take
// a freed block back without the heap's mutex. Any thread.
//
// The address space is cut into 64 KiB granules. A granule that lies wholly inside a registered
// pool names that pool; a granule a pool covers only in part names nothing, so a block there is
// not found here and its heap searches its own lists under its lock instead. Since pools never
// overlap, a granule named by a pool holds no memory but that pool's, and the entry a live block
// reads cannot change before the block and then its pool are freed.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace HeapPoolMap
{
/// Granule size: pool memory aligned to it is covered from its first byte.
constexpr size_t kGranuleSize = size_t(64) * 1024;

// Two levels over 48-bit addresses: the top 16 bits of a granule's index pick a leaf table, the
// low 16 bits its entry. In the header so that a free can look its block up inline.
namespace Detail
{
constexpr int kGranuleShift = 16;
constexpr int kLeafBits = 16;
constexpr size_t kLeafEntries = size_t(1) << kLeafBits;
constexpr size_t kRootEntries = size_t(1) << (48 - kGranuleShift - kLeafBits);
static_assert((size_t(1) << kGranuleShift) == kGranuleSize);

struct Leaf
{
    std::atomic<const void*> m_Pools[kLeafEntries];
};

extern std::atomic<Leaf*> g_Root[kRootEntries];
} // namespace Detail

/// Names `pool` in every granule wholly inside [memory, memory + bytes). Best effort: a granule
/// whose table cannot be allocated stays unnamed.
void Register(const void* memory, size_t bytes, const void* pool);
/// Clears what Register named; before the memory is released.
void Unregister(const void* memory, size_t bytes);
/// The pool registered for the granule holding `pointer`, or null.
inline const void* Find(const void* pointer)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address >= (uintptr_t(1) << 48))
        return nullptr;
    const uintptr_t granule = address >> Detail::kGranuleShift;
    const Detail::Leaf* leaf = Detail::g_Root[granule >> Detail::kLeafBits].load(std::memory_order_acquire);
    if (leaf == nullptr)
        return nullptr;
    return leaf->m_Pools[granule & (Detail::kLeafEntries - 1)].load(std::memory_order_acquire);
}
} // namespace HeapPoolMap
