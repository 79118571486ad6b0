#pragma once
// The GUID-keyed containers of the GI runtime: systems, probe sets, atlases, lights and the
// requested hash sets, all in one order (first word, then second, unsigned). Main thread: reading
// a sorted set may sort it, so a set is never read from two threads at once.
//
// SortedGuidSet keeps entries that begin with a GUID (or are one, as a Hash128 is): entries are
// appended unsorted and the set sorts itself, dropping duplicates, before any search, iteration,
// hash or difference. Its content hash (SpookyHash128 of each GUID in order, chained from seeds
// 0, 0) is cached until the set changes, so two requests of the same set compare in one step.
#include <algorithm>
#include <cstdint>
#include <map>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/STLAllocator.h"

/// A hash names a GI system or probe set to the kit by its two words unchanged.
inline Geo::GeoGuid GuidFromHash(const Hash128& hash)
{
    return {hash.hashData.u64[0], hash.hashData.u64[1]};
}
inline Hash128 HashFromGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    hash.hashData.u64[0] = guid.m_First;
    hash.hashData.u64[1] = guid.m_Second;
    return hash;
}

/// The GUID of a set entry: the entry itself for a GUID or a hash, else its leading m_Guid.
inline Geo::GeoGuid GuidOf(const Geo::GeoGuid& guid) { return guid; }
inline Geo::GeoGuid GuidOf(const Hash128& hash) { return GuidFromHash(hash); }
template <class Entry>
Geo::GeoGuid GuidOf(const Entry& entry)
{
    return entry.m_Guid;
}

/// Keys to erase at once below which their index array lies on the stack (2000 bytes).
constexpr size_t kSortedGuidSetStackEraseKeys = 500;

template <class Entry>
class SortedGuidSet
{
public:
    explicit SortedGuidSet(MemLabelIdentifier label = kMemDefault) : m_Entries(label) {}

    /// Appends an entry; the set sorts before its next read.
    void Add(const Entry& entry);
    /// The entry of the GUID, or null.
    const Entry* Find(const Geo::GeoGuid& guid);
    bool Contains(const Geo::GeoGuid& guid) { return Find(guid) != nullptr; }
    /// Removes the GUID's entry when present (the last entry takes its place); true when it was.
    bool Erase(const Geo::GeoGuid& guid);
    /// Removes exactly the present ones of `count` keys; answers how many were removed.
    size_t Erase(const Geo::GeoGuid* guids, size_t count);
    /// The cached content hash; 0, 0 for an empty set.
    Hash128 GetContentHash();
    /// Appends to `added` the entries of `newer` this set lacks and to `removed` those of this set
    /// `newer` lacks; nothing when the content hashes are equal. Answers the entries appended.
    size_t Difference(SortedGuidSet& newer, dynamic_array<Entry>& added, dynamic_array<Entry>& removed);
    /// Moves every entry of `other` in (other is emptied and its array freed).
    void Absorb(SortedGuidSet& other);
    /// Empties the set and frees its array.
    void Clear();
    /// Empties the set keeping its array, for a set refilled every frame.
    void Reset();

    size_t Size() { return Sorted().size(); }
    bool Empty() { return Size() == 0; }
    /// The entries in GUID order.
    const dynamic_array<Entry>& Sorted();

private:
    void MarkChanged()
    {
        m_NeedsSorting = true;
        m_HashStale = true;
    }

    dynamic_array<Entry> m_Entries;
    bool m_NeedsSorting = false;
    bool m_HashStale = true;
    Hash128 m_ContentHash;
};

/// Ordered maps keyed by GUID with unique keys (operator[] of a missing key inserts a
/// zero-initialised value). Node memory under the label GI.
template <class Value>
using GuidMap = std::map<Geo::GeoGuid, Value, std::less<Geo::GeoGuid>,
    stl_allocator<std::pair<const Geo::GeoGuid, Value>, kMemGI>>;

/// A vector kept in GUID order at all times: insertion finds the lower bound and inserts only a
/// GUID not yet there. Growth doubles the capacity (first 1) under the label GI.
class SortedGuidVector
{
public:
    /// True when the GUID was inserted (false: already there).
    bool Insert(const Geo::GeoGuid& guid);
    bool Contains(const Geo::GeoGuid& guid) const;
    /// True when the GUID was there.
    bool Erase(const Geo::GeoGuid& guid);
    void Clear() { m_Guids.clear(); }
    const dynamic_array<Geo::GeoGuid>& Guids() const { return m_Guids; }

private:
    dynamic_array<Geo::GeoGuid> m_Guids{kMemGI};
};

#include "Runtime/GI/Enlighten/Containers/GuidContainers.inl"
