// Recording into a command buffer: the stream layout of each kind (read back through the same
// walker execution uses), the reference tables, property blocks copied at recording time, clear,
// copy and reference counting, and a command dropped when its stream space cannot be obtained.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Every command of the buffer's stream, front to back; fails the test on a stream the walker
// cannot read to its end.
std::vector<RenderCommandLocation> RecordingWalk(const RenderingCommandBuffer& buffer)
{
    std::vector<RenderCommandLocation> commands;
    const GrowableBlock& stream = buffer.GetStream();
    uint64_t offset = 0;
    for (;;)
    {
        // The reader fills this only when it returns kRenderCommandReadOk, so the loop leaves on
        // any other result before the location is used. A fresh one per turn also keeps an earlier
        // command's offsets from being mistaken for this one's.
        RenderCommandLocation location;
        const RenderCommandReadResult result = ReadRenderCommandLocation(stream.GetData(), stream.GetUsed(), offset, location);
        if (result == kRenderCommandReadEnd)
            break;
        EXPECT_EQ(result, kRenderCommandReadOk) << "at offset " << offset;
        // EXPECT_EQ records the failure but lets the function go on, and ASSERT_EQ cannot be used
        // in a function that returns a value. Without this break the offset would not move and the
        // loop would read the same bad position for ever. The commands read so far are still
        // returned, so callers check the size before they index.
        if (result != kRenderCommandReadOk)
            break;
        commands.push_back(location);
        // The end offset is passed on unrounded. After a payload with an odd byte tail it may be a
        // value such as 21; the reader itself skips to the boundary where the next kind sits.
        offset = location.endOffset;
    }
    return commands;
}

// Copies the fixed part of a payload out of the stream. The bytes are copied rather than cast
// because the stream is plain byte storage. Nothing here checks that the type matches the
// command's kind or that its size fits payloadSize, so the caller must pick the type that belongs
// to the kind it recorded. Trailing array bytes are not part of the result; tests compare those
// straight from the stream.
template<typename Payload>
Payload RecordingPayload(const RenderingCommandBuffer& buffer, const RenderCommandLocation& location)
{
    Payload payload;
    std::memcpy(&payload, buffer.GetStream().GetData() + location.payloadOffset, sizeof(payload));
    return payload;
}

// The id comes back through the reference argument. It starts at -1 so that a call which left it
// alone would not hand a plausible id to the sheets.
int32_t RecordingPropertyName(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// Puts x in the fourth constructor argument of an otherwise identity matrix, so matrices built
// from different x values differ in their bytes and a swapped or stale one shows up in a memcmp.
Matrix4x4f RecordingTranslation(float x)
{
    return Matrix4x4f(1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
} // namespace

class CommandBufferRecording : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        // Runs after the test body, when buffers local to the body are already gone, so objects
        // named by a recording stay alive for as long as that buffer does.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }
    template<typename Class>
    Class* MakeObject()
    {
        // The object is created from the type record of Class itself, which is what makes the
        // static_cast below valid. The fixture owns the result through m_Objects; a test must not
        // destroy it as well.
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord());
        m_Objects.push_back(object);
        return static_cast<Class*>(object);
    }

    std::vector<Object*> m_Objects;
};

TEST_F(CommandBufferRecording, ANewBufferIsEmptyUnnamedAndHoldsOneReference)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    // The first block is 256 bytes, while later growth goes in steps of at least 8192. The
    // out-of-memory test at the end depends on both numbers.
    EXPECT_EQ(buffer->GetCapacity(), 256u);
    EXPECT_EQ(buffer->GetStream().GetMinimumGrowth(), 8192u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->GetStream().GetData()) % 64, 0u);
    EXPECT_STREQ(buffer->GetName().c_str(), "Unnamed command buffer");
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(buffer->GetMemoryLabel(), kMemRenderer);
    EXPECT_EQ(buffer->GetActiveTempRTs(), nullptr);
    EXPECT_TRUE(RecordingWalk(*buffer).empty());
    buffer->AddRef();
    EXPECT_EQ(buffer->GetRefCount(), 2);
    buffer->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // Drops the last reference, which destroys the buffer; the pointer must not be used after this
    // line.
    buffer->Release();
}

TEST_F(CommandBufferRecording, ClearKeepsTheCapacityAndNameAndRestartsTheTables)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    buffer.SetName("Test");
    Mesh* mesh = MakeObject<Mesh>();
    Material* material = MakeObject<Material>();
    // A draw takes 4 bytes of kind and 80 of payload, so 200 of them need 16800 bytes and the
    // first 256-byte block has to grow.
    for (int i = 0; i < 200; ++i)
        buffer.AddDrawMesh(RecordingTranslation(float(i)), mesh, material, 0, 0, nullptr);
    const uint64_t capacity = buffer.GetCapacity();
    ASSERT_GT(capacity, 256u) << "the draws must have grown the block";
    // The same material was used in each draw and still has 200 entries: the table has one row per
    // use and does not merge duplicates.
    EXPECT_EQ(buffer.GetMaterialRefs().size(), 200u);

    buffer.Clear();
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    EXPECT_TRUE(buffer.GetMaterialRefs().empty());
    EXPECT_TRUE(buffer.GetDrawRecords().empty());
    EXPECT_STREQ(buffer.GetName().c_str(), "Test");

    // Payloads refer to table rows by index, so stream and tables have to restart together. Had
    // Clear emptied the stream but kept the 200 material rows, this draw would record materialRef
    // 200 instead of 0.
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, nullptr);
    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), 1u);
    const auto draw = RecordingPayload<RenderCommandDrawMesh>(buffer, commands[0]);
    EXPECT_EQ(draw.materialRef, 0);
    EXPECT_EQ(draw.drawRecord, 0);
    // -1 marks a draw recorded without a property block; 0 would name the first sheet.
    EXPECT_EQ(draw.sheetIndex, -1);
}

