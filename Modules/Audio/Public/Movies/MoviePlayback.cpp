#include "Modules/Audio/Public/Movies/MoviePlayback.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Larger encoded frames are refused with the header error: their decoder planes and the texture's
// image would take hundreds of megabytes for a picture no device texture holds.
constexpr uint64_t kMaxMovieFramePixels = 4096u * 4096u;

// Holds a stream's lock for a scope.
class MovieStreamLock
{
public:
    explicit MovieStreamLock(MovieDataStream* stream) : m_Stream(stream)
    {
        if (m_Stream != nullptr)
            m_Stream->Lock();
    }
    ~MovieStreamLock()
    {
        if (m_Stream != nullptr)
            m_Stream->Unlock();
    }
    MovieStreamLock(const MovieStreamLock&) = delete;
    MovieStreamLock& operator=(const MovieStreamLock&) = delete;

private:
    MovieDataStream* m_Stream;
};

// The value of the first comment "DURATION=..." (the tag exactly so); false when there is none.
bool FindVorbisDuration(const vorbis_comment& comments, float& duration)
{
    for (int i = 0; i < comments.comments; ++i)
    {
        const char* text = comments.user_comments[i];
        if (text == nullptr || comments.comment_lengths[i] < 9 || strncmp(text, "DURATION=", 9) != 0)
            continue;
        float value = 0.0f;
        if (sscanf(text + 9, "%f", &value) == 1)
            duration = value;
        return true;
    }
    return false;
}
} // namespace

MoviePlayback::MoviePlayback(BaseVideoTexture* texture) : m_Texture(texture)
{
    ogg_sync_init(&m_SyncState);
    memset(&m_Page, 0, sizeof(m_Page));
    memset(&m_TheoraStream, 0, sizeof(m_TheoraStream));
    memset(&m_TheoraInfo, 0, sizeof(m_TheoraInfo));
    memset(&m_TheoraComment, 0, sizeof(m_TheoraComment));
    memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    memset(&m_VorbisStream, 0, sizeof(m_VorbisStream));
    memset(&m_VorbisInfo, 0, sizeof(m_VorbisInfo));
    memset(&m_VorbisComment, 0, sizeof(m_VorbisComment));
    memset(&m_VorbisDSP, 0, sizeof(m_VorbisDSP));
    memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
    m_AudioBuffer = static_cast<uint8_t*>(AllocateMemory(kAudioBufferBytes, 16, kMemAudioData));
}

MoviePlayback::~MoviePlayback()
{
    if (m_Loaded)
        Cleanup();
    SetAudioClip(nullptr);
    FreeMemory(m_AudioBuffer, kMemAudioData);
    ogg_sync_clear(&m_SyncState);
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Channel = SoundChannel();
}

