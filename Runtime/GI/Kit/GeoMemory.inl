#pragma once
// Template bodies of GeoMemory.h.
#include <new>
#include <utility>

namespace Geo
{
template <class T, class... Arguments>
T* GeoNew(const char* description, Arguments&&... arguments)
{
    void* block = GeoAlignedMalloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), __FILE__, __LINE__, description);
    return block != nullptr ? new (block) T(std::forward<Arguments>(arguments)...) : nullptr;
}

template <class T>
void GeoDelete(T* object, const char* description)
{
    if (object == nullptr)
        return;
    object->~T();
    GeoFree(object, __FILE__, __LINE__, description);
}
} // namespace Geo
