#pragma once
// Cluster input's place among the optional modules (slot kModuleSlotClusterInput2, registered
// after the cluster network's): its script bindings, the device registry from the end of
// graphics initialisation to engine clean-up, and its frame step in player-loop entry 3, which
// runs before the cluster network's entry 2 so that the master's frame state carries the input
// this frame read. Main thread only.
#include <cstdint>

constexpr int32_t kPlayerLoopEntryClusterInput = 3;

/// Adds the module's hooks once; a second call adds nothing.
void RegisterClusterInputCallbacks();
/// End of graphics initialisation: the device registry made, the frame step installed.
void InitializeClusterInput();
/// Engine clean-up: the device registry freed, the frame step removed.
void CleanupClusterInput();
/// Entry 3: the device registry's Update: on the master (or a lone machine) the inputs are
/// read, then the devices polled.
void ClusterInputFrameStep();
