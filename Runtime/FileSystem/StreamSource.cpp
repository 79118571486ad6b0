#include "Runtime/FileSystem/StreamSource.h"

#include "Runtime/FileSystem/FileModes.h"

bool ComputeStreamSeekTarget(uint64_t size, uint64_t position, int64_t offset, int32_t origin, uint64_t& target)
{
    uint64_t base = 0;
    if (origin == kFileSeekCurrent)
        base = position;
    else if (origin == kFileSeekEnd)
        base = size;
    // From the end the offset is added to the size, as for every other origin and for the local
    // disk: 0 is the end, a negative offset counts back.
    if (offset < 0)
    {
        const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
        if (back > base)
            return false;
        target = base - back;
    }
    else
    {
        const uint64_t forward = static_cast<uint64_t>(offset);
        if (forward > size || base > size - forward)
            return false;
        target = base + forward;
    }
    return target <= size;
}
