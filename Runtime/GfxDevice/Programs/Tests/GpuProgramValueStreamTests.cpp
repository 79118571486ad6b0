// Program tables and the value stream they write. Expected streams are spelled out byte by byte
// from the stream layout (16-bit position and count, values, end pairs, texture, buffer and
// sampler blocks), so a change of the format shows here.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Builds an expected stream in little-endian order.
class ExpectedStream
{
public:
    ExpectedStream& U16(uint16_t value) { return Raw(&value, 2); }
    ExpectedStream& U32(uint32_t value) { return Raw(&value, 4); }
    ExpectedStream& F32(float value) { return Raw(&value, 4); }
    ExpectedStream& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            F32(value);
        return *this;
    }
    // Appends zero bytes, counted in bytes and not in values: two zero-filled vectors are 32.
    ExpectedStream& Zeros(size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    ExpectedStream& Entry(uint16_t position, uint16_t count) { return U16(position).U16(count); }
    // The end pair is position -1 as an unsigned 16-bit value, with count 0.
    ExpectedStream& EndBlock() { return U16(0xFFFF).U16(0); }
    /// Empty texture block, buffer end, empty sampler block.
    ExpectedStream& EmptyTail() { return U32(0).U32(0xFFFFFFFFu).U32(0); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    // Copies the value's bytes as they lie in memory, which matches the stream's order on a
    // little-endian host.
    ExpectedStream& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Gives the id the tables and sheets use for a name. Interning the same name again returns the
// same id, which is what lets the tests compare ids taken at different times.
int32_t NameId(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

Vector4f MakeVector(float x, float y, float z, float w)
{
    Vector4f vector;
    vector.x = x;
    vector.y = y;
    vector.z = z;
    vector.w = w;
    return vector;
}

// Fills the sixteen floats with base, base + 1 and so on in storage order, so a misplaced or
// transposed element changes the expected bytes.
Matrix4x4f MakeMatrix(float base)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = base + float(i);
    return matrix;
}

class GpuProgramValueStreamTest : public ::testing::Test
{
protected:
    // Several tests intern built-in names such as quelt_MatrixVP and _ProjectionParams, so the
    // built-in tables are built before the test body runs.
    void SetUp() override { BuildBuiltinShaderParamTables(); }
};

// A device that keeps what the stream readers hand it.
class BindingCaptureDevice : public TracingGfxDevice
{
public:
    // Copies the bindings during the call, because the array handed over may be part of the stream
    // and need not outlive it. A later call replaces what an earlier one stored.
    void SetTextures(int32_t stage, int32_t count, const GfxTextureBinding* textures) override
    {
        TracingGfxDevice::SetTextures(stage, count, textures);
        m_Textures.assign(textures, textures + count);
    }
    void SetSamplers(int32_t stage, int32_t count, const GfxSamplerBinding* samplers) override
    {
        TracingGfxDevice::SetSamplers(stage, count, samplers);
        m_Samplers.assign(samplers, samplers + count);
    }
    std::vector<GfxTextureBinding> m_Textures;
    std::vector<GfxSamplerBinding> m_Samplers;
};
} // namespace

TEST_F(GpuProgramValueStreamTest, AnEmptyProgramHasSizeSixteenAndTheFourEmptyBlocks)
{
    GpuProgramParameters params;
    params.MakeReady();
    // 4 bytes for the end pair of the global block, 4 for the texture count, 4 for the buffer end
    // and 4 for the sampler count.
    EXPECT_EQ(params.m_ValuesSize, 16u);
    ShaderParameterSheet sheet;
    dynamic_array<uint8_t> prepared;
    PrepareValues(params, sheet, prepared);
    const std::vector<uint8_t> expected = ExpectedStream().EndBlock().EmptyTail().Bytes();
    EXPECT_EQ(ToVector(prepared), expected);
    // With nothing declared the two writers must agree byte for byte.
    dynamic_array<uint8_t> written;
    WriteValues(params, &sheet, nullptr, written, 0, nullptr, nullptr);
    EXPECT_EQ(ToVector(written), expected);
}

TEST_F(GpuProgramValueStreamTest, AVectorOfArraySizeZeroIsOneElementOfTwentyStreamBytes)
{
    GpuProgramParameters params;
    // An array size of 0 declares a plain vector, which still takes one element in the stream.
    params.AddVectorParam("_StreamTestTint", 0, 0, kShaderParamDataFloat, 4, -1, nullptr);
    params.MakeReady();
    // The extra 20 bytes are the 4-byte entry header and one vector of 16 bytes.
    EXPECT_EQ(params.m_ValuesSize, 16u + 20u);
    ShaderParameterSheet sheet;
    sheet.SetVector(NameId("_StreamTestTint"), MakeVector(1, 2, 3, 4));
    dynamic_array<uint8_t> out;
    PrepareValues(params, sheet, out);
    EXPECT_EQ(ToVector(out), ExpectedStream().Entry(0, 1).Floats({1, 2, 3, 4}).EndBlock().EmptyTail().Bytes());
}

// PrepareValues takes each value from the sheet's section of its own kind only, copies as many
// elements as both the sheet holds and the program declares, and leaves out what the sheet lacks.
TEST_F(GpuProgramValueStreamTest, PrepareValuesCopiesEachSectionsValuesUpToTheShorterCount)
{
    struct Row
    {
        const char* name;
        ShaderParamType programKind;
        int32_t declared;
        ShaderParamType sheetKind;
        int32_t held; // elements in the sheet; 0: not there
        int32_t streamed; // elements in the stream; 0: no entry
    };
    // The streamed count is the smaller of declared and held when both kinds match, and 0
    // otherwise. For example, the scalar array declares 3 of the sheet's 5 and streams 3, while
    // the short vector array declares 3 but finds 2 and streams 2, without zero fill. A same-named
    // value of another kind does not count as found.
    const Row rows[] = {
        {"_StreamTestPrepScalar", kShaderParamFloat, 1, kShaderParamFloat, 1, 1},
        {"_StreamTestPrepScalarArray", kShaderParamFloat, 3, kShaderParamFloat, 5, 3},
        {"_StreamTestPrepShort", kShaderParamVector, 3, kShaderParamVector, 2, 2},
        {"_StreamTestPrepCapped", kShaderParamVector, 2, kShaderParamVector, 4, 2},
        {"_StreamTestPrepOtherKind", kShaderParamVector, 1, kShaderParamFloat, 1, 0},
        {"_StreamTestPrepMissing", kShaderParamVector, 1, kShaderParamVector, 0, 0},
        {"_StreamTestPrepMatrix", kShaderParamMatrix, 2, kShaderParamMatrix, 1, 1},
        {"_StreamTestPrepMatrixAsVector", kShaderParamMatrix, 1, kShaderParamVector, 1, 0},
    };
    GpuProgramParameters params;
    ShaderParameterSheet sheet;
    // A property of each kind that the program does not ask for, ahead of the others.
    const float unrelated[16] = {};
    for (const ShaderParamType kind : {kShaderParamFloat, kShaderParamVector, kShaderParamMatrix})
        sheet.AddArrayProperty(NameId("_StreamTestPrepUnrelated"), kind, unrelated, 1);
    int32_t index = 0;
    for (const Row& row : rows)
    {
        // The program tables have no separate call for scalars: a scalar is a vector parameter
        // with one column.
        if (row.programKind == kShaderParamMatrix)
            params.AddMatrixParam(row.name, index, row.declared, kShaderParamDataFloat, 4, 4, -1, nullptr);
        else
            params.AddVectorParam(row.name, index, row.declared, kShaderParamDataFloat,
                row.programKind == kShaderParamFloat ? 1 : 4, -1, nullptr);
        // The largest row is two matrices of 64 bytes, so steps of 256 keep the declared offsets
        // from overlapping.
        index += 256;
        if (row.held == 0)
            continue;
        // Element e of row r holds the floats 100 r + e, 100 r + e + 0.5, ...
        std::vector<float> values(size_t(row.held) * GetShaderParamElementSize(row.sheetKind) / 4);
        const size_t floatsPerElement = GetShaderParamElementSize(row.sheetKind) / 4;
        // The row number comes from the element's address, so the loop variable has to stay a
        // reference into the table. In row 2, a vector array, float 5 is component 1 of element 1
        // and becomes 200 + 1 + 0.5 = 201.5.
        for (size_t f = 0; f < values.size(); ++f)
            values[f] = float(100 * (&row - rows)) + float(f / floatsPerElement) + 0.5f * float(f % floatsPerElement);
        ASSERT_TRUE(sheet.AddArrayProperty(NameId(row.name), row.sheetKind, values.data(), row.held)) << row.name;
    }
    params.MakeReady();

    ExpectedStream expected;
    // MakeReady has sorted the table, so the expected entries follow the table's order and not the
    // order of the rows. Each position is traced back to its row by name id.
    for (size_t position = 0; position < params.m_ValueParams.size(); ++position)
    {
        const Row* row = nullptr;
        for (const Row& candidate : rows)
            if (NameId(candidate.name) == params.m_ValueParams[position].m_NameID)
                row = &candidate;
        ASSERT_NE(row, nullptr);
        // An omitted value leaves a gap in the positions, because an entry names its place in the
        // table and not its rank in the stream.
        if (row->streamed == 0)
            continue;
        expected.Entry(uint16_t(position), uint16_t(row->streamed));
        // The program's kind can stand for the sheet's here, since rows whose kinds differ stream
        // nothing and were skipped above.
        const size_t floatsPerElement = GetShaderParamElementSize(row->programKind) / 4;
        for (size_t f = 0; f < size_t(row->streamed) * floatsPerElement; ++f)
            expected.F32(float(100 * (row - rows)) + float(f / floatsPerElement) + 0.5f * float(f % floatsPerElement));
    }
    dynamic_array<uint8_t> prepared;
    PrepareValues(params, sheet, prepared);
    EXPECT_EQ(ToVector(prepared), expected.EndBlock().EmptyTail().Bytes());
}

// Array sizes come from program data: negative ones must not turn into huge fills, sizes past
// 16 bits must not be cut in the entry count, and a table past 4 GiB must not wrap the stream size.
TEST_F(GpuProgramValueStreamTest, ArraySizesFromProgramDataAreClampedAndHugeTablesRefused)
{
    struct Row
    {
        int32_t declared;
        int32_t kept;
    };
    // Negative sizes become 0 and sizes above 65535 become 65535, the largest value the 16-bit
    // count can hold. 0x10000 is the case that would be cut to 0 if it were stored without the
    // clamp.
    const Row rows[] = {{-5, 0}, {INT32_MIN, 0}, {0, 0}, {3, 3}, {0xFFFF, 0xFFFF}, {0x10000, 0xFFFF}, {INT32_MAX, 0xFFFF}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.declared);
        GpuProgramParameters params;
        params.AddVectorParam("_StreamTestClamped", 0, row.declared, kShaderParamDataFloat, 4, -1, nullptr);
        params.MakeReady();
        ASSERT_EQ(params.m_ValueParams.size(), 1u);
        EXPECT_EQ(params.m_ValueParams[0].m_ArraySize, row.kept);
        // A kept size of 0 still means one element, so the smallest table here needs 16 + 4 + 16 =
        // 36 bytes.
        const uint32_t elements = row.kept == 0 ? 1u : uint32_t(row.kept);
        EXPECT_EQ(params.m_ValuesSize, 16u + 4u + 16u * elements);
    }

    // The largest vector array streams its full count.
    GpuProgramParameters large;
    large.AddVectorParam("_StreamTestClamped", 0, 0x7FFFFFFF, kShaderParamDataFloat, 4, -1, nullptr);
    large.MakeReady();
    // The sheet stays empty: WriteValues fills the missing array with zeros, so the stream reaches
    // its full computed size anyway.
    ShaderParameterSheet sheet;
    dynamic_array<uint8_t> out;
    WriteValues(large, &sheet, nullptr, out, 0, nullptr, nullptr);
    ASSERT_EQ(out.size(), size_t(large.m_ValuesSize));
    uint16_t count = 0;
    // The count is the second 16-bit half of the first entry, after its position.
    std::memcpy(&count, out.data() + 2, 2);
    EXPECT_EQ(count, 0xFFFFu);

    // 1100 matrix arrays of 65535 elements need about 4.6 GiB: refused, no values kept.
    GpuProgramParameters huge;
    huge.AddVectorParam("_StreamTestKeptTexture", 0, 1, kShaderParamDataFloat, 4, -1, nullptr);
    // The entries need 1100 x (4 + 65535 x 64) = 4,613,668,400 bytes. That is past 4,294,967,296,
    // so a sum kept in 32 bits would wrap to a plausible 318,701,104 and the refusal would not
    // happen.
    for (int i = 0; i < 1100; ++i)
        huge.AddMatrixParam("_StreamTestHugeMatrix", i, 0xFFFF, kShaderParamDataFloat, 4, 4, -1, nullptr);
    // Shares its name with the value parameter added first. The value is dropped with the whole
    // table while the texture stays, so the refusal concerns values and not names.
    huge.AddTextureParam("_StreamTestKeptTexture", 1, -1, 2, nullptr);
    LogCapture log;
    huge.MakeReady();
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(huge.m_ValueParams.empty());
    // The size is recomputed after the refusal: an empty program's 16 bytes and one 12-byte
    // texture entry.
    EXPECT_EQ(huge.m_ValuesSize, 16u + 12u);
    // WriteValues appends, so the earlier large stream has to go before the exact comparison.
    out.clear();
    WriteValues(huge, &sheet, nullptr, out, 0, nullptr, nullptr);
    EXPECT_EQ(ToVector(out), ExpectedStream().EndBlock().U32(1).U32(1).U32(0xFFFFFFFFu).U32(0).U32(0xFFFFFFFFu).U32(0).Bytes());
}

