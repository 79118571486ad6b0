#pragma once
// The built-in shader parameters and keywords that the per-object lighting bindings write: indices
// into the device's built-in block (their names are the tables of BuiltinShaderParams.cpp) and the
// built-in keyword indices the keyword registry fixes by its registration order. The tests check
// every index against its name, so a change of either table shows here.
#include <cstdint>

/// Built-in vectors.
enum PerObjectBuiltinVector : int32_t
{
    /// The light arrays: "quelt_LightColor0".."7" (also the four vertex lights' colours),
    /// "quelt_LightPosition0".."7", "quelt_SpotDirection0".."7", "quelt_LightAtten0".."7".
    kBuiltinVecLightColor0 = 0,
    kBuiltinVecLightPosition0 = 8,
    kBuiltinVecSpotDirection0 = 16,
    kBuiltinVecLightAtten0 = 24,
    kBuiltinVecVertexLightParams = 32,
    kBuiltinVecWorldSpaceLightPos0 = 34,
    /// "_LightColor0", the main or additive light's colour.
    kBuiltinVecMainLightColor0 = 35,
    kBuiltinVecWorldTransformParams = 37,
    kBuiltinVecOcclusionMaskSelector = 45,
    kBuiltinVecLODFade = 63,
    kBuiltinVecLightmapST = 64,
    kBuiltinVecDynamicLightmapST = 65,
    /// "quelt_SHAr" .. "quelt_SHC": seven in a row.
    kBuiltinVecSHAr = 66,
    /// "quelt_SpecCube0_HDR", "_BoxMax", "_BoxMin", "_ProbePosition", then the same of cube 1.
    kBuiltinVecSpecCube0HDR = 97,
    kBuiltinVecSpecCube1HDR = 101,
    kBuiltinVecProbeVolumeMin = 108,
    kBuiltinVecProbeVolumeSizeInv = 109,
    kBuiltinVecProbeVolumeParams = 110,
    /// The four vertex lights: "quelt_4LightPosX0", "Y0", "Z0", "quelt_4LightAtten0".
    kBuiltinVec4LightPosX0 = 78,
    kBuiltinVec4LightPosY0 = 79,
    kBuiltinVec4LightPosZ0 = 80,
    kBuiltinVec4LightAtten0 = 81,
};
/// Offsets from a reflection cube's first vector.
constexpr int32_t kSpecCubeHDROffset = 0;
constexpr int32_t kSpecCubeBoxMaxOffset = 1;
constexpr int32_t kSpecCubeBoxMinOffset = 2;
constexpr int32_t kSpecCubeProbePositionOffset = 3;

/// Built-in matrices.
enum PerObjectBuiltinMatrix : int32_t
{
    kBuiltinMatLightmapMatrix = 10,
    kBuiltinMatProbeVolumeWorldToObject = 18,
    kBuiltinMatWorldToLight = 15,
};

/// Built-in texture slots.
enum PerObjectBuiltinTexture : int32_t
{
    kBuiltinTexLightmap = 10,
    kBuiltinTexLightmapInd = 11,
    kBuiltinTexShadowMask = 12,
    kBuiltinTexDynamicLightmap = 13,
    kBuiltinTexDynamicDirectionality = 14,
    kBuiltinTexSpecCube0 = 20,
    kBuiltinTexSpecCube1 = 21,
    kBuiltinTexProbeVolumeSH = 22,
};
/// The slots the per-object texture binding owns.
constexpr int32_t kFirstLightmapTextureSlot = kBuiltinTexLightmap;
constexpr int32_t kLastLightmapTextureSlot = kBuiltinTexDynamicDirectionality;

/// Built-in keywords.
enum PerObjectBuiltinKeyword : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordVertexLightOn = 20,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordLODFadePercentage = 23,
    kKeywordLODFadeCrossfade = 24,
};
