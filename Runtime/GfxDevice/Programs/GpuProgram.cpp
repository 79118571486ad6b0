/*
 * Sends GpuProgram's new and delete through the engine's allocator under one shared label.
 */
#include "Runtime/GfxDevice/Programs/GpuProgram.h"

#include "Runtime/Memory/Allocation.h"

void* GpuProgram::operator new(size_t size) noexcept
{
    return AllocateMemory(size, alignof(GpuProgram), kMemGfxDevice);
}

void GpuProgram::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}
