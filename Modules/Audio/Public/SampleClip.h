#pragma once
// The description of a clip's sound and the reference to its stored data (class 271): rate,
// channels, length, load type, the FSB5 container range in a resource file and the sub-sound that
// is this clip. The clip never reads the file itself: it asks the sound manager for a handle on a
// kit sound made from that range, and sources ask the clip for channels on it. Stored clips answer
// their queries from the stored values. Main thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundClipInterface.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Runtime/Core/Files/StreamedResource.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

/// How a clip's data becomes a kit sound.
enum AudioClipLoadType : int32_t
{
    kAudioClipDecompressOnLoad = 0,
    kAudioClipCompressedSample = 1,
    kAudioClipStream = 2,
};

// Mode bits a clip's sound is made with beyond those the kit reads.
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00004000;

class SampleClip : public NamedObject, public SoundClipInterface
{
    QUELT_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

public:
    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;

    /// Leaves every sound that refers to the clip with no clip.
    void ReleaseBeforeDestroy() override;
    /// The name alone.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The kit mode for the stored data.
    FMOD_MODE CalculateFMODMode() const;
    /// kSoundFlagInstancePerChannel for streams and for tracker music kept compressed.
    uint32_t GetSoundFlags(FMOD_MODE mode) const;
    /// A channel on the clip's sound (made first when needed), started at the DSP clock
    /// `startTime` unless it is 0; empty while audio is off or without a sound.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    /// Loads the sound now; true.
    bool LoadAudioData();
    /// Lets the sound go; true.
    bool UnloadAudioData();
    virtual SoundHandleShared::LoadState GetLoadState() const;
    bool SetData(const float* samples, int count, int offset);
    bool GetData(float* samples, int count, int offset) const;
    /// Releases the clip's sound when it is `handle` (a channel of its stream ended).
    void ReleaseSoundIfCurrent(const SoundHandle& handle);

    // The queries: stored values for a stored clip (see AudioClip for legacy clips).
    virtual float GetLengthSec() const { return m_Length; }
    virtual float GetLengthMS() const { return 1000.0f * m_Length; }
    virtual uint32_t GetSampleCount() const;
    virtual int32_t GetChannelCount() const { return m_Channels; }
    virtual int32_t GetFrequency() const { return m_Frequency; }
    virtual int32_t GetBitsPerSample() const { return m_BitsPerSample; }
    uint32_t GetMemorySize() const;
    int GetMusicChannelCount() const;

    const SoundHandle& GetSound() const { return m_Sound; }
    bool HasResource() const { return !m_Resource.m_Source.empty(); }
    const StreamedResource& GetResource() const { return m_Resource; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    int32_t GetLoadType() const { return m_LoadType; }

    // What the sounds read of their clip.
    WeakTargetRecord* GetSoundClipRecord() override { return m_WeakSelf; }
    int32_t GetSoundCompressionFormat() const override { return m_CompressionFormat; }
    float GetSoundFrequency() const override { return static_cast<float>(m_Frequency); }
    float GetSoundLength() const override { return m_Length; }
    const char* GetSoundClipName() const override { return GetName(); }
    int32_t GetSoundClipInstanceID() const override { return GetInstanceID(); }
    const StreamedResource& GetSoundResource() const override { return m_Resource; }
    void OnSoundStreamChannelEnded(const SoundHandle& handle) override { ReleaseSoundIfCurrent(handle); }
    bool GetSoundPreloadAudioData() const override { return m_PreloadAudioData; }
    void RevertSoundModifications() override { RevertModifications(); }
    void UnloadSoundAudioData() override { UnloadAudioData(); }

    /// Leaves the modified list and, for a clip stored in a file, reads it from the file again.
    void RevertModifications();

    // The stored values (the loader writes them through AudioClip's transfers).
    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kAudioClipDecompressOnLoad;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;

protected:
    /// True, with nothing done, while audio is off (or there is no audio manager).
    static bool IsAudioOff();
    /// The stored clip's sound from the sound manager into m_Sound.
    void AcquireStoredSound();

    SoundHandle m_Sound;
    WeakTargetRecord* m_WeakSelf = nullptr;
    /// The clip said once that its bank's codec cannot be decoded.
    bool m_ReportedUndecodableCodec = false;
};

/// The name of a sound bank codec (an FMOD_SOUND_FORMAT number) for messages.
const char* SoundBankCodecName(int codec);
