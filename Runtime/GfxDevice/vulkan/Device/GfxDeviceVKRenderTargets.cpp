// Render targets, render passes, resolves and surfaces of the Vulkan devices. The render-pass
// switcher (VKRenderPassSwitcher.h) decides when passes begin and end; these operations give it
// the setups and keep the render-state block on the same targets. A job device records inside
// the pass its job was given: it sets targets but never begins, advances or ends a pass, resolves
// or makes surfaces.
#include <algorithm>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

namespace
{
// Both bits have to be set together: ResolveColorSurface compares the masked flags with the whole
// mask, so a surface carrying just one of them gets no mips after a resolve.
constexpr uint32_t kSurfaceMipsAfterResolve = 0x02 | 0x80;

// The colour attachments of the current sub-pass, in order.
int32_t ColorAttachmentIndex(const RenderPassSetup& setup, int32_t subpass, int32_t index)
{
    // A negative index would pass the size check below and read in front of the list.
    if (index < 0)
        return -1;
    // A sub-pass index outside the list is handled like a setup without sub-passes.
    if (subpass >= 0 && subpass < int32_t(setup.subPasses.size()))
    {
        // The sub-pass lists positions in setup.attachments: with colorAttachments {2, 0}, index 1
        // gives attachment 0 and index 2 gives -1. The position itself is not checked here, so
        // callers compare it with the attachment count before using it.
        const RenderSubPass& pass = setup.subPasses[subpass];
        return index < int32_t(pass.colorAttachments.size()) ? pass.colorAttachments[index] : -1;
    }
    // A setup without sub-passes draws into every attachment but the depth one.
    int32_t seen = 0;
    // The depth attachment is skipped before `seen` is counted up, so it takes no colour index.
    // With three attachments and depth at 1, index 0 gives attachment 0 and index 1 gives
    // attachment 2.
    for (int32_t i = 0; i < int32_t(setup.attachments.size()); ++i)
        if (i != setup.depthAttachment && seen++ == index)
            return i;
    return -1;
}

// Counts by the same two cases as ColorAttachmentIndex, so the indices from 0 up to this count are
// the ones that function finds.
int32_t ColorAttachmentCount(const RenderPassSetup& setup, int32_t subpass)
{
    if (subpass >= 0 && subpass < int32_t(setup.subPasses.size()))
        return int32_t(setup.subPasses[subpass].colorAttachments.size());
    const int32_t count = int32_t(setup.attachments.size());
    // The depth attachment is taken off only when its index names a real entry: three attachments
    // with depth at 1 give 2, with depth at -1 they give 3.
    return setup.depthAttachment >= 0 && setup.depthAttachment < count ? count - 1 : count;
}

// Looks through the whole setup, depth and attachments of other sub-passes included, because the
// setup keeps a raw pointer to each surface whether or not the current sub-pass draws into it.
bool IsCurrentTarget(const RenderPassSetup& setup, const RenderSurface* surface)
{
    for (const RenderPassAttachment& attachment : setup.attachments)
        if (attachment.surface == surface)
            return true;
    return false;
}

void CountRenderTargetChange(GfxDeviceStats& stats)
{
    if (stats.IsTiming())
        stats.GetCounters().m_RenderTextureChanges += 1;
}
} // namespace

// The common path of SetRenderTargets, BeginRenderPass and ReturnToBackBuffer. The switcher and
// the render-state block must get the same setup: the first drives the recorded passes, the second
// answers the GetActiveRender... queries below.
void GfxDeviceVK::ApplyRenderPassSetup(const RenderPassSetup& pass)
{
    VKCommandBuffer* recorder = m_CurrentCommandBuffer;
    // An existing command buffer is used in whatever mode it is in, leaving it to the switcher to
    // deal with a pass still open on it.
    if (recorder == nullptr)
        recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (m_RenderPassSwitcher != nullptr && recorder != nullptr)
        m_RenderPassSwitcher->SetSetup(*recorder, pass);
    if (m_RenderState != nullptr)
        m_RenderState->UpdateRenderTargetState(pass, BackBufferAttachmentMask(pass));
    CountRenderTargetChange(m_FrameStats);
}

