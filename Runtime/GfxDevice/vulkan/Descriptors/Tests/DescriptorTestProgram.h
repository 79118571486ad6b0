#pragma once
// Test support for the descriptor-set cache and the binding state: what a program holds for its
// descriptor sets (layouts made with direct Vulkan calls, per-binding types and per-type counts,
// a cache and free list per set, a pool set, a pipeline layout with an optional push-constant
// range), listening for buffer, image-view and buffer-view destruction as programs do. Lookups
// through the provider interface are counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/DescriptorTestImage.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"

/// One binding of a test set layout.
struct DescriptorTestBinding
{
    uint32_t binding;
    VkDescriptorType type;
};

class DescriptorTestProgram final : public VKResourceListener, public VKDescriptorSetProvider
{
public:
    static constexpr uint32_t kEventMask = (1u << kVKEventBufferDestroyed) | (1u << kVKEventImageViewDestroyed) |
        (1u << kVKEventBufferViewDestroyed);

    /// One entry per set index (an empty one makes an empty layout); push constants, when asked,
    /// are a fragment-stage range of that many bytes.
    DescriptorTestProgram(VkDevice device, VKReleaseQueue* queue, const std::vector<std::vector<DescriptorTestBinding>>& sets,
        uint32_t pushConstantBytes = 0)
        : VKResourceListener(kEventMask), m_Device(device), m_Queue(queue), m_Pools(device)
    {
        GetResourceEventRegistry().Register(this, kEventMask);
        m_SetCount = static_cast<uint32_t>(sets.size());
        std::vector<VkDescriptorSetLayout> layouts;
        for (uint32_t set = 0; set < m_SetCount; ++set)
        {
            Slot& slot = m_Slots[set];
            std::vector<VkDescriptorSetLayoutBinding> bindings;
            for (const DescriptorTestBinding& entry : sets[set])
            {
                VkDescriptorSetLayoutBinding binding = {};
                binding.binding = entry.binding;
                binding.descriptorType = entry.type;
                binding.descriptorCount = 1;
                // Input attachments are read by fragment shaders only.
                binding.stageFlags = entry.type == VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT ? VK_SHADER_STAGE_FRAGMENT_BIT : VK_SHADER_STAGE_ALL;
                bindings.push_back(binding);
                slot.layoutTypes[entry.binding] = entry.type;
                slot.counts[entry.type] += 1;
                slot.highestBinding = std::max(slot.highestBinding, entry.binding);
            }
            VkDescriptorSetLayoutCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.bindingCount = static_cast<uint32_t>(bindings.size());
            info.pBindings = bindings.data();
            EXPECT_EQ(vkCreateDescriptorSetLayout(device, &info, nullptr, &slot.layout), VK_SUCCESS);
            layouts.push_back(slot.layout);
        }
        VkPushConstantRange range = {VK_SHADER_STAGE_FRAGMENT_BIT, 0, pushConstantBytes};
        VkPipelineLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = m_SetCount;
        info.pSetLayouts = layouts.data();
        info.pushConstantRangeCount = pushConstantBytes != 0 ? 1 : 0;
        info.pPushConstantRanges = &range;
        EXPECT_EQ(vkCreatePipelineLayout(device, &info, nullptr, &m_PipelineLayout), VK_SUCCESS);
    }

    ~DescriptorTestProgram() override
    {
        GetResourceEventRegistry().Unregister(this);
        for (Slot& slot : m_Slots)
        {
            slot.cache.Reset();
            if (slot.layout != VK_NULL_HANDLE)
                vkDestroyDescriptorSetLayout(m_Device, slot.layout, nullptr);
        }
        vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
    }

    VkDescriptorSet GetDescriptorSet(uint32_t setIndex, const VKDescriptorSetKey& key) override
    {
        ++m_Lookups;
        Slot& slot = m_Slots[setIndex];
        VKDescriptorSetSource source;
        source.device = m_Device;
        source.layout = slot.layout;
        source.counts = slot.counts;
        source.pools = &m_Pools;
        source.freeList = &slot.freeList;
        source.releaseQueue = m_Queue;
        return slot.cache.GetOrCreate(key, source);
    }

    void OnBufferDestroyed(VkBuffer buffer) override { Purge(kVKPurgeBuffer, reinterpret_cast<uint64_t>(buffer)); }
    void OnImageViewDestroyed(VkImageView view) override { Purge(kVKPurgeImageView, reinterpret_cast<uint64_t>(view)); }
    void OnBufferViewDestroyed(VkBufferView view) override { Purge(kVKPurgeBufferView, reinterpret_cast<uint64_t>(view)); }

    /// Gives the state this program's layouts, as binding a program does.
    void ApplyTo(VKDescriptorState& state, uint32_t pushConstantWord = kBindingWordNone)
    {
        state.SetPipelineLayout(m_PipelineLayout, m_SetCount);
        for (uint32_t set = 0; set < m_SetCount; ++set)
            state.SetLayoutInfo(set, m_Slots[set].layout, m_Slots[set].layoutTypes, m_Slots[set].counts, m_Slots[set].highestBinding);
        state.SetPushConstantWord(pushConstantWord);
    }

    /// A zero-filled key of the set with its layout and length, for tests that fill it themselves.
    VKDescriptorSetKey EmptyKey(uint32_t set) const
    {
        VKDescriptorSetKey key;
        std::memset(static_cast<void*>(&key), 0, sizeof(key));
        key.layout = m_Slots[set].layout;
        key.keyLength = static_cast<uint16_t>(sizeof(VKDescriptorRecord) * (m_Slots[set].highestBinding + 1));
        return key;
    }

    VKDescriptorSetCache& Cache(uint32_t set) { return m_Slots[set].cache; }
    dynamic_array<VkDescriptorSet>& FreeList(uint32_t set) { return m_Slots[set].freeList; }
    VKDescriptorPoolSet& Pools() { return m_Pools; }
    VkPipelineLayout PipelineLayout() const { return m_PipelineLayout; }
    int Lookups() const { return m_Lookups.load(); }

private:
    struct Slot
    {
        Slot() : freeList(kMemGfxDevice) { std::fill(std::begin(layoutTypes), std::end(layoutTypes), -1); }
        VKDescriptorSetCache cache;
        dynamic_array<VkDescriptorSet> freeList;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        int32_t layoutTypes[kMaxSetBindings];
        uint32_t counts[VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT + 1] = {};
        uint32_t highestBinding = 0;
    };

    void Purge(VKDescriptorPurgeKind kind, uint64_t handle)
    {
        for (uint32_t set = 0; set < m_SetCount; ++set)
            m_Slots[set].cache.Purge(kind, handle, m_Slots[set].freeList);
    }

    VkDevice m_Device;
    VKReleaseQueue* m_Queue;
    VKDescriptorPoolSet m_Pools;
    Slot m_Slots[kMaxDescriptorSets];
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    std::atomic<int> m_Lookups{0};
};
