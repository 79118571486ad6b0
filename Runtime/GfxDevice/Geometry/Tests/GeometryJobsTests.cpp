// Geometry jobs on the tracing device: device-buffer jobs and their handles, one transient chunk
// shared by a batch of records, the chunk that gets no memory, and compute skinning through the
// recording compute shader.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/SharedDeviceData.h"
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/Tests/RecordingComputeShader.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// A transient buffer that never has memory.
class EmptyTransientGeometryBuffer : public TransientGeometryBuffer
{
protected:
    // Both allocations fail at any size, so a test can reach the no-memory path with records that
    // do ask for vertices and indices. An empty batch could not show that path, since it stops
    // before any memory is needed.
    void* AllocateVertexMemory(size_t, const TransientGeometryChunk&) override { return nullptr; }
    void* AllocateIndexMemory(size_t, const TransientGeometryChunk&) override { return nullptr; }
    void DrawChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t, VertexDeclaration*, const DrawBuffersRange*, int32_t,
        int32_t) override
    {
    }
    void ReleaseChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t) override {}
};

// Adds two switches to the tracing device. m_NoMemory is read when the transient buffer is
// created, so it must be set before the first batch; m_PendingRenderJobs is read at each query.
class GeometryJobDevice : public TracingGfxDevice
{
public:
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        // Called for its entry in the trace, which lets a test tell whether a transient buffer was
        // ever asked for. The buffer the jobs write into is made below.
        TracingGfxDevice::CreateDynamicVBO();
        if (m_NoMemory)
            return new EmptyTransientGeometryBuffer();
        return new SystemMemoryTransientGeometryBuffer(*this);
    }
    bool HasPendingRenderJobs() override
    {
        TracingGfxDevice::HasPendingRenderJobs();
        return m_PendingRenderJobs;
    }
    bool m_NoMemory = false;
    bool m_PendingRenderJobs = false;
};

// Atomic because the jobs may run on worker threads. Both counters outlive a test, so a test that
// needs exact counts has to start them at 0.
std::atomic<int> g_TransientJobRuns {0};
std::atomic<int> g_TransientCombineRuns {0};

// Marks each record with values that depend on its index, so a write to the wrong place shows.
// Record 1 with 2 vertices of stride 16 gets 32 bytes of 0x11, and its indices run 100, 101, 102.
// An output left null is skipped, since a record may have vertices without indices or the reverse.
void FillTransientRecord(void* records, uint32_t index)
{
    TransientGeometryJobData& record = static_cast<TransientGeometryJobData*>(records)[index];
    if (record.m_VertexOutput != nullptr)
        std::memset(record.m_VertexOutput, int(0x10 + index), size_t(record.m_VertexCount) * record.m_VertexStride);
    for (uint32_t i = 0; record.m_IndexOutput != nullptr && i < record.m_IndexCount; ++i)
        record.m_IndexOutput[i] = uint16_t(index * 100 + i);
    ++g_TransientJobRuns;
}

// Counts the hand-back of a batch without touching the records, so it also works for a batch whose
// record array is null.
void CountTransientCombine(void*)
{
    ++g_TransientCombineRuns;
}

// The device fills in the output record when the job is scheduled. A side without a buffer keeps a
// null pointer and is skipped, so one job function serves vertex-only, index-only and empty jobs.
void WriteDeviceBufferJob(void* data)
{
    GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(data);
    if (output.m_Vertices != nullptr)
        std::memset(output.m_Vertices, 0x5A, output.m_VertexBytes);
    if (output.m_Indices != nullptr)
        std::memset(output.m_Indices, 0x3C, output.m_IndexBytes);
}

JobFence* g_SeenFence = nullptr;
// Keeps the pointer only to be compared with null. It is never dereferenced here, so nothing
// depends on how long the fence lives.
void RememberFence(void* fence)
{
    g_SeenFence = static_cast<JobFence*>(fence);
}

class GeometryJobsTest : public ::testing::Test
{
protected:
    // The globals carry over from one test to the next in the same process. Without this reset the
    // exact run counts would depend on test order.
    void SetUp() override
    {
        g_TransientJobRuns = 0;
        g_TransientCombineRuns = 0;
        g_SeenFence = nullptr;
    }
};
} // namespace

