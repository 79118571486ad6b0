#pragma once
// Writes Ogg movies for the movie tests and the fuzz seeds: Theora video from libtheora's encoder
// and, optionally, Vorbis sound from libvorbis's, multiplexed page by page in time order. Each
// frame is a grey level the frame number selects (so a test can tell which frame it sees), with
// the picture's top right quadrant in the inverse grey (so a reader that misplaces the picture in
// the encoded frame shows it).
#include <cstdint>
#include <string>
#include <vector>

struct OggTheoraMovie
{
    /// The picture; the encoded frame is rounded up to whole 16-pixel blocks around it.
    int width = 64;
    int height = 48;
    /// Where the picture lies in the encoded frame (luma samples from its top left).
    int offsetX = 0;
    int offsetY = 0;
    int framesPerSecond = 25;
    /// 0 writes no video stream.
    int frameCount = 10;
    /// The target bit rate the header carries (0: quality-driven).
    int targetBitrate = 0;
    /// Comments of each stream ("TAG=value").
    std::vector<std::string> theoraComments;
    std::vector<std::string> vorbisComments;
    /// 0 writes no sound stream; otherwise `audioSeconds` of a quiet tone per channel.
    int audioChannels = 0;
    int audioRate = 44100;
    double audioSeconds = 0.0;
};

/// The luma level of frame `index` in every movie of the writer (24 .. 228; it repeats after 52
/// frames).
uint8_t OggTheoraFrameLevel(int index);

/// The luma of picture sample (x, y) (from the picture's top left) of frame `index`.
uint8_t OggTheoraPictureLuma(const OggTheoraMovie& movie, int index, int x, int y);

/// The whole Ogg file; empty when an encoder refuses the settings.
std::string WriteOggTheora(const OggTheoraMovie& movie);
