/*
 * Jobs write geometry into device memory by two routes, and either way the memory is given back
 * after the writing jobs are done. Buffer jobs keep their fence and mapped buffers in an entry
 * picked by the handle's low bits; syncing waits for the fence, then ends the writes. Transient
 * batches share a single pending slot, so scheduling one first settles the batch before it. That
 * slot's chunk is released by a follow-up job or by the settling thread, with a lock and two
 * counters tracking whether it is outstanding. Compute skinning stands apart from both routes.
 */
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"

#include <numeric>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
constexpr uint32_t kGeometryJobBatchSize = 64;
constexpr uint32_t kGeometryJobInitialEntries = 128;
constexpr uint32_t kSkinningThreadGroupSize = 64;
// Channel bits the skinning kernels handle: position is required, normal and tangent choose the
// kernel, and a mask with any other bit is refused.
constexpr uint32_t kSkinningPositionBit = 1u << 0;
constexpr uint32_t kSkinningNormalBit = 1u << 1;
constexpr uint32_t kSkinningTangentBit = 1u << 7;
enum SkinningName
{
    // These values index both kSkinningNameTexts and m_SkinningNames, so the enum and the text
    // array must keep the same order.
    kSkinningBones,
    kSkinningSourceVertices,
    kSkinningSourceSkin,
    kSkinningVerticesOut,
    kSkinningVertexCount,
};
constexpr const char* kSkinningNameTexts[5] = {"g_mBones", "g_SourceVBO", "g_SourceSkin", "g_MeshVertsOut", "g_VertCount"};

// The multiple must not be zero because it divides. 36 rounded to a multiple of 16 gives (36 + 15)
// / 16 * 16 = 48.
uint32_t RoundUpToMultiple(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

// Strides 12 and 16 with 3 and 2 vertices give a common stride of 48. The first record ends at
// byte 36, the second starts at 48 and ends at 80, and 80 bytes round up to 2 chunk vertices.
TransientGeometryLayout ComputeTransientGeometryLayout(const TransientGeometryJobData* records, uint32_t count)
{
    TransientGeometryLayout layout;
    if (count == 0)
        return layout;
    // A few distinct strides already take the common multiple past 32 bits: it is computed wide
    // and such a batch gets no chunk, rather than a wrapped stride its records do not divide.
    uint64_t wideStride = records[0].m_VertexStride == 0 ? 1 : records[0].m_VertexStride;
    for (uint32_t i = 1; i < count; ++i)
    {
        // The loop leaves as soon as the multiple passes 32 bits, so both operands fit 32 bits
        // here and the 64-bit result cannot overflow.
        wideStride = std::lcm(wideStride, uint64_t(records[i].m_VertexStride == 0 ? 1u : records[i].m_VertexStride));
        if (wideStride > 0xFFFFFFFFu)
            return layout;
    }
    const uint32_t stride = uint32_t(wideStride);
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t own = records[i].m_VertexStride == 0 ? 1 : records[i].m_VertexStride;
        // Rounds the running end up to this record's own stride, then adds its vertices.
        // ScheduleDynamicVBOGeometryJobs repeats this sum when it hands out the memory, so a
        // change to one must be made in the other.
        bytes = own * ((bytes + own - 1) / own + records[i].m_VertexCount);
        indices += records[i].m_IndexCount;
    }
    const uint64_t vertices = (bytes + stride - 1) / stride;
    // Counts past 32 bits cannot be had as one chunk; they ask for none.
    if (vertices > 0xFFFFFFFFu || indices > 0xFFFFFFFFu)
        return TransientGeometryLayout {stride, 0, 0};
    layout.m_Stride = stride;
    layout.m_VertexCount = uint32_t(vertices);
    layout.m_IndexCount = uint32_t(indices);
    return layout;
}

GeometryJobs::GeometryJobs(int32_t memLabel)
    : m_Entries(static_cast<MemLabelIdentifier>(memLabel)), m_Handles(static_cast<MemLabelIdentifier>(memLabel))
{
}

GeometryJobs::~GeometryJobs()
{
    // The device synchronises everything before it frees this; fences left here would only be
    // waited for.
    for (GeometryJobEntry& entry : m_Entries)
        if (!entry.m_Fence.IsEmpty())
            SyncFence(entry.m_Fence);
    if (!m_PendingFence.IsEmpty())
        SyncFence(m_PendingFence);
    if (!m_ReleaseFence.IsEmpty())
        SyncFence(m_ReleaseFence);
}

uint32_t GeometryJobs::AllocateHandle()
{
    return m_Handles.AllocateHandle();
}

bool GeometryJobs::FreeHandle(uint32_t handle)
{
    if (!m_Handles.IsValid(handle))
        return false;
    m_Handles.FreeHandle(handle);
    return true;
}

