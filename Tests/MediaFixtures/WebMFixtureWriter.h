#pragma once
// Test helper: writes small WebM files for the video decoder's tests, VP8 encoded with libvpx's
// encoder and the container written element by element, so no media file is checked in. Every
// frame is a pattern of its own index; the writer returns the encoded packets too, for the tests'
// own decode with libvpx.
#include <cstdint>
#include <string>
#include <vector>

struct WebMFixtureOptions
{
    enum Alpha
    {
        kNoAlpha,
        /// A second VP8 stream of the alpha in each block's additions (BlockAddID 1).
        kBlockAdditions,
        /// Colour in the left half of a picture twice as wide, alpha in the right half's luma.
        kSplit,
    };

    int width = 320;
    int height = 240;
    /// Presentation rate of the frames.
    double fps = 30.0;
    int frameCount = 30;
    Alpha alpha = kNoAlpha;
    bool cues = true;
    /// Frames per cluster; each cluster starts with a key frame.
    int clusterFrames = 10;
    std::string codecId = "V_VP8";
    /// The track's FrameRate element (negative: the presentation rate).
    double trackFrameRate = -1.0;
    /// The track's DefaultDuration in nanoseconds (not written when negative).
    int64_t defaultDuration = -1;
    /// Segment duration in milliseconds; negative: frameCount / fps.
    double durationMs = -1.0;
    /// Audio tracks, in order: "A_VORBIS" (a 440 Hz stereo tone) or any other codec id (no data).
    std::vector<std::string> audioCodecs;
    /// From this frame on the frames are encoded at changedWidth × changedHeight (-1: never).
    int sizeChangeFrame = -1;
    int changedWidth = 0;
    int changedHeight = 0;
    /// Frames 1 .. lacedFrames go in one Xiph-laced block (0: every frame in its own block).
    int lacedFrames = 0;
    /// The segment's TimecodeScale (the block times are written in milliseconds whatever it says).
    uint64_t timecodeScale = 1000000;
};

struct WebMFixture
{
    std::vector<uint8_t> file;
    /// The encoded video frames, in order, and their alpha streams (empty without).
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> alphaFrames;
};

/// A Vorbis stream made with libvorbis's encoder (a tone of 440 Hz, 110 Hz higher per channel):
/// its three headers and its audio packets.
struct VorbisFixture
{
    std::vector<uint8_t> headers[3];
    std::vector<std::vector<uint8_t>> packets;
};

/// Encodes the tone; commentPadding adds a comment of that many characters to the comment header.
VorbisFixture EncodeVorbisFixture(int channels, int rate, double seconds, size_t commentPadding = 0);
/// libvorbis's own decode of the stream's packets from `firstPacket` on, interleaved, with its
/// channel count and rate; empty (and 0, 0) when its headers are refused.
std::vector<float> DecodeVorbisFixture(const VorbisFixture& vorbis, size_t firstPacket = 0, int* channels = nullptr, int* rate = nullptr);
/// The Matroska codec-private block of three Vorbis headers: a count byte of 2, the Xiph-laced
/// sizes of the first two, the three headers.
std::vector<uint8_t> LaceVorbisCodecPrivate(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& comment,
    const std::vector<uint8_t>& setup);

/// Writes the file; fails the calling test (and returns what it has) when encoding fails.
WebMFixture WriteWebMFixture(const WebMFixtureOptions& options);
/// The Y sample the pattern gives pixel (x, y) of a frame (the tests' expectations).
uint8_t WebMFixturePatternLuma(int frame, int x, int y);