// Entry positions are 16 bits and 0xFFFF ends a block: the largest table a stream can address has
// 65,534 as its last position. One more entry, in the global table or a constant buffer's, drops
// the program's values with one error; the texture after them still reads back.
TEST_F(GpuProgramValueStreamTest, ATableOfMoreEntriesThanAPositionCanNameIsRefused)
{
    for (const int32_t constantBuffer : {-1, 0})
    {
        // The constant itself is the first refused size, and the largest table that is kept has
        // one entry less.
        for (const size_t entries : {kMaxValueParamTableSize - 1, kMaxValueParamTableSize, kMaxValueParamTableSize + 1})
        {
            SCOPED_TRACE(testing::Message() << "constant buffer " << constantBuffer << ", " << entries << " entries");
            GpuProgramParameters params;
            // The buffer has to be in the list before parameters are added, because they name it
            // by its index, here 0.
            if (constantBuffer >= 0)
            {
                ConstantBuffer buffer;
                buffer.m_NameID = NameId("StreamTestManyValues");
                buffer.m_Size = 16;
                params.m_ConstantBuffers.push_back(buffer);
            }
            // The entries share one name and differ in their index, and each is expected to remain
            // a table entry of its own.
            for (size_t i = 0; i < entries; ++i)
                params.AddVectorParam("_StreamTestMany", int32_t(i), 1, kShaderParamDataFloat, 1, constantBuffer, nullptr);
            params.AddTextureParam("_StreamTestKeptTexture", 1, -1, 2, nullptr);
            LogCapture log;
            params.MakeReady();
            const bool kept = entries < kMaxValueParamTableSize;
            EXPECT_EQ(log.Entries().size(), kept ? 0u : 1u);

            ShaderParameterSheet sheet;
            dynamic_array<uint8_t> out;
            WriteValues(params, &sheet, nullptr, out, 0, nullptr, nullptr);
            // Holds on both sides of the limit. A kept table is written in full with zeros for the
            // missing values, and a refused one is no longer part of the size.
            ASSERT_EQ(out.size(), size_t(params.m_ValuesSize));
            const uint8_t* end = out.data() + out.size();
            size_t visited = 0;
            const auto count = [&](uint32_t, uint32_t, const uint8_t*) { ++visited; };
            const uint8_t* at = ReadValueBlock(out.data(), end, params, -1, count);
            // The blocks have no directory, so they can be reached just by reading them in order:
            // the global one first, then one per constant buffer. A null position ends the walk
            // early.
            for (int32_t buffer = 0; at != nullptr && buffer < int32_t(params.m_ConstantBuffers.size()); ++buffer)
                at = ReadValueBlock(at, end, params, buffer, count);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(visited, kept ? entries : 0u);
            uint32_t textures = 0;
            // After the last value block the position stands on the texture count. A wrong number
            // of value entries or blocks would make this read something else.
            std::memcpy(&textures, at, 4);
            EXPECT_EQ(textures, 1u) << "the texture block follows the value blocks";
        }
    }
}

