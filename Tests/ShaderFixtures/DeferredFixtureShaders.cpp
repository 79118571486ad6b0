#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/BlitCopy.vert.h"
#include "Tests/ShaderFixtures/Shaders/CombineDepthNormals.frag.h"

namespace
{
// Both stages of the combine blit; the GL depth texture holds window depth 0..1 of clip depth
// -1..1, which _ZBufferParams linearises as it does on every device.
constexpr const char* kCombineDepthNormalsGLSL = R"(#ifdef VERTEX
#version 450
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * in_POSITION0.wwww;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 450
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform vec4 hlslcc_mtx4x4quelt_WorldToCamera[4];
uniform vec4 _ZBufferParams;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float rawDepth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    float depth = 1.0 / (_ZBufferParams.x * rawDepth + _ZBufferParams.y);
    if (depth >= 1.0)
        discard;
    mat3 worldToCamera = mat3(hlslcc_mtx4x4quelt_WorldToCamera[0].xyz, hlslcc_mtx4x4quelt_WorldToCamera[1].xyz,
        hlslcc_mtx4x4quelt_WorldToCamera[2].xyz);
    vec3 world = texture(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0;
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
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;
const char* const kCombineTextures[] = {"_CameraDepthTexture", "_CameraNormalsTexture"};

void AddCombineTextureBindings(SubProgramBlobDescription& entry, bool vulkan)
{
    for (uint32_t unit = 0; unit < std::size(kCombineTextures); ++unit)
        entry.bindings.push_back(
            {kCombineTextures[unit], 0, vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit, kTexture2DExtra});
}

bool AddCombineDepthNormalsShader(SerializedFileFixture& fixture, std::string& error)
{
    const std::vector<SubProgramBlobParam> glParams = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 1},
        {"quelt_WorldToCamera", 0, 4, 4, 1, 0, 2}, {"_ZBufferParams", 0, 1, 4, 0, 0, 3}};
    FixtureVulkanBlock vertex;
    vertex.group.name = "BlitVertex";
    vertex.group.size = 80;
    vertex.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_MainTex_ST", 0, 1, 4, 0, 0, 64}};
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "CombineDepthNormalsFragment";
    fragment.group.size = 80;
    fragment.group.params = {{"quelt_WorldToCamera", 0, 4, 4, 1, 0, 0}, {"_ZBufferParams", 0, 1, 4, 0, 0, 64}};
    fragment.bindWord = FixtureVulkanBlockWord(2, false);

    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    const std::vector<uint32_t> vertexModule(std::begin(kBlitCopy_vert), std::end(kBlitCopy_vert));
    const std::vector<uint32_t> fragmentModule(std::begin(kCombineDepthNormals_frag), std::end(kCombineDepthNormals_frag));
    for (const bool vertexStage : {true, false})
    {
        const uint32_t channels = vertexStage ? kCombineChannels : 0u;
        SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(kCombineDepthNormalsGLSL, nullptr, channels, glParams);
        AddCombineTextureBindings(glEntry, false);
        gl.second.push_back(glEntry);
        SubProgramBlobDescription vulkanEntry;
        if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, {vertex, fragment}, vulkanEntry, error))
            return false;
        AddCombineTextureBindings(vulkanEntry, true);
        vulkan.second.push_back(vulkanEntry);
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kCombineDepthNormalsShaderName;
    // Global textures only: a material property would hide the published ones.
    SerializedSubShader subShader;
    SerializedPass pass;
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        const uint32_t entry = uint32_t(stage - 1);
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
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
} // namespace

bool AddBuiltinDeferredShaders(SerializedFileFixture& fixture, std::string& error)
{
    return AddCombineDepthNormalsShader(fixture, error);
}
