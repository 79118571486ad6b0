/*
 * Pins how a sampler description is packed into a 64-bit key, how the key becomes a
 * VkSamplerCreateInfo, and how a descriptor set key becomes vkUpdateDescriptorSets calls. No
 * device is needed. The sampler tests depend on two global capabilities, the anisotropy limit and
 * mirror-once support, which the fixture sets or puts back around each test. The descriptor test
 * points the Vulkan entry at a recorder that appends to a global list, so the list has to be
 * cleared before each call under test.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Images/Tests/SamplerDescriptionForTests.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetKey.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"

namespace
{
// Fixes the global anisotropy limit at 8, so that the expected values do not depend on the
// machine, and restores the saved limit afterwards. Mirror-once support is left switched on,
// whatever the test did with it.
class VKSamplerKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMaxAnisotropy = GetGpuCapabilities().maxAnisotropy;
        GetGpuCapabilities().maxAnisotropy = 8;
    }
    void TearDown() override
    {
        GetGpuCapabilities().maxAnisotropy = m_SavedMaxAnisotropy;
        SetMirrorOnceSupported(true);
    }

private:
    int m_SavedMaxAnisotropy = 1;
};
} // namespace

TEST_F(VKSamplerKeyTest, KeysBuildTheirCreateInfo)
{
    // filter is checked against both magnification and minification, since a description has a
    // single filter mode. Only filter value 2 is expected to blend between mip levels as well.
    struct Case
    {
        const char* name;
        SamplerDescription description;
        VkFilter filter;
        VkSamplerMipmapMode mipmap;
        VkSamplerAddressMode u, v, w;
        float maxAnisotropy;
        bool anisotropy;
        bool compare;
    };
    const VkSamplerAddressMode repeat = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    const VkSamplerAddressMode clamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    const VkSamplerAddressMode mirror = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    const Case cases[] = {
        {"trilinear, clamped to the device's 8", DescribeSampler(2, 1, 1, 0, 16), VK_FILTER_LINEAR,
            VK_SAMPLER_MIPMAP_MODE_LINEAR, clamp, clamp, repeat, 8.0f, true, false},
        {"bilinear", DescribeSampler(1, 0, 2, 1, 4), VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, repeat, mirror, clamp,
            4.0f, true, false},
        {"point", DescribeSampler(0, 0, 0, 0, 1), VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, repeat, repeat, repeat,
            1.0f, false, false},
        {"filter value 3 samples as point", DescribeSampler(3, 0, 0, 0, 1), VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
            repeat, repeat, repeat, 1.0f, false, false},
        {"anisotropy 0", DescribeSampler(1, 0, 0, 0, 0), VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, repeat, repeat,
            repeat, 1.0f, false, false},
        {"anisotropy 2", DescribeSampler(1, 0, 0, 0, 2), VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, repeat, repeat,
            repeat, 2.0f, true, false},
        {"depth comparison", DescribeSampler(1, 1, 1, 1, 1, kVKSamplerCompareDepth), VK_FILTER_LINEAR,
            VK_SAMPLER_MIPMAP_MODE_NEAREST, clamp, clamp, clamp, 1.0f, false, true},
        {"compare mode 1 does not compare", DescribeSampler(1, 0, 0, 0, 1, 1), VK_FILTER_LINEAR,
            VK_SAMPLER_MIPMAP_MODE_NEAREST, repeat, repeat, repeat, 1.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VkSamplerCreateInfo info = BuildSamplerCreateInfo(PackSamplerKey(c.description));
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        EXPECT_EQ(info.flags, 0u);
        EXPECT_EQ(info.magFilter, c.filter);
        EXPECT_EQ(info.minFilter, c.filter);
        EXPECT_EQ(info.mipmapMode, c.mipmap);
        EXPECT_EQ(info.addressModeU, c.u);
        EXPECT_EQ(info.addressModeV, c.v);
        EXPECT_EQ(info.addressModeW, c.w);
        // Anisotropy is held between 1 and the limit of 8: 16 becomes 8, 4 stays 4 and 0 becomes
        // 1. It is enabled only when the result is above 1.
        EXPECT_EQ(info.maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(info.anisotropyEnable, c.anisotropy ? VK_TRUE : VK_FALSE);
        // Only kVKSamplerCompareDepth turns comparison on; another mode, such as 1, leaves it off
        // and the operator at NEVER.
        EXPECT_EQ(info.compareEnable, c.compare ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(info.compareOp, c.compare ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_NEVER);
        EXPECT_EQ(info.minLod, 0.0f);
        // FLT_MAX puts no upper bound on the level of detail, so one sampler suits textures with
        // any number of mips.
        EXPECT_EQ(info.maxLod, FLT_MAX);
        EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
        EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
    }
}

TEST_F(VKSamplerKeyTest, PackingKeepsEachFieldInItsBits)
{
    // Anisotropy 300 is 0x12C, so its low byte is 0x2C, or 44. The filter sits in bits 8 and 9,
    // and the wraps, two bits each from bit 12, give 3 + 4 + 32 = 39.
    const SamplerKey key = PackSamplerKey(DescribeSampler(2, 3, 1, 2, 300, kVKSamplerCompareDepth, -1.5f));
    EXPECT_EQ(key.bits & 0xFF, 300u & 0xFF) << "anisotropy keeps its low 8 bits";
    EXPECT_EQ((key.bits >> 8) & 3, 2u);
    EXPECT_EQ((key.bits >> 10) & 3, 0u);
    EXPECT_EQ((key.bits >> 12) & 0x3F, 3u | (1u << 2) | (2u << 4));
    EXPECT_EQ((key.bits >> 18) & 0x3FFF, 0u);
    // The bias is read back through the create info. -1.5 has an exact float representation, so
    // exact equality is a fair test.
    EXPECT_EQ(BuildSamplerCreateInfo(key).mipLodBias, -1.5f);
    // Out-of-range modes stay in their two bits instead of spilling into the neighbours.
    const SamplerKey wide = PackSamplerKey(DescribeSampler(6, 7, 0, 0, 1));
    // 6 is 0b110 and keeps 0b10, which is 2; 7 keeps 3. With V and W at 0, the six wrap bits must
    // then be 3 as well, which shows that nothing leaked into V.
    EXPECT_EQ((wide.bits >> 8) & 3, 2u);
    EXPECT_EQ((wide.bits >> 12) & 0x3F, 3u);
    EXPECT_FALSE(PackSamplerKey(DescribeSampler(1, 0, 0, 0, 1)) == PackSamplerKey(DescribeSampler(1, 0, 0, 0, 1, 2, 0.25f)));
}

TEST_F(VKSamplerKeyTest, MirrorOnceFallsBackToMirroredRepeatWithoutTheExtension)
{
    const SamplerKey key = PackSamplerKey(DescribeSampler(1, 3, 3, 2, 1));
    // The key is packed once and built twice with the support flag changed in between, so the
    // fallback must be chosen when the create info is built and not stored in the key.
    SetMirrorOnceSupported(false);
    EXPECT_EQ(BuildSamplerCreateInfo(key).addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(GetSamplerAddressMode(kVKSamplerWrapMirrorOnce), VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    SetMirrorOnceSupported(true);
    const VkSamplerCreateInfo info = BuildSamplerCreateInfo(key);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    // W asked for ordinary mirroring, value 2, so the extension makes no difference to it.
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
}

namespace
{
// One captured descriptor write. The pointers are kept for comparing addresses only; they point
// into the key passed to WriteDescriptorSet and are valid no longer than that key.
struct RecordedWrite
{
    uint32_t binding;
    VkDescriptorType type;
    const void* image;
    const void* buffer;
    const void* texel;
};
// Global because a Vulkan entry point has no user data argument through which the recorder could
// reach a local list.
std::vector<RecordedWrite> g_RecordedWrites;

// Stands in for vkUpdateDescriptorSets, so the signature and calling convention must match it
// exactly. It demands one write and no copies in a call, yet loops over writeCount so that a
// batched call would still be recorded.
VKAPI_ATTR void VKAPI_CALL RecordDescriptorWrites(VkDevice, uint32_t writeCount, const VkWriteDescriptorSet* writes,
    uint32_t copyCount, const VkCopyDescriptorSet*)
{
    EXPECT_EQ(writeCount, 1u);
    EXPECT_EQ(copyCount, 0u);
    for (uint32_t i = 0; i < writeCount; ++i)
    {
        EXPECT_EQ(writes[i].descriptorCount, 1u);
        EXPECT_EQ(writes[i].dstArrayElement, 0u);
        g_RecordedWrites.push_back({writes[i].dstBinding, writes[i].descriptorType, writes[i].pImageInfo,
            writes[i].pBufferInfo, writes[i].pTexelBufferView});
    }
}
} // namespace

TEST(VKDescriptorSetKey, EachMaskedBindingIsOneWriteWithItsTypesDescriptor)
{
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    // The entry is a function pointer variable, so this assignment sends the writer's calls to the
    // recorder. The recorder ignores the device and does not look at the set, which is why null
    // handles are enough below.
    vkUpdateDescriptorSets = &RecordDescriptorWrites;
    VKDescriptorSetKey key = {};
    key.bindingMask = 0x0005;
    key.types[0] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    key.types[2] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    g_RecordedWrites.clear();
    WriteDescriptorSet(VK_NULL_HANDLE, key, VK_NULL_HANDLE);
    ASSERT_EQ(g_RecordedWrites.size(), 2u);
    EXPECT_EQ(g_RecordedWrites[0].binding, 0u);
    // The write must point into the caller's key itself, not into a copy.
    EXPECT_EQ(g_RecordedWrites[0].image, &key.descriptors[0].image);
    EXPECT_EQ(g_RecordedWrites[1].binding, 2u);
    EXPECT_EQ(g_RecordedWrites[1].buffer, &key.descriptors[2].buffer);

    // Which pointer each type reads; the highest binding is still written.
    enum Pointer { kNone, kImage, kBuffer, kTexel };
    // Indexed by the VkDescriptorType value, 0 to 10. A kNone type still produces a write, but
    // with all three pointers null.
    const Pointer pointers[11] = {kNone, kImage, kNone, kImage, kTexel, kTexel, kBuffer, kBuffer, kBuffer, kNone, kImage};
    for (int type = 0; type < 11; ++type)
    {
        SCOPED_TRACE(type);
        VKDescriptorSetKey one = {};
        // 0x8000 is bit 15 alone, so a loop that stops one binding early would record nothing.
        one.bindingMask = 0x8000;
        one.types[15] = static_cast<uint8_t>(type);
        g_RecordedWrites.clear();
        WriteDescriptorSet(VK_NULL_HANDLE, one, VK_NULL_HANDLE);
        ASSERT_EQ(g_RecordedWrites.size(), 1u);
        const RecordedWrite& write = g_RecordedWrites[0];
        EXPECT_EQ(write.binding, 15u);
        EXPECT_EQ(write.type, static_cast<VkDescriptorType>(type));
        // All three kinds are compared with the address of slot 15, so a slot's image, buffer and
        // texel data must start at the same place.
        EXPECT_EQ(write.image, pointers[type] == kImage ? static_cast<const void*>(&one.descriptors[15]) : nullptr);
        EXPECT_EQ(write.buffer, pointers[type] == kBuffer ? static_cast<const void*>(&one.descriptors[15]) : nullptr);
        EXPECT_EQ(write.texel, pointers[type] == kTexel ? static_cast<const void*>(&one.descriptors[15]) : nullptr);
    }

    // An empty mask must make no Vulkan call at all; a call with zero writes would fail the
    // recorder's own check.
    VKDescriptorSetKey empty = {};
    g_RecordedWrites.clear();
    WriteDescriptorSet(VK_NULL_HANDLE, empty, VK_NULL_HANDLE);
    EXPECT_TRUE(g_RecordedWrites.empty());
}
