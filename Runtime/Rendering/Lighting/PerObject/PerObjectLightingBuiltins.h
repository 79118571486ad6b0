#pragma once
// The built-in shader parameters and keywords that the per-object lighting bindings write: indices
// into the device's built-in block (their names are the tables of BuiltinShaderParams.cpp) and the
// built-in keyword indices the keyword registry fixes by its registration order. The tests check
// every index against its name, so a change of either table shows here.
#include <cstdint>

/// Built-in vectors.
enum PerObjectBuiltinVector : int32_t
{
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
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordLODFadePercentage = 23,
    kKeywordLODFadeCrossfade = 24,
};
