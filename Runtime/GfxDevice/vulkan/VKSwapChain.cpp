/*
 * Takes the device, queue and instance handles from the context and stores the two pointers as
 * given; the destructor's body does nothing itself.
 */
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

#include "Runtime/GfxDevice/vulkan/VKContext.h"

VKSwapChain::VKSwapChain(VKContext& context, VKFramebufferViewListener* framebufferCache, VKReleaseQueue* releaseQueue)
    : m_Device(context.device), m_Queue(context.graphicsQueue), m_QueueFamily(context.queueFamilyIndex),
      m_Instance(context.instance), m_PhysicalDevice(context.physicalDevice), m_FramebufferCache(framebufferCache),
      m_ReleaseQueue(releaseQueue)
{
}

VKSwapChain::~VKSwapChain() {}
