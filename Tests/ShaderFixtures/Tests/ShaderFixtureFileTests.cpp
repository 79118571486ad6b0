// The shader fixture file and the built-in resources file read back through the real file reader
// into the Shader class: the rewrite is stable, each device unpacks its slice, the entries read
// as the sub-programs the fixture describes, the SPIR-V twins validate, the version-1 state is
// upgraded, the player's built-in lookup finds both built-in shaders, and the dump program prints
// the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Serialized/Tests/SerializedRecordTestSupport.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/BuiltinFont.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Tests/ShaderFixtures/BuiltinSplashTexture.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/TestPaths.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Runs its tests on the base fixture and differs from it just in how a test ends. Tests pick a
// platform with UseRenderer, then read shaders; a read shader's blob holds the programs of the
// device executing at the time of the read, so that order matters.
class ShaderFixtureFileTest : public ShaderFixtureFileReading
{
protected:
    void TearDown() override
    {
        // The base clears the executing device just when UseRenderer made one; here it is cleared
        // in either case. It has to come before the base call, which may put back the devices kept
        // by KeepObjectManagerAndDevices: clearing afterwards would undo that. The renderer device
        // itself lives as long as the fixture object, so it outlasts this call.
        SetExecutingGfxDevice(nullptr);
        ShaderFixtureFileReading::TearDown();
    }
};

// Returns a std::string so that EXPECT_EQ compares the text of two names, or of a name and a
// literal, and prints it on a mismatch.
std::string NameOf(int32_t id)
{
    return GetPropertyNameString(id);
}
}

// Compares a first rewrite with a second one, not with the bytes in the file: the rewrite leaves
// the program slices out, so it differs from what the file stores. Equal rewrites show that
// whatever the first write stores survives a read and another write.
TEST_F(ShaderFixtureFileTest, WritingWhatWasReadAndReadingItAgainGivesTheSameBytes)
{
    // Spans the whole loop and is checked once at the end, so a message from reading or rewriting
    // any of the shaders fails the test.
    LogCapture capture;
    for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
    {
        SCOPED_TRACE(pathID);
        Shader& read = ReadShader(pathID);
        const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(read);
        Shader* again = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        // This shader is not made by ReadShader, so it is handed to m_Shaders here for TearDown to
        // destroy. That happens before the ASSERT below, which returns from the test when it fails
        // and would otherwise leave the object behind.
        m_Shaders.push_back(again);
        ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(first, *again).outOfRange);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*again), first);
        // The rewrite stores the five slice arrays empty and the shader as baked: its last bytes are
        // five zero counts, the dependency list and the flag.
        ASSERT_GE(first.size(), 32u);
        // The flag is one byte followed by three bytes of padding. In a rewrite of 100 bytes, byte
        // 99 is padding and must be 0, while byte 96 is the flag and must be 1.
        EXPECT_EQ(first.back(), 0);
        EXPECT_EQ(first[first.size() - 4], 1);
        EXPECT_TRUE(again->GetStoredForm().m_ShaderIsBaked);
        EXPECT_TRUE(again->GetStoredForm().GetProgramBlob().IsEmpty());
    }
    EXPECT_TRUE(capture.Empty());
}

// Walks each program of each pass of the parsed forms, writes it alone to bytes and has the helper
// check how those bytes read back. No renderer is chosen, as the parsed form is examined and not
// the unpacked blob.
TEST_F(ShaderFixtureFileTest, EveryStoredProgramReadsAsItsSubProgramsListByList)
{
    size_t subPrograms = 0;
    for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
    {
        SCOPED_TRACE(pathID);
        Shader& read = ReadShader(pathID);
        ASSERT_NE(read.GetStoredForm().GetParsedForm(), nullptr);
        for (const SerializedSubShader& subShader : read.GetStoredForm().GetParsedForm()->m_SubShaders)
        {
            for (const SerializedPass& pass : subShader.m_Passes)
            {
                for (const SerializedProgram& program : pass.m_Programs)
                {
                    // The copy is what gets written, so the shader's own parsed form stays as it
                    // was read.
                    SerializedProgram stored = program;
                    subPrograms += program.m_SubPrograms.size();
                    ExpectProgramReadsAsListByList(WriteStoredBytes<BinaryStreamWriteTransfer>(stored));
                    // A failure inside the helper does not end this test by itself. Stopping at
                    // the first bad program keeps the report to one traced path ID instead of
                    // repeating similar failures for the programs after it.
                    if (HasFailure())
                        return;
                }
            }
        }
    }
    // Guards against a walk that visits nothing: with empty sub-shader, pass or program lists the
    // loops above would pass without having checked a sub-program.
    EXPECT_GT(subPrograms, 10u);
}