void GfxDeviceVK::SetRenderTargets(const RenderTargetSetup& setup)
{
    RenderPassSetupFromRenderTargets(m_TargetsPass, setup);
    ApplyRenderPassSetup(m_TargetsPass);
}

void GfxDeviceVK::BeginRenderPass(int32_t, int32_t, int32_t, const RenderPassAttachment* attachments, int32_t attachmentCount,
    int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount)
{
    if (m_IsJobDevice || attachments == nullptr || attachmentCount <= 0)
        return;
    AcquireIfNeeded();
    RenderPassSetup pass;
    for (int32_t i = 0; i < attachmentCount; ++i)
        pass.attachments.push_back(attachments[i]);
    // A null list leaves the pass without sub-passes, which the helpers above read as one sub-pass
    // drawing into every colour attachment.
    for (int32_t i = 0; subPasses != nullptr && i < subPassCount; ++i)
        pass.subPasses.push_back(subPasses[i]);
    // An index outside the array becomes -1, meaning no depth: with two attachments, 1 is kept and
    // 2 turns into -1.
    pass.depthAttachment = depthAttachmentIndex >= 0 && depthAttachmentIndex < attachmentCount ? depthAttachmentIndex : -1;
    ApplyRenderPassSetup(pass);
    m_CurrentSubPass = 0;
    // A pass the switcher still holds back is begun here instead of waiting for the first draw.
    if (m_RenderPassSwitcher != nullptr && m_RenderPassSwitcher->IsPending())
        BeginRenderPassRecording();
}

void GfxDeviceVK::NextSubPass()
{
    if (m_IsJobDevice || m_RenderState == nullptr || m_RenderPassSwitcher == nullptr)
        return;
    // A pass has at least one sub-pass; advancing past its last one is not a Vulkan command.
    const int32_t next = m_RenderState->GetDrawState().key.GetSubpassIndex() + 1;
    const size_t subPassCount = m_RenderState->GetDrawState().renderTargets.setup.subPasses.size();
    // An empty sub-pass list counts as one, so the first advance is already refused. With three
    // sub-passes, 1 and 2 are accepted and 3 is not. The index must also fit the sub-pass bits of
    // the pipeline key.
    if (size_t(next) >= std::max<size_t>(subPassCount, 1) || next > kPipelineKeySubpassMask)
        return;
    // Vulkan allows the advance only inside a begun render pass. Without a recorder the method
    // leaves before any of the sub-pass indices below has changed.
    VKCommandBuffer* recorder = BeginRenderPassRecording();
    if (recorder == nullptr)
        return;
    // The index is kept in the pipeline key, the switcher and m_CurrentSubPass, and the three have
    // to move together. The colour target queries read the one in the key.
    SetSubpassIndex(m_RenderState->GetDrawState(), next);
    m_RenderPassSwitcher->NextSubpass(*recorder, next);
    m_CurrentSubPass = next;
    // A Vulkan pipeline is made for one sub-pass, so the state already sent cannot be relied on
    // for the next draw.
    m_AppliedDrawState.ResetSentState();
    RebindDescriptorSets();
}

void GfxDeviceVK::ReturnToBackBuffer()
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (core == nullptr)
        return;
    // The old pass is finished while the switcher still has its setup; applying the back buffer
    // comes after.
    if (m_RenderPassSwitcher != nullptr && m_CurrentCommandBuffer != nullptr)
        m_RenderPassSwitcher->FinishForEndRenderPass(*m_CurrentCommandBuffer, true, 0, 0);
    m_CurrentSubPass = -1;
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = core->GetBackBufferColor();
    backBuffer.colorCount = backBuffer.color[0] != nullptr ? 1 : 0;
    backBuffer.depth = core->GetBackBufferDepth();
    // Loading keeps what has been drawn to the back buffer before; the return must not clear or
    // drop it.
    backBuffer.colorLoadAction[0] = kRenderLoadActionLoad;
    backBuffer.depthLoadAction = kRenderLoadActionLoad;
    if (backBuffer.colorCount == 0 && backBuffer.depth == nullptr)
        return;
    RenderPassSetupFromRenderTargets(m_TargetsPass, backBuffer);
    ApplyRenderPassSetup(m_TargetsPass);
}

