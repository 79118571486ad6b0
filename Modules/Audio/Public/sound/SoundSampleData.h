#pragma once
// Copies frames between floats and the stored samples of a loaded kit sound, for the script calls
// that read and write a clip's data. Floats are interleaved frames, channels floats each; counts
// and offsets are in frames. The sound's PCM8, PCM16, PCM24 and float data is reached through the
// kit's lock and unlock; other formats count as compressed and are refused. Main thread.
#include <cstdint>

namespace FMOD
{
class Sound;
}

/// What a copy needs to know of the sound: the kit sound, whether each channel gets an instance of
/// its own (such a sound is shared and cannot be written), and the clip it belongs to (its name for
/// the warnings, null for "[UNLOADED]"; its instance ID as the context of the refusals).
struct SoundSampleDataTarget
{
    FMOD::Sound* sound = nullptr;
    bool instancePerChannel = false;
    const char* clipName = nullptr;
    int32_t clipInstanceID = 0;
};

/// Writes `frames` frames of `data` from frame `offsetFrames` on, wrapping to the sound's start at
/// its end. Values beyond full scale saturate. False when refused or when the lock fails.
bool SetSoundSampleData(const SoundSampleDataTarget& target, const float* data, unsigned int frames,
    unsigned int offsetFrames);
/// Reads `frames` frames from frame `offsetFrames` on into `data` (frames × channels floats).
bool GetSoundSampleData(const SoundSampleDataTarget& target, float* data, unsigned int frames,
    unsigned int offsetFrames);
