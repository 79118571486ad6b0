#pragma once
// What the binding state asks of the bound program when it flushes: the written set for the
// contents of one set index. The program's descriptor-set caches answer (VKDescriptorSetCache);
// tests and benchmarks may answer with their own sets.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct VKDescriptorSetKey;

class VKDescriptorSetProvider
{
public:
    /// The set written with the key's contents; null when none could be made (the draw or
    /// dispatch is then skipped). Any recording thread.
    virtual VkDescriptorSet GetDescriptorSet(uint32_t setIndex, const VKDescriptorSetKey& key) = 0;

protected:
    ~VKDescriptorSetProvider() = default;
};
