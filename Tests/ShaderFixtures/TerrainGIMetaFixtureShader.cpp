/*
 * Builds one shader in memory, program by program, and adds it to a shader fixture file for two
 * platforms. AddTerrainGIMetaFixtureShader goes through the vertex and then the fragment stage,
 * and each turn appends one GLSL entry and one Vulkan entry to that platform's slice and two
 * subprograms to the pass that point at them by index. The GLSL text and its parameter list are
 * shared by both stages, while the Vulkan entries come from compiled SPIR-V arrays with their
 * uniform blocks described by hand. These descriptions have to agree with the shader sources,
 * since names, indices and byte offsets are written out here.
 */
#include "Tests/ShaderFixtures/TerrainGIMetaFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/TerrainGIMeta.frag.h"
#include "Tests/ShaderFixtures/Shaders/TerrainGIMeta.vert.h"

namespace
{
// The cross-compiler form of Shaders/TerrainGIMeta.vert and .frag.
constexpr const char* kTerrainGIMetaGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform vec4 quelt_MetaVertexControl;
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    vec4 st = quelt_MetaVertexControl.x != 0.0 ? quelt_LightmapST : quelt_DynamicLightmapST;
    vec2 lightmap = in_TEXCOORD0 * st.xy + st.zw;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * lightmap.x + hlslcc_mtx4x4quelt_MatrixVP[1] * lightmap.y
        + hlslcc_mtx4x4quelt_MatrixVP[3] + 0.0 * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 quelt_MetaFragmentControl;
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = quelt_MetaFragmentControl.x != 0.0 ? vec4(texture(_MainTex, vs_TEXCOORD0).rgb, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
)";

// Vertex channels: the position (0) and uv0 (3), all the terrain's GI quad has.
constexpr uint32_t kTerrainGIMetaChannels = (1u << 0) | (1u << 3);
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kTerrainGIMetaTextureExtra = 0xFFFFFF02u;
// The order matters twice: it gives the GLSL parameter indices 2 to 5 and the byte offsets 128,
// 144, 160 and 176 in the Vulkan vertex block. Reordering the names moves the offsets away from
// those the compiled vertex module uses.
constexpr const char* kTerrainGIMetaVertexVectors[] = {
    "quelt_LightmapST", "quelt_DynamicLightmapST", "quelt_MetaVertexControl", "_MainTex_ST"};

// The last field of each row is the row's own position in the list, which the caller relies on
// when it uses a loop counter as the parameter index.
std::vector<SubProgramBlobParam> TerrainGIMetaGLSLParams()
{
    std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    // The size is read before the row is appended, so the first vector gets 2, after the two
    // matrices, and "quelt_MetaFragmentControl" ends up with 6.
    for (const char* name : kTerrainGIMetaVertexVectors)
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    params.push_back({"quelt_MetaFragmentControl", 0, 1, 4, 0, 0, uint32_t(params.size())});
    return params;
}

// Fills `entry` for one stage. False with `error` set when the entry could not be made; the
// texture binding is then not added.
bool TerrainGIMetaVulkanEntry(bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    FixtureVulkanBlock vertex;
    vertex.group.name = "TerrainGIMetaVertex";
    vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    // Two 4x4 float matrices of 64 bytes each come first, so the vectors start at 128.
    vertex.group.size = 128;
    for (const char* name : kTerrainGIMetaVertexVectors)
    {
        // The running size serves as the next offset; after four vectors of 16 bytes the block is
        // 128 + 64 = 192 bytes long.
        vertex.group.params.push_back({name, 0, 1, 4, 0, 0, vertex.group.size});
        vertex.group.size += 16;
    }
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "TerrainGIMetaFragment";
    fragment.group.params.push_back({"quelt_MetaFragmentControl", 0, 1, 4, 0, 0, 0});
    fragment.group.size = 16;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    // Both modules and both blocks go into the entry whichever stage is asked for; only the
    // channel mask differs, and it is 0 for the fragment stage.
    if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kTerrainGIMeta_vert), std::end(kTerrainGIMeta_vert)),
            std::vector<uint32_t>(std::begin(kTerrainGIMeta_frag), std::end(kTerrainGIMeta_frag)), nullptr,
            vertexStage ? kTerrainGIMetaChannels : 0u, {vertex, fragment}, entry, error))
        return false;
    entry.bindings.push_back({"_MainTex", 0, MakeBindingWord(1, 0, kBindingStageFragment), kTerrainGIMetaTextureExtra});
    return true;
}
} // namespace

bool AddTerrainGIMetaFixtureShader(SerializedFileFixture& fixture, std::string& error)
{
    SerializedPass pass;
    pass.m_Name = "META";
    pass.m_State.m_Name = "META";
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Meta");
    // Bits 1 and 2 match the two slots of m_Programs filled below, 1 for vertex and 2 for
    // fragment.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);

    const std::vector<SubProgramBlobParam> params = TerrainGIMetaGLSLParams();
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        // Taken before either slice grows. Both slices gain one entry a turn, so the same index
        // fits both platforms: 0 for the vertex stage, 1 for the fragment stage.
        const uint32_t entryIndex = uint32_t(gl.second.size());
        SubProgramBlobDescription glEntry =
            MakeFixtureGLSLEntry(kTerrainGIMetaGLSL, nullptr, vertexStage ? kTerrainGIMetaChannels : 0u, params);
        glEntry.bindings.push_back({"_MainTex", 0, 0, kTerrainGIMetaTextureExtra});
        gl.second.push_back(glEntry);
        SubProgramBlobDescription vulkanEntry;
        // Leaving here has not touched the fixture, and the shader object is not created until
        // both stages have succeeded.
        if (!TerrainGIMetaVulkanEntry(vertexStage, vulkanEntry, error))
            return false;
        vulkan.second.push_back(vulkanEntry);
        // The GL device reads material values through the record's parameters.
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entryIndex, nullptr);
        // Of the seven parameters only "_MainTex_ST" begins with an underscore, so one vector is
        // added, with index 5.
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].name[0] == '_')
                glProgram.AddVectorParam(params[i].name.c_str(), int32_t(i), 0, 0, 4);
        const int stage = vertexStage ? 1 : 2;
        pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entryIndex, nullptr));
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/TerrainGIMeta";
    AddFixtureColorAndTextureProperties(*shader);
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kShaderFixtureTerrainGIMeta, "Test/TerrainGIMeta", shader, {gl, vulkan});
    return true;
}
