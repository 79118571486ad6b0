#pragma once
// The two-way map between stored locations (file index, local ID) and the instance IDs of stored
// objects. Stored objects get positive even IDs (2, 4, 6 ...), so they never meet the negative IDs
// of objects made at run time, and 0 stays "no object".
//
// A reserved block gives a whole file fresh IDs without one map entry per object: while it is
// set, local ID L of the block's file (0 <= L <= the block's highest local ID) has the ID
// blockFirst + 2 * L. Neither ordinary IDs nor blocks ever pass the largest positive even ID: an
// exhausted remapper reports the failure and answers 0 (or refuses the block).
//
// Both directions are flat hash tables, so a lookup costs the same whatever the number of mapped
// objects (a scene load resolves several per object); the operations on one file's mappings, which
// are rare, visit the whole table and sort what they find into location order.
//
// Threads: no lock of its own; every caller holds the stored-object manager's main mutex.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/InstanceIDSet.h"
#include "Runtime/Serialization/StoredObjects/LinearProbingTable.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLocation.h"

class InstanceIDRemapper
{
public:
    /// The largest instance ID a stored object can get.
    static constexpr int32_t kLargestInstanceID = 0x7FFFFFFE;

    /// Empty maps, highest ID 0, no block.
    InstanceIDRemapper();
    InstanceIDRemapper(const InstanceIDRemapper&) = delete;
    InstanceIDRemapper& operator=(const InstanceIDRemapper&) = delete;

    /// The ID of a location: 0 for file index -1, the block's ID inside a reserved block, the
    /// mapped ID, else a new one (highest + 2) entered in both maps. 0, reported, when the IDs
    /// are exhausted.
    int32_t GetOrCreateInstanceID(const StoredObjectLocation& location);
    /// True and the location of an ID (block first, then the map); false and (-1, 0) otherwise.
    bool Lookup(int32_t instanceID, StoredObjectLocation& location) const;
    /// Drops every mapping of the ID and of the location, then maps the two to each other.
    void SetMapping(int32_t instanceID, const StoredObjectLocation& location);
    /// Erases the ID's mapping in both directions when it has one.
    void RemoveInstanceID(int32_t instanceID);
    /// Erases every mapping of the file and appends the freed IDs to `freedIDs`, in location order.
    void RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& freedIDs);
    /// Adds to `ids` every mapped ID of the file whose object is in the instance-ID map (read
    /// without the registry lock).
    void CollectLoadedInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const;
    /// Adds to `ids` every mapped ID of the file, loaded or not.
    void CollectInstanceIDsOfFile(int32_t fileIndex, InstanceIDSet& ids) const;

    /// Reserves IDs for local IDs 0 .. highestLocalID of the file: first = highest + 2, last =
    /// first + 2 * highestLocalID. False, with nothing changed, when the block would pass
    /// kLargestInstanceID or highestLocalID is negative.
    bool ReserveBlock(int64_t highestLocalID, int32_t fileIndex, int32_t& first, int32_t& last);
    /// Ends the block; its IDs are no longer found by Lookup.
    void ClearBlock();
    /// True when a block is reserved and the ID lies within it.
    bool IsInBlock(int32_t instanceID) const;

    /// The last ID handed out.
    int32_t GetHighestInstanceID() const { return m_HighestID; }
    /// Makes `value` the last ID handed out.
    void SetHighestInstanceID(int32_t value) { m_HighestID = value; }
    /// The first ID of the reserved block; 0 without one.
    int32_t GetBlockFirst() const { return m_BlockFirst; }
    /// The last ID of the reserved block; 0 without one.
    int32_t GetBlockLast() const { return m_BlockLast; }
    /// The file of the reserved block; -1 when there is none.
    int32_t GetBlockFileIndex() const { return m_BlockFileIndex; }
    /// Number of mapped IDs (block IDs are not mapped).
    size_t GetMappedCount() const { return m_IDToLocation.Size(); }

private:
    // Direct homes: the local ID itself (a file's objects are mostly numbered in runs), and the
    // instance ID halved (stored objects get every second ID).
    struct LocationHash
    {
        static uint64_t Direct(const StoredObjectLocation& location)
        {
            return uint64_t(location.localID) + (uint64_t(uint32_t(location.serializedFileIndex)) << 32);
        }
        static uint64_t Mixed(const StoredObjectLocation& location)
        {
            return MixHashBits64(uint64_t(location.localID) ^ MixHashBits64(uint64_t(uint32_t(location.serializedFileIndex))));
        }
    };
    using LocationToID = LinearProbingTable<StoredObjectLocation, int32_t, LocationHash>;
    using IDToLocation = LinearProbingTable<int32_t, StoredObjectLocation, InstanceIDProbeHash>;

    bool IsInBlockFile(const StoredObjectLocation& location) const;
    /// The mappings of one file, in location order.
    void CollectMappingsOfFile(int32_t fileIndex, dynamic_array<StoredObjectLocation>& locations,
        dynamic_array<int32_t>& ids) const;

    LocationToID m_LocationToID;
    IDToLocation m_IDToLocation;
    int32_t m_HighestID = 0;
    int32_t m_BlockFirst = 0;
    int32_t m_BlockLast = 0;
    int32_t m_BlockFileIndex = -1;
};
