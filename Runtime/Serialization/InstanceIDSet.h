#pragma once
// An ordered set of instance IDs: the form in which the stored-object manager hands out the IDs of
// a file and in which dependency collection gathers what an object reaches, so that one set can
// take both.
#include <cstdint>
#include <set>

#include "Runtime/Memory/STLAllocator.h"

/// An ordered set of instance IDs (label Serialization).
using InstanceIDSet = std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>>;
