#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredRenderOrder.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"

bool CompareLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t a, uint32_t b)
{
    const ForwardSortRecord& ra = context.records[a];
    const ForwardSortRecord& rb = context.records[b];
    if (ra.sortingKey != rb.sortingKey)
        return ra.sortingKey < rb.sortingKey;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    if (ra.staticBatched != rb.staticBatched)
        return ra.staticBatched != 0;
    if (ra.staticBatched != 0)
    {
        if (ra.materialKey != rb.materialKey)
            return ra.materialKey < rb.materialKey;
        if (ra.meshID != rb.meshID)
            return ra.meshID < rb.meshID;
        return ra.firstSubMesh < rb.firstSubMesh;
    }
    if (context.distanceBuckets)
    {
        const uint32_t da = SortDistanceBucket(ra.sortDistance);
        const uint32_t db = SortDistanceBucket(rb.sortDistance);
        if (da != db)
            return da < db;
    }
    if (ra.lightmaps != rb.lightmaps)
        return ra.lightmaps < rb.lightmaps;
    if (ra.materialKey != rb.materialKey)
        return ra.materialKey < rb.materialKey;
    if (ra.staticBatchKey != rb.staticBatchKey)
        return ra.staticBatchKey > rb.staticBatchKey;
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance > rb.sortDistance;
    return ra.intermediateOrder > rb.intermediateOrder;
}

namespace
{
/// An object under the whole order packed into two 128-bit numbers: sorting key, queue
/// (biased to unsigned), static batches first and, for the others with buckets on, the coarse
/// distance; then a batch's material key and batch id (biased), or another object's lightmaps and
/// material key; then a batch's first sub-mesh, or another object's batch key and distance, both
/// far to near (inverted); then the node's own order word, inverted. Comparing the words in turn
/// is the whole order: the sort never goes back to the records.
struct LegacyKeyedIndex
{
    /// The leading key above the state key.
    unsigned __int128 high;
    /// The tie word above the order word and, last, the index, which only settles objects the
    /// order finds equal.
    unsigned __int128 low;

    uint32_t Index() const { return uint32_t(low); }
};

uint64_t LegacyStateKey(const ForwardSortRecord& record)
{
    if (record.staticBatched != 0)
        return (uint64_t(record.materialKey) << 32) | uint64_t(uint32_t(record.meshID) ^ 0x80000000u);
    return (uint64_t(record.lightmaps) << 32) | uint64_t(record.materialKey);
}

uint64_t LeadingLegacyKey(const LegacyDeferredSortContext& context, const ForwardSortRecord& record)
{
    const uint64_t queue = uint64_t(uint32_t(record.renderQueue + 0x8000) & 0xFFFFu);
    const bool batched = record.staticBatched != 0;
    const uint64_t bucket = !batched && context.distanceBuckets ? uint64_t(SortDistanceBucket(record.sortDistance)) : 0u;
    return (uint64_t(record.sortingKey) << 32) | (queue << 16) | (uint64_t(batched ? 0u : 1u) << 15) | (bucket << 7);
}

/// A distance's bits in an unsigned order matching the float order (both zeros equal).
uint32_t OrderedDistanceBits(float distance)
{
    if (distance == 0.0f)
        distance = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

uint64_t LegacyTieKey(const ForwardSortRecord& record)
{
    if (record.staticBatched != 0)
        return uint64_t(record.firstSubMesh);
    return (uint64_t(~record.staticBatchKey) << 32) | uint64_t(~OrderedDistanceBits(record.sortDistance));
}
} // namespace

void SortLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t* indices, uint32_t count)
{
    // Plain word compares: the records' fields looked up at each comparison cost more than the
    // sort itself.
    dynamic_array<LegacyKeyedIndex> keyed(kMemTempAlloc);
    keyed.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ForwardSortRecord& record = context.records[indices[i]];
        const uint32_t last = record.staticBatched != 0 ? 0u : uint32_t(uint16_t(~record.intermediateOrder));
        const unsigned __int128 high = ((unsigned __int128)LeadingLegacyKey(context, record) << 64) | LegacyStateKey(record);
        const unsigned __int128 low = ((unsigned __int128)LegacyTieKey(record) << 64) | (uint64_t(last) << 32) | indices[i];
        keyed[i] = LegacyKeyedIndex {high, low};
    }
    // Without branches on the words: which step decides is as good as random for the predictor.
    std::sort(keyed.begin(), keyed.end(), [](const LegacyKeyedIndex& a, const LegacyKeyedIndex& b) {
        return (a.high < b.high) | ((a.high == b.high) & (a.low < b.low));
    });
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = keyed[i].Index();
}
