/*
 * Turns an object's two lightmap indices and a light's baking output into keywords of the pass
 * context and textures and vectors of the device's built-in block. Indices are resolved through
 * the tables of SharedLightmapData, and an index beyond its table yields a shared empty entry.
 * Keywords are written whether or not a device exists, while each write to the built-in block is
 * guarded by a null test. For a light, the selector and mixing state are set first and the
 * object's mask is bound after them.
 */
#include "Runtime/Rendering/Lighting/PerObject/PerObjectTextureBinding.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The entry of an index past its table: no texture.
const LightmapTextureIDs kNoLightmapTextures;

struct LightmapDecodeNames
{
    int32_t baked = -1;
    int32_t realtime = -1;
};
LightmapDecodeNames g_LightmapDecodeNames;
// Hands both ids to InternPropertyName once, during static initialisation; the bool exists only to
// give the lambda a place to run.
const bool g_LightmapDecodeNamesInterned = [] {
    InternPropertyName(g_LightmapDecodeNames.baked, "quelt_Lightmap_HDR");
    InternPropertyName(g_LightmapDecodeNames.realtime, "quelt_DynamicLightmap_HDR");
    return true;
}();

// Returns a reference, either into `table` or to the static empty entry, so the result must not be
// kept across a change of the table.
const LightmapTextureIDs& GetLightmapEntry(const dynamic_array<LightmapTextureIDs>& table, uint16_t index)
{
    return index < table.size() ? table[index] : kNoLightmapTextures;
}

BuiltinShaderParamValues* GetDeviceBuiltins()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

TextureID GetWhiteTextureID()
{
    const Texture* white = GetBuiltinWhiteTexture();
    return white != nullptr ? white->GetTextureID() : 0;
}

void SetKeyword(ShaderKeywordBits& keywords, int32_t keyword, bool enabled)
{
    if (enabled)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

/// Bit 3 of the bake type word: the light's shadows are baked into the shadow mask.
constexpr uint32_t kLightBakesShadowMask = 8;
} // namespace

// The two indices are handled independently, except for the directional keyword, which they share.
// An index that names a lightmap but lies past the table, such as 7 with three entries, still
// turns its keyword on and binds texture 0.
void ApplyPerObjectTextureBinding(const SharedLightmapData& data, const uint16_t lightmapIndices[2],
    GlobalShaderState& context)
{
    ShaderKeywordBits& keywords = context.GetKeywords();
    const bool baked = IsLightmapIndex(lightmapIndices[0]);
    const bool realtime = IsLightmapIndex(lightmapIndices[1]);
    BuiltinShaderParamValues* builtins = GetDeviceBuiltins();
    // With neither lightmap only keywords are cleared here; the slots keep their textures. The
    // real-time keyword is left to the last branch, which runs in both cases.
    if (!baked && !realtime)
    {
        keywords.Disable(kKeywordDirLightmapCombined);
        keywords.Disable(kKeywordLightmapOn);
    }
    else
    {
        // Directionality follows the settings also for an object with only a real-time lightmap.
        SetKeyword(keywords, kKeywordDirLightmapCombined, data.m_LightmapsMode == 1);
        if (baked)
        {
            const LightmapTextureIDs& entry = GetLightmapEntry(data.m_BakedTable, lightmapIndices[0]);
            keywords.Enable(kKeywordLightmapOn);
            if (builtins != nullptr)
            {
                BindLightmapTextureChecked(*builtins, kBuiltinTexLightmap, entry.lightmap);
                BindLightmapTextureChecked(*builtins, kBuiltinTexLightmapInd, entry.directional);
            }
        }
        else
            keywords.Disable(kKeywordLightmapOn);
    }
    if (realtime)
    {
        const LightmapTextureIDs& entry = GetLightmapEntry(data.m_RealtimeTable, lightmapIndices[1]);
        keywords.Enable(kKeywordDynamicLightmapOn);
        if (builtins != nullptr)
        {
            BindLightmapTextureChecked(*builtins, kBuiltinTexDynamicLightmap, entry.lightmap);
            // Non-directional GI reads no direction: the slot keeps what it had.
            if (data.m_LightmapsMode != 0)
                BindLightmapTextureChecked(*builtins, kBuiltinTexDynamicDirectionality, entry.directional);
        }
    }
    else
        keywords.Disable(kKeywordDynamicLightmapOn);
}

