#pragma once
// Destroys every loaded object that nothing in use refers to: a mark-and-sweep pass over the
// instance-ID map. Roots are the live scene components, objects that must not be unloaded, the
// global managers, what loaded bundles keep, the managed objects (when asked) and whatever the
// unload-roots hooks of the callback registry mark; references are followed from them, and the
// unmarked candidates are destroyed. Each run prints how many objects went and how long its
// phases took. Main thread only.
//
// Destroyed assets keep their place at the stored-object manager: loading one again gives it the
// same instance ID.
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"

class UnloadMarker;

/// One complete run.
void UnloadUnusedAssets(bool includeManagedReferences);
/// Marks the object as used when the ID is one of this run's unmarked candidates; any other ID is
/// ignored. The unload-roots hooks and the class scans mark through it.
void MarkObjectUsed(int32_t instanceID, UnloadMarker& marker);
/// The managed walk's report: the engine object behind each managed object is marked as used.
void ReportLiveManagedObjects(ScriptingObjectPtr const* objects, int32_t count, UnloadMarker& marker);
/// Builds the set of classes whose objects are kept when reached but never scanned; engine
/// initialisation, after every class is registered.
void BuildNoReferenceScanClassSet();
/// Builds the no-reference-scan class set and installs UnloadUnusedAssets as the unload that the
/// preload queue's unload operations run (SetUnloadUnusedAssetsHook). Engine initialisation, once
/// every class is registered and numbered.
void InstallUnloadUnusedAssets();
/// Reports that reference calculation is not available in this build.
void CalculateAllObjectReferences();
