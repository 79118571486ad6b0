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
/// An object under the whole order packed into three words and a half: sorting key, queue
/// (biased to unsigned), static batches first and, for the others with buckets on, the coarse
/// distance; then a batch's material key and batch id (biased), or another object's lightmaps and
/// material key; then a batch's first sub-mesh, or another object's batch key and distance, both
/// far to near (inverted); then the node's own order word, inverted. Comparing the words in turn
/// is the whole order: the sort never goes back to the records.
struct LegacyKeyedIndex
{
    uint64_t key;
    uint64_t state;
    uint64_t tie;
    uint32_t index;
    uint32_t last;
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
        keyed[i] = LegacyKeyedIndex {LeadingLegacyKey(context, record), LegacyStateKey(record), LegacyTieKey(record), indices[i], last};
    }
    std::sort(keyed.begin(), keyed.end(), [](const LegacyKeyedIndex& a, const LegacyKeyedIndex& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.state != b.state)
            return a.state < b.state;
        if (a.tie != b.tie)
            return a.tie < b.tie;
        return a.last < b.last;
    });
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = keyed[i].index;
}
