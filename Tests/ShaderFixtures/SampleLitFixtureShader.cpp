/*
 * Assembles test shaders as serialized data: each variant has a GLSL text and a pair of SPIR-V
 * modules, described as sub-program entries and tied to passes by index. SampleLitVariants lists
 * the variants; AddSampleLitForm walks that list, builds one GL and one Vulkan entry per variant
 * and stage, and files matching sub-programs under the variant's pass. One flag, `channels`, picks
 * the variant list, defines and parameters for the two public functions. Names, order and offsets
 * of the shader values must agree between the GLSL text, the parameter lists and the compiled
 * modules, so a change to one needs the others.
 */
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"

#include <iterator>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/SampleLit.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLit.vert.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitAdd.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitAddCube.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitAddSpot.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitAddSpotDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCaster.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCaster.vert.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCookieScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCubeCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCubeCookieShadow.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCasterCube.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitCasterCube.vert.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitDeferred.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitDeferredHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitPrepassBase.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitPrepassFinal.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitPrepassFinalHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/SampleLitScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/ShadowChannels.frag.h"
#include "Tests/ShaderFixtures/Shaders/ShadowChannelsAdd.frag.h"
#include "Tests/ShaderFixtures/Shaders/ShadowChannelsAddCube.frag.h"
#include "Tests/ShaderFixtures/Shaders/ShadowChannelsAddDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/ShadowChannelsScreen.frag.h"

namespace
{
// The GLSL stages in the cross-compiler's form, with the variant's defines after each #version:
// CASTER for the shadow caster pass, FORWARD_ADD for the additive pass, the shadow keyword, and
// SHADOW_CHANNELS for "Test/ShadowChannels".
constexpr const char* kSampleLitVertexGLSL = R"(uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToObject[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
#ifdef CASTER
uniform vec4 quelt_LightShadowBias;
uniform vec4 _WorldSpaceLightPos0;
#endif
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec3 vs_WORLD;
out vec3 vs_NORMAL;
out vec2 vs_TEXCOORD0;
void main()
{
    mat4 objectToWorld = mat4(hlslcc_mtx4x4quelt_ObjectToWorld[0], hlslcc_mtx4x4quelt_ObjectToWorld[1],
        hlslcc_mtx4x4quelt_ObjectToWorld[2], hlslcc_mtx4x4quelt_ObjectToWorld[3]);
    mat4 worldToObject = mat4(hlslcc_mtx4x4quelt_WorldToObject[0], hlslcc_mtx4x4quelt_WorldToObject[1],
        hlslcc_mtx4x4quelt_WorldToObject[2], hlslcc_mtx4x4quelt_WorldToObject[3]);
    mat4 viewProjection = mat4(hlslcc_mtx4x4quelt_MatrixVP[0], hlslcc_mtx4x4quelt_MatrixVP[1], hlslcc_mtx4x4quelt_MatrixVP[2],
        hlslcc_mtx4x4quelt_MatrixVP[3]);
    vec4 world = objectToWorld * in_POSITION0;
    vec3 normal = normalize(in_NORMAL0 * mat3(worldToObject));
#if defined(CASTER) && !defined(SHADOWS_CUBE)
    if (quelt_LightShadowBias.z != 0.0)
    {
        vec3 towards = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        float cosine = dot(normal, towards);
        world.xyz -= normal * (quelt_LightShadowBias.z * sqrt(max(0.0, 1.0 - cosine * cosine)));
    }
#endif
    gl_Position = viewProjection * world;
#if defined(CASTER) && !defined(SHADOWS_CUBE)
    // A vertex behind a spot light (w not above 0) keeps its depth: the bias over its w would
    // turn round and, spread over the triangle's clipped part, pull it towards the light.
    if (gl_Position.w > 0.0)
        gl_Position.z += clamp(quelt_LightShadowBias.x / gl_Position.w, -1.0, 1.0);
#endif
    vs_WORLD = world.xyz;
    vs_NORMAL = normal;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
)";

// The defines pick one path through main. The deferred and prepass branches return before the
// forward light terms; the forward paths go on to attenuation, cookie and shadow. Without
// QUELT_HDR_ON, light is held as exp2(-x) and the final pass undoes it with -log2: a light of 1 is
// stored as 0.5 and reads back as 1. The floor of 1/65536 keeps log2 away from zero and caps the
// decoded light at 16. FORWARD_ADD leaves out the ambient term, which would otherwise be added
// again with each further light.
constexpr const char* kSampleLitForwardFragmentGLSL = R"(uniform sampler2D _MainTex;
#if defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform sampler2DShadow _ShadowMapTexture;
#endif
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#endif
#ifdef PREPASS_FINAL
uniform sampler2D _LightBuffer;
#endif
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 quelt_SHAr;
uniform vec4 quelt_SHAg;
uniform vec4 quelt_SHAb;
uniform vec4 quelt_SHBr;
uniform vec4 quelt_SHBg;
uniform vec4 quelt_SHBb;
uniform vec4 quelt_SHC;
uniform vec4 _ScreenParams;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform vec4 _ProjectionParams;
uniform vec4 hlslcc_mtx4x4quelt_WorldToLight[4];
#if defined(SHADOW_CHANNELS) || defined(SHADOWS_DEPTH)
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow0[4];
#endif
#ifdef DEFERRED_PASS
uniform vec4 _SpecColor;
uniform float _Glossiness;
#endif
in vec3 vs_WORLD;
in vec3 vs_NORMAL;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
#ifdef DEFERRED_PASS
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
#endif
)" QUELT_SAMPLE_LIT_ATTENUATION_GLSL QUELT_SAMPLE_LIT_LOCAL_SHADOW_GLSL R"(vec3 LinearToGamma(vec3 linear)
{
    vec3 c = max(linear, vec3(0.0));
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 AmbientSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 l1 = vec3(dot(quelt_SHAr, n1), dot(quelt_SHAg, n1), dot(quelt_SHAb, n1));
    vec4 n2 = n.xyzz * n.yzzx;
    vec3 l2 = vec3(dot(quelt_SHBr, n2), dot(quelt_SHBg, n2), dot(quelt_SHBb, n2));
    return max(l1 + l2 + quelt_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0));
}
void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    vec3 n = normalize(vs_NORMAL);
#ifdef DEFERRED_PASS
    SV_Target0 = vec4(albedo.rgb, 1.0);
    SV_Target1 = vec4(_SpecColor.rgb, _Glossiness);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef QUELT_HDR_ON
    SV_Target3 = vec4(albedo.rgb * LinearToGamma(AmbientSH(n)), 1.0);
