#pragma once
// The built-in screen-space shadow collector as this project writes it into the built-in
// resources file, "Hidden/Internal-ScreenSpaceShadows" (outside the built-in table: the graphics
// settings name it for screen-space shadows). Four passes, each tagged "ShadowmapFilter":
//   0 "HardShadow"                              one shadow-map sample per pixel, the position
//                                               along the quad's far-plane ray (uv1) scaled by
//                                               the linear depth of "_CameraDepthTexture";
//   1 "PCF_SOFT"                                the same position, 3 x 3 samples one texel apart;
//   2 "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"     3 x 3 samples, the position through
//                                               "quelt_CameraInvProjection";
//   3 "HardShadow_FORCE_INV_PROJECTION_IN_PS"   one sample, the position through the inverse.
// The cascade is the one whose ["_LightSplitsNear", "_LightSplitsFar") range holds the view depth,
// past the last one the pixel is lit; the result, lerp("_LightShadowData".x, 1, shadow), goes into
// every channel. No depth test or write, both faces. GLSL (platform 15, depth -1..1) and SPIR-V
// (platform 18, reversed depth). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kScreenSpaceShadowsShaderName = "Hidden/Internal-ScreenSpaceShadows";
/// Where the file keeps the collector.
constexpr int64_t kBuiltinScreenSpaceShadowsLocalIdentifier = 20002;
constexpr int32_t kScreenSpaceShadowsPassCount = 4;

/// Adds the collector at kBuiltinScreenSpaceShadowsLocalIdentifier. False with `error` set when a
/// program could not be encoded.
bool AddBuiltinScreenSpaceShadowsShader(SerializedFileFixture& fixture, std::string& error);
