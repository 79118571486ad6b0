// The internal calls of the clip: its shape and load settings, its load state as scripts count it,
// loading and unloading its data, its samples read and written as floats, and a bare clip a
// script makes with its wrapper, then shapes into a sound of its own.
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

#include <cstdio>

namespace
{
// The load states scripts see: unloaded, loading, loaded, failed.
enum ScriptLoadState : int32_t
{
    kScriptUnloaded = 0,
    kScriptLoading = 1,
    kScriptLoaded = 2,
    kScriptFailed = 3,
};

void ReportNoData(const AudioClip& clip, const char* format)
{
    char message[512];
    snprintf(message, sizeof(message), format, clip.GetName());
    ReportFixedPlace(message, kLogModeError, "", 0, clip.GetInstanceID());
}

// The clip's frames in a script's float array: its whole length over the clip's channels.
int FramesIn(ScriptingArrayPtr data, int32_t channels)
{
    return data != nullptr ? GetScriptingArrayLength(data) / channels : 0;
}
} // namespace

namespace audiobindings
{
float AudioClip_get_length(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).GetLengthSec();
}

int32_t AudioClip_get_samples(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<AudioClip>(self).GetSampleCount());
}

int32_t AudioClip_get_channels(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).GetChannelCount();
}

int32_t AudioClip_get_frequency(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).GetFrequency();
}

bool AudioClip_get_isReadyToPlay(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).IsReadyToPlay();
}

int32_t AudioClip_get_loadType(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).GetLoadType();
}

bool AudioClip_get_preloadAudioData(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).GetPreloadAudioData();
}

bool AudioClip_get_ambisonic(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).m_Ambisonic;
}

bool AudioClip_get_loadInBackground(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).m_LoadInBackground;
}

int32_t AudioClip_get_loadState(ScriptingObjectPtr self)
{
    AudioClip& clip = NativeOrRaise<AudioClip>(self);
    // A clip fed through its queue has no loading of its own: it plays or it does not.
    if (clip.IsLegacy())
        return clip.IsReadyToPlay() ? kScriptLoaded : kScriptUnloaded;
    switch (clip.GetLoadState())
    {
        case SoundHandleShared::kLoadStateLoadingContainer:
        case SoundHandleShared::kLoadStateLoadingSubSound:
            return kScriptLoading;
        case SoundHandleShared::kLoadStateLoaded:
            return kScriptLoaded;
        case SoundHandleShared::kLoadStateFailed:
            return kScriptFailed;
        default:
            return kScriptUnloaded;
    }
}

bool AudioClip_LoadAudioData(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).LoadAudioData();
}

bool AudioClip_UnloadAudioData(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioClip>(self).UnloadAudioData();
}

bool AudioClip_GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    const AudioClip& clip = NativeOrRaise<AudioClip>(self);
    const int32_t channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        ReportNoData(clip, "AudioClip.GetData failed; AudioClip %s contains no data");
        return false;
    }
    const int frames = FramesIn(data, channels);
    float* samples = frames > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(data, 0, sizeof(float))) : nullptr;
    return clip.GetData(samples, frames, offsetSamples);
}

bool AudioClip_SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    AudioClip& clip = NativeOrRaise<AudioClip>(self);
    const int32_t channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        ReportNoData(clip, "AudioClip.SetData failed; AudioClip %s contains no data");
        return false;
    }
    if (offsetSamples < 0 || static_cast<uint32_t>(offsetSamples) >= clip.GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    if (data == nullptr || GetScriptingArrayLength(data) == 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const int frames = FramesIn(data, channels);
    const auto* samples = static_cast<const float*>(GetScriptingArrayElementPtr(data, 0, sizeof(float)));
    return clip.SetData(samples, frames, offsetSamples);
}

ScriptingObjectPtr AudioClip_Construct_Internal()
{
    Object* clip = CreateObjectOfType(AudioClip::GetClassTypeRecord());
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    return GetOrCreateManagedWrapper(clip);
}

void AudioClip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels,
    int32_t frequency, uint8_t stream)
{
    // The receiver is checked before anything is converted: raising runs no destructor.
    AudioClip& clip = NativeOrRaise<AudioClip>(self);
    const core::string text = ScriptingStringToUTF8(name);
    clip.InitScriptClip(text.c_str(), lengthSamples, channels, frequency, stream != 0);
}
} // namespace audiobindings