TEST_F(CommandBufferRecording, ObjectsEnterTheTablesByInstanceIDOncePerUseInTheOperationsOrder)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    Mesh* mesh = MakeObject<Mesh>();
    Material* material = MakeObject<Material>();
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, material, 1, 2, nullptr);
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, material, 3, -1, nullptr);
    // A null material still takes a row, stored as instance ID 0. That keeps materialRef a valid
    // index for each draw and leaves the blit's material at row 3.
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, nullptr, 0, 0, nullptr);
    // Blit enters source texture, destination target, then the material.
    buffer.Blit(RenderTargetIdentifier{0, -1, 77}, RenderTargetIdentifier{2, -1, 0}, material, 4, Vector2f(1, 1), Vector2f(0, 0));

    ASSERT_EQ(buffer.GetMaterialRefs().size(), 4u);
    EXPECT_EQ(buffer.GetMaterialRefs()[0], material->GetInstanceID());
    EXPECT_EQ(buffer.GetMaterialRefs()[1], material->GetInstanceID());
    EXPECT_EQ(buffer.GetMaterialRefs()[2], 0);
    EXPECT_EQ(buffer.GetMaterialRefs()[3], material->GetInstanceID());
    // Three draws give three records; the blit adds a material row but no draw record. From here
    // on the two tables may differ in length, which is why a record stores its own materialRef.
    ASSERT_EQ(buffer.GetDrawRecords().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        const CommandBufferDrawRecord& record = buffer.GetDrawRecords()[size_t(i)];
        EXPECT_EQ(record.rendererInstanceID, 0);
        EXPECT_EQ(record.meshInstanceID, mesh->GetInstanceID());
        EXPECT_EQ(record.materialRef, i);
        EXPECT_EQ(record.instanced, 0);
    }
    ASSERT_EQ(buffer.GetTextureRefs().size(), 1u);
    // The initialiser order of a target identifier is type, name ID, instance ID, so 77 is the
    // instance ID of the source. The source goes to the texture table and the destination to the
    // target table, so both get index 0 below without clashing.
    EXPECT_EQ(buffer.GetTextureRefs()[0], 77);
    ASSERT_EQ(buffer.GetTargetRefs().size(), 1u);
    EXPECT_EQ(buffer.GetTargetRefs()[0], 0);

    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), 4u);
    const auto second = RecordingPayload<RenderCommandDrawMesh>(buffer, commands[1]);
    EXPECT_EQ(second.materialRef, 1);
    EXPECT_EQ(second.subMeshIndex, 3);
    EXPECT_EQ(second.shaderPass, -1);
    EXPECT_EQ(second.drawRecord, 1);
    const auto blit = RecordingPayload<RenderCommandBlit>(buffer, commands[3]);
    EXPECT_EQ(blit.sourceRef, 0);
    EXPECT_EQ(blit.destinationRef, 0);
    // The target table holds just the instance ID, here 0, so the type travels in the payload;
    // without it a destination of type 2 could not be told from other targets with instance ID 0.
    EXPECT_EQ(blit.destinationType, 2);
    EXPECT_EQ(blit.materialRef, 3);
    EXPECT_EQ(blit.shaderPass, 4);
}

TEST_F(CommandBufferRecording, PayloadsMeasureTheirLayoutsAndStartAtTheirAlignment)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    Mesh* mesh = MakeObject<Mesh>();
    Material* material = MakeObject<Material>();
    const RenderTargetIdentifier colors[2] = {{2, -1, 0}, {0, 5, 0}};
    buffer.AddDrawRenderer(nullptr, material, 0, 0);
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, nullptr);
    buffer.AddDrawProcedural(Matrix4x4f::identity, material, 0, 0, 3, 1, nullptr);
    // No matrices, a count of zero and no block: the command is recorded all the same, with its
    // full 16-byte payload.
    buffer.AddDrawMeshInstanced(mesh, 0, material, 0, nullptr, 0, nullptr);
    buffer.DrawMeshInstancedIndirect(mesh, 0, material, 0, 9, 16, nullptr);
    buffer.SetRenderTarget_Multiple(2, colors, RenderTargetIdentifier{3, -1, 0}, 0, -1, 0);
    buffer.GetTemporaryRT(5, RenderTextureDescriptorRecord{}, 1);
    buffer.SetViewProjectionMatrices(&Matrix4x4f::identity, &Matrix4x4f::identity);
    buffer.CopyCounterValue(3, 4, 8);
    buffer.ClearRandomWriteTargets();
    buffer.IssuePluginEventInternal(nullptr, 1);

    // One row per call above, in the same order. The sizes pin the stream format, so changing a
    // payload struct means changing its row here. The last two non-empty rows with alignment 8 are
    // the ones whose payload may be separated from its kind by padding; the command with size 0
    // consists of its kind alone.
    const struct
    {
        int32_t kind;
        uint64_t size;
        uint32_t alignment;
    } expected[] = {
        {kRenderCommandDrawRenderer, 12, 4},
        {kRenderCommandDrawMesh, 80, 4},
        {kRenderCommandDrawProcedural, 88, 4},
        {kRenderCommandDrawMeshInstanced, 16, 4},
        {kRenderCommandDrawMeshInstancedIndirect, 24, 4},
        {kRenderCommandSetRenderTargetMultiple, 124, 4},
        {kRenderCommandGetTemporaryRT, 56, 4},
        {kRenderCommandSetViewProjectionMatrices, 132, 4},
        {kRenderCommandCopyCounterValue, 24, 8},
        {kRenderCommandClearRandomWriteTargets, 0, 4},
        {kRenderCommandIssuePluginEvent, 16, 8},
    };
    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), std::size(expected));
    uint64_t previousEnd = 0;
    for (size_t i = 0; i < commands.size(); ++i)
    {
        // The trace shows the kind number, so a failure in the loop can be matched to its row.
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(commands[i].kind, expected[i].kind);
        EXPECT_EQ(commands[i].payloadSize, expected[i].size);
        EXPECT_EQ(commands[i].payloadOffset % expected[i].alignment, 0u);
        // The kind sits at the 4-byte boundary after the previous command, the payload right after
        // it or at the next 8-byte boundary.
        const uint64_t kindOffset = AlignCommandOffset(previousEnd, 4);
        EXPECT_EQ(commands[i].payloadOffset, AlignCommandOffset(kindOffset + 4, expected[i].alignment));
        previousEnd = commands[i].endOffset;
    }
    // Nothing may follow the last command, not even padding. Traced through the table, the counter
    // copy has its kind at 564 and payload at 568, the plug-in event its kind at 596 and payload
    // at 600, and the stream ends at 616. Both 8-aligned payloads happen to need no padding in
    // this order; the test that reuses a cleared stream covers the padded case.
    EXPECT_EQ(previousEnd, buffer.GetSizeInBytes());

    const auto multiple = RecordingPayload<RenderCommandSetRenderTargetMultiple>(buffer, commands[5]);
    EXPECT_EQ(multiple.colorCount, 2);
    EXPECT_EQ(multiple.colorTypes[0], 2);
    EXPECT_EQ(multiple.colorNameIDs[1], 5);
    // Unused colour slots are filled rather than left as they were, with a name ID of -1, so they
    // cannot be read as a target with name ID 0.
    for (int slot = 2; slot < kRenderCommandMaxColorTargets; ++slot)
        EXPECT_EQ(multiple.colorNameIDs[slot], -1) << "slot " << slot;
    EXPECT_EQ(multiple.depthType, 3);
    EXPECT_EQ(buffer.GetTargetRefs().size(), 3u) << "two colours and the depth";
}

