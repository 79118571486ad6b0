#pragma once
// The fixture file's lit shaders, drawn by the per-object lighting scene:
//   path ID 41 "Test/LitProbe"  one pass "FORWARD" (ZTest LEqual, depth write, no culling,
//                               LIGHTMODE ForwardBase): the position through the built-in
//                               object-to-world and view-projection matrices; the colour is the
//                               object's light-probe SH at the world normal n (the seven built-in
//                               vectors "quelt_SHAr" to "quelt_SHC": A . (n, 1), B . (nx ny, ny nz,
//                               nz nz, nz nx) and C (nx nx - ny ny)), plus "_LightColor0" times
//                               max(n . "_WorldSpaceLightPos0".xyz, 0), plus each of the four
//                               vertex lights ("quelt_4LightPosX0" .. "quelt_4LightAtten0",
//                               "quelt_LightColor0" .. 3): its colour times the cosine to it over
//                               1 + its squared distance times its attenuation; alpha 1; programs for
//                               platforms 15 (GLSL) and 18 (SPIR-V from Shaders/LitProbe.vert and
//                               .frag: the matrices in a block of set 0, the lighting values in a
//                               block of set 2); the variant "LIGHTMAP_ON" adds the lightmap
//                               "quelt_Lightmap" (SPIR-V: set 1) at uv1 times "quelt_LightmapST".xy
//                               plus its zw; an object with a light probe proxy volume
//                               ("quelt_ProbeVolumeParams".x 1) takes the SH's constant and linear
//                               terms from the volume's texture "quelt_ProbeVolumeSH" (SPIR-V: set
//                               1, binding 1) at the point drawn, trilinearly filtered;
//   path ID 42 "Test/LitProbeValues" the same pass whose colour at texel x (0 to 13) is, as it is,
//                               "quelt_4LightPosX0", Y0, Z0, "quelt_4LightAtten0",
//                               "quelt_LightColor0" to 3, "_WorldSpaceLightPos0", "_LightColor0" and
//                               the four columns of "quelt_WorldToLight", 0 beyond (the fragment stage
//                               of Shaders/LitProbeValues.frag).
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureLitProbe = 41;
constexpr int64_t kShaderFixtureLitProbeValues = 42;
/// The texels "Test/LitProbeValues" writes a value into.
constexpr int32_t kLitProbeValueCount = 14;

/// Adds both shaders to `fixture` at their path IDs. False with `error` set when a program could
/// not be encoded.
bool AddLitProbeFixtureShaders(SerializedFileFixture& fixture, std::string& error);
