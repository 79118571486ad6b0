// Skinning lists of skinned renderers each frame: CPU records go to the device, which runs the
// deformation straight into each renderer's mapped skinned buffer; GPU records skin at once
// through the device; cloth records deform in jobs and go to the cloth module. Also the skinned
// buffers themselves and the once-per-frame motion-vector swap. Main thread, except the jobs.
#include <cstddef>
#include <utility>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"

// One device job's state. SubmitSkinning allocates it, the device fills `m_Output` with the mapped
// vertices, and RunSkinGeometryJob recovers the whole job from that member's address, then
// destroys and frees it.
struct SkinGeometryJob
{
    GeometryJobOutput m_Output;
    // The record belongs to the job once queued; the submitting code must not release it as well.
    SkinMeshInfo* m_Info = nullptr;
};
static_assert(offsetof(SkinGeometryJob, m_Output) == 0, "the device hands the job its output's address");

namespace
{
// Device records of one SkinRenderers call that stay on the stack (about 2000 bytes).
constexpr size_t kSkinnedStackRecordCount = 2000 / sizeof(GeometryJobData);

// The description of a renderer's skinned buffer for its mesh's stream 0 and skinning path.
bool BuildSkinnedBufferDesc(GfxDevice& device, const VertexData& vertices, bool gpuSkinning, GfxBufferDesc& desc)
{
    const StreamInfo& stream = vertices.GetStream(0);
    // Computed in 64 bits so the limit test sees the true size: 134217728 vertices of 48 bytes
    // make 6442450944, which 32 bits would wrap to 2147483648 and accept.
    const uint64_t size = uint64_t(vertices.GetVertexCount()) * uint64_t(stream.stride);
    if (size == 0 || size > UINT32_MAX)
        return false;
    const GpuCapabilities& caps = GetGpuCapabilities();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    desc = GfxBufferDesc();
    desc.m_Size = uint32_t(size);
    desc.m_Target = 1;
    if (gpuSkinning)
    {
        // Target 5 contains a bit of the 0x7C mask, so CreateSkinnedVertexBuffer gives such a
        // buffer a compute ID; target 1 does not.
        desc.m_Target = caps.hasComputeSkinning ? 5u : 1u;
        desc.m_Mode = caps.hasComputeSkinning ? 0u : 3u;
    }
    else
    {
        const bool streamingDevice = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
            renderer == kGfxRendererOpenGLCore;
        desc.m_Mode = streamingDevice && caps.hasStreamedSkinnedBuffers ? 2u : 1u;
    }
    desc.m_Usage = 0;
    desc.m_Stride = stream.stride;
    desc.m_Flags = 0;
    return true;
}

bool SameSkinnedBufferDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.m_Size == b.m_Size && a.m_Target == b.m_Target && a.m_Mode == b.m_Mode && a.m_Usage == b.m_Usage &&
           a.m_Stride == b.m_Stride && a.m_Flags == b.m_Flags;
}

// A buffer of `desc` in a new holder (label "Geometry", count 1); null when the device makes none.
SharedVertexBuffer* CreateSkinnedVertexBuffer(GfxDevice& device, GfxBufferDesc desc)
{
    // `desc` is a by-value copy, so the ID reaches the created buffer but not the caller's
    // description, whose flags stay 0. EnsureSkinnedVertexBuffer allows for that difference when
    // it compares.
    if ((desc.m_Target & 0x7Cu) != 0)
        desc.m_Flags = device.CreateComputeBufferID();
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    return buffer != nullptr ? SharedVertexBuffer::Create(kMemGeometry, buffer) : nullptr;
}

// Ties a prepared record to its renderer. Skipped renderers get no pair, so indices into the pair
// list differ from those into the renderer list.
struct SkinnedRecordPair
{
    SkinnedMeshRenderer* m_Renderer = nullptr;
    SkinMeshInfo* m_Info = nullptr;
};

} // namespace

// Hands over pointers into the record's interleaved output, so the record must outlive the call.
// Normals and tangents share the vertex stride: with a stride of 40 and a normal offset of 12, the
// normal of vertex 2 starts at byte 92. Without an output all three pointers are null.
void HandSkinnedVerticesToCloth(Object& cloth, const SkinMeshInfo& info, bool setUp)
{
    const uint8_t* output = static_cast<const uint8_t*>(info.output);
    GetClothModuleInterface().SetSkinnedVertices(cloth, output, info.hasNormals && output ? output + info.normalOffset : nullptr,
        info.hasTangents && output ? output + info.tangentOffset : nullptr, info.outputStride, info.vertexCount, setUp);
}

