#pragma once
// Where a stored object lives: the manager's index of its file and its local path ID within that
// file. Locations order by file index, then by local ID, so a sorted list of them reads each file
// front to back.
#include <compare>
#include <cstdint>

struct StoredObjectLocation
{
    /// The manager's file index; -1 for none.
    int32_t serializedFileIndex = -1;
    /// The local path ID within that file.
    int64_t localID = 0;

    friend bool operator==(const StoredObjectLocation&, const StoredObjectLocation&) = default;
    friend auto operator<=>(const StoredObjectLocation&, const StoredObjectLocation&) = default;
};