TEST_F(ShaderFixtureFileTest, TheOpenGLCoreSliceHoldsTheGLSLProgramsWithTheirTables)
{
    // Must precede ReadShader: the slice is picked while the shader is read, from the device
    // executing then. A later change of renderer does not change what this shader's blob holds.
    UseRenderer(kGfxRendererOpenGLCore);
    LogCapture capture;
    Shader& shader = ReadShader(1);
    EXPECT_TRUE(capture.Empty());
    ASSERT_FALSE(shader.GetStoredForm().GetProgramBlob().IsEmpty());
    for (uint32_t index : {0u, 1u})
    {
        SCOPED_TRACE(index);
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        // What the entry says, appended as the reader must: the first group's values are loose.
        SerializedSubProgram expected;
        // The expected tables are built with the same Add calls that fill a record, so names go
        // through the same name table on both sides. The index is the second argument: 0 and 1 for
        // the matrices, 2 for the colour, as checked below.
        expected.AddMatrixParam("quelt_ObjectToWorld", 0, 0, 0, 4);
        expected.AddMatrixParam("quelt_MatrixVP", 1, 0, 0, 4);
        expected.AddVectorParam("_Color", 2, 0, 0, 4);
        if (index == 0)
            expected.m_Channels.Bind(0, 0);
        // Entry 0 is expected to bind one channel and entry 1 none; the channel checks further
        // down compare with `expected`, so one loop covers both cases.
        EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);
        // An entry read out of the blob does not know its own place in it. The index is kept by
        // the records of the parsed form, where the test of the parsed forms finds a 1.
        EXPECT_EQ(entry->m_BlobIndex, kNoShaderBlobIndex);
        ASSERT_EQ(entry->m_MatrixParams.size(), expected.m_MatrixParams.size());
        for (size_t i = 0; i < expected.m_MatrixParams.size(); ++i)
        {
            EXPECT_EQ(NameOf(entry->m_MatrixParams[i].m_NameID), NameOf(expected.m_MatrixParams[i].m_NameID));
            EXPECT_EQ(entry->m_MatrixParams[i].m_Index, expected.m_MatrixParams[i].m_Index);
            EXPECT_EQ(entry->m_MatrixParams[i].m_RowCount, 4);
            EXPECT_TRUE(entry->m_MatrixParams[i].IsMatrix());
        }
        ASSERT_EQ(entry->m_VectorParams.size(), 1u);
        EXPECT_EQ(NameOf(entry->m_VectorParams[0].m_NameID), "_Color");
        EXPECT_EQ(entry->m_VectorParams[0].m_Index, 2);
        EXPECT_EQ(entry->m_VectorParams[0].m_ColCount, 4);
        // Loose values belong to no block, so the GL entries have no constant buffer; the same
        // shader's Vulkan entries have two.
        EXPECT_TRUE(entry->m_ConstantBuffers.empty());
        EXPECT_EQ(entry->m_Channels.m_SourceMap, expected.m_Channels.m_SourceMap);
        ASSERT_EQ(entry->m_Channels.m_Channels.size(), expected.m_Channels.m_Channels.size());
        // Both stages share one text, divided by the preprocessor names, so each of the two
        // entries must hold both markers.
        const std::string code(entry->m_Code.begin(), entry->m_Code.end());
        EXPECT_NE(code.find("#ifdef VERTEX"), std::string::npos);
        EXPECT_NE(code.find("#ifdef FRAGMENT"), std::string::npos);
    }
    // The slice has two entries, so 2 is the first index past its end; the lookup fails and Entry
    // turns that into null.
    EXPECT_EQ(Entry(shader, 2), nullptr);

    // Once released, no entry is handed out.
    shader.GetStoredForm().GetProgramBlob().Release();
    EXPECT_EQ(Entry(shader, 0), nullptr);
}

TEST_F(ShaderFixtureFileTest, TheVulkanSliceDecodesToTheValidSpirvItWasMadeFrom)
{
    UseRenderer(kGfxRendererVulkan);
    LogCapture capture;
    Shader& shader = ReadShader(1);
    EXPECT_TRUE(capture.Empty());
    // Ordered as the stages are numbered: module 0 is the vertex stage, module 1 the fragment
    // stage. That is why the stage number indexes it directly below.
    const std::vector<std::vector<uint32_t>> modules = GetShaderFixtureSpirvModules();
    for (uint32_t index : {0u, 1u})
    {
        SCOPED_TRACE(index);
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_GpuProgramType, 25);
        // Each entry holds the whole program: both stages, each valid.
        for (int stage : {0, 1})
        {
            // A stage that does not decode comes back empty, so the comparison with the source
            // module also catches a bad offset, a bad size or a failed decode.
            const std::vector<uint32_t> words = FixtureProgramStage(*entry, stage);
            EXPECT_EQ(words, modules[size_t(stage)]);
            EXPECT_EQ(ValidateSpirv(words), "");
        }
        // The values that are loose in the GL entries sit in blocks here, one for each stage, and
        // both entries list both blocks.
        ASSERT_EQ(entry->m_ConstantBuffers.size(), 2u);
        EXPECT_EQ(NameOf(entry->m_ConstantBuffers[0].m_NameID), "UnlitVertex");
        EXPECT_EQ(NameOf(entry->m_ConstantBuffers[1].m_NameID), "UnlitFragment");
        // Bound by the device's binding words: set 0 for the vertex stage's block, set 2 for the
        // fragment stage's.
        ASSERT_EQ(entry->m_ConstantBufferBindings.size(), 2u);
        EXPECT_EQ(uint32_t(entry->m_ConstantBufferBindings[0].m_Index), MakeBindingWord(0, 0, kBindingStageVertex));
        EXPECT_EQ(uint32_t(entry->m_ConstantBufferBindings[1].m_Index), MakeBindingWord(2, 0, kBindingStageFragment));
    }
}