#else
    SV_Target3 = vec4(exp2(-(albedo.rgb * LinearToGamma(AmbientSH(n)))), 1.0);
#endif
    return;
#endif
#ifdef PREPASS_BASE
    SV_Target0 = vec4(n * 0.5 + 0.5, 0.0);
    return;
#endif
#ifdef PREPASS_FINAL
    ivec2 texel = min(ivec2(gl_FragCoord.xy), textureSize(_LightBuffer, 0) - 1);
    vec3 buffered = texelFetch(_LightBuffer, texel, 0).rgb;
#ifdef QUELT_HDR_ON
    vec3 lights = buffered;
#else
    vec3 lights = -log2(max(buffered, vec3(1.0 / 65536.0)));
#endif
    SV_Target0 = vec4(albedo.rgb * (lights + LinearToGamma(AmbientSH(n))), albedo.a);
    return;
#endif
    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w);
    float attenuation = 1.0;
    if (_WorldSpaceLightPos0.w != 0.0)
    {
        mat4 worldToLight = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
            hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
        vec3 inLight = (worldToLight * vec4(vs_WORLD, 1.0)).xyz;
        attenuation = LightAttenuation(dot(inLight, inLight));
#ifdef POINT_COOKIE
        attenuation *= texture(_LightTexture0, inLight).a;
#endif
#ifdef SPOT
        vec4 cone = worldToLight * vec4(vs_WORLD, 1.0);
        if (!(cone.w > 0.0 && length(cone.xy / cone.w) < 0.5))
            attenuation = 0.0;
        else
            attenuation *= textureLod(_LightTexture0, 0.5 - cone.xy / cone.w, 0.0).a;
#endif
    }
#ifdef DIRECTIONAL_COOKIE
    else
    {
        mat4 worldToLight = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
            hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
        attenuation = texture(_LightTexture0, (worldToLight * vec4(vs_WORLD, 1.0)).xy).a;
    }
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    vec2 screen = gl_FragCoord.xy / _ScreenParams.xy;
    if (_ProjectionParams.x < 0.0)
        screen.y = 1.0 - screen.y;
    shadow = texture(_ShadowMapTexture, screen).r;
#elif defined(SHADOWS_CUBE) || defined(SHADOWS_DEPTH)
    shadow = LocalLightShadow(vs_WORLD);
