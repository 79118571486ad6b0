/*
 * Builds one test shader in two encodings, GLSL text and SPIR-V modules, and puts it into the
 * caller's fixture. The parameter lists have to agree with what the programs read: the GLSL side
 * lists single uniforms, the Vulkan side one block with byte offsets. The fixture is touched only
 * once both slices are complete.
 */
#include "Tests/ShaderFixtures/BillboardFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/Billboard.frag.h"
#include "Tests/ShaderFixtures/Shaders/Billboard.vert.h"

namespace
{
// A corner with uv0 (0.5, 1), a size of (2, 3, -0.5) and a scale of (1, 1) moves 0.5 * 2 = 1 along
// the tangent and 1 * 3 - 0.5 = 2.5 up, and is coloured (1, 1, 0.25).
constexpr const char* kBillboardGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 quelt_BillboardTangent;
uniform vec4 quelt_BillboardSize;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
out vec2 vs_TEXCOORD0;
void main()
{
    vec3 world = in_POSITION0.xyz
        + quelt_BillboardTangent.xyz * (in_TEXCOORD0.x * quelt_BillboardSize.x * in_TEXCOORD1.x)
        + vec3(0.0, 1.0, 0.0) * ((in_TEXCOORD0.y * quelt_BillboardSize.y + quelt_BillboardSize.z) * in_TEXCOORD1.y);
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3];
    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x + 0.5, in_TEXCOORD0.y);
}
#endif
#ifdef FRAGMENT
#version 330
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_TEXCOORD0, 0.25, 1.0);
}
#endif
)";

// Position (0), uv0 (3) and uv1 (4): the billboard vertex.
constexpr uint32_t kBillboardChannels = (1u << 0) | (1u << 3) | (1u << 4);
} // namespace

bool AddBillboardFixtureShader(SerializedFileFixture& fixture, std::string& error)
{
    const std::vector<SubProgramBlobParam> params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0},
        {"quelt_BillboardTangent", 0, 1, 4, 0, 0, 1}, {"quelt_BillboardSize", 0, 1, 4, 0, 0, 2}};
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    // The vertex entry goes in first, then the fragment entry. Both carry the whole text, and only
    // the vertex entry names vertex channels.
    for (const bool vertexStage : {true, false})
        gl.second.push_back(MakeFixtureGLSLEntry(kBillboardGLSL, nullptr, vertexStage ? kBillboardChannels : 0u, params));

    FixtureVulkanBlock block;
    block.group.name = "BillboardVertex";
    // One 64-byte matrix and two 16-byte vectors: 64 + 16 + 16 = 96, which gives the offsets 0, 64
    // and 80 below.
    block.group.size = 96;
    block.group.params = {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"quelt_BillboardTangent", 0, 1, 4, 0, 0, 64},
        {"quelt_BillboardSize", 0, 1, 4, 0, 0, 80}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kBillboard_vert), std::end(kBillboard_vert)),
                std::vector<uint32_t>(std::begin(kBillboard_frag), std::end(kBillboard_frag)), nullptr,
                vertexStage ? kBillboardChannels : 0u, {block}, entry, error))
            return false;
        vulkan.second.push_back(entry);
    }

    // Created after the last early return, so a failed encoding leaves no shader object behind.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/Billboard";
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeFixtureAlwaysPass());
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kShaderFixtureBillboard, "Test/Billboard", shader, {gl, vulkan});
    return true;
}
