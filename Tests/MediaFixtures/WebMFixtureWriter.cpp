/*
 * Builds WebM files in memory from freshly encoded VP8 video and Vorbis sound, and decodes the
 * Vorbis packets again for comparison. WriteWebMFixture first encodes all frames and packets, then
 * wraps them in nested EBML elements: header, track list, clusters and optional cues. An element's
 * size precedes its body, so children are always assembled in their own buffer before the parent
 * is written. The encoded frames stay in the returned fixture next to the file bytes. Encoder
 * failures are reported as gtest expectations, which do not stop the function.
 */
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

#include <gtest/gtest.h>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using Bytes = std::vector<uint8_t>;

void PutId(Bytes& out, uint32_t id)
{
    // Ids carry their own length marker, so they are written without leading zero bytes: 0x4286
    // becomes 42 86. The test looks at the whole shifted prefix and not at the single byte, so a
    // zero byte inside an id would still be written.
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0)
            out.push_back(static_cast<uint8_t>(id >> shift));
}

// Every size takes eight bytes: simple, and valid EBML.
void PutSize(Bytes& out, uint64_t size)
{
    // The leading 0x01 announces an eight-byte size, which leaves seven bytes for the value: a
    // size of 5 becomes 01 00 00 00 00 00 00 05.
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
}

void Element(Bytes& out, uint32_t id, const Bytes& body)
{
    PutId(out, id);
    PutSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void Uint(Bytes& out, uint32_t id, uint64_t value)
{
    Bytes body;
    // Big-endian and always eight bytes; EBML allows leading zeros in an unsigned value, so small
    // numbers need no shorter form.
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<uint8_t>(value >> shift));
    Element(out, id, body);
}

void Float(Bytes& out, uint32_t id, double value)
{
    uint64_t bits = 0;
    // Copies the bit pattern, since a cast would convert the number; the loop below then writes it
    // in big-endian order.
    std::memcpy(&bits, &value, sizeof(bits));
    Bytes body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<uint8_t>(bits >> shift));
    Element(out, id, body);
}

void Text(Bytes& out, uint32_t id, const std::string& text)
{
    Element(out, id, Bytes(text.begin(), text.end()));
}

void XiphLace(Bytes& out, size_t size)
{
    // A run of 255s ends with a byte below 255: 600 becomes 255, 255, 90. An exact multiple needs
    // a closing zero, so 255 becomes 255, 0.
    for (; size >= 255; size -= 255)
        out.push_back(255);
    out.push_back(static_cast<uint8_t>(size));
}

// A block's payload: track number, relative timecode, flags, lacing, frames.
Bytes BlockPayload(int track, int16_t timecode, bool keyFrame, const std::vector<const Bytes*>& frames)
{
    // The track number is a one-byte EBML number with 0x80 as its length marker, so it has to stay
    // below 127. The timecode is big-endian and relative to the cluster's.
    Bytes out{static_cast<uint8_t>(0x80 | track), static_cast<uint8_t>(timecode >> 8), static_cast<uint8_t>(timecode)};
    uint8_t flags = keyFrame ? 0x80 : 0x00;
    if (frames.size() > 1)
        flags |= 0x02;
    out.push_back(flags);
    if (frames.size() > 1)
    {
        // The count is stored minus one, and the last frame's size is left out because a reader
        // gets it from what remains of the block. Three frames give a count byte of 2 and two
        // sizes.
        out.push_back(static_cast<uint8_t>(frames.size() - 1));
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            XiphLace(out, frames[i]->size());
    }
    for (const Bytes* frame : frames)
        out.insert(out.end(), frame->begin(), frame->end());
    return out;
}

