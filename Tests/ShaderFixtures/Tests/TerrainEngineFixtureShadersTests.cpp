// The terrain engine's shaders as the shader fixture file stores them, read back by the real
// readers: each under the name the terrain, its material set and its detail renderer look up,
// carrying the properties the material set keys its writes on, each platform's entries reading the
// values and textures the terrain sets (GL by slot and unit, Vulkan by block offset and binding
// word), the Vulkan stages valid SPIR-V, the passes' depth and blend states, and the first pass's
// dependencies naming the add pass and the base-map shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/Shaders/DetailGrass.frag.h"
#include "Tests/ShaderFixtures/Shaders/DetailGrass.vert.h"
#include "Tests/ShaderFixtures/Shaders/TerrainSplat.frag.h"
#include "Tests/ShaderFixtures/Shaders/TerrainSplat.vert.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// One expected value, checked on both platforms: glSlot against the index in a GL entry's table,
// vulkanOffset against the index inside the Vulkan block. The same m_Index field is read in both
// cases, so a row keeps the two numbers apart.
struct TerrainShaderValue
{
    const char* name;
    int32_t glSlot;
    int32_t vulkanOffset;
    // Picks the GL table that is searched, matrices or vectors, and is compared with IsMatrix() on
    // the Vulkan side.
    bool matrix;
};

// What is expected of one stored shader. The tests below walk the whole table, so a new row is
// checked for its name, state, dependencies and both platforms' entries at once.
struct TerrainShaderCase
{
    int64_t pathID;
    const char* name;
    // Chooses between two whole sets of expectations: properties, values, vertex inputs, texture
    // bindings, SPIR-V modules, and the block's name and size.
    bool splat;
    // Pass state: depth writes, and blend one, one on top of what earlier passes drew.
    bool additive;
};

// The three detail rows differ only in path ID and name, so they are held to the same modules and
// the same layout. Only the add pass is additive.
const TerrainShaderCase kTerrainShaderCases[] = {
    {kShaderFixtureTerrainSplatFirstPass, "Nature/Terrain/Standard", true, false},
    {kShaderFixtureTerrainSplatAddPass, "Hidden/TerrainEngine/Splatmap/Standard-AddPass", true, true},
    {kShaderFixtureDetailGrass, "Hidden/TerrainEngine/Details/WavingDoublePass", false, false},
    {kShaderFixtureDetailBillboardGrass, "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", false, false},
    {kShaderFixtureDetailVertexLit, "Hidden/TerrainEngine/Details/Vertexlit", false, false},
};

// The order matters: a name's position is both its place in the shader's property list and its
// expected texture unit, from _Control at 0 to _Splat3 at 4. Reordering the array changes what the
// tests demand.
const char* const kSplatTextures[] = {"_Control", "_Splat0", "_Splat1", "_Splat2", "_Splat3"};

// Slots count values while offsets count bytes: a matrix takes 64 bytes and a vector 16. For a
// detail shader the offsets run 0, 64, 128, 144 and the block ends at 160; for a splat shader it
// ends after the two matrices, at 128.
std::vector<TerrainShaderValue> Values(bool splat)
{
    std::vector<TerrainShaderValue> values = {{"quelt_ObjectToWorld", 0, 0, true}, {"quelt_MatrixVP", 1, 64, true}};
    if (!splat)
        values.insert(values.end(), {{"_CameraPosition", 2, 128, false}, {"_WaveAndDistance", 3, 144, false}});
    // Both matrices come first for every shader, so the detail vectors extend the list without
    // moving a slot or an offset.
    return values;
}

} // namespace

using TerrainEngineFixtureShaders = ShaderFixtureFileReading;

