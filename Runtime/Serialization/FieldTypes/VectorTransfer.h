#pragma once
// std::vector fields: stored as a container of type "vector" (SInt32 count, the elements,
// padding to 4). std::vector<bool> has no contiguous elements and is not a field type.
#include <cstddef>
#include <vector>

#include "Runtime/Serialization/SerializeTraits.h"

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(std::vector<T, Allocator>& data, size_t count) { data.resize(count); }
};

template<class T, class Allocator>
inline constexpr size_t kTransferMinimumBytes<std::vector<T, Allocator>> = 4;
template<class T, class Allocator>
inline constexpr bool kTransferMayHoldReferences<std::vector<T, Allocator>> = kTransferMayHoldReferences<T>;