#endif
#ifdef SHADOW_CHANNELS
    float reach = 1.0;
    if (_WorldSpaceLightPos0.w != 0.0)
    {
        mat4 worldToLight = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
            hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
        vec4 inLight = worldToLight * vec4(vs_WORLD, 1.0);
        reach = dot(inLight.xyz, inLight.xyz) < 1.0 ? 1.0 : 0.0;
#ifdef SHADOWS_DEPTH
        if (!(inLight.w > 0.0 && length(inLight.xy / inLight.w) < 0.5))
            reach = 0.0;
#endif
    }
    vec3 channels = _LightColor0.rgb * (0.8 * shadow * reach);
#ifndef FORWARD_ADD
    channels += vec3(0.1);
#endif
    SV_Target0 = vec4(channels, 1.0);
#else
    vec3 light = _LightColor0.rgb * (max(0.0, dot(n, towards)) * attenuation * shadow);
#ifndef FORWARD_ADD
    light += LinearToGamma(AmbientSH(n));
#endif
    SV_Target0 = vec4(albedo.rgb * light, albedo.a);
#endif
}
)";

// The cube variant writes the distance from the light plus the bias, scaled by
// _LightPositionRange.w: a distance of 5, no bias and a scale of 0.1 store 0.5. Without
// SHADOWS_CUBE main is empty, and the pass leaves only the depth that follows from the vertex
// position.
constexpr const char* kSampleLitCasterFragmentGLSL = R"(#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
uniform vec4 quelt_LightShadowBias;
in vec3 vs_WORLD;
layout(location = 0) out vec4 SV_Target0;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    SV_Target0 = vec4((length(vs_WORLD - _LightPositionRange.xyz) + quelt_LightShadowBias.x) * _LightPositionRange.w);
#endif
}
)";

// Vertex channels read: the position (0), the normal (1) and uv0 (3).
constexpr uint32_t kSampleLitChannels = (1u << 0) | (1u << 1) | (1u << 3);
// 2D and cube texture bindings without samplers of their own.
constexpr uint32_t kSampleLitTexture2DExtra = 0xFFFFFF02u;
constexpr uint32_t kSampleLitTextureCubeExtra = 0xFFFFFF04u;

// The values serve as indices, into kNames and kLightModes in SampleLitPass and into the passes
// array in AddSampleLitForm, so a new or moved entry must be matched in all three. The first three
// are the passes that the channels form keeps.
enum SampleLitPassKind
{
    kSampleLitBase,
    kSampleLitAdd,
    kSampleLitCaster,
    kSampleLitDeferred,
    kSampleLitPrepassBase,
    kSampleLitPrepassFinal,
};

// One variant: its pass, its keyword (null for none), its SPIR-V stages and the keyword of a light
// type whose cookie it samples ("SPOT", "DIRECTIONAL_COOKIE"; null for none).
struct SampleLitVariant
{
    SampleLitPassKind pass;
    // Becomes a GLSL define as well as a sub-program keyword, so its spelling must match the #if
    // tests in the GLSL.
    const char* keyword;
    std::vector<uint32_t> vertexModule;
    std::vector<uint32_t> fragmentModule;
    // Last and with a default, so that a row with four values leaves it null.
    const char* lightKeyword = nullptr;
};

// Tells whether the variant needs the world-to-shadow matrix of a depth map. Both parameter lists
// ask it, which keeps GLSL and Vulkan in step. The null test must come first, as a std::string
// cannot be built from null; the string is there because == on two const char pointers would
// compare addresses.
bool SampleLitSamplesDepthMap(const SampleLitVariant& variant)
{
    return variant.keyword != nullptr && std::string(variant.keyword) == "SHADOWS_DEPTH";
}

// The keywords of a variant's entries and sub-programs.
std::vector<const char*> SampleLitKeywords(const SampleLitVariant& variant)
{
    // The GLSL defines and the keywords of both entries come from this one list, so the text and
    // the keywords it is filed under cannot drift apart.
    return FixtureLightVariantKeywords(variant.lightKeyword, variant.keyword);
}

