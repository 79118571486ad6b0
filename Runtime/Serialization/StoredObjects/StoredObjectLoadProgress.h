#pragma once
// What a bulk load reports as it goes: a progress value and a callback per loaded object. The
// caller owns the record for the duration of the load; it is used on the loading thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
struct LoadedObjectCallback;

/// Called on the loading thread for each object a bulk load has read.
using LoadedObjectFunction = void (*)(Object& object, void* userData, const LoadedObjectCallback& callback);

struct LoadedObjectCallback
{
    LoadedObjectFunction function = nullptr;
    void* userData = nullptr;
};

struct StoredObjectLoadProgress
{
    /// Receives scale * done / total after each object (1 when total is 0); may be null.
    float* progress = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<LoadedObjectCallback> callbacks{kMemSerialization};
};
