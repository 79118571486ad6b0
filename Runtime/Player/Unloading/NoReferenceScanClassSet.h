#pragma once
// The classes whose objects the unloading of unused assets keeps when reached but never scans for
// references: leaf-like assets (textures, meshes, scripts) and index-like managers (the resource
// index, preload data, the tag manager). A class is in the set when its own type attributes hold
// the no-reference-scan attribute (declared in the class catalogue); the set is a bit per runtime
// type index, built once after every class is registered and numbered. Main thread.
#include <cstdint>

/// Whether objects of the runtime type index are kept without being scanned. Builds the set first
/// when the engine initialisation has not (tests, tools).
bool IsNoReferenceScanClass(uint32_t runtimeTypeIndex);
