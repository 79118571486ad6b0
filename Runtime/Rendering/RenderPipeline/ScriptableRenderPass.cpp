/*
 * Turns a recorded render pass into a RenderPassSetup, begins it on the device and cleans up the
 * textures it borrowed. While scripts record, RecordedSize gives the room a command needs and
 * Record fills it with the command's data followed by the instance IDs of its attachments. At
 * playback BeginFromCommand checks those IDs, resolves each attachment to a surface and reads
 * ahead in the command list for the sub-passes, so that the setup holds them all before the pass
 * begins. Pool textures are kept in the context until Finish copies the substitutes to the screen
 * and gives everything back.
 */
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderPass.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
using RenderPassScriptAttachment = Experimental::Rendering::RenderPassAttachment;

// These are values of a script target's kind field. ResolveRenderTargetIdentifier logs an error
// and returns null for a kind it has no case for.
constexpr int32_t kRenderPassTargetBackBufferColor = 2;
constexpr int32_t kRenderPassTargetBackBufferDepth = 3;
constexpr int32_t kRenderPassTargetTemporaryName = -3;
constexpr int32_t kRenderPassTargetSurfacePointer = -2;
// An attachment of this kind names no surface, so BeginFromCommand takes a transient texture from
// the pool for it. It has no case in ResolveRenderTargetIdentifier and has to be filtered out
// before that call.
constexpr int32_t kRenderPassTargetNone = 0;
constexpr int32_t kRenderPassDepthFormat = 1;
/// Inputs with this store action are never substituted.
constexpr int32_t kRenderPassStoreDontCare = 3;

/// The fields of a script's render target past the identifier.
struct RenderPassScriptTarget
{
    int32_t kind;
    int32_t nameID;
    int32_t instanceID;
    RenderSurface* surface;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
// The raw bytes are copied over this struct, so the sizes must agree. The check does not see field
// order: swapping two fields of equal size would still compile and would misread every target.
static_assert(sizeof(RenderPassScriptTarget) == sizeof(ScriptRenderTargetBytes));

RenderPassScriptTarget ReadRenderPassTarget(const ScriptRenderTargetBytes& bytes)
{
    RenderPassScriptTarget target;
    // Copying avoids reading the byte record through a pointer of another type, so neither its
    // alignment nor aliasing matters.
    std::memcpy(&target, &bytes, sizeof(target));
    return target;
}

RenderSurface* RenderPassSurfaceOf(const RenderTexture& texture)
{
    return texture.IsDepthTexture() ? texture.GetDepthSurface() : texture.GetColorSurface();
}

/// The attachment recorded in a slot while it is still the object of its recorded ID; null for an
/// empty slot or one a script destroyed after recording it.
const RenderPassScriptAttachment* LiveRenderPassAttachment(const RenderPassScriptAttachment* attachment, int32_t id)
{
    // Record writes ID 0 for a null slot, so either test means that nothing was recorded there.
    if (attachment == nullptr || id == 0)
        return nullptr;
    // The recorded pointer is only compared here, not followed, because the object may be gone by
    // playback. Even an ID that now belongs to another object fails the comparison.
    return FindRegisteredObject(id) == attachment ? attachment : nullptr;
}

int32_t FindRenderPassAttachment(const RenderPassScriptAttachment* const* attachments, int32_t count, const RenderPassScriptAttachment* wanted)
{
    // BeginFromCommand refuses a pass with a null attachment before it searches here, so a null
    // `wanted` (an empty or destroyed sub-pass slot) matches nothing and gives -1, like an
    // attachment that was never bound.
    for (int32_t i = 0; i < count; ++i)
        if (attachments[i] == wanted)
            return i;
    return -1;
}
} // namespace

// The size must match what Record writes for the same code: the data struct, then one int32_t per
// attachment slot, used or not. Any code other than the two begin codes is sized as an end
// command, which carries no IDs.
size_t ScriptableRenderPass::RecordedSize(int32_t code)
{
    if (code == kRenderContextBeginRenderPass)
        return sizeof(RenderPassBeginData) + kBeginAttachmentSlots * sizeof(int32_t);
    if (code == kRenderContextBeginSubPass)
        return sizeof(RenderSubPassData) + kSubPassAttachmentSlots * sizeof(int32_t);
    return sizeof(RenderPassEndData);
}

