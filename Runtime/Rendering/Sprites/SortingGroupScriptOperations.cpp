// The installed sorting group operations of the script bindings.
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"

namespace
{
// Borrowed pointer, read and written without a lock. Whoever installed the object must replace or
// clear it before destroying it, or the getter returns a dangling pointer.
SortingGroupScriptOperations* s_SortingGroupScriptOperations = nullptr;
}

SortingGroupScriptOperations::~SortingGroupScriptOperations() = default;

SortingGroupScriptOperations* GetSortingGroupScriptOperations() { return s_SortingGroupScriptOperations; }

void SetSortingGroupScriptOperations(SortingGroupScriptOperations* operations) { s_SortingGroupScriptOperations = operations; }
