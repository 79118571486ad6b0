/*
 * Packs SPIR-V stages into one blob and, separately, turns bytes into escaped Base64 text. The
 * writer and the stage accessors reach the header through the same two word helpers, so they share
 * one layout. Word 0 holds the flags, and stage s has its offset at word 1 + 2s and its size at 2
 * + 2s.
 */
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"

#include <cstring>

#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"

static void PutBlobWord(std::vector<uint8_t>& blob, size_t index, uint32_t value)
{
    // The index counts 4-byte words, and the blob must already reach past that word.
    std::memcpy(blob.data() + index * 4, &value, 4);
}

static uint32_t GetBlobWord(const std::vector<uint8_t>& blob, size_t index)
{
    uint32_t value = 0;
    // A word not wholly inside the blob reads as 0: with 44 bytes, index 10 is read and index 11
    // is not.
    if ((index + 1) * 4 <= blob.size())
        std::memcpy(&value, blob.data() + index * 4, 4);
    return value;
}

std::vector<uint8_t> WriteProgramBlob(uint32_t flags, const ProgramBlobStages& stages)
{
    // 11 words: the flags plus two for each of 5 stages. Zero filling leaves skipped stages at 0.
    std::vector<uint8_t> blob(44, 0);
    PutBlobWord(blob, 0, flags);
    for (size_t stage = 0; stage < stages.size(); ++stage)
    {
        if (stages[stage].empty())
            continue;
        std::vector<uint8_t> stream;
        if (!smolv::Encode(stages[stage].data(), stages[stage].size() * 4, stream))
            return {};
        // Rounds up, so 45 bytes become 48 and the next stage's offset stays a multiple of 4.
        stream.resize((stream.size() + 3) / 4 * 4, 0);
        // Must precede the insert, while the blob's end is still this stage's start.
        PutBlobWord(blob, 1 + 2 * stage, uint32_t(blob.size()));
        PutBlobWord(blob, 2 + 2 * stage, uint32_t(stream.size()));
        blob.insert(blob.end(), stream.begin(), stream.end());
    }
    return blob;
}

void SetProgramBlobStageRange(std::vector<uint8_t>& blob, int stage, uint32_t offset, uint32_t size)
{
    PutBlobWord(blob, 1 + 2 * size_t(stage), offset);
    PutBlobWord(blob, 2 + 2 * size_t(stage), size);
}

uint32_t GetProgramBlobStageOffset(const std::vector<uint8_t>& blob, int stage)
{
    return GetBlobWord(blob, 1 + 2 * size_t(stage));
}

uint32_t GetProgramBlobStageSize(const std::vector<uint8_t>& blob, int stage)
{
    return GetBlobWord(blob, 2 + 2 * size_t(stage));
}

std::string EncodeExpressionText(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
    {
        // The uint8_t casts keep bytes from 0x80 up from sign-extending into the other bits.
        const uint32_t group = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        for (int k = 3; k >= 0; --k)
            base64 += kAlphabet[(group >> (6 * k)) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest != 0)
    {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        base64 += kAlphabet[(group >> 18) & 63];
        base64 += kAlphabet[(group >> 12) & 63];
        // The single byte "M" (0x4D) gives "TQ==", which escapes to "TQXCXC".
        base64 += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        base64 += '=';
    }
    std::string escaped;
    for (char c : base64)
    {
        switch (c)
        {
            case '+': escaped += "XA"; break;
            case '/': escaped += "XB"; break;
            case '=': escaped += "XC"; break;
            // Doubling X keeps a literal X distinct from the start of an escape.
            case 'X': escaped += "XX"; break;
            default: escaped += c; break;
        }
    }
    return escaped;
}
