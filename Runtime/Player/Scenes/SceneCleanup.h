#pragma once
// The clean-up steps around scene loads: destroying the previous scenes' objects with a timing
// line, and the after-load clean-up that scene activation runs. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The bit of an object's packed flag word that keeps it across scene unloads: such GameObjects
/// are left alone by UnloadSceneObjects (scene activation sets it on the hidden scene's objects).
constexpr uint32_t kKeepAcrossSceneUnloadBit = 1u << 15;

/// Destroys every scene GameObject (one no serialized file holds) not kept across unloads,
/// hierarchies from their roots, lets the scene manager finish the unload and prints
/// "UnloadTime: %f ms".
void UnloadSceneObjects();
/// The same destruction for the given IDs, without timing.
void DestroyObjectList(const dynamic_array<int32_t>& instanceIDs);
/// The after-load clean-up.
void CleanupAfterSceneLoad();
