#pragma once
// What is bound to each descriptor binding of the current program: four sets of up to 16
// bindings. Writers record a binding and mark its set changed only when its type or its 24-byte
// descriptor differs from what is there; Flush, before each draw or dispatch, gets a written set
// for every changed set from the program and binds runs of consecutive changed sets with one
// vkCmdBindDescriptorSets each. A dynamic uniform buffer moved within its buffer only rebinds
// the current set with new offsets; push constants follow the sets.
//
//     VKDescriptorState state(VK_PIPELINE_BIND_POINT_GRAPHICS);
//     state.SetPipelineLayout(layout, 2);
//     state.SetLayoutInfo(0, setLayout, layoutTypes, typeCounts, highestBinding);
//     state.BindUniformBuffer(word, {buffer, offset, range}, cpuData);
//     if (!state.Flush(commandBuffer, program)) ... skip the draw: no set could be made
//
// A state belongs to one recording context and is used by one thread at a time.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetKey.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKBufferResource;
class VKCommandBuffer;
class VKDescriptorSetProvider;
class VKProgramBase;

class VKDescriptorState
{
public:
    /// What Flush must do for a set.
    enum SetState : uint32_t
    {
        kSetCurrent = 0,
        /// Only the offsets of uniform buffers moved.
        kSetOffsetsChanged = 1,
        kSetContentsChanged = 2,
    };

    /// One binding as last written; type kNoType until the first write.
    struct Binding
    {
        uint32_t type;
        VkPipelineStageFlags stages;
        VKDescriptorRecord descriptor;
    };
    static constexpr uint32_t kNoType = 0xFFFFFFFFu;

    explicit VKDescriptorState(VkPipelineBindPoint bindPoint);

    /// No set current or touched, no layout, no push constants. Each command buffer starts so.
    void Reset();
    /// A new layout makes every set changed.
    void SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount);
    /// The set's layout and the program's tables for it (16 layout types, -1 = not in the layout;
    /// 11 per-type counts), kept by address. A new set layout makes the set changed.
    void SetLayoutInfo(uint32_t set, VkDescriptorSetLayout layout, const int32_t* layoutTypes, const uint32_t* typeCounts,
        uint32_t highestBinding);
    void ResetSet(uint32_t set);
    /// No set is current (every touched set is bound again at the next Flush); what was written
    /// stays bound.
    void RebindSets();
    /// The binding word whose uniform buffer is pushed as constants instead (kBindingWordNone).
    void SetPushConstantWord(uint32_t word) { m_PushConstantWord = word; }

    /// Writers. A word naming a set or binding past the 4 x 16 tables is ignored.
    /// A texture as the image service describes it for the binding's stages.
    void BindTexture(uint32_t word, const VkDescriptorImageInfo& image);
    /// Forgets what the binding held (nothing is written there until the next bind).
    void UnbindTexture(uint32_t word);
    void BindStorageImage(uint32_t word, const VkDescriptorImageInfo& image);
    /// The attachment's view and its current layout; the sampler is ignored.
    void BindInputAttachment(uint32_t word, const VkDescriptorImageInfo& image);
    /// A storage buffer, or one of its texel views when the layout (or, without one, the word)
    /// says texel buffer; the buffer is stamped with the command buffer's fence value.
    void BindStorageBuffer(uint32_t word, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer);
    /// The push-constant word only records the data (kept by address) and its size.
    void BindUniformBuffer(uint32_t word, const VkDescriptorBufferInfo& buffer, const void* data)
    {
        BindUniformBuffer(word, buffer.buffer, buffer.offset, buffer.range, data);
    }
    /// The same from values, as a per-draw writer holds them: a descriptor built in memory just
    /// before the call would be read back half by half, and a half of a store made as one pair
    /// waits for that store instead of being forwarded from it.
    void BindUniformBuffer(uint32_t word, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize range, const void* data);

    /// Record forms for per-set operations: the binding is named by a record (bits 1-5 the
    /// stages, vertex first; bit 6 the storage flag; bits 7-8 the view kind; bits 16-31 the
    /// binding) within `set`. They leave the touched mask to the caller (MarkSetTouched), and the
    /// uniform-buffer form never takes the push-constant block.
    void BindTextureRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image);
    void BindStorageImageRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image);
    void BindInputAttachmentRecord(uint32_t set, uint32_t record, const VkDescriptorImageInfo& image);
    void BindStorageBufferRecord(uint32_t set, uint32_t record, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer);
    void BindUniformBufferRecord(uint32_t set, uint32_t record, const VkDescriptorBufferInfo& buffer);
    void MarkSetTouched(uint32_t set)
    {
        if (set < kMaxDescriptorSets)
            m_TouchedSets |= 1u << set;
    }

    /// Clears the bound bits of uniform buffers (types 6 and 8) of every set or of one; the stored
    /// descriptors stay, so writing the same one again counts as a change. Only bound bindings go
    /// into the next set made, so a forgotten binding not written again is left out of it.
    void ForgetUniformBuffers();
    void ForgetUniformBuffers(uint32_t set);
    /// The same for every other binding.
    void ForgetOtherBindings();
    void ForgetOtherBindings(uint32_t set);

    /// Binds what the next draw or dispatch needs. False when the program could not give a set:
    /// the draw or dispatch must be skipped (the set stays changed for the next one).
    bool Flush(VKCommandBuffer& commandBuffer, VKDescriptorSetProvider& program);
    /// The same with the sets of a program's descriptor-set caches.
    bool Flush(VKCommandBuffer& commandBuffer, VKProgramBase& program);
    /// Gives the state the program's pipeline layout, set layouts and push-constant word, as
    /// binding the program does.
    void SetProgramLayouts(const VKProgramBase& program);

    VkDescriptorSet GetCurrentSet(uint32_t set) const { return m_Sets[set].current; }
    SetState GetSetState(uint32_t set) const { return SetState(m_Sets[set].state); }
    /// The set's bindings written since its last reset or forget, one bit per binding.
    uint32_t GetBoundMask(uint32_t set) const { return m_Sets[set].boundMask; }
    uint32_t GetTouchedSets() const { return m_TouchedSets; }
    const Binding& GetBinding(uint32_t set, uint32_t binding) const { return m_Sets[set].bindings[binding]; }