// `out` must have room for RecordedSize(code) bytes. The IDs are taken now, while the attachments
// are alive, so that playback can tell whether a script has destroyed one since.
void ScriptableRenderPass::Record(int32_t code, const void* data, void* out)
{
    const auto idOf = [](const RenderPassScriptAttachment* attachment) { return attachment != nullptr ? attachment->GetInstanceID() : 0; };
    if (code == kRenderContextBeginRenderPass)
    {
        std::memcpy(out, data, sizeof(RenderPassBeginData));
        const auto& begin = *static_cast<const RenderPassBeginData*>(data);
        // Slot 0 is the depth attachment and slot 1 + i is colour i; BeginFromCommand reads them
        // back by the same positions. All slots are visited whatever the attachment count says, so
        // unused pointers in the data must be null.
        int32_t ids[kBeginAttachmentSlots];
        ids[0] = idOf(begin.depth);
        for (int32_t i = 0; i < kRenderPassMaxAttachments; ++i)
            ids[1 + i] = idOf(begin.colors[i]);
        std::memcpy(static_cast<uint8_t*>(out) + sizeof(RenderPassBeginData), ids, sizeof(ids));
    }
    else if (code == kRenderContextBeginSubPass)
    {
        std::memcpy(out, data, sizeof(RenderSubPassData));
        const auto& sub = *static_cast<const RenderSubPassData*>(data);
        // The colours fill the first kRenderPassMaxAttachments slots and the inputs the ones
        // after, so input 1 is found at kRenderPassMaxAttachments + 1.
        int32_t ids[kSubPassAttachmentSlots];
        for (int32_t i = 0; i < kRenderPassMaxAttachments; ++i)
        {
            ids[i] = idOf(sub.colors[i]);
            ids[kRenderPassMaxAttachments + i] = idOf(sub.inputs[i]);
        }
        std::memcpy(static_cast<uint8_t*>(out) + sizeof(RenderSubPassData), ids, sizeof(ids));
    }
    else
        std::memcpy(out, data, sizeof(RenderPassEndData));
}

// Null means that the target has no surface, and the caller must check for it. A missing temporary
// or an unsupported kind is logged here; a missing device or a null surface pointer is not, which
// leaves the report to the caller.
RenderSurface* ScriptableRenderPass::ResolveRenderTargetIdentifier(ScriptableRenderContext& context, const ScriptRenderTargetBytes& bytes)
{
    const RenderPassScriptTarget target = ReadRenderPassTarget(bytes);
    GfxDevice* device = GetGfxDevice();
    switch (target.kind)
    {
        case kRenderPassTargetBackBufferColor:
            return device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        case kRenderPassTargetBackBufferDepth:
            return device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
        case kRenderPassTargetTemporaryName:
            // The first entry with the name and a texture wins; entries whose texture is null are
            // passed over.
            for (const CommandBufferTempRT& entry : context.m_TempRenderTextures)
                if (entry.nameID == target.nameID && entry.texture != nullptr)
                    return RenderPassSurfaceOf(*entry.texture);
            LogOnce(FormatString("Could not find temp RT for name %d", target.nameID), kLogModeError, 0);
            return nullptr;
        case kRenderPassTargetSurfacePointer:
            return target.surface;
        default:
            LogOnce(FormatString("Attempting to render to an unsupported RenderTargetIdentifier type %d", target.kind), kLogModeError, 0);
            return nullptr;
    }
}

