#pragma once
// The built-in shaders of blitting and of the camera's depth-normals texture, as this project
// writes them into the built-in resources file:
//   "Internal-BlitCopy.shader"            "Hidden/BlitCopy": "_MainTex" at uv0 x "_MainTex_ST",
//                                         as it is;
//   "Internal-BlitCopyDepth.shader"       "Hidden/BlitCopyDepth": the red channel of "_MainTex"
//                                         into the depth (written) and every colour channel;
//   "Internal-BlitTexArraySlice.shader"   "Hidden/VR/BlitTexArraySlice": slice
//                                         "_ArraySliceIndex" of the texture array "_MainTex";
//   "Internal-ConvertTexture.shader"      "Hidden/ConvertTexture": the texel of face "_faceIndex"
//                                         (0-5) of the cubemap "_MainTex" that the quad's uv
//                                         names on that face;
//   "Internal-VRDistortion.shader"        "Hidden/VR/Internal-VRDistortion": the XR lens distortion
//                                         view's eye texture "_MainTex" at the distortion mesh's
//                                         uv0, as it is (the copy's programs);
//   "Internal-DepthNormalsTexture.shader" "Hidden/Internal-DepthNormalsTexture": for "RenderType"
//                                         "Opaque", the view-space normal projected into red and
//                                         green and the linear depth over the far plane in 16 bits
//                                         over blue and alpha.
//   (outside the table)                   "Hidden/BlitCopyWithDepth": "_MainTex" as it is, and the
//                                         red channel of the global "_dname" into the depth;
// The blits draw the quad through the view-projection alone, without depth test or write (the
// depth copies write), both faces; the depth-normals pass tests and writes the depth. GLSL
// (platform 15) and SPIR-V (platform 18), SMOL-V encoded. Test programs and tools only.
#include <cstdint>
#include <string>

struct TypeRecord;

struct SerializedFileFixture;

constexpr const char* kBuiltinBlitCopyShaderName = "Internal-BlitCopy.shader";
constexpr const char* kBuiltinBlitCopyDepthShaderName = "Internal-BlitCopyDepth.shader";
constexpr const char* kBuiltinBlitTexArraySliceShaderName = "Internal-BlitTexArraySlice.shader";
constexpr const char* kBuiltinConvertTextureShaderName = "Internal-ConvertTexture.shader";
constexpr const char* kBuiltinDepthNormalsShaderName = "Internal-DepthNormalsTexture.shader";
constexpr const char* kBuiltinVRDistortionShaderName = "Internal-VRDistortion.shader";

/// The blits' GLSL vertex stage ("#ifdef VERTEX" .. "#endif": the quad through "quelt_MatrixVP",
/// uv0 through "_MainTex_ST" into vs_TEXCOORD0), then the fragment stage's opening ("#ifdef
/// FRAGMENT", its version, vs_TEXCOORD0 in, SV_Target0 out): a blit's fragment body follows it.
extern const char* const kBlitVertexGLSL;

/// Where the file keeps "Hidden/BlitCopyWithDepth"; no built-in table row names it (the render
/// passes find it by its shader name).
constexpr int64_t kBuiltinBlitCopyWithDepthLocalIdentifier = 20001;

/// The local identifier of the built-in table's row named `name` (the resources file's path ID of
/// that object), of class `type` when given (a texture and its sprite share a name); 0 with `error`
/// set when the table has no such row.
int64_t BuiltinTableLocalIdentifier(const char* name, std::string& error, const TypeRecord* type = nullptr);

/// Adds the shader fixture file's two blit shaders (the built-ins' quad and state, one pass):
/// "Test/InvertBlit" (path ID 31), "_MainTex" with its colour inverted and its alpha kept, and
/// "Test/DepthPackBlit" (path ID 32), the raw depth in the red channel of "_MainTex" as a 24-bit
/// integer over red (high byte), green and blue, alpha 1, and "Test/TintBlit" (path ID 33),
/// "_MainTex" times (1, 0.75, 0.5) with its alpha kept, drawn with the depth test on (LEqual) and
/// the depth written, as a game's own material is. False with `error` set when a program
/// could not be encoded.
bool AddBlitFixtureShaders(SerializedFileFixture& fixture, std::string& error);

/// Adds the five shaders at the built-in table's local identifiers. False with `error` set when
/// the table lacks a row or a program could not be encoded.
bool AddBuiltinBlitShaders(SerializedFileFixture& fixture, std::string& error);
/// Adds "Hidden/BlitCopyWithDepth" at kBuiltinBlitCopyWithDepthLocalIdentifier. False with
/// `error` set when a program could not be encoded.
bool AddBuiltinBlitCopyWithDepthShader(SerializedFileFixture& fixture, std::string& error);
/// Adds "Hidden/VR/Internal-VRDistortion" at its row's local identifier (after the cube filters'
/// in the file's order). False with `error` set as above.
bool AddBuiltinVRDistortionShader(SerializedFileFixture& fixture, std::string& error);
