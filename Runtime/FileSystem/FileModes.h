#pragma once
// The small vocabularies that cross the handler interface: access modes, seek origins, lock
// modes, listing filters and the path limit of entries and listing records.
#include <cstddef>
#include <cstdint>

/// Access modes of Open.
enum FileAccessMode : int32_t
{
    kFileAccessRead = 0,
    /// Created or truncated.
    kFileAccessWrite = 1,
    /// Opened for update; the local handler creates a missing file.
    kFileAccessReadWrite = 2,
    /// Writes go to the end.
    kFileAccessAppend = 3,
};

/// Seek origins; every other value counts as from the beginning.
enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    /// The offset is added to the size: 0 is the end, -10 ten bytes before it.
    kFileSeekEnd = 3,
};

/// Lock modes of Lock: the operation values of flock.
enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileUnlock = 8,
};

/// Listing filter flags of Enumerate (a name is hidden when it begins with ".").
enum FileListingFilter : uint32_t
{
    kListingSkipHiddenFiles = 0x2,
    kListingSkipHiddenFolders = 0x4,
    kListingSkipVisibleFiles = 0x8,
    kListingSkipVisibleFolders = 0x10,
    /// Names beginning with ".", equal to "cvs" in any case, or ending with "~".
    kListingSkipHiddenAndBackup = 0x20,
    /// Files (not folders) whose name ends with ".tmp" in any case.
    kListingSkipTemporaryFiles = 0x40,
};

/// Bytes of the path buffer of an entry or a listing record, terminator included.
constexpr size_t kFilePathBufferSize = 1040;
/// The longest path an entry or a listing record holds; longer ones are refused, never cut.
constexpr size_t kMaxFilePathLength = kFilePathBufferSize - 1;
