#pragma once
// A stored reference to an object of any class ("PPtr<Object>"), for fields that may refer to
// assets whatever their class (the resource index, the preloaded assets of the player settings).
#include "Runtime/Objects/BaseLevels/StoredReference.h"

/// The type name of a reference to any object.
struct ObjectReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Object>";
};

/// A reference to any object, held as its instance ID (0: none).
using ObjectReference = StoredReference<ObjectReferenceNames>;
