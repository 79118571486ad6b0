/*
 * Connects audio and video textures to the engine: it registers their classes and script bindings,
 * and installs the interface object through which other code reaches the audio manager. A static
 * object sets a registration hook during static initialisation; the hook's function registers the
 * classes and adds the initialize and cleanup callbacks. Initialize creates the single
 * AudioModule, installs it and sets three player loop entries, and cleanup undoes this. The loop
 * entries and the pause and quit services go through the installed interface. AudioModule has no
 * data of its own: calls that need the audio manager look it up each time.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/Bindings/AudioPlayableBindings.h"
#include "Modules/Audio/Public/Bindings/MovieTextureBindings.h"
#include "Modules/Audio/Public/Bindings/WebCamTextureBindings.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"
#include "Modules/Audio/Public/Filters/AudioReverbZone.h"
#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Modules/Audio/Public/Movies/WebCamTexture.h"
#include "Runtime/Core/Services/MovieDataStream.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"

namespace
{
// Set before main, as the kit compares it at every start-up.
const uint32_t s_EngineAudioKitDebugLevel = 0x09000000;

// Its constructor hands over the hook while static objects are being built, so
// RegisterAudioRuntimeCallbacks must not be expected to have run by then: the constructor passes
// its address and does not call it.
struct AudioModuleRegistration
{
    AudioModuleRegistration() { SetModuleRegistrationHook(kModuleSlotAudio, &RegisterAudioRuntimeCallbacks); }
};
// Nothing reads this object; it exists so that its constructor runs.
AudioModuleRegistration s_AudioModuleRegistration;

// Fills the first and third callbacks of the audio manager's row, which are set to a function
// although there is nothing to do.
void DoNothingForAudioClass() {}

// The module's classes in their fixed order. A row without a factory is the marked place of a class
// not built yet (the reverb zone and the three video textures): its owner fills it in when it lands.
struct AudioModuleClassRow
{
    PersistentTypeID id;
    // Tested for null by RegisterAudioModuleClasses, which then skips the row.
    ObjectFactory factory;
    // The size of the C++ type, passed to the registrar beside the factory. It must name the same
    // class as the factory in its row, as nothing checks that the two agree.
    int32_t size;
    ClassCallbacks callbacks;
};

// The rows are registered from top to bottom, and the IDs are not in numeric order, so a row
// should not be moved to sort them. AudioBehaviour, AudioFilter and BaseVideoTexture use
// CreateNoObjectInstance: that is not a null factory, so these types are registered too.
const AudioModuleClassRow kAudioModuleClasses[] = {
    {11, &AudioManager::CreateInstance, int32_t(sizeof(AudioManager)),
        ClassCallbacks{&DoNothingForAudioClass, nullptr, &DoNothingForAudioClass}},
    {81, &AudioListener::CreateInstance, int32_t(sizeof(AudioListener)), ClassCallbacks{&AudioListener::InitializeClass, nullptr, nullptr}},
    {82, &AudioSource::CreateInstance, int32_t(sizeof(AudioSource)), ClassCallbacks{&AudioSource::InitializeClass, nullptr, nullptr}},
    {83, &AudioClip::CreateInstance, int32_t(sizeof(AudioClip)), {}},
    {180, &CreateNoObjectInstance, int32_t(sizeof(AudioBehaviour)), {}},
    {271, &SampleClip::CreateInstance, int32_t(sizeof(SampleClip)), {}},
    {164, &AudioReverbFilter::CreateInstance, int32_t(sizeof(AudioReverbFilter)), {}},
    {165, &AudioHighPassFilter::CreateInstance, int32_t(sizeof(AudioHighPassFilter)), {}},
    {166, &AudioChorusFilter::CreateInstance, int32_t(sizeof(AudioChorusFilter)), {}},
    {167, &AudioReverbZone::CreateInstance, int32_t(sizeof(AudioReverbZone)), {}},
    {168, &AudioEchoFilter::CreateInstance, int32_t(sizeof(AudioEchoFilter)), {}},
    {169, &AudioLowPassFilter::CreateInstance, int32_t(sizeof(AudioLowPassFilter)), {}},
    {170, &AudioDistortionFilter::CreateInstance, int32_t(sizeof(AudioDistortionFilter)), {}},
    {181, &CreateNoObjectInstance, int32_t(sizeof(AudioFilter)), {}},
    {240, &AudioMixer::CreateInstance, int32_t(sizeof(AudioMixer)), {}},
    {273, &AudioMixerGroup::CreateInstance, int32_t(sizeof(AudioMixerGroup)), {}},
    {272, &AudioMixerSnapshot::CreateInstance, int32_t(sizeof(AudioMixerSnapshot)), {}},
    {237, &CreateNoObjectInstance, int32_t(sizeof(BaseVideoTexture)), {}},
    {152, &MovieTexture::CreateInstance, int32_t(sizeof(MovieTexture)), {}},
    {158, &WebCamTexture::CreateInstance, int32_t(sizeof(WebCamTexture)), {}},
};

// A scene's components enter their managers in component order, so a source may start before the
// behaviour beside it has a script filter: the filter joins the source's chain (or else the
// listener's) as soon as its behaviour enters its managers.
void JoinPlayingChain(ScriptAudioFilter& filter)
{
    // A behaviour without a game object has no neighbours to look among, and a filter that a
    // source already plays needs no second joining.
    GameObject* gameObject = filter.GetBehaviour().GetGameObjectPtr();
    if (gameObject == nullptr || filter.IsPlayedBySource())
        return;
    // A source counts when it has a wet group; one without it is passed over and the listener is
    // tried instead, provided it has been added to its manager. If neither qualifies, nothing
    // happens here and the filter stays unjoined.
    if (auto* source = static_cast<AudioSource*>(FindComponentOfType(*gameObject, *AudioSource::GetClassTypeRecord()));
        source != nullptr && source->GetWetGroup() != nullptr)
        source->ApplyFilterChain();
    else if (auto* listener = static_cast<AudioListener*>(FindComponentOfType(*gameObject, *AudioListener::GetClassTypeRecord()));
             listener != nullptr && listener->IsAddedToManager())
        listener->ApplyFilters();
}

// The module interface's answers come from the audio manager; without one they stay neutral.
// A driver's 16-byte identifier as the kit's GUID, kept in `storage`; null (the default driver)
// stays null.
const FMOD_GUID* DriverGuid(const uint8_t* identifier, FMOD_GUID& storage)
{
    // The result is either null or points into `storage`, so the caller's variable has to outlive
    // every use of it. The callers below declare it as a local just before the call that takes the
    // pointer.
    if (identifier == nullptr)
        return nullptr;
    // Copied rather than cast, because a plain byte array need not be aligned for an FMOD_GUID.
    // The identifier must hold at least sizeof(FMOD_GUID) bytes, as no length comes with it.
    memcpy(&storage, identifier, sizeof(storage));
    return &storage;
}

// One instance is made by RegisterAudioModuleInterface. Since no manager pointer is kept between
// calls, the methods work whether the manager is created before or after the module, and after it
// has gone.
class AudioModule final : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(paused);
    }
    void SetPausedByPlayer(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPausedByPlayer(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            manager->Update();
            // The sound manager is updated after the audio manager, and is looked up separately
            // because a manager may have none.
            if (SoundManager* sounds = manager->GetSoundManager())
                sounds->Update();
        }
    }

    uint64_t GetMixerClock() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        // The clock is read from a running kit, so a manager without one answers 0, just as a
        // missing manager does.
        return manager != nullptr && manager->GetFMODSystem() != nullptr ? manager->GetDSPClock() : 0;
    }
    uint32_t GetMixerOutputRate() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr || manager->GetFMODSystem() == nullptr)
            return 0;
        const int rate = manager->GetOutputSampleRate();
        // A negative rate must not reach the unsigned cast: -1 would become 4294967295. Zero and
        // below are reported as 0, the same answer as with no kit.
        return rate > 0 ? uint32_t(rate) : 0;
    }
    uint32_t GetMixerBufferLength() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr || manager->GetFMODSystem() == nullptr)
            return 0;
        const int length = manager->GetRunningDSPBufferSize();
        // The same guard as for the output rate: a length of zero or less is given as 0.
        return length > 0 ? uint32_t(length) : 0;
    }

    // The five video texture calls go straight to functions that act on all video textures, so
    // they do not depend on an audio manager being there.
    void StopAndReloadVideoTextures() override { StopAndReloadAllVideoTextures(); }
    void UpdateVideoTextures() override { UpdateAllVideoTextures(); }
    void PauseVideoTextures() override { PauseAllVideoTextures(); }
    void CallFirstVideoTextureHook() override { CallFirstHookOnAllVideoTextures(); }
    void CallSecondVideoTextureHook() override { CallSecondHookOnAllVideoTextures(); }

    // A clip that refuses the stream (a type it cannot tell, MPEG, a tracker file streamed) leaves
    // no object behind: the download handler then has no asset to give.
    Object* CreateMovieTextureFromStream(MovieDataStream& stream) override
    {
        auto* movie = static_cast<MovieTexture*>(CreateObjectOfType(MovieTexture::GetClassTypeRecord()));
        if (movie == nullptr)
            return nullptr;
        movie->Reset();
        movie->InitStream(&stream);
        // The movie keeps the reference the caller handed over (InitStream took one of its own).
        stream.Release();
        movie->ApplyLoadedState(4);
        return movie;
    }
    Object* CreateAudioClipFromStream(MovieDataStream& stream, const char* url, bool streamed, bool compressed,
        int32_t audioType) override
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        if (clip == nullptr)
            return nullptr;
        clip->Reset();
        if (!clip->InitStream(&stream, url, streamed, compressed, audioType))
        {
            DestroyObjectInstance(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsStreamableAudioFile(const char* fileName) const override
    {
        // A null file name is treated as an empty one, so the string is never built from a null
        // pointer.
        const core::string extension = GetPathNameExtension(core::string(fileName != nullptr ? fileName : ""));
        // The name alone decides: its extension is mapped to an audio type, and that type is
        // checked against those supported from a URL. The file is not opened.
        return IsSupportedURLAudioType(GetAudioTypeFromExtension(extension.c_str()));
    }

    // The handle is turned back into the pointer it was made from, and nothing is created here.
    // Handle 0, which a failed CreateScriptFilter returns, comes back as null.
    ScriptAudioFilter* GetCreatedScriptFilter(uint64_t handle) override { return reinterpret_cast<ScriptAudioFilter*>(handle); }
    // A script filter's handle is its address: the behaviour keeps it until it releases it.
    uint64_t CreateScriptFilter(Object& behaviour) override
    {
        // The filter needs a MonoBehaviour, and the cast checks that the object is one; any other
        // object gets handle 0.
        auto* script = dynamic_cast<MonoBehaviour*>(&behaviour);
        if (script == nullptr)
            return 0;
        // Memory and construction are separate steps here, so ReleaseScriptFilter has to undo
        // both. The option makes a failed allocation return null, which is passed on as handle 0.
        void* memory = AllocateMemory(sizeof(ScriptAudioFilter), alignof(ScriptAudioFilter), kMemAudio,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return 0;
        return reinterpret_cast<uint64_t>(new (memory) ScriptAudioFilter(*script));
    }
    void ReleaseScriptFilter(uint64_t handle) override
    {
        auto* filter = reinterpret_cast<ScriptAudioFilter*>(handle);
        // Handle 0 is accepted, so a behaviour whose filter could not be created may release it
        // all the same.
        if (filter == nullptr)
            return;
        // The object was built in place, so its destructor is called by hand before the memory
        // goes back under the label it was allocated with, kMemAudio. The handle is a plain
        // address and is invalid from here on.
        filter->~ScriptAudioFilter();
        FreeMemory(filter, kMemAudio);
    }
    ScriptAudioFilter* GetScriptFilter(uint64_t handle) override { return reinterpret_cast<ScriptAudioFilter*>(handle); }
    void SetScriptFilterBypass(ScriptAudioFilter& filter, bool bypass) override
    {
        // The bypass is changed before the filter joins a chain, so the chain is applied with the
        // new setting already in place. Turning the bypass on leaves the chain as it is.
        filter.SetBypass(bypass);
        if (!bypass)
            JoinPlayingChain(filter);
    }

    void ReapplyAudioSettings(int32_t mode) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->ApplyLoadedState(mode);
    }
    bool SetActiveOutputDriver(const uint8_t* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return false;
        // Declared here so that the GUID lives until the manager's call returns; a null identifier
        // leaves it unused and null is passed on.
        FMOD_GUID guid{};
        return manager->SetActiveOutputDriver(DriverGuid(identifier, guid));
    }
    void SetPreferredOutputDriver(const uint8_t* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        FMOD_GUID guid{};
        manager->SetPreferredOutputDriver(DriverGuid(identifier, guid));
    }
    int GetOutputDriverCount() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
    }
    // Without a manager there is nothing that could play.
    bool IsAudioDisabled() const override
    {
        const AudioManager* manager = GetAudioManagerPtr();
        return manager == nullptr || manager->IsAudioDisabled();
    }

    // Outputs of other kinds have no target source.
    void SetAudioOutputTarget(PlayableOutput& output, int32_t audioSourceInstanceID) override
    {
        // The kind is tested first because the static_cast checks nothing itself: on another kind
        // of output it would treat the object as a type it is not.
        if (output.GetKind() == kPlayableKindAudio)
            static_cast<AudioPlayableOutput&>(output).SetTarget(audioSourceInstanceID);
    }
    void SelectInputDevice(const uint8_t* identifier) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        FMOD_GUID guid{};
        manager->SetActiveInputDriver(DriverGuid(identifier, guid));
    }
};

// Set from RegisterAudioModuleInterface until UnregisterAudioModuleInterface and null otherwise.
// Both functions test it to tell whether their work is already done.
AudioModule* s_AudioModule = nullptr;

// What the player's pause and quit ask of audio: muting is the manager's player pause (sounds hold
// their place and the DSP time stands still); quitting holds every sound for good, so that nothing
// plays on while the engine shuts down.
class AudioPlayerLifecycleServices final : public PlayerLifecycleServices
{
public:
    void PauseAudio(bool muted) override { GetAudioModuleInterface().SetPausedByPlayer(muted); }
    void QuitAudio() override { GetAudioModuleInterface().SetPausedByPlayer(true); }
};
// Has static storage, so unlike the module it is not allocated or freed: registration adds its
// address and cleanup removes it.
AudioPlayerLifecycleServices s_AudioPlayerLifecycleServices;

// The three loop entries go through the installed interface, as every other caller does.
void UpdateAudioFixedStep()
{
    // Fixed steps reach audio while the world is playing. The per-frame update below has no such
    // condition, so it runs in other frames as well.
    if (IsWorldPlayingThisFrame())
        GetAudioModuleInterface().FixedUpdate();
}

void UpdateAudioFrame()
{
    GetAudioModuleInterface().Update();
}

// A lost device cannot take the frames' uploads.
void UpdateVideoTexturesOfFrame()
{
    // The device is asked for its state after rendering is known to be enabled; with rendering
    // off, the device services are not fetched at all. A skipped frame does no upload, and the
    // test is made anew in the next one.
    if (IsRenderingEnabled() && GetFrameDeviceServices().IsInValidState())
        GetAudioModuleInterface().UpdateVideoTextures();
}
} // namespace

uint32_t GetEngineAudioKitDebugLevel()
{
    return s_EngineAudioKitDebugLevel;
}

// The function the static registration object hands over as the audio slot's hook. It sends the
// classes to the catalogue and the callbacks to the engine's shared set.
void RegisterAudioRuntimeCallbacks()
{
    RegisterAudioModuleClasses(&RegisterCatalogueClass);
    RegisterAudioModuleCallbacks(GetModuleCallbacks());
}

// The registrar is a parameter, so the same table can be sent to any receiver with that signature;
// RegisterAudioRuntimeCallbacks passes the catalogue's.
void RegisterAudioModuleClasses(AudioClassRegistrar registrar)
{
    for (const AudioModuleClassRow& row : kAudioModuleClasses)
    {
        if (row.factory != nullptr)
            registrar(row.id, row.factory, row.size, row.callbacks);
    }
}

// Can be called more than once on the same set: each binding function is added only if it is not
// there yet, so script bindings are not registered twice.
void RegisterAudioModuleCallbacks(ModuleCallbacks& callbacks)
{
    if (!callbacks.registerScriptBindings.Contains(&RegisterAudioBindings))
        callbacks.registerScriptBindings.Register(&RegisterAudioBindings);
    if (!callbacks.registerScriptBindings.Contains(&RegisterAudioMixerBindings))
        callbacks.registerScriptBindings.Register(&RegisterAudioMixerBindings);
    if (!callbacks.registerScriptBindings.Contains(&RegisterAudioPlayableBindings))
        callbacks.registerScriptBindings.Register(&RegisterAudioPlayableBindings);
    if (!callbacks.registerScriptBindings.Contains(&RegisterMovieTextureBindings))
        callbacks.registerScriptBindings.Register(&RegisterMovieTextureBindings);
    if (!callbacks.registerScriptBindings.Contains(&RegisterWebCamTextureBindings))
        callbacks.registerScriptBindings.Register(&RegisterWebCamTextureBindings);
    // These two are added without a Contains test. Both functions return at once when there is
    // nothing left to do, so running one twice in a row has no further effect.
    callbacks.initialize.Register(&RegisterAudioModuleInterface);
    callbacks.cleanup.Register(&UnregisterAudioModuleInterface);
}

// Builds the module and makes it reachable. A second call while the module exists changes nothing.
void RegisterAudioModuleInterface()
{
    if (s_AudioModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(AudioModule), alignof(AudioModule), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory);
    // Without memory nothing at all is installed, and s_AudioModule stays null, so a later cleanup
    // returns early too.
    if (memory == nullptr)
        return;
    s_AudioModule = new (memory) AudioModule();
    // The interface is installed before the lifecycle services and the loop entries, because those
    // call GetAudioModuleInterface and should find this module there.
    SetAudioModuleInterface(s_AudioModule);
    AddPlayerLifecycleServices(&s_AudioPlayerLifecycleServices);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioFixedUpdate, &UpdateAudioFixedStep);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioUpdate, &UpdateAudioFrame);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTextureUpdate, &UpdateVideoTexturesOfFrame);
}

// Takes down what RegisterAudioModuleInterface set up, users first: loop entries and lifecycle
// services go before the interface they call, and the interface is withdrawn before its object is
// destroyed. In another order a caller could reach a module that has already been freed.
void UnregisterAudioModuleInterface()
{
    if (s_AudioModule == nullptr)
        return;
    SetPlayerLoopEntry(kPlayerLoopEntryAudioFixedUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryAudioUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTextureUpdate, nullptr);
    RemovePlayerLifecycleServices(&s_AudioPlayerLifecycleServices);
    SetAudioModuleInterface(nullptr);
    // Placement new built the module, so the destructor is called by hand and the memory is then
    // freed under the same label.
    s_AudioModule->~AudioModule();
    FreeMemory(s_AudioModule, kMemAudio);
    // Back to null, so that a later initialize builds a new module instead of taking the freed one
    // for a live one.
    s_AudioModule = nullptr;
}
