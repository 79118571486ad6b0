#include "Runtime/Navigation/Building/BuildAllocator.h"

#include <atomic>
#include <cstdlib>

#include "Runtime/Memory/Allocation.h"

namespace NavBuild
{
namespace
{
// Atomic only so that a test thread installing hooks and a worker reading them are not a data
// race; the order rule (hooks change only while no record is alive) is the caller's.
std::atomic<BuildAllocFunction> s_BuildAlloc{&DefaultBuildAlloc};
std::atomic<BuildFreeFunction> s_BuildFree{&DefaultBuildFree};
} // namespace

void* DefaultBuildAlloc(size_t size, BuildAllocHint)
{
    return std::malloc(size);
}

void DefaultBuildFree(void* pointer)
{
    std::free(pointer);
}

void* EngineBuildAlloc(size_t size, BuildAllocHint)
{
    return AllocateMemory(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory);
}

void EngineBuildFree(void* pointer)
{
    FreeMemory(pointer, kMemAI);
}

void SetBuildAllocator(BuildAllocFunction allocate, BuildFreeFunction free)
{
    s_BuildAlloc.store(allocate != nullptr ? allocate : &DefaultBuildAlloc, std::memory_order_relaxed);
    s_BuildFree.store(free != nullptr ? free : &DefaultBuildFree, std::memory_order_relaxed);
}

void InstallEngineBuildAllocator()
{
    SetBuildAllocator(&EngineBuildAlloc, &EngineBuildFree);
}

void* BuildAlloc(size_t size, BuildAllocHint hint)
{
    return s_BuildAlloc.load(std::memory_order_relaxed)(size, hint);
}

void BuildFree(void* pointer)
{
    if (pointer != nullptr)
        s_BuildFree.load(std::memory_order_relaxed)(pointer);
}
} // namespace NavBuild
