/*
 * Lets eight threads ask one program for descriptor sets while a ninth purges the same cache
 * buffer by buffer. The workers wait for the first purge pass, then walk the 240 keys three times
 * in differing orders. The main thread joins them, stops the purger and only then checks the
 * cache, with nothing else touching it. The device is started and stopped by hand, as the suite
 * runs without a fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Tests/DescriptorTestProgram.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanBufferTestSupport.h"

namespace
{
// The buffer fixture brought up inside a plain test: the concurrency suite is shared with other
// caches' cases, which keep no fixture.
class DescriptorConcurrencyDevice : public VulkanBufferTest
{
public:
    // SetUp and TearDown are called by hand, because GoogleTest does not run this object as a
    // test.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    // TestBody is pure virtual in testing::Test, so the class could not be instantiated without
    // this.
    void TestBody() override {}
    // The program goes first, since the sets in its cache name the buffers released after it.
    void ReleaseAll() override
    {
        program.reset();
        for (VKBufferResource* buffer : buffers)
            Release(buffer, false);
        buffers.clear();
    }
    VKBufferAllocator& Allocator() { return *m_Allocator; }
    VKReleaseQueue& Queue() { return *m_Queue; }
    VkDevice GetDevice() const { return Device(); }

    std::unique_ptr<DescriptorTestProgram> program;
    std::vector<VKBufferResource*> buffers;
};

VKDescriptorSetKey UniformKeyFor(const DescriptorTestProgram& program, VkBuffer buffer, uint32_t slot)
{
    VKDescriptorSetKey key = program.EmptyKey(0);
    // Each slot is its own 256-byte window, so slot 3 covers bytes 768 to 1023. Slots 0 to 59 end
    // at byte 15360, well inside the 65536-byte buffers.
    key.descriptors[0].buffer = {buffer, VkDeviceSize(slot) * 256, 256};
    key.bindingMask = 1;
    key.types[0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    return key;
}
} // namespace

TEST(VulkanPipelineConcurrency, EightThreadsGetDescriptorSetsFromOnePoolSetWhilePurgesRun)
{
    DescriptorConcurrencyDevice device;
    device.Start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    constexpr int kThreads = 8;
    constexpr int kBuffers = 4;
    constexpr uint32_t kSlots = 60;
    device.program = std::make_unique<DescriptorTestProgram>(device.GetDevice(), &device.Queue(),
        std::vector<std::vector<DescriptorTestBinding>>{{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    DescriptorTestProgram& program = *device.program;
    for (int b = 0; b < kBuffers; ++b)
        device.buffers.push_back(device.Allocator().CreateBuffer(65536, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));

    // Every thread walks the same keys in its own order, so hits, misses on one key from several
    // threads, growth and reuse of purged sets all meet.
    std::atomic<bool> stop{false};
    std::atomic<int> nullSets{0};
    std::atomic<uint32_t> purgePasses{0};
    std::atomic<uint32_t> purged{0};
    std::thread purger([&] {
        uint32_t b = 0;
        while (!stop.load())
        {
            // Cycles through the four buffers, dropping the sets that name the current one. The
            // dropped sets go to the free list, where a worker's next miss can pick them up.
            purged.fetch_add(program.Cache(0).Purge(kVKPurgeBuffer, reinterpret_cast<uint64_t>(device.buffers[b % kBuffers]->GetBuffer()),
                program.FreeList(0)));
            purgePasses.fetch_add(1);
            ++b;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Holds the workers back until the purger is running, so the purges really overlap
            // their lookups.
            while (purgePasses.load() == 0)
                std::this_thread::yield();
            for (int round = 0; round < 3; ++round)
            {
                for (uint32_t i = 0; i < kSlots * kBuffers; ++i)
                {
                    // 7 and 240 have no common factor, so each round visits every key once. Thread
                    // 1 begins at 13, 20, 27; key 13 means buffer 13 % 4 = 1 and slot 13 / 4 = 3.
                    const uint32_t n = (i * 7 + t * 13) % (kSlots * kBuffers);
                    const VKDescriptorSetKey key = UniformKeyFor(program, device.buffers[n % kBuffers]->GetBuffer(), n / kBuffers);
                    if (program.GetDescriptorSet(0, key) == VK_NULL_HANDLE)
                        nullSets.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The purger is stopped only after the workers are joined, so it runs for as long as they do.
    stop.store(true);
    purger.join();

    EXPECT_EQ(nullSets.load(), 0);
    // Shows that the purges hit live sets and did not just pass over an empty cache.
    EXPECT_GT(purged.load(), 0u);
    // Afterwards every key has one set, found again without a write.
    std::vector<VkDescriptorSet> sets;
    for (uint32_t n = 0; n < kSlots * kBuffers; ++n)
        sets.push_back(program.GetDescriptorSet(0, UniformKeyFor(program, device.buffers[n % kBuffers]->GetBuffer(), n / kBuffers)));
    {
        // Counts the descriptor writes of the second walk; a set found in the cache needs none.
        ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
        for (uint32_t n = 0; n < kSlots * kBuffers; ++n)
            EXPECT_EQ(program.GetDescriptorSet(0, UniformKeyFor(program, device.buffers[n % kBuffers]->GetBuffer(), n / kBuffers)), sets[n]);
        EXPECT_EQ(updates.Calls(), 0);
    }
    EXPECT_EQ(program.Cache(0).GetLiveCount(), kSlots * kBuffers);
    // No set is live twice.
    std::sort(sets.begin(), sets.end());
    // Sorting puts equal handles next to each other, so one search for equal neighbours finds a
    // set given to two keys.
    EXPECT_EQ(std::adjacent_find(sets.begin(), sets.end()), sets.end());
    device.Stop();
}
