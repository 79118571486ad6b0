#pragma once
// The fixture file's GI-lit shader, drawn by the harness's real-time GI scenes:
//   path ID 56 "Test/GILit"  one sub-shader of two passes, programs for platforms 15 (GLSL) and 18
//                            (SPIR-V from Shaders/GILit.vert and .frag: the matrices and lightmap
//                            vectors in a block of set 0, the colours in a block of set 2);
//     pass "FORWARD" (LIGHTMODE ForwardBase, ZTest LEqual, depth write, no culling): the position
//                            through the built-in object-to-world and view-projection matrices, the
//                            colour "_EmissionColor"; the variant "DYNAMICLIGHTMAP_ON" adds "_Color"
//                            times the real-time lightmap "quelt_DynamicLightmap" (SPIR-V: set 1)
//                            at uv2 times "quelt_DynamicLightmapST".xy plus its zw, as it is sampled
//                            (no decode: the GI output is a float format);
//     pass "META" (LIGHTMODE Meta, no depth test or write, no culling): drawn at the object's
//                            lightmap coordinates (uv1 through "quelt_LightmapST" when
//                            "quelt_MetaVertexControl".x is not 0, else uv2 through
//                            "quelt_DynamicLightmapST") through the view-projection matrix; it writes
//                            "_Color" when "quelt_MetaFragmentControl".x is not 0, else
//                            "_EmissionColor" when .y is not 0, else black; alpha 1.
// Properties "_Color" (default white) and "_EmissionColor" (default black).
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureGILit = 56;
/// The pass indices of "Test/GILit".
constexpr int32_t kGILitForwardPass = 0;
constexpr int32_t kGILitMetaPass = 1;

/// Adds the shader to `fixture` at its path ID. False with `error` set when a program could not
/// be encoded.
bool AddGILitFixtureShader(SerializedFileFixture& fixture, std::string& error);
