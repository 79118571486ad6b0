#pragma once
// What a decoder tells the playback engine about an opened stream: picture size and display
// rectangle, pixel aspect, frame rate and count, alpha mode and the audio tracks. The engine also
// hands one to a decoder's open as the request (its alpha mode says what the clip wants).
// Properties A to D travel with the record (copied, cloned) but no decoder here reads or sets them.
// One thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// Alpha of a stream: none, a separate alpha stream, or (as requested) colour and alpha side by
/// side in one picture.
enum VideoAlphaMode : int32_t
{
    kVideoAlphaNone = 0,
    kVideoAlphaSeparate = 1,
    kVideoAlphaRequested = 2,
    kVideoAlphaSideBySide = 3,
};

struct VideoAudioTrackInfo
{
    uint16_t channelCount = 0;
    int32_t sampleRate = 0;
    core::string language{kMemVideo};
};

template <>
struct IsByteRelocatable<VideoAudioTrackInfo> : std::true_type
{
};

class VideoMediaInfo
{
public:
    VideoMediaInfo() = default;
    virtual ~VideoMediaInfo() = default;
    VideoMediaInfo(const VideoMediaInfo&) = delete;
    VideoMediaInfo& operator=(const VideoMediaInfo&) = delete;

    /// Every field, read through the other's getters.
    virtual void CopyFrom(const VideoMediaInfo& other);
    /// A general record with this one's values, allocated under the label; free it with
    /// DestroyVideoMediaInfo and the same label.
    virtual VideoMediaInfo* Clone(MemLabelIdentifier label) const;

    virtual int32_t GetPropertyA() const { return m_PropertyA; }
    virtual void SetPropertyA(int32_t value) { m_PropertyA = value; }
    virtual void GetSize(int32_t& width, int32_t& height) const;
    /// Also makes the display rectangle the whole picture.
    virtual void SetSize(int32_t width, int32_t height);
    virtual void GetDisplayRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    virtual void SetDisplayRect(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void GetPixelAspectRatio(int32_t& numerator, int32_t& denominator) const;
    virtual void SetPixelAspectRatio(int32_t numerator, int32_t denominator);
    virtual float GetFrameRate() const { return static_cast<float>(m_FrameRate); }
    virtual void SetFrameRate(float rate) { m_FrameRate = rate; }
    /// 6 (derive) for the general record; a decoder's own record answers its kind.
    virtual int32_t GetMediaKind() const { return 6; }
    virtual int32_t GetPropertyB() const { return m_PropertyB; }
    virtual void SetPropertyB(int32_t value) { m_PropertyB = value; }
    virtual int64_t GetFrameCount() const { return m_FrameCount; }
    virtual void SetFrameCount(int64_t count) { m_FrameCount = count; }
    virtual int32_t GetAlphaMode() const { return m_AlphaMode; }
    virtual void SetAlphaMode(int32_t mode) { m_AlphaMode = mode; }
    virtual int32_t GetPropertyC() const { return m_PropertyC; }
    virtual void SetPropertyC(int32_t value) { m_PropertyC = value; }
    virtual int32_t GetPropertyD() const { return m_PropertyD; }
    virtual void SetPropertyD(int32_t value) { m_PropertyD = value; }
    /// New tracks have 0 channels, rate 0 and no language.
    virtual void SetAudioTrackCount(uint16_t count);
    virtual uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioTracks.size()); }
    // Per-track calls ignore (setters) or answer 0 or "" (getters) for a track past the count.
    virtual void SetAudioChannelCount(uint16_t track, uint16_t count);
    virtual uint16_t GetAudioChannelCount(uint16_t track) const;
    virtual void SetAudioSampleRate(uint16_t track, int32_t rate);
    virtual int32_t GetAudioSampleRate(uint16_t track) const;
    virtual void SetAudioLanguage(uint16_t track, const core::string& language);
    virtual core::string GetAudioLanguage(uint16_t track) const;

private:
    int32_t m_PropertyA = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_DisplayX = -1;
    int32_t m_DisplayY = -1;
    int32_t m_DisplayWidth = -1;
    int32_t m_DisplayHeight = -1;
    int32_t m_AspectNumerator = 1;
    int32_t m_AspectDenominator = 1;
    double m_FrameRate = 0.0;
    int32_t m_PropertyB = 0;
    int64_t m_FrameCount = 0;
    int32_t m_AlphaMode = kVideoAlphaNone;
    int32_t m_PropertyC = 1;
    int32_t m_PropertyD = 2;
    dynamic_array<VideoAudioTrackInfo> m_AudioTracks{kMemVideo};
};

/// Destroys a record made by Clone under the same label.
void DestroyVideoMediaInfo(VideoMediaInfo* info, MemLabelIdentifier label);
