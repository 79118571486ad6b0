/*
 * Turns billboard render nodes into transient geometry and draws it. AttachBillboardNodeData gives
 * a node its data, a reference on the asset's block and the callbacks; the draw callbacks apply
 * the node's custom properties and pass one node to DrawSingle or several to DrawBatch. DrawSingle
 * fills a chunk in place, while DrawBatch gathers nodes that share an asset block into groups,
 * whose geometry jobs write the chunk. Nodes, jobs and the batch each hold counted references, so
 * a Retain added here needs a matching Release on the paths where a job runs and where it does
 * not.
 */
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardAssetData.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
constexpr int32_t kBillboardTriangles = 0;
// With at most 65535 vertices in a draw the highest index is 65534, which fits a uint16_t.
constexpr uint32_t kMaxBillboardVertices = 65535;
// A draw's index bytes travel as 32-bit signed counts and offsets.
constexpr size_t kMaxBillboardIndicesPerDraw = size_t(INT32_MAX) / sizeof(uint16_t);
constexpr size_t kBillboardJobBlockAlignment = 16;

/// In front of a group's TransientGeometryJobData array, which is all the device hands the jobs.
struct alignas(16) BillboardJobBlockHeader
{
    TransientGeometryJobData* records;
    // Parallel to `records`: jobs[k] describes what is written to the output of records[k].
    BillboardGeometryJob* jobs;
    uint32_t jobCount;
};

// Rounds up to the next multiple of 16: 20 becomes 35 / 16 * 16 = 32, and 32 stays 32.
size_t RoundUpToBillboardAlignment(size_t value)
{
    return (value + kBillboardJobBlockAlignment - 1) / kBillboardJobBlockAlignment * kBillboardJobBlockAlignment;
}

// Steps back from the record array to the header, which ends exactly where the records begin. It
// works only on the pointer AllocateBillboardJobBlock returned, not on one to a later record.
BillboardJobBlockHeader& JobBlockHeader(void* records)
{
    return *reinterpret_cast<BillboardJobBlockHeader*>(static_cast<uint8_t*>(records) - sizeof(BillboardJobBlockHeader));
}

/// One block for `count` jobs: header, device records, job records; null without memory.
TransientGeometryJobData* AllocateBillboardJobBlock(uint32_t count)
{
    // The records are padded so that the job array behind them starts on a 16-byte boundary again.
    const size_t recordsBytes = RoundUpToBillboardAlignment(sizeof(TransientGeometryJobData) * count);
    const size_t jobsBytes = sizeof(BillboardGeometryJob) * count;
    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(
        sizeof(BillboardJobBlockHeader) + recordsBytes + jobsBytes, kBillboardJobBlockAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return nullptr;
    auto* header = new (block) BillboardJobBlockHeader();
    header->records = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(BillboardJobBlockHeader));
    header->jobs = reinterpret_cast<BillboardGeometryJob*>(block + sizeof(BillboardJobBlockHeader) + recordsBytes);
    header->jobCount = count;
    // Constructs both arrays in the raw memory. A fresh job holds null references, which
    // ReleaseBillboardJobData skips.
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&header->records[i]) TransientGeometryJobData();
        new (&header->jobs[i]) BillboardGeometryJob();
    }
    return header->records;
}

// Looked up in the process-wide cache at each draw rather than kept: the cache goes with the
// runtime's clean-up, and a kept pointer would outlive it.
VertexLayout& BillboardVertexLayout()
{
    // Must match what FillBillboardGeometry writes: TexCoord1 is widened to 4 components for the
    // two scales, the rotation and the fourth parameter, so a vertex is 3 + 2 + 4 floats, or 36
    // bytes.
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexChannelTexCoord1].dimension = 4;
    VertexChannelsInfo channels = {};
    BuildVertexChannelLayout(kBillboardVertexChannels, formats, channels);
    return GetVertexLayoutCache().GetLayout(channels);
}

// A NaN scale fails these comparisons too, so such a billboard is not drawn.
bool HasPositiveScale(const BillboardNodeData& data)
{
    return data.scaleX > 0.0f && data.scaleY > 0.0f;
}

