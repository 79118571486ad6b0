// Re-batching a 10,000-renderer canvas each frame on 0, 1, 3 and 7 workers against one loop doing
// the same expansion and key computation; the geometry job's writes against a memcpy of as many
// bytes; the grid sort against std::sort of the same keys; and, as counters, the canvas's draw
// calls against one per renderer and its heap allocations per frame outside the frame labels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasBatchJobs.h"
#include "Runtime/UI/Batching/CanvasDrawItem.h"
#include "Runtime/UI/Batching/CanvasDrawOrder.h"
#include "Runtime/UI/Batching/CanvasGeometry.h"
#include "Runtime/UI/Benchmarks/CanvasBenchmarkCanvas.h"

namespace
{
// Atomic because jobs on worker threads can allocate while the hook is installed.
std::atomic<int64_t> g_HeapAllocations {0};

// Adds one for each allocation whatever its size, so the counter tells how often memory is taken
// and not how much.
void CountHeapAllocations(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempAlloc && label != kMemTempJobAlloc)
        g_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Runs one whole rebatch from scheduling to completion. Both waits belong to the measured work:
// without them the loop would time the scheduling alone, and the next call would reuse batch data
// that jobs still write.
void RunFrame(GfxDevice& device, BenchCanvas& canvas, CanvasBatchData& data)
{
    CanvasBatchSettings settings;
    ScheduleCanvasBatchJobs(device, data, int32_t(canvas.m_List.m_Entries.size()), canvas.m_List.m_Entries.data(),
        canvas.m_List.m_VertexTotal, canvas.m_List.m_IndexTotal, settings, 1.0f);
    SyncFence(data.m_Fence);
    device.SyncGeometryJob(data.m_GeometryJobHandle);
    // A finished job's handle must not be carried into the next schedule.
    data.m_GeometryJobHandle = 0;
}

void BM_RebatchCanvas(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    // With 0 no queue is created, so the matching DestroyJobQueue at the end is skipped too.
    if (workers > 0)
        CreateJobQueue("Benchmark Job System", "Worker Thread", workers);
    GfxDevice& device = *GetMainGfxDevice();
    {
        // The inner scope ends before DestroyJobQueue, so the canvas and its batch data are gone
        // by the time the workers are.
        BenchCanvas canvas;
        CanvasBatchData data;
        // An untimed first frame takes the allocations that later frames reuse, so the loop
        // measures a steady state.
        RunFrame(device, canvas, data);
        for (auto _ : state)
            RunFrame(device, canvas, data);
        // Allocations are counted on one extra frame after the timed loop, which keeps the hook
        // and its atomic increments out of the timings.
        g_HeapAllocations = 0;
        SetAllocationCountHook(&CountHeapAllocations);
        RunFrame(device, canvas, data);
        SetAllocationCountHook(nullptr);
        state.counters["drawCalls"] = double(data.m_UsedBatchCount);
        state.counters["drawCallsOnePerRenderer"] = double(BenchCanvas::kRenderers);
        state.counters["heapAllocationsPerFrame"] = double(g_HeapAllocations.load());
        // Clear needs the device, so it is called here by hand before data goes out of scope.
        data.Clear(&device);
    }
    if (workers > 0)
        DestroyJobQueue();
}
// Real time is used because the main thread's CPU time would leave out what the workers do.
BENCHMARK(BM_RebatchCanvas)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The expansion and the sort keys of every entry in one loop, without grid, sort or batches.
void BM_RebatchPlainLoop(benchmark::State& state)
{
    BenchCanvas canvas;
    std::vector<CanvasDrawItem> items(BenchCanvas::kRenderers);
    std::vector<CanvasDrawSortKey> keys(BenchCanvas::kRenderers);
    for (auto _ : state)
    {
        int32_t kept = 0;
        for (const CanvasRenderEntry& entry : canvas.m_List.m_Entries)
        {
            // The slot is taken again by the next entry when this one has no geometry, as kept
            // then stays where it is. The kept items are therefore packed from index 0.
            CanvasDrawItem& item = items[size_t(kept)];
            ExpandRenderEntry(item, entry, 0, true);
            if (!item.m_HasGeometry)
                continue;
            // The fields are order index, depth, material and texture. Depth is a constant 0,
            // since this loop tests no overlap.
            keys[size_t(kept)] = CanvasDrawSortKey {kept, 0, item.m_MaterialID, uint32_t(item.m_TextureID)};
            // Gives back what the expansion holds before the slot is filled again on the next
            // pass.
            item.ReleaseGeometry();
            ++kept;
        }
        // Makes the compiler treat the keys as used, so it cannot drop the loop's work.
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_RebatchPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the write job's input by hand, without running the sort or the batching, so
// BM_CanvasGeometryWrite times the writes alone.
std::vector<CanvasGeometryItem> BenchGeometryItems(BenchCanvas& canvas)
{
    std::vector<CanvasGeometryItem> items;
    for (int i = 0; i < BenchCanvas::kRenderers; ++i)
    {
        CanvasGeometryItem item;
        item.m_SharedGeometry = canvas.m_Quad;
        item.m_VertexCount = 4;
        item.m_IndexCount = 6;
        item.m_Matrix = canvas.m_List.m_Entries[size_t(i)].m_Matrix;
        item.m_Color = ColorRGBAf(1, 1, 1, 1);
        // Integer division splits the items into two batches: 0 to 4999 give 0, and 5000 to 9999
        // give 5000 * 4 = 20000. This matches the two material halves that BenchCanvas sets up.
        item.m_BatchFirstVertex = (i / (BenchCanvas::kRenderers / 2)) * (BenchCanvas::kRenderers / 2) * 4;
        item.m_Valid = true;
        items.push_back(item);
    }
    return items;
}

void BM_CanvasGeometryWrite(benchmark::State& state)
{
    BenchCanvas canvas;
    const std::vector<CanvasGeometryItem> items = BenchGeometryItems(canvas);
    // 10,000 quads of 4 vertices at 24 bytes make 960,000 bytes, and 6 two-byte indices each make
    // 120,000. BM_CanvasGeometryMemcpy must use the same sizes, or the ratio of the two means
    // nothing.
    std::vector<uint8_t> vertices(size_t(BenchCanvas::kRenderers) * 4 * 24);
    std::vector<uint8_t> indices(size_t(BenchCanvas::kRenderers) * 6 * 2);
    CanvasGeometryWriteSettings settings;
    for (auto _ : state)
    {
        WriteCanvasGeometry(items.data(), int32_t(items.size()), settings, vertices.data(), uint32_t(vertices.size()),
            indices.data(), uint32_t(indices.size()));
        // Tells the compiler that memory may be read here, so the writes count as needed on each
        // pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CanvasGeometryWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CanvasGeometryMemcpy(benchmark::State& state)
{
    const size_t vertexBytes = size_t(BenchCanvas::kRenderers) * 4 * 24;
    const size_t indexBytes = size_t(BenchCanvas::kRenderers) * 6 * 2;
    // Both buffers are filled before the loop, so the cost of touching their pages for the first
    // time is not timed.
    std::vector<uint8_t> source(vertexBytes + indexBytes, 7), target(vertexBytes + indexBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), vertexBytes);
        std::memcpy(target.data() + vertexBytes, source.data() + vertexBytes, indexBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CanvasGeometryMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The caller owns the geometry held by the returned items and has to call ReleaseGeometry on each
// one, as both sort benchmarks do after their loop.
std::vector<CanvasDrawItem> BenchItems(BenchCanvas& canvas)
{
    std::vector<CanvasDrawItem> items(BenchCanvas::kRenderers);
    for (int i = 0; i < BenchCanvas::kRenderers; ++i)
    {
        ExpandRenderEntry(items[size_t(i)], canvas.m_List.m_Entries[size_t(i)], 0, true);
        // Set after the expansion, so that the order index equals the item's place in the vector.
        // BM_StdSortKeys relies on the same numbering to find items again.
        items[size_t(i)].m_OrderIndex = i;
    }
    return items;
}

void BM_CanvasGridSort(benchmark::State& state)
{
    BenchCanvas canvas;
    std::vector<CanvasDrawItem> items = BenchItems(canvas);
    std::vector<CanvasDrawItem> sorted(items.size());
    for (auto _ : state)
    {
        SortDrawItems(items.data(), int32_t(items.size()), sorted.data(), 20.0f);
        benchmark::DoNotOptimize(sorted.data());
    }
    for (CanvasDrawItem& item : items)
        item.ReleaseGeometry();
}
BENCHMARK(BM_CanvasGridSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdSortKeys(benchmark::State& state)
{
    BenchCanvas canvas;
    std::vector<CanvasDrawItem> items = BenchItems(canvas);
    std::vector<CanvasDrawSortKey> keys(items.size()), work(items.size());
    // Keys are made once before timing, so the loop covers copying the keys, sorting them and
    // gathering the items.
    for (size_t i = 0; i < items.size(); ++i)
        keys[i] = CanvasDrawSortKey {int32_t(i), 0, items[i].m_MaterialID, uint32_t(items[i].m_TextureID)};
    std::vector<CanvasDrawItem> sorted(items.size());
    for (auto _ : state)
    {
        // Puts the unsorted order back; otherwise every pass after the first would sort keys that
        // are already in order.
        work = keys;
        // Compares depth, material, texture and then order index. The last one differs between any
        // two keys, so equal draws keep their canvas order even though std::sort is not stable.
        std::sort(work.begin(), work.end(), [](const CanvasDrawSortKey& a, const CanvasDrawSortKey& b) {
            if (a.m_Depth != b.m_Depth)
                return a.m_Depth < b.m_Depth;
            if (a.m_MaterialID != b.m_MaterialID)
                return a.m_MaterialID < b.m_MaterialID;
            if (a.m_TextureID != b.m_TextureID)
                return a.m_TextureID < b.m_TextureID;
            return a.m_OrderIndex < b.m_OrderIndex;
        });
        // Moves whole items only once, after the small keys are sorted, by using the order index
        // as the source position.
        for (size_t i = 0; i < work.size(); ++i)
            sorted[i] = items[size_t(work[i].m_OrderIndex)];
        benchmark::DoNotOptimize(sorted.data());
    }
    for (CanvasDrawItem& item : items)
        item.ReleaseGeometry();
}
BENCHMARK(BM_StdSortKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

// Evaluated during static initialisation, before main. The && chain stops at the first
// registration that returns false. The number after the slash is the benchmark's argument, here
// the worker count.
const bool g_Ratios = BenchmarkTimesReporter::RegisterRatio("BM_RebatchCanvas/0", "BM_RebatchPlainLoop")
    && BenchmarkTimesReporter::RegisterRatio("BM_RebatchCanvas/1", "BM_RebatchPlainLoop")
    && BenchmarkTimesReporter::RegisterRatio("BM_RebatchCanvas/3", "BM_RebatchPlainLoop")
    && BenchmarkTimesReporter::RegisterRatio("BM_RebatchCanvas/7", "BM_RebatchPlainLoop")
    && BenchmarkTimesReporter::RegisterRatio("BM_CanvasGeometryWrite", "BM_CanvasGeometryMemcpy")
    && BenchmarkTimesReporter::RegisterRatio("BM_CanvasGridSort", "BM_StdSortKeys");
} // namespace
