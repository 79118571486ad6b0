#pragma once
// The two object lookups the bundle code makes by instance ID: whether an object is loaded (the
// instance-ID map, read under the object registry's lock so any thread may ask) and the object
// itself, loaded through the stored-object manager when it is not.
//
// Any thread. Neither is called while holding the stored-object manager's mutex.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;

/// The loaded object of the ID, or null; never loads.
Object* FindLoadedObject(int32_t instanceID);
/// The loaded object of the ID, else the object loaded from its file; null for 0 or none.
Object* FindOrLoadObject(int32_t instanceID);
/// Loads every non-zero ID of the list whose object is not loaded, in list order.
void LoadObjectsNotLoaded(const dynamic_array<int32_t>& instanceIDs);
