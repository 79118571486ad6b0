/*
 * Forwards heap queries, collections and the liveness walk straight to the runtime's function
 * table, keeping no state here.
 */
#include "Runtime/Mono/ScriptingHeap.h"

#include "Runtime/Mono/ManagedRuntimeApi.h"

void CollectScriptingGarbage(int generation) { GetManagedRuntimeApi().mono_gc_collect(generation); }
int GetScriptingMaxGeneration() { return GetManagedRuntimeApi().mono_gc_max_generation(); }
int64_t GetScriptingHeapUsedSize() { return GetManagedRuntimeApi().mono_gc_get_used_size(); }
int64_t GetScriptingHeapSize() { return GetManagedRuntimeApi().mono_gc_get_heap_size(); }

// The returned pointer is the walk's only identity: pass it to the statics and root calls, then
// once to LivenessCalculationEnd, and not afterwards. The caller carries it, and userData goes to
// the runtime along with the report function.
void* LivenessCalculationBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReport report, void* userData,
    ScriptingLivenessWorldChange onWorldStopped, ScriptingLivenessWorldChange onWorldStarted)
{
    return GetManagedRuntimeApi().mono_quelt_liveness_calculation_begin(filter, maxCount, report, userData, onWorldStopped, onWorldStarted);
}

void LivenessCalculationFromStatics(void* state) { GetManagedRuntimeApi().mono_quelt_liveness_calculation_from_statics(state); }
void LivenessCalculationFromRoot(ScriptingObjectPtr root, void* state) { GetManagedRuntimeApi().mono_quelt_liveness_calculation_from_root(root, state); }
void LivenessCalculationEnd(void* state) { GetManagedRuntimeApi().mono_quelt_liveness_calculation_end(state); }
