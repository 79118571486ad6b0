// Rendering jobs search a pass's device-state cache while the main thread appends entries: a
// reader sees every entry published before its search began, whole, and never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Rendering/Shaders/Passes/DeviceStateSet.h"

namespace
{
// Every entry's objects are fake addresses derived from its key, so a reader can check them.
DeviceStateSet MakeDeviceStateCacheEntry(int32_t key)
{
    // Key 3 gives the addresses 49, 50, 51 and 52. The low digits tell the four members apart and
    // the multiple of 16 tells the keys apart, so a member left null or taken from another entry
    // can't match. The pointers are compared and never dereferenced.
    DeviceStateSet entry;
    entry.m_Key = key;
    entry.m_Blend = reinterpret_cast<const DeviceBlendState*>(uintptr_t(key) * 16 + 1);
    entry.m_Depth = reinterpret_cast<const DeviceDepthState*>(uintptr_t(key) * 16 + 2);
    entry.m_Raster = reinterpret_cast<const DeviceRasterState*>(uintptr_t(key) * 16 + 3);
    entry.m_Stencil = reinterpret_cast<const DeviceStencilState*>(uintptr_t(key) * 16 + 4);
    return entry;
}

// Rebuilds the entry from the key it carries, so this proves the members belong together but not
// that the right entry was found. Readers compare the key as well.
bool IsWholeDeviceStateCacheEntry(const DeviceStateSet& entry)
{
    const DeviceStateSet expected = MakeDeviceStateCacheEntry(entry.m_Key);
    return entry.m_Blend == expected.m_Blend && entry.m_Depth == expected.m_Depth && entry.m_Raster == expected.m_Raster &&
        entry.m_Stencil == expected.m_Stencil;
}

TEST(DeviceStateCacheConcurrency, ReadersSeeWholePublishedEntriesWhileTheMainThreadAppends)
{
    constexpr int32_t kEntries = 3000;
    constexpr int kReaders = 4;
    DeviceStateCache cache;
    // Key 0 goes in before a reader starts, so `known` is at least 1: the modulo below never
    // divides by zero and GetFirst has an entry to return.
    cache.Append(MakeDeviceStateCacheEntry(0));
    std::atomic<int32_t> published {1};
    std::atomic<bool> done {false};
    std::atomic<int> failures {0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back([&, r] {
            uint32_t probe = uint32_t(r) * 7919u;
            while (!done.load(std::memory_order_acquire))
            {
                // This acquire load pairs with the release store after each Append, so keys 0 to
                // known - 1 must be findable in this round.
                const int32_t known = published.load(std::memory_order_acquire);
                const int32_t key = int32_t(probe++ % uint32_t(known));
                const DeviceStateSet* entry = cache.Find(key);
                if (entry == nullptr || entry->m_Key != key || !IsWholeDeviceStateCacheEntry(*entry))
                    failures.fetch_add(1);
                const DeviceStateSet* first = cache.GetFirst();
                if (first == nullptr || first->m_Key != 0)
                    failures.fetch_add(1);
                // The count may exceed `known`, as an entry can be appended before its number is
                // published, but it may not fall short.
                if (cache.GetCount() < size_t(known))
                    failures.fetch_add(1);
            }
        });
    }
    for (int32_t key = 1; key < kEntries; ++key)
    {
        cache.Append(MakeDeviceStateCacheEntry(key));
        // Stored after Append returns; the other order would let readers ask for a key that isn't
        // in the cache yet.
        published.store(key + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(cache.GetCount(), size_t(kEntries));
    for (int32_t key = 0; key < kEntries; ++key)
        EXPECT_TRUE(IsWholeDeviceStateCacheEntry(cache.GetAt(size_t(key))));
}
} // namespace