// Checks the layout arithmetic alone, without a device. The chunk's stride is the least common
// multiple of the record strides, so every record can start at a whole vertex of its own stride,
// and the vertex count is given in units of that common stride.
TEST(TransientGeometryLayoutTest, RecordsStartAtMultiplesOfTheirStrideInAChunkOfTheCommonMultiple)
{
    struct Row
    {
        const char* what;
        std::vector<TransientGeometryJobData> records;
        uint32_t stride;
        uint32_t vertices;
        uint32_t indices;
    };
    // A record lists vertex output, index output, vertex count, index count and stride. In the
    // first row, record 0 ends at byte 3 × 12 = 36, record 1 starts at 48, the next multiple of
    // 16, and ends at 80. That takes 2 vertices of stride 48, and the indices add up to 6 + 3 = 9.
    // Equal strides leave no gap: 24 + 48 = 72 bytes are 3 vertices of 24.
    const Row rows[] = {
        {"strides 12 and 16", {{nullptr, nullptr, 3, 6, 12}, {nullptr, nullptr, 2, 3, 16}}, 48, 2, 9},
        {"one record keeps its stride", {{nullptr, nullptr, 5, 0, 20}}, 20, 5, 0},
        {"equal strides pack tightly", {{nullptr, nullptr, 1, 0, 24}, {nullptr, nullptr, 2, 0, 24}}, 24, 3, 0},
        {"no vertices", {{nullptr, nullptr, 0, 4, 32}}, 32, 0, 4},
        // 4 × 19 × 23 × 29 × 31 × 37 × 41 × 43 is about 1e11.
        {"seven strides whose common multiple passes 32 bits",
            {{nullptr, nullptr, 1, 6, 76}, {nullptr, nullptr, 1, 6, 92}, {nullptr, nullptr, 1, 6, 116},
                {nullptr, nullptr, 1, 6, 124}, {nullptr, nullptr, 1, 6, 148}, {nullptr, nullptr, 1, 6, 164},
                {nullptr, nullptr, 1, 6, 172}},
            0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // For the seven-stride row the first six strides reach 2383892684, which still fits in 32
        // bits; the seventh passes the limit. The result is then an all-zero layout, index count
        // included, although each record asks for 6 indices.
        const TransientGeometryLayout layout = ComputeTransientGeometryLayout(row.records.data(), uint32_t(row.records.size()));
        EXPECT_EQ(layout.m_Stride, row.stride);
        EXPECT_EQ(layout.m_VertexCount, row.vertices);
        EXPECT_EQ(layout.m_IndexCount, row.indices);
    }
}

// Follows one batch from scheduling to release: the outputs are placed during the call, the jobs
// have finished by the sync, and the released counts are those of the whole chunk.
TEST_F(GeometryJobsTest, RecordsOfStrides12And16ShareOneChunkAtOffsets0And48)
{
    GeometryJobDevice device;
    TransientGeometryJobData records[2] = {{nullptr, nullptr, 3, 6, 12}, {nullptr, nullptr, 2, 3, 16}};
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, &CountTransientCombine, &RememberFence, records, 2, 0, &chunk);
    ASSERT_NE(chunk.m_Vertices, nullptr);
    ASSERT_NE(chunk.m_Indices, nullptr);
    EXPECT_EQ(records[0].m_VertexOutput, chunk.m_Vertices);
    // Record 0 fills bytes 0 to 35. Bytes 36 to 47 are padding, so that the second record starts
    // on a multiple of 16.
    EXPECT_EQ(static_cast<uint8_t*>(records[1].m_VertexOutput) - static_cast<uint8_t*>(chunk.m_Vertices), 48);
    EXPECT_EQ(records[0].m_IndexOutput, chunk.m_Indices);
    // Indices have one size for every record, so they pack without padding: record 1 starts right
    // behind the 6 indices of record 0.
    EXPECT_EQ(records[1].m_IndexOutput, chunk.m_Indices + 6);
    EXPECT_NE(g_SeenFence, nullptr);
    // Scheduling leaves the chunk open, because jobs may still be writing to it. The sync below is
    // what settles it.
    EXPECT_TRUE(device.GetGeometryJobs().HasPendingChunk());

    device.SyncAllGeometryJobs();
    EXPECT_EQ(g_TransientJobRuns.load(), 2);
    EXPECT_EQ(g_TransientCombineRuns.load(), 1);
    EXPECT_FALSE(device.GetGeometryJobs().HasPendingChunk());
    // Read only after the sync, when no job can still be writing. The probes are the first and
    // last byte of each record: 0 and 35 for 3 vertices of 12 bytes, 48 and 79 for 2 vertices of
    // 16. The padding between them is not checked.
    const uint8_t* bytes = static_cast<const uint8_t*>(chunk.m_Vertices);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[35], 0x10);
    EXPECT_EQ(bytes[48], 0x11);
    EXPECT_EQ(bytes[79], 0x11);
    // Slot 6 is the first index of record 1, so it holds 1 × 100 + 0.
    EXPECT_EQ(chunk.m_Indices[6], 100);
    // Released once with the chunk's own counts.
    TransientGeometryChunkRecord* record = device.GetTransientGeometryBufferIfCreated()->GetChunkRecord(chunk, false);
    ASSERT_NE(record, nullptr);
    // The count is in vertices of the common stride 48, so it is 2 and not the 3 + 2 = 5 vertices
    // that the records asked for.
    EXPECT_EQ(record->m_VertexCount, 2);
    EXPECT_EQ(record->m_IndexCount, 9);
    EXPECT_EQ(record->m_Stride, 48);
}

// Uses the pending-render-jobs branch, where the release must not depend on the caller waiting.
// The scheduled and released counters show when each chunk was settled.
TEST_F(GeometryJobsTest, WithRenderJobsPendingTheChunkIsReleasedByADependentJob)
{
    GeometryJobDevice device;
    device.m_PendingRenderJobs = true;
    // The executing device is a global pointer to a local object, so it has to be cleared again
    // before this test returns.
    SetExecutingGfxDevice(&device);
    TransientGeometryJobData records[1] = {{nullptr, nullptr, 4, 6, 16}};
    TransientGeometryChunk chunk;
    // The combine function and the fence callback are both optional; null is passed for each here.
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, nullptr, nullptr, records, 1, 0, &chunk);
    // The next batch settles the first one before it asks for its own chunk.
    TransientGeometryChunk second;
    // The same record array is used again, which overwrites its output pointers. That works
    // because the earlier batch is settled before the new one is laid out, hence one release
    // against two scheduled batches.
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, nullptr, nullptr, records, 1, 0, &second);
    EXPECT_EQ(device.GetGeometryJobs().GetReleasedCount(), 1u);
    EXPECT_EQ(device.GetGeometryJobs().GetScheduledCount(), 2u);
    device.SyncAllGeometryJobs();
    EXPECT_EQ(device.GetGeometryJobs().GetReleasedCount(), 2u);
    EXPECT_EQ(device.GetTransientGeometryBufferIfCreated()->GetChunkRecord(chunk, false)->m_VertexCount, 4);
    SetExecutingGfxDevice(nullptr);
}

