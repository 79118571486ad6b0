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
    /// Null entries are skipped.
    LoadedObjectFunction function = nullptr;
    /// Handed to the function as it is.
    void* userData = nullptr;
};

struct StoredObjectLoadProgress
{
    /// Receives scale * (done / total) after each object, never above scale (1 when total is 0);
    /// may be null.
    float* progress = nullptr;
    /// The progress value when everything is done.
    float scale = 1.0f;
    /// Objects to load; bulk loads of whole files add theirs.
    float total = 0.0f;
    /// Objects loaded so far, never above total.
    float done = 0.0f;
    /// Called in order for each loaded object.
    dynamic_array<LoadedObjectCallback> callbacks{kMemSerialization};
};
