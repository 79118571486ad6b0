/*
 * Converts single samples between little-endian PCM or float bytes and floats with a nominal range
 * of -1 to 1. Reading divides by the format's full scale and writing multiplies by the same
 * number, so 8, 16 and 24-bit values survive a round trip unchanged.
 */
#include "Modules/Audio/Kit/AudioKitSampleFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
int64_t SaturatedSample(float value, double scale, int64_t lowest, int64_t highest)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined; infinities
    // clamp normally.
    if (std::isnan(value))
        return 0;
    // Cuts towards zero, then clamps: for 16 bits, 1.0 scales to 32768 and is stored as 32767,
    // while -1.0 fits as -32768.
    const double scaled = std::trunc(static_cast<double>(value) * scale);
    return static_cast<int64_t>(std::clamp(scaled, static_cast<double>(lowest), static_cast<double>(highest)));
}

// Writes the low byte first. Negative values arrive in two's complement, so -2 in two bytes
// becomes FE FF.
void StoreLittle(uint64_t value, int bytes, uint8_t* data)
{
    for (int index = 0; index < bytes; ++index)
        data[index] = static_cast<uint8_t>(value >> (8 * index));
}
}

namespace FMOD
{
int AudioKitBytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCM32: return 4;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    // 0 marks a format without a fixed sample size here; check for it before dividing by the
    // result.
    default: return 0;
    }
}

float AudioKitSampleToFloat(const uint8_t* data, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return static_cast<float>(static_cast<int8_t>(data[0])) / 128.0f;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        int16_t value;
        memcpy(&value, data, sizeof(value));
        return static_cast<float>(value) / 32768.0f;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        // The three bytes fill the top of the word so that the shift back extends the sign: FF FF
        // FF becomes -1.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 8 |
                                  static_cast<uint32_t>(data[1]) << 16 | static_cast<uint32_t>(data[2]) << 24) >>
            8;
        return static_cast<float>(value) / 8388608.0f;
    }
    case FMOD_SOUND_FORMAT_PCM32:
    {
        int32_t value;
        memcpy(&value, data, sizeof(value));
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
    case FMOD_SOUND_FORMAT_PCMFLOAT:
    {
        float value;
        memcpy(&value, data, sizeof(value));
        return value;
    }
    default: return 0.0f;
    }
}

void AudioKitFloatToSample(float value, FMOD_SOUND_FORMAT format, uint8_t* data)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        StoreLittle(static_cast<uint64_t>(SaturatedSample(value, 128.0, -128, 127)), 1, data);
        return;
    case FMOD_SOUND_FORMAT_PCM16:
        StoreLittle(static_cast<uint64_t>(SaturatedSample(value, 32768.0, -32768, 32767)), 2, data);
        return;
    case FMOD_SOUND_FORMAT_PCM24:
        StoreLittle(static_cast<uint64_t>(SaturatedSample(value, 8388608.0, -8388608, 8388607)), 3, data);
        return;
    case FMOD_SOUND_FORMAT_PCM32:
        StoreLittle(static_cast<uint64_t>(SaturatedSample(value, 2147483648.0, INT32_MIN, INT32_MAX)), 4, data);
        return;
    // Floats are stored as they are, without clamping, so values beyond full scale and NaN are
    // kept.
    case FMOD_SOUND_FORMAT_PCMFLOAT: memcpy(data, &value, sizeof(value)); return;
    default: return;
    }
}
}
