// A sub-program's defaults and its append operations: which table each parameter lands in, and
// that names of any length read back as given.
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"

namespace
{
// Builds sub-programs through their Add calls and then reads the public tables back directly. The
// order of calls matters: a vector or matrix goes to the loose tables until a constant buffer is
// added, and to the newest buffer after that. The records hold a name as an id, so this helper
// turns the id back into text; returning std::string makes the comparisons check characters rather
// than pointers. Size checks use ASSERT because the lines after them index into the same arrays.
std::string SubProgramTestNameOf(int32_t id)
{
    return GetPropertyName(id);
}

TEST(SerializedSubProgram, NewSubProgramServesEveryTierWithoutBlobEntry)
{
    SerializedSubProgram sub;
    EXPECT_EQ(sub.m_ShaderHardwareTier, kShaderHardwareTierAny);
    EXPECT_EQ(sub.m_GpuProgramType, 0);
    EXPECT_EQ(sub.m_ShaderRequirements, 0);
    // The largest unsigned value stands for "no entry", which leaves 0 free as a real index.
    EXPECT_EQ(sub.m_BlobIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(sub.m_KeywordBits.IsEmpty());
    EXPECT_EQ(sub.m_Code.GetMemoryLabel(), kMemDynamicArray);
    EXPECT_EQ(sub.m_KeywordIndices.GetMemoryLabel(), kMemShader);
    // Capacity, not size: the tables start empty with room reserved, so up to eight vectors can be
    // added before the array has to grow. The comparison is exact, so changing a reservation means
    // changing this test.
    EXPECT_EQ(sub.m_VectorParams.capacity(), 8u);
    EXPECT_EQ(sub.m_MatrixParams.capacity(), 4u);
    EXPECT_EQ(sub.m_TextureParams.capacity(), 4u);
    EXPECT_EQ(sub.m_Channels.m_SourceMap, 0u);
}

TEST(SerializedSubProgram, ValuesGoToTheLastConstantBufferOnceThereIsOne)
{
    SerializedSubProgram sub;
    // No constant buffer exists yet, so this vector and the matrix after it land in m_VectorParams
    // and m_MatrixParams.
    sub.AddVectorParam("_Color", 0, 0, 0, 4);
    sub.AddMatrixParam("_Loose", 16, 0, 0, 4);
    sub.AddConstantBuffer("FirstBuffer", 64);
    sub.AddVectorParam("_InFirst", 0, 0, 0, 3);
    sub.AddConstantBuffer("SecondBuffer", 128);
    // The numbers are index 0, array size 2, type 1 and 3 rows; the column count is not passed and
    // reads back as 4. For the vector that follows, the last number is the column count instead:
    // 96, 0, 5, 2 gives index 96, type 5, one row and 2 columns.
    sub.AddMatrixParam("_InSecond", 0, 2, 1, 3);
    sub.AddVectorParam("_AlsoInSecond", 96, 0, 5, 2);

    // Still one entry, although two more vectors were added later: those went into the buffers.
    ASSERT_EQ(sub.m_VectorParams.size(), 1u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_VectorParams[0].m_NameID), "_Color");
    ASSERT_EQ(sub.m_MatrixParams.size(), 1u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_MatrixParams[0].m_NameID), "_Loose");
    ASSERT_EQ(sub.m_ConstantBuffers.size(), 2u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_ConstantBuffers[0].m_NameID), "FirstBuffer");
    EXPECT_EQ(sub.m_ConstantBuffers[0].m_Size, 64);
    ASSERT_EQ(sub.m_ConstantBuffers[0].m_ValueParams.size(), 1u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_ConstantBuffers[0].m_ValueParams[0].m_NameID), "_InFirst");

    const dynamic_array<ValueParameter>& second = sub.m_ConstantBuffers[1].m_ValueParams;
    ASSERT_EQ(second.size(), 2u); // appended in call order, never into the earlier buffer
    const ValueParameter& matrix = second[0];
    EXPECT_EQ(SubProgramTestNameOf(matrix.m_NameID), "_InSecond");
    EXPECT_TRUE(matrix.IsMatrix());
    EXPECT_EQ(matrix.m_ArraySize, 2);
    EXPECT_EQ(matrix.m_Type, 1);
    EXPECT_EQ(matrix.m_RowCount, 3);
    EXPECT_EQ(matrix.m_ColCount, 4);
    const ValueParameter& vector = second[1];
    EXPECT_FALSE(vector.IsMatrix());
    EXPECT_EQ(vector.m_Index, 96);
    EXPECT_EQ(vector.m_Type, 5);
    EXPECT_EQ(vector.m_RowCount, 1);
    EXPECT_EQ(vector.m_ColCount, 2);
}

