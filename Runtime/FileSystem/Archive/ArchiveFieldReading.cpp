/*
 * Wraps accessor reads so that a short read counts as failure, and builds skipping on that.
 */
#include "Runtime/FileSystem/Archive/ArchiveFieldReading.h"

#include <algorithm>

#include "Runtime/FileSystem/FileAccessor.h"

bool ReadArchiveBytes(FileAccessor& accessor, void* buffer, uint64_t size)
{
    uint64_t bytesRead = 0;
    return accessor.Read(size, buffer, bytesRead) && bytesRead == size;
}

bool SkipArchiveBytes(FileAccessor& accessor, uint64_t size)
{
    uint8_t scratch[64];
    while (size > 0)
    {
        const uint64_t step = std::min<uint64_t>(size, sizeof(scratch));
        if (!ReadArchiveBytes(accessor, scratch, step))
            return false;
        size -= step;
    }
    return true;
}

bool ArchiveBytesRemain(FileAccessor& accessor, uint64_t size)
{
    const uint64_t total = accessor.Size();
    const uint64_t position = accessor.Position();
    // Subtracting after the position check cannot wrap, while position + size could. With 100
    // bytes and position 90, size 10 passes and 11 fails.
    return position <= total && size <= total - position;
}