// The order of the rows fixes the blob layout, as each variant takes two consecutive entries,
// vertex then fragment: row i lands at 2i and 2i + 1. The casters are rows 4 and 5 in both forms,
// so entries 8 to 11. The channels form has 7 rows and 14 entries, the lit form 17 rows and 34
// entries. Inserting a row moves the indices of the rows after it.
std::vector<SampleLitVariant> SampleLitVariants(bool channels)
{
    // Generic, because the modules are separate arrays that can differ in length; each is copied
    // into a vector of its own.
    const auto words = [](const auto& module) { return std::vector<uint32_t>(std::begin(module), std::end(module)); };
    std::vector<SampleLitVariant> variants;
    // Both forms start with the same four pairs of pass and keyword and the same vertex module;
    // only the fragment modules differ.
    if (channels)
        variants = {
            {kSampleLitBase, nullptr, words(kSampleLit_vert), words(kShadowChannels_frag)},
            {kSampleLitBase, "SHADOWS_SCREEN", words(kSampleLit_vert), words(kShadowChannelsScreen_frag)},
            {kSampleLitAdd, nullptr, words(kSampleLit_vert), words(kShadowChannelsAdd_frag)},
            {kSampleLitAdd, "SHADOWS_CUBE", words(kSampleLit_vert), words(kShadowChannelsAddCube_frag)},
        };
    else
        variants = {
            {kSampleLitBase, nullptr, words(kSampleLit_vert), words(kSampleLit_frag)},
            {kSampleLitBase, "SHADOWS_SCREEN", words(kSampleLit_vert), words(kSampleLitScreen_frag)},
            {kSampleLitAdd, nullptr, words(kSampleLit_vert), words(kSampleLitAdd_frag)},
            {kSampleLitAdd, "SHADOWS_CUBE", words(kSampleLit_vert), words(kSampleLitAddCube_frag)},
        };
    // The casters go into both forms: without a keyword for a depth map, with SHADOWS_CUBE for a
    // point light's distance cube.
    variants.push_back({kSampleLitCaster, nullptr, words(kSampleLitCaster_vert), words(kSampleLitCaster_frag)});
    variants.push_back({kSampleLitCaster, "SHADOWS_CUBE", words(kSampleLitCasterCube_vert), words(kSampleLitCasterCube_frag)});
    // The spot light's map, sampled by "Test/ShadowChannels" alone: its entries follow the casters'.
    if (channels)
        variants.push_back({kSampleLitAdd, "SHADOWS_DEPTH", words(kSampleLit_vert), words(kShadowChannelsAddDepth_frag)});
    else
    {
        variants.push_back({kSampleLitDeferred, nullptr, words(kSampleLit_vert), words(kSampleLitDeferred_frag)});
        // In the GLSL the keyword changes only the fourth target, which then keeps the ambient
        // light as it is rather than as exp2(-x).
        variants.push_back({kSampleLitDeferred, "QUELT_HDR_ON", words(kSampleLit_vert), words(kSampleLitDeferredHDR_frag)});
        // A spot light's additive pass, its cone alone and with its depth map.
        variants.push_back({kSampleLitAdd, nullptr, words(kSampleLit_vert), words(kSampleLitAddSpot_frag), "SPOT"});
        // Two keywords meet here: SPOT selects the cone and cookie code, SHADOWS_DEPTH the
        // comparison sampler and the shadow matrix. The row therefore binds three textures, with
        // the cookie moved up to 2.
        variants.push_back({kSampleLitAdd, "SHADOWS_DEPTH", words(kSampleLit_vert), words(kSampleLitAddSpotDepth_frag), "SPOT"});
        // The legacy deferred path's normals, and its final pass over an LDR and an HDR light buffer.
        variants.push_back({kSampleLitPrepassBase, nullptr, words(kSampleLit_vert), words(kSampleLitPrepassBase_frag)});
        variants.push_back({kSampleLitPrepassFinal, nullptr, words(kSampleLit_vert), words(kSampleLitPrepassFinal_frag)});
        variants.push_back({kSampleLitPrepassFinal, "QUELT_HDR_ON", words(kSampleLit_vert), words(kSampleLitPrepassFinalHDR_frag)});
        // A directional light's tiled cookie (such a light is never the base pass's main light),
        // alone and with the collected screen-space shadow.
        variants.push_back({kSampleLitAdd, nullptr, words(kSampleLit_vert), words(kSampleLitCookie_frag), "DIRECTIONAL_COOKIE"});
        variants.push_back(
            {kSampleLitAdd, "SHADOWS_SCREEN", words(kSampleLit_vert), words(kSampleLitCookieScreen_frag), "DIRECTIONAL_COOKIE"});
        // A point light's cube cookie, alone and with its distance cube.
        variants.push_back({kSampleLitAdd, nullptr, words(kSampleLit_vert), words(kSampleLitCubeCookie_frag), "POINT_COOKIE"});
        // Shadow map and cookie are both cubes here, at 1 and 2.
        variants.push_back(
            {kSampleLitAdd, "SHADOWS_CUBE", words(kSampleLit_vert), words(kSampleLitCubeCookieShadow_frag), "POINT_COOKIE"});
    }
    return variants;
}

