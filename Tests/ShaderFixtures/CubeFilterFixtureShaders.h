#pragma once
// The built-in cube filter shaders, as this project writes them into the built-in resources file:
//   "Internal-CubeBlend.shader" "Hidden/CubeBlend": the cubemaps "_TexA" and "_TexB" at mip level
//                               "_Level" in the quad's direction, mixed by "_value";
//   "Internal-CubeBlur.shader"  "Hidden/CubeBlur": the mean of "_MainTex" at "_Level" over
//                               (2 "_Radius" + 1)^2 directions "_Texel" x "_Scale" x 2 apart on
//                               the face;
//   "Internal-CubeCopy.shader"  "Hidden/CubeCopy": "_MainTex" at "_Level".
// The quad's three-component uv0 is the direction; drawn through the view-projection alone,
// without depth test or write, both faces. GLSL (platform 15) and SPIR-V (platform 18). Test
// programs and tools only.
#include <string>

struct SerializedFileFixture;

constexpr const char* kBuiltinCubeBlendShaderName = "Internal-CubeBlend.shader";
constexpr const char* kBuiltinCubeBlurShaderName = "Internal-CubeBlur.shader";
constexpr const char* kBuiltinCubeCopyShaderName = "Internal-CubeCopy.shader";

/// Adds the three shaders at the built-in table's local identifiers. False with `error` set when
/// the table lacks a row or a program could not be encoded.
bool AddBuiltinCubeFilterShaders(SerializedFileFixture& fixture, std::string& error);
