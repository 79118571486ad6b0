/*
 * Stores the stream properties and copies them between records. Copying reads through the other
 * record's virtual getters, so a derived record can supply its own answers. Audio tracks live in
 * an array whose length must be set before any per-track value, because the setters drop values
 * for tracks past the end.
 */
#include "Runtime/Video/Decoding/VideoMediaInfo.h"

#include <new>

void VideoMediaInfo::CopyFrom(const VideoMediaInfo& other)
{
    if (&other == this)
        return;
    SetPropertyA(other.GetPropertyA());
    int32_t width = 0;
    int32_t height = 0;
    other.GetSize(width, height);
    // The fields are written directly because SetSize would also reset the display rectangle,
    // which is copied separately below.
    m_Width = width;
    m_Height = height;
    int32_t x = 0;
    int32_t y = 0;
    // Width and height are reused here for the rectangle; the picture size has already been
    // stored.
    other.GetDisplayRect(x, y, width, height);
    SetDisplayRect(x, y, width, height);
    int32_t numerator = 1;
    int32_t denominator = 1;
    other.GetPixelAspectRatio(numerator, denominator);
    SetPixelAspectRatio(numerator, denominator);
    SetFrameRate(other.GetFrameRate());
    SetPropertyB(other.GetPropertyB());
    SetFrameCount(other.GetFrameCount());
    SetAlphaMode(other.GetAlphaMode());
    SetPropertyC(other.GetPropertyC());
    SetPropertyD(other.GetPropertyD());
    const uint16_t tracks = other.GetAudioTrackCount();
    // Must come before the loop: on a shorter array the per-track setters would silently ignore
    // the values.
    SetAudioTrackCount(tracks);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        SetAudioChannelCount(track, other.GetAudioChannelCount(track));
        SetAudioSampleRate(track, other.GetAudioSampleRate(track));
        SetAudioLanguage(track, other.GetAudioLanguage(track));
    }
}

VideoMediaInfo* VideoMediaInfo::Clone(MemLabelIdentifier label) const
{
    // The copy is a plain VideoMediaInfo whatever the source's type, so its GetMediaKind answers 6
    // even for a decoder's record. The label covers the record itself; its track array stays under
    // kMemVideo.
    VideoMediaInfo* copy = new (AllocateMemory(sizeof(VideoMediaInfo), alignof(VideoMediaInfo), label)) VideoMediaInfo();
    copy->CopyFrom(*this);
    return copy;
}

void DestroyVideoMediaInfo(VideoMediaInfo* info, MemLabelIdentifier label)
{
    if (info == nullptr)
        return;
    // The destructor runs first because it releases the track array, which freeing the record's
    // memory alone would not do.
    info->~VideoMediaInfo();
    FreeMemory(info, label);
}

void VideoMediaInfo::GetSize(int32_t& width, int32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

void VideoMediaInfo::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    // A caller that wants a smaller display rectangle must set it after the size, or this call
    // overwrites it.
    SetDisplayRect(0, 0, width, height);
}

void VideoMediaInfo::GetDisplayRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_DisplayX;
    y = m_DisplayY;
    width = m_DisplayWidth;
    height = m_DisplayHeight;
}

void VideoMediaInfo::SetDisplayRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_DisplayX = x;
    m_DisplayY = y;
    m_DisplayWidth = width;
    m_DisplayHeight = height;
}

void VideoMediaInfo::GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const
{
    numerator = m_AspectNumerator;
    denominator = m_AspectDenominator;
}

void VideoMediaInfo::SetPixelAspectRatio(int32_t numerator, int32_t denominator)
{
    m_AspectNumerator = numerator;
    m_AspectDenominator = denominator;
}

void VideoMediaInfo::SetAudioTrackCount(uint16_t count)
{
    m_AudioTracks.resize_initialized(count, VideoAudioTrackInfo());
}

void VideoMediaInfo::SetAudioChannelCount(uint16_t track, uint16_t count)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = count;
}

uint16_t VideoMediaInfo::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0;
}

void VideoMediaInfo::SetAudioSampleRate(uint16_t track, int32_t rate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = rate;
}

int32_t VideoMediaInfo::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0;
}

void VideoMediaInfo::SetAudioLanguage(uint16_t track, const core::string& language)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language = language;
}

core::string VideoMediaInfo::GetAudioLanguage(uint16_t track) const
{
    if (track < m_AudioTracks.size())
        return m_AudioTracks[track].language;
    // A track past the count yields an empty string under the video label.
    return core::string(kMemVideo);
}
