/*
 * Asks the system for its cache sizes once and keeps the first usable answer, trying the third
 * level before the second.
 */
#include "Runtime/Core/System/LastLevelCache.h"

#include <unistd.h>

namespace
{
constexpr int64_t kUnreportedCacheBytes = 8 * 1024 * 1024;

int64_t AskLastLevelCacheBytes()
{
    for (const int level : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE})
    {
        const long bytes = sysconf(level);
        // Zero or a negative answer means the size is unknown.
        if (bytes > 0)
            return bytes;
    }
    return kUnreportedCacheBytes;
}
} // namespace

int64_t GetLastLevelCacheBytes()
{
    static const int64_t s_Bytes = AskLastLevelCacheBytes();
    return s_Bytes;
}