TEST_F(CommandBufferRecording, ACommandAfterAnOddByteTailStartsAtTheNextFourByteBoundary)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    // The five bytes follow a 12-byte fixed part directly. Kind at 0, payload at 4, end at 4 + 17
    // = 21, which is not a multiple of 4; the end offset reports that true end, and the gap up to
    // 24 belongs to no command.
    buffer.SetComputeValueParam(42, 7, 5, bytes);
    const float floats[3] = {1.5f, 2.5f, 3.5f};
    buffer.SetGlobalFloatArray(8, floats, 3);
    buffer.SetGlobalFloat(9, 4.0f);

    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].payloadOffset, 4u);
    EXPECT_EQ(commands[0].payloadSize, 12u + 5u);
    EXPECT_EQ(commands[0].endOffset, 21u);
    // The next kind at 24, its payload at 28.
    EXPECT_EQ(commands[1].payloadOffset, 28u);
    EXPECT_EQ(commands[1].payloadSize, 8u + 12u);
    const uint8_t* data = buffer.GetStream().GetData();
    // Offset 16 is the payload start, 4, plus the 12 bytes of computeShaderInstanceID, nameID and
    // byteCount.
    EXPECT_EQ(std::memcmp(data + 16, bytes, 5), 0);
    int32_t secondKind = 0;
    std::memcpy(&secondKind, data + 24, 4);
    EXPECT_EQ(secondKind, kRenderCommandSetGlobalFloatArray);
    // Offset 36 is the payload start, 28, plus the 8 bytes that precede the array data. The three
    // floats end at 48, already a multiple of 4, so the last command follows without a gap.
    EXPECT_EQ(std::memcmp(data + 36, floats, sizeof(floats)), 0);
    const auto value = RecordingPayload<RenderCommandSetComputeValueParam>(buffer, commands[0]);
    EXPECT_EQ(value.computeShaderInstanceID, 42);
    EXPECT_EQ(value.nameID, 7);
    EXPECT_EQ(value.byteCount, 5);
}

TEST_F(CommandBufferRecording, ViewAndProjectionAloneRecordIdentityForTheOther)
{
    const Matrix4x4f view = RecordingTranslation(3.0f);
    const Matrix4x4f projection = RecordingTranslation(-2.0f);
    const struct
    {
        const char* name;
        const Matrix4x4f* view;
        const Matrix4x4f* projection;
    } cases[] = {
        {"SetViewMatrix", &view, nullptr},
        {"SetProjectionMatrix", nullptr, &projection},
        {"SetViewProjectionMatrices", &view, &projection},
    };
    // The names serve as trace labels; all three cases go through the one recording method, with a
    // null pointer standing for the matrix that was not given.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderingCommandBuffer buffer(kMemRenderer);
        buffer.SetViewProjectionMatrices(c.view, c.projection);
        const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind, kRenderCommandSetViewProjectionMatrices);
        const auto payload = RecordingPayload<RenderCommandSetViewProjectionMatrices>(buffer, commands[0]);
        // The flags are what tells a matrix that was left out from an identity matrix passed on
        // purpose, as the recorded bytes are the same for both.
        EXPECT_EQ(payload.projectionGiven, c.projection != nullptr ? 1 : 0);
        EXPECT_EQ(payload.viewGiven, c.view != nullptr ? 1 : 0);
        const Matrix4x4f& expectedView = c.view != nullptr ? *c.view : Matrix4x4f::identity;
        const Matrix4x4f& expectedProjection = c.projection != nullptr ? *c.projection : Matrix4x4f::identity;
        // Compares the 16 floats bit for bit, 64 bytes in all, so a transposed or converted matrix
        // fails even if it would act alike for some inputs.
        EXPECT_EQ(std::memcmp(payload.view, expectedView.m_Data, 64), 0);
        EXPECT_EQ(std::memcmp(payload.projection, expectedProjection.m_Data, 64), 0);
    }
}

