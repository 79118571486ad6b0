#pragma once
// Assigning texture objects to texture properties of a property sheet. The sheet (device layer)
// stores what it is handed; these functions read a texture's handle, dimension, XR usage, size
// and HDR encoding and hand them over, keeping the property's name_TexelSize and name_HDR vectors
// (and, with a scale and offset, name_ST) current. Main thread, like every sheet writer.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

class Texture;
struct Vector2f;

/// What a texture property takes from `texture`. With `useDataSize` the handle is the texture's
/// own id and the size that of its pixel data; without, the id the texture reports for binding
/// and its size in texels. The HDR vector linearises only in linear colour space.
SheetTextureDescription DescribeTextureForSheet(const Texture& texture, bool useDataSize);

/// Assigns `texture` (null: no texture) to the entry at `entryOffset` of `sheet`.
void ApplyTexture(ShaderParameterSheet& sheet, uint32_t entryOffset, const TexturePropertyNames& names, const Texture* texture, bool useDataSize);
/// Finds or adds the property (with its three derived vectors) and assigns `texture`; a memoryless
/// render texture, which has no data to sample, binds as no texture.
void SetTexture(ShaderParameterSheet& sheet, const TexturePropertyNames& names, const Texture* texture);
/// SetTexture with `useDataSize` as given, then the tiling of name_ST.
void SetTextureWithScaleOffset(ShaderParameterSheet& sheet, const TexturePropertyNames& names, const Texture* texture,
    const Vector2f& scale, const Vector2f& offset, bool useDataSize);
/// A property block's texture setter: the property is added without derived vectors and gets
/// only name_TexelSize and name_HDR; memoryless textures are not singled out.
void SetPropertyBlockTexture(ShaderParameterSheet& block, int32_t nameID, const Texture* texture);