const BillboardNodeData* NodeBillboardData(const RenderNode& node)
{
    return static_cast<const BillboardNodeData*>(node.m_CustomData);
}

BillboardInstance MakeBillboardInstance(const RenderNode& node, const BillboardNodeData& data)
{
    // Only the translation of the world matrix is used; scale and rotation come from the node
    // data.
    const Vector3f position = node.GetWorldMatrix().GetPosition();
    BillboardInstance instance;
    instance.data = data.data;
    instance.x = position.x;
    instance.y = position.y;
    instance.z = position.z;
    instance.scaleX = data.scaleX;
    instance.scaleY = data.scaleY;
    instance.rotation = data.rotation;
    instance.fourthParameter = data.fourthParameter;
    return instance;
}

void ApplyBillboardAssetProperties(GfxDevice& device, const BillboardAssetData& data)
{
    // The sheet lives only for this call, so the properties have to be applied before it returns.
    ShaderParameterSheet sheet(kMemTempAlloc);
    SetBillboardAssetProperties(sheet, data);
    device.ApplyPropertiesToCurrentProgram(sheet);
}

void ApplyBillboardNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device.ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
}

/// The node's data when it can be drawn: positive scale and a drawable shape.
const BillboardNodeData* DrawableNodeData(const RenderNode& node)
{
    const BillboardNodeData* data = NodeBillboardData(node);
    if (data == nullptr || data->data == nullptr || !HasPositiveScale(*data) || !IsBillboardShapeDrawable(*data->data))
        return nullptr;
    return data;
}

/// Schedules and draws one group: instances [first, first + n) of `block`, all of `data`.
void DrawBillboardGroup(GfxDevice& device, TransientGeometryBuffer& buffer, VertexDeclaration* declaration,
    uint32_t channelMask, BillboardAssetData& data, BillboardInstanceBlock& block, uint32_t first, uint32_t n)
{
    // The caller keeps n within GetBillboardGroupLimit, so n * v stays within 65535 and n * i
    // within the signed counts of the draw range.
    const uint32_t v = uint32_t(data.vertices.size());
    const uint32_t i = uint32_t(data.indices.size());
    const uint32_t jobCount = GetBillboardJobCount(n);
    TransientGeometryJobData* records = AllocateBillboardJobBlock(jobCount);
    if (records == nullptr)
        return;
    BillboardJobBlockHeader& header = JobBlockHeader(records);
    for (uint32_t k = 0; k < jobCount; ++k)
    {
        // Ranges count from the group's start, and the last job ends at n to take the remainder:
        // 1537 instances make 3 jobs, [0, 512), [512, 1024) and [1024, 1537).
        const uint32_t begin = GetBillboardJobFirst(n, k);
        const uint32_t end = k + 1 == jobCount ? n : GetBillboardJobFirst(n, k + 1);
        BillboardGeometryJob& job = header.jobs[k];
        // Each job gets its own pair of references before scheduling, because a job drops its pair
        // as soon as it has run.
        data.Retain();
        block.Retain();
        job.data = &data;
        job.instances = &block;
        // `first` is a position in the instance block, which also holds the batch's earlier
        // groups, while baseVertex counts from the start of this group's own chunk. With 4
        // corners, a job beginning at instance 512 of the group has baseVertex 512 * 4 = 2048.
        job.first = first + begin;
        job.end = first + end;
        job.baseVertex = begin * v;
        TransientGeometryJobData& record = records[k];
        record.m_VertexCount = (end - begin) * v;
        record.m_IndexCount = (end - begin) * i;
        record.m_VertexStride = kBillboardVertexStride;
    }
    // The block is ReleaseBillboardJobData's from here on, whether any job runs or not.
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(&RunBillboardGeometryJob, &ReleaseBillboardJobData, nullptr, records, jobCount,
        kBillboardTriangles, &chunk);
    // A negative id means there is no chunk to draw. The job references are left to the release
    // callback; dropping them here would release them twice.
    if (chunk.m_Id < 0)
        return;
    ApplyBillboardAssetProperties(device, data);
    // The group's jobs may still be writing: the device waits for them and closes the chunk first.
    device.SyncAllGeometryJobs();
    TransientGeometryDrawRange range;
    range.m_Stride = int32_t(kBillboardVertexStride);
    range.m_VertexCount = int32_t(n * v);
    range.m_IndexCount = int32_t(n * i);
    buffer.DrawChunk(chunk, channelMask, kBillboardVertexChannels, declaration, &range, 1);
}
} // namespace

