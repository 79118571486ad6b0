#pragma once
// The sample game's lit shader "Sample/Lit": Lambert diffuse of "_MainTex" (default white) at uv0
// times "_Color" (default white), each light attenuated by its shadow term, in one sub-shader
// (RenderType Opaque, queue Geometry) of six passes, each with GLSL programs in the
// cross-compiler form (platform 15) and SPIR-V ones (platform 18, Shaders/SampleLit*):
//   "FORWARD"        LIGHTMODE ForwardBase (ZTest LEqual, depth write, no culling): the main
//                    light ("_WorldSpaceLightPos0", "_LightColor0") plus the ambient of the
//                    object's SH ("quelt_SHAr" ... "quelt_SHC", linear, shown in gamma space);
//                    variants {} and {SHADOWS_SCREEN} (the collected screen-space shadow
//                    "_ShadowMapTexture" read at the pixel's viewport position, from
//                    "_ScreenParams", the target's size, and "_ProjectionParams.x", -1 where
//                    the projection is inverted and the target's first row is the view's top);
//   "FORWARD_DELTA"  LIGHTMODE ForwardAdd (blend One One, no depth write): one more light, a point
//                    light attenuated by 1 / (1 + 25 t) faded to 0 from t = 0.64 to 1, t the
//                    squared length of the position through "quelt_WorldToLight"; variants {}
//                    and {SHADOWS_CUBE} (the distance cube "_ShadowMapTexture" against
//                    "_LightPositionRange", "_LightShadowData.x" where shadowed); a spot
//                    light's {SPOT} (the same falloff, 0 outside the cone "quelt_WorldToLight"
//                    puts at 0.5 of w) and {SPOT, SHADOWS_DEPTH} (its depth map compared through
//                    "quelt_WorldToShadow0", read after "quelt_WorldToLight"); a directional
//                    light with a cookie (never the base pass's main light) {DIRECTIONAL_COOKIE}
//                    and {DIRECTIONAL_COOKIE, SHADOWS_SCREEN}: the light times the alpha of its
//                    cookie "_LightTexture0", tiled over the world by "quelt_WorldToLight"; a point
//                    light with a cube cookie {POINT_COOKIE} and {POINT_COOKIE, SHADOWS_CUBE}:
//                    times the alpha of that cube in the direction "quelt_WorldToLight" gives;
//   "SHADOWCASTER"   LIGHTMODE ShadowCaster (ZTest LEqual, depth write): variants {} (depth, the
//                    position moved by the normal and depth biases of "quelt_LightShadowBias")
//                    and {SHADOWS_CUBE} (the distance from "_LightPositionRange" over the range,
//                    plus the bias, into the colour).
//   "DEFERRED"       LIGHTMODE Deferred (ZTest LEqual, depth write): the deferred shading path's
//                    G-buffer: albedo, the specular colour "_SpecColor" (rgb) and smoothness
//                    "_Glossiness" (both default 0; no other pass reads them), the world normal
//                    (0..1 per axis) and the object's SH ambient times its albedo, as exp2(-ambient), the start of the
//                    lighting target that "Hidden/Internal-DeferredShading"'s lights multiply;
//                    variant {QUELT_HDR_ON} (an HDR camera's) the ambient itself, which they add.
//   "PREPASS"        LIGHTMODE PrepassBase (ZTest LEqual, depth write): the legacy deferred
//                    path's normals texture: the world normal (0..1 per axis), no specular;
//   "PREPASSFINAL"   LIGHTMODE PrepassFinal (ZTest LEqual, no depth write): the albedo times the
//                    ambient of the object's SH plus the lights' sum that path's light buffer
//                    "_LightBuffer" holds at the pixel, as exp2(-sum), or with {QUELT_HDR_ON} the
//                    sum itself.
// Every variant reads the position (channel 0), the normal (1) and uv0 (3). Blob entries per
// platform, each holding both stages: 0/1 FORWARD {}, 2/3 FORWARD {SHADOWS_SCREEN}, 4/5
// FORWARD_DELTA {}, 6/7 FORWARD_DELTA {SHADOWS_CUBE}, 8/9 SHADOWCASTER {}, 10/11 SHADOWCASTER
// {SHADOWS_CUBE}, 12/13 DEFERRED {}, 14/15 DEFERRED {QUELT_HDR_ON}, 16/17 FORWARD_DELTA {SPOT},
// 18/19 FORWARD_DELTA {SPOT, SHADOWS_DEPTH}, 20/21 PREPASS {}, 22/23 PREPASSFINAL {}, 24/25
// PREPASSFINAL {QUELT_HDR_ON}, 26/27 FORWARD_DELTA {DIRECTIONAL_COOKIE}, 28/29 FORWARD_DELTA
// {DIRECTIONAL_COOKIE, SHADOWS_SCREEN}, 30/31 FORWARD_DELTA {POINT_COOKIE}, 32/33 FORWARD_DELTA
// {POINT_COOKIE, SHADOWS_CUBE} (vertex, fragment).
//
// "Test/ShadowChannels" is the same shader drawing each light's shadow plainly, for the shadow
// frames whose harness decides per pixel and per light whether it is lit: every forward variant
// writes 0.1 (the base pass) plus 0.8 times "_LightColor0" times the light's shadow term (1 lit,
// "_LightShadowData.x" shadowed) times its reach (1 for a directional light; inside the range for
// a local one, and inside the cone of "quelt_WorldToLight" for the SHADOWS_DEPTH variant), with no
// cosine, falloff, texture or ambient. It has no DEFERRED or PREPASS passes and one variant more, FORWARD_DELTA {SHADOWS_DEPTH}
// (entries 12/13): a spot light's map "_ShadowMapTexture" compared through
// "quelt_WorldToShadow0", which its forward programs read after "quelt_WorldToLight". A scene
// lights it with one colour channel per light. Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

