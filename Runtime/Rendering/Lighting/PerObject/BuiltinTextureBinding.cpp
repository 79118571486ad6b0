/*
 * Puts a texture into a numbered slot of the built-in block, refusing a slot out of range before
 * anything is written. The lightmap variant checks a narrower range and then takes the same path.
 * The per-draw variant reaches the block through a batcher and keeps to the order flush, assign,
 * queue.
 */
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Textures/Texture.h"

bool BindBuiltinTextureChecked(BuiltinShaderParamValues& builtins, int32_t slot, TextureID textureID, int32_t dimension)
{
    if (slot < 0 || slot >= kBuiltinTexParamCount)
    {
        ReportError(FormatString("BindBuiltinTextureChecked: built-in texture slot %d does not exist (0 to %d)", slot,
            kBuiltinTexParamCount - 1).c_str());
        return false;
    }
    // Comes after the range check, so a refused slot leaves the block both unwritten and unmarked.
    builtins.SetDirty();
    builtins.m_Textures[slot].Assign(textureID, dimension, GetBuiltinTexParamName(slot));
    return true;
}

bool BindLightmapTextureChecked(BuiltinShaderParamValues& builtins, int32_t slot, TextureID textureID)
{
    if (slot < kFirstLightmapTextureSlot || slot > kLastLightmapTextureSlot)
    {
        ReportError(FormatString("BindLightmapTextureChecked: texture slot %d is not a lightmap slot (%d to %d)", slot,
            kFirstLightmapTextureSlot, kLastLightmapTextureSlot).c_str());
        return false;
    }
    return BindBuiltinTextureChecked(builtins, slot, textureID, kTexDim2D);
}

void BindBuiltinTextureForDraws(RenderBatcher& batcher, int32_t slot, TextureID textureID, int32_t dimension)
{
    // Items still pending were queued for the old texture, so they have to be drawn before the
    // slot changes.
    if (!batcher.IsImmediateMode())
        batcher.Flush();
    BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams();
    // A refused slot ends here too, so a texture that was not assigned is not queued either.
    if (builtins == nullptr || !BindBuiltinTextureChecked(*builtins, slot, textureID, dimension))
        return;
    if (!batcher.IsImmediateMode())
        batcher.RecordTexture(MakeBuiltinPropertyId(kBuiltinPropertyTexture, slot), textureID, dimension);
}
