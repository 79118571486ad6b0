/*
 * Opens generated WebM files with the decoder and checks what it reports and draws. The fixture
 * writer returns the file's bytes together with the raw VP8 packets inside it; the file goes to a
 * temporary folder, while the packets are decoded by libvpx directly to give the expected planes.
 * Seeks, rewinds and end of stream are checked by frame number as well as by pixels. After each
 * test the fixture class compares the live decoder count and the video memory with their values at
 * the start, so a decoder must be closed and destroyed before the test body ends.
 */
#include <gtest/gtest.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/WebM/WebMMediaDecoder.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Planes of one decoded frame, bottom-up as the decoder writes them.
struct Planes
{
    int width = 0;
    int height = 0;
    // Rows are packed without padding: y has width * height bytes, u and v have half of each
    // dimension rounded up. They stay empty when a packet gave no image.
    Bytes y, u, v;
};

// libvpx driven directly over the fixture's own packets: the reference every decode is compared with.
std::vector<Planes> DecodeDirectly(const std::vector<Bytes>& packets)
{
    std::vector<Planes> frames;
    vpx_codec_ctx_t codec;
    EXPECT_EQ(VPX_CODEC_OK, vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0));
    for (const Bytes& packet : packets)
    {
        EXPECT_EQ(VPX_CODEC_OK, vpx_codec_decode(&codec, packet.data(), static_cast<unsigned>(packet.size()), nullptr, 0));
        // A null iterator asks for the first image of the packet just decoded. One call is enough,
        // since a VP8 packet yields at most one shown frame.
        vpx_codec_iter_t iterator = nullptr;
        const vpx_image_t* image = vpx_codec_get_frame(&codec, &iterator);
        Planes planes;
        if (image != nullptr)
        {
            planes.width = static_cast<int>(image->d_w);
            planes.height = static_cast<int>(image->d_h);
            // Odd sizes round up, so a 33 x 17 picture has 17 x 9 chroma samples.
            const int cw = (planes.width + 1) / 2;
            const int ch = (planes.height + 1) / 2;
            // Copies from the last row to the first to get the bottom-up order, and by stride
            // because libvpx pads its rows. The image belongs to the codec and is valid only until
            // the next decode, hence the copy.
            for (int row = planes.height - 1; row >= 0; --row)
                planes.y.insert(planes.y.end(), image->planes[0] + row * image->stride[0], image->planes[0] + row * image->stride[0] + planes.width);
            for (int row = ch - 1; row >= 0; --row)
            {
                planes.u.insert(planes.u.end(), image->planes[1] + row * image->stride[1], image->planes[1] + row * image->stride[1] + cw);
                planes.v.insert(planes.v.end(), image->planes[2] + row * image->stride[2], image->planes[2] + row * image->stride[2] + cw);
            }
        }
        // Pushed even without an image, so that entry i matches packet i.
        frames.push_back(std::move(planes));
    }
    vpx_codec_destroy(&codec);
    return frames;
}

// Destination buffers for one plane decode. The Y width is given apart from the picture width
// because an alpha track needs a Y image twice as wide, while U and V keep the picture's chroma
// size.
struct PlaneImages
{
    PlaneImages(int width, int height, int yWidth) : w(width), h(height), yw(yWidth)
    {
        // The 0xEE filling makes samples that a decode failed to write stand out in the
        // comparison.
        y.assign(static_cast<size_t>(yw) * h, 0xEE);
        u.assign(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 0xEE);
        v.assign(u.size(), 0xEE);
    }
    // The fields are width, height, bytes per row and data. The views point into the vectors,
    // which therefore must not be resized while a view is in use.
    VideoImage Y() { return VideoImage{yw, h, yw, y.data()}; }
    VideoImage U() { return VideoImage{(w + 1) / 2, (h + 1) / 2, (w + 1) / 2, u.data()}; }
    VideoImage V() { return VideoImage{(w + 1) / 2, (h + 1) / 2, (w + 1) / 2, v.data()}; }

    bool Decode(VideoMediaDecoder& decoder, VideoFrameInfo& frame)
    {
        VideoImage yi = Y(), ui = U(), vi = V();
        return decoder.DecodeNextFramePlanes(yi, ui, vi, frame);
    }

