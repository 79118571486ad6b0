#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredRenderOrder.h"

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Deferred/PackedSortKeys.h"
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
/// An object under the whole order in seven words: sorting key; queue, static batches first and,
/// for the others with buckets on, the coarse distance; then a batch's material key and batch id
/// (biased), or another object's lightmaps and material key; then a batch's first sub-mesh, or
/// another object's batch key and distance, both far to near (inverted); then the node's own order
/// word, inverted. Comparing the words in turn is the whole order: the sort never goes back to the
/// records.
struct LegacyKeyedIndex
{
    static constexpr uint32_t kWords = 7;

    uint32_t words[kWords];
    uint32_t index;

    uint32_t Word(uint32_t w) const { return words[w]; }
};

LegacyKeyedIndex KeyLegacyRecord(const LegacyDeferredSortContext& context, const ForwardSortRecord& record, uint32_t index)
{
    const bool batched = record.staticBatched != 0;
    const uint32_t queue = uint32_t(record.renderQueue + 0x8000) & 0xFFFFu;
    const uint32_t bucket = !batched && context.distanceBuckets ? SortDistanceBucket(record.sortDistance) : 0u;
    LegacyKeyedIndex keyed;
    keyed.words[0] = record.sortingKey;
    keyed.words[1] = (queue << 9) | (uint32_t(batched ? 0u : 1u) << 8) | bucket;
    if (batched)
    {
        keyed.words[2] = record.materialKey;
        keyed.words[3] = uint32_t(record.meshID) ^ 0x80000000u;
        keyed.words[4] = 0;
        keyed.words[5] = record.firstSubMesh;
        keyed.words[6] = 0;
    }
    else
    {
        keyed.words[2] = record.lightmaps;
        keyed.words[3] = record.materialKey;
        keyed.words[4] = ~record.staticBatchKey;
        keyed.words[5] = ~AscendingDistanceBits(record.sortDistance);
        keyed.words[6] = uint16_t(~record.intermediateOrder);
    }
    keyed.index = index;
    return keyed;
}
} // namespace

void SortLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t* indices, uint32_t count)
{
    // Plain word compares: the records' fields looked up at each comparison cost more than the
    // sort itself.
    dynamic_array<LegacyKeyedIndex> keyed(kMemTempAlloc);
    keyed.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        keyed[i] = KeyLegacyRecord(context, context.records[indices[i]], indices[i]);
    SortByPackedKeys(keyed);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = keyed[i].index;
}