TEST_F(ShaderFixtureFileTest, AShaderWithoutTheDevicesPlatformGivesTheFirstSliceWithAnError)
{
    UseRenderer(kGfxRendererVulkan);
    LogCapture capture;
    Shader& shader = ReadShader(2);
    // 18 is the platform asked for under the Vulkan renderer. Shader 2 carries platform 15 alone,
    // so the read reports the lack once and falls back to the first slice, whose entry therefore
    // has the GLSL program type.
    EXPECT_EQ(capture.CountContaining("Desired shader compiler platform 18 is not available in shader blob"), 1u);
    std::unique_ptr<SerializedSubProgram> entry = Entry(shader, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);

    // The null device takes slice 0 and says nothing.
    UseRenderer(kGfxRendererNull);
    // A second capture, because the first one already holds the error expected above and could not
    // show that this read is silent.
    LogCapture quiet;
    // Shader 1 holds both platforms with the GL one first, so slice 0 gives a GLSL entry here as
    // well.
    Shader& onNull = ReadShader(1);
    EXPECT_TRUE(quiet.Empty());
    std::unique_ptr<SerializedSubProgram> first = Entry(onNull, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_GpuProgramType, kShaderFixtureGLSLProgramType);
}

TEST_F(ShaderFixtureFileTest, TheParsedFormsReadAsTheyWereBuilt)
{
    // Starts as true so that the false expected after the first read must have been stored by the
    // reader. It is then false when shader 3 is read, so the true expected there has to be stored
    // too.
    bool typeChecked = true;
    Shader& color = ReadShader(1, &typeChecked);
    EXPECT_FALSE(typeChecked);  // the current layout: the binary read
    ASSERT_NE(color.GetStoredForm().GetParsedForm(), nullptr);
    // Refers into the shader's stored form. It stays valid because ReadShader applies nothing and
    // m_Shaders keeps the shader until TearDown; a load that applies its state drops the parsed
    // form.
    const SerializedShader& parsed = *color.GetStoredForm().GetParsedForm();
    // The qualified call takes the name held by the NamedObject base. The parsed form stores a
    // name of its own, so the two are checked separately.
    EXPECT_STREQ(color.NamedObject::GetName(), "Test/Color");
    EXPECT_EQ(parsed.m_Name, "Test/Color");
    ASSERT_EQ(parsed.m_PropInfo.m_Props.size(), 3u);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[2].m_DefTexture.m_DefaultName, "white");
    // The selectable form: the pipeline-only sub-shader, one above LOD 150 and one below it.
    ASSERT_EQ(parsed.m_SubShaders.size(), 3u);
    // Tags are kept by ID, not by text, so each name is turned into its ID before the maps are
    // searched, and a found value is turned back into text to be compared.
    const int32_t pipelineTag = GetShaderTagID("RenderPipeline");
    const int32_t queueTag = GetShaderTagID("Queue");
    const int32_t lods[] = {100, 200, 100};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SerializedSubShader& subShader = parsed.m_SubShaders[i];
        EXPECT_EQ(subShader.m_LOD, lods[i]);
        EXPECT_STREQ(GetShaderTagName(subShader.m_Tags.tags.at(queueTag)).c_str(), "Transparent+1");
        // Counts instead of fetching, since at() throws on an absent key: sub-shader 0 must have
        // the pipeline tag, sub-shaders 1 and 2 must not.
        EXPECT_EQ(subShader.m_Tags.tags.count(pipelineTag), i == 0 ? 1u : 0u);
    }
    EXPECT_STREQ(GetShaderTagName(parsed.m_SubShaders[0].m_Tags.tags.at(pipelineTag)).c_str(), "Custom");
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes.at(0);
    ASSERT_EQ(pass.m_Programs[1].m_SubPrograms.size(), 2u);
    EXPECT_EQ(NameOf(pass.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_NameID), "_Color");
    // Blob indices count within one platform's slice, not across the whole blob. This shader's
    // slices have two entries each, and index 1 names the second entry of whichever slice was
    // unpacked.
    EXPECT_EQ(pass.m_Programs[2].m_SubPrograms[1].m_BlobIndex, 1u);
    EXPECT_EQ(NameOf(pass.m_State.culling.name), "_Cull");

    // The version-1 state: read type-checked, its one blend set in render target 0.
    Shader& old = ReadShader(3, &typeChecked);
    EXPECT_TRUE(typeChecked);
    const SerializedShaderState& state = old.GetStoredForm().GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0).m_State;
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 14.0f);
    // Starts at 1, as target 0 took the old blend set. The other targets must equal a default
    // state: an upgrade that copied the set to each target, or left values unset, would fail here.
    for (int target = 1; target < kSerializedRenderTargetCount; ++target)
        EXPECT_EQ(state.rtBlend[target], SerializedShaderRTBlendState());
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.culling.val, 2.0f);
}

