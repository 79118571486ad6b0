/*
 * Reduces errno values to the few reasons callers act on; EXDEV stays separate because moves
 * answer it by copying instead.
 */
#include "Runtime/FileSystem/FileErrors.h"

#include <cerrno>

int32_t MapErrnoToFileError(int errorNumber)
{
    switch (errorNumber)
    {
        case 0:
            return kFileErrorNone;
        case EPERM:
        case EACCES:
            return kFileErrorAccessDenied;
        case ENOENT:
            return kFileErrorNotFound;
        case EXDEV:
            return kFileErrorCrossesHandlers;
        default:
            return kFileErrorOther;
    }
}
