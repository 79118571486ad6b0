/*
 * Builds four built-in shaders for deferred rendering and adds them to a serialized file fixture:
 * the depth-normals combine, deferred shading with its final decode, the stencil-only volume and
 * the legacy light pass. Each builder fills two lists of program entries side by side, GLSL text
 * for GL and SPIR-V modules for Vulkan, then describes passes whose sub-programs name those
 * entries by index. One index must therefore mean the same variant and stage in both lists. The
 * name tables feed GL parameter indices, Vulkan byte offsets and texture units, so their order
 * matters as much as their content. A shader reaches the fixture only after all its programs are
 * encoded, and the entry point stops at the first builder that fails.
 */
#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopy.vert.h"
#include "Tests/ShaderFixtures/Shaders/CombineDepthNormals.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShading.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingCube.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShading.vert.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingCookieScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingCubeCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingCubeCookieShadow.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingFinal.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingSpot.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShadingSpotDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLighting.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCookieHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCookieScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCookieScreenHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCubeCookie.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCubeCookieHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCubeCookieShadow.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCubeCookieShadowHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCube.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingCubeHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingDepthHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingScreen.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingScreenHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingSpot.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingSpotDepth.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingSpotDepthHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/LegacyLightingSpotHDR.frag.h"
#include "Tests/ShaderFixtures/Shaders/StencilWrite.frag.h"

namespace
{
// The combine blit's fragment body, after the blits' vertex stage (BlitFixtureShaders.h); the GL
// depth texture holds window depth 0..1 of clip depth -1..1, which _ZBufferParams linearises as it
// does on every device.
constexpr const char* kCombineDepthNormalsFragmentGLSL = R"(uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform vec4 hlslcc_mtx4x4quelt_WorldToCamera[4];
uniform vec4 _ZBufferParams;
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float rawDepth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    float depth = 1.0 / (_ZBufferParams.x * rawDepth + _ZBufferParams.y);
    if (depth >= 1.0)
        discard;
    mat3 worldToCamera = mat3(hlslcc_mtx4x4quelt_WorldToCamera[0].xyz, hlslcc_mtx4x4quelt_WorldToCamera[1].xyz,
        hlslcc_mtx4x4quelt_WorldToCamera[2].xyz);
    vec3 world = texelFetch(_CameraNormalsTexture, pixel, 0).xyz * 2.0 - 1.0;
    vec3 n = normalize(worldToCamera * world) * vec3(1.0, 1.0, -1.0);
    const float scale = 1.7777;
    vec2 projected = n.xy / (n.z + 1.0) / scale * 0.5 + 0.5;
    vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));
    encodedDepth.x -= encodedDepth.y / 255.0;
    SV_Target0 = vec4(projected, encodedDepth);
}
#endif
)";

// Position (0) and uv0 (3).
constexpr uint32_t kCombineChannels = (1u << 0) | (1u << 3);
// Goes with every texture bound here that is not a cube, the SHADOWS_DEPTH and SHADOWS_SCREEN maps
// included; cubes take kTextureCubeExtra.
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;
// The position in this array is the texture unit on GL and goes into the binding word on Vulkan:
// depth is 0, normals 1.
const char* const kCombineTextures[] = {"_CameraDepthTexture", "_CameraNormalsTexture"};

// Appends one binding per combine texture. GL stores the bare unit, Vulkan a packed word made from
// the same unit and the fragment stage. Vertex and fragment entries both receive the list.
void AddCombineTextureBindings(SubProgramBlobDescription& entry, bool vulkan)
{
    for (uint32_t unit = 0; unit < std::size(kCombineTextures); ++unit)
        entry.bindings.push_back(
            {kCombineTextures[unit], 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit, kTexture2DExtra});
}

