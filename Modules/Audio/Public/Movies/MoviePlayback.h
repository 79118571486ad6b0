#pragma once
// The decoder of one movie texture: an Ogg file (in memory, or still arriving through a
// MovieDataStream) with a Theora video stream, a Vorbis sound stream or both. Video frames go to
// the texture's 4:2:0 converter when the movie clock reaches them; sound goes, as 16-bit PCM in
// whole buffers, into the movie clip's queue, which the kit's stream thread drains. The clock runs
// on the sound while the clip's channel plays, else on the frame time (under a capture frame
// rate) or the real-time clock. Main thread.
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>

#include "Modules/Audio/Public/sound/SoundChannel.h"

class AudioClip;
class BaseVideoTexture;
class MovieDataStream;

class MoviePlayback
{
public:
    /// Bytes of one hand-over to the clip (a whole number of sample frames is used of it).
    static constexpr int32_t kAudioBufferBytes = 16384;
    /// Bytes read from the data per feed of the Ogg sync state.
    static constexpr uint32_t kFeedBytes = 4096;
    /// A streamed movie still downloading waits for this many bytes before its headers are parsed.
    static constexpr uint32_t kStreamStartBytes = 16384;
    /// The video clock never moves by more than this per query (seconds).
    static constexpr double kMaxClockStep = 0.1;

    explicit MoviePlayback(BaseVideoTexture* texture);
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    /// Parses the headers of an Ogg file in memory (the bytes must outlive the playback's use of
    /// them); true when a stream was found and its headers parsed.
    bool LoadMovieData(const uint8_t* data, uint32_t size);
    /// Keeps a reference to the stream and loads from what it has received; false while fewer
    /// than kStreamStartBytes have arrived and the download is still running.
    bool LoadMovieData(MovieDataStream* stream);
    /// The frame's step: decodes, queues sound and presents a due frame; true when a new frame
    /// was written into the texture's image buffer.
    bool Update();

    void Play();
    void Pause();
    /// Stops the sound, empties the clip's queue and rewinds.
    void Stop();
    /// Back to the first page: the decoders start again and the clock restarts at the next update.
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    bool IsPlaying() const { return m_Playing; }

    /// The clip that carries the movie's sound (not owned); null only clears the link.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    /// The channel the clip's sound plays on; the audio engine hands it over when it starts.
    void SetMovieAudioChannel(const SoundChannel& channel);

    bool HasVideo() const { return m_VideoActive; }
    bool HasAudio() const { return m_AudioActive; }
    /// The picture size of the Theora header (0 without video).
    int32_t GetMovieWidth() const;
    int32_t GetMovieHeight() const;
    int32_t GetMovieAudioRate() const;
    int32_t GetMovieAudioChannelCount() const;
    /// Bits per second of video (500000 when the header names none) and sound.
    int32_t GetMovieBitrate() const;
    /// Seconds from a DURATION comment or the owner's estimate; -1 while unknown.
    float GetDuration() const { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }
    /// Bytes of sound handed to the clip at a time (0 without sound).
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    /// The movie clock (seconds); `useAudio` picks the sound's clock when sound is decoded.
    double GetMovieTime(bool useAudio);
    /// Frees the decoder state.
    void Cleanup();

    /// A decoded float sample as 16-bit PCM (rounded half away from zero, clamped).
    static int16_t FloatToPCM16(float sample);

private:
    /// Reads up to kFeedBytes more into the sync state; the count read.
    uint32_t FeedData();
    /// Gives a page to each stream found.
    void QueuePage(ogg_page& page);
    /// Every page the sync state holds, to the streams; true when there was one.
    bool QueueBufferedPages();
    bool LoadFromCurrentData();
    bool FindStreams();
    bool ReadRemainingHeaders();
    void ParseDurationComments();
    void ResetPlayState();
    bool DecodeAndPresent();
    void DecodeAudio(bool audioPlaying);
    void DecodeVideo(bool audioPlaying);
    bool PresentFrame();
    void StopSoundChannel();
    double GetRealtime() const;
    double GetClockNow() const;

    ogg_sync_state m_SyncState;
    ogg_page m_Page;
    ogg_stream_state m_TheoraStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    ogg_stream_state m_VorbisStream;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDSP;
    vorbis_block m_VorbisBlock;

    bool m_ClockStarted = false;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;
    int32_t m_AudioBufferSize = 0;
    int32_t m_AudioBufferFill = 0;
    bool m_AudioBufferFull = false;
    uint8_t* m_AudioBuffer = nullptr;
    int64_t m_AudioGranule = -1;
    double m_AudioWriteTime = 0.0;
    bool m_EndOfData = false;
    double m_StartTime = 0.0;
    double m_LastMovieTime = 0.0;
    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Loaded = false;
    bool m_AudioActive = false;
    bool m_VorbisFound = false;
    bool m_VideoActive = false;
    bool m_TheoraFound = false;
    int m_TheoraHeaders = 0;
    int m_VorbisHeaders = 0;
    float m_Duration = -1.0f;

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_ReadPosition = 0;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    MovieDataStream* m_Stream = nullptr;
    SoundChannel m_Channel;
};
