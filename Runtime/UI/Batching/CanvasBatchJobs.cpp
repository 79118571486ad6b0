/*
 * Runs a canvas rebuild as a chain of jobs. Render entries are expanded into draw items in
 * parallel ranges, packed together, sorted, cut into batches, and finally written into vertex and
 * index buffers by a geometry job. One heap-allocated header travels down the chain, and each
 * stage frees the array it consumed from the stage before. Scheduling first waits for the previous
 * chain, because both use the same batch data and buffers. The batch fence covers everything up to
 * the batches; the geometry itself is tracked by the device's job handle.
 */
#include "Runtime/UI/Batching/CanvasBatchJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasDrawItem.h"
#include "Runtime/UI/Batching/CanvasDrawOrder.h"
#include "Runtime/UI/Batching/CanvasGeometry.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

namespace
{
// Kept per thread, so the count can only be read back on the thread that scheduled the jobs.
thread_local int32_t t_LastExpansionRangeCount = 0;

// What the whole chain shares; it lives until the geometry job.
struct BatchJobHeader
{
    int32_t m_ItemCount = 0;
    int64_t m_VertexSum = 0;
    int64_t m_IndexSum = 0;
    // The three arrays hand over in turn: the sort job frees the expanded items, the batch job
    // frees the sorted ones, and the geometry job frees the geometry items together with this
    // header.
    CanvasDrawItem* m_Expanded = nullptr;
    CanvasDrawItem* m_Sorted = nullptr;
    CanvasGeometryItem* m_GeometryItems = nullptr;
    MinMaxAABB m_Bounds;
    float m_NormalizedGridSize = 0.1f;
    int32_t m_MinimumCellSize = 0;
    ColorRGBAf m_CanvasColor;
    CanvasBatchData* m_BatchData = nullptr;
};

// Results are held in one slot per range, so parallel jobs never write the same element and need
// no lock. The combining job reads them all and then frees this block.
struct ExpansionData
{
    JobRange m_Ranges[kMaxJobRanges];
    int32_t m_Kept[kMaxJobRanges];
    int64_t m_VertexSums[kMaxJobRanges];
    int64_t m_IndexSums[kMaxJobRanges];
    MinMaxAABB m_Bounds[kMaxJobRanges];
    int32_t m_RangeCount = 0;
    bool m_ScreenSpace = true;
    BatchJobHeader* m_Header = nullptr;
    const CanvasRenderEntry* m_Entries = nullptr;
};

// The device hands the job its output's address, which is this record's.
struct GeometryJob
{
    GeometryJobOutput m_Output;
    JobFence m_BatchFence;
    BatchJobHeader* m_Header = nullptr;
    CanvasGeometryWriteSettings m_Settings;
};
static_assert(offsetof(GeometryJob, m_Output) == 0, "the device hands the job its output's address");

// Value-constructs a block in temporary job memory. It must be freed with DeleteTemp, which runs
// the destructor and uses the same label.
template<class T>
T* NewTemp()
{
    return new (AllocateMemory(sizeof(T), alignof(T), kMemTempJobAlloc)) T();
}

template<class T>
void DeleteTemp(T* block)
{
    if (block == nullptr)
        return;
    block->~T();
    FreeMemory(block, kMemTempJobAlloc);
}

// Expands one range of entries. Each entry has room for kCanvasMaxSubMeshes items, so the range's
// slots start at its first entry times that number and ranges never overlap. Kept items are packed
// at the front of the range's area.
void ExpandEntriesJob(void* userData, uint32_t rangeIndex)
{
    ExpansionData& data = *static_cast<ExpansionData*>(userData);
    const JobRange& range = data.m_Ranges[rangeIndex];
    CanvasDrawItem* slots = data.m_Header->m_Expanded + range.m_Start * kCanvasMaxSubMeshes;
    int32_t kept = 0;
    int64_t vertices = 0, indices = 0;
    MinMaxAABB bounds;
    for (int64_t e = range.m_Start; e < range.m_Start + range.m_Count; ++e)
    {
        const CanvasRenderEntry& entry = data.m_Entries[e];
        // The upper bound keeps an entry within its reserved slots; the lower bound means that
        // even a count of 0 expands one item.
        const int32_t draws = std::clamp(entry.m_DrawCount, 1, kCanvasMaxSubMeshes);
        for (int32_t s = 0; s < draws; ++s)
        {
            CanvasDrawItem& item = slots[kept];
            ExpandRenderEntry(item, entry, s, data.m_ScreenSpace);
            // The kept counter does not move, so the next expansion overwrites this slot.
            if (!item.m_HasGeometry)
                continue;
            // Numbered from 0 within the range only; CombineExpandedItemsJob gives the final
            // numbers.
            item.m_OrderIndex = kept++;
            bounds.Encapsulate(item.m_CanvasBounds);
            vertices += item.m_SubMesh.vertexCount;
            indices += item.m_SubMesh.indexCount;
        }
    }
    data.m_Kept[rangeIndex] = kept;
    data.m_VertexSums[rangeIndex] = vertices;
    data.m_IndexSums[rangeIndex] = indices;
    data.m_Bounds[rangeIndex] = bounds;
}

// Closes the gaps between the ranges' kept items, in range order, so the original drawing order is
// preserved. It has to run after every range has finished, since it reads their results and
// deletes the shared block.
void CombineExpandedItemsJob(void* userData)
{
    ExpansionData* data = static_cast<ExpansionData*>(userData);
    BatchJobHeader& header = *data->m_Header;
    int32_t count = 0;
    MinMaxAABB bounds;
    for (int32_t r = 0; r < data->m_RangeCount; ++r)
    {
        CanvasDrawItem* from = header.m_Expanded + data->m_Ranges[r].m_Start * kCanvasMaxSubMeshes;
        // Source and target can overlap, hence memmove. Going through the ranges in ascending
        // order is essential: the target never lies past the source, so items not yet moved are
        // not overwritten.
        if (from != header.m_Expanded + count)
            std::memmove(static_cast<void*>(header.m_Expanded + count), from, sizeof(CanvasDrawItem) * size_t(data->m_Kept[r]));
        count += data->m_Kept[r];
        header.m_VertexSum += data->m_VertexSums[r];
        header.m_IndexSum += data->m_IndexSums[r];
        // A range without vertices has no meaningful bounds and must not influence the grid size.
        if (data->m_VertexSums[r] > 0)
            bounds.Encapsulate(data->m_Bounds[r]);
    }
    // Ranges that kept 3 and 2 items bring the numbers 0, 1, 2, 0, 1; this makes them 0 to 4
    // across the whole canvas.
    for (int32_t i = 0; i < count; ++i)
        header.m_Expanded[i].m_OrderIndex = i;
    header.m_ItemCount = count;
    header.m_Bounds = bounds;
    DeleteTemp(data);
}

void SortDrawItemsJob(void* userData)
{
    BatchJobHeader& header = *static_cast<BatchJobHeader*>(userData);
    const int32_t count = header.m_ItemCount;
    // At least one element is allocated, so an empty canvas still has a block to pass on and free.
    header.m_Sorted = static_cast<CanvasDrawItem*>(
        AllocateMemory(sizeof(CanvasDrawItem) * size_t(std::max(count, 1)), alignof(CanvasDrawItem), kMemTempJobAlloc));
    int32_t cellSize = ComputeSortingGridCellSize(header.m_Bounds, header.m_NormalizedGridSize);
    // The configured minimum wins over a smaller computed size, including the 0 that tiny bounds
    // produce.
    cellSize = std::max(cellSize, header.m_MinimumCellSize);
    SortDrawItems(header.m_Expanded, count, header.m_Sorted, float(cellSize));
    // Only the memory is freed, with no release per item: the geometry references continue in the
    // sorted items.
    FreeMemory(header.m_Expanded, kMemTempJobAlloc);
    header.m_Expanded = nullptr;
}

void BuildBatchesJob(void* userData)
{
    BatchJobHeader& header = *static_cast<BatchJobHeader*>(userData);
    const int32_t count = header.m_ItemCount;
    header.m_GeometryItems = static_cast<CanvasGeometryItem*>(AllocateMemory(
        sizeof(CanvasGeometryItem) * size_t(std::max(count, 1)), alignof(CanvasGeometryItem), kMemTempJobAlloc));
    // The array is raw memory, and BuildCanvasBatches assigns to its elements, so they have to be
    // constructed first.
    for (int32_t i = 0; i < count; ++i)
        new (&header.m_GeometryItems[i]) CanvasGeometryItem();
    BuildCanvasBatches(*header.m_BatchData, header.m_Sorted, header.m_GeometryItems, count, header.m_CanvasColor);
    // The geometry references move to the geometry items, which release them after the last read.
    for (int32_t i = 0; i < count; ++i)
    {
        // Items that will not be drawn give up their reference here, because the geometry job
        // releases only the valid ones. Each reference is therefore dropped exactly once.
        if (!header.m_GeometryItems[i].m_Valid)
            header.m_Sorted[i].ReleaseGeometry();
    }
    FreeMemory(header.m_Sorted, kMemTempJobAlloc);
    header.m_Sorted = nullptr;
}

// Last stage of the chain: writes the vertices and indices, then releases the geometry references
// and the remaining temporary memory.
void WriteCanvasGeometryJob(void* output)
{
    GeometryJob* job = static_cast<GeometryJob*>(output);
    // The device does not know about the batch fence, so the job waits itself; before that the
    // geometry items and their count are not ready. The fence here is the job's own copy.
    SyncFenceNoClear(job->m_BatchFence);
    BatchJobHeader* header = job->m_Header;
    WriteCanvasGeometry(header->m_GeometryItems, header->m_ItemCount, job->m_Settings, job->m_Output.m_Vertices,
        job->m_Output.m_VertexBytes, job->m_Output.m_Indices, job->m_Output.m_IndexBytes);
    for (int32_t i = 0; i < header->m_ItemCount; ++i)
    {
        CanvasGeometryItem& item = header->m_GeometryItems[i];
        if (item.m_Valid && item.m_SharedGeometry != nullptr)
            item.m_SharedGeometry->Release();
    }
    FreeMemory(header->m_GeometryItems, kMemTempJobAlloc);
    DeleteTemp(header);
    // Freed last, because the output addresses and settings used above are stored in it.
    DeleteTemp(job);
}

// Keeps the held buffer when only this canvas holds it and it is large enough.
void PrepareBuffer(GfxDevice& device, SharedVertexBuffer*& holder, uint32_t bytes, uint32_t target)
{
    if (bytes == 0)
        return;
    // A larger buffer is kept as well: one of 4096 bytes serves a request for 3000, while a
    // request for 5000 replaces it. A second reference means someone else may still be using the
    // contents, so the buffer is not rewritten.
    if (holder != nullptr && holder->m_RefCount.load(std::memory_order_acquire) == 1 && holder->m_Buffer != nullptr
        && holder->m_Buffer->m_Desc.m_Size >= bytes)
        return;
    if (holder != nullptr)
        holder->Release();
    holder = nullptr;
    GfxBufferDesc desc;
    desc.m_Size = bytes;
    desc.m_Target = target;
    // Dynamic: the geometry job maps and rewrites the buffers at every rebuild, which a device
    // refuses for an immutable buffer made without data.
    desc.m_Mode = 1;
    desc.m_Usage = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    // If creation fails the holder stays null, which ScheduleCanvasBatchJobs checks before
    // starting any job.
    if (buffer != nullptr)
        holder = SharedVertexBuffer::Create(kMemGeometry, buffer);
}
} // namespace

