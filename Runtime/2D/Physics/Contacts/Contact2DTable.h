#pragma once
// The records of every pair of touching colliders, keyed by the pair ordered by instance ID (the
// smaller, compared signed, first). An open-addressing table of a power-of-two bucket count (32 at
// the start) with triangular probing: it grows before an insertion would fill more than half of
// its buckets and, after erasures, the next insertion shrinks it (not below 32) while fewer than a
// fifth hold live records. Walking it visits buckets in index order; that order is the order of
// the messages between different pairs, so the bucket of a pair is part of the behaviour scripts
// see and is computed from the two instance IDs alone (Contact2DPairHash). Erasing during a walk
// keeps the walk valid. Main thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"

/// The pair; the IDs travel with the pointers so that hashing never reads a collider.
struct Contact2DKey
{
    Collider2D* colliderA;
    Collider2D* colliderB;
    int32_t idA;
    int32_t idB;

    bool operator==(const Contact2DKey& other) const { return colliderA == other.colliderA && colliderB == other.colliderB; }
};

/// The key of colliders x and y (IDs idX, idY), ordered; `swapped` tells whether y came first.
Contact2DKey MakeContact2DKey(Collider2D* x, int32_t idX, Collider2D* y, int32_t idY, bool* swapped = nullptr);

/// The bucket hash of a pair: the first four steps of Robert Jenkins' 32-bit integer hash of idA,
/// with idB mixed in at the second.
constexpr uint32_t Contact2DPairHash(int32_t idA, int32_t idB)
{
    uint32_t h = static_cast<uint32_t>(idA) * 4097u + 0x7ED55D16u;
    h = (h ^ static_cast<uint32_t>(idB) ^ 0xC761C23Cu ^ (h >> 19)) * 33u;
    h = (h - 369570787u) ^ ((h + 374761393u) << 9);
    return h;
}

struct Contact2DKeyHash
{
    size_t operator()(const Contact2DKey& key) const { return Contact2DPairHash(key.idA, key.idB); }
};

class Contact2DTable
{
public:
    static constexpr size_t kInitialBuckets = 32;

    using Table = google::dense_hash_map<Contact2DKey, Contact2DRecord, Contact2DKeyHash, std::equal_to<Contact2DKey>,
        DenseHashMapAllocator<std::pair<const Contact2DKey, Contact2DRecord>, kMemPhysics2D>>;
    using iterator = Table::iterator;

    Contact2DTable();

    /// Null when the pair has no record.
    Contact2DRecord* Find(const Contact2DKey& key);
    /// A new record for a pair that has none (its point array with room for four sets).
    Contact2DRecord& Insert(const Contact2DKey& key);
    void Erase(iterator at) { m_Table.erase(at); }
    void Clear();

    iterator begin() { return m_Table.begin(); }
    iterator end() { return m_Table.end(); }
    size_t Size() const { return m_Table.size(); }
    size_t BucketCount() const { return m_Table.bucket_count(); }

private:
    Table m_Table;
};