TEST_F(GpuProgramValueStreamTest, TablesAreSortedScalarsVectorsMatricesAndCounted)
{
    GpuProgramParameters params;
    // Added in the reverse of the expected order, so the result below can only come from sorting
    // in MakeReady.
    params.AddMatrixParam("_StreamTestMatrix", 128, 0, kShaderParamDataFloat, 4, 4, -1, nullptr);
    params.AddVectorParam("_StreamTestVector", 64, 0, kShaderParamDataFloat, 4, -1, nullptr);
    params.AddVectorParam("_StreamTestFloat", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
    params.MakeReady();
    ASSERT_EQ(params.m_ValueParams.size(), 3u);
    EXPECT_EQ(params.m_ValueParams[0].m_NameID, NameId("_StreamTestFloat"));
    EXPECT_EQ(params.m_ValueParams[1].m_NameID, NameId("_StreamTestVector"));
    EXPECT_EQ(params.m_ValueParams[2].m_NameID, NameId("_StreamTestMatrix"));
    EXPECT_EQ(params.m_ScalarCount, 1);
    EXPECT_EQ(params.m_VectorCount, 1);
    EXPECT_EQ(params.m_MatrixCount, 1);
    // 4 bytes for the end pair, 8 for the scalar entry, 20 for the vector, 68 for the matrix and
    // 12 for the three empty tail blocks, 112 in total.
    EXPECT_EQ(params.m_ValuesSize, 4u + 8u + 20u + 68u + 12u);

    ShaderParameterSheet sheet;
    sheet.SetFloat(NameId("_StreamTestFloat"), 0.5f);
    sheet.SetVector(NameId("_StreamTestVector"), MakeVector(5, 6, 7, 8));
    sheet.SetMatrix(NameId("_StreamTestMatrix"), MakeMatrix(100));
    dynamic_array<uint8_t> out;
    WriteValues(params, &sheet, nullptr, out, 0, nullptr, nullptr);
    ExpectedStream expected;
    // The entry positions 0, 1 and 2 refer to the sorted table, not to the order of the Add calls.
    expected.Entry(0, 1).F32(0.5f).Entry(1, 1).Floats({5, 6, 7, 8}).Entry(2, 1);
    for (int i = 0; i < 16; ++i)
        expected.F32(100.0f + float(i));
    expected.EndBlock().EmptyTail();
    EXPECT_EQ(ToVector(out), expected.Bytes());
    EXPECT_LE(out.size(), params.m_ValuesSize);
}

TEST_F(GpuProgramValueStreamTest, PerObjectMatricesTakeTheirSlotsAndOnlyTheLaterFourEnterTables)
{
    GpuProgramParameters params;
    ConstantBuffer buffer;
    buffer.m_NameID = NameId("StreamTestPerDraw");
    buffer.m_Size = 256;
    // The list receives a copy. The local buffer is still used further down for its name id, while
    // the tables are read from the copy in the list.
    params.m_ConstantBuffers.push_back(buffer);
    params.AddMatrixParam("quelt_ObjectToWorld", 0, 0, kShaderParamDataFloat, 4, 4, 0, nullptr);
    params.AddMatrixParam("quelt_MatrixVP", 64, 0, kShaderParamDataFloat, 4, 4, 0, nullptr);
    params.MakeReady();

    const dynamic_array<ValueParameter>& table = params.m_ConstantBuffers[0].m_ValueParams;
    ASSERT_EQ(table.size(), 1u) << "the object-to-world matrix never enters a table";
    EXPECT_EQ(table[0].m_NameID, NameId("quelt_MatrixVP"));
    // The key holds the buffer's size in the upper 16 bits and its name id below: 256 shifted by
    // 16 is 16,777,216, combined with the id.
    const uint32_t key = (256u << 16) | uint32_t(buffer.m_NameID);
    // The slot keeps the offset given at the declaration, 0 here and 64 for the view-projection
    // matrix in slot 5.
    EXPECT_EQ(params.m_BuiltinMatrices[0].m_Index, 0);
    EXPECT_EQ(params.m_BuiltinMatrices[0].m_BufferKey, key);
    EXPECT_EQ(params.m_BuiltinMatrices[5].m_Index, 64);
    EXPECT_EQ(params.m_BuiltinMatrices[5].m_BufferKey, key);
    EXPECT_EQ(params.m_BuiltinMatrices[5].m_RowCount, 4);
    // An index of -1 marks a matrix the program does not declare. Offset 0 is valid, as slot 0
    // shows, so it cannot serve as that mark.
    for (int slot : {1, 2, 3, 4})
        EXPECT_EQ(params.m_BuiltinMatrices[slot].m_Index, -1) << slot;
    // The buffer's block: one matrix entry.
    EXPECT_EQ(params.m_ValuesSize, 4u + (4u + 68u) + 12u);
}

TEST_F(GpuProgramValueStreamTest, ASixthDeclarationKeepsTheFirstFourAsExtrasAndLosesTheFifth)
{
    GpuProgramParameters params;
    // The same matrix is declared six times, at 10 to 15. The slot shows the latest one, 15, and
    // the extras hold 10 to 13 in order. With the four extras full, 14 has no place left.
    for (int32_t index = 10; index < 16; ++index)
        params.AddMatrixParamWithFlags("quelt_MatrixV", index, 0, kShaderParamDataFloat, 4, 4, -1, index == 15 ? 2 : 0, nullptr);
    const BuiltinInstanceMatrixBinding& slot = params.m_BuiltinMatrices[2];
    EXPECT_EQ(slot.m_Index, 15);
    // The last declaration alone passes flag value 2, which the slot reports as a vector array.
    EXPECT_TRUE(slot.m_IsVectorArray);
    EXPECT_EQ(slot.m_BufferKey, 0u) << "a loose matrix keeps key 0";
    for (int extra = 0; extra < 4; ++extra)
        EXPECT_EQ(params.m_BuiltinMatrixExtras[2][extra].m_Index, 10 + extra) << extra;
    // Running out of extras does not affect the value table, which gets an entry per declaration.
    EXPECT_EQ(params.m_ValueParams.size(), 6u) << "the view matrix is also a table value, every time";
}

TEST_F(GpuProgramValueStreamTest, WriteValuesZeroFillsWhatTheSheetLacksAndPatchesWhatIsNotLocal)
{
    GpuProgramParameters params;
    params.AddVectorParam("_StreamTestArray", 0, 4, kShaderParamDataFloat, 4, -1, nullptr);
    params.AddVectorParam("_StreamTestGlobal", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
    params.AddVectorParam("_StreamTestMissing", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
    params.MakeReady();
    // Sorted: the two floats (in either order), then the vector array.
    const bool globalFirst = params.m_ValueParams[0].m_NameID == NameId("_StreamTestGlobal");

    ShaderParameterSheet local;
    const Vector4f two[2] = {MakeVector(1, 2, 3, 4), MakeVector(5, 6, 7, 8)};
    ASSERT_GE(local.AddArrayProperty(NameId("_StreamTestArray"), kShaderParamVector, two, 2), 0);
    ShaderParameterSheet global;
    global.SetFloat(NameId("_StreamTestGlobal"), 9.0f);

    dynamic_array<uint8_t> out;
    out.push_back(0xEE); // the stream is appended: positions count from its start
    GpuProgramPatchLists patches;
    // Starts as true, so the call has to write false itself even though the program declares no
    // textures.
    bool missingTexture = true;
    WriteValues(params, &local, &global, out, 1000, &patches, &missingTexture);

    ExpectedStream expected;
    expected.Zeros(0).Entry(0, 1).F32(globalFirst ? 9.0f : 0.0f).Entry(1, 1).F32(globalFirst ? 0.0f : 9.0f);
    // The array declares 4 vectors and the sheet holds 2, so the entry still says 4 and the last
    // two become 32 zero bytes. PrepareValues would have written a count of 2.
    expected.Entry(2, 4).Floats({1, 2, 3, 4, 5, 6, 7, 8}).Zeros(32).EndBlock().EmptyTail();
    std::vector<uint8_t> withLead = {0xEE};
    withLead.insert(withLead.end(), expected.Bytes().begin(), expected.Bytes().end());
    EXPECT_EQ(ToVector(out), withLead);
    EXPECT_FALSE(missingTexture);

    // Both floats are patched (global and not found); the local array is not.
    ASSERT_EQ(patches.records[kPatchFloats].size(), 2u);
    EXPECT_TRUE(patches.records[kPatchVectors].empty());
    EXPECT_EQ(patches.declaredTotals[kPatchFloats], 2u);
    const GpuProgramPatchRecord& first = patches.records[kPatchFloats][0];
    // The position points at the value and not at its entry, hence the 4 bytes of header. The
    // second scalar follows at 4 + 4 + 4 = 12. The lead byte already in the output is not counted.
    EXPECT_EQ(first.streamPosition, 1000u + 4u) << "base offset plus the first value's place in this stream";
    EXPECT_EQ(patches.records[kPatchFloats][1].streamPosition, 1000u + 12u);
    // The record's place in the list follows the table order found above.
    const GpuProgramPatchRecord& globalRecord = patches.records[kPatchFloats][globalFirst ? 0 : 1];
    EXPECT_EQ(globalRecord.nameID, NameId("_StreamTestGlobal"));
    EXPECT_EQ(globalRecord.availableCount, 1);
    EXPECT_EQ(globalRecord.declaredCount, 1);
}

TEST_F(GpuProgramValueStreamTest, BuiltInValuesAreReadFromTheDeviceBlock)
{
    GpuProgramParameters params;
    params.AddMatrixParam("quelt_MatrixVP", 0, 0, kShaderParamDataFloat, 4, 4, -1, nullptr);
    params.MakeReady();
    BuiltinShaderParamValues builtins;
    builtins.GetWritableMatrixParam(kShaderMatViewProj) = MakeMatrix(1);
    dynamic_array<uint8_t> out;
    GpuProgramPatchLists patches;
    // Both sheets may be null, which leaves the passed built-in block as the sole source.
    WriteValues(params, nullptr, nullptr, out, 0, &patches, nullptr, &builtins);
    ExpectedStream expected;
    expected.Entry(0, 1);
    for (int i = 0; i < 16; ++i)
        expected.F32(1.0f + float(i));
    EXPECT_EQ(ToVector(out), expected.EndBlock().EmptyTail().Bytes());
    ASSERT_EQ(patches.records[kPatchMatrices].size(), 1u);
    // The offset is in bytes from the start of the built-in block and not a matrix index, so the
    // matrix can be found again from the block's address alone.
    EXPECT_EQ(patches.records[kPatchMatrices][0].sourceOffset,
        uint32_t(reinterpret_cast<const uint8_t*>(&builtins.m_Matrices[kShaderMatViewProj]) - reinterpret_cast<const uint8_t*>(&builtins)));
}

TEST_F(GpuProgramValueStreamTest, TexturesMatchByDimensionAndMissingOnesAreFlagged)
{
    // The program parameters below ask for dimension 1, which accepts a texture of whatever
    // dimension, and dimension 2, which the cube does not fit.
    constexpr int32_t kCube = 4;
    GpuProgramParameters params;
    params.AddTextureParam("_StreamTestAny", 3, 1, 1, nullptr);
    params.AddTextureParam("_StreamTestFlat", 5, -1, 2, nullptr);
    params.AddTextureParam("_StreamTestAbsent", 6, 2, 2, nullptr);
    // Samplers come from the program's tables and not from a sheet, so they are added to the list
    // directly.
    params.m_SamplerParams.push_back(SamplerParameter {7, 0xABCD});
    params.MakeReady();
    ShaderParameterSheet sheet;
    sheet.SetTextureProperty(NameId("_StreamTestAny"), 40, kCube);
    sheet.SetTextureProperty(NameId("_StreamTestFlat"), 41, kCube);

    dynamic_array<uint8_t> prepared;
    PrepareValues(params, sheet, prepared);
    // Only the any-dimension parameter takes the cube texture; PrepareValues writes no samplers.
    EXPECT_EQ(ToVector(prepared), ExpectedStream().EndBlock().U32(1).U32(3).U32(1).U32(40).U32(0xFFFFFFFFu).U32(0).Bytes());

    dynamic_array<uint8_t> written;
    GpuProgramPatchLists patches;
    // Starts as false, so a true result below must come from the call.
    bool missing = false;
    WriteValues(params, &sheet, nullptr, written, 0, &patches, &missing);
    // Every parameter writes an entry: the mismatched and the absent ones the default texture.
    const std::vector<uint8_t> expected = ExpectedStream()
                                              .EndBlock()
                                              .U32(3).U32(3).U32(1).U32(40)
                                              .U32(5).U32(0xFFFFFFFFu).U32(0)
                                              .U32(6).U32(2).U32(0)
                                              .U32(0xFFFFFFFFu)
                                              .U32(1).U32(7).U32(0xABCD)
                                              .Bytes();
    // The texture count stays at the declared 3 even though just one was found, so the block's
    // size does not depend on the sheet's contents.
    EXPECT_EQ(ToVector(written), expected);
    EXPECT_TRUE(missing);
    // The two parameters without a fitting texture are not counted as patches either; they show in
    // the flag alone.
    EXPECT_EQ(patches.textureCount, 0u) << "local textures need no patch";

    // Without patch lists the flag stays false.
    missing = true;
    written.clear();
    WriteValues(params, &sheet, nullptr, written, 0, nullptr, &missing);
    EXPECT_FALSE(missing);
}

TEST_F(GpuProgramValueStreamTest, BuffersAreWrittenByPositionWithTheirHandles)
{
    GpuProgramParameters params;
    params.AddBufferParam("_StreamTestBufferA", 0, nullptr);
    params.AddBufferParam("_StreamTestBufferB", 1, nullptr);
    params.MakeReady();
    // The computed size allows 40 bytes for the two buffers, while the entries written below use
    // 16. The size is therefore room to reserve and not the length of the stream.
    EXPECT_EQ(params.m_ValuesSize, 16u + 40u);
    ShaderParameterSheet local;
    local.SetBuffer(NameId("_StreamTestBufferB"), 77);
    ShaderParameterSheet global;
    global.SetBuffer(NameId("_StreamTestBufferA"), 55);

    dynamic_array<uint8_t> prepared;
    PrepareValues(params, local, prepared);
    // Buffer A is absent from this sheet and gets no pair, so B appears first but keeps its own
    // position, 1.
    EXPECT_EQ(ToVector(prepared), ExpectedStream().EndBlock().U32(0).U32(1).U32(77).U32(0xFFFFFFFFu).U32(0).Bytes());

    dynamic_array<uint8_t> written;
    GpuProgramPatchLists patches;
    WriteValues(params, &local, &global, written, 0, &patches, nullptr);
    // With both sheets given, A comes from the global one and B from the local one, and the pairs
    // follow the table's order.
    EXPECT_EQ(ToVector(written), ExpectedStream().EndBlock().U32(0).U32(0).U32(55).U32(1).U32(77).U32(0xFFFFFFFFu).U32(0).Bytes());
    ASSERT_EQ(patches.records[kPatchBuffers].size(), 1u);
    EXPECT_EQ(patches.bufferCount, 1u);
    // The handle lies after 4 bytes of value block end, 4 of texture count and 4 of parameter
    // position. Pointing at the position instead would patch the wrong word.
    EXPECT_EQ(patches.records[kPatchBuffers][0].streamPosition, 12u) << "the global buffer's handle";
}

TEST_F(GpuProgramValueStreamTest, ConstantBufferBlocksFollowTheGlobalBlockByKind)
{
    GpuProgramParameters params;
    const char* names[3] = {"StreamTestOrdinary", "QueltInstancing", "QueltDrawCallInfo"};
    const int32_t kinds[3] = {kConstantBufferOrdinary, kConstantBufferInstancing, kConstantBufferDeviceFilled};
    for (int i = 0; i < 3; ++i)
    {
        ConstantBuffer buffer;
        buffer.m_NameID = NameId(names[i]);
        buffer.m_Size = 16;
        buffer.m_Kind = kinds[i];
        params.m_ConstantBuffers.push_back(buffer);
        // The same name is declared in three buffers of different kinds, so a difference between
        // their blocks comes from the kind alone.
        params.AddVectorParam("_StreamTestShared", 0, 0, kShaderParamDataFloat, 4, i, nullptr);
    }
    params.MakeReady();
    // 4 bytes for the empty global block, 24 for the ordinary buffer (an entry of 20 and its end),
    // 4 each for the other two and 12 for the tail. This matches what WriteValues produces;
    // PrepareValues also fills the per-instance block and needs 20 bytes more.
    EXPECT_EQ(params.m_ValuesSize, 4u + 24u + 4u + 4u + 12u);
    ShaderParameterSheet sheet;
    sheet.SetVector(NameId("_StreamTestShared"), MakeVector(1, 1, 1, 1));

    dynamic_array<uint8_t> prepared;
    PrepareValues(params, sheet, prepared);
    // The per-instance buffer takes its values from the sheet here; the device-filled one never.
    EXPECT_EQ(ToVector(prepared), ExpectedStream()
                                      .EndBlock()
                                      .Entry(0, 1).Floats({1, 1, 1, 1}).EndBlock()
                                      .Entry(0, 1).Floats({1, 1, 1, 1}).EndBlock()
                                      .EndBlock()
                                      .EmptyTail()
                                      .Bytes());
    dynamic_array<uint8_t> written;
    WriteValues(params, &sheet, nullptr, written, 0, nullptr, nullptr);
    // WriteValues reduces the per-instance buffer to its end pair. The block itself must still be
    // there, or a reader would take the next buffer's block for this one.
    EXPECT_EQ(ToVector(written),
        ExpectedStream().EndBlock().Entry(0, 1).Floats({1, 1, 1, 1}).EndBlock().EndBlock().EndBlock().EmptyTail().Bytes());
}

TEST_F(GpuProgramValueStreamTest, ReadersWalkTheStreamAndStopAtItsEnd)
{
    GpuProgramParameters params;
    params.AddVectorParam("_StreamTestFloat", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
    params.AddVectorParam("_StreamTestVector", 0, 2, kShaderParamDataFloat, 4, -1, nullptr);
    params.AddTextureParam("_StreamTestTexture", 2, 0, 2, nullptr);
    params.m_SamplerParams.push_back(SamplerParameter {0, 0x55});
    params.MakeReady();
    ShaderParameterSheet sheet;
    // The vector array is left unset on purpose: WriteValues fills it with zeros, so the reader
    // still visits it with its count of 2.
    sheet.SetFloat(NameId("_StreamTestFloat"), 3.0f);
    sheet.SetTextureProperty(NameId("_StreamTestTexture"), 91, 2);
    dynamic_array<uint8_t> out;
    WriteValues(params, &sheet, nullptr, out, 0, nullptr, nullptr);

    const uint8_t* end = out.data() + out.size();
    std::vector<std::pair<int32_t, int32_t>> entries;
    // Each reader returns the start of the next block, so the calls have to follow the stream's
    // order: values, textures, buffers, samplers.
    const uint8_t* at = ReadValueBlock(out.data(), end, params, -1,
        [&](int32_t position, int32_t count, const uint8_t*) { entries.push_back({position, count}); });
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, int32_t>> {{0, 1}, {1, 2}}));
    BindingCaptureDevice device;
    at = ApplyTextureBlock(at, end, device, 1);
    ASSERT_EQ(device.m_Textures.size(), 1u);
    EXPECT_EQ(device.m_Textures[0].textureIndex, 2);
    EXPECT_EQ(device.m_Textures[0].texture, 91u);
    int buffers = 0;
    at = ReadBufferBlock(at, end, [&](int32_t, uint32_t) { ++buffers; });
    // An empty buffer block is a lone end mark, which moves the position on without calling the
    // visitor.
    EXPECT_EQ(buffers, 0);
    at = ApplySamplerBlock(at, end, device, 1);
    // Ending exactly at the end shows that the readers consume as many bytes as the writer
    // produced.
    EXPECT_EQ(at, end);
    ASSERT_EQ(device.m_Samplers.size(), 1u);
    EXPECT_EQ(device.m_Samplers[0].samplerState, 0x55u);

    // A stream cut anywhere inside is refused, never read past.
    for (size_t cut = 0; cut < out.size(); ++cut)
    {
        // The stream has 80 bytes: 48 for values, 16 for the texture block, 4 for the buffer end
        // and 12 for the sampler block. The cuts run from 0 to 79, so they fall on block borders
        // as well as inside entries.
        const uint8_t* cutEnd = out.data() + cut;
        const uint8_t* p = ReadValueBlock(out.data(), cutEnd, params, -1, [](int32_t, int32_t, const uint8_t*) {});
        // A failed read hands null to the next reader, which has to pass it on. That lets a caller
        // chain all four and check once at the end.
        p = ApplyTextureBlock(p, cutEnd, device, 1);
        p = ReadBufferBlock(p, cutEnd, [](int32_t, uint32_t) {});
        p = ApplySamplerBlock(p, cutEnd, device, 1);
        EXPECT_EQ(p, nullptr) << "cut at " << cut;
    }
}

TEST_F(GpuProgramValueStreamTest, TheValueLookupTriesLocalGlobalBuiltinThenDefaults)
{
    ShaderParameterSheet local;
    local.SetFloat(NameId("_LookupTestBoth"), 1.0f);
    ShaderParameterSheet global;
    global.SetFloat(NameId("_LookupTestBoth"), 2.0f);
    global.SetFloat(NameId("_LookupTestGlobal"), 3.0f);
    BuiltinShaderParamValues builtins;
    int32_t projectionParams = -1;
    // Interning this name gives a built-in id, from which the next line takes the index of its
    // vector in the block.
    InternPropertyName(projectionParams, "_ProjectionParams");
    builtins.GetWritableVectorParam(GetBuiltinPropertyIndex(projectionParams)) = MakeVector(4, 5, 6, 7);

    struct Row
    {
        int32_t name;
        ShaderValueSource source;
        float value;
        int32_t available;
    };
    // The name found in both sheets yields the local 1.0, so the order of the sheets decides. The
    // built-in is a vector read as a float, which gives its first component, 4. A missing name id
    // reports 0 available elements, while a valid id that is not found reports 1.
    const Row rows[] = {
        {NameId("_LookupTestBoth"), kShaderValueFromLocal, 1.0f, 1},
        {NameId("_LookupTestGlobal"), kShaderValueFromGlobal, 3.0f, 1},
        {projectionParams, kShaderValueFromBuiltin, 4.0f, 1},
        {-1, kShaderValueNoName, 0.0f, 0},
        {NameId("_LookupTestNobody"), kShaderValueNotFound, 0.0f, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ShaderValueLookup found = LookupShaderValue(row.name, kShaderParamFloat, &local, &global, &builtins);
        EXPECT_EQ(found.source, row.source);
        EXPECT_EQ(found.availableCount, row.available);
        // The data pointer is set even when nothing was found and then leads to zeros, so a caller
        // can copy without a separate case.
        ASSERT_NE(found.data, nullptr);
        float value;
        std::memcpy(&value, found.data, 4);
        EXPECT_EQ(value, row.value);
    }
}

// A texture is taken only with a texture of a fitting dimension; an entry without one stands for
// the default texture of its own dimension only when no later source has a fitting texture.
TEST_F(GpuProgramValueStreamTest, TheTextureLookupSkipsEntriesWithoutATextureUntilNothingElseFits)
{
    ShaderParameterSheet local;
    ShaderParameterSheet global;
    // In these sheets texture 0 is an entry without a texture. This one must not hide the fitting
    // texture 55 in the global sheet.
    local.SetTextureProperty(NameId("_TexLookupHidden"), 0, 3);
    global.SetTextureProperty(NameId("_TexLookupHidden"), 55, 2);
    local.SetTextureProperty(NameId("_TexLookupEmptyOnly"), 0, 3);
    local.SetTextureProperty(NameId("_TexLookupWrongThenEmpty"), 61, 4);
    global.SetTextureProperty(NameId("_TexLookupWrongThenEmpty"), 0, 5);
    local.SetTextureProperty(NameId("_TexLookupEmptyThenWrong"), 0, 3);
    global.SetTextureProperty(NameId("_TexLookupEmptyThenWrong"), 62, 4);
    local.SetTextureProperty(NameId("_TexLookupLocal"), 60, 2);
    global.SetTextureProperty(NameId("_TexLookupLocal"), 70, 2);
    global.SetTextureProperty(NameId("_TexLookupWrongOnly"), 63, 4);

    struct Row
    {
        const char* name;
        int32_t dimension;
        ShaderValueSource source;
        TextureID texture;
        int32_t valueDimension;
    };
    // A fitting texture wins wherever it is. Failing that, the entry without a texture is taken
    // with its own dimension: "_TexLookupEmptyOnly" asks for 2 and gets 3. With neither, the
    // requested dimension comes back as not found. "_TexLookupEmptyThenWrong" shows both cases:
    // asked for 2 it falls back to the local entry, asked for 4 it takes texture 62.
    const Row rows[] = {
        {"_TexLookupHidden", 2, kShaderValueFromGlobal, 55, 2},
        {"_TexLookupHidden", 1, kShaderValueFromGlobal, 55, 2},
        {"_TexLookupEmptyOnly", 2, kShaderValueFromLocal, 0, 3},
        {"_TexLookupWrongThenEmpty", 2, kShaderValueFromGlobal, 0, 5},
        {"_TexLookupEmptyThenWrong", 2, kShaderValueFromLocal, 0, 3},
        {"_TexLookupEmptyThenWrong", 4, kShaderValueFromGlobal, 62, 4},
        {"_TexLookupLocal", 2, kShaderValueFromLocal, 60, 2},
        {"_TexLookupWrongOnly", 2, kShaderValueNotFound, 0, 2},
        {"_TexLookupNobody", 3, kShaderValueNotFound, 0, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + " dimension " + std::to_string(row.dimension));
        // No built-ins are passed, so just the two sheets can supply a texture.
        const ShaderTextureLookup found = LookupShaderTexture(NameId(row.name), row.dimension, &local, &global, nullptr);
        EXPECT_EQ(found.source, row.source);
        EXPECT_EQ(found.value.textureID, row.texture);
        EXPECT_EQ(found.value.dimension, row.valueDimension);
    }
}

TEST(PropertyNameSetTest, KeepsOrdinaryIdsSortedOnceAndSkipsBuiltins)
{
    PropertyNameSet names;
    // The list mixes repeats, an unsorted order and a built-in id. The built-in is left out, but
    // -1 is kept like an ordinary id and sorts first.
    for (int32_t id : {7, 3, 7, -1, MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 2), 5, 3})
        names.Add(id);
    const dynamic_array<int32_t>& kept = names.GetNames();
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t> {-1, 3, 5, 7}));
}

