/*
 * Two mirrored copies, one into the kit's sample memory and one out of it, go through the same
 * steps: refuse an unsuitable sound, trim the frame count, refuse a bad offset, lock, convert
 * value by value, unlock. The layout read in the first step drives the rest: its length bounds the
 * count and the offset, its bits and channels turn frames into bytes, and its format is passed to
 * the conversion. A refusal or a failed lock ends the call with false. Once the lock has
 * succeeded, the code has to run on to the unlock. Nothing is remembered between calls.
 */
#include "Modules/Audio/Public/sound/SoundSampleData.h"

#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitSampleFormat.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

namespace
{
// Handed to CheckAudioKitCall as the place of a kit call, beside the line number and the call's
// own text.
constexpr const char* kSoundSampleDataUnit = "Modules/Audio/Public/sound/SoundSampleData";
// Sources are compiled in batches: the unit's name is its own, and so is this macro, undone at the end.
#define QUELT_SAMPLE_DATA_KIT_CHECKED(call) CheckAudioKitCall((call), kSoundSampleDataUnit, __LINE__, #call)

// PCM formats with a fixed size per sample, which the byte steps of the copy loops depend on.
// FMOD_SOUND_FORMAT_NONE is not among them, so a sound whose format could not be read is turned
// down like a compressed one.
bool IsAcceptedSampleFormat(FMOD_SOUND_FORMAT format)
{
    return format == FMOD_SOUND_FORMAT_PCM8 || format == FMOD_SOUND_FORMAT_PCM16 || format == FMOD_SOUND_FORMAT_PCM24 ||
        format == FMOD_SOUND_FORMAT_PCMFLOAT;
}

void RefuseForClip(const SoundSampleDataTarget& target, const char* message)
{
    ReportFixedPlace(message, kLogModeError, "", 0, target.clipInstanceID);
}

// Keeps a null name away from the %s of the messages below.
const char* ClipName(const SoundSampleDataTarget& target)
{
    return target.clipName != nullptr ? target.clipName : "[UNLOADED]";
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

// The length is asked for even when the format call failed. Without a length, frames stays 0, and
// RefuseOffsetPastTheEnd then turns down every offset, since none is below 0.
SampleLayout ReadLayout(FMOD::Sound& sound)
{
    SampleLayout layout;
    QUELT_SAMPLE_DATA_KIT_CHECKED(sound.getFormat(nullptr, &layout.format, &layout.channels, &layout.bits));
    QUELT_SAMPLE_DATA_KIT_CHECKED(sound.getLength(&layout.frames, FMOD_TIMEUNIT_PCM));
    return layout;
}

// The refusals both copies make first, each with its own text (no shared-sound refusal when
// `sharedRefusal` is null); true with the sound's layout when the copy may go on.
bool PrepareCopy(const SoundSampleDataTarget& target, const char* streamRefusal, const char* sharedRefusal,
    const char* compressedRefusal, SampleLayout& layout)
{
    FMOD_MODE mode = 0;
    target.sound->getMode(&mode);
    const char* refusal = nullptr;
    // The first reason that applies is the one reported: stream, then shared, then format. The
    // layout is read only in the last test, so it is filled whenever the function returns true and
    // may still hold its defaults after a refusal.
    if ((mode & FMOD_CREATESTREAM) != 0)
        refusal = streamRefusal;
    else if (sharedRefusal != nullptr && target.instancePerChannel)
        refusal = sharedRefusal;
    else if (!IsAcceptedSampleFormat((layout = ReadLayout(*target.sound)).format))
        refusal = compressedRefusal;
    if (refusal != nullptr)
        RefuseForClip(target, refusal);
    return refusal == nullptr;
}

// The locked bytes of `frames` frames from `offsetFrames` on: two parts when the copy wraps.
struct LockedFrames
{
    // Kept together because unlock takes back the same two pointers and lengths that lock gave.
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    // Size of one channel's value, not of a whole frame: the copy loops step by it.
    unsigned int bytesPerSample = 0;
    unsigned int lengthBytes = 0;
};

bool LockFrames(FMOD::Sound& sound, const SampleLayout& layout, unsigned int frames, unsigned int offsetFrames,
    LockedFrames& locked)
{
    // For 16-bit stereo this gives 2 bytes per sample and 4 per frame, so 100 frames from frame 10
    // lock 400 bytes from byte 40.
    locked.bytesPerSample = static_cast<unsigned int>(layout.bits / 8);
    const unsigned int bytesPerFrame = locked.bytesPerSample * static_cast<unsigned int>(layout.channels);
    locked.lengthBytes = frames * bytesPerFrame;
    // When the range runs over the end, ptr1 covers the part up to the end and ptr2 the rest from
    // the sound's start: 50 frames from frame 80 of a 100-frame sound come as 20 and then 30.
    return QUELT_SAMPLE_DATA_KIT_CHECKED(sound.lock(offsetFrames * bytesPerFrame, locked.lengthBytes, &locked.ptr1,
        &locked.ptr2, &locked.len1, &locked.len2));
}

void UnlockFrames(FMOD::Sound& sound, const LockedFrames& locked)
{
    QUELT_SAMPLE_DATA_KIT_CHECKED(sound.unlock(locked.ptr1, locked.ptr2, locked.len1, locked.len2));
}

// An offset at or past the end would have the kit wrap the copy onto other frames.
bool RefuseOffsetPastTheEnd(const SoundSampleDataTarget& target, unsigned int offsetFrames, unsigned int frames,
    const char* operation)
{
    // The last frame still counts as inside: of 100 frames, offset 99 passes and 100 is refused.
    if (offsetFrames < frames)
        return false;
    // A long clip name is cut to fit, as snprintf stays within the buffer and ends it with a
    // terminator.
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
    SampleLayout layout;
    if (!PrepareCopy(target,
            "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data.",
            "Cannot set data on shared sample",
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this.",
            layout))
        return false;
    // The count is held against the whole length, not against the room after the offset. With 1200
    // frames for a 1000-frame sound, 200 are dropped; from offset 300 the remaining 1000 fill 700
    // frames up to the end and 300 from the start.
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
    LockedFrames locked;
    if (!LockFrames(*target.sound, layout, frames, offsetFrames, locked))
        return false;
    // One index runs over both parts, so the second goes on in `data` where the first stopped. If
    // ptr1 takes 20 stereo frames, it uses values 0 to 39 and ptr2 begins with value 40.
    size_t value = 0;
    for (unsigned int at = 0; at < locked.len1; at += locked.bytesPerSample)
        FMOD::AudioKitFloatToSample(data[value++], layout.format, static_cast<uint8_t*>(locked.ptr1) + at);
    for (unsigned int at = 0; at < locked.len2; at += locked.bytesPerSample)
        FMOD::AudioKitFloatToSample(data[value++], layout.format, static_cast<uint8_t*>(locked.ptr2) + at);
    UnlockFrames(*target.sound, locked);
    return true;
}

bool GetSoundSampleData(const SoundSampleDataTarget& target, float* data, unsigned int frames,
    unsigned int offsetFrames)
{
    AudioManager::IsOffMainThread("SoundHandleAPI::GetData");
    if (target.sound == nullptr)
        return false;
    // A sound shared between channels can be read.
    SampleLayout layout;
    if (!PrepareCopy(target,
            "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data.",
            nullptr,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this.",
            layout))
        return false;
    // The rest of the caller's array is left as it was: when 1200 frames are asked of a 1000-frame
    // sound, the floats of the last 200 are not written.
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
    LockedFrames locked;
    if (!LockFrames(*target.sound, layout, frames, offsetFrames, locked))
        return false;
    // `data` has room for the frames asked for, which is lengthBytes worth of samples, so more
    // locked bytes than that must not be copied. The sum is made in 64 bits because two 32-bit
    // lengths could wrap to a small number and pass the test.
    if (static_cast<uint64_t>(locked.len1) + locked.len2 > locked.lengthBytes)
    {
        char message[128];
        snprintf(message, sizeof(message), "Array can not hold the number of samples (%d)",
            static_cast<int>(static_cast<uint64_t>(locked.len1) + locked.len2 - locked.lengthBytes));
        ReportWarning(message);
    }
    else
    {
        size_t value = 0;
        for (unsigned int at = 0; at < locked.len1; at += locked.bytesPerSample)
            data[value++] = FMOD::AudioKitSampleToFloat(static_cast<const uint8_t*>(locked.ptr1) + at, layout.format);
        for (unsigned int at = 0; at < locked.len2; at += locked.bytesPerSample)
            data[value++] = FMOD::AudioKitSampleToFloat(static_cast<const uint8_t*>(locked.ptr2) + at, layout.format);
    }
    // Stands after both branches, so the sound is unlocked even when nothing was copied.
    UnlockFrames(*target.sound, locked);
    return true;
}

#undef QUELT_SAMPLE_DATA_KIT_CHECKED