// Takes the longer side of the bounds times the normalized size and cuts off the fraction: 1920 by
// 1080 at 0.1 gives 192. Invalid bounds, as from a canvas without items, give the default size.
int32_t ComputeSortingGridCellSize(const MinMaxAABB& bounds, float normalizedSize)
{
    if (!bounds.IsValid())
        return int32_t(kDefaultCanvasSortingCellSize);
    const float side = std::max(bounds.m_Max.x - bounds.m_Min.x, bounds.m_Max.y - bounds.m_Min.y) * normalizedSize;
    const float magnitude = std::fabs(side);
    // Written as a negated comparison so that NaN enters the branch too and becomes 0. The limit
    // is the largest float below 2 to the power 31, so the cast at the end stays in range.
    if (!(magnitude < 2147483520.0f))
        return std::isnan(magnitude) ? 0 : 2147483520;
    return int32_t(magnitude);
}

void PrepareCanvasBatchBuffers(GfxDevice& device, CanvasBatchData& data, uint32_t vertexCount, uint32_t indexCount,
    int32_t channelFlags)
{
    data.m_ChannelMask = GetCanvasChannelMask(channelFlags);
    data.m_VertexStride = GetCanvasVertexStride(channelFlags);
    // A buffer's size is a 32-bit byte count: larger totals make no buffer.
    const uint64_t vertexBytes = uint64_t(vertexCount) * data.m_VertexStride;
    // Computed in 64 bits so that the comparison with UINT32_MAX sees the true size, at two bytes
    // an index.
    const uint64_t indexBytes = uint64_t(indexCount) * 2;
    if (vertexBytes <= UINT32_MAX)
        PrepareBuffer(device, data.m_VertexBuffer, uint32_t(vertexBytes), 1);
    if (indexBytes <= UINT32_MAX)
        PrepareBuffer(device, data.m_IndexBuffer, uint32_t(indexBytes), 2);
}

