#pragma once
// An object reference as a serialized file stores it ("m_FileID", "m_PathID"): file ID 0 names
// the file itself, k + 1 its k-th external reference; path ID 0 names no object.
#include <cstdint>

struct FileRelativeReference
{
    /// 0 the file itself, k + 1 its k-th external reference.
    int32_t fileID = 0;
    /// The local ID in that file; 0 names no object.
    int64_t pathID = 0;

    friend bool operator==(const FileRelativeReference&, const FileRelativeReference&) = default;
};
