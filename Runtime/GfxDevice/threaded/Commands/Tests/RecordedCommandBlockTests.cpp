/*
 * Checks that a recorded block of commands gets its late-bound values filled in at the right byte
 * positions. A test adds patch records to a recording context, and the block is created from raw
 * bytes plus a copy of that context. The values then come from a parameter sheet, the device's
 * built-in values or a default. They are written either straight into an output buffer, or into
 * sections that pass through a queue and are applied to the block's own bytes. Distinct fill
 * bytes, 0xAB in the block and 0xCD in the output, reveal any write outside a record.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/Commands/RecordedCommandBlock.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingContext.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Records and sheets refer to a property by number, so a test uses the one id returned here for
// both. A name that is interned but never put in the sheet serves as a missing value.
int32_t PatchTestName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

// Sets only the fields that every list needs. The texture test fills in index and samplerIndex
// itself.
GpuProgramPatchRecord ValueRecord(uint64_t position, int32_t nameID, uint16_t declared)
{
    GpuProgramPatchRecord record;
    record.streamPosition = position;
    record.nameID = nameID;
    record.declaredCount = declared;
    return record;
}

// Keeps the counters in step with the lists, as a block relies on both. Value lists count declared
// elements, so one record declaring 4 vectors adds 4, while textures and buffers count one per
// record. The comparison depends on the value lists coming before kPatchTextures in the enum.
void AddRecord(RecordingContext& context, GpuProgramPatchList list, const GpuProgramPatchRecord& record)
{
    context.m_Patches.records[list].push_back(record);
    if (list < kPatchTextures)
        context.m_Patches.declaredTotals[list] += record.declaredCount;
    else if (list == kPatchTextures)
        ++context.m_Patches.textureCount;
    else
        ++context.m_Patches.bufferCount;
}

// A block over `size` bytes of 0xAB, released when the test ends.
struct BlockHolder
{
    explicit BlockHolder(const RecordingContext& context, uint32_t size = 256)
    {
        // This vector is gone when the constructor returns, so the block has to keep its own copy
        // of the bytes.
        std::vector<uint8_t> bytes(size, 0xAB);
        block = RecordedCommandBlock::Create(kMemGfxDevice, bytes.data(), size, context);
    }
    // Gives back the single reference that Create handed out.
    ~BlockHolder() { block->Release(); }
    RecordedCommandBlock* block;
};

// Copies the bytes out instead of casting the pointer, which would break the aliasing rules and
// require the offset to be aligned for T.
template<typename T>
T ReadAt(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

class RecordedCommandBlockTest : public ::testing::Test
{
protected:
    // Built before each test because built-in parameters are looked up by name and addressed by
    // index.
    void SetUp() override { BuildBuiltinShaderParamTables(); }

    // The output is as large as the block but starts as 0xCD, not as the block's bytes. What
    // EvaluatePatches leaves alone therefore stays 0xCD, which shows that it writes patched values
    // only.
    std::vector<uint8_t> Evaluate(const RecordedCommandBlock& block, const ShaderParameterSheet* sheet)
    {
        std::vector<uint8_t> out(block.GetSize(), 0xCD);
        block.EvaluatePatches(sheet, &m_Builtins, out.data());
        return out;
    }

    // Shared by the fixture's evaluations; a test that reads built-ins sets the ones it needs
    // before calling Evaluate.
    BuiltinShaderParamValues m_Builtins;
};

TEST_F(RecordedCommandBlockTest, ValuesTheSheetLacksTakeTheirKindsDefault)
{
    const int32_t vector = PatchTestName("_PatchTestVectorArray");
    const int32_t missingFloat = PatchTestName("_PatchTestMissingFloat");
    const int32_t missingMatrix = PatchTestName("_PatchTestMissingMatrix");
    RecordingContext context;
    // The three records lie back to back: four vectors take bytes 0 to 63, two floats 64 to 71 and
    // one matrix 72 to 135. Byte 136 is the first that no record covers.
    AddRecord(context, kPatchVectors, ValueRecord(0, vector, 4));
    AddRecord(context, kPatchFloats, ValueRecord(64, missingFloat, 2));
    AddRecord(context, kPatchMatrices, ValueRecord(72, missingMatrix, 1));
    BlockHolder holder(context);

    ShaderParameterSheet sheet;
    const Vector4f two[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    // The sheet holds two vectors where the record declares four, so the remaining two have to be
    // filled in and not left as they were.
    ASSERT_GE(sheet.AddArrayProperty(vector, kShaderParamVector, two, 2), 0);
    const std::vector<uint8_t> out = Evaluate(*holder.block, &sheet);

    const float expectedVectors[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.data(), expectedVectors, sizeof(expectedVectors)), 0) << "two values, then two zero vectors";
    EXPECT_EQ(ReadAt<float>(out.data(), 64), 0.0f);
    EXPECT_EQ(ReadAt<float>(out.data(), 68), 0.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(std::memcmp(out.data() + 72, &identity, 64), 0) << "a missing matrix is the identity";
    EXPECT_EQ(out[136], 0xCD) << "bytes no record names stay as they were";
}

TEST_F(RecordedCommandBlockTest, BuiltInNamesReadTheDevicesValues)
{
    int32_t lightPosition = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_LightPosition0", &lightPosition));
    // A built-in id encodes its kind and index, so it can be used in a record without interning a
    // name.
    const int32_t vectorID = MakeBuiltinPropertyId(kBuiltinPropertyVector, lightPosition);
    const int32_t viewID = MakeBuiltinPropertyId(kBuiltinPropertyMatrix, kShaderMatView);
    m_Builtins.GetWritableVectorParam(lightPosition) = Vector4f(7, 8, 9, 10);
    m_Builtins.GetWritableMatrixParam(kShaderMatView).SetIdentity();
    // An identity matrix has 0 at element 12, so 42 there proves that the device's matrix was read
    // and not the default for a missing one.
    m_Builtins.GetWritableMatrixParam(kShaderMatView)[12] = 42.0f;

    RecordingContext context;
    AddRecord(context, kPatchVectors, ValueRecord(0, vectorID, 1));
    // Deliberately the vector's id in the float list.
    AddRecord(context, kPatchFloats, ValueRecord(16, vectorID, 1));
    AddRecord(context, kPatchMatrices, ValueRecord(20, viewID, 1));
    BlockHolder holder(context);
    // No sheet is passed: built-in names have to resolve without one.
    const std::vector<uint8_t> out = Evaluate(*holder.block, nullptr);

    EXPECT_EQ(ReadAt<float>(out.data(), 0), 7.0f);
    EXPECT_EQ(ReadAt<float>(out.data(), 12), 10.0f);
    EXPECT_EQ(ReadAt<float>(out.data(), 16), 7.0f) << "a float reads the x of its built-in vector";
    // The matrix starts at 20 and element 12 is 48 bytes further on.
    EXPECT_EQ(ReadAt<float>(out.data(), 20 + 48), 42.0f);
}

TEST_F(RecordedCommandBlockTest, TexturesAndBuffersComeFromTheSheetByName)
{
    const int32_t texture = PatchTestName("_PatchTestTexture");
    const int32_t emptyTexture = PatchTestName("_PatchTestEmptyTexture");
    const int32_t missingTexture = PatchTestName("_PatchTestMissingTexture");
    const int32_t buffer = PatchTestName("_PatchTestBuffer");
    const int32_t missingBuffer = PatchTestName("_PatchTestMissingBuffer");
    RecordingContext context;
    // A texture entry takes 12 bytes: index, sampler index and texture id, 4 bytes each. The
    // record is reused for the entries at 0, 12 and 24, so all three carry slot 3 and sampler 5.
    // Buffer entries are a bare 4-byte id, at 36 and 40.
    GpuProgramPatchRecord record = ValueRecord(0, texture, 1);
    record.index = 3;
    record.samplerIndex = 5;
    AddRecord(context, kPatchTextures, record);
    record.streamPosition = 12;
    record.nameID = emptyTexture;
    AddRecord(context, kPatchTextures, record);
    record.streamPosition = 24;
    record.nameID = missingTexture;
    AddRecord(context, kPatchTextures, record);
    AddRecord(context, kPatchBuffers, ValueRecord(36, buffer, 1));
    AddRecord(context, kPatchBuffers, ValueRecord(40, missingBuffer, 1));
    BlockHolder holder(context);

    ShaderParameterSheet sheet;
    sheet.SetTextureProperty(texture, 77, 2);
    // The property exists but holds texture 0, which is a different case from a name the sheet
    // lacks: its dimension, 3, is known and selects the default.
    sheet.SetTextureProperty(emptyTexture, 0, 3);
    sheet.SetBuffer(buffer, 99);
    const std::vector<uint8_t> out = Evaluate(*holder.block, &sheet);

    EXPECT_EQ(ReadAt<int32_t>(out.data(), 0), 3);
    EXPECT_EQ(ReadAt<int32_t>(out.data(), 4), 5);
    EXPECT_EQ(ReadAt<uint32_t>(out.data(), 8), 77u);
    EXPECT_EQ(ReadAt<uint32_t>(out.data(), 20), GetDefaultTextureID(3)) << "a value without a texture gets its dimension's default";
    EXPECT_EQ(ReadAt<int32_t>(out.data(), 24), 3) << "a missing texture keeps its binding slot";
    // With no property there is no dimension to go by, and the default for 0 is used.
    EXPECT_EQ(ReadAt<uint32_t>(out.data(), 32), GetDefaultTextureID(0));
    EXPECT_EQ(ReadAt<uint32_t>(out.data(), 36), 99u);
    EXPECT_EQ(ReadAt<uint32_t>(out.data(), 40), 0u) << "a missing buffer is 0";
}

TEST_F(RecordedCommandBlockTest, ARecordOutsideTheBlockIsNeverWritten)
{
    RecordingContext context;
    // The matrix would cover bytes 16 to 79 of a 32-byte block. It is dropped whole, so even bytes
    // 16 to 31, which exist, stay untouched.
    AddRecord(context, kPatchMatrices, ValueRecord(16, PatchTestName("_PatchTestFarMatrix"), 1));
    // The position is 2^64 - 3. Adding the float's 4 bytes wraps to 1, which looks like an end
    // inside the block, so the bounds check must not rely on that sum.
    AddRecord(context, kPatchFloats, ValueRecord(~uint64_t(0) - 2, PatchTestName("_PatchTestWrapFloat"), 1));
    BlockHolder holder(context, 32);
    const std::vector<uint8_t> out = Evaluate(*holder.block, nullptr);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0xCD));
}

// The patch stream goes through a real queue with the format's own reader, as the worker reads it.
TEST_F(RecordedCommandBlockTest, APatchStreamWrittenOnOneSideLandsInTheBlockOnTheOther)
{
    const int32_t value = PatchTestName("_PatchTestStreamFloat");
    const int32_t vector = PatchTestName("_PatchTestStreamVector");
    RecordingContext context;
    AddRecord(context, kPatchFloats, ValueRecord(4, value, 1));
    AddRecord(context, kPatchVectors, ValueRecord(16, vector, 2));
    BlockHolder holder(context, 64);
    uint32_t sizes[kPatchListCount] = {};
    holder.block->GetPatchSectionSizes(sizes);
    // Sizes follow the declared counts, not what a sheet holds: one float is 4 bytes and two
    // vectors are 32. The sheet does not even exist yet.
    EXPECT_EQ(sizes[kPatchFloats], 4u);
    EXPECT_EQ(sizes[kPatchVectors], 32u);
    EXPECT_EQ(sizes[kPatchMatrices] + sizes[kPatchTextures] + sizes[kPatchBuffers], 0u);

    ShaderParameterSheet sheet;
    sheet.SetFloat(value, 2.5f);
    // One vector for a record that declares two; the second has to travel through the queue as
    // zeros.
    sheet.SetVector(vector, Vector4f(1, 1, 1, 1));
    BlockingRingBuffer queue(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    dynamic_array<uint8_t> storage(kMemTempAlloc);
    GfxPatchSections written;
    holder.block->EvaluatePatchSections(&sheet, &m_Builtins, storage, written);
    GfxCommandWriter writer(queue);
    WriteGfxPatchSections(writer, written);
    writer.Publish();

    // A view of exactly the published bytes, so a reader that asks for more than was written fails
    // instead of waiting. It points into the queue's storage, which must stay unchanged while it
    // is read.
    BlockingRingBuffer view(queue.GetReadBuffer(), queue.GetCurrentSize());
    GfxCommandReader reader(view);
    GfxPatchSections sections;
    // The block is passed in because its records determine how large each section is.
    ASSERT_TRUE(ReadGfxPatchSections(reader, holder.block, sections));
    holder.block->ApplyPatchSections(sections.data);

    // Unlike Evaluate, this path changes the block's own bytes, so untouched ones read 0xAB.
    const uint8_t* bytes = holder.block->GetBytes();
    EXPECT_EQ(ReadAt<float>(bytes, 4), 2.5f);
    EXPECT_EQ(ReadAt<float>(bytes, 16), 1.0f);
    // The second vector covers bytes 32 to 47, and 44 is its last component. Byte 48, checked
    // below, is the first after the record.
    EXPECT_EQ(ReadAt<float>(bytes, 44), 0.0f) << "the second declared vector is a zero one";
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[48], 0xAB);
}

TEST_F(RecordedCommandBlockTest, ABlockWithoutRecordsWritesNoPatchStream)
{
    RecordingContext context;
    BlockHolder holder(context, 8);
    BlockingRingBuffer queue(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    dynamic_array<uint8_t> storage(kMemTempAlloc);
    GfxPatchSections sections;
    holder.block->EvaluatePatchSections(nullptr, &m_Builtins, storage, sections);
    GfxCommandWriter writer(queue);
    WriteGfxPatchSections(writer, sections);
    // Not even a header is written, so reader and writer both have to conclude from the block that
    // nothing follows.
    EXPECT_EQ(queue.GetCurrentSize(), 0u);
}

TEST_F(RecordedCommandBlockTest, ABlockCopiesItsContextAndTheContextResetsClean)
{
    // The context only names the queue: it stays this test's to end.
    BlockingRingBuffer queue(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    RecordingContext context;
    context.m_Queue = &queue;
    // Puts something in the queue, so that the size check after Reset has bytes to clear.
    context.m_Queue->GetWriteDataPointer(16, 4);
    // Each field gets a value other than its cleared state, so both a missed reset and a missed
    // copy would show.
    context.m_ShadersSet = true;
    context.m_NotReplayable = true;
    context.m_StageActive[2] = 1;
    context.m_StencilRefBits = 6;
    AddRecord(context, kPatchFloats, ValueRecord(0, PatchTestName("_PatchTestCopied"), 3));
    BlockHolder holder(context, 16);

    // Reset comes after the block was created, so the checks on the block below also prove that it
    // shares nothing with the context. The queue is emptied but stays attached, as m_Queue is
    // still used on the next line.
    context.Reset();
    EXPECT_EQ(context.m_Queue->GetCurrentSize(), 0u);
    EXPECT_FALSE(context.m_ShadersSet || context.m_NotReplayable);
    EXPECT_EQ(context.m_StageActive[2], 0);
    EXPECT_EQ(context.m_StencilRefBits, 0);
    EXPECT_TRUE(context.m_Patches.records[kPatchFloats].empty());

    const RecordedCommandBlock& block = *holder.block;
    EXPECT_TRUE(block.GetShadersSet());
    EXPECT_EQ(block.GetStageActive()[2], 1);
    EXPECT_EQ(block.GetStencilRefBits(), 6);
    ASSERT_EQ(block.GetPatches().records[kPatchFloats].size(), 1u);
    EXPECT_EQ(block.GetPatches().declaredTotals[kPatchFloats], 3u);
    // The block starts with one reference, the one the holder releases.
    EXPECT_EQ(block.GetRefCount(), 1);
}
} // namespace
