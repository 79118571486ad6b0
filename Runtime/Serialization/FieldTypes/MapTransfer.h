#pragma once
// std::map and std::multimap fields: a container of type "map" whose elements are "pair"
// structures (key as "first", value as "second"); stored as the SInt32 count, the pairs in key
// order, padding to 4. A read clears the container and inserts the pairs: a map keeps a repeated
// stored key's first value, a multimap keeps every pair, each at the end of its equal keys, so
// duplicate keys keep their file order.
#include <cstddef>
#include <map>

#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// The traits both ordered map kinds share; thread: any, on data the caller owns.
template<class MapType>
struct MapLikeSerializeTraits
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(MapType& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
    : MapLikeSerializeTraits<std::map<Key, Value, Compare, Allocator>>
{
};

template<class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
    : MapLikeSerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
{
};

/// The count alone; the pairs may be none.
inline constexpr size_t kMapTransferMinimumBytes = 4;
/// Whether a map of these keys and values may hold references to other objects.
template<class Key, class Value>
inline constexpr bool kMapTransferMayHoldReferences = kTransferMayHoldReferences<Key> || kTransferMayHoldReferences<Value>;

template<class Key, class Value, class Compare, class Allocator>
inline constexpr size_t kTransferMinimumBytes<std::map<Key, Value, Compare, Allocator>> = kMapTransferMinimumBytes;
template<class Key, class Value, class Compare, class Allocator>
inline constexpr bool kTransferMayHoldReferences<std::map<Key, Value, Compare, Allocator>> =
    kMapTransferMayHoldReferences<Key, Value>;
template<class Key, class Value, class Compare, class Allocator>
inline constexpr size_t kTransferMinimumBytes<std::multimap<Key, Value, Compare, Allocator>> = kMapTransferMinimumBytes;
template<class Key, class Value, class Compare, class Allocator>
inline constexpr bool kTransferMayHoldReferences<std::multimap<Key, Value, Compare, Allocator>> =
    kMapTransferMayHoldReferences<Key, Value>;
