/*
 * Maps each render pass key to one Vulkan render pass under a single mutex, leaves the creation to
 * CreateRenderPass and destroys all of them together.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"

RenderPassCache::RenderPassCache(VkDevice device) : m_Device(device)
{
}

RenderPassCache::~RenderPassCache()
{
    MutexAutoLock lock(m_Mutex);
    for (const auto& [key, renderPass] : m_RenderPasses)
    {
        if (renderPass != VK_NULL_HANDLE)
            vkDestroyRenderPass(m_Device, renderPass, nullptr);
    }
    m_RenderPasses.clear();
}

VkRenderPass RenderPassCache::GetOrCreate(const RenderPassKey& key)
{
    if (key.attachmentCount == 0)
        return VK_NULL_HANDLE;
    MutexAutoLock lock(m_Mutex);
    VkRenderPass& renderPass = m_RenderPasses.try_emplace(key, VK_NULL_HANDLE).first->second;
    // Null marks a new key or an earlier failure; the reference writes the result straight into
    // the map.
    if (renderPass == VK_NULL_HANDLE)
        renderPass = CreateRenderPass(m_Device, key);
    return renderPass;
}

size_t RenderPassCache::GetSize() const
{
    MutexAutoLock lock(m_Mutex);
    return m_RenderPasses.size();
}
