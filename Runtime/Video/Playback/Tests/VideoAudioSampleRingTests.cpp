#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Video/Playback/VideoAudioSampleRing.h"

namespace
{
// A ring over the test's own bytes, its positions started where the row says.
struct TestRing
{
    TestRing(uint32_t capacity, uint32_t start) : bytes(capacity / 4)
    {
        ring.data = bytes.data();
        ring.capacity = capacity;
        ring.readPosition = start;
        ring.writePosition = start;
    }
    std::vector<float> bytes;
    VideoAudioSampleRing ring;
};

// Samples numbered so that every frame read back can be checked against the one written.
std::vector<float> Numbered(uint32_t first, uint32_t count)
{
    std::vector<float> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = float(first + i);
    return samples;
}
}

// Each row writes `before` frames, reads `consumed` of them, then writes `frames` more and reads
// everything: the stores are what fits in whole frames, and the frames come back in order whatever
// the tail skipped at the wrap point.
TEST(VideoAudioSampleRingTests, WholeFramesGoInAndComeBackInOrder)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        uint32_t capacity;
        uint32_t start;
        uint32_t before;
        uint32_t consumed;
        uint32_t frames;
        uint32_t expectedStored;
    };
    const Case cases[] = {
        {"stereo with room for 10 given 25", 2, 128, 0, 6, 0, 25, 10},
        {"stereo that fits", 2, 128, 0, 4, 4, 16, 16},
        {"six channels across the wrap skip the short tail", 6, 128, 0, 5, 5, 3, 3},
        {"six channels filling up to the tail then the start", 6, 128, 0, 2, 1, 5, 4},
        {"positions about to wrap past 2^32", 2, 64, 0xFFFFFFF0u, 1, 1, 8, 8},
        {"six channels with the positions wrapping past 2^32", 6, 128, 0xFFFFFF00u, 3, 3, 5, 5},
        {"a full ring stores nothing", 2, 64, 0, 8, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRing test(c.capacity, c.start);
        const std::vector<float> first = Numbered(0, c.before * c.channels);
        ASSERT_EQ(c.before * c.channels, WriteVideoAudioSamples(test.ring, first.data(), uint32_t(first.size()), c.channels));
        std::vector<float> read(c.consumed * c.channels);
        ASSERT_EQ(read.size(), ReadVideoAudioSamples(test.ring, read.data(), uint32_t(read.size()), c.channels));
        EXPECT_EQ(Numbered(0, uint32_t(read.size())), read);

        const std::vector<float> second = Numbered(1000, c.frames * c.channels);
        const uint32_t stored = WriteVideoAudioSamples(test.ring, second.data(), uint32_t(second.size()), c.channels);
        EXPECT_EQ(c.expectedStored * c.channels, stored);

        std::vector<float> rest(c.capacity);
        const uint32_t taken = ReadVideoAudioSamples(test.ring, rest.data(), uint32_t(rest.size()), c.channels);
        rest.resize(taken);
        std::vector<float> expected = Numbered(uint32_t(read.size()), uint32_t(first.size() - read.size()));
        const std::vector<float> kept = Numbered(1000, stored);
        expected.insert(expected.end(), kept.begin(), kept.end());
        EXPECT_EQ(expected, rest);
        EXPECT_EQ(0u, GetVideoAudioBufferedFrames(test.ring, c.channels));
    }
}

TEST(VideoAudioSampleRingTests, FreeAndBufferedFramesCountWholeFrames)
{
    TestRing test(128, 0);
    EXPECT_EQ(5u, GetVideoAudioFreeFrames(test.ring, 6));
    const std::vector<float> samples = Numbered(0, 12);
    WriteVideoAudioSamples(test.ring, samples.data(), 12, 6);
    EXPECT_EQ(2u, GetVideoAudioBufferedFrames(test.ring, 6));
    EXPECT_EQ(3u, GetVideoAudioFreeFrames(test.ring, 6));
    EXPECT_EQ(0u, GetVideoAudioFreeFrames(test.ring, 0));
    // A ring without data takes nothing and gives nothing.
    VideoAudioSampleRing empty;
    EXPECT_EQ(0u, WriteVideoAudioSamples(empty, samples.data(), 12, 6));
    float out[12];
    EXPECT_EQ(0u, ReadVideoAudioSamples(empty, out, 12, 6));
}
