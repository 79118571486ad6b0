#pragma once
// Cluster input's place among the optional modules (slot kModuleSlotClusterInput2, registered
// after the cluster network's): its script bindings, the device client store from the end of
// graphics initialisation to engine clean-up, and its frame step in player-loop entry 3, which
// runs before the cluster network's entry 2 so that the master's frame state carries the input
// this frame read. Main thread only.
#include <cstdint>

constexpr int32_t kPlayerLoopEntryClusterInput = 3;

/// Adds the module's hooks once; a second call adds nothing.
void RegisterClusterInputCallbacks();
/// End of graphics initialisation: the client store made, the frame step installed.
void InitializeClusterInput();
/// Engine clean-up: the client store freed, the frame step removed.
void CleanupClusterInput();
/// Entry 3: on the master (or a lone machine) the inputs are read, then the clients polled.
void ClusterInputFrameStep();