namespace
{
// What one unpacked entry must be: its program type, keyword (or none), and a text its code holds
// (GLSL) or the module it decodes to (SMOL-V, which must also validate).
struct FixtureEntryExpectation
{
    uint32_t index;
    // Null stands for the variant without keywords, whose keyword bits must then be empty.
    const char* keyword;
    // Looked for in GLSL entries alone; for Vulkan entries the module comparison takes its place.
    const char* glslText;
    /// The Vulkan program's fragment stage among the fixture's modules (its vertex stage is the first).
    size_t fragmentModule;
};

// Checks one unpacked entry against its row. The keyword check is common to both platforms, then
// the GLSL and the Vulkan checks part. The ASSERT on a null entry leaves just this helper, so the
// caller goes on to its next row.
void ExpectFixtureEntry(const SerializedSubProgram* entry, bool vulkan, const FixtureEntryExpectation& expected,
    const std::vector<std::vector<uint32_t>>& modules)
{
    SCOPED_TRACE(expected.index);
    ASSERT_NE(entry, nullptr);
    ShaderKeywordBits keywords;
    if (expected.keyword != nullptr)
        keywords.Enable(GetShaderKeywordIndex(expected.keyword));
    // The whole bit set is compared, so an entry with a further keyword enabled fails as well as
    // one lacking the expected keyword.
    EXPECT_TRUE(entry->m_KeywordBits == keywords);
    if (!vulkan)
    {
        EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);
        const std::string code(entry->m_Code.begin(), entry->m_Code.end());
        EXPECT_NE(code.find("#ifdef VERTEX"), std::string::npos);
        EXPECT_NE(code.find(expected.glslText), std::string::npos) << code;
        return;
    }
    EXPECT_EQ(entry->m_GpuProgramType, 25);
    const std::vector<uint32_t> vertex = FixtureProgramStage(*entry, 0);
    const std::vector<uint32_t> fragment = FixtureProgramStage(*entry, 1);
    // The variants share one vertex module, so it is module 0 for each row; the fragment module is
    // what tells them apart.
    EXPECT_EQ(vertex, modules.at(0));
    EXPECT_EQ(fragment, modules.at(expected.fragmentModule));
    EXPECT_EQ(ValidateSpirv(vertex), "");
    EXPECT_EQ(ValidateSpirv(fragment), "");
}
} // namespace

TEST_F(ShaderFixtureFileTest, ThePassShaderCarriesBothVariantsOfEachStageOnBothPlatforms)
{
    const std::vector<std::vector<uint32_t>> modules = GetPassFixtureSpirvModules();
    // Entries 0 and 1 are the vertex variants, 2 and 3 the fragment variants, each pair without
    // and with the keyword. An entry carries the whole program, so a vertex entry can be told by a
    // fragment line, as row 1 is. The last column follows the keyword: module 1 without it, module
    // 2 with it.
    const FixtureEntryExpectation expected[] = {
        {0, nullptr, "gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);", 1},
        {1, "RED_ON", "SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);", 2},
        {2, nullptr, "SV_Target0 = _Color;", 1},
        {3, "RED_ON", "SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);", 2},
    };
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        SCOPED_TRACE(renderer);
        UseRenderer(renderer);
        LogCapture capture;
        // Read afresh in each round: the blob of a shader read under one renderer holds that
        // platform's programs and would not serve the other.
        Shader& shader = ReadShader(kShaderFixturePass);
        EXPECT_TRUE(capture.Empty());
        // The entry returned by Entry is a temporary that lives until the call is over, so the
        // pointer handed to the helper is valid throughout.
        for (const FixtureEntryExpectation& entry : expected)
            ExpectFixtureEntry(Entry(shader, entry.index).get(), renderer == kGfxRendererVulkan, entry, modules);
        EXPECT_EQ(Entry(shader, 4), nullptr);
        // The {} fragment reads the colour: loose on GL, in its block on Vulkan; the {RED_ON} one
        // reads nothing.
        std::unique_ptr<SerializedSubProgram> colored = Entry(shader, 2);
        ASSERT_NE(colored, nullptr);
        if (renderer == kGfxRendererVulkan)
        {
            ASSERT_EQ(colored->m_ConstantBuffers.size(), 1u);
            EXPECT_EQ(NameOf(colored->m_ConstantBuffers[0].m_NameID), "PassFragment");
            // The block holds the colour alone: four floats of four bytes make 16.
            EXPECT_EQ(colored->m_ConstantBuffers[0].m_Size, 16);
            ASSERT_EQ(colored->m_ConstantBuffers[0].m_ValueParams.size(), 1u);
            EXPECT_EQ(NameOf(colored->m_ConstantBuffers[0].m_ValueParams[0].m_NameID), "_Color");
        }
        else
        {
            ASSERT_EQ(colored->m_VectorParams.size(), 1u);
            EXPECT_EQ(NameOf(colored->m_VectorParams[0].m_NameID), "_Color");
        }
        std::unique_ptr<SerializedSubProgram> red = Entry(shader, 3);
        ASSERT_NE(red, nullptr);
        EXPECT_TRUE(red->m_ConstantBuffers.empty());
        EXPECT_TRUE(red->m_VectorParams.empty());
        // No vertex input: drawn without geometry.
        std::unique_ptr<SerializedSubProgram> vertex = Entry(shader, 0);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->m_Channels.m_SourceMap, 0u);
    }

    // The stored pass: blend factors bound to the two floats, whose defaults are One and Zero.
    const SerializedShader& parsed = *ReadShader(kShaderFixturePass).GetStoredForm().GetParsedForm();
    ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
    ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 1u);
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(pass.m_Name, "P");
    EXPECT_EQ(NameOf(pass.m_State.rtBlend[0].srcBlend.name), "_SrcBlend");
    EXPECT_EQ(NameOf(pass.m_State.rtBlend[0].destBlend.name), "_DstBlend");
    EXPECT_EQ(pass.m_State.zTest.val, 8.0f);
    // Each stage lists a GLSL and a Vulkan record for the first variant, then the same pair for
    // the second. Record 2 is thus the GLSL record of the keyword variant, with blob index 1 in
    // the vertex stage and 3 in the fragment stage, after the two vertex entries and the first
    // fragment one.
    for (int stage : {1, 2})
    {
        const auto& records = pass.m_Programs[stage].m_SubPrograms;
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].m_GpuProgramType, kShaderFixtureGLSLProgramType);
        EXPECT_EQ(records[1].m_GpuProgramType, 25);
        EXPECT_EQ(records[2].m_BlobIndex, stage == 1 ? 1u : 3u);
    }
    ASSERT_EQ(parsed.m_PropInfo.m_Props.size(), 3u);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[1].m_Name, "_SrcBlend");
    EXPECT_EQ(parsed.m_PropInfo.m_Props[1].m_DefValue[0], 1.0f);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[2].m_DefValue[0], 0.0f);
}

