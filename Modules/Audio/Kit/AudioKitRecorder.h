#pragma once
// The recordings a system runs: which record driver fills which sample, from which frame on. Each
// update moves what the drivers captured into their samples. The system's thread.
#include <cstdint>
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitResult.h"

namespace FMOD
{
class Sound;
}

class AudioKitRecorder
{
public:
    AudioKitRecorder() = default;
    ~AudioKitRecorder();
    AudioKitRecorder(const AudioKitRecorder&) = delete;
    AudioKitRecorder& operator=(const AudioKitRecorder&) = delete;

    /// Starts `driver` (its index checked by the caller) into `sound` from its first frame; a
    /// recording the driver had ends first. The driver's refusal is the result.
    FMOD_RESULT Start(int driver, FMOD::Sound& sound, bool loop);
    void Stop(int driver);
    bool IsRecording(int driver) const;
    /// The frame the driver writes next; 0 when it does not record.
    unsigned int Position(int driver) const;
    /// Moves the captured frames into their samples; a recording that reached the end of its
    /// sample without looping ends.
    void Pump();
    /// The sound goes: whatever records into it stops.
    void Forget(const FMOD::Sound& sound);

private:
    struct Recording
    {
        int driver = 0;
        FMOD::Sound* sound = nullptr;
        bool loop = false;
        uint64_t position = 0;
    };
    Recording* Find(int driver);
    const Recording* Find(int driver) const;
    /// Stops the driver (when drivers are still installed) and drops the recording.
    void End(size_t index);

    std::vector<Recording, AudioKitAllocator<Recording>> m_Recordings;
};