private:
    struct SetBlock
    {
        Binding bindings[kMaxSetBindings];
        VkDescriptorSetLayout layout;
        uint32_t highestBinding;
        const uint32_t* typeCounts;
        const int32_t* layoutTypes;
        VkDescriptorSet current;
        uint32_t boundMask;
        uint32_t state;
    };

    // The set and binding of a word that fits the tables (marking the set touched when asked);
    // null otherwise.
    Binding* Resolve(uint32_t word, bool touch, SetBlock*& block);
    static uint32_t RecordWord(uint32_t set, uint32_t record);
    void WriteImage(uint32_t word, bool touch, uint32_t type, const VkDescriptorImageInfo& image);
    void WriteStorageBuffer(uint32_t word, bool touch, VKBufferResource& buffer, const VKCommandBuffer& commandBuffer);
    void WriteUniformBuffer(uint32_t word, bool touch, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize range);
    // Stores the binding and marks its set changed unless it is bound with the same type and bytes.
    void Write(SetBlock& block, Binding& binding, uint32_t bindingIndex, uint32_t type, VkPipelineStageFlags stages,
        const VKDescriptorRecord& descriptor);
    int32_t LayoutType(const SetBlock& block, uint32_t binding) const
    {
        return block.layoutTypes != nullptr ? block.layoutTypes[binding] : -1;
    }
    void ForgetBindings(uint32_t set, bool uniformBuffers);
    void BindPending(VKCommandBuffer& commandBuffer);

    SetBlock m_Sets[kMaxDescriptorSets];
    uint32_t m_TouchedSets = 0;
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    VkPipelineBindPoint m_BindPoint;
    uint32_t m_PushConstantWord = kBindingWordNone;
    const void* m_PushConstantData = nullptr;
    uint32_t m_PushConstantSize = 0;
    // The run of consecutive changed sets being gathered, from m_PendingFirstSet on.
    dynamic_array<VkDescriptorSet> m_PendingSets;
    dynamic_array<uint32_t> m_PendingOffsets;
    uint32_t m_PendingFirstSet = 0;
};
