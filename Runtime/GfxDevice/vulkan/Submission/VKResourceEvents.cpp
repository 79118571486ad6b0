/*
 * Keeps one list of listeners for each resource event and calls the matching handler on the
 * listeners in that list. A registration mask decides which lists a listener joins, and the Send
 * methods walk a single list each. The registry stores bare pointers, so a listener has to be
 * unregistered before it is destroyed.
 */
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"

namespace
{
VKResourceEventRegistry g_ResourceEventRegistry;
} // namespace

VKResourceEventRegistry& GetResourceEventRegistry()
{
    return g_ResourceEventRegistry;
}

VKResourceEventRegistry::VKResourceEventRegistry()
{
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
        m_Listeners[event] = dynamic_array<VKResourceListener*>(
            event == kVKEventBufferViewDestroyed ? kMemDynamicArray : kMemGfxDevice);
}

void VKResourceEventRegistry::Register(VKResourceListener* listener, uint32_t mask)
{
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
    {
        // Bit n stands for event n: a mask of 0x0C has bits 2 and 3 set and selects the
        // buffer-destroyed and image-destroyed lists.
        if ((mask & (1u << event)) == 0)
            continue;
        // Held once per list, whatever the caller does twice.
        bool present = false;
        for (VKResourceListener* held : m_Listeners[event])
            present |= held == listener;
        if (!present)
            m_Listeners[event].push_back(listener);
    }
}

void VKResourceEventRegistry::Unregister(VKResourceListener* listener)
{
    // The mask is read from the listener, not remembered from Register, so it must still cover the
    // lists the listener was added to.
    const uint32_t mask = listener->GetEventMask();
    for (uint32_t event = 0; event < kVKResourceEventCount; ++event)
    {
        if ((mask & (1u << event)) == 0)
            continue;
        dynamic_array<VKResourceListener*>& list = m_Listeners[event];
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == listener)
            {
                // Removal costs no shifting but changes the sending order: taking A out of A, B, C
                // leaves C, B. One match is enough, since Register keeps a listener at most once
                // per list.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        }
    }
}

// Walked by index, so a listener that registers another while it is being sent to (the array
// may move) does not break the walk.
#define QUELT_VK_SEND_RESOURCE_EVENT(event, call)                                   \
    for (size_t i = 0; i < m_Listeners[event].size(); ++i)            \
        m_Listeners[event][i]->call;

// The list size is read again on each pass, so a listener that joins this list during the send is
// reached by the same send.
void VKResourceEventRegistry::SendDescriptorSetLayoutDestroyed(VkDescriptorSetLayout layout)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventDescriptorSetLayoutDestroyed, OnDescriptorSetLayoutDestroyed(layout))
}

void VKResourceEventRegistry::SendAnyBufferDestroyed(VkBuffer buffer)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventAnyBufferDestroyed, OnAnyBufferDestroyed(buffer))
}

void VKResourceEventRegistry::SendBufferDestroyed(VkBuffer buffer)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventBufferDestroyed, OnBufferDestroyed(buffer))
}

void VKResourceEventRegistry::SendImageDestroyed(VkImage image)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventImageDestroyed, OnImageDestroyed(image))
}

void VKResourceEventRegistry::SendImageViewDestroyed(VkImageView view)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventImageViewDestroyed, OnImageViewDestroyed(view))
}

void VKResourceEventRegistry::SendFrameAdvanced()
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventFrameAdvanced, OnFrameAdvanced())
}

void VKResourceEventRegistry::SendBufferViewDestroyed(VkBufferView view)
{
    QUELT_VK_SEND_RESOURCE_EVENT(kVKEventBufferViewDestroyed, OnBufferViewDestroyed(view))
}
#undef QUELT_VK_SEND_RESOURCE_EVENT
