/*
 * Drives the Vorbis side of WebM playback with audio encoded on the spot. A fixture yields three
 * header packets and the audio packets; the headers are laced into one codec-private block, the
 * track is set up from that block, and its decoded samples are compared with a separate decode of
 * the same packets. Packets go in one at a time and samples pile up inside the track until they
 * are taken, so the tests look at what is pending before and after a take or a restart.
 */
#include <gtest/gtest.h>

#include <vorbis/codec.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/WebM/WebMAudioTrack.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Feeds packets first to last - 1 and takes the samples once at the end, so the result also holds
// whatever was pending before the call. A refused packet is reported but does not stop the loop.
std::vector<float> DecodeThroughTrack(WebMAudioTrack& track, const VorbisFixture& encoded, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        EXPECT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size())) << "packet " << i;
    dynamic_array<float> taken(kMemVideo);
    track.TakeSamples(taken);
    return std::vector<float>(taken.begin(), taken.end());
}

void ExpectSamplesNear(const std::vector<float>& expected, const std::vector<float>& actual)
{
    // The sizes are compared first because the loop indexes both arrays by the expected length. A
    // failure here leaves this helper only; the calling test runs on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(expected[i], actual[i], 1e-6) << "sample " << i;
}
}

TEST(WebMAudioTrackTests, SplitsXiphLacedHeadersAndRefusesBlocksShorterThanTheyDeclare)
{
    const Bytes small(30, 0x11);
    // A laced size is the sum of its bytes and ends at the first byte below 255: 300 is 255 + 45,
    // and 255 itself needs a closing 0.
    const Bytes long300(300, 0x22);  // laced as 255, 45
    const Bytes exactly255(255, 0x33);  // laced as 255, 0
    const Bytes setup(40, 0x44);
    struct Case
    {
        const char* name;
        Bytes block;
        bool valid;
        size_t sizes[3];
    };
    // The block starts with three bytes (2, 30, 30), then the two 30-byte headers and the setup
    // header. Cutting it to 43 bytes leaves the second header 20 bytes short.
    Bytes underflow = LaceVorbisCodecPrivate(small, small, setup);
    underflow.resize(3 + 30 + 10);  // the sizes say 60 bytes follow, only 40 do
    // The third size is never stored, it is whatever remains after the first two headers. With
    // nothing remaining the split has to fail.
    Bytes noSetup = LaceVorbisCodecPrivate(small, small, Bytes());
    Bytes wrongCount = LaceVorbisCodecPrivate(small, small, setup);
    // The first byte holds the packet count minus one, so 2 stands for the three Vorbis headers
    // and 1 would announce two.
    wrongCount[0] = 1;
    const Case cases[] = {
        {"single-byte laces", LaceVorbisCodecPrivate(small, small, setup), true, {30, 30, 40}},
        {"a lace of 300 bytes", LaceVorbisCodecPrivate(long300, small, setup), true, {300, 30, 40}},
        {"a lace of exactly 255", LaceVorbisCodecPrivate(small, exactly255, setup), true, {30, 255, 40}},
        {"sizes past the block", underflow, false, {}},
        {"no setup header left", noSetup, false, {}},
        {"a packet count other than 3", wrongCount, false, {}},
        {"lacing runs to the end", Bytes{2, 255, 255, 255}, false, {}},
        {"too short for the sizes", Bytes{2, 5}, false, {}},
        {"empty", Bytes(), false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorbisHeaderPackets headers;
        ASSERT_EQ(c.valid, SplitVorbisCodecPrivate(c.block.data(), c.block.size(), headers));
        if (!c.valid)
            continue;
        const uint8_t* end = c.block.data() + c.block.size();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(c.sizes[i], headers.size[i]) << "header " << i;
            EXPECT_LE(headers.data[i] + headers.size[i], end);
        }
        // The setup header must reach exactly to the end of the block, and its first byte shows
        // that it also starts in the right place. The pointers lead into the block itself, so the
        // block has to outlive them.
        EXPECT_EQ(end, headers.data[2] + headers.size[2]);
        EXPECT_EQ(0x44, headers.data[2][0]);
    }
}

