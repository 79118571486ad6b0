#include "Runtime/Memory/Allocation.h"

#include <cstring>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/SplitThreadAllocator.h"

namespace
{
// Constant-initialised, so it is usable before main and on threads that never set it up.
constinit thread_local uint64_t t_AllocationCalls = 0;
constinit SeamSlot<AllocationCountHook> s_AllocationCountHook;

inline void NoteAllocationCall(size_t size, MemLabelIdentifier label)
{
    ++t_AllocationCalls;
    if (AllocationCountHook hook = s_AllocationCountHook.Get())
        hook(size, label);
}
} // namespace

void SetAllocationCountHook(AllocationCountHook hook)
{
    s_AllocationCountHook.Set(hook);
}

uint64_t GetThreadAllocationCount()
{
    return t_AllocationCalls;
}

int64_t GetMemoryLabelLiveBytes(MemLabelIdentifier label)
{
    return GetMemoryManager().GetLiveBytes(label);
}

namespace
{
void* CountAllocated(MemoryManager& manager, void* block, MemLabelIdentifier label)
{
    if (block != nullptr && MemoryManager::CountsLiveBytes(label))
        manager.CountLiveBytes(label, static_cast<int64_t>(manager.GetBlockSize(block, label)));
    return block;
}

void* AllocateUncounted(MemoryManager& manager, size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options, const char* file, int32_t line)
{
    // Small and medium blocks of the common labels come from the calling thread's bucket list or
    // heap cache without the manager's dispatch; everything else, and an empty list, goes the
    // full way.
    if (manager.IsBucketRequest(size, alignment, label))
    {
        BucketAllocator* bucket = manager.GetBucketAllocator();
        if (void* block = bucket->AllocateFromThreadCache(size))
            return block;
        // The bucket's refill (blocks handed back, a new page); once its region is used up, the
        // heap caches serve small requests as they serve medium ones.
        if (void* block = bucket->Allocate(size, alignment))
            return block;
        if (void* block = manager.GetSplitAllocator(label)->AllocateFromThreadCache(size))
            return block;
    }
    else if (manager.IsBucketFirst(label) && alignment <= 16 && size - 1 < DynamicHeapAllocator::kCachedLargest)
    {
        if (void* block = manager.GetSplitAllocator(label)->AllocateFromThreadCache(size))
            return block;
    }
    return manager.Allocate(size, alignment, label, options, file, line);
}
} // namespace

void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options,
    const char* file, int32_t line)
{
    NoteAllocationCall(size, label);
    MemoryManager& manager = GetMemoryManager();
    return CountAllocated(manager, AllocateUncounted(manager, size, alignment, label, options, file, line), label);
}

void* AllocateMemoryForLabel(size_t size, size_t alignment, MemLabelIdentifier label, const char* file, int32_t line)
{
    NoteAllocationCall(size, label);
    MemoryManager& manager = GetMemoryManager();
    return CountAllocated(manager, manager.Allocate(size, alignment, label, kAllocateOptionNone, file, line), label);
}

void* AllocateMemoryForLabelVR(size_t size, size_t alignment, MemLabelIdentifier label, const char* file, int32_t line)
{
    NoteAllocationCall(size, label);
    MemoryManager& manager = GetMemoryManager();
    return CountAllocated(manager, manager.Allocate(size, alignment, label, kAllocateOptionNone, file, line), label);
}

void* AllocateZeroedMemory(size_t count, size_t size, size_t alignment, MemLabelIdentifier label,
    AllocateOptions options, const char* file, int32_t line)
{
    NoteAllocationCall(count * size, label);
    // A product that wraps would hand out a block smaller than the caller believes.
    MemoryManager& manager = GetMemoryManager();
    if (size != 0 && count > SIZE_MAX / size)
        return CountAllocated(manager, manager.Allocate(SIZE_MAX, alignment, label, options, file, line), label);
    const size_t total = count * size;
    void* block = CountAllocated(manager, manager.Allocate(total, alignment, label, options, file, line), label);
    if (block != nullptr)
        memset(block, 0, total);
    return block;
}

void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options,
    const char* file, int32_t line)
{
    NoteAllocationCall(size, label);
    MemoryManager& manager = GetMemoryManager();
    // The old block's bytes leave the count only once it is gone: a failed move keeps it.
    const size_t oldSize = MemoryManager::CountsLiveBytes(label) ? manager.GetBlockSize(pointer, label) : 0;
    void* block = manager.Reallocate(pointer, size, alignment, label, options, file, line);
    if (block != nullptr || size == 0)
    {
        manager.CountLiveBytes(label, -static_cast<int64_t>(oldSize));
        CountAllocated(manager, block, label);
    }
    return block;
}

void FreeMemory(void* pointer, MemLabelIdentifier label)
{
    if (pointer == nullptr)
        return;
    MemoryManager& manager = GetMemoryManager();
    if (MemoryManager::CountsLiveBytes(label))
        manager.CountLiveBytes(label, -static_cast<int64_t>(manager.GetBlockSize(pointer, label)));
    if (manager.IsBucketFirst(label) &&
        (manager.GetBucketAllocator()->TryDeallocate(pointer) || DynamicHeapAllocator::FreeToThreadCache(pointer)))
        return;
    manager.Deallocate(pointer, label);
}
