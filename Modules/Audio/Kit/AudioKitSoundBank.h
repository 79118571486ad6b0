#pragma once
// Reads the layout of an "FSB5" sound bank: its header, one sample header per sub-sound with its
// chunk list, the name table and where each sub-sound's sample bytes lie. The bank is untrusted:
// every size, offset and count is checked against the bank's byte range before it is used, and a
// bank that lies answers FMOD_ERR_FILE_BAD (or FMOD_ERR_FORMAT / FMOD_ERR_INTERNAL for the forms
// the layout itself rules out). Nothing is read outside the range.
#include <cstdint>
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class AudioKitFile;

constexpr unsigned int kAudioKitSoundBankNameBytes = 256;

struct AudioKitSoundBankEntry
{
    int channels = 0;
    int frequency = 0;
    /// The sub-sound's sample bytes, counted from the start of the bank.
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;
    uint64_t lengthFrames = 0;
    bool hasLoop = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    char name[kAudioKitSoundBankNameBytes + 1] = {};
};

struct AudioKitSoundBank
{
    uint32_t version = 0;
    /// The codec of every sub-sound (an FMOD_SOUND_FORMAT number, decodable or not).
    int codec = 0;
    std::vector<AudioKitSoundBankEntry, AudioKitAllocator<AudioKitSoundBankEntry>> entries;
};

/// True when the first bytes of `file`'s range are the bank magic.
bool IsAudioKitSoundBank(AudioKitFile& file);
/// Reads the bank from the start of `file`'s range; the file's position afterwards is unspecified.
/// Codecs the layout allows are accepted here whether the kit decodes them or not.
FMOD_RESULT ReadAudioKitSoundBank(AudioKitFile& file, AudioKitSoundBank& bank);
/// The bytes one frame of `codec` takes for `channels` channels, 0 for a codec read in blocks or
/// not decoded.
unsigned int AudioKitSoundBankFrameBytes(int codec, int channels);
}
