#pragma once
// IMA ADPCM as sound banks store it: per channel, blocks of 36 bytes (a 16-bit predictor, a step
// index, a reserved byte, then 32 bytes of 4-bit codes, low nibble first) holding 64 samples; the
// blocks of a frame's channels follow one another.
#include <cstdint>

namespace FMOD
{
constexpr unsigned int kAudioKitImaAdpcmBlockBytes = 36;
constexpr unsigned int kAudioKitImaAdpcmBlockFrames = 64;

/// The bytes `frames` frames of `channels` channels take (whole blocks).
uint64_t AudioKitImaAdpcmBytes(uint64_t frames, int channels);
/// Decodes `frames` frames from `blocks` (AudioKitImaAdpcmBytes(frames, channels) bytes) into
/// interleaved 16-bit samples.
void DecodeAudioKitImaAdpcm(const uint8_t* blocks, uint64_t frames, int channels, int16_t* samples);
}