// Returns one text that holds both stages, each behind its own #ifdef, so a variant's vertex and
// fragment entries carry the same string. The defines are repeated in both halves because a
// compile for one stage skips the other half.
std::string SampleLitGLSL(const SampleLitVariant& variant, bool channels)
{
    std::string defines;
    if (variant.pass == kSampleLitCaster)
        defines += "#define CASTER 1\n";
    if (variant.pass == kSampleLitAdd)
        defines += "#define FORWARD_ADD 1\n";
    if (variant.pass == kSampleLitDeferred)
        defines += "#define DEFERRED_PASS 1\n";
    if (variant.pass == kSampleLitPrepassBase)
        defines += "#define PREPASS_BASE 1\n";
    if (variant.pass == kSampleLitPrepassFinal)
        defines += "#define PREPASS_FINAL 1\n";
    // The caster's source has no SHADOW_CHANNELS branch, so its text stays the same in both forms.
    if (channels && variant.pass != kSampleLitCaster)
        defines += "#define SHADOW_CHANNELS 1\n";
    for (const char* keyword : SampleLitKeywords(variant))
        defines += std::string("#define ") + keyword + " 1\n";
    return "#ifdef VERTEX\n#version 330\n" + defines + kSampleLitVertexGLSL + "#endif\n#ifdef FRAGMENT\n#version 330\n" + defines +
           (variant.pass == kSampleLitCaster ? kSampleLitCasterFragmentGLSL : kSampleLitForwardFragmentGLSL) + "#endif\n";
}

// `where` has two meanings, depending on the caller: the position in the list for GLSL, the byte
// offset in the uniform block for Vulkan. In a block a matrix takes 64 bytes and a vector 16.
SubProgramBlobParam SampleLitMatrix(const char* name, uint32_t where)
{
    return {name, 0, 4, 4, 1, 0, where};
}
SubProgramBlobParam SampleLitVector(const char* name, uint32_t where)
{
    return {name, 0, 1, 4, 0, 0, where};
}
// A scalar differs from a vector only in its column count, 1 instead of 4.
SubProgramBlobParam SampleLitFloat(const char* name, uint32_t where)
{
    return {name, 0, 1, 1, 0, 0, where};
}

// The forward passes' fragment values in the order of their block (SampleLit.frag), the matrix last.
const char* const kSampleLitFragmentVectors[] = {"_Color", "_WorldSpaceLightPos0", "_LightColor0", "quelt_SHAr", "quelt_SHAg",
    "quelt_SHAb", "quelt_SHBr", "quelt_SHBg", "quelt_SHBb", "quelt_SHC", "_ScreenParams", "_LightPositionRange", "_LightShadowData",
    "_ProjectionParams"};

// The loose values of a GLSL variant, numbered in order.
std::vector<SubProgramBlobParam> SampleLitGLSLParams(const SampleLitVariant& variant, bool channels)
{
    // These three come first in each variant and hold indices 0 to 2, so the next value added gets
    // 3.
    std::vector<SubProgramBlobParam> params = {SampleLitMatrix("quelt_ObjectToWorld", 0), SampleLitMatrix("quelt_WorldToObject", 1),
        SampleLitMatrix("quelt_MatrixVP", 2)};
    const auto add = [&](SubProgramBlobParam param) {
        // The index is the list's length at this moment, so the 0 that callers pass is overwritten
        // and the order of the add calls is the numbering.
        param.index = uint32_t(params.size());
        params.push_back(param);
    };
    // The caster ends with six values, its vectors at 3, 4 and 5, and takes nothing from the
    // forward list below.
    if (variant.pass == kSampleLitCaster)
    {
        add(SampleLitVector("quelt_LightShadowBias", 0));
        add(SampleLitVector("_WorldSpaceLightPos0", 0));
        add(SampleLitVector("_LightPositionRange", 0));
        return params;
    }
    // The 14 vectors take indices 3 to 16, which leaves 17 for quelt_WorldToLight.
    for (const char* name : kSampleLitFragmentVectors)
        add(SampleLitVector(name, 0));
    add(SampleLitMatrix("quelt_WorldToLight", 0));
    // The same condition as the #if around quelt_WorldToShadow0 in the fragment GLSL; the matrix
    // gets index 18.
    if (channels || SampleLitSamplesDepthMap(variant))
        add(SampleLitMatrix("quelt_WorldToShadow0", 0));
    // These two must stay last, as AddSampleLitForm finds them by counting back from the end of
    // the list.
    if (variant.pass == kSampleLitDeferred)
    {
        add(SampleLitVector(kSampleLitSpecularColor, 0));
        add(SampleLitFloat(kSampleLitSmoothness, 0));
    }
    return params;
}

