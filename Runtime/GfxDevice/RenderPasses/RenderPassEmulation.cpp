// The base device's render passes, for devices whose API has none: each sub-pass becomes a target
// set of its colour and depth attachments, a clear where the pass asks for one, and its input
// attachments bound as global textures. The pass itself was validated and copied into the
// device's state by BeginRenderPassValidate.
#include "Runtime/GfxDevice/RenderPasses/RenderPassEmulation.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Services/GlobalShaderSheetServices.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/Math/Color.h"

namespace
{
// Clear flags of GfxDevice::Clear.
constexpr uint32_t kEmulationClearColor = 1;
constexpr uint32_t kEmulationClearDepthStencil = 6;
// Input attachments are read as plain 2D textures.
constexpr int32_t kEmulationTextureDimension2D = 2;

// The load action of an attachment in a sub-pass: a clear happens only where the attachment is
// first drawn into; later sub-passes must see what the earlier ones drew.
int32_t EmulatedLoadAction(const RenderPassAttachment& attachment, bool usedBefore)
{
    return attachment.loadAction == kRenderLoadActionClear && usedBefore ? kRenderLoadActionLoad : attachment.loadAction;
}

// An attachment that a later sub-pass reads must be stored, whatever its own action says.
int32_t EmulatedStoreAction(const RenderPassAttachment& attachment, bool readAsInput)
{
    return readAsInput ? kRenderStoreActionStore : attachment.storeAction;
}
} // namespace

void GfxDevice::BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments,
    int32_t attachmentCount, int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount)
{
    RenderPassEmulationState* state = &m_RenderPassEmulation;
    const RenderPassSetup& pass = state->pass;
    const size_t count = pass.attachments.size();

    dynamic_array<uint8_t> readAsInput(count, 0, kMemTempAlloc);
    for (const RenderSubPass& subPass : pass.subPasses)
        for (int32_t index : subPass.inputAttachments)
            readAsInput[size_t(index)] = 1;

    // Surplus records of a longer earlier pass are freed.
    state->subPassActions.resize_initialized(pass.subPasses.size());
    dynamic_array<uint8_t> usedBefore(count, 0, kMemTempAlloc);
    bool depthUsedBefore = false;
    for (size_t s = 0; s < pass.subPasses.size(); ++s)
    {
        const RenderSubPass& subPass = pass.subPasses[s];
        SubPassActions& actions = state->subPassActions[s];
        actions.colorLoadActions.clear();
        actions.colorStoreActions.clear();
        for (int32_t index : subPass.colorAttachments)
        {
            const RenderPassAttachment& attachment = pass.attachments[size_t(index)];
            actions.colorLoadActions.push_back(EmulatedLoadAction(attachment, usedBefore[size_t(index)] != 0));
            actions.colorStoreActions.push_back(EmulatedStoreAction(attachment, readAsInput[size_t(index)] != 0));
            usedBefore[size_t(index)] = 1;
        }
        if (pass.depthAttachment != -1)
        {
            const RenderPassAttachment& depth = pass.attachments[size_t(pass.depthAttachment)];
            actions.depthLoadAction = EmulatedLoadAction(depth, depthUsedBefore);
            actions.depthStoreAction = EmulatedStoreAction(depth, readAsInput[size_t(pass.depthAttachment)] != 0);
            depthUsedBefore = true;
        }
    }
    NextSubPass();
}

void GfxDevice::NextSubPass()
{
    const RenderPassEmulationState* state = &m_RenderPassEmulation;
    // The actions exist only once the base BeginRenderPass derived them for this pass.
    if (m_CurrentSubPass < 0 || size_t(m_CurrentSubPass) >= state->pass.subPasses.size() ||
        size_t(m_CurrentSubPass) >= state->subPassActions.size())
        return;
    const RenderPassSetup& pass = state->pass;
    const RenderSubPass& subPass = pass.subPasses[size_t(m_CurrentSubPass)];
    const SubPassActions& actions = state->subPassActions[size_t(m_CurrentSubPass)];

    RenderTargetSetup setup;
    ColorRGBAf clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    bool clearsColor = false;
    const size_t colorCount = subPass.colorAttachments.size() < size_t(kMaxColorRenderTargets)
        ? subPass.colorAttachments.size()
        : size_t(kMaxColorRenderTargets);
    for (size_t i = 0; i < colorCount; ++i)
    {
        const RenderPassAttachment& attachment = pass.attachments[size_t(subPass.colorAttachments[i])];
        setup.color[i] = attachment.surface;
        setup.colorLoadAction[i] = uint8_t(actions.colorLoadActions[i]);
        setup.colorStoreAction[i] = uint8_t(actions.colorStoreActions[i]);
        if (actions.colorLoadActions[i] == kRenderLoadActionClear)
        {
            clearsColor = true;
            clearColor = ColorRGBAf(attachment.clearColor[0], attachment.clearColor[1], attachment.clearColor[2],
                attachment.clearColor[3]);
        }
    }
    setup.colorCount = int32_t(colorCount);

    // The place is the first colour attachment's; a depth-only sub-pass renders at its depth's.
    uint32_t placeWord = PackAttachmentTarget(0, -1, 0);
    if (colorCount > 0)
        placeWord = pass.attachments[size_t(subPass.colorAttachments[0])].target;
    else if (pass.depthAttachment != -1)
        placeWord = pass.attachments[size_t(pass.depthAttachment)].target;
    const AttachmentTarget place = UnpackAttachmentTarget(placeWord);
    setup.mipLevel = place.mipLevel;
    setup.cubeFace = place.cubeFace;
    setup.depthSlice = place.depthSlice;

    bool clearsDepth = false;
    float clearDepth = 1.0f;
    uint32_t clearStencil = 0;
    if (pass.depthAttachment != -1)
    {
        const RenderPassAttachment& depth = pass.attachments[size_t(pass.depthAttachment)];
        setup.depth = depth.surface;
        setup.depthLoadAction = uint8_t(actions.depthLoadAction);
        setup.depthStoreAction = uint8_t(actions.depthStoreAction);
        if (actions.depthLoadAction == kRenderLoadActionClear)
        {
            clearsDepth = true;
            clearDepth = depth.clearColor[0];
            clearStencil = depth.GetClearStencil();
        }
    }
    if (subPass.readOnlyDepth != 0)
        setup.flags |= kRenderTargetReadOnlyDepth;

    SetRenderTargetsValidate(*this, setup);

    if (clearsColor)
        Clear(kEmulationClearColor | (clearsDepth ? kEmulationClearDepthStencil : 0u), clearColor, clearDepth, clearStencil);
    else if (clearsDepth)
        Clear(kEmulationClearDepthStencil, clearColor, clearDepth, clearStencil);

    GlobalShaderSheetServices& globals = GetGlobalShaderSheetServices();
    const size_t inputCount = subPass.inputAttachments.size() < 8 ? subPass.inputAttachments.size() : 8;
    for (size_t i = 0; i < inputCount; ++i)
    {
        const RenderSurface* surface = pass.attachments[size_t(subPass.inputAttachments[i])].surface;
        globals.SetTextureProperty(m_FramebufferInputNames[i], surface->m_TextureID, kEmulationTextureDimension2D);
    }
}
