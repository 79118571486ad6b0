#pragma once
// The allocation interface every part of the program uses. Each request names a memory label
// (MemoryLabels.h); the memory manager routes it to the allocator serving that label. All
// functions may be called from any thread, before main included.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

/// Options of a request (a bit set).
enum AllocateOptions : int32_t
{
    kAllocateOptionNone = 0,
    /// The request may fail: null comes back without the out-of-memory report, and an oversized
    /// request is reported as a warning instead of an error.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

/// The alignment every block has at least.
constexpr size_t kDefaultMemoryAlignment = 16;

/// At least `size` bytes aligned to max(alignment, 16), or null after a report (see options).
[[nodiscard]] void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options = kAllocateOptionNone, const char* file = "", int32_t line = 0);
/// AllocateMemory with options 0.
[[nodiscard]] void* AllocateMemoryForLabel(size_t size, size_t alignment, MemLabelIdentifier label,
    const char* file = "", int32_t line = 0);
/// The same entry point for the VR code.
[[nodiscard]] void* AllocateMemoryForLabelVR(size_t size, size_t alignment, MemLabelIdentifier label,
    const char* file = "", int32_t line = 0);
/// count × size bytes filled with zero.
[[nodiscard]] void* AllocateZeroedMemory(size_t count, size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options = kAllocateOptionNone, const char* file = "", int32_t line = 0);
/// Null allocates, size 0 frees and returns null; on failure the old block stays valid.
[[nodiscard]] void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options = kAllocateOptionNone, const char* file = "", int32_t line = 0);
/// Allocation calls (allocate, zeroed, reallocate, and plain operator new, which comes through
/// AllocateMemory) the calling thread has made since it started; frees are not counted. Compare
/// two readings to see whether a stretch of code allocated.
uint64_t GetThreadAllocationCount();
/// Hears every allocation call that GetThreadAllocationCount counts, on the thread that makes it:
/// (requested size, label). It must not allocate. Null: none.
using AllocationCountHook = void (*)(size_t size, MemLabelIdentifier label);
/// Installs the hook for every thread (a profiling or test tool counting a whole frame's calls).
void SetAllocationCountHook(AllocationCountHook hook);
/// Bytes of the blocks allocated under a label through these functions and not yet freed (their
/// usable sizes); custom labels share one count. A suite that frees what it made leaves its labels
/// where it found them. The general-purpose labels (Default, NewDelete, STL, String, DynamicArray,
/// the temporary labels but TempJobAlloc) are not counted and read 0. Any thread.
int64_t GetMemoryLabelLiveBytes(MemLabelIdentifier label);
/// Frees a block under the label it was allocated with; null is ignored.
void FreeMemory(void* pointer, MemLabelIdentifier label);
