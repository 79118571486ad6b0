/*
 * Owns the one allocator object the GI kit is given: installing builds it and hands it to the kit,
 * removing undoes both. The pointer they share doubles as the installed mark, so repeated calls do
 * nothing.
 */
#include "Runtime/GI/Enlighten/Module/GIKitAllocatorSetup.h"

#include <new>

#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
Geo::AnsiAllocator* g_GIKitAllocator = nullptr;
} // namespace

void InstallGIKitAllocator()
{
    if (g_GIKitAllocator != nullptr)
        return;
    void* block = AllocateMemory(sizeof(Geo::AnsiAllocator), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return;
    g_GIKitAllocator = new (block) Geo::AnsiAllocator();
    Geo::SetMemoryAllocator(g_GIKitAllocator);
}

void RemoveGIKitAllocator()
{
    if (g_GIKitAllocator == nullptr)
        return;
    // Only the allocator this unit installed is taken away; one a tool installed in its place stays.
    if (Geo::GetMemoryAllocator() == g_GIKitAllocator)
        Geo::SetMemoryAllocator(nullptr);
    // Built with placement new, so the destructor is called by hand before the block is freed.
    g_GIKitAllocator->~AnsiAllocator();
    FreeMemory(g_GIKitAllocator, kMemGI);
    g_GIKitAllocator = nullptr;
}

Geo::MemoryAllocator* GetGIKitStartupAllocator()
{
    return g_GIKitAllocator;
}
