/*
 * Supplies a default texture per dimension through a replaceable hook, and fills program texture
 * bindings with that default where a property value holds no texture.
 */
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"

namespace
{
constinit SeamSlot<DefaultTextureHook> s_DefaultTextureSlot;
} // namespace

void SetDefaultTextureHook(DefaultTextureHook hook)
{
    s_DefaultTextureSlot.Set(hook);
}

TextureID GetDefaultTextureID(int32_t dimension)
{
    const DefaultTextureHook hook = s_DefaultTextureSlot.Get();
    return hook != nullptr ? hook(dimension) : 0;
}

void GetProgramTextureSlot(GfxTextureBinding& slot, int32_t textureIndex, int32_t samplerIndex, const ShaderTextureValue& value)
{
    slot.textureIndex = textureIndex;
    slot.samplerIndex = samplerIndex;
    // Id 0 means no texture; without a hook the default is 0 too, and the binding then holds 0.
    slot.texture = value.textureID != 0 ? value.textureID : GetDefaultTextureID(value.dimension);
}