TEST_F(TerrainEngineFixtureShaders, EachIsNamedAsLookedUpWithTheSplatPropertiesAndItsPassState)
{
    // The renderer is chosen before any shader is read, here and in the other tests; the program
    // type expected of the entries goes with that choice.
    UseRenderer(kGfxRendererOpenGLCore);
    for (const TerrainShaderCase& shaderCase : kTerrainShaderCases)
    {
        SCOPED_TRACE(shaderCase.name);
        // Opened before the read and renewed for each shader, so a message logged while reading
        // fails under the name of the shader that caused it.
        LogCapture capture;
        Shader& shader = ReadShader(shaderCase.pathID);
        EXPECT_TRUE(capture.Empty());
        const SerializedShader* parsed = shader.GetStoredForm().GetParsedForm();
        // An ASSERT leaves the whole test, not just this round of the loop: the form is
        // dereferenced next, and the remaining shaders go unchecked.
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->m_Name, shaderCase.name);
        // The material set writes a layer's texture only where the shader declares it.
        std::vector<std::string> properties;
        for (const SerializedProperty& property : parsed->m_PropInfo.m_Props)
            properties.push_back(property.m_Name.c_str());
        // Comparing whole vectors makes order, count and duplicates matter. A detail shader must
        // declare no property at all.
        EXPECT_EQ(properties, shaderCase.splat ? std::vector<std::string>(std::begin(kSplatTextures), std::end(kSplatTextures))
                                               : std::vector<std::string>());
        // The two size checks guard the [0] indexing below and also rule out a second subshader or
        // pass.
        ASSERT_EQ(parsed->m_SubShaders.size(), 1u);
        ASSERT_EQ(parsed->m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed->m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.val, 4.0f);
        EXPECT_EQ(pass.m_State.zWrite.val, shaderCase.additive ? 0.0f : 1.0f);
        EXPECT_EQ(pass.m_State.culling.val, 0.0f);
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, 1.0f);
        // With both factors at 1 the add pass sums its colour onto the target; the other shaders
        // expect 1 and 0.
        EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, shaderCase.additive ? 1.0f : 0.0f);
    }
}

TEST_F(TerrainEngineFixtureShaders, TheFirstPassNamesTheAddPassAndTheUnlitBaseMapShader)
{
    UseRenderer(kGfxRendererOpenGLCore);
    Shader& firstPass = ReadShader(kShaderFixtureTerrainSplatFirstPass);
    const SerializedShader* parsed = firstPass.GetStoredForm().GetParsedForm();
    ASSERT_NE(parsed, nullptr);
    // Guards the indexing below. The dependencies are compared by position, so the add pass has to
    // be stored before the base map.
    ASSERT_EQ(parsed->m_Dependencies.size(), 2u);
    EXPECT_EQ(parsed->m_Dependencies[0].from, "AddPassShader");
    EXPECT_EQ(parsed->m_Dependencies[0].to, "Hidden/TerrainEngine/Splatmap/Standard-AddPass");
    EXPECT_EQ(parsed->m_Dependencies[1].from, "BaseMapShader");
    EXPECT_EQ(parsed->m_Dependencies[1].to, "Test/UnlitTextured");
    // The stored references to those shaders beside the names.
    EXPECT_EQ(firstPass.GetStoredForm().m_Dependencies.size(), 2u);
    for (const TerrainShaderCase& shaderCase : kTerrainShaderCases)
    {
        // The first pass was checked above, so it short-circuits the expectation; every other
        // shader in the table must name no dependency.
        const bool first = shaderCase.pathID == kShaderFixtureTerrainSplatFirstPass;
        EXPECT_TRUE(first || ReadShader(shaderCase.pathID).GetStoredForm().GetParsedForm()->m_Dependencies.empty())
            << shaderCase.name;
    }
}

TEST_F(TerrainEngineFixtureShaders, TheGLEntriesReadTheTerrainsValuesAtTheirSlotsAndTheLayersAtTheirUnits)
{
    UseRenderer(kGfxRendererOpenGLCore);
    for (const TerrainShaderCase& shaderCase : kTerrainShaderCases)
    {
        SCOPED_TRACE(shaderCase.name);
        Shader& shader = ReadShader(shaderCase.pathID);
        const std::vector<TerrainShaderValue> values = Values(shaderCase.splat);
        // Entry 0 is the vertex one and entry 1 the fragment one. Both must carry the same value
        // tables, texture units and source names; only the channels differ.
        for (uint32_t index : {0u, 1u})
        {
            SCOPED_TRACE(index);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);
            // The two tables are counted together: 2 values for a splat shader, 4 for a detail
            // shader. Along with the lookups by name below, this leaves no room for an extra
            // value.
            EXPECT_EQ(entry->m_MatrixParams.size() + entry->m_VectorParams.size(), values.size());
            for (const TerrainShaderValue& value : values)
            {
                const ValueParameter* found = FixtureValueNamed(value.matrix ? entry->m_MatrixParams : entry->m_VectorParams, value.name);
                ASSERT_NE(found, nullptr) << value.name;
                // Slots run on across both tables: a detail shader's vectors sit at 2 and 3 after
                // the matrices at 0 and 1, rather than starting again at 0.
                EXPECT_EQ(found->m_Index, value.glSlot) << value.name;
            }
            // Detail shaders go through the same loop and must give -1 for each layer name. The
            // cast to int64_t keeps that -1 negative; mixed with the unsigned unit it would become
            // 4294967295.
            for (uint32_t unit = 0; unit < std::size(kSplatTextures); ++unit)
                EXPECT_EQ(FixtureBoundTextureUnit(*entry, kSplatTextures[unit]), shaderCase.splat ? int64_t(unit) : -1)
                    << kSplatTextures[unit];
            // The splat passes read the position and uv0, the details the position alone.
            EXPECT_EQ(entry->m_Channels.m_Channels.size(), index == 0 ? (shaderCase.splat ? 2u : 1u) : 0u);
            // Built from the byte range, so the search does not depend on the code ending in a
            // terminator.
            const std::string code(entry->m_Code.begin(), entry->m_Code.end());
            for (const char* name : shaderCase.splat ? std::vector<const char*>(std::begin(kSplatTextures), std::end(kSplatTextures))
                                                     : std::vector<const char*> {"_CameraPosition", "_WaveAndDistance"})
                EXPECT_NE(code.find(name), std::string::npos) << name;
        }
    }
}

