#pragma once
// Finds the heap pool holding an address without a lock, so that a heap's thread caches can take
// a freed block back without the heap's mutex. Any thread.
//
// The address space is cut into 64 KiB granules. A granule that lies wholly inside a registered
// pool names that pool; a granule a pool covers only in part names nothing, so a block there is
// not found here and its heap searches its own lists under its lock instead. Since pools never
// overlap, a granule named by a pool holds no memory but that pool's, and the entry a live block
// reads cannot change before the block and then its pool are freed.
#include <cstddef>

namespace HeapPoolMap
{
/// Granule size: pool memory aligned to it is covered from its first byte.
constexpr size_t kGranuleSize = size_t(64) * 1024;

/// Names `pool` in every granule wholly inside [memory, memory + bytes). Best effort: a granule
/// whose table cannot be allocated stays unnamed.
void Register(const void* memory, size_t bytes, const void* pool);
/// Clears what Register named; before the memory is released.
void Unregister(const void* memory, size_t bytes);
/// The pool registered for the granule holding `pointer`, or null.
const void* Find(const void* pointer);
} // namespace HeapPoolMap
