/*
 * Converts a texture to the format of another by drawing it on the GPU into a temporary render
 * texture and copying the result into the destination. ConvertTexture handles whole textures and
 * ConvertTexture_Slice single elements; both check their arguments and then call
 * ConvertTextureToTemporary, which chooses the render format, borrows the temporary from the pool
 * and draws into it. They generate mips if the destination has them, copy, and return the
 * temporary to the pool. Whoever receives the temporary must return it, while a null result leaves
 * nothing to return.
 */
#include "Runtime/Rendering/Textures/TextureConversion.h"

#include <iterator>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"

namespace
{
// The render-texture format each texture format converts through, -1 where there is none.
constexpr int32_t kConvertRenderFormats[64] = {
    -1, -1, 5, 0, 0, 0, 2, 4, -1, -1, // 0-9
    -1, -1, -1, 5, -1, 15, 13, 2, 14, 12, // 10-19
    11, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 20-29
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 30-39
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 40-49
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 50-59
    -1, -1, 25, 16, // 60-63
};

// Copying a render texture into a texture.
constexpr int32_t kConvertCopyFromRenderTexture = 0x10;
// A temporary the conversion asks for: as from a script, and a cube for a cube's faces.
constexpr uint32_t kConvertTemporaryFlags = 0x2;
constexpr uint32_t kConvertTemporaryCubeFlag = 0x1;
// Bind the destination and the source as "_MainTex".
constexpr uint32_t kConvertBlitFlags = kBlitFlagSetRenderTarget | kBlitFlagBindMainTexture;

// The context may be null, in which case the entry is logged with instance ID 0.
void ReportConvertTextureMessage(const core::string& message, const Texture* context)
{
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, context != nullptr ? context->GetInstanceID() : 0);
}

bool IsConvertTextureOfKind(const Texture& texture, const TypeRecord* kind)
{
    return texture.IsDerivedFrom(*kind);
}

// Returns -1 for a kind that stores no format here. ConvertTextureRenderFormat maps that to -1 as
// well, so such a destination ends in the unsupported format message.
int32_t ConvertDestinationFormat(const Texture& texture)
{
    if (IsConvertTextureOfKind(texture, Texture2D::GetClassTypeRecord()))
        return static_cast<const Texture2D&>(texture).GetTextureFormat();
    // The cast to StoredPixelsTexture holds only for these three kinds, so each is tested before
    // it.
    for (const TypeRecord* kind : {Texture2DArray::GetClassTypeRecord(), CubemapArray::GetClassTypeRecord(), Texture3D::GetClassTypeRecord()})
        if (IsConvertTextureOfKind(texture, kind))
            return static_cast<const StoredPixelsTexture&>(texture).GetTextureFormat();
    return -1;
}

// How the source reaches the temporary.
enum ConvertFill : int32_t
{
    kConvertFillUnsupported,
    kConvertFillBlit,
    kConvertFillCubeFaces,
    kConvertFillCubeFace,
};

// Only a 2D texture or a cubemap can be drawn into the temporary; any other source (an array, a
// volume, a render texture) would leave it as the pool had it, so it is refused.
ConvertFill ChooseConvertFill(const Texture& src, const Texture& dst)
{
    // The cubemap test comes first because the kind test also accepts derived types; a cubemap
    // that counted as a 2D texture too would otherwise be drawn as a flat picture.
    const bool srcCube = IsConvertTextureOfKind(src, Cubemap::GetClassTypeRecord());
    if (!srcCube)
        return IsConvertTextureOfKind(src, Texture2D::GetClassTypeRecord()) ? kConvertFillBlit : kConvertFillUnsupported;
    // A cubemap fills all faces of another cubemap, but only one chosen face for a cubemap array.
    // Every other destination is refused for a cubemap source.
    if (IsConvertTextureOfKind(dst, Cubemap::GetClassTypeRecord()))
        return kConvertFillCubeFaces;
    if (IsConvertTextureOfKind(dst, CubemapArray::GetClassTypeRecord()))
        return kConvertFillCubeFace;
    return kConvertFillUnsupported;
}

void ReleaseConvertTemporary(RenderTexture* temporary)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(temporary);
}