void RunSkinGeometryJob(void* output)
{
    SkinGeometryJob* job = static_cast<SkinGeometryJob*>(output);
    SkinMeshInfo* info = job->m_Info;
    // Negative values are clamped first, since converting them to unsigned would give a huge size.
    const uint64_t needed = uint64_t(info->outputStride > 0 ? info->outputStride : 0) *
        uint64_t(info->vertexCount > 0 ? info->vertexCount : 0);
    // A buffer that could not be mapped, or is smaller than the record, is left alone.
    if (job->m_Output.m_Vertices != nullptr && job->m_Output.m_VertexBytes >= needed)
    {
        // Sends the result straight into the mapped memory. The record is not touched again after
        // the deformation call, because one marked for release may be gone by then.
        info->outputOverride = job->m_Output.m_Vertices;
        DeformSkinnedMeshJob(info);
    }
    else if (info->releaseAfterDeform)
        ReleaseSkinMeshInfo(info);
    // The job was built by placement new, so it is destroyed by hand and freed under the label it
    // was allocated with.
    job->~SkinGeometryJob();
    FreeMemory(job, kMemTempJobAlloc);
}

// Keeps the current buffer when it fits and nobody else holds it, otherwise replaces it. The early
// returns leave the old buffer in place and creation may yield null, so SubmitSkinning checks the
// destination again before use.
void SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(bool gpuSkinning)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_CachedMesh == nullptr)
        return;
    GfxBufferDesc desc;
    if (!BuildSkinnedBufferDesc(*device, m_CachedMesh->GetVertexData(), gpuSkinning, desc))
        return;
    SharedVertexBuffer* current = m_SkinnedVertexBuffer;
    // A count of 1 means the renderer is the only holder. With a second holder, which may still be
    // reading the old contents, a new buffer is made even if the description is the same.
    if (current != nullptr && current->m_Buffer != nullptr && current->m_RefCount.load(std::memory_order_acquire) == 1)
    {
        // A compute-access buffer keeps its own ID; the rest of the description must match.
        GfxBufferDesc wanted = desc;
        // `desc` has 0 in its flags while the live buffer has its ID there; compared as they are,
        // the two would never match and the buffer would be recreated on every call.
        if ((wanted.m_Target & 0x7Cu) != 0)
            wanted.m_Flags = current->m_Buffer->m_Desc.m_Flags;
        if (SameSkinnedBufferDesc(current->m_Buffer->m_Desc, wanted))
            return;
    }
    if (current != nullptr)
    {
        // A job of this frame may still write the buffer that goes.
        if (m_PendingBufferWrite != 0)
        {
            device->SyncGeometryJob(m_PendingBufferWrite);
            m_PendingBufferWrite = 0;
        }
        current->Release();
    }
    m_SkinnedVertexBuffer = CreateSkinnedVertexBuffer(*device, desc);
}