void GeometryJobs::FreeAllHandles()
{
    m_Handles.FreeAll();
}

// Maps the buffers of each job on the calling thread and leaves the pointers in the job's output
// record. The job reads that record when it runs, so the caller must keep it alive until the
// handle is synchronised.
void GeometryJobs::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunction* jobFunction, const GeometryJobData* jobs,
    uint32_t count)
{
    if (jobFunction == nullptr || jobs == nullptr || count == 0)
        return;
    JobBatchDispatcher batch(kJobScheduleDefault, int32_t(kGeometryJobBatchSize));
    if (m_Entries.capacity() < kGeometryJobInitialEntries)
        m_Entries.reserve(kGeometryJobInitialEntries);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GeometryJobData& job = jobs[i];
        const uint32_t index = job.m_Handle & IndexFreeList::kIndexMask;
        if (index >= m_Entries.size())
        {
            // Doubles until the index fits: from a capacity of 128, index 300 asks for 512.
            size_t capacity = m_Entries.capacity() == 0 ? 1 : m_Entries.capacity();
            while (capacity < size_t(index) + 1)
                capacity *= 2;
            // When the array cannot grow, this job is skipped and its output record is left as it
            // was.
            if (!m_Entries.reserve(capacity) || !m_Entries.resize_initialized(size_t(index) + 1))
                continue;
        }
        // Taken after the growth above, which may move the entries.
        GeometryJobEntry& entry = m_Entries[index];
        GeometryJobOutput* output = job.m_Output;
        if (output == nullptr)
            continue;
        *output = GeometryJobOutput();
        if (job.m_VertexBuffer != nullptr)
        {
            void* vertices = device.BeginBufferWrite(job.m_VertexBuffer, job.m_VertexOffset, job.m_VertexSize);
            // The entry notes a buffer when mapping gave memory, so SyncEntry ends just the writes
            // that began. The output gets its byte count either way, so a job must test the
            // pointer and not the size.
            if (vertices != nullptr)
            {
                entry.m_VertexBuffer = job.m_VertexBuffer;
                entry.m_VertexBytes = job.m_VertexSize;
            }
            output->m_Vertices = vertices;
            output->m_VertexBytes = job.m_VertexSize;
        }
        if (job.m_IndexBuffer != nullptr)
        {
            void* indices = device.BeginBufferWrite(job.m_IndexBuffer, job.m_IndexOffset, job.m_IndexSize);
            if (indices != nullptr)
            {
                entry.m_IndexBuffer = job.m_IndexBuffer;
                entry.m_IndexBytes = job.m_IndexSize;
            }
            output->m_Indices = indices;
            output->m_IndexBytes = job.m_IndexSize;
        }
        batch.ScheduleJob(entry.m_Fence, jobFunction, output);
    }
    batch.KickJobs();
}

