// The internal calls of the audio source: its properties, playback with the times scripts give
// (the deprecated sample delay of Play, negative delays and times as 0), the pitch guards, its
// curves by type, its own channel data, plug-in parameters and extension properties, and the
// three properties that exist no more.
#include <cmath>
#include <new>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"

namespace
{
// The rate at which Play's deprecated delay counts samples, whatever the output runs at.
constexpr double kLegacyDelayRate = 44100.0;

// Each removed property has one text, shared by its getter and setter, so reading and writing
// report the same error.
constexpr const char* kRolloffFactorRemoved =
    "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr const char* kMinVolumeRemoved = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr const char* kMaxVolumeRemoved = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";

void LogAbout(uint32_t mode, const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, mode, "", 0, instanceID);
}

// Guards the casts to AudioSourceCurveType in the two curve calls. Both ends are included, so a
// curve type added outside the range from rolloff to spread is refused until this test is widened.
bool IsCurveType(int32_t type)
{
    return type >= kAudioSourceCurveRolloff && type <= kAudioSourceCurveSpread;
}
} // namespace

namespace audiobindings
{
float AudioSource_get_volume(ScriptingObjectPtr self)
{
    // NativeOrRaise yields a reference, so the calls built on it do not test for null themselves;
    // the case of a wrapper without its native object is left to it.
    return NativeOrRaise<AudioSource>(self).GetVolume();
}

void AudioSource_set_volume(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<AudioSource>(self).SetVolume(value);
}

float AudioSource_get_pitch(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioSource>(self).GetPitch();
}

void AudioSource_set_pitch(ScriptingObjectPtr self, float value)
{
    // Resolved before the value is looked at, because both warnings carry the source's instance
    // ID.
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    // True for both positive and negative infinity. The early return keeps the pitch the source
    // already had, as does the one for NaN below.
    if (std::isinf(value))
    {
        LogAbout(kLogModeWarning, "Attempt to set pitch to infinite value from script ignored!", source.GetInstanceID());
        return;
    }
    // Needs its own test: NaN is not infinite, and it compares false with everything, so a range
    // check would not catch it reliably.
    if (std::isnan(value))
    {
        LogAbout(kLogModeWarning, "Attempt to set pitch to NaN value from script ignored!", source.GetInstanceID());
        return;
    }
    source.SetPitch(value);
}

float AudioSource_get_time(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioSource>(self).GetTime();
}

void AudioSource_set_time(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<AudioSource>(self).SetTime(value);
}

int32_t AudioSource_get_timeSamples(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<AudioSource>(self).GetTimeSamples());
}

void AudioSource_set_timeSamples(ScriptingObjectPtr self, int32_t value)
{
    // The source counts in unsigned samples. The cast keeps the bits, so a script's 44100 arrives
    // as 44100 and -1 arrives as 4294967295.
    NativeOrRaise<AudioSource>(self).SetTimeSamples(static_cast<uint32_t>(value));
}

ScriptingObjectPtr AudioSource_get_clip(ScriptingObjectPtr self)
{
    // The source refers to its clip by instance ID, so the managed object is looked up from that
    // ID on every read.
    return WrapperOfInstanceID(NativeOrRaise<AudioSource>(self).GetClipInstanceID());
}

void AudioSource_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    AudioClip* native = NativeOf<AudioClip>(clip);
    // ID 0 stands for no clip. A null argument, or a wrapper for which NativeOf finds no clip,
    // therefore clears the source's clip instead of raising.
    source.SetClipInstanceID(native != nullptr ? native->GetInstanceID() : 0);
}

ScriptingObjectPtr AudioSource_get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    return WrapperOfInstanceID(NativeOrRaise<AudioSource>(self).GetOutputAudioMixerGroup());
}

void AudioSource_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    AudioMixerGroup* native = NativeOf<AudioMixerGroup>(group);
    // The same rule as for the clip: without a native group the source is given ID 0, which takes
    // its output group away.
    source.SetOutputAudioMixerGroup(native != nullptr ? native->GetInstanceID() : 0);
}

// Makes a getter and setter pair whose names are pasted from name: priority gives
// AudioSource_get_priority and AudioSource_set_priority. Type is used for both the result and the
// argument, and the value passes through unchanged, so any limits have to be kept by the source's
// own setter.
#define QUELT_AUDIO_SOURCE_PROPERTY(name, Type, Getter, Setter)                                                        \
    Type AudioSource_get_##name(ScriptingObjectPtr self)                                                               \
    {                                                                                                                  \
        return NativeOrRaise<AudioSource>(self).Getter();                                                              \
    }                                                                                                                  \
    void AudioSource_set_##name(ScriptingObjectPtr self, Type value)                                                   \
    {                                                                                                                  \
        NativeOrRaise<AudioSource>(self).Setter(value);                                                                \
    }