TEST_F(ShaderFixtureFileTest, TheVulkanOnlyShaderLacksTheGLPlatformAndTheFallbackPairNamesItsPartner)
{
    UseRenderer(kGfxRendererOpenGLCore);
    {
        // Kept in a block of its own so that the message expected here is gone with its capture
        // before the next one starts, which must stay empty.
        LogCapture capture;
        Shader& shader = ReadShader(kShaderFixtureVulkanOnly);
        EXPECT_EQ(capture.CountContaining("Desired shader compiler platform 15 is not available in shader blob"), 1u);
        // The one slice there is: the Vulkan programs, which the GL device cannot run.
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_GpuProgramType, 25);
        for (int stage : {1, 2})
        {
            const auto& records = shader.GetStoredForm().GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0).m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].m_GpuProgramType, 25);
        }
    }

    // The GL device still executes, so silence from these two reads also shows that both shaders
    // hold a slice for it.
    LogCapture capture;
    Shader& fallback = ReadShader(kShaderFixtureFallbackA);
    Shader& partner = ReadShader(kShaderFixtureFallbackB);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(fallback.GetStoredForm().GetParsedForm()->m_FallbackName, "Test/FallbackB");
    EXPECT_EQ(partner.GetStoredForm().GetParsedForm()->m_FallbackName, "");
    EXPECT_EQ(fallback.GetStoredForm().GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0).m_Name, "A");
    EXPECT_EQ(partner.GetStoredForm().GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0).m_Name, "B");
    // A baked shader finds its fallback among its dependencies: the partner's reference.
    EXPECT_EQ(fallback.GetStoredForm().m_Dependencies.size(), 1u);
    EXPECT_TRUE(partner.GetStoredForm().m_Dependencies.empty());
    // Stored as (file 0, path ID of the partner): the object's last bytes are the list's count,
    // that reference and the baked flag.
    SerializedFileFixture fixture;
    // The fixture is built again in memory to get at the object's raw bytes, which show the stored
    // reference itself and not just how many dependencies were read.
    std::string error;
    ASSERT_TRUE(BuildShaderFixture(fixture, error)) << error;
    const auto written = std::find_if(fixture.objects.begin(), fixture.objects.end(),
        [](const FixtureObject& object) { return object.pathID == kShaderFixtureFallbackA; });
    ASSERT_NE(written, fixture.objects.end());
    // The tail is 20 bytes: a 4-byte count, a 4-byte file ID, an 8-byte path ID, and the flag with
    // its padding in the last 4. The flag is therefore at offset 4 + 4 + 8 = 16.
    ASSERT_GE(written->data.size(), 20u);
    const uint8_t* tail = written->data.data() + written->data.size() - 20;
    // The starting values differ from the expected 1, 0 and partner ID, so none of the checks can
    // pass on a variable that was not filled. The copies by memcpy need no alignment of the tail.
    int32_t count = 0, fileID = -1;
    int64_t pathID = 0;
    std::memcpy(&count, tail, 4);
    std::memcpy(&fileID, tail + 4, 4);
    std::memcpy(&pathID, tail + 8, 8);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, int64_t(kShaderFixtureFallbackB));
    EXPECT_EQ(tail[16], 1);
}

