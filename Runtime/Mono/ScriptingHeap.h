#pragma once
// The managed heap as the engine sees it: collections, sizes, and the reachability walk that the
// unused-asset unloading runs. The walk stops the managed world between begin and end (the runtime
// calls the two world functions given to begin) and reports reachable objects of the filter class
// in batches of at most the maximum count. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

/// A full collection passes GetScriptingMaxGeneration().
void CollectScriptingGarbage(int generation);
int GetScriptingMaxGeneration();
int64_t GetScriptingHeapUsedSize();
int64_t GetScriptingHeapSize();

using ScriptingLivenessReport = void (*)(ScriptingObjectPtr* objects, int count, void* userData);
using ScriptingLivenessWorldChange = void (*)();

void* LivenessCalculationBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReport report, void* userData,
    ScriptingLivenessWorldChange onWorldStopped, ScriptingLivenessWorldChange onWorldStarted);
void LivenessCalculationFromStatics(void* state);
void LivenessCalculationFromRoot(ScriptingObjectPtr root, void* state);
/// Reports what is left, frees the walk and restarts the world.
void LivenessCalculationEnd(void* state);