// The variant for on/off properties. The setter takes a byte and compares it with 0, so the source
// gets a proper bool whichever nonzero byte arrives: 1 and 255 both mean true.
#define QUELT_AUDIO_SOURCE_SWITCH(name, Getter, Setter)                                                                \
    bool AudioSource_get_##name(ScriptingObjectPtr self)                                                               \
    {                                                                                                                  \
        return NativeOrRaise<AudioSource>(self).Getter();                                                              \
    }                                                                                                                  \
    void AudioSource_set_##name(ScriptingObjectPtr self, uint8_t value)                                                \
    {                                                                                                                  \
        NativeOrRaise<AudioSource>(self).Setter(value != 0);                                                           \
    }

// The first name is the one in the binding, the other two are the source's methods, and they need
// not match: spatializeInternal works on GetSpatialize and SetSpatialize. Each new entry must
// choose the macro that fits its type, since the switch form turns any number into true or false.
QUELT_AUDIO_SOURCE_SWITCH(loop, GetLoop, SetLoop)
QUELT_AUDIO_SOURCE_SWITCH(ignoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
QUELT_AUDIO_SOURCE_SWITCH(playOnAwake, GetPlayOnAwake, SetPlayOnAwake)
QUELT_AUDIO_SOURCE_SWITCH(ignoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
QUELT_AUDIO_SOURCE_PROPERTY(velocityUpdateMode, int32_t, GetVelocityUpdateMode, SetVelocityUpdateMode)
QUELT_AUDIO_SOURCE_PROPERTY(panStereo, float, GetPanStereo, SetPanStereo)
QUELT_AUDIO_SOURCE_PROPERTY(spatialBlend, float, GetSpatialBlend, SetSpatialBlend)
QUELT_AUDIO_SOURCE_SWITCH(spatializeInternal, GetSpatialize, SetSpatialize)
QUELT_AUDIO_SOURCE_SWITCH(spatializePostEffects, GetSpatializePostEffects, SetSpatializePostEffects)
QUELT_AUDIO_SOURCE_PROPERTY(reverbZoneMix, float, GetReverbZoneMix, SetReverbZoneMix)
QUELT_AUDIO_SOURCE_SWITCH(bypassEffects, GetBypassEffects, SetBypassEffects)
QUELT_AUDIO_SOURCE_SWITCH(bypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
QUELT_AUDIO_SOURCE_SWITCH(bypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
QUELT_AUDIO_SOURCE_PROPERTY(dopplerLevel, float, GetDopplerLevel, SetDopplerLevel)
QUELT_AUDIO_SOURCE_PROPERTY(spread, float, GetSpread, SetSpread)
QUELT_AUDIO_SOURCE_PROPERTY(priority, int32_t, GetPriority, SetPriority)
QUELT_AUDIO_SOURCE_SWITCH(mute, GetMute, SetMute)
QUELT_AUDIO_SOURCE_PROPERTY(minDistance, float, GetMinDistance, SetMinDistance)
QUELT_AUDIO_SOURCE_PROPERTY(maxDistance, float, GetMaxDistance, SetMaxDistance)
QUELT_AUDIO_SOURCE_PROPERTY(rolloffMode, int32_t, GetRolloffMode, SetRolloffMode)
#undef QUELT_AUDIO_SOURCE_PROPERTY
#undef QUELT_AUDIO_SOURCE_SWITCH

// The three removed properties answer without looking at the source at all.
float AudioSource_get_rolloffFactor(ScriptingObjectPtr)
{
    ReportError(kRolloffFactorRemoved);
    // The error is logged and not raised, so the script runs on with this 0.
    return 0.0f;
}

void AudioSource_set_rolloffFactor(ScriptingObjectPtr, float)
{
    // The value is dropped; even a null receiver gets this error and no null reference.
    ReportError(kRolloffFactorRemoved);
}

float AudioSource_get_minVolume(ScriptingObjectPtr)
{
    ReportError(kMinVolumeRemoved);
    return 0.0f;
}

void AudioSource_set_minVolume(ScriptingObjectPtr, float)
{
    ReportError(kMinVolumeRemoved);
}

float AudioSource_get_maxVolume(ScriptingObjectPtr)
{
    ReportError(kMaxVolumeRemoved);
    return 0.0f;
}

void AudioSource_set_maxVolume(ScriptingObjectPtr, float)
{
    ReportError(kMaxVolumeRemoved);
}

bool AudioSource_get_isPlaying(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioSource>(self).IsPlaying();
}

bool AudioSource_get_isVirtual(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioSource>(self).IsVirtual();
}

void AudioSource_Play(ScriptingObjectPtr self, uint64_t delay)
{
    // Uses NativeOf where its neighbours use NativeOrRaise, so that the deprecation warning can be
    // logged before the null reference is raised.
    AudioSource* source = NativeOf<AudioSource>(self);
    // A delay of 0 is the plain Play call and stays quiet. With a missing source the warning goes
    // out under instance ID 0.
    if (delay != 0)
        LogAbout(kLogModeWarning, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            source != nullptr ? source->GetInstanceID() : 0);
    // Has to leave the function, because the source is dereferenced right after it.
    if (source == nullptr)
        RaiseNullReferenceException();
    // The source takes one number for both kinds of start: a negative one is a delay in seconds, a
    // positive one a time on the audio clock. A delay of 22050 samples becomes 22050 / 44100 = 0.5
    // and is passed as -0.5. A delay of 0 gives -0.0, which compares equal to 0.
    source->Play(-(static_cast<double>(delay) / kLegacyDelayRate));
}

// A NaN, infinite or huge time goes on to the source, whose play refuses it with a warning: the
// product of rate and time would be no clock.
void AudioSource_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    // Turned negative to mark it as a delay: 1.5 seconds goes on as -1.5. A script's -1.5 fails to
    // be a delay and becomes 0, since negating it would give 1.5 and be taken for a clock time.
    source.Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay));
}

void AudioSource_PlayScheduled(ScriptingObjectPtr self, double time)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    // The clamp keeps the sign's meaning: a script's -2.0 passed on as it is would be taken for a
    // delay of two seconds, not for a time already past. A NaN fails the comparison and goes on to
    // the source.
    source.Play(time < 0.0 ? 0.0 : time);
}

