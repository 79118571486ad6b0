// The terrain's tree shaders as the shader fixture file stores them, read back by the real
// readers: each under the name the tree renderer looks for, each platform's entries reading the
// values the renderer sets (the GL tables by slot, the Vulkan block by the offsets its stage
// declares), the Vulkan stages the tree's own valid SPIR-V, and the mesh shader's billboard
// dependency naming the imposter shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/Shaders/TreeBillboard.vert.h"
#include "Tests/ShaderFixtures/Shaders/TreeColor.frag.h"
#include "Tests/ShaderFixtures/Shaders/TreeMesh.vert.h"
#include "Tests/ShaderFixtures/Shaders/TreeMeshImposter.vert.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tests/ShaderFixtures/TreeFixtureShaders.h"

namespace
{
// A value the tree renderer sets, with its place on each platform: a slot in the GL tables and a
// byte offset in the Vulkan block. The matrix flag selects the GL table to search and must agree
// with IsMatrix() in the block.
struct TreeShaderValue
{
    const char* name;
    int32_t glSlot;
    int32_t vulkanOffset;
    bool matrix;
};

// Expectations for one tree shader. The block name, block size and vertex module are used by the
// Vulkan test alone and the input count by the GL test alone; the values serve both.
struct TreeShaderCase
{
    int64_t pathID;
    const char* name;
    const char* block;
    int32_t blockSize;
    std::vector<uint32_t> vertexModule;
    std::vector<TreeShaderValue> values;
    // Vertex inputs: position, colour and uv1 for a billboard; position alone for a mesh.
    size_t inputs;
};

// Each block size follows from its last value. The mesh shader ends with a matrix at 160, giving
// 160 + 64 = 224; the imposter ends with a vector at 128, giving 144; the billboard ends with a
// vector at 80, giving 96. The billboard has no object matrix, so quelt_MatrixVP moves to slot 0
// and offset 0 there. A value added in the middle shifts every slot and offset after it.
std::vector<TreeShaderCase> TreeShaderCases()
{
    return {
        {kShaderFixtureTreeMesh, "Test/TreeMesh", "TreeMeshVertex", 224,
            std::vector<uint32_t>(std::begin(kTreeMesh_vert), std::end(kTreeMesh_vert)),
            {{"quelt_ObjectToWorld", 0, 0, true}, {"quelt_MatrixVP", 1, 64, true}, {"_Color", 2, 128, false},
                {"_TreeInstanceColor", 3, 144, false}, {"_TerrainEngineBendTree", 4, 160, true}},
            1},
        {kShaderFixtureTreeMeshImposter, "Test/TreeMeshImposter", "TreeMeshImposterVertex", 144,
            std::vector<uint32_t>(std::begin(kTreeMeshImposter_vert), std::end(kTreeMeshImposter_vert)),
            {{"quelt_ObjectToWorld", 0, 0, true}, {"quelt_MatrixVP", 1, 64, true}, {"_Color", 2, 128, false}}, 1},
        {kShaderFixtureTreeBillboard, "Hidden/TerrainEngine/BillboardTree", "TreeBillboardVertex", 96,
            std::vector<uint32_t>(std::begin(kTreeBillboard_vert), std::end(kTreeBillboard_vert)),
            {{"quelt_MatrixVP", 0, 0, true}, {"_TreeBillboardCameraRight", 1, 64, false},
                {"_TreeBillboardCameraUp", 2, 80, false}},
            3},
    };
}

// Adds one step to the shared fixture's teardown, so that no executing device set during a tree
// test is left for the next one.
class TreeFixtureShaders : public ShaderFixtureFileReading
{
protected:
    void TearDown() override
    {
        // Cleared before the base teardown runs. The base call has to stay, because this override
        // replaces it.
        SetExecutingGfxDevice(nullptr);
        ShaderFixtureFileReading::TearDown();
    }
};

} // namespace

