#pragma once
// The interface through which the playback engine reads a media file: open, properties, frames,
// audio samples and seeking. Decoders are made only by CreateVideoMediaDecoder and destroyed only
// by DestroyVideoMediaDecoder. A decoder is used by one thread at a time; the engine hands it
// between its opener and its decode threads under its own lock.
//
// The operations keep their order: the reserved entries hold their places and answer neutral
// values. Everything but the opens answers false or 0 on a closed decoder.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoImage.h"

class VideoMediaInfo;

class VideoMediaDecoder
{
public:
    VideoMediaDecoder() = default;
    /// Closes first.
    virtual ~VideoMediaDecoder() = default;
    VideoMediaDecoder(const VideoMediaDecoder&) = delete;
    VideoMediaDecoder& operator=(const VideoMediaDecoder&) = delete;

    /// The decoder's own record, valid after a successful open.
    virtual const VideoMediaInfo* GetInfo() const = 0;
    virtual void* Reserved3() { return nullptr; }
    /// Disabled tracks are not decoded.
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    /// DecodeNextFrameRGBA without the frame's record.
    virtual bool DecodeNextFrameRGBA(VideoImage& image)
    {
        VideoFrameInfo frame;
        return DecodeNextFrameRGBA(image, frame);
    }
    /// Swaps out every interleaved float sample of the track decoded since the last call.
    virtual bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    virtual bool SeekToTime(double seconds) { return SeekToFrame(TimeToFrame(seconds)); }
    /// The next decode produces that frame.
    virtual bool SeekToFrame(int64_t frame) = 0;
    virtual bool SeekToFrameAndDecode(int64_t frame, VideoImage& image)
    {
        return SeekToFrame(frame) && DecodeNextFrameRGBA(image);
    }
    virtual bool SeekToTimeAndDecode(VideoImage& image, double seconds)
    {
        return SeekToTime(seconds) && DecodeNextFrameRGBA(image);
    }
    virtual int32_t Reserved11() { return 0; }
    virtual int32_t Reserved12() { return 0; }
    virtual int32_t Reserved13() { return 0; }
    virtual int32_t Reserved14() { return 0; }
    /// Seconds: frame count / frame rate (0 without a rate).
    virtual double GetDuration() const;
    /// -1 while closed.
    virtual int64_t GetFrameCount() const = 0;
    virtual void GetFrameRange(int64_t& first, int64_t& count) const
    {
        first = 0;
        count = GetFrameCount();
    }
    /// trunc(rate × seconds + 0.5).
    virtual int64_t TimeToFrame(double seconds) const;
    virtual double FrameToTime(int64_t frame) const;
    virtual const core::string& GetPath() const = 0;
    virtual int32_t Reserved21() { return 0; }
    virtual bool Open(const core::string& path, char mode, const VideoMediaInfo* request)
    {
        return OpenRange(path, 0, 0, mode, request);
    }
    /// Mode 'r' opens the byte range [offset, offset + size) of the file (size 0: to its end) for
    /// reading; every other mode fails.
    virtual bool OpenRange(const core::string& path, int64_t offset, int64_t size, char mode,
        const VideoMediaInfo* request) = 0;
    /// The asynchronous opener's form; the second path is ignored.
    virtual bool Open(const core::string& path, const core::string& /*secondPath*/, int64_t offset, int64_t size,
        char mode, const VideoMediaInfo* request)
    {
        return OpenRange(path, offset, size, mode, request);
    }
    /// The main-thread stage of opening.
    virtual bool Load(const core::string& /*path*/, int64_t /*offset*/, int64_t /*size*/,
        const VideoMediaInfo* /*request*/)
    {
        return true;
    }
    /// Releases the file and codecs; the frame count becomes -1.
    virtual void Close() = 0;
    virtual bool DecodeNextFrameRGBA(VideoImage& image, VideoFrameInfo& frame) = 0;
    /// One byte a pixel into each of the three images.
    virtual bool DecodeNextFramePlanes(VideoImage& y, VideoImage& u, VideoImage& v, VideoFrameInfo& frame) = 0;
    /// Decodes and discards count frames.
    virtual bool SkipFrames(int64_t count) = 0;
    /// Back to frame 0.
    virtual bool Rewind() = 0;
    /// Flags the decoder so that the thread still holding it destroys it; it stays open. Any thread:
    /// the playback raises it on the main thread while its opener may be asking on another.
    virtual void RequestRelease() { m_ReleaseRequested.store(true); }
    virtual bool IsReleaseRequested() const { return m_ReleaseRequested.load(); }
    /// Chroma comes as two planes (not one interleaved plane).
    virtual bool ProducesPlanarYuv() const { return true; }
    /// The engine always presents through its memory output.
    virtual bool SupportsDirectOutput() const { return false; }
    virtual void CloseSource() { Close(); }

private:
    std::atomic<bool> m_ReleaseRequested {false};
};

/// The decoder of a media kind (VideoMediaKind.h), closed, under the video label; none for a kind
/// this player cannot decode.
VideoMediaDecoder* CreateVideoMediaDecoder(int32_t kind);
/// Destroys a decoder of CreateVideoMediaDecoder; null is ignored.
void DestroyVideoMediaDecoder(VideoMediaDecoder* decoder);