// Checks that failing to get memory leaves no stale pointer behind, runs no job and still
// completes the batch.
TEST_F(GeometryJobsTest, AChunkWithoutMemoryGivesNullOutputsAndSchedulesNothing)
{
    GeometryJobDevice device;
    device.m_NoMemory = true;
    // The first record starts with a bogus non-null output. Finding null afterwards proves that
    // the call clears the outputs and does not merely leave them as they were.
    TransientGeometryJobData records[2] = {{reinterpret_cast<void*>(16), nullptr, 3, 6, 12}, {nullptr, nullptr, 2, 0, 16}};
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, &CountTransientCombine, &RememberFence, records, 2, 0, &chunk);
    for (const TransientGeometryJobData& record : records)
    {
        EXPECT_EQ(record.m_VertexOutput, nullptr);
        EXPECT_EQ(record.m_IndexOutput, nullptr);
    }
    device.SyncAllGeometryJobs();
    EXPECT_EQ(g_TransientJobRuns.load(), 0);
    EXPECT_EQ(g_TransientCombineRuns.load(), 1) << "the records are still handed back once";
    // The callback was either not called or given null; in both cases the caller sees no fence to
    // wait on.
    EXPECT_EQ(g_SeenFence, nullptr);
    EXPECT_FALSE(device.GetGeometryJobs().HasPendingChunk());
}

// With no vertices and no indices there is nothing to allocate. The batch ends early, but its
// records still go to the combine function once.
TEST_F(GeometryJobsTest, AZeroVertexBatchAsksForNoChunkAndDrawsNothing)
{
    GeometryJobDevice device;
    TransientGeometryJobData records[1] = {{nullptr, nullptr, 0, 0, 24}};
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, &CountTransientCombine, nullptr, records, 1, 0, &chunk);
    device.SyncAllGeometryJobs();
    // A chunk handle starts at -1, and an empty batch must leave it there, so a later draw cannot
    // mistake it for a real chunk.
    EXPECT_EQ(chunk.m_Id, -1);
    EXPECT_EQ(g_TransientJobRuns.load(), 0);
    EXPECT_EQ(g_TransientCombineRuns.load(), 1);
    EXPECT_FALSE(device.GetTrace().WasCalled(73)) << "no draw";
    EXPECT_FALSE(device.GetTrace().WasCalled(246)) << "not even a transient buffer";
}

// The combine function is where a caller gets its records back, so skipping it would strand them
// and calling it twice would hand them back twice. Each case takes a different early exit.
TEST_F(GeometryJobsTest, EveryBatchThatSchedulesNothingHandsItsRecordsToTheCombineFunctionOnce)
{
    struct Case
    {
        const char* name;
        // Passes a null array together with a nonzero count, so the null check has to stand on its
        // own.
        bool noRecords;
        uint32_t count;
        bool noMemory;
    };
    const Case cases[] = {
        {"no record array", true, 1, false},
        {"a count of 0", false, 0, false},
        {"records without geometry", false, 1, false},
        {"no memory for the chunk", false, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeometryJobDevice device;
        device.m_NoMemory = c.noMemory;
        // Two records are present even where the count is 0 or 1, so the count passed to the call
        // decides how much of the array is looked at.
        TransientGeometryJobData records[2] = {{nullptr, nullptr, 0, 0, 12}, {nullptr, nullptr, 0, 0, 12}};
        // Only this case needs geometry. With the zero counts above, the batch would end before it
        // asked for memory and the failing allocation would never be reached.
        if (c.noMemory)
            records[0] = {nullptr, nullptr, 3, 3, 12};
        // SetUp runs once for the whole test, not once per case, so the counter is restarted here.
        g_TransientCombineRuns = 0;
        // No chunk handle is passed either. A caller that does not want the handle may give null.
        device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, &CountTransientCombine, &RememberFence,
            c.noRecords ? nullptr : records, c.count, 0, nullptr);
        // With no job to wait for, the hand-back happens inside the call. The check after the sync
        // shows that syncing does not repeat it.
        EXPECT_EQ(g_TransientCombineRuns.load(), 1) << "before the call returns";
        device.SyncAllGeometryJobs();
        EXPECT_EQ(g_TransientCombineRuns.load(), 1);
        EXPECT_EQ(g_TransientJobRuns.load(), 0);
    }
}

