// The commands of a command buffer that name render targets: the built-in slots, the target
// resolution rule, binding targets, random-write textures, copies, blits, temporaries, global
// textures, shadow-map sampling and the plug-in custom blit.
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferPluginBlitRecord.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBufferExecution.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"

namespace
{
// Copy modes of kind 17.
constexpr int32_t kTargetCopyWhole = 1;
// Passes on only the element of each side; the command's mips and rectangle are ignored in this
// mode.
constexpr int32_t kTargetCopySliceAllMips = 2;
constexpr int32_t kTargetCopySlice = 3;
// The one mode that reads the command's positions and size. The size is the source's alone; the
// destination gives just its position.
constexpr int32_t kTargetCopyRegion = 4;
// A render texture colour format that holds a shadow map, and the blit's 2D-array dimension and
// stereo usage that make it blit every slice.
constexpr int32_t kTargetShadowMapFormat = 3;
constexpr int32_t kTargetArrayDimension = 5;
// The same value that the GetTemporaryRT case writes for single-pass stereo, so a temporary made
// there can qualify for the every-slice blit if it is also a 2D array.
constexpr int32_t kTargetStereoArrayUsage = 2;

// Checks the type record before the cast, since a target reference may hold any texture. Null
// comes back both for a null texture and for one of another class. A caller that treats null as
// the back buffer must therefore test the original pointer too, as the single-target and blit
// cases do.
RenderTexture* AsRenderTexture(Texture* texture)
{
    return texture != nullptr && texture->IsDerivedFrom(*RenderTexture::GetClassTypeRecord()) ? static_cast<RenderTexture*>(texture)
                                                                                               : nullptr;
}

const char* TargetPropertyName(int32_t nameID)
{
    // The result goes to a %s in a warning, which must not receive a null pointer.
    const char* name = GetPropertyNameString(nameID);
    return name != nullptr ? name : "";
}

Camera* CurrentTargetCamera()
{
    // No manager and no current camera give the same null, which FillBuiltinSlots turns into empty
    // slots.
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetCurrentCameraComponent() : nullptr;
}

// The property "_MainTex", interned the first time any buffer blits.
int32_t BlitMainTextureName()
{
    // The value -1 marks a name not yet looked up, so the string is resolved once and later blits
    // reuse the integer.
    static int32_t s_MainTex = -1;
    if (s_MainTex == -1)
        ResolvePropertyName(s_MainTex, "_MainTex");
    return s_MainTex;
}

// Publishes a texture to shaders under a global property name. A null texture is written as id 0
// and dimension 0, so the name stops referring to whatever was set before instead of keeping it.
void SetContextTexture(GlobalShaderState& context, int32_t nameID, const Texture* texture)
{
    if (texture == nullptr)
        context.GetGlobalSheet().SetTextureProperty(nameID, 0, 0);
    else
        context.GetGlobalSheet().SetTextureProperty(nameID, texture->GetTextureID(), texture->GetDimension(), texture->GetVRUsage());
}
}