int16_t MoviePlayback::FloatToPCM16(float sample)
{
    float value = sample * 32767.0f + 0.5f;
    if (value < 0.0f)
        value -= 0.99999994f;
    // Compared before the conversion, so that no value outside int's range is truncated.
    if (!(value < 32767.0f))
        return value >= 32767.0f ? 32767 : 0;
    if (value <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

double MoviePlayback::GetRealtime() const
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

double MoviePlayback::GetClockNow() const
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return 0.0;
    return time->GetCaptureFramerate() > 0 ? time->GetFrameClock().time : time->GetRealtimeSinceStartup();
}

uint32_t MoviePlayback::FeedData()
{
    if (m_Data == nullptr || m_ReadPosition >= m_Size)
        return 0;
    const uint32_t left = m_Size - m_ReadPosition;
    const uint32_t count = left < kFeedBytes ? left : kFeedBytes;
    char* buffer = ogg_sync_buffer(&m_SyncState, static_cast<long>(count));
    if (buffer == nullptr)
        return 0;
    memcpy(buffer, m_Data + m_ReadPosition, count);
    ogg_sync_wrote(&m_SyncState, static_cast<long>(count));
    m_ReadPosition += count;
    return count;
}

bool MoviePlayback::QueueBufferedPages()
{
    bool queued = false;
    while (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
    {
        QueuePage(m_Page);
        m_EndOfData = false;
        queued = true;
    }
    return queued;
}

void MoviePlayback::QueuePage(ogg_page& page)
{
    if (m_TheoraFound)
        ogg_stream_pagein(&m_TheoraStream, &page);
    if (m_VorbisFound)
        ogg_stream_pagein(&m_VorbisStream, &page);
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, uint32_t size)
{
    if (m_Loaded)
        Cleanup();
    if (data == nullptr)
    {
        ReportError("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    m_Data = data;
    m_Size = size;
    return LoadFromCurrentData();
}

bool MoviePlayback::LoadMovieData(MovieDataStream* stream)
{
    if (stream != m_Stream)
    {
        if (stream != nullptr)
            stream->AddRef();
        if (m_Stream != nullptr)
            m_Stream->Release();
        m_Stream = stream;
    }
    if (m_Stream == nullptr)
        return false;
    // The wait only covers a download in progress: a finished one shorter than the wait is the
    // whole movie. Done is read before the lock (the stream answers it under its own lock); the
    // size read after it is then final.
    const bool done = m_Stream->IsDone();
    MovieStreamLock lock(m_Stream);
    // An empty finished body holds no movie; it fails as quietly as a short running one.
    if (m_Stream->GetSize() == 0 || (m_Stream->GetSize() < kStreamStartBytes && !done))
        return false;
    return LoadMovieData(m_Stream->GetData(), m_Stream->GetSize());
}

bool MoviePlayback::LoadFromCurrentData()
{
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_Loaded = true;
    m_TheoraHeaders = 0;
    m_VorbisHeaders = 0;
    if (!FindStreams() || !ReadRemainingHeaders())
    {
        Cleanup();
        return false;
    }

    if (m_TheoraFound)
    {
        const uint64_t pixels = static_cast<uint64_t>(m_TheoraInfo.width) * m_TheoraInfo.height;
        if (pixels == 0 || pixels > kMaxMovieFramePixels || theora_decode_init(&m_TheoraState, &m_TheoraInfo) != 0)
        {
            PrintConsole("Error parsing Theora stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        m_VideoActive = true;
        if (const char* value = theora_comment_query(&m_TheoraComment, const_cast<char*>("DURATION"), 0))
        {
            float duration = 0.0f;
            if (sscanf(value, "%f", &duration) == 1)
                m_Duration = duration;
        }
    }
    else
    {
        theora_info_clear(&m_TheoraInfo);
        theora_comment_clear(&m_TheoraComment);
    }

    if (m_VorbisFound)
    {
        if (vorbis_synthesis_init(&m_VorbisDSP, &m_VorbisInfo) != 0)
        {
            PrintConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        vorbis_block_init(&m_VorbisDSP, &m_VorbisBlock);
        m_AudioActive = true;
        FindVorbisDuration(m_VorbisComment, m_Duration);
        const int32_t frameBytes = m_VorbisInfo.channels * 2;
        m_AudioBufferSize = frameBytes * (kAudioBufferBytes / frameBytes);
    }
    else
    {
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
        m_AudioBufferSize = 0;
    }

    ResetPlayState();

    if (m_AudioClip != nullptr && m_AudioActive && m_VorbisInfo.channels >= 1)
    {
        if (m_AudioClip->IsMovieSoundReady(this))
            return true;
        return m_AudioClip->InitMovieStream(this);
    }
    return true;
}

bool MoviePlayback::FindStreams()
{
    m_ReadPosition = 0;
    for (;;)
    {
        if (FeedData() == 0)
            return false;
        while (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
        {
            if (!ogg_page_bos(&m_Page))
            {
                QueuePage(m_Page);
                return true;
            }
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&m_Page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&test, &m_Page) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return false;
            }
            if (!m_TheoraFound && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                m_TheoraStream = test;
                m_TheoraFound = true;
                m_TheoraHeaders = 1;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                m_VorbisStream = test;
                m_VorbisFound = true;
                m_VorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
        }
    }
}

bool MoviePlayback::ReadRemainingHeaders()
{
    ogg_packet packet;
    while ((m_TheoraFound && m_TheoraHeaders < 3) || (m_VorbisFound && m_VorbisHeaders < 3))
    {
        while (m_TheoraFound && m_TheoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                PrintConsole("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++m_TheoraHeaders;
        }
        while (m_VorbisFound && m_VorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                PrintConsole("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++m_VorbisHeaders;
        }
        if (ogg_sync_pageout(&m_SyncState, &m_Page) > 0)
            QueuePage(m_Page);
        else if (FeedData() == 0)
        {
            fputs("End of file while searching for codec headers.\n", stderr);
            return false;
        }
    }
    return true;
}

void MoviePlayback::ResetPlayState()
{
    m_ClockStarted = false;
    m_FrameReady = false;
    m_AudioBufferFull = false;
    m_EndOfData = false;
    m_AudioBufferFill = 0;
    m_AudioGranule = -1;
    m_FrameTime = 0.0;
    m_LastMovieTime = 0.0;
    m_AudioWriteTime = 0.0;
}

void MoviePlayback::Cleanup()
{
    if (m_AudioActive)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisDSP);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&m_VorbisStream);
    if (m_VideoActive)
        theora_clear(&m_TheoraState);
    if (m_TheoraFound)
        ogg_stream_clear(&m_TheoraStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_comment_clear(&m_TheoraComment);
    theora_info_clear(&m_TheoraInfo);
    m_Loaded = false;
    m_AudioActive = false;
    m_VorbisFound = false;
    m_VideoActive = false;
    m_TheoraFound = false;
}

int32_t MoviePlayback::GetMovieWidth() const
{
    return m_VideoActive ? static_cast<int32_t>(m_TheoraInfo.frame_width) : 0;
}

int32_t MoviePlayback::GetMovieHeight() const
{
    return m_VideoActive ? static_cast<int32_t>(m_TheoraInfo.frame_height) : 0;
}

int32_t MoviePlayback::GetMovieAudioRate() const
{
    return m_AudioActive ? static_cast<int32_t>(m_VorbisInfo.rate) : 0;
}

int32_t MoviePlayback::GetMovieAudioChannelCount() const
{
    return m_AudioActive ? m_VorbisInfo.channels : 0;
}

int32_t MoviePlayback::GetMovieBitrate() const
{
    int32_t bitrate = 0;
    if (m_VideoActive)
        bitrate = m_TheoraInfo.target_bitrate != 0 ? m_TheoraInfo.target_bitrate : 500000;
    if (m_AudioActive)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += static_cast<int32_t>(m_VorbisInfo.bitrate_nominal);
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += static_cast<int32_t>(m_VorbisInfo.bitrate_upper);
    }
    return bitrate;
}

double MoviePlayback::GetMovieTime(bool useAudio)
{
    double t;
    if (!m_AudioActive || !useAudio)
    {
        const double now = GetClockNow();
        t = now - m_StartTime;
        if (t > m_LastMovieTime + kMaxClockStep || t < m_LastMovieTime)
        {
            // A stall or a jump of the clock moves the start instead of skipping video. The time
            // is read back from the moved start, so that a second query at the same moment finds
            // exactly it again rather than a rounding below it (which would count as a jump back
            // and move the movie by another step).
            m_StartTime += (t - m_LastMovieTime) - kMaxClockStep;
            t = now - m_StartTime;
        }
    }
    else
    {
        if (!m_ClockStarted)
            return 0.0;
        const double rate = static_cast<double>(m_VorbisInfo.rate);
        const double channels = static_cast<double>(m_VorbisInfo.channels);
        const double decoded = m_AudioGranule / rate;
        // The clip's queue holds up to 65536 bytes not yet heard.
        t = (decoded > 0.0 ? decoded : 0.0) - 65536.0 / (2.0 * rate * channels) +
            (GetRealtime() - m_StartTime - m_AudioWriteTime);
    }
    m_LastMovieTime = t;
    return t;
}

void MoviePlayback::DecodeAudio(bool audioPlaying)
{
    ogg_packet packet;
    while (m_AudioActive && audioPlaying && !m_AudioBufferFull)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&m_VorbisDSP, &pcm);
        if (available >= 1)
        {
            const int32_t channels = m_VorbisInfo.channels;
            const uint32_t room =
                static_cast<uint32_t>((m_AudioBufferSize - m_AudioBufferFill) / 2) / static_cast<uint32_t>(channels);
            const int count = static_cast<uint32_t>(available) < room ? available : static_cast<int>(room);
            int16_t* out = reinterpret_cast<int16_t*>(m_AudioBuffer + m_AudioBufferFill);
            for (int frame = 0; frame < count; ++frame)
            {
                for (int32_t channel = 0; channel < channels; ++channel)
                    *out++ = FloatToPCM16(pcm[channel][frame]);
            }
            vorbis_synthesis_read(&m_VorbisDSP, count);
            m_AudioBufferFill += channels * count * 2;
            if (m_AudioBufferFill == m_AudioBufferSize)
                m_AudioBufferFull = true;
            if (m_VorbisDSP.granulepos >= 0)
                m_AudioGranule = m_VorbisDSP.granulepos - available + count;
            else
                m_AudioGranule += count;
            m_AudioWriteTime = GetRealtime() - m_StartTime;
            continue;
        }
        if (ogg_stream_packetout(&m_VorbisStream, &packet) <= 0)
            return;
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisDSP, &m_VorbisBlock);
    }
}

void MoviePlayback::DecodeVideo(bool audioPlaying)
{
    ogg_packet packet;
    while (m_VideoActive && !m_FrameReady)
    {
        if (ogg_stream_packetout(&m_TheoraStream, &packet) <= 0)
            return;
        const int result = theora_decode_packetin(&m_TheoraState, &packet);
        m_FrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
        // The granule time is the frame's end, and a frame is shown once that has passed: a frame
        // whose end has just passed is the one due now, not a late one. Only a frame whose
        // successor is due as well is dropped (without conversion). Dropping every frame past its
        // end dropped the due frame whenever an update came after it, and with a game loop below
        // twice the movie's rate that was most frames: a 25 fps movie at 25 updates a second showed
        // every other frame.
        const double frameDuration = m_TheoraInfo.fps_numerator > 0
            ? static_cast<double>(m_TheoraInfo.fps_denominator) / static_cast<double>(m_TheoraInfo.fps_numerator)
            : 0.0;
        if (result == 0 && GetMovieTime(audioPlaying) <= m_FrameTime + frameDuration)
            m_FrameReady = true;
    }
}

bool MoviePlayback::PresentFrame()
{
    yuv_buffer frame;
    if (m_Texture == nullptr || m_Texture->GetImageBuffer() == nullptr || theora_decode_YUVout(&m_TheoraState, &frame) != 0)
        return false;
    VideoYUV420Frame record;
    record.y = frame.y;
    record.u = frame.u;
    record.v = frame.v;
    record.width = static_cast<int32_t>(m_TheoraInfo.frame_width);
    record.height = static_cast<int32_t>(m_TheoraInfo.frame_height);
    record.yStride = frame.y_stride;
    record.chromaStride = frame.uv_stride;
    record.offsetX = static_cast<int32_t>(m_TheoraInfo.offset_x);
    record.offsetY = static_cast<int32_t>(m_TheoraInfo.offset_y);
    record.chromaStep = 1;
    record.frameWidth = frame.y_width;
    record.frameHeight = frame.y_height;
    m_Texture->UploadYUV420(record);
    return true;
}

bool MoviePlayback::DecodeAndPresent()
{
    if (m_Data == nullptr && !m_AudioActive && !m_VideoActive)
        return false;
    bool audioPlaying = false;
    if (m_AudioClip != nullptr && m_Channel.IsValid())
        m_Channel->isPlaying(&audioPlaying);

    for (;;)
    {
        // A pass that changes nothing (a refused hand-off with the data used up) ends the frame's
        // work instead of repeating: the buffer is offered again at the next frame.
        const uint32_t readBefore = m_ReadPosition;
        const int32_t fillBefore = m_AudioBufferFill;
        const ogg_int64_t videoBefore = m_VideoActive ? m_TheoraState.granulepos : 0;
        const int64_t audioBefore = m_AudioGranule;
        const bool readyBefore = m_FrameReady;
        DecodeAudio(audioPlaying);
        DecodeVideo(audioPlaying);

        const bool wantsAudio = m_AudioActive && audioPlaying && !m_AudioBufferFull;
        if (!m_FrameReady && (!m_AudioBufferFull || !audioPlaying) && m_ReadPosition >= m_Size)
        {
            // Pages the header search read ahead still wait in the sync state: they are data too
            // (a small file is read whole before its first frame).
            if (QueueBufferedPages())
                continue;
            m_EndOfData = true;
            return false;
        }
        if ((m_VideoActive && !m_FrameReady) || wantsAudio)
        {
            FeedData();
            QueueBufferedPages();
        }

        if (m_ClockStarted)
        {
            if (m_AudioActive && audioPlaying && m_AudioBufferFull &&
                m_AudioClip->QueueAudioData(m_AudioBuffer, static_cast<unsigned int>(m_AudioBufferSize)))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferFull = false;
            }
            if (m_FrameReady && GetMovieTime(audioPlaying) >= m_FrameTime)
            {
                PresentFrame();
                m_FrameReady = false;
                return true;
            }
        }
        else
        {
            const bool videoWaits = !m_VideoActive || m_FrameReady;
            const bool audioWaits = !m_AudioActive || !audioPlaying || m_AudioBufferFull;
            if ((videoWaits && audioWaits) || m_ReadPosition >= m_Size)
            {
                // The start is read from the clock the movie time will be read from: the sound's
                // clock runs on real time, the video clock on the frame time under a capture frame
                // rate. A start on real time put the first video query a whole clock apart, and the
                // step limit then moved the movie 0.1 s ahead of the game's frame time.
                m_StartTime = m_AudioActive && audioPlaying ? GetRealtime() : GetClockNow();
                m_ClockStarted = true;
            }
            continue;
        }
        const bool audioSettled = m_AudioBufferFull || !m_AudioActive || !audioPlaying;
        if (audioSettled && (m_FrameReady || !m_VideoActive))
            return false;
        const bool videoMoved = m_VideoActive && m_TheoraState.granulepos != videoBefore;
        if (m_ReadPosition == readBefore && m_AudioBufferFill == fillBefore && m_AudioGranule == audioBefore &&
            m_FrameReady == readyBefore && !videoMoved)
            return false;
    }
}

bool MoviePlayback::Update()
{
    if (!(m_VideoActive || m_AudioActive) || !m_Playing)
        return false;
    bool eof;
    bool presented;
    {
        MovieStreamLock lock(m_Stream);
        if (m_Stream != nullptr)
        {
            m_Data = m_Stream->GetData();
            // The stream only grows; a smaller size never moves the read position back.
            m_Size = m_Stream->GetSize() > m_ReadPosition ? m_Stream->GetSize() : m_ReadPosition;
        }
        presented = DecodeAndPresent() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
        eof = m_EndOfData;
    }
    if (m_Stream != nullptr)
        eof = eof && m_Stream->IsDone();
    if (eof)
    {
        if (m_Loop)
            Rewind();
        else
        {
            m_Playing = false;
            StopSoundChannel();
        }
    }
    return presented;
}

void MoviePlayback::StopSoundChannel()
{
    if (m_Channel.IsValid())
    {
        m_Channel->Stop();
        m_Channel = SoundChannel();
        if (m_AudioClip != nullptr)
            m_AudioClip->ClearQueue();
    }
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_AudioClip != nullptr && m_Channel.IsValid())
    {
        m_Channel->m_Paused = false;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_Channel.IsValid())
    {
        m_Channel->m_Paused = true;
        m_Channel->UpdatePauseState();
    }
}

void MoviePlayback::Stop()
{
    m_Playing = false;
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel = SoundChannel();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
    Rewind();
}

void MoviePlayback::Rewind()
{
    Cleanup();
    ogg_sync_reset(&m_SyncState);
    if (m_Stream != nullptr)
    {
        MovieStreamLock lock(m_Stream);
        m_Data = m_Stream->GetData();
        m_Size = m_Stream->GetSize();
        if (m_Data != nullptr)
            LoadFromCurrentData();
    }
    else if (m_Data != nullptr)
        LoadFromCurrentData();
    const TimeManager* time = GetTimeManager();
    m_StartTime = time != nullptr ? time->GetFrameClock().time : 0.0;
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    // The clip it leaves forgets it too: a clip outliving its movie must not reach a freed playback.
    if (m_AudioClip != nullptr && m_AudioClip != clip && m_AudioClip->IsLegacy() && m_AudioClip->GetMoviePlayback() == this)
        m_AudioClip->SetMoviePlayback(nullptr);
    m_AudioClip = nullptr;
    if (clip == nullptr)
        return;
    clip->SetMoviePlayback(this);
    // Only a clip that holds the link back (none while audio is off) is kept: it is the one that
    // tells the movie when it goes.
    if (const AudioClipLegacyData* legacy = clip->GetLegacyData(); legacy != nullptr && legacy->m_MoviePlayback == this)
        m_AudioClip = clip;
}

void MoviePlayback::SetMovieAudioChannel(const SoundChannel& channel)
{
    m_Channel = channel;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(m_Loop);
}