// Walks a handle through its life: scheduling maps the named ranges, the sync ends the writes, and
// after that the handle is stale and syncing it has no effect.
TEST_F(GeometryJobsTest, DeviceBufferJobsWriteMappedBuffersUntilTheirHandleIsSynced)
{
    GeometryJobDevice device;
    GfxBufferDesc desc;
    desc.m_Size = 64;
    GfxBuffer* vertices = device.CreateBuffer(desc, nullptr, 0);
    desc.m_Target = 2;
    GfxBuffer* indices = device.CreateBuffer(desc, nullptr, 0);
    const uint32_t first = device.AllocateGeometryJobHandle();
    const uint32_t second = device.AllocateGeometryJobHandle();
    // The device writes the mapped pointers and sizes into these records and the jobs read them,
    // so they have to stay alive until the sync.
    GeometryJobOutput outputs[2];
    GeometryJobData jobs[2];
    // Fields run handle, output, then buffer, offset and size for vertices and the same for
    // indices. The vertex range covers bytes 16 to 47 of a 64-byte buffer.
    jobs[0] = {first, &outputs[0], vertices, 16, 32, indices, 0, 8};
    // A job may name no buffer at all. It still takes a handle and runs, but maps nothing, which
    // is why only two writes are begun below.
    jobs[1] = {second, &outputs[1], nullptr, 0, 0, nullptr, 0, 0};
    device.ScheduleGeometryJobs(&WriteDeviceBufferJob, jobs, 2);
    EXPECT_NE(outputs[0].m_Vertices, nullptr);
    EXPECT_EQ(outputs[0].m_VertexBytes, 32u);
    EXPECT_EQ(outputs[1].m_Vertices, nullptr);
    EXPECT_EQ(device.GetTrace().CountCalls(69), 2) << "one BeginBufferWrite per named buffer";

    // Cleared so that the counts below belong to this sync alone.
    device.GetTrace().Clear();
    device.SyncGeometryJob(first);
    const TracedGfxCall* end = device.GetTrace().FindLastCall(70);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(device.GetTrace().CountCalls(70), 2);
    // The index write ends last and reports its own 8 bytes, not the 32 of the vertex range.
    EXPECT_EQ(end->arguments, "set, 8");
    device.GetTrace().Clear();
    device.SyncGeometryJob(first); // stale now
    device.SyncGeometryJob(second);
    // The first handle was already synced and the second never mapped a buffer, so neither sync
    // has a write to end.
    EXPECT_FALSE(device.GetTrace().WasCalled(70));

    // A handle index of 1000 grows the entries to 1001, the new ones empty.
    GeometryJobOutput output;
    GeometryJobData far = {1000, &output, nullptr, 0, 0, nullptr, 0, 0};
    device.ScheduleGeometryJobs(&WriteDeviceBufferJob, &far, 1);
    EXPECT_EQ(device.GetGeometryJobs().GetEntryCount(), 1001u);
    // Entry 999 was created only to fill the gap below 1000. It must read as empty, or a sync of
    // every job would try to end a write that never began.
    EXPECT_EQ(device.GetGeometryJobs().GetEntry(999).m_VertexBuffer, nullptr);
    // Has to come before the buffers are deleted and before the output record goes out of scope.
    device.SyncAllGeometryJobs();
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
}

TEST_F(GeometryJobsTest, AJobWhoseHandleAnotherDeviceHandedOutIsSyncedByItsEntryIndex)
{
    // A recording client allocates the handles; the device behind it runs the jobs and syncs them
    // by entry index, since its own list never held the client's handle.
    GeometryJobDevice client;
    // Freeing a handle and allocating again reuses the entry under a new version. A first-time
    // handle could equal its plain index, and then the test could not tell syncing by handle from
    // syncing by index.
    client.GetGeometryJobs().FreeHandle(client.AllocateGeometryJobHandle());
    const uint32_t clientHandle = client.AllocateGeometryJobHandle();
    ASSERT_NE(clientHandle, clientHandle & IndexFreeList::kIndexMask) << "a reused entry's handle carries a version";
    GeometryJobDevice device;
    GfxBufferDesc desc;
    desc.m_Size = 64;
    GfxBuffer* vertices = device.CreateBuffer(desc, nullptr, 0);
    GeometryJobOutput output;
    GeometryJobData job = {clientHandle, &output, vertices, 0, 64, nullptr, 0, 0};
    // The job is stored under the handle's index part, so scheduling works even though this device
    // never allocated the handle.
    device.ScheduleGeometryJobs(&WriteDeviceBufferJob, &job, 1);
    device.GetTrace().Clear();
    device.SyncGeometryJob(clientHandle);
    EXPECT_FALSE(device.GetTrace().WasCalled(70)) << "a handle the device never handed out is not its to sync";
    // Masking off the version leaves the entry index, which finds the job without asking the
    // handle list.
    device.GetGeometryJobs().SyncEntryAt(device, clientHandle & IndexFreeList::kIndexMask);
    EXPECT_EQ(device.GetTrace().CountCalls(70), 1) << "the write ends at the sync, before anything draws from it";
    device.GetTrace().Clear();
    device.GetGeometryJobs().SyncEntryAt(device, clientHandle & IndexFreeList::kIndexMask);
    EXPECT_FALSE(device.GetTrace().WasCalled(70)) << "a second sync has nothing left to end";
    device.SyncAllGeometryJobs();
    device.DeleteBuffer(vertices);
}

namespace
{
// Atomic because a worker sets it while the test thread reads it.
std::atomic<bool> g_SlowJobDone {false};

// Reads its output record late, as a job still running after a premature sync would.
void SlowUnmappedJob(void* data)
{
    // Long enough that a sync which fails to wait would normally return first and find the flag
    // still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(data);
    output.m_VertexBytes += 1;
    // Set last, after the final access to the output. Whoever sees true knows that the job no
    // longer touches that record.
    g_SlowJobDone = true;
}
} // namespace

