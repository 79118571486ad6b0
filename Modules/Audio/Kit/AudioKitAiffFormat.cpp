/*
 * Walks the chunks of a FORM file to find where its samples lie and how they are stored, without
 * reading the samples themselves. The walk takes the format from the COMM chunk and stops at the
 * SSND chunk, so COMM must come first. Sizes are checked by subtracting from what is left rather
 * than by adding, so a huge size cannot wrap around in 32 bits. The sample format is chosen after
 * the walk, when depth and compression are both known.
 */
#include "Modules/Audio/Kit/AudioKitAiffFormat.h"

#include <cmath>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitFile.h"
#include "Modules/Audio/Kit/AudioKitResult.h"

namespace
{
constexpr int kAiffMaxChannels = 8;
constexpr double kAiffMaxRate = 1000000.0;

uint32_t AiffBig32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
        static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

uint16_t AiffBig16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// A file that ends inside a header is a malformed file here, so end of file becomes a format
// error; other read errors pass through unchanged.
FMOD_RESULT AiffReadExactly(FMOD::AudioKitFile& file, void* buffer, uint32_t size)
{
    uint32_t read = 0;
    const FMOD_RESULT result = file.Read(buffer, size, read);
    if (result == FMOD_ERR_FILE_EOF || (result == FMOD_OK && read != size))
        return FMOD_ERR_FORMAT;
    return result;
}

// The sample rate, stored as an 80-bit extended float; 0 for anything that is not a sensible rate.
int AiffRate(const uint8_t* bytes)
{
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    uint64_t mantissa = 0;
    for (int index = 0; index < 8; ++index)
        mantissa = mantissa << 8 | bytes[2 + index];
    // Refuses negative and zero values, and exponents outside 2^0 to 2^30, before any conversion.
    if ((bytes[0] & 0x80) != 0 || mantissa == 0 || exponent < 16383 || exponent > 16383 + 30)
        return 0;
    // The mantissa has its integer bit at bit 63, hence the extra 63. For 44100 the exponent field
    // is 16398 and the mantissa is 44100 * 2^48; 16398 - 16383 - 63 = -48 brings it back to 44100.
    const double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    if (rate < 1.0 || rate > kAiffMaxRate)
        return 0;
    return static_cast<int>(std::lround(rate));
}
}