// `position` must be the index of a BeginRenderPass command, since its data is read as
// RenderPassBeginData. On an error that returns early the device is not asked to begin the pass
// and the two flags set at the end stay as they were. Transients already taken remain in the
// context's list, where the next Finish releases them.
void ScriptableRenderPass::BeginFromCommand(ScriptableRenderContext& context, size_t position)
{
    // Textures still held from an earlier pass go back first; otherwise the substitute pointers
    // assigned below would overwrite them and they would never be returned.
    Finish(context);
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const auto& begin = *static_cast<const RenderPassBeginData*>(context.m_Commands[position].data);
    int32_t beginIDs[kBeginAttachmentSlots];
    std::memcpy(beginIDs, static_cast<const uint8_t*>(context.m_Commands[position].data) + sizeof(RenderPassBeginData), sizeof(beginIDs));

    // Depth first when there is one, then the colours in recorded order; sub-passes index this order.
    const RenderPassScriptAttachment* attachments[kRenderPassMaxAttachments + 1] = {};
    // The recorded count includes one place for depth even when depth is null: a count of 3 means
    // two colours either way, and 0 or 1 means none.
    int32_t colorCount = begin.attachmentCount > 0 ? begin.attachmentCount - 1 : 0;
    // This check must come before the array is filled, as `attachments` has room for one depth and
    // kRenderPassMaxAttachments colours.
    if (colorCount > kRenderPassMaxAttachments)
    {
        ReportError(FormatString("RenderPass: a pass holds at most %d colour attachments; %d were recorded.", kRenderPassMaxAttachments,
            colorCount)
                        .c_str());
        return;
    }
    int32_t count = 0;
    // The recorded pointer decides here, not the result of the lookup. A destroyed depth
    // attachment thus still takes position 0 as null and the loop below refuses the pass, instead
    // of the colours moving down by one.
    if (begin.depth != nullptr)
        attachments[count++] = LiveRenderPassAttachment(begin.depth, beginIDs[0]);
    for (int32_t i = 0; i < colorCount; ++i)
        attachments[count++] = LiveRenderPassAttachment(begin.colors[i], beginIDs[1 + i]);

    RenderPassSetup pass;
    // Most passes have a few sub-passes: room for them at once, not a regrowth per sub-pass.
    pass.subPasses.reserve(kReservedSubPasses);
    // Depth, when present, is always at position 0. With depth and two colours the colours are 1
    // and 2; without depth they are 0 and 1.
    pass.depthAttachment = begin.depth != nullptr ? 0 : -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderPassScriptAttachment* attachment = attachments[i];
        if (attachment == nullptr)
        {
            ReportError("RenderPass: Unable to find attachment surface");
            return;
        }
        RenderPassAttachment desc;
        desc.loadAction = attachment->GetLoadAction();
        desc.storeAction = attachment->GetStoreAction();
        const RenderPassScriptTarget target = ReadRenderPassTarget(attachment->GetLoadStoreTargetBytes());
        // Packs the slice into bits 0 to 19, the mip level into bits 20 to 27 and the cube face
        // into bits 28 to 31. Slice 3, mip 2 and face 1 give 0x10200003. The masks keep a negative
        // value inside its own field: slice -1 becomes 0xFFFFF.
        desc.target = (uint32_t(target.depthSlice) & 0xFFFFFu) | ((uint32_t(target.mipLevel) & 0xFFu) << 20)
            | ((uint32_t(target.cubeFace) & 0xFu) << 28);
        RenderSurface* surface = nullptr;
        if (target.kind != kRenderPassTargetNone)
            surface = ResolveRenderTargetIdentifier(context, attachment->GetLoadStoreTargetBytes());
        else
        {
            const bool depth = attachment->GetFormat() == kRenderPassDepthFormat;
            RenderTexture* transient = pool != nullptr ? pool->GetTempBufferWithFlags(begin.width, begin.height, depth ? 2 : 0,
                                                             attachment->GetFormat(), 0, 1, 0, begin.samples, 0)
                                                       : nullptr;
            if (transient == nullptr)
            {
                ReportError("RenderPass: Unable to allocate transient surface");
                return;
            }
            // Listed before any later check can return, so that the texture is released even when
            // the pass is refused.
            context.m_TransientRenderTextures.push_back(transient);
            surface = RenderPassSurfaceOf(*transient);
            // The contents of a transient are lost when Finish returns it to the pool. The error
            // is only reported; the pass still goes ahead.
            if (desc.storeAction == 0 || desc.storeAction == 2)
                ReportError("RenderPass: Cannot store an attachment into a transient resource");
        }
        if (surface == nullptr)
        {
            ReportError("RenderPass: Unable to find attachment surface");
            return;
        }
        desc.surface = surface;
        // The surface decides which clear values are used, not the attachment's position. For a
        // depth surface the clear depth goes in the first colour component.
        if (surface->m_ColorSurface)
        {
            const ColorRGBAf& clear = attachment->GetClearColor();
            desc.clearColor[0] = clear.r;
            desc.clearColor[1] = clear.g;
            desc.clearColor[2] = clear.b;
            desc.clearColor[3] = clear.a;
        }
        else
        {
            desc.clearColor[0] = attachment->GetClearDepth();
            desc.SetClearStencil(attachment->GetClearStencil());
        }
        // A surface whose width is 0 skips the comparison. For the others all three values must
        // agree: a 1920 x 1080 surface with 1 sample is refused in a 1920 x 1080 pass with 4.
        if (surface->m_Width != 0
            && (surface->m_Width != begin.width || surface->m_Height != begin.height || surface->m_Samples != begin.samples))
        {
            ReportError(FormatString("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (%d x %d "
                                     "%dAA) vs (%d x %d %dAA).",
                surface->m_Width, surface->m_Height, surface->m_Samples, begin.width, begin.height, int32_t(begin.samples))
                            .c_str());
            return;
        }
        // Each attachment is either pushed or ends the method, so `pass.attachments` and
        // `attachments` share the same indices. The sub-pass and substitution code below relies on
        // that.
        pass.attachments.push_back(desc);
    }

    // Positions of the attachments to be drawn into a texture in place of the back buffer, or -1
    // for none. There is one for colour and one for depth, and a later choice replaces an earlier
    // one. They are collected on every device but acted on only for GL.
    int32_t colorSubstitute = -1;
    int32_t depthSubstitute = -1;
    bool subPassSeen = false;
    const auto& commands = context.m_Commands;
    // Reads ahead without executing anything, up to the matching end command or the end of the
    // list. A nested BeginRenderPass is reported but does not stop the scan, so sub-passes after
    // it are added to this pass.
    for (size_t next = position + 1; next < commands.size() && commands[next].kind != kRenderLoopEndRenderPass; ++next)
    {
        if (commands[next].kind == kRenderLoopBeginSubPass)
        {
            subPassSeen = true;
            const auto& sub = *static_cast<const RenderSubPassData*>(commands[next].data);
            int32_t subIDs[kSubPassAttachmentSlots];
            std::memcpy(subIDs, static_cast<const uint8_t*>(commands[next].data) + sizeof(RenderSubPassData), sizeof(subIDs));
            RenderSubPass* subPass = pass.subPasses.emplace_back();
            const int32_t subColors = sub.colorCount <= kRenderPassMaxAttachments ? sub.colorCount : kRenderPassMaxAttachments;
            // The low seven bits hold the number of inputs; the read-only depth flag is tested in
            // the same field below.
            const int32_t inputCount = sub.readOnlyDepthAndInputs & 0x7F;
            const int32_t subInputs = inputCount <= kRenderPassMaxAttachments ? inputCount : kRenderPassMaxAttachments;
            // Extra attachments are reported and dropped, which keeps the reads inside the fixed
            // ID array; the sub-pass goes on with those that fit.
            if (subColors != sub.colorCount || subInputs != inputCount)
                ReportError(FormatString("RenderPass: a sub-pass holds at most %d colour and %d input attachments.", kRenderPassMaxAttachments,
                    kRenderPassMaxAttachments)
                                .c_str());
            for (int32_t c = 0; c < subColors; ++c)
            {
                int32_t index = FindRenderPassAttachment(attachments, count, LiveRenderPassAttachment(sub.colors[c], subIDs[c]));
                if (index < 0)
                {
                    ReportError("Attempting to start a subpass with color attachment not bound to the RenderPass!");
                    // The pass's first attachment: a position inside the pass, whatever the device does with it.
                    index = 0;
                }
                subPass->colorAttachments.push_back(index);
            }
            for (int32_t c = 0; c < subInputs; ++c)
            {
                int32_t index = FindRenderPassAttachment(
                    attachments, count, LiveRenderPassAttachment(sub.inputs[c], subIDs[kRenderPassMaxAttachments + c]));
                if (index < 0)
                {
                    ReportError("Attempting to start a subpass with input attachment not bound to the RenderPass!");
                    subPass->inputAttachments.push_back(0);
                    continue;
                }
                subPass->inputAttachments.push_back(index);
                const RenderPassAttachment& desc = pass.attachments[size_t(index)];
                // A back-buffer surface that a sub-pass reads as input is marked for substitution,
                // unless its store action says that its contents are not kept.
                if (attachments[index]->GetStoreAction() != kRenderPassStoreDontCare && desc.surface->m_BackBuffer)
                    (desc.surface->m_ColorSurface ? colorSubstitute : depthSubstitute) = index;
            }
            subPass->readOnlyDepth = (sub.readOnlyDepthAndInputs & kRenderSubPassReadOnlyDepthBit) != 0 ? 1 : 0;
        }
        else if (commands[next].kind == kRenderLoopBeginRenderPass)
            ReportError("Attempting to start a new RenderPass without disposing the previously active one first!");
        else if (!subPassSeen)
            ReportError("RenderPass: No subpass started.");
    }

    // The GL devices cannot draw into the back buffer and texture surfaces in one pass: the back
    // buffer's part is drawn into a texture and copied to the screen when the pass ends.
    const GfxDeviceRenderer renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    const bool glDevice = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    // Works out which back-buffer parts are mixed with textures. Back-buffer depth with one
    // back-buffer colour needs no substitute; with one texture colour, depth is replaced; texture
    // depth with a back-buffer colour replaces the colour.
    if (glDevice && pass.depthAttachment == 0)
    {
        bool depthSharesBackBuffer = false;
        if (pass.attachments[0].surface->m_BackBuffer)
        {
            // A count of 3 means depth and at least two colours. Depth is then replaced at once,
            // and since the sharing flag stays false, a back-buffer colour is replaced as well.
            if (count >= 3)
                depthSubstitute = 0;
            else
                depthSharesBackBuffer = true;
        }
        for (int32_t i = 1; i < count; ++i)
        {
            if (!pass.attachments[size_t(i)].surface->m_BackBuffer)
            {
                if (depthSharesBackBuffer)
                    depthSubstitute = 0;
                depthSharesBackBuffer = false;
            }
            else if (!depthSharesBackBuffer)
                colorSubstitute = i;
        }
    }
    // The substitutes are swapped in before the device sees the setup. If the pool gives none, the
    // attachment keeps its back-buffer surface, and the null pointer tells Finish that there is
    // nothing to copy.
    if (glDevice && pool != nullptr)
    {
        if (colorSubstitute >= 0)
        {
            context.m_SubstituteColorTexture = pool->GetTempBufferForEye(begin.width, begin.height, 0, 0, 0, 0, begin.samples, 0);
            if (context.m_SubstituteColorTexture != nullptr)
            {
                pass.attachments[size_t(colorSubstitute)].surface = context.m_SubstituteColorTexture->GetColorSurface();
                // Only the surface is swapped; the load action stays. The new texture does not
                // hold what the back buffer held, so loading from it gives undefined contents,
                // hence the message.
                if (pass.attachments[size_t(colorSubstitute)].loadAction == 0)
                    LogOnce("Trying to load color backbuffer into a complex renderpasssetup, results undefined.", kLogModeError, 0);
            }
        }
        if (depthSubstitute >= 0)
        {
            context.m_SubstituteDepthTexture = pool->GetTempBufferForEye(begin.width, begin.height, 2, kRenderPassDepthFormat, 0, 0, begin.samples, 0);
            if (context.m_SubstituteDepthTexture != nullptr)
            {
                pass.attachments[size_t(depthSubstitute)].surface = context.m_SubstituteDepthTexture->GetDepthSurface();
                if (pass.attachments[size_t(depthSubstitute)].loadAction == 0)
                    LogOnce("Trying to load depth backbuffer into a complex renderpasssetup, results undefined.", kLogModeError, 0);
            }
        }
    }

    if (device != nullptr)
        BeginRenderPassValidate(*device, pass);
    // Reached only when every attachment was resolved. Without a device the flags are still set,
    // although no pass was begun.
    context.m_RenderPassActive = true;
    context.m_FirstSubPassPending = true;
}

