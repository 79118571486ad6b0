// The Vulkan transient geometry buffer against its bare peers in the same run: chunk writes
// (begin, fill, end) in MB/s against a memcpy of the same bytes into mapped memory, and lookups of
// existing chunk records at 8 threads under the pools' spin lock against an array guarded by a
// std::shared_mutex. The ratios are printed by the folder's main.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

namespace
{
// One chunk of a UI or particle batch: 1024 vertices of 32 bytes and 1536 indices.
constexpr uint32_t kTransientBenchStride = 32;
constexpr uint32_t kTransientBenchVertices = 1024;
constexpr uint32_t kTransientBenchIndices = 1536;
// 32 * 1024 + 1536 * 2 = 35840 bytes a chunk; the 2 is the size of a 16-bit index. The write
// benchmark and its memcpy peer both report this figure per iteration, so their MB/s can be
// compared directly.
constexpr size_t kTransientBenchBytes = size_t(kTransientBenchStride) * kTransientBenchVertices + kTransientBenchIndices * 2;
// Chunks written per frame before the frame advances and the ids start again.
constexpr uint32_t kTransientBenchChunksPerFrame = 64;
// Records the lookup benchmarks read.
constexpr uint32_t kTransientBenchRecords = 1024;

// Made once by GetBenchmarkObjects and shared by this file's device benchmarks. The library calls
// a benchmark function several times while it looks for an iteration count, so each run meets the
// state the last one left.
struct TransientBenchObjects
{
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKBufferAllocator> allocator;
    std::unique_ptr<VKMappedRangeFlusher> flusher;
    std::unique_ptr<VKScratchBufferAllocator> ring;
    std::unique_ptr<TransientGeometryBufferVK> buffer;
    // Filled by thread 0 before the timed loop of BM_TransientChunkLookup, then only read by its
    // threads.
    std::vector<TransientGeometryChunk> lookupChunks;

    explicit TransientBenchObjects(VKContext& context)
    {
        // The completed count handed in is the largest uint64_t, so no release has to wait for a
        // submission.
        queue = std::make_unique<VKReleaseQueue>(context.device, &BenchmarkNothingInFlight);
        allocator = std::make_unique<VKBufferAllocator>();
        allocator->Initialize(context.physicalDevice, context.device, queue.get());
        flusher = std::make_unique<VKMappedRangeFlusher>(0, context.device);
        ring = std::make_unique<VKScratchBufferAllocator>(*allocator,
            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 4 * 1024 * 1024, false, 16, 0, *flusher);
        buffer = std::make_unique<TransientGeometryBufferVK>(*ring, 1, nullptr);
    }
    ~TransientBenchObjects()
    {
        // Users go before what they use: the buffer refers to the ring, the ring to the allocator
        // and the flusher, the allocator to the queue. Member destruction would follow the same
        // order by itself; the body is needed for FlushAll, which has to run once the ring is gone
        // and while the allocator still exists.
        buffer.reset();
        ring.reset();
        flusher.reset();
        queue->FlushAll();
        allocator.reset();
        queue.reset();
    }

