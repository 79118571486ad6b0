#pragma once
// The one process-wide object behind the allocation interface (Allocation.h). It owns the
// allocators, routes each request by its memory label, keeps the per-thread temporary allocators,
// answers statistics and writes the out-of-memory report.
//
// It is built by the first allocation of the process, before main, and serves every label from
// the fallback heap until the main thread's start-up (InitializeMainThreadAllocators) builds the
// full allocator set and turns routing on. The manager and its allocators live in a static arena
// and never touch the heap for themselves.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

class BaseAllocator;
class BucketAllocator;
class DynamicHeapAllocator;
class SplitThreadAllocator;
class TLSAllocator;

/// True in builds where every block comes from malloc (the sanitizer builds), so that the
/// sanitizers see each block; labels and per-label statistics are kept.
#if defined(QUELT_MEMORY_PASSTHROUGH) && QUELT_MEMORY_PASSTHROUGH
constexpr bool kMemoryPassThrough = true;
#else
constexpr bool kMemoryPassThrough = false;
#endif

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;

    MemoryManager();

    /// The work behind AllocateMemory (Allocation.h). Any thread.
    [[nodiscard]] void* Allocate(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options,
        const char* file, int32_t line);
    /// The work behind ReallocateMemory. Any thread.
    [[nodiscard]] void* Reallocate(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label,
        AllocateOptions options, const char* file, int32_t line);
    /// The work behind FreeMemory. Any thread.
    void Deallocate(void* pointer, MemLabelIdentifier label);

    /// Main thread, once, at core start-up: builds the allocator set and the main thread's 1 MiB
    /// temporary allocator. Does nothing when already initialised.
    static void InitializeMainThreadAllocators();
    /// Every engine thread before its entry function, with its temporary block size.
    void ThreadInitialize(size_t tempAllocatorSize);
    /// Every engine thread after its entry function; on the main thread this tears the manager down.
    void ThreadCleanup();
    /// Main thread: once per frame with false, once at shut-down with true.
    void FrameMaintenance(bool cleanup);
    /// The calling thread's temporary allocator only.
    void TempAllocatorFrameMaintenance();
    /// Block size of the calling thread's temporary allocator; 0 without one.
    size_t GetTempAllocatorSize() const;
    /// False unless a temporary allocator exists and size ≥ 1 MiB.
    bool SetTempAllocatorRequestedSize(size_t size);

    /// Bytes handed out by every allocator, custom ones included. Any thread.
    size_t GetTotalAllocatedMemory();
    /// Bytes every allocator holds from the system. Any thread.
    size_t GetTotalReservedMemory();
    /// Reserved minus allocated. Any thread.
    size_t GetTotalUnusedReservedMemory();

    /// The allocator serving a label (the debug allocator in debug mode); null for a free custom slot. Any thread.
    BaseAllocator* GetAllocatorForLabel(MemLabelIdentifier label) const;
    /// The fallback heap, a custom allocator or the temporary allocator owning the block, or null. Any thread.
    BaseAllocator* GetAllocatorContainingPtr(const void* pointer);
    /// The label another thread should use for memory it will own or free.
    MemLabelIdentifier RemapLabel(MemLabelIdentifier label) const;

    /// Registers a custom allocator; its label (143 and up), or -1 when the table is full.
    [[nodiscard]] MemLabelIdentifier AddCustomAllocator(BaseAllocator* allocator);
    /// The allocator registered under a custom label, or null. Any thread.
    BaseAllocator* GetCustomAllocator(MemLabelIdentifier label);
    /// Unregisters and returns the label's allocator.
    BaseAllocator* RemoveCustomAllocator(MemLabelIdentifier label);

    /// Prints and logs the out-of-memory report with an overview of the allocators. Any thread.
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, const char* file, int32_t line);

    bool IsInitialized() const { return m_Initialized; }
    bool IsActive() const { return m_Active; }
    bool IsDebugAllocatorMode() const { return m_DebugAllocatorMode; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;
    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    /// Whether the label's small blocks come from the bucket allocator first (its allocator is a
    /// split allocator of the active manager), so a caller may free there directly. Any thread.
    bool IsBucketFirst(MemLabelIdentifier label) const
    {
        return !kMemoryPassThrough && static_cast<uint32_t>(label) < uint32_t(kMemLabelCount) &&
            m_Routes[label].bucketFirst && m_Active;
    }
    /// Whether a request may be served from the calling thread's bucket list: IsBucketFirst, an
    /// alignment of at most 16 and a size of 1 up to the largest bucket. Any thread.
    bool IsBucketRequest(size_t size, size_t alignment, MemLabelIdentifier label) const
    {
        return IsBucketFirst(label) && alignment <= 16 && size - 1 < m_BucketLargestSize;
    }
    /// The split allocator behind a label for which IsBucketFirst holds. Any thread.
    SplitThreadAllocator* GetSplitAllocator(MemLabelIdentifier label) const { return m_Routes[label].split; }
    /// Bytes handed out under a label in the pass-through build (0 in other builds).
    size_t GetPassThroughAllocatedMemory(MemLabelIdentifier label) const;

    /// Bytes of the blocks allocated under a label and not yet freed, in every build; custom labels
    /// share one counter. Counted at the allocation interface (Allocation.h) with each block's
    /// usable size, so a leak check compares it with 0. The general-purpose labels are not counted
    /// (see CountsLiveBytes) and read 0. Any thread.
    int64_t GetLiveBytes(MemLabelIdentifier label) const;
    /// False for the general-purpose labels (TempLabels, TempAlloc, TempOverflow, Default,
    /// NewDelete, MallocFree, STL, String, DynamicArray): they carry most of the program's traffic,
    /// which a block-size lookup and a shared counter on every call would slow several times over,
    /// and no subsystem's leak check reads them.
    static bool CountsLiveBytes(MemLabelIdentifier label)
    {
        switch (label)
        {
        case kMemTempLabels:
        case kMemTempAlloc:
        case kMemTempOverflow:
        case kMemDefault:
        case kMemNewDelete:
        case kMemMallocFree:
        case kMemSTL:
        case kMemString:
        case kMemDynamicArray:
            return false;
        default:
            return label >= 0;
        }
    }
    /// The usable size of a block allocated under `label`, wherever it lives. Any thread.
    size_t GetBlockSize(const void* pointer, MemLabelIdentifier label);
    /// Adds (or, with a negative count, takes away) bytes of a label. Any thread.
    void CountLiveBytes(MemLabelIdentifier label, int64_t bytes)
    {
        if (CountsLiveBytes(label))
            m_LiveBytes[label < kMemLabelCount ? label : kMemLabelCount].fetch_add(bytes, std::memory_order_relaxed);
    }

private:
    struct LabelRoute
    {
        BaseAllocator* allocator;
        // The label RemapLabel answers for this one; TempLabels (0) names no real use, so it stands for none.
        MemLabelIdentifier alternativeLabel = kMemTempLabels;
        // The allocator is a split allocator over the bucket allocator, which serves its small
        // blocks first: the manager then goes to the bucket allocator directly.
        bool bucketFirst = false;
        // That split allocator, whose heaps' thread caches the manager also goes to directly.
        SplitThreadAllocator* split = nullptr;
    };

    void ActivateAllocators();
    BaseAllocator* AllocatorForLabel(MemLabelIdentifier label) const;
    // In pass-through builds: the registered allocator of a custom label, else null.
    BaseAllocator* PassThroughCustomAllocator(MemLabelIdentifier label) const;
    BaseAllocator* FindOwner(const void* pointer);
    void FreeBySearch(void* pointer);
    /// Moves a block of `owner` into a new block under `label`; the old block stays on failure.
    void* MoveBlock(BaseAllocator* owner, void* pointer, size_t size, size_t alignment, MemLabelIdentifier label,
        AllocateOptions options, const char* file, int32_t line);
    void TearDown();
    void* PassThroughAllocate(size_t size, size_t alignment, MemLabelIdentifier label);
    void* PassThroughReallocate(void* pointer, size_t size, size_t alignment, MemLabelIdentifier label);
    void PassThroughDeallocate(void* pointer, MemLabelIdentifier label);

    int32_t m_NumAllocators;
    bool m_Initialized;
    bool m_Active;
    bool m_DebugAllocatorMode;
    TLSAllocator* m_TLSAllocator;
    BucketAllocator* m_BucketAllocator;
    // The bucket allocator's largest size, kept here for the inline tests above.
    size_t m_BucketLargestSize;
    DynamicHeapAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_MainAllocators[kMaxAllocators];
    BaseAllocator* m_ThreadAllocators[kMaxAllocators];
    Mutex m_CustomAllocatorMutex;
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    int32_t m_NextFreeCustomAllocator;
    LabelRoute m_Routes[kMemLabelCount];
    std::atomic<size_t> m_PassThroughAllocated[kMemLabelCount + 1];
    std::atomic<int64_t> m_LiveBytes[kMemLabelCount + 1];
};

namespace MemoryManagerDetail
{
extern MemoryManager* g_MemoryManager;
MemoryManager& CreateMemoryManager();
}

/// The manager, built on first use (the first allocation of the process). Any thread.
inline MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = MemoryManagerDetail::g_MemoryManager;
    return manager != nullptr ? *manager : MemoryManagerDetail::CreateMemoryManager();
}