    int w, h, yw;
    Bytes y, u, v;
};

// Gives each test its own folder and a file system, and checks for leaks at the end.
class WebMMediaDecoderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_VideoBytesAtStart = GetMemoryLabelLiveBytes(kMemVideo);
        m_LiveAtStart = GetLiveWebMMediaDecoderCount();
        // A file system that already exists is used and left alone; only one created here is
        // destroyed in TearDown.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char folder[] = "/tmp/quelt-video-webm-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }

    void TearDown() override
    {
        // FTW_DEPTH visits a folder's contents before the folder, which is needed because remove
        // fails on a folder that is not empty. FTW_PHYS keeps the walk from following symbolic
        // links.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        // Compared after the file system created by SetUp is gone, which is the state in which the
        // starting values were read.
        EXPECT_EQ(m_LiveAtStart, GetLiveWebMMediaDecoderCount());
        EXPECT_EQ(m_VideoBytesAtStart, GetMemoryLabelLiveBytes(kMemVideo));
    }

    // Writing the same name again replaces the file, which the loops over cases rely on. The
    // stream is a temporary, so the file is flushed and closed before the path is returned.
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string m_Folder;
    int64_t m_VideoBytesAtStart = 0;
    int m_LiveAtStart = 0;
    bool m_OwnsFileSystem = false;
};

// The common starting point: 64 x 48 with clusters of four frames, so the default 12 frames fill
// three clusters starting at frames 0, 4 and 8.
WebMFixtureOptions Small(int frames = 12)
{
    WebMFixtureOptions options;
    options.width = 64;
    options.height = 48;
    options.frameCount = frames;
    options.clusterFrames = 4;
    return options;
}
}

TEST_F(WebMMediaDecoderTest, TheFactoryGivesAClosedWebMDecoderForKindFour)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(4);
    ASSERT_NE(nullptr, decoder);
    // A frame count of -1 marks a decoder with nothing open; the other tests use it to check for
    // the closed state too.
    EXPECT_EQ(-1, decoder->GetFrameCount());
    EXPECT_EQ(4, decoder->GetInfo()->GetMediaKind());
    EXPECT_EQ(m_LiveAtStart + 1, GetLiveWebMMediaDecoderCount());
    VideoFrameInfo frame;
    uint8_t pixel[4];
    VideoImage image{1, 1, 4, pixel};
    EXPECT_FALSE(decoder->DecodeNextFrameRGBA(image, frame));
    EXPECT_FALSE(decoder->SeekToFrame(0));
    // The factory's decoder is owned by the caller. Without this call TearDown would find one live
    // decoder too many.
    DestroyVideoMediaDecoder(decoder);
}

