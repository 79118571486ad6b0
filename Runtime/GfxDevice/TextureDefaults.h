#pragma once
// The textures a shader reads when a property holds none: one default texture per dimension.
// The textures subsystem owns them; until it creates them every dimension's default is "no
// texture" (id 0), which devices bind as their own blank texture. Any thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderParameterSheet.h" // ShaderTextureValue

/// The default texture of a dimension.
inline TextureID GetDefaultTextureID(int32_t /*dimension*/)
{
    return 0;
}
/// The value a texture parameter of `dimension` takes when no sheet has its property.
inline ShaderTextureValue GetDefaultTextureValue(int32_t dimension)
{
    return ShaderTextureValue {GetDefaultTextureID(dimension), dimension};
}
