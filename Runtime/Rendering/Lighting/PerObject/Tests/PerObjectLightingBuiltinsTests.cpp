// The indices the per-object bindings write by are the ones the built-in tables and the keyword
// registry give the names the shaders use.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// Checks hard-coded indices against the names behind them, without a device or a fixture. Vector,
// matrix and texture indices go from number to name, while keywords go from name to number, since
// those are the lookups each table offers here. One row type serves the three arrays, and the
// loops use non-fatal checks, so a single run reports every row that disagrees.
struct PerObjectBuiltinName
{
    // Counts within the table that the row's array is checked against, so the same number may
    // stand for a vector in one array and a texture in another.
    int32_t index;
    const char* name;
};

TEST(PerObjectLightingBuiltins, EveryIndexNamesTheBuiltInTheShadersRead)
{
    // Blocks that are addressed as base plus offset are checked at chosen points. Light colour 0
    // and base + 7 must be quelt_LightColor0 and quelt_LightColor7, which pins the distance
    // between the ends, and quelt_SHAr + 6 must land on quelt_SHC. Inserting a built-in inside
    // such a block shifts the later name and fails the row.
    const PerObjectBuiltinName vectors[] = {
        {kBuiltinVecLightColor0, "quelt_LightColor0"},
        {kBuiltinVecLightColor0 + 7, "quelt_LightColor7"},
        {kBuiltinVecLightPosition0, "quelt_LightPosition0"},
        {kBuiltinVecSpotDirection0, "quelt_SpotDirection0"},
        {kBuiltinVecLightAtten0, "quelt_LightAtten0"},
        {kBuiltinVecLightAtten0 + 7, "quelt_LightAtten7"},
        {kBuiltinVecVertexLightParams, "quelt_VertexLightParams"},
        {kBuiltinVecWorldSpaceLightPos0, "_WorldSpaceLightPos0"},
        {kBuiltinVecMainLightColor0, "_LightColor0"},
        {kBuiltinVec4LightPosX0, "quelt_4LightPosX0"},
        {kBuiltinVec4LightPosY0, "quelt_4LightPosY0"},
        {kBuiltinVec4LightPosZ0, "quelt_4LightPosZ0"},
        {kBuiltinVec4LightAtten0, "quelt_4LightAtten0"},
        {kBuiltinVecWorldTransformParams, "quelt_WorldTransformParams"},
        {kBuiltinVecOcclusionMaskSelector, "quelt_OcclusionMaskSelector"},
        {kBuiltinVecLODFade, "quelt_LODFade"},
        {kBuiltinVecLightmapST, "quelt_LightmapST"},
        {kBuiltinVecDynamicLightmapST, "quelt_DynamicLightmapST"},
        {kBuiltinVecSHAr, "quelt_SHAr"},
        {kBuiltinVecSHAr + 6, "quelt_SHC"},
        {kBuiltinVecSpecCube0HDR + kSpecCubeHDROffset, "quelt_SpecCube0_HDR"},
        {kBuiltinVecSpecCube0HDR + kSpecCubeBoxMaxOffset, "quelt_SpecCube0_BoxMax"},
        {kBuiltinVecSpecCube0HDR + kSpecCubeBoxMinOffset, "quelt_SpecCube0_BoxMin"},
        {kBuiltinVecSpecCube0HDR + kSpecCubeProbePositionOffset, "quelt_SpecCube0_ProbePosition"},
        {kBuiltinVecSpecCube1HDR + kSpecCubeHDROffset, "quelt_SpecCube1_HDR"},
        {kBuiltinVecSpecCube1HDR + kSpecCubeProbePositionOffset, "quelt_SpecCube1_ProbePosition"},
        {kBuiltinVecProbeVolumeMin, "quelt_ProbeVolumeMin"},
        {kBuiltinVecProbeVolumeSizeInv, "quelt_ProbeVolumeSizeInv"},
        {kBuiltinVecProbeVolumeParams, "quelt_ProbeVolumeParams"},
    };
    // Wrapping the result in std::string compares characters, not pointers. The index is streamed
    // because the name found may belong to another built-in.
    for (const PerObjectBuiltinName& row : vectors)
        EXPECT_EQ(std::string(GetBuiltinVectorParamName(row.index)), row.name) << row.index;
    EXPECT_EQ(std::string(GetBuiltinMatrixParamName(kBuiltinMatProbeVolumeWorldToObject)), "quelt_ProbeVolumeWorldToObject");
    EXPECT_EQ(std::string(GetBuiltinMatrixParamName(kBuiltinMatLightmapMatrix)), "quelt_LightmapMatrix");
    EXPECT_EQ(std::string(GetBuiltinMatrixParamName(kBuiltinMatWorldToLight)), "quelt_WorldToLight");

    const PerObjectBuiltinName textures[] = {
        {kBuiltinTexLightmap, "quelt_Lightmap"},
        {kBuiltinTexLightmapInd, "quelt_LightmapInd"},
        {kBuiltinTexShadowMask, "quelt_ShadowMask"},
        {kBuiltinTexDynamicLightmap, "quelt_DynamicLightmap"},
        {kBuiltinTexDynamicDirectionality, "quelt_DynamicDirectionality"},
        {kBuiltinTexSpecCube0, "quelt_SpecCube0"},
        {kBuiltinTexSpecCube1, "quelt_SpecCube1"},
        {kBuiltinTexProbeVolumeSH, "quelt_ProbeVolumeSH"},
    };
    for (const PerObjectBuiltinName& row : textures)
        EXPECT_EQ(std::string(GetBuiltinTexParamName(row.index)), row.name) << row.index;

    // The bindings switch keywords by these constants. If the registry's numbering moved without
    // them, a binding would enable some other keyword, with nothing failing at the call itself.
    const PerObjectBuiltinName keywords[] = {
        {kKeywordSpot, "SPOT"},
        {kKeywordDirectional, "DIRECTIONAL"},
        {kKeywordDirectionalCookie, "DIRECTIONAL_COOKIE"},
        {kKeywordPoint, "POINT"},
        {kKeywordPointCookie, "POINT_COOKIE"},
        {kKeywordVertexLightOn, "VERTEXLIGHT_ON"},
        {kKeywordLightmapOn, "LIGHTMAP_ON"},
        {kKeywordDirLightmapCombined, "DIRLIGHTMAP_COMBINED"},
        {kKeywordDynamicLightmapOn, "DYNAMICLIGHTMAP_ON"},
        {kKeywordLightmapShadowMixing, "LIGHTMAP_SHADOW_MIXING"},
        {kKeywordShadowsShadowmask, "SHADOWS_SHADOWMASK"},
        {kKeywordLODFadePercentage, "LOD_FADE_PERCENTAGE"},
        {kKeywordLODFadeCrossfade, "LOD_FADE_CROSSFADE"},
    };
    // Here the name is the input, so it is the name that identifies a failing row.
    for (const PerObjectBuiltinName& row : keywords)
        EXPECT_EQ(GetShaderKeywordIndex(row.name), row.index) << row.name;
}
} // namespace