// Encodes both entries first and builds the shader object afterwards, so a failed encode returns
// with nothing to destroy and the fixture untouched.
bool AddCombineDepthNormalsShader(SerializedFileFixture& fixture, std::string& error)
{
    // The last number of each row is a running index, 0 to 3, not a byte offset as in the Vulkan
    // blocks below. _MainTex_ST at 1 and _ZBufferParams at 3 are repeated in the AddVectorParam
    // calls further down; change both places together.
    const std::vector<SubProgramBlobParam> glParams = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 1},
        {"quelt_WorldToCamera", 0, 4, 4, 1, 0, 2}, {"_ZBufferParams", 0, 1, 4, 0, 0, 3}};
    FixtureVulkanBlock vertex;
    vertex.group.name = "BlitVertex";
    // The last number of each row is a byte offset here: a 4x4 float matrix fills bytes 0 to 63,
    // the vector follows at 64, and 64 + 16 gives the size of 80.
    vertex.group.size = 80;
    vertex.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 64}};
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "CombineDepthNormalsFragment";
    // The same arithmetic as for the vertex block: one matrix and one vector, 64 + 16 = 80 bytes.
    fragment.group.size = 80;
    fragment.group.params = {{"quelt_WorldToCamera", 0, 4, 4, 1, 0, 0}, {"_ZBufferParams", 0, 1, 4, 0, 0, 64}};
    fragment.bindWord = FixtureVulkanBlockWord(2, false);

    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    const std::vector<uint32_t> vertexModule(std::begin(kBlitCopy_vert), std::end(kBlitCopy_vert));
    const std::vector<uint32_t> fragmentModule(std::begin(kCombineDepthNormals_frag), std::end(kCombineDepthNormals_frag));
    // The vertex entry goes in first, so entry 0 is the vertex stage and entry 1 the fragment
    // stage; the sub-programs below count on that order. Both entries carry the complete GLSL text
    // and both modules.
    for (const bool vertexStage : {true, false})
    {
        // Only the vertex entry declares vertex channels; the fragment entry passes an empty mask.
        const uint32_t channels = vertexStage ? kCombineChannels : 0u;
        SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(std::string(kBlitVertexGLSL) + kCombineDepthNormalsFragmentGLSL, nullptr, channels, glParams);
        AddCombineTextureBindings(glEntry, false);
        gl.second.push_back(glEntry);
        SubProgramBlobDescription vulkanEntry;
        if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, {vertex, fragment}, vulkanEntry, error))
            return false;
        AddCombineTextureBindings(vulkanEntry, true);
        vulkan.second.push_back(vulkanEntry);
    }

    // Created only now, past the last early return, which is why this function has no Destroy
    // call.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kCombineDepthNormalsShaderName;
    // Global textures only: a material property would hide the published ones.
    SerializedSubShader subShader;
    SerializedPass pass;
    // Leaving the background alone is the fragment stage's job, not the depth state's: the GLSL
    // discards a pixel whose linear depth reaches 1, so the target keeps what it held there.
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2 stand for the same stage numbers that index m_Programs below. A stage given
    // programs there needs its bit here.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Stage 1 takes entry 0 and stage 2 entry 1, the order in which the encoding loop pushed
        // them.
        const uint32_t entry = uint32_t(stage - 1);
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        // The second argument is the vector's index in glParams. The Vulkan sub-program gets no
        // such calls, since its values are described by the entry's blocks.
        glProgram.AddVectorParam("_MainTex_ST", 1, 0, 0, 4);
        glProgram.AddVectorParam("_ZBufferParams", 3, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kBuiltinCombineDepthNormalsLocalIdentifier, kCombineDepthNormalsShaderName, shader, {gl, vulkan});
    return true;
}

// The deferred shading shader's GL stages: the light pass ($FINAL empty, or its shadow keyword's
// define) and the final pass ($FINAL "#define FINAL_PASS"), as DeferredShading.vert/.frag describe
// them; the GL depth texture holds window depth 0..1 of clip depth -1..1.
constexpr const char* kDeferredShadingGLSL = R"(#ifdef VERTEX
#version 450
$FINAL
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
void main()
{
    mat4 viewProjection = mat4(hlslcc_mtx4x4quelt_MatrixVP[0], hlslcc_mtx4x4quelt_MatrixVP[1], hlslcc_mtx4x4quelt_MatrixVP[2],
        hlslcc_mtx4x4quelt_MatrixVP[3]);
#ifdef FINAL_PASS
    gl_Position = viewProjection * in_POSITION0;
#else
    mat4 objectToWorld = mat4(hlslcc_mtx4x4quelt_ObjectToWorld[0], hlslcc_mtx4x4quelt_ObjectToWorld[1],
        hlslcc_mtx4x4quelt_ObjectToWorld[2], hlslcc_mtx4x4quelt_ObjectToWorld[3]);
    gl_Position = viewProjection * (objectToWorld * in_POSITION0);
#endif
}
#endif
#ifdef FRAGMENT
#version 450
$FINAL
#ifdef FINAL_PASS
uniform sampler2D _LightBuffer;
#else
uniform sampler2D _CameraDepthTexture;
#ifdef LEGACY_LIGHTING
uniform sampler2D _CameraNormalsTexture;
#else
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
#endif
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
uniform vec4 hlslcc_mtx4x4quelt_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow0[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToLight[4];
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _ScreenParams;
uniform vec4 _ProjectionParams;
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform float _DstBlend;
#endif
layout(location = 0) out vec4 SV_Target0;
)" QUELT_SAMPLE_LIT_ATTENUATION_GLSL QUELT_SAMPLE_LIT_LOCAL_SHADOW_GLSL R"(void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef FINAL_PASS
    vec3 encoded = texelFetch(_LightBuffer, pixel, 0).rgb;
    SV_Target0 = vec4(-log2(max(encoded, vec3(1.0 / 65536.0))), 1.0);
#else
    mat4 cameraToWorld = mat4(hlslcc_mtx4x4quelt_CameraToWorld[0], hlslcc_mtx4x4quelt_CameraToWorld[1],
        hlslcc_mtx4x4quelt_CameraToWorld[2], hlslcc_mtx4x4quelt_CameraToWorld[3]);
    mat4 inverseProjection = mat4(hlslcc_mtx4x4quelt_CameraInvProjection[0], hlslcc_mtx4x4quelt_CameraInvProjection[1],
        hlslcc_mtx4x4quelt_CameraInvProjection[2], hlslcc_mtx4x4quelt_CameraInvProjection[3]);
    float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float ndcY = _ProjectionParams.x < 0.0 ? 1.0 - 2.0 * uv.y : 2.0 * uv.y - 1.0;
    vec4 view = inverseProjection * vec4(uv.x * 2.0 - 1.0, ndcY, depth * 2.0 - 1.0, 1.0);
    vec3 world = (cameraToWorld * vec4(view.xy / view.w, -view.z / view.w, 1.0)).xyz;
#ifdef LEGACY_LIGHTING
    vec3 albedo = vec3(1.0);
    vec3 n = normalize(texelFetch(_CameraNormalsTexture, pixel, 0).xyz * 2.0 - 1.0);
#else
    vec3 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0).rgb;
    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
