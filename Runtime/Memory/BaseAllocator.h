#pragma once
// The interface the memory manager speaks to. Each allocator keeps its own statistics with the
// helpers below; whoever updates them must already be serialised (a lock, or a single owning
// thread), the counters are only atomic so that readers on other threads see whole values.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    /// `name` is borrowed and must outlive the allocator.
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    [[nodiscard]] virtual void* Allocate(size_t size, size_t alignment) = 0;
    [[nodiscard]] virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    /// Frees the block when this allocator owns it; answers whether it did.
    virtual bool TryDeallocate(void* pointer);
    virtual bool Contains(const void* pointer) const = 0;
    /// Usable size of a block this allocator owns.
    virtual size_t GetPtrSize(const void* pointer) const = 0;
    virtual bool IsAvailableOnCurrentThread() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetOverheadMemorySize() const { return m_BookKeepingMemoryUsage.load(std::memory_order_relaxed); }
    virtual int32_t GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

    /// Binds a per-thread allocator to the calling thread (the temporary allocators).
    virtual void ThreadInitialize(BaseAllocator* threadAllocator) {}
    virtual void ThreadCleanup() {}
    /// Once per frame with false, once at shut-down with true.
    virtual void FrameMaintenance(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    /// Process-wide identifier, 1 for the first allocator constructed.
    int32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Counter updates for callers that are already serialised (not atomic read-modify-writes).
    void RegisterAllocation(size_t size, size_t overhead);
    void RegisterDeallocation(size_t size, size_t overhead);
    void AddReserved(size_t bytes) { Add(m_TotalReservedBytes, bytes); }
    void SubtractReserved(size_t bytes) { Add(m_TotalReservedBytes, 0 - bytes); }
    void AddAllocated(size_t bytes);
    void SubtractAllocated(size_t bytes) { Add(m_TotalAllocatedBytes, 0 - bytes); }
    void AddOverhead(size_t bytes) { Add(m_BookKeepingMemoryUsage, bytes); }
    void SubtractOverhead(size_t bytes) { Add(m_BookKeepingMemoryUsage, 0 - bytes); }
    void UpdatePeak();

    /// Moves a block of `owner` holding `oldSize` bytes into a new block of `target`: copies what
    /// fits and frees the old block. Null, with the old block kept, when `target` has no room.
    static void* MoveBlock(BaseAllocator& target, BaseAllocator& owner, void* pointer, size_t oldSize, size_t size,
        size_t alignment);

    static void Add(std::atomic<size_t>& counter, size_t delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    std::atomic<int32_t> m_NumAllocations{0};
    std::atomic<size_t> m_TotalAllocatedBytes{0};
    std::atomic<size_t> m_TotalReservedBytes{0};
    std::atomic<size_t> m_PeakAllocatedBytes{0};
    std::atomic<size_t> m_BookKeepingMemoryUsage{0};
};