// A job with no buffer mapped still runs and reads its output: syncing its handle, or every
// handle, must wait for it.
TEST(GeometryJobsConcurrencyTest, SyncingAJobWithoutMappedBuffersWaitsForIt)
{
    // Real workers are needed here, so that the job can still be running when the sync is called.
    CreateJobQueue("Geometry Job Test", "Geometry Worker", 2);
    GeometryJobDevice device;
    for (const bool all : {false, true})
    {
        SCOPED_TRACE(all ? "all jobs" : "one handle");
        g_SlowJobDone = false;
        const uint32_t handle = device.AllocateGeometryJobHandle();
        GeometryJobOutput output;
        GeometryJobData job = {handle, &output, nullptr, 0, 0, nullptr, 0, 0};
        device.ScheduleGeometryJobs(&SlowUnmappedJob, &job, 1);
        if (all)
            device.SyncAllGeometryJobs();
        else
            device.SyncGeometryJob(handle);
        EXPECT_TRUE(g_SlowJobDone.load());
        // An emptied fence shows that the entry was retired by the sync, not just waited on, so a
        // later sync has nothing left to wait for.
        EXPECT_TRUE(device.GetGeometryJobs().GetEntry(handle & IndexFreeList::kIndexMask).m_Fence.IsEmpty());
        while (!g_SlowJobDone.load()) // keep `output` alive for a job the sync did not wait for
            std::this_thread::yield();
        // Scheduling sets the size to 0 when there is no buffer and the job adds 1, so 1 means
        // that it ran exactly once.
        EXPECT_EQ(output.m_VertexBytes, 1u);
    }
    DestroyJobQueue();
}

// A client hands out the handles from its own list, which the real device behind it never saw:
// syncing one handle must still wait for that job and end its buffer's writes at once, not at
// the next sync of every job.
TEST(GeometryJobsConcurrencyTest, AClientsSyncOfOneHandleWaitsForItsJobOnTheRealDevice)
{
    CreateJobQueue("Geometry Job Test", "Geometry Worker", 2);
    for (const uint32_t flags : {0u, uint32_t(kRecordingGfxDeviceThreadedFlag)})
    {
        SCOPED_TRACE(flags == 0 ? "unthreaded client" : "threaded client");
        g_SlowJobDone = false;
        ClientOverTracingDevice fixture(flags);
        RecordingGfxDevice& client = fixture.Client();
        GfxBufferDesc desc;
        desc.m_Size = 64;
        GfxBuffer* vertices = client.CreateBuffer(desc, nullptr, 0);
        // A handle the client's list already holds, so that the real device's list stays behind.
        const uint32_t earlier = client.AllocateGeometryJobHandle();
        const uint32_t handle = client.AllocateGeometryJobHandle();
        GeometryJobOutput output;
        GeometryJobData job = {handle, &output, vertices, 0, 32, nullptr, 0, 0};
        client.ScheduleGeometryJobs(&SlowUnmappedJob, &job, 1);
        client.SyncGeometryJob(handle);
        // Only the unthreaded client has finished the job by the time the call returns. With a
        // worker the sync may still be queued, so the flag can be checked only after Finish.
        if (flags == 0)
        {
            EXPECT_TRUE(g_SlowJobDone.load());
        }
        client.SyncGeometryJob(handle); // stale: nothing more
        client.SyncGeometryJob(earlier);
        client.DeleteBuffer(vertices);
        // Lets a threaded client's worker catch up. It must come before the trace is read and
        // before the output record, which the job still uses, goes out of scope.
        fixture.Finish();
        EXPECT_TRUE(g_SlowJobDone.load());

        int ends = 0;
        bool endedBeforeSyncAll = false;
        bool syncedAll = false;
        for (const TracedGfxCall& call : fixture.Trace().GetCalls())
        {
            if (std::strcmp(call.name, "SyncAllGeometryJobs") == 0)
                syncedAll = true;
            if (std::strcmp(call.name, "EndBufferWrite") == 0)
            {
                ++ends;
                // True only if no sync of every job came earlier in the trace. As exactly one end
                // is expected, the value belongs to that one write.
                endedBeforeSyncAll = !syncedAll;
            }
        }
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(endedBeforeSyncAll) << "the write ended only when every job was synced";
    }
    DestroyJobQueue();
}

// After a sync of every job a client's handles are all free again, with or without its worker.
TEST_F(GeometryJobsTest, AClientsSyncOfEveryJobFreesItsHandles)
{
    for (const uint32_t flags : {0u, uint32_t(kRecordingGfxDeviceThreadedFlag)})
    {
        SCOPED_TRACE(flags == 0 ? "unthreaded client" : "threaded client");
        ClientOverTracingDevice fixture(flags);
        RecordingGfxDevice& client = fixture.Client();
        const uint32_t first = client.AllocateGeometryJobHandle();
        const uint32_t second = client.AllocateGeometryJobHandle();
        client.SyncAllGeometryJobs();
        // Freeing reports false for a handle that is no longer held, which shows that the sync has
        // already freed it.
        EXPECT_FALSE(client.GetGeometryJobs().FreeHandle(first));
        EXPECT_FALSE(client.GetGeometryJobs().FreeHandle(second));
        // Frame after frame the freed indices come back instead of the list growing.
        for (int frame = 0; frame < 4; ++frame)
        {
            // Two handles were in use before, so a reused index stays at 2 or below. If the sync
            // freed nothing, four more allocations would push the index past that bound.
            EXPECT_LE(client.AllocateGeometryJobHandle() & IndexFreeList::kIndexMask, 2u);
            client.SyncAllGeometryJobs();
        }
    }
}

