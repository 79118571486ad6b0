/*
 * Puts a check in front of a device's target sets and render passes: a target set or pass begin
 * that breaks a rule is reported and returns before any device state changes, and a valid one is
 * recorded in the device and then passed on. A pass is one begin, any number of steps and one end,
 * tied together by the current sub-pass index, which is -1 outside a pass. The step function
 * measures that index against the pass copy stored by the begin. Surface records are duplicated
 * through the device's own allocator, because record sizes differ between devices.
 */
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassEmulation.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

// The validators keep the device's render-pass state, which only they and the base device's
// emulation may change.
struct RenderTargetValidation
{
    static void SetActivePlace(GfxDevice& device, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
    {
        device.m_Context.m_ActiveMipLevel = mipLevel;
        device.m_Context.m_ActiveCubeFace = cubeFace;
        device.m_Context.m_ActiveDepthSlice = depthSlice;
    }
    // The value is -1 while no pass is open. It is handed out by reference, so an increment or
    // assignment by the validators writes the device's own member.
    static int32_t& CurrentSubPass(GfxDevice& device) { return device.m_CurrentSubPass; }
    static RenderPassEmulationState& State(GfxDevice& device) { return device.m_RenderPassEmulation; }
};

namespace
{
// Checks the attachments in order; false after reporting the first fault. On success the
// reference size and sample count are those the pass renders at.
bool CheckRenderPassAttachments(const RenderPassSetup& pass, int32_t& width, int32_t& height, int32_t& samples)
{
    // The outputs double as the running reference. With sizes 0 x 0, 64 x 32, 0 x 16 and 64 x 32,
    // the second replaces the first, the third is skipped and the fourth is compared, which leaves
    // 64 x 32. If no surface has a full size, the last one's values remain and the check still
    // succeeds.
    width = 0;
    height = 0;
    samples = 1;
    bool haveReference = false;
    const int32_t count = int32_t(pass.attachments.size());
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurface* surface = pass.attachments[size_t(i)].surface;
        if (surface == nullptr)
        {
            ReportError("BeginRenderPass: Attachment surface == NULL");
            return false;
        }
        // A 0 x 0 reference (a surface whose size is not known yet) gives way to the next one.
        if (!haveReference || width == 0 || height == 0)
        {
            width = surface->m_Width;
            height = surface->m_Height;
            // The sample count moves together with the size, so an unsized first surface does not
            // impose its count on the rest.
            samples = surface->m_Samples;
            haveReference = true;
            continue;
        }
        // Skips the sample count comparison below as well as the size comparison.
        if (surface->m_Width == 0 || surface->m_Height == 0)
            continue;
        if (surface->m_Width != width || surface->m_Height != height)
        {
            ReportError(FormatString("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                width, height, surface->m_Width, surface->m_Height, i).c_str());
            return false;
        }
        if (surface->m_Samples != samples)
        {
            ReportError("BeginRenderPass: Attachment AA sample counts must match");
            return false;
        }
    }
    return true;
}

// The upper bound is exclusive: with two attachments, 0 and 1 pass while 2 and -1 do not.
bool IsAttachmentIndex(const RenderPassSetup& pass, int32_t index)
{
    return index >= 0 && size_t(index) < pass.attachments.size();
}

// Indices are replayed from recorded commands, so one outside the attachments is refused rather
// than read.
bool CheckSubPassIndices(const RenderPassSetup& pass)
{
    // Here -1 stands for a pass without depth. It has no such meaning in the colour and input
    // lists below, where it is refused like any other bad index.
    if (pass.depthAttachment != -1 && !IsAttachmentIndex(pass, pass.depthAttachment))
    {
        ReportError("BeginRenderPass: Attachment index out of range");
        return false;
    }
    for (const RenderSubPass& subPass : pass.subPasses)
    {
        for (int32_t index : subPass.colorAttachments)
            if (!IsAttachmentIndex(pass, index))
            {
                ReportError("BeginRenderPass: Attachment index out of range");
                return false;
            }
        for (int32_t index : subPass.inputAttachments)
            if (!IsAttachmentIndex(pass, index))
            {
                ReportError("BeginRenderPass: Attachment index out of range");
                return false;
            }
    }
    return true;
}
} // namespace

void SetRenderTargetsValidate(GfxDevice& device, const RenderTargetSetup& setup)
{
    // Caps the scan at kMaxColorRenderTargets, whatever count the setup carries. Null colour slots
    // are accepted.
    const int32_t colorCount = setup.colorCount < kMaxColorRenderTargets ? setup.colorCount : kMaxColorRenderTargets;
    for (int32_t i = 0; i < colorCount; ++i)
        if (setup.color[i] != nullptr && !setup.color[i]->m_ColorSurface)
        {
            ReportError("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    if (setup.depth != nullptr && setup.depth->m_ColorSurface)
    {
        ReportError("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    // Reached only once both kinds are right, so a refused set leaves the dirty state and the
    // active place as they were. Both are updated before the device's own SetRenderTargets runs.
    device.SetStateDirty(true);
    RenderTargetValidation::SetActivePlace(device, setup.mipLevel, setup.cubeFace, setup.depthSlice);
    device.SetRenderTargets(setup);
}

void BeginRenderPassValidate(GfxDevice& device, const RenderPassSetup& pass)
{
    if (pass.attachments.empty())
    {
        ReportError("BeginRenderPass: No attachments specified");
        return;
    }
    if (pass.subPasses.empty())
    {
        ReportError("BeginRenderPass: No subpasses specified");
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    // The order matters: the kind checks below follow an index to a surface and read it, which
    // needs every index in range and every surface non-null.
    if (!CheckRenderPassAttachments(pass, width, height, samples) || !CheckSubPassIndices(pass))
        return;
    if (pass.depthAttachment != -1 && pass.attachments[size_t(pass.depthAttachment)].surface->m_ColorSurface)
    {
        ReportError("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const RenderSubPass& subPass : pass.subPasses)
        for (int32_t index : subPass.colorAttachments)
            if (!pass.attachments[size_t(index)].surface->m_ColorSurface)
            {
                ReportError("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }

    // The device keeps its own lists, so the caller's description may be a temporary. The
    // attachments still point at the caller's surfaces, which are not duplicated.
    RenderPassSetup& copy = RenderTargetValidation::State(device).pass;
    copy.subPasses = pass.subPasses;
    copy.attachments = pass.attachments;
    copy.depthAttachment = pass.depthAttachment;
    // Copy and index are both set before the device call, and the device is given pointers into
    // the copy rather than into `pass`.
    RenderTargetValidation::CurrentSubPass(device) = 0;
    device.BeginRenderPass(width, height, samples, copy.attachments.data(), int32_t(copy.attachments.size()),
        copy.depthAttachment, copy.subPasses.data(), int32_t(copy.subPasses.size()));
}

void NextSubPassValidate(GfxDevice& device)
{
    int32_t& current = RenderTargetValidation::CurrentSubPass(device);
    if (current == -1)
    {
        ReportError("NextSubPass: Not inside a renderpass");
        return;
    }
    // The index is raised before it is tested. In a pass of two sub-passes, the first step gives 1
    // and reaches the device; the next gives 2, is only logged, and leaves the index at 2.
    ++current;
    if (size_t(current) < RenderTargetValidation::State(device).pass.subPasses.size())
        device.NextSubPass();
    else
        ReportError("NextSubPass: Already at the last subpass");
}

void EndRenderPassValidate(GfxDevice& device)
{
    int32_t& current = RenderTargetValidation::CurrentSubPass(device);
    if (current == -1)
    {
        ReportError("EndRenderPass: Not inside a renderpass");
        return;
    }
    // The index is reset after the device call, so the device still sees the pass as open while it
    // ends it.
    device.EndRenderPass();
    current = -1;
}

RenderSurface* CopyRenderSurface(GfxDevice& device, const RenderSurface* surface)
{
    if (surface == nullptr)
        return nullptr;
    // The kind is chosen at allocation, and the description is filled in only if the allocation
    // gave a record.
    RenderSurface* copy = device.AllocRenderSurface(surface->m_ColorSurface);
    if (copy != nullptr)
        device.CopyRenderSurfaceDesc(copy, surface);
    return copy;
}

RenderSurface* AliasRenderSurface(GfxDevice& device, TextureID textureID, const RenderSurface* surface)
{
    RenderSurface* alias = CopyRenderSurface(device, surface);
    if (alias == nullptr)
        return nullptr;
    // By the time of the platform call the alias already carries the new ID, so the source's ID
    // has to be passed separately.
    const TextureID sourceTexture = surface->m_TextureID;
    alias->m_TextureID = textureID;
    device.AliasRenderSurfacePlatform(alias, sourceTexture);
    return alias;
}