TEST_F(WebMMediaDecoderTest, OpeningReportsTheStreamThatWasWritten)
{
    struct Case
    {
        const char* name;
        WebMFixtureOptions options;
        int requestAlpha;
        int width, height;
        float fps;
        int64_t frameCount;
        int alphaMode;
    };
    // The frame count is the duration times the rate cut to a whole number: 10 s * 29 = 290,
    // although 300 frames are written.
    WebMFixtureOptions tenSeconds = Small(300);
    tenSeconds.width = 16;
    tenSeconds.height = 16;
    tenSeconds.fps = 29.97;
    tenSeconds.durationMs = 10000.0;
    tenSeconds.clusterFrames = 30;
    WebMFixtureOptions fromDefaultDuration = Small(10);
    fromDefaultDuration.fps = 25.0;
    fromDefaultDuration.trackFrameRate = 0.0;
    // In nanoseconds per frame: 1000000000 / 40000000 = 25 frames per second, used here because
    // the track states no rate.
    fromDefaultDuration.defaultDuration = 40000000;
    WebMFixtureOptions estimated = Small(30);
    estimated.trackFrameRate = 240.0;
    WebMFixtureOptions split = Small(3);
    // The picture is coded 1280 wide, colour on the left and alpha on the right, and the reported
    // width is that of one half.
    split.width = 640;
    split.height = 16;
    split.alpha = WebMFixtureOptions::kSplit;
    WebMFixtureOptions additions = Small(4);
    additions.alpha = WebMFixtureOptions::kBlockAdditions;
    const Case cases[] = {
        {"plain", Small(12), 0, 64, 48, 30.0f, 12, 0},
        {"10 s at 29.97 counts with the whole rate", tenSeconds, 0, 16, 16, 29.97f, 290, 0},
        {"rate from the default duration", fromDefaultDuration, 0, 64, 48, 25.0f, 10, 0},
        // Estimated from millisecond block times: 29.98, so the whole rate 29 counts the frames.
        {"rate 240 is estimated", estimated, 0, 64, 48, 30.0f, 29, 0},
        {"split alpha halves a 1280-wide picture", split, 3, 640, 16, 30.0f, 3, 3},
        {"alpha in block additions", additions, 0, 64, 48, 30.0f, 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WebMFixture fixture = WriteWebMFixture(c.options);
        const core::string path(Write("clip.webm", fixture.file).c_str());
        WebMMediaDecoder decoder;
        VideoMediaInfo request;
        // The split layout is asked for by the caller with mode 3. Alpha in block additions is
        // found in the file, which is why that case requests 0 and still reports 1.
        request.SetAlphaMode(c.requestAlpha);
        ASSERT_TRUE(decoder.OpenRange(path, 0, 0, 'r', &request));
        int32_t width = 0;
        int32_t height = 0;
        decoder.GetInfo()->GetSize(width, height);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        // The tolerance leaves room for an estimated rate, such as 29.98 where 30 is expected.
        EXPECT_NEAR(c.fps, decoder.GetInfo()->GetFrameRate(), 0.05);
        EXPECT_EQ(c.frameCount, decoder.GetFrameCount());
        EXPECT_EQ(c.frameCount, decoder.GetInfo()->GetFrameCount());
        EXPECT_EQ(c.alphaMode, decoder.GetInfo()->GetAlphaMode());
        EXPECT_EQ(path, decoder.GetPath());
        decoder.Close();
        EXPECT_EQ(-1, decoder.GetFrameCount());
    }
}

TEST_F(WebMMediaDecoderTest, AudioTracksAreListedAndOnlyVorbisDecodes)
{
    WebMFixtureOptions options = Small(15);
    // The order sets the track indices: Opus is 0 and Vorbis is 1. The Opus track stays listed
    // with 0 channels and a rate of 0, so the index of the track behind it does not shift.
    options.audioCodecs = {"A_OPUS", "A_VORBIS"};
    const std::string path = Write("clip.webm", WriteWebMFixture(options).file);
    // Has to exist before Open, because the codec message is logged while the file is being
    // opened.
    LogCapture capture;
    WebMMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(core::string(path.c_str()), 'r', nullptr));
    const VideoMediaInfo& info = *decoder.GetInfo();
    ASSERT_EQ(2, info.GetAudioTrackCount());
    EXPECT_EQ(0, info.GetAudioChannelCount(0));
    EXPECT_EQ(0, info.GetAudioSampleRate(0));
    EXPECT_EQ(2, info.GetAudioChannelCount(1));
    EXPECT_EQ(44100, info.GetAudioSampleRate(1));
    EXPECT_EQ(core::string("fra"), info.GetAudioLanguage(1));
    EXPECT_TRUE(capture.Contains("Error: Unsupported codec 'OPUS' found in audio track 0 of " + path));

    PlaneImages images(64, 48, 64);
    VideoFrameInfo frame;
    // Audio is gathered as a by-product of reading video: no call here decodes audio by itself,
    // yet after eight frames the Vorbis track has samples to take.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(images.Decode(decoder, frame));
    dynamic_array<float> samples(kMemVideo);
    EXPECT_FALSE(decoder.TakeAudioSamples(0, samples)) << "the Opus track has no decoder";
    ASSERT_TRUE(decoder.TakeAudioSamples(1, samples));
    EXPECT_GT(samples.size(), 0u);

    // Disabled, the track's buffer stays empty; a seek restarts the enabled track without stale samples.
    decoder.SetAudioTrackEnabled(1, false);
    // The take above emptied the buffer, so anything found now would have been decoded while the
    // track was disabled.
    ASSERT_TRUE(images.Decode(decoder, frame));
    ASSERT_TRUE(decoder.TakeAudioSamples(1, samples));
    EXPECT_EQ(0u, samples.size());
    decoder.SetAudioTrackEnabled(1, true);
    // Puts fresh audio into the buffer and leaves it there on purpose, so that the seek has
    // something to drop.
    ASSERT_TRUE(images.Decode(decoder, frame));
    ASSERT_TRUE(decoder.SeekToFrame(2));
    ASSERT_TRUE(decoder.TakeAudioSamples(1, samples));
    EXPECT_EQ(0u, samples.size()) << "samples decoded before the seek are dropped";
    ASSERT_TRUE(images.Decode(decoder, frame));
    ASSERT_TRUE(decoder.TakeAudioSamples(1, samples));
}

