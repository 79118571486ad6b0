#pragma once
// An ordered set of instance IDs, the form in which the stored-object manager hands out the IDs of
// a file.
#include <cstdint>
#include <functional>
#include <set>

#include "Runtime/Memory/STLAllocator.h"

using InstanceIDSet = std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>>;