#endif
    vec3 towards = -_LightDir.xyz;
    float attenuation = 1.0;
    if (_LightPos.w != 0.0)
    {
        vec3 toLight = _LightPos.xyz - world;
        towards = normalize(toLight);
        attenuation = LightAttenuation(dot(toLight, toLight) * _LightPos.w);
    }
#ifdef SPOT
    mat4 worldToLight = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
        hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
    vec4 inLight = worldToLight * vec4(world, 1.0);
    if (!(inLight.w > 0.0 && length(inLight.xy / inLight.w - 0.5) < 0.5))
        attenuation = 0.0;
    else
        attenuation *= textureLod(_LightTexture0, inLight.xy / inLight.w, 0.0).a;
#endif
#ifdef DIRECTIONAL_COOKIE
    mat4 cookieMatrix = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
        hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
    attenuation *= texture(_LightTexture0, (cookieMatrix * vec4(world, 1.0)).xy).a;
#elif defined(POINT_COOKIE)
    mat4 cookieMatrix = mat4(hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1],
        hlslcc_mtx4x4quelt_WorldToLight[2], hlslcc_mtx4x4quelt_WorldToLight[3]);
    attenuation *= texture(_LightTexture0, (cookieMatrix * vec4(world, 1.0)).xyz).a;
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texelFetch(_ShadowMapTexture, pixel, 0).r;
#elif defined(SHADOWS_CUBE) || defined(SHADOWS_DEPTH)
    shadow = LocalLightShadow(world);
#endif
    vec3 light = albedo * _LightColor.rgb * (max(0.0, dot(n, normalize(towards))) * attenuation * shadow);
#if defined(LIGHT_BUFFER_HDR)
    SV_Target0 = vec4(light, 1.0);
#elif defined(LEGACY_LIGHTING)
    SV_Target0 = vec4(exp2(-light), 1.0);
#else
    SV_Target0 = _DstBlend != 0.0 ? vec4(light, 1.0) : vec4(exp2(-light), 1.0);
#endif
#endif
}
#endif
)";

// The order sets both layouts: as GL parameters these follow the two object matrices at indices 2
// to 5, and in the Vulkan fragment block they sit at byte offsets 0, 64, 128 and 192. Inserting a
// name shifts everything after it, the vectors included.
const char* const kDeferredLightMatrices[] = {"quelt_CameraToWorld", "quelt_CameraInvProjection", "quelt_WorldToShadow0",
    "quelt_WorldToLight"};
// These follow the matrices, at GL indices 6 to 12 and Vulkan offsets 256 to 352 in steps of 16.
// AddDeferredPassPrograms derives its vector indices from the same two arrays.
const char* const kDeferredLightVectors[] = {"_LightPos", "_LightDir", "_LightColor", "_ScreenParams", "_ProjectionParams",
    "_LightPositionRange", "_LightShadowData"};
// Units 0 to 2 of a G-buffer light pass; a shadow map or cookie takes the units after them.
const char* const kDeferredLightTextures[] = {"_CameraDepthTexture", "_CameraGBufferTexture0", "_CameraGBufferTexture2"};
// Units 0 and 1 of a legacy light pass. With one texture fewer than the G-buffer form, its shadow
// map and cookie land one unit lower.
const char* const kLegacyLightTextures[] = {"_CameraDepthTexture", "_CameraNormalsTexture"};
// Position alone: the light volume's vertex stage reads no uv, unlike the blit used by the final
// pass.
constexpr uint32_t kDeferredLightChannels = 1u << 0;
// Marks the two samplerCube textures, the SHADOWS_CUBE shadow map and the POINT_COOKIE cookie.
constexpr uint32_t kTextureCubeExtra = 0xFFFFFF04u;