TEST_F(WebMMediaDecoderTest, RefusedFilesGiveTheirMessageAndAClosedDecoder)
{
    WebMFixtureOptions vp9 = Small(2);
    vp9.codecId = "V_VP9";
    const std::string vp9Path = Write("vp9.webm", WriteWebMFixture(vp9).file);
    const std::string garbagePath = Write("garbage.webm", Bytes(600, 0x5A));
    Bytes truncated = WriteWebMFixture(Small(2)).file;
    // Thirty bytes end the file long before any track description.
    truncated.resize(30);
    const std::string truncatedPath = Write("truncated.webm", truncated);
    // A valid header, then a codec-private block that claims a terabyte inside a segment of
    // unknown size: refused before anything is sized by it.
    const Bytes valid = WriteWebMFixture(Small(2)).file;
    const uint8_t segmentId[] = {0x18, 0x53, 0x80, 0x67};
    // Copies the valid file up to the segment's identifier, which keeps its EBML header and
    // nothing more.
    Bytes huge(valid.begin(), std::search(valid.begin(), valid.end(), segmentId, segmentId + 4));
    // Writes an element's identifier and an eight-byte size. The leading 0x01 marks that length in
    // EBML, and the seven bytes after it carry the 56-bit value, highest byte first.
    const auto putElement = [&huge](std::initializer_list<uint8_t> id, uint64_t size) {
        huge.insert(huge.end(), id);
        huge.push_back(0x01);
        for (int shift = 48; shift >= 0; shift -= 8)
            huge.push_back(static_cast<uint8_t>(size >> shift));
    };
    // A size with all 56 bits set means "unknown" in EBML, so the segment puts no limit on the
    // sizes of the elements inside it.
    putElement({0x18, 0x53, 0x80, 0x67}, 0x00FFFFFFFFFFFFFF);
    putElement({0x16, 0x54, 0xAE, 0x6B}, uint64_t{1} << 40);
    // Each inner size is reduced by the headers before it, so that every element ends exactly
    // where its parent does. This header takes 1 + 8 = 9 bytes and the next 2 + 8 = 10, which
    // gives 9 and then 19. The sizes are thus consistent and only too large for the 64 bytes that
    // follow.
    putElement({0xAE}, (uint64_t{1} << 40) - 9);
    putElement({0x63, 0xA2}, (uint64_t{1} << 40) - 19);
    huge.insert(huge.end(), 64, 0x2A);
    const std::string hugePath = Write("huge.webm", huge);
    struct Case
    {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {vp9Path, "Error: Unsupported video codec 'VP9' found in " + vp9Path},
        {garbagePath, "Error: Unable to read movie header for " + garbagePath},
        {truncatedPath, "Error: Unable to read movie header for " + truncatedPath},
        {hugePath, "Error: Unable to read movie header for " + hugePath},
        {m_Folder + "/missing.webm", "Error: Unable to read movie header for " + m_Folder + "/missing.webm"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        LogCapture capture;
        WebMMediaDecoder decoder;
        EXPECT_FALSE(decoder.OpenRange(core::string(c.path.c_str()), 0, 0, 'r', nullptr));
        EXPECT_TRUE(capture.Contains(c.message));
        EXPECT_EQ(-1, decoder.GetFrameCount());
        // Starts at a value no picture can have, so the 0 below must have been written by GetSize.
        int32_t width = -5;
        int32_t height = -5;
        decoder.GetInfo()->GetSize(width, height);
        EXPECT_EQ(0, width);
        EXPECT_EQ(0, decoder.GetInfo()->GetAudioTrackCount());
    }
}

TEST_F(WebMMediaDecoderTest, PathsAndModes)
{
    const std::string path = Write("clip.webm", WriteWebMFixture(Small(2)).file);
    // The scheme is matched without regard to case and removed, so GetPath returns the plain local
    // path.
    for (const char* scheme : {"file://", "FILE://", "File://"})
    {
        SCOPED_TRACE(scheme);
        WebMMediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(core::string((scheme + path).c_str()), 'r', nullptr));
        EXPECT_EQ(core::string(path.c_str()), decoder.GetPath());
    }
    WebMMediaDecoder writer;
    // The file itself is valid; the mode alone makes this fail.
    EXPECT_FALSE(writer.Open(core::string(path.c_str()), 'w', nullptr));
    EXPECT_EQ(-1, writer.GetFrameCount());
}

