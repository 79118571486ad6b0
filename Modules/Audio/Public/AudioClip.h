#pragma once
// The clip asset (class 83): a SampleClip with its stored form, and the legacy clips whose samples
// do not come from a stored asset. A legacy clip's PCM queue takes decoded 16-bit PCM from a movie
// decoder on the main thread and gives it to the kit's stream thread; one process-wide lock guards
// every clip's queue. Main thread, but for the queue.
#include <cstdint>

#include "Modules/Audio/Public/SampleClip.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MovieDataStream;
class MoviePlayback;

/// The legacy part of a clip, made on first need.
struct AudioClipLegacyData
{
    int32_t m_AudioType = 0;
    int32_t m_Format = 0;
    dynamic_array<uint8_t> m_PCMQueue{kMemAudioData};
    bool m_IsUserClip = false;
    int32_t m_UserLengthSamples = 0;
    bool m_UserStream = true;
    bool m_IsStreamSource = false;
    int32_t m_SoundPending = 3;
    bool m_DownloadIsStream = false;
    bool m_DownloadIsCompressed = false;
    /// Where a script clip's callbacks run: the domain the kit's threads attach to and the clip's
    /// wrapper (pinned by the clip's own strong handle while the clip lives).
    /// The download that feeds the clip, one reference held.
    MovieDataStream* m_DownloadStream = nullptr;
    /// The movie whose sound the clip carries (not owned; each side detaches from the other).
    MoviePlayback* m_MoviePlayback = nullptr;
    MonoDomain* m_ScriptDomain = nullptr;
    ScriptingObjectPtr m_ScriptObject = nullptr;
};

/// The kit's sound type of a file extension (case-sensitive): "ogg" 14, "mp2"/"mp3" 13, "wav" 20,
/// "it" 10, "xm" 21, "s3m" 17, "mod" 12; 0 for anything else.
int32_t GetAudioTypeFromExtension(const char* extension);
/// Known and not MPEG.
bool IsSupportedURLAudioType(int32_t audioType);

class AudioClip : public SampleClip
{
    QUELT_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)

public:
    /// The queue takes at most this many bytes less one.
    static constexpr uint32_t kPCMQueueBytes = 65536;

    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    /// Releases the sound and unloads the clip from the sound manager.
    void ReleaseBeforeDestroy() override;
    /// Bit 2 (a file load's awake pass): hands a sound opened during loading to the sound
    /// manager. Otherwise a preloaded clip that is not streamed loads its sound.
    void ApplyLoadedState(int32_t mode) override;
    /// "m_Name", "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample", "m_Length",
    /// "m_IsTrackerFormat", "m_Ambisonic" (aligned), "m_SubsoundIndex", "m_PreloadAudioData",
    /// "m_LoadInBackground", "m_Legacy3D" (aligned), "m_Resource", "m_CompressionFormat" (aligned).
    QUELT_DECLARE_OBJECT_TRANSFERS

    void EnsureLegacyData();
    bool IsLegacy() const { return m_LegacyData != nullptr; }
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    /// The clip's sound for its kind (a stored clip's from the sound manager).
    SoundHandle CreateSound();
    /// Replaces the sound with a fresh one; false when there is none.
    bool LoadSound();
    bool IsReadyToPlay();
    /// Releases the sound (and unloads the clip's sounds while audio runs).
    void ReleaseSound();
    /// Adopts a kit sound made elsewhere (a recording's) as the clip's sound; false while audio
    /// is off.
    bool InitFromSoundInstance(SoundHandle::Instance* instance);
    /// Makes the clip a script's: `lengthSamples` frames of `channels` floats at `frequency`, read
    /// from the managed reader as it plays (a stream) or once now (a sample). False, with an
    /// error logged, for a length not above 0, channels outside 1-8, or more sample bytes than
    /// 32 bits count; false with nothing said while audio is off.
    bool InitScriptClip(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    /// Makes the clip play a download of `url` as it arrives (`streamed`) or once it is complete
    /// (kept compressed with `compressed`). The type is `audioType` or, for 0, the URL's
    /// extension's; false, with an error logged, for a type that cannot be told, a tracker file
    /// streamed, or MPEG. Without a stream there is nothing to play and it answers true.
    bool InitStream(MovieDataStream* stream, const char* url, bool streamed, bool compressed, int32_t audioType);
    /// Makes the clip carry `playback`'s sound: 16-bit PCM of its channel count and rate, read
    /// from the queue the playback fills (a previous download stream is let go). Null only
    /// detaches. Nothing while audio is off.
    void SetMoviePlayback(MoviePlayback* playback);
    /// The attached playback; an error for a clip that is not legacy.
    MoviePlayback* GetMoviePlayback() const;
    /// Attaches `playback` and makes the clip's sound read its PCM queue; false when no sound
    /// could be made (or audio is off).
    bool InitMovieStream(MoviePlayback* playback);
    /// The clip carries `playback` and has its sound.
    bool IsMovieSoundReady(const MoviePlayback* playback) const;
    /// Remembers the scripting domain and the clip's wrapper for the PCM callbacks.
    void SetScriptCallbacks();

    /// Appends when the queue stays below kPCMQueueBytes; else queues nothing and answers false.
    bool QueueAudioData(const void* data, unsigned int size);
    /// Takes `size` bytes from the front into `*buffer` when at least that many are queued.
    bool GetQueuedAudioData(void** buffer, unsigned int size);
    void ClearQueue();
    /// Queued bytes (0 for a stored clip).
    size_t GetQueuedByteCount() const;

    AudioClip* GetSoundAudioClip() override { return this; }

    /// The kit's read callback of a movie clip's stream: exactly `length` bytes from the front of
    /// the PCM queue (0), or nothing taken and FMOD_ERR_NOTREADY while fewer are queued;
    /// FMOD_ERR_FILE_NOTFOUND when the sound names no clip. The kit's stream thread.
    static FMOD_RESULT moviepcmread(FMOD::Sound* sound, void* data, unsigned int length);
    /// The kit's read callback of a script clip: the managed reader fills the bytes in pieces of
    /// at most 4096 floats; FMOD_ERR_FILE_EOF when the sound names no clip. The kit's threads.
    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length);
    /// Tells the managed position callback where the kit moved (PCM frames);
    /// FMOD_ERR_FILE_COULDNOTSEEK when the sound names no clip.
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subSound, unsigned int position,
        FMOD_TIMEUNIT unit);
    /// The clip whose sound `sound` is (its user data names the sound instance), else null.
    static AudioClip* ClipOfSound(FMOD::Sound* sound);

    float GetLengthSec() const override;
    float GetLengthMS() const override;
    uint32_t GetSampleCount() const override;
    int32_t GetChannelCount() const override;
    int32_t GetFrequency() const override;
    int32_t GetBitsPerSample() const override;

private:
    /// A script clip's user sound over the two PCM callbacks into m_Sound.
    void CreateScriptSound();
    /// The sound over the download: empty while a download that is not streamed is incomplete.
    SoundHandle CreateDownloadSound();
    /// The kit stream over the PCM queue a movie fills.
    SoundHandle CreateMovieSound();

    AudioClipLegacyData* m_LegacyData = nullptr;
    SoundHandle::Instance* m_PendingSoundInstance = nullptr;
};
