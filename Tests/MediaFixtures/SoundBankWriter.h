#pragma once
// Writes "FSB5" sound banks for the tests and the fuzz seeds: sub-sounds with their sample bytes,
// chunks and names, laid out as the kit reads them (little-endian, each sub-sound's data aligned
// to 32 bytes).
#include <cstdint>
#include <string>
#include <vector>

struct SoundBankChunk
{
    uint32_t type = 0;
    std::string data;
};

struct SoundBankSubSound
{
    /// The header word's frequency code (8 = 44100 Hz) and channel code (1 = 2 channels).
    uint32_t frequencyCode = 8;
    uint32_t channelCode = 1;
    uint64_t samples = 0;
    std::string data;
    std::vector<SoundBankChunk> chunks;
    std::string name;
};

struct SoundBankLayout
{
    std::string bytes;
    uint32_t headerBytes = 0;
    uint32_t sampleHeaderBytes = 0;
    uint32_t dataStart = 0;
    /// Where each sub-sound's 64-bit header word lies in the bank.
    std::vector<uint32_t> headerWordAt;
};

/// `codec` is the kit's format number; names are written when any sub-sound has one.
SoundBankLayout WriteSoundBank(uint32_t codec, const std::vector<SoundBankSubSound>& subSounds, uint32_t version = 1);
/// A uint32 as four little-endian bytes, for chunk data.
std::string SoundBankWord(uint32_t value);
/// Overwrites the uint32 at `offset` of `bytes`.
void PatchSoundBankWord(std::string& bytes, uint32_t offset, uint32_t value);
/// Interleaved little-endian PCM16 frames: sample i of channel c is `value(i, c)`.
template <typename Value>
std::string SoundBankPCM16(uint64_t frames, int channels, Value value)
{
    std::string bytes;
    bytes.resize(static_cast<size_t>(frames * channels * 2));
    size_t at = 0;
    for (uint64_t frame = 0; frame < frames; ++frame)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto sample = static_cast<uint16_t>(static_cast<int16_t>(value(frame, channel)));
            bytes[at++] = static_cast<char>(sample & 0xFFu);
            bytes[at++] = static_cast<char>(sample >> 8);
        }
    }
    return bytes;
}