// Takes over the record: each path either releases it or queues a job that will. At most one entry
// is appended to `records`, so callers provide one slot per call, and they must schedule the
// entries themselves afterwards.
void SkinnedMeshRenderer::SubmitSkinning(SkinMeshInfo& info, bool lastGpu, GfxDevice& device, GeometryJobData* records,
    uint32_t& count)
{
    // Only one write handle is kept per renderer, so an earlier job has to finish before its
    // handle is replaced and its buffer is written again.
    if (m_PendingBufferWrite != 0)
    {
        device.SyncGeometryJob(m_PendingBufferWrite);
        m_PendingBufferWrite = 0;
    }
    // Animator poses are read in a job; the deformation needs them first.
    if (!info.fence.IsEmpty())
        SyncFence(info.fence);
    Mesh* mesh = m_CachedMesh;
    GfxBuffer* destination = m_SkinnedVertexBuffer != nullptr ? m_SkinnedVertexBuffer->m_Buffer : nullptr;
    // One device job per record: a CPU record deforms into the mapped buffer; a GPU record's job
    // maps nothing and only releases it, after the device (a threaded one replays later) has read
    // its matrices.
    const auto queueRecordJob = [&](GfxBuffer* buffer) {
        void* memory = AllocateMemoryForLabel(sizeof(SkinGeometryJob), alignof(SkinGeometryJob), kMemTempJobAlloc, __FILE__,
            __LINE__);
        if (memory == nullptr)
        {
            // No job exists to release the record, so it is released here, and `count` stays as it
            // was.
            ReleaseSkinMeshInfo(&info);
            return;
        }
        SkinGeometryJob* job = new (memory) SkinGeometryJob();
        job->m_Info = &info;
        GeometryJobData& record = records[count++];
        record = GeometryJobData();
        record.m_Handle = device.AllocateGeometryJobHandle();
        record.m_Output = &job->m_Output;
        record.m_VertexBuffer = buffer;
        record.m_VertexOffset = 0;
        record.m_VertexSize = buffer != nullptr ? buffer->m_Desc.m_Size : 0;
        // Remembered so that the next submission, or a buffer replacement, can wait for this job.
        m_PendingBufferWrite = record.m_Handle;
    };
    if (!info.gpuSkinning)
    {
        // The buffer may predate the current mesh: 1000 vertices of 32 bytes need 32000 bytes, so
        // one of 24000 is refused.
        const uint64_t needed = uint64_t(info.outputStride) * uint64_t(info.vertexCount);
        if (mesh == nullptr || destination == nullptr || destination->m_Desc.m_Size < needed)
        {
            ReleaseSkinMeshInfo(&info);
            return;
        }
        // The job runs later, so the record holds the source geometry itself unless the
        // preparation already did.
        if (info.sharedGeometry == nullptr)
            info.sharedGeometry = mesh->AcquireSharedGeometry();
        queueRecordJob(destination);
        return;
    }

    // If a condition in here fails, the device skinning is skipped, but control still reaches the
    // queueing below so that the record is released.
    if (mesh != nullptr && destination != nullptr)
    {
        const VertexData& vertices = mesh->GetVertexData();
        const uint32_t streamChannels = vertices.GetStream(0).channelMask;
        MeshDrawBuffers buffers;
        if (mesh->FillDrawBuffers(device, buffers, streamChannels, nullptr, false) && buffers.m_StreamCount > 0)
        {
            const VertexStreamSource& source = buffers.m_Streams[0];
            // Only the pose record feeds the device (the preparation never picks skinning by compute).
            if (m_GpuSkinPoseBuffer != nullptr)
            {
                // The matrices must be uploaded before the skinning call that reads them from the
                // pose buffer.
                device.UpdateSkinPoseBuffer(m_GpuSkinPoseBuffer, info.skinMatrices, info.boneCount);
                device.SkinOnGPU(source, info.gpuBoneWeights, m_GpuSkinPoseBuffer, destination, info.vertexCount,
                    info.bonesPerVertex, streamChannels, lastGpu);
            }
        }
    }
    // A job without a buffer gets no vertices, and RunSkinGeometryJob then releases only records
    // carrying this flag. SkinForRenderNode does not set it, so it has to be set here.
    info.releaseAfterDeform = true;
    queueRecordJob(nullptr);
}