void AudioSource_SetScheduledStartTime(ScriptingObjectPtr self, double time)
{
    NativeOrRaise<AudioSource>(self).SetScheduledStartTime(time);
}

void AudioSource_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    NativeOrRaise<AudioSource>(self).SetScheduledEndTime(time);
}

void AudioSource_Stop(ScriptingObjectPtr self)
{
    NativeOrRaise<AudioSource>(self).Stop(true);
}

void AudioSource_Pause(ScriptingObjectPtr self)
{
    NativeOrRaise<AudioSource>(self).Pause();
}

void AudioSource_UnPause(ScriptingObjectPtr self)
{
    NativeOrRaise<AudioSource>(self).UnPause();
}

void AudioSource_PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    // The receiver is resolved before the clip, so a missing source is dealt with even when the
    // clip is missing too.
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    // Without a native clip nothing is played and nothing is logged.
    if (AudioClip* native = NativeOf<AudioClip>(clip))
        source.PlayOneShot(*native, volumeScale);
}

void AudioSource_GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    int count = 0;
    // Pointer and count come from the same FloatsOf call, so the source is told the length that
    // belongs to this array. The samples are written through the pointer and there is no copying
    // back afterwards. A null pointer skips the call.
    if (float* data = FloatsOf(samples, count))
        source.GetOutputData(data, count, channel);
}

void AudioSource_GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    int count = 0;
    // Filled in place like the output data. Channel and window are handed on as the script gave
    // them.
    if (float* data = FloatsOf(samples, count))
        source.GetSpectrumData(data, count, channel, window);
}

ScriptingObjectPtr AudioSource_GetCustomCurve(ScriptingObjectPtr self, int32_t type)
{
    const AudioSource& source = NativeOrRaise<AudioSource>(self);
    // Tested while the type is still a plain integer, so the cast below sees a value inside the
    // enum's range. A script that passes another number gets an error and null.
    if (!IsCurveType(type))
    {
        LogAbout(kLogModeError, "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", source.GetInstanceID());
        return nullptr;
    }
    // The script receives its own copy: editing its keys leaves the source's curve alone until the
    // curve is given back through SetCustomCurve.
    return NewManagedCurveCopy(source.GetCustomCurve(static_cast<AudioSourceCurveType>(type)));
}

