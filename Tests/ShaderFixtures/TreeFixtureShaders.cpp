/*
 * Builds three small tree shaders and adds them to a serialized file that tests can load. Each is
 * described by one TreeFixtureProgram, which pairs GLSL text with a SPIR-V vertex module and lists
 * the same uniforms twice, once for each platform's layout. AddTreeFixtureShader turns such a
 * description into a GL slice, a Vulkan slice and a one-pass shader; the fragment stage, which
 * writes the interpolated colour, is common to all three. The GLSL, the module and both parameter
 * tables have to change together, since the tables are written by hand.
 */
#include "Tests/ShaderFixtures/TreeFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/TreeBillboard.vert.h"
#include "Tests/ShaderFixtures/Shaders/TreeColor.frag.h"
#include "Tests/ShaderFixtures/Shaders/TreeMesh.vert.h"
#include "Tests/ShaderFixtures/Shaders/TreeMeshImposter.vert.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
// A macro rather than a constant, because only adjacent literals can be joined into the constexpr
// strings below.
#define QUELT_TREE_COLOR_FRAGMENT \
    "#ifdef FRAGMENT\n" \
    "#version 330\n" \
    "in vec3 vs_COLOR0;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = vec4(vs_COLOR0, 1.0);\n" \
    "}\n" \
    "#endif\n"

// The bend is applied in the tree's own space, before the world matrix. The bend matrix's fourth
// column is never read, so a translation in it has no effect and a vertex at the origin, (0, 0, 0,
// 1), stays where it is: the tree turns about its base.
constexpr const char* kTreeMeshGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 _Color;
uniform vec4 _TreeInstanceColor;
uniform vec4 hlslcc_mtx4x4_TerrainEngineBendTree[4];
in vec4 in_POSITION0;
out vec3 vs_COLOR0;
void main()
{
    vec4 bent = hlslcc_mtx4x4_TerrainEngineBendTree[0] * in_POSITION0.xxxx + hlslcc_mtx4x4_TerrainEngineBendTree[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4_TerrainEngineBendTree[2] * in_POSITION0.zzzz + vec4(0.0, 0.0, 0.0, in_POSITION0.w);
    vec4 world = hlslcc_mtx4x4quelt_ObjectToWorld[0] * bent.xxxx + hlslcc_mtx4x4quelt_ObjectToWorld[1] * bent.yyyy
        + hlslcc_mtx4x4quelt_ObjectToWorld[2] * bent.zzzz + hlslcc_mtx4x4quelt_ObjectToWorld[3] * bent.wwww;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * world.wwww;
    vs_COLOR0 = _Color.rgb * _TreeInstanceColor.rgb;
}
#endif
)" QUELT_TREE_COLOR_FRAGMENT;

// Without the bend and the instance colour, the parameter tables need only the two matrices and
// "_Color".
constexpr const char* kTreeMeshImposterGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 _Color;
in vec4 in_POSITION0;
out vec3 vs_COLOR0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_COLOR0 = _Color.rgb;
}
#endif
)" QUELT_TREE_COLOR_FRAGMENT;

// There is no object-to-world matrix, since the positions are already in world space. With right
// (1, 0, 0) and up (0, 1, 0), a corner at (10, 0, 5) with offset (-2, 3) lands at (8, 3, 5). The
// fourth column is added whole, which stands for w = 1.
constexpr const char* kTreeBillboardGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD1;
out vec3 vs_COLOR0;
void main()
{
    vec3 world = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x
        + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3];
    vs_COLOR0 = in_COLOR0.rgb;
}
#endif
)" QUELT_TREE_COLOR_FRAGMENT;

// A mesh tree reads its position (0) alone; a billboard its position, colour (2) and offset (uv1, 4).
constexpr uint32_t kTreeMeshChannels = 1u << 0;
// The bits make 1 + 4 + 16 = 21.
constexpr uint32_t kTreeBillboardChannels = (1u << 0) | (1u << 2) | (1u << 4);

// One shader's inputs. The text and the vertex words are pointed to, not owned, and the static
// arrays behind them outlive every use here.
struct TreeFixtureProgram
{
    int64_t pathID;
    const char* name;
    const char* glsl;
    const uint32_t* vertexWords;
    // Counted in 32-bit words, not bytes; the end of the copied range is computed from it.
    size_t vertexWordCount;
    const char* blockName;
    uint32_t channels;
    // GL tables count slots; the Vulkan block places the same values at byte offsets.
    std::vector<SubProgramBlobParam> glParams, vulkanParams;
    // In bytes, reaching to the end of the last member in vulkanParams.
    uint32_t blockSize;
};

