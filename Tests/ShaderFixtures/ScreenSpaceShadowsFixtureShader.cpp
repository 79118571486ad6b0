/*
 * Writes the built-in screen-space shadow collector as a serialized shader with one sub-shader of
 * four passes. Each pass contributes four program entries to both the GL and the Vulkan slice, and
 * its sub-programs refer to them by index, so the two slices must grow in step. The GL side is one
 * GLSL text specialised through defines; the Vulkan side takes ready SPIR-V words. The tables of
 * value names further down set both the GL parameter indices and the Vulkan block offsets, so
 * their order is part of the data layout. Encoding can fail partway, and the fixture is touched
 * after all passes have succeeded.
 */
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadows.vert.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsInverse.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsInverseSpheres.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsRay.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsRaySpheres.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsSoftInverse.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsSoftInverseSpheres.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsSoftRay.frag.h"
#include "Tests/ShaderFixtures/Shaders/ScreenSpaceShadowsSoftRaySpheres.frag.h"

namespace
{
// Both stages; $DEFINES becomes the pass's own defines. The GL depth texture holds window depth
// 0..1 of clip depth -1..1.
constexpr const char* kScreenSpaceShadowsGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
in vec3 in_TEXCOORD0;
in vec3 in_TEXCOORD1;
out vec2 vs_TEXCOORD0;
out vec3 vs_TEXCOORD1;
void main()
{
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * in_POSITION0.wwww;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_TEXCOORD1;
}
#endif
#ifdef FRAGMENT
#version 330
$DEFINES
uniform sampler2D _CameraDepthTexture;
uniform sampler2DShadow _ShadowMapTexture;
uniform vec4 hlslcc_mtx4x4quelt_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow0[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow1[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow2[4];
uniform vec4 hlslcc_mtx4x4quelt_WorldToShadow3[4];
uniform vec4 _ZBufferParams;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
uniform vec4 quelt_ShadowSplitSpheres0;
uniform vec4 quelt_ShadowSplitSpheres1;
uniform vec4 quelt_ShadowSplitSpheres2;
uniform vec4 quelt_ShadowSplitSpheres3;
uniform vec4 quelt_ShadowSplitSqRadii;
in vec2 vs_TEXCOORD0;
in vec3 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
mat4 Matrix(vec4 columns[4])
{
    return mat4(columns[0], columns[1], columns[2], columns[3]);
}
void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
#ifdef INV_PROJECTION
    vec4 clip = vec4(vs_TEXCOORD0 * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec4 view = Matrix(hlslcc_mtx4x4quelt_CameraInvProjection) * clip;
    vec3 cameraPoint = vec3(view.xy, -view.z) / view.w;
#else
    vec3 cameraPoint = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));
#endif
    vec4 world = Matrix(hlslcc_mtx4x4quelt_CameraToWorld) * vec4(cameraPoint, 1.0);
#ifdef SPLIT_SPHERES
    vec3 fromCenters[4] = vec3[4](world.xyz - quelt_ShadowSplitSpheres0.xyz, world.xyz - quelt_ShadowSplitSpheres1.xyz,
        world.xyz - quelt_ShadowSplitSpheres2.xyz, world.xyz - quelt_ShadowSplitSpheres3.xyz);
    vec4 weights = vec4(0.0);
    for (int cascade = 3; cascade >= 0; --cascade)
        if (dot(fromCenters[cascade], fromCenters[cascade]) < quelt_ShadowSplitSqRadii[cascade])
            weights = vec4(equal(ivec4(0, 1, 2, 3), ivec4(cascade)));
#else
    vec4 weights = vec4(greaterThanEqual(vec4(cameraPoint.z), _LightSplitsNear)) * vec4(lessThan(vec4(cameraPoint.z), _LightSplitsFar));
#endif
    float shadow = 1.0;
    if (dot(weights, vec4(1.0)) > 0.0)
    {
        vec3 coord = (Matrix(hlslcc_mtx4x4quelt_WorldToShadow0) * world).xyz * weights.x
            + (Matrix(hlslcc_mtx4x4quelt_WorldToShadow1) * world).xyz * weights.y
            + (Matrix(hlslcc_mtx4x4quelt_WorldToShadow2) * world).xyz * weights.z
            + (Matrix(hlslcc_mtx4x4quelt_WorldToShadow3) * world).xyz * weights.w;
#ifdef SOFT
        vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
        shadow = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                shadow += texture(_ShadowMapTexture, vec3(coord.xy + vec2(x, y) * texel, coord.z));
        shadow /= 9.0;
#else
        shadow = texture(_ShadowMapTexture, coord);
#endif
    }
    SV_Target0 = vec4(mix(_LightShadowData.x, 1.0, shadow));
}
#endif
)";

// Position (0), uv0 (3) and uv1 (4).
constexpr uint32_t kScreenSpaceShadowsChannels = (1u << 0) | (1u << 3) | (1u << 4);
// Goes into the last field of both texture bindings, the same on GL and Vulkan.
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;