BillboardInstanceBlock* BillboardInstanceBlock::Create(uint32_t count)
{
    void* memory = AllocateMemory(sizeof(BillboardInstanceBlock), alignof(BillboardInstanceBlock), kMemTempJobAlloc);
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) BillboardInstanceBlock();
    // Room for the whole batch at once: DrawBatch adds each entry at most once, so the array never
    // has to grow and move.
    block->instances.reserve(count);
    return block;
}

void BillboardInstanceBlock::Release()
{
    // The acquire-release order puts the other holders' reads before the destruction by the last
    // one.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~BillboardInstanceBlock();
    FreeMemory(this, kMemTempJobAlloc);
}

bool IsBillboardShapeDrawable(const BillboardAssetData& data)
{
    const size_t v = data.vertices.size();
    // No triangle at all would make the chunk unindexed, drawing the bare corners as triangles.
    const size_t i = data.indices.size();
    if (v == 0 || v > kMaxBillboardVertices || i == 0 || i % 3 != 0 || i > kMaxBillboardIndicesPerDraw)
        return false;
    // A single index past the corners rejects the whole shape; in a batch it would reach into the
    // vertices of the next billboard.
    for (const uint16_t index : data.indices)
        if (index >= v)
            return false;
    return true;
}

uint32_t GetBillboardGroupLimit(const BillboardAssetData& data)
{
    if (!IsBillboardShapeDrawable(data))
        return 0;
    // A shape of very many triangles also bounds the group by the indices one draw holds.
    const size_t byIndices = kMaxBillboardIndicesPerDraw / data.indices.size();
    // For 4 corners and 6 indices this is the smaller of 65535 / 4 = 16383 and 1073741823 / 6 =
    // 178956970, so 16383. A drawable shape always yields at least 1, which DrawBatch needs to get
    // past an entry.
    return uint32_t(std::min<size_t>(kMaxBillboardVertices / data.vertices.size(), byIndices));
}

// The outputs must have room for (end - first) times the shape's indices and vertices. `first` and
// `end` select instances only; where their indices point is decided by baseVertex alone, so the
// two must be kept in step by the caller.
void FillBillboardGeometry(void* vertices, uint16_t* indices, const BillboardAssetData& data,
    const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex)
{
    const uint32_t v = uint32_t(data.vertices.size());
    const size_t i = data.indices.size();
    uint32_t base = baseVertex;
    // Each instance moves the indices on by one shape: with 4 corners and baseVertex 2048, the
    // triangle 0, 1, 2 becomes 2048, 2049, 2050 for the first instance and 2052, 2053, 2054 for
    // the second.
    for (uint32_t n = first; n < end; ++n, base += v)
        for (size_t k = 0; k < i; ++k)
            *indices++ = uint16_t(data.indices[k] + base);
    float* out = static_cast<float*>(vertices);
    for (uint32_t n = first; n < end; ++n)
    {
        const BillboardInstance& instance = instances[n];
        for (const Vector2f& corner : data.vertices)
        {
            // All corners of a billboard carry the same position, scales and rotation; only the
            // two corner values differ. The order has to follow the channels of
            // BillboardVertexLayout.
            const float vertex[9] = {instance.x, instance.y, instance.z, corner.x, corner.y, instance.scaleX,
                instance.scaleY, instance.rotation, instance.fourthParameter};
            std::memcpy(out, vertex, sizeof(vertex));
            out += 9;
        }
    }
}

