// The internal calls of the audio settings: reads of the audio manager, 0 without one.
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioSettingsBindings.h"

namespace
{
double AudioSettings_get_dspTime()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_get_outputSampleRate()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetOutputSampleRate() : 0;
}
} // namespace

#include "AudioSettingsBindings.gen.h"