TEST(SerializedSubProgram, EveryAppendedRecordHasNoNameIndexAndKeepsItsName)
{
    // Names past the 15 characters an engine string holds inline as well as short ones.
    const char* shortName = "_Tex";
    const char* longName = "_AVeryLongPropertyNameOfManyCharacters";
    SerializedSubProgram sub;
    sub.AddTextureParam(longName, 2, -1, 2);
    sub.AddTextureParam(shortName, 3, 7, 4);
    sub.AddUAVParam(longName, 1, 5);
    sub.AddBufferParam(shortName, 6);
    sub.AddConstantBufferBinding(longName, 2);
    sub.AddConstantBuffer(shortName, 16);
    // Must follow AddConstantBuffer: the vector lands in that buffer's m_ValueParams, which the
    // last check of this test indexes without a size check.
    sub.AddVectorParam(longName, 0, 0, 0, 4);
    // A sampler is added by state and bind point without a name, so it has no part in the name
    // checks below.
    sub.AddSamplerParam(0x1234u, 3);

    ASSERT_EQ(sub.m_TextureParams.size(), 2u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_TextureParams[0].m_NameID), longName);
    EXPECT_EQ(sub.m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(sub.m_TextureParams[0].m_Dimension, 2);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_TextureParams[1].m_NameID), shortName);
    EXPECT_EQ(sub.m_TextureParams[1].m_SamplerIndex, 7);
    ASSERT_EQ(sub.m_UAVParams.size(), 1u);
    EXPECT_EQ(sub.m_UAVParams[0].m_OriginalIndex, 5);
    ASSERT_EQ(sub.m_BufferParams.size(), 1u);
    EXPECT_EQ(sub.m_BufferParams[0].m_Index, 6);
    ASSERT_EQ(sub.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(SubProgramTestNameOf(sub.m_ConstantBufferBindings[0].m_NameID), longName);
    ASSERT_EQ(sub.m_Samplers.size(), 1u);
    EXPECT_EQ(sub.m_Samplers[0].m_SamplerState, 0x1234u);
    EXPECT_EQ(sub.m_Samplers[0].m_BindPoint, 3u);

    // The name is carried by m_NameID alone; m_NameIndex stays at -1 in each kind of named record
    // added here.
    for (const TextureParameter& p : sub.m_TextureParams)
        EXPECT_EQ(p.m_NameIndex, -1);
    EXPECT_EQ(sub.m_UAVParams[0].m_NameIndex, -1);
    EXPECT_EQ(sub.m_BufferParams[0].m_NameIndex, -1);
    EXPECT_EQ(sub.m_ConstantBufferBindings[0].m_NameIndex, -1);
    EXPECT_EQ(sub.m_ConstantBuffers[0].m_NameIndex, -1);
    EXPECT_EQ(sub.m_ConstantBuffers[0].m_ValueParams[0].m_NameIndex, -1);
}

TEST(SerializedSubProgram, CopiesAreIndependent)
{
    SerializedSubProgram sub;
    sub.AddConstantBuffer("Buffer", 32);
    sub.AddVectorParam("_InBuffer", 0, 0, 0, 4);
    sub.m_Channels.Bind(3, 4);
    SerializedSubProgram copy = sub;
    copy.m_ConstantBuffers[0].m_ValueParams[0].m_Index = 48;
    // The copy already has a buffer, so this lands in its nested array. If the two objects shared
    // that array, the original would show two parameters and the index 48.
    copy.AddVectorParam("_More", 16, 0, 0, 4);
    copy.m_Channels.Bind(4, 4);
    EXPECT_EQ(sub.m_ConstantBuffers[0].m_ValueParams.size(), 1u);
    EXPECT_EQ(sub.m_ConstantBuffers[0].m_ValueParams[0].m_Index, 0);
    EXPECT_EQ(sub.m_Channels.m_Channels[0].source, 3);
}
} // namespace