TEST_F(ShaderFixtureFileTest, TheBuiltinShadersCarryBothPlatformsAndTheClearShaderOnePassPerFlagSet)
{
    // Replaces the fixture file opened by SetUp; ReadShader takes its path IDs from this file from
    // here on.
    OpenFile(TestProgramPath(std::string("BuiltinResources/") + kBuiltinResourcesFileInDataFolder));
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        SCOPED_TRACE(renderer);
        UseRenderer(renderer);
        LogCapture capture;
        struct BuiltinShaderCase
        {
            int64_t pathID;
            const char* name;
            const char* fragmentLine;
            // One bit for each vertex input read: position is bit 0, colour bit 2, uv0 bit 3.
            // Position alone gives 1, with colour 1 + 4 = 5, with uv0 as well 1 + 4 + 8 = 13.
            uint32_t sourceMap;
        };
        // The vertex stage reads the position, the clear shader's the colour too, the GUI texture
        // shader's the colour and uv0 as well.
        const BuiltinShaderCase cases[] = {
            {17, "Hidden/InternalErrorShader", "SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);", 1u},
            {68, "Hidden/InternalClear", "SV_Target0 = vs_COLOR0;", 5u},
            {70, "Hidden/Internal-GUITexture", "SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;", 13u},
            {10101, "Hidden/Internal-Font", "SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);", 13u},
        };
        for (const BuiltinShaderCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            Shader& shader = ReadShader(c.pathID);
            EXPECT_TRUE(capture.Empty());
            EXPECT_STREQ(shader.NamedObject::GetName(), c.name);
            for (uint32_t index : {0u, 1u})
            {
                std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
                ASSERT_NE(entry, nullptr);
                if (renderer == kGfxRendererOpenGLCore)
                {
                    // The fragment line is looked for in both entries, since each one's text holds
                    // the whole program.
                    const std::string code(entry->m_Code.begin(), entry->m_Code.end());
                    EXPECT_NE(code.find(c.fragmentLine), std::string::npos) << code;
                    continue;
                }
                for (int stage : {0, 1})
                {
                    const std::vector<uint32_t> words = FixtureProgramStage(*entry, stage);
                    // There is no source module to compare with here, so a stage that failed to
                    // decode, which comes back empty, has to be caught explicitly before it is
                    // validated.
                    ASSERT_FALSE(words.empty());
                    EXPECT_EQ(ValidateSpirv(words), "");
                }
            }
            // The inputs are listed by entry 0, the vertex program. It was found non-null in the
            // loop above, so it can be dereferenced directly.
            EXPECT_EQ(Entry(shader, 0)->m_Channels.m_SourceMap, c.sourceMap);
        }
    }

    const SerializedShader& clear = *ReadShader(68).GetStoredForm().GetParsedForm();
    ASSERT_EQ(clear.m_SubShaders.size(), 1u);
    ASSERT_EQ(clear.m_SubShaders[0].m_Passes.size(), size_t(kBuiltinClearShaderPassCount));
    // A pass's number is its flag set: bit 1 opens the colour mask, bit 2 the depth write, bit 4
    // the stencil operation. Pass 5, for example, is 4 + 1: colour mask 15, depth write 0, stencil
    // comparison 8 and stencil pass operation 2. The depth test is the same in each pass.
    for (int32_t flags = 0; flags < kBuiltinClearShaderPassCount; ++flags)
    {
        SCOPED_TRACE(flags);
        const SerializedShaderState& state = clear.m_SubShaders[0].m_Passes[size_t(flags)].m_State;
        EXPECT_EQ(state.rtBlend[0].colMask.val, (flags & 1) != 0 ? 15.0f : 0.0f);
        EXPECT_EQ(state.zWrite.val, (flags & 2) != 0 ? 1.0f : 0.0f);
        EXPECT_EQ(state.zTest.val, 8.0f);
        EXPECT_EQ(state.stencilOpFront.comp.val, (flags & 4) != 0 ? 8.0f : 0.0f);
        EXPECT_EQ(state.stencilOpFront.pass.val, (flags & 4) != 0 ? 2.0f : 0.0f);
    }
}

namespace
{
// The player's redirect and built-in table over the file the build wrote, while it lives; the
// loaded resources and the table go at the end (emptied but still ready, the table would have
// later lookups report the resources missing).
class ScopedBuiltinResourceLookup
{
public:
    // Whether a manager exists is noted in the initializer, before the body may create one. Asked
    // afterwards the answer would be yes in both cases, and the destructor could not tell its own
    // manager from one that was there before.
    ScopedBuiltinResourceLookup() : m_MadeManager(GetStoredObjectManager() == nullptr)
    {
        if (m_MadeManager)
            CreateStoredObjectManager();
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
    }
    ~ScopedBuiltinResourceLookup()
    {
        // Undoes the constructor in reverse: the loaded resources go first, then the table is
        // replaced by a fresh one, and the object manager goes last, and just when this object
        // made it.
        DestroyBuiltinResources();
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        if (m_MadeManager)
            DestroyStoredObjectManager();
    }
    // A copy would run the destructor's teardown a second time on the same global table and
    // manager.
    ScopedBuiltinResourceLookup(const ScopedBuiltinResourceLookup&) = delete;
    ScopedBuiltinResourceLookup& operator=(const ScopedBuiltinResourceLookup&) = delete;

private:
    bool m_MadeManager;
};
} // namespace

// The player's redirect and built-in table over the file the build wrote: both shaders load under
// their rows, as objects of the shader class, and are applied by the load.
TEST_F(ShaderFixtureFileTest, ThePlayersBuiltinLookupFindsBothShadersInTheWrittenFile)
{
    UseRenderer(kGfxRendererOpenGLCore);
    // A local, so its teardown runs when the test body ends, before TearDown clears the executing
    // device. The objects looked up below belong to it and are not added to m_Shaders, which would
    // have them destroyed twice.
    ScopedBuiltinResourceLookup lookup;
    LogCapture capture;
    ConsoleCapture console;
    const TypeRecord* shaderType = Shader::GetClassTypeRecord();
    Object* error = GetBuiltinResourceByPath(shaderType, core::string(kBuiltinErrorShaderName));
    Object* clear = GetBuiltinResourceByPath(shaderType, core::string(kBuiltinClearShaderName));
    EXPECT_TRUE(capture.Empty());
    ASSERT_NE(error, nullptr);
    ASSERT_NE(clear, nullptr);
    // An exact type match, checked before the casts below rely on it.
    EXPECT_EQ(error->GetTypeRecord(), shaderType);
    EXPECT_EQ(clear->GetTypeRecord(), shaderType);
    const Shader& errorShader = static_cast<const Shader&>(*error);
    const Shader& clearShader = static_cast<const Shader&>(*clear);
    // The load applied both: each parsed its stored form and dropped it with the blob (whether the
    // programs run depends on the device; the Shader object's tests load them on real ones).
    for (const Shader* shader : {&errorShader, &clearShader})
    {
        SCOPED_TRACE(shader->NamedObject::GetName());
        EXPECT_EQ(shader->GetSerializedForm(), nullptr);
        EXPECT_TRUE(shader->GetProgramBlob().IsEmpty());
    }
    EXPECT_STREQ(errorShader.GetName(), "Hidden/InternalErrorShader");
    EXPECT_STREQ(clearShader.GetName(), "Hidden/InternalClear");
    // Another class at the same name is no row of the table.
    EXPECT_EQ(GetBuiltinResourceRegistry().FindInstanceID(nullptr, core::string(kBuiltinErrorShaderName)), 0);
}