TEST_F(WebMMediaDecoderTest, PlanesEqualLibvpxDecodingTheSamePackets)
{
    struct Case
    {
        const char* name;
        WebMFixtureOptions options;
    };
    // With 33 x 17 the chroma planes are 17 x 9, which catches a size rounded down.
    WebMFixtureOptions odd = Small(9);
    odd.width = 33;
    odd.height = 17;
    WebMFixtureOptions laced = Small(9);
    // Three frames share one block and so one stored time. The decoder must still return them one
    // by one, each with its own number and time.
    laced.lacedFrames = 3;
    laced.clusterFrames = 9;
    const Case cases[] = {{"even size", Small(9)}, {"odd size", odd}, {"a laced block", laced}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WebMFixture fixture = WriteWebMFixture(c.options);
        const std::vector<Planes> expected = DecodeDirectly(fixture.frames);
        WebMMediaDecoder decoder;
        ASSERT_TRUE(decoder.Open(core::string(Write("clip.webm", fixture.file).c_str()), 'r', nullptr));
        PlaneImages images(c.options.width, c.options.height, c.options.width);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            VideoFrameInfo frame;
            ASSERT_TRUE(images.Decode(decoder, frame)) << "frame " << i;
            EXPECT_EQ(static_cast<int64_t>(i), frame.frame);
            // The time follows from the frame number and the rate, not from a millisecond block
            // time: frame 1 is at 0.033333 s, and 0.033 s would miss the tolerance.
            EXPECT_NEAR(i / 30.0, frame.time, 1e-6);
            ASSERT_EQ(expected[i].y, images.y) << "frame " << i;
            ASSERT_EQ(expected[i].u, images.u) << "frame " << i;
            ASSERT_EQ(expected[i].v, images.v) << "frame " << i;
        }
        VideoFrameInfo frame;
        EXPECT_FALSE(images.Decode(decoder, frame)) << "the plane decode ends with the stream";
        Bytes rgba(static_cast<size_t>(4 * c.options.width * c.options.height));
        VideoImage image{c.options.width, c.options.height, 4 * c.options.width, rgba.data()};
        EXPECT_TRUE(decoder.DecodeNextFrameRGBA(image, frame)) << "the RGBA decode keeps advancing";
        // With nine frames written, the two calls after the end report frames 9 and 10. The failed
        // plane decode before them did not use up a number.
        EXPECT_EQ(static_cast<int64_t>(expected.size()), frame.frame);
        EXPECT_TRUE(decoder.DecodeNextFrameRGBA(image, frame));
        EXPECT_EQ(static_cast<int64_t>(expected.size()) + 1, frame.frame);
    }
}

