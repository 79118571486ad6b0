/*
 * Turns a stored setup into a begun render pass, and ends it again, through a small state machine.
 * SetSetup or Resume arms the setup, DeferClear may add clear values to it, and Begin consumes
 * both to build the key, the framebuffer binding and the clear values. The open pass is described
 * by the key, binding and subpass index, which ClearInPass, NextSubpass and End read. End derives
 * its variants from that key, releases the binding and then generates the mips collected for the
 * pass. Save and Restore move this whole state to another recorder while a pass is open.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"

#include <algorithm>

#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"

namespace
{
// The operations byte holds the load op in bits 0-1 and the stencil load op in bits 2-3: 0x06
// reads as load op 2 (don't care) and stencil load op 1 (clear).
constexpr uint8_t kLoadOpMask = 0x03;
constexpr uint8_t kStencilLoadOpMask = 0x0C;

bool SameIndices(const dynamic_array<int32_t>& a, const dynamic_array<int32_t>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool IsClear(int32_t loadAction)
{
    return loadAction == kRenderLoadActionClear;
}

uint8_t LoadOp(const RenderPassKeyAttachment& attachment)
{
    return attachment.operations & kLoadOpMask;
}

uint8_t StencilLoadOp(const RenderPassKeyAttachment& attachment)
{
    return uint8_t((attachment.operations & kStencilLoadOpMask) >> 2);
}

bool IsDepth(const RenderPassKeyAttachment& attachment)
{
    return (attachment.samples & kRenderPassKeyDepth) != 0;
}

uint32_t ShiftedSize(int32_t size, int32_t mip)
{
    // Mip sizes halve per level but stay at least 1: 1920 at mip 3 gives 240, 5 at mip 3 gives 0
    // and so 1. The clamp keeps the shift below 32, beyond which it would be undefined.
    const uint32_t shifted = size > 0 ? uint32_t(size) >> std::clamp(mip, 0, 31) : 0;
    return std::max(shifted, 1u);
}
} // namespace

bool SameRenderPassTargets(const RenderPassSetup& a, const RenderPassSetup& b)
{
    if (a.subPasses.size() != b.subPasses.size() || a.attachments.size() != b.attachments.size() ||
        a.depthAttachment != b.depthAttachment)
        return false;
    for (size_t i = 0; i < a.attachments.size(); ++i)
    {
        // Compared index by index, so the same surfaces in another order count as different
        // targets; subpasses refer to attachments by index.
        if (a.attachments[i].surface != b.attachments[i].surface || a.attachments[i].target != b.attachments[i].target)
            return false;
    }
    for (size_t i = 0; i < a.subPasses.size(); ++i)
    {
        const RenderSubPass& x = a.subPasses[i];
        const RenderSubPass& y = b.subPasses[i];
        if (x.readOnlyDepth != y.readOnlyDepth || !SameIndices(x.colorAttachments, y.colorAttachments) ||
            !SameIndices(x.inputAttachments, y.inputAttachments))
            return false;
    }
    return true;
}

RenderPassSwitcher::RenderPassSwitcher(const VKDrawState& dynamicState, FramebufferCache& framebuffers,
    RenderPassCache& renderPasses, bool useSecondaryBuffers)
    : m_DynamicState(&dynamicState), m_Framebuffers(&framebuffers), m_RenderPasses(&renderPasses),
      m_UseSecondaryBuffers(useSecondaryBuffers)
{
}

// Load actions count only after Resume has set its flag. A setup fresh from SetSetup has no flags,
// so its own CLEAR actions do not make this true until a clear is deferred.
bool RenderPassSwitcher::WouldClear() const
{
    if ((m_Flags & kVKPassDeferredClear) != 0)
        return true;
    if ((m_Flags & kVKPassLoadActionsFromResume) == 0)
        return false;
    for (const RenderPassAttachment& attachment : m_Setup.attachments)
    {
        if (IsClear(attachment.loadAction))
            return true;
    }
    return false;
}

bool RenderPassSwitcher::NeedsBeginForClear() const
{
    return IsPending() && WouldClear();
}

void RenderPassSwitcher::SetSetup(VKCommandBuffer& recorder, const RenderPassSetup& setup)
{
    // m_Setup keeps its old contents after Finish, so m_HasSetup must be tested too: otherwise
    // setting the same targets again would return here and leave them unarmed.
    if (m_HasSetup && SameRenderPassTargets(setup, m_Setup))
        return;
    // A clear asked of the old targets happens even when nothing was drawn into them.
    if (NeedsBeginForClear())
        BeginNow(recorder);
    // Replaced after the begin above, which still needs the old attachments. A pass that is open
    // at this point stays open until the next Begin or End, which work from m_Key and m_Binding.
    m_Setup = setup;
    m_HasSetup = true;
    m_Pending = true;
    // Flags and deferred clear belonged to the old targets; kept, they would clear the new ones.
    m_Flags = 0;
    m_DeferredClear = VKPassClear();
}

bool RenderPassSwitcher::BeginNow(VKCommandBuffer& recorder)
{
    // apply is false, so the store operations chosen at the begin stay as they are.
    if (m_Begun)
        End(recorder, false, -1, 0);
    return Begin(recorder);
}

void RenderPassSwitcher::BeginSecondary(VKCommandBuffer& recorder, int32_t subpass)
{
    // A recorder already in recorded secondary mode stays in it; any other mode becomes a direct
    // secondary. Pass, framebuffer and subpass are handed over because a secondary buffer that
    // continues a render pass has to inherit them.
    const int32_t mode = recorder.GetMode() == kVKCommandBufferSecondaryRecorded ? kVKCommandBufferSecondaryRecorded
                                                                                  : kVKCommandBufferSecondaryDirect;
    recorder.Begin(mode, m_RenderPass, m_Binding.framebuffer, uint32_t(subpass));
}

bool RenderPassSwitcher::Begin(VKCommandBuffer& recorder)
{
    if (!m_HasSetup)
        return false;
    if (m_Begun)
        End(recorder, false, -1, 0);
    // Reset ahead of the checks below, so a begin that fails no longer counts as pending either.
    m_Pending = false;
    m_Subpass = 0;

    // Copied before the deferred clear is reset. Without a deferred clear the copy is not valid,
    // and the clear values come from the setup's attachments instead.
    m_BeginClearValues = m_DeferredClear;
    m_BeginClearFlags = 0;
    const bool hasDepthAttachment = m_Setup.depthAttachment >= 0 && size_t(m_Setup.depthAttachment) < m_Setup.attachments.size();
    // Read before the loop below may overwrite the action with CLEAR; the stencil load op is
    // restored from it further down.
    const int32_t depthLoadAction = hasDepthAttachment ? m_Setup.attachments[m_Setup.depthAttachment].loadAction : kRenderLoadActionLoad;
    if ((m_Flags & kVKPassDeferredClear) != 0)
    {
        m_Flags &= ~kVKPassDeferredClear;
        m_BeginClearFlags = m_DeferredClear.flags;
        m_DeferredClear = VKPassClear();
        for (size_t i = 0; i < m_Setup.attachments.size(); ++i)
        {
            // A colour clear reaches all attachments except the depth one. The depth attachment
            // has a single load action, so a depth or a stencil flag sets it for both aspects; the
            // stencil part is corrected after the key is built.
            const bool depth = int32_t(i) == m_Setup.depthAttachment;
            if ((!depth && (m_BeginClearFlags & kVKClearColor) != 0) ||
                (depth && (m_BeginClearFlags & (kVKClearDepth | kVKClearStencil)) != 0))
                m_Setup.attachments[i].loadAction = kRenderLoadActionClear;
        }
    }

    // Two passes are looked up. Vulkan's pass compatibility ignores load and store operations, so
    // the framebuffer is requested with the compatible pass and can serve every variant, while
    // m_Key names the exact pass that is begun.
    RenderPassKey compatible;
    if (!BuildCompatibleRenderPassKey(m_Setup, compatible))
        return false;
    const VkRenderPass compatiblePass = m_RenderPasses->GetOrCreate(compatible);
    if (compatiblePass == VK_NULL_HANDLE || !BuildRenderPassKey(m_Setup, m_Key))
        return false;
    // A depth clear folded into the load leaves the stencil as the setup would have it: clearing
    // the depth of a depth-stencil target keeps its stencil.
    if ((m_BeginClearFlags & (kVKClearDepth | kVKClearStencil)) == kVKClearDepth && hasDepthAttachment &&
        uint32_t(m_Setup.depthAttachment) < m_Key.attachmentCount && depthLoadAction >= kRenderLoadActionLoad &&
        depthLoadAction <= kRenderLoadActionDontCare)
    {
        // The action's number goes straight into the two stencil bits, which is why its range is
        // checked first. If the setup loaded depth and only depth was cleared, the depth op stays
        // clear and the stencil op becomes load.
        RenderPassKeyAttachment& depth = m_Key.attachments[m_Setup.depthAttachment];
        depth.operations = uint8_t((depth.operations & ~kStencilLoadOpMask) | (uint32_t(depthLoadAction) << 2));
    }
    m_RenderPass = m_RenderPasses->GetOrCreate(m_Key);
    if (m_RenderPass == VK_NULL_HANDLE)
        return false;
    // Without an acquired swap-chain image the back buffer has no view: a framebuffer made without
    // it would not fit the pass.
    for (const RenderPassAttachment& attachment : m_Setup.attachments)
    {
        if (attachment.surface != nullptr && attachment.surface->m_BackBuffer && attachment.surface->m_ColorSurface &&
            m_BackBufferIndex < 0)
            return false;
    }
    // Commands recorded before the pass (the attachments' barriers among them) run before it.
    if (m_UseSecondaryBuffers && recorder.GetCommandBuffer() != VK_NULL_HANDLE)
        recorder.End();
    m_Framebuffers->GetOrCreate(m_Binding, recorder, m_Setup, compatiblePass, m_BackBufferIndex);
    if (m_Binding.framebuffer == VK_NULL_HANDLE)
    {
        // Released here because End, which otherwise gives the binding back, returns at once when
        // no pass is open.
        m_Binding.Release(recorder);
        return false;
    }

    // Rebuilt for each pass from the colour attachments that carry both mip flags. A multisampled
    // image has a single level in Vulkan, so for those surfaces the chain belongs to the resolve
    // image. An image attached twice is listed once.
    m_MipTargets.clear();
    for (size_t i = 0; i < m_Setup.attachments.size(); ++i)
    {
        const RenderSurface* surface = m_Setup.attachments[i].surface;
        if (surface == nullptr || int32_t(i) == m_Setup.depthAttachment ||
            (surface->m_Flags & (kVKSurfaceMipmapped | kVKSurfaceAutoMips)) != (kVKSurfaceMipmapped | kVKSurfaceAutoMips))
            continue;
        const RenderSurfaceVK& vkSurface = static_cast<const RenderSurfaceVK&>(*surface);
        VKImage* image = vkSurface.m_Samples > 1 ? SurfaceResolveImage(vkSurface, recorder, m_BackBufferIndex)
                                                 : SurfaceImage(vkSurface, recorder, m_BackBufferIndex);
        if (image != nullptr && image->m_MipCount > 1 &&
            std::find(m_MipTargets.begin(), m_MipTargets.end(), image) == m_MipTargets.end())
            m_MipTargets.push_back(image);
    }

    VkClearValue clears[kRenderPassKeyMaxAttachments] = {};
    uint32_t clearCount = 0;
    // Vulkan indexes clear values by attachment number, so the count is the last clearing
    // attachment plus one. If attachment 0 loads and attachment 1 clears, the count is 2 and entry
    // 0 is ignored.
    for (uint32_t i = 0; i < m_Key.attachmentCount; ++i)
    {
        const RenderPassKeyAttachment& attachment = m_Key.attachments[i];
        if (LoadOp(attachment) == VK_ATTACHMENT_LOAD_OP_CLEAR || StencilLoadOp(attachment) == VK_ATTACHMENT_LOAD_OP_CLEAR)
            clearCount = i + 1;
    }
    const VKPassClear& saved = m_BeginClearValues;
    for (uint32_t i = 0; i < clearCount; ++i)
    {
        const RenderPassAttachment* own = i < m_Setup.attachments.size() ? &m_Setup.attachments[i] : nullptr;
        if (IsDepth(m_Key.attachments[i]))
        {
            // The deferred value comes first, then the setup's own, then zero for a key attachment
            // beyond the setup's list. The deferred depth was reversed when it was stored; the
            // setup keeps its depth unreversed in clearColor[0], so 1.0 there becomes 0.0 here.
            clears[i].depthStencil.depth = saved.valid && (saved.flags & kVKClearDepth) != 0 ? saved.depth
                : own != nullptr                                                            ? 1.0f - own->clearColor[0]
                                                                                            : 0.0f;
            clears[i].depthStencil.stencil = saved.valid && (saved.flags & kVKClearStencil) != 0 ? saved.stencil
                : own != nullptr                                                                ? own->GetClearStencil()
                                                                                                : 0;
        }
        else
        {
            // Same precedence as for depth: one deferred colour serves all clearing colour
            // attachments, otherwise each uses its own.
            const float* color = saved.valid && (saved.flags & kVKClearColor) != 0 ? saved.color
                : own != nullptr                                                  ? own->clearColor
                                                                                  : nullptr;
            for (int c = 0; c < 4 && color != nullptr; ++c)
                clears[i].color.float32[c] = color[c];
        }
    }

    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = m_RenderPass;
    begin.framebuffer = m_Binding.framebuffer;
    begin.renderArea.extent = {m_Binding.width, m_Binding.height};
    begin.clearValueCount = clearCount;
    begin.pClearValues = clearCount > 0 ? clears : nullptr;
    recorder.BeginRenderPass(begin, m_UseSecondaryBuffers ? VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS : VK_SUBPASS_CONTENTS_INLINE);
    m_Begun = true;
    // The pass was begun with secondary contents, which rules out inline commands, so a secondary
    // buffer is opened at once for the first draw. This comes after BeginRenderPass because the
    // primary has to be inside the pass first.
    if (m_UseSecondaryBuffers)
        BeginSecondary(recorder, 0);
    return true;
}

void RenderPassSwitcher::End(VKCommandBuffer& recorder, bool apply, int32_t depthStore, int32_t resolveStore)
{
    if (!m_Begun)
        return;
    // Cleared before anything else, so a second End does nothing.
    m_Begun = false;
    // The open secondary has to be finished before the primary can end the pass.
    if (m_UseSecondaryBuffers && recorder.GetCommandBuffer() != VK_NULL_HANDLE)
        recorder.End();

    VkRenderPass endPass = VK_NULL_HANDLE;
    VkRenderPass loadPass = VK_NULL_HANDLE;
    if (apply)
    {
        // A copy is edited, so m_Key keeps describing the pass as it was begun.
        RenderPassKey end = m_Key;
        if (resolveStore != 0)
        {
            // Attachments that are not marked as needing a resolve keep their store operation.
            for (uint32_t i = 0; i < end.attachmentCount; ++i)
            {
                RenderPassKeyAttachment& attachment = end.attachments[i];
                if ((attachment.samples & kRenderPassKeyNeedsResolve) == 0)
                    continue;
                const bool store = resolveStore == kRenderStoreActionResolve || resolveStore == kRenderStoreActionDontCare;
                attachment.operations = uint8_t((attachment.operations & ~kRenderPassKeyStoreDontCare) |
                    (store ? 0 : kRenderPassKeyStoreDontCare));
                if (resolveStore != kRenderStoreActionResolve && resolveStore != kRenderStoreActionStoreAndResolve)
                    attachment.operations |= kRenderPassKeyResolveTarget;
            }
        }
        // The depth attachment is found through subpass 0. A depthStore of 3 has bit 0 set and
        // discards the depth, 0 stores it, and -1 skips this block.
        if (depthStore >= 0 && end.subpassCount > 0 && (end.subpasses[0].preserveCountAndDepth & kRenderPassKeySubpassHasDepth) != 0 &&
            end.subpasses[0].depth < end.attachmentCount)
        {
            RenderPassKeyAttachment& depth = end.attachments[end.subpasses[0].depth];
            depth.operations = uint8_t((depth.operations & ~kRenderPassKeyStoreDontCare) |
                ((depthStore & 1) != 0 ? kRenderPassKeyStoreDontCare : 0));
        }
        endPass = m_RenderPasses->GetOrCreate(end);
        // The pass that continues this one loads what it did not clear at its begin.
        RenderPassKey load = end;
        for (uint32_t i = 0; i < load.attachmentCount; ++i)
        {
            // VK_ATTACHMENT_LOAD_OP_LOAD is 0, so masking the bits away turns an operation into a
            // load. After a begin that cleared only depth, the depth op stays clear while the
            // stencil op becomes load.
            RenderPassKeyAttachment& attachment = load.attachments[i];
            if (IsDepth(attachment))
            {
                if ((m_BeginClearFlags & kVKClearStencil) == 0)
                    attachment.operations &= uint8_t(~kStencilLoadOpMask);
                if ((m_BeginClearFlags & kVKClearDepth) == 0)
                    attachment.operations &= uint8_t(~kLoadOpMask);
            }
            else if ((m_BeginClearFlags & (kVKClearColor | kVKClearDepth)) != (kVKClearColor | kVKClearDepth))
                attachment.operations &= uint8_t(~kLoadOpMask);
        }
        loadPass = m_RenderPasses->GetOrCreate(load);
    }
    // Without apply both passes are null handles, which leaves the recorder with the pass it
    // began.
    recorder.EndRenderPass(endPass, loadPass);
    m_Binding.Release(recorder);
    // Generating mips takes transfers and layout changes that are not allowed inside a render
    // pass, so it waits until the pass has ended.
    for (VKImage* image : m_MipTargets)
        image->GenerateMips(recorder, -1);
    m_MipTargets.clear();
}

// A setup that was cleared but not drawn into still reaches the GPU: after SetSetup and
// DeferClear, Finish begins the pass, whose loads do the clearing, and ends it straight away.
// Afterwards no setup is stored, so the next SetSetup arms even identical targets.
void RenderPassSwitcher::Finish(VKCommandBuffer& recorder, bool apply, int32_t depthStore, int32_t resolveStore, bool force)
{
    if (IsPending() && m_Flags != 0)
    {
        // Only the flag from Resume can be set on this path, and none of its load actions is a
        // clear, so no begin is needed and no deferred clear is lost.
        if (!WouldClear())
        {
            End(recorder, apply, depthStore, resolveStore);
            m_HasSetup = false;
            m_Pending = false;
            return;
        }
        // With force the waiting clears are dropped: no begin happens and the state is reset
        // below.
        if (!force)
            BeginNow(recorder);
    }
    End(recorder, apply, depthStore, resolveStore);
    m_HasSetup = false;
    m_Pending = false;
    m_Flags = 0;
    m_DeferredClear = VKPassClear();
}

// The last two arguments move along by role: resolveStore is passed to Finish as its depth store
// and kind as its resolve store.
void RenderPassSwitcher::FinishForEndRenderPass(VKCommandBuffer& recorder, bool apply, int32_t resolveStore, int32_t kind)
{
    // m_Key and m_Binding describe the current targets only while their pass is open and no newer
    // setup is waiting, so the scan below depends on both conditions.
    if (m_Begun && !IsPending() && m_Binding.HasFlaggedAttachment())
    {
        bool memorylessDepth = false;
        bool resolves = false;
        // All subpasses are scanned, since any of them may use memoryless depth or name a resolve
        // attachment. An unused resolve slot holds kRenderPassKeyUnused.
        for (uint32_t s = 0; s < m_Key.subpassCount; ++s)
        {
            const RenderPassKeySubpass& subpass = m_Key.subpasses[s];
            if ((subpass.preserveCountAndDepth & kRenderPassKeySubpassHasDepth) != 0 && subpass.depth < m_Binding.attachmentCount &&
                m_Binding.views[subpass.depth].memoryless != 0)
                memorylessDepth = true;
            for (uint8_t resolve : subpass.resolves)
                resolves = resolves || resolve != kRenderPassKeyUnused;
        }
        if ((resolveStore == 0 && memorylessDepth) || ((kind == 1 || kind == 3) && resolves))
        {
            // apply is false, so End keeps the begun key and does not look at 3 and 4. As nothing
            // is pending, force makes no difference to the outcome either.
            Finish(recorder, false, 3, 4, true);
            return;
        }
    }
    Finish(recorder, apply, resolveStore, kind, false);
}

bool RenderPassSwitcher::DeferClear(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth)
{
    // Once the pass has begun its load operations are fixed, so a clear can be folded in only
    // while the setup is pending.
    if (!IsPending() || m_Setup.attachments.empty() || m_Setup.attachments[0].surface == nullptr)
        return false;
    // A depth attachment loads depth and stencil alike: a stencil clear alone cannot be a load.
    if ((clearFlags & kVKClearStencil) != 0 && (clearFlags & kVKClearDepth) == 0 && m_Setup.depthAttachment >= 0)
        return false;
    const RenderPassAttachment& first = m_Setup.attachments[0];
    const int32_t mip = UnpackAttachmentTarget(first.target).mipLevel;
    const RectInt& viewport = m_DynamicState->viewport;
    // A CLEAR load covers the whole attachment, so a partial viewport must be refused. For a
    // 1024x1024 surface at mip 2 the viewport has to be exactly 256x256 at the origin. The first
    // attachment stands for all of them.
    if (viewport.x != 0 || viewport.y != 0 || uint32_t(viewport.width) != ShiftedSize(first.surface->m_Width, mip) ||
        uint32_t(viewport.height) != ShiftedSize(first.surface->m_Height, mip))
        return false;
    // Clears of several kinds before one begin all happen, each with its own values.
    if ((m_Flags & kVKPassDeferredClear) == 0)
        m_DeferredClear = VKPassClear();
    // Flags add up while values are replaced: a colour clear followed by a depth clear leaves
    // flags 3 with both values, and a second colour clear overwrites the first colour.
    m_DeferredClear.flags |= clearFlags;
    if ((clearFlags & kVKClearColor) != 0 && color != nullptr)
        std::copy(color, color + 4, m_DeferredClear.color);
    // Reversed once here; Begin uses the stored value as it is.
    if ((clearFlags & kVKClearDepth) != 0)
        m_DeferredClear.depth = 1.0f - depth;
    if ((clearFlags & kVKClearStencil) != 0)
        m_DeferredClear.stencil = stencil;
    m_DeferredClear.valid = true;
    m_Flags |= kVKPassDeferredClear;
    return true;
}

bool RenderPassSwitcher::ClearInPass(VKCommandBuffer& recorder, uint32_t clearFlags, const float color[4], uint32_t stencil,
    float depth)
{
    if (!m_HasSetup || !m_Begun || m_Subpass >= m_Key.subpassCount)
        return false;
    // vkCmdClearAttachments must stay inside the render area.
    const RectInt& viewport = m_DynamicState->viewport;
    // The viewport is cut to the framebuffer: x -10 with width 100 on a target 64 wide gives x0 =
    // 0 and x1 = 64. Using x0 as the lower bound for x1 keeps the difference from going negative
    // and wrapping when it becomes unsigned.
    const int32_t x0 = std::clamp(viewport.x, 0, int32_t(m_Binding.width));
    const int32_t y0 = std::clamp(viewport.y, 0, int32_t(m_Binding.height));
    const int32_t x1 = std::clamp(viewport.x + viewport.width, x0, int32_t(m_Binding.width));
    const int32_t y1 = std::clamp(viewport.y + viewport.height, y0, int32_t(m_Binding.height));
    VkClearRect rect = {};
    rect.rect.offset = {x0, y0};
    rect.rect.extent = {uint32_t(x1 - x0), uint32_t(y1 - y0)};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;
    // Vulkan requires a non-empty clear rectangle. A viewport entirely outside the target has
    // nothing to clear, which counts as success.
    if (rect.rect.extent.width == 0 || rect.rect.extent.height == 0)
        return true;

    const RenderPassKeySubpass& subpass = m_Key.subpasses[m_Subpass];
    VkClearAttachment attachments[kRenderPassKeyMaxAttachments] = {};
    uint32_t count = 0;
    if ((clearFlags & kVKClearColor) != 0 && color != nullptr)
    {
        // Colour clears name the subpass's colour slot, not the framebuffer attachment.
        for (uint32_t slot = 0; slot < subpass.colorCount && count < kRenderPassKeyMaxAttachments; ++slot)
        {
            const uint8_t index = subpass.colors[slot];
            // Unused slots and entries without a colour format are skipped, but slot still
            // advances, so later clears keep their subpass slot number.
            if (index >= m_Key.attachmentCount || m_Key.attachments[index].format == VK_FORMAT_UNDEFINED ||
                IsDepth(m_Key.attachments[index]))
                continue;
            VkClearAttachment& clear = attachments[count++];
            clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clear.colorAttachment = slot;
            std::copy(color, color + 4, clear.clearValue.color.float32);
        }
    }
    // A subpass that has no depth, or has it read-only, leaves depth and stencil untouched, and
    // the call still returns true.
    if ((subpass.preserveCountAndDepth & kRenderPassKeySubpassHasDepth) != 0 && subpass.depthReadOnly == 0 &&
        subpass.depth < m_Key.attachmentCount && count < kRenderPassKeyMaxAttachments)
    {
        const VkFormat format = VkFormat(m_Key.attachments[subpass.depth].format);
        VkImageAspectFlags aspect = 0;
        // The aspects are limited to those the format has: asking for depth and stencil on a
        // depth-only format clears just the depth.
        if ((clearFlags & kVKClearDepth) != 0 && FormatHasDepth(format))
            aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
        if ((clearFlags & kVKClearStencil) != 0 && FormatHasStencil(format))
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        if (aspect != 0)
        {
            VkClearAttachment& clear = attachments[count++];
            clear.aspectMask = aspect;
            clear.clearValue.depthStencil = {1.0f - depth, stencil};
        }
    }
    // Vulkan needs at least one attachment in this call, so it is skipped when the flags matched
    // nothing in the subpass.
    if (count > 0)
        vkCmdClearAttachments(recorder.GetCommandBuffer(), count, attachments, 1, &rect);
    return true;
}

void RenderPassSwitcher::Resume(int32_t backBufferIndex, int32_t loadAction)
{
    m_BackBufferIndex = backBufferIndex;
    for (RenderPassAttachment& attachment : m_Setup.attachments)
        attachment.loadAction = loadAction;
    // Makes WouldClear look at the load actions: resumed with CLEAR and then finished without a
    // draw, the setup is still begun so that the clear takes place.
    m_Flags |= kVKPassLoadActionsFromResume;
    // With no attachments there is nothing to arm, so IsPending stays false even though m_Pending
    // is set.
    m_HasSetup = !m_Setup.attachments.empty();
    m_Pending = true;
}

void RenderPassSwitcher::NextSubpass(VKCommandBuffer& recorder, int32_t subpassIndex)
{
    if (!m_Begun)
        return;
    // A secondary buffer inherits one subpass, so it is closed before the primary advances and a
    // new one is opened for the next subpass.
    if (m_UseSecondaryBuffers && recorder.GetCommandBuffer() != VK_NULL_HANDLE)
        recorder.End();
    recorder.NextSubpass(m_UseSecondaryBuffers ? VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS : VK_SUBPASS_CONTENTS_INLINE);
    // ClearInPass picks the subpass's attachments by this index, so it must agree with the subpass
    // the recorder has just entered.
    m_Subpass = subpassIndex;
    if (m_UseSecondaryBuffers)
        BeginSecondary(recorder, subpassIndex);
}

void RenderPassSwitcher::AddMipTarget(VKCommandBuffer& recorder, VKImage* image)
{
    if (image == nullptr || image->m_MipCount < 2)
        return;
    if (!m_Begun)
    {
        image->GenerateMips(recorder, -1);
        return;
    }
    // The list belongs to the open pass: Begin empties it and End works it off. That is why an
    // image added outside a pass is handled at once above.
    if (std::find(m_MipTargets.begin(), m_MipTargets.end(), image) == m_MipTargets.end())
        m_MipTargets.push_back(image);
}

// Copies the pass state and leaves out the caches, the draw state pointer and the secondary-buffer
// choice, which stay with each switcher. The mip targets are plain pointers, so the snapshot does
// not keep those images alive.
void RenderPassSwitcher::Save(RenderPassSwitcherSnapshot& snapshot) const
{
    snapshot.pending = m_Pending;
    snapshot.hasSetup = m_HasSetup;
    snapshot.begun = m_Begun;
    snapshot.binding = m_Binding;
    snapshot.renderPass = m_RenderPass;
    snapshot.key = m_Key;
    snapshot.beginClearFlags = m_BeginClearFlags;
    snapshot.beginClearValues = m_BeginClearValues;
    snapshot.mipTargets = m_MipTargets;
    snapshot.flags = m_Flags;
    snapshot.deferredClear = m_DeferredClear;
    snapshot.setup = m_Setup;
    snapshot.backBufferIndex = m_BackBufferIndex;
    snapshot.subpass = m_Subpass;
}

void RenderPassSwitcher::Restore(const RenderPassSwitcherSnapshot& snapshot, VKCommandBuffer& recorder, int32_t subpassIndex)
{
    m_Pending = snapshot.pending;
    m_HasSetup = snapshot.hasSetup;
    m_Begun = snapshot.begun;
    m_Binding = snapshot.binding;
    m_RenderPass = snapshot.renderPass;
    m_Key = snapshot.key;
    m_BeginClearFlags = snapshot.beginClearFlags;
    m_BeginClearValues = snapshot.beginClearValues;
    m_MipTargets = snapshot.mipTargets;
    m_Flags = snapshot.flags;
    m_DeferredClear = snapshot.deferredClear;
    m_Setup = snapshot.setup;
    m_BackBufferIndex = snapshot.backBufferIndex;
    // The caller's index takes the place of the snapshot's own subpass.
    m_Subpass = subpassIndex;
    if (m_Begun)
    {
        // The pass was begun through another recorder, so this one has to be told that it is open.
        // The secondary buffer comes last because BeginSecondary reads the render pass and binding
        // restored above.
        recorder.SetRenderPassOpenInStream(true);
        BeginSecondary(recorder, subpassIndex);
    }
}

void RenderPassSwitcher::RestoreForResume(const RenderPassSwitcherSnapshot& snapshot, VKCommandBuffer& recorder,
    int32_t subpassIndex)
{
    Restore(snapshot, recorder, subpassIndex);
    // If this setup is begun again, it has to keep what the pass already drew, so no attachment
    // may clear a second time.
    for (RenderPassAttachment& attachment : m_Setup.attachments)
        attachment.loadAction = kRenderLoadActionLoad;
    // With no begin clears on record, End turns the load operations of its continuing pass into
    // loads as well.
    m_BeginClearFlags = 0;
}
