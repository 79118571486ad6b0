#include <gtest/gtest.h>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/WebM/WebMAudioTrack.h"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes PacketBytes(const ogg_packet& packet)
{
    return Bytes(packet.packet, packet.packet + packet.bytes);
}

// A Vorbis stream made with libvorbis's encoder: its three headers and its audio packets.
struct EncodedVorbis
{
    Bytes headers[3];
    std::vector<Bytes> packets;
};

EncodedVorbis EncodeTone(int channels, int rate, double seconds, size_t commentPadding = 0)
{
    EncodedVorbis encoded;
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(0, vorbis_encode_init_vbr(&info, channels, rate, 0.3f));
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "the video tests");
    if (commentPadding != 0)
        vorbis_comment_add_tag(&comment, "DESCRIPTION", std::string(commentPadding, 'd').c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet header[3];
    vorbis_analysis_headerout(&dsp, &comment, &header[0], &header[1], &header[2]);
    for (int i = 0; i < 3; ++i)
        encoded.headers[i] = PacketBytes(header[i]);

    const int total = static_cast<int>(seconds * rate);
    int written = 0;
    const auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                encoded.packets.push_back(PacketBytes(packet));
        }
    };
    while (written < total)
    {
        const int count = std::min(1024, total - written);
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int s = 0; s < count; ++s)
            for (int c = 0; c < channels; ++c)
                buffer[c][s] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * (written + s) / rate));
        vorbis_analysis_wrote(&dsp, count);
        written += count;
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return encoded;
}

void AppendXiphLace(Bytes& out, size_t size)
{
    for (; size >= 255; size -= 255)
        out.push_back(255);
    out.push_back(static_cast<uint8_t>(size));
}

// The Matroska codec-private block of three headers.
Bytes LaceCodecPrivate(const Bytes& identification, const Bytes& comment, const Bytes& setup)
{
    Bytes out{2};
    AppendXiphLace(out, identification.size());
    AppendXiphLace(out, comment.size());
    for (const Bytes* header : {&identification, &comment, &setup})
        out.insert(out.end(), header->begin(), header->end());
    return out;
}

// What libvorbis itself decodes from the headers and packets, interleaved.
std::vector<float> DecodeDirectly(const EncodedVorbis& encoded, size_t firstPacket)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (int i = 0; i < 3; ++i)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(encoded.headers[i].data());
        packet.bytes = static_cast<long>(encoded.headers[i].size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        EXPECT_EQ(0, vorbis_synthesis_headerin(&info, &comment, &packet));
    }
    vorbis_dsp_state dsp;
    vorbis_synthesis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    std::vector<float> samples;
    for (size_t i = firstPacket; i < encoded.packets.size(); ++i)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(encoded.packets[i].data());
        packet.bytes = static_cast<long>(encoded.packets[i].size());
        packet.packetno = static_cast<ogg_int64_t>(i + 3);
        if (vorbis_synthesis(&block, &packet) == 0)
            vorbis_synthesis_blockin(&dsp, &block);
        float** pcm = nullptr;
        const int frames = vorbis_synthesis_pcmout(&dsp, &pcm);
        for (int s = 0; s < frames; ++s)
            for (int c = 0; c < info.channels; ++c)
                samples.push_back(pcm[c][s]);
        vorbis_synthesis_read(&dsp, frames);
    }
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return samples;
}

std::vector<float> DecodeThroughTrack(WebMAudioTrack& track, const EncodedVorbis& encoded, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        EXPECT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size())) << "packet " << i;
    dynamic_array<float> taken(kMemVideo);
    track.TakeSamples(taken);
    return std::vector<float>(taken.begin(), taken.end());
}

void ExpectSamplesNear(const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(expected[i], actual[i], 1e-6) << "sample " << i;
}
}

TEST(WebMAudioTrackTests, SplitsXiphLacedHeadersAndRefusesBlocksShorterThanTheyDeclare)
{
    const Bytes small(30, 0x11);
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
    Bytes underflow = LaceCodecPrivate(small, small, setup);
    underflow.resize(3 + 30 + 10);  // the sizes say 60 bytes follow, only 40 do
    Bytes noSetup = LaceCodecPrivate(small, small, Bytes());
    Bytes wrongCount = LaceCodecPrivate(small, small, setup);
    wrongCount[0] = 1;
    const Case cases[] = {
        {"single-byte laces", LaceCodecPrivate(small, small, setup), true, {30, 30, 40}},
        {"a lace of 300 bytes", LaceCodecPrivate(long300, small, setup), true, {300, 30, 40}},
        {"a lace of exactly 255", LaceCodecPrivate(small, exactly255, setup), true, {30, 255, 40}},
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
        EXPECT_EQ(end, headers.data[2] + headers.size[2]);
        EXPECT_EQ(0x44, headers.data[2][0]);
    }
}