// The targets go to the back buffer, not to those that were set before BeginRenderPass.
void GfxDeviceVK::EndRenderPass()
{
    if (m_IsJobDevice)
        return;
    ReturnToBackBuffer();
}

void GfxDeviceVK::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (m_IsJobDevice || source == nullptr || destination == nullptr || !source->m_ColorSurface ||
        !destination->m_ColorSurface || source == destination)
        return;
    // Vulkan permits image copies and resolves only outside a render pass.
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    VKImage* from = SurfaceImage(static_cast<RenderSurfaceVK&>(*source), *recorder, m_ImageIndex);
    VKImage* to = SurfaceImage(static_cast<RenderSurfaceVK&>(*destination), *recorder, m_ImageIndex);
    // Two different surfaces can still lead to the same image, which the surface comparison above
    // does not catch.
    if (from == nullptr || to == nullptr || from == to)
        return;
    // Vulkan resolves only from a multisampled image, so a source with one sample is copied
    // instead. The sample bits have the value of their count, which makes the comparison a numeric
    // one.
    if (from->m_Samples < VK_SAMPLE_COUNT_2_BIT)
        VKImage::CopyAllConverting(*recorder, *from, *to);
    else
        VKImage::ResolveMip(*recorder, *from, *to, -1, 0);
    if ((destination->m_Flags & kSurfaceMipsAfterResolve) == kSurfaceMipsAfterResolve)
        to->GenerateMips(*recorder, -1);
}

// The source argument is ignored: the depth surface of the current setup is what gets copied.
void GfxDeviceVK::ResolveDepthSurface(RenderSurface*, RenderSurface* destination)
{
    if (m_IsJobDevice || destination == nullptr || destination->m_ColorSurface)
        return;
    RenderSurface* active = GetActiveRenderDepthSurface();
    if (active == nullptr || active->m_ColorSurface || active == destination)
        return;
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    VKImage* from = SurfaceImage(static_cast<RenderSurfaceVK&>(*active), *recorder, m_ImageIndex);
    VKImage* to = SurfaceImage(static_cast<RenderSurfaceVK&>(*destination), *recorder, m_ImageIndex);
    if (from != nullptr && to != nullptr && from != to)
        VKImage::CopyAll(*recorder, *from, *to);
}

// Records no command; it only changes the load action stored on the surface.
void GfxDeviceVK::DiscardContents(RenderSurface* surface)
{
    if (surface != nullptr)
        surface->m_LoadAction = kRenderLoadActionDontCare;
}

// The index counts within the current sub-pass, so the same index can name another surface after
// NextSubPass.
RenderSurface* GfxDeviceVK::GetActiveRenderColorSurface(int32_t index)
{
    if (m_RenderState == nullptr)
        return nullptr;
    const VKDrawState& state = m_RenderState->GetDrawState();
    const RenderPassSetup& setup = state.renderTargets.setup;
    const int32_t attachment = ColorAttachmentIndex(setup, state.key.GetSubpassIndex(), index);
    // The second bound is needed because a sub-pass list may hold a position beyond the
    // attachments.
    return attachment >= 0 && attachment < int32_t(setup.attachments.size()) ? setup.attachments[attachment].surface : nullptr;
}

// Follows the same lookup as GetActiveRenderColorSurface, so that a read-back pairs the surface
// with the level, face and slice packed for that very attachment.
uint32_t GfxDeviceVK::GetActiveRenderColorTarget(int32_t index)
{
    if (m_RenderState == nullptr)
        return 0;
    const VKDrawState& state = m_RenderState->GetDrawState();
    const RenderPassSetup& setup = state.renderTargets.setup;
    const int32_t attachment = ColorAttachmentIndex(setup, state.key.GetSubpassIndex(), index);
    return attachment >= 0 && attachment < int32_t(setup.attachments.size()) ? setup.attachments[attachment].target : 0;
}

