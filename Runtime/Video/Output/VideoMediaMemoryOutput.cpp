/*
 * Keeps a ring of preallocated frames that a decoder fills and a present target drains.
 * DecodeIntoFreeFrame claims a free frame under the mutex, decodes into it unlocked, then marks it
 * ready. SelectFrame picks the ready frame for a clock time, Present copies it out, and
 * ReleaseThrough sends it and the frames ahead of it to the ring's end for reuse. Start must run
 * before plane frames are presented. Stop frees the frames and leaves a pool of size 0, on which
 * the ring walks do nothing.
 */
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Output/VideoFrameSelection.h"
#include "Runtime/Video/Output/VideoMediaOutputPlayback.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"

// The ready frames in queue order, gathered on the stack: the pool never exceeds its fixed size.
struct VideoMediaMemoryOutput::ReadyFrames
{
    // Entry i of the three arrays describes the same frame, so an index found by searching the
    // times or indices can be used directly in frames.
    VideoMediaFrame* frames[kVideoMediaOutputPoolSize];
    double times[kVideoMediaOutputPoolSize];
    int64_t indices[kVideoMediaOutputPoolSize];
    size_t count = 0;
};

namespace
{
// Kind 6, which the constructor assumes when the decoder has no info, is not in the list, so such
// a clip falls back to RGBA.
bool ComposesPlanes(int32_t kind)
{
    return kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 5;
}

// A picture size comes from file data: a negative or overflowing one gives no image.
bool SizeImage(dynamic_array<uint8_t>& bytes, VideoImage& image, int32_t width, int32_t height,
    int32_t bytesPerPixel = 1)
{
    // Dividing the limit instead of multiplying the width keeps the test itself from overflowing;
    // past it, the stride fits the int32_t rowStride.
    if (width < 0 || height < 0 || width > INT32_MAX / bytesPerPixel)
        return false;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    if (!bytes.resize_uninitialized(stride * static_cast<size_t>(height), kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    image.width = width;
    image.height = height;
    image.rowStride = static_cast<int32_t>(stride);
    // The image only points into bytes, so the array must not be resized afterwards without sizing
    // the image again.
    image.data = bytes.data();
    return true;
}
}

VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoMediaDecoder& decoder, bool wantPlanes, size_t poolSize)
    : m_Decoder(decoder)
{
    const VideoMediaInfo* info = decoder.GetInfo();
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 6;
    int32_t alphaMode = kVideoAlphaNone;
    if (info != nullptr)
    {
        info->GetSize(width, height);
        kind = info->GetMediaKind();
        alphaMode = info->GetAlphaMode();
    }
    m_PlaneMode = wantPlanes && ComposesPlanes(kind);
    // Both alpha modes give planes of double width. Without plane mode the flag stays false,
    // whatever the clip's alpha mode.
    m_Alpha = m_PlaneMode && (alphaMode == kVideoAlphaSeparate || alphaMode == kVideoAlphaSideBySide);
    m_PlanarChroma = decoder.ProducesPlanarYuv();

    const int64_t frameCount = decoder.GetFrameCount();
    size_t frames = std::min(poolSize, kVideoMediaOutputPoolSize);
    // A negative count gives no frames. The count is capped before the cast so that a narrower
    // size_t cannot truncate it. For example, poolSize 20 with a 5-frame clip gives min(20, 16) =
    // 16, then min(16, 5) = 5.
    frames = frameCount < 0 ? 0 : std::min(frames, static_cast<size_t>(std::min<int64_t>(frameCount, 1 << 30)));
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (size_t i = 0; i < frames; ++i)
    {
        void* memory = AllocateMemory(sizeof(VideoMediaFrame), alignof(VideoMediaFrame), kMemVideo, kAllocateOptionReturnNullIfOutOfMemory);
        if (memory == nullptr)
            break;
        VideoMediaFrame* frame = new (memory) VideoMediaFrame();
        if (!AllocateImages(*frame, width, height))
        {
            // The frame was built by placement new, so its destructor must run by hand before the
            // memory is returned. Frames already linked stay, and the pool is just smaller.
            frame->~VideoMediaFrame();
            FreeMemory(frame, kMemVideo);
            break;
        }
        if (m_Head == nullptr)
        {
            // A lone frame links to itself. This keeps the ring closed, so m_Head->previous is the
            // tail at any pool size above 0.
            frame->previous = frame;
            frame->next = frame;
            m_Head = frame;
        }
        else
        {
            VideoMediaFrame* tail = m_Head->previous;
            frame->previous = tail;
            frame->next = m_Head;
            tail->next = frame;
            m_Head->previous = frame;
        }
        ++m_PoolSize;
    }
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    DestroyFrames();
}

bool VideoMediaMemoryOutput::AllocateImages(VideoMediaFrame& frame, int32_t width, int32_t height)
{
    frame.main = dynamic_array<uint8_t>(kMemVideo);
    frame.u = dynamic_array<uint8_t>(kMemVideo);
    frame.v = dynamic_array<uint8_t>(kMemVideo);
    if (!m_PlaneMode)
    {
        return SizeImage(frame.main, frame.mainImage, width, height, 4);
    }
    // Checked before the doubling below, since SizeImage would only see a width that had already
    // overflowed.
    if (m_Alpha && width > INT32_MAX / 2)
        return false;
    // The alpha doubling comes before the chroma halving: a 101 x 51 picture with alpha has a 202
    // x 51 luma plane and planar chroma planes of 101 x 26.
    const int32_t planeWidth = m_Alpha ? width * 2 : width;
    if (!SizeImage(frame.main, frame.mainImage, planeWidth, height))
        return false;
    // 4:2:0 chroma of an odd size covers the last column and row too: halves rounded up, or the
    // picture's edge would lose its colour.
    if (m_PlanarChroma)
        return SizeImage(frame.u, frame.uImage, planeWidth / 2 + planeWidth % 2, height / 2 + height % 2) &&
            SizeImage(frame.v, frame.vImage, planeWidth / 2 + planeWidth % 2, height / 2 + height % 2);
    // Interleaved chroma holds both components in the u plane, so a row is as many bytes as a luma
    // row, and vImage stays unset.
    return SizeImage(frame.u, frame.uImage, planeWidth, height / 2);
}

void VideoMediaMemoryOutput::DestroyFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    VideoMediaFrame* frame = m_Head;
    // The ring has no null end, so walks count m_PoolSize steps instead of looking for one.
    for (size_t i = 0; i < m_PoolSize; ++i)
    {
        // Read before the free, as the link lives inside the frame.
        VideoMediaFrame* next = frame->next;
        frame->~VideoMediaFrame();
        FreeMemory(frame, kMemVideo);
        frame = next;
    }
    // Resetting both lets the destructor run after Stop without freeing anything twice.
    m_Head = nullptr;
    m_PoolSize = 0;
}