// The shadow map a variant samples, as unit or binding 1 (its dimension's extra word), or 0.
uint32_t SampleLitShadowTextureExtra(const SampleLitVariant& variant)
{
    // A caster's keyword names the kind of map it renders, not one it reads, so it gets no shadow
    // texture.
    if (variant.pass == kSampleLitCaster || variant.keyword == nullptr)
        return 0;
    return std::string(variant.keyword) == "SHADOWS_CUBE" ? kSampleLitTextureCubeExtra : kSampleLitTexture2DExtra;
}

// A point light's cookie is a cube; the others' are 2D.
uint32_t SampleLitCookieExtra(const SampleLitVariant& variant)
{
    // Needs a light keyword: building a std::string from null is undefined, so callers test
    // lightKeyword first.
    return std::string(variant.lightKeyword) == "POINT_COOKIE" ? kSampleLitTextureCubeExtra : kSampleLitTexture2DExtra;
}

// Text, parameters and bindings are the same for both stages of a variant. vertexStage decides
// only the channel mask, which is 0 for the fragment entry because that stage reads no vertex
// attributes.
SubProgramBlobDescription SampleLitGLSLEntry(const SampleLitVariant& variant, bool vertexStage, bool channels)
{
    SubProgramBlobDescription entry = MakeFixtureGLSLEntry(SampleLitGLSL(variant, channels), nullptr,
        vertexStage ? kSampleLitChannels : 0u, SampleLitGLSLParams(variant, channels));
    const std::vector<const char*> keywords = SampleLitKeywords(variant);
    entry.keywords.assign(keywords.begin(), keywords.end());
    if (variant.pass != kSampleLitCaster)
        entry.bindings.push_back({"_MainTex", 0, 0, kSampleLitTexture2DExtra});
    const uint32_t shadowExtra = SampleLitShadowTextureExtra(variant);
    if (shadowExtra != 0)
        entry.bindings.push_back({"_ShadowMapTexture", 0, 1, shadowExtra});
    // The cookie takes the next unit after the shadow map. A spot light's cookie is at 1 when the
    // light has no shadow and at 2 with SHADOWS_DEPTH.
    if (variant.lightKeyword != nullptr)
        entry.bindings.push_back({"_LightTexture0", 0, shadowExtra != 0 ? 2u : 1u, SampleLitCookieExtra(variant)});
    if (variant.pass == kSampleLitPrepassFinal)
        entry.bindings.push_back({"_LightBuffer", 0, 1, kSampleLitTexture2DExtra});
    return entry;
}

