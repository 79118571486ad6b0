#pragma once
// The pairs of colliders that scripts told to ignore each other, looked up by the pair filter for
// every new pair of fixtures. A collider that goes away takes its entries with it (Forget), so the
// table never holds a dead collider. Owned by the 2D physics manager across world re-creations.
// Main thread.
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/2D/Physics/Filtering/Collider2DPairKey.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class IgnoredColliderPairs
{
public:
    /// Empty; its memory is under the 2D physics label.
    IgnoredColliderPairs();

    /// Inserts (ignore) or erases the pair; nothing for the same collider twice. Does not refilter.
    void SetIgnored(const Collider2D& a, const Collider2D& b, bool ignore);
    /// False for the same collider twice.
    bool IsIgnored(const Collider2D& a, const Collider2D& b) const;
    /// Erases every entry that holds the collider.
    void Forget(const Collider2D& collider);
    size_t GetCount() const { return m_Pairs.size(); }
    size_t GetBucketCount() const { return m_Pairs.bucket_count(); }

private:
    using Table = google::dense_hash_map<Collider2DPairKey, int32_t, Collider2DPairKeyHash, std::equal_to<Collider2DPairKey>,
        DenseHashMapAllocator<std::pair<const Collider2DPairKey, int32_t>, kMemPhysics2D>>;
    Table m_Pairs;
};
