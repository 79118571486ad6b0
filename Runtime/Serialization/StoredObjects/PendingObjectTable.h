#pragma once
// The objects the stored-object manager has produced but not yet handed to the object model, by
// instance ID: a flat linear-probing table (LinearProbingTable) from ID to record, 32 buckets at
// first and after Reset, growing before it would be more than half full and, once something was
// erased, shrinking at the next insertion while fewer than a fifth of the buckets are in use (not
// below 32). Stored objects get every second instance ID in ascending runs, so the halved ID is
// each key's home: a scene load's many lookups walk the table in order instead of missing the
// cache once each, as a scattering hash does once a scene no longer fits in the cache. Keys that
// crowd one place move the table to mixed homes (see LinearProbingTable).
//
// The records come from blocks of kRecordsPerBlock, reused after erasure and freed together on
// Reset, so a bulk load of many objects makes no allocation per object, the records lie side by
// side, and a record keeps its address while the table grows or shrinks.
//
// Threads: no lock of its own; the stored-object manager's pending mutex guards it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/StoredObjects/LinearProbingTable.h"

class Object;
class TypeTree;

/// One produced object on its way to integration.
struct PendingObject
{
    /// The key again.
    int32_t instanceID = 0;
    /// The file's stored tree of the object's type, given back by the read; not owned.
    const TypeTree* storedTypeTree = nullptr;
    /// Owned by the entry until integration.
    Object* object = nullptr;
    /// The read went through the type-checked transfer.
    bool readTypeChecked = false;
    /// The object's data has been read.
    bool readComplete = false;
    /// The data is to be read; false for an object produced only because something referred to it.
    bool loadRequested = false;
};

class PendingObjectTable
{
public:
    /// 32 empty buckets.
    PendingObjectTable();
    /// Frees the records (not the objects).
    ~PendingObjectTable();
    PendingObjectTable(const PendingObjectTable&) = delete;
    PendingObjectTable& operator=(const PendingObjectTable&) = delete;

    /// The entry of the ID, or null.
    PendingObject* Find(int32_t instanceID) const;
    /// Inserts a copy of the record under its instance ID (the table grows first when needed);
    /// answers the stored entry, the existing one when the ID is already pending.
    PendingObject* Insert(const PendingObject& record);
    /// Erases the entry of the ID; true when there was one.
    bool Erase(int32_t instanceID);
    /// Drops every entry (not the objects): 32 empty buckets again.
    void Reset();
    /// Grows once so that `entries` entries in all fit without growing again (a bulk load that
    /// knows its object count).
    void Reserve(size_t entries) { m_Map.Reserve(entries); }

    /// Visits every live entry in bucket order: visit(PendingObject&). The visitor must not change
    /// the table.
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        m_Map.ForEach([&](int32_t, PendingObject* entry) { visit(*entry); });
    }

    /// Number of live entries.
    uint32_t GetCount() const { return uint32_t(m_Map.Size()); }
    /// True without live entries.
    bool IsEmpty() const { return m_Map.Size() == 0; }
    /// The current bucket count (a power of two, at least 32).
    uint32_t GetBucketCount() const { return uint32_t(m_Map.SlotCount()); }

private:
    // Direct home: the halved ID (stored objects get every second ID).
    using Map = LinearProbingTable<int32_t, PendingObject*, InstanceIDProbeHash>;
    static constexpr uint32_t kRecordsPerBlock = 1024;
    static constexpr size_t kMinimumBuckets = 32;

    /// After an erasure: the smaller bucket count the next insertion moves to.
    void ShrinkIfSparse();

    /// A record's storage: a reused one, else the next of the last block, else a new block.
    PendingObject* TakeRecordStorage();
    void FreeRecords();

    Map m_Map;
    /// Every block of records, each kRecordsPerBlock records.
    dynamic_array<PendingObject*> m_Blocks;
    /// Records of erased entries, ready for reuse.
    dynamic_array<PendingObject*> m_FreeRecords;
    /// Records of the last block handed out so far.
    uint32_t m_UsedInLastBlock = kRecordsPerBlock;
    /// An entry was erased since the last insertion.
    bool m_ErasedSinceInsert = false;
};