// Describes the variant's uniform blocks by byte offset, then lets MakeFixtureVulkanEntry combine
// them with the SPIR-V. Both modules go into the entry of either stage, and vertexStage changes
// only the channel mask. When that call fails, the function returns false before keywords and
// bindings are added, and the caller drops the entry.
bool SampleLitVulkanEntry(const SampleLitVariant& variant, bool vertexStage, bool channels, SubProgramBlobDescription& entry,
    std::string& error)
{
    std::vector<FixtureVulkanBlock> blocks(2);
    // `vertex` and `fragment` are references into the vector, so it must not grow while they are
    // in use, or they would dangle. Dropping the last block further down is allowed because
    // `fragment` is not touched after that.
    FixtureVulkanBlock& vertex = blocks[0];
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    // At 64 bytes for each matrix these end at 192, where the caster's own values start.
    vertex.group.params = {SampleLitMatrix("quelt_ObjectToWorld", 0), SampleLitMatrix("quelt_WorldToObject", 64),
        SampleLitMatrix("quelt_MatrixVP", 128)};
    FixtureVulkanBlock& fragment = blocks[1];
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    if (variant.pass == kSampleLitCaster)
    {
        vertex.group.name = "SampleLitCasterVertex";
        // 192 bytes of matrices and two vectors of 16: 192 + 32 = 224.
        vertex.group.size = 224;
        vertex.group.params.push_back(SampleLitVector("quelt_LightShadowBias", 192));
        vertex.group.params.push_back(SampleLitVector("_WorldSpaceLightPos0", 208));
        fragment.group.name = "SampleLitCasterFragment";
        fragment.group.size = 32;
        // The bias sits in both blocks: the depth caster applies it in the vertex stage, the cube
        // caster adds it to the distance in the fragment stage.
        fragment.group.params = {SampleLitVector("_LightPositionRange", 0), SampleLitVector("quelt_LightShadowBias", 16)};
        // The depth variant's fragment stage reads no values.
        if (variant.keyword == nullptr)
            blocks.pop_back();
    }
    else
    {
        vertex.group.name = "SampleLitVertex";
        vertex.group.size = 192;
        fragment.group.name = "SampleLitFragment";
        // Runs through the block in declaration order and ends as its size. The 14 vectors fill
        // bytes 0 to 223, quelt_WorldToLight starts at 224, and the block ends at 288, or at 352
        // with the shadow matrix. Moving a name in kSampleLitFragmentVectors shifts the offsets
        // here, while the compiled SPIR-V keeps its own layout.
        uint32_t offset = 0;
        for (const char* name : kSampleLitFragmentVectors)
        {
            fragment.group.params.push_back(SampleLitVector(name, offset));
            offset += 16;
        }
        fragment.group.params.push_back(SampleLitMatrix("quelt_WorldToLight", offset));
        offset += 64;
        if (channels || SampleLitSamplesDepthMap(variant))
        {
            fragment.group.params.push_back(SampleLitMatrix("quelt_WorldToShadow0", offset));
            offset += 64;
        }
        // The colour lands at 288 and the smoothness at 304. The float itself needs only 4 bytes,
        // but 32 are added for the pair so that the size stays a multiple of 16: 320.
        if (variant.pass == kSampleLitDeferred)
        {
            fragment.group.params.push_back(SampleLitVector(kSampleLitSpecularColor, offset));
            fragment.group.params.push_back(SampleLitFloat(kSampleLitSmoothness, offset + 16));
            offset += 32;
        }
        fragment.group.size = offset;
    }
    if (!MakeFixtureVulkanEntry(variant.vertexModule, variant.fragmentModule, nullptr, vertexStage ? kSampleLitChannels : 0u, blocks,
            entry, error))
        return false;
    const std::vector<const char*> keywords = SampleLitKeywords(variant);
    entry.keywords.assign(keywords.begin(), keywords.end());
    // The second argument of the binding word repeats the GLSL unit: 0 for the main texture, 1 for
    // the shadow map, and 1 or 2 for the cookie.
    if (variant.pass != kSampleLitCaster)
        entry.bindings.push_back({"_MainTex", 0, MakeBindingWord(1, 0, kBindingStageFragment), kSampleLitTexture2DExtra});
    const uint32_t shadowExtra = SampleLitShadowTextureExtra(variant);
    if (shadowExtra != 0)
        entry.bindings.push_back({"_ShadowMapTexture", 0, MakeBindingWord(1, 1, kBindingStageFragment), shadowExtra});
    // A light's cookie follows the shadow map, when there is one.
    if (variant.lightKeyword != nullptr)
        entry.bindings.push_back(
            {"_LightTexture0", 0, MakeBindingWord(1, shadowExtra != 0 ? 2 : 1, kBindingStageFragment), SampleLitCookieExtra(variant)});
    if (variant.pass == kSampleLitPrepassFinal)
        entry.bindings.push_back({"_LightBuffer", 0, MakeBindingWord(1, 1, kBindingStageFragment), kSampleLitTexture2DExtra});
    return true;
}

