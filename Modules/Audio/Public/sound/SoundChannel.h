#pragma once
// The engine's side of one playing sound. A channel exists before the kit has a channel for it
// (while its sound still opens): the owner's settings are kept in its parameter buffer and reach
// the kit channel when it is bound, which was started paused so that nothing sounds before they
// are on it. The kit's end callback destroys the channel; the owner's SoundChannel then reads as
// empty, which is how owners learn that it finished. Main thread (the kit raises the end callback
// inside System::update, which runs there).
#include <atomic>
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Public/sound/SoundChannelParameterBuffer.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Modules/Audio/Public/sound/SoundList.h"
#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"

class SoundChannelInstance;

/// An owner's per-update values for one channel, handed over at once: the fields `fields` names
/// (the kit's ChannelUpdate fields, and kGroup). Each is stored, flagged and clamped as its single
/// setter does it: setChannelGroup, set3DAttributes, set3DPanLevel, set3DSpread, setPan,
/// set3DMinMaxDistance, the reverb properties' room, m_Pitch and m_DopplerPitch with UpdatePitch,
/// m_Volume and m_VolumeScale with UpdateVolume, setMute and setPriority.
struct SoundChannelUpdate
{
    static constexpr uint32_t kGroup = 1u << 31;

    FMOD::ChannelUpdate values;
    FMOD::ChannelGroup* group = nullptr;
    float pitch = 1.0f;
    float dopplerPitch = 1.0f;
    float volume = 1.0f;
    float volumeScale = 1.0f;
};

/// What each part of a SoundChannelUpdate answered, as its single call would have.
struct SoundChannelUpdateResults
{
    FMOD_RESULT group = FMOD_OK;
    FMOD::ChannelUpdateResults fields;
    FMOD_RESULT isVirtual = FMOD_OK;
    /// True without a kit channel, and when the kit could not say.
    bool virtualAnswer = true;
};

/// m_VolumeScale multiplies the volume only while this bit of m_Flags is set.
constexpr uint32_t kChannelFlagUseVolumeScale = 1u << 0;

class SoundChannel
{
public:
    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    /// A new channel record (label "Audio") playing `handle`, not yet bound to a kit channel.
    static SoundChannel Create(const SoundHandle& handle, bool paused);
    /// The channel, null once it died (or for an empty handle).
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return operator->(); }
    bool IsValid() const { return operator->() != nullptr; }

private:
    friend class SoundChannelInstance;
    explicit SoundChannel(WeakTargetRecord* record);
    WeakTargetRecord* m_Record = nullptr;
};

/// A handle is one counted pointer to its record, never into itself.
template<>
struct IsByteRelocatable<SoundChannel> : std::true_type
{
};

class SoundChannelInstance
{
public:
    using ParameterBuffer = SoundChannelParameterBuffer;

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    /// The type id every channel's user data carries.
    static uint32_t UserDataTypeId();
    /// Destroys and frees a channel made by SoundChannel::Create.
    static void Delete(SoundChannelInstance* channel);

    /// Binds the kit channel: its user data and end callback, its frequency as the base, then
    /// everything buffered.
    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    /// The buffered parameters, then volume, pitch and pause (with a kit channel).
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    /// With a kit channel the kit stops it and its end callback destroys this channel; without one
    /// it is destroyed at once. Either way every SoundChannel on it reads as empty afterwards.
    void Stop();
    /// Retries a position the kit was not ready for.
    void Update();
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);
    /// Every field of `update` with one kit call, then the isVirtual question; each refusal is
    /// reported with the text of its single call.
    void ApplyUpdate(const SoundChannelUpdate& update, SoundChannelUpdateResults& results);
    /// Makes the channel's own unit once, from the registered effect definition of `kind` (4: the
    /// ambisonic decoder) with `data`, and adds it to the kit channel; the unit, or null.
    FMOD::DSP* AttachDSP(int kind, void* data);
    /// Takes the unit out of the kit channel and releases it.
    void ReleaseDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    /// Reads and writes back the cone orientation once per new key.
    void RefreshConeOrientation(int32_t key);
    /// The kit's channel callback: at the end of a channel that carries a channel record, the
    /// channel is destroyed.
    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
        void* data2);

    // The buffered setters (the value is kept; with a kit channel the call is made at once).
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetLoop(bool loop);
    /// A position the kit is not ready for (FMOD_ERR_NOTREADY) is retried by Update.
    FMOD_RESULT SetPositionPCM(uint32_t samples);

    // The readers.
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const;
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT GetPositionPCM(uint32_t* position_pcm);
    FMOD_RESULT GetPositionMS(uint32_t* position_ms);

    const ParameterBuffer& GetParameters() const { return m_Params; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    bool IsPending() const { return m_PendingNode.IsLinked(); }
    WeakTargetRecord* GetSelf() const { return m_Self; }

    float m_Volume = 1.0f;
    float m_VolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    int32_t m_ConeReapplyKey = 0;
    bool m_Paused = false;
    /// One unit of this channel alone (the ambisonic decoder), null by default.
    FMOD::DSP* m_DSP = nullptr;
    float m_EffectGain = 1.0f;
    uint32_t m_Flags = 0;
    /// The source's distance attenuation of its last update (0-1), which the kit's rolloff
    /// callback hands the mixer; written on the main thread, read on the mixer's.
    std::atomic<float> m_DistanceAttenuation{1.0f};

private:
    friend class SoundHandle::Instance;
    friend class SoundManager;
    friend class SoundChannel;

    bool IsBound() const { return m_FMODChannel != nullptr; }

    ParameterBuffer m_Params;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    SoundListNode<SoundChannelInstance> m_InstanceNode{this};
    SoundListNode<SoundChannelInstance> m_PendingNode{this};
    SoundListNode<SoundChannelInstance> m_ManagerNode{this};
    WeakTargetRecord* m_Self = nullptr;
    /// The kit refused to start it as not ready: the manager tries again each frame.
    bool m_RetryStart = false;
    /// The last update ApplyUpdate handed the kit in full and the kit channel's set count after
    /// it: while that count stands (every setter of this channel calls the kit when bound), an
    /// equal update has nothing to do. The public members a full update writes (pitch, volume)
    /// are compared as they stand.
    bool m_AppliedValid = false;
    uint32_t m_AppliedKitSetCount = 0;
    uint32_t m_AppliedBaseFrequencyBits = 0;
    uint32_t m_AppliedFlags = 0;
    SoundChannelUpdate m_AppliedUpdate;
};