// The checks both conversions begin with, in their order.
bool CheckConvertTextureArguments(Texture* src, Texture* dst)
{
    // Once this function returns true, both pointers are non-null, and the callers dereference
    // them without testing again.
    if ((GetGpuCapabilities().copyTextureSupport & kConvertCopyFromRenderTexture) == 0)
    {
        ReportConvertTextureMessage("Graphics.ConvertTexture is not supported on the target device.", nullptr);
        return false;
    }
    // This runs before the null test on src, so src can still be null when it is passed as the
    // context; the report allows for that.
    if (dst != nullptr && IsConvertTextureOfKind(*dst, RenderTexture::GetClassTypeRecord()))
    {
        ReportConvertTextureMessage("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", src);
        return false;
    }
    if (src == nullptr)
    {
        ReportConvertTextureMessage("Graphics.CopyTexture called with null source texture", nullptr);
        return false;
    }
    if (dst == nullptr)
    {
        ReportConvertTextureMessage("Graphics.CopyTexture called with null destination texture", nullptr);
        return false;
    }
    return true;
}
} // namespace

int32_t ConvertTextureRenderFormat(int32_t textureFormat)
{
    // The range test guards the table lookup. Format 3 gives 0 and format 7 gives 4, while format
    // 1 and anything outside 0 to 63 give -1.
    return textureFormat >= 0 && textureFormat < 64 ? kConvertRenderFormats[textureFormat] : -1;
}

