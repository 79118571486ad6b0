#pragma once
// The Vulkan side every program shares, graphics or compute: four descriptor-set slots (layout,
// per-binding types, per-type counts and the set's descriptor-set cache with its free list), the
// pipeline layout, the push-constant block and the descriptor pool set its sets come from. It
// listens for the destruction of buffers, image views and buffer views (event mask 0x54), whose
// descriptor sets its caches purge.
//
// Programs are created and destroyed on the thread that drives the core device; their caches are
// read from every recording thread (each cache has its own lock).
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKDescriptorPoolSet;
class VKDescriptorSetCache;
class VKReleaseQueue;
struct VKDescriptorSetKey;

/// Descriptor counts are kept per VkDescriptorType 0-10.
constexpr uint32_t kVKDescriptorTypeCount = 11;

/// One descriptor set index of a program.
struct VKProgramSetSlot
{
    VKProgramSetSlot() : freeList(kMemGfxDevice) {}

    /// Contents -> written VkDescriptorSet.
    VKDescriptorSetCache* cache = nullptr;
    /// Sets purged from the cache, ready to be rewritten.
    dynamic_array<VkDescriptorSet> freeList;
    /// VK_NULL_HANDLE when the program does not use the set.
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    /// VkDescriptorType of each binding, -1 when the binding is not in the layout.
    int32_t bindingTypes[kMaxSetBindings];
    /// Descriptors of each type one set needs (sizes the pools).
    uint32_t typeCounts[kVKDescriptorTypeCount];
    uint32_t highestBinding = 0;
};

class VKProgramBase : public VKResourceListener, public VKDescriptorSetProvider
{
public:
    static constexpr uint32_t kEventMask = (1u << kVKEventBufferDestroyed) | (1u << kVKEventImageViewDestroyed) |
        (1u << kVKEventBufferViewDestroyed);

    /// Registers for the three events. A null device makes a program without Vulkan objects.
    explicit VKProgramBase(VkDevice device);
    ~VKProgramBase() override;
    VKProgramBase(const VKProgramBase&) = delete;
    VKProgramBase& operator=(const VKProgramBase&) = delete;

    /// The set of index `set` written with the key's contents, found or made; null when no set
    /// could be allocated (the draw or dispatch is then skipped). Any recording thread.
    VkDescriptorSet GetDescriptorSet(uint32_t set, const VKDescriptorSetKey& key) override;
    /// Where the caches retire replaced tables; null keeps them until the program goes.
    void SetReleaseQueue(VKReleaseQueue* queue) { m_ReleaseQueue = queue; }

    // Purges: sets naming the handle move to their set's free list.
    void OnBufferDestroyed(VkBuffer buffer) override;
    void OnImageViewDestroyed(VkImageView view) override;
    void OnBufferViewDestroyed(VkBufferView view) override;

    VkDevice GetDevice() const { return m_Device; }
    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    uint32_t GetSetCount() const { return m_SetCount; }
    const VKProgramSetSlot& GetSet(uint32_t set) const { return m_Sets[set]; }
    /// Binding word of the push-constant block, kBindingWordNone when there is none.
    uint32_t GetPushConstantWord() const { return m_PushConstantWord; }
    int32_t GetPushConstantBuffer() const { return m_PushConstantBuffer; }
    VKDescriptorPoolSet* GetDescriptorPoolSet() const { return m_PoolSet; }

    VKProgramSetSlot m_Sets[kMaxDescriptorSets];
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    uint32_t m_PushConstantWord = kBindingWordNone;
    int32_t m_PushConstantBuffer = -1;
    VkDevice m_Device = VK_NULL_HANDLE;
    VKDescriptorPoolSet* m_PoolSet = nullptr;
    VKReleaseQueue* m_ReleaseQueue = nullptr;

protected:
    /// Sends event 0 for each existing set layout, then destroys it. Callers own the timing: the
    /// graphics program does it among its own members, the compute program after its pipeline.
    void DestroySetLayouts();
};
