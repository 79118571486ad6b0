// The compute fixture file read back by the real reader: the stored compute shader holds the
// writer's four variants with their kernel, code and lists, and writes back its stored bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

class ComputeFixtureFileTest : public ShaderFixtureFileReading
{
protected:
    // The base class is set up first because OpenFile belongs to it. The path is kept so that
    // StoredBytes can open the same file a second time.
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        m_Path = TestProgramPath(std::string("ShaderFixtures/") + kComputeFixtureFileName);
        OpenFile(m_Path);
    }
    void TearDown() override
    {
        // Still null when a test ended before reading the shader. The object goes before the base
        // class takes down what it set up.
        if (m_Shader != nullptr)
            DestroyObjectInstance(m_Shader);
        ShaderFixtureFileReading::TearDown();
    }
    // Reads the stored object into a new ComputeShader, which m_Shader keeps for TearDown to
    // destroy. There is room for one object, so a test calls this once.
    ComputeShader& ReadComputeShader(bool& typeChecked)
    {
        m_Shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
        m_File->ReadObject(kComputeFixtureFillPathID, 1, true, nullptr, &typeChecked, *m_Shader);
        return *m_Shader;
    }
    // Takes the object's bytes straight from the disk file, past the object reader, so that they
    // can serve as an independent expectation. An object's byte start counts from the file's data
    // start, hence the sum of the two offsets.
    std::vector<uint8_t> StoredBytes() const
    {
        std::ifstream file(m_Path, std::ios::binary);
        const std::vector<uint8_t> all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t start = size_t(m_File->GetStartOffset()) + m_File->GetByteStart(kComputeFixtureFillPathID);
        const size_t size = m_File->GetByteSize(kComputeFixtureFillPathID);
        // A range running past the end of the file gives an empty result, which the test rejects
        // before comparing.
        if (start + size > all.size())
            return {};
        return std::vector<uint8_t>(all.begin() + long(start), all.begin() + long(start + size));
    }

    std::string m_Path;
    ComputeShader* m_Shader = nullptr;
};

TEST_F(ComputeFixtureFileTest, TheStoredShaderHoldsItsFourVariantsAndWritesBackItsBytes)
{
    // Starts as true so that the false expected below can only come from the read itself.
    bool typeChecked = true;
    ComputeShader& shader = ReadComputeShader(typeChecked);
    EXPECT_FALSE(typeChecked) << "the file's type tree is the class's own";
    EXPECT_STREQ(shader.GetName(), "Fill");
    const dynamic_array<ComputeShaderVariant>& variants = shader.GetVariants();
    ASSERT_EQ(variants.size(), 4u);
    // Rows stand in the stored order of the variants. The first two share renderer and code and
    // differ only in level, 12 against 5, so swapping them would be noticed by the level alone.
    const struct
    {
        int32_t renderer;
        int32_t level;
        const char* text; // null: SPIR-V
        const char* doubleText;
    } expected[] = {{17, 12, kComputeFixtureFillGLSL, kComputeFixtureDoubleGLSL}, {17, 5, kComputeFixtureFillGLSL, kComputeFixtureDoubleGLSL},
        {11, 2, kComputeFixtureFillGLSLES, kComputeFixtureDoubleGLSLES}, {21, 0, nullptr, nullptr}};
    for (size_t v = 0; v < variants.size(); ++v)
    {
        SCOPED_TRACE(v);
        const ComputeShaderVariant& variant = variants[v];
        EXPECT_EQ(variant.m_TargetRenderer, expected[v].renderer);
        EXPECT_EQ(variant.m_TargetLevel, expected[v].level);
        // Fatal, because both kernels are indexed right after it.
        ASSERT_EQ(variant.m_Kernels.size(), 2u);
        const ComputeShaderKernel& kernel = variant.m_Kernels[0];
        const ComputeShaderKernel& doubling = variant.m_Kernels[1];
        EXPECT_EQ(kernel.m_NameID, PropertyNameToId("CSMain"));
        EXPECT_EQ(doubling.m_NameID, PropertyNameToId("CSDouble"));
        EXPECT_EQ(kernel.m_ThreadGroupSize[0], kComputeFixtureGroupSize);
        EXPECT_EQ(doubling.m_ThreadGroupSize[0], kComputeFixtureGroupSize);
        if (expected[v].text != nullptr)
        {
            // The string is built from the stored length, so a trailing zero byte or a cut-off end
            // would make it differ from the source text.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(kernel.m_Code.data()), kernel.m_Code.size()), expected[v].text);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(doubling.m_Code.data()), doubling.m_Code.size()), expected[v].doubleText);
            EXPECT_FALSE(variant.m_ResourcesResolved) << "the GL devices read the lists from the program";
            // The text variants end here; everything below holds for the SPIR-V variant alone.
            continue;
        }
        uint32_t magic = 0;
        ASSERT_GE(kernel.m_Code.size(), 4u);
        // The code is a byte array, so its first word is copied out instead of being read through
        // a cast pointer. The size check before it keeps the copy inside the array.
        std::memcpy(&magic, kernel.m_Code.data(), 4);
        EXPECT_EQ(magic, 0x07230203u) << "SPIR-V";
        EXPECT_TRUE(variant.m_ResourcesResolved);
        ASSERT_EQ(kernel.m_OutBuffers.size(), 1u);
        EXPECT_EQ(kernel.m_OutBuffers[0].m_NameID, PropertyNameToId("Result"));
        EXPECT_EQ(kernel.m_OutBuffers[0].m_BindPoint, 0);
        ASSERT_EQ(doubling.m_OutBuffers.size(), 1u);
        EXPECT_EQ(doubling.m_OutBuffers[0].m_NameID, PropertyNameToId("Data"));
        EXPECT_EQ(doubling.m_OutBuffers[0].m_BindPoint, 0);
        EXPECT_TRUE(doubling.m_ConstantBuffers.empty());
        // A kernel lists only where a constant buffer is bound, here at 1 beside the result buffer
        // at 0. The buffer's name, size and parameters are held once by the variant, for all its
        // kernels.
        ASSERT_EQ(kernel.m_ConstantBuffers.size(), 1u);
        EXPECT_EQ(kernel.m_ConstantBuffers[0].m_BindPoint, 1);
        ASSERT_EQ(variant.m_ConstantBuffers.m_Buffers.size(), 1u);
        const ComputeShaderCB& params = variant.m_ConstantBuffers.m_Buffers[0];
        EXPECT_EQ(params.m_NameID, PropertyNameToId("Params"));
        EXPECT_EQ(params.m_ByteSize, 16);
        ASSERT_EQ(params.m_Params.size(), 1u);
        EXPECT_EQ(params.m_Params[0].m_NameID, PropertyNameToId("Scale"));
        EXPECT_EQ(params.m_Params[0].m_Offset, 0);
    }
    const std::vector<uint8_t> stored = StoredBytes();
    ASSERT_FALSE(stored.empty());
    // Comparing whole objects covers what the checks above leave out, such as the other two thread
    // group sizes: a field lost or moved on the way in or out changes the bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(shader), stored);
}