// Sizes one chunk for all records, splits it among them, schedules the jobs and stores the chunk
// as pending. On the paths that schedule nothing, the pending slot stays empty and the fence
// callback is not called.
void GeometryJobs::ScheduleDynamicVBOGeometryJobs(GfxDevice& device, TransientGeometryJobFunction* jobFunction,
    GeometryJobCombineFunction* combineFunction, GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobs,
    uint32_t count, int32_t topology, TransientGeometryChunk* outChunk)
{
    // There is one pending slot, so the previous batch is waited for before its chunk and fence
    // are overwritten.
    SettlePendingChunk(device);
    TransientGeometryChunk localChunk;
    TransientGeometryChunk& chunk = outChunk != nullptr ? *outChunk : localChunk;
    // A handle numbered in this frame keeps its number: a threaded client numbers the chunk it
    // will draw before the worker schedules the jobs into it.
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    // The records are the combine function's to clean up: it runs after the last job, or here on
    // every path that schedules none.
    auto scheduleNothing = [&] {
        if (combineFunction != nullptr)
            combineFunction(jobs);
    };
    if (jobs == nullptr || count == 0)
        return scheduleNothing();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Cleared ahead of the layout and chunk requests, so that the combine function finds null
        // outputs and no stale pointers if either fails.
        jobs[i].m_VertexOutput = nullptr;
        jobs[i].m_IndexOutput = nullptr;
    }

    const TransientGeometryLayout layout = ComputeTransientGeometryLayout(jobs, count);
    // No geometry, or no memory for it: the jobs would have nowhere to write, so none runs.
    if (layout.m_VertexCount == 0 && layout.m_IndexCount == 0)
        return scheduleNothing();
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    if (buffer == nullptr || !buffer->GetChunk(layout.m_Stride, layout.m_VertexCount, layout.m_IndexCount, topology, chunk))
        return scheduleNothing();
    if ((layout.m_VertexCount != 0 && chunk.m_Vertices == nullptr) || (layout.m_IndexCount != 0 && chunk.m_Indices == nullptr))
    {
        // One side was asked for but got no memory. Releasing with zero counts closes the side
        // that did open and reports nothing written.
        buffer->ReleaseChunk(chunk, 0, 0);
        return scheduleNothing();
    }

    uint32_t byteOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        TransientGeometryJobData& job = jobs[i];
        const uint32_t stride = job.m_VertexStride == 0 ? 1 : job.m_VertexStride;
        // Same rounding as the layout: with strides 12 and 16, a first record ending at byte 36
        // puts the second at 48.
        byteOffset = RoundUpToMultiple(byteOffset, stride);
        if (job.m_VertexCount != 0)
            job.m_VertexOutput = static_cast<uint8_t*>(chunk.m_Vertices) + byteOffset;
        byteOffset += job.m_VertexCount * stride;
        if (job.m_IndexCount != 0)
            job.m_IndexOutput = chunk.m_Indices + indexOffset;
        indexOffset += job.m_IndexCount;
    }

    JobFence fence;
    ScheduleJobForEach(fence, jobFunction, jobs, count, combineFunction);

    {
        // The release job reads these fields on a worker under the same lock.
        MutexAutoLock lock(m_Lock);
        m_PendingChunk = chunk;
        m_PendingVertexCount = layout.m_VertexCount;
        m_PendingIndexCount = layout.m_IndexCount;
        m_PendingFence = fence;
        ++m_ScheduledCount;
        m_PendingScheduledCount = m_ScheduledCount;
    }
    // With render jobs pending, the chunk is released by a job that depends on the geometry jobs.
    // Otherwise SettlePendingChunk waits and releases it on its own thread. The pending fields
    // must be stored before this, since the job reads them.
    if (device.HasPendingRenderJobs())
        ScheduleJobDepends(m_ReleaseFence, &ReleasePendingChunkJob, this, fence);
    if (fenceCallback != nullptr)
        fenceCallback(&fence);
    // The pending slot has its own copy of the fence, so the local one is emptied without blocking
    // until the batch is done.
    ClearFenceWithoutSync(fence);
}

// Runs once the geometry jobs have finished. It leaves the released count alone, so
// HasPendingChunk stays true until SettlePendingChunk has counted the batch.
void GeometryJobs::ReleasePendingChunkJob(void* userData)
{
    GeometryJobs& jobs = *static_cast<GeometryJobs*>(userData);
    MutexAutoLock lock(jobs.m_Lock);
    if (jobs.m_ScheduledCount == jobs.m_ReleasedCount)
        return;
    GfxDevice* device = GetExecutingGfxDevice();
    TransientGeometryBuffer* buffer = device != nullptr ? device->GetTransientGeometryBufferIfCreated() : nullptr;
    if (buffer != nullptr && IsChunkValid(*buffer, jobs.m_PendingChunk))
        buffer->ReleaseChunk(jobs.m_PendingChunk, jobs.m_PendingVertexCount, jobs.m_PendingIndexCount);
    // Released once: settling only counts it.
    jobs.m_PendingChunk.m_Id = -1;
}

// Ends the pending batch by one of two paths. If a release job was scheduled, this waits for it
// and counts the batch; if not, it waits for the geometry jobs and releases the chunk itself.
void GeometryJobs::SettlePendingChunk(GfxDevice& device)
{
    if (!m_ReleaseFence.IsEmpty())
    {
        uint32_t scheduled;
        {
            // The lock is dropped before the wait below because the release job takes it too;
            // waiting while holding it would deadlock.
            MutexAutoLock lock(m_Lock);
            if (m_ScheduledCount == m_ReleasedCount)
                return;
            scheduled = m_PendingScheduledCount;
        }
        // The release job waits for the geometry jobs, so once it is done both are.
        SyncFence(m_ReleaseFence);
        MutexAutoLock lock(m_Lock);
        // Counts the batch if it is still the one seen before the wait, so one batch cannot be
        // counted twice.
        if (m_ScheduledCount != m_ReleasedCount && m_PendingScheduledCount == scheduled)
        {
            ++m_ReleasedCount;
            m_PendingChunk = TransientGeometryChunk();
            ClearFenceWithoutSync(m_PendingFence);
        }
        return;
    }
    if (m_ScheduledCount == m_ReleasedCount)
        return;
    // The jobs write into the chunk until this returns, so the release has to come after it.
    SyncFence(m_PendingFence);
    TransientGeometryBuffer* buffer = device.GetTransientGeometryBufferIfCreated();
    if (buffer != nullptr && IsChunkValid(*buffer, m_PendingChunk))
        buffer->ReleaseChunk(m_PendingChunk, m_PendingVertexCount, m_PendingIndexCount);
    MutexAutoLock lock(m_Lock);
    ++m_ReleasedCount;
    m_PendingChunk = TransientGeometryChunk();
}

