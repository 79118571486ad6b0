#pragma once
// Every block the kit makes comes from here: through the callbacks a host installs with
// FMOD::Memory_Initialize, or, with none installed, the engine heap under the label "FMOD" (DSP
// buffers under "FMODExtraDSP"). Allocation: any thread; installation before any system exists.
#include <cstddef>
#include <new>
#include <utility>

#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
/// Routes the kit's allocations to the three callbacks (all null: back to the engine heap). The
/// pool arguments are accepted for a fixed pool, which this kit does not use: a pool gives
/// FMOD_ERR_UNSUPPORTED. `typeFlags` selects the kinds the callbacks serve.
FMOD_RESULT Memory_Initialize(void* pool, int poolLength, FMOD_MEMORY_ALLOCCALLBACK allocate,
    FMOD_MEMORY_REALLOCCALLBACK reallocate, FMOD_MEMORY_FREECALLBACK release, FMOD_MEMORY_TYPE typeFlags);
}

/// At least `size` bytes, 16-aligned, or null.
void* AudioKitAllocate(size_t size, FMOD_MEMORY_TYPE type, const char* what);
/// Frees a block of AudioKitAllocate of the same type; null is ignored.
void AudioKitFree(void* pointer, FMOD_MEMORY_TYPE type, const char* what);

/// Constructs a T in kit memory (null when it could not be allocated).
template<typename T, typename... Arguments>
T* AudioKitNew(const char* what, Arguments&&... arguments)
{
    void* memory = AudioKitAllocate(sizeof(T), FMOD_MEMORY_NORMAL, what);
    return memory != nullptr ? new (memory) T(std::forward<Arguments>(arguments)...) : nullptr;
}

template<typename T>
void AudioKitDelete(T* object, const char* what)
{
    if (object == nullptr)
        return;
    object->~T();
    AudioKitFree(object, FMOD_MEMORY_NORMAL, what);
}

/// A standard allocator over kit memory, for the kit's lists.
template<typename T>
struct AudioKitAllocator
{
    using value_type = T;
    AudioKitAllocator() = default;
    template<typename U>
    AudioKitAllocator(const AudioKitAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* memory = AudioKitAllocate(count * sizeof(T), FMOD_MEMORY_NORMAL, "list");
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t) { AudioKitFree(pointer, FMOD_MEMORY_NORMAL, "list"); }
    template<typename U>
    bool operator==(const AudioKitAllocator<U>&) const { return true; }
};