void VideoMediaMemoryOutput::Start(VideoMediaPresentTarget& target)
{
    if (!m_PlaneMode)
        return;
    int32_t width = 0;
    int32_t height = 0;
    if (const VideoMediaInfo* info = m_Decoder.GetInfo())
        info->GetSize(width, height);
    // The size passed is that of the picture; the target does its own doubling for alpha.
    if (!target.StartPlanes(width, height, m_Alpha, m_PlanarChroma))
        m_Status = kVideoMediaOutputNoDecodeShader;
}

void VideoMediaMemoryOutput::Stop()
{
    DestroyFrames();
}

void VideoMediaMemoryOutput::ClearFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // After a seek the decoder may have frames again. Left set, the flag would let IsHalfFull
    // accept a single ready frame.
    m_DecoderAtEnd = false;
    VideoMediaFrame* frame = m_Head;
    for (size_t i = 0; i < m_PoolSize; ++i, frame = frame->next)
    {
        frame->ready = false;
        frame->inUse = false;
    }
}

size_t VideoMediaMemoryOutput::GetReadyFrameCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    size_t ready = 0;
    const VideoMediaFrame* frame = m_Head;
    for (size_t i = 0; i < m_PoolSize; ++i, frame = frame->next)
        ready += frame->ready ? 1 : 0;
    return ready;
}

size_t VideoMediaMemoryOutput::GetPoolSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_PoolSize;
}

bool VideoMediaMemoryOutput::CanAcceptFrame() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Counts ready frames only. While other threads are still decoding into the remaining ones,
    // this can be true and DecodeIntoFreeFrame still find no free frame. An empty pool accepts
    // nothing.
    return GetReadyFrameCount() < m_PoolSize;
}