// Owns one libvpx encoder and the picture it reads from. The caller fills Image() and then calls
// Encode. The size is fixed at construction, so a change of size takes a new object.
class Vp8Encoder
{
public:
    Vp8Encoder(int width, int height)
    {
        vpx_codec_enc_cfg_t config;
        EXPECT_EQ(VPX_CODEC_OK, vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0));
        config.g_w = static_cast<unsigned>(width);
        config.g_h = static_cast<unsigned>(height);
        // Timestamps passed to Encode are in milliseconds.
        config.g_timebase = {1, 1000};
        // Without lag the encoder returns a frame's packet from the same call that took the
        // picture, which lets Encode pair the two.
        config.g_lag_in_frames = 0;
        config.g_threads = 1;
        config.rc_target_bitrate = 800;
        // The encoder places no key frames of its own accord, so beyond a stream's first frame
        // they fall just where Encode is asked for one.
        config.kf_mode = VPX_KF_DISABLED;
        m_Ready = vpx_codec_enc_init(&m_Codec, vpx_codec_vp8_cx(), &config, 0) == VPX_CODEC_OK;
        EXPECT_TRUE(m_Ready);
        // A fixed speed: left to itself, real-time encoding picks its speed from how long the last
        // frames took, so a busy machine writes other bytes than a test encoding the clip again.
        if (m_Ready)
        {
            EXPECT_EQ(VPX_CODEC_OK, vpx_codec_control(&m_Codec, VP8E_SET_CPUUSED, -6));
        }
        // Allocated even when the encoder failed to start, so a caller can still fill the picture.
        vpx_img_alloc(&m_Image, VPX_IMG_FMT_I420, static_cast<unsigned>(width), static_cast<unsigned>(height), 16);
    }
    ~Vp8Encoder()
    {
        vpx_img_free(&m_Image);
        if (m_Ready)
            vpx_codec_destroy(&m_Codec);
    }

    vpx_image_t& Image() { return m_Image; }

    Bytes Encode(int64_t pts, bool keyFrame)
    {
        // An encoder that is not ready gives an empty packet. The caller still stores it, which
        // keeps packet indices equal to frame numbers.
        Bytes packet;
        if (!m_Ready)
            return packet;
        EXPECT_EQ(VPX_CODEC_OK, vpx_codec_encode(&m_Codec, &m_Image, pts, 1, keyFrame ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME));
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&m_Codec, &iterator))
        {
            if (out->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const uint8_t* data = static_cast<const uint8_t*>(out->data.frame.buf);
                // The buffer belongs to the encoder and is valid just until its next use, hence
                // the copy.
                packet.insert(packet.end(), data, data + out->data.frame.sz);
            }
        }
        EXPECT_FALSE(packet.empty());
        return packet;
    }

private:
    vpx_codec_ctx_t m_Codec{};
    vpx_image_t m_Image{};
    bool m_Ready = false;
};

// Draws either a colour picture, an alpha picture, or both side by side. `colourWidth` is the
// width of one picture, so with `splitAlpha` the image is twice as wide and its right half holds
// the alpha.
void FillPicture(vpx_image_t& image, int frame, int colourWidth, bool splitAlpha, bool alphaOnly)
{
    const int width = static_cast<int>(image.d_w);
    const int height = static_cast<int>(image.d_h);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image.planes[0] + y * image.stride[0];
        for (int x = 0; x < width; ++x)
        {
            const bool alphaHalf = splitAlpha && x >= colourWidth;
            // Alpha is a ramp from 0 at the left edge to 255 at the right: with a colourWidth of
            // 64, x = 64 gives 0 and x = 127 gives 255. The max keeps a width of 1 from dividing
            // by zero.
            if (alphaOnly || alphaHalf)
                row[x] = static_cast<uint8_t>((x % colourWidth) * 255 / std::max(1, colourWidth - 1));
            else
                row[x] = WebMFixturePatternLuma(frame, x, y);
        }
    }
    for (int plane = 1; plane < 3; ++plane)
    {
        // Chroma has half the resolution, rounded up so that odd sizes keep their last row and
        // column.
        for (int y = 0; y < (height + 1) / 2; ++y)
        {
            uint8_t* row = image.planes[plane] + y * image.stride[plane];
            // Alpha areas get neutral chroma (128). Column x covers luma column 2 * x, which is
            // why the comparison doubles it.
            for (int x = 0; x < (width + 1) / 2; ++x)
                row[x] = alphaOnly || (splitAlpha && 2 * x >= colourWidth) ? 128
                                                                            : static_cast<uint8_t>(plane == 1 ? 64 + x + frame : 192 - y);
        }
    }
}

}

VorbisFixture EncodeVorbisFixture(int channels, int rate, double seconds, size_t commentPadding)
{
    VorbisFixture encoded;
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(0, vorbis_encode_init_vbr(&info, channels, rate, 0.3f));
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "QueltMediaFixtures");
    // Padding lengthens the comment header, so that its laced size in the codec private data takes
    // more bytes.
    if (commentPadding != 0)
        vorbis_comment_add_tag(&comment, "DESCRIPTION", std::string(commentPadding, 'd').c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet header[3];
    vorbis_analysis_headerout(&dsp, &comment, &header[0], &header[1], &header[2]);
    // The packets point into memory owned by the encoder state, so they are copied before that is
    // cleared below.
    for (int i = 0; i < 3; ++i)
        encoded.headers[i].assign(header[i].packet, header[i].packet + header[i].bytes);
    // Takes out each packet the encoder has finished so far. It runs after every write, and once
    // more after the end mark for the remaining blocks.
    const auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                encoded.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        }
    };
    const int total = static_cast<int>(seconds * rate);
    // Half a second at 44100 Hz is 22050 samples: 21 blocks of 1024 and one of 546. The phase uses
    // written + s, so the tone runs on across block borders; channel 0 sounds at 440 Hz and
    // channel 1 at 550 Hz.
    for (int written = 0; written < total;)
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