/// The falloff every lit pass of the project's shaders shares (GLSL): 1 / (1 + 25 t), faded
/// linearly to 0 between t = 0.64 and 1, t the squared distance over the squared range.
#define QUELT_SAMPLE_LIT_ATTENUATION_GLSL \
    "float LightAttenuation(float t)\n" \
    "{\n" \
    "    float inverse = 1.0 / (25.0 * t + 1.0);\n" \
    "    if (t < 0.64)\n" \
    "        return inverse;\n" \
    "    if (t > 1.0)\n" \
    "        return 0.0;\n" \
    "    return inverse * (1.0 - (t - 0.64) / 0.36);\n" \
    "}\n"

/// The shadow term of a local light at a world position every lit pass shares (GLSL), after the
/// declarations of "_ShadowMapTexture", "_LightPositionRange", "_LightShadowData" and
/// "quelt_WorldToShadow0": SHADOWS_CUBE compares a point light's distance cube with the position's
/// distance (both over the range, the position's 3% nearer), SHADOWS_DEPTH a spot light's depth
/// map through the first shadow matrix; "_LightShadowData.x" is the shadowed light's share.
#define QUELT_SAMPLE_LIT_LOCAL_SHADOW_GLSL \
    "#if defined(SHADOWS_CUBE)\n" \
    "float LocalLightShadow(vec3 world)\n" \
    "{\n" \
    "    vec3 fromLight = world - _LightPositionRange.xyz;\n" \
    "    float distance = length(fromLight) * _LightPositionRange.w * 0.97;\n" \
    "    return texture(_ShadowMapTexture, fromLight).r < distance ? _LightShadowData.x : 1.0;\n" \
    "}\n" \
    "#elif defined(SHADOWS_DEPTH)\n" \
    "float LocalLightShadow(vec3 world)\n" \
    "{\n" \
    "    mat4 worldToShadow = mat4(hlslcc_mtx4x4quelt_WorldToShadow0[0], hlslcc_mtx4x4quelt_WorldToShadow0[1],\n" \
    "        hlslcc_mtx4x4quelt_WorldToShadow0[2], hlslcc_mtx4x4quelt_WorldToShadow0[3]);\n" \
    "    return mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, worldToShadow * vec4(world, 1.0)));\n" \
    "}\n" \
    "#endif\n"

constexpr int64_t kShaderFixtureShadowChannels = 46;
/// The material properties of "Sample/Lit"'s G-buffer specular colour and smoothness.
constexpr const char* kSampleLitSpecularColor = "_SpecColor";
constexpr const char* kSampleLitSmoothness = "_Glossiness";

/// Adds the shader named `name` at `pathID`; false with `error` set when a program could not be
/// encoded.
bool AddSampleLitFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID, const char* name = "Sample/Lit");
/// Adds "Test/ShadowChannels" at `pathID`; false with `error` set when a program could not be encoded.
bool AddShadowChannelsFixtureShader(SerializedFileFixture& fixture, std::string& error,
    int64_t pathID = kShaderFixtureShadowChannels);