uint32_t GetBillboardJobCount(uint32_t count)
{
    // Never 0, since GetBillboardJobFirst divides by it. Up to 1023 billboards make one job, 1024
    // make two.
    return std::max(1u, count / kBillboardInstancesPerJob);
}

uint32_t GetBillboardJobFirst(uint32_t count, uint32_t job)
{
    return job * (count / GetBillboardJobCount(count));
}

void BillboardBatchManager::DrawSingle(const RenderNode& node, uint32_t channelMask) const
{
    GfxDevice* device = GetGfxDevice();
    const BillboardNodeData* data = DrawableNodeData(node);
    if (device == nullptr || data == nullptr)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer == nullptr)
        return;
    const BillboardAssetData& shape = *data->data;
    const uint32_t v = uint32_t(shape.vertices.size());
    const uint32_t i = uint32_t(shape.indices.size());
    // The vertices already carry world positions, so a node's own matrix must not be applied
    // again.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    TransientGeometryChunk chunk;
    if (!buffer->GetChunk(kBillboardVertexStride, v, i, kBillboardTriangles, chunk))
        return;
    // A chunk that was obtained is handed back even when it cannot be written, with zero counts
    // because nothing was used.
    if (chunk.m_Vertices == nullptr || (i != 0 && chunk.m_Indices == nullptr))
    {
        buffer->ReleaseChunk(chunk, 0, 0);
        return;
    }
    const BillboardInstance instance = MakeBillboardInstance(node, *data);
    // The chunk holds this one billboard, so the base is 0 and the asset's indices go in
    // unchanged.
    FillBillboardGeometry(chunk.m_Vertices, chunk.m_Indices, shape, &instance, 0, 1, 0);
    // Writing ends here: the chunk is closed with the counts filled in before it is drawn.
    buffer->ReleaseChunk(chunk, v, i);
    ApplyBillboardAssetProperties(*device, shape);
    buffer->DrawChunk(chunk, channelMask, kBillboardVertexChannels,
        GetDeviceLayoutDeclaration(*device, BillboardVertexLayout(), channelMask), nullptr, 0);
}

void BillboardBatchManager::DrawBatch(const RenderNode* nodes, const RenderNodeQueueEntry* entries, uint32_t count,
    uint32_t channelMask) const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count == 0)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    VertexDeclaration* declaration = GetDeviceLayoutDeclaration(*device, BillboardVertexLayout(), channelMask);
    BillboardInstanceBlock* block = BillboardInstanceBlock::Create(count);
    if (block == nullptr)
        return;

    // Which entries still wait for a group; those that can never be drawn are settled at once.
    dynamic_array<uint8_t> pending(kMemTempAlloc);
    pending.resize_initialized(count);
    for (uint32_t e = 0; e < count; ++e)
        pending[e] = DrawableNodeData(nodes[entries[e].m_NodeIndex]) != nullptr ? 1 : 0;

    // Each round draws one group, led by the first entry still pending. Entries beyond the limit
    // stay pending and lead a later group: 20000 nodes of one 4-corner block make groups of 16383
    // and 3617.
    for (uint32_t start = 0; start < count; ++start)
    {
        if (pending[start] == 0)
            continue;
        BillboardAssetData* data = NodeBillboardData(nodes[entries[start].m_NodeIndex])->data;
        const uint32_t limit = GetBillboardGroupLimit(*data);
        // Groups lie one behind another in the shared instance block; this one starts where the
        // last ended.
        const uint32_t first = uint32_t(block->instances.size());
        uint32_t n = 0;
        for (uint32_t e = start; e < count && n < limit; ++e)
        {
            if (pending[e] == 0)
                continue;
            const RenderNode& node = nodes[entries[e].m_NodeIndex];
            const BillboardNodeData& nodeData = *NodeBillboardData(node);
            // Blocks are compared by address, so nodes built before and after a copy-on-write
            // change of the same asset land in different groups.
            if (nodeData.data != data)
                continue;
            block->instances.push_back(MakeBillboardInstance(node, nodeData));
            // Settled as soon as it is taken, so no later round draws this entry again.
            pending[e] = 0;
            ++n;
        }
        DrawBillboardGroup(*device, *buffer, declaration, channelMask, *data, *block, first, n);
    }
    // Drops only the batch's own reference; a job that still holds one keeps the block alive.
    block->Release();
}