// Waits for the previous rebuild, empties the data, prepares the buffers and schedules the new
// chain. The jobs keep pointers to both data and entries, so the entries must stay alive and
// unchanged until data.m_Fence is done, and data must not move.
void ScheduleCanvasBatchJobs(GfxDevice& device, CanvasBatchData& data, int32_t entryCount,
    const CanvasRenderEntry* entries, int32_t vertexTotal, int32_t indexTotal, const CanvasBatchSettings& settings,
    float canvasAlpha)
{
    t_LastExpansionRangeCount = 0;
    // Comes before the buffers are touched, since the previous geometry job may still be writing
    // into them.
    if (data.m_GeometryJobHandle != 0)
        device.SyncGeometryJob(data.m_GeometryJobHandle);
    data.m_GeometryJobHandle = 0;
    // The previous chain wrote the batch records; it must be done before they are emptied.
    SyncFence(data.m_Fence);
    data.m_Sections.clear();
    data.m_UsedBatchCount = 0;
    data.m_Bounds = MinMaxAABB();
    const uint32_t vertices = uint32_t(std::max(vertexTotal, 0));
    const uint32_t indices = uint32_t(std::max(indexTotal, 0));
    PrepareCanvasBatchBuffers(device, data, vertices, indices, settings.m_ChannelFlags);
    // Nothing has been allocated for the chain yet, so returning here leaks nothing and leaves the
    // canvas with no sections to draw.
    if (vertices == 0 || indices == 0 || entryCount <= 0 || entries == nullptr || data.m_VertexBuffer == nullptr
        || data.m_IndexBuffer == nullptr)
        return;

    BatchJobHeader* header = NewTemp<BatchJobHeader>();
    // Reserves the worst case, every entry with the maximum number of sub-meshes, so the parallel
    // ranges can write without coordinating.
    header->m_Expanded = static_cast<CanvasDrawItem*>(AllocateMemory(
        sizeof(CanvasDrawItem) * size_t(entryCount) * kCanvasMaxSubMeshes, alignof(CanvasDrawItem), kMemTempJobAlloc));
    header->m_NormalizedGridSize = settings.m_SortingGridNormalizedSize;
    header->m_MinimumCellSize = settings.m_MinimumCellSize;
    const float alpha = std::clamp(std::isnan(canvasAlpha) ? 0.0f : canvasAlpha, 0.0f, 1.0f);
    // Rounds alpha to the nearest of 256 levels, so 0.5 becomes 128/255. The colour is white, so
    // only the alpha affects the items.
    header->m_CanvasColor = ColorRGBAf(1.0f, 1.0f, 1.0f, std::floor(alpha * 255.0f + 0.5f) / 255.0f);
    header->m_BatchData = &data;

    ExpansionData* expansion = NewTemp<ExpansionData>();
    expansion->m_RangeCount = CalculateJobRanges(expansion->m_Ranges, entryCount, kCanvasEntriesPerExpansionJob);
    expansion->m_ScreenSpace = settings.m_ScreenSpace;
    expansion->m_Header = header;
    expansion->m_Entries = entries;
    t_LastExpansionRangeCount = expansion->m_RangeCount;

    JobFence expanded, sorted;
    ScheduleJobForEach(expanded, &ExpandEntriesJob, expansion, uint32_t(expansion->m_RangeCount), &CombineExpandedItemsJob);
    ScheduleJobDepends(sorted, &SortDrawItemsJob, header, expanded);
    // Stored in the data so that the next rebuild, or whoever reads the sections, can wait for the
    // batches.
    ScheduleJobDepends(data.m_Fence, &BuildBatchesJob, header, sorted);

    GeometryJob* job = NewTemp<GeometryJob>();
    // Copied after the batch job is scheduled; an earlier copy would not wait for it.
    job->m_BatchFence = data.m_Fence;
    job->m_Header = header;
    job->m_Settings.m_LinearColorSpace = GetActiveColorSpace() == 1;
    job->m_Settings.m_SwapRedBlue = GetGpuCapabilities().swapRedBlueInColors;
    job->m_Settings.m_ChannelFlags = settings.m_ChannelFlags;
    GeometryJobData record;
    record.m_Output = &job->m_Output;
    record.m_VertexBuffer = data.m_VertexBuffer->m_Buffer;
    record.m_VertexSize = data.m_VertexStride * vertices;
    record.m_IndexBuffer = data.m_IndexBuffer->m_Buffer;
    record.m_IndexSize = 2 * indices;
    if (device.HasGeometryJobs())
    {
        record.m_Handle = device.AllocateGeometryJobHandle();
        // Remembered so that the next rebuild or Clear can wait for this job through the device.
        data.m_GeometryJobHandle = record.m_Handle;
        device.ScheduleGeometryJobs(&WriteCanvasGeometryJob, &record, 1);
    }
    else
    {
        // No device jobs: the chain's memory and references are released all the same.
        SyncFence(data.m_Fence);
        WriteCanvasGeometryJob(job);
    }
    // The batch fence depends on both stages, so waiting for them here would only stall the
    // calling thread.
    ClearFenceWithoutSync(expanded);
    ClearFenceWithoutSync(sorted);
}

// Returns 0 when the last schedule call on this thread started no jobs, because the count is reset
// at its beginning.
int32_t GetLastCanvasExpansionRangeCount()
{
    return t_LastExpansionRangeCount;
}
