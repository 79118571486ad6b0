#pragma once
// How many processors the engine's thread pools may keep busy: the processors in the calling
// thread's affinity mask, not the machine's online count, so a player started under a narrow mask
// (taskset, a container's CPU set, a 2-core CI machine) sizes its pools to what it may run on.
#include <cstdint>

/// The number of processors the calling thread may run on, at least 1. Falls back to the online
/// processor count when the mask cannot be read. Any thread; threads inherit their creator's mask,
/// so pools sized on the main thread match the processors their workers get.
int32_t GetUsableProcessorCount();