// Must run after the pass's drawing, since it copies the results and gives up the textures.
// Calling it again is harmless: the pointers are nulled and the list is cleared, so a second call
// finds nothing to do.
void ScriptableRenderPass::Finish(ScriptableRenderContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The copy to the screen has to come before either substitute is released, because it reads
    // both. This is why depth is still held here and goes back to the pool in the next block.
    if (context.m_SubstituteColorTexture != nullptr)
    {
        Material* blitWithDepth = GetRenderPipelineBlitMaterial();
        // Without a depth substitute or the blit material, only the colour is copied.
        if (context.m_SubstituteDepthTexture != nullptr && blitWithDepth != nullptr)
        {
            // The copy writes the depth texture's red channel into the back buffer's depth.
            static int32_t s_DepthName = -1;
            ResolvePropertyName(s_DepthName, "_dname");
            const SheetTextureDescription description = DescribeTextureForSheet(*context.m_SubstituteDepthTexture, false);
            // The blit takes only the colour texture as its source, so the depth texture reaches
            // the material through the global property sheet and must be set there first.
            GetGlobalShaderState().GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(s_DepthName), &description);
            // The back buffer becomes the active target, as the colour-only copy makes it: the
            // substitutes are released next, and neither may stay active.
            BlitMaterial(GetGlobalShaderState(), context.m_SubstituteColorTexture, nullptr, 0, *blitWithDepth, 0, kBlitFlagSetRenderTarget,
                -1);
        }
        else
            Blit(GetGlobalShaderState(), context.m_SubstituteColorTexture, nullptr, 0);
        if (pool != nullptr)
            pool->ReleaseTempBuffer(context.m_SubstituteColorTexture);
        context.m_SubstituteColorTexture = nullptr;
    }
    if (context.m_SubstituteDepthTexture != nullptr)
    {
        if (pool != nullptr)
            pool->ReleaseTempBuffer(context.m_SubstituteDepthTexture);
        context.m_SubstituteDepthTexture = nullptr;
    }
    for (RenderTexture* texture : context.m_TransientRenderTextures)
        if (pool != nullptr)
            pool->ReleaseTempBuffer(texture);
    // Cleared even when there is no pool, so that the list does not carry textures over into the
    // next pass.
    context.m_TransientRenderTextures.clear();
}