TEST_F(CommandBufferRecording, APropertyBlockIsCopiedAtRecordingTime)
{
    const int32_t tint = RecordingPropertyName("_CmdRecordTint");
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(tint, 1.0f);
    RenderingCommandBuffer buffer(kMemRenderer);
    Mesh* mesh = MakeObject<Mesh>();
    buffer.AddDrawMesh(Matrix4x4f::identity, mesh, nullptr, 0, 0, &block);
    // Both edits come after the draw: one changes a recorded value, the next adds a new property.
    // The checks on value and count below show that neither reaches the recorded sheet.
    block.SetFloat(tint, 5.0f);
    block.SetFloat(RecordingPropertyName("_CmdRecordOther"), 2.0f);

    ASSERT_EQ(buffer.GetPropertySheets().size(), 1u);
    const ShaderParameterSheet* recorded = buffer.GetPropertySheets()[0];
    EXPECT_NE(recorded, &block);
    // The buffer holds the one reference to its copy, and the copy is allocated under the buffer's
    // label, not under the label of the caller's block. The caller may therefore change or destroy
    // the block as soon as the call returns.
    EXPECT_EQ(recorded->GetRefCount(), 1);
    EXPECT_EQ(recorded->GetLabel(), kMemRenderer);
    EXPECT_EQ(recorded->GetCount(), 1);
    const int32_t index = recorded->Find(kShaderParamFloat, tint);
    ASSERT_GE(index, 0);
    EXPECT_EQ(recorded->GetFloatAt(index), 1.0f);
    // The bounds-checked at() throws on an empty walk, so a missing command fails the test instead
    // of reading past the vector.
    const auto draw = RecordingPayload<RenderCommandDrawMesh>(buffer, RecordingWalk(buffer).at(0));
    EXPECT_EQ(draw.sheetIndex, 0);
}

TEST_F(CommandBufferRecording, InstancedDrawsCarryTheirMatricesOnlyWithABlock)
{
    Mesh* mesh = MakeObject<Mesh>();
    const Matrix4x4f matrices[3] = {RecordingTranslation(1), RecordingTranslation(2), RecordingTranslation(3)};
    RenderingCommandBuffer buffer(kMemRenderer);

    // Without a block there is no sheet to write to, and none is made for the matrices: the table
    // stays empty and the payload's sheetIndex is -1.
    buffer.AddDrawMeshInstanced(mesh, 0, nullptr, 0, matrices, 3, nullptr);
    EXPECT_TRUE(buffer.GetPropertySheets().empty());

    const int32_t color = RecordingPropertyName("_CmdRecordColor");
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetVector(color, Vector4f(1, 2, 3, 4));
    buffer.AddDrawMeshInstanced(mesh, 0, nullptr, 0, matrices, 3, &block);

    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(RecordingPayload<RenderCommandDrawMeshInstanced>(buffer, commands[0]).sheetIndex, -1);
    EXPECT_EQ(RecordingPayload<RenderCommandDrawMeshInstanced>(buffer, commands[1]).sheetIndex, 0);
    ASSERT_EQ(buffer.GetDrawRecords().size(), 2u);
    // The draw record marks the instanced form even when the draw has no block; plain mesh draws
    // store 0 here.
    EXPECT_EQ(buffer.GetDrawRecords()[0].instanced, 1);

    ASSERT_EQ(buffer.GetPropertySheets().size(), 1u);
    const ShaderParameterSheet& sheet = *buffer.GetPropertySheets()[0];
    EXPECT_GE(sheet.Find(kShaderParamVector, color), 0);
    // The matrices sit in the buffer's own copy of the block, next to the caller's properties, as
    // one matrix array under the instancing name. Looking it up through GetInstancingPropertyNames
    // ties the test to the same name the recording uses.
    const int32_t array = sheet.Find(kShaderParamMatrix, GetInstancingPropertyNames().m_ObjectToWorldArray);
    ASSERT_GE(array, 0);
    EXPECT_EQ(sheet.GetArraySize(array), 3);
    // Three matrices of 64 bytes, compared as one run of 192, so they must be packed without gaps
    // and in the caller's order.
    EXPECT_EQ(std::memcmp(sheet.GetValueData(array), matrices, sizeof(matrices)), 0);
}

TEST_F(CommandBufferRecording, ACopySharesTheSheetsAndStartsWithoutExecutionState)
{
    RenderingCommandBuffer* source = RenderingCommandBuffer::Create(kMemRenderer);
    source->SetName("Lit");
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(RecordingPropertyName("_CmdRecordShared"), 3.0f);
    Mesh* mesh = MakeObject<Mesh>();
    Material* material = MakeObject<Material>();
    source->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, &block);
    source->AddDrawProcedural(Matrix4x4f::identity, material, 0, 0, 3, 1, &block);
    source->SetGlobalTexture(3, RenderTargetIdentifier{0, -1, 55});
    // Raises the source to two references before copying. The copy must still start at one, since
    // the count belongs to the object and not to its contents; this is also why the source is
    // released twice further down.
    source->AddRef();

    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_STREQ(copy->GetName().c_str(), "Lit");
    EXPECT_EQ(copy->GetMemoryLabel(), kMemRenderer);
    ASSERT_EQ(copy->GetSizeInBytes(), source->GetSizeInBytes());
    // The stream bytes are equal but live in a block of their own, so recording into or clearing
    // one buffer cannot disturb the other.
    EXPECT_NE(copy->GetStream().GetData(), source->GetStream().GetData());
    EXPECT_EQ(std::memcmp(copy->GetStream().GetData(), source->GetStream().GetData(), source->GetSizeInBytes()), 0);
    ASSERT_EQ(copy->GetPropertySheets().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(copy->GetPropertySheets()[i], source->GetPropertySheets()[i]);
        // Sheets are shared by pointer instead: one reference from each buffer makes 2. There are
        // two sheets although both draws passed the same block, because each recording call makes
        // its own copy.
        EXPECT_EQ(copy->GetPropertySheets()[i]->GetRefCount(), 2);
    }
    EXPECT_EQ(copy->GetMaterialRefs().size(), 2u);
    // The procedural draw has a material row but no draw record, so the counts are 2 and 1.
    EXPECT_EQ(copy->GetDrawRecords().size(), 1u);
    ASSERT_EQ(copy->GetTextureRefs().size(), 1u);
    EXPECT_EQ(copy->GetTextureRefs()[0], 55);
    EXPECT_EQ(copy->GetAcquiredMaterialCount(), 0);
    EXPECT_EQ(copy->GetActiveTempRTs(), nullptr);

    // Each holder drops its own references; the sheets outlive the first buffer to go.
    ShaderParameterSheet* shared = source->GetPropertySheets()[0];
    // The first release undoes the AddRef above, the second destroys the source. That takes the
    // sheet from two references to one, held by the copy, so it may still be read.
    source->Release();
    source->Release();
    EXPECT_EQ(shared->GetRefCount(), 1);
    // Emptying the copy's table gives up the remaining reference to the sheets, so the shared
    // pointer is not read past this point.
    copy->Clear();
    EXPECT_TRUE(copy->GetPropertySheets().empty());
    copy->Release();
}

