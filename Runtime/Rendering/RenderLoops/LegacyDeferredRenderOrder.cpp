/*
 * Sorts an array of indices into shared sort records; the records themselves stay in place. Keys
 * are compared from coarse to fine and the first difference decides, with statically batched
 * objects leaving early through a shorter list of keys.
 */
#include "Runtime/Rendering/RenderLoops/LegacyDeferredRenderOrder.h"

#include <algorithm>

#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"

bool CompareLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t a, uint32_t b)
{
    const ForwardSortRecord& ra = context.records[a];
    const ForwardSortRecord& rb = context.records[b];
    if (ra.sortingKey != rb.sortingKey)
        return ra.sortingKey < rb.sortingKey;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    // Within one queue, statically batched objects come before all others.
    if (ra.staticBatched != rb.staticBatched)
        return ra.staticBatched != 0;
    // Both records have the same flag here, so testing one is enough. Grouping by material, then
    // mesh, puts submeshes of one mesh next to each other in ascending order.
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
    // Records equal up to here count as equivalent, and std::sort does not preserve their input
    // order.
    return ra.intermediateOrder > rb.intermediateOrder;
}

void SortLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t* indices, uint32_t count)
{
    std::sort(indices, indices + count,
        [&context](uint32_t a, uint32_t b) { return CompareLegacyDeferredRenderItems(context, a, b); });
}