bool VideoMediaMemoryOutput::IsHalfFull() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const size_t ready = GetReadyFrameCount();
    // A pool of 16 needs 8 ready frames and a pool of 5 needs 2. Once the decoder is at its end,
    // one is enough, as waiting for more would never finish.
    return ready >= m_PoolSize / 2 || (m_DecoderAtEnd && ready > 0);
}

// Takes no lock itself: the caller must hold m_Mutex, and for as long as it relies on the gathered
// flags and times.
void VideoMediaMemoryOutput::GatherReady(ReadyFrames& ready) const
{
    ready.count = 0;
    VideoMediaFrame* frame = m_Head;
    for (size_t i = 0; i < m_PoolSize; ++i, frame = frame->next)
    {
        if (!frame->ready)
            continue;
        ready.frames[ready.count] = frame;
        ready.times[ready.count] = frame->time;
        ready.indices[ready.count] = frame->frame;
        ++ready.count;
    }
}

bool VideoMediaMemoryOutput::GetOldestReadyFrameTime(double& time) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    ReadyFrames ready;
    GatherReady(ready);
    if (ready.count == 0)
        return false;
    // The first ready frame in queue order. With none ready, the caller's time is left untouched.
    time = ready.times[0];
    return true;
}

VideoMediaFrame* VideoMediaMemoryOutput::FindFrame(double time, double length) const
{
    ReadyFrames ready;
    GatherReady(ready);
    const VideoFrameSearch search = FindVideoFrameForTime(ready.times, ready.count, time, length);
    return search.found < 0 ? nullptr : ready.frames[search.found];
}

const VideoMediaFrame* VideoMediaMemoryOutput::SelectFrame(VideoMediaOutputPlayback& playback, double t)
{
    VideoFrameSelectionInput input;
    VideoFrameSelection selection;
    VideoMediaFrame* chosen = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        ReadyFrames ready;
        GatherReady(ready);
        const VideoMediaInfo* info = m_Decoder.GetInfo();
        // The input points into the stack arrays of ready, so SelectVideoFrame must run before
        // this block ends.
        input.readyTimes = ready.times;
        input.readyIndices = ready.indices;
        input.count = ready.count;
        input.clockTime = t;
        input.decoderFrameRate = info != nullptr ? info->GetFrameRate() : 0.0;
        input.playbackFrameRate = playback.GetFrameRate();
        input.speed = playback.GetPlaybackSpeed();
        input.length = playback.GetLength();
        input.frameCount = playback.GetFrameCount();
        input.looping = playback.GetLooping();
        selection = SelectVideoFrame(input);
        // A negative index means no frame fits the time. The pointer may outlive the lock because
        // frames are freed only by DestroyFrames; a seek merely clears their flags.
        if (selection.frame >= 0)
            chosen = ready.frames[selection.frame];
    }
    // The seek clears this output's frames from the playback's side: ask outside the lock.
    if (selection.catchUp)
        playback.SeekToTimeKeepClock(selection.catchUpTarget);
    return chosen;
}

int32_t GetVideoMediaCompositionPass(bool planarChroma, bool alpha, int32_t mediaKind)
{
    // The media kind matters only for planar chroma with alpha: kind 3 gives pass 1 there, while
    // interleaved chroma with alpha gives 6 for any kind.
    if (!planarChroma)
        return alpha ? 6 : 5;
    if (!alpha)
        return 0;
    return mediaKind == 0 || mediaKind == 1 ? 2 : 1;
}

bool VideoMediaMemoryOutput::Present(VideoMediaPresentTarget& target, const VideoMediaFrame* frame,
    VideoMediaOutputPlayback& playback, int64_t& frameIndex)
{
    if (frame == nullptr)
        return false;
    // A frame without a picture is not copied, but it still goes through the release below, so it
    // cannot block the queue.
    if (frame->mainImage.data != nullptr)
    {
        bool copied = false;
        if (m_PlaneMode)
        {
            const VideoMediaInfo* info = m_Decoder.GetInfo();
            const int32_t kind = info != nullptr ? info->GetMediaKind() : 6;
            copied = frame->uImage.data != nullptr &&
                target.ComposePlanes(*frame, GetVideoMediaCompositionPass(m_PlanarChroma, m_Alpha, kind));
        }
        else
        {
            copied = target.CopyRGBA(*frame);
        }
        // When the copy fails, frameIndex keeps the caller's earlier value.
        if (copied)
            frameIndex = frame->frame;
    }
    if (playback.IsPlaying())
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // Dropping const is valid because the pool's frames are created non-const.
        ReleaseThrough(const_cast<VideoMediaFrame*>(frame));
    }
    return true;
}

