// The internal calls of the audio settings: reads of the audio manager (neutral without one or
// without a sound system), the deprecated setters that reset the sound system with one value of
// the configuration replaced, and the configuration record itself.
#include <cstdio>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Where the settings' kit failures are reported from: the place scripts have always seen.
constexpr const char* kAudioBindingsSource = "artifacts/generated/common/modules/Audio/AudioBindings.gen";
// Printed in the parentheses after the source path, so a failure reads "...AudioBindings.gen(150)
// : Error executing ...". It is fixed text for the log and does not follow the position of the
// call in this code.
constexpr int kGetDSPBufferSizeLine = 150;

// A reset with one value of the running configuration replaced; false without a manager.
template<class Replace>
bool ResetWith(Replace replace)
{
    // Not const, unlike in the getters, because SetConfiguration changes the manager.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return false;
    // A full copy of the running configuration is the base, so the fields that replace leaves
    // alone go back with the values they had.
    AudioConfiguration configuration = manager->GetConfiguration();
    replace(configuration);
    // A configuration the manager turns down gives the same false as a missing manager, so the
    // callers print one failure warning for both.
    return manager->SetConfiguration(configuration);
}

// The "audio is off" error, only when the project switched audio off: a sound system that failed
// to start stays silent.
void ReportIfAudioDisabled(const AudioManager* manager, const char* message)
{
    // A missing manager is silent as well: without it nothing tells whether the project switched
    // audio off.
    if (manager != nullptr && manager->IsAudioDisabled())
        ReportError(message);
}
} // namespace

namespace audiobindings
{
int32_t AudioSettings_get_driverCapabilities()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDriverSpeakerMode() : 0;
}

int32_t AudioSettings_get_speakerMode()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDefaultSpeakerMode() : 0;
}

bool AudioSettings_get_queltAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    // No manager answers false, so true means that a manager exists and says audio is disabled.
    return manager != nullptr && manager->IsAudioDisabled();
}

double AudioSettings_get_dspTime()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_get_profilerCaptureFlags()
{
    // A constant: the manager is not asked, so the answer is the same with and without a sound
    // system.
    return 0;
}

ScriptingStringPtr AudioSettings_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return EngineStringToScriptingString(manager != nullptr ? manager->GetSpatializerPluginNameInUse() : core::string());
}

ScriptingStringPtr AudioSettings_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return EngineStringToScriptingString(manager != nullptr ? manager->GetAmbisonicDecoderPluginNameInUse() : core::string());
}

void AudioSettings_GetConfiguration(AudioConfiguration* configuration)
{
    const AudioManager* manager = GetAudioManagerPtr();
    // Without a manager the record is not written, so the caller keeps whatever it held before the
    // call.
    if (manager != nullptr && configuration != nullptr)
        *configuration = manager->GetConfiguration();
}

bool AudioSettings_Reset(const AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManagerPtr();
    // Both null tests come before the dereference. False covers a missing manager, a null record
    // and a configuration the manager refuses.
    return manager != nullptr && configuration != nullptr && manager->SetConfiguration(*configuration);
}

void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    const AudioManager* manager = GetAudioManagerPtr();
    // A missing manager and a manager without a sound system fold into one null here;
    // ReportIfAudioDisabled gets the manager itself and tells them apart.
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        ReportIfAudioDisabled(manager,
            "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.");
        // Neither output has been written at this point, so the caller's values stand.
        return;
    }
    // The kit writes both outputs directly. It takes the length as unsigned, and the cast lets it
    // fill the script's signed 32-bit integer in place.
    const FMOD_RESULT result = system->getDSPBufferSize(reinterpret_cast<unsigned int*>(bufferLength), numBuffers);
    if (result != FMOD_OK)
    {
        char message[512];
        // The text is bounded by the 512 bytes of the buffer: snprintf cuts a longer one short and
        // still ends it with a null.
        snprintf(message, sizeof(message), "%s(%d) : Error executing %s (%s)", kAudioBindingsSource, kGetDSPBufferSizeLine,
            "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)", AudioKitErrorText(result));
        ReportError(message);
    }
}

// The second argument, the number of buffers, is ignored; the buffer length is the one field
// replaced.
void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    // Comes before the attempt, so a successful call warns once and a failed one twice.
    ReportWarning("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                  "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    if (!ResetWith([bufferLength](AudioConfiguration& configuration) { configuration.dspBufferSize = bufferLength; }))
        ReportWarning("SetDSPBufferSize failed");
}

int32_t AudioSettings_get_outputSampleRate()
{
    const AudioManager* manager = GetAudioManagerPtr();
    // The manager is tested first because the second test calls through it.
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
    {
        ReportIfAudioDisabled(manager,
            "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.");
        // Both cases give a rate of 0, with or without the error, so a caller that divides by the
        // rate has to test for it.
        return 0;
    }
    return manager->GetOutputSampleRate();
}

void AudioSettings_set_outputSampleRate(int32_t rate)
{
    ReportWarning("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                  "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    // The rate is replaced in a copy of the running configuration, so speaker mode and buffer size
    // are handed back unchanged with it.
    if (!ResetWith([rate](AudioConfiguration& configuration) { configuration.sampleRate = rate; }))
        ReportWarning("Setting AudioSettings.outputSampleRate failed");
}

void AudioSettings_set_speakerMode(int32_t mode)
{
    ReportWarning("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
                  "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    // The mode goes in as the script gave it; whether it is accepted is decided by
    // SetConfiguration, whose false brings the second warning.
    if (!ResetWith([mode](AudioConfiguration& configuration) { configuration.speakerMode = mode; }))
        ReportWarning("Setting AudioSettings.speakerMode failed");
}
} // namespace audiobindings
