#pragma once
// Which decoder a media path asks for, from its extension and its URL scheme. Only the WebM kind
// has a decoder in this player; the other kinds yield no playback. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

enum VideoMediaKind : int32_t
{
    /// "mov", "dv", "mp4", "m4v", "mpg", "mpeg", and web URLs of an unrecognised extension.
    kVideoMediaKindPlatform = 0,
    /// "ogv".
    kVideoMediaKindOgv = 3,
    /// "vp8", "webm", and the "resource" files that hold clips' WebM data.
    kVideoMediaKindWebM = 4,
    /// Local paths (also "file://" URLs) of an unrecognised extension; passed in, asks for the kind
    /// to be derived from the path.
    kVideoMediaKindDerive = 6,
};

/// The kind of a path: its extension (a query string after it ignored) compared without case,
/// then the scheme.
VideoMediaKind GetMediaKindFromPath(const core::string& path);
/// The path's kind is WebM.
bool IsWebMPath(const core::string& path);
/// The path names a media file directly: not a clip's "resource" file and of a known kind.
bool IsDirectMediaUrl(const core::string& path);
