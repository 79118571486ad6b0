#pragma once
// Reads the layout of a RIFF WAVE file: PCM of 8, 16, 24 or 32 bits or 32-bit float, 1 to 8
// channels. Every chunk size is checked against the file; anything else is FMOD_ERR_FORMAT.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class AudioKitFile;

struct AudioKitWavLayout
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int frequency = 0;
    /// The sample bytes: where they start in the file's range and how many there are.
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    /// 8-bit WAV samples are unsigned.
    bool unsignedBytes = false;
    /// AIFF samples are big-endian.
    bool bigEndian = false;
};

/// Reads the header from the start of `file`'s range; the file's position afterwards is unspecified.
FMOD_RESULT ReadAudioKitWavLayout(AudioKitFile& file, AudioKitWavLayout& layout);
}
