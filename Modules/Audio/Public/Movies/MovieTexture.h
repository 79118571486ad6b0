#pragma once
// The movie asset (class 152): an Ogg Theora/Vorbis file stored whole in the asset (or read from a
// download's MovieDataStream as it arrives) played into a video texture, its sound through the
// AudioClip the asset names. The per-frame walk over the video textures drives it. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/AudioSource.h" // AudioClipReferenceNames
#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Modules/Audio/Public/Movies/MoviePlayback.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

class AudioClip;
class MovieDataStream;

class MovieTexture : public BaseVideoTexture
{
    QUELT_DECLARE_OBJECT_CLASS(MovieTexture, BaseVideoTexture)

public:
    /// Clamped in U, V and W; the playback's texture is this one.
    MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the stream, the playback and the movie bytes, then the base's video memory.
    ~MovieTexture() override;

    /// Frees the decoder state and leaves the clip before the base's release.
    void ReleaseBeforeDestroy() override;
    /// Enters the video texture list, links the clip, loads the movie and sizes the image.
    void ApplyLoadedState(int32_t mode) override;
    bool HasClassFlag() const override { return false; }
    /// The base's fields, "m_Loop" (aligned), "m_AudioClip", "m_MovieData" (aligned), "m_ColorSpace".
    QUELT_DECLARE_OBJECT_TRANSFERS

    void ReleaseDeviceTexture(bool force) override;
    /// After a lost device: the image again (a fresh one only when the size changed), uploaded.
    void UploadPixelsToDevice() override;
    void Update() override;
    /// Loads first when needed; nothing for a movie that does not load.
    void Play() override;
    void Pause() override;
    /// Stops and rewinds.
    void Stop() override;
    bool IsPlaying() const override;
    /// RGBA32: bytes R, G, B, A.
    int32_t GetBufferTextureFormat() const override;

    /// Plays the download `stream` (one reference kept), its sound through a new clip.
    void InitStream(MovieDataStream* stream);
    /// True once the movie loaded and, for a download, its estimated duration covers the time
    /// the rest of it takes to arrive.
    bool IsReadyToPlay();
    float GetDuration() const { return m_Playback.GetDuration(); }
    bool GetLoop() const { return m_Playback.GetLoop(); }
    void SetLoop(bool loop) { m_Playback.SetLoop(loop); }
    /// The clip "m_AudioClip" names, or null.
    AudioClip* GetAudioClip() const;
    int32_t GetAudioClipInstanceID() const { return m_AudioClip.m_InstanceID; }
    void SetAudioClipInstanceID(int32_t id) { m_AudioClip.m_InstanceID = id; }
    /// Replaces the stored Ogg bytes (before the loaded state is applied).
    void SetMovieData(const uint8_t* data, size_t size);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }
    MoviePlayback& GetPlayback() { return m_Playback; }
    bool IsLoaded() const { return m_Playback.HasVideo() || m_Playback.HasAudio(); }

private:
    /// Loads from the stored bytes or the stream and sizes the image for the video.
    void LoadMovie();

    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_Playback;
    StoredReference<AudioClipReferenceNames> m_AudioClip;
    MovieDataStream* m_Stream = nullptr;
};
