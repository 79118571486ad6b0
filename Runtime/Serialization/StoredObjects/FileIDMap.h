#pragma once
// One file's translation between the "m_FileID" numbers it stores and the manager's global file
// indices (or back): a small vector of (key, value) pairs sorted by key, searched by binary search.
// Files list few externals, so lookups are a handful of comparisons with no allocation.
//
// Threads: no lock of its own; the stored-object manager's main mutex guards every map.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"

class FileIDMap
{
public:
    struct Pair
    {
        int32_t key;
        int32_t value;
    };

    /// An empty map whose storage is in label Serialization.
    FileIDMap();

    /// True and the value when the key is mapped; false and `value` untouched otherwise.
    bool Find(int32_t key, int32_t& value) const;
    /// Maps the key to the value, overwriting the value of an existing key.
    void Set(int32_t key, int32_t value);
    /// Removes every pair and frees the storage.
    void Clear();

    /// Number of pairs.
    size_t GetCount() const { return m_Pairs.size(); }
    /// True without pairs.
    bool IsEmpty() const { return m_Pairs.empty(); }
    /// The pairs in ascending key order.
    const dynamic_array<Pair>& GetPairs() const { return m_Pairs; }

private:
    dynamic_array<Pair> m_Pairs;
};

/// The map holds only its array, which has no pointer into itself.
template<>
struct IsByteRelocatable<FileIDMap> : std::true_type
{
};