BillboardBatchManager& GetBillboardBatchManager()
{
    static BillboardBatchManager s_Manager;
    return s_Manager;
}

void AttachBillboardNodeData(const BillboardAsset& asset, float scaleX, float scaleY, float rotation,
    float fourthParameter, BillboardNodeData* data, RenderNode& node)
{
    if (data != nullptr)
    {
        // Constructs the node data in the memory the caller supplies, so no field keeps what was
        // there before.
        new (data) BillboardNodeData();
        // Takes the reference that CleanupBillboardNode drops, which is why the clean-up callback
        // below has to be set along with it.
        data->data = asset.GetSharedData();
        data->scaleX = scaleX;
        data->scaleY = scaleY;
        data->rotation = rotation;
        data->fourthParameter = fourthParameter;
        node.m_CustomData = data;
    }
    // Without data the callbacks draw nothing for this node.
    node.m_DrawCallback = &DrawBillboardNode;
    node.m_BatchedDrawCallback = &DrawBillboardNodes;
    node.m_CleanupCallback = &CleanupBillboardNode;
    node.m_DrawFlags |= kRenderNodeDrawFlagBatchable;
}

void DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Applied before the draw, which then sets the asset's properties on the same program.
    ApplyBillboardNodeProperties(*device, nodes[nodeIndex]);
    GetBillboardBatchManager().DrawSingle(nodes[nodeIndex], channelMask);
}

void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || list.m_Count == 0)
        return;
    // The custom properties of the first entry's node serve the whole run; those of the other
    // nodes are not looked at.
    ApplyBillboardNodeProperties(*device, nodes[list.m_Entries[0].m_NodeIndex]);
    // A lone node is written straight into its chunk, without an instance block or jobs.
    if (list.m_Count == 1)
        GetBillboardBatchManager().DrawSingle(nodes[list.m_Entries[0].m_NodeIndex], channelMask);
    else
        GetBillboardBatchManager().DrawBatch(nodes, list.m_Entries, list.m_Count, channelMask);
}

void CleanupBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= queue.GetNodeCount())
        return;
    auto* data = static_cast<BillboardNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    if (data != nullptr && data->data != nullptr)
    {
        data->data->Release();
        // Cleared so that a second clean-up of the node cannot drop the reference twice.
        data->data = nullptr;
    }
}

void RunBillboardGeometryJob(void* jobs, uint32_t index)
{
    BillboardJobBlockHeader& header = JobBlockHeader(jobs);
    if (index >= header.jobCount)
        return;
    const TransientGeometryJobData& record = header.records[index];
    BillboardGeometryJob& job = header.jobs[index];
    // Without output memory nothing is written, but the references below are dropped all the same.
    if (record.m_VertexOutput != nullptr && record.m_IndexOutput != nullptr)
        FillBillboardGeometry(record.m_VertexOutput, record.m_IndexOutput, *job.data, job.instances->instances.data(), job.first,
            job.end, job.baseVertex);
    job.data->Release();
    job.instances->Release();
    // Null marks the job as done: ReleaseBillboardJobData walks over every job afterwards and must
    // not release these again.
    job.data = nullptr;
    job.instances = nullptr;
}

void ReleaseBillboardJobData(void* jobs)
{
    if (jobs == nullptr)
        return;
    BillboardJobBlockHeader& header = JobBlockHeader(jobs);
    // Jobs that never ran (the device scheduled none) still hold their references.
    for (uint32_t k = 0; k < header.jobCount; ++k)
    {
        BillboardGeometryJob& job = header.jobs[k];
        if (job.data != nullptr)
            job.data->Release();
        if (job.instances != nullptr)
            job.instances->Release();
    }
    // The header sits at the very start of the allocation, so its address, not that of `jobs`, is
    // the one to free. This ends the records and jobs as well.
    FreeMemory(&header, kMemTempJobAlloc);
}