// What a light pass draws: the deferred shading path's lighting target (from the G-buffer), or the
// legacy path's light buffer (from its normals texture) for an LDR and for an HDR camera.
enum DeferredLightForm
{
    // Adds no define. The GLSL decides by _DstBlend at draw time: nonzero writes the light itself,
    // zero writes exp2(-light).
    kLightFormGBuffer,
    // Defines LEGACY_LIGHTING: albedo counts as 1, the normal comes from _CameraNormalsTexture and
    // the output is exp2(-light).
    kLightFormLegacy,
    // Defines LIGHT_BUFFER_HDR on top of LEGACY_LIGHTING, so the inputs stay those of the legacy
    // form but the light is written unencoded.
    kLightFormLegacyHDR,
    // Sizes the module array of a variant. A form added before it needs a module in every table
    // row and in the final pass's stand-alone variant.
    kLightFormCount,
};

// A non-owning view of a SPIR-V array, so that arrays of different lengths fit in one table. The
// words must outlive it; AddDeferredPassPrograms copies them into a vector before encoding.
struct FixtureModule
{
    const uint32_t* words;
    size_t count;
};
// Takes the array by name because std::size needs the real array; once it has decayed to the words
// pointer the length is gone. The count is in 32-bit words, not bytes.
#define QUELT_FIXTURE_MODULE(name) FixtureModule {name, std::size(name)}

// The light pass's variants by shadow keyword (null: unshadowed) and the light type keyword of a
// light whose cookie they sample (a spot light's cone bounds them), with their fragment stages by form.
struct DeferredLightVariant
{
    // Null leaves out both the shadow define and the _ShadowMapTexture binding.
    const char* keyword;
    // Null leaves out the _LightTexture0 binding along with the define.
    const char* lightKeyword;
    // Indexed by DeferredLightForm, so each row must list its modules in the order of the enum:
    // G-buffer, legacy, legacy HDR.
    FixtureModule fragmentModules[kLightFormCount];
};
// The row number fixes the entry indices: row v owns two consecutive entries, vertex then
// fragment, so the ten rows make twenty entries per light pass on each platform. The keyword
// strings are also the names the GLSL tests with #ifdef, so a spelling that differs would silently
// drop that block from the GL program.
const DeferredLightVariant kDeferredLightVariants[] = {
    {nullptr, nullptr, {QUELT_FIXTURE_MODULE(kDeferredShading_frag), QUELT_FIXTURE_MODULE(kLegacyLighting_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingHDR_frag)}},
    {"SHADOWS_SCREEN", nullptr, {QUELT_FIXTURE_MODULE(kDeferredShadingScreen_frag), QUELT_FIXTURE_MODULE(kLegacyLightingScreen_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingScreenHDR_frag)}},
    {"SHADOWS_CUBE", nullptr, {QUELT_FIXTURE_MODULE(kDeferredShadingCube_frag), QUELT_FIXTURE_MODULE(kLegacyLightingCube_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingCubeHDR_frag)}},
    {"SHADOWS_DEPTH", nullptr, {QUELT_FIXTURE_MODULE(kDeferredShadingDepth_frag), QUELT_FIXTURE_MODULE(kLegacyLightingDepth_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingDepthHDR_frag)}},
    {nullptr, "SPOT", {QUELT_FIXTURE_MODULE(kDeferredShadingSpot_frag), QUELT_FIXTURE_MODULE(kLegacyLightingSpot_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingSpotHDR_frag)}},
    {"SHADOWS_DEPTH", "SPOT", {QUELT_FIXTURE_MODULE(kDeferredShadingSpotDepth_frag), QUELT_FIXTURE_MODULE(kLegacyLightingSpotDepth_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingSpotDepthHDR_frag)}},
    // A directional light's tiled cookie, alone and with the collected screen-space shadow.
    {nullptr, "DIRECTIONAL_COOKIE", {QUELT_FIXTURE_MODULE(kDeferredShadingCookie_frag), QUELT_FIXTURE_MODULE(kLegacyLightingCookie_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingCookieHDR_frag)}},
    {"SHADOWS_SCREEN", "DIRECTIONAL_COOKIE", {QUELT_FIXTURE_MODULE(kDeferredShadingCookieScreen_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingCookieScreen_frag), QUELT_FIXTURE_MODULE(kLegacyLightingCookieScreenHDR_frag)}},
    // A point light's cube cookie, alone and with its distance cube.
    {nullptr, "POINT_COOKIE", {QUELT_FIXTURE_MODULE(kDeferredShadingCubeCookie_frag), QUELT_FIXTURE_MODULE(kLegacyLightingCubeCookie_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingCubeCookieHDR_frag)}},
    {"SHADOWS_CUBE", "POINT_COOKIE", {QUELT_FIXTURE_MODULE(kDeferredShadingCubeCookieShadow_frag),
        QUELT_FIXTURE_MODULE(kLegacyLightingCubeCookieShadow_frag), QUELT_FIXTURE_MODULE(kLegacyLightingCubeCookieShadowHDR_frag)}},
};
#undef QUELT_FIXTURE_MODULE

