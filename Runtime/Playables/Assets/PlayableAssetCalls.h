#pragma once
// The engine's side of playable assets: script assets whose class derives from PlayableAsset,
// asked for their duration and their playable through the class's two static methods. An
// instance ID names the asset (0 none); an asset not in memory is loaded. Main thread.
#include <cstdint>

#include "Runtime/Playables/Graph/PlayableHandle.h"

class Object;

/// True when the ID names a script-hosting object whose class is PlayableAsset or derives from it.
bool IsPlayableAsset(int32_t instanceID);
/// False for what is no playable asset (and, logged, without the runtime's duration method); else
/// true with the asset's duration, +infinity when its managed code threw.
bool GetPlayableAssetDuration(int32_t instanceID, double& duration);
/// The playable the asset makes in the graph for `owner` (may be null); the null playable handle
/// when the graph or the asset is not valid, the method is missing (logged), or the asset's code
/// gave no valid playable of that graph.
PlayableHandle CreatePlayableFromAsset(int32_t instanceID, PlayableGraphHandle graph, Object* owner);
