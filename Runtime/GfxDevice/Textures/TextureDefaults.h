#pragma once
// The textures a shader reads when a property holds none: one default texture per dimension.
// The textures subsystem owns them and installs the hook that names them; until it does every
// dimension's default is "no texture" (id 0), which devices bind as their own blank texture.
// Any thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h" // ShaderTextureValue

struct GfxTextureBinding;

/// The default texture of a dimension (0 for none).
using DefaultTextureHook = TextureID (*)(int32_t dimension);
/// Installs the textures subsystem's hook (null removes it). Main thread, at start-up or shut-down.
void SetDefaultTextureHook(DefaultTextureHook hook);

/// The default texture of a dimension: the installed hook's answer, 0 without one.
TextureID GetDefaultTextureID(int32_t dimension);
/// The value a texture parameter of `dimension` takes when no sheet has its property.
inline ShaderTextureValue GetDefaultTextureValue(int32_t dimension)
{
    return ShaderTextureValue {GetDefaultTextureID(dimension), dimension};
}

/// The texture a program binds at (textureIndex, samplerIndex) for a property value: the value's
/// texture, or its dimension's default texture when it holds none.
void GetProgramTextureSlot(GfxTextureBinding& slot, int32_t textureIndex, int32_t samplerIndex, const ShaderTextureValue& value);
