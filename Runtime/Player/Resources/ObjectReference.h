#pragma once
// A stored reference to an object of any class ("PPtr<Object>"): the resource index's entries
// and dependencies refer to assets whatever their class.
#include "Runtime/Objects/BaseLevels/StoredReference.h"

/// The type name of a reference to any object.
struct ObjectReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Object>";
};

/// A reference to any object, held as its instance ID (0: none).
using ObjectReference = StoredReference<ObjectReferenceNames>;