namespace FMOD
{
// Moves the file's position. It accepts any AIFF-C form, including compressions that the layout
// reader then refuses.
bool IsAudioKitAiff(AudioKitFile& file)
{
    uint8_t header[12];
    return file.Seek(0) == FMOD_OK && AiffReadExactly(file, header, sizeof(header)) == FMOD_OK &&
        memcmp(header, "FORM", 4) == 0 && (memcmp(header + 8, "AIFF", 4) == 0 || memcmp(header + 8, "AIFC", 4) == 0);
}

FMOD_RESULT ReadAudioKitAiffLayout(AudioKitFile& file, AudioKitWavLayout& layout)
{
    // Cleared first and filled as the chunks are met, so after a failure it may be partly set; use
    // it only on FMOD_OK.
    layout = AudioKitWavLayout{};
    uint8_t header[12];
    FMOD_RESULT result = file.Seek(0);
    if (result != FMOD_OK || (result = AiffReadExactly(file, header, sizeof(header))) != FMOD_OK)
        return result;
    if (memcmp(header, "FORM", 4) != 0)
        return FMOD_ERR_FORMAT;
    const bool compressedForm = memcmp(header + 8, "AIFC", 4) == 0;
    if (!compressedForm && memcmp(header + 8, "AIFF", 4) != 0)
        return FMOD_ERR_FORMAT;
    bool haveCommon = false;
    bool isFloat = false;
    uint32_t frames = 0;
    int bits = 0;
    uint32_t position = sizeof(header);
    while (position <= file.Length() && file.Length() - position >= 8)
    {
        uint8_t chunk[8];
        // The handlers below read only part of a chunk, so each header is reached by an absolute
        // seek.
        if ((result = file.Seek(position)) != FMOD_OK || (result = AiffReadExactly(file, chunk, sizeof(chunk))) != FMOD_OK)
            return result;
        const uint32_t size = AiffBig32(chunk + 4);
        const uint32_t body = position + 8;
        // The loop condition left at least 8 bytes, so `body` is within the file and this
        // subtraction cannot wrap.
        if (size > file.Length() - body)
            return FMOD_ERR_FORMAT;
        if (memcmp(chunk, "COMM", 4) == 0)
        {
            uint8_t common[22];
            // Channels, frame count, depth and the 10-byte rate take 18 bytes; AIFF-C adds a
            // four-character compression type.
            const uint32_t needed = compressedForm ? 22 : 18;
            if (size < needed || (result = AiffReadExactly(file, common, needed)) != FMOD_OK)
                return result != FMOD_OK ? result : FMOD_ERR_FORMAT;
            layout.channels = AiffBig16(common);
            frames = AiffBig32(common + 2);
            bits = AiffBig16(common + 6);
            layout.frequency = AiffRate(common + 8);
            if (compressedForm)
            {
                if (memcmp(common + 18, "fl32", 4) == 0 || memcmp(common + 18, "FL32", 4) == 0)
                    isFloat = true;
                else if (memcmp(common + 18, "NONE", 4) != 0)
                    return FMOD_ERR_FORMAT;
            }
            haveCommon = true;
        }
        else if (memcmp(chunk, "SSND", 4) == 0)
        {
            uint8_t sound[8];
            // `result` is still FMOD_OK when one of the first two tests fails, which is why the
            // format error is chosen below.
            if (!haveCommon || size < sizeof(sound) || (result = AiffReadExactly(file, sound, sizeof(sound))) != FMOD_OK)
                return result != FMOD_OK ? result : FMOD_ERR_FORMAT;
            // The samples start `offset` bytes into the chunk's data, after its two words.
            const uint32_t offset = AiffBig32(sound);
            if (offset > size - sizeof(sound))
                return FMOD_ERR_FORMAT;
            layout.dataOffset = body + static_cast<uint32_t>(sizeof(sound)) + offset;
            layout.dataLength = size - static_cast<uint32_t>(sizeof(sound)) - offset;
            break;
        }
        // Chunks are padded to an even size.
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1u);
        if (next > file.Length())
            return FMOD_ERR_FORMAT;
        position = static_cast<uint32_t>(next);
    }
    // A data offset of 0 means no SSND chunk was found, since a real one lies beyond the form
    // header.
    if (!haveCommon || layout.dataOffset == 0 || layout.channels < 1 || layout.channels > kAiffMaxChannels ||
        layout.frequency == 0)
        return FMOD_ERR_FORMAT;
    if (isFloat && bits == 32)
        layout.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    else if (!isFloat && bits == 8)
        layout.format = FMOD_SOUND_FORMAT_PCM8;
    else if (!isFloat && bits == 16)
        layout.format = FMOD_SOUND_FORMAT_PCM16;
    else if (!isFloat && bits == 24)
        layout.format = FMOD_SOUND_FORMAT_PCM24;
    else if (!isFloat && bits == 32)
        layout.format = FMOD_SOUND_FORMAT_PCM32;
    else
        return FMOD_ERR_FORMAT;
    // The common chunk's frame count holds when the sound data has room for it.
    const uint64_t frameBytes = static_cast<uint64_t>(bits / 8) * static_cast<uint64_t>(layout.channels);
    // Trims bytes after the last frame: 1000 frames of 16-bit stereo need 4000 bytes, so a
    // 4002-byte chunk is cut to 4000. A shorter chunk keeps its own length. The product is 64-bit
    // because it can exceed 32.
    if (static_cast<uint64_t>(frames) * frameBytes < layout.dataLength)
        layout.dataLength = static_cast<uint32_t>(static_cast<uint64_t>(frames) * frameBytes);
    layout.bigEndian = true;
    return FMOD_OK;
}
}
