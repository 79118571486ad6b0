#pragma once
// The order the legacy deferred path draws its opaque objects in, base and final pass alike:
// sorting key, queue, static batches first (grouped by batch key, batch and first sub-mesh), then
// for the others coarse distance buckets near to far (when the camera sorts by distance),
// lightmaps, batch key, sub-mesh and mesh, nearer first and the node's own order word. The sort
// is not stable: objects the order finds equal may come out either way. It reads the forward
// sort records (NaN distances already the farthest), so it is a strict weak order. Any one thread.
#include <cstdint>

struct ForwardSortRecord;

struct LegacyDeferredSortContext
{
    const ForwardSortRecord* records = nullptr;
    /// Sort by the coarse distance bucket before the state.
    bool distanceBuckets = false;
};

/// Whether object `a` (an index into the records) is drawn before object `b`.
bool CompareLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t a, uint32_t b);
/// Sorts the object indices in the path's order.
void SortLegacyDeferredRenderItems(const LegacyDeferredSortContext& context, uint32_t* indices, uint32_t count);
