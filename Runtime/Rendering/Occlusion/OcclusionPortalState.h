#pragma once
// How the loaded scenes' occlusion settings bind their static renderers and portals to the
// objects of the occlusion data in use: the renderer table that the registry's static-scene
// rebuild maps data objects through, and the portal bit array that binds the portals. Scene
// entries whose ranges cannot be trusted bind nothing. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The portal bit array of `data` for the loaded scenes, binding their portals (null: none).
void* BuildOcclusionPortalState(const void* data);
/// The renderer table of the active settings' data (instance IDs, 1 = no object) and that data, or null.
const void* CollectOcclusionRendererTable(dynamic_array<int32_t>& instanceIDs);