TEST_F(WebMMediaDecoderTest, AnAlphaTrackWritesAYImageTwiceThePictureWidth)
{
    WebMFixtureOptions options = Small(4);
    options.alpha = WebMFixtureOptions::kBlockAdditions;
    const WebMFixture fixture = WriteWebMFixture(options);
    const std::vector<Planes> colour = DecodeDirectly(fixture.frames);
    // The alpha packets form a VP8 stream of their own, with its own prediction state, so they
    // need a separate codec.
    const std::vector<Planes> alpha = DecodeDirectly(fixture.alphaFrames);
    WebMMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(core::string(Write("alpha.webm", fixture.file).c_str()), 'r', nullptr));
    // Each Y row is 128 bytes: 64 of colour luma, then 64 of the alpha stream's luma.
    PlaneImages images(64, 48, 128);
    for (size_t i = 0; i < colour.size(); ++i)
    {
        VideoFrameInfo frame;
        ASSERT_TRUE(images.Decode(decoder, frame));
        for (int row = 0; row < 48; ++row)
        {
            ASSERT_EQ(0, std::memcmp(&images.y[static_cast<size_t>(row) * 128], &colour[i].y[static_cast<size_t>(row) * 64], 64));
            ASSERT_EQ(0, std::memcmp(&images.y[static_cast<size_t>(row) * 128 + 64], &alpha[i].y[static_cast<size_t>(row) * 64], 64))
                << "alpha row " << row;
        }
    }
}

TEST_F(WebMMediaDecoderTest, RGBAIsTheConversionOfTheDecodedPlanes)
{
    for (auto layout : {WebMFixtureOptions::kNoAlpha, WebMFixtureOptions::kBlockAdditions, WebMFixtureOptions::kSplit})
    {
        SCOPED_TRACE(layout);
        WebMFixtureOptions options = Small(3);
        options.alpha = layout;
        const WebMFixture fixture = WriteWebMFixture(options);
        // For the split layout these planes are 128 wide, as coded, so the lookups below step by
        // p.width and not by 64.
        const std::vector<Planes> colour = DecodeDirectly(fixture.frames);
        const std::vector<Planes> alpha = layout == WebMFixtureOptions::kBlockAdditions ? DecodeDirectly(fixture.alphaFrames)
                                                                                          : std::vector<Planes>();
        WebMMediaDecoder decoder;
        VideoMediaInfo request;
        request.SetAlphaMode(layout == WebMFixtureOptions::kSplit ? 3 : 0);
        ASSERT_TRUE(decoder.OpenRange(core::string(Write("clip.webm", fixture.file).c_str()), 0, 0, 'r', &request));
        Bytes rgba(64 * 48 * 4);
        VideoImage image{64, 48, 256, rgba.data()};
        for (size_t i = 0; i < colour.size(); ++i)
        {
            VideoFrameInfo frame;
            ASSERT_TRUE(decoder.DecodeNextFrameRGBA(image, frame));
            const Planes& p = colour[i];
            for (int row = 0; row < 48; ++row)
                for (int x = 0; x < 64; ++x)
                {
                    const int yv = p.y[static_cast<size_t>(row) * p.width + x];
                    const int cw = (p.width + 1) / 2;
                    // Each chroma sample serves a 2 x 2 block of pixels without interpolation.
                    // Since the height is even, halving the row works in bottom-up order as well.
                    const int cb = p.u[static_cast<size_t>(row / 2) * cw + x / 2];
                    const int cr = p.v[static_cast<size_t>(row / 2) * cw + x / 2];
                    const uint8_t* out = &rgba[4 * (static_cast<size_t>(row) * 64 + x)];
                    const auto clamp = [](int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); };
                    // Fixed-point conversion with 6 fraction bits. Black, yv 16 and cr 128, gives
                    // 1184 + 13056 - 14240 = 0; white, yv 235, gives 16206 >> 6 = 253.
                    ASSERT_EQ(clamp((74 * yv + 102 * cr - 14240) >> 6), out[0]);
                    ASSERT_EQ(clamp((74 * yv + 127 * cb - 17440) >> 6), out[2]);
                    // Without an alpha source the picture is opaque. Block additions supply the
                    // luma of the second stream, and the split layout the luma 64 samples to the
                    // right in the same row.
                    int expectedAlpha = 255;
                    if (layout == WebMFixtureOptions::kBlockAdditions)
                        expectedAlpha = alpha[i].y[static_cast<size_t>(row) * 64 + x];
                    else if (layout == WebMFixtureOptions::kSplit)
                        expectedAlpha = p.y[static_cast<size_t>(row) * p.width + 64 + x];
                    ASSERT_EQ(expectedAlpha, out[3]) << "pixel " << x << ", " << row;
                }
        }
    }
}

