#pragma once
// A canvas's per-frame batch jobs. The main thread prepares the vertex and index buffers and
// starts a chain on the job workers: the entries are expanded into draw items in parallel ranges,
// combined in hierarchy order, sorted and batched; the device then runs a geometry job that writes
// every batch's vertices and indices into the mapped buffers. The canvas waits on the batch data's
// fence before it reads the batches or touches its entries, and the next schedule ends the previous
// geometry job first.
#include <cstdint>

class GfxDevice;
struct CanvasBatchData;
struct CanvasRenderEntry;
struct MinMaxAABB;

/// Most entries one expansion job takes at least.
constexpr int32_t kCanvasEntriesPerExpansionJob = 1024;

struct CanvasBatchSettings
{
    /// The canvas's render mode is not world space.
    bool m_ScreenSpace = true;
    float m_SortingGridNormalizedSize = 0.1f;
    int32_t m_MinimumCellSize = 0;
    int32_t m_ChannelFlags = 0;
};

/// The sort grid's cell size for items within `bounds`: the largest side times the normalized
/// size, its absolute value capped at 2147483520 and truncated; 120 for the empty box.
int32_t ComputeSortingGridCellSize(const MinMaxAABB& bounds, float normalizedSize);

/// Sizes the vertex and index buffers for the counts: a buffer held only by this canvas and large
/// enough is kept, any other is released and replaced; a count of 0 leaves its buffer. Main thread.
void PrepareCanvasBatchBuffers(GfxDevice& device, CanvasBatchData& data, uint32_t vertexCount, uint32_t indexCount,
    int32_t channelFlags);

/// Ends the previous geometry job, empties the batches and, when there is anything to draw,
/// schedules the chain over `entries` (not changed until the fence) and the geometry job. Entry
/// count 0 (the canvas's alpha is 0) schedules nothing. Main thread.
void ScheduleCanvasBatchJobs(GfxDevice& device, CanvasBatchData& data, int32_t entryCount,
    const CanvasRenderEntry* entries, int32_t vertexTotal, int32_t indexTotal, const CanvasBatchSettings& settings,
    float canvasAlpha);

/// The ranges the last ScheduleCanvasBatchJobs of this thread expanded in (for tests and the
/// benchmarks' reports).
int32_t GetLastCanvasExpansionRangeCount();
