// The shader fixture file read back through the real file reader into the Shader stand-in: the
// rewrite is stable, each device unpacks its slice, the entries read as the sub-programs the
// fixture describes, the SPIR-V twins validate, the version-1 state is upgraded, and the dump
// program prints the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/SmolV.h"
#include "Runtime/GfxDevice/vulkan/Tests/SpirvTestModules.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/TestPaths.h"

namespace
{
// A device that reports the renderer a test wants.
class FixtureRendererDevice : public NullGfxDevice
{
public:
    explicit FixtureRendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

class ShaderFixtureFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        m_File = new (AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization))
            SerializedFile(kMemSerialization);
        const std::string path = TestProgramPath(std::string("ShaderFixtures/") + kShaderFixtureFileName);
        ASSERT_EQ(m_File->Open(core::string(path.c_str()), ResourceImageGroup(), 7168, false, 0, 0, -1), kSerializedFileOpened)
            << path;
    }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        if (m_File != nullptr)
            m_File->Release();
        SetExecutingGfxDevice(nullptr);
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
        m_FileSystem.Release();
    }
    void UseRenderer(GfxDeviceRenderer renderer)
    {
        m_Device = std::make_unique<FixtureRendererDevice>(renderer);
        SetExecutingGfxDevice(m_Device.get());
    }
    Shader& ReadShader(int64_t pathID, bool* typeChecked = nullptr)
    {
        Shader* shader =
            static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        m_Shaders.push_back(shader);
        m_File->ReadObject(pathID, 1, true, nullptr, typeChecked, *shader);
        return *shader;
    }
    // Entry `index` of the shader's unpacked blob as a sub-program.
    static std::unique_ptr<SerializedSubProgram> Entry(const Shader& shader, uint32_t index)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!GetShaderBlobEntry(shader.GetStoredForm().GetProgramBlob(), index, data, size))
            return nullptr;
        return ReadSubProgramFromBlob(data, data + size);
    }

    TestFileSystem m_FileSystem;
    bool m_MadeReadManager = false;
    SerializedFile* m_File = nullptr;
    std::vector<Shader*> m_Shaders;
    std::unique_ptr<FixtureRendererDevice> m_Device;
};

std::string NameOf(int32_t id)
{
    return GetPropertyNameString(id);
}
}

TEST_F(ShaderFixtureFileTest, WritingWhatWasReadAndReadingItAgainGivesTheSameBytes)
{
    LogCapture capture;
    for (int64_t pathID : {1, 2, 3})
    {
        SCOPED_TRACE(pathID);
        Shader& read = ReadShader(pathID);
        const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(read);
        Shader* again = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        m_Shaders.push_back(again);
        ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(first, *again).outOfRange);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*again), first);
        // The rewrite stores the five slice arrays empty and the shader as baked: its last bytes are
        // five zero counts, the dependency list and the flag.
        ASSERT_GE(first.size(), 32u);
        EXPECT_EQ(first.back(), 0);
        EXPECT_EQ(first[first.size() - 4], 1);
        EXPECT_TRUE(again->GetStoredForm().m_ShaderIsBaked);
        EXPECT_TRUE(again->GetStoredForm().GetProgramBlob().IsEmpty());
    }
    EXPECT_TRUE(capture.Empty());
}

TEST_F(ShaderFixtureFileTest, TheOpenGLCoreSliceHoldsTheGLSLProgramsWithTheirTables)
{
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
        expected.AddMatrixParam("quelt_ObjectToWorld", 0, 0, 0, 4);
        expected.AddMatrixParam("quelt_MatrixVP", 1, 0, 0, 4);
        expected.AddVectorParam("_Color", 2, 0, 0, 4);
        if (index == 0)
            expected.m_Channels.Bind(0, 0);
        EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);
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
        EXPECT_TRUE(entry->m_ConstantBuffers.empty());
        EXPECT_EQ(entry->m_Channels.m_SourceMap, expected.m_Channels.m_SourceMap);
        ASSERT_EQ(entry->m_Channels.m_Channels.size(), expected.m_Channels.m_Channels.size());
        const std::string code(entry->m_Code.begin(), entry->m_Code.end());
        EXPECT_NE(code.find("#ifdef VERTEX"), std::string::npos);
        EXPECT_NE(code.find("#ifdef FRAGMENT"), std::string::npos);
    }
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
    const std::vector<std::vector<uint32_t>> modules = GetShaderFixtureSpirvModules();
    for (uint32_t index : {0u, 1u})
    {
        SCOPED_TRACE(index);
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_GpuProgramType, 25);
        const size_t decodedSize = smolv::GetDecodedBufferSize(entry->m_Code.data(), entry->m_Code.size());
        ASSERT_EQ(decodedSize, modules[index].size() * 4);
        std::vector<uint32_t> words(decodedSize / 4);
        ASSERT_TRUE(smolv::Decode(entry->m_Code.data(), entry->m_Code.size(), words.data(), decodedSize));
        EXPECT_EQ(words, modules[index]);
        EXPECT_EQ(ValidateSpirv(words), "");
        ASSERT_EQ(entry->m_ConstantBuffers.size(), 1u);
        EXPECT_EQ(NameOf(entry->m_ConstantBuffers[0].m_NameID), index == 0 ? "UnlitVertex" : "UnlitFragment");
        ASSERT_EQ(entry->m_ConstantBufferBindings.size(), 1u);
    }
}

