// The decoder-to-mixer ring: its capacity for a layout and the layouts it refuses, frames kept
// whole across the ring's end (a 6-channel ring's short tail stepped over by both sides), an empty
// ring giving nothing, and a skip beyond what is there.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/SampleRingBuffer.h"

// Drives the ring from a single thread, so every count and value can be worked out beforehand.
// Write and Skip count in frames while Read counts in floats, and the tests convert between the
// two. Each ring made by Create is handed back to Destroy.
TEST(SampleRingBufferTest, TheCapacityIsAPowerOfTwoBelowEightBytesAFrameSecondAndBadLayoutsAreRefused)
{
    struct Row
    {
        int channels;
        int rate;
        uint32_t capacity;
    };
    // The capacity is the largest power of two not above channels * rate * 8: 2 * 44100 * 8 =
    // 705600 gives 524288. Channels run from 1 to 8 and rates from 8000 to 192000; anything
    // outside gives 0.
    const Row rows[] = {{2, 44100, 524288}, {1, 8000, 32768}, {8, 192000, 8388608}, {6, 48000, 2097152},
        {0, 48000, 0}, {9, 48000, 0}, {-1, 48000, 0}, {2, 7999, 0}, {2, 192001, 0}, {2, 0, 0}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(SampleRingBuffer::CapacityFor(row.channels, row.rate), row.capacity) << row.channels << " " << row.rate;
        SampleRingBuffer* ring = SampleRingBuffer::Create(row.channels, row.rate);
        EXPECT_EQ(ring != nullptr, row.capacity != 0) << row.channels << " " << row.rate;
        if (ring != nullptr)
        {
            EXPECT_EQ(ring->GetCapacity(), row.capacity);
        }
        // Also reached with null, for the refused layouts.
        SampleRingBuffer::Destroy(ring);
    }
}

TEST(SampleRingBufferTest, SixChannelFramesStayWholeAcrossManyWraps)
{
    // 262144 bytes hold 10922 frames of 24 bytes and a 16-byte tail.
    SampleRingBuffer* ring = SampleRingBuffer::Create(6, 8000);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->GetCapacity(), 262144u);
    std::vector<float> chunk;
    std::vector<float> out(6 * 3001);
    uint64_t written = 0;
    uint64_t read = 0;
    for (int round = 0; round < 40; ++round)
    {
        chunk.clear();
        for (int frame = 0; frame < 2500; ++frame)
            for (int channel = 0; channel < 6; ++channel)
                chunk.push_back(static_cast<float>((written + frame) * 10 + channel));
        written += ring->Write(chunk.data(), 2500);
        // `out` has room for 3001 frames, more than the 2500 of a round, so the ring can be
        // emptied each time and never fills.
        const size_t got = ring->Read(out.data(), out.size());
        ASSERT_EQ(got % 6, 0u);
        for (size_t index = 0; index < got; ++index)
            ASSERT_EQ(out[index], static_cast<float>((read + index / 6) * 10 + index % 6)) << round << " " << index;
        read += got / 6;
    }
    // Proves that the data went round more than three times; 40 rounds of 60000 bytes make about
    // nine laps.
    EXPECT_GT(read * 24, 3u * ring->GetCapacity());
    SampleRingBuffer::Destroy(ring);
}

TEST(SampleRingBufferTest, AnEmptyRingGivesNothingAndASkipBeyondItDropsWhatThereIs)
{
    SampleRingBuffer* ring = SampleRingBuffer::Create(2, 48000);
    ASSERT_NE(ring, nullptr);
    std::vector<float> out(64, -1.0f);
    EXPECT_EQ(ring->Read(out.data(), out.size()), 0u);
    EXPECT_EQ(out[0], -1.0f);
    std::vector<float> frames(20);
    for (size_t index = 0; index < frames.size(); ++index)
        frames[index] = static_cast<float>(index);
    ASSERT_EQ(ring->Write(frames.data(), 10), 10u);
    EXPECT_EQ(ring->Skip(25), 10u);
    EXPECT_EQ(ring->GetAvailableBytes(), 0u);
    ASSERT_EQ(ring->Write(frames.data(), 5), 5u);
    EXPECT_EQ(ring->Skip(2), 2u);
    // Five frames less the two skipped leave three, or six floats, starting at frame 2, whose
    // first sample is 4.
    ASSERT_EQ(ring->Read(out.data(), out.size()), 6u);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[5], 9.0f);
    // A full ring takes no more.
    std::vector<float> many(2 * 300000, 0.5f);
    const size_t fitted = ring->Write(many.data(), 300000);
    // A stereo frame is 8 bytes and divides the capacity of 524288 exactly, so 65536 frames fit
    // with no tail left over.
    EXPECT_EQ(fitted * 8, ring->GetCapacity());
    EXPECT_EQ(ring->Write(many.data(), 1), 0u);
    SampleRingBuffer::Destroy(ring);
}
