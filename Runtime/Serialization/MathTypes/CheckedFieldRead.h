#pragma once
// The type-checked read of one field whose reading a math type's field list does itself (packed
// colours, curve key arrays): open it by name, read it when stored with the expected type, hand it
// to the registered converter when stored with another, and close it.
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

/// Reads the stored field `name`: `read()` when its type is `expectedType`, else its converter (if
/// one is registered) into `destination`. True when the value was read; absent fields read nothing.
template<class Read>
bool ReadCheckedField(TypeCheckedReadTransfer& transfer, const char* name, const char* expectedType, void* destination, Read&& read)
{
    TypeConverter converter = nullptr;
    const int found = transfer.BeginField(name, expectedType, &converter, false);
    if (found == kTypeCheckedFieldAbsent)
        return false;
    bool done = false;
    if (found > 0)
    {
        read();
        done = true;
    }
    else if (converter != nullptr)
    {
        done = converter(destination, transfer);
    }
    transfer.EndField();
    return done;
}