// The XR splash's image: a texture of its row, its cube's top light above the middle, its left
// side mid grey below on the left, its corners clear.
TEST_F(ShaderFixtureFileTest, ThePlayersBuiltinLookupFindsTheXRSplashImage)
{
    UseRenderer(kGfxRendererOpenGLCore);
    ScopedBuiltinResourceLookup lookup;
    LogCapture capture;
    // The name is shared by two rows, so the class asked for decides what is found: the texture
    // here, the sprite further down.
    Object* object = GetBuiltinResourceByPath(Texture2D::GetClassTypeRecord(), core::string(kBuiltinSplashTextureName));
    EXPECT_TRUE(capture.Empty());
    ASSERT_NE(object, nullptr);
    const Texture2D& texture = static_cast<const Texture2D&>(*object);
    EXPECT_EQ(texture.GetWidth(), kBuiltinSplashTextureSide);
    EXPECT_EQ(texture.GetHeight(), kBuiltinSplashTextureSide);
    const SharedPixelData* pixels = texture.GetPixelData();
    ASSERT_NE(pixels, nullptr);
    struct Probe
    {
        int32_t column;
        int32_t row; // from the bottom
        uint8_t red;
        uint8_t alpha;
    };
    // Three points inside the cube, each opaque with its own grey, then two opposite corners,
    // which must be fully transparent.
    for (const Probe& probe : {Probe{128, 176, 235, 255}, Probe{80, 86, 150, 255}, Probe{176, 86, 90, 255}, Probe{0, 0, 0, 0},
             Probe{255, 255, 0, 0}})
    {
        // Texels take four bytes and rows are stored from the bottom up. With a side of 256, the
        // probe at column 128, row 176 lies at (176 * 256 + 128) * 4 = 180736. Byte 0 is red and
        // byte 3 alpha; the two between are not checked.
        const uint8_t* texel = pixels->GetBytes() + (size_t(probe.row) * kBuiltinSplashTextureSide + size_t(probe.column)) * 4;
        EXPECT_EQ(texel[0], probe.red) << probe.column << ", " << probe.row;
        EXPECT_EQ(texel[3], probe.alpha) << probe.column << ", " << probe.row;
    }

    // The splash screen's engine logo: the sprite of the same name over the whole of that texture.
    Object* logo = GetBuiltinResourceByPath(Sprite::GetClassTypeRecord(), core::string(kBuiltinSplashTextureName));
    EXPECT_TRUE(capture.Empty());
    ASSERT_NE(logo, nullptr);
    ASSERT_TRUE(logo->IsDerivedFrom(*Sprite::GetClassTypeRecord()));
    const Sprite& sprite = static_cast<const Sprite&>(*logo);
    // The sprite refers to its texture by instance ID, so equality means it uses the very object
    // loaded above and not a second copy.
    EXPECT_EQ(sprite.GetRenderData().m_Texture, texture.GetInstanceID());
    EXPECT_EQ(sprite.GetRect(), Rectf(0.0f, 0.0f, float(kBuiltinSplashTextureSide), float(kBuiltinSplashTextureSide)));
    EXPECT_FLOAT_EQ(sprite.GetPixelsToUnits(), 100.0f);
}

// Written again in process, the file is the one the build wrote.
TEST_F(ShaderFixtureFileTest, TheBuiltinResourcesWriterWritesTheFileTheBuildPlaced)
{
    // One folder per process: runs of other checkouts share the temporary folder.
    const std::string folder = testing::TempDir() + "/quelt-builtin-resources-" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(WriteBuiltinResourcesFile(folder, error)) << error;
    // Reads a whole file, or gives no bytes when it cannot be opened. Two unreadable files would
    // therefore compare equal, which is why each pair below is first checked not to be empty.
    const auto bytesOf = [](const std::string& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<uint8_t> bytes;
        if (file == nullptr)
            return bytes;
        // An int, because fgetc returns EOF outside the range of a byte; in a narrower type a 0xFF
        // byte could be taken for the end.
        int c = 0;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(file);
        return bytes;
    };
    const std::vector<uint8_t> written = bytesOf(folder + "/" + kBuiltinResourcesFileInDataFolder);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, bytesOf(TestProgramPath(std::string("BuiltinResources/") + kBuiltinResourcesFileInDataFolder)));
    // The embedded font's licence goes beside it, as fonts-dejavu-core installs it.
    const std::vector<uint8_t> licence = bytesOf(folder + "/" + kBuiltinFontLicenceInDataFolder);
    EXPECT_FALSE(licence.empty());
    EXPECT_EQ(licence, bytesOf(kBuiltinFontLicenceSource));
    std::filesystem::remove_all(folder);
}

namespace
{
// The dump program's output for a file of the test programs' folder; its exit status must be 0.
std::string DumpFixtureFile(const std::string& relativePath)
{
    // Error output is joined to the standard output, so the callers' searches for messages see
    // both. The quotes keep a file path with spaces in one argument.
    const std::string command = TestProgramPath("QueltShaderDump") + " '" + TestProgramPath(relativePath) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // The text returned here holds none of the lines the callers look for, so a failed start fails
    // their checks.
    if (pipe == nullptr)
        return "popen failed";
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    // pclose gives the wait status, not the bare exit code: a program that exits with 1 shows as
    // 256 on Linux. Zero still means a normal exit with 0; anything else is added to the output,
    // where the callers search for the words "exit status".
    const int status = pclose(pipe);
    return status == 0 ? output : output + "\nexit status " + std::to_string(status);
}
} // namespace

