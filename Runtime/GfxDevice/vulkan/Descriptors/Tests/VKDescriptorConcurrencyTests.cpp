#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/Tests/DescriptorTestProgram.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"

namespace
{
// The buffer fixture brought up inside a plain test: the concurrency suite is shared with other
// caches' cases, which keep no fixture.
class DescriptorConcurrencyDevice : public VulkanBufferTest
{
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    void TestBody() override {}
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
            while (purgePasses.load() == 0)
                std::this_thread::yield();
            // On two cores the purger may get no turn while the sets exist; the threads go on
            // walking until it has purged some, so gets and purges always meet.
            for (int round = 0; round < 3 || purged.load() == 0; ++round)
            {
                for (uint32_t i = 0; i < kSlots * kBuffers; ++i)
                {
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
    stop.store(true);
    purger.join();

    EXPECT_EQ(nullSets.load(), 0);
    EXPECT_GT(purged.load(), 0u);
    // Afterwards every key has one set, found again without a write.
    std::vector<VkDescriptorSet> sets;
    for (uint32_t n = 0; n < kSlots * kBuffers; ++n)
        sets.push_back(program.GetDescriptorSet(0, UniformKeyFor(program, device.buffers[n % kBuffers]->GetBuffer(), n / kBuffers)));
    {
        ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
        for (uint32_t n = 0; n < kSlots * kBuffers; ++n)
            EXPECT_EQ(program.GetDescriptorSet(0, UniformKeyFor(program, device.buffers[n % kBuffers]->GetBuffer(), n / kBuffers)), sets[n]);
        EXPECT_EQ(updates.Calls(), 0);
    }
    EXPECT_EQ(program.Cache(0).GetLiveCount(), kSlots * kBuffers);
    // No set is live twice.
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(std::adjacent_find(sets.begin(), sets.end()), sets.end());
    device.Stop();
}

TEST(VulkanPipelineConcurrency, ReadersDuringInPlaceInsertsAndGrowthOnlyEverGetTheSetOfTheirKey)
{
    DescriptorConcurrencyDevice device;
    device.Start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    constexpr int kThreads = 8;
    constexpr uint32_t kKeys = 200;
    device.program = std::make_unique<DescriptorTestProgram>(device.GetDevice(), &device.Queue(),
        std::vector<std::vector<DescriptorTestBinding>>{{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}});
    DescriptorTestProgram& program = *device.program;
    // Room for every key's 256-byte range.
    device.buffers.push_back(device.Allocator().CreateBuffer(kKeys * 2 * 256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    const VkBuffer buffer = device.buffers[0]->GetBuffer();

    // Without purges a key keeps the first set made for it, so every answer any thread ever got
    // for a key must be that one: a probe that trusted a bucket being written would show up as
    // another key's set.
    std::vector<std::vector<VkDescriptorSet>> seen(kThreads, std::vector<VkDescriptorSet>(kKeys * 2, VK_NULL_HANDLE));
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (uint32_t i = 0; i < kKeys * 4; ++i)
            {
                // Each thread walks ahead into new keys and back over known ones.
                const uint32_t n = (i / 2 + (i % 2 == 0 ? 0 : kKeys / 2) + uint32_t(t) * 17) % (kKeys * 2);
                const VkDescriptorSet set = program.GetDescriptorSet(0, UniformKeyFor(program, buffer, n));
                VkDescriptorSet& known = seen[t][n];
                if (known == VK_NULL_HANDLE)
                    known = set;
                else if (known != set)
                    mismatches.fetch_add(1);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(program.Cache(0).GetBucketCount(), 512u);
    for (uint32_t n = 0; n < kKeys * 2; ++n)
    {
        const VkDescriptorSet set = program.GetDescriptorSet(0, UniformKeyFor(program, buffer, n));
        for (int t = 0; t < kThreads; ++t)
        {
            if (seen[t][n] != VK_NULL_HANDLE)
            {
                EXPECT_EQ(seen[t][n], set) << "key " << n << " thread " << t;
            }
        }
    }
    device.Stop();
}
