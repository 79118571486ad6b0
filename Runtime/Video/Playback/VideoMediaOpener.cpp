/*
 * Opens media decoders directly and hands out playbacks that share one decode thread pool. Both
 * playback creators fill a source description and go through one path, which makes the pool when
 * first needed, creates the playback and adds it to the pool. From then on the update, pause,
 * resume and destroy calls are passed to the pool, and do nothing while there is none. Shutdown
 * destroys the pool and clears its pointer, so a later creation starts a new one.
 */
#include "Runtime/Video/Playback/VideoMediaOpener.h"

#include <new>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"

namespace
{
VideoDecodeThreadPool* s_Pool = nullptr;
VideoMediaPresentTarget* s_Presenter = nullptr;

VideoDecodeThreadPool* EnsureVideoPlaybackPool()
{
    if (s_Pool != nullptr)
        return s_Pool;
    // Looked up before anything is allocated: without a worker s_Pool stays null, and the next
    // creation tries again.
    BackgroundWorker* background = GetBackgroundWorker();
    if (background == nullptr)
        return nullptr;
    void* memory = AllocateMemory(sizeof(VideoDecodeThreadPool), alignof(VideoDecodeThreadPool), kMemVideo);
    s_Pool = new (memory) VideoDecodeThreadPool(*background);
    return s_Pool;
}

// Takes charge of the decoder: a failed open destroys it here, so the open functions return an
// opened decoder or null and their callers have nothing to clean up after a null.
VideoMediaDecoder* KeepOpenedDecoder(VideoMediaDecoder* decoder, bool opened)
{
    if (opened)
        return decoder;
    DestroyVideoMediaDecoder(decoder);
    return nullptr;
}

VideoMediaPlayback* CreatePooledVideoPlayback(const VideoMediaPlaybackSource& source)
{
    if (source.path.empty())
        return nullptr;
    VideoDecodeThreadPool* pool = EnsureVideoPlaybackPool();
    if (pool == nullptr)
        return nullptr;
    VideoMediaPlayback* playback = VideoMediaPlayback::Create(*pool, source, VideoDecodeThreadPool::kFramePoolSize, s_Presenter);
    // Without a decoder no open was started: nothing else holds the playback.
    if (playback->GetStatus() != VideoMediaPlayback::kStatusGood)
    {
        // Destroyed directly and not through the pool, which has not been told of this playback
        // yet.
        playback->Destroy();
        return nullptr;
    }
    // The open is still running at this point, so a non-null result does not mean that the media
    // opened; a later failure shows in the playback's status.
    pool->AddPlayback(playback);
    return playback;
}
}

VideoMediaDecoder* OpenMediaForRead(const core::string& path, const VideoMediaInfo* info)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(GetMediaKindFromPath(path));
    return decoder != nullptr ? KeepOpenedDecoder(decoder, decoder->Open(path, 'r', info)) : nullptr;
}

VideoMediaDecoder* OpenMediaForWrite(const core::string& path, const VideoMediaInfo* info)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(GetMediaKindFromPath(path));
    return decoder != nullptr ? KeepOpenedDecoder(decoder, decoder->Open(path, 'w', info)) : nullptr;
}

VideoMediaDecoder* OpenMediaRangeForRead(const core::string& path, int64_t offset, int64_t size, int32_t kind,
    const VideoMediaInfo* info)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(kind);
    return decoder != nullptr ? KeepOpenedDecoder(decoder, decoder->OpenRange(path, offset, size, 'r', info)) : nullptr;
}

void CloseMedia(VideoMediaDecoder* decoder)
{
    DestroyVideoMediaDecoder(decoder);
}

VideoMediaPlayback* CreateVideoPlaybackForUrl(const core::string& url, bool allowDirectOutput,
    VideoPlaybackCallback loopPoint, VideoPlaybackCallback firstDecode, void* userData)
{
    // The second path, byte range and split alpha keep the defaults of the source type.
    VideoMediaPlaybackSource source;
    source.path = url;
    source.mediaKind = GetMediaKindFromPath(url);
    source.allowDirectOutput = allowDirectOutput;
    source.loopPoint = loopPoint;
    source.firstDecode = firstDecode;
    source.userData = userData;
    return CreatePooledVideoPlayback(source);
}

VideoMediaPlayback* CreateVideoPlaybackForClip(const core::string& path, const core::string& secondPath,
    int64_t offset, int64_t size, int32_t mediaKind, bool allowDirectOutput, bool splitAlpha,
    VideoPlaybackCallback loopPoint, VideoPlaybackCallback firstDecode, void* userData)
{
    VideoMediaPlaybackSource source;
    source.path = path;
    source.secondPath = secondPath;
    source.byteOffset = offset;
    source.byteSize = size;
    // Handed on as it is: the playback's constructor derives the kind from the path when this is
    // kVideoMediaKindDerive.
    source.mediaKind = mediaKind;
    source.allowDirectOutput = allowDirectOutput;
    source.splitAlpha = splitAlpha;
    source.loopPoint = loopPoint;
    source.firstDecode = firstDecode;
    source.userData = userData;
    return CreatePooledVideoPlayback(source);
}

void DestroyVideoPlayback(VideoMediaPlayback* playback)
{
    // Once the pool is shut down its playbacks are gone too, so a pointer still held by a caller
    // is ignored and not followed.
    if (playback == nullptr || s_Pool == nullptr)
        return;
    s_Pool->DestroyPlayback(playback);
}

void UpdateVideoPlaybacks()
{
    if (s_Pool != nullptr)
        s_Pool->Update();
}

void PauseVideoPlaybacks()
{
    if (s_Pool != nullptr)
        s_Pool->Pause();
}

void ResumeVideoPlaybacks()
{
    if (s_Pool != nullptr)
        s_Pool->Resume();
}

void ShutdownVideoPlaybacks()
{
    if (s_Pool == nullptr)
        return;
    // The pool was built with placement new, so its destructor is called by hand before the memory
    // goes back under the same label. The presenter setting survives the shutdown.
    s_Pool->~VideoDecodeThreadPool();
    FreeMemory(s_Pool, kMemVideo);
    s_Pool = nullptr;
}

void SetVideoPlaybackPresenter(VideoMediaPresentTarget* presenter)
{
    s_Presenter = presenter;
}

VideoDecodeThreadPool* GetVideoPlaybackPool()
{
    return s_Pool;
}