// The keywords a variant's entries list: the spot's, then the shadow keyword.
std::vector<const char*> DeferredLightKeywords(const DeferredLightVariant& variant)
{
    // This one list supplies the GLSL defines, the keywords of the entries and the keyword bits of
    // the sub-programs, which keeps the three in step. Its users read each element as a string, so
    // none may be null.
    return FixtureLightVariantKeywords(variant.lightKeyword, variant.keyword);
}

// Turns the shared GLSL text into one variant by replacing each $FINAL marker, one per stage, with
// a block of defines. A legacy HDR light pass with SPOT and SHADOWS_DEPTH gets four lines:
// LEGACY_LIGHTING, LIGHT_BUFFER_HDR, SPOT and SHADOWS_DEPTH.
std::string DeferredShadingGLSL(bool finalPass, DeferredLightForm form, const std::vector<const char*>& keywords)
{
    std::string text = kDeferredShadingGLSL;
    const std::string marker = "$FINAL";
    std::string defines = finalPass ? "#define FINAL_PASS 1\n" : "";
    if (form != kLightFormGBuffer)
        defines += "#define LEGACY_LIGHTING 1\n";
    // Added beside LEGACY_LIGHTING, not instead of it. The GLSL tests LIGHT_BUFFER_HDR first when
    // it writes the output, so with both defined the unencoded light wins.
    if (form == kLightFormLegacyHDR)
        defines += "#define LIGHT_BUFFER_HDR 1\n";
    for (const char* keyword : keywords)
        defines += std::string("#define ") + keyword + " 1\n";
    // Each search starts again from the beginning, which ends only because the replacement text
    // does not contain the marker. With no defines the marker is simply erased.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.replace(at, marker.size(), defines);
    return text;
}

// The loose values of a GL pass, numbered in order: the matrices, then the light pass's values.
std::vector<SubProgramBlobParam> DeferredShadingGLParams(bool finalPass)
{
    // These two rows lead in both passes, so the matrices keep indices 0 and 1; the final pass
    // needs nothing more.
    std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    if (finalPass)
        return params;
    // The size is read before the row is added, so each row's index is its own position:
    // quelt_CameraToWorld gets 2, _LightPos 6 and _DstBlend 13.
    for (const char* name : kDeferredLightMatrices)
        params.push_back({name, 0, 4, 4, 1, 0, uint32_t(params.size())});
    for (const char* name : kDeferredLightVectors)
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    params.push_back({"_DstBlend", 0, 1, 1, 0, 0, uint32_t(params.size())});
    return params;
}

// Describes the Vulkan uniform blocks, vertex block first. The stencil-write shader relies on that
// order when it takes element 0 of the light pass's result.
std::vector<FixtureVulkanBlock> DeferredShadingBlocks(bool finalPass)
{
    FixtureVulkanBlock vertex;
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    if (finalPass)
    {
        // The final pass runs the blit's vertex module, so this repeats the 80-byte vertex block
        // of the combine shader. Its fragment stage reads just a texture and gets no block.
        vertex.group.name = "BlitVertex";
        vertex.group.size = 80;
        vertex.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 64}};
        return {vertex};
    }
    vertex.group.name = "DeferredShadingVertex";
    // Two matrices of 64 bytes each.
    vertex.group.size = 128;
    vertex.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    FixtureVulkanBlock fragment;
    fragment.group.name = "DeferredShadingFragment";
    // Runs through the tables to give byte offsets: four matrices end at 256, seven vectors of 16
    // bytes end at 368, and _DstBlend goes there.
    uint32_t offset = 0;
    for (const char* name : kDeferredLightMatrices)
    {
        fragment.group.params.push_back({name, 0, 4, 4, 1, 0, offset});
        offset += 64;
    }
    for (const char* name : kDeferredLightVectors)
    {
        fragment.group.params.push_back({name, 0, 1, 4, 0, 0, offset});
        offset += 16;
    }
    fragment.group.params.push_back({"_DstBlend", 0, 1, 1, 0, 0, offset});
    // The closing scalar is given a full 16-byte slot, so the block ends on a vector boundary: 368
    // + 16 = 384.
    fragment.group.size = offset + 16;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    return {vertex, fragment};
}

