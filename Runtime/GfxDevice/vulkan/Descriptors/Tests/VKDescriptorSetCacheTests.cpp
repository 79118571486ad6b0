/*
 * Checks the cache that maps the contents of a descriptor set to a written VkDescriptorSet. A test
 * program answers GetDescriptorSet from its cache; on a miss it takes a set from its free list or,
 * if that is empty, from its pools, and writes it. Destroying a buffer or image view sends an
 * event that purges the sets naming it from the caches and puts them on the free lists. The tests
 * tell these paths apart by counting vkAllocateDescriptorSets and vkUpdateDescriptorSets calls: a
 * hit makes neither, a reused set is only written, and a new set needs both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/Tests/DescriptorTestProgram.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"

namespace
{
// Divided by the 256-byte range this gives 256 separate offsets per buffer, and so up to 256
// different keys. The largest offset used here is 101 x 256 = 25856.
constexpr VkDeviceSize kTestBufferSize = 65536;
// Also the step between offsets. 256 is the largest alignment Vulkan lets a device demand for
// uniform buffer offsets, so multiples of it are valid on every device.
constexpr VkDeviceSize kUniformRange = 256;

class VKDescriptorSetCacheTest : public VulkanBufferTest
{
protected:
    // Buffers go before programs, so that the events sent by their destruction find the caches
    // still alive.
    void ReleaseAll() override
    {
        for (VKBufferResource* buffer : m_Buffers)
            Release(buffer, false);
        m_Buffers.clear();
        m_Programs.clear();
    }

    // The vector holds pointers, so a returned reference stays valid when a later call makes the
    // vector grow. Tests with two programs rely on this.
    DescriptorTestProgram& MakeProgram(const std::vector<std::vector<DescriptorTestBinding>>& sets)
    {
        m_Programs.push_back(std::make_unique<DescriptorTestProgram>(Device(), m_Queue.get(), sets));
        return *m_Programs.back();
    }
    DescriptorTestProgram& MakeUniformProgram() { return MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}}); }

    VKBufferResource* MakeBuffer(VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
    {
        VKBufferResource* buffer = m_Allocator->CreateBuffer(kTestBufferSize, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        EXPECT_NE(buffer, nullptr);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    /// Destroys the buffer the way the device does: its destruction sends the events first.
    void DestroyBuffer(VKBufferResource* buffer)
    {
        // Taken off the list first, or ReleaseAll would release the buffer a second time. The
        // buffer must come from MakeBuffer and still be listed, since erasing the end iterator is
        // undefined.
        m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), buffer));
        Release(buffer, false);
    }

    // Fills in binding 0 the way a draw would: descriptor, mask bit 0 and type have to agree,
    // because the set is written from them. Two keys for the same program differ only in the
    // buffer handle and the offset.
    static VKDescriptorSetKey UniformKey(const DescriptorTestProgram& program, VkBuffer buffer, VkDeviceSize offset)
    {
        VKDescriptorSetKey key = program.EmptyKey(0);
        key.descriptors[0].buffer = {buffer, offset, kUniformRange};
        key.bindingMask = 1;
        key.types[0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        return key;
    }

    std::vector<std::unique_ptr<DescriptorTestProgram>> m_Programs;
    std::vector<VKBufferResource*> m_Buffers;
};

TEST_F(VKDescriptorSetCacheTest, TheSameContentsGiveTheSameSetWithoutWritingIt)
{
    DescriptorTestProgram& program = MakeUniformProgram();
    VKBufferResource* buffer = MakeBuffer();
    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    const VkDescriptorSet first = program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), 0));
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(allocations.Calls(), 1);
    EXPECT_EQ(updates.Calls(), 1);

    EXPECT_EQ(program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), 0)), first);
    EXPECT_EQ(allocations.Calls(), 1);
    EXPECT_EQ(updates.Calls(), 1);

    // Any byte of the descriptors inside the key length makes another set; bytes past it do not.
    const VkDescriptorSet moved = program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), kUniformRange));
    EXPECT_NE(moved, first);
    VKDescriptorSetKey pastLength = UniformKey(program, buffer->GetBuffer(), 0);
    // The program has a single binding, so descriptor 1 lies past the key length. The 7 must
    // affect neither the hash nor the comparison.
    pastLength.descriptors[1].buffer.offset = 7;
    EXPECT_EQ(program.GetDescriptorSet(0, pastLength), first);
    // One write for the first key and one for the moved key; the key with the changed tail was a
    // hit.
    EXPECT_EQ(updates.Calls(), 2);
    EXPECT_EQ(program.Cache(0).GetLiveCount(), 2u);
}

TEST_F(VKDescriptorSetCacheTest, TheSeventeenthEntryGrowsTheTableAndTheOldTableWaitsInTheReleaseQueue)
{
    DescriptorTestProgram& program = MakeUniformProgram();
    VKBufferResource* buffer = MakeBuffer();
    std::vector<VkDescriptorSet> sets;
    // 16 entries fill exactly half of the 32 buckets, which is still allowed. Entry 17 would pass
    // the half and doubles the table to 64.
    for (VkDeviceSize i = 0; i < 16; ++i)
        sets.push_back(program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), i * kUniformRange)));
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 32u);
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
    sets.push_back(program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), 16 * kUniformRange)));
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 64u);
    // The one queued item is the old table, which is not freed on the spot but handed to the
    // release queue.
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u);

    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    // Each of the 17 keys must be found in the new table with its old set. An entry lost in the
    // move would show up as another set and a write.
    for (VkDeviceSize i = 0; i < 17; ++i)
        EXPECT_EQ(program.GetDescriptorSet(0, UniformKey(program, buffer->GetBuffer(), i * kUniformRange)), sets[i]) << i;
    EXPECT_EQ(updates.Calls(), 0);
    // Once the submitted work has finished, the queue lets the old table go.
    RunAndWait();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

TEST_F(VKDescriptorSetCacheTest, DestroyingABufferPurgesTheSetsOfEveryProgramAndTheNextNewKeyReusesOne)
{
    DescriptorTestProgram& first = MakeUniformProgram();
    DescriptorTestProgram& second = MakeUniformProgram();
    VKBufferResource* doomed = MakeBuffer();
    VKBufferResource* kept = MakeBuffer();
    VKBufferResource* unused = MakeBuffer();
    const VkDescriptorSet firstDoomed = first.GetDescriptorSet(0, UniformKey(first, doomed->GetBuffer(), 0));
    const VkDescriptorSet firstKept = first.GetDescriptorSet(0, UniformKey(first, kept->GetBuffer(), 0));
    // The second program names the doomed buffer at another offset: a purge goes by the buffer
    // handle and not by the whole key.
    const VkDescriptorSet secondDoomed = second.GetDescriptorSet(0, UniformKey(second, doomed->GetBuffer(), kUniformRange));

    // A buffer that no set names changes nothing.
    DestroyBuffer(unused);
    EXPECT_EQ(first.FreeList(0).size(), 0u);
    EXPECT_EQ(first.Cache(0).GetLiveCount(), 2u);
    EXPECT_EQ(second.Cache(0).GetLiveCount(), 1u);

    // One destruction has to reach both programs. Each gets its own set back on its own free list,
    // and the first program's entry for the kept buffer stays.
    DestroyBuffer(doomed);
    ASSERT_EQ(first.FreeList(0).size(), 1u);
    EXPECT_EQ(first.FreeList(0)[0], firstDoomed);
    ASSERT_EQ(second.FreeList(0).size(), 1u);
    EXPECT_EQ(second.FreeList(0)[0], secondDoomed);
    EXPECT_EQ(first.Cache(0).GetLiveCount(), 1u);
    EXPECT_EQ(second.Cache(0).GetLiveCount(), 0u);

    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    EXPECT_EQ(first.GetDescriptorSet(0, UniformKey(first, kept->GetBuffer(), 0)), firstKept);
    EXPECT_EQ(updates.Calls(), 0);
    // A new key with a set on the free list: no allocation is made, but one write is needed,
    // because the reused set still describes the destroyed buffer.
    EXPECT_EQ(first.GetDescriptorSet(0, UniformKey(first, kept->GetBuffer(), kUniformRange)), firstDoomed);
    EXPECT_EQ(allocations.Calls(), 0);
    EXPECT_EQ(updates.Calls(), 1);
    EXPECT_EQ(first.FreeList(0).size(), 0u);
}

TEST_F(VKDescriptorSetCacheTest, DestroyingAnImageViewPurgesSampledStorageAndInputAttachmentSets)
{
    // One view serves all the rows, while each row makes its own program. The checks look at the
    // current row's cache and free list, so entries left in the earlier programs do not disturb
    // them.
    const DescriptorTestImage image(Device());
    const VkImageView view = image.view;
    struct Row
    {
        const char* name;
        VkDescriptorType type;
        VkImageLayout layout;
        bool sampler;
    };
    const Row rows[] = {
        {"combined image sampler", VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, true},
        {"storage image", VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_IMAGE_LAYOUT_GENERAL, false},
        {"input attachment", VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        DescriptorTestProgram& program = MakeProgram({{{0, row.type}}});
        VKDescriptorSetKey key = program.EmptyKey(0);
        // Only the combined image sampler carries a sampler; the other two types ignore that
        // field, so it stays null in their keys.
        key.descriptors[0].image = {row.sampler ? image.sampler : VK_NULL_HANDLE, view, row.layout};
        key.bindingMask = 1;
        key.types[0] = static_cast<uint8_t>(row.type);
        const VkDescriptorSet set = program.GetDescriptorSet(0, key);
        ASSERT_NE(set, VK_NULL_HANDLE);

        // A buffer or buffer view with the same handle value is not the view.
        program.Cache(0).Purge(kVKPurgeBuffer, reinterpret_cast<uint64_t>(view), program.FreeList(0));
        program.Cache(0).Purge(kVKPurgeBufferView, reinterpret_cast<uint64_t>(view), program.FreeList(0));
        EXPECT_EQ(program.FreeList(0).size(), 0u);

        // Sent by hand in place of a real destruction. The view itself still exists, which lets
        // the same key be used again below.
        GetResourceEventRegistry().SendImageViewDestroyed(view);
        ASSERT_EQ(program.FreeList(0).size(), 1u);
        // A later view with the same handle value gets a freshly written set.
        ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
        // The purged entry may not be hit, even though the key is equal byte for byte. The set
        // comes back from the free list and is written anew.
        EXPECT_EQ(program.GetDescriptorSet(0, key), set);
        EXPECT_EQ(updates.Calls(), 1);
    }
}

TEST_F(VKDescriptorSetCacheTest, DestroyingATexelBufferPurgesTheSetsOfItsViews)
{
    DescriptorTestProgram& program = MakeProgram({{{0, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}, {2, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER}}});
    VKBufferResource* texels = MakeBuffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT);
    VKBufferResource* others = MakeBuffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT);
    auto key = [&](VKBufferResource* uniform, VKBufferResource* storage) {
        VKDescriptorSetKey k = program.EmptyKey(0);
        k.descriptors[0].texelView = uniform->GetTexelView(kVKTexelViewFloat);
        k.descriptors[2].texelView = storage->GetTexelView(kVKTexelViewUint);
        // Bits 0 and 2. Binding 1 is a gap in the layout: its bit stays clear and nothing is
        // filled in for it.
        k.bindingMask = 0x5;
        k.types[0] = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        k.types[2] = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        return k;
    };
    // Names the doomed buffer only in binding 2, so the purge has to look past the first binding.
    // The key after it names just the other buffer and must survive.
    ASSERT_NE(program.GetDescriptorSet(0, key(others, texels)), VK_NULL_HANDLE);
    ASSERT_NE(program.GetDescriptorSet(0, key(others, others)), VK_NULL_HANDLE);
    EXPECT_EQ(program.Cache(0).GetLiveCount(), 2u);
    // The keys hold texel views and not the buffer, so destroying the buffer has to purge by the
    // views made from it.
    DestroyBuffer(texels);
    EXPECT_EQ(program.FreeList(0).size(), 1u);
    EXPECT_EQ(program.Cache(0).GetLiveCount(), 1u);
}

TEST_F(VKDescriptorSetCacheTest, AfterEnoughPurgesTheNextInsertionShrinksTheTableAndEveryRemainingKeyHits)
{
    DescriptorTestProgram& program = MakeUniformProgram();
    constexpr int kBuffers = 10;
    constexpr int kKeysPerBuffer = 20;
    std::vector<VKBufferResource*> buffers;
    std::vector<VkDescriptorSet> keptSets;
    for (int b = 0; b < kBuffers; ++b)
    {
        buffers.push_back(MakeBuffer());
        for (int k = 0; k < kKeysPerBuffer; ++k)
        {
            const VkDescriptorSet set = program.GetDescriptorSet(0, UniformKey(program, buffers[b]->GetBuffer(), k * kUniformRange));
            ASSERT_NE(set, VK_NULL_HANDLE);
            if (b == 0)
                keptSets.push_back(set);
        }
    }
    // 200 entries are below half of 512 buckets.
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 512u);
    // Nine buffers with 20 keys each purge 180 of the 200 entries. A purge leaves the bucket count
    // alone; the size is settled at the next insertion.
    for (int b = 1; b < kBuffers; ++b)
        DestroyBuffer(buffers[b]);
    EXPECT_EQ(program.Cache(0).GetLiveCount(), 20u);
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 512u);

    // 21 live entries: halved while a fifth of the count still exceeds the 20 left, 512 -> 64.
    ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
    const VkDescriptorSet reused = program.GetDescriptorSet(0, UniformKey(program, buffers[0]->GetBuffer(), 100 * kUniformRange));
    EXPECT_NE(reused, VK_NULL_HANDLE);
    EXPECT_EQ(allocations.Calls(), 0);
    // The steps: 512 / 5 = 102, 256 / 5 = 51 and 128 / 5 = 25 are all above 20, so the table is
    // halved three times; 64 / 5 = 12 is not, so it stops at 64.
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 64u);
    EXPECT_EQ(program.Cache(0).GetLiveCount(), 21u);

    ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
    // The 20 kept keys must have moved into the smaller table with their sets, just as they do
    // when it grows.
    for (int k = 0; k < kKeysPerBuffer; ++k)
        EXPECT_EQ(program.GetDescriptorSet(0, UniformKey(program, buffers[0]->GetBuffer(), k * kUniformRange)), keptSets[k]) << k;
    EXPECT_EQ(program.GetDescriptorSet(0, UniformKey(program, buffers[0]->GetBuffer(), 100 * kUniformRange)), reused);
    EXPECT_EQ(updates.Calls(), 0);
    // Without further purges the table does not shrink again.
    program.GetDescriptorSet(0, UniformKey(program, buffers[0]->GetBuffer(), 101 * kUniformRange));
    EXPECT_EQ(program.Cache(0).GetBucketCount(), 64u);
}

TEST_F(VKDescriptorSetCacheTest, AKeyWhoseSetCannotBeAllocatedStoresNothing)
{
    DescriptorTestProgram& program = MakeUniformProgram();
    VKBufferResource* buffer = MakeBuffer();
    const VKDescriptorSetKey key = UniformKey(program, buffer->GetBuffer(), 0);
    {
        ScopedVulkanEntry<vkAllocateDescriptorSets> allocations;
        ScopedVulkanEntry<vkUpdateDescriptorSets> updates;
        allocations.Inject(VK_ERROR_OUT_OF_POOL_MEMORY);
        EXPECT_EQ(program.GetDescriptorSet(0, key), VK_NULL_HANDLE);
        // The first pool and the retry in a new one.
        EXPECT_EQ(allocations.Calls(), 2);
        EXPECT_EQ(updates.Calls(), 0);
        EXPECT_EQ(program.Cache(0).GetLiveCount(), 0u);
    }
    const VkDescriptorSet set = program.GetDescriptorSet(0, key);
    EXPECT_NE(set, VK_NULL_HANDLE);
    // The first lookup after the failure stored its set, so the second one is a hit. Had the
    // failure left a null set under this key, neither lookup could give a usable one.
    EXPECT_EQ(program.GetDescriptorSet(0, key), set);
}
} // namespace
