#pragma once
// The project's audio settings (class 11, global manager slot 3, loaded from "globalgamemanagers")
// and the owner of the kit's one system: it starts the output, builds the engine's four channel
// groups under the kit's master group with the master DSP that advances the DSP clock record,
// applies configuration changes and follows output devices. Main thread, but for the DSP clock
// record's clock, which the mixer thread advances.
#include <atomic>
#include <cstdint>
#include <map>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioConfiguration.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

/// What effects on the mixer thread read of the engine's clock: frames mixed, flags (bit 0 set by
/// every update, bit 1 while the player is paused), the output rate and the block length.
struct AudioDSPClockRecord
{
    std::atomic<uint64_t> clock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};

/// The process's record.
AudioDSPClockRecord& GetAudioDSPClockRecord();

class AudioListener;
class AudioSource;
struct MixerEffectEntry;
class SoundManager;

class AudioManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)

public:
    // The clamps of the stored settings.
    static constexpr int32_t kMaxSpeakerMode = 7;
    static constexpr int32_t kMaxSampleRate = 96000;
    static constexpr int32_t kMaxDSPBufferSize = 8192;
    static constexpr int32_t kMaxVirtualVoices = 4095;
    static constexpr int32_t kMaxRealVoices = 255;

    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    /// Closes and releases the kit system.
    void ReleaseBeforeDestroy() override;
    /// The twelve stored defaults; both device identities cleared.
    void Reset() override;
    /// Clamps every stored value into its range (a NaN volume or scale stays as it is).
    void CheckConsistency() override;
    /// Starts the kit system (unless audio is disabled), restarts it when the requested
    /// configuration changed, and applies the listener volume and the 3D settings.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode", "m_SampleRate",
    /// "m_DSPBufferSize", "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin",
    /// "m_AmbisonicDecoderPlugin", "m_DisableAudio", "m_VirtualizeEffects".
    QUELT_DECLARE_OBJECT_TRANSFERS

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    /// The sounds and channels of the running kit; null while it is not running.
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    bool IsAudioDisabled() const { return m_DisableAudio; }

    /// Kit start-up; false after the failing step was reported.
    bool InitializeFMOD();
    /// The output part of start-up, with its fallbacks.
    bool InitOutput();
    /// Frees the engine's kit objects; the system object stays.
    void CloseFMOD();
    /// Close and start again.
    void ReloadFMOD();
    /// Records and logs a start-up failure: the message followed by the kit's text. False.
    bool ReportFMODError(FMOD_RESULT result, const char* message);
    bool CheckFMODResult(FMOD_RESULT result, const char* message);

    AudioConfiguration GetConfiguration() const;
    /// Stores the requested configuration and restarts the kit with it; false without a system.
    bool SetConfiguration(const AudioConfiguration& configuration);
    /// Tells the native listeners that the configuration changed; refused past two nestings.
    void InvokeOnAudioConfigurationChanged();
    int GetNumOutputDrivers() const;
    /// Routes output to the device with that identity (null or all zero: the default device).
    bool SetActiveOutputDriver(const FMOD_GUID* guid);
    void SetActiveInputDriver(const FMOD_GUID* guid);
    /// The output device that a change of the device list selects again (all zeros: the default).
    void SetPreferredOutputDriver(const FMOD_GUID* guid) { m_ActiveOutputDriverGUID = guid != nullptr ? *guid : FMOD_GUID{}; }
    const FMOD_GUID& GetPreferredOutputDriver() const { return m_ActiveOutputDriverGUID; }

    /// The frame's work: the listeners' frame hooks, the clock record's flags and rate, the kit's
    /// update, then the pending reset and notification.
    void Update();
    /// The fixed step's work (the registered listeners' fixed hooks).
    void FixedUpdate();

    /// The enabled listeners, oldest first; the last is the active one. Adding one already listed
    /// moves it to the end.
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    /// Null when none is enabled.
    AudioListener* GetActiveAudioListener() const;
    /// A source whose Play set a start time: the next update starts it (a source listed already
    /// keeps one place).
    void ScheduleSource(AudioSource& source);
    /// Leaves the scheduled and the source lists.
    void RemoveAudioSource(AudioSource& source);
    /// Sources with something playing, told of every pause change.
    void AddAudioSource(AudioSource& source);
    /// The source is on the list of sources with something playing.
    bool HasAudioSource(const AudioSource& source) const;
    /// One frame's update of the listed sources: their world positions are gathered first, in
    /// one pass over a dense array kept in step with the list, then each source updates.
    void UpdateSources();
    /// The listed source `index` and the source of the dense update array's slot `index`, null
    /// past their ends: slot and list agree index for index (what the update's gather relies on).
    const AudioSource* GetListedSource(size_t index) const { return index < m_Sources.size() ? m_Sources[index] : nullptr; }
    const AudioSource* GetSourceOfUpdateSlot(size_t index) const
    {
        return index < m_SourceSlots.size() ? m_SourceSlots[index].source : nullptr;
    }
    size_t GetListedSourceCount() const { return m_Sources.size(); }
    bool IsSourceScheduled(const AudioSource& source) const;
    /// The listener and player pause spans so far, in DSP samples.
    uint64_t GetAccumulatedPauseTicks() const { return m_AccumulatedPauseTicks; }
    /// The kit's listener 0 (nothing without a system).
    void UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up, const Vector3f& forward);

    /// The listener's pause (AudioListener.pause) and the player's; either holds DSP time, and a
    /// span during which either is set is counted once.
    void SetPause(bool paused);
    bool GetPause() const { return m_IsPaused; }
    bool IsPausedByPlayer() const { return m_IsPausedByPlayer; }
    void SetPausedByPlayer(bool paused);
    bool ShouldChannelBePaused(bool ignoreListenerPause) const;
    /// Seconds of output mixed outside paused spans; it stands still while paused. 0 without a system.
    double GetDSPTime() const;
    int GetOutputSampleRate() const;
    int GetRunningDSPBufferSize() const;
    /// The channels of the active speaker mode (2 without a system).
    int32_t GetSpeakerModeChannelCount() const;
    /// The DSP clock at which a source scheduled at `time` starts: above 0 an absolute DSP time in
    /// seconds (shifted by the paused spans), below 0 a delay from `now`. False, with a warning
    /// and `clock` unchanged, for a time that is not finite or lies beyond the clock's range.
    bool ComputeScheduledStartClock(double time, uint64_t now, uint64_t& clock) const;

    /// True when a spatializer plug-in is named.
    bool HasSpatializerPlugin() const { return !m_SpatializerPlugin.empty(); }
    /// The registered definition flagged a spatializer whose name is the configured one; null for
    /// an empty name (no plug-in is asked) or when no plug-in exports it.
    MixerEffectEntry* GetSpatializerDefinition();
    /// The same for the ambisonic decoder among the definitions sharing a bit with `flags`.
    MixerEffectEntry* GetAmbisonicDecoderDefinition(uint64_t flags);
    /// The configured name once a definition answers to it (cached), else empty.
    const core::string& GetSpatializerPluginNameInUse();
    const core::string& GetAmbisonicDecoderPluginNameInUse();

    /// The registered effect definitions; the array reserves 1024 entries at its first use.
    dynamic_array<MixerEffectEntry*>& GetEffectDefinitions();
    /// Capacity of the effect-definition array, without touching it.
    size_t GetEffectDefinitionCapacity() const { return m_EffectDefinitions.capacity(); }

    /// A kit sound over `data` (a download's MovieDataStream, read through the clip's four stream
    /// callbacks) for `clip`; null, with the kit's error kept as the last error, when it cannot be
    /// made or there is no system.
    SoundHandle::Instance* CreateUserSound(const void* data, int32_t type, FMOD_SOUND_FORMAT format, int32_t frequency,
        int32_t channels, bool stream, bool compressed, SoundClipInterface* clip);
    /// The mode word and record with which a clip's in-memory data becomes a kit sound.
    static void MakeUserSoundRecord(const void* data, int32_t type, FMOD_SOUND_FORMAT format, int32_t frequency,
        int32_t channels, bool stream, bool compressed, FMOD_MODE& mode, FMOD_CREATESOUNDEXINFO& info);
    /// The same for a movie's sound, read through `readCallback` with `clip` as its user data.
    static void MakeMovieSoundRecord(void* clip, int32_t frequency, int32_t channels,
        FMOD_SOUND_PCMREADCALLBACK readCallback, FMOD_MODE& mode, FMOD_CREATESOUNDEXINFO& info);
    /// Sets the volume of the two listener-volume groups (nothing while audio is off).
    void SetVolume(float volume);
    float GetVolume() const { return m_ListenerVolume; }
    /// 1, 2, 4, 5, 6, 8 channels for speaker modes 1 to 6; 2 for any other.
    static int32_t SpeakerModeChannelCount(int32_t speakerMode);
    /// The output's frames mixed so far (0 without a system).
    uint64_t GetDSPClock() const;

    // The stored settings.
    float GetStoredVolume() const { return m_Volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    int32_t GetSampleRate() const { return m_SampleRate; }
    int32_t GetDSPBufferSize() const { return m_DSPBufferSize; }
    int32_t GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int32_t GetRealVoiceCount() const { return m_RealVoiceCount; }
    const core::string& GetSpatializerPluginName() const { return m_SpatializerPlugin; }
    const core::string& GetAmbisonicDecoderPluginName() const { return m_AmbisonicDecoderPlugin; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    int32_t GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int32_t GetConfigurationChangedDepth() const { return m_ConfigurationChangedDepth; }
    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    int32_t GetLastFMODErrorResult() const { return m_LastFMODErrorResult; }
    bool IsConfigurationChangePending() const { return m_ConfigurationChangePending; }
    bool WasDeviceChanged() const { return m_DeviceWasChanged; }

    /// Test and tool access to the stored values (the load path writes them through the transfers).
    void SetStoredSettings(float volume, int32_t speakerMode, int32_t sampleRate, int32_t dspBufferSize,
        int32_t virtualVoices, int32_t realVoices);
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetPluginNames(const char* spatializer, const char* ambisonicDecoder)
    {
        m_SpatializerPlugin = spatializer;
        m_AmbisonicDecoderPlugin = ambisonicDecoder;
    }

    // Recording from the kit's record drivers into clips (the script Microphone). `index` is a
    // record driver's; -1, a name nobody has, is never handed in by the script calls.
    /// The kit's mode of a recording sound: FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D.
    static constexpr FMOD_MODE kRecordSoundMode = 0x450;
    /// The record drivers' names in driver order, each made unique with " 1", " 2" and on (so two
    /// drivers called "X" list as "X" and "X 1"); rebuilds the name-to-index map. Empty without a
    /// system or a driver.
    dynamic_array<core::string> GetMicrophoneDevices();
    /// The driver a listed name maps to; any other name picks the preferred input device, else
    /// driver 0; -1 when there is no driver at all.
    int32_t GetMicrophoneDeviceIndex(const core::string& name);
    /// Starts recording into a new clip named "Microphone", `lengthSec` seconds of mono at
    /// `frequency`, round again from its start when `loop`; the clip's instance ID, or 0 with an
    /// error logged (and nothing left behind).
    int32_t StartRecording(int32_t index, bool loop, int32_t lengthSec, int32_t frequency);
    /// Stops the driver's recording; false without a system.
    bool EndRecording(int32_t index);
    bool IsRecording(int32_t index) const;
    /// The frame the driver records next into its clip; 0 without a system.
    int32_t GetRecordPosition(int32_t index) const;
    /// The driver's frequency range (both 0 when the driver allows any); untouched on failure.
    void GetRecordDriverCaps(int32_t index, int32_t& minFrequency, int32_t& maxFrequency) const;
    /// The kit sound a recording fills, for `clip`, in the first of the driver's formats the
    /// engine takes (16-bit, 8-bit, 24-bit, 32-bit, float; 16-bit when it names none); null with
    /// an error logged.
    SoundHandle::Instance* CreateRecordSound(int32_t index, int32_t lengthSec, int32_t frequency, SoundClipInterface* clip);
    /// Logs the error "message. result=N (the kit's text)".
    static void LogFMODResult(const char* message, FMOD_RESULT result);

    /// The kit's system callback: a changed device list re-selects the remembered output device.
    static FMOD_RESULT SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
    /// The kit's 3D rolloff callback: the attenuation a source left on the channel's instance, or
    /// 1 for a channel that is not one of the engine's. The kit's mixer thread.
    static float RolloffCallback(FMOD::Channel* channel, float distance);
    /// Off the main thread: reports the operation and answers true, so the caller returns its
    /// neutral value instead of touching the kit. The sounds' operations share it.
    /// Inline: every channel setter asks it.
    static bool IsOffMainThread(const char* operation)
    {
        return !CurrentThread::IsMainThread() && ReportOffMainThread(operation);
    }

private:
    /// Logs that `operation` was called off the main thread; answers true.
    static bool ReportOffMainThread(const char* operation);
    void ReleaseFMODSystem();
    void ReleaseEffectDefinitions();
    void UpdatePauseState();

    float m_Volume = 1.0f;
    float m_ListenerVolume = 1.0f;
    dynamic_array<AudioListener*> m_Listeners{kMemAudio};
    dynamic_array<AudioSource*> m_ScheduledSources{kMemAudio};
    dynamic_array<AudioSource*> m_Sources{kMemAudio};
    // Index for index beside m_Sources. The Transforms of 1,000 sources are scattered objects: read
    // in a tight pass of their own, their cache misses overlap instead of stalling every update.
    struct SourceUpdateSlot
    {
        AudioSource* source = nullptr;
        Vector3f position;
        bool hasPosition = false;
    };
    dynamic_array<SourceUpdateSlot> m_SourceSlots{kMemAudio};
    float m_RolloffScale = 1.0f;
    bool m_IsPaused = false;
    bool m_IsPausedByPlayer = false;
    float m_DopplerFactor = 1.0f;
    FMOD::System* m_FMODSystem = nullptr;
    SoundManager* m_SoundManager = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    int32_t m_DriverSpeakerMode = 2;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    core::string m_CachedSpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    core::string m_CachedAmbisonicDecoderPlugin;
    int32_t m_ActiveSpeakerMode = 2;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoiceCount = 512;
    int32_t m_ActiveRealVoiceCount = 32;
    core::string m_LastErrorString;
    int32_t m_LastFMODErrorResult = 0;
    uint64_t m_AccumulatedPauseTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    uint32_t m_DefaultDSPBufferSize = 0;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetPending = false;
    int32_t m_ConfigurationChangedDepth = 0;
    FMOD::DSP* m_MasterDSP = nullptr;
    dynamic_array<MixerEffectEntry*> m_EffectDefinitions;
    FMOD_GUID m_ActiveInputDriverGUID{};
    /// The unique record-driver names and their drivers, as the last device listing made them.
    std::map<core::string, int32_t, std::less<core::string>, stl_allocator<std::pair<const core::string, int32_t>, kMemAudio>>
        m_MicrophoneDeviceIndices;
    FMOD_GUID m_ActiveOutputDriverGUID{};
};

/// The manager in global manager slot 3 (it must exist).
AudioManager& GetAudioManager();
/// The same, or null.
AudioManager* GetAudioManagerPtr();