const dynamic_array<float>* VideoMediaMemoryOutput::GetFrameAudio(const VideoMediaFrame* frame, uint16_t track) const
{
    if (frame == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (track >= frame->audio.size())
        return nullptr;
    // The pointer refers to the frame's own array and is used after the lock is gone, so read it
    // before the frame is released and decoded into again.
    return &frame->audio[track];
}

void VideoMediaMemoryOutput::MoveToEnd(VideoMediaFrame* frame)
{
    if (frame == m_Head)
    {
        // The list is a ring: moving the head to the end is advancing the head.
        m_Head = frame->next;
        return;
    }
    // Unlink before looking up the tail: if the frame is the tail itself, m_Head->previous must
    // already name the one before it, or the frame would be linked to itself.
    frame->previous->next = frame->next;
    frame->next->previous = frame->previous;
    VideoMediaFrame* tail = m_Head->previous;
    frame->previous = tail;
    frame->next = m_Head;
    tail->next = frame;
    m_Head->previous = frame;
}

// Needs m_Mutex held. Frames leave from the head until the target has gone: in a ring A B C D,
// releasing through B leaves C D A B, with A and B free at the end.
void VideoMediaMemoryOutput::ReleaseThrough(VideoMediaFrame* target)
{
    // A frame freed since it was selected (a seek cleared the pool) no longer marks a place in the
    // queue: releasing "through" it would throw away frames decoded after the seek.
    if (!target->ready)
        return;
    for (size_t i = 0; i < m_PoolSize; ++i)
    {
        VideoMediaFrame* frame = m_Head;
        frame->ready = false;
        frame->inUse = false;
        MoveToEnd(frame);
        if (frame == target)
            return;
    }
}

void VideoMediaMemoryOutput::ReleaseFramesThrough(VideoMediaOutputPlayback& playback, double time, double currentTime)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    VideoMediaFrame* frame = FindFrame(time, playback.GetLength());
    // The comparison is strict: a frame whose time equals currentTime is kept.
    if (frame != nullptr && currentTime > frame->time)
        ReleaseThrough(frame);
}

bool VideoMediaMemoryOutput::DecodeIntoFreeFrame(VideoMediaOutputPlayback& playback, int64_t& frameIndex)
{
    VideoMediaFrame* frame = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        VideoMediaFrame* candidate = m_Head;
        for (size_t i = 0; i < m_PoolSize; ++i, candidate = candidate->next)
        {
            if (!candidate->inUse)
            {
                frame = candidate;
                break;
            }
        }
        if (frame == nullptr)
            return false;
        // Claiming the frame under the lock keeps a second decode thread from choosing it while
        // this one decodes unlocked.
        frame->inUse = true;
        frame->ready = false;
    }

    VideoFrameInfo decoded;
    const bool ok = m_PlaneMode ? m_Decoder.DecodeNextFramePlanes(frame->mainImage, frame->uImage, frame->vImage, decoded)
                                : m_Decoder.DecodeNextFrameRGBA(frame->mainImage, decoded);
    frameIndex = ok ? decoded.frame : 0;

    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Any failed decode counts as the end; the next successful one clears the flag again.
    m_DecoderAtEnd = !ok;
    if (!ok)
    {
        frame->inUse = false;
        frame->ready = false;
        // True means a free frame was found, not that a picture was decoded.
        return true;
    }
    frame->frame = decoded.frame;
    frame->time = decoded.time;
    const uint16_t tracks = playback.GetAudioTrackCount();
    // Resized only when the track count changes, so the sample arrays are otherwise reused.
    if (frame->audio.size() != tracks)
        frame->audio.resize_initialized(tracks, dynamic_array<float>(kMemVideo));
    for (uint16_t track = 0; track < tracks; ++track)
    {
        if (!playback.IsAudioTrackEnabled(track))
            continue;
        frame->audio[track].clear();
        m_Decoder.TakeAudioSamples(track, frame->audio[track]);
    }
    // Set once time, index and audio are in place, since from here on GatherReady offers the frame
    // for selection.
    frame->ready = true;
    return true;
}