TEST_F(CommandBufferRecording, ReleasingTheLastReferenceFreesEverythingUnderTheLabel)
{
    // Baseline for the exact comparison at the end. The mesh created below is still alive then, so
    // the test also relies on its memory not counting towards kMemRenderer. The block is kept out
    // of the figure by its own label.
    const int64_t before = GetMemoryLabelLiveBytes(kMemRenderer);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(RecordingPropertyName("_CmdRecordFreed"), 1.0f);
    Mesh* mesh = MakeObject<Mesh>();
    for (int i = 0; i < 300; ++i)
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, nullptr, 0, 0, &block);
    // At this point the label carries a stream of 300 x 84 = 25200 bytes, the tables and the
    // copied sheets, so the final equality covers memory of several kinds.
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemRenderer), before);
    buffer->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), before);
}

TEST_F(CommandBufferRecording, ComputeBuffersAndPluginArgumentsAreRecordedByValue)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    buffer.CopyCounterValue(11, 12, 16);
    buffer.SetRandomWriteTarget_Buffer(2, 13, true);
    buffer.SetComputeBufferParam(40, 1, 6, 14);
    // Shares its payload type with the direct dispatch. The indirect form records zero for all
    // three group counts and names an argument buffer; the direct form records the counts and an
    // argument buffer ID of 0, which is how the two are told apart.
    buffer.DispatchComputeIndirect(40, 2, 15, 32);
    buffer.DispatchCompute(40, 3, 4, 5, 6);
    int userData = 0;
    const GfxPluginCallback callback = [](int32_t, void*) {};
    // The pointer itself is recorded, not the data behind it, so whatever userData points to must
    // outlive the execution of the buffer.
    buffer.IssuePluginEventAndDataInternal(callback, 9, &userData);
    // The literals differ from field to field, so a mix-up of source and destination or of
    // neighbouring arguments would fail a check below.
    buffer.IssuePluginCustomBlitInternal(callback, 3, RenderTargetIdentifier{1, -1, 0}, RenderTargetIdentifier{0, 8, 21}, 4, 5);
    buffer.IssuePluginCustomTextureUpdateInternal(callback, nullptr, 6);

    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), 8u);
    const auto counter = RecordingPayload<RenderCommandCopyCounterValue>(buffer, commands[0]);
    EXPECT_EQ(counter.sourceBufferID, 11u);
    EXPECT_EQ(counter.destinationBufferID, 12u);
    EXPECT_EQ(counter.destinationOffsetBytes, 16u);
    const auto random = RecordingPayload<RenderCommandSetRandomWriteTargetBuffer>(buffer, commands[1]);
    EXPECT_EQ(random.index, 2);
    EXPECT_EQ(random.preserveCounterValue, 1);
    EXPECT_EQ(random.bufferID, 13u);
    EXPECT_EQ(RecordingPayload<RenderCommandSetComputeBufferParam>(buffer, commands[2]).bufferID, 14u);
    const auto indirect = RecordingPayload<RenderCommandDispatchCompute>(buffer, commands[3]);
    EXPECT_EQ(indirect.threadGroupsX + indirect.threadGroupsY + indirect.threadGroupsZ, 0);
    EXPECT_EQ(indirect.argsBufferID, 15u);
    EXPECT_EQ(indirect.argsOffset, 32);
    const auto direct = RecordingPayload<RenderCommandDispatchCompute>(buffer, commands[4]);
    EXPECT_EQ(direct.threadGroupsZ, 6);
    EXPECT_EQ(direct.argsBufferID, 0u);
    const auto data = RecordingPayload<RenderCommandIssuePluginEventAndData>(buffer, commands[5]);
    EXPECT_EQ(data.callback, callback);
    EXPECT_EQ(data.eventID, 9);
    EXPECT_EQ(data.data, &userData);
    const auto blit = RecordingPayload<RenderCommandIssuePluginCustomBlit>(buffer, commands[6]);
    EXPECT_EQ(blit.sourceType, 1);
    EXPECT_EQ(blit.destinationNameID, 8);
    EXPECT_EQ(blit.destinationInstanceID, 21);
    EXPECT_EQ(blit.commandParam, 4u);
    EXPECT_EQ(blit.commandFlags, 5u);
    const auto update = RecordingPayload<RenderCommandIssuePluginCustomTextureUpdate>(buffer, commands[7]);
    // A null texture is recorded as ID 0.
    EXPECT_EQ(update.textureID, 0u);
    EXPECT_EQ(update.userData, 6u);
    EXPECT_TRUE(buffer.GetTextureRefs().empty()) << "plug-in targets are carried inline";
}