TEST(ShaderDumpProgram, PrintsEveryShaderOfTheFixtureWithNoMessage)
{
    const std::string output = DumpFixtureFile(std::string("ShaderFixtures/") + kShaderFixtureFileName);
    EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
    // Each string is searched for on its own, so the order of the list is not checked. Where a
    // string spans several lines, those lines must follow one another directly: the pass \"COLOR\"
    // line, for instance, must be followed at once by sub-shader 1.
    const char* expected[] = {
        "shader \"Test/Color\" (path ID 1, binary read)\n",
        "  property _Color (Colour) colour default (1, 0.5, 0.25, 1)\n",
        "  property _Intensity (Intensity) range default 0.5\n",
        "  property _MainTex (Texture) texture default \"white\" dimension 2\n",
        "  sub-shader 0: LOD 100, tags QUEUE=Transparent+1 RenderType=Opaque RenderPipeline=Custom\n",
        "    pass 0 \"COLOR\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 15, programs vertex 2 fragment 2\n"
        "  sub-shader 1: LOD 200, tags QUEUE=Transparent+1 RenderType=Opaque\n",
        "  platform 15: 2 programs\n  platform 18: 2 programs\n",
        "shader \"Test/GLOnly\" (path ID 2, binary read)\n",
        "    pass 0 \"P\": normal, state tags none, blend 1/0 mask 15, programs vertex 1 fragment 1\n"
        "  platform 15: 2 programs\n  dependencies 0, baked 1\n",
        "shader \"Test/OldState\" (path ID 3, type-checked read)\n",
        "    pass 0 \"OLDSTATE\": normal, state tags LIGHTMODE=Vertex, blend 5/10 mask 14, programs\n",
        "shader \"Test/Pass\" (path ID 4, binary read)\n",
        "  property _SrcBlend (Source blend) float default 1\n  property _DstBlend (Destination blend) float default 0\n",
        "    pass 0 \"P\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 15, programs vertex 4 fragment 4\n"
        "  platform 15: 4 programs\n  platform 18: 4 programs\n",
        "shader \"Test/VulkanOnly\" (path ID 5, binary read)\n",
        "programs vertex 1 fragment 1\n  platform 18: 2 programs\n  dependencies 0, baked 1\n",
        "shader \"Test/FallbackA\" (path ID 6, binary read)\n  parsed name \"Test/FallbackA\", fallback \"Test/FallbackB\"\n",
        "  dependencies 1, baked 1\n",
        "shader \"Test/FallbackB\" (path ID 7, binary read)\n",
    };
    for (const char* line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin:\n" << output;
    // Messages would begin with the log's brackets or a type word.
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Position"), std::string::npos) << output;
}

TEST(ShaderDumpProgram, PrintsTheBuiltinShadersWithTheClearShadersEightPasses)
{
    const std::string output = DumpFixtureFile(std::string("BuiltinResources/") + kBuiltinResourcesFileInDataFolder);
    EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
    // Passes 0 and 7 are the two ends of the flag range: mask 0 with no flag set, mask 15 with all
    // three. Pass 7 being followed directly by the platform lines shows that it is the last, hence
    // eight passes.
    const char* expected[] = {
        "shader \"Hidden/InternalErrorShader\" (path ID 17, binary read)\n",
        "    pass 0 \"\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 15, programs vertex 2 fragment 2\n"
        "  platform 15: 2 programs\n  platform 18: 2 programs\n",
        "shader \"Hidden/InternalClear\" (path ID 68, binary read)\n",
        "    pass 0 \"\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 0, programs vertex 2 fragment 2\n",
        "    pass 7 \"\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 15, programs vertex 2 fragment 2\n"
        "  platform 15: 2 programs\n  platform 18: 2 programs\n",
    };
    for (const char* line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin:\n" << output;
    // A message of the log would name its source file (the shader's own name holds "rror").
    EXPECT_EQ(output.find("(Filename:"), std::string::npos) << output;
}

// An option without its folder is a usage error, not the name of a fixture file to write.
TEST(ShaderFixtureWriterProgram, AnOptionWithoutItsFolderPrintsTheUsageAndWritesNothing)
{
    const std::string folder = testing::TempDir() + "/quelt-fixture-writer-usage-" + std::to_string(getpid());
    // Clears what an earlier run under the same process ID may have left. It is needed for the
    // next line too: create_directories returns false when the folder already exists.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    for (const char* option : {"--fuzz-seeds", "--build-fuzz-seeds", "--builtin-resources"})
    {
        SCOPED_TRACE(option);
        // The program runs inside the empty folder, so a file it wrote under a relative name would
        // land there and be seen by the check at the end of the round. With && it does not start
        // at all when the change of folder fails.
        const std::string command = "cd '" + folder + "' && '" + TestProgramPath("QueltShaderFixtureWriter") + "' " + option + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[1024];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, read);
        const int status = pclose(pipe);
        // Tells a normal exit from an end by signal before the code is looked at; the code must be
        // exactly 1, not just non-zero.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
        // Searching backwards from position 0 can match at the very start alone, so the usage must
        // be the first thing printed.
        EXPECT_EQ(output.rfind("usage: QueltShaderFixtureWriter ", 0), 0u) << output;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a file named after the option was written";
    }
    std::filesystem::remove_all(folder);
}
