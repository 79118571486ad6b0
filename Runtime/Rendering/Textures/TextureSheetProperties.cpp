/*
 * Reads what a shader property needs from a texture into a plain description and hands that to a
 * property sheet. The setters first find or add the property's entry, then pass its offset to
 * ApplyTexture, which fills the description through DescribeTextureForSheet. Nothing is kept here
 * between calls.
 */
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// A memoryless render texture has no contents outside its own pass: it cannot be sampled.
const Texture* SampleableOrNone(const Texture* texture)
{
    // Null passes through as null, so the setters need no check of their own.
    return texture != nullptr && texture->GetMemorylessMode() != 0 ? nullptr : texture;
}
} // namespace

SheetTextureDescription DescribeTextureForSheet(const Texture& texture, bool useDataSize)
{
    SheetTextureDescription description;
    description.textureID = useDataSize ? texture.GetOwnTextureID() : texture.GetTextureID();
    description.dimension = texture.GetDimension();
    description.vrUsage = texture.GetVRUsage();
    const int32_t width = useDataSize ? texture.GetPixelDataWidth() : texture.GetWidth();
    const int32_t height = useDataSize ? texture.GetPixelDataHeight() : texture.GetHeight();
    // useDataSize does not reach this call: elements 0 and 1 are the texture's own answer in both
    // modes, while 2 and 3 follow the size chosen above.
    texture.GetTexelSize(description.texelSize[0], description.texelSize[1]);
    description.texelSize[2] = float(width);
    description.texelSize[3] = float(height);
    // Gamma-encoded data decode with a linearised range only when the project renders linear.
    const int32_t colorSpace = GetActiveColorSpace() == 1 ? texture.GetStoredColorSpace() : 0;
    Vector4f decode;
    GetHDRDecodeValues(decode, texture.GetLightmapFormat(), colorSpace != 0);
    description.hdrDecode[0] = decode.x;
    description.hdrDecode[1] = decode.y;
    description.hdrDecode[2] = decode.z;
    description.hdrDecode[3] = decode.w;
    return description;
}

void ApplyTexture(ShaderParameterSheet& sheet, uint32_t entryOffset, const TexturePropertyNames& names, const Texture* texture,
    bool useDataSize)
{
    if (texture == nullptr)
    {
        // The entry is still written for a null texture, with no description, instead of being
        // left as it was.
        sheet.ApplyTexture(entryOffset, names, nullptr);
        return;
    }
    const SheetTextureDescription described = DescribeTextureForSheet(*texture, useDataSize);
    sheet.ApplyTexture(entryOffset, names, &described);
}

void SetTexture(ShaderParameterSheet& sheet, const TexturePropertyNames& names, const Texture* texture)
{
    ApplyTexture(sheet, sheet.GetOrAddTextureProperty(names), names, SampleableOrNone(texture), true);
}

void SetTextureWithScaleOffset(ShaderParameterSheet& sheet, const TexturePropertyNames& names, const Texture* texture,
    const Vector2f& scale, const Vector2f& offset, bool useDataSize)
{
    // One lookup serves both the texture and its scale and offset.
    const uint32_t entryOffset = sheet.GetOrAddTextureProperty(names);
    ApplyTexture(sheet, entryOffset, names, SampleableOrNone(texture), useDataSize);
    // Runs even when the texture is null or was filtered out as memoryless, so the tiling is set
    // regardless.
    sheet.SetTextureScaleOffsetAt(entryOffset, names, scale.x, scale.y, offset.x, offset.y);
}

void SetPropertyBlockTexture(ShaderParameterSheet& block, int32_t nameID, const Texture* texture)
{
    const TexturePropertyNames names(nameID);
    ApplyTexture(block, block.FindOrAppendTextureEntry(nameID), names, texture, true);
}
