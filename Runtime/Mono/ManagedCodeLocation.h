#pragma once
// Where a native code address lies in compiled script code: the method, its image and, when the
// runtime has debug information for it, the source file and line. Thread attached to the runtime.
//
//     ManagedCodeLocation location;
//     if (DescribeManagedCodeAddress(returnAddress, location)) ... location.methodName ...
#include <cstdint>

#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"

struct ManagedCodeLocation
{
    int32_t sourceLine = 0;
    core::string sourceFile;
    core::string methodName;
    /// With the signature.
    core::string fullMethodName;
    core::string imageName;
};

// A number and engine strings: arrays of locations may move them with byte copies.
template<>
struct IsByteRelocatable<ManagedCodeLocation> : std::true_type
{
};

/// True when `address` lies in a method the runtime compiled, with `location` filled; false,
/// leaving it unchanged, for native code, before the runtime runs or on a thread it does not know.
bool DescribeManagedCodeAddress(void* address, ManagedCodeLocation& location);