TEST_F(ShaderFixtureFileTest, AShaderWithoutTheDevicesPlatformGivesTheFirstSliceWithAnError)
{
    UseRenderer(kGfxRendererVulkan);
    LogCapture capture;
    Shader& shader = ReadShader(2);
    EXPECT_EQ(capture.CountContaining("Desired shader compiler platform 18 is not available in shader blob"), 1u);
    std::unique_ptr<SerializedSubProgram> entry = Entry(shader, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_GpuProgramType, kShaderFixtureGLSLProgramType);

    // The null device takes slice 0 and says nothing.
    UseRenderer(kGfxRendererNull);
    LogCapture quiet;
    Shader& onNull = ReadShader(1);
    EXPECT_TRUE(quiet.Empty());
    std::unique_ptr<SerializedSubProgram> first = Entry(onNull, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_GpuProgramType, kShaderFixtureGLSLProgramType);
}

TEST_F(ShaderFixtureFileTest, TheParsedFormsReadAsTheyWereBuilt)
{
    bool typeChecked = true;
    Shader& color = ReadShader(1, &typeChecked);
    EXPECT_FALSE(typeChecked);  // the current layout: the binary read
    ASSERT_NE(color.GetStoredForm().GetParsedForm(), nullptr);
    const SerializedShader& parsed = *color.GetStoredForm().GetParsedForm();
    EXPECT_STREQ(color.NamedObject::GetName(), "Test/Color");
    EXPECT_EQ(parsed.m_Name, "Test/Color");
    ASSERT_EQ(parsed.m_PropInfo.m_Props.size(), 3u);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[2].m_DefTexture.m_DefaultName, "white");
    ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes.at(0);
    ASSERT_EQ(pass.m_Programs[1].m_SubPrograms.size(), 2u);
    EXPECT_EQ(NameOf(pass.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_NameID), "_Color");
    EXPECT_EQ(pass.m_Programs[2].m_SubPrograms[1].m_BlobIndex, 1u);
    EXPECT_EQ(NameOf(pass.m_State.culling.name), "_Cull");

    // The version-1 state: read type-checked, its one blend set in render target 0.
    Shader& old = ReadShader(3, &typeChecked);
    EXPECT_TRUE(typeChecked);
    const SerializedShaderState& state = old.GetStoredForm().GetParsedForm()->m_SubShaders.at(0).m_Passes.at(0).m_State;
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 14.0f);
    for (int target = 1; target < kSerializedRenderTargetCount; ++target)
        EXPECT_EQ(state.rtBlend[target], SerializedShaderRTBlendState());
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.culling.val, 2.0f);
}

TEST(ShaderDumpProgram, PrintsEveryShaderOfTheFixtureWithNoMessage)
{
    const std::string command = TestProgramPath("QueltShaderDump") + " " +
        TestProgramPath(std::string("ShaderFixtures/") + kShaderFixtureFileName) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0) << output;
    const char* expected[] = {
        "shader \"Test/Color\" (path ID 1, binary read)\n",
        "  property _Color (Colour) colour default (1, 0.5, 0.25, 1)\n",
        "  property _Intensity (Intensity) range default 0.5\n",
        "  property _MainTex (Texture) texture default \"white\" dimension 2\n",
        "  sub-shader 0: LOD 100, tags ",
        "    pass 0 \"COLOR\": normal, state tags LIGHTMODE=ALWAYS, blend 1/0 mask 15, programs vertex 2 fragment 2\n",
        "  platform 15: 2 programs\n  platform 18: 2 programs\n",
        "shader \"Test/GLOnly\" (path ID 2, binary read)\n",
        "shader \"Test/OldState\" (path ID 3, type-checked read)\n",
        "    pass 0 \"OLDSTATE\": normal, state tags LIGHTMODE=Vertex, blend 5/10 mask 14, programs\n",
    };
    for (const char* line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin:\n" << output;
    // Messages would begin with the log's brackets or a type word.
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Position"), std::string::npos) << output;
}
