/*
 * Registers a program for resource events for its whole lifetime and resets its descriptor set
 * slots. Set layouts are destroyed in DestroySetLayouts, which skips null handles and nulls those
 * it destroys, so calling it again does nothing.
 */
#include "Runtime/GfxDevice/vulkan/VKProgramBase.h"

#include <cstring>

VKProgramBase::VKProgramBase(VkDevice device) : VKResourceListener(kEventMask), m_Device(device)
{
    GetResourceEventRegistry().Register(this, kEventMask);
    for (VKProgramSetSlot& slot : m_Sets)
    {
        for (int32_t& type : slot.bindingTypes)
            type = -1;
        std::memset(slot.typeCounts, 0, sizeof(slot.typeCounts));
    }
}

VKProgramBase::~VKProgramBase()
{
    for (int set = int(kMaxDescriptorSets) - 1; set >= 0; --set)
        {
        m_Sets[set].freeList.clear();
        // Clearing alone may keep the capacity; this asks for the memory back as well.
        m_Sets[set].freeList.shrink_to_fit();
    }
    GetResourceEventRegistry().Unregister(this);
}

void VKProgramBase::DestroySetLayouts()
{
    for (VKProgramSetSlot& slot : m_Sets)
    {
        if (slot.layout == VK_NULL_HANDLE)
            continue;
        // Caches keyed by the layout forget it while the handle can still be compared.
        GetResourceEventRegistry().SendDescriptorSetLayoutDestroyed(slot.layout);
        vkDestroyDescriptorSetLayout(m_Device, slot.layout, nullptr);
        slot.layout = VK_NULL_HANDLE;
    }
}
