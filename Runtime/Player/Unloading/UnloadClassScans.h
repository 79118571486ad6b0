#pragma once
// The class fast paths of the unload scan: a class whose few references are known marks them
// without running its reference remap transfer. The scan has built-in paths for GameObject,
// Transform and script components (`MonoBehaviour`); a subsystem adds the path of its own class
// (colliders, renderers, mesh filters, materials) at its start-up and withdraws it at clean-up. A
// class without a path gets the common scan, which visits every reference of its transfer.
//
// A path is chosen by the object's exact class, never by a base class. Main thread.
#include <cstdint>

class Component;
class Object;
class UnloadMarker;
struct TypeRecord;

/// Marks the references of one reached object through MarkObjectUsed. `persistent`: the object
/// belongs to a serialized file.
using UnloadClassScan = void (*)(Object& object, bool persistent, UnloadMarker& marker);

/// Installs the path of the exact class (numbered); null withdraws it. Main thread, start-up.
void SetUnloadClassScan(const TypeRecord& exactClass, UnloadClassScan scan);
/// The installed path of a runtime type index, or null.
UnloadClassScan GetUnloadClassScan(uint32_t runtimeTypeIndex);

/// What every component's path marks first: its GameObject, only when the component is persistent
/// (a run-time scene object's GameObject is never unloaded anyway).
void MarkComponentGameObject(const Component& component, bool persistent, UnloadMarker& marker);
