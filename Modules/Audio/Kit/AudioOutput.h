#pragma once
// Where the mixer's blocks go. A real-time output pulls blocks on its own thread; an offline one
// mixes one block each time the system's update asks it. Started and stopped on the system's thread.
#include "Modules/Audio/Kit/AudioKitTypes.h"

class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    /// Opens the output for blocks of `blockLength` frames of `channels` floats at `rate`.
    virtual FMOD_RESULT Start(FMOD::System& system, int rate, int channels, unsigned int blockLength,
        int blockCount) = 0;
    /// Stops pulling; after it returns no block is mixed.
    virtual void Stop() = 0;
    /// True when blocks are mixed by RunOfflineBlock only.
    virtual bool IsOffline() const { return false; }
    virtual void RunOfflineBlock() {}
    /// The type the output reports as running (a device output names its driver's type).
    virtual FMOD_OUTPUTTYPE ReportedType() const = 0;
    /// Called by the system's update: true once after the output's device list changed.
    virtual bool PollDeviceListChanged() { return false; }
};

/// The output of a type: a device type opens SDL's audio device, the no-sound types mix into
/// nothing, the WAV writer writes `fileName`. Null when it cannot be allocated.
AudioOutput* CreateAudioOutput(FMOD_OUTPUTTYPE type, const char* fileName);
void DestroyAudioOutput(AudioOutput* output);