// Encodes all programs first and builds the shader afterwards, so a Vulkan entry that fails
// returns before there is a shader object or anything added to the fixture.
bool AddTreeFixtureShader(SerializedFileFixture& fixture, const TreeFixtureProgram& program,
    const std::vector<FixtureShaderDependency>& dependencies, std::string& error)
{
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    // Entry 0 is the vertex stage and entry 1 the fragment stage. Both hold the full text, which
    // the VERTEX and FRAGMENT guards divide; they differ only in the channel mask, zero for the
    // fragment stage.
    for (const bool vertexStage : {true, false})
        gl.second.push_back(MakeFixtureGLSLEntry(program.glsl, nullptr, vertexStage ? program.channels : 0u, program.glParams));

    // A single block for the vertex stage is enough, as the shared fragment stage reads no
    // uniforms.
    FixtureVulkanBlock block;
    block.group.name = program.blockName;
    block.group.size = program.blockSize;
    block.group.params = program.vulkanParams;
    block.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        // Each entry is given both modules; as with GLSL, only the channels tell the two apart.
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(program.vertexWords, program.vertexWords + program.vertexWordCount),
                std::vector<uint32_t>(std::begin(kTreeColor_frag), std::end(kTreeColor_frag)), nullptr,
                vertexStage ? program.channels : 0u, {block}, entry, error))
            return false;
        vulkan.second.push_back(entry);
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = program.name;
    // A tree material's "_Color" reaches the programs only as a property of the shader.
    AddFixtureColorAndTextureProperties(*shader);
    SerializedSubShader subShader;
    // Drawn into a scene: hidden behind the terrain where it stands in front.
    SerializedPass pass = MakeFixtureAlwaysPass();
    // Replaces the depth test of the ready-made pass with 4, less or equal.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    std::vector<int64_t> dependencyPathIDs;
    // Each dependency is recorded twice, by name in the shader and by path ID in the list for the
    // file, in the same order.
    for (const FixtureShaderDependency& dependency : dependencies)
    {
        shader->m_Dependencies.push_back(SerializedShaderDependency{core::string(dependency.from), core::string(dependency.to)});
        dependencyPathIDs.push_back(dependency.pathID);
    }
    AddFixtureShader(fixture, program.pathID, program.name, shader, {gl, vulkan}, dependencyPathIDs);
    return true;
}
} // namespace

bool AddTreeFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    const SubProgramBlobParam objectToWorld {"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0};
    // GL slots go up by one for each value, matrix or vector: 0 to 4. In the Vulkan block a matrix
    // takes 64 bytes and a vector 16, giving offsets 0, 64, 128, 144 and 160, and a size of 160 +
    // 64 = 224.
    const TreeFixtureProgram mesh {kShaderFixtureTreeMesh, "Test/TreeMesh", kTreeMeshGLSL, kTreeMesh_vert,
        std::size(kTreeMesh_vert), "TreeMeshVertex", kTreeMeshChannels,
        {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_Color", 0, 1, 4, 0, 0, 2},
            {"_TreeInstanceColor", 0, 1, 4, 0, 0, 3}, {"_TerrainEngineBendTree", 0, 4, 4, 1, 0, 4}},
        {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}, {"_Color", 0, 1, 4, 0, 0, 128},
            {"_TreeInstanceColor", 0, 1, 4, 0, 0, 144}, {"_TerrainEngineBendTree", 0, 4, 4, 1, 0, 160}},
        224};
    // The block ends after "_Color": 128 + 16 = 144 bytes.
    const TreeFixtureProgram imposter {kShaderFixtureTreeMeshImposter, "Test/TreeMeshImposter", kTreeMeshImposterGLSL,
        kTreeMeshImposter_vert, std::size(kTreeMeshImposter_vert), "TreeMeshImposterVertex", kTreeMeshChannels,
        {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_Color", 0, 1, 4, 0, 0, 2}},
        {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}, {"_Color", 0, 1, 4, 0, 0, 128}}, 144};
    // With no object-to-world matrix, the view-projection moves to offset 0, the two camera
    // vectors follow at 64 and 80, and the size is 80 + 16 = 96.
    const TreeFixtureProgram billboard {kShaderFixtureTreeBillboard, "Hidden/TerrainEngine/BillboardTree",
        kTreeBillboardGLSL, kTreeBillboard_vert, std::size(kTreeBillboard_vert), "TreeBillboardVertex",
        kTreeBillboardChannels,
        {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_TreeBillboardCameraRight", 0, 1, 4, 0, 0, 1},
            {"_TreeBillboardCameraUp", 0, 1, 4, 0, 0, 2}},
        {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"_TreeBillboardCameraRight", 0, 1, 4, 0, 0, 64},
            {"_TreeBillboardCameraUp", 0, 1, 4, 0, 0, 80}},
        96};
    // The mesh can name the imposter before that is added, because the dependency is a fixed path
    // ID and a name. The chain stops at the first failure and does not take back shaders already
    // added.
    return AddTreeFixtureShader(fixture, mesh, {{"BillboardShader", "Test/TreeMeshImposter", kShaderFixtureTreeMeshImposter}},
               error)
        && AddTreeFixtureShader(fixture, imposter, {}, error) && AddTreeFixtureShader(fixture, billboard, {}, error);
}
