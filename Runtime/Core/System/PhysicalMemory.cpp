/*
 * Computes physical memory from page count and page size, with a lower bound.
 */
#include "Runtime/Core/System/PhysicalMemory.h"

#include <unistd.h>

namespace
{
constexpr int64_t kMinimumPhysicalMemoryMB = 64;
} // namespace

int64_t GetPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Widened before multiplying: 2097152 pages of 4096 bytes give 8192 MB.
    const int64_t megabytes = pages > 0 && pageSize > 0 ? int64_t(pages) * int64_t(pageSize) / (1024 * 1024) : 0;
    return megabytes < kMinimumPhysicalMemoryMB ? kMinimumPhysicalMemoryMB : megabytes;
}
