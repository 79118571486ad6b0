#include "Modules/Audio/Public/sound/SoundSampleData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr const char* kSoundSampleDataUnit = "Modules/Audio/Public/sound/SoundSampleData";
// Sources are compiled in batches: the unit's name is its own, and so is this macro, undone at the end.
#define QUELT_SAMPLE_DATA_KIT_CHECKED(call) CheckAudioKitCall((call), kSoundSampleDataUnit, __LINE__, #call)

bool IsAcceptedSampleFormat(FMOD_SOUND_FORMAT format)
{
    return format == FMOD_SOUND_FORMAT_PCM8 || format == FMOD_SOUND_FORMAT_PCM16 || format == FMOD_SOUND_FORMAT_PCM24 ||
        format == FMOD_SOUND_FORMAT_PCMFLOAT;
}

void RefuseForClip(const SoundSampleDataTarget& target, const char* message)
{
    ReportFixedPlace(message, kLogModeError, "", 0, target.clipInstanceID);
}

const char* ClipName(const SoundSampleDataTarget& target)
{
    return target.clipName != nullptr ? target.clipName : "[UNLOADED]";
}

// Full scale times the value, truncated toward zero and held inside the sample's range: 1.0 would
// otherwise wrap to the most negative sample. Not-a-number is silence.
int32_t SaturatedSample(float value, double scale, int32_t lowest, int32_t highest)
{
    if (std::isnan(value))
        return 0;
    const double scaled = std::trunc(static_cast<double>(value) * scale);
    return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(lowest), static_cast<double>(highest)));
}

void WriteSample(float value, FMOD_SOUND_FORMAT format, uint8_t* data)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: data[0] = static_cast<uint8_t>(SaturatedSample(value, 128.0, -128, 127)); return;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        const auto sample = static_cast<int16_t>(SaturatedSample(value, 32768.0, -32768, 32767));
        memcpy(data, &sample, sizeof(sample));
        return;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        const auto sample = static_cast<uint32_t>(SaturatedSample(value, 8388608.0, -8388608, 8388607));
        data[0] = static_cast<uint8_t>(sample);
        data[1] = static_cast<uint8_t>(sample >> 8);
        data[2] = static_cast<uint8_t>(sample >> 16);
        return;
    }
    default: memcpy(data, &value, sizeof(value)); return;
    }
}

float ReadSample(const uint8_t* data, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return static_cast<float>(static_cast<int8_t>(data[0])) / 128.0f;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        int16_t sample;
        memcpy(&sample, data, sizeof(sample));
        return static_cast<float>(sample) / 32768.0f;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        const int32_t sample = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 8 |
                                   static_cast<uint32_t>(data[1]) << 16 | static_cast<uint32_t>(data[2]) << 24) >>
            8;
        return static_cast<float>(sample) * (1.0f / 8388608.0f);
    }
    default:
    {
        float value;
        memcpy(&value, data, sizeof(value));
        return value;
    }
    }
}

// The sound's format, channel count, bytes per sample and length in frames; a failed call leaves
// zero in what it did not give.
struct SampleLayout
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int bits = 0;
    unsigned int frames = 0;
};

SampleLayout ReadLayout(FMOD::Sound& sound)
{
    SampleLayout layout;
    QUELT_SAMPLE_DATA_KIT_CHECKED(sound.getFormat(nullptr, &layout.format, &layout.channels, &layout.bits));
    QUELT_SAMPLE_DATA_KIT_CHECKED(sound.getLength(&layout.frames, FMOD_TIMEUNIT_PCM));
    return layout;
}

// An offset at or past the end would have the kit wrap the copy onto other frames.
bool RefuseOffsetPastTheEnd(const SoundSampleDataTarget& target, unsigned int offsetFrames, unsigned int frames,
    const char* operation)
{
    if (offsetFrames < frames)
        return false;
    char message[512];
    snprintf(message, sizeof(message), "%s: sample offset %u is at or past the end of the AudioClip %s (%u samples)",
        operation, offsetFrames, ClipName(target), frames);
    RefuseForClip(target, message);
    return true;
}
}

