#pragma once
// std::map fields: a container of type "map" whose elements are "pair" structures (key as
// "first", value as "second"); stored as the SInt32 count, the pairs in key order, padding to 4.
// A read clears the map and inserts the pairs; a repeated stored key keeps its first value.
#include <cstddef>
#include <map>

#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(std::map<Key, Value, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template<class Key, class Value, class Compare, class Allocator>
inline constexpr size_t kTransferMinimumBytes<std::map<Key, Value, Compare, Allocator>> = 4;
template<class Key, class Value, class Compare, class Allocator>
inline constexpr bool kTransferMayHoldReferences<std::map<Key, Value, Compare, Allocator>> =
    kTransferMayHoldReferences<Key> || kTransferMayHoldReferences<Value>;