namespace
{
// Points at a shader owned by the running test, and null stands for a shader that cannot be found.
// Each test clears it before its shader goes away.
RecordingComputeShader* g_SkinningShader = nullptr;
DeviceComputeShader* FindRecordingSkinningShader(const char* name)
{
    return std::string(name) == "internalskinning.compute" ? g_SkinningShader : nullptr;
}

// Property ids are handed out at run time, so the expected strings are built from interned names
// and not from fixed numbers.
int32_t SkinningName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}
} // namespace

// The rows fit a kernel index of 0, 4 or 8 for 1, 2 or 4 bones, plus 1 for mask bit 0x02 and 2 for
// bit 0x80. Four bones with 0x83 give 8 + 1 + 2 = 11. The group count is the vertex count divided
// by 64 and rounded up, so 1000 vertices take 16 groups.
TEST(ComputeSkinningTest, KernelAndGroupCountsFollowBonesAndChannels)
{
    RecordingComputeShader shader;
    g_SkinningShader = &shader;
    SetBuiltinComputeShaderHook(&FindRecordingSkinningShader);
    TracingGfxDevice device;
    GfxBuffer source;
    GfxBuffer weights;
    GfxBuffer destination;
    SkinPoseBufferHolder bones;
    bones.m_ComputeBufferId = 5;

    device.SkinOnGPUWithCompute(&source, &weights, &bones, &destination, 1000, 4, 0x83);
    const std::string bonesName = std::to_string(SkinningName("g_mBones"));
    // The whole list is compared, so the order counts too: the vertex count and all four buffers
    // must be set before the dispatch that uses them.
    const std::vector<std::string> expected = {
        "value " + std::to_string(SkinningName("g_VertCount")) + " = 1000",
        "buffer 11 " + bonesName + " = id 5",
        "buffer 11 " + std::to_string(SkinningName("g_SourceVBO")) + " = vertices",
        "buffer 11 " + std::to_string(SkinningName("g_SourceSkin")) + " = vertices",
        "buffer 11 " + std::to_string(SkinningName("g_MeshVertsOut")) + " = vertices",
        "dispatch 11 16 1 1",
    };
    EXPECT_EQ(shader.m_Calls, expected);
    // Slots follow the order of binding: the bones are 0, the source 1, the skin weights 2 and the
    // output 3.
    EXPECT_EQ(shader.m_Buffers[1], &source);
    EXPECT_EQ(shader.m_Buffers[3], &destination);

    struct Row
    {
        uint32_t mask;
        int32_t bones;
        int32_t vertices;
        const char* dispatch; // null: nothing at all
    };
    // 64 and 65 vertices sit on either side of a full group and need 1 and 2 groups. The last
    // three masks have no kernel, and for them the shader must not be touched at all, not even to
    // set a value.
    const Row rows[] = {
        {0x01, 1, 64, "dispatch 0 1 1 1"},
        {0x03, 2, 65, "dispatch 5 2 1 1"},
        {0x81, 4, 1, "dispatch 10 1 1 1"},
        {0x07, 4, 1000, nullptr}, // colour
        {0x02, 1, 10, nullptr},   // no position
        {0x09, 1, 10, nullptr},   // a texture coordinate
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mask);
        shader.m_Calls.clear();
        // The call takes the vertex count before the bone count, the reverse of their order in
        // Row.
        device.SkinOnGPUWithCompute(&source, &weights, &bones, &destination, row.vertices, row.bones, row.mask);
        if (row.dispatch == nullptr)
            EXPECT_TRUE(shader.m_Calls.empty());
        else
        {
            ASSERT_FALSE(shader.m_Calls.empty());
            EXPECT_EQ(shader.m_Calls.back(), row.dispatch);
        }
    }
    SetBuiltinComputeShaderHook(nullptr);
    g_SkinningShader = nullptr;
}

// A failed lookup must not be remembered, or a shader that loads late would never be used.
TEST(ComputeSkinningTest, WithoutTheBuiltinShaderNothingHappensUntilItIsFound)
{
    RecordingComputeShader shader;
    g_SkinningShader = nullptr;
    SetBuiltinComputeShaderHook(&FindRecordingSkinningShader);
    TracingGfxDevice device;
    GfxBuffer buffer;
    device.SkinOnGPUWithCompute(&buffer, &buffer, nullptr, &buffer, 100, 1, 0x01);
    g_SkinningShader = &shader; // appears later: the next call finds it
    device.SkinOnGPUWithCompute(&buffer, &buffer, nullptr, &buffer, 100, 1, 0x01);
    ASSERT_FALSE(shader.m_Calls.empty());
    // One bone and mask 0x01 select kernel 0, and 100 vertices need two groups of 64.
    EXPECT_EQ(shader.m_Calls.back(), "dispatch 0 2 1 1");
    SetBuiltinComputeShaderHook(nullptr);
    g_SkinningShader = nullptr;
}