bool SetSoundSampleData(const SoundSampleDataTarget& target, const float* data, unsigned int frames,
    unsigned int offsetFrames)
{
    AudioManager::IsOffMainThread("SoundHandleAPI::SetData");
    if (target.sound == nullptr)
        return false;
    FMOD_MODE mode = 0;
    target.sound->getMode(&mode);
    if ((mode & FMOD_CREATESTREAM) != 0)
    {
        RefuseForClip(target,
            "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    if (target.instancePerChannel)
    {
        RefuseForClip(target, "Cannot set data on shared sample");
        return false;
    }
    const SampleLayout layout = ReadLayout(*target.sound);
    if (!IsAcceptedSampleFormat(layout.format))
    {
        RefuseForClip(target,
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this.");
        return false;
    }
    if (frames > layout.frames)
    {
        char message[512];
        snprintf(message, sizeof(message), "Data too long to fit the audioclip: %s. %i sample(s) discarded",
            ClipName(target), static_cast<int>(frames - layout.frames));
        ReportWarning(message);
        frames = layout.frames;
    }
    if (RefuseOffsetPastTheEnd(target, offsetFrames, layout.frames, "Cannot set data"))
        return false;
    const unsigned int bytesPerSample = static_cast<unsigned int>(layout.bits / 8);
    const unsigned int bytesPerFrame = bytesPerSample * static_cast<unsigned int>(layout.channels);
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    if (!QUELT_SAMPLE_DATA_KIT_CHECKED(target.sound->lock(offsetFrames * bytesPerFrame, frames * bytesPerFrame, &ptr1, &ptr2,
            &len1, &len2)))
        return false;
    size_t value = 0;
    for (unsigned int at = 0; at < len1; at += bytesPerSample)
        WriteSample(data[value++], layout.format, static_cast<uint8_t*>(ptr1) + at);
    for (unsigned int at = 0; at < len2; at += bytesPerSample)
        WriteSample(data[value++], layout.format, static_cast<uint8_t*>(ptr2) + at);
    QUELT_SAMPLE_DATA_KIT_CHECKED(target.sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

bool GetSoundSampleData(const SoundSampleDataTarget& target, float* data, unsigned int frames,
    unsigned int offsetFrames)
{
    AudioManager::IsOffMainThread("SoundHandleAPI::GetData");
    if (target.sound == nullptr)
        return false;
    FMOD_MODE mode = 0;
    target.sound->getMode(&mode);
    if ((mode & FMOD_CREATESTREAM) != 0)
    {
        RefuseForClip(target,
            "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    const SampleLayout layout = ReadLayout(*target.sound);
    if (!IsAcceptedSampleFormat(layout.format))
    {
        RefuseForClip(target,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this.");
        return false;
    }
    if (frames > layout.frames)
    {
        char message[512];
        snprintf(message, sizeof(message), "Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(target),
            static_cast<int>(layout.frames));
        ReportWarning(message);
        frames = layout.frames;
    }
    if (RefuseOffsetPastTheEnd(target, offsetFrames, layout.frames, "Cannot get data"))
        return false;
    const unsigned int bytesPerSample = static_cast<unsigned int>(layout.bits / 8);
    const unsigned int bytesPerFrame = bytesPerSample * static_cast<unsigned int>(layout.channels);
    const unsigned int lengthBytes = frames * bytesPerFrame;
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    if (!QUELT_SAMPLE_DATA_KIT_CHECKED(target.sound->lock(offsetFrames * bytesPerFrame, lengthBytes, &ptr1, &ptr2, &len1, &len2)))
        return false;
    if (static_cast<uint64_t>(len1) + len2 > lengthBytes)
    {
        char message[128];
        snprintf(message, sizeof(message), "Array can not hold the number of samples (%d)",
            static_cast<int>(static_cast<uint64_t>(len1) + len2 - lengthBytes));
        ReportWarning(message);
    }
    else
    {
        size_t value = 0;
        for (unsigned int at = 0; at < len1; at += bytesPerSample)
            data[value++] = ReadSample(static_cast<const uint8_t*>(ptr1) + at, layout.format);
        for (unsigned int at = 0; at < len2; at += bytesPerSample)
            data[value++] = ReadSample(static_cast<const uint8_t*>(ptr2) + at, layout.format);
    }
    QUELT_SAMPLE_DATA_KIT_CHECKED(target.sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

#undef QUELT_SAMPLE_DATA_KIT_CHECKED