void GeometryJobs::SyncEntry(GfxDevice& device, GeometryJobEntry& entry)
{
    // A job runs, and reads its caller's output record, even when neither buffer could be
    // mapped: it is waited for all the same.
    if (!entry.m_Fence.IsEmpty())
        SyncFence(entry.m_Fence);
    // The writes end after the fence wait because the job may still be filling the mapped memory
    // before that.
    if (entry.m_VertexBuffer != nullptr)
        device.EndBufferWrite(entry.m_VertexBuffer, entry.m_VertexBytes);
    if (entry.m_IndexBuffer != nullptr)
        device.EndBufferWrite(entry.m_IndexBuffer, entry.m_IndexBytes);
    // Clearing the buffers makes a second sync of the same entry harmless: it finds nothing left
    // to end.
    entry.m_VertexBuffer = nullptr;
    entry.m_IndexBuffer = nullptr;
}

// The version in the handle's high bits keeps an old handle from ending the writes of a newer job
// that reuses the entry.
void GeometryJobs::SyncGeometryJob(GfxDevice& device, uint32_t handle)
{
    if (!m_Handles.IsValid(handle))
        return;
    m_Handles.FreeHandle(handle);
    SyncEntryAt(device, handle & IndexFreeList::kIndexMask);
}

void GeometryJobs::SyncEntryAt(GfxDevice& device, uint32_t index)
{
    if (index < m_Entries.size())
        SyncEntry(device, m_Entries[index]);
}

// Entries stay in the array for reuse. An idle one has an empty fence and null buffers, so syncing
// it does nothing.
void GeometryJobs::SyncAllGeometryJobs(GfxDevice& device)
{
    for (GeometryJobEntry& entry : m_Entries)
        SyncEntry(device, entry);
    SettlePendingChunk(device);
    m_Handles.FreeAll();
}

void GeometryJobs::SkinOnGPUWithCompute(GfxBuffer* sourceVertices, GfxBuffer* skinWeights, SkinPoseBufferHolder* bones,
    GfxBuffer* destination, int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask)
{
    // The shader found before may have been destroyed since, or the lookup replaced.
    const uint32_t generation = GetBuiltinComputeShaderGeneration();
    // A failed lookup leaves the shader null, so the next call tries again. The names are interned
    // again with each shader found.
    if (m_SkinningShader == nullptr || generation != m_SkinningShaderGeneration)
    {
        m_SkinningShaderGeneration = generation;
        m_SkinningShader = FindBuiltinComputeShader("internalskinning.compute");
        if (m_SkinningShader == nullptr)
            return;
        for (int i = 0; i < 5; ++i)
            InternPropertyName(m_SkinningNames[i], kSkinningNameTexts[i]);
    }
    if ((channelMask & kSkinningPositionBit) == 0 ||
        (channelMask & ~(kSkinningPositionBit | kSkinningNormalBit | kSkinningTangentBit)) != 0 || vertexCount <= 0)
        return;
    DeviceComputeShader& shader = *m_SkinningShader;
    shader.SetValueParam(m_SkinningNames[kSkinningVertexCount], uint32_t(vertexCount));
    // Kernels come in groups of four by bone count: 1 bone starts at 0, 2 at 4 and 4 at 8. Within
    // a group, normal adds 1 and tangent adds 2, so 4 bones with both give 3 + 4 * 2 = 11.
    const int32_t kernel = ((channelMask & kSkinningNormalBit) != 0 ? 1 : 0) + ((channelMask & kSkinningTangentBit) != 0 ? 2 : 0) +
        4 * (bonesPerVertex / 2);
    shader.SetBufferParam(kernel, m_SkinningNames[kSkinningBones], bones != nullptr ? bones->m_ComputeBufferId : 0,
        bones != nullptr ? bones->m_Buffer : nullptr);
    shader.SetBufferParam(kernel, m_SkinningNames[kSkinningSourceVertices], 0, sourceVertices);
    shader.SetBufferParam(kernel, m_SkinningNames[kSkinningSourceSkin], 0, skinWeights);
    shader.SetBufferParam(kernel, m_SkinningNames[kSkinningVerticesOut], 0, destination);
    // Rounded up so that a partly filled last group still runs: 65 vertices need 2 groups.
    shader.Dispatch(kernel, (uint32_t(vertexCount) + kSkinningThreadGroupSize - 1) / kSkinningThreadGroupSize, 1, 1);
}
