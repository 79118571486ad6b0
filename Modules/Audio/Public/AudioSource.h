#pragma once
// The component that plays sound in the scene (class 82): the settings of one emitter, stored as
// version 4 (older stored versions are upgraded as they are read), held to their ranges by
// CheckConsistency and by the setters, and four curves over the normalised distance from the
// listener (0 at the source, 1 at its maximum distance): rolloff, spatial blend, reverb-zone mix
// and spread. A curve's one key is a constant. Also the distance attenuation the kit's rolloff
// callback asks for. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

class AudioClip;
class AudioListener;
class AudioManager;
struct AudioSampleFeed;
struct AudioSampleProvider;
struct MessageData;
namespace FMOD
{
class ChannelGroup;
class DSP;
}

struct AudioClipReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioClip>";
};
struct AudioMixerGroupReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioMixerGroup>";
};

enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

enum AudioSourceCurveType : int32_t
{
    kAudioSourceCurveRolloff = 0,
    kAudioSourceCurveSpatialBlend = 1,
    kAudioSourceCurveReverbZoneMix = 2,
    kAudioSourceCurveSpread = 3,
};

class AudioSource : public AudioBehaviour
{
    QUELT_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)

public:
    static constexpr int32_t kStoredVersion = 4;

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    /// The stored defaults, then CheckConsistency (a source made at run time starts 2D).
    void Reset() override;
    /// Ranges, the curves' defaults, and a source upgraded from old data with a 2D clip kept 2D.
    void CheckConsistency() override;
    QUELT_DECLARE_OBJECT_TRANSFERS
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    // The script properties.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    float GetSpatialBlend() const { return FirstKeyValue(m_PanLevelCustomCurve); }
    void SetSpatialBlend(float blend);
    float GetReverbZoneMix() const { return FirstKeyValue(m_ReverbZoneMixCustomCurve); }
    void SetReverbZoneMix(float mix);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    /// Degrees: 360 times the spread curve's first key.
    float GetSpread() const { return 360.0f * FirstKeyValue(m_SpreadCustomCurve); }
    void SetSpread(float degrees);
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int32_t GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    /// Takes effect on the channels at once (a paused listener pauses them or lets them run).
    void SetIgnoreListenerPause(bool ignore);
    /// True while every channel of the source plays virtually (heard by none).
    bool IsVirtual() const { return m_AllChannelsVirtual; }
    // The switches that choose the output: each reroutes the source's groups (the bypasses always,
    // the listener volume only when it changed).
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    bool GetSpatialize() const { return m_Spatialize; }
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }
    /// Makes or releases the spatializer plug-in's unit (SetupGroups) when that changes its need.
    void SetSpatialize(bool spatialize);
    /// With a spatializer unit, moves it before (clear) or after (set) the effects.
    void SetSpatializePostEffects(bool postEffects);
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    /// The spatializer unit's parameter `index`; false without a unit or when the kit refuses.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;
    /// Stores parameter `index` of the ambisonic decoder (the array made as long as the decoder's
    /// definition asks) and sets it on every channel's decoder; false for an index outside it or
    /// a decoder that refuses.
    bool SetAmbisonicDecoderFloat(int index, float value);
    /// False without a stored value (never set, or outside the array).
    bool GetAmbisonicDecoderFloat(int index, float* value) const;
    /// Gives a channel of an ambisonic clip its decoder unit with the stored values (the decoder's
    /// own taken for those never set); warns when no decoder can be made.
    void ApplyAmbisonicDecoder(SoundChannel& channel);
    struct AmbisonicParameters
    {
        AudioSpatializerData record;
        /// +infinity for a value never set.
        dynamic_array<float> values{kMemDynamicArray};
    };
    const AmbisonicParameters* GetAmbisonicParameters() const { return m_AmbisonicData; }
    /// How often the spatializer settings changed.
    uint32_t GetSpatializerChangeCount() const { return m_SpatializerChangeCount; }
    int32_t GetClipInstanceID() const { return m_AudioClip.m_InstanceID; }
    void SetClipInstanceID(int32_t instanceID) { m_AudioClip.m_InstanceID = instanceID; }
    AudioClip* GetClip() const;
    bool WasUpgradedFromOldVersion() const { return m_UpgradedFromOldVersion; }

    const AnimationCurveFloat& GetCurve(AudioSourceCurveType type) const;
    /// A copy of the keys with wrap modes 2 and rotation order 4.
    AnimationCurveFloat GetCustomCurve(AudioSourceCurveType type) const;
    /// Takes the curve unless it equals the stored one, its last key scaled to time 1 (a last key
    /// not after time 0 leaves the times as they are); a new rolloff counts a change.
    void SetCustomCurve(AudioSourceCurveType type, const AnimationCurveFloat& curve);
    /// How often the rolloff curve changed.
    uint32_t GetRolloffChangeCount() const { return m_RolloffChangeCount; }

    /// 0-1 at `distance` by the rolloff mode, with the rolloff scale (the manager's factor):
    /// logarithmic min / (min + scale (d - min)) past min, linear from min to max, custom the
    /// curve at d / max; 1 within min; NaN or an infinite distance gives 1.
    float CalculateDistanceAttenuation(float distance, float rolloffScale) const;

    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

    // Playback (AudioSourcePlayback.cpp). A play time of 0 starts at once, a positive one at that
    // DSP time in seconds, a negative -t t seconds from now; the manager's next update sets the
    // start. Times that are NaN, infinite or beyond the clock's range are refused with a warning.

    void Play(double time);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    /// The source's own pause and the manager's (listener or player) on every channel; a scheduled
    /// start or end moves by the time the manager's pause lasted.
    void UpdatePauseState();
    bool IsPlaying() const;
    /// The DSP-clock start or end of the main channel (nothing without one).
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t samples);
    float GetTime() const;
    void SetTime(float seconds);
    /// Refuses NaN, infinite and (for a compressed clip not decompressed on load) negative pitch.
    void SetPitch(float pitch);
    /// The manager's update for a source that Play scheduled: the start clock from `now`.
    void StartScheduled(uint64_t now);
    const SoundChannel& GetChannel() const { return m_Channel; }
    /// Lends a channel played for the source by someone else (an audio playable): the next update
    /// applies the source's settings to it as to its own, then lets it go.
    void AddChannelForUpdate(const SoundChannel& channel) { m_LentChannels.push_back(channel); }
    size_t GetLentChannelCount() const { return m_LentChannels.size(); }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    /// The manager's update: one-shots whose channels ended go.
    void DropEndedOneShots();

    // The channel update (AudioSourceUpdate.cpp): once per update the source turns its settings
    // and the scene into one record and hands it to every channel it owns.

    /// The values of the last update.
    struct Cache
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        Vector3f velocity{0.0f, 0.0f, 0.0f};
        float distance = 0.0f;
        Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
        Vector3f relativePosition{0.0f, 0.0f, 0.0f};
        float spatialBlendLevel = 0.0f;
        float spread = 0.0f;
        float stereoPan = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float reverbZoneMix = 0.0f;
        int32_t reverbRoom = 0;
        float dopplerPitch = 1.0f;
        float dopplerLevel = 0.0f;
        float attenuation = 1.0f;
        float volume = 1.0f;
        bool mute = false;
        int32_t priority = 128;
        // Read only by a spatializer or an ambisonic decoder, so kept only while the source has
        // either's record: the Transform's world matrix, the active listener's world-to-local one
        // (the source's own without a listener) and the speaker mode's channel count.
        Matrix4x4f sourceMatrix = Matrix4x4f::identity;
        Matrix4x4f listenerMatrix = Matrix4x4f::identity;
        int32_t speakerChannelCount = 0;
        /// What the dry group is told of the source's audibility.
        float audibility = 1.0f;
    };
    /// The manager's per-frame and per-fixed-step calls: each updates only in its velocity mode
    /// (automatic resolves once: fixed under a Rigidbody, else per frame).
    /// `worldPosition`, when given, is the Transform's world position read for this update
    /// already (the manager gathers them for all its sources in one pass).
    void FrameUpdateHook(const Vector3f* worldPosition = nullptr);
    void FixedUpdateHook();
    /// The record from the scene and the settings; a non-finite position counts as the listener's
    /// own (distance 0, attenuation 1) for that update, so nothing that is not a number reaches the kit.
    void UpdateCache(const Vector3f* worldPosition = nullptr);
    /// The record on the main channel and every one-shot, and a low-pass beside the source.
    void UpdateChannels(const Vector3f* worldPosition = nullptr);
    const Cache& GetCache() const { return m_Cache; }
    /// The reverb send in millibels of a reverb-zone mix x (0 to 1.1).
    static int32_t ReverbZoneMixToRoom(float mix);
    /// The Doppler pitch: k = (340 - F x D x s) / 340 for the closing speed s along the line to
    /// the listener, blended by the spatial blend; 1 for a level or blend not above 0.
    static float ComputeDopplerPitch(float spatialBlend, float dopplerFactor, float dopplerLevel,
        const Vector3f& relativeVelocity, const Vector3f& relativePosition);
    // Routing (AudioSourceRouting.cpp). Every channel of the source plays into its dry group; the
    // dry group is a child of the wet group, which carries the units of the filters on the
    // GameObject (component order, the last at the head); the wet group is a child of one of the
    // manager's four groups. With the effects bypassed the dry group goes straight to that output.

    /// Makes the two groups when missing and the spatializer plug-in's unit as "Spatialize" asks,
    /// then routes them. Before anything plays.
    void SetupGroups();
    /// The groups under the output the switches choose, then the filter chain.
    void ApplyRouting();
    /// The mixer group the source plays into (0: the manager's groups); routing follows at once.
    void SetOutputAudioMixerGroup(int32_t group);
    int32_t GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup.m_InstanceID; }
    /// The GameObject's filter units into the wet group, in component order, the spatializer
    /// before them (in the dry group) or after them, and everything switched on.
    void ApplyFilterChain();
    /// Built-in filters run while `active` and the effects are not bypassed; script filters are
    /// not switched.
    void SetFiltersActive(bool active);
    /// Takes the filter units out of the graph and the source off the manager's lists: the source
    /// has nothing left playing.
    void ReleaseFilterChain();
    /// Stops everything and releases every kit object of the source: its filters' units and its
    /// groups. Also when the manager closes the kit.
    void ReleaseKitObjects();
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    /// What the dry group put out last (before the filters): the newest `count` samples of output
    /// channel `channel`, or its spectrum with `window`. Zeros while the source has no groups;
    /// false for a count or channel the kit refuses (the array is then zeros too).
    bool GetOutputData(float* samples, int count, int channel);
    bool GetSpectrumData(float* samples, int count, int channel, int window);

    // Sample providers (AudioSourceSampleProviders.cpp): rings another part of the engine fills,
    // each played by its own generator channel in the dry group.

    /// A started provider for `channels` x `sampleRate` frames; null with audio off, for 0 or more
    /// than 8 channels, a rate outside 8-192 kHz, or when the kit refused the generator. With a
    /// `feed` the generator reads the feed's ring and the provider has none of its own.
    AudioSampleProvider* AddSampleProvider(int channels, int sampleRate, const AudioSampleFeed* feed = nullptr);
    /// Stops, unlinks and frees one of the source's providers; with nothing else playing the
    /// filters leave the graph and the source the manager's lists.
    void RemoveSampleProvider(AudioSampleProvider* provider);
    size_t GetSampleProviderCount() const { return m_SampleProviders.size(); }

    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }

private:
    static void HandleDidAddComponent(Object* receiver, int32_t, MessageData*);
    /// Forgets the spatializer block and releases its unit.
    void ReleaseSpatializer();
    /// Stops the main channel (and the one-shots), forgets the schedule and lets a generator go.
    void StopChannels(bool stopOneShots);
    /// A source without a clip plays the first filter of its GameObject, which must be a script
    /// filter, as its sound (nothing without filters); false, with the reason logged, when it
    /// cannot.
    bool PlayGenerator();
    /// Every provider's channel and unit released, each detached and unlinked: its owner frees it.
    void DetachSampleProviders();
    /// A source back in its managers takes its providers' channels into its new dry group, with
    /// its settings and its own mute.
    void ReattachSampleProviders();
    /// A source out of its managers keeps its providers (their owners go on writing), silenced.
    void MuteSampleProviders();
    /// What ReleaseKitObjects releases except the providers.
    void ReleaseOwnKitObjects();
    /// Nothing of the source sounds: no main channel, no one-shots, no providers.
    bool HasNothingPlaying() const;
    /// The manager's group for the bypass and listener-volume switches.
    FMOD::ChannelGroup* TargetGroup() const;
    /// The channel group of the mixer group the source plays into; null without one, and then the
    /// manager's groups take the source.
    FMOD::ChannelGroup* MixerGroupTarget() const;
    /// The source's settings on one channel; whether it is virtual (true without an instance or
    /// when the kit cannot say).
    /// A lent channel keeps its own group and its own volume, which the source's volume scales.
    bool ApplyToChannel(SoundChannel& channel, float volumeScale, bool lent = false);
    /// The start (or end) of the main channel at `clock`.
    void SetChannelDelay(FMOD_DELAYTYPE type, uint64_t clock);
    void InvokeScriptsOnPlay();
    struct OneShot;
    static void FreeOneShot(OneShot* oneShot);

    AnimationCurveFloat& CurveOf(AudioSourceCurveType type);
    static float FirstKeyValue(const AnimationCurveFloat& curve);
    static void SetSingleKey(AnimationCurveFloat& curve, float value);
    /// Builds the rolloff curve from a version-1 file's factor and volume range.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);

    AnimationCurveFloat m_PanLevelCustomCurve;
    AnimationCurveFloat m_ReverbZoneMixCustomCurve;
    AnimationCurveFloat m_SpreadCustomCurve;
    AnimationCurveFloat m_RolloffCustomCurve;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_PlayOnAwake = true;
    bool m_UpgradedFromOldVersion = false;
    uint32_t m_RolloffChangeCount = 0;
    /// Moves on with every change of any of the four curves (set, loaded or checked), so that an
    /// update can tell they are the same without reading them.
    uint32_t m_CurveRevision = 0;
    StoredReference<AudioClipReferenceNames> m_AudioClip;
    StoredReference<AudioMixerGroupReferenceNames> m_OutputAudioMixerGroup;
    AudioExtensionProperties m_ExtensionProperties;

    SoundChannel m_Channel;
    /// A fire-and-forget channel, held until it ends or the source stops.
    struct OneShot
    {
        SoundChannel channel;
        float volumeScale;
    };
    dynamic_array<OneShot*> m_OneShots{kMemAudio};
    dynamic_array<SoundChannel> m_LentChannels{kMemAudio};
    bool m_Paused = true;
    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;
    uint64_t m_PauseStartClock = 0;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    uint64_t m_ScheduledStartClock = 0;
    uint64_t m_ScheduledEndClock = 0;
    double m_ScheduledTime = 0.0;
    uint32_t m_SamplePosition = 0;
    Cache m_Cache;
    /// Everything the distance-dependent values of the cache (the relative position and velocity,
    /// the distance, the curves at it, the reverb send, the Doppler pitch and the attenuation)
    /// were last computed from, bit for bit. While each is the same and the source was at rest,
    /// those values would come out the same again, and are kept.
    struct PlacementInputs
    {
        // No member initialisers: an update fills every field, and zeroing them first showed in
        // its profile.
        Vector3f position;
        const AudioListener* listener;
        Vector3f listenerPosition;
        Vector3f listenerVelocity;
        const void* manager;
        float dopplerFactor;
        float rolloffScale;
        float minDistance;
        float maxDistance;
        float dopplerLevelHeard;
        int32_t rolloffMode;
        uint32_t curveRevision;
        bool bypassReverbZones;
        /// Only a source whose result depends on nothing else may keep it: no spatializer or
        /// ambisonic record, curves of at most one key, no custom rolloff, a finite placement.
        bool keepable;
    };
    /// The inputs of the current update; `keepable` as far as it is known before the computation.
    PlacementInputs PlacementInputsOf(const Vector3f& position, const AudioManager* manager, const AudioListener* listener) const;
    /// Whether the last inputs were keepable and the current ones are the same, bit for bit.
    bool KeepsPlacement(const Vector3f& position, const AudioManager* manager, const AudioListener* listener) const;
    /// The distance-dependent values of the cache from `position`; whether it was placed (a finite
    /// position and velocity, and a finite listener).
    bool UpdatePlacement(const Vector3f& position, float inverseDelta, const AudioManager* manager, const AudioListener* listener);
    PlacementInputs m_PlacementInputs{};
    // The last reverb-zone mix converted to millibels and its result (no mix is below 0).
    float m_ReverbRoomMix = -1.0f;
    int32_t m_ReverbRoomOfMix = -10000;
    int32_t m_VelocityUpdateMode = 0;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    dynamic_array<AudioSampleProvider*> m_SampleProviders{kMemAudio};
    /// The script filter's unit the main channel plays, without a clip.
    FMOD::DSP* m_PlayingDSP = nullptr;
    /// The spatializer plug-in's unit and the block through which it learns about the source.
    FMOD::DSP* m_SpatializerDSP = nullptr;
    float* m_SpatializerData = nullptr;
    uint32_t m_SpatializerChangeCount = 0;
    /// Whether the last update found every channel virtual (with the manager's effect
    /// virtualisation on), which switches the filters off until one sounds again.
    bool m_AllChannelsVirtual = false;
    /// The ambisonic decoders' record and parameters, from first use to the kit objects' release.
    AmbisonicParameters* m_AmbisonicData = nullptr;
    /// Makes the ambisonic record when missing and fits its values to the decoder's definition.
    void PrepareAmbisonicParameters();
    void ReleaseAmbisonicParameters();
};
