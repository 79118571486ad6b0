/*
 * Moves captured audio from the record drivers into sounds, keeping one entry per recording
 * driver. Start opens a driver and adds its entry, Pump copies what was captured and ends finished
 * recordings, and Stop, Forget and the destructor end them early. The drivers are looked up anew
 * each time, as they can be removed while recordings run.
 */
#include "Modules/Audio/Kit/AudioKitRecorder.h"

#include <algorithm>

#include "Modules/Audio/Kit/AudioKitRecordDrivers.h"
#include "Modules/Audio/Kit/Sound.h"

namespace
{
// Frames moved from a driver per call.
constexpr unsigned int kAudioKitRecordChunkFrames = 1024;
}

AudioKitRecorder::~AudioKitRecorder()
{
    // Ending from the back means no entry has to shift.
    while (!m_Recordings.empty())
        End(m_Recordings.size() - 1);
}

AudioKitRecorder::Recording* AudioKitRecorder::Find(int driver)
{
    for (Recording& recording : m_Recordings)
    {
        if (recording.driver == driver)
            return &recording;
    }
    return nullptr;
}

const AudioKitRecorder::Recording* AudioKitRecorder::Find(int driver) const
{
    return const_cast<AudioKitRecorder*>(this)->Find(driver);
}

// Later entries move down by one, so a loop that calls this must look at the same index again.
void AudioKitRecorder::End(size_t index)
{
    if (AudioKitRecordDriverServices* drivers = GetAudioKitRecordDriverServices(); drivers != nullptr)
        drivers->Stop(m_Recordings[index].driver);
    m_Recordings.erase(m_Recordings.begin() + static_cast<ptrdiff_t>(index));
}

FMOD_RESULT AudioKitRecorder::Start(int driver, FMOD::Sound& sound, bool loop)
{
    // Keeps each driver to one entry. The old recording is gone even when the new one is then
    // refused.
    Stop(driver);
    AudioKitRecordDriverServices* drivers = GetAudioKitRecordDriverServices();
    if (drivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (const FMOD_RESULT started = drivers->Start(driver, sound.Frequency()); started != FMOD_OK)
        return started;
    // Added only once the driver runs, so End never stops a driver that refused to start.
    m_Recordings.push_back(Recording{driver, &sound, loop, 0});
    return FMOD_OK;
}

void AudioKitRecorder::Stop(int driver)
{
    for (size_t index = 0; index < m_Recordings.size(); ++index)
    {
        if (m_Recordings[index].driver == driver)
        {
            End(index);
            return;
        }
    }
}

bool AudioKitRecorder::IsRecording(int driver) const
{
    return Find(driver) != nullptr;
}

unsigned int AudioKitRecorder::Position(int driver) const
{
    const Recording* recording = Find(driver);
    return recording != nullptr ? static_cast<unsigned int>(recording->position) : 0;
}

void AudioKitRecorder::Pump()
{
    AudioKitRecordDriverServices* drivers = GetAudioKitRecordDriverServices();
    if (drivers == nullptr)
    {
        // The drivers went away: nothing records any more.
        m_Recordings.clear();
        return;
    }
    float frames[kAudioKitRecordChunkFrames];
    for (size_t index = 0; index < m_Recordings.size();)
    {
        Recording& recording = m_Recordings[index];
        const uint64_t length = recording.sound->LengthFrames();
        bool ended = false;
        // Everything the driver captured since the last update goes in; a looping recording
        // overwrites its oldest frames.
        for (;;)
        {
            // Never asks past the sound's end: with 1500 frames and the position at 1024, it asks
            // for 476, and a looping recording then goes on from 0.
            const unsigned int asked =
                static_cast<unsigned int>(std::min<uint64_t>(kAudioKitRecordChunkFrames, length - recording.position));
            const unsigned int got = std::min(drivers->Capture(recording.driver, frames, asked), asked);
            recording.sound->WriteRecordedFrames(recording.position, frames, got);
            recording.position += got;
            if (recording.position >= length)
            {
                recording.position = 0;
                if (!recording.loop)
                {
                    ended = true;
                    break;
                }
            }
            // A short answer means the driver is drained. The test for 0 also ends the loop for a
            // sound without frames, where `asked` is 0 too.
            if (got == 0 || got < asked)
                break;
        }
        if (ended)
            End(index);
        else
            ++index;
    }
}

// Entries hold plain pointers to sounds, so this must run before a sound is destroyed, or Pump
// would write through a dangling pointer.
void AudioKitRecorder::Forget(const FMOD::Sound& sound)
{
    for (size_t index = 0; index < m_Recordings.size();)
    {
        if (m_Recordings[index].sound == &sound)
            End(index);
        else
            ++index;
    }
}
