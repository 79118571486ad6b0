#pragma once
// The imported-video asset (class 329). It holds no pictures: its encoded media lies in a resource
// file that m_ExternalResources locates, and the asset describes the media (size, frame rate and
// count, pixel aspect, media kind, audio tracks) for scripts and for the video player that plays
// it. Main thread.
#include <cstdint>

#include "Runtime/Core/Files/StreamedResource.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class VideoClip : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(VideoClip, NamedObject)

public:
    VideoClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~VideoClip() override;

    /// After the name: "m_OriginalPath", "m_ProxyWidth", "m_ProxyHeight", "Width", "Height",
    /// "m_PixelAspecRatioNum", "m_PixelAspecRatioDen" (the stored names, kept as they are),
    /// "m_FrameRate", "m_FrameCount", "m_Format", the three audio track arrays,
    /// "m_ExternalResources", "m_HasSplitAlpha". Nothing to remap.
    QUELT_DECLARE_OBJECT_TRANSFERS

    const core::string& GetOriginalPath() const { return m_OriginalPath; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    double GetFrameRate() const { return m_FrameRate; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetPixelAspectRatioNumerator() const { return m_PixelAspectRatioNumerator; }
    uint32_t GetPixelAspectRatioDenominator() const { return m_PixelAspectRatioDenominator; }
    /// Frames over rate; 0 without a rate.
    double GetLength() const;
    /// A VideoMediaKind: 6 derives the kind from the resource path.
    int32_t GetMediaKind() const { return m_Format; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    const StreamedResource& GetExternalResource() const { return m_ExternalResources; }

    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioChannelCount.size()); }
    /// 0 (or an empty string) for a track at or beyond the count.
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    core::string GetAudioLanguage(uint16_t track) const;
    /// New tracks have no channels, rate 0 and no language.
    void SetAudioTrackCount(uint16_t count);
    /// Ignored for a track at or beyond the count.
    void SetAudioChannelCount(uint16_t track, uint16_t channels);
    void SetAudioSampleRate(uint16_t track, uint32_t rate);
    void SetAudioLanguage(uint16_t track, const core::string& language);

    // What the importer (and the tests' writer) fill in.
    void SetOriginalPath(const core::string& path) { m_OriginalPath = path; }
    void SetFrameCount(uint64_t count) { m_FrameCount = count; }
    void SetFrameRate(double rate) { m_FrameRate = rate; }
    void SetSize(uint32_t width, uint32_t height)
    {
        m_Width = width;
        m_Height = height;
    }
    void SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
    {
        m_PixelAspectRatioNumerator = numerator;
        m_PixelAspectRatioDenominator = denominator;
    }
    void SetMediaKind(int32_t kind) { m_Format = kind; }
    void SetSplitAlpha(bool split) { m_HasSplitAlpha = split; }
    void SetExternalResource(const StreamedResource& resource) { m_ExternalResources = resource; }

private:
    int32_t m_Format = 6;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint64_t m_FrameCount = 0;
    double m_FrameRate = 0.0;
    core::string m_OriginalPath {kMemVideo};
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_HasSplitAlpha = false;
    uint32_t m_PixelAspectRatioNumerator = 1;
    uint32_t m_PixelAspectRatioDenominator = 1;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<core::string> m_AudioLanguage;
    StreamedResource m_ExternalResources;
};