// The device keeps the shader it found and does not ask on every call. The test pins down which
// events drop that kept pointer: its owner forgetting it, or a change of the lookup function.
TEST(ComputeSkinningTest, TheShaderIsLookedUpAgainWhenItsOwnerForgetsItOrTheLookupChanges)
{
    RecordingComputeShader first;
    RecordingComputeShader second;
    g_SkinningShader = &first;
    SetBuiltinComputeShaderHook(&FindRecordingSkinningShader);
    TracingGfxDevice device;
    GfxBuffer buffer;
    device.SkinOnGPUWithCompute(&buffer, &buffer, nullptr, &buffer, 100, 1, 0x01);
    EXPECT_FALSE(first.m_Calls.empty());

    struct Step
    {
        const char* what;
        std::function<void()> change;
        RecordingComputeShader* expected; // null: neither shader is called
    };
    // The steps build on each other, each starting from the state the one before left behind, so
    // their order matters.
    const Step steps[] = {
        {"the answer changed unannounced: the one found is kept", [&] { g_SkinningShader = &second; }, &first},
        {"its owner forgot it", [] { ForgetBuiltinComputeShaders(); }, &second},
        {"the lookup was removed", [] { SetBuiltinComputeShaderHook(nullptr); }, nullptr},
        {"the lookup was installed again", [] { SetBuiltinComputeShaderHook(&FindRecordingSkinningShader); }, &second},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        first.m_Calls.clear();
        second.m_Calls.clear();
        step.change();
        device.SkinOnGPUWithCompute(&buffer, &buffer, nullptr, &buffer, 100, 1, 0x01);
        // Each shader must have been called exactly when it is the expected one. With a null
        // expectation both lists have to stay empty.
        EXPECT_EQ(first.m_Calls.empty(), step.expected != &first);
        EXPECT_EQ(second.m_Calls.empty(), step.expected != &second);
    }
    SetBuiltinComputeShaderHook(nullptr);
    g_SkinningShader = nullptr;
}

// Two threads draw ids from the same counter, each into its own vector, so the counter is the only
// thing they share. A counter that is not atomic could hand one id to both.
TEST(GfxDeviceIdentifierConcurrencyTest, TexturesMadeOnTwoThreadsGetDistinctIds)
{
    // The base body, not the tracing device's logging one: the trace is for one thread.
    TracingGfxDevice tracing;
    GfxDevice& device = tracing;
    constexpr int kPerThread = 2000;
    std::vector<TextureID> a(kPerThread);
    std::vector<TextureID> b(kPerThread);
    // The base body itself: the tracing device's log is one thread's, and two threads appending to
    // it at once corrupt it.
    std::thread first([&] {
        for (TextureID& id : a)
            id = device.GfxDevice::CreateTextureID();
    });
    std::thread second([&] {
        for (TextureID& id : b)
            id = device.GfxDevice::CreateTextureID();
    });
    first.join();
    second.join();
    std::vector<TextureID> all(a);
    all.insert(all.end(), b.begin(), b.end());
    // Sorting brings equal ids next to each other, so a single pass over neighbours finds a
    // duplicate from either thread.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";
    // Only a lower bound, because other tests in the same process may have taken ids already.
    EXPECT_GE(all.front(), 11u);
}