// Padding before 8-aligned payloads, inside payloads and after zero-byte ones is written as zero:
// a recording into a cleared stream full of earlier bytes equals a recording into a fresh block.
TEST_F(CommandBufferRecording, ARecordingOverAClearedStreamHasTheBytesOfOneIntoAFreshBlock)
{
    Mesh* mesh = MakeObject<Mesh>();
    Material* material = MakeObject<Material>();
    const GfxPluginEventCallback event = [](int32_t) {};
    // Both buffers go through this one lambda, so any byte that differs afterwards comes from what
    // the memory held before and not from the commands.
    const auto record = [&](RenderingCommandBuffer& buffer) {
        // The order sets up the padding. This command ends at 12 and the next, a bare kind, at 16;
        // the event's kind is then at 16 and its payload at 24 rather than 20. It ends at 40, so
        // the counter copy has its kind at 40 and its payload at 48 rather than 44. Moving or
        // dropping a command here can remove both gaps.
        buffer.SetGlobalFloat(3, 1.5f);
        buffer.ClearRandomWriteTargets();
        buffer.IssuePluginEventInternal(event, 7);
        buffer.CopyCounterValue(11, 12, 16);
        buffer.AddDrawMesh(RecordingTranslation(2.0f), mesh, material, 1, 2, nullptr);
        buffer.SetGlobalFloat(4, 2.5f);
        buffer.SetRandomWriteTarget_Buffer(2, 13, true);
    };
    RenderingCommandBuffer reused(kMemRenderer);
    // Every byte the later recording may leave unwritten is non-zero now.
    for (int i = 0; i < 40; ++i)
        reused.AddDrawMesh(Matrix4x4f(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), mesh, material, -1, -1,
            nullptr);
    // Clear keeps the capacity, so the next recording goes over the 40 x 84 = 3360 bytes the draws
    // have filled. It also restarts the material and draw tables; otherwise the recorded indices
    // would differ from those in the fresh buffer and the comparison would fail for that reason.
    reused.Clear();
    record(reused);
    RenderingCommandBuffer fresh(kMemRenderer);
    record(fresh);
    // Has to hold before the memcmp below, which takes its length from the fresh buffer and reads
    // the same number of bytes from the reused one.
    ASSERT_EQ(reused.GetSizeInBytes(), fresh.GetSizeInBytes());
    const std::vector<RenderCommandLocation> commands = RecordingWalk(reused);
    ASSERT_EQ(commands.size(), 7u);
    // Four bytes of padding between the kind and the payload of both 8-aligned commands.
    EXPECT_EQ(commands[2].payloadOffset, 24u);
    EXPECT_EQ(commands[3].payloadOffset, 48u);
    EXPECT_EQ(std::memcmp(reused.GetStream().GetData(), fresh.GetStream().GetData(), fresh.GetSizeInBytes()), 0);
}

TEST_F(CommandBufferRecording, TemporariesByArgumentsCombineTheCreationFlags)
{
    // The expected values share 130. A readWrite of 0 or 2 adds 4, while 1 adds nothing, and
    // randomWrite adds 16. For example, {2, true} gives 130 + 4 + 16 = 150.
    const struct
    {
        int32_t readWrite;
        bool randomWrite;
        int32_t flags;
    } cases[] = {
        {1, false, 130},
        {0, false, 134},
        {1, true, 146},
        {2, true, 150},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        RenderingCommandBuffer buffer(kMemRenderer);
        // The arguments do not mention volume depth, dimension, shadow sampling mode or
        // vrUsageFromDevice; the method supplies these, and the checks below pin what it chooses.
        buffer.GetTemporaryRTByArgs(3, 64, 32, 7, 2, 1, c.readWrite, 4, c.randomWrite, 1);
        // The array form takes a slice count, 6, which becomes the volume depth. It has no
        // memoryless argument, and the mode is recorded as 0. The flags follow the same rule as in
        // the plain form.
        buffer.GetTemporaryRTArray(4, 16, 8, 6, 7, 1, 0, c.readWrite, 1, c.randomWrite);
        const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
        ASSERT_EQ(commands.size(), 2u);
        const auto plain = RecordingPayload<RenderCommandGetTemporaryRT>(buffer, commands[0]);
        EXPECT_EQ(plain.nameID, 3);
        EXPECT_EQ(plain.descriptor.width, 64);
        EXPECT_EQ(plain.descriptor.height, 32);
        EXPECT_EQ(plain.descriptor.antiAliasing, 4);
        EXPECT_EQ(plain.descriptor.volumeDepth, 1);
        EXPECT_EQ(plain.descriptor.colorFormat, 7);
        EXPECT_EQ(plain.descriptor.depthFormat, 2);
        EXPECT_EQ(plain.descriptor.dimension, 2);
        EXPECT_EQ(plain.descriptor.shadowSamplingMode, 2);
        EXPECT_EQ(plain.descriptor.flags, c.flags);
        EXPECT_EQ(plain.descriptor.memorylessMode, 1);
        EXPECT_EQ(plain.filterMode, 1);
        EXPECT_EQ(plain.vrUsageFromDevice, 1);
        const auto array = RecordingPayload<RenderCommandGetTemporaryRT>(buffer, commands[1]);
        EXPECT_EQ(array.descriptor.volumeDepth, 6);
        EXPECT_EQ(array.descriptor.dimension, 5);
        EXPECT_EQ(array.descriptor.flags, c.flags);
        EXPECT_EQ(array.descriptor.memorylessMode, 0);
    }
    RenderingCommandBuffer given(kMemRenderer);
    RenderTextureDescriptorRecord desc;
    desc.width = 10;
    desc.flags = 0x2000;
    given.GetTemporaryRT(1, desc, 0);
    const auto recorded = RecordingPayload<RenderCommandGetTemporaryRT>(given, RecordingWalk(given).at(0));
    // None of the bits that the argument forms combine, such as 128 or 2, are added here, and
    // vrUsageFromDevice is 0 where those forms record 1.
    EXPECT_EQ(recorded.descriptor.flags, 0x2000) << "a given descriptor is recorded as it is";
    EXPECT_EQ(recorded.vrUsageFromDevice, 0);
}

