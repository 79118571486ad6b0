/*
 * Routes the kit's allocations either to a pair of host callbacks or to the engine heap. The
 * choice is made anew on each allocation and each free, so the callbacks must not change while
 * blocks are alive.
 */
#include "Modules/Audio/Kit/AudioKitMemory.h"

#include <atomic>

#include "Runtime/Memory/Allocation.h"

namespace
{
std::atomic<FMOD_MEMORY_ALLOCCALLBACK> g_AudioKitAllocate{nullptr};
std::atomic<FMOD_MEMORY_FREECALLBACK> g_AudioKitFree{nullptr};

MemLabelIdentifier AudioKitDefaultLabel(FMOD_MEMORY_TYPE type)
{
    return (type & FMOD_MEMORY_DSP_OUTPUTBUFFER) != 0 ? kMemFMODExtraDSP : kMemFMOD;
}
}

namespace FMOD
{
FMOD_RESULT Memory_Initialize(void* pool, int poolLength, FMOD_MEMORY_ALLOCCALLBACK allocate,
    FMOD_MEMORY_REALLOCCALLBACK reallocate, FMOD_MEMORY_FREECALLBACK release, FMOD_MEMORY_TYPE)
{
    if (pool != nullptr || poolLength != 0)
        return FMOD_ERR_UNSUPPORTED;
    // The kit never grows a block in place, so it needs the reallocation callback only to accept it.
    (void)reallocate;
    // One callback without the other would free blocks through a different heap than the one that
    // made them.
    if ((allocate == nullptr) != (release == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    g_AudioKitAllocate.store(allocate);
    g_AudioKitFree.store(release);
    return FMOD_OK;
}
}

void* AudioKitAllocate(size_t size, FMOD_MEMORY_TYPE type, const char* what)
{
    // The callback takes a 32-bit size; without this check a request for 0x100000010 bytes would
    // be cut to 16.
    if (FMOD_MEMORY_ALLOCCALLBACK allocate = g_AudioKitAllocate.load())
        return size <= 0xFFFFFFFFu ? allocate(static_cast<unsigned int>(size), type, what) : nullptr;
    return AllocateMemory(size, 16, AudioKitDefaultLabel(type), kAllocateOptionReturnNullIfOutOfMemory);
}

void AudioKitFree(void* pointer, FMOD_MEMORY_TYPE type, const char* what)
{
    if (pointer == nullptr)
        return;
    if (FMOD_MEMORY_FREECALLBACK release = g_AudioKitFree.load())
        release(pointer, type, what);
    else
        FreeMemory(pointer, AudioKitDefaultLabel(type));
}
