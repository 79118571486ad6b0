#pragma once
// The records of every pair of touching colliders, keyed by the pair ordered by instance ID (the
// smaller, compared signed, first). An open-addressing table of a power-of-two bucket count (32 at
// the start) with triangular probing: it grows before an insertion would fill more than half of
// its buckets and, after erasures, the next insertion shrinks it (not below 32) while fewer than a
// fifth hold live records. Walking it visits buckets in index order; that order is the order of
// the messages between different pairs, so the bucket of a pair is part of the behaviour scripts
// see and is computed from the two instance IDs alone (HashCollider2DPair, the manager's pair
// hash). Erasing during a walk keeps the walk valid. Main thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"
#include "Runtime/2D/Physics/Filtering/Collider2DPairKey.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"

/// The pair; the IDs travel with the pointers so that hashing never reads a collider.
struct Contact2DKey
{
    Collider2D* colliderA;
    Collider2D* colliderB;
    int32_t idA;
    int32_t idB;
};

/// The key of colliders x and y (IDs idX, idY), ordered; `swapped` tells whether y came first.
Contact2DKey MakeContact2DKey(Collider2D* x, int32_t idX, Collider2D* y, int32_t idY, bool* swapped = nullptr);

/// What the table's buckets hold of a pair: live objects' instance IDs name them as their
/// addresses do, in an eighth of a bucket of records. No collider pairs with itself, so (x, x)
/// marks empty and erased buckets.
struct Contact2DPairIDs
{
    int32_t idA;
    int32_t idB;

    bool operator==(const Contact2DPairIDs& other) const { return idA == other.idA && idB == other.idB; }
};

struct Contact2DPairIDsHash
{
    size_t operator()(const Contact2DPairIDs& key) const { return HashCollider2DPair(key.idA, key.idB); }
};

/// A record in the table's store, with its bucket key; a place whose record was erased waits for
/// the next insertion.
struct Contact2DStoredRecord
{
    Contact2DRecord record;
    Contact2DPairIDs ids;
    bool live;
};

template<>
struct IsByteRelocatable<Contact2DStoredRecord> : std::true_type
{
};

class Contact2DTable
{
public:
    static constexpr size_t kInitialBuckets = 32;

    /// Bucket -> place of the record in the table's record store.
    using Table =
        google::dense_hash_map<Contact2DPairIDs, uint32_t, Contact2DPairIDsHash, std::equal_to<Contact2DPairIDs>,
            DenseHashMapAllocator<std::pair<const Contact2DPairIDs, uint32_t>, kMemPhysics2D>>;
    using iterator = Table::iterator;

    Contact2DTable();

    /// Null when the pair has no record. A record stays where it is until the next insertion or
    /// walk.
    Contact2DRecord* Find(const Contact2DKey& key);
    /// A new record for a pair that has none (its point array with room for four sets).
    Contact2DRecord& Insert(const Contact2DKey& key);
    Contact2DRecord& RecordOf(iterator at) { return m_Records[at->second].record; }
    /// Keeps a walk of the buckets that is at `at` valid; the record's place (and its point array's
    /// memory) is reused.
    void Erase(iterator at);
    void Clear();

    /// Calls visit(record) for every record in bucket order; a visit that answers true erases its
    /// record. The records are first stored in that order when insertions or erasures changed it,
    /// so that a walk over an unchanged table reads them one after another instead of stepping
    /// through every bucket. Records move then: no record pointer may be held across a walk.
    template<class Visit>
    void Walk(Visit&& visit);

    /// The buckets in index order (their records through RecordOf).
    iterator begin() { return m_Table.begin(); }
    iterator end() { return m_Table.end(); }
    size_t Size() const { return m_Table.size(); }
    size_t BucketCount() const { return m_Table.bucket_count(); }

private:
    void PlaceRecordsInWalkOrder();
    void EraseStored(uint32_t place);

    Table m_Table;
    dynamic_array<Contact2DStoredRecord> m_Records{kMemPhysics2D};
    /// The previous store, kept for the next reordering so that it allocates nothing once warm.
    dynamic_array<Contact2DStoredRecord> m_SpareRecords{kMemPhysics2D};
    dynamic_array<uint32_t> m_FreeRecords{kMemPhysics2D};
    bool m_OutOfWalkOrder = false;
};

template<class Visit>
void Contact2DTable::Walk(Visit&& visit)
{
    PlaceRecordsInWalkOrder();
    // Nothing inserts during a walk; an erasure keeps the order of the records after it.
    const uint32_t count = static_cast<uint32_t>(m_Records.size());
    for (uint32_t place = 0; place < count; ++place)
        if (m_Records[place].live && visit(m_Records[place].record))
        {
            m_Table.erase(m_Records[place].ids);
            EraseStored(place);
        }
}
