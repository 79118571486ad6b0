/*
 * Checks how descriptor sets are taken from a growing list of Vulkan pools, comparing the pool
 * set's own records with the calls that reach the driver. A request is a layout plus an array of
 * counts per descriptor type. AllocateSet tries the current pool and moves on to a new one when
 * the request does not fit or the driver refuses, while AllocateSets stays in the pool it is
 * given. The fixture makes the layouts and keeps them until TearDown; tests that count or fail
 * driver calls hook vkAllocateDescriptorSets for the length of a scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"

namespace
{
// Set layouts of one binding of a type and count, made with direct Vulkan calls.
class VKDescriptorPoolSetTest : public VulkanValidationTest
{
protected:
    void TearDown() override
    {
        // Vulkan wants a layout destroyed before its device, so the base TearDown runs after this
        // loop. A null entry left by a failed creation is ignored by vkDestroyDescriptorSetLayout.
        for (VkDescriptorSetLayout layout : m_Layouts)
            vkDestroyDescriptorSetLayout(Device(), layout, nullptr);
        VulkanValidationTest::TearDown();
    }

    VkDescriptorSetLayout MakeLayout(VkDescriptorType type, uint32_t count)
    {
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = 0;
        binding.descriptorType = type;
        binding.descriptorCount = count;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = 1;
        info.pBindings = &binding;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
        // has to return a layout. After a failure the test goes on with a null handle.
        EXPECT_EQ(vkCreateDescriptorSetLayout(Device(), &info, nullptr, &layout), VK_SUCCESS);
        m_Layouts.push_back(layout);
        return layout;
    }

    // Vulkan cannot be asked what a layout holds, so the counts travel beside it and must match
    // what MakeLayout was given. The array is indexed by the enum value of the type; the other
    // types stay 0.
    static VKDescriptorCounts Request(VkDescriptorType type, uint32_t count)
    {
        VKDescriptorCounts request = {};
        request[type] = count;
        return request;
    }

    std::vector<VkDescriptorSetLayout> m_Layouts;
};

TEST_F(VKDescriptorPoolSetTest, FirstPoolHasTheDefaultSizesAndHoldsOneSetLessThanItsMaxSets)
{
    const VkDescriptorSetLayout layout = MakeLayout(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    const VKDescriptorCounts request = Request(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    VKDescriptorPoolSet pools(Device());
    ASSERT_EQ(pools.GetPoolCount(), 1u);
    const VKDescriptorPoolRecord first = pools.GetPool(0);
    EXPECT_EQ(first.maxSets, 256u);
    EXPECT_EQ(first.capacity, VKDescriptorPoolSet::DefaultCounts());
    EXPECT_EQ(first.capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC], 1024u);
    EXPECT_EQ(first.capacity[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 512u);
    EXPECT_EQ(first.capacity[VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT], 32u);
    EXPECT_EQ(first.capacity[VK_DESCRIPTOR_TYPE_SAMPLER], 0u);

    // 255 sets are what a pool made for 256 gives out: the last place stays unused.
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(pools.AllocateSet(layout, request.data()), VK_NULL_HANDLE) << "set " << i + 1;
    EXPECT_EQ(pools.GetPoolCount(), 1u);
    EXPECT_EQ(pools.GetPool(0).setsUsed, 255u);
    EXPECT_EQ(pools.GetPool(0).used[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], 255u);

    // Set 256 would still be within maxSets, yet it already goes to a new pool, which becomes the
    // current one.
    ASSERT_NE(pools.AllocateSet(layout, request.data()), VK_NULL_HANDLE);
    ASSERT_EQ(pools.GetPoolCount(), 2u);
    EXPECT_EQ(pools.GetCurrentPoolIndex(), 1u);
    const VKDescriptorPoolRecord second = pools.GetPool(1);
    EXPECT_EQ(second.setsUsed, 1u);
    // 1.5 x (255 + 1) sets; 1.5 x (255 + 1) uniform buffers; the other types at their floors.
    EXPECT_EQ(second.maxSets, 384u);
    EXPECT_EQ(second.capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], 384u);
    // No dynamic uniform buffer was used or asked for, so growth alone would give 1.5 x 0 = 0; the
    // floor of 256 keeps the type available in the new pool.
    EXPECT_EQ(second.capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC], 256u);
    EXPECT_EQ(second.capacity[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 128u);
    EXPECT_EQ(second.capacity[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER], 8u);
}

TEST_F(VKDescriptorPoolSetTest, ASecondLargeRequestGrowsFromWhatTheFullPoolUsedAndOnlyTheNewestPoolIsTried)
{
    const VkDescriptorSetLayout samplers = MakeLayout(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 300);
    const VkDescriptorSetLayout small = MakeLayout(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1);
    const VKDescriptorCounts request = Request(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 300);
    VKDescriptorPoolSet pools(Device());
    // Takes 300 of the 512 combined image samplers and leaves 212, so the same request cannot fit
    // a second time although 255 sets would.
    ASSERT_NE(pools.AllocateSet(samplers, request.data()), VK_NULL_HANDLE);
    EXPECT_EQ(pools.GetPoolCount(), 1u);
    ASSERT_NE(pools.AllocateSet(samplers, request.data()), VK_NULL_HANDLE);
    ASSERT_EQ(pools.GetPoolCount(), 2u);
    // 1.5 x (300 used + 300 asked for) = 900 samplers. The same rule gives 1.5 x (1 + 1) = 3 sets,
    // which the floor of 64 replaces.
    EXPECT_EQ(pools.GetPool(1).capacity[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 900u);
    EXPECT_EQ(pools.GetPool(1).maxSets, 64u);

    // The first pool still has room for 212 samplers, but is not revisited.
    ASSERT_NE(pools.AllocateSet(small, Request(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1).data()), VK_NULL_HANDLE);
    EXPECT_EQ(pools.GetPool(0).setsUsed, 1u);
    EXPECT_EQ(pools.GetPool(1).setsUsed, 2u);
    EXPECT_EQ(pools.GetPool(1).used[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 301u);
}

TEST_F(VKDescriptorPoolSetTest, ARequestOfATypeNoPoolHoldsGivesNoSetAndCallsNoDriver)
{
    // Plain samplers are not among the pool sizes: neither the first pool nor a grown one fits.
    const VkDescriptorSetLayout samplers = MakeLayout(VK_DESCRIPTOR_TYPE_SAMPLER, 1);
    VKDescriptorPoolSet pools(Device());
    // The request is turned down by comparing counts, before the driver is asked, so this hook
    // must see no call.
    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    EXPECT_EQ(pools.AllocateSet(samplers, Request(VK_DESCRIPTOR_TYPE_SAMPLER, 1).data()), VK_NULL_HANDLE);
    EXPECT_EQ(allocations.Calls(), 0);
    // Asks for the current pool and not for pool 0, so the check holds whether or not a pool was
    // added on the way.
    EXPECT_EQ(pools.GetPool(pools.GetCurrentPoolIndex()).setsUsed, 0u);
}

TEST_F(VKDescriptorPoolSetTest, AFailedAllocationIsRetriedOnceInANewPoolAndCountsNothingWhenThatFailsToo)
{
    const VkDescriptorSetLayout layout = MakeLayout(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    const VKDescriptorCounts request = Request(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
    struct Row
    {
        const char* name;
        VkResult injected;
        int failingCalls;
        bool expectSet;
    };
    const Row rows[] = {
        {"pool memory, once: the new pool answers", VK_ERROR_OUT_OF_POOL_MEMORY, 1, true},
        {"fragmented, once: the new pool answers", VK_ERROR_FRAGMENTED_POOL, 1, true},
        {"pool memory, always: no set", VK_ERROR_OUT_OF_POOL_MEMORY, 2, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new pool set for each row, so that pool indices and use counts start over.
        VKDescriptorPoolSet pools(Device());
        ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
        allocations.Inject(row.injected);
        // Fails the first `failingCalls` calls, then lets them through again (the observer sees
        // each call, already counted, before its answer is chosen).
        static int s_FailingCalls;
        // The observer captures nothing, so the limit reaches it through a static. With 1, call 1
        // fails and call 2 passes, because 2 > 1 stops the injection; with 2, the first try and
        // the retry both fail.
        s_FailingCalls = row.failingCalls;
        allocations.Observe([](VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*) -> VkResult {
            if (ScopedVulkanEntry<vkAllocateDescriptorSets>::Calls() > s_FailingCalls)
                ScopedVulkanEntry<vkAllocateDescriptorSets>::StopInjecting();
            return VK_SUCCESS;
        });
        const VkDescriptorSet set = pools.AllocateSet(layout, request.data());
        EXPECT_EQ(allocations.Calls(), 2);
        EXPECT_EQ(set != VK_NULL_HANDLE, row.expectSet);
        ASSERT_EQ(pools.GetPoolCount(), 2u);
        EXPECT_EQ(pools.GetCurrentPoolIndex(), 1u);
        // A refused allocation is not counted as use: the first pool stays at 0 in each row, and
        // the new pool counts a set only when the retry got one.
        EXPECT_EQ(pools.GetPool(0).setsUsed, 0u);
        EXPECT_EQ(pools.GetPool(1).setsUsed, row.expectSet ? 1u : 0u);
        EXPECT_EQ(pools.GetPool(1).used[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER], row.expectSet ? 1u : 0u);
        if (row.expectSet)
            continue;
        // While the failure lasts, the retry's pool is tried again but no pool is added per call.
        s_FailingCalls = 3;
        // This is driver call 3, and 3 > 3 is false, so it fails too. The current pool is still
        // empty; one call is made and the pool count stays at 2.
        EXPECT_EQ(pools.AllocateSet(layout, request.data()), VK_NULL_HANDLE);
        EXPECT_EQ(allocations.Calls(), 3);
        EXPECT_EQ(pools.GetPoolCount(), 2u);
        // Once it passes, that pool gives sets again.
        allocations.StopInjecting();
        EXPECT_NE(pools.AllocateSet(layout, request.data()), VK_NULL_HANDLE);
        EXPECT_EQ(pools.GetPoolCount(), 2u);
        EXPECT_EQ(pools.GetPool(1).setsUsed, 1u);
    }
}

TEST_F(VKDescriptorPoolSetTest, AllocateSetsTakesAllOrNoneAndResetPoolStartsThePoolAgain)
{
    const VkDescriptorSetLayout layout = MakeLayout(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1);
    const VKDescriptorCounts request = Request(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1);
    VKDescriptorPoolSet pools(Device());
    // Large enough for the biggest batch below, 40 sets.
    VkDescriptorSet sets[40] = {};
    // 32 storage buffers in the default pool: 33 do not fit, 32 do.
    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    EXPECT_FALSE(pools.AllocateSets(0, layout, request.data(), 33, sets));
    EXPECT_EQ(allocations.Calls(), 0);
    ASSERT_TRUE(pools.AllocateSets(0, layout, request.data(), 32, sets));
    EXPECT_EQ(allocations.Calls(), 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(sets[i], VK_NULL_HANDLE);
    EXPECT_EQ(pools.GetPool(0).setsUsed, 32u);
    // Pool 0 has no storage buffer left, and unlike AllocateSet this call does not go on to
    // another pool. Index 3 in the next line names no pool at all. Both give false.
    EXPECT_FALSE(pools.AllocateSets(0, layout, request.data(), 1, sets));
    EXPECT_FALSE(pools.AllocateSets(3, layout, request.data(), 1, sets));

    // Resetting a pool frees the sets taken from it, so the 32 handles in the array must not be
    // used any more; the next batch overwrites them.
    pools.ResetPool(0);
    EXPECT_EQ(pools.GetPool(0).setsUsed, 0u);
    EXPECT_EQ(pools.GetPool(0).used[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER], 0u);
    EXPECT_TRUE(pools.AllocateSets(0, layout, request.data(), 32, sets));

    // A pool made for 40 sets of the request: 1.5 x (32 + 40) buffers, 1.5 x (32 + 40) sets.
    pools.AddPoolFor(request.data(), 40);
    ASSERT_EQ(pools.GetPoolCount(), 2u);
    EXPECT_EQ(pools.GetPool(1).capacity[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER], 108u);
    EXPECT_EQ(pools.GetPool(1).maxSets, 108u);
    EXPECT_TRUE(pools.AllocateSets(1, layout, request.data(), 40, sets));
}

TEST(VKDescriptorPoolSet, WithoutADeviceItMakesNoPoolAndNoSet)
{
    // Without a device the constructor leaves the list empty, so AllocateSet has to cope with
    // having no current pool.
    VKDescriptorPoolSet pools(VK_NULL_HANDLE);
    EXPECT_EQ(pools.GetPoolCount(), 0u);
    EXPECT_EQ(pools.AllocateSet(VK_NULL_HANDLE, VKDescriptorCounts{}.data()), VK_NULL_HANDLE);
}
} // namespace
