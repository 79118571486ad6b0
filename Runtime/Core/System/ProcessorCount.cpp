#include "Runtime/Core/System/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Enough for any mask the kernel hands out: the set grows until sched_getaffinity stops answering
// EINVAL, which it does when the set is smaller than the kernel's processor limit.
constexpr int kMaxAffinityProcessors = 1 << 16;

int32_t CountAffinityProcessors()
{
    for (int processors = CPU_SETSIZE; processors <= kMaxAffinityProcessors; processors *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr)
            return 0;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int error = errno;
        const int32_t count = result == 0 ? int32_t(CPU_COUNT_S(size, set)) : 0;
        CPU_FREE(set);
        if (result == 0 || error != EINVAL)
            return count;
    }
    return 0;
}
} // namespace

int32_t GetUsableProcessorCount()
{
    const int32_t inMask = CountAffinityProcessors();
    if (inMask > 0)
        return inMask;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int32_t(online) : 1;
}
