#pragma once
// The render passes of one device, one per distinct key (RenderPassKey.h), made the first time a
// key is asked for and kept until the cache is destroyed with the device. Lookups come from the
// recording thread and from pipeline creation on other threads; the cache's mutex covers each
// whole lookup and creation.
//
//     RenderPassCache cache(device);
//     VkRenderPass pass = cache.GetOrCreate(key);   // VK_NULL_HANDLE: no attachments, or failed
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"
#include "Runtime/Memory/STLAllocator.h"

class RenderPassCache
{
public:
    explicit RenderPassCache(VkDevice device);
    /// Destroys every render pass it made.
    ~RenderPassCache();
    RenderPassCache(const RenderPassCache&) = delete;
    RenderPassCache& operator=(const RenderPassCache&) = delete;

    /// The render pass of the key, made on first request; VK_NULL_HANDLE for a key without
    /// attachments. A failed creation is reported, answers VK_NULL_HANDLE and is tried again by
    /// the next request. Any thread.
    VkRenderPass GetOrCreate(const RenderPassKey& key);
    /// Keys seen so far (failed ones included). Any thread.
    size_t GetSize() const;

private:
    using Map = std::map<RenderPassKey, VkRenderPass, std::less<RenderPassKey>,
        stl_allocator<std::pair<const RenderPassKey, VkRenderPass>, kMemGfxDevice>>;

    VkDevice m_Device;
    Map m_RenderPasses;
    mutable Mutex m_Mutex;
};