std::vector<uint8_t> LaceVorbisCodecPrivate(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& comment,
    const std::vector<uint8_t>& setup)
{
    // The leading 2 is the number of packets minus one. The setup header's size is not stored, as
    // it is whatever remains: headers of 30 and 300 bytes start the data with 2, 30, 255, 45.
    std::vector<uint8_t> out{2};
    XiphLace(out, identification.size());
    XiphLace(out, comment.size());
    for (const std::vector<uint8_t>* header : {&identification, &comment, &setup})
        out.insert(out.end(), header->begin(), header->end());
    return out;
}

uint8_t WebMFixturePatternLuma(int frame, int x, int y)
{
    // Stays within 16 .. 235. Each frame shifts the pattern by 7, so sample (0, 0) is 16 in frame
    // 0 and 23 in frame 1, and a reader can tell neighbouring frames apart.
    return static_cast<uint8_t>(16 + (x * 3 + y * 2 + frame * 7) % 220);
}

WebMFixture WriteWebMFixture(const WebMFixtureOptions& options)
{
    WebMFixture fixture;
    const bool split = options.alpha == WebMFixtureOptions::kSplit;
    const bool additions = options.alpha == WebMFixtureOptions::kBlockAdditions;

    // Encode the video (and alpha) frames first.
    std::vector<int64_t> times;
    {
        int width = options.width;
        int height = options.height;
        auto colour = std::make_unique<Vp8Encoder>(split ? 2 * width : width, height);
        auto alpha = additions ? std::make_unique<Vp8Encoder>(width, height) : nullptr;
        for (int frame = 0; frame < options.frameCount; ++frame)
        {
            // An encoder keeps its size, so both are replaced here. A new encoder has no earlier
            // picture to refer to, which is why this frame is also a key frame.
            const bool changes = frame == options.sizeChangeFrame;
            if (changes)
            {
                width = options.changedWidth;
                height = options.changedHeight;
                colour = std::make_unique<Vp8Encoder>(split ? 2 * width : width, height);
                if (additions)
                    alpha = std::make_unique<Vp8Encoder>(width, height);
            }
            // Rounded from the frame number and not summed up, so errors do not accumulate: 30
            // frames per second give 0, 33, 67, 100.
            const int64_t pts = static_cast<int64_t>(std::llround(frame * 1000.0 / options.fps));
            times.push_back(pts);
            // Matches the cluster loop below, which starts a cluster every clusterFrames frames;
            // each cluster thus opens with a frame that decodes on its own. clusterFrames must be
            // above zero.
            const bool key = frame % options.clusterFrames == 0 || changes;
            FillPicture(colour->Image(), frame, width, split, false);
            fixture.frames.push_back(colour->Encode(pts, key));
            if (alpha)
            {
                FillPicture(alpha->Image(), frame, width, false, true);
                fixture.alphaFrames.push_back(alpha->Encode(pts, key));
            }
        }
    }

    std::vector<VorbisFixture> vorbis;
    std::vector<Bytes> codecPrivate;
    for (const std::string& codec : options.audioCodecs)
    {
        // Other codecs get an empty entry: their track is declared but receives no packets. The
        // entry keeps the indices in step with audioCodecs.
        vorbis.push_back(codec == "A_VORBIS" ? EncodeVorbisFixture(2, 44100, options.frameCount / options.fps) : VorbisFixture());
        codecPrivate.push_back(codec == "A_VORBIS"
                ? LaceVorbisCodecPrivate(vorbis.back().headers[0], vorbis.back().headers[1], vorbis.back().headers[2])
                : Bytes());
    }

    Bytes& out = fixture.file;
    Bytes ebml;
    Uint(ebml, 0x4286, 1);
    Uint(ebml, 0x42F7, 1);
    Uint(ebml, 0x42F2, 4);
    Uint(ebml, 0x42F3, 8);
    Text(ebml, 0x4282, "webm");
    Uint(ebml, 0x4287, 4);
    Uint(ebml, 0x4285, 2);
    Element(out, 0x1A45DFA3, ebml);

    Bytes segment;
    Bytes info;
    // The scale is written as given and does not rescale the times below, which are counted in
    // milliseconds.
    Uint(info, 0x2AD7B1, options.timecodeScale);
    // A negative duration stands for the real one: 50 frames at 25 per second give 2000.
    Float(info, 0x4489, options.durationMs >= 0 ? options.durationMs : options.frameCount * 1000.0 / options.fps);
    Text(info, 0x4D80, "QueltMediaFixtures");
    Text(info, 0x5741, "QueltMediaFixtures");
    Element(segment, 0x1549A966, info);

    Bytes tracks;
    {
        Bytes entry;
        Uint(entry, 0xD7, 1);
        Uint(entry, 0x73C5, 1);
        Uint(entry, 0x83, 1);
        Text(entry, 0x86, options.codecId);
        // A negative value leaves the element out, while zero is written.
        if (options.defaultDuration >= 0)
            Uint(entry, 0x23E383, static_cast<uint64_t>(options.defaultDuration));
        Bytes video;
        // In split mode the track declares the full encoded width, colour and alpha together. A
        // later size change is not announced here and shows just in the frames.
        Uint(video, 0xB0, static_cast<uint64_t>(split ? 2 * options.width : options.width));
        Uint(video, 0xBA, static_cast<uint64_t>(options.height));
        Uint(video, 0x54B0, static_cast<uint64_t>(split ? 2 * options.width : options.width));
        Uint(video, 0x54BA, static_cast<uint64_t>(options.height));
        Float(video, 0x2383E3, options.trackFrameRate >= 0 ? options.trackFrameRate : options.fps);
        if (additions)
            Uint(video, 0x53C0, 1);
        Element(entry, 0xE0, video);
        Element(tracks, 0xAE, entry);
    }
    for (size_t i = 0; i < options.audioCodecs.size(); ++i)
    {
        Bytes entry;
        // Track 1 is the video, so sound tracks count from 2; the audio blocks below use the same
        // numbering.
        Uint(entry, 0xD7, 2 + i);
        Uint(entry, 0x73C5, 2 + i);
        Uint(entry, 0x83, 2);
        Text(entry, 0x86, options.audioCodecs[i]);
        Text(entry, 0x22B59C, i == 0 ? "eng" : "fra");
        if (!codecPrivate[i].empty())
            Element(entry, 0x63A2, codecPrivate[i]);
        Bytes audio;
        // Rate and channel count repeat the arguments given to EncodeVorbisFixture above, and have
        // to change together with them.
        Float(audio, 0xB5, 44100.0);
        Uint(audio, 0x9F, 2);
        Element(entry, 0xE1, audio);
        Element(tracks, 0xAE, entry);
    }
    Element(segment, 0x1654AE6B, tracks);

    // Clusters; cue positions are relative to the segment's data.
    std::vector<std::pair<int64_t, uint64_t>> cuePoints;
    std::vector<size_t> nextPacket(vorbis.size(), 0);
    const double packetsPerMs = 44100.0 / 1000.0 / 1024.0;  // about 1024 samples a packet on average
    for (int first = 0; first < options.frameCount; first += options.clusterFrames)
    {
        const int last = std::min(options.frameCount, first + options.clusterFrames);
        Bytes cluster;
        const int64_t clusterTime = times[static_cast<size_t>(first)];
        Uint(cluster, 0xE7, static_cast<uint64_t>(clusterTime));
        for (int frame = first; frame < last; ++frame)
        {
            // Must fit 16 signed bits, so a cluster may span at most 32767 ms.
            const int16_t relative = static_cast<int16_t>(times[static_cast<size_t>(frame)] - clusterTime);
            const bool key = frame == first || frame == options.sizeChangeFrame;
            std::vector<const Bytes*> laced{&fixture.frames[static_cast<size_t>(frame)]};
            // With lacedFrames 3 and a first cluster of ten frames, the block of frame 1 carries
            // frames 1, 2 and 3 under one timecode, and the check below then skips frames 2 and 3.
            if (options.lacedFrames > 1 && frame == 1)
            {
                for (int extra = 2; extra <= options.lacedFrames && extra < last; ++extra)
                    laced.push_back(&fixture.frames[static_cast<size_t>(extra)]);
            }
            if (options.lacedFrames > 1 && frame >= 2 && frame <= options.lacedFrames)
                continue;
            // Alpha travels beside the colour frame in a block group, because a simple block has
            // no room for additions.
            if (additions)
            {
                Bytes group;
                Element(group, 0xA1, BlockPayload(1, relative, key, laced));
                Bytes more;
                Uint(more, 0xEE, 1);
                Element(more, 0xA5, fixture.alphaFrames[static_cast<size_t>(frame)]);
                Bytes blockAdditions;
                Element(blockAdditions, 0xA6, more);
                Element(group, 0x75A1, blockAdditions);
                Element(cluster, 0xA0, group);
            }
            else
            {
                Element(cluster, 0xA3, BlockPayload(1, relative, key, laced));
            }
            // The audio of this frame's span follows it.
            const double spanEnd = frame + 1 < options.frameCount ? static_cast<double>(times[static_cast<size_t>(frame) + 1])
                                                                  : options.frameCount * 1000.0 / options.fps + 1000.0;
            // Each track continues where it stopped, up to the end of this span. With frame 1 at
            // 40 ms the limit after frame 0 is about 1.72, so packets 0 and 1 follow it. Frames
            // skipped by lacing lose no sound, since the next block catches up. The last frame's
            // span reaches a second past the end to take in leftovers.
            for (size_t track = 0; track < vorbis.size(); ++track)
            {
                while (nextPacket[track] < vorbis[track].packets.size() &&
                       static_cast<double>(nextPacket[track]) < spanEnd * packetsPerMs)
                {
                    // Sound blocks carry the timecode of the video frame they follow.
                    Element(cluster, 0xA3,
                        BlockPayload(static_cast<int>(2 + track), relative, true, {&vorbis[track].packets[nextPacket[track]]}));
                    ++nextPacket[track];
                }
            }
        }
        // Taken before the cluster is appended, so segment.size() is the offset at which the
        // cluster begins.
        cuePoints.emplace_back(clusterTime, segment.size());
        Element(segment, 0x1F43B675, cluster);
    }
    if (options.cues)
    {
        Bytes cues;
        for (const auto& [time, position] : cuePoints)
        {
            Bytes point;
            Uint(point, 0xB3, static_cast<uint64_t>(time));
            Bytes positions;
            Uint(positions, 0xF7, 1);
            Uint(positions, 0xF1, position);
            Element(point, 0xB7, positions);
            Element(cues, 0xBB, point);
        }
        Element(segment, 0x1C53BB6B, cues);
    }
    Element(out, 0x18538067, segment);
    return fixture;
}

