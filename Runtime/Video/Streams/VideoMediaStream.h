#pragma once
// The random-access byte source a media decoder reads: a byte range of a local file (a clip inside
// a resource file, or the whole file), or a whole URL downloaded into memory before parsing starts.
// Positions are relative to the start of the range. A stream belongs to one decoder and is used by
// one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class VideoMediaStream
{
public:
    VideoMediaStream() = default;
    virtual ~VideoMediaStream() = default;
    VideoMediaStream(const VideoMediaStream&) = delete;
    VideoMediaStream& operator=(const VideoMediaStream&) = delete;

    /// Opens the range [offset, offset + size) of the source; size 0 means to its end.
    virtual bool Open(const core::string& path, int64_t offset, int64_t size) = 0;
    /// Reads at the current position, up to the end of the range; the count read.
    virtual int64_t Read(int64_t length, void* buffer) = 0;
    /// Reads at the position, up to the end of the range; the count read (0 outside the range).
    virtual int64_t ReadAt(int64_t position, int64_t length, void* buffer) = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t GetSize() const = 0;
    virtual int64_t GetPosition() const = 0;
};

/// The stream a path needs: a web stream for a URL whose scheme is not "file:" (any case), else a
/// file stream. Allocated under the video label, not open; free it with DestroyVideoMediaStream.
VideoMediaStream* CreateVideoMediaStreamForPath(const core::string& path);
/// Destroys a stream of CreateVideoMediaStreamForPath; null is ignored.
void DestroyVideoMediaStream(VideoMediaStream* stream);