// Numbers a pass's textures without gaps: the form's inputs, then the shadow map, then the cookie.
// A spot light with a depth shadow uses units 0 to 2, 3 and 4 in the G-buffer form, but 0 to 1, 2
// and 3 in the legacy forms. GL and Vulkan entries share this numbering.
void AddDeferredShadingTextures(SubProgramBlobDescription& entry, bool finalPass, DeferredLightForm form,
    const DeferredLightVariant& variant, bool vulkan)
{
    if (finalPass)
    {
        // The decode samples one texture, so neither the form nor the variant matters on this
        // path.
        entry.bindings.push_back({"_LightBuffer", 0, vulkan ? MakeBindingWord(1, 0, kBindingStageFragment) : 0u, kTexture2DExtra});
        return;
    }
    const char* const* textures = form == kLightFormGBuffer ? kDeferredLightTextures : kLegacyLightTextures;
    const uint32_t textureCount = uint32_t(form == kLightFormGBuffer ? std::size(kDeferredLightTextures) : std::size(kLegacyLightTextures));
    uint32_t unit = 0;
    for (; unit < textureCount; ++unit)
        entry.bindings.push_back({textures[unit], 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit, kTexture2DExtra});
    if (variant.keyword != nullptr)
    {
        // The keyword is compared as a std::string because comparing the char pointers would
        // compare addresses, not text. Of the three shadow keywords only SHADOWS_CUBE binds a
        // cube.
        entry.bindings.push_back({"_ShadowMapTexture", 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit,
            std::string(variant.keyword) == "SHADOWS_CUBE" ? kTextureCubeExtra : kTexture2DExtra});
        // Advances only when a shadow map was bound, so an unshadowed cookie moves up into its
        // place.
        ++unit;
    }
    // A light's cookie follows the shadow map, when there is one; a point light's is a cube.
    if (variant.lightKeyword != nullptr)
        entry.bindings.push_back({"_LightTexture0", 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit,
            std::string(variant.lightKeyword) == "POINT_COOKIE" ? kTextureCubeExtra : kTexture2DExtra});
}

// Gives a state value a property name beside its number; the plain constructor used for the fixed
// states is passed the number alone.
SerializedShaderFloatValue NamedValue(const char* name, float value)
{
    SerializedShaderFloatValue named(value);
    ResolvePropertyName(named.name, name);
    return named;
}

/// The entries and sub-programs of one deferred pass: the final decode (one variant) or a light
/// pass of `form` (one variant per shadow keyword and spot cone).
bool AddDeferredPassPrograms(FixtureSlice& gl, FixtureSlice& vulkan, bool finalPass, DeferredLightForm form, SerializedPass& pass,
    std::string& error)
{
    // Passes of one shader append to the same lists, so this must be read before anything is
    // pushed. The second pass of either shader starts at 20, after the first one's ten variants of
    // two stages. Only the GL list is measured, which holds as long as both lists grow together.
    const uint32_t firstEntry = uint32_t(gl.second.size());
    // The vertex module, the channel mask and the blocks from DeferredShadingBlocks all switch on
    // finalPass and have to describe the same vertex stage.
    const std::vector<uint32_t> vertexModule = finalPass
        ? std::vector<uint32_t>(std::begin(kBlitCopy_vert), std::end(kBlitCopy_vert))
        : std::vector<uint32_t>(std::begin(kDeferredShading_vert), std::end(kDeferredShading_vert));
    const FixtureModule finalModule {kDeferredShadingFinal_frag, std::size(kDeferredShadingFinal_frag)};
    // The one module fills every form's slot, so indexing by form below works whichever form the
    // caller passes for the final pass.
    const DeferredLightVariant finalVariant {nullptr, nullptr, {finalModule, finalModule, finalModule}};
    const size_t variantCount = finalPass ? 1 : std::size(kDeferredLightVariants);
    for (size_t v = 0; v < variantCount; ++v)
    {
        const DeferredLightVariant& variant = finalPass ? finalVariant : kDeferredLightVariants[v];
        const FixtureModule& module = variant.fragmentModules[form];
        const std::vector<uint32_t> fragmentModule(module.words, module.words + module.count);
        // Vertex before fragment, so within a pass even offsets are vertex entries and odd ones
        // fragment entries.
        for (const bool vertexStage : {true, false})
        {
            // The blit vertex stage takes position and uv0, the light volume position only.
            const uint32_t channels = vertexStage ? (finalPass ? kCombineChannels : kDeferredLightChannels) : 0u;
            const std::vector<const char*> keywords = DeferredLightKeywords(variant);
            SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(DeferredShadingGLSL(finalPass, form, keywords), nullptr, channels,
                DeferredShadingGLParams(finalPass));
            glEntry.keywords.assign(keywords.begin(), keywords.end());
            AddDeferredShadingTextures(glEntry, finalPass, form, variant, false);
            gl.second.push_back(glEntry);
            SubProgramBlobDescription vulkanEntry;
            // A failure leaves the entries already pushed in both lists. Both callers then destroy
            // their shader and return, and the lists go out of scope with them.
            if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, DeferredShadingBlocks(finalPass), vulkanEntry,
                    error))
                return false;
            vulkanEntry.keywords.assign(keywords.begin(), keywords.end());
            AddDeferredShadingTextures(vulkanEntry, finalPass, form, variant, true);
            vulkan.second.push_back(vulkanEntry);
        }
    }
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    // The light pass's loose vectors follow the two object matrices and its own.
    const int32_t firstVector = int32_t(2 + std::size(kDeferredLightMatrices));
    // Goes through the variants in the same order as the encoding loop above, because the entry
    // index is recomputed from v and not remembered.
    for (size_t v = 0; v < variantCount; ++v)
    {
        const std::vector<const char*> keywords =
            finalPass ? std::vector<const char*>() : DeferredLightKeywords(kDeferredLightVariants[v]);
        // Works on its own copy of the sub-program and returns it with the variant's keyword bits
        // enabled, so the GL and the Vulkan sub-program are marked alike. The final pass has an
        // empty list and stays unmarked.
        const auto withKeywords = [&](SerializedSubProgram program) {
            for (const char* keyword : keywords)
                program.m_KeywordBits.Enable(GetShaderKeywordIndex(keyword));
            return program;
        };
        for (int stage = 1; stage <= 2; ++stage)
        {
            // For the legacy HDR pass, the SPOT with SHADOWS_DEPTH row (v = 5) and the fragment
            // stage this gives 20 + 10 + 1 = 31.
            const uint32_t entry = firstEntry + uint32_t(v * 2) + uint32_t(stage - 1);
            SerializedSubProgram glProgram = withKeywords(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr));
            if (!finalPass)
            {
                // With two object matrices and four light matrices, firstVector is 6, so these
                // indices run from 6 to 12 and _DstBlend takes 13 with one component. They must
                // equal the ones DeferredShadingGLParams assigns.
                for (size_t i = 0; i < std::size(kDeferredLightVectors); ++i)
                    glProgram.AddVectorParam(kDeferredLightVectors[i], firstVector + int32_t(i), 0, 0, 4);
                glProgram.AddVectorParam("_DstBlend", firstVector + int32_t(std::size(kDeferredLightVectors)), 0, 0, 1);
            }
            // Each stage lists its GL sub-program and then its Vulkan one, both with the same
            // entry index, each to be looked up in its own platform's list.
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            pass.m_Programs[stage].m_SubPrograms.push_back(withKeywords(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr)));
        }
    }
    return true;
}

