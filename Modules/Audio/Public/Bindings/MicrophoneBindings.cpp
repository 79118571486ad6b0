// The internal calls of the microphone: each names a recording device; a name the audio manager
// cannot map to a device (no record driver at all) makes the call do nothing and answer null,
// false or 0.
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioBindingNatives.h"
#include "Modules/Audio/Public/Bindings/AudioBindingObjects.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace
{
// The device a script's name stands for, with its manager; -1 (and no manager) for none.
int32_t MicrophoneDevice(ScriptingStringPtr deviceName, AudioManager*& manager)
{
    manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return -1;
    return manager->GetMicrophoneDeviceIndex(ScriptingStringToUTF8(deviceName));
}
} // namespace

namespace audiobindings
{
ScriptingObjectPtr Microphone_Start(ScriptingStringPtr deviceName, uint8_t loop, int32_t lengthSec, int32_t frequency)
{
    AudioManager* manager = nullptr;
    const int32_t device = MicrophoneDevice(deviceName, manager);
    if (device < 0)
        return nullptr;
    return WrapperOfInstanceID(manager->StartRecording(device, loop != 0, lengthSec, frequency));
}

void Microphone_End(ScriptingStringPtr deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = MicrophoneDevice(deviceName, manager);
    if (device >= 0)
        manager->EndRecording(device);
}

bool Microphone_IsRecording(ScriptingStringPtr deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = MicrophoneDevice(deviceName, manager);
    return device >= 0 && manager->IsRecording(device);
}

int32_t Microphone_GetPosition(ScriptingStringPtr deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = MicrophoneDevice(deviceName, manager);
    return device >= 0 ? manager->GetRecordPosition(device) : 0;
}

void Microphone_GetDeviceCaps(ScriptingStringPtr deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    AudioManager* manager = nullptr;
    const int32_t device = MicrophoneDevice(deviceName, manager);
    if (device >= 0)
        manager->GetRecordDriverCaps(device, *minFreq, *maxFreq);
}

ScriptingArrayPtr Microphone_get_devices()
{
    AudioManager* manager = GetAudioManagerPtr();
    dynamic_array<core::string> names(kMemTempAlloc);
    if (manager != nullptr)
        names = manager->GetMicrophoneDevices();
    ScriptingArrayPtr array =
        NewScriptingArray(GetCommonScriptingClasses().string, sizeof(ScriptingStringPtr), static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i), EngineStringToScriptingString(names[i]));
    return array;
}
} // namespace audiobindings