TEST_F(WebMMediaDecoderTest, CueSeekGivesTheSequentialFrame)
{
    const WebMFixture fixture = WriteWebMFixture(Small(12));
    const std::vector<Planes> expected = DecodeDirectly(fixture.frames);
    WebMMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(core::string(Write("clip.webm", fixture.file).c_str()), 'r', nullptr));
    PlaneImages images(64, 48, 64);
    VideoFrameInfo frame;
    // The targets go forwards and backwards, to cluster starts (4, 0) and into clusters (6, 2, 11,
    // 9). VP8 predicts from earlier frames, so a seek that left out the frames leading up to its
    // target would give wrong pixels.
    for (int64_t target : {6, 2, 11, 4, 0, 9})
    {
        SCOPED_TRACE(target);
        ASSERT_TRUE(decoder.SeekToFrame(target));
        ASSERT_TRUE(images.Decode(decoder, frame));
        EXPECT_EQ(target, frame.frame);
        ASSERT_EQ(expected[static_cast<size_t>(target)].y, images.y);
        ASSERT_EQ(expected[static_cast<size_t>(target)].v, images.v);
    }
    // After frame 9 the next is 10: seeking there touches nothing.
    EXPECT_TRUE(decoder.SeekToFrame(10));
    ASSERT_TRUE(images.Decode(decoder, frame));
    EXPECT_EQ(10, frame.frame);
    EXPECT_EQ(expected[10].y, images.y);
    // Valid frames are 0 to 11, so these are the nearest numbers outside on either side.
    EXPECT_FALSE(decoder.SeekToFrame(12));
    EXPECT_FALSE(decoder.SeekToFrame(-1));

    ASSERT_TRUE(decoder.Rewind());
    // The skip counts from the next frame to be decoded: from 0, skipping 5 makes frame 5 next.
    ASSERT_TRUE(decoder.SkipFrames(5));
    ASSERT_TRUE(images.Decode(decoder, frame));
    EXPECT_EQ(5, frame.frame);
    EXPECT_EQ(expected[5].y, images.y);
}

TEST_F(WebMMediaDecoderTest, WithoutCuesTheDecoderCannotSeekButRewinds)
{
    WebMFixtureOptions options = Small(6);
    options.cues = false;
    const WebMFixture fixture = WriteWebMFixture(options);
    const std::vector<Planes> expected = DecodeDirectly(fixture.frames);
    WebMMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(core::string(Write("clip.webm", fixture.file).c_str()), 'r', nullptr));
    EXPECT_FALSE(decoder.SeekToFrame(3));
    PlaneImages images(64, 48, 64);
    VideoFrameInfo frame;
    // Two frames are read first so that the rewind really has to go back; it works without the
    // cues that the seek needs.
    ASSERT_TRUE(images.Decode(decoder, frame));
    ASSERT_TRUE(images.Decode(decoder, frame));
    ASSERT_TRUE(decoder.Rewind());
    ASSERT_TRUE(images.Decode(decoder, frame));
    EXPECT_EQ(0, frame.frame);
    EXPECT_EQ(expected[0].y, images.y);
}

TEST_F(WebMMediaDecoderTest, AFrameSizeChangeIsConvertedWithinBounds)
{
    WebMFixtureOptions options = Small(6);
    // Frames 0 to 2 are 64 x 48 and frames 3 to 5 are 96 x 72, while the file header keeps the
    // first size.
    options.sizeChangeFrame = 3;
    options.changedWidth = 96;
    options.changedHeight = 72;
    const WebMFixture fixture = WriteWebMFixture(options);
    const std::vector<Planes> expected = DecodeDirectly(fixture.frames);
    WebMMediaDecoder decoder;
    ASSERT_TRUE(decoder.Open(core::string(Write("clip.webm", fixture.file).c_str()), 'r', nullptr));
    // Images of the header's size; the larger frames are clipped to them.
    PlaneImages images(64, 48, 64);
    VideoFrameInfo frame;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(images.Decode(decoder, frame)) << "frame " << i;
        const Planes& p = expected[static_cast<size_t>(i)];
        // Rows are bottom-up, so clipping keeps the lower left 64 x 48 of the larger frame. The
        // source steps by its own width of 96, the image by 64.
        for (int row = 0; row < std::min(48, p.height); ++row)
            ASSERT_EQ(0, std::memcmp(&images.y[static_cast<size_t>(row) * 64], &p.y[static_cast<size_t>(row) * p.width], 64));
    }
    // Also takes the decoder from the large frames back to the small ones.
    ASSERT_TRUE(decoder.Rewind());
    // The image needs 12288 bytes; the 16 behind it act as a guard that a too large frame would
    // overwrite.
    Bytes rgba(64 * 48 * 4 + 16, 0xCD);
    VideoImage image{64, 48, 256, rgba.data()};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(decoder.DecodeNextFrameRGBA(image, frame));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0xCD, rgba[64 * 48 * 4 + i]) << "nothing past the image is written";
}