void ApplyShadowMaskBinding(bool useShadowMask, const SharedLightmapData& data, const uint16_t lightmapIndices[2],
    GlobalShaderState& context)
{
    // 0xFFFE and 0xFFFF lie past any table (at most 65533 lightmaps): no separate test.
    const TextureID shadowMask = GetLightmapEntry(data.m_BakedTable, lightmapIndices[0]).shadowMask;
    BuiltinShaderParamValues* builtins = GetDeviceBuiltins();
    if (useShadowMask)
    {
        // The keyword is on even when the entry has no mask: white then stands in, so the slot
        // does not keep the mask of the object before.
        context.GetKeywords().Enable(kKeywordShadowsShadowmask);
        if (builtins != nullptr)
            BindLightmapTextureChecked(*builtins, kBuiltinTexShadowMask, shadowMask != 0 ? shadowMask : GetWhiteTextureID());
    }
    else
    {
        context.GetKeywords().Disable(kKeywordShadowsShadowmask);
        if (builtins != nullptr)
            BindLightmapTextureChecked(*builtins, kBuiltinTexShadowMask, GetWhiteTextureID());
    }
}

// Writes the channel selector first, then splits on whether the light bakes into the shadow mask.
// Both branches set both keywords, so nothing remains from the previous light.
void SetupLightShadowMaskState(bool shadowMixing, const SharedLightData& light, GlobalShaderState& context)
{
    ShaderKeywordBits& keywords = context.GetKeywords();
    BuiltinShaderParamValues* builtins = GetDeviceBuiltins();
    // The channel comes from the light's stored baking output: only 0 to 3 name a mask channel.
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    if (builtins != nullptr && channel >= 0 && channel < 4)
    {
        // Channel 2, for example, gives (0, 0, 1, 0). The index steps through the vector's
        // components from x, which is why the range test above must come first.
        Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
        (&selector.x)[channel] = 1.0f;
        builtins->GetWritableVectorParam(kBuiltinVecOcclusionMaskSelector) = selector;
    }
    // A baking light keeps the selector written above; if its channel was outside 0 to 3, the
    // block still holds the earlier selector.
    if ((light.GetLightmapBakeType() & kLightBakesShadowMask) != 0)
    {
        keywords.Enable(kKeywordShadowsShadowmask);
        SetKeyword(keywords, kKeywordLightmapShadowMixing, shadowMixing);
        return;
    }
    // A light that bakes no mask selects the first channel whatever its stored channel says,
    // replacing the value just written.
    if (builtins != nullptr)
        builtins->GetWritableVectorParam(kBuiltinVecOcclusionMaskSelector) = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    keywords.Disable(kKeywordShadowsShadowmask);
    // Here the mixing keyword follows the light's bake kind, and `shadowMixing` is not consulted.
    SetKeyword(keywords, kKeywordLightmapShadowMixing, GetLightBakeKind(light) != 0);
}

void SetupShadowMaskForLight(bool shadowMixing, const SharedLightData& light, const SharedLightmapData& data,
    const uint16_t lightmapIndices[2], GlobalShaderState& context)
{
    // Both calls test the same bake bit, so they agree on the shadow mask keyword. Only the first
    // touches the mixing keyword, and only the second binds a texture.
    SetupLightShadowMaskState(shadowMixing, light, context);
    ApplyShadowMaskBinding((light.GetLightmapBakeType() & kLightBakesShadowMask) != 0, data, lightmapIndices, context);
}

void SetLightmapDecodeProperties(const Vector4f& bakedDecode, const Vector4f& realtimeDecode, GlobalShaderState& context)
{
    // These two go to the context's property sheet, not the built-in block, so they need no
    // device.
    context.GetGlobalSheet().SetVector(g_LightmapDecodeNames.baked, bakedDecode);
    context.GetGlobalSheet().SetVector(g_LightmapDecodeNames.realtime, realtimeDecode);
}