TEST_F(CommandBufferRecording, TemporaryLookupsOutsideExecutionReportTheBuffer)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    buffer.SetName("Test");
    const int32_t name = RecordingPropertyName("_CmdRecordTmp");
    // Created after the name has been interned and the buffer set up, so the exact count of three
    // messages covers the lookups alone.
    LogCapture capture;
    EXPECT_EQ(buffer.FindTempRTPair(name), nullptr);
    EXPECT_EQ(buffer.FindTempRT(name), nullptr);
    EXPECT_EQ(buffer.FindTempRTIndex(name), -1);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "CommandBuffer Test FindTempRTPair _CmdRecordTmp called while command buffer is not setup "
                           "for execution (m_ActiveTempRTs is NULL)");
    // FindTempRT reports under the name FindTempRTPair, so code that searches the log for
    // FindTempRT calls has to expect the pair's text. The index lookup reports under its own name.
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], "CommandBuffer Test FindTempRTIndex _CmdRecordTmp called while command buffer is not setup "
                           "for execution (m_ActiveTempRTs is NULL)");
}

TEST_F(CommandBufferRecording, EveryOtherOperationRecordsItsKindAndFields)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    const Matrix4x4f matrices[1] = {RecordingTranslation(9)};
    buffer.DrawProceduralIndirect(Matrix4x4f::identity, nullptr, 1, 2, 3, 4, nullptr);
    // This texture is carried in the payload by its instance ID, 5, and takes no row in the
    // texture table, as the list compared at the end of the test shows.
    buffer.SetComputeTextureParam(40, 1, 2, RenderTargetIdentifier{3, 4, 5});
    buffer.SetRenderTarget_Single(RenderTargetIdentifier{0, -1, 31}, 1, 2, 3);
    buffer.SetRandomWriteTarget_Texture(1, RenderTargetIdentifier{0, -1, 32});
    buffer.SetViewport(RectInt{1, 2, 30, 40});
    buffer.CopyTexture_Internal(RenderTargetIdentifier{0, -1, 33}, 1, 2, 3, 4, 5, 6, RenderTargetIdentifier{0, -1, 34}, 7, 8,
        9, 10, 1);
    buffer.ClearRenderTarget(3, ColorRGBAf(1, 0, 0, 1), 0, 1.0f);
    buffer.ReleaseTemporaryRT(5);
    buffer.SetGlobalVector(6, Vector4f(1, 2, 3, 4));
    buffer.SetGlobalMatrix(7, RecordingTranslation(5));
    buffer.SetGlobalBuffer(8, 9);
    buffer.SetGlobalVectorArray(10, vectors, 2);
    buffer.SetGlobalMatrixArray(11, matrices, 1);
    // The count is clamped to 0 before the values are touched, so the null pointer is not read.
    // The command still goes into the stream, so the later commands keep their positions.
    buffer.SetGlobalFloatArray(12, nullptr, -3);
    buffer.SetShaderKeyword(13, true);
    buffer.SetGlobalDepthBias(0.5f, 1.5f);
    buffer.SetShadowSamplingMode(RenderTargetIdentifier{0, -1, 35}, 1);

    // Plain numbers rather than enum names, so that renumbering the enum fails here. They follow
    // the order of the calls above, which is why 27 comes after 29: the float array is recorded
    // after the vector and matrix arrays.
    const int32_t kinds[] = {3, 7, 11, 13, 16, 17, 19, 21, 23, 24, 26, 28, 29, 27, 30, 32, 33};
    const std::vector<RenderCommandLocation> commands = RecordingWalk(buffer);
    ASSERT_EQ(commands.size(), std::size(kinds));
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(commands[i].kind, kinds[i]) << "command " << i;
    EXPECT_EQ(RecordingPayload<RenderCommandSetComputeTextureParam>(buffer, commands[1]).textureInstanceID, 5);
    const auto single = RecordingPayload<RenderCommandSetRenderTargetSingle>(buffer, commands[2]);
    EXPECT_EQ(single.targetRef, 0);
    EXPECT_EQ(single.depthSlice, 3);
    // Row 0 was taken by the single render target before it, so the random write target gets row 1
    // of the same table.
    EXPECT_EQ(RecordingPayload<RenderCommandSetRandomWriteTargetTexture>(buffer, commands[3]).targetRef, 1);
    EXPECT_EQ(RecordingPayload<RenderCommandSetViewport>(buffer, commands[4]).height, 40);
    const auto copy = RecordingPayload<RenderCommandCopyTexture>(buffer, commands[5]);
    EXPECT_EQ(copy.sourceRef, 0);
    EXPECT_EQ(copy.sourceHeight, 6);
    EXPECT_EQ(copy.destinationRef, 1);
    EXPECT_EQ(copy.destinationY, 10);
    EXPECT_EQ(copy.copyMode, 1);
    const auto clear = RecordingPayload<RenderCommandClearRenderTarget>(buffer, commands[6]);
    EXPECT_EQ(clear.color[0], 1.0f);
    EXPECT_EQ(clear.clearFlags, 3);
    EXPECT_EQ(clear.depth, 1.0f);
    // An 8-byte fixed part plus two vectors of 16 bytes, and below it the same fixed part plus one
    // matrix of 64.
    EXPECT_EQ(commands[11].payloadSize, 8u + 32u);
    EXPECT_EQ(commands[12].payloadSize, 8u + 64u);
    EXPECT_EQ(RecordingPayload<RenderCommandSetGlobalArray>(buffer, commands[13]).count, 0) << "a negative count records none";
    EXPECT_EQ(RecordingPayload<RenderCommandSetShaderKeyword>(buffer, commands[14]).enable, 1);
    // The texture copy used rows 0 and 1 for its source and destination, so the third texture of
    // this buffer has index 2.
    EXPECT_EQ(RecordingPayload<RenderCommandSetShadowSamplingMode>(buffer, commands[16]).textureRef, 2);
    const std::vector<int32_t> textures(buffer.GetTextureRefs().begin(), buffer.GetTextureRefs().end());
    EXPECT_EQ(textures, (std::vector<int32_t>{33, 34, 35}));
    const std::vector<int32_t> targets(buffer.GetTargetRefs().begin(), buffer.GetTargetRefs().end());
    EXPECT_EQ(targets, (std::vector<int32_t>{31, 32}));
}

