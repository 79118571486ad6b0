/*
 * Adds a test shader that colours a terrain by world height, so that a height can be read from a
 * pixel. The GLSL and SPIR-V slices are built first, each with a vertex and then a fragment entry,
 * and the serialized form with its depth-tested pass follows. The two platforms describe the same
 * three parameters, by index in GLSL and by byte offset in SPIR-V, and must be changed together.
 */
#include "Tests/ShaderFixtures/TerrainFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/TerrainHeightRamp.frag.h"
#include "Tests/ShaderFixtures/Shaders/TerrainHeightRamp.vert.h"

namespace
{
// `world` is declared by the position macro, which therefore has to come before the ramp. With
// "_HeightRamp" x = 0.01 and y = 0.5, height -50 gives t = 0, height 0 gives 0.5 and height 50
// gives 1. The shader does not clamp t, so the scale and offset must keep it within 0 to 1 for red
// and green to stay in range.
constexpr const char* kTerrainHeightRampGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 _HeightRamp;
in vec4 in_POSITION0;
out vec3 vs_COLOR0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    float t = world.y * _HeightRamp.x + _HeightRamp.y;
    vs_COLOR0 = vec3(t, 1.0 - t, 0.25);
}
#endif
#ifdef FRAGMENT
#version 330
in vec3 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0, 1.0);
}
#endif
)";

// The position (0) alone.
constexpr uint32_t kTerrainHeightRampChannels = 1u << 0;
} // namespace

bool AddTerrainFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    const std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0},
        {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_HeightRamp", 0, 1, 4, 0, 0, 2}};
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    for (const bool vertexStage : {true, false})
        gl.second.push_back(
            MakeFixtureGLSLEntry(kTerrainHeightRampGLSL, nullptr, vertexStage ? kTerrainHeightRampChannels : 0u, params));

    FixtureVulkanBlock block;
    block.group.name = "TerrainHeightRampVertex";
    // Two matrices of 64 bytes and one vector of 16 make 144; the ramp starts at byte 128.
    block.group.size = 144;
    block.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64},
        {"_HeightRamp", 0, 1, 4, 0, 0, 128}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kTerrainHeightRamp_vert), std::end(kTerrainHeightRamp_vert)),
                std::vector<uint32_t>(std::begin(kTerrainHeightRamp_frag), std::end(kTerrainHeightRamp_frag)), nullptr,
                vertexStage ? kTerrainHeightRampChannels : 0u, {block}, entry, error))
            return false;
        vulkan.second.push_back(entry);
    }

    // Created only after every entry is encoded, so the early return above has no form to release.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/TerrainHeightRamp";
    SerializedSubShader subShader;
    // A terrain hides itself behind its ridges: the nearest surface must win, not the patch
    // drawn last, so the pass tests and writes depth.
    SerializedPass pass = MakeFixtureAlwaysPass();
    // These settings replace the helper's depth state, and both are needed: the test compares
    // against depths that earlier patches have written.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kShaderFixtureTerrainHeightRamp, "Test/TerrainHeightRamp", shader, {gl, vulkan});
    return true;
}
