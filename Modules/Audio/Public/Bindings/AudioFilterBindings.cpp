// The internal calls of the built-in filters: each getter reads the stored value, each setter
// stores it and writes the filter's parameters to its unit (the filter clamps where it does). The
// echo keeps its delay in whole units, the chorus has no feedback any more, the reverb's preset
// goes through the preset setter and the low-pass cutoff through its curve.
#include <cmath>
#include <limits>

#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Curves/AnimationCurve.h"

namespace
{
// Truncated toward zero into the unsigned range: a negative or NaN delay is 0 and a huge one the
// largest, where a bare conversion would be undefined.
uint32_t WholeDelay(float value)
{
    // The test is negated so that NaN lands here too: each ordered comparison with NaN is false,
    // so a plain value <= 0 would let it through to the cast.
    if (!(value > 0.0f))
        return 0;
    // The bound is 2^32, which a float holds exactly. The largest integer, 4294967295, would round
    // up to it, and the next float below is 4294967040, so whatever passes this test fits the
    // cast. Infinity stops here as well.
    if (value >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    // The fraction is dropped, not rounded: 10.9 gives 10 and 0.5 gives 0.
    return static_cast<uint32_t>(value);
}
} // namespace

namespace audiobindings
{
// Makes one getter and setter pair by pasting the filter's class and the script's name together.
// The parameter is looked up inside the class, so kDryMix of the chorus and kDryMix of the echo
// stay separate. A wrapper without its object raises before the filter is touched, and the value
// is passed on as it came, with no range check here.
#define QUELT_AUDIO_FILTER_PARAMETER(Filter, name, parameter)                                                          \
    float Filter##_get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                                  \
        return NativeOrRaise<Filter>(self).GetParameter(Filter::parameter);                                            \
    }                                                                                                                  \
    void Filter##_set_##name(ScriptingObjectPtr self, float value)                                                     \
    {                                                                                                                  \
        NativeOrRaise<Filter>(self).SetParameter(Filter::parameter, value);                                            \
    }

// Expands to AudioChorusFilter_get_dryMix and AudioChorusFilter_set_dryMix, so a change to the
// second argument renames both functions.
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, dryMix, kDryMix)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, wetMix1, kWetMix1)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, wetMix2, kWetMix2)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, wetMix3, kWetMix3)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, delay, kDelay)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, rate, kRate)
QUELT_AUDIO_FILTER_PARAMETER(AudioChorusFilter, depth, kDepth)

// The chorus lost its feedback: neither call looks at the filter.
float AudioChorusFilter_get_feedback(ScriptingObjectPtr)
{
    // As the wrapper is not resolved, a destroyed filter reads 0 here instead of raising a null
    // reference as the other getters do.
    return 0.0f;
}

// The value is dropped: setting 0.5 and reading back still gives 0.
void AudioChorusFilter_set_feedback(ScriptingObjectPtr, float)
{
}

// The script's name and the constant are separate arguments, so either can change without the
// other.
QUELT_AUDIO_FILTER_PARAMETER(AudioDistortionFilter, distortionLevel, kDistortionLevel)

float AudioEchoFilter_get_delay(ScriptingObjectPtr self)
{
    return static_cast<float>(NativeOrRaise<AudioEchoFilter>(self).GetDelay());
}

void AudioEchoFilter_set_delay(ScriptingObjectPtr self, float value)
{
    // The conversion comes before the filter sees the delay: 250.7 is passed as 250 and -5 as 0.
    NativeOrRaise<AudioEchoFilter>(self).SetDelay(WholeDelay(value));
}

// The echo's delay is missing from this list because its pair above converts between float and
// whole units, which the macro does not do.
QUELT_AUDIO_FILTER_PARAMETER(AudioEchoFilter, decayRatio, kDecayRatio)
QUELT_AUDIO_FILTER_PARAMETER(AudioEchoFilter, dryMix, kDryMix)
QUELT_AUDIO_FILTER_PARAMETER(AudioEchoFilter, wetMix, kWetMix)
QUELT_AUDIO_FILTER_PARAMETER(AudioHighPassFilter, cutoffFrequency, kCutoffFrequency)
QUELT_AUDIO_FILTER_PARAMETER(AudioHighPassFilter, highpassResonanceQ, kResonanceQ)

float AudioLowPassFilter_get_cutoffFrequency(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioLowPassFilter>(self).GetCutoffFrequency();
}

void AudioLowPassFilter_set_cutoffFrequency(ScriptingObjectPtr self, float value)
{
    // Not a plain parameter write, because AudioSource::UpdateChannels sets the cutoff again from
    // the filter's curve at each update. With a curve of one key, distance plays no part: a key of
    // 0.5 gives 0.5 * 21990 + 10 = 11005.
    NativeOrRaise<AudioLowPassFilter>(self).SetCutoffFrequency(value);
}

ScriptingObjectPtr AudioLowPassFilter_get_customCutoffCurve(ScriptingObjectPtr self)
{
    return NewManagedCurveCopy(NativeOrRaise<AudioLowPassFilter>(self).GetCustomCutoffCurve());
}

void AudioLowPassFilter_set_customCutoffCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    // The lookup that does not raise is used so that the curve is judged first: with a bad curve
    // and no filter, the script gets the logged error and no exception.
    AudioLowPassFilter* filter = NativeOf<AudioLowPassFilter>(self);
    const auto* native = curve != nullptr ? static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(curve)) : nullptr;
    // A missing wrapper and one without a native curve both end up null here. A curve without keys
    // is refused too: CurveAtDistance reads it as 0, which would pull the cutoff down to 10.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        ReportFixedPlace("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
            kLogModeError, "", 0, filter != nullptr ? filter->GetInstanceID() : 0);
        // The filter keeps the curve it had.
        return;
    }
    // Reached only with a usable curve. The filter is null for a missing or destroyed object and
    // also for one of another class.
    if (filter == nullptr)
        RaiseNullReferenceException();
    filter->SetCustomCutoffCurve(*native);
}

float AudioLowPassFilter_get_lowpassResonanceQ(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioLowPassFilter>(self).GetResonance();
}

void AudioLowPassFilter_set_lowpassResonanceQ(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<AudioLowPassFilter>(self).SetResonance(value);
}

int32_t AudioReverbFilter_get_reverbPreset(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioReverbFilter>(self).GetReverbPreset();
}

void AudioReverbFilter_set_reverbPreset(ScriptingObjectPtr self, int32_t preset)
{
    // The preset is an integer with its own setter, so it stays outside the float pairs below.
    NativeOrRaise<AudioReverbFilter>(self).SetReverbPreset(preset);
}

// The two delays in this list stay floats, unlike the echo's: a reflectionsDelay of 0.02 is passed
// on as 0.02, where WholeDelay would make it 0.
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, dryLevel, kDryLevel)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, room, kRoom)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, roomHF, kRoomHF)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, roomLF, kRoomLF)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, decayTime, kDecayTime)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, decayHFRatio, kDecayHFRatio)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, reflectionsLevel, kReflectionsLevel)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, reflectionsDelay, kReflectionsDelay)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, reverbLevel, kReverbLevel)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, reverbDelay, kReverbDelay)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, hfReference, kHFReference)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, lfReference, kLFReference)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, diffusion, kDiffusion)
QUELT_AUDIO_FILTER_PARAMETER(AudioReverbFilter, density, kDensity)
#undef QUELT_AUDIO_FILTER_PARAMETER
} // namespace audiobindings