TEST_F(WebMMediaDecoderTest, DamagedFilesAreRefusedOrDecodeWithinTheirBuffers)
{
    WebMFixtureOptions options = Small(8);
    options.alpha = WebMFixtureOptions::kBlockAdditions;
    options.audioCodecs = {"A_VORBIS"};
    const Bytes file = WriteWebMFixture(options).file;
    std::vector<Bytes> damaged;
    // Block and cue times whose product with the timecode scale passes 64 bits.
    WebMFixtureOptions hugeScale = Small(8);
    // With this scale, 129 ticks already exceed the largest signed 64-bit value.
    hugeScale.timecodeScale = 72057591555899968;
    damaged.push_back(WriteWebMFixture(hugeScale).file);
    // Times of days per tick: billions of frames, most of them past the last block.
    hugeScale.timecodeScale = 1000000000000000;
    // A tick of 1000000000000000 ns lasts about 11.6 days.
    damaged.push_back(WriteWebMFixture(hugeScale).file);
    for (size_t cut : {size_t{40}, size_t{200}, file.size() / 3, file.size() / 2, file.size() - 7})
        damaged.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    for (size_t stride : {size_t{97}, size_t{331}, size_t{1009}})
    {
        Bytes flipped = file;
        // Inverts one byte in every stride, leaving the first 50 bytes whole.
        for (size_t i = 50; i < flipped.size(); i += stride)
            flipped[i] ^= 0xFF;
        damaged.push_back(std::move(flipped));
    }
    // The trace number tells the damage: 0 and 1 are the timecode scales, 2 to 6 the cuts, 7 to 9
    // the inverted bytes. Results are ignored below, as refusing and decoding are both acceptable;
    // what counts is that memory stays within bounds and is released.
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        SCOPED_TRACE(i);
        LogCapture capture;
        WebMMediaDecoder decoder;
        if (!decoder.Open(core::string(Write("damaged.webm", damaged[i]).c_str()), 'r', nullptr))
            continue;
        int32_t width = 0;
        int32_t height = 0;
        decoder.GetInfo()->GetSize(width, height);
        // A damaged header may claim an enormous picture, so the test's own buffers are capped at
        // 256 x 256.
        width = std::min(width, 256);
        height = std::min(height, 256);
        // The Y image is twice as wide because the undamaged file has an alpha track.
        PlaneImages images(width, height, 2 * width);
        // The extra byte keeps the buffer from being empty when the width or height is 0.
        Bytes rgba(static_cast<size_t>(4 * width * height) + 1);
        VideoImage image{width, height, 4 * width, rgba.data()};
        VideoFrameInfo frame;
        // Ten rounds of two decodes ask for more than the eight frames written, so reading past
        // the end is covered too.
        for (int k = 0; k < 10; ++k)
        {
            images.Decode(decoder, frame);
            decoder.DecodeNextFrameRGBA(image, frame);
        }
        decoder.SeekToFrame(1);
        decoder.SeekToFrame(0);
        // The count is derived from damaged data and may be far too large or 0, which turns this
        // into a seek to a frame without a block or to -1.
        decoder.SeekToFrame(decoder.GetFrameCount() - 1);
        decoder.Rewind();
        decoder.SkipFrames(decoder.GetFrameCount());
        dynamic_array<float> samples(kMemVideo);
        decoder.TakeAudioSamples(0, samples);
    }
}
