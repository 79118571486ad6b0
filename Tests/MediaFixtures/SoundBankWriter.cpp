/*
 * Builds a sound bank in memory from three separately grown parts: sample headers, names and data.
 * Their sizes go into the fixed header, so they are complete before it is written. The layout
 * returned with the bytes tells a caller where the header words lie, so that it can change them
 * with PatchSoundBankWord.
 */
#include "Tests/MediaFixtures/SoundBankWriter.h"

namespace
{
void Append(std::string& bytes, uint64_t value, int size)
{
    for (int index = 0; index < size; ++index)
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFFu));
}
}

std::string SoundBankWord(uint32_t value)
{
    std::string bytes;
    Append(bytes, value, 4);
    return bytes;
}

void PatchSoundBankWord(std::string& bytes, uint32_t offset, uint32_t value)
{
    // Overwrites in place and never grows the string, so offset + 4 must not exceed its size.
    for (int index = 0; index < 4; ++index)
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFFu);
}

SoundBankLayout WriteSoundBank(uint32_t codec, const std::vector<SoundBankSubSound>& subSounds, uint32_t version)
{
    SoundBankLayout layout;
    std::string sampleHeaders;
    std::string data;
    std::vector<uint32_t> wordAt;
    bool named = false;
    for (const SoundBankSubSound& subSound : subSounds)
    {
        named = named || !subSound.name.empty();
        wordAt.push_back(static_cast<uint32_t>(sampleHeaders.size()));
        // Bit 0 tells that chunks follow, bits 1-4 hold the frequency code, 5-6 the channel code,
        // 7-33 the data offset in units of 32 bytes, and the sample count starts at bit 34. The
        // codes are not masked, so a larger one spills into its neighbour.
        const uint64_t word = (subSound.chunks.empty() ? 0u : 1u) | static_cast<uint64_t>(subSound.frequencyCode) << 1 |
            static_cast<uint64_t>(subSound.channelCode) << 5 | static_cast<uint64_t>(data.size() / 32) << 7 |
            subSound.samples << 34;
        Append(sampleHeaders, word, 8);
        for (size_t index = 0; index < subSound.chunks.size(); ++index)
        {
            const SoundBankChunk& chunk = subSound.chunks[index];
            const uint32_t more = index + 1 < subSound.chunks.size() ? 1u : 0u;
            Append(sampleHeaders, more | static_cast<uint32_t>(chunk.data.size()) << 1 | chunk.type << 25, 4);
            sampleHeaders += chunk.data;
        }
        data += subSound.data;
        // Rounds up to a multiple of 32, which the offset above counts in: 33 bytes become 64, and
        // 64 stay 64.
        data.resize((data.size() + 31) / 32 * 32, '\0');
    }
    std::string names;
    if (named)
    {
        std::string text;
        for (const SoundBankSubSound& subSound : subSounds)
        {
            // Offsets count from the start of the name table: names "a" and "bc" get 8 and 10.
            Append(names, static_cast<uint32_t>(subSounds.size() * 4 + text.size()), 4);
            text += subSound.name;
            text.push_back('\0');
        }
        names += text;
    }
    layout.headerBytes = 60;
    layout.sampleHeaderBytes = static_cast<uint32_t>(sampleHeaders.size());
    layout.dataStart = layout.headerBytes + layout.sampleHeaderBytes + static_cast<uint32_t>(names.size());
    for (uint32_t at : wordAt)
        layout.headerWordAt.push_back(layout.headerBytes + at);
    std::string& bytes = layout.bytes;
    bytes = "FSB5";
    Append(bytes, version, 4);
    Append(bytes, subSounds.size(), 4);
    Append(bytes, sampleHeaders.size(), 4);
    Append(bytes, names.size(), 4);
    Append(bytes, data.size(), 4);
    Append(bytes, codec, 4);
    Append(bytes, 0, 4);
    bytes.resize(60, '\0');
    bytes += sampleHeaders + names + data;
    return layout;
}
