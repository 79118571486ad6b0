#pragma once
// The media decoder of WebM files: VP8 video (with a second VP8 stream of alpha in the blocks'
// additions, or alpha beside the colour in one picture) and Vorbis audio tracks. Opening indexes
// the container in one pass of libwebm's parser; decoding reads each frame from the stream when it
// is needed, decodes it with libvpx and, for RGBA, converts it in software. Used by one thread at
// a time.
#include <cstdint>

#include <vpx/vpx_decoder.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"

class VideoMediaStream;
class WebMAudioTrack;
class WebMContainerIndex;

/// The WebM decoder's own record: kind 4.
class WebMMediaInfo final : public VideoMediaInfo
{
public:
    int32_t GetMediaKind() const override { return 4; }
};

class WebMMediaDecoder final : public VideoMediaDecoder
{
public:
    WebMMediaDecoder();
    ~WebMMediaDecoder() override;

    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToFrame(int64_t frame) override;
    int64_t GetFrameCount() const override { return m_FrameCount; }
    const core::string& GetPath() const override { return m_Path; }
    bool OpenRange(const core::string& path, int64_t offset, int64_t size, char mode, const VideoMediaInfo* request) override;
    void Close() override;
    using VideoMediaDecoder::DecodeNextFrameRGBA;
    bool DecodeNextFrameRGBA(VideoImage& image, VideoFrameInfo& frame) override;
    bool DecodeNextFramePlanes(VideoImage& y, VideoImage& u, VideoImage& v, VideoFrameInfo& frame) override;
    bool SkipFrames(int64_t count) override;
    bool Rewind() override;

    bool IsOpen() const { return m_Open; }
    int64_t GetCurrentFrame() const { return m_CurrentFrame; }

private:
    enum ReadResult
    {
        kReadFrame = 0,
        kReadEnd = 1,
        kReadError = -1,
    };

    bool Fail();
    ReadResult ReadNextVideoFrame();
    /// Decodes the frame buffer (and the alpha buffer); the pictures, or null.
    bool DecodeFrame(vpx_image_t*& picture, vpx_image_t*& alpha);
    void DisableAudio(dynamic_array<bool>& enabled);
    void RestoreAudio(const dynamic_array<bool>& enabled);
    void AdvanceFrame();
    double GetRate() const { return m_Info.GetFrameRate(); }

    int64_t m_CurrentFrame = -1;
    double m_CurrentTime = -1.0;
    int64_t m_FrameCount = -1;
    uint32_t m_DecodedWidth = 0;
    uint32_t m_DecodedHeight = 0;
    WebMMediaInfo m_Info;
    bool m_Open = false;
    core::string m_Path{kMemVideo};
    vpx_codec_ctx_t m_Codec{};
    vpx_codec_ctx_t m_AlphaCodec{};
    bool m_CodecReady = false;
    bool m_AlphaCodecReady = false;
    bool m_SplitAlpha = false;
    VideoMediaStream* m_Stream = nullptr;
    WebMContainerIndex* m_Index = nullptr;
    dynamic_array<WebMAudioTrack*> m_AudioTracks{kMemVideo};
    uint64_t m_VideoTrack = 0;
    size_t m_Cursor = 0;
    int64_t m_LastBlockTime = 0;
    dynamic_array<uint8_t> m_FrameData{kMemVideo};
    dynamic_array<uint8_t> m_AlphaData{kMemVideo};
    dynamic_array<uint8_t> m_PacketData{kMemVideo};
};

/// Live WebMMediaDecoder objects of the process.
int GetLiveWebMMediaDecoderCount();
