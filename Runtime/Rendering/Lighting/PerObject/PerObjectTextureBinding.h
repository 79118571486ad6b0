#pragma once
// An object's baked and real-time lightmaps, its shadow mask and their keywords, as the next draw
// uses them. The lightmaps are not material properties: they go into the device's built-in slots
// "quelt_Lightmap", "quelt_LightmapInd", "quelt_ShadowMask", "quelt_DynamicLightmap" and
// "quelt_DynamicDirectionality" (checked 2D assignments), and the keywords "LIGHTMAP_ON",
// "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING" and "SHADOWS_SHADOWMASK"
// go into the loop's pass context. Each operation both sets and clears what it owns, because the
// context and the device keep the previous object's state. Render loops call these once per object
// (or per light) on the thread that drives the device; without a device only the keywords change.
//
// Lightmap indices: a renderer's baked then real-time index; 0xFFFE and 0xFFFF mean none. An index
// past the lightmap table binds the default entry (texture 0) without a message: lightmap lists
// shrink when scenes unload while renderers keep their indices.
#include <cstdint>

#include "Runtime/Math/Vector4.h"

class GlobalShaderState;
class SharedLightmapData;
struct SharedLightData;

/// True for an index that names a lightmap (neither 0xFFFE nor 0xFFFF).
constexpr bool IsLightmapIndex(uint16_t index)
{
    return (index & 0xFFFEu) != 0xFFFEu;
}

/// The lightmap keywords and textures of one object.
void ApplyPerObjectTextureBinding(const SharedLightmapData& data, const uint16_t lightmapIndices[2],
    GlobalShaderState& context);
/// "SHADOWS_SHADOWMASK" and "quelt_ShadowMask" of one object: with `useShadowMask` the baked
/// entry's shadow mask (the built-in white texture when it has none), else cleared and white.
void ApplyShadowMaskBinding(bool useShadowMask, const SharedLightmapData& data, const uint16_t lightmapIndices[2],
    GlobalShaderState& context);
/// Per light: "quelt_OcclusionMaskSelector" and the shadow-mask keywords. `shadowMixing` is the
/// loop's mixed-lighting mode (subtractive or shadow-mask mixing in the shader).
void SetupLightShadowMaskState(bool shadowMixing, const SharedLightData& light, GlobalShaderState& context);
/// SetupLightShadowMaskState, then the object's shadow mask when the light bakes into one.
void SetupShadowMaskForLight(bool shadowMixing, const SharedLightData& light, const SharedLightmapData& data,
    const uint16_t lightmapIndices[2], GlobalShaderState& context);
/// "quelt_Lightmap_HDR" and "quelt_DynamicLightmap_HDR" of the context's sheet.
void SetLightmapDecodeProperties(const Vector4f& bakedDecode, const Vector4f& realtimeDecode, GlobalShaderState& context);