// Turns a target described by a type, a name and perhaps a texture into a texture. The type is
// tried first, then the name; with neither, the texture already in inOut stands. True with a null
// inOut is a valid result, which SetRenderTarget binds as the back buffer. False means that
// nothing was found and a warning was issued, and the caller decides whether to drop its command.
// The command name is used only in the warnings.
bool RenderingCommandBuffer::ResolveRenderTarget(int32_t type, int32_t nameID, Texture*& inOut, const char* commandName)
{
    // A script can build a target of any type; one that names no kind of target would otherwise
    // fall through to the back buffer.
    if (type < 0 || type > kCommandBufferTextureTargetType)
    {
        LogOnce(FormatString("Built-in render texture type %i is out of range", type), kLogModeWarning, 0);
        return false;
    }
    if (type == kBuiltinRenderTextureCurrentActive)
    {
        // Asked for afresh instead of read from the slot, because earlier commands may have
        // changed the active target since FillBuiltinSlots ran.
        inOut = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= 2 && type < kCommandBufferBuiltinRenderTextureCount)
    {
        // The slot replaces any texture passed in, so an empty slot leaves inOut null even when
        // the result is false.
        inOut = m_BuiltinRenderTextures[type];
        // Type 2 without a texture is the back buffer.
        if (inOut != nullptr || type == 2)
            return true;
        LogOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                    m_Name.c_str(), commandName),
            kLogModeWarning, 0);
        return false;
    }
    // No name was given, so inOut stays as the caller filled it, null included.
    if (nameID == -1)
        return true;
    // GetTemporaryRT adds these pairs and ReleaseTemporaryRT takes them out, so the order of
    // commands in the buffer decides whether a name resolves.
    const CommandBufferTempRT* pair = FindTempRTPair(nameID);
    if (pair != nullptr && pair->texture != nullptr)
    {
        inOut = pair->texture;
        return true;
    }
    // Clears a texture the caller may have passed in, so that code going on after a false result
    // cannot use it in place of the missing temporary.
    inOut = nullptr;
    LogOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)", TargetPropertyName(nameID),
                m_Name.c_str(), commandName),
        kLogModeWarning, 0);
    return false;
}

// Takes a snapshot of the current camera's textures, indexed by type, for ResolveRenderTarget to
// read. Without a camera every slot is cleared, so no texture of an earlier camera remains. Type 2
// then still resolves, to the back buffer, while the higher built-in types fail with a warning.
void RenderingCommandBufferExecution::FillBuiltinSlots()
{
    Camera* camera = CurrentTargetCamera();
    for (int32_t type = 0; type < kCommandBufferBuiltinRenderTextureCount; ++type)
    {
        if (camera == nullptr)
            buffer.m_BuiltinRenderTextures[type] = nullptr;
        else if (type == kBuiltinRenderTextureCurrentActive)
            buffer.m_BuiltinRenderTextures[type] = RenderTexture::GetActive(0);
        else
            buffer.m_BuiltinRenderTextures[type] = camera->GetBuiltinRenderTexture(type);
    }
}

