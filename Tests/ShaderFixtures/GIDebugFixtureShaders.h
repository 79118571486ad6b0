#pragma once
// The GI debug view's shaders as the built-in resources file carries them, outside the built-in
// table (the shader name registry a game writes finds them by name). Each is one pass drawn always,
// without depth write, both faces, with GLSL (platform 15) and SPIR-V (platform 18) programs:
//   "Unlit/Color"                    the position through the built-in object-to-world and
//                                    view-projection matrices, every fragment "_Color"; opaque.
//   "Hidden/GIDebug/UV1sAsPositions" the mesh drawn at its lightmap coordinates (uv1 through
//                                    "quelt_LightmapST" when "_StaticUV1" is not 0, else uv2
//                                    through "quelt_DynamicLightmapST") through the same matrices,
//                                    "_Color" blended with its alpha over the target.
//   "Hidden/GIDebug/TextureUV"       a quad's uv0 through the same scale and offset choice,
//                                    "_MainTex" opaque: an RGBM texel (a positive "_Decode_HDR".x)
//                                    decoded as colour times x · alpha^y, and, when
//                                    "_ConvertToLinearSpace" is not 0, the linear data encoded with
//                                    gamma 2.2 for a gamma frame.
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kBuiltinGIDebugUnlitColorLocalIdentifier = 20010;
constexpr int64_t kBuiltinGIDebugUVLayoutLocalIdentifier = 20011;
constexpr int64_t kBuiltinGIDebugTextureUVLocalIdentifier = 20012;
constexpr const char* kGIDebugUnlitColorShaderName = "Unlit/Color";
constexpr const char* kGIDebugUVLayoutShaderName = "Hidden/GIDebug/UV1sAsPositions";
constexpr const char* kGIDebugTextureUVShaderName = "Hidden/GIDebug/TextureUV";

/// Adds the three shaders at their local identifiers. False with `error` set when a program
/// could not be encoded.
bool AddGIDebugFixtureShaders(SerializedFileFixture& fixture, std::string& error);