TEST_F(TreeFixtureShaders, TheGLEntriesReadEveryValueTheTreeRendererSetsAtItsSlot)
{
    UseRenderer(kGfxRendererOpenGLCore);
    // The list is built afresh by the call and lives until the loop ends, so the references into
    // it stay valid throughout.
    for (const TreeShaderCase& shaderCase : TreeShaderCases())
    {
        SCOPED_TRACE(shaderCase.name);
        // Covers only the reading of this shader: it is checked right after the read, before any
        // entry is unpacked.
        LogCapture capture;
        Shader& shader = ReadShader(shaderCase.pathID);
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(shader.GetStoredForm().GetParsedForm()->m_Name, shaderCase.name);
        for (uint32_t index : {0u, 1u})
        {
            SCOPED_TRACE(index);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);
            // The mesh shader has 3 matrices and 2 vectors, 5 in all. Matching the count and then
            // finding each name means the entry reads nothing beyond the listed values.
            EXPECT_EQ(entry->m_MatrixParams.size() + entry->m_VectorParams.size(), shaderCase.values.size());
            for (const TreeShaderValue& value : shaderCase.values)
            {
                SCOPED_TRACE(value.name);
                // A value stored in the wrong table is not found and fails here, before its slot
                // is compared.
                const ValueParameter* found = FixtureValueNamed(value.matrix ? entry->m_MatrixParams : entry->m_VectorParams, value.name);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->m_Index, value.glSlot);
            }
            // The vertex entry binds the channels the stage reads; the fragment entry none.
            EXPECT_EQ(entry->m_Channels.m_Channels.size(), index == 0 ? shaderCase.inputs : 0u);
            // Both entries are searched for every value name, the fragment one included, although
            // the values feed the vertex stage.
            const std::string code(entry->m_Code.begin(), entry->m_Code.end());
            for (const TreeShaderValue& value : shaderCase.values)
                EXPECT_NE(code.find(value.name), std::string::npos) << value.name;
        }
    }
}

TEST_F(TreeFixtureShaders, TheVulkanEntriesHoldTheTreeStagesAndTheirBlockLayout)
{
    UseRenderer(kGfxRendererVulkan);
    // One fragment module is shared by all three tree shaders, so it is copied once outside the
    // loop; only the vertex module comes from the case.
    const std::vector<uint32_t> fragment(std::begin(kTreeColor_frag), std::end(kTreeColor_frag));
    for (const TreeShaderCase& shaderCase : TreeShaderCases())
    {
        SCOPED_TRACE(shaderCase.name);
        LogCapture capture;
        Shader& shader = ReadShader(shaderCase.pathID);
        EXPECT_TRUE(capture.Empty());
        // Both entries must hold the full pair of stages and the same block, so the checks do not
        // depend on the index.
        for (uint32_t index : {0u, 1u})
        {
            SCOPED_TRACE(index);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->m_GpuProgramType, 25);
            const std::vector<uint32_t> vertex = FixtureProgramStage(*entry, 0);
            EXPECT_EQ(vertex, shaderCase.vertexModule);
            EXPECT_EQ(FixtureProgramStage(*entry, 1), fragment);
            // Runs on the words read back from the file rather than on the generated array.
            EXPECT_EQ(ValidateSpirv(vertex), "");
            ASSERT_EQ(entry->m_ConstantBuffers.size(), 1u);
            const ConstantBuffer& block = entry->m_ConstantBuffers[0];
            EXPECT_EQ(std::string(GetPropertyNameString(block.m_NameID)), shaderCase.block);
            EXPECT_EQ(block.m_Size, shaderCase.blockSize);
            // The count catches a value in the block that the table does not list; the loop below
            // catches a listed one that is absent or misplaced.
            ASSERT_EQ(block.m_ValueParams.size(), shaderCase.values.size());
            for (const TreeShaderValue& value : shaderCase.values)
            {
                SCOPED_TRACE(value.name);
                const ValueParameter* found = FixtureValueNamed(block.m_ValueParams, value.name);
                ASSERT_NE(found, nullptr);
                // The offset, not the slot: _TerrainEngineBendTree is expected at 160 here and at
                // 4 on GL.
                EXPECT_EQ(found->m_Index, value.vulkanOffset);
                EXPECT_EQ(found->IsMatrix(), value.matrix);
            }
        }
    }
}

TEST_F(TreeFixtureShaders, TheMeshShadersBillboardDependencyIsTheImposterShader)
{
    UseRenderer(kGfxRendererOpenGLCore);
    Shader& mesh = ReadShader(kShaderFixtureTreeMesh);
    const SerializedShader* parsed = mesh.GetStoredForm().GetParsedForm();
    // The exact count guards the [0] below and rules out any dependency besides the billboard one.
    ASSERT_EQ(parsed->m_Dependencies.size(), 1u);
    EXPECT_EQ(parsed->m_Dependencies[0].from, "BillboardShader");
    // The same name the imposter's own case expects, so the dependency leads to a shader this file
    // stores.
    EXPECT_EQ(parsed->m_Dependencies[0].to, "Test/TreeMeshImposter");
    // The stored reference is kept apart from the name pair in the parsed form, and there must be
    // one for the single dependency.
    EXPECT_EQ(mesh.GetStoredForm().m_Dependencies.size(), 1u);
    // The imposter and billboard shaders end the chain.
    for (int64_t pathID : {kShaderFixtureTreeMeshImposter, kShaderFixtureTreeBillboard})
        EXPECT_TRUE(ReadShader(pathID).GetStoredForm().GetParsedForm()->m_Dependencies.empty()) << pathID;
}