TEST(WebMAudioTrackTests, SetsUpFromTheEncodersHeadersOrRefusesBrokenOnes)
{
    const int64_t videoBefore = GetMemoryLabelLiveBytes(kMemVideo);
    {
        // A long comment header makes its lace span two bytes, as real files' comments may.
        const EncodedVorbis encoded = EncodeTone(2, 44100, 0.1, 400);
        ASSERT_GT(encoded.headers[1].size(), 255u);
        WebMAudioTrack track;
        const Bytes block = LaceCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
        ASSERT_TRUE(track.Init(2, block.data(), block.size(), core::string("fra", kMemVideo)));
        EXPECT_TRUE(track.IsValid());
        EXPECT_EQ(2, track.GetChannelCount());
        EXPECT_EQ(44100, track.GetSampleRate());
        EXPECT_EQ(2, track.GetTrackNumber());
        EXPECT_EQ(core::string("fra"), track.GetLanguage());

        Bytes brokenIdentification = encoded.headers[0];
        brokenIdentification[1] = 'x';  // not "vorbis"
        const Bytes swapped = LaceCodecPrivate(encoded.headers[1], encoded.headers[0], encoded.headers[2]);
        const Bytes broken = LaceCodecPrivate(brokenIdentification, encoded.headers[1], encoded.headers[2]);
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
        const EncodedVorbis encoded = EncodeTone(channels, 48000, 1.0);
        const Bytes block = LaceCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
        WebMAudioTrack track;
        ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
        const std::vector<float> expected = DecodeDirectly(encoded, 0);
        ASSERT_GT(expected.size(), 40000u * channels);

        // Taken in two parts, the samples continue where the first part ended.
        const size_t half = encoded.packets.size() / 2;
        std::vector<float> actual = DecodeThroughTrack(track, encoded, 0, half);
        EXPECT_EQ(0u, track.GetPendingSampleCount());
        const std::vector<float> rest = DecodeThroughTrack(track, encoded, half, encoded.packets.size());
        actual.insert(actual.end(), rest.begin(), rest.end());
        ExpectSamplesNear(expected, actual);
    }
}

TEST(WebMAudioTrackTests, RestartDropsPendingSamplesAndDecodesAsAFreshDecoder)
{
    const EncodedVorbis encoded = EncodeTone(2, 44100, 1.0);
    const Bytes block = LaceCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
    WebMAudioTrack track;
    ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
    const size_t seekPacket = encoded.packets.size() / 3;
    for (size_t i = 0; i < seekPacket; ++i)
        ASSERT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size()));
    ASSERT_GT(track.GetPendingSampleCount(), 0u);
    track.Restart();
    EXPECT_EQ(0u, track.GetPendingSampleCount());
    const std::vector<float> afterSeek = DecodeThroughTrack(track, encoded, seekPacket, encoded.packets.size());
    ExpectSamplesNear(DecodeDirectly(encoded, seekPacket), afterSeek);
}

TEST(WebMAudioTrackTests, TakingSamplesSwapsArraysWithoutCopying)
{
    const EncodedVorbis encoded = EncodeTone(1, 22050, 0.5);
    const Bytes block = LaceCodecPrivate(encoded.headers[0], encoded.headers[1], encoded.headers[2]);
    WebMAudioTrack track;
    ASSERT_TRUE(track.Init(1, block.data(), block.size(), core::string()));
    for (size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(track.DecodePacket(encoded.packets[i].data(), encoded.packets[i].size()));
    dynamic_array<float> taken(kMemVideo);
    taken.resize_initialized(3, 9.0f);
    const size_t pending = track.GetPendingSampleCount();
    ASSERT_GT(pending, 0u);
    track.TakeSamples(taken);
    EXPECT_EQ(pending, taken.size()) << "the caller's old contents are not kept";
    EXPECT_EQ(0u, track.GetPendingSampleCount());
    EXPECT_FALSE(track.DecodePacket(nullptr, 0));
}
