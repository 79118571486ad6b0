#pragma once
// The deferred paths' built-in shaders as this project writes them into the built-in resources
// file (outside the built-in table: the graphics settings and the paths find them by name).
//   "Hidden/Internal-CombineDepthNormals"  one pass, a full-screen blit that turns the published
//                                          depth ("_CameraDepthTexture") and G-buffer normals
//                                          ("_CameraNormalsTexture") into the depth-normals
//                                          encoding of "Hidden/Internal-DepthNormalsTexture";
//                                          no depth test or write, both faces.
//   "Hidden/Internal-DeferredShading"      pass 0 lights the G-buffer with one light by the formula
//                                          of "Sample/Lit" (blend "_SrcBlend" / "_DstBlend": One /
//                                          One adds for HDR, DstColor / Zero multiplies the
//                                          exponentially encoded lighting target); pass 1 decodes
//                                          the lighting target ("_LightBuffer") where the stencil
//                                          holds bit 7 ("_StencilNonBackground").
//   "Hidden/Internal-StencilWrite"         one pass drawing a light or probe volume for its stencil
//                                          marks alone (its caller sets the states).
//   "Hidden/Internal-LegacyDeferredLighting" the legacy deferred path's lighting: one light by the
//                                          same formula over that path's normals texture
//                                          ("_CameraNormalsTexture") without albedo; pass 0 (LDR)
//                                          multiplies the light buffer by exp2(-light) (blend
//                                          DstColor / Zero), pass 1 (HDR) adds the light (One /
//                                          One). The same shadow and spot variants as the
//                                          deferred shading shader's light pass.
// GLSL (platform 15) and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kCombineDepthNormalsShaderName = "Hidden/Internal-CombineDepthNormals";
/// Where the file keeps the combine shader.
constexpr int64_t kBuiltinCombineDepthNormalsLocalIdentifier = 20004;

constexpr const char* kDeferredShadingShaderName = "Hidden/Internal-DeferredShading";
constexpr int64_t kBuiltinDeferredShadingLocalIdentifier = 20005;
constexpr const char* kStencilWriteShaderName = "Hidden/Internal-StencilWrite";
constexpr int64_t kBuiltinStencilWriteLocalIdentifier = 20006;
constexpr const char* kLegacyDeferredLightingShaderName = "Hidden/Internal-LegacyDeferredLighting";
constexpr int64_t kBuiltinLegacyDeferredLightingLocalIdentifier = 20007;

/// Adds the deferred shaders at their local identifiers. False with `error` set when a program
/// could not be encoded.
bool AddBuiltinDeferredShaders(SerializedFileFixture& fixture, std::string& error);