// Feeds the packets straight to libvorbis, without a container. Decoding may start at a later
// packet; since Vorbis overlaps neighbouring blocks, the first one decoded primes the decoder and
// yields no samples itself.
std::vector<float> DecodeVorbisFixture(const VorbisFixture& vorbis, size_t firstPacket, int* channels, int* rate)
{
    std::vector<float> decoded;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    bool headers = true;
    for (int index = 0; index < 3 && headers; ++index)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(vorbis.headers[index].data());
        packet.bytes = static_cast<long>(vorbis.headers[index].size());
        // The decoder accepts the identification header just from a packet marked as the beginning
        // of the stream, and wants the three headers in this order.
        packet.b_o_s = index == 0;
        packet.packetno = index;
        headers = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
    }
    // If a header is refused, both outputs become 0 and the result is empty. Either pointer may be
    // null.
    if (channels != nullptr)
        *channels = headers ? info.channels : 0;
    if (rate != nullptr)
        *rate = headers ? static_cast<int>(info.rate) : 0;
    if (headers)
    {
        vorbis_dsp_state dsp;
        vorbis_synthesis_init(&dsp, &info);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        for (size_t index = firstPacket; index < vorbis.packets.size(); ++index)
        {
            const std::vector<uint8_t>& bytes = vorbis.packets[index];
            ogg_packet packet = {};
            packet.packet = const_cast<unsigned char*>(bytes.data());
            packet.bytes = static_cast<long>(bytes.size());
            // The headers took numbers 0 to 2, so audio packet 0 is number 3.
            packet.packetno = static_cast<ogg_int64_t>(index + 3);
            // A packet that fails to decode is left out, and decoding goes on with the next.
            if (vorbis_synthesis(&block, &packet) != 0 || vorbis_synthesis_blockin(&dsp, &block) != 0)
                continue;
            float** pcm = nullptr;
            int frames = 0;
            while ((frames = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0)
            {
                for (int frame = 0; frame < frames; ++frame)
                    for (int channel = 0; channel < info.channels; ++channel)
                        decoded.push_back(pcm[channel][frame]);
                // Marks the samples as consumed; without this, pcmout would return the same ones
                // again and the loop would not end.
                vorbis_synthesis_read(&dsp, frames);
            }
        }
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return decoded;
}