// The child process reports through its exit code, 0 when both first ids match. Exact values can
// be checked here because the counters are fresh, unlike in the test above.
TEST(GfxDeviceIdentifierDeathTest, AFreshProcessStartsTextureIdsAt11AndComputeBufferIdsAt1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the statement in a newly started copy of the runner, whose
    // counters nothing has touched yet.
    EXPECT_EXIT(
        {
            TracingGfxDevice device;
            const bool ok = device.CreateTextureID() == 11 && device.CreateComputeBufferID() == 1;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GfxDeviceNativeTextureTest, RegisteringReplacesAndUnregisteringUnknownIdsChangesNothing)
{
    int first = 0;
    int second = 0;
    // Other tests expect no table while no device exists: leave things as they were.
    const bool hadTable = TextureIdMap::Insert(70009, &first);
    TextureIdMap::Erase(70009);
    CreateTextureIdMap();
    TracingGfxDevice device;
    device.RegisterNativeTexture(70001, reinterpret_cast<intptr_t>(&first), 2);
    device.RegisterNativeTexture(70001, reinterpret_cast<intptr_t>(&second), 2);
    // Registering the same id again replaces the pointer. An insert that kept the old entry would
    // still return the first address.
    EXPECT_EQ(TextureIdMap::Find(70001), &second);
    device.UnregisterNativeTexture(70002);
    EXPECT_EQ(TextureIdMap::Find(70001), &second);
    device.UnregisterNativeTexture(70001);
    EXPECT_EQ(TextureIdMap::Find(70001), nullptr);
    if (!hadTable)
        DestroyTextureIdMap();
}

namespace
{
std::atomic<int> g_CheckedRecords {0};

// Writes its record's index into every vertex byte and index.
void StampTransientRecord(void* records, uint32_t index)
{
    TransientGeometryJobData& record = static_cast<TransientGeometryJobData*>(records)[index];
    std::memset(record.m_VertexOutput, int(index + 1), size_t(record.m_VertexCount) * record.m_VertexStride);
    for (uint32_t i = 0; i < record.m_IndexCount; ++i)
        record.m_IndexOutput[i] = uint16_t(index);
}

// Runs once the batch's records are written. It checks the first and last vertex byte and the last
// index, where an overlap with a neighbour would show. It expects exactly 8 records with nonzero
// counts, since the last element is found by subtracting one.
void CheckStampedRecords(void* records)
{
    const TransientGeometryJobData* all = static_cast<const TransientGeometryJobData*>(records);
    for (uint32_t index = 0; index < 8; ++index)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(all[index].m_VertexOutput);
        if (bytes[0] == index + 1 && bytes[size_t(all[index].m_VertexCount) * all[index].m_VertexStride - 1] == index + 1 &&
            all[index].m_IndexOutput[all[index].m_IndexCount - 1] == index)
            ++g_CheckedRecords;
    }
}
} // namespace

// Puts 40 batches in flight on real workers, with and without pending render jobs, and checks that
// no two records share memory and that each chunk is released exactly once.
TEST(GeometryJobsConcurrencyTest, BatchesRunOnWorkersAndTheirChunksAreReleasedOnce)
{
    CreateJobQueue("Geometry Job Test", "Geometry Worker", 3);
    for (bool renderJobs : {false, true})
    {
        SCOPED_TRACE(renderJobs);
        GeometryJobDevice device;
        device.m_PendingRenderJobs = renderJobs;
        SetExecutingGfxDevice(&device);
        g_CheckedRecords = 0;
        // Sized once and never resized, because jobs hold pointers into it until the final sync.
        std::vector<TransientGeometryJobData> records(8 * 40);
        for (int batch = 0; batch < 40; ++batch)
        {
            TransientGeometryJobData* batchRecords = &records[size_t(batch) * 8];
            // Vertex counts run from 10 to 17 and strides alternate between 12 and 16, so starts
            // have to be padded and a wrong offset would overlap a neighbour.
            for (uint32_t i = 0; i < 8; ++i)
                batchRecords[i] = {nullptr, nullptr, 10 + i, 6, i % 2 == 0 ? 12u : 16u};
            TransientGeometryChunk chunk;
            device.ScheduleDynamicVBOGeometryJobs(&StampTransientRecord, &CheckStampedRecords, nullptr, batchRecords, 8, 0, &chunk);
            ASSERT_NE(chunk.m_Vertices, nullptr);
        }
        device.SyncAllGeometryJobs();
        EXPECT_EQ(g_CheckedRecords.load(), 8 * 40) << "every record saw its own memory";
        EXPECT_EQ(device.GetGeometryJobs().GetScheduledCount(), 40u);
        // Equal to the scheduled count, so no chunk was leaked or released twice. The counters
        // belong to the device, which is new on each pass.
        EXPECT_EQ(device.GetGeometryJobs().GetReleasedCount(), 40u);
        SetExecutingGfxDevice(nullptr);
    }
    DestroyJobQueue();
}

namespace
{
// Reports its destruction through a reference to the test's counter, which therefore has to
// outlive the command.
struct CountedAsyncCommand : AsyncCommandHeader
{
    CountedAsyncCommand(MemLabelIdentifier label, int& destroyed) : AsyncCommandHeader(label), m_Destroyed(destroyed) {}
    ~CountedAsyncCommand() override { ++m_Destroyed; }
    int& m_Destroyed;
};
} // namespace

TEST(GfxDeviceDeferredReleaseTest, TheBaseDeviceReleasesSharedDataAtOnceAtTheLastReference)
{
    TracingGfxDevice device;
    SharedTextureData* texture = SharedTextureData::Create(kMemGfxDevice);
    ASSERT_NE(texture, nullptr);
    texture->m_Data.resize_initialized(256, 7);
    // Creation gives one reference and this adds a second, so the first release below must leave
    // the data alive with a count of 1.
    texture->AddRef();
    device.ReleaseSharedTextureData(texture);
    EXPECT_EQ(texture->GetRefCount(), 1);
    device.ReleaseSharedTextureData(texture); // frees the data and the record
    // Releasing null is allowed and does nothing.
    device.ReleaseSharedTextureData(nullptr);

    int destroyed = 0;
    CountedAsyncCommand* command = CreateAsyncCommandHeader<CountedAsyncCommand>(kMemGfxDevice, destroyed);
    ASSERT_NE(command, nullptr);
    command->AddRef();
    device.ReleaseAsyncCommandHeader(command);
    // One reference is still held, so the destructor must not have run yet.
    EXPECT_EQ(destroyed, 0);
    device.ReleaseAsyncCommandHeader(command);
    EXPECT_EQ(destroyed, 1) << "destroyed through the head's virtual destructor";
    device.ReleaseAsyncCommandHeader(nullptr);
}

// A threaded client numbers the chunk it will draw and the worker schedules the jobs into that
// handle: a number of the current frame is kept, so the draw finds the jobs' chunk.
TEST_F(GeometryJobsTest, AHandleNumberedInThisFrameKeepsItsNumber)
{
    GeometryJobDevice device;
    TransientGeometryJobData records[1] = {{nullptr, nullptr, 4, 0, 24}};
    TransientGeometryChunk first;
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, nullptr, nullptr, records, 1, 0, &first);
    ASSERT_NE(first.m_Id, -1);
    device.SyncAllGeometryJobs();
    TransientGeometryChunk numbered;
    // A number this device has not handed out yet, with the stamp of the current frame. The stamp
    // is what makes the number count as valid instead of being replaced.
    numbered.m_Id = first.m_Id + 5;
    numbered.m_Stamp = first.m_Stamp;
    device.ScheduleDynamicVBOGeometryJobs(&FillTransientRecord, nullptr, nullptr, records, 1, 0, &numbered);
    EXPECT_EQ(numbered.m_Id, first.m_Id + 5);
    device.SyncAllGeometryJobs();
    TransientGeometryChunkRecord* record = device.GetTransientGeometryBufferIfCreated()->GetChunkRecord(numbered, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_VertexCount, 4);
}
