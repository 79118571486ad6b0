#include "Modules/Audio/Public/AudioModule.h"

#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioSettingsBindings.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"

namespace
{
// Set before main, as the kit compares it at every start-up.
const uint32_t s_EngineAudioKitDebugLevel = 0x09000000;

struct AudioModuleRegistration
{
    AudioModuleRegistration() { SetModuleRegistrationHook(kModuleSlotAudio, &RegisterAudioRuntimeCallbacks); }
};
AudioModuleRegistration s_AudioModuleRegistration;

void DoNothingForAudioClass() {}

// The module interface's answers come from the audio manager; without one they stay neutral.
class AudioModule final : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    int GetOutputDriverCount() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
    }
    bool IsAudioDisabled() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && manager->IsAudioDisabled();
    }
    bool SetActiveOutputDriver(const uint8_t* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return false;
        FMOD_GUID guid{};
        if (identifier != nullptr)
            memcpy(&guid, identifier, sizeof(guid));
        return manager->SetActiveOutputDriver(identifier != nullptr ? &guid : nullptr);
    }
    void SelectInputDevice(const uint8_t* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        FMOD_GUID guid{};
        if (identifier != nullptr)
            memcpy(&guid, identifier, sizeof(guid));
        manager->SetActiveInputDriver(identifier != nullptr ? &guid : nullptr);
    }
};

AudioModule* s_AudioModule = nullptr;

// What the player's pause and quit ask of audio: muting is the manager's player pause (sounds hold
// their place and the DSP time stands still); quitting holds every sound for good, so that nothing
// plays on while the engine shuts down.
class AudioPlayerLifecycleServices final : public PlayerLifecycleServices
{
public:
    void PauseAudio(bool muted) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPausedByPlayer(muted);
    }
    void QuitAudio() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPausedByPlayer(true);
    }
};
AudioPlayerLifecycleServices s_AudioPlayerLifecycleServices;

void UpdateAudioFixedStep()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void UpdateAudioFrame()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}
} // namespace

uint32_t GetEngineAudioKitDebugLevel()
{
    return s_EngineAudioKitDebugLevel;
}

void RegisterAudioRuntimeCallbacks()
{
    // The module's classes in its fixed order; the classes of later parts of the module join here.
    RegisterCatalogueClass(11, &AudioManager::CreateInstance, int32_t(sizeof(AudioManager)),
        ClassCallbacks{&DoNothingForAudioClass, nullptr, &DoNothingForAudioClass});
    RegisterAudioModuleCallbacks(GetModuleCallbacks());
}

void RegisterAudioModuleCallbacks(ModuleCallbacks& callbacks)
{
    if (!callbacks.registerScriptBindings.Contains(&RegisterAudioSettingsBindings))
        callbacks.registerScriptBindings.Register(&RegisterAudioSettingsBindings);
    callbacks.initialize.Register(&InitializeAudioModuleInterface);
    callbacks.cleanup.Register(&CleanupAudioModuleInterface);
}

void InitializeAudioModuleInterface()
{
    if (s_AudioModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(AudioModule), alignof(AudioModule), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    s_AudioModule = new (memory) AudioModule();
    SetAudioModuleInterface(s_AudioModule);
    AddPlayerLifecycleServices(&s_AudioPlayerLifecycleServices);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioFixedUpdate, &UpdateAudioFixedStep);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioUpdate, &UpdateAudioFrame);
}

void CleanupAudioModuleInterface()
{
    if (s_AudioModule == nullptr)
        return;
    SetPlayerLoopEntry(kPlayerLoopEntryAudioFixedUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioUpdate, nullptr);
    RemovePlayerLifecycleServices(&s_AudioPlayerLifecycleServices);
    SetAudioModuleInterface(nullptr);
    s_AudioModule->~AudioModule();
    FreeMemory(s_AudioModule, kMemAudio);
    s_AudioModule = nullptr;
}