// `kind` indexes both name tables, whose order must follow the enum. The returned pass has its
// state, tag and stage mask but no sub-programs; AddSampleLitForm fills those in.
SerializedPass SampleLitPass(SampleLitPassKind kind)
{
    SerializedPass pass;
    static const char* const kNames[] = {"FORWARD", "FORWARD_DELTA", "SHADOWCASTER", "DEFERRED", "PREPASS", "PREPASSFINAL"};
    static const char* const kLightModes[] = {"ForwardBase", "ForwardAdd", "ShadowCaster", "Deferred", "PrepassBase", "PrepassFinal"};
    pass.m_Name = kNames[kind];
    pass.m_State.m_Name = kNames[kind];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    // The final pass draws over the base pass's depth.
    pass.m_State.zWrite = SerializedShaderFloatValue(kind == kSampleLitAdd || kind == kSampleLitPrepassFinal ? 0.0f : 1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    // Only the additive pass sets blend factors; the other kinds keep what SerializedPass starts
    // with.
    if (kind == kSampleLitAdd)
    {
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(1.0f);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(1.0f);
    }
    // Key and value are both stored as tag IDs, not as text.
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID(kLightModes[kind]);
    // Bits 1 and 2 stand for the vertex and fragment stages, the same numbers that index
    // m_Programs in AddSampleLitForm.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    return pass;
}

// Building the Vulkan entries is the step that can report failure, and it is finished before the
// shader is created and the fixture is touched. On false the fixture is therefore as it was, and
// no shader object is left over.
bool AddSampleLitForm(SerializedFileFixture& fixture, std::string& error, int64_t pathID, const char* name, bool channels)
{
    const std::vector<SampleLitVariant> variants = SampleLitVariants(channels);
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    // Listed in enum order, since variant.pass is the index. The channels form has no variants for
    // the last three, and they stay out of its sub-shader.
    SerializedPass passes[6] = {SampleLitPass(kSampleLitBase), SampleLitPass(kSampleLitAdd), SampleLitPass(kSampleLitCaster),
        SampleLitPass(kSampleLitDeferred), SampleLitPass(kSampleLitPrepassBase), SampleLitPass(kSampleLitPrepassFinal)};
    for (const SampleLitVariant& variant : variants)
    {
        for (const bool vertexStage : {true, false})
        {
            // Taken before the push. Each round adds one entry to each slice or returns, so a
            // single index is right for GL and Vulkan alike.
            const uint32_t entryIndex = uint32_t(gl.second.size());
            gl.second.push_back(SampleLitGLSLEntry(variant, vertexStage, channels));
            SubProgramBlobDescription entry;
            if (!SampleLitVulkanEntry(variant, vertexStage, channels, entry, error))
                return false;
            vulkan.second.push_back(entry);

            // A reference, as the sub-programs have to land in the array's element and not in a
            // copy.
            SerializedPass& pass = passes[variant.pass];
            const int stage = vertexStage ? 1 : 2;
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entryIndex, variant.keyword);
            SerializedSubProgram vulkanProgram = MakeFixtureSubProgram(kGpuProgramTypeVulkan, entryIndex, variant.keyword);
            // MakeFixtureSubProgram is given only the variant's own keyword, so the light's is
            // switched on here for both platforms. Without this the SPOT and cookie rows would
            // carry the same keywords as the plain additive rows.
            if (variant.lightKeyword != nullptr)
                for (SerializedSubProgram* program : {&glProgram, &vulkanProgram})
                    program->m_KeywordBits.Enable(GetShaderKeywordIndex(variant.lightKeyword));
            // Index 3 is the place of _Color in SampleLitGLSLParams, right after the three
            // matrices, so the two must change together.
            if (variant.pass != kSampleLitCaster)
                glProgram.AddVectorParam("_Color", 3, 0, 0, 4);
            // The deferred pass's specular values follow the loose values' last matrix.
            if (variant.pass == kSampleLitDeferred)
            {
                // The list is rebuilt only for its length: it has 20 values in this pass, so the
                // colour is at 18 and the smoothness at 19.
                const std::vector<SubProgramBlobParam> params = SampleLitGLSLParams(variant, channels);
                glProgram.AddVectorParam(kSampleLitSpecularColor, int32_t(params.size() - 2), 0, 0, 4);
                glProgram.AddVectorParam(kSampleLitSmoothness, int32_t(params.size() - 1), 0, 0, 1);
            }
            // Each stage's list alternates GL and Vulkan, and the two programs of a pair use the
            // same index, each in its own platform's slice.
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            pass.m_Programs[stage].m_SubPrograms.push_back(vulkanProgram);
        }
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    AddFixtureColorAndTextureProperties(*shader);
    // The deferred pass's specular colour and smoothness: none unless a material asks.
    const std::pair<const char*, int32_t> specular[] = {{kSampleLitSpecularColor, kSerializedPropertyColor},
        {kSampleLitSmoothness, kSerializedPropertyFloat}};
    // The channels form has no deferred pass to read these, so the loop ends before it adds
    // either.
    for (const auto& [propertyName, type] : specular)
    {
        if (channels)
            break;
        SerializedProperty property;
        property.m_Name = propertyName;
        property.m_Description = propertyName;
        property.m_Type = type;
        shader->m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    subShader.m_LOD = 200;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    // "Test/ShadowChannels" draws forward only.
    for (size_t i = 0; i < (channels ? 3u : std::size(passes)); ++i)
        subShader.m_Passes.push_back(passes[i]);
    // The push_back calls copy, so the passes must have their sub-programs, and the sub-shader its
    // passes, before this point.
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, pathID, name, shader, {gl, vulkan});
    return true;
}
} // namespace

// Adds the lit form, with six passes and 17 variants, under the caller's name.
bool AddSampleLitFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID, const char* name)
{
    return AddSampleLitForm(fixture, error, pathID, name, false);
}

// Adds the form with three passes and 7 variants under a fixed name. Its GLSL ignores albedo and
// surface angle: the base pass gives 0.1 plus 0.8 times light colour and shadow, so a white
// directional light yields 0.9 where lit and 0.1 in full shadow. The additive pass leaves out the
// 0.1.
bool AddShadowChannelsFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID)
{
    return AddSampleLitForm(fixture, error, pathID, "Test/ShadowChannels", true);
}
