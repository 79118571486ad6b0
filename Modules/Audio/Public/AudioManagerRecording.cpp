// The audio manager's recording from the kit's record drivers into clips: the device names the
// script Microphone lists, and the clips a recording fills. Main thread.
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Both name buffers are one unit longer than this and start zeroed, so a name that fills all 255
// units still ends in a zero.
constexpr int kRecordDriverNameUnits = 255;

/// No kit to record with: none running, or audio is off and the kit is not to be touched.
bool NoRecordingKit(const AudioManager& manager)
{
    return manager.GetFMODSystem() == nullptr || manager.IsAudioDisabled();
}

/// A driver's name: the wide form first, the narrow one when that fails, is empty or does not
/// convert.
core::string RecordDriverName(FMOD::System& system, int index)
{
    short wide[kRecordDriverNameUnits + 1] = {};
    if (system.getRecordDriverInfoW(index, wide, kRecordDriverNameUnits, nullptr) == FMOD_OK && wide[0] != 0)
    {
        size_t units = 0;
        while (units < kRecordDriverNameUnits && wide[units] != 0)
            ++units;
        core::string name;
        if (UTF16ToUTF8String(reinterpret_cast<const UTF16*>(wide), units, name) && !name.empty())
            return name;
    }
    char narrow[kRecordDriverNameUnits + 1] = {};
    // A failed call may leave anything in the buffer, so the name is cut to empty. The driver
    // still gets an entry in the list, with an empty name.
    if (system.getRecordDriverInfo(index, narrow, kRecordDriverNameUnits, nullptr) != FMOD_OK)
        narrow[0] = '\0';
    return core::string(narrow);
}

/// The first format of the driver's the engine records in, and its bytes per sample.
FMOD_SOUND_FORMAT RecordFormat(FMOD_CAPS caps, unsigned int& bytesPerSample)
{
    struct Choice
    {
        FMOD_CAPS bit;
        FMOD_SOUND_FORMAT format;
        unsigned int bytes;
    };
    // The order is the preference, since the first matching bit wins: a driver offering PCM8 and
    // PCM24 is recorded in PCM8, one byte per sample.
    static constexpr Choice kChoices[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
    };
    for (const Choice& choice : kChoices)
    {
        if ((caps & choice.bit) != 0)
        {
            bytesPerSample = choice.bytes;
            return choice.format;
        }
    }
    // A driver that reports none of these bits is still tried, as 16-bit, and the size returned
    // matches that format.
    bytesPerSample = 2;
    return FMOD_SOUND_FORMAT_PCM16;
}
}

void AudioManager::LogFMODResult(const char* message, FMOD_RESULT result)
{
    char text[1024];
    snprintf(text, sizeof(text), "%s. result=%d (%s)", message, static_cast<int>(result), AudioKitErrorText(result));
    ReportError(text);
}

// Rebuilds the returned list and the name-to-index map together, so a name's place in the list is
// its driver index. The map is cleared before the checks, so a failure leaves both empty rather
// than keeping stale indices.
dynamic_array<core::string> AudioManager::GetMicrophoneDevices()
{
    dynamic_array<core::string> names(kMemAudio);
    m_MicrophoneDeviceIndices.clear();
    int count = 0;
    if (NoRecordingKit(*this) || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK || count < 1)
        return names;
    for (int index = 0; index < count; ++index)
    {
        const core::string base = RecordDriverName(*m_FMODSystem, index);
        core::string unique = base;
        char suffix[16];
        // Names are map keys and must differ. Three drivers called "Mic" become "Mic", "Mic 1" and
        // "Mic 2": the third finds the first two taken and stops at counter 2. Each try starts
        // again from the base name, or the suffixes would pile up as "Mic 1 2".
        for (int counter = 1; m_MicrophoneDeviceIndices.find(unique) != m_MicrophoneDeviceIndices.end(); ++counter)
        {
            snprintf(suffix, sizeof(suffix), " %i", counter);
            unique = base;
            unique += suffix;
        }
        names.push_back(unique);
        m_MicrophoneDeviceIndices[unique] = index;
    }
    return names;
}

