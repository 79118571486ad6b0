#pragma once
// Decoded frames in system memory between a decoder and the screen. Decode threads fill a fixed
// pool; the main thread selects the frame that belongs to the clock's time and releases the frames
// it has shown. A frame cycles free -> in use (decoding) -> ready -> released (free, moved to the
// queue's end). Every list walk and flag change happens under the output's recursive mutex; the
// decode itself runs outside it, on a frame flagged in use that no other thread touches.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Video/Decoding/VideoImage.h"

class VideoMediaDecoder;
class VideoMediaOutputPlayback;
class VideoMediaPresentTarget;

/// The most frames an output keeps; a clip of fewer frames gets one frame per clip frame.
inline constexpr size_t kVideoMediaOutputPoolSize = 16;
/// The output status once Start found no usable decode shader: its planes can never be composed.
inline constexpr int32_t kVideoMediaOutputNoDecodeShader = 8;

struct VideoMediaFrame
{
    /// The Y plane in plane mode, else the finished RGBA picture.
    dynamic_array<uint8_t> main;
    dynamic_array<uint8_t> u;
    dynamic_array<uint8_t> v;
    VideoImage mainImage;
    VideoImage uImage;
    VideoImage vImage;
    int64_t frame = 0;
    double time = 0.0;
    /// One sample array per audio track, kept across reuse so steady playback allocates nothing.
    dynamic_array<dynamic_array<float>> audio;
    bool ready = false;
    bool inUse = false;
    VideoMediaFrame* previous = nullptr;
    VideoMediaFrame* next = nullptr;
};

class VideoMediaMemoryOutput
{
public:
    /// Frames for min(poolSize, the decoder's frame count); filling stops at the first frame whose
    /// images cannot be allocated. Plane mode only for the media kinds whose planes the GPU composes.
    VideoMediaMemoryOutput(VideoMediaDecoder& decoder, bool wantPlanes, size_t poolSize);
    ~VideoMediaMemoryOutput();
    VideoMediaMemoryOutput(const VideoMediaMemoryOutput&) = delete;
    VideoMediaMemoryOutput& operator=(const VideoMediaMemoryOutput&) = delete;

    /// Frees every frame at once (before a seek).
    void ClearFrames();
    bool CanAcceptFrame() const;
    /// Half the pool ready, or every frame the decoder has left (a clip prepared near its end).
    bool IsHalfFull() const;
    size_t GetReadyFrameCount() const;
    size_t GetPoolSize() const;
    /// The frame to show at clock time t, or null; asks the playback for a catch-up seek when the
    /// queue has fallen too far behind.
    const VideoMediaFrame* SelectFrame(VideoMediaOutputPlayback& playback, double t);
    /// Shows the selected frame through the target and, while the playback is playing, releases the
    /// frames through it; paused, they stay queued so the same frame can be shown again. False only
    /// without a frame. frameIndex receives the frame's index when something was copied.
    bool Present(VideoMediaPresentTarget& target, const VideoMediaFrame* frame, VideoMediaOutputPlayback& playback,
        int64_t& frameIndex);
    /// The frame's samples for the track; none without a frame or for a track never filled.
    const dynamic_array<float>* GetFrameAudio(const VideoMediaFrame* frame, uint16_t track) const;
    /// After the last frame of a loop the playback rewinds the decoder.
    bool NeedsDecoderRewind() const { return true; }
    bool GetOldestReadyFrameTime(double& time) const;
    /// Releases the frames through the one that belongs to time, once currentTime has passed it.
    void ReleaseFramesThrough(VideoMediaOutputPlayback& playback, double time, double currentTime);
    /// Decodes the next frame into the first free frame of the queue; false when none is free.
    /// frameIndex is 0 when the decode failed.
    bool DecodeIntoFreeFrame(VideoMediaOutputPlayback& playback, int64_t& frameIndex);
    /// Removes every frame; the pool stays empty.
    void Stop();
    /// Plane mode: readies the target's plane textures; the status becomes
    /// kVideoMediaOutputNoDecodeShader when the target cannot compose planes.
    void Start(VideoMediaPresentTarget& target);
    /// 0, or kVideoMediaOutputNoDecodeShader after Start.
    int32_t GetStatus() const { return m_Status; }
    VideoMediaDecoder& GetDecoder() const { return m_Decoder; }
    bool IsPlaneMode() const { return m_PlaneMode; }
    bool HasAlpha() const { return m_Alpha; }
    bool HasPlanarChroma() const { return m_PlanarChroma; }

private:
    struct ReadyFrames;
    void GatherReady(ReadyFrames& ready) const;
    VideoMediaFrame* FindFrame(double time, double length) const;
    void ReleaseThrough(VideoMediaFrame* frame);
    void MoveToEnd(VideoMediaFrame* frame);
    bool AllocateImages(VideoMediaFrame& frame, int32_t width, int32_t height);
    void DestroyFrames();

    VideoMediaDecoder& m_Decoder;
    VideoMediaFrame* m_Head = nullptr;
    size_t m_PoolSize = 0;
    int32_t m_Status = 0;
    mutable std::recursive_mutex m_Mutex;
    bool m_PlaneMode = false;
    bool m_Alpha = false;
    bool m_PlanarChroma = true;
    /// The last decode found no frame: what is ready is all there will be until a seek or rewind.
    bool m_DecoderAtEnd = false;
};
