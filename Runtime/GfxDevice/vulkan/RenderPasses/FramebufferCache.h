#pragma once
// The framebuffers of one device. A render pass begun on a setup needs a VkFramebuffer binding
// the views of its attachments (all primary views first, then the resolve views); the cache
// keys it by render pass, size, layer count and views, makes it on the first request and keeps
// it until one of its views is removed or the cache is destroyed with the device. Key building
// asks the render surfaces for their views (VKRenderSurfaceServices.h) before the mutex is taken;
// every map access runs under it, so several recording threads and image destruction on another
// thread share one cache. Images tell it of their dying views as its VKFramebufferViewListener.
//
//     FramebufferSetup framebuffer;
//     cache.GetOrCreate(framebuffer, commandBuffer, setup, renderPass, imageIndex);
//     ... begin the pass with framebuffer.framebuffer, framebuffer.width, framebuffer.height ...
//     framebuffer.Release(commandBuffer);   // when the pass ends
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/Memory/STLAllocator.h"

struct RenderPassSetup;

/// Views one framebuffer binds: 8 colour attachments and a depth attachment, with one resolve
/// view per multisampled attachment.
constexpr uint32_t kFramebufferMaxViews = 17;

struct FramebufferKey
{
    /// View slots used, primary and resolve views together.
    uint32_t attachmentCount = 0;
    /// The first attachment's surface size shifted right by its mip level.
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t renderPass = 0;
    uint64_t views[kFramebufferMaxViews] = {};
    uint32_t layerCount = 0;

    /// Count, width, height, render pass, the used views in slot order, then layers; unsigned.
    friend bool operator<(const FramebufferKey& a, const FramebufferKey& b);
};

/// What a render pass binds; kept by the caller while the pass lasts.
struct FramebufferSetup
{
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    /// One record per used view slot, in the key's order; the others are empty or stale.
    AttachmentView views[kFramebufferMaxViews];
    uint32_t attachmentCount = 0;

    /// Hands every used view record back (restoring sub-range layouts) and empties the result.
    void Release(VKCommandBuffer& commandBuffer);
    /// Whether a used view record carries the surface's memoryless flag.
    bool HasFlaggedAttachment() const;
};

class FramebufferCache final : public VKFramebufferViewListener
{
public:
    explicit FramebufferCache(VkDevice device);
    /// Destroys every framebuffer it made.
    ~FramebufferCache();
    FramebufferCache(const FramebufferCache&) = delete;
    FramebufferCache& operator=(const FramebufferCache&) = delete;

    /// Fills `result` with the framebuffer of the setup's views for the render pass, made on first
    /// request. A view the surfaces cannot give is reported once and left out. A setup without
    /// attachments, with a first attachment without a surface, or needing more than 17 views is
    /// reported and answers an empty result; a null render pass answers one too. A failed creation answers a null framebuffer (reported)
    /// and is tried again by the next request. The recording thread of `commandBuffer`.
    void GetOrCreate(FramebufferSetup& result, VKCommandBuffer& commandBuffer, const RenderPassSetup& setup,
        VkRenderPass renderPass, int32_t imageIndex);
    /// Destroys and forgets every framebuffer that binds the view; called before the view is
    /// destroyed. Any thread.
    void RemoveImageView(VkImageView view);
    /// What an image calls while it destroys one of its attachment views.
    void RemoveFramebuffersUsing(VkImageView view) override { RemoveImageView(view); }
    /// Keys cached. Any thread.
    size_t GetSize() const;

private:
    using Map = std::map<FramebufferKey, VkFramebuffer, std::less<FramebufferKey>,
        stl_allocator<std::pair<const FramebufferKey, VkFramebuffer>, kMemGfxDevice>>;

    VkDevice m_Device;
    Map m_Framebuffers;
    mutable Mutex m_Mutex;
};