RenderSurface* GfxDeviceVK::GetActiveRenderDepthSurface()
{
    if (m_RenderState == nullptr)
        return nullptr;
    const RenderPassSetup& setup = m_RenderState->GetDrawState().renderTargets.setup;
    return setup.depthAttachment >= 0 && setup.depthAttachment < int32_t(setup.attachments.size())
        ? setup.attachments[setup.depthAttachment].surface
        : nullptr;
}

int32_t GfxDeviceVK::GetActiveRenderColorSurfaceCount()
{
    if (m_RenderState == nullptr)
        return 0;
    const VKDrawState& state = m_RenderState->GetDrawState();
    if (state.renderTargets.setup.attachments.empty())
        return 0;
    const int32_t count = ColorAttachmentCount(state.renderTargets.setup, state.key.GetSubpassIndex());
    // A setup with only a depth attachment still reports 1, although
    // GetActiveRenderColorSurface(0) returns null for it; callers have to check the surface.
    return count > 1 ? count : 1;
}

// Depth stands in when there is no first colour surface, as in a depth-only pass; 0 means no
// target at all. GetCurrentTargetHeight must choose the same surface, or the two sizes would not
// belong together.
int32_t GfxDeviceVK::GetCurrentTargetWidth()
{
    RenderSurface* surface = GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        surface = GetActiveRenderDepthSurface();
    return surface != nullptr ? surface->m_Width : 0;
}

int32_t GfxDeviceVK::GetCurrentTargetHeight()
{
    RenderSurface* surface = GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        surface = GetActiveRenderDepthSurface();
    return surface != nullptr ? surface->m_Height : 0;
}

// The casts to RenderSurfaceVK in these methods depend on surfaces being allocated with this size,
// which is the same for colour and depth.
size_t GfxDeviceVK::GetRenderSurfaceSize(bool)
{
    return sizeof(RenderSurfaceVK);
}

bool GfxDeviceVK::CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (m_IsJobDevice || surface == nullptr || core == nullptr || m_ImageManager == nullptr)
        return false;
    // Held until the return, so it covers both the choice of the recorder and the creation
    // recorded on it.
    MutexAutoLock lock(core->GetResourceMutex());
    VKCommandBuffer* recorder = core->GetUploadCommandBuffer();
    if (recorder == nullptr)
        recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    return recorder != nullptr && CreateColorSurface(static_cast<RenderSurfaceVK&>(*surface), *recorder, *m_ImageManager, colorFormat);
}

bool GfxDeviceVK::CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (m_IsJobDevice || surface == nullptr || core == nullptr || m_ImageManager == nullptr)
        return false;
    MutexAutoLock lock(core->GetResourceMutex());
    VKCommandBuffer* recorder = core->GetUploadCommandBuffer();
    // Only without an upload command buffer does the creation go into this device's own recording,
    // outside a pass.
    if (recorder == nullptr)
        recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    return recorder != nullptr && CreateDepthSurface(static_cast<RenderSurfaceVK&>(*surface), *recorder, *m_ImageManager, depthFormat);
}

void GfxDeviceVK::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    if (m_IsJobDevice || surface == nullptr)
        return;
    // Has to come before DestroySurface: the current setup holds raw pointers to its surfaces, and
    // finishing the pass still works with them.
    if (m_RenderState != nullptr && IsCurrentTarget(m_RenderState->GetDrawState().renderTargets.setup, surface))
        ReturnToBackBuffer();
    // A random-write slot still naming the surface's texture would bind the freed record at the next draw.
    if (m_RenderState != nullptr)
        m_RenderState->ForgetRandomWriteTarget(FindTexture<TextureVK>(surface->m_TextureID));
    DestroySurface(static_cast<RenderSurfaceVK&>(*surface));
    // Descriptor sets bound earlier may still refer to the destroyed surface's image, so they must
    // not be taken as current by later draws.
    InvalidateBoundDescriptorSets();
}