// Returns the drawn temporary, which the caller must give back with ReleaseConvertTemporary, or
// null. Its mips are not generated yet; the callers do that before copying.
RenderTexture* ConvertTextureToTemporary(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement)
{
    if (!ValidateCopyTextureElements(src, srcElement, 0, dst, dstElement, 0))
        return nullptr;
    const int32_t format = ConvertDestinationFormat(*dst);
    const int32_t renderFormat = ConvertTextureRenderFormat(format);
    const GpuCapabilities& caps = GetGpuCapabilities();
    // The order matters: negative and too large values are sorted out before renderFormat is used
    // as an index.
    if (renderFormat < 0 || size_t(renderFormat) >= std::size(caps.supportsRenderTextureFormat) ||
        !caps.supportsRenderTextureFormat[renderFormat])
    {
        ReportConvertTextureMessage(FormatString("Unsupported destination format in Graphics.ConvertTexture (%i). This is likely "
                                                 "because the device does not support this format as a rendertarget format.",
                                        format),
            src);
        return nullptr;
    }
    // The way of drawing is settled before the pool is asked, so a refusal here has no temporary
    // to return.
    const ConvertFill fill = ChooseConvertFill(*src, *dst);
    if (fill == kConvertFillUnsupported)
    {
        ReportConvertTextureMessage(FormatString("Graphics.ConvertTexture called with unsupported source and destination texture types "
                                                 "(src=%i dst=%i)",
                                        src->GetDimension(), dst->GetDimension()),
            src);
        return nullptr;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // Both cube fills need a cube temporary, even when just one face is drawn, since the face
    // keeps its index there. The flags are 0x2 for a plain blit and 0x3 for a cube.
    const uint32_t flags = kConvertTemporaryFlags | (fill == kConvertFillBlit ? 0u : kConvertTemporaryCubeFlag);
    // The temporary has the destination's size, so a source of another size is scaled by the draw
    // and the copy needs no resizing.
    RenderTexture* temporary = pool->GetTempBufferForEye(dst->GetWidth(), dst->GetHeight(), 0, renderFormat, flags, 1, 1, 0);
    if (temporary == nullptr)
        return nullptr;
    // The destination's mips come from the temporary's: it needs a chain exactly when the
    // destination has one, and makes it only when asked.
    const bool mips = dst->HasMipMap();
    if (temporary->GetUseMipMap() != mips || (temporary->GetFlags() & kRTFlagAutoGenerateMips) != 0)
    {
        // A pooled texture can arrive already created with other mip settings. Its device side is
        // released before they change, so that it is not left with the old chain.
        if (temporary->IsCreated())
            RenderTexture::Release(temporary);
        temporary->SetMipMap(mips);
        temporary->SetAutoGenerateMips(false);
    }

    // Where render textures hold their top row first, the picture is drawn upside down into the
    // temporary, so that the copy leaves it in the destination the way a texture holds its rows.
    const bool flip = temporary->NeedsVerticalFlip();
    // Scale and offset together turn v into 1 - v when flipping: 0.25 becomes -0.25 + 1 = 0.75.
    // Without a flip the coordinates stay as they are.
    const Vector2f scale(1.0f, flip ? -1.0f : 1.0f);
    const Vector2f offset(0.0f, flip ? 1.0f : 0.0f);
    GlobalShaderState& keywords = GetGlobalShaderState();
    if (fill == kConvertFillBlit)
    {
        Blit(keywords, src, temporary, 0, scale, offset);
        return temporary;
    }
    Material* material = GetBlitMaterial(kBlitMaterialConvertTexture);
    if (material == nullptr)
    {
        // From here on a failure has a borrowed temporary to give back before returning.
        ReleaseConvertTemporary(temporary);
        return nullptr;
    }
    static const int32_t faceIndexName = PropertyNameToId("_faceIndex");
    // A full cube runs over all its faces, a single face over one index: srcElement 3 gives the
    // range 3 to 4, so only face 3 is drawn.
    const int32_t firstFace = fill == kConvertFillCubeFaces ? 0 : srcElement;
    const int32_t endFace = fill == kConvertFillCubeFaces ? kCubemapFaceCount : srcElement + 1;
    for (int32_t face = firstFace; face < endFace; ++face)
    {
        // The face goes to the shader as a global and to the blit as the target face. It must be
        // set anew before each draw, or the source face would not follow the target.
        Shader::SetGlobalFloat(faceIndexName, float(face));
        BlitMaterial(keywords, src, temporary, 0, *material, 0, kConvertBlitFlags, face, scale, offset);
    }
    return temporary;
}

// Returns false when a check fails or no temporary could be made.
bool ConvertTexture(Texture* src, Texture* dst)
{
    if (!CheckConvertTextureArguments(src, dst))
        return false;
    // Whole textures must match in dimension. ConvertTexture_Slice has no such test, which lets it
    // take a cubemap face into a cubemap array.
    if (src->GetDimension() != dst->GetDimension())
    {
        ReportConvertTextureMessage(FormatString("Graphics.ConvertTexture called with mismatched texture types (src=%i dst=%i)",
                                        src->GetDimension(), dst->GetDimension()),
            src);
        return false;
    }
    RenderTexture* temporary = ConvertTextureToTemporary(src, 0, dst, 0);
    if (temporary == nullptr)
        return false;
    // The mips are made after all drawing and before the copy, because the temporary does not
    // generate them by itself and the copy below takes the texture as a whole.
    if (dst->HasMipMap())
        temporary->GenerateMips();
    // Without a device the copy is skipped, but the temporary still goes back to the pool.
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(temporary->GetTextureID(), dst->GetTextureID());
    ReleaseConvertTemporary(temporary);
    return true;
}

namespace Graphics
{
// Converts one element of the source into one element of the destination, leaving the choice of
// what can be drawn to ConvertTextureToTemporary.
bool ConvertTexture_Slice(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement)
{
    if (!CheckConvertTextureArguments(src, dst))
        return false;
    RenderTexture* temporary = ConvertTextureToTemporary(src, srcElement, dst, dstElement);
    if (temporary == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (dst->HasMipMap())
    {
        temporary->GenerateMips();
        const int32_t mipCount = temporary->GetMipmapCount();
        // A single element is copied level by level, each level to the same level of the
        // destination. The temporary is read at srcElement because a cube face was drawn there
        // under its source index.
        for (int32_t mip = 0; mip < mipCount && device != nullptr; ++mip)
            device->CopyTexture(temporary->GetTextureID(), srcElement, mip, mipCount, dst->GetTextureID(), dstElement, mip, mipCount);
    }
    else if (device != nullptr)
        device->CopyTexture(temporary->GetTextureID(), srcElement, 0, 1, dst->GetTextureID(), dstElement, 0, 1);
    // The return comes after the last copy, since the pool may hand the temporary to someone else
    // from then on.
    ReleaseConvertTemporary(temporary);
    return true;
}
} // namespace Graphics
