#pragma once
// Two-level segregated fit heap: one pool per heap, O(1) allocation and free with bounded
// fragmentation. The control structure sits at the start of the pool memory it manages, so a
// heap is created in place and needs no memory of its own.
//
// Usage: Control* heap = tlsf::CreateWithPool(memory, bytes); AllocateAligned / ReallocateAligned
// / Free inside it; the memory is the caller's to release once the heap is no longer used.
// A heap is not thread-safe: callers serialise every operation on one heap.
#include <cstddef>

namespace tlsf
{
struct Control;

/// Bytes taken by the control structure at the start of each pool.
constexpr size_t kControlSize = 6552;
/// Smallest usable block; smaller requests are served with it.
constexpr size_t kMinimumBlockSize = 24;
/// Smallest pool accepted by CreateWithPool.
constexpr size_t kMinimumPoolSize = kControlSize + kMinimumBlockSize;
/// Requests must stay below this size.
constexpr size_t kMaximumBlockSize = size_t(1) << 32;

/// Called once per block by WalkPool, in address order.
using PoolWalker = void (*)(void* pointer, size_t size, bool used, void* userData);

/// Builds a heap over `bytes` of 8-aligned memory; null (and a line on stdout) when too small.
[[nodiscard]] Control* CreateWithPool(void* memory, size_t bytes);
/// A block of at least `size` bytes aligned to `alignment` (a power of two), or null.
[[nodiscard]] void* AllocateAligned(Control* control, size_t alignment, size_t size);
/// Resizes in place when possible, else moves; null pointer allocates, size 0 frees. On failure
/// null is returned and the old block stays valid.
[[nodiscard]] void* ReallocateAligned(Control* control, void* pointer, size_t alignment, size_t size);
/// Returns a block to the heap; null is ignored.
void Free(Control* control, void* pointer);
/// Usable size of a block handed out by this heap: its size word, just before it, without the
/// three flag bits. Read atomically, as the heap writes it, so any thread may ask for a block it
/// holds while the heap's owner works on the block's neighbours.
inline size_t GetBlockSize(const void* pointer)
{
    if (pointer == nullptr)
        return 0;
    const size_t* sizeWord = static_cast<const size_t*>(pointer) - 1;
    return __atomic_load_n(sizeWord, __ATOMIC_RELAXED) & ~size_t(7);
}
/// Visits every block of the pool.
void WalkPool(const Control* control, PoolWalker walker, void* userData);
/// Verifies free lists, bitmaps and the physical block chain; the number of faults found.
int CheckHeap(const Control* control);
} // namespace tlsf
