#pragma once
// The module-level entry points through which the video player reaches media: decoders opened by
// kind, and the playbacks, which all share one decode thread pool made with the first playback and
// kept until ShutdownVideoPlaybacks. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"

class VideoMediaDecoder;
class VideoMediaInfo;

/// A decoder of the path's kind opened for reading ('r') or writing ('w'); null when the kind has
/// no decoder or the open fails.
VideoMediaDecoder* OpenMediaForRead(const core::string& path, const VideoMediaInfo* info = nullptr);
VideoMediaDecoder* OpenMediaForWrite(const core::string& path, const VideoMediaInfo* info = nullptr);
/// A decoder of `kind` reading the byte range [offset, offset + size) of the file.
VideoMediaDecoder* OpenMediaRangeForRead(const core::string& path, int64_t offset, int64_t size, int32_t kind,
    const VideoMediaInfo* info = nullptr);
/// Destroys a decoder of the opens above; null is ignored.
void CloseMedia(VideoMediaDecoder* decoder);

/// A playback of the URL (its kind from the URL), opening in the background; null for an empty
/// URL, a kind without decoder, or no background worker.
VideoMediaPlayback* CreateVideoPlaybackForUrl(const core::string& url, bool allowDirectOutput,
    VideoPlaybackCallback loopPoint, VideoPlaybackCallback firstDecode, void* userData);
/// A playback of a clip's media: `size` bytes at `offset` of the file at `path`.
VideoMediaPlayback* CreateVideoPlaybackForClip(const core::string& path, const core::string& secondPath,
    int64_t offset, int64_t size, int32_t mediaKind, bool allowDirectOutput, bool splitAlpha,
    VideoPlaybackCallback loopPoint, VideoPlaybackCallback firstDecode, void* userData);
/// Stops the playback and destroys it once no decode thread holds it (after its open, when that
/// still runs). Null is ignored.
void DestroyVideoPlayback(VideoMediaPlayback* playback);
/// Once a frame, before the players update: every playback's clock, seeks and end of clip.
void UpdateVideoPlaybacks();
/// While paused, each further pause steps every playback once at the next update.
void PauseVideoPlaybacks();
void ResumeVideoPlaybacks();
/// Destroys every playback and the decode threads.
void ShutdownVideoPlaybacks();
/// Playbacks made from now on present through `presenter` (kept alive by the caller) instead of
/// their own plane textures: for a tool that shows nothing, or a test without a device. Null
/// restores the plane textures.
void SetVideoPlaybackPresenter(VideoMediaPresentTarget* presenter);
/// The shared pool, or null before the first playback.
VideoDecodeThreadPool* GetVideoPlaybackPool();
