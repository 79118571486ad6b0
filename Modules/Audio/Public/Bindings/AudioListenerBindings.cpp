// The internal calls of the listener: the audio manager's listener-wide pause and volume, the
// whole mix's output and spectrum data, the velocity mode, and the extension properties that
// plug-ins left on a listener; and the extension manager's current listener.
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Runtime/Mono/ManagedExceptions.h"


namespace audiobindings
{
// With no audio manager the answer is false. The null test has to stay on the left, because &&
// then stops before GetPause is reached through a null pointer.
bool AudioListener_get_pause()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetPause();
}

// The flag arrives as a byte and any nonzero value counts as true, so 2 pauses just as 1 does.
// With no manager the request is dropped, and nothing here keeps it for later.
void AudioListener_set_pause(uint8_t paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused != 0);
}

// Answers 0 when there is no manager, which a caller cannot tell apart from a mix whose volume
// really is 0.
float AudioListener_get_volume()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}

void AudioListener_set_volume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetVolume(volume);
}

// The mode crosses as a plain integer in both directions. NativeOrRaise's result is used with no
// null test, so it must not come back for a wrapper without its object.
int32_t AudioListener_get_velocityUpdateMode(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioListener>(self).GetVelocityUpdateMode();
}

void AudioListener_set_velocityUpdateMode(ScriptingObjectPtr self, int32_t mode)
{
    NativeOrRaise<AudioListener>(self).SetVelocityUpdateMode(mode);
}

// Works on the mix rather than on one listener, so it takes no receiver. FloatsOf has to run
// first, since it supplies both the sample pointer and, through its second argument, the count. An
// invalid channel becomes an exception; any other result returns to the script without a word.
void AudioListener_GetOutputDataHelper(ScriptingArrayPtr samples, int32_t channel)
{
    int count = 0;
    float* data = FloatsOf(samples, count);
    if (AudioListener::GetOutputData(data, count, channel) == AudioListener::MixDataResult::kInvalidChannel)
        RaiseArgumentException("AudioListener.GetOutputDataHelper failed; invalid channel");
}

void AudioListener_GetSpectrumDataHelper(ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    int count = 0;
    float* data = FloatsOf(samples, count);
    if (AudioListener::GetSpectrumData(data, count, channel, window) == AudioListener::MixDataResult::kInvalidChannel)
        RaiseArgumentException("AudioListener.GetSpectrumDataHelper failed; invalid channel");
}

int32_t AudioListener_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return NativeOrRaise<AudioListener>(self).GetExtensionProperties().GetCount();
}

// The name comes as the address of an integer and is read with no null test, so the caller must
// pass a valid pointer.
int32_t AudioListener_GetNumExtensionPropertiesForThisExtension(ScriptingObjectPtr self, const int32_t* extensionName)
{
    return NativeOrRaise<AudioListener>(self).GetExtensionProperties().GetCountForExtension(*extensionName);
}

void AudioListener_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = NativeOrRaise<AudioListener>(self).GetExtensionProperties().ReadExtensionName(index);
}

void AudioListener_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = NativeOrRaise<AudioListener>(self).GetExtensionProperties().ReadPropertyName(index);
}

float AudioListener_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return NativeOrRaise<AudioListener>(self).GetExtensionProperties().ReadPropertyValue(index);
}

// Read gets the caller's float by reference and stores into it directly, with no copy in between.
// The boolean is Read's own answer, passed on unchanged.
bool AudioListener_ReadExtensionProperty(ScriptingObjectPtr self, const int32_t* extensionName, const int32_t* propertyName,
    float* value)
{
    return NativeOrRaise<AudioListener>(self).GetExtensionProperties().Read(*extensionName, *propertyName, *value);
}

void AudioListener_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName)
{
    NativeOrRaise<AudioListener>(self).GetExtensionProperties().ClearExtension(*extensionName);
}

// Null covers two cases: no manager, or a manager with no active listener. Otherwise the
// listener's wrapper is returned, made on the spot if it has none yet.
ScriptingObjectPtr AudioExtensionManager_GetAudioListener()
{
    const AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetActiveAudioListener() : nullptr;
    return listener != nullptr ? GetOrCreateManagedWrapper(listener) : nullptr;
}
} // namespace audiobindings