// Mode 1 skins the renderers without cloth through the device; any other value skins those with
// cloth in jobs. Both prepare all records first, start the preparation jobs together, and then
// dispose of every collected record.
void SkinnedMeshRenderer::SkinRenderers(int32_t mode, SkinnedMeshRenderer* const* renderers, size_t count)
{
    if (renderers == nullptr || count == 0)
        return;
    const bool withoutCloth = mode == 1;
    const uint32_t flags = withoutCloth ? uint32_t(kSkinPrepareAllowGpu) : uint32_t(kSkinPrepareKeepBuffer | kSkinPrepareToCpuVertices);
    JobBatchDispatcher batch;
    dynamic_array<SkinnedRecordPair> pairs(kMemTempAlloc);
    pairs.reserve(count);
    // Indexes `pairs`, not `renderers`. For a CPU renderer, a null, two GPU renderers and a CPU
    // one, the pairs are 0 to 3 and this ends at 2. The initial `count` matches no pair, which is
    // right when nothing skins on the GPU.
    size_t lastGpu = count;
    for (size_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = renderers[i];
        if (renderer == nullptr || (renderer->m_Cloth == nullptr) != withoutCloth)
            continue;
        SkinMeshInfo* info = renderer->PrepareSkinMeshInfoForDraw(flags, &batch);
        if (info == nullptr)
            continue;
        // A cloth record must survive its own deform job, because its output is read afterwards;
        // the loop at the end releases it.
        info->releaseAfterDeform = withoutCloth;
        if (info->gpuSkinning)
            lastGpu = pairs.size();
        pairs.push_back(SkinnedRecordPair{renderer, info});
    }
    // Comes before the submissions and deform jobs below, which wait on the fences of the jobs
    // started here.
    batch.KickJobs();
    if (pairs.empty())
        return;

    if (withoutCloth)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
        {
            // With no device no job will ever own these records, so they are released on the spot.
            for (SkinnedRecordPair& pair : pairs)
                ReleaseSkinMeshInfo(pair.m_Info);
            return;
        }
        GeometryJobData stackRecords[kSkinnedStackRecordCount];
        dynamic_array<GeometryJobData> heapRecords(kMemTempAlloc);
        GeometryJobData* records = stackRecords;
        // SubmitSkinning adds at most one entry per pair, so a slot for each pair is enough.
        if (pairs.size() > kSkinnedStackRecordCount)
        {
            heapRecords.resize_initialized(pairs.size());
            records = heapRecords.data();
        }
        uint32_t recordCount = 0;
        for (size_t i = 0; i < pairs.size(); ++i)
            pairs[i].m_Renderer->SubmitSkinning(*pairs[i].m_Info, i == lastGpu, *device, records, recordCount);
        if (recordCount != 0)
            device->ScheduleGeometryJobs(&RunSkinGeometryJob, records, recordCount);
        return;
    }

    // Cloth: each record deforms in its own job after its poses, then goes to the cloth in order.
    dynamic_array<JobFence> fences(kMemTempAlloc);
    // Sized once before scheduling: the jobs' fences are filled in through references, which a
    // later growth would invalidate.
    fences.resize_initialized(pairs.size());
    JobBatchDispatcher deformBatch;
    for (size_t i = 0; i < pairs.size(); ++i)
        deformBatch.ScheduleJob(fences[i], &DeformSkinnedMeshJob, pairs[i].m_Info, pairs[i].m_Info->fence);
    deformBatch.KickJobs();
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // The output may be read only once its job is done. Waiting in list order gives the cloth
        // module its results in that order, while later jobs can still run.
        SyncFence(fences[i]);
        SkinnedMeshRenderer& renderer = *pairs[i].m_Renderer;
        if (renderer.m_Cloth != nullptr)
            HandSkinnedVerticesToCloth(*renderer.m_Cloth, *pairs[i].m_Info, false);
        ReleaseSkinMeshInfo(pairs[i].m_Info);
        ReleaseSkinMeshInfo(renderer.m_ClothSkinInfo);
        // The prepared cloth data serves a single skinning pass; clearing the pointers and the
        // valid flag keeps the next pass from reusing or freeing it again.
        renderer.m_ClothSkinInfo = nullptr;
        renderer.m_ClothSkinDataValid = false;
        if (renderer.m_ClothSkinData != nullptr)
        {
            FreeMemory(renderer.m_ClothSkinData, kMemTempJobAlloc);
            renderer.m_ClothSkinData = nullptr;
        }
    }
}

// The single-renderer form of the path without cloth: no batch, one record on the stack, and the
// renderer counts as the last GPU one. True means the record was submitted, not that a job was
// queued for it.
bool SkinnedMeshRenderer::SkinForRenderNode()
{
    SkinMeshInfo* info = PrepareSkinMeshInfoForDraw(kSkinPrepareAllowGpu, nullptr);
    if (info == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        ReleaseSkinMeshInfo(info);
        return false;
    }
    GeometryJobData record;
    uint32_t recordCount = 0;
    SubmitSkinning(*info, true, *device, &record, recordCount);
    if (recordCount != 0)
        device->ScheduleGeometryJobs(&RunSkinGeometryJob, &record, recordCount);
    return true;
}

// Exchanges the two skinned buffers, so last frame's vertices become the previous ones and the
// older buffer is the next to be written.
void SkinnedMeshRenderer::KeepPreviousFrameTransform()
{
    Renderer::KeepPreviousFrameTransform();
    if (!m_SkinnedMotionVectors)
        return;
    // Whichever path reaches the renderer first this frame swaps; the other leaves it.
    const RendererUpdateManager* updates = GetRendererUpdateManager();
    const int32_t stamp = updates != nullptr ? updates->GetCurrentStamp() : -1;
    // A second exchange in one frame would undo the first: at stamp 7 the first call swaps and
    // stores 7, and the next returns here. Without an update manager there is no stamp to compare,
    // so each call swaps.
    if (updates != nullptr && m_LastBufferSwapStamp == stamp)
        return;
    std::swap(m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
    m_LastBufferSwapStamp = stamp;
}

void SkinnedMeshRendererSkinningUpdate()
{
    if (!IsRenderingEnabled())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState() || SkinnedMeshUpdateSystem::Get() == nullptr)
        return;
    SkinnedMeshUpdateSystem::SkinVisibleRenderers(true, nullptr);
}