TEST_F(TerrainEngineFixtureShaders, TheVulkanEntriesHoldValidStagesTheirBlockLayoutAndTheLayerBindings)
{
    UseRenderer(kGfxRendererVulkan);
    for (const TerrainShaderCase& shaderCase : kTerrainShaderCases)
    {
        SCOPED_TRACE(shaderCase.name);
        Shader& shader = ReadShader(shaderCase.pathID);
        // Copied from the generated arrays into vectors so that the comparison with the stored
        // stage covers the length as well as every word.
        const std::vector<uint32_t> vertexModule = shaderCase.splat
            ? std::vector<uint32_t>(std::begin(kTerrainSplat_vert), std::end(kTerrainSplat_vert))
            : std::vector<uint32_t>(std::begin(kDetailGrass_vert), std::end(kDetailGrass_vert));
        const std::vector<uint32_t> fragmentModule = shaderCase.splat
            ? std::vector<uint32_t>(std::begin(kTerrainSplat_frag), std::end(kTerrainSplat_frag))
            : std::vector<uint32_t>(std::begin(kDetailGrass_frag), std::end(kDetailGrass_frag));
        const std::vector<TerrainShaderValue> values = Values(shaderCase.splat);
        // Unlike on GL, each entry here holds both stages, vertex as stage 0 and fragment as stage
        // 1, so the two entries pass identical checks.
        for (uint32_t index : {0u, 1u})
        {
            SCOPED_TRACE(index);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->m_GpuProgramType, 25);
            EXPECT_EQ(FixtureProgramStage(*entry, 0), vertexModule);
            EXPECT_EQ(FixtureProgramStage(*entry, 1), fragmentModule);
            // Validating the generated arrays covers the stored stages too, since the expectations
            // above require them to be equal.
            EXPECT_EQ(ValidateSpirv(vertexModule), "");
            EXPECT_EQ(ValidateSpirv(fragmentModule), "");
            ASSERT_EQ(entry->m_ConstantBuffers.size(), 1u);
            const ConstantBuffer& block = entry->m_ConstantBuffers[0];
            EXPECT_EQ(std::string(GetPropertyNameString(block.m_NameID)), shaderCase.splat ? "TerrainSplatVertex" : "DetailGrassVertex");
            EXPECT_EQ(block.m_Size, shaderCase.splat ? 128 : 160);
            // Matrices and vectors share one list in the block, where the GL entries split them
            // into two tables.
            ASSERT_EQ(block.m_ValueParams.size(), values.size());
            for (const TerrainShaderValue& value : values)
            {
                const ValueParameter* found = FixtureValueNamed(block.m_ValueParams, value.name);
                ASSERT_NE(found, nullptr) << value.name;
                // Here m_Index is a byte offset within the block: _WaveAndDistance is at 144,
                // though its GL slot is 3.
                EXPECT_EQ(found->m_Index, value.vulkanOffset) << value.name;
                EXPECT_EQ(found->IsMatrix(), value.matrix) << value.name;
            }
            // The helper that gave a plain unit for GL must give a packed binding word here, so
            // the expected value is built with MakeBindingWord; only its unit argument changes
            // from one layer to the next.
            for (uint32_t unit = 0; unit < std::size(kSplatTextures); ++unit)
                EXPECT_EQ(FixtureBoundTextureUnit(*entry, kSplatTextures[unit]),
                    shaderCase.splat ? int64_t(MakeBindingWord(1, unit, kBindingStageFragment)) : -1)
                    << kSplatTextures[unit];
        }
    }
}
