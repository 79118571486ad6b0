/*
 * Checks the command format from three sides: a round trip of the payloads in the format table,
 * the set of ids that have an entry, and exact byte offsets for a few chosen commands, plus the
 * refusal of oversized counts. The table is included several times under different macro
 * definitions, which generate a Fill and a Compare overload per payload and then one RoundTrip
 * call per command. RoundTrip fills a payload, writes it with a closing command, reads it through
 * a second buffer over the same memory and compares. Test block operations replace the installed
 * ones meanwhile, so patch sizes need no real block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/SameCommandBytes.h"

// Every command of the format table goes through its generated writer and reader: the fields are
// filled from one pattern, written after each other into a recording, read back from a view over
// the recording and compared element by element; the command after it must read as written.
namespace
{
// Small values everywhere, so that every size and count the table derives from a field stays
// small: 4-byte words at multiples of 8 hold 3, the others 0, so 64-bit fields read 3 as well.
template<uint32_t Size, uint32_t Alignment>
void FillRec(GfxRec<Size, Alignment>& rec)
{
    // Clearing first gives the words skipped below a known value. A record of 20 bytes becomes the
    // words 3, 0, 3, 0, 3.
    memset(rec.bytes, 0, Size);
    for (uint32_t offset = 0; offset + 4 <= Size; offset += 8)
        rec.template Set<uint32_t>(offset, 3);
}

// Owns the data that filled payloads point at, so it has to outlive both the written and the read
// payload.
struct FormatFixture
{
    std::vector<uint8_t> pattern = std::vector<uint8_t>(4096);
    ClientBufferSlots buffer;
    RenderPassSetup pass;
    RenderPassSetup readPass;

    FormatFixture()
    {
        // Neighbouring bytes differ by 13 modulo 256 and the sequence repeats only after 256
        // bytes, so data read from a slightly wrong offset shows up as a mismatch.
        for (size_t index = 0; index < pattern.size(); ++index)
            pattern[index] = uint8_t(index * 13 + 5);
        // A name pattern ends with its zero.
        pattern[4] = 0;
        buffer.m_Desc.m_Size = 40;
        // The two subpasses differ in their attachment counts and depth flag, so mixing them up or
        // dropping a list changes the result.
        pass.subPasses.resize_initialized(2);
        pass.subPasses[0].inputAttachments.push_back(1);
        pass.subPasses[0].colorAttachments.push_back(0);
        pass.subPasses[0].readOnlyDepth = 1;
        pass.subPasses[1].colorAttachments.push_back(0);
        pass.subPasses[1].colorAttachments.push_back(1);
        pass.attachments.resize_initialized(2);
        pass.attachments[1].loadAction = kRenderLoadActionClear;
        pass.attachments[1].clearColor[2] = 0.5f;
        pass.depthAttachment = 1;
    }
};

FormatFixture* g_Fixture = nullptr;

// Ignores the block and reports fixed sizes. The third section is empty on purpose of coverage: a
// zero length has to pass through writer and reader as well.
void TestPatchSizes(const void*, uint32_t outBytes[GfxPatchSections::kSectionCount])
{
    const uint32_t sizes[GfxPatchSections::kSectionCount] = {8, 16, 0, 12, 4};
    memcpy(outBytes, sizes, sizeof(sizes));
}

// Only the size query is provided. The round trip must therefore never apply patches, fetch block
// bytes or release a block.
const GfxRecordedBlockOps kTestBlockOps = {&TestPatchSizes, nullptr, nullptr, nullptr};

class KeepingSink final : public GfxStreamedSink
{
public:
    // Each element index has its own vector, so a second streamed element can't overwrite the
    // first. The index must stay below 4, the length of the array.
    void* GetStreamedDestination(GfxCommandReader&, uint32_t elementIndex, uint64_t size) override
    {
        m_Blocks[elementIndex].assign(size_t(size), 0);
        return m_Blocks[elementIndex].data();
    }
    std::vector<uint8_t> m_Blocks[4];
};

// Fill: one value per element kind.
#define GFX_U32(n) p.n = 3;
// A negative value also exercises the sign bit.
#define GFX_I32(n) p.n = -3;
#define GFX_F32(n) p.n = 1.5f;
#define GFX_FLAG(n) p.n = 1;
#define GFX_BYTE(n) p.n = 1;
#define GFX_U64(n) p.n = 3;
#define GFX_REF(n) p.n = &f.buffer;
#define GFX_MATRIX(n) for (int i = 0; i < 16; ++i) p.n.m[i] = float(i);
#define GFX_RECT(n) p.n = RectInt{1, 2, 3, 4};
#define GFX_REC(size, align, n) FillRec(p.n);
#define GFX_RECS(size, align, n, count, max) p.n = f.pattern.data();
#define GFX_RECS_COPY GFX_RECS
// Token pasting forms the name of the count member: an element named buffers sets buffersCount.
#define GFX_COUNTED(size, n, max) p.n##Count = 2; p.n = f.pattern.data();
// Conditions are ignored while filling, so the pointer is set even when the command leaves the
// element out; Compare is where the condition is tested.
#define GFX_BLOCK_IF(n, size, cond) p.n = f.pattern.data();
// Five bytes reach exactly to the zero stored at pattern[4], which makes the block a valid
// terminated string.
#define GFX_SIZED_BLOCK_IF(n, cond) p.n##Size = 5; p.n = f.pattern.data();
#define GFX_DATA_IF(n, size, byRef, cond) p.n = f.pattern.data();
#define GFX_STREAMED_IF(n, size, cond) p.n = f.pattern.data();
#define GFX_U64_IF(n, cond) p.n = 3;
#define GFX_RENDER_PASS(n) p.n = &f.pass;
// Takes the sizes from the same function that the test operations expose, so the payload agrees
// with what the format code is told about the block.
#define GFX_PATCHES(n, block) for (int s = 0; s < 5; ++s) { p.n.data[s] = f.pattern.data(); } TestPatchSizes(nullptr, p.n.bytes);
// A command's elements arrive wrapped in parentheses so that they count as one macro argument;
// placing this name before them strips the pair.
#define QUELT_GFX_UNPAREN(...) __VA_ARGS__
#define QUELT_GFX_COMMAND(id, name, elements) \
    void Fill(Gfx##name##Payload& p, [[maybe_unused]] FormatFixture& f) { QUELT_GFX_UNPAREN elements }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

// Compare: every element as read against what was written; `q` is the read payload.
#define QUELT_CHECK(n, same) EXPECT_TRUE(same) << "element " #n;
#define GFX_U32(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_I32(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_F32(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_FLAG(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_BYTE(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_U64(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_REF(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_MATRIX(n) QUELT_CHECK(n, SameBytes(&p.n, &q.n, 64))
#define GFX_RECT(n) QUELT_CHECK(n, p.n == q.n)
#define GFX_REC(size, align, n) QUELT_CHECK(n, SameBytes(p.n.bytes, q.n.bytes, size))
#define GFX_RECS(size, align, n, count, max) QUELT_CHECK(n, SameBytes(p.n, q.n, uint64_t(count) * size))
#define GFX_RECS_COPY GFX_RECS
// The counts are compared first, so the bytes are looked at only when both sides have the same
// length.
#define GFX_COUNTED(size, n, max) QUELT_CHECK(n, p.n##Count == q.n##Count && SameBytes(p.n, q.n, p.n##Count * size))
#define GFX_BLOCK_IF(n, size, cond) \
    if (cond) \
    { \
        QUELT_CHECK(n, SameBytes(p.n, q.n, size)) \
    }
#define GFX_SIZED_BLOCK_IF(n, cond) \
    if (cond) \
    { \
        QUELT_CHECK(n, p.n##Size == q.n##Size && SameBytes(p.n, q.n, p.n##Size)) \
    }
// By reference, only the address travels and the pointers must be equal; otherwise the data was
// copied and the contents are compared.
#define GFX_DATA_IF(n, size, byRef, cond) \
    if (cond) \
    { \
        QUELT_CHECK(n, (byRef) ? p.n == q.n : SameBytes(p.n, q.n, size)) \
    }
#define GFX_STREAMED_IF(n, size, cond) \
    if (cond) \
    { \
        QUELT_CHECK(n, SameBytes(p.n, q.n, size)) \
    }
#define GFX_U64_IF(n, cond) \
    if (cond) \
    { \
        QUELT_CHECK(n, p.n == q.n) \
    }
// Compares contents, because the pass is read into a different object from the one written.
#define GFX_RENDER_PASS(n) QUELT_CHECK(n, SamePass(*p.n, *q.n))
#define GFX_PATCHES(n, block) \
    for (int s = 0; s < 5; ++s) \
    { \
        QUELT_CHECK(n, p.n.bytes[s] == q.n.bytes[s] && SameBytes(p.n.data[s], q.n.data[s], p.n.bytes[s])) \
    }
#define QUELT_GFX_COMMAND(id, name, elements) \
    void Compare([[maybe_unused]] const Gfx##name##Payload& p, [[maybe_unused]] const Gfx##name##Payload& q) \
    { \
        QUELT_GFX_UNPAREN elements \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#undef QUELT_CHECK
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

// The payload type alone selects the Fill and Compare overloads. A failed ASSERT leaves just this
// function, so the remaining commands are still tested.
template<class Payload>
void RoundTrip(FormatFixture& f, const char* name)
{
    SCOPED_TRACE(name);
    Payload written;
    Fill(written, f);
    // The one payload whose record names a client buffer: it must be a live record.
    if constexpr (std::is_same_v<Payload, GfxUpdateBufferPayload>)
        written.update.template Set<void*>(0, &f.buffer);

    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    GfxCommandWriter writer(recording);
    WriteGfxCommand(writer, written);
    // A known command right after the payload reveals a reader that consumes too little or too
    // much, since the next id would then come out wrong.
    writer.WriteCommandId(kGfxCommandEndRecordedBlock);
    writer.Publish();

    // The view reads the recording's own memory, so the recording has to stay alive and unchanged
    // until the comparison is done.
    BlockingRingBuffer view(recording.GetReadBuffer(), recording.GetCurrentSize());
    GfxCommandReader reader(view);
    ASSERT_EQ(int32_t(Payload::kId), reader.ReadCommandId());
    Payload read;
    if constexpr (std::is_same_v<Payload, GfxBeginRenderPassPayload>)
        read.pass = &f.readPass;
    // Declared outside the read call so that streamed bytes still exist when Compare looks at
    // them.
    KeepingSink sink;
    // Stops here on failure, as a partly read payload has nothing meaningful to compare.
    ASSERT_TRUE(ReadGfxPayload(reader, read, sink)) << reader.GetFailure();
    Compare(written, read);
    EXPECT_EQ(kGfxCommandEndRecordedBlock, reader.ReadCommandId()) << "the reader took exactly what was written";
    EXPECT_FALSE(reader.HasFailed());
}
} // namespace

TEST(GfxCommandFormat, EveryCommandsPayloadReadsBackAsItWasWritten)
{
    FormatFixture fixture;
    g_Fixture = &fixture;
    // The installed operations come back afterwards: other tests replay real blocks.
    const GfxRecordedBlockOps* installed = GetGfxRecordedBlockOps();
    // Has to precede the first round trip, because patch sizes are obtained through the installed
    // operations.
    SetGfxRecordedBlockOps(&kTestBlockOps);
    int commands = 0;
// In this expansion the elements are ignored; each entry becomes a call and an increment, so the
// total can be held against the declared entry count.
#define QUELT_GFX_COMMAND(id, name, elements) \
    RoundTrip<Gfx##name##Payload>(fixture, #name); \
    ++commands;
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
    SetGfxRecordedBlockOps(installed);
    g_Fixture = nullptr;
    EXPECT_EQ(kGfxCommandEntryCount, commands);
}

TEST(GfxCommandFormat, TheTableHasAnEntryForEveryIdButTheTwentyEightWithout)
{
    const int32_t withoutEntry[] = {10021, 10022, 10023, 10024, 10025, 10028, 10029, 10040, 10045, 10118, 10126, 10127, 10128, 10129,
        10130, 10131, 10132, 10133, 10139, 10140, 10141, 10142, 10143, 10144, 10145, 10146, 10147, 10174};
    static_assert(sizeof(withoutEntry) / sizeof(withoutEntry[0]) == 28);
    int entries = 0;
    for (int32_t id = kGfxCommandFirst; id <= kGfxCommandLast; ++id)
    {
        const bool listedWithout = std::find(std::begin(withoutEntry), std::end(withoutEntry), id) != std::end(withoutEntry);
        // Equality checks both directions: a listed id that has gained an entry fails, and so does
        // an unlisted id without one.
        EXPECT_EQ(!listedWithout, GfxCommandHasEntry(id)) << id;
        entries += GfxCommandHasEntry(id) ? 1 : 0;
    }
    // Together with the 28 ids listed above this makes 197, which matches a range from 10001 to
    // 10197; the ids on either side are checked next.
    EXPECT_EQ(169, entries);
    EXPECT_FALSE(GfxCommandHasEntry(10000));
    EXPECT_FALSE(GfxCommandHasEntry(10198));
    EXPECT_STREQ("EndStereoEye", GetGfxCommandName(10195));
    EXPECT_STREQ("SetStereoTarget", GetGfxCommandName(10196));
    EXPECT_STREQ("DynamicBatchSpriteRun", GetGfxCommandName(10197));
    EXPECT_STREQ("Clear", GetGfxCommandName(10003));
    EXPECT_EQ(nullptr, GetGfxCommandName(10021));
}

// The commands share one recording, so each starts where the previous one ended and a padding
// error shifts all the offsets after it.
TEST(GfxCommandFormat, ElementsFollowTheirAlignmentRules)
{
    // Each row: a payload written at the start of a recording and where its elements must land.
    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    GfxCommandWriter writer(recording);
    GfxSetStencilStatePayload stencil;
    // Any recognisable address will do; the test only checks that the same pointer value lands at
    // byte 8.
    stencil.record = &writer;
    stencil.stencilRef = 7;
    WriteGfxCommand(writer, stencil); // id 0, pad, ref 8, uint32 16
    GfxSetOddNegativeScalePayload odd;
    odd.oddNegativeScale = 1;
    // The byte at 24 is followed by three bytes of padding, which puts the next id at 28.
    WriteGfxCommand(writer, odd); // id 20, byte 24
    GfxUpdateComputeResourcesPayload resources;
    // Starting at 44, the five words land at 44, 48, 52, 56 and 60. Aligning the 8-byte value
    // would have moved it from 52 to 56.
    const uint32_t entry[5] = {1, 2, 0x55, 0x66, 0x77}; // two uint32, an 8-byte value and the view bits, packed
    resources.buffersCount = 1;
    resources.buffers = entry;
    WriteGfxCommand(writer, resources); // id 28, counts 32, 36, 40 and the entry at 44, count 64
    GfxSetTextureNamePayload name;
    name.texture = 9;
    // The size includes the terminating zero, so the text fills bytes 80 to 83.
    name.nameSize = 4;
    name.name = "abc";
    WriteGfxCommand(writer, name); // id 68, texture 72, n 76, text 80

    const uint8_t* bytes = recording.GetReadBuffer();
    // Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
    // problems.
    auto word = [bytes](uint32_t offset) {
        uint32_t value;
        memcpy(&value, bytes + offset, 4);
        return value;
    };
    void* ref;
    memcpy(&ref, bytes + 8, 8);
    EXPECT_EQ(uint32_t(kGfxCommandSetStencilState), word(0));
    EXPECT_EQ(static_cast<void*>(&writer), ref);
    EXPECT_EQ(7u, word(16));
    EXPECT_EQ(uint32_t(kGfxCommandSetOddNegativeScale), word(20));
    EXPECT_EQ(1u, bytes[24]);
    EXPECT_EQ(uint32_t(kGfxCommandUpdateComputeResources), word(28));
    EXPECT_EQ(0u, word(32));
    EXPECT_EQ(0u, word(36));
    EXPECT_EQ(1u, word(40));
    EXPECT_EQ(0x55u, word(52)) << "the 8-byte value follows its two uint32 at 4 modulo 8, unpadded";
    EXPECT_EQ(0x77u, word(60));
    EXPECT_EQ(0u, word(64));
    EXPECT_EQ(uint32_t(kGfxCommandSetTextureName), word(68));
    EXPECT_EQ(9u, word(72));
    EXPECT_EQ(4u, word(76));
    EXPECT_STREQ("abc", reinterpret_cast<const char*>(bytes + 80));
    // 80 plus the 4 bytes of text: no padding is added after the last element.
    EXPECT_EQ(84u, recording.GetCurrentSize());
}

TEST(GfxCommandFormat, ACountAboveTheWorkersArraysFailsTheReader)
{
    struct Row
    {
        int32_t id;
        uint32_t count;
    };
    const Row rows[] = {{kGfxCommandCreateComputeConstantBuffers, 17}, {kGfxCommandUpdateComputeResources, 17}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        std::vector<uint32_t> words(64, 0);
        // The view begins directly with the payload, without a command id, so this word is the
        // first count that the reader meets.
        words[0] = row.count;
        BlockingRingBuffer view(words.data(), uint32_t(words.size() * 4));
        GfxCommandReader reader(view);
        // Starts as true so that the expectation below can be met only by the reader's own result.
        bool read = true;
        if (row.id == kGfxCommandCreateComputeConstantBuffers)
        {
            GfxCreateComputeConstantBuffersPayload p;
            read = ReadGfxPayload(reader, p, GetGfxDroppingSink());
        }
        else
        {
            GfxUpdateComputeResourcesPayload p;
            read = ReadGfxPayload(reader, p, GetGfxDroppingSink());
        }
        EXPECT_FALSE(read);
        // The message is checked as well, to tell a refused count from a failure for another
        // reason, such as running out of bytes.
        EXPECT_STREQ("a count is larger than the worker's fixed arrays", reader.GetFailure());
    }
}