// Returns -1 when no device could be listed, and otherwise an index, with driver 0 as the last
// resort for a name that matches nothing.
int32_t AudioManager::GetMicrophoneDeviceIndex(const core::string& name)
{
    // The listing is made on first use and then kept, so a name resolves to the index it had when
    // GetMicrophoneDevices last ran.
    if (m_MicrophoneDeviceIndices.empty())
        GetMicrophoneDevices();
    if (m_MicrophoneDeviceIndices.empty())
        return -1;
    if (const auto found = m_MicrophoneDeviceIndices.find(name); found != m_MicrophoneDeviceIndices.end())
        return found->second;
    int count = 0;
    if (NoRecordingKit(*this) || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return 0;
    // Any other name, the empty one too, is the preferred input device when it is present.
    char unusedName[64];
    for (int index = 0; index < count; ++index)
    {
        // Zeroed on each turn, so one driver's identifier cannot be compared in place of the next
        // one's.
        FMOD_GUID guid{};
        if (m_FMODSystem->getRecordDriverInfo(index, unusedName, sizeof(unusedName), &guid) == FMOD_OK &&
            memcmp(&guid, &m_ActiveInputDriverGUID, sizeof(guid)) == 0)
            return index;
    }
    return 0;
}

// Creates the sound a recording is written into, or returns null. Length and frequency must be at
// least 1, which StartRecording checks first: a negative value would turn into a huge one in the
// unsigned product below.
SoundHandle::Instance* AudioManager::CreateRecordSound(int32_t index, int32_t lengthSec, int32_t frequency,
    SoundClipInterface* clip)
{
    if (NoRecordingKit(*this) || m_SoundManager == nullptr)
        return nullptr;
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(index, &caps, nullptr, nullptr);
    if (result != FMOD_OK)
    {
        LogFMODResult("Failed to get record driver caps", result);
        return nullptr;
    }
    unsigned int bytesPerSample = 2;
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // Recording is mono, so the byte count below needs no channel factor.
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = RecordFormat(caps, bytesPerSample);
    // The kit counts a sound's bytes in 32 bits: a longer recording is refused rather than wrapped
    // into a short one.
    const uint64_t bytes = static_cast<uint64_t>(frequency) * bytesPerSample * static_cast<uint64_t>(lengthSec);
    // At 44100 Hz in 16 bits, 10 seconds take 882000 bytes; 48695 seconds still fit and 48696 do
    // not. The 64-bit product itself cannot overflow, even with both int32 values at their maximum
    // and 4 bytes per sample.
    if (bytes > UINT32_MAX)
    {
        LogFMODResult("Failed to create sound clip for recording", FMOD_ERR_MEMORY);
        return nullptr;
    }
    info.length = static_cast<unsigned int>(bytes);
    SoundHandle::Instance* instance = nullptr;
    result = m_SoundManager->CreateFMODSoundInstance(&instance, nullptr, kRecordSoundMode, clip, 0, 0, &info);
    if (result != FMOD_OK)
    {
        LogFMODResult("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return instance;
}

// Returns the new clip's instance ID, or 0 on failure. Clip, sound and recording are made in that
// order, and each failing step undoes the ones before it.
int32_t AudioManager::StartRecording(int32_t index, bool loop, int32_t lengthSec, int32_t frequency)
{
    if (NoRecordingKit(*this) || m_SoundManager == nullptr)
        return 0;
    if (lengthSec < 1)
    {
        ReportError("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency < 1)
    {
        ReportError("Frequency must be greater than zero (0)");
        return 0;
    }
    // The clip comes first because the sound instance is created with a pointer to it.
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    if (clip == nullptr)
        return 0;
    SoundHandle::Instance* instance = CreateRecordSound(index, lengthSec, frequency, clip);
    if (instance == nullptr)
    {
        DestroyObjectInstance(clip);
        return 0;
    }
    const FMOD_RESULT result = m_FMODSystem->recordStart(index, instance->GetKitSound(), loop);
    if (result != FMOD_OK)
    {
        // The clip has not been given the instance yet, so both are released here, the instance
        // first because it was created with the clip.
        SoundHandle::Instance::Delete(instance);
        DestroyObjectInstance(clip);
        LogFMODResult("Starting Microphone failed", result);
        return 0;
    }
    clip->Reset();
    clip->InitFromSoundInstance(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// True means there was a kit to pass the stop to; the kit's own result is not part of the answer.
bool AudioManager::EndRecording(int32_t index)
{
    if (NoRecordingKit(*this))
        return false;
    m_FMODSystem->recordStop(index);
    return true;
}

bool AudioManager::IsRecording(int32_t index) const
{
    bool recording = false;
    if (NoRecordingKit(*this) || m_FMODSystem->isRecording(index, &recording) != FMOD_OK)
        return false;
    return recording;
}

// The position is in samples, not bytes or seconds. A failed query also gives 0, the same as a
// recording at its start.
int32_t AudioManager::GetRecordPosition(int32_t index) const
{
    unsigned int position = 0;
    if (NoRecordingKit(*this) || m_FMODSystem->getRecordPosition(index, &position) != FMOD_OK)
        return 0;
    return static_cast<int32_t>(position);
}

// On failure the two references keep the values the caller put in them, so a caller should set
// them beforehand. The kit writes into locals for that reason.
void AudioManager::GetRecordDriverCaps(int32_t index, int32_t& minFrequency, int32_t& maxFrequency) const
{
    if (NoRecordingKit(*this))
        return;
    int lowest = 0;
    int highest = 0;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(index, nullptr, &lowest, &highest);
    if (result != FMOD_OK)
    {
        LogFMODResult("Failed to get record driver caps", result);
        return;
    }
    minFrequency = lowest;
    maxFrequency = highest;
}