TEST_F(GpuProgramValueStreamTest, BuildingRecordsEveryNameInTheCallersSet)
{
    PropertyNameSet names;
    GpuProgramParameters params;
    params.AddVectorParam("_NameSetTestA", 0, 0, kShaderParamDataFloat, 4, -1, &names);
    params.AddTextureParam("_NameSetTestB", 0, -1, 2, &names);
    params.AddBufferParam("_NameSetTestC", 0, &names);
    params.AddUAVParam("_NameSetTestD", 0, 0, &names);
    params.AddMatrixParam("quelt_MatrixVP", 0, 0, kShaderParamDataFloat, 4, 4, -1, &names);
    const dynamic_array<int32_t>& kept = names.GetNames();
    // Four names remain of five declarations, one each from a value, a texture, a buffer and a
    // UAV.
    EXPECT_EQ(kept.size(), 4u) << "the built-in matrix is not recorded";
    // A binary search works here because the set keeps its ids sorted.
    for (const char* name : {"_NameSetTestA", "_NameSetTestB", "_NameSetTestC", "_NameSetTestD"})
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), NameId(name))) << name;
}

TEST_F(GpuProgramValueStreamTest, TheValueCacheGivesEachParameterItsFloatsAndStartsUnset)
{
    GpuProgramParameters params;
    ConstantBuffer buffer;
    buffer.m_NameID = NameId("StreamTestCached");
    params.m_ConstantBuffers.push_back(buffer);
    params.AddVectorParam("_CacheTestFloat", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
    params.AddVectorParam("_CacheTestVectors", 0, 2, kShaderParamDataFloat, 4, -1, nullptr);
    params.AddMatrixParam("_CacheTestMatrix", 0, 0, kShaderParamDataFloat, 3, 3, 0, nullptr);
    params.AddVectorParam("_CacheTestLast", 0, 0, kShaderParamDataFloat, 2, 0, nullptr);
    // The cache follows the sorted tables, so they must be finished before Build reads them.
    params.MakeReady();
    GpuProgramValueCache cache(kMemShader);
    cache.Build(params);
    // Global table first (float, two vectors), then the buffer's (float2, then the 3x3 matrix).
    const dynamic_array<uint32_t>& offsets = cache.GetOffsets();
    // The offsets count floats. The scalar takes 1 and the two vectors 8, so the buffer's table
    // starts at 9. Its float2 sorts before the matrix although it was added later, which puts the
    // matrix at 9 + 2 = 11.
    EXPECT_EQ(std::vector<uint32_t>(offsets.begin(), offsets.end()), (std::vector<uint32_t> {0, 1, 9, 11}));
    // The 3x3 matrix takes 9 floats, without padding to four columns: 11 + 9 = 20.
    ASSERT_EQ(cache.GetValues().size(), 20u);
    for (float value : cache.GetValues())
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        // Bits are compared instead of floats, since a NaN does not equal itself and the two zeros
        // do equal each other.
        EXPECT_EQ(bits, kGpuProgramValueCacheUnset);
    }
}