// A pass's stages, the second fragment module choosing its cascade by split sphere.
struct CollectorPass
{
    // Value of the pass's "ShadowmapFilter" tag, the one tag by which the four passes differ.
    const char* filterTag;
    // Whole preprocessor lines for PassGLSL, parted by a line break but without one at the end,
    // because the template's own break follows the marker. Empty for the plain ray pass.
    const char* glDefines;
    std::vector<uint32_t> fragmentModule;
    std::vector<uint32_t> sphereFragmentModule;
};

// Takes the array by reference so that N comes from the generated header's array; a pointer
// parameter would lose the length that std::end needs.
template <size_t N>
std::vector<uint32_t> CollectorWords(const uint32_t (&words)[N])
{
    return std::vector<uint32_t>(std::begin(words), std::end(words));
}

// The order here is the pass index in the shader, and also sets the entry numbers: pass 0 owns
// entries 0 to 3, pass 3 owns 12 to 15. The soft inverse pass comes before the hard one, so the
// list does not run hard, soft, hard, soft. The defines and the two modules of a row must describe
// the same algorithm, or GL and Vulkan would draw different shadows.
std::vector<CollectorPass> CollectorPasses()
{
    return {
        {"HardShadow", "", CollectorWords(kScreenSpaceShadowsRay_frag), CollectorWords(kScreenSpaceShadowsRaySpheres_frag)},
        {"PCF_SOFT", "#define SOFT", CollectorWords(kScreenSpaceShadowsSoftRay_frag),
            CollectorWords(kScreenSpaceShadowsSoftRaySpheres_frag)},
        {"PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "#define SOFT\n#define INV_PROJECTION", CollectorWords(kScreenSpaceShadowsSoftInverse_frag),
            CollectorWords(kScreenSpaceShadowsSoftInverseSpheres_frag)},
        {"HardShadow_FORCE_INV_PROJECTION_IN_PS", "#define INV_PROJECTION", CollectorWords(kScreenSpaceShadowsInverse_frag),
            CollectorWords(kScreenSpaceShadowsInverseSpheres_frag)},
    };
}

// The values of the fragment stage in their order, the matrices first.
const char* const kFragmentMatrices[] = {"quelt_CameraToWorld", "quelt_CameraInvProjection", "quelt_WorldToShadow0",
    "quelt_WorldToShadow1", "quelt_WorldToShadow2", "quelt_WorldToShadow3"};
// Follows the six matrices in both layouts. "_ZBufferParams" is therefore GL index 7 and Vulkan
// offset 384, and "quelt_ShadowSplitSqRadii" is index 15 and offset 512. Inserting or moving a
// name shifts all later values on both platforms, and the fragment modules' block has to follow.
const char* const kFragmentVectors[] = {"_ZBufferParams", "_LightSplitsNear", "_LightSplitsFar", "_LightShadowData",
    "quelt_ShadowSplitSpheres0", "quelt_ShadowSplitSpheres1", "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3",
    "quelt_ShadowSplitSqRadii"};
// The keyword of the variants that choose their cascade by split sphere.
constexpr const char* kSplitSpheresKeyword = "SHADOWS_SPLIT_SPHERES";

// Lists the values of both stages together, since a GL entry carries the vertex and the fragment
// text in one. The last field is a running index: 0 for the view-projection matrix, 1 to 6 for the
// fragment matrices, 7 to 15 for the vectors.
std::vector<SubProgramBlobParam> GLParams()
{
    std::vector<SubProgramBlobParam> params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}};
    // The index is the list's size before the push, so it equals the position the parameter ends
    // up at.
    for (const char* name : kFragmentMatrices)
        params.push_back({name, 0, 4, 4, 1, 0, uint32_t(params.size())});
    for (const char* name : kFragmentVectors)
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    return params;
}

// Describes one uniform block per stage, with byte offsets in place of the GL indices. The offsets
// have to agree with the blocks the SPIR-V modules declare, as nothing here compares them.
std::vector<FixtureVulkanBlock> VulkanBlocks()
{
    FixtureVulkanBlock vertex;
    vertex.group.name = "ScreenSpaceShadowsVertex";
    // One 4 x 4 matrix of floats: 16 values of 4 bytes.
    vertex.group.size = 64;
    vertex.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}};
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "ScreenSpaceShadowsFragment";
    // Advances by 64 bytes per matrix and 16 per vector, without padding. Six matrices end at 384
    // and nine vectors add 144, which makes the block 528 bytes.
    uint32_t offset = 0;
    for (const char* name : kFragmentMatrices)
    {
        fragment.group.params.push_back({name, 0, 4, 4, 1, 0, offset});
        offset += 64;
    }
    for (const char* name : kFragmentVectors)
    {
        fragment.group.params.push_back({name, 0, 1, 4, 0, 0, offset});
        offset += 16;
    }
    // Taken after both loops, so the size grows along with the name tables.
    fragment.group.size = offset;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    return {vertex, fragment};
}

// Adds the depth texture as unit 0 and the shadow map as unit 1. GL stores the bare unit, while
// Vulkan packs it into a binding word together with the fragment stage, the only stage that
// samples. Vertex entries get the bindings too, because they hold both stages.
void AddTextureBindings(SubProgramBlobDescription& entry, bool vulkan)
{
    const char* const textures[] = {"_CameraDepthTexture", "_ShadowMapTexture"};
    for (uint32_t unit = 0; unit < 2; ++unit)
        entry.bindings.push_back(
            {textures[unit], 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit, kTexture2DExtra});
}

