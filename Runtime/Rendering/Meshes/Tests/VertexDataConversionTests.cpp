/*
 * Checks vertex channel conversion by passing known bytes from a source record to a destination
 * record and comparing the outcome with exact values. Value tests go through Convert, which builds
 * two one-channel records, copies between them and returns the destination as a plain vector. The
 * other tests set up their records by hand, to see what happens to unsupported format pairs, to a
 * channel the source lacks, and to vertices reordered by an index list. Where an error is
 * expected, a LogCapture is alive around the call and its messages are counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

namespace
{
// Mask 0xFF puts all eight channel bits in stream 0, so a record's data is one interleaved block.
constexpr uint32_t kConversionStreamZero[kMaxVertexStreams] = {0xFF, 0, 0, 0};

// One channel of `count` vertices in its own record, filled from `bytes`.
struct ChannelFixture
{
    VertexData data;

    // The record has no other channel, so its data is just this channel's values one after
    // another. `bytes` must hold at least GetDataSize() bytes; when it is null the data stays as
    // Resize leaves it.
    ChannelFixture(int channel, uint8_t format, uint8_t dimension, uint32_t count, const void* bytes = nullptr)
    {
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[channel] = {format, dimension};
        data.Resize(count, VertexChannelBit(channel), 0, kConversionStreamZero, formats);
        if (bytes != nullptr)
            std::memcpy(data.GetDataPtr(), bytes, data.GetDataSize());
    }

    // T has to match the channel's component size: a channel of four halves is read as uint16_t,
    // four values a vertex.
    template<class T>
    std::vector<T> Values() const
    {
        std::vector<T> values(data.GetDataSize() / sizeof(T));
        std::memcpy(values.data(), data.GetDataPtr(), data.GetDataSize());
        return values;
    }
};

// The vertex count follows from the input: 12 bytes of Float with dimension 3 make one vertex. The
// division drops a remainder, so the input should be a whole number of vertices.
template<class T>
std::vector<T> Convert(int channel, uint8_t fromFormat, uint8_t fromDimension, const std::vector<uint8_t>& bytes,
    uint8_t toFormat, uint8_t toDimension)
{
    const uint32_t count = static_cast<uint32_t>(bytes.size() / (GetVertexFormatSize(fromFormat) * fromDimension));
    ChannelFixture source(channel, fromFormat, fromDimension, count, bytes.data());
    ChannelFixture dest(channel, toFormat, toDimension, count);
    CopyVertexChannels(count, VertexChannelBit(channel), source.data, dest.data);
    return dest.Values<T>();
}

// The caller names T so that literals take the width of the stored component. The bytes are in the
// machine's own order.
template<class T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Comparing bits tells -0.0 from 0.0, which are equal as floats.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

TEST(VertexFormatConversion, WidenedPositionGainsWAndOtherChannelsZero)
{
    const std::vector<uint8_t> xyz = Bytes<float>({1.0f, 2.0f, 3.0f});
    // Same format: a copy, the extra component is zero even for a position.
    EXPECT_EQ(Convert<float>(kVertexChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatFloat, 4),
        (std::vector<float>{1, 2, 3, 0}));
    // When the format changes, the missing fourth component of a position becomes 1.0, which is
    // 0x3C00 as a half. The normal below gets 0.
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelVertex, kVertexFormatFloat, 3, xyz, kVertexFormatFloat16, 4),
        (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x3C00}));
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelNormal, kVertexFormatFloat, 3, xyz, kVertexFormatFloat16, 4),
        (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0}));
}

TEST(VertexFormatConversion, ComponentRulesGiveTheExactValues)
{
    // Values are clamped to 0..1 and then rounded: 1.2 gives 255, 0.5 * 255 = 127.5 gives 128, and
    // -0.1 gives 0. The added fourth component is 0, not 255.
    EXPECT_EQ(Convert<uint8_t>(kVertexChannelColor, kVertexFormatFloat, 3, Bytes<float>({1.2f, 0.5f, -0.1f}),
                  kVertexFormatColor, 4),
        (std::vector<uint8_t>{255, 128, 0, 0}));
    // Halfway values round upwards, not away from zero: 63.5 becomes 64, but -63.5 becomes -63.
    EXPECT_EQ(Convert<int8_t>(kVertexChannelNormal, kVertexFormatFloat, 4, Bytes<float>({-1.0f, 1.0f, 0.5f, -0.5f}),
                  kVertexFormatSNorm8, 4),
        (std::vector<int8_t>{-127, 127, 64, -63}));
    // Input is clamped to -1..1 before scaling, so the lowest result is -127 and not -128.
    EXPECT_EQ(Convert<int8_t>(kVertexChannelNormal, kVertexFormatFloat, 2, Bytes<float>({-3.0f, 7.0f}),
                  kVertexFormatSNorm8, 2),
        (std::vector<int8_t>{-127, 127}));

    // 2^-25 lies halfway between zero and the smallest half, 2^-24, and is expected to round up to
    // 0x0001.
    const float smallestSubnormal = std::ldexp(1.0f, -25);
    const std::vector<uint16_t> halves = Convert<uint16_t>(kVertexChannelTexCoord0, kVertexFormatFloat, 4,
        Bytes<float>({65520.0f, 65504.0f, -std::ldexp(1.0f, -26), smallestSubnormal}), kVertexFormatFloat16, 4);
    // 65520 is halfway between the largest finite half, 65504, and 65536, and becomes infinity.
    // -2^-26 rounds to zero but keeps its sign, 0x8000.
    EXPECT_EQ(halves, (std::vector<uint16_t>{0x7C00, 0x7BFF, 0x8000, 0x0001}));

    // Halves back to floats are exact, subnormals and infinities included.
    const std::vector<float> floats = Convert<float>(kVertexChannelTexCoord0, kVertexFormatFloat16, 4,
        Bytes<uint16_t>({0x0001, 0x7C00, 0x8000, 0x3555}), kVertexFormatFloat, 4);
    EXPECT_EQ(floats[0], std::ldexp(1.0f, -24));
    EXPECT_EQ(floats[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(FloatBits(floats[2]), 0x80000000u);
    EXPECT_EQ(floats[3], HalfToFloat(0x3555));

    // 8-bit sources into halves go through the nearest-value tables.
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelColor, kVertexFormatColor, 4, Bytes<uint8_t>({255, 0, 51, 128}),
                  kVertexFormatFloat16, 4),
        (std::vector<uint16_t>{0x3C00, 0, 0x3266, 0x3804}));
    // 64 / 127 is about 0.5039, whose nearest half is 0x3808; -127 is exactly -1.0, which is
    // 0xBC00.
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelNormal, kVertexFormatSNorm8, 4, Bytes<int8_t>({127, -127, 0, 64}),
                  kVertexFormatFloat16, 4),
        (std::vector<uint16_t>{0x3C00, 0xBC00, 0, 0x3808}));
    // -128 is scaled like any other value and not clamped, so the result is about -1.0079, just
    // below -1.
    EXPECT_FLOAT_EQ(Convert<float>(kVertexChannelNormal, kVertexFormatSNorm8, 1, Bytes<int8_t>({-128}), kVertexFormatFloat, 1)[0],
        -128 * 0.007874016f);
}

TEST(VertexFormatConversion, ManyFloatsBecomeTheHalvesEachFloatGivesAlone)
{
    // Enough vertices for the run conversion's wide groups, in one run (four to four) and a run a
    // vertex (three widened to four), with ties, overflow, denormals and a NaN among them.
    InitHalfConversionTables();
    // 1 + 1/2048 lies halfway between two halves, 65520 overflows to infinity, -65519 still rounds
    // to -65504, and 2^-20 is below the normal range of halves.
    const float specials[] = {1.0f + 1.0f / 2048.0f, 65520.0f, -65519.0f, std::ldexp(1.0f, -20), -0.0f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0f + 3.0f / 2048.0f};
    for (const uint8_t dimension : {uint8_t(4), uint8_t(3)})
    {
        SCOPED_TRACE(int(dimension));
        // With dimension 4 this makes 148 components, which leaves four over after groups of
        // eight, so the end of a run is covered too.
        constexpr uint32_t kVertices = 37;
        std::vector<float> values(size_t(kVertices) * dimension);
        // Every fifth value is a special one. Five shares no factor with 3 or 4, so the specials
        // move through all the components instead of staying in one.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = i % 5 == 0 ? specials[(i / 5) % 8] : float(i) * 0.37f - 5.0f;
        std::vector<uint8_t> bytes(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.data(), bytes.size());
        const std::vector<uint16_t> halves =
            Convert<uint16_t>(kVertexChannelTexCoord0, kVertexFormatFloat, dimension, bytes, kVertexFormatFloat16, 4);
        ASSERT_EQ(halves.size(), size_t(kVertices) * 4);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            // Halves are compared as 16-bit patterns, so the NaN can be checked as well; as
            // floats, two NaNs would never be equal.
            for (uint32_t c = 0; c < dimension; ++c)
                EXPECT_EQ(halves[v * 4 + c], FloatToHalf(values[v * dimension + c])) << v << "." << c;
            if (dimension == 3)
            {
                EXPECT_EQ(halves[v * 4 + 3], 0) << v;
            }
        }
    }
}

TEST(VertexFormatConversion, IntegersWidenByTheirSignAndNarrowToLowBits)
{
    EXPECT_EQ(Convert<int16_t>(kVertexChannelTexCoord1, kVertexFormatUInt8, 1, Bytes<uint8_t>({200}), kVertexFormatSInt16, 1),
        (std::vector<int16_t>{200}));
    // The byte 200 read as SInt8 is -56, and widening by its sign gives 65536 - 56 = 65480.
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelTexCoord1, kVertexFormatSInt8, 1, Bytes<uint8_t>({200}), kVertexFormatUInt16, 1),
        (std::vector<uint16_t>{65480}));
    // Narrowing keeps the low 16 bits and does not clamp: 70000 - 65536 = 4464.
    EXPECT_EQ(Convert<uint16_t>(kVertexChannelTexCoord1, kVertexFormatUInt32, 2, Bytes<uint32_t>({70000, 5}),
                  kVertexFormatUInt16, 2),
        (std::vector<uint16_t>{4464, 5}));
    // Extra integer components are zero, even the fourth of a position.
    EXPECT_EQ(Convert<int32_t>(kVertexChannelVertex, kVertexFormatSInt16, 1, Bytes<int16_t>({-2}), kVertexFormatSInt32, 4),
        (std::vector<int32_t>{-2, 0, 0, 0}));
}

TEST(VertexFormatConversion, UnsupportedPairsReportAndLeaveTheChannel)
{
    struct Case
    {
        uint8_t from;
        uint8_t to;
        const char* message;
    };
    // The messages contain the format numbers, so renumbering the formats breaks these rows. Color
    // to UNorm8 is refused although both take four bytes a vertex here.
    const Case cases[] = {
        {kVertexFormatColor, kVertexFormatUNorm8, "Unsupported conversion of vertex data (format 2 to 3, dimensions 4 to 4)"},
        {kVertexFormatUNorm8, kVertexFormatSNorm8, "Unsupported conversion of vertex data (format 3 to 4, dimensions 4 to 4)"},
        {kVertexFormatFloat, kVertexFormatUInt8, "Unsupported conversion of vertex data (format 0 to 7, dimensions 4 to 4)"},
        {kVertexFormatUNorm16, kVertexFormatFloat, "Unsupported conversion of vertex data (format 5 to 0, dimensions 4 to 4)"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.message);
        // Sixteen bytes cover the largest source, four Floats; the smaller formats take only the
        // first of them.
        const uint8_t pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ChannelFixture source(kVertexChannelColor, row.from, 4, 1, pattern);
        ChannelFixture dest(kVertexChannelColor, row.to, 4, 1);
        // The destination is filled beforehand, so even a write of zeros would show.
        std::memset(dest.data.GetDataPtr(), 0xAB, dest.data.GetDataSize());
        // A second channel in the same call is still converted.
        LogCapture capture;
        CopyVertexChannels(1, VertexChannelBit(kVertexChannelColor), source.data, dest.data);
        EXPECT_EQ(capture.CountContaining(row.message), 1u);
        for (size_t i = 0; i < dest.data.GetDataSize(); ++i)
            EXPECT_EQ(dest.data.GetDataPtr()[i], 0xAB);
    }
}

TEST(VertexFormatConversion, AMissingSourceChannelWritesZeros)
{
    VertexData source;
    source.Resize(2, 0x01, 0, kConversionStreamZero, kDefaultChannelFormats);
    VertexData dest;
    dest.Resize(2, 0x01 | 0x02, 0, kConversionStreamZero, kDefaultChannelFormats);
    std::memset(dest.GetDataPtr(), 0x55, dest.GetDataSize());
    // Only the normal is copied, and the source has positions alone. The 0x55 bytes must become
    // zero over the normal's 12 bytes in each 24-byte vertex.
    CopyVertexChannels(2, 0x02, source, dest);
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t b = 0; b < 12; ++b)
            EXPECT_EQ(dest.GetChannelDataPtr(kVertexChannelNormal)[v * 24 + b], 0);
}

TEST(VertexDataRemap, ReordersVerticesAndZeroesOutOfRangeIndices)
{
    VertexData data;
    data.Resize(3, 0x01 | 0x04, 0, kConversionStreamZero, kDefaultChannelFormats);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // Vertex v gets position (v, v + 10, v + 20) and four colour bytes of v + 1, so it can be
        // recognised in either channel after the move.
        const float position[3] = {float(v), float(v) + 10, float(v) + 20};
        std::memcpy(data.GetChannelDataPtr(0) + v * 16, position, 12);
        std::memset(data.GetChannelDataPtr(2) + v * 16, int(v + 1), 4);
    }
    // Index 2 appears twice, so a vertex may be duplicated, and 3 is one past the last of the
    // three vertices. The list is longer than the data, so the vertex count grows to 4.
    const uint32_t indices[] = {2, 0, 2, 3};
    LogCapture capture;
    RemapVertexDataChannels(indices, 4, data);
    ASSERT_EQ(data.GetVertexCount(), 4u);
    const uint32_t expected[] = {2, 0, 2};
    for (uint32_t v = 0; v < 3; ++v)
    {
        float position[3];
        std::memcpy(position, data.GetChannelDataPtr(0) + v * 16, 12);
        EXPECT_EQ(position[0], float(expected[v]));
        EXPECT_EQ(position[2], float(expected[v]) + 20);
        EXPECT_EQ(data.GetChannelDataPtr(2)[v * 16], expected[v] + 1);
    }
    // The fourth vertex is zero over its whole stride, 12 position bytes and 4 colour bytes.
    for (uint32_t b = 0; b < 16; ++b)
        EXPECT_EQ(data.GetChannelDataPtr(0)[3 * 16 + b], 0);
    // Once per present channel.
    EXPECT_EQ(capture.CountContaining("Index out of range in RemapVertexDataChannels()"), 2u);
}
