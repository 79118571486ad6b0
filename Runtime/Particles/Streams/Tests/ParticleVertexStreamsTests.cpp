/*
 * Checks how a list of stream numbers becomes a vertex layout and a batch key. Each test builds
 * the fixed-size byte list from a few numbers and hands it to the packing or the hashing function.
 * The packing tests compare stride, texture bytes, channels and noise flags with sums worked out
 * by hand, and capture the log to see which numbers are reported. The hashing test compares keys
 * of lists that differ before or after their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"

namespace
{
// Bytes not given are end markers, so two lists built from the same numbers are equal in every
// byte, which the batch key test relies on.
struct StreamList
{
    uint8_t bytes[kParticleVertexStreamListBytes];

    StreamList(std::initializer_list<int> streams)
    {
        std::memset(bytes, kParticleVertexStreamEnd, sizeof(bytes));
        int i = 0;
        for (int stream : streams)
            bytes[i++] = uint8_t(stream);
    }
};

// One vertex channel a case expects, with the format and dimension it must have.
struct Channel
{
    int32_t channel;
    uint8_t format;
    uint8_t dimension;
};
} // namespace

// Position and normal take 12 bytes each, colour 4 and tangent 16. The other streams are packed
// one after another into texture channels of four floats, so a stream can begin in one channel and
// end in the next: the second centre has one float in the first channel and two in the second.
TEST(ParticleVertexStreams, ListsPackTheirDataIntoFourFloatTextureChannels)
{
    struct Case
    {
        const char* what;
        StreamList list;
        uint16_t stride;
        // The part of the stride that lies in texture channels: the default billboard has 12 + 12
        // + 4 + 8 = 36 bytes, of which 8 are extra.
        uint16_t extraBytes;
        // Counts the UV streams 4 to 7 in the list, not the texture channels: four UV sets fill
        // just two channels.
        uint16_t texCoordSets;
        std::vector<Channel> channels;
    };
    const Case cases[] = {
        {"default billboard", {0, 1, 3, 4}, 36, 8, 1,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelNormal, kVertexFormatFloat, 3},
                {kVertexChannelColor, kVertexFormatColor, 4}, {kVertexChannelTexCoord0, kVertexFormatFloat, 2}}},
        {"four floats fill channel 3 exactly", {0, 3, 4, 8, 9}, 32, 16, 1,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelColor, kVertexFormatColor, 4},
                {kVertexChannelTexCoord0, kVertexFormatFloat, 4}}},
        {"two centres leave two floats pending", {0, 10, 10}, 36, 24, 0,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelTexCoord0, kVertexFormatFloat, 4},
                {kVertexChannelTexCoord1, kVertexFormatFloat, 2}}},
        {"tangent has its own channel", {0, 2}, 28, 0, 0,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelTangent, kVertexFormatFloat, 4}}},
        {"an empty list has nothing", {}, 0, 0, 0, {}},
        {"four UV sets", {0, 4, 5, 6, 7}, 44, 32, 4,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelTexCoord0, kVertexFormatFloat, 4},
                {kVertexChannelTexCoord1, kVertexFormatFloat, 4}}},
        // Six four-float custom streams: channels past the fourth describe channel 6 again, while the
        // stride still counts all 24 floats.
        {"more than 16 texture floats", {0, 34, 34, 34, 34, 38, 38}, 12 + 96, 96, 0,
            {{kVertexChannelVertex, kVertexFormatFloat, 3}, {kVertexChannelTexCoord0, kVertexFormatFloat, 4},
                {kVertexChannelTexCoord1, kVertexFormatFloat, 4}, {kVertexChannelTexCoord2, kVertexFormatFloat, 4},
                {kVertexChannelTexCoord3, kVertexFormatFloat, 4}}},
    };
    for (const Case& c : cases)
    {
        const ParticleVertexStreamLayout layout = PackParticleVertexStreams(c.list.bytes, 0);
        EXPECT_EQ(layout.vertexStride, c.stride) << c.what;
        EXPECT_EQ(layout.extraStreamBytes, c.extraBytes) << c.what;
        EXPECT_EQ(layout.texCoordSetCount, c.texCoordSets) << c.what;
        uint32_t mask = 0;
        for (const Channel& channel : c.channels)
        {
            mask |= 1u << channel.channel;
            EXPECT_EQ(layout.formats.channels[channel.channel].format, channel.format) << c.what << " " << channel.channel;
            EXPECT_EQ(layout.formats.channels[channel.channel].dimension, channel.dimension)
                << c.what << " " << channel.channel;
        }
        // The whole mask is compared, so a channel the case does not list fails here too.
        EXPECT_EQ(layout.channelMask, mask) << c.what;
    }
}

TEST(ParticleVertexStreams, NoiseStreamsAreFlaggedByKind)
{
    EXPECT_TRUE(PackParticleVertexStreams(StreamList{0, 39}.bytes, 0).usesNoiseSumStreams);
    EXPECT_FALSE(PackParticleVertexStreams(StreamList{0, 39}.bytes, 0).usesNoiseValueStreams);
    EXPECT_TRUE(PackParticleVertexStreams(StreamList{0, 44}.bytes, 0).usesNoiseValueStreams);
    // Stream 38, directly below the first noise stream tested, must not raise the flag.
    EXPECT_FALSE(PackParticleVertexStreams(StreamList{0, 38}.bytes, 0).usesNoiseSumStreams);
}

TEST(ParticleVertexStreams, NumbersAbove45AreReportedEachAndSkipped)
{
    LogCapture log;
    const ParticleVertexStreamLayout layout = PackParticleVertexStreams(StreamList{0, 46, 3, 255, 4}.bytes, 0);
    EXPECT_EQ(log.CountContaining("Unexpected Particle System vertex stream (46)"), 1u);
    EXPECT_EQ(log.CountContaining("Unexpected Particle System vertex stream (255)"), 1u);
    // Position, colour and UV0: packing goes on after a skipped number, which adds no bytes.
    EXPECT_EQ(layout.vertexStride, 12 + 4 + 8);

    // 45 ends the list: what follows it is never read.
    LogCapture quiet;
    EXPECT_EQ(PackParticleVertexStreams(StreamList{0, 45, 50}.bytes, 0).vertexStride, 12);
    EXPECT_EQ(quiet.CountContaining("Unexpected"), 0u);
}

// The key is taken from the bytes, not from what they mean. Two lists that pack alike still get
// different keys if their bytes after the end marker differ, so those bytes must be filled the
// same way wherever equal lists should share a key.
TEST(ParticleVertexStreams, TheBatchKeyCoversAllFortySixBytes)
{
    const StreamList a{0, 3, 4, 10};
    const StreamList b{0, 3, 4, 10};
    const StreamList changed{0, 3, 4, 11};
    EXPECT_EQ(HashParticleVertexStreams(a.bytes), HashParticleVertexStreams(b.bytes));
    EXPECT_NE(HashParticleVertexStreams(a.bytes), HashParticleVertexStreams(changed.bytes));
    StreamList afterEnd{0, 3, 4, 10};
    afterEnd.bytes[40] = 7;
    EXPECT_NE(HashParticleVertexStreams(a.bytes), HashParticleVertexStreams(afterEnd.bytes));
}
