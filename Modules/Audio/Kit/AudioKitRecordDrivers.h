#pragma once
// Where the kit's record drivers come from. This build of the kit reaches no capture device, so
// by default there is none; a test installs drivers of its own (a file-fed one, which hands back
// the samples the test gave it) and the system's record calls run over them. The system's thread.
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"

/// What a record driver tells of itself.
struct AudioKitRecordDriverDescription
{
    /// UTF-8, terminated.
    char name[256] = {};
    FMOD_GUID guid{};
    /// The sample formats it records in (FMOD_CAPS_OUTPUT_FORMAT_*).
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    /// Its frequency range; both 0 when it takes any.
    int minFrequency = 0;
    int maxFrequency = 0;
};

class AudioKitRecordDriverServices
{
public:
    virtual ~AudioKitRecordDriverServices() = default;
    virtual int Count() = 0;
    /// `index` lies in [0, Count()).
    virtual void Describe(int index, AudioKitRecordDriverDescription& description) = 0;
    /// Opens the driver at `frequency`; FMOD_OK, or why it cannot record.
    virtual FMOD_RESULT Start(int index, int frequency) = 0;
    virtual void Stop(int index) = 0;
    /// The mono frames (floats in [-1, 1]) captured since the last call, at most `capacity`; their
    /// count. Frames beyond `capacity` wait for the next call.
    virtual unsigned int Capture(int index, float* frames, unsigned int capacity) = 0;
};

/// Installs the drivers (kept, not copied); null: none.
void SetAudioKitRecordDriverServices(AudioKitRecordDriverServices* services);
/// Null while none are installed.
AudioKitRecordDriverServices* GetAudioKitRecordDriverServices();
