/*
 * Finds the sample data of a RIFF/WAVE file and works out its format without reading the samples.
 * ReadAudioKitWavLayout steps from chunk to chunk, takes the format from "fmt " and stops at the
 * first "data" chunk, which must come after it. The tag and bit depth are mapped to a kit format
 * only after the walk. The RIFF size field is not consulted; the file's own length sets the
 * bounds.
 */
#include "Modules/Audio/Kit/AudioKitWavFormat.h"

#include <cstring>

#include "Modules/Audio/Kit/AudioKitFile.h"
#include "Modules/Audio/Kit/AudioKitResult.h"

namespace
{
constexpr uint16_t kWavFormatPCM = 1;
constexpr uint16_t kWavFormatFloat = 3;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;
constexpr int kWavMaxChannels = 8;

uint32_t ReadLittle32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t ReadLittle16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The exact count of bytes, or the failure (a short read is a malformed file).
FMOD_RESULT ReadExactly(FMOD::AudioKitFile& file, void* buffer, uint32_t size)
{
    uint32_t read = 0;
    const FMOD_RESULT result = file.Read(buffer, size, read);
    if (result == FMOD_ERR_FILE_EOF || (result == FMOD_OK && read != size))
        return FMOD_ERR_FORMAT;
    return result;
}
}

namespace FMOD
{
FMOD_RESULT ReadAudioKitWavLayout(AudioKitFile& file, AudioKitWavLayout& layout)
{
    layout = AudioKitWavLayout{};
    uint8_t header[12];
    FMOD_RESULT result = file.Seek(0);
    if (result != FMOD_OK)
        return result;
    if ((result = ReadExactly(file, header, sizeof(header))) != FMOD_OK)
        return result;
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    bool haveFormat = false;
    uint16_t tag = 0;
    uint16_t bits = 0;
    uint32_t position = sizeof(header);
    // Comparing what is left, not position + 8, keeps the subtraction from wrapping. Fewer than 8
    // remaining bytes cannot hold a chunk header and end the walk.
    while (position <= file.Length() && file.Length() - position >= 8)
    {
        uint8_t chunk[8];
        if ((result = file.Seek(position)) != FMOD_OK || (result = ReadExactly(file, chunk, sizeof(chunk))) != FMOD_OK)
            return result;
        const uint32_t size = ReadLittle32(chunk + 4);
        const uint32_t body = position + 8;
        if (size > file.Length() - body)
            return FMOD_ERR_FORMAT;
        if (memcmp(chunk, "fmt ", 4) == 0)
        {
            // Reads on from the chunk header just read, so no seek is needed. Chunks longer than
            // 16 bytes are fine, as the next step goes by the chunk's size.
            uint8_t format[16];
            if (size < sizeof(format) || (result = ReadExactly(file, format, sizeof(format))) != FMOD_OK)
                return result != FMOD_OK ? result : FMOD_ERR_FORMAT;
            tag = ReadLittle16(format);
            layout.channels = ReadLittle16(format + 2);
            const uint32_t rate = ReadLittle32(format + 4);
            bits = ReadLittle16(format + 14);
            if (tag == kWavFormatExtensible)
            {
                // The sub-format's first two bytes carry the plain tag.
                uint8_t extension[10];
                // These 10 bytes are bytes 16 to 25 of the chunk. The sub-format starts at byte
                // 24, hence the minimum size of 26 and the offset of 8 below.
                if (size < 26 || (result = ReadExactly(file, extension, sizeof(extension))) != FMOD_OK)
                    return result != FMOD_OK ? result : FMOD_ERR_FORMAT;
                tag = ReadLittle16(extension + 8);
            }
            if (rate == 0 || rate > 1000000u)
                return FMOD_ERR_FORMAT;
            layout.frequency = static_cast<int>(rate);
            haveFormat = true;
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            layout.dataOffset = body;
            layout.dataLength = size;
            // Leaves before the padding test, so an odd-sized data chunk at the end of the file
            // needs no pad byte.
            break;
        }
        // Chunks are padded to an even size.
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1u);
        if (next > file.Length())
            return FMOD_ERR_FORMAT;
        position = static_cast<uint32_t>(next);
    }
    // Zero can stand for "no data chunk" because a real body starts at byte 20 or later.
    if (!haveFormat || layout.dataOffset == 0 || layout.channels < 1 || layout.channels > kWavMaxChannels)
        return FMOD_ERR_FORMAT;
    // WAV stores 8-bit samples unsigned, with silence at 128, while wider integers are signed.
    // PCM8 alone does not say so, hence the separate flag.
    layout.unsignedBytes = tag == kWavFormatPCM && bits == 8;
    if (tag == kWavFormatPCM && bits == 8)
        layout.format = FMOD_SOUND_FORMAT_PCM8;
    else if (tag == kWavFormatPCM && bits == 16)
        layout.format = FMOD_SOUND_FORMAT_PCM16;
    else if (tag == kWavFormatPCM && bits == 24)
        layout.format = FMOD_SOUND_FORMAT_PCM24;
    else if (tag == kWavFormatPCM && bits == 32)
        layout.format = FMOD_SOUND_FORMAT_PCM32;
    else if (tag == kWavFormatFloat && bits == 32)
        layout.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    else
        return FMOD_ERR_FORMAT;
    return FMOD_OK;
}
}
