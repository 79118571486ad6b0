#pragma once
// The engine's end: once the player has decided to quit, CleanupEngine takes everything down in a
// fixed order. The graphics device is drained first so that no rendering thread uses an object
// while it is deleted; then every engine object goes (CleanupAllObjects), the object model's own
// tables are released, the modules release their globals, the graphics are shut down when they
// were started, and the job system's threads stop last. What the object model cannot reach itself
// goes through EngineCleanupServices.h and the scripting seam.
//
// CleanupAllObjects destroys the scene the normal way first, root by root, so components get
// their usual destruction calls; gives the remaining script components their end-of-life call; and
// then deletes every remaining object without further calls, the global managers last.
// Main thread, once, at the end of the process.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The whole shutdown sequence; called once when quitting.
void CleanupEngine();
/// Destroys and deletes every engine object; afterwards the instance-ID map is empty and the global
/// manager slots 1 to 27 are clear.
void CleanupAllObjects();
/// Appends, in the instance-ID map's order, the ID of every GameObject that is not persistent and
/// whose hide flags lack the bit of value 4: the GameObjects of the loaded scenes.
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& ids);
