#pragma once
// The reasons a file operation leaves in its entry's error code. Pure functions: any thread.
#include <cstdint>

/// Error codes of a FileEntry.
enum FileErrorCode : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    /// The operation crosses handlers or devices; moves and copies then fall back to copying.
    kFileErrorCrossesHandlers = 10,
    kFileErrorOther = 14,
    /// The handler does not offer the operation.
    kFileErrorNotSupported = 15,
};

/// The error code of an errno value: EPERM and EACCES deny access, ENOENT is not found, EXDEV
/// crosses devices, 0 is none, everything else is another failure.
int32_t MapErrnoToFileError(int errorNumber);