TEST(CommandBufferStreamReading, ACorruptStreamIsReportedWithoutReadingPastItsEnd)
{
    // Streams made by hand, as a corrupted recording could leave them.
    struct Case
    {
        const char* name;
        std::vector<int32_t> words;
        // Given in bytes and apart from the words, so that a stream can end in the middle of one:
        // 3 bytes of a 4-byte kind in the third case.
        uint64_t usedBytes;
        RenderCommandReadResult result;
    };
    // Each truncated case needs more bytes than it has. The viewport needs 4 + 16 = 20 and has 16;
    // the byte count of 9 starts at 16 and would end at 25 of 20; the event's payload starts at 8
    // and would end at 24 of 16. The count of -5 must be refused before it is used as a size. For
    // the matrices, 0x7FFFFFFF x 64 wraps to -64 in 32 bits, so the size has to be computed in 64
    // bits.
    const Case cases[] = {
        {"unknown kind", {45, 0, 0}, 12, kRenderCommandReadUnknownKind},
        {"negative kind", {-1}, 4, kRenderCommandReadUnknownKind},
        {"a kind cut short", {21}, 3, kRenderCommandReadTruncated},
        {"fixed payload cut short", {kRenderCommandSetViewport, 1, 2, 3}, 16, kRenderCommandReadTruncated},
        {"negative byte count", {kRenderCommandSetComputeValueParam, 1, 2, -5}, 16, kRenderCommandReadTruncated},
        {"byte count past the end", {kRenderCommandSetComputeValueParam, 1, 2, 9, 0}, 20, kRenderCommandReadTruncated},
        {"matrix count that overflows 32 bits", {kRenderCommandSetGlobalMatrixArray, 1, 0x7FFFFFFF}, 12, kRenderCommandReadTruncated},
        {"pointer payload cut short", {kRenderCommandIssuePluginEvent, 0, 0, 0}, 16, kRenderCommandReadTruncated},
        {"a whole command", {kRenderCommandReleaseTemporaryRT, 7}, 8, kRenderCommandReadOk},
        {"nothing", {}, 0, kRenderCommandReadEnd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stream sits at the end of its own allocation, so a read past `usedBytes` would be
        // seen by the address sanitizer.
        std::vector<uint8_t> bytes(c.usedBytes);
        // The copy is skipped for the empty case because data() of an empty vector may be null,
        // and memcpy must not be given a null pointer even for zero bytes.
        if (!bytes.empty())
            std::memcpy(bytes.data(), c.words.data(), std::min<size_t>(bytes.size(), c.words.size() * 4));
        RenderCommandLocation location;
        // An empty stream is passed as a null pointer with zero bytes; the reader has to report
        // the end before it looks at the data. In the failing cases the location is not examined,
        // as it has no meaning there.
        EXPECT_EQ(ReadRenderCommandLocation(bytes.empty() ? nullptr : bytes.data(), c.usedBytes, 0, location), c.result);
        if (c.result == kRenderCommandReadOk)
        {
            EXPECT_EQ(location.endOffset, c.usedBytes);
        }
    }
}

using CommandBufferRecordingMemory = RecordingLabelTest;

TEST_F(CommandBufferRecordingMemory, ACommandWhoseSpaceCannotBeObtainedIsDroppedWithOneError)
{
    {
        RenderingCommandBuffer buffer(m_Label);
        buffer.SetName("Test");
        Material* noMaterial = nullptr;
        // Fill the first 256 bytes, then refuse the growth.
        for (int i = 0; i < 3; ++i)
            buffer.AddDrawMesh(Matrix4x4f::identity, nullptr, noMaterial, 0, 0, nullptr);
        // Three draws of 84 bytes take 252 of the 256, so the next draw, which would end at 336,
        // cannot be recorded without growth.
        const uint64_t used = buffer.GetSizeInBytes();
        const size_t materials = buffer.GetMaterialRefs().size();
        ASSERT_EQ(buffer.GetCapacity(), 256u);
        m_Allocator.m_FailRequests = true;
        {
            LogCapture capture;
            // The allocator's own out-of-memory report stays off the console.
            BeginConsoleCapture();
            // Two commands of different shape are refused: a draw, which also has rows in the
            // material and draw tables, and an array that needs 4 + 8 + 400 = 412 bytes. Each
            // reports one error.
            buffer.AddDrawMesh(Matrix4x4f::identity, nullptr, noMaterial, 0, 0, nullptr);
            const float values[100] = {};
            buffer.SetGlobalFloatArray(3, values, 100);
            EndConsoleCapture();
            EXPECT_EQ(capture.CountContaining("CommandBuffer: out of memory recording Test"), 2u);
        }
        m_Allocator.m_FailRequests = false;
        EXPECT_EQ(buffer.GetSizeInBytes(), used);
        // The dropped draw leaves no row behind in the material or draw table. A leftover would
        // shift the index of later draws away from the rows that belong to them.
        EXPECT_EQ(buffer.GetMaterialRefs().size(), materials);
        EXPECT_EQ(buffer.GetDrawRecords().size(), 3u);
        EXPECT_EQ(RecordingWalk(buffer).size(), 3u);

        // A refused growth does not put the buffer in a failed state: once the allocator gives
        // memory again, recording carries on behind the third draw.
        buffer.AddDrawMesh(Matrix4x4f::identity, nullptr, noMaterial, 0, 0, nullptr);
        // The draw is short by 80 bytes, less than the minimum growth, so the block grows by the
        // full 8192 to 8448.
        EXPECT_EQ(buffer.GetCapacity(), 256u + 8192u);
        EXPECT_EQ(RecordingWalk(buffer).size(), 4u);
    }
}