/// A light pass's fixed states: no depth write, both faces, "Always"; the caller sets the depth,
/// cull and stencil states per light.
SerializedPass MakeDeferredLightPass()
{
    SerializedPass pass;
    // The final decode pass replaces this depth test with its own; the light passes keep it.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    return pass;
}

// Builds a light pass and a decode pass over shared entry lists. The shader object exists before
// any program is encoded, so each failure has to destroy it before returning.
bool AddDeferredShadingShader(SerializedFileFixture& fixture, std::string& error)
{
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kDeferredShadingShaderName;
    // The defaults, 1 and 0, repeat the numbers given to NamedValue for the light pass's blend. A
    // _DstBlend of 0 also makes the GLSL write exp2(-light), so this property steers the shader's
    // output as well as the blend.
    for (const char* name : {"_SrcBlend", "_DstBlend"})
    {
        SerializedProperty blend;
        blend.m_Name = name;
        blend.m_Description = name;
        blend.m_Type = kSerializedPropertyFloat;
        blend.m_DefValue[0] = std::string(name) == "_SrcBlend" ? 1.0f : 0.0f;
        shader->m_PropInfo.m_Props.push_back(blend);
    }
    SerializedSubShader subShader;
    // The order makes the light pass 0 and the decode pass 1. The decode takes -log2 of the
    // buffer, floored at 1/65536, so decoded light can reach 16 at most.
    for (const bool finalPass : {false, true})
    {
        SerializedPass pass = MakeDeferredLightPass();
        if (finalPass)
        {
            // Only where the G-buffer drew an object; the camera's clear stays elsewhere.
            pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
            SerializedStencilOp equal;
            equal.comp = SerializedShaderFloatValue(3.0f);
            // The general, front and back operations are set alike, so the test does not depend on
            // which way the drawn face points.
            pass.m_State.stencilOp = pass.m_State.stencilOpFront = pass.m_State.stencilOpBack = equal;
            // Together with the reference of 128 this tests a single bit: a stencil value of 192
            // masks to 128 and passes, while 64 masks to 0 and fails.
            pass.m_State.stencilReadMask = SerializedShaderFloatValue(128.0f);
            // A zero write mask leaves the stencil as it was, whatever the operations are.
            pass.m_State.stencilWriteMask = SerializedShaderFloatValue(0.0f);
            pass.m_State.stencilRef = NamedValue("_StencilNonBackground", 128.0f);
        }
        else
        {
            // The blend follows the camera.
            pass.m_State.rtBlend[0].srcBlend = NamedValue("_SrcBlend", 1.0f);
            pass.m_State.rtBlend[0].destBlend = NamedValue("_DstBlend", 0.0f);
            // Alpha takes the same two properties as colour, so all four channels blend alike.
            pass.m_State.rtBlend[0].srcBlendAlpha = NamedValue("_SrcBlend", 1.0f);
            pass.m_State.rtBlend[0].destBlendAlpha = NamedValue("_DstBlend", 0.0f);
        }
        if (!AddDeferredPassPrograms(gl, vulkan, finalPass, kLightFormGBuffer, pass, error))
        {
            // The fixture has not been given the shader yet, so it must be freed here.
            SerializedShader::Destroy(shader);
            return false;
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kBuiltinDeferredShadingLocalIdentifier, kDeferredShadingShaderName, shader, {gl, vulkan});
    return true;
}

// Builds two light passes that share the module table but differ in form and blend. Unlike the
// deferred shading shader it declares no blend properties, because each pass has its blend fixed.
bool AddLegacyDeferredLightingShader(SerializedFileFixture& fixture, std::string& error)
{
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kLegacyDeferredLightingShaderName;
    SerializedSubShader subShader;
    // Pass 0 multiplies an LDR camera's buffer (started at 1) by exp2(-light); pass 1 adds the
    // light into an HDR camera's (started at 0).
    for (const DeferredLightForm form : {kLightFormLegacy, kLightFormLegacyHDR})
    {
        SerializedPass pass = MakeDeferredLightPass();
        const bool hdr = form == kLightFormLegacyHDR;
        // The encoding turns addition into multiplication: two lights of 1 and 2 take the LDR
        // buffer from 1 to 0.5 and then to 0.125, whose -log2 is 3, their sum. The HDR pass adds
        // the values directly and needs no decoding.
        pass.m_State.rtBlend[0].srcBlend = pass.m_State.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(hdr ? 1.0f : 2.0f);
        pass.m_State.rtBlend[0].destBlend = pass.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(hdr ? 1.0f : 0.0f);
        if (!AddDeferredPassPrograms(gl, vulkan, false, form, pass, error))
        {
            SerializedShader::Destroy(shader);
            return false;
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kBuiltinLegacyDeferredLightingLocalIdentifier, kLegacyDeferredLightingShaderName, shader, {gl, vulkan});
    return true;
}

// The stencil-write shader's GL stages: the volume's position through the world and
// view-projection matrices, no colour of its own.
constexpr const char* kStencilWriteGLSL = R"(#ifdef VERTEX
#version 450
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
void main()
{
    mat4 objectToWorld = mat4(hlslcc_mtx4x4quelt_ObjectToWorld[0], hlslcc_mtx4x4quelt_ObjectToWorld[1],
        hlslcc_mtx4x4quelt_ObjectToWorld[2], hlslcc_mtx4x4quelt_ObjectToWorld[3]);
    mat4 viewProjection = mat4(hlslcc_mtx4x4quelt_MatrixVP[0], hlslcc_mtx4x4quelt_MatrixVP[1], hlslcc_mtx4x4quelt_MatrixVP[2],
        hlslcc_mtx4x4quelt_MatrixVP[3]);
    gl_Position = viewProjection * (objectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
#version 450
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)";

// Reuses the light pass's vertex module, channel mask and vertex block, and its GLSL computes the
// position by the same expression, so a volume drawn for stencil covers what the light pass
// covers. As in the combine shader, encoding comes before the shader object.
bool AddStencilWriteShader(SerializedFileFixture& fixture, std::string& error)
{
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    const std::vector<uint32_t> vertexModule(std::begin(kDeferredShading_vert), std::end(kDeferredShading_vert));
    const std::vector<uint32_t> fragmentModule(std::begin(kStencilWrite_frag), std::end(kStencilWrite_frag));
    // The same two rows, with the same indices, that begin DeferredShadingGLParams.
    const std::vector<SubProgramBlobParam> glParams = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    for (const bool vertexStage : {true, false})
    {
        const uint32_t channels = vertexStage ? kDeferredLightChannels : 0u;
        gl.second.push_back(MakeFixtureGLSLEntry(kStencilWriteGLSL, nullptr, channels, glParams));
        SubProgramBlobDescription vulkanEntry;
        // Passes just the vertex block of the light pass, since the fragment stage writes a
        // constant and reads no uniforms.
        if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, {DeferredShadingBlocks(false)[0]}, vulkanEntry,
                error))
            return false;
        vulkan.second.push_back(vulkanEntry);
    }
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kStencilWriteShaderName;
    SerializedSubShader subShader;
    // The volume pass sets its own blend, depth, cull and stencil states.
    SerializedPass pass;
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    // Masks out every colour channel, so the zero the fragment stage writes does not reach the
    // target and the draw affects stencil alone.
    pass.m_State.rtBlend[0].colMask = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Vertex is entry 0 and fragment entry 1, in the order they were pushed above.
        const uint32_t entry = uint32_t(stage - 1);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr));
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kBuiltinStencilWriteLocalIdentifier, kStencilWriteShaderName, shader, {gl, vulkan});
    return true;
}
} // namespace

// The && chain runs the builders in this order and skips the rest after a failure. Nothing is
// rolled back here: shaders added before the failing one stay in the fixture, so a caller that
// gets false should not use it as a complete set.
bool AddBuiltinDeferredShaders(SerializedFileFixture& fixture, std::string& error)
{
    return AddCombineDepthNormalsShader(fixture, error) && AddDeferredShadingShader(fixture, error)
        && AddStencilWriteShader(fixture, error) && AddLegacyDeferredLightingShader(fixture, error);
}