void AudioSource_SetCustomCurve(ScriptingObjectPtr self, int32_t type, ScriptingObjectPtr curve)
{
    AudioSource& source = NativeOrRaise<AudioSource>(self);
    // The argument is tested before its native pointer is read. The result can still be null for a
    // wrapper that is not connected to a curve, which the next test catches.
    const auto* native = curve != nullptr ? static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(curve)) : nullptr;
    // A null curve, an unconnected one and one without keys share one error. This test comes
    // before the type check, so a call with both arguments wrong reports the curve alone. The null
    // test must stay first, since the key count is read through the pointer.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        LogAbout(kLogModeError, "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
            source.GetInstanceID());
        return;
    }
    if (!IsCurveType(type))
    {
        LogAbout(kLogModeError, "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", source.GetInstanceID());
        // The source is unchanged on either early return; a curve reaches it once both tests have
        // passed.
        return;
    }
    source.SetCustomCurve(static_cast<AudioSourceCurveType>(type), *native);
}

bool AudioSource_SetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float value)
{
    // The result is the source's own answer, handed to the script without a log entry here. The
    // other three plug-in parameter calls do the same.
    return NativeOrRaise<AudioSource>(self).SetSpatializerFloat(index, value);
}

bool AudioSource_GetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float* value)
{
    // The script's output pointer goes straight to the source, so what it holds after a false is
    // up to GetSpatializerFloat.
    return NativeOrRaise<AudioSource>(self).GetSpatializerFloat(index, value);
}

bool AudioSource_SetAmbisonicDecoderFloat(ScriptingObjectPtr self, int32_t index, float value)
{
    return NativeOrRaise<AudioSource>(self).SetAmbisonicDecoderFloat(index, value);
}

bool AudioSource_GetAmbisonicDecoderFloat(ScriptingObjectPtr self, int32_t index, float* value)
{
    return NativeOrRaise<AudioSource>(self).GetAmbisonicDecoderFloat(index, value);
}

int32_t AudioSource_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioSource>(self).GetExtensionProperties().GetCount();
}

int32_t AudioSource_GetNumExtensionPropertiesForThisExtension(ScriptingObjectPtr self, const int32_t* extensionName)
{
    // The extension's name comes as a pointer to an integer and is read here without a test, so it
    // must not be null.
    return NativeOrRaise<AudioSource>(self).GetExtensionProperties().GetCountForExtension(*extensionName);
}

// The name goes out through the pointer instead of the return value. The index is passed to the
// property list as it came.
void AudioSource_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = NativeOrRaise<AudioSource>(self).GetExtensionProperties().ReadExtensionName(index);
}

// Works like AudioSource_ReadExtensionName with the same kind of index, but answers the property's
// own name.
void AudioSource_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = NativeOrRaise<AudioSource>(self).GetExtensionProperties().ReadPropertyName(index);
}

float AudioSource_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return NativeOrRaise<AudioSource>(self).GetExtensionProperties().ReadPropertyValue(index);
}

bool AudioSource_ReadExtensionProperty(ScriptingObjectPtr self, const int32_t* extensionName, const int32_t* propertyName,
    float* value)
{
    // Names and value are all dereferenced to make the call, so none of the three pointers may be
    // null. The value is passed on by reference and the list can write straight into the script's
    // variable.
    return NativeOrRaise<AudioSource>(self).GetExtensionProperties().Read(*extensionName, *propertyName, *value);
}

void AudioSource_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName)
{
    // One extension is named per call; clearing several takes a call for each.
    NativeOrRaise<AudioSource>(self).GetExtensionProperties().ClearExtension(*extensionName);
}

// Builds the pair in a fixed order: managed object, native memory, then the link between them.
// Either of the first two can fail, and the result is then null, so callers must be ready for it.
ScriptingObjectPtr NewManagedCurveCopy(const AnimationCurveFloat& curve)
{
    ScriptingObjectPtr managed = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowAnimationCurve));
    if (managed == nullptr)
        return nullptr;
    // Under the label the managed curve's clean-up frees with.
    void* block = AllocateMemory(sizeof(AnimationCurveFloat), alignof(AnimationCurveFloat), kMemAnimation,
        kAllocateOptionReturnNullIfOutOfMemory);
    // The managed object already exists here but has no native curve, so it is not handed out and
    // is left to the garbage collector.
    if (block == nullptr)
        return nullptr;
    // The copy is constructed inside the block just allocated, and from here on it belongs to the
    // managed object. It must not be freed on this side.
    ConnectWrapperToNative(managed, new (block) AnimationCurveFloat(curve));
    return managed;
}
} // namespace audiobindings