// Builds the text for one pass and cascade choice. For "PCF_SOFT" with split spheres the marker
// becomes "#define SOFT" and "#define SPLIT_SPHERES" on two lines; for "HardShadow" without them
// it becomes an empty line.
std::string PassGLSL(const CollectorPass& pass, bool splitSpheres)
{
    std::string text = kScreenSpaceShadowsGLSL;
    const std::string marker = "$DEFINES";
    // Replaces the first marker found, which has to exist: without it find gives npos and replace
    // throws. The marker stands below the fragment stage's #version line because GLSL wants that
    // directive ahead of any define.
    text.replace(text.find(marker), marker.size(), std::string(pass.glDefines) + (splitSpheres ? "\n#define SPLIT_SPHERES" : ""));
    return text;
}
} // namespace

bool AddBuiltinScreenSpaceShadowsShader(SerializedFileFixture& fixture, std::string& error)
{
    // Owned by this function until it is handed to AddFixtureShader at the end, so an early return
    // has to destroy it.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kScreenSpaceShadowsShaderName;
    // Global textures only: a material property would hide the camera's depth texture.
    SerializedSubShader subShader;
    // Pairs of a platform and its entries. Index n must mean the same stage and variant in both,
    // because the sub-programs below use one number for the two platforms.
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    const std::vector<SubProgramBlobParam> glParams = GLParams();
    const std::vector<FixtureVulkanBlock> blocks = VulkanBlocks();
    // Shared by all passes and variants, as the vertex stage does not depend on the filter or the
    // cascade choice.
    const std::vector<uint32_t> vertexModule(std::begin(kScreenSpaceShadows_vert), std::end(kScreenSpaceShadows_vert));
    const std::vector<CollectorPass> passes = CollectorPasses();
    for (const CollectorPass& collector : passes)
    {
        // Entries vertex {}, vertex {split spheres}, fragment {}, fragment {split spheres}.
        const uint32_t firstEntry = uint32_t(gl.second.size());
        // Stage outside, variant inside: this nesting yields the entry order that the index loop
        // further down decodes again. Swapping the loops here alone would attach fragment entries
        // to the vertex stage.
        for (const bool vertexStage : {true, false})
            for (const bool splitSpheres : {false, true})
            {
                const char* keyword = splitSpheres ? kSplitSpheresKeyword : nullptr;
                // The vertex entries alone declare inputs; fragment entries pass 0.
                const uint32_t channels = vertexStage ? kScreenSpaceShadowsChannels : 0u;
                SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(PassGLSL(collector, splitSpheres), keyword, channels, glParams);
                AddTextureBindings(glEntry, false);
                gl.second.push_back(glEntry);
                SubProgramBlobDescription vulkanEntry;
                // The split sphere variant differs on Vulkan by its fragment module, where GL
                // differs by a define.
                if (!MakeFixtureVulkanEntry(vertexModule, splitSpheres ? collector.sphereFragmentModule : collector.fragmentModule,
                        keyword, channels, blocks, vulkanEntry, error))
                {
                    // Entries gathered so far are locals and go away by themselves; the shader
                    // needs the explicit call.
                    SerializedShader::Destroy(shader);
                    return false;
                }
                AddTextureBindings(vulkanEntry, true);
                vulkan.second.push_back(vulkanEntry);
            }
        SerializedPass pass;
        pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
        pass.m_State.m_Tags.tags[GetShaderTagID("ShadowmapFilter")] = GetShaderTagID(collector.filterTag);
        // Bits 1 and 2 stand for the program slots 1 (vertex) and 2 (fragment) that the loop below
        // fills.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        for (uint32_t index = 0; index < 4; ++index)
        {
            // Undoes the entry order: indices 0 and 1 are vertex, 2 and 3 fragment, and the odd
            // ones carry the keyword. Index 3 of the second pass is thus entry 4 + 3 = 7, its
            // fragment program with split spheres.
            const int stage = index < 2 ? 1 : 2;
            const char* keyword = index % 2 == 1 ? kSplitSpheresKeyword : nullptr;
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, firstEntry + index, keyword);
            // Repeats the vectors' indices from GLParams, where 1 skips the view-projection matrix
            // and 6 the fragment matrices. The two places must stay equal. The Vulkan sub-program
            // gets no such list.
            for (size_t i = 0; i < std::size(kFragmentVectors); ++i)
                glProgram.AddVectorParam(kFragmentVectors[i], int32_t(1 + std::size(kFragmentMatrices) + i), 0, 0, 4);
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, firstEntry + index, keyword));
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    // Reached when all 16 entries per platform are encoded, so a failed call leaves the fixture
    // without a partial collector.
    AddFixtureShader(fixture, kBuiltinScreenSpaceShadowsLocalIdentifier, kScreenSpaceShadowsShaderName, shader, {gl, vulkan});
    return true;
}
