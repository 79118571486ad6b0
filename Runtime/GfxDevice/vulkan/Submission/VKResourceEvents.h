#pragma once
// The broadcast point through which caches forget Vulkan handles that are being destroyed: a
// listener registers for a mask of events, and code that destroys such an object sends the event
// first, while the handle can still be compared. No lock: registration, removal and sending run
// on the thread that drives the core device.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

enum VKResourceEvent : uint32_t
{
    kVKEventDescriptorSetLayoutDestroyed = 0,
    kVKEventAnyBufferDestroyed = 1,
    kVKEventBufferDestroyed = 2,
    kVKEventImageDestroyed = 3,
    kVKEventImageViewDestroyed = 4,
    kVKEventFrameAdvanced = 5,
    kVKEventBufferViewDestroyed = 6,
    kVKResourceEventCount = 7,
};

/// Buffers whose usage has one of these bits are descriptor-usable and send event 2 as well.
constexpr uint32_t kVKDescriptorBufferUsageBits = 0x3C;

class VKResourceListener
{
public:
    explicit VKResourceListener(uint32_t eventMask = 0) : m_EventMask(eventMask) {}
    virtual void OnDescriptorSetLayoutDestroyed(VkDescriptorSetLayout) {}
    virtual void OnAnyBufferDestroyed(VkBuffer) {}
    virtual void OnBufferDestroyed(VkBuffer) {}
    virtual void OnImageDestroyed(VkImage) {}
    virtual void OnImageViewDestroyed(VkImageView) {}
    virtual void OnFrameAdvanced() {}
    virtual void OnBufferViewDestroyed(VkBufferView) {}
    virtual ~VKResourceListener() = default;

    uint32_t GetEventMask() const { return m_EventMask; }

protected:
    uint32_t m_EventMask;
};

class VKResourceEventRegistry
{
public:
    VKResourceEventRegistry();

    /// Adds the listener to the list of every event whose bit is in `mask` (pass the listener's own mask).
    void Register(VKResourceListener* listener, uint32_t mask);
    /// Removes the listener from the lists of its own mask; the last listener takes its place.
    void Unregister(VKResourceListener* listener);

    void SendDescriptorSetLayoutDestroyed(VkDescriptorSetLayout layout);
    void SendAnyBufferDestroyed(VkBuffer buffer);
    void SendBufferDestroyed(VkBuffer buffer);
    void SendImageDestroyed(VkImage image);
    void SendImageViewDestroyed(VkImageView view);
    void SendFrameAdvanced();
    void SendBufferViewDestroyed(VkBufferView view);

    /// Listeners of one event, in sending order.
    const dynamic_array<VKResourceListener*>& GetListeners(uint32_t event) const { return m_Listeners[event]; }

private:
    dynamic_array<VKResourceListener*> m_Listeners[kVKResourceEventCount];
};

VKResourceEventRegistry& GetResourceEventRegistry();
