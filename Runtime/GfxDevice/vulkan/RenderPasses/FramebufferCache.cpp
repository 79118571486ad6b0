/*
 * Turns a render pass setup into a framebuffer: the first attachment gives the size, the surfaces
 * supply the views, and the views go both into the lookup key and into the caller's
 * FramebufferSetup. The map then answers with a stored handle, or a new one is created. The caller
 * holds the view records and gives them back with Release, while the framebuffers belong to the
 * cache. RemoveImageView has to run before a view dies, because the keys hold raw view handles.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassKey.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
const char kFramebufferCacheUnit[] = "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache";

// Five bits of the packed word give the size shift, so a framebuffer never shifts past its width.
int32_t FramebufferMip(uint32_t target)
{
    return int32_t((target >> 20) & 0x1F);
}

// Halves a size once per mip level and never goes below 1: 1920 at mip 3 gives 240, while 5 at mip
// 3 shifts to 0 and is raised to 1. A size of zero or less also ends as 1.
uint32_t ShiftedSize(int32_t size, int32_t mip)
{
    const uint32_t shifted = size > 0 ? uint32_t(size) >> mip : 0;
    return shifted > 0 ? shifted : 1;
}

using SurfaceViewFunction = void (*)(AttachmentView&, const RenderSurface&, VKCommandBuffer&, int32_t, int32_t, int32_t,
    int32_t);

// Asks for one attachment's view and appends it to the key and the result; a missing one is
// reported once and left out.
void AppendView(FramebufferKey& key, FramebufferSetup& result, SurfaceViewFunction makeView,
    const RenderPassAttachment& attachment, VKCommandBuffer& commandBuffer, int32_t imageIndex, const char* missing)
{
    // The key's count is the next free slot. No bound is tested here, since GetOrCreate has
    // already refused setups that need too many views.
    AttachmentView& view = result.views[key.attachmentCount];
    view = AttachmentView();
    if (attachment.surface != nullptr)
    {
        const AttachmentTarget target = UnpackAttachmentTarget(attachment.target);
        makeView(view, *attachment.surface, commandBuffer, target.cubeFace, target.depthSlice, imageIndex,
            FramebufferMip(attachment.target));
    }
    const VkImageView handle = view.GetVkImageView();
    if (handle == VK_NULL_HANDLE)
    {
        // Empties the slot again and leaves the count alone, so the next view lands in it.
        view = AttachmentView();
        LogOnce(missing, kLogModeError, 0);
        return;
    }
    key.views[key.attachmentCount] = uint64_t(handle);
    ++key.attachmentCount;
}
} // namespace

// Compares everything that shapes the framebuffer; two requests that differed in an uncompared
// field would share one handle.
bool operator<(const FramebufferKey& a, const FramebufferKey& b)
{
    if (a.attachmentCount != b.attachmentCount)
        return a.attachmentCount < b.attachmentCount;
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    if (a.renderPass != b.renderPass)
        return a.renderPass < b.renderPass;
    const uint32_t count = a.attachmentCount < kFramebufferMaxViews ? a.attachmentCount : kFramebufferMaxViews;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (a.views[i] != b.views[i])
            return a.views[i] < b.views[i];
    }
    return a.layerCount < b.layerCount;
}

void FramebufferSetup::Release(VKCommandBuffer& commandBuffer)
{
    for (uint32_t i = 0; i < attachmentCount && i < kFramebufferMaxViews; ++i)
        views[i].Release(commandBuffer);
    *this = FramebufferSetup();
}

bool FramebufferSetup::HasFlaggedAttachment() const
{
    // Records at or past the count can be left over from an earlier pass and would give a false
    // answer.
    for (uint32_t i = 0; i < attachmentCount && i < kFramebufferMaxViews; ++i)
    {
        if (views[i].memoryless != 0)
            return true;
    }
    return false;
}

FramebufferCache::FramebufferCache(VkDevice device) : m_Device(device)
{
}

FramebufferCache::~FramebufferCache()
{
    MutexAutoLock lock(m_Mutex);
    for (const auto& [key, framebuffer] : m_Framebuffers)
    {
        // A null value is the placeholder of a creation that failed.
        if (framebuffer != VK_NULL_HANDLE)
            vkDestroyFramebuffer(m_Device, framebuffer, nullptr);
    }
    m_Framebuffers.clear();
}

void FramebufferCache::GetOrCreate(FramebufferSetup& result, VKCommandBuffer& commandBuffer,
    const RenderPassSetup& setup, VkRenderPass renderPass, int32_t imageIndex)
{
    // Records past the count are never read: only the used ones are written, which keeps a hit
    // from clearing and copying all seventeen.
    result.framebuffer = VK_NULL_HANDLE;
    result.width = 0;
    result.height = 0;
    result.attachmentCount = 0;
    if (setup.attachments.empty() || setup.attachments[0].surface == nullptr)
    {
        ReportError("Framebuffer refused: a render pass needs a first attachment with a surface");
        return;
    }
    // Counts the worst case before any view is requested, so a refusal leaves nothing to release:
    // nine attachments of which eight resolve need 9 + 8 = 17 and pass, ten with eight need 18 and
    // are refused.
    size_t viewCount = setup.attachments.size();
    for (const RenderPassAttachment& attachment : setup.attachments)
        viewCount += AttachmentResolvesInPass(attachment) ? 1 : 0;
    if (viewCount > kFramebufferMaxViews)
    {
        ReportError(FormatString("Framebuffer refused: %d views with the resolve views, a framebuffer binds at most %d",
            int32_t(viewCount), int32_t(kFramebufferMaxViews))
                        .c_str());
        return;
    }
    // A render pass whose creation failed (already reported) binds nothing; no view is asked for,
    // so there is nothing to release either.
    if (renderPass == VK_NULL_HANDLE)
        return;

    const RenderPassAttachment& first = setup.attachments[0];
    const VKRenderSurfaceServices& surfaces = GetVKRenderSurfaceServices();
    FramebufferKey key;
    key.renderPass = uint64_t(renderPass);
    const int32_t mip = FramebufferMip(first.target);
    key.width = ShiftedSize(first.surface->m_Width, mip);
    key.height = ShiftedSize(first.surface->m_Height, mip);
    // The order matters: BuildRenderPassKey numbers its resolve twins after all attachments and in
    // attachment order, and Vulkan matches framebuffer views to the render pass by index.
    for (const RenderPassAttachment& attachment : setup.attachments)
        AppendView(key, result, surfaces.attachmentView, attachment, commandBuffer, imageIndex,
            "Missing Vulkan framebuffer attachment image?");
    for (const RenderPassAttachment& attachment : setup.attachments)
    {
        if (AttachmentResolvesInPass(attachment))
            AppendView(key, result, surfaces.resolveView, attachment, commandBuffer, imageIndex,
                "Missing Vulkan framebuffer attachment resolve image?");
    }
    // All slices: as many layers as every attachment has at the level (a framebuffer may have no
    // more layers than any of its views; a volume's 2D depth buffer has one).
    key.layerCount = 1;
    if (UnpackAttachmentTarget(first.target).depthSlice == -1)
    {
        key.layerCount = surfaces.surfaceLayerCount(*first.surface, mip);
        // A first surface with 16 layers next to one with a single layer gives min(16, 1) = 1.
        for (const RenderPassAttachment& attachment : setup.attachments)
            if (attachment.surface != nullptr)
                key.layerCount = std::min(key.layerCount, surfaces.surfaceLayerCount(*attachment.surface, mip));
    }
    result.width = key.width;
    result.height = key.height;
    // Set before creation is attempted, so Release still returns the views when no framebuffer
    // could be made.
    result.attachmentCount = key.attachmentCount;
    if (key.attachmentCount == 0)
        return;

    // Held across lookup and creation; otherwise two threads missing the same key could both
    // create a framebuffer and one handle would be lost.
    MutexAutoLock lock(m_Mutex);
    // A new key gets a null placeholder. Map nodes do not move, so writing through the reference
    // fills the entry, and one left null by a failure enters the creation branch again.
    VkFramebuffer& framebuffer = m_Framebuffers.try_emplace(key, VK_NULL_HANDLE).first->second;
    if (framebuffer == VK_NULL_HANDLE)
    {
        VkImageView views[kFramebufferMaxViews];
        for (uint32_t i = 0; i < key.attachmentCount; ++i)
            views[i] = VkImageView(key.views[i]);
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass;
        info.attachmentCount = key.attachmentCount;
        info.pAttachments = views;
        info.width = key.width;
        info.height = key.height;
        info.layers = key.layerCount;
        VkFramebuffer created = VK_NULL_HANDLE;
        if (CheckVkResult(vkCreateFramebuffer(m_Device, &info, nullptr, &created), kFramebufferCacheUnit, __LINE__) ==
            VK_SUCCESS)
            framebuffer = created;
    }
    result.framebuffer = framebuffer;
}

void FramebufferCache::RemoveImageView(VkImageView view)
{
    if (view == VK_NULL_HANDLE)
        return;
    MutexAutoLock lock(m_Mutex);
    // Tests each entry, since the sort order cannot be searched by view. No key may stay behind:
    // the driver can give a later view the same handle value, and the old framebuffer would then
    // be found for it.
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        const FramebufferKey& key = entry->first;
        bool uses = false;
        for (uint32_t i = 0; i < key.attachmentCount && !uses; ++i)
            uses = key.views[i] == uint64_t(view);
        if (!uses)
        {
            ++entry;
            continue;
        }
        // Destroyed at once, so submitted commands that use the framebuffer must have finished.
        if (entry->second != VK_NULL_HANDLE)
            vkDestroyFramebuffer(m_Device, entry->second, nullptr);
        entry = m_Framebuffers.erase(entry);
    }
}

size_t FramebufferCache::GetSize() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Framebuffers.size();
}
