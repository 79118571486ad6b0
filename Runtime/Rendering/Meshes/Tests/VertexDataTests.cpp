/*
 * Tests how a vertex record lays out its channels and what becomes of the stored bytes when the
 * layout or the vertex count changes. A test names channels by bit masks, has the record build its
 * layout, and checks offsets, strides and sizes against numbers worked out from the formats. Where
 * contents matter, FillPattern writes known bytes and ChannelBytes copies a channel out, so that
 * it can be compared even after it has moved. Resize takes the channels to add and to remove as
 * separate masks; zero for both keeps the set as it is.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Rendering/Meshes/VertexData.h"

namespace
{
// With the default formats such a vertex is 12 + 12 + 8 = 32 bytes.
constexpr uint32_t kPositionNormalUv = 0x01 | 0x02 | 0x08;
constexpr uint32_t kAllInStreamZero[kMaxVertexStreams] = {0xFF, 0, 0, 0};

// {vertex, normal, tangent} in stream 0, {color, texcoord0} in stream 1.
constexpr uint32_t kTwoStreams[kMaxVertexStreams] = {0x01 | 0x02 | 0x80, 0x04 | 0x08, 0, 0};

// Seven is odd, so any 256 bytes in a row all differ and a shifted copy is noticed. Only
// GetDataSize() bytes are written; the spare bytes behind them stay untouched.
void FillPattern(VertexData& data)
{
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = static_cast<uint8_t>(i * 7 + 1);
}

// Collects the channel vertex by vertex and leaves out the rest of each stride, so records with
// different layouts can be compared. The result is a copy and stays valid when a later Resize
// replaces the block.
std::vector<uint8_t> ChannelBytes(VertexData& data, int channel)
{
    std::vector<uint8_t> bytes;
    const uint32_t size = data.GetChannelByteSize(channel);
    const uint8_t* source = data.GetChannelDataPtr(channel);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        bytes.insert(bytes.end(), source + v * data.GetChannelStride(channel), source + v * data.GetChannelStride(channel) + size);
    return bytes;
}
}

TEST(VertexDataLayout, PacksOneStreamAndKeepsSixteenSpareBytes)
{
    VertexData data;
    data.Resize(10, kPositionNormalUv, 0, kAllInStreamZero, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kVertexChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kVertexChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).offset, 24);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    EXPECT_EQ(data.GetVertexSize(), 32u);
    // Ten vertices of 32 bytes; the spare bytes are not counted in the size.
    EXPECT_EQ(data.GetDataSize(), 320u);
    EXPECT_EQ(data.GetChannelMask(), kPositionNormalUv);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
    // The spare bytes past the data are there and zero.
    for (size_t i = 320; i < 336; ++i)
        EXPECT_EQ(data.GetDataPtr()[i], 0) << i;
}

TEST(VertexDataLayout, AlignsLaterStreamsToSixteenBytes)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    VertexData data;
    data.Resize(3, 0x01 | 0x02 | 0x80 | 0x04 | 0x08, 0, kTwoStreams, formats);
    // Position, normal and tangent take 12 + 12 + 16 = 40 bytes.
    EXPECT_EQ(data.GetStream(0).stride, 40);
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(1).stride, 12);
    // Stream 0 ends at 3 * 40 = 120, and the next multiple of 16 is 128. The last stream is not
    // padded: 128 + 3 * 12 = 164.
    EXPECT_EQ(data.GetStream(1).offset, 128u);
    EXPECT_EQ(data.GetDataSize(), 164u);
    EXPECT_EQ(data.GetActiveStreamCount(), 2);
    EXPECT_EQ(data.GetStreamIndex(kVertexChannelTexCoord0), 1);
    // An absent channel gives -1, so the result needs a check before it serves as an index.
    EXPECT_EQ(data.GetStreamIndex(kVertexChannelTexCoord1), -1);
    // Offsets count from the start of the channel's own stream, so the colour begins at 0 again.
    EXPECT_EQ(data.GetChannel(kVertexChannelColor).offset, 0);
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).offset, 4);
}

TEST(VertexDataLayout, DropsAChannelThatNoStreamHolds)
{
    const uint32_t masks[kMaxVertexStreams] = {0x01, 0, 0, 0};
    VertexData data;
    // The normal is requested, but no stream mask has its bit, so it is missing from the channel
    // mask and takes no space: 4 * 12 = 48 bytes.
    data.Resize(4, 0x01 | 0x02, 0, masks, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannelMask(), 0x01u);
    const ChannelInfo& normal = data.GetChannel(kVertexChannelNormal);
    // The OR is zero only if all four fields are zero.
    EXPECT_EQ(normal.stream | normal.offset | normal.format | normal.dimension, 0);
    EXPECT_EQ(data.GetDataSize(), 48u);
}

TEST(VertexDataLayout, KeepsTheFormatOfChannelsThatStay)
{
    VertexChannelFormats halfUv = kDefaultChannelFormats;
    halfUv.channels[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData data;
    data.Resize(2, 0x01 | 0x08, 0, kAllInStreamZero, halfUv);
    // Adding the normal with default formats leaves the texcoord as Float16.
    data.Resize(2, 0x02, 0, kAllInStreamZero, kDefaultChannelFormats);
    // The formats argument applies to added channels only. The two halves still take 4 bytes,
    // where the default texcoord would take 8.
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).format, kVertexFormatFloat16);
    EXPECT_EQ(data.GetStream(0).stride, 12 + 12 + 4);
}

TEST(VertexDataResize, SingleStreamGrowsAndShrinksInPlaceKeepingVertices)
{
    VertexData data;
    data.Resize(10, kPositionNormalUv, 0, kAllInStreamZero, kDefaultChannelFormats);
    FillPattern(data);
    std::vector<uint8_t> first(data.GetDataPtr(), data.GetDataPtr() + 320);

    // With one stream, vertex i stays at i * 32 whatever the count. The first 320 bytes must
    // therefore match, and everything after them is zero, spare bytes included.
    data.Resize(20, 0, 0, kAllInStreamZero, kDefaultChannelFormats);
    ASSERT_EQ(data.GetDataSize(), 640u);
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), first.data(), 320), 0);
    for (size_t i = 320; i < 640 + 16; ++i)
        ASSERT_EQ(data.GetDataPtr()[i], 0) << i;

    // Refilling gives bytes 320 to 639 new contents. Without it the check after shrinking would
    // pass on the zeros that growing left there.
    FillPattern(data);
    std::vector<uint8_t> grown(data.GetDataPtr(), data.GetDataPtr() + 320);
    data.Resize(10, 0, 0, kAllInStreamZero, kDefaultChannelFormats);
    ASSERT_EQ(data.GetDataSize(), 320u);
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), grown.data(), 320), 0);
    // Shrinking must not leave old vertex bytes where the zeroed spare belongs.
    for (size_t i = 320; i < 336; ++i)
        ASSERT_EQ(data.GetDataPtr()[i], 0) << i;
}

TEST(VertexDataResize, TwoStreamsConvertIntoANewBlockAsStreamOneMoves)
{
    VertexData data;
    data.Resize(3, 0x01 | 0x02 | 0x80 | 0x04 | 0x08, 0, kTwoStreams, kDefaultChannelFormats);
    FillPattern(data);
    // The copies are taken before the resize, because the bytes they come from are about to move.
    const std::vector<uint8_t> colours = ChannelBytes(data, kVertexChannelColor);
    const std::vector<uint8_t> uvs = ChannelBytes(data, kVertexChannelTexCoord0);
    const std::vector<uint8_t> tangents = ChannelBytes(data, kVertexChannelTangent);

    data.Resize(4, 0, 0, kTwoStreams, kDefaultChannelFormats);
    // Four vertices of 40 bytes end at 160, already a multiple of 16, so stream 1 moves from 128
    // to 160.
    EXPECT_EQ(data.GetStream(1).offset, 160u);
    std::vector<uint8_t> newColours = ChannelBytes(data, kVertexChannelColor);
    std::vector<uint8_t> newUvs = ChannelBytes(data, kVertexChannelTexCoord0);
    std::vector<uint8_t> newTangents = ChannelBytes(data, kVertexChannelTangent);
    // The three old vertices take 3 * 4 colour, 3 * 8 texcoord and 3 * 16 tangent bytes; what
    // follows belongs to the added vertex.
    EXPECT_EQ(std::vector<uint8_t>(newColours.begin(), newColours.begin() + 12), colours);
    EXPECT_EQ(std::vector<uint8_t>(newUvs.begin(), newUvs.begin() + 24), uvs);
    EXPECT_EQ(std::vector<uint8_t>(newTangents.begin(), newTangents.begin() + 48), tangents);
    // The new vertex is zero in every channel, colour included.
    EXPECT_EQ(std::vector<uint8_t>(newColours.begin() + 12, newColours.end()), std::vector<uint8_t>(4, 0));
}

TEST(VertexDataResize, ToZeroVerticesFreesTheBlockAndRemovingKeepsOthersPacked)
{
    VertexData data;
    data.Resize(5, kPositionNormalUv, 0, kAllInStreamZero, kDefaultChannelFormats);
    FillPattern(data);
    const std::vector<uint8_t> uvs = ChannelBytes(data, kVertexChannelTexCoord0);
    // 0x02 is in the remove mask here. Without the normal the texcoord moves from offset 24 to 12,
    // and its values must move with it.
    data.Resize(5, 0, 0x02, kAllInStreamZero, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).offset, 12);
    EXPECT_EQ(ChannelBytes(data, kVertexChannelTexCoord0), uvs);

    // With no vertices there is no block at all, not even spare bytes, so the pointer is null.
    data.Resize(0, 0, 0, kAllInStreamZero, kDefaultChannelFormats);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
}

TEST(VertexDataDefaults, ColourFillsWithOnesAndOtherChannelsWithZeros)
{
    VertexData data;
    data.Resize(3, 0x01 | 0x04, 0, kAllInStreamZero, kDefaultChannelFormats);
    FillPattern(data);
    // Covers vertices 1 and 2. Vertex 0 keeps its pattern; its colour sits at bytes 12 to 15,
    // behind the 12-byte position.
    data.FillChannelDefaults(1, 2, 0x01 | 0x04);
    EXPECT_EQ(ChannelBytes(data, kVertexChannelColor),
        (std::vector<uint8_t>{data.GetDataPtr()[12], data.GetDataPtr()[13], data.GetDataPtr()[14], data.GetDataPtr()[15],
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const std::vector<uint8_t> positions = ChannelBytes(data, kVertexChannelVertex);
    // The first 12 bytes are the position of vertex 0, which lies outside the filled range, so
    // they are skipped.
    EXPECT_EQ(std::vector<uint8_t>(positions.begin() + 12, positions.end()), std::vector<uint8_t>(24, 0));
    // A range past the vertex count writes nothing past the data.
    data.FillChannelDefaults(2, 100, 0x04);
    EXPECT_EQ(data.GetDataPtr()[data.GetDataSize()], 0);
}

TEST(VertexDataLayout, BatchableFlagFollowsFormatsAndTexcoordBytes)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        VertexChannelFormats formats;
        bool batchable;
    };
    // Four halves fill 8 bytes, a whole number of 4-byte words, yet a position in this format is
    // not batchable.
    VertexChannelFormats halfPosition = kDefaultChannelFormats;
    halfPosition.channels[kVertexChannelVertex] = {kVertexFormatFloat16, 4};
    VertexChannelFormats uvAndOneFloat = kDefaultChannelFormats;
    uvAndOneFloat.channels[kVertexChannelTexCoord1] = {kVertexFormatFloat, 1};
    VertexChannelFormats halfUvOne = kDefaultChannelFormats;
    halfUvOne.channels[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 1};
    VertexChannelFormats halfColour = kDefaultChannelFormats;
    halfColour.channels[kVertexChannelColor] = {kVertexFormatUNorm8, 3};
    // Texcoord bytes count together: 8 + 4 = 12 keeps the flag, while 2 clears it. A colour of 3
    // bytes leaves it set, so the colour's size is not part of the rule.
    const Case cases[] = {
        {"no channels", 0, kDefaultChannelFormats, true},
        {"Float16 position", 0x01, halfPosition, false},
        {"Float2 and Float1 texcoords (12 bytes)", 0x01 | 0x08 | 0x10, uvAndOneFloat, true},
        {"one Float16 texcoord (2 bytes)", 0x01 | 0x08, halfUvOne, false},
        {"a 3-byte colour does not count", 0x01 | 0x04, halfColour, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexData data;
        data.UpdateLayout(1, row.channels, 0, kAllInStreamZero, row.formats);
        EXPECT_EQ(data.IsBatchable(), row.batchable);
    }
}

TEST(VertexDataConstruction, SubsetAndConvertingCopiesKeepValues)
{
    VertexData source;
    source.Resize(4, kPositionNormalUv, 0, kAllInStreamZero, kDefaultChannelFormats);
    FillPattern(source);
    // The same channels, streams and formats give the same layout, so the two blocks can be
    // compared as a whole.
    VertexData same(source, kPositionNormalUv, kAllInStreamZero, kDefaultChannelFormats, kMemVertexData);
    EXPECT_EQ(std::memcmp(same.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);

    // Dropping the normal changes how the vertices are packed, so each channel is compared by
    // itself.
    VertexData subset(source, 0x01 | 0x08, kMemVertexData);
    EXPECT_EQ(subset.GetChannelMask(), 0x01u | 0x08u);
    EXPECT_EQ(ChannelBytes(subset, kVertexChannelTexCoord0), ChannelBytes(source, kVertexChannelTexCoord0));
    EXPECT_EQ(ChannelBytes(subset, kVertexChannelVertex), ChannelBytes(source, kVertexChannelVertex));
}

TEST(VertexChannelBuilders, LayOutChannelsInStreamZero)
{
    uint32_t offsets[8] = {};
    // Returns the vertex size and writes each offset at the channel's own number: the colour at
    // index 2 starts at 12, the texcoord at index 3 at 12 + 4 = 16.
    EXPECT_EQ(ComputeChannelOffsets(0x01 | 0x04 | 0x08, kDefaultChannelFormats, offsets), 12u + 4u + 8u);
    EXPECT_EQ(offsets[2], 12u);
    EXPECT_EQ(offsets[3], 16u);

    VertexChannelFormats other = kDefaultChannelFormats;
    other.channels[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
    VertexChannelsInfo merged = {};
    // The position is in both masks but is laid out once. The normal is only in the second and
    // takes that set's format, four SNorm8 bytes, so the vertex is 12 + 4 = 16 bytes.
    EXPECT_EQ(BuildMergedVertexChannelLayout(0x01, kDefaultChannelFormats, 0x01 | 0x02, other, merged), 16u);
    EXPECT_EQ(merged.channels[1].format, kVertexFormatSNorm8);
    EXPECT_EQ(merged.channels[1].offset, 12);
    EXPECT_EQ(GetVertexChannelByName("texcoord1"), 4);
    EXPECT_EQ(GetVertexChannelByName("uv"), -1);
}

TEST(VertexDataConstruction, AnExternalChannelIsLeftToItsOwner)
{
    std::vector<float> values = {1, 2, 3, 4, 5, 6};
    {
        VertexData view;
        // The record points at the caller's array instead of copying it: two vertices of three
        // floats, 24 bytes with a stride of 12.
        view.AttachExternalChannel(values.data(), 2, kVertexChannelNormal, kVertexFormatFloat, 3);
        EXPECT_EQ(view.GetChannelStride(kVertexChannelNormal), 12u);
        EXPECT_EQ(view.GetDataSize(), 24u);
        // Swapped into another record, the array still belongs to the caller.
        VertexData other;
        // Both records are destroyed at the end of this block. The swap has to carry along that
        // the array is not owned, or `other` would free it.
        other.Swap(view);
    }
    // Freeing the caller's array here would be caught by the address sanitizer, and the values
    // would no longer be ours to read.
    EXPECT_EQ(values[5], 6.0f);
}
