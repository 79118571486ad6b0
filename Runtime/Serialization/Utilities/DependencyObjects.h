#pragma once
// The objects behind a dependency collection: what CollectDependencies reaches from a reference,
// as live objects. Main thread (objects are resolved, and loaded when stored, as a reference is).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;

/// Appends to `objects`, in ascending instance-ID order, every object reachable from the object of
/// `instanceID` through followed references (itself included) that exists, found or loaded, and
/// is an engine object. An ID of 0, or one whose object neither exists nor loads, appends nothing.
void CollectDependencyObjects(int32_t instanceID, dynamic_array<Object*>& objects);