TEST(WebMAudioTrackTests, SetsUpFromTheEncodersHeadersOrRefusesBrokenOnes)
{
    // The baseline is compared after the inner scope has destroyed the tracks, so memory kept by a
    // successful, a refused or a repeated Init would show up.
    const int64_t videoBefore = GetMemoryLabelLiveBytes(kMemVideo);
    {
        // A long comment header makes its lace span two bytes, as real files' comments may.
        const VorbisFixture encoded = EncodeVorbisFixture(2, 44100, 0.1, 400);
        ASSERT_GT(encoded.headers[1].size(), 255u);
        WebMAudioTrack track;
        const Bytes block = LaceVorbisCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
        ASSERT_TRUE(track.Init(2, block.data(), block.size(), core::string("fra", kMemVideo)));
        EXPECT_TRUE(track.IsValid());
        EXPECT_EQ(2, track.GetChannelCount());
        EXPECT_EQ(44100, track.GetSampleRate());
        EXPECT_EQ(2, track.GetTrackNumber());
        EXPECT_EQ(core::string("fra"), track.GetLanguage());

        // A Vorbis header packet is one type byte followed by "vorbis", so index 1 is the 'v'. The
        // swapped block has intact headers and fails by their order alone.
        Bytes brokenIdentification = encoded.headers[0];
        brokenIdentification[1] = 'x';  // not "vorbis"
        const Bytes swapped = LaceVorbisCodecPrivate(encoded.headers[1], encoded.headers[0], encoded.headers[2]);
        const Bytes broken = LaceVorbisCodecPrivate(brokenIdentification, encoded.headers[1], encoded.headers[2]);
        for (const Bytes* bad : {&swapped, &broken})
        {
            WebMAudioTrack refused;
            EXPECT_FALSE(refused.Init(3, bad->data(), bad->size(), core::string()));
            EXPECT_FALSE(refused.IsValid());
            EXPECT_EQ(0, refused.GetChannelCount());
            EXPECT_EQ(0, refused.GetSampleRate());
            EXPECT_FALSE(refused.DecodePacket(encoded.packets[0].data(), encoded.packets[0].size()));
        }
        // A refused re-initialisation leaves no decoder behind.
        EXPECT_FALSE(track.Init(2, broken.data(), broken.size(), core::string()));
        EXPECT_FALSE(track.IsValid());
    }
    EXPECT_EQ(videoBefore, GetMemoryLabelLiveBytes(kMemVideo));
}

TEST(WebMAudioTrackTests, DecodedSamplesEqualLibvorbisDecodingTheSamePackets)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        const VorbisFixture encoded = EncodeVorbisFixture(channels, 48000, 1.0);
        const Bytes block = LaceVorbisCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
        WebMAudioTrack track;
        ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
        const std::vector<float> expected = DecodeVorbisFixture(encoded, 0);
        // Guards against an empty or very short reference, which would make the comparison
        // meaningless. The count covers all channels, so stereo needs more than 80000 floats.
        ASSERT_GT(expected.size(), 40000u * channels);

        // Taken in two parts, the samples continue where the first part ended.
        const size_t half = encoded.packets.size() / 2;
        // Vorbis overlaps each block with the one before it. The first packet of the second half
        // therefore needs state left by the first half, and taking samples must not reset the
        // decoder.
        std::vector<float> actual = DecodeThroughTrack(track, encoded, 0, half);
        EXPECT_EQ(0u, track.GetPendingSampleCount());
        const std::vector<float> rest = DecodeThroughTrack(track, encoded, half, encoded.packets.size());
        actual.insert(actual.end(), rest.begin(), rest.end());
        ExpectSamplesNear(expected, actual);
    }
}

TEST(WebMAudioTrackTests, RestartDropsPendingSamplesAndDecodesAsAFreshDecoder)
{
    const VorbisFixture encoded = EncodeVorbisFixture(2, 44100, 1.0);
    const Bytes block = LaceVorbisCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
    WebMAudioTrack track;
    ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
    const size_t seekPacket = encoded.packets.size() / 3;
    for (size_t i = 0; i < seekPacket; ++i)
        ASSERT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size()));
    ASSERT_GT(track.GetPendingSampleCount(), 0u);
    track.Restart();
    EXPECT_EQ(0u, track.GetPendingSampleCount());
    // The reference starts a decoder at the same packet. The first packet after a restart only
    // primes the overlap and gives no samples; had the old overlap survived, the track would
    // return more samples than expected.
    const std::vector<float> afterSeek = DecodeThroughTrack(track, encoded, seekPacket, encoded.packets.size());
    ExpectSamplesNear(DecodeVorbisFixture(encoded, seekPacket), afterSeek);
}

TEST(WebMAudioTrackTests, TakingSamplesSwapsArraysWithoutCopying)
{
    const VorbisFixture encoded = EncodeVorbisFixture(1, 22050, 0.5);
    const Bytes block = LaceVorbisCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
    WebMAudioTrack track;
    ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
    // Several packets are needed, as the first one yields no samples by itself.
    for (size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size()));
    dynamic_array<float> taken(kMemVideo);
    // Three old values go in. The size afterwards must be the pending count, not that count plus
    // three.
    taken.resize_initialized(3, 9.0f);
    const size_t pending = track.GetPendingSampleCount();
    ASSERT_GT(pending, 0u);
    track.TakeSamples(taken);
    EXPECT_EQ(pending, taken.size()) << "the caller's old contents are not kept";
    EXPECT_EQ(0u, track.GetPendingSampleCount());
    EXPECT_FALSE(track.DecodePacket(nullptr, 0));
}
