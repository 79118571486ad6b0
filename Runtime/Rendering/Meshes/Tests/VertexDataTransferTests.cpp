/*
 * Checks the stored form of vertex data in both directions. StoredVertexData writes a record by
 * hand, and a test either compares it with what the writer produces or reads it back through
 * ReadVertexData. Reading builds the layout anew from the stored channels and accepts the bytes
 * only if their number fits that layout. Refused or unknown records are logged and leave no
 * channels, yet the read still ends where the object ends, unless the record count is more than
 * the bytes can hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
constexpr uint32_t kStoredStreamZero[kMaxVertexStreams] = {0xFF, 0, 0, 0};

// The four bytes of one channel record, in stored order. An empty {} is all zero, and dimension 0
// marks an absent channel.
struct StoredChannel
{
    uint8_t stream, offset, format, dimension;
};

// A stored record: mask, count, the channel records, the byte count and that many pattern bytes.
std::vector<uint8_t> StoredVertexData(uint32_t mask, uint32_t vertexCount, std::initializer_list<StoredChannel> channels,
    uint32_t byteCount, bool swapped = false)
{
    StoredBytes bytes(swapped);
    bytes.Value(mask).Value(vertexCount).I32(static_cast<int32_t>(channels.size()));
    for (const StoredChannel& channel : channels)
        bytes.Raw({channel.stream, channel.offset, channel.format, channel.dimension});
    bytes.Pad().I32(static_cast<int32_t>(byteCount));
    // The pattern starts at 1, so a first data byte of 1 shows that the block was read from the
    // right place.
    for (uint32_t i = 0; i < byteCount; ++i)
        bytes.Raw({static_cast<uint8_t>(i + 1)});
    bytes.Pad();
    return bytes.Bytes();
}

// A record read from `stored` as the binary kind does, then whether the whole object was taken.
bool ReadVertexData(const std::vector<uint8_t>& stored, VertexData& data)
{
    // The range flag alone would miss a read that stops early, so the end position has to match
    // too.
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, data);
    return !result.outOfRange && result.endPosition == stored.size();
}
}

TEST(VertexDataStoredForm, WritesEightRecordsAndTheBlock)
{
    VertexData data;
    // 0x03 is position and normal, so the block is 2 * 24 = 48 bytes.
    data.Resize(2, 0x03, 0, kStoredStreamZero, kDefaultChannelFormats);
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(data);
    std::vector<uint8_t> expected = StoredVertexData(3, 2,
        {{0, 0, 0, 3}, {0, 12, 0, 3}, {}, {}, {}, {}, {}, {}}, 0);
    // The helper was given no bytes, so its output ends with a 4-byte count of zero. That count is
    // cut off and replaced by 48 and bytes counting from 0, which the helper's own pattern,
    // counting from 1, cannot give.
    expected.resize(expected.size() - 4);
    StoredBytes tail(false);
    tail.I32(48);
    for (int i = 0; i < 48; ++i)
        tail.Raw({uint8_t(i)});
    expected.insert(expected.end(), tail.Bytes().begin(), tail.Bytes().end());
    EXPECT_EQ(written, expected);

    VertexData empty;
    // Mask, vertex count and record count take 12 bytes, eight records 32 and the byte count 4,
    // which makes 48. An empty object still writes all eight records.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(empty).size(), 48u);
}

TEST(VertexDataStoredForm, ReadRebuildsTheLayoutFromEveryStoredForm)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stored;
        uint32_t channels;
        uint32_t stride;
        uint8_t normalOffset;
        uint8_t colourDimension;
    };
    // In the older forms the sixth mask bit is the tangent, so 0x23 comes back as 0x83: 0x20 moves
    // to 0x80. A Color of dimension 3 is laid out with 4 bytes, hence 12 + 4 = 16 bytes for its
    // vertex.
    const Case cases[] = {
        // Stored offsets are ignored: normal at 16 comes back at 12.
        {"current form with a non-canonical offset", StoredVertexData(3, 2, {{0, 0, 0, 3}, {0, 16, 0, 3}, {}, {}, {}, {}, {}, {}}, 48),
            0x03, 24, 12, 0},
        {"six records, the sixth a tangent",
            StoredVertexData(0x23, 1, {{0, 0, 0, 3}, {0, 12, 0, 3}, {}, {}, {}, {0, 24, 0, 4}}, 40), 0x83, 40, 12, 0},
        {"six records, a Color colour of dimension 3 reads as 4",
            StoredVertexData(0x05, 1, {{0, 0, 0, 3}, {}, {0, 12, 2, 3}, {}, {}, {}}, 16), 0x05, 16, 0, 4},
        {"no records: the six-channel mask with default formats", StoredVertexData(0x23, 1, {}, 40), 0x83, 40, 12, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexData data;
        LogCapture capture;
        EXPECT_TRUE(ReadVertexData(row.stored, data));
        // All of these forms are valid input, so nothing may be logged.
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(data.GetChannelMask(), row.channels);
        EXPECT_EQ(data.GetStream(0).stride, row.stride);
        // Rows without a normal or a colour expect 0 here, as the record of an absent channel is
        // zero.
        EXPECT_EQ(data.GetChannel(kVertexChannelNormal).offset, row.normalOffset);
        EXPECT_EQ(data.GetChannel(kVertexChannelColor).dimension, row.colourDimension);
        // The old sixth bit must turn into the tangent and not show up as a texcoord.
        EXPECT_FALSE(data.HasChannel(kVertexChannelTexCoord2));
        ASSERT_NE(data.GetDataPtr(), nullptr);
        EXPECT_EQ(data.GetDataPtr()[0], 1);
        EXPECT_EQ(data.GetDataPtr()[data.GetDataSize()], 0);
    }
}

TEST(VertexDataStoredForm, RefusesRecordsOutsideTheirTablesAndWrongByteCounts)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stored;
        const char* message;
    };
    // The dimension-5 row stores the full 2 * 5 * 4 = 40 bytes, so its byte count cannot be the
    // reason for the refusal. In the last row 0x40000000 vertices of 12 bytes need 0x300000000
    // bytes, a size that does not fit in 32 bits.
    const Case cases[] = {
        {"stream 4", StoredVertexData(1, 2, {{4, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 24), "stream 4"},
        {"format 13", StoredVertexData(1, 2, {{0, 0, 13, 3}, {}, {}, {}, {}, {}, {}, {}}, 24), "format 13"},
        {"dimension 5", StoredVertexData(1, 2, {{0, 0, 0, 5}, {}, {}, {}, {}, {}, {}, {}}, 40), "dimension 5"},
        {"bytes short of the layout", StoredVertexData(1, 2, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 20), "20 bytes stored"},
        {"bytes past the layout", StoredVertexData(1, 2, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 28), "28 bytes stored"},
        {"a huge vertex count", StoredVertexData(1, 0x40000000, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 24), "24 bytes stored"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexData data;
        // Refusing a record empties the object but must leave the label that was set before the
        // read.
        data.SetOwnerLabel(kMemGeometry);
        LogCapture capture;
        // The bytes are passed over, so the object is still read to its end.
        EXPECT_TRUE(ReadVertexData(row.stored, data));
        // One refusal gives one message, and the reason is part of it.
        EXPECT_EQ(capture.CountContaining("Vertex data refused"), 1u);
        EXPECT_EQ(capture.CountContaining(row.message), 1u);
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetVertexCount(), 0u);
        EXPECT_EQ(data.GetDataSize(), 0u);
        EXPECT_EQ(data.GetDataPtr(), nullptr);
        EXPECT_EQ(data.GetOwnerLabel(), kMemGeometry);
    }
}

TEST(VertexDataStoredForm, UnknownRecordCountReadsNoChannels)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stored;
    };
    // Zero, six and eight records are the forms read in the test above. These counts are none of
    // them, so even the position bit set in the mask gives no channel.
    const Case cases[] = {
        {"seven records", StoredVertexData(1, 0, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}}, 0)},
        // Past the eighth the records are passed over, so the byte count after them reads in place.
        {"nine records", StoredVertexData(1, 0, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}, {0, 0, 0, 2}}, 0)},
        {"twelve records", StoredVertexData(1, 0, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {1, 0, 0, 4}}, 0)},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexData data;
        LogCapture capture;
        // This also holds for the longer rows only if every extra record is consumed, since the
        // byte count stands right after the last one.
        EXPECT_TRUE(ReadVertexData(row.stored, data));
        EXPECT_EQ(capture.CountContaining("Unknown shader channel count"), 1u);
        EXPECT_EQ(data.GetChannelMask(), 0u);
    }
}

TEST(VertexDataStoredForm, ARecordCountTheBytesCannotHoldIsCorruptionAndReadsAsNone)
{
    // Count 1000 with 8 records' bytes: refused before any record is read, as the older
    // record-less form (the mask's low five bits are the channels), and the read is corrupt.
    std::vector<uint8_t> stored = StoredVertexData(1, 0, {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}, 0);
    const int32_t huge = 1000;
    // The record count sits at byte 8, after the 4-byte mask and vertex count. A thousand records
    // would need 4000 bytes, while the whole object has 48.
    std::memcpy(stored.data() + 8, &huge, 4);
    VertexData data;
    LogCapture capture;
    EXPECT_FALSE(ReadVertexData(stored, data));
    EXPECT_FALSE(capture.Empty());
    // The count is taken as zero and not as an unknown number of records, so this message must not
    // appear.
    EXPECT_EQ(capture.CountContaining("Unknown shader channel count"), 0u);
}

TEST(VertexDataStoredForm, SwappedFilesReadEqualAfterSwappingEachComponentBySize)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    // The formats mix components of 4, 2 and 1 bytes, so swapping any of them by the wrong size
    // would show.
    formats.channels[kVertexChannelTexCoord0] = {kVertexFormatUInt16, 2};
    formats.channels[kVertexChannelTexCoord1] = {kVertexFormatSInt32, 1};
    formats.channels[kVertexChannelNormal] = {kVertexFormatSNorm16, 4};
    VertexData original;
    original.Resize(3, 0x01 | 0x02 | 0x04 | 0x08 | 0x10, 0, kStoredStreamZero, formats);
    for (size_t i = 0; i < original.GetDataSize(); ++i)
        original.GetDataPtr()[i] = uint8_t(i * 13 + 5);

    // The other byte order: every 32-bit field reversed, and each component reversed by its size.
    VertexData swappedCopy(original, original.GetChannelMask(), kMemVertexData);
    swappedCopy.SwapEndianness();
    const std::vector<uint8_t> stored = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(swappedCopy);

    VertexData read;
    const StoredReadResult result = ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, read);
    EXPECT_FALSE(result.outOfRange);
    // SwapEndianness undoes itself: called once before writing and once after reading, it gives
    // back the original bytes.
    read.SwapEndianness();
    // The comparison below reads this many bytes from both records, so the sizes must agree first.
    ASSERT_EQ(read.GetDataSize(), original.GetDataSize());
    EXPECT_EQ(std::memcmp(read.GetDataPtr(), original.GetDataPtr(), original.GetDataSize()), 0);

    // Position bytes reverse in groups of four, colour bytes stay, 16-bit texcoords reverse in pairs.
    const uint8_t* before = original.GetDataPtr();
    const uint8_t* after = swappedCopy.GetDataPtr();
    EXPECT_EQ(after[0], before[3]);
    EXPECT_EQ(after[3], before[0]);
    // With everything in stream 0, which starts at 0, a channel's offset is also its place in the
    // block for the first vertex.
    const uint32_t colour = original.GetChannel(kVertexChannelColor).offset;
    EXPECT_EQ(std::memcmp(after + colour, before + colour, 4), 0);
    const uint32_t uv = original.GetChannel(kVertexChannelTexCoord0).offset;
    EXPECT_EQ(after[uv], before[uv + 1]);
    EXPECT_EQ(after[uv + 2], before[uv + 3]);
    const uint32_t normal = original.GetChannel(kVertexChannelNormal).offset;
    EXPECT_EQ(after[normal], before[normal + 1]);
    const uint32_t integer = original.GetChannel(kVertexChannelTexCoord1).offset;
    // An SInt32 reverses as a group of four, so its first byte is the fourth one of the original.
    EXPECT_EQ(after[integer], before[integer + 3]);
}
