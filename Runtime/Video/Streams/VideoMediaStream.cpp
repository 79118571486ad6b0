/*
 * Picks the stream class from the path's scheme and pairs its allocation with its release. Both
 * sides use the video label, and the virtual destructor lets one function destroy either class.
 */
#include "Runtime/Video/Streams/VideoMediaStream.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/StringUtilities.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Video/Streams/VideoMediaFileStream.h"
#include "Runtime/Video/Streams/VideoMediaWebStream.h"

namespace
{
template <typename Stream>
VideoMediaStream* NewVideoMediaStream()
{
    return new (AllocateMemory(sizeof(Stream), alignof(Stream), kMemVideo)) Stream();
}
}

VideoMediaStream* CreateVideoMediaStreamForPath(const core::string& path)
{
    // "file:" is a scheme too, so it needs its own test: "FILE:/a.mp4" gets a file stream.
    if (HasURLScheme(path) && !BeginsWithCaseInsensitive(path.c_str(), "file:"))
        return NewVideoMediaStream<VideoMediaWebStream>();
    return NewVideoMediaStream<VideoMediaFileStream>();
}

void DestroyVideoMediaStream(VideoMediaStream* stream)
{
    if (stream == nullptr)
        return;
    stream->~VideoMediaStream();
    FreeMemory(stream, kMemVideo);
}
