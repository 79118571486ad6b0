#pragma once
// The clean-up steps around scene loads: destroying the previous scenes' objects with a timing
// line, and the after-load clean-up that scene activation runs. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Destroys every scene object not kept across unloads, hierarchies from their roots, lets the
/// scene manager finish the unload and prints "UnloadTime: %f ms".
void UnloadSceneObjects();
/// The same destruction for the given IDs, without timing.
void DestroyObjectList(const dynamic_array<int32_t>& instanceIDs);
/// The after-load clean-up.
void CleanupAfterSceneLoad();