    void AdvanceFrame()
    {
        // The value returned for the ended frame is what the buffer is told, so the two calls
        // belong together and in this order.
        const uint32_t ended = AdvanceMainThreadFrame();
        buffer->AdvanceFrame(ended);
    }
};

void BM_TransientGeometryWrite(benchmark::State& state)
{
    TransientBenchObjects* bench = GetBenchmarkObjects<TransientBenchObjects>(state);
    if (bench == nullptr)
        return;
    std::vector<uint8_t> vertices(size_t(kTransientBenchStride) * kTransientBenchVertices, 7);
    std::vector<uint16_t> indices(kTransientBenchIndices, 3);
    uint32_t written = 0;
    // Starts each run on a fresh frame, to match the local count that starts at 0.
    bench->AdvanceFrame();
    for (auto _ : state)
    {
        TransientGeometryChunk chunk;
        // On failure the loop must be left by hand: SkipWithError marks the run but does not end
        // the iteration.
        if (!bench->buffer->GetChunk(kTransientBenchStride, kTransientBenchVertices, kTransientBenchIndices, 0, chunk))
        {
            state.SkipWithError("the upload ring gave no memory");
            break;
        }
        std::memcpy(chunk.m_Vertices, vertices.data(), vertices.size());
        std::memcpy(chunk.m_Indices, indices.data(), indices.size() * 2);
        bench->buffer->ReleaseChunk(chunk, kTransientBenchVertices, kTransientBenchIndices);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the stores.
        benchmark::ClobberMemory();
        // The 64th chunk ends the frame, after 64 * 35840 = 2293760 bytes. The advance is inside
        // the timed loop, so each chunk carries a 64th of its cost.
        if (++written == kTransientBenchChunksPerFrame)
        {
            written = 0;
            bench->AdvanceFrame();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTransientBenchBytes));
}

// The lower bound for a chunk write: the same two copies with no begin or end, into one buffer
// that is rewritten every iteration. Nothing on the device reads it, so no flush follows the
// copies.
void BM_TransientPeerMemcpyIntoMapped(benchmark::State& state)
{
    TransientBenchObjects* bench = GetBenchmarkObjects<TransientBenchObjects>(state);
    if (bench == nullptr)
        return;
    VKBufferResource* mapped =
        bench->allocator->CreateBuffer(kTransientBenchBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (mapped == nullptr || mapped->GetMapped() == nullptr)
    {
        Release(mapped, false);
        state.SkipWithError("no mapped buffer");
        return;
    }
    std::vector<uint8_t> vertices(size_t(kTransientBenchStride) * kTransientBenchVertices, 7);
    std::vector<uint16_t> indices(kTransientBenchIndices, 3);
    uint8_t* target = static_cast<uint8_t*>(mapped->GetMapped());
    for (auto _ : state)
    {
        std::memcpy(target, vertices.data(), vertices.size());
        // The indices follow the vertices directly, at byte 32768.
        std::memcpy(target + vertices.size(), indices.data(), indices.size() * 2);
        benchmark::ClobberMemory();
    }
    Release(mapped, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTransientBenchBytes));
}

void BM_TransientChunkLookup(benchmark::State& state)
{
    TransientBenchObjects* bench = GetBenchmarkObjects<TransientBenchObjects>(state);
    if (bench == nullptr)
        return;
    // One thread prepares the records for all. The others cannot read them too early, because the
    // library holds every thread at the start of the timed loop until all have arrived.
    if (state.thread_index() == 0)
    {
        bench->AdvanceFrame();
        bench->lookupChunks.assign(kTransientBenchRecords, TransientGeometryChunk());
        for (uint32_t i = 0; i < kTransientBenchRecords; ++i)
        {
            StampChunk(bench->lookupChunks[i], *bench->buffer);
            bench->lookupChunks[i].m_Id = int32_t(i);
            // The records are made here, with true, so that the timed calls, with false, find
            // existing ones.
            bench->buffer->GetChunkRecord(bench->lookupChunks[i], true);
        }
    }
    // Spreads the threads over the table: thread 1 starts from 97 and thread 7 from 679, so they
    // do not all read the same record at once.
    uint32_t slot = uint32_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        // The mask wraps 1023 back to 0 and works only while kTransientBenchRecords is a power of
        // two.
        slot = (slot + 1) & (kTransientBenchRecords - 1);
        benchmark::DoNotOptimize(bench->buffer->GetChunkRecord(bench->lookupChunks[slot], false));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

struct SharedMutexRecords
{
    std::shared_mutex mutex;
    std::vector<TransientChunkVK> records{kTransientBenchRecords};
};

// Needs no device, so the peer also runs where BM_TransientChunkLookup is skipped. The timed
// threads take the mutex shared and never write the records.
SharedMutexRecords g_SharedMutexRecords;

void BM_TransientPeerSharedMutexLookup(benchmark::State& state)
{
    uint32_t slot = uint32_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        slot = (slot + 1) & (kTransientBenchRecords - 1);
        // Held to the end of the iteration. Only the record's address is taken, so the time is
        // that of the lock and the indexing.
        std::shared_lock<std::shared_mutex> read(g_SharedMutexRecords.mutex);
        benchmark::DoNotOptimize(&g_SharedMutexRecords.records[slot]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Registered during static initialization, before main runs the benchmarks. The names must match
// the reported ones exactly, including the suffix that UseRealTime and Threads(8) add; the &&
// skips the second pair if the first call returns false.
const bool kTransientGeometryRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_TransientGeometryWrite", "BM_TransientPeerMemcpyIntoMapped") &&
    BenchmarkTimesReporter::RegisterRatio("BM_TransientChunkLookup/real_time/threads:8",
        "BM_TransientPeerSharedMutexLookup/real_time/threads:8");
} // namespace

BENCHMARK(BM_TransientGeometryWrite);
BENCHMARK(BM_TransientPeerMemcpyIntoMapped);
// Wall time, because a thread that sleeps on a lock uses no CPU time and the waiting would not
// show.
BENCHMARK(BM_TransientChunkLookup)->Threads(8)->UseRealTime();
BENCHMARK(BM_TransientPeerSharedMutexLookup)->Threads(8)->UseRealTime();
