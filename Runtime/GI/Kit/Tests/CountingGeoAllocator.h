#pragma once
// Test helper: a kit allocator over the C heap that counts live blocks and bytes, installed in
// the kit allocator's place for its lifetime. A test that frees everything it loaded ends with no
// live block.
//
//     CountingGeoAllocator allocator;
//     ... load and release ...
//     EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "Runtime/GI/Kit/GeoMemory.h"

class CountingGeoAllocator final : public Geo::MemoryAllocator
{
public:
    CountingGeoAllocator() : m_Previous(Geo::SetMemoryAllocator(this)) {}
    ~CountingGeoAllocator() override { Geo::SetMemoryAllocator(m_Previous); }
    CountingGeoAllocator(const CountingGeoAllocator&) = delete;
    CountingGeoAllocator& operator=(const CountingGeoAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment, const char*, int32_t, const char*) override
    {
        int64_t left = m_AllocationsLeft.load();
        while (left > 0 && !m_AllocationsLeft.compare_exchange_weak(left, left - 1))
        {
        }
        if (m_FailAllocations.load() || left == 0)
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Sizes[block] = size;
        m_Bytes += size;
        ++m_Allocations;
        if (m_Bytes > m_Peak)
            m_Peak = m_Bytes;
        return block;
    }
    void Free(void* pointer, const char*, int32_t, const char*) override
    {
        if (pointer == nullptr)
            return;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            const auto found = m_Sizes.find(pointer);
            if (found == m_Sizes.end())
            {
                ++m_ForeignFrees;
                return;
            }
            m_Bytes -= found->second;
            m_Sizes.erase(found);
            ++m_Frees;
        }
        std::free(pointer);
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment, const char* file, int32_t line,
        const char* description) override
    {
        void* block = Allocate(size, alignment, file, line, description);
        if (block == nullptr || pointer == nullptr)
            return block;
        size_t old = 0;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            old = m_Sizes[pointer];
        }
        std::memcpy(block, pointer, old < size ? old : size);
        Free(pointer, file, line, description);
        return block;
    }
    uint64_t GetAllocatedBytes() const override { std::lock_guard<std::mutex> lock(m_Lock); return m_Bytes; }
    uint64_t GetLiveBlockCount() const override { std::lock_guard<std::mutex> lock(m_Lock); return m_Sizes.size(); }
    uint64_t GetPeakAllocatedBytes() const override { std::lock_guard<std::mutex> lock(m_Lock); return m_Peak; }
    uint64_t GetAllocationCount() const override { std::lock_guard<std::mutex> lock(m_Lock); return m_Allocations; }
    uint64_t GetFreeCount() const override { std::lock_guard<std::mutex> lock(m_Lock); return m_Frees; }
    /// Frees of blocks this allocator never made (a release through the wrong path).
    uint64_t GetForeignFreeCount() const { std::lock_guard<std::mutex> lock(m_Lock); return m_ForeignFrees; }

    /// Makes every later allocation fail (null), as an exhausted heap does.
    void FailAllocations(bool fail) { m_FailAllocations.store(fail); }
    /// Lets `count` more allocations succeed and fails every one after them.
    void FailAllocationsAfter(int64_t count) { m_AllocationsLeft.store(count); }

private:
    Geo::MemoryAllocator* m_Previous;
    mutable std::mutex m_Lock;
    std::unordered_map<void*, size_t> m_Sizes;
    uint64_t m_Bytes = 0;
    uint64_t m_Peak = 0;
    uint64_t m_Allocations = 0;
    uint64_t m_Frees = 0;
    uint64_t m_ForeignFrees = 0;
    std::atomic<bool> m_FailAllocations{false};
    // Below 0: no limit.
    std::atomic<int64_t> m_AllocationsLeft{-1};
};