// A pass's stage blocks: each stage with both a program and tables gets its own WriteValues stream,
// in stage order, at its own place in the one buffer (which grows past its first block on the way);
// a stage missing either gets no block, wherever it sits between the others.
TEST_F(GpuProgramValueStreamTest, StageBlocksHoldEachStagesOwnStreamAndNothingForAStageWithoutAProgram)
{
    GpuProgramParameters vertex;
    vertex.AddVectorParam("_StageBlockTint", 0, 0, kShaderParamDataFloat, 4, -1, nullptr);
    vertex.AddVectorParam("_StageBlockGlobal", 16, 0, kShaderParamDataFloat, 1, -1, nullptr);
    vertex.MakeReady();
    GpuProgramParameters fragment;
    // The sheets do not set this array, so it is written as 40 zero vectors. Its 640 bytes make
    // this stage's stream 660 bytes long, against 44 for the vertex stage, and force the buffer to
    // grow between the two.
    fragment.AddVectorParam("_StageBlockArray", 0, 40, kShaderParamDataFloat, 4, -1, nullptr);
    fragment.MakeReady();
    GpuProgramParameters unbound;
    unbound.MakeReady();
    ShaderParameterSheet local, global;
    local.SetVector(NameId("_StageBlockTint"), MakeVector(1, 2, 3, 4));
    global.SetFloat(NameId("_StageBlockGlobal"), 5.0f);
    BuiltinShaderParamValues builtins;

    // Never dereferenced: a block is made from the tables, the program only says the stage binds.
    alignas(8) static uint8_t programBytes[8];
    GpuProgram* program = reinterpret_cast<GpuProgram*>(programBytes);
    // Slots 0 and 4 have both parts, slot 1 lacks tables, slot 2 lacks a program, and 3 and 5 have
    // nothing. The gaps check that a block is stored under its stage's slot and not under its rank
    // among the written ones.
    ShaderStagePrograms stages;
    stages.programs[0] = program;
    stages.parameters[0] = &vertex;
    stages.programs[1] = program; // no tables
    stages.parameters[2] = &unbound; // no program
    stages.programs[4] = program;
    stages.parameters[4] = &fragment;

    // The second run starts with 12 bytes already in the buffer, a multiple of 4 that keeps the
    // entries aligned.
    for (const size_t start : {size_t(0), size_t(12)})
    {
        SCOPED_TRACE(start);
        dynamic_array<uint8_t> buffer;
        buffer.resize_initialized(start, 0xAB);
        PreparedShaderValues blocks;
        // Leaves old data in a slot that gets no block; the function has to clear it, or slot 2
        // would keep a pointer and a size of 99.
        blocks.values[2] = buffer.data();
        blocks.sizes[2] = 99;
        PrepareStageParameterBlocks(buffer, stages, &local, &global, &builtins, blocks);
        const GpuProgramParameters* expected[kShaderStageCount] = {&vertex, nullptr, nullptr, nullptr, &fragment, nullptr};
        size_t at = start;
        for (int32_t slot = 0; slot < kShaderStageCount; ++slot)
        {
            SCOPED_TRACE(slot);
            if (expected[slot] == nullptr)
            {
                EXPECT_EQ(blocks.values[slot], nullptr);
                EXPECT_EQ(blocks.sizes[slot], 0u);
                continue;
            }
            dynamic_array<uint8_t> alone;
            // The same stream written into a buffer of its own serves as the reference for size
            // and bytes.
            WriteValues(*expected[slot], &local, &global, alone, 0, nullptr, nullptr, &builtins);
            ASSERT_EQ(blocks.sizes[slot], alone.size());
            // Compared with the buffer's address after the call. A pointer taken before the second
            // stage was written could refer to storage the buffer has since left.
            EXPECT_EQ(blocks.values[slot], buffer.data() + at);
            EXPECT_EQ(std::memcmp(blocks.values[slot], alone.data(), alone.size()), 0);
            at += alone.size();
        }
        // The blocks lie back to back with nothing after the last: with a start of 12 they begin
        // at 12 and 56, and the buffer ends at 716.
        EXPECT_EQ(buffer.size(), at);
    }
}

