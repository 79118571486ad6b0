#pragma once
// Jobs that write generated geometry (skinned meshes, UI, dynamic batches) straight into memory
// the device can draw from, and the tracking that hands that memory back only after the jobs have
// finished. Two ways:
//   - device buffers: ScheduleGeometryJobs maps a vertex and/or index buffer per job; the owner
//     later calls SyncGeometryJob with the job's handle, which waits and ends the writes;
//   - one transient chunk shared by a batch of jobs: ScheduleDynamicVBOGeometryJobs sizes one
//     chunk for all records, gives each record its part and keeps the chunk pending until the
//     jobs are done and it is released.
// Each device has one GeometryJobs; scheduling and synchronising happen on the thread that owns
// the device, the jobs run on the job system's workers.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"

class DeviceComputeShader;
class GfxDevice;
struct GfxBuffer;
struct SkinPoseBufferHolder;

/// What one device-buffer job writes into: null pointers for a side it must skip.
struct GeometryJobOutput
{
    void* m_Vertices = nullptr;
    void* m_Indices = nullptr;
    uint32_t m_VertexBytes = 0;
    uint32_t m_IndexBytes = 0;
};

/// One job of ScheduleGeometryJobs.
struct GeometryJobData
{
    /// From AllocateGeometryJobHandle: low 24 bits the entry, high 8 bits its version.
    uint32_t m_Handle = 0;
    GeometryJobOutput* m_Output = nullptr;
    GfxBuffer* m_VertexBuffer = nullptr;
    uint32_t m_VertexOffset = 0;
    uint32_t m_VertexSize = 0;
    GfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_IndexOffset = 0;
    uint32_t m_IndexSize = 0;
};

/// One job of ScheduleDynamicVBOGeometryJobs: the caller gives the counts and the stride, the
/// device fills the two outputs (null when the record gets no such memory).
struct TransientGeometryJobData
{
    void* m_VertexOutput = nullptr;
    uint16_t* m_IndexOutput = nullptr;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_VertexStride = 0;
};

/// A device-buffer job: called with its GeometryJobOutput.
using GeometryJobFunction = void(void* output);
/// A transient-chunk job: called with the record array and its record's index.
using TransientGeometryJobFunction = void(void* records, uint32_t index);
/// Run once with the record array after all jobs of a transient batch, or at once when the batch
/// schedules no job (no geometry, no memory): the records are always its to clean up.
using GeometryJobCombineFunction = void(void* records);
/// Told the fence of a transient batch (a JobFence*), so that its caller can depend on it.
using GeometryJobFenceCallback = void(void* fence);

struct GeometryJobEntry
{
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_VertexBytes = 0;
    uint32_t m_IndexBytes = 0;
    JobFence m_Fence;
};

/// The layout of one transient batch: each record starts at a multiple of its own stride in a
/// chunk whose stride is the least common multiple of all strides.
struct TransientGeometryLayout
{
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
};
/// Computes the layout of `count` records (a zero stride counts as 1). Strides whose common
/// multiple does not fit 32 bits give the empty layout (stride and counts 0): split such a batch.
TransientGeometryLayout ComputeTransientGeometryLayout(const TransientGeometryJobData* records, uint32_t count);

class GeometryJobs
{
public:
    explicit GeometryJobs(int32_t memLabel);
    ~GeometryJobs();
    GeometryJobs(const GeometryJobs&) = delete;
    GeometryJobs& operator=(const GeometryJobs&) = delete;

    /// A handle for one job until it is synchronised.
    uint32_t AllocateHandle();
    /// Frees a handle without synchronising its job: true when it was still allocated. For a
    /// client whose jobs run behind the worker.
    bool FreeHandle(uint32_t handle);
    /// Frees every handle without synchronising.
    void FreeAllHandles();

    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunction* jobFunction, const GeometryJobData* jobs, uint32_t count);
    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, TransientGeometryJobFunction* jobFunction,
        GeometryJobCombineFunction* combineFunction, GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobs,
        uint32_t count, int32_t topology, TransientGeometryChunk* outChunk);
    /// Waits for the job and ends its writes; a stale handle does nothing.
    void SyncGeometryJob(GfxDevice& device, uint32_t handle);
    /// The same for the entry at `index`, whose handle lives in another device's list: the real
    /// device behind a client, which checked and freed the handle itself. An index past the
    /// entries does nothing.
    void SyncEntryAt(GfxDevice& device, uint32_t index);
    /// Every entry, then the pending chunk, then every handle.
    void SyncAllGeometryJobs(GfxDevice& device);

    /// Skins `vertexCount` vertices with the built-in skinning compute shader; nothing while that
    /// shader is not found or for channels other than position, normal and tangent.
    void SkinOnGPUWithCompute(GfxBuffer* sourceVertices, GfxBuffer* skinWeights, SkinPoseBufferHolder* bones,
        GfxBuffer* destination, int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask);

    // Read by tests and the threaded device.
    uint32_t GetEntryCount() const { return uint32_t(m_Entries.size()); }
    const GeometryJobEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    bool HasPendingChunk() const { return m_ScheduledCount != m_ReleasedCount; }
    const TransientGeometryChunk& GetPendingChunk() const { return m_PendingChunk; }
    uint32_t GetScheduledCount() const { return m_ScheduledCount; }
    uint32_t GetReleasedCount() const { return m_ReleasedCount; }

private:
    void SyncEntry(GfxDevice& device, GeometryJobEntry& entry);
    void SettlePendingChunk(GfxDevice& device);
    static void ReleasePendingChunkJob(void* userData);

    dynamic_array<GeometryJobEntry> m_Entries;
    IndexFreeList m_Handles;
    Mutex m_Lock;
    TransientGeometryChunk m_PendingChunk;
    uint32_t m_PendingVertexCount = 0;
    uint32_t m_PendingIndexCount = 0;
    JobFence m_PendingFence;
    /// The fence of the release job of the pending chunk, when one was scheduled.
    JobFence m_ReleaseFence;
    uint32_t m_ScheduledCount = 0;
    uint32_t m_ReleasedCount = 0;
    /// The scheduled count when the pending chunk was stored.
    uint32_t m_PendingScheduledCount = 0;
    /// The skinning shader once found, the lookup's generation it was found in, and its interned
    /// parameter names.
    DeviceComputeShader* m_SkinningShader = nullptr;
    uint32_t m_SkinningShaderGeneration = 0;
    int32_t m_SkinningNames[5] = {-1, -1, -1, -1, -1};
};
