#pragma once
// The two-tone clip the audio tests and test games play, and vorbisfile's own decoding of an Ogg
// Vorbis file, which the tests take as the reference for what the engine plays.
#include <string>
#include <vector>

inline constexpr int kTwoToneRate = 48000;

/// One second at 48 kHz, mono: a 440 Hz sine at 0.5 and a 2.5 kHz sine at 0.25.
std::vector<float> MakeTwoToneSecond();
/// MakeTwoToneSecond as an Ogg Vorbis file's bytes (empty when the encoder refused).
std::string WriteTwoToneOggVorbis();
/// Every frame vorbisfile decodes from the file at `path`, interleaved, with its channel count and
/// rate; empty when vorbisfile cannot open it.
std::vector<float> DecodeOggVorbisFile(const std::string& path, int& channels, int& rate);
