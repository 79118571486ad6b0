/*
 * Runs the sampler cache on a real device and judges it by object identity, cache size and the
 * number of Vulkan create and destroy calls. The fixture installs the call counters, then builds a
 * release queue and a cache that uses it, so a test starts with one creation already counted: the
 * default sampler. Tests then ask for samplers by packed key or by table index, and also cover
 * failed creation, racing threads, refused keys and values beyond device limits. One test carries
 * a cached sampler on into a real descriptor set and reads the validation messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/DescriptorTestImage.h"
#include "Runtime/GfxDevice/vulkan/Images/Tests/SamplerDescriptionForTests.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetKey.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"

namespace
{
// Given to the release queue as its completed count. It stays at 0, so the queue sees no progress
// during a test.
uint64_t SamplerTestCompletedCount()
{
    return 0;
}

// A cache on lavapipe with vkCreateSampler and vkDestroySampler counted from before the cache's
// construction, so the default sampler's creation is seen too.
class VKSamplerCacheTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A fatal assertion only returns from the function it is in, so a failed base SetUp still
        // comes back here. Without this check the objects below would be built on a device that
        // may not exist.
        if (HasFatalFailure())
            return;
        m_Creates = std::make_unique<ScopedVulkanEntry<vkCreateSampler>>();
        m_Destroys = std::make_unique<ScopedVulkanEntry<vkDestroySampler>>();
        m_Queue = std::make_unique<VKReleaseQueue>(Device(), &SamplerTestCompletedCount);
        // The cache gets a raw pointer while the fixture keeps ownership, so the queue has to
        // exist first and outlive the cache.
        m_Cache = std::make_unique<VKSamplerCache>(Device(), m_Queue.get());
    }
    void TearDown() override
    {
        // Reverse of SetUp: the cache goes before the queue it points to, and the counters go
        // after both, so that destroy calls made on the way still pass through them. If SetUp
        // returned early the pointers are null and these resets do nothing.
        m_Cache.reset();
        m_Queue.reset();
        m_Destroys.reset();
        m_Creates.reset();
        VulkanValidationTest::TearDown();
    }
    // Totals include the default sampler, so after SetUp Creates() is 1 and the first new key
    // brings it to 2.
    static int Creates() { return ScopedVulkanEntry<vkCreateSampler>::Calls(); }
    static int Destroys() { return ScopedVulkanEntry<vkDestroySampler>::Calls(); }

    // Members are destroyed in reverse order of declaration, so this order matches the sequence in
    // TearDown.
    std::unique_ptr<ScopedVulkanEntry<vkCreateSampler>> m_Creates;
    std::unique_ptr<ScopedVulkanEntry<vkDestroySampler>> m_Destroys;
    std::unique_ptr<VKReleaseQueue> m_Queue;
    std::unique_ptr<VKSamplerCache> m_Cache;
};
} // namespace

TEST_F(VKSamplerCacheTest, OneSamplerPerKeyAndTheDefaultIsTheBilinearRepeatOne)
{
    ASSERT_NE(m_Cache->GetDefaultSampler(), nullptr);
    EXPECT_NE(m_Cache->GetDefaultSampler()->GetHandle(), VK_NULL_HANDLE);
    EXPECT_EQ(Creates(), 1) << "the default sampler is made with the cache";
    SamplerDescription bilinearRepeat;
    bilinearRepeat.depthCompareMode = kVKSamplerNoCompare;
    // Pins the default sampler's key to a default-constructed description with comparison switched
    // off; a changed default in SamplerDescription would show up here.
    EXPECT_EQ(m_Cache->GetDefaultSampler()->GetKey(), PackSamplerKey(bilinearRepeat));

    const SamplerKey key = PackSamplerKey(DescribeSampler(2, 1, 1, 0, 16));
    VKSampler* first = m_Cache->GetSampler(key);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Cache->GetSampler(key), first);
    EXPECT_EQ(Creates(), 2) << "the same key twice creates one sampler";
    EXPECT_EQ(first->GetKey(), key);
    // Only the W wrap differs from the first key, 1 instead of 0, and that alone must give a
    // separate sampler. The cache then holds three: the default, first and other.
    VKSampler* other = m_Cache->GetSampler(PackSamplerKey(DescribeSampler(2, 1, 1, 1, 16)));
    EXPECT_NE(other, first);
    EXPECT_EQ(Creates(), 3);
    EXPECT_EQ(m_Cache->GetSize(), 3u);

    // Called ahead of the destructor, which TearDown still runs afterwards. The three destroy
    // calls are expected at once although the completed count is still 0, so shutdown may not wait
    // for that count to advance.
    m_Cache->Shutdown();
    EXPECT_EQ(Destroys(), 3) << "every cached sampler is destroyed at shutdown";
    EXPECT_EQ(m_Cache->GetSize(), 0u);
    // This key was cached a moment ago, so the null also shows that no stale entry is handed out.
    EXPECT_EQ(m_Cache->GetSampler(key), nullptr) << "nothing is made after shutdown";
    EXPECT_EQ(Creates(), 3);
}

TEST_F(VKSamplerCacheTest, TheBitsTableSharesTheCachesSamplers)
{
    VKSampler* defaultSampler = m_Cache->GetDefaultSampler();
    // The default sampler has table bits of its own; looking it up that way must find the existing
    // object and not create a twin.
    EXPECT_EQ(m_Cache->GetCachedSampler(kVKDefaultSamplerBits), defaultSampler);
    EXPECT_EQ(Creates(), 1);

    // Filter value 3 counts as point filtering: the same object as bits 0.
    VKSampler* point = m_Cache->GetCachedSampler(0);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(m_Cache->GetCachedSampler(3), point);
    EXPECT_EQ(m_Cache->GetSamplerForBits(3), point);
    EXPECT_EQ(Creates(), 2);

    // Wraps U clamp, V mirror, W repeat, bilinear, comparing: bits 1 | 1 << 2 | 2 << 4 | 0x100.
    const uint32_t bits = 1u | (1u << 2) | (2u << 4) | 0x100u;
    // The index is 1 + 4 + 32 + 256 = 293: filter in bits 0 and 1, wraps U, V and W in the next
    // three pairs, comparison in bit 8.
    VKSampler* comparing = m_Cache->GetCachedSampler(bits);
    ASSERT_NE(comparing, nullptr);
    // Those nine bits leave no room for anisotropy, so a sampler from the table is expected to
    // have 1.
    SamplerDescription expected = DescribeSampler(1, 1, 2, 0, 1);
    expected.depthCompareMode = kVKSamplerCompareDepth;
    EXPECT_EQ(comparing->GetKey(), PackSamplerKey(expected));
    EXPECT_EQ(m_Cache->GetCachedSampler(bits), comparing);
    // The last index, 511, has all nine bits set: filter 3, mirror once on the three axes, and
    // comparing. Both lookups must still agree on one object.
    EXPECT_EQ(m_Cache->GetCachedSampler(kVKSamplerTableSize - 1), m_Cache->GetSamplerForBits(kVKSamplerTableSize - 1));

    ConsoleCapture console;
    // 512 is the first index past the end and 0xFFFFFFFF the largest possible. Both must give null
    // without reading the table, and the text checked below is the one for 512.
    EXPECT_EQ(m_Cache->GetCachedSampler(kVKSamplerTableSize), nullptr);
    EXPECT_EQ(m_Cache->GetCachedSampler(0xFFFFFFFFu), nullptr);
    EXPECT_NE(console.Text().find("sampler table index 512 is outside the table"), std::string::npos) << console.Text();
}

TEST_F(VKSamplerCacheTest, AFailedCreationCachesNothingAndIsTriedAgain)
{
    const SamplerKey key = PackSamplerKey(DescribeSampler(0, 0, 0, 0, 1));
    ConsoleCapture console;
    ScopedVulkanEntry<vkCreateSampler>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // The null result must not be stored under the key; otherwise the later request would find it
    // and never reach Vulkan again.
    EXPECT_EQ(m_Cache->GetSampler(key), nullptr);
    EXPECT_EQ(m_Cache->GetSize(), 1u) << "only the default sampler";
    EXPECT_NE(console.Text().find("Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY"), std::string::npos) << console.Text();
    ScopedVulkanEntry<vkCreateSampler>::StopInjecting();
    VKSampler* made = m_Cache->GetSampler(key);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetHandle(), VK_NULL_HANDLE);
    // The three calls are the default sampler, the injected failure, which is counted too, and the
    // successful retry.
    EXPECT_EQ(Creates(), 3);
    EXPECT_EQ(m_Cache->GetSampler(key), made);
}

TEST_F(VKSamplerCacheTest, ThreadsAskingForOneNewKeyAtOnceGetOneSampler)
{
    const SamplerKey key = PackSamplerKey(DescribeSampler(1, 2, 2, 2, 4));
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<VKSampler*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Spins until all eight threads have arrived, so that their requests overlap. Without
            // it an early thread could finish before the last one starts, and the race would go
            // untested.
            while (ready.load() < kThreads)
            {
            }
            // The vector already has its full size and each thread writes only its own element, so
            // no lock is needed. The joins below make the results visible to the main thread.
            got[i] = m_Cache->GetSampler(key);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(got[0], nullptr);
    for (VKSampler* sampler : got)
        EXPECT_EQ(sampler, got[0]);
    // One creation for the default sampler and one for the new key: a thread that loses the race
    // may not create a spare.
    EXPECT_EQ(Creates(), 2);
}

TEST_F(VKSamplerCacheTest, MirrorOnceSamplersAreValidOnTheDeviceEitherWay)
{
    // The layer refuses mirror clamp to edge unless the extension is enabled; the fallback must
    // take its place when it is not.
    const bool enabled = VKContext::IsDeviceExtensionEnabled("VK_KHR_sampler_mirror_clamp_to_edge");
    EXPECT_EQ(GetVulkanCapabilities().mirrorOnceSupported, enabled);
    VKSampler* mirrorOnce = m_Cache->GetSampler(PackSamplerKey(DescribeSampler(1, 3, 3, 3, 1)));
    ASSERT_NE(mirrorOnce, nullptr);
    // Vulkan offers no way to ask a sampler for its settings, so the address mode is checked by
    // rebuilding the create info from the sampler's key.
    EXPECT_EQ(BuildSamplerCreateInfo(mirrorOnce->GetKey()).addressModeU,
        enabled ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    // Anisotropy above the device's limit is clamped to it.
    const SamplerKey steep = PackSamplerKey(DescribeSampler(2, 0, 0, 0, 255));
    // 255 is the largest anisotropy that fits the key's 8 bits. The limit is applied when the
    // create info is built, so the key itself still says 255.
    EXPECT_EQ(BuildSamplerCreateInfo(steep).maxAnisotropy, static_cast<float>(GetGpuCapabilities().maxAnisotropy));
    EXPECT_NE(m_Cache->GetSampler(steep), nullptr);
}

namespace
{
// Returns the first memory type allowed by typeBits, where bit i stands for type i: 0b0110 gives
// 1. Property flags are not looked at, which is enough here because the buffer is never mapped.
// Vulkan sets at least one bit in a buffer's requirements, so the final 0 is only a fallback.
uint32_t SamplerTestMemoryType(VkPhysicalDevice physicalDevice, uint32_t typeBits)
{
    VkPhysicalDeviceMemoryProperties memory = {};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    {
        if (typeBits & (1u << i))
            return i;
    }
    return 0;
}
} // namespace

// A cached sampler with an image view at binding 0 and a uniform buffer at binding 2, written
// into a real set: the layer checks every write's type against its descriptor.
TEST_F(VKSamplerCacheTest, DescriptorWritesOfACachedSamplerAreValidOnTheDevice)
{
    const VkDevice device = Device();
    const DescriptorTestImage image(device);
    ASSERT_NE(image.view, VK_NULL_HANDLE);
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 256;
    bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements bufferNeeds = {};
    vkGetBufferMemoryRequirements(device, buffer, &bufferNeeds);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size may be larger than the 256 bytes asked for, so it is taken from the
    // requirements.
    allocate.allocationSize = bufferNeeds.size;
    allocate.memoryTypeIndex = SamplerTestMemoryType(Context().physicalDevice, bufferNeeds.memoryTypeBits);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateMemory(device, &allocate, nullptr, &memory), VK_SUCCESS);
    // A buffer needs memory bound to it before a descriptor may refer to it, so this has to come
    // before WriteDescriptorSet.
    ASSERT_EQ(vkBindBufferMemory(device, buffer, memory, 0), VK_SUCCESS);

    VkDescriptorSetLayoutBinding bindings[2] = {};
    // Binding 1 is left out on purpose of the layout, so the writer has to follow the key's mask
    // and not count bindings upwards.
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    bindings[1] = {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 2;
    layoutInfo.pBindings = bindings;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &layout), VK_SUCCESS);
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), VK_SUCCESS);
    VkDescriptorSetAllocateInfo setInfo = {};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = pool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateDescriptorSets(device, &setInfo, &set), VK_SUCCESS);

    VKDescriptorSetKey key = {};
    // The sampler handle is borrowed from the cache, which still owns it, so the cleanup at the
    // end leaves it alone.
    key.descriptors[0].image = {m_Cache->GetDefaultSampler()->GetHandle(), image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    key.descriptors[2].buffer = {buffer, 0, 256};
    key.layout = layout;
    // 0x0005 sets bits 0 and 2, one for each binding in the layout. The key length runs to the end
    // of slot 2, 3 * 24 = 72 bytes, and so includes the unused slot 1.
    key.bindingMask = 0x0005;
    key.keyLength = 3 * 24;
    key.types[0] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    key.types[2] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    WriteDescriptorSet(set, key, device);
    // One Vulkan call for each bit set in the mask, which makes two.
    EXPECT_EQ(updates.Calls(), 2);
    EXPECT_EQ(VulkanValidationMessages::Count(), 0) << VulkanValidationMessages::Texts();

    // Destroying the pool also frees the set allocated from it, so the set needs no call of its
    // own.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, memory, nullptr);
}

// Keys come from outside the cache as 8 plain bytes; one with bits in the zero field is no sampler
// description, and the two all-0xFE and all-0xFF keys are the map's own bucket markers.
TEST_F(VKSamplerCacheTest, KeysWithTheZeroFieldSetAreRefused)
{
    ConsoleCapture console;
    const SamplerKey valid = PackSamplerKey(DescribeSampler(1, 0, 0, 0, 1));
    // The zero field is bits 18 to 31. The last two keys set just its lowest and its highest bit
    // on an otherwise valid key, so a check that misses either end of the field fails.
    for (const uint64_t bits : {0xfefefefefefefefeull, 0xffffffffffffffffull, valid.bits | (1ull << 18), valid.bits | (1ull << 31)})
    {
        SCOPED_TRACE(testing::Message() << std::hex << bits);
        EXPECT_EQ(m_Cache->GetSampler({bits}), nullptr);
        // Asked a second time, in case the first refusal left an entry behind that a lookup would
        // now find.
        EXPECT_EQ(m_Cache->GetSampler({bits}), nullptr);
    }
    EXPECT_EQ(Creates(), 1) << "only the default sampler was made";
    EXPECT_EQ(m_Cache->GetSize(), 1u);
    EXPECT_NE(console.Text().find("Vulkan: sampler key 0xfefefefefefefefe is not a sampler description"), std::string::npos)
        << console.Text();
}

// A texture's mip bias is any float it was saved with; the device takes only biases within its
// limit, and the layer reports any other.
TEST_F(VKSamplerCacheTest, MipBiasesPastTheDeviceLimitAreClampedToIt)
{
    const float limit = GetVulkanCapabilities().limits->maxSamplerLodBias;
    // With a limit of 0 the positive and negative rows would expect the same value and prove
    // nothing about the clamp.
    ASSERT_GT(limit, 0.0f);
    // NaN compares false with any number, so a plain min and max does not reliably deal with it;
    // the expected bias is 0. -1.5 must pass unchanged, as Vulkan requires a limit of at least 2.
    const struct
    {
        float bias;
        float expected;
    } cases[] = {{100.0f, limit}, {-100.0f, -limit}, {std::numeric_limits<float>::infinity(), limit},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {-1.5f, -1.5f}, {limit, limit}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bias);
        SamplerDescription description = DescribeSampler(2, 0, 0, 0, 1);
        description.mipBias = c.bias;
        const SamplerKey key = PackSamplerKey(description);
        EXPECT_EQ(BuildSamplerCreateInfo(key).mipLodBias, c.expected);
        VKSampler* sampler = m_Cache->GetSampler(key);
        ASSERT_NE(sampler, nullptr);
        // For the NaN row this holds only if keys are compared as bits, since a NaN float is not
        // equal to itself.
        EXPECT_EQ(sampler->GetKey(), key) << "the key keeps the bias it was given";
    }
}