// Runs one recorded command. The kind decides which structure is read from the payload, so the two
// must belong together. Most of the work is turning references, types and names into textures, and
// a case that returns early has not made its binding, copy or draw. The cases that bind or blit to
// a target set targetsChanged, and a new case that changes the bound target has to do so as well.
// An unknown kind does nothing.
void RenderingCommandBufferExecution::RunTargetCommand(int32_t kind, const uint8_t* payload)
{
    switch (kind)
    {
    case kRenderCommandSetRenderTargetSingle:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetRenderTargetSingle>(payload);
        Texture* texture = GetTarget(command.targetRef);
        if (!buffer.ResolveRenderTarget(command.type, command.nameID, texture, "SetRenderTarget"))
            return;
        RenderTexture* target = AsRenderTexture(texture);
        // A texture that cannot be rendered into binds nothing rather than the back buffer.
        if (texture != nullptr && target == nullptr)
            return;
        RenderTexture::SetActive(target, command.mipLevel, command.cubemapFace, command.depthSlice);
        targetsChanged = true;
        return;
    }
    case kRenderCommandSetRenderTargetMultiple:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetRenderTargetMultiple>(payload);
        // The count comes from the payload and drives the indexing of fixed-size arrays, so it is
        // checked before the first slot is read.
        if (command.colorCount < 1 || command.colorCount > kRenderCommandMaxColorTargets)
            return;
        RenderSurface* colors[kMaxColorRenderTargets] = {};
        RenderTexture* textures[kMaxColorRenderTargets] = {};
        bool resolved = true;
        for (int32_t slot = 0; slot < command.colorCount; ++slot)
        {
            Texture* texture = GetTarget(command.colorTargetRefs[slot]);
            // The &= does not short-circuit: after one failure the remaining slots are still
            // resolved, so each missing target gets its own warning attempt.
            resolved &= buffer.ResolveRenderTarget(command.colorTypes[slot], command.colorNameIDs[slot], texture,
                "SetRenderTarget color buffer");
            textures[slot] = RenderTexture::EnsureCreatedOrNull(AsRenderTexture(texture));
            // A null target stands for the back buffer, whose surface has to come from the device
            // because there is no texture to ask.
            colors[slot] = textures[slot] != nullptr ? textures[slot]->GetColorSurface() : device.GetBackBufferColorSurface();
        }
        Texture* depthTexture = GetTarget(command.depthTargetRef);
        resolved &= buffer.ResolveRenderTarget(command.depthType, command.depthNameID, depthTexture, "SetRenderTarget depth buffer");
        RenderTexture* depthTarget = RenderTexture::EnsureCreatedOrNull(AsRenderTexture(depthTexture));
        RenderSurface* depth = depthTarget != nullptr ? depthTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
        // Tested only after the depth target has been resolved too. One missing target drops the
        // whole binding: with three colours and the second not found, none of the three is bound
        // and the previous targets stay.
        if (!resolved)
            return;
        RenderTexture::BindRenderTargets(command.colorCount, colors, depth, textures, command.mipLevel, command.cubemapFace,
            command.depthSlice, 0);
        targetsChanged = true;
        return;
    }
    case kRenderCommandSetRandomWriteTargetTexture:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetRandomWriteTargetTexture>(payload);
        Texture* texture = GetTarget(command.targetRef);
        // Id 0 is sent for a null texture and for one refused below. The device call runs in every
        // case, so the command replaces what the slot held before.
        TextureID id = 0;
        if (texture != nullptr)
        {
            RenderTexture* target = AsRenderTexture(texture);
            if (target != nullptr && (target->GetFlags() & kRTFlagEnableRandomWrite) != 0)
                id = target->GetTextureID();
            else
                LogOnce(FormatString("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not "
                                     "have random write enabled",
                            texture->GetName()),
                    kLogModeError, 0);
        }
        device.SetRandomWriteTargetTexture(command.index, id);
        return;
    }
    case kRenderCommandCopyTexture:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandCopyTexture>(payload);
        Texture* source = GetTexture(command.sourceRef);
        // The reference wins: type and name are consulted only when it yields no texture. The
        // destination follows the same rule.
        if (source == nullptr && !buffer.ResolveRenderTarget(command.sourceType, command.sourceNameID, source, "Copy source"))
            return;
        Texture* destination = GetTexture(command.destinationRef);
        if (destination == nullptr &&
            !buffer.ResolveRenderTarget(command.destinationType, command.destinationNameID, destination, "Copy destination"))
            return;
        switch (command.copyMode)
        {
        case kTargetCopyWhole:
            CopyTexture(source, destination);
            break;
        case kTargetCopySliceAllMips:
            Graphics::CopyTexture_Slice_AllMips(source, command.sourceElement, destination, command.destinationElement);
            break;
        case kTargetCopySlice:
            Graphics::CopyTexture_Slice(source, command.sourceElement, command.sourceMip, destination, command.destinationElement,
                command.destinationMip);
            break;
        case kTargetCopyRegion:
            CopyTextureRegion(source, command.sourceElement, command.sourceMip, command.sourceX, command.sourceY, command.sourceWidth,
                command.sourceHeight, destination, command.destinationElement, command.destinationMip, command.destinationX,
                command.destinationY);
            break;
        default:
            break;
        }
        return;
    }
    case kRenderCommandBlit:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandBlit>(payload);
        const int32_t mainTex = BlitMainTextureName();
        Texture* source = GetTexture(command.sourceRef);
        // A source that is not found is warned about; the blit goes on without it, but not from a
        // source of a type that names nothing.
        if (source == nullptr && command.sourceType != kBuiltinRenderTextureCurrentActive &&
            !buffer.ResolveRenderTarget(command.sourceType, command.sourceNameID, source, "Blit source") &&
            (command.sourceType < 0 || command.sourceType > kCommandBufferTextureTargetType))
            return;
        Material* material = GetMaterial(command.materialRef);
        MaterialSharedState* data = GetMaterialData(command.materialRef);
        Shader* shader = GetShader(command.materialRef);
        // The main texture is bound only when there is a source to bind and the material has the
        // property to receive it. Otherwise the material draws with its own inputs.
        const uint32_t flags = source != nullptr && material != nullptr && material->HasProperty(mainTex)
            ? kBlitFlagSetRenderTarget | kBlitFlagBindMainTexture
            : kBlitFlagSetRenderTarget;
        // The active target is picked up only after the flags are chosen, so a source found here
        // does not turn on kBlitFlagBindMainTexture. It must still be read before the blit binds
        // the destination, which would change what is active.
        if (command.sourceType == kBuiltinRenderTextureCurrentActive && source == nullptr)
            buffer.ResolveRenderTarget(kBuiltinRenderTextureCurrentActive, -1, source, "Blit source");
        Texture* destinationTexture = GetTarget(command.destinationRef);
        if (!buffer.ResolveRenderTarget(command.destinationType, command.destinationNameID, destinationTexture, "Blit destination"))
            return;
        RenderTexture* destination = AsRenderTexture(destinationTexture);
        if (destinationTexture != nullptr && destination == nullptr)
            return;
        // Slice 0 suits ordinary targets. Blitting to the active target keeps the depth slice that
        // is already bound, and -1 stands for every slice, chosen only when source and destination
        // are both 2D arrays with stereo array usage.
        int32_t slice = 0;
        if (command.destinationType == kBuiltinRenderTextureCurrentActive)
            slice = device.GetActiveDepthSlice();
        else if (source != nullptr && destination != nullptr && source->GetDimension() == kTargetArrayDimension &&
                 destination->GetDimension() == kTargetArrayDimension && source->GetVRUsage() == kTargetStereoArrayUsage &&
                 destination->GetVRUsage() == kTargetStereoArrayUsage)
            slice = -1;
        // All three parts are needed to draw with the material; if one is missing, the plain blit
        // runs instead. The command's scale and offset apply only to the plain blit, as the
        // material path passes a fixed scale of 1 and offset of 0.
        if (material != nullptr && data != nullptr && shader != nullptr)
            BlitWithPasses(context, source, destination, slice, *data, "(Unknown material)", *shader, command.shaderPass, flags, -1,
                Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        else
            Blit(context, source, destination, slice, Vector2f(command.scaleX, command.scaleY), Vector2f(command.offsetX, command.offsetY));
        targetsChanged = true;
        return;
    }
    case kRenderCommandGetTemporaryRT:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandGetTemporaryRT>(payload);
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        const RenderTextureDescriptorRecord& record = command.descriptor;
        // Codes outside their tables name no texture the pool could make.
        if (pool == nullptr || !IsValidRenderTextureColorFormat(record.colorFormat) ||
            !IsValidRenderTextureDepthFormat(record.depthFormat) || !IsValidRenderTextureDimension(record.dimension))
            return;
        RenderTextureDescriptor desc;
        desc.width = record.width;
        desc.height = record.height;
        desc.antiAliasing = record.antiAliasing;
        desc.volumeDepth = record.volumeDepth;
        desc.colorFormat = record.colorFormat;
        desc.depthFormat = record.depthFormat;
        desc.dimension = record.dimension;
        desc.shadowSamplingMode = record.shadowSamplingMode;
        desc.vrUsage = record.vrUsage;
        desc.flags = static_cast<uint32_t>(record.flags);
        desc.memorylessMode = static_cast<uint32_t>(record.memorylessMode);
        // Stereo state is known only when the command runs, so the recorded usage is replaced
        // here: 2 with single-pass stereo on, 0 with it off.
        if (command.vrUsageFromDevice != 0)
            desc.vrUsage = device.GetSinglePassStereo() != 0 ? 2 : 0;
        RenderTexture* texture = pool->GetTempBuffer(desc);
        if (texture == nullptr)
            return;
        texture->SetFilterMode(command.filterMode);
        // The pair lets later commands find the texture by name and keeps the pointer that must go
        // back to the pool. The next line makes the same name visible to shaders.
        buffer.m_ActiveTempRTs->push_back(CommandBufferTempRT {command.nameID, texture});
        SetContextTexture(context, command.nameID, texture);
        return;
    }
    case kRenderCommandReleaseTemporaryRT:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandReleaseTemporaryRT>(payload);
        // An unknown name is ignored without a warning, so releasing a name that has no pair left
        // does nothing.
        const int32_t index = buffer.FindTempRTIndex(command.nameID);
        if (index < 0)
            return;
        CommandBufferTempRTList& list = *buffer.m_ActiveTempRTs;
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(list[index].texture);
        // Fills the gap with the last pair instead of shifting the rest, so the order is not kept:
        // removing A from A, B, C leaves C, B. The texture must go back to the pool before this
        // line overwrites its pair.
        list[index] = list.back();
        list.pop_back();
        return;
    }
    case kRenderCommandSetGlobalTexture:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalTexture>(payload);
        Texture* texture = GetTexture(command.textureRef);
        // Type -1 means that the texture reference is used as it is, and a null one clears the
        // property. With another type, a failed lookup leaves the property unchanged.
        if (command.type != -1 && !buffer.ResolveRenderTarget(command.type, command.targetNameID, texture, "SetGlobalTexture"))
            return;
        SetContextTexture(context, command.nameID, texture);
        return;
    }
    case kRenderCommandSetShadowSamplingMode:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetShadowSamplingMode>(payload);
        Texture* texture = GetTexture(command.textureRef);
        if (!buffer.ResolveRenderTarget(command.type, command.nameID, texture, "Shadowmap"))
            return;
        RenderTexture* shadowTexture = AsRenderTexture(texture);
        if (shadowTexture == nullptr || shadowTexture->GetColorFormat() != kTargetShadowMapFormat)
            return;
        // The filter mode the restore puts back is the one before the buffer first touched it.
        if (shadowMap != shadowTexture)
        {
            shadowMap = shadowTexture;
            // Must be read before the filter mode is changed below. A repeated command for the
            // same map skips this, because the map may by then already have filter mode 0.
            shadowMapFilterMode = shadowTexture->GetSettings().m_FilterMode;
        }
        shadowTexture->SetShadowSamplingMode(command.samplingMode);
        // Mode 1 also forces filter mode 0; the other sampling modes leave the filter as it is.
        if (command.samplingMode == 1)
            shadowTexture->SetFilterMode(0);
        return;
    }
    case kRenderCommandIssuePluginCustomBlit:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandIssuePluginCustomBlit>(payload);
        const TypeRecord* textureType = Texture::GetClassTypeRecord();
        Texture* source = nullptr;
        // An instance ID takes precedence, and type and name serve only when it is 0. A failed
        // lookup does not stop the command: the plug-in is still called, with texture id 0 or a
        // null surface.
        if (command.sourceInstanceID != 0)
            source = static_cast<Texture*>(ResolveReferenceOfClass(command.sourceInstanceID, textureType));
        else
            buffer.ResolveRenderTarget(command.sourceType, command.sourceNameID, source, "Plugin Custom Blit Source");
        Texture* destination = nullptr;
        if (command.destinationInstanceID != 0)
            destination = static_cast<Texture*>(ResolveReferenceOfClass(command.destinationInstanceID, textureType));
        else
            buffer.ResolveRenderTarget(command.destinationType, command.destinationNameID, destination, "Plugin Custom Blit Destination");
        RenderTexture* target = RenderTexture::EnsureCreatedOrNull(AsRenderTexture(destination));
        // The record lives on the stack, so the pointer handed to the device is valid only until
        // this case ends.
        CommandBufferPluginBlitRecord record {};
        record.sourceTextureID = source != nullptr ? source->GetTextureID() : 0;
        record.destinationColorSurface = target != nullptr ? target->GetColorSurface() : nullptr;
        record.command = command.command;
        record.commandParam = command.commandParam;
        record.commandFlags = command.commandFlags;
        device.IssuePluginCustomBlit(command.callback, &record);
        return;
    }
    default:
        return;
    }
}
