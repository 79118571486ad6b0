/*
 * Keeps two process-wide tallies in relaxed atomics: increments from several threads are not lost,
 * but reading a count says nothing about the order of other memory operations.
 */
#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> g_GpuProgramCreations {0};
std::atomic<uint64_t> g_PipelineCreations {0};
} // namespace

void CountGpuProgramCreation()
{
    g_GpuProgramCreations.fetch_add(1, std::memory_order_relaxed);
}

void CountPipelineCreation()
{
    g_PipelineCreations.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GetGpuProgramCreationCount()
{
    return g_GpuProgramCreations.load(std::memory_order_relaxed);
}

uint64_t GetPipelineCreationCount()
{
    return g_PipelineCreations.load(std::memory_order_relaxed);
}
