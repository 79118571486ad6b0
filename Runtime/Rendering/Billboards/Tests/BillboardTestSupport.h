#pragma once
// Test support of billboard drawing: a null device whose transient buffer records every chunk
// drawn (its handle, vertex and index counts) and which records each geometry-job batch it is
// asked to schedule and the image count of every billboard property sheet applied; billboard
// nodes made straight from asset blocks; and the reference geometry of one billboard, written by
// the test itself from the shape and the node's values.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Billboards/BillboardAssetData.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"

/// One chunk draw: the chunk's memory and what was drawn of it.
struct RecordedBillboardDraw
{
    const float* vertices = nullptr;
    const uint16_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    /// The image count of the last billboard sheet applied before the draw (-1: none).
    int32_t imageCount = -1;
};

class BillboardRecordingDevice;

class BillboardRecordingBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    BillboardRecordingBuffer(GfxDevice& device, BillboardRecordingDevice& owner)
        : SystemMemoryTransientGeometryBuffer(device), m_Owner(owner) {}
    void DrawChunk(const TransientGeometryChunk& chunk, uint32_t wanted, uint32_t available, VertexDeclaration* declaration,
        const TransientGeometryDrawRange* ranges, int32_t rangeCount) override;

private:
    BillboardRecordingDevice& m_Owner;
};

class BillboardRecordingDevice : public NullGfxDevice
{
public:
    TransientGeometryBuffer* CreateDynamicVBO() override { return new BillboardRecordingBuffer(*this, *this); }
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* job, GeometryJobCombineFunction* combine,
        GeometryJobFenceCallback* fence, TransientGeometryJobData* records, uint32_t count, int32_t topology,
        TransientGeometryChunk* outChunk) override
    {
        std::vector<uint32_t> vertexCounts;
        for (uint32_t i = 0; i < count; ++i)
            vertexCounts.push_back(records[i].m_VertexCount);
        m_JobBatches.push_back(vertexCounts);
        NullGfxDevice::ScheduleDynamicVBOGeometryJobs(job, combine, fence, records, count, topology, outChunk);
    }
    /// While m_DeferSync is set the draws do not wait for the jobs: they go on writing while the
    /// test changes what the nodes held. SyncJobsNow waits for them.
    void SyncAllGeometryJobs() override
    {
        if (!m_DeferSync)
            NullGfxDevice::SyncAllGeometryJobs();
    }
    void SyncJobsNow() { NullGfxDevice::SyncAllGeometryJobs(); }
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        const int32_t info = properties.Find(kShaderParamVector, GetBillboardPropertyNames().info);
        if (info >= 0)
            m_LastImageCount = int32_t(properties.GetVectorAt(info).x);
        NullGfxDevice::ApplyPropertiesToCurrentProgram(properties);
    }

    /// Each draw, with the chunk's memory (valid until the buffer reuses it, frames later).
    std::vector<RecordedBillboardDraw> m_Draws;
    /// Each scheduled batch: the vertex count of every job.
    std::vector<std::vector<uint32_t>> m_JobBatches;
    int32_t m_LastImageCount = -1;
    bool m_DeferSync = false;
};

inline void BillboardRecordingBuffer::DrawChunk(const TransientGeometryChunk& chunk, uint32_t wanted, uint32_t available,
    VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount)
{
    RecordedBillboardDraw draw;
    draw.vertices = static_cast<const float*>(chunk.m_Vertices);
    draw.indices = chunk.m_Indices;
    draw.imageCount = m_Owner.m_LastImageCount;
    if (ranges != nullptr && rangeCount > 0)
    {
        draw.vertexCount = ranges[0].m_VertexCount;
        draw.indexCount = ranges[0].m_IndexCount;
    }
    else if (const TransientGeometryChunkRecord* record = GetChunkRecord(chunk, false))
    {
        draw.vertexCount = record->m_VertexCount;
        draw.indexCount = record->m_IndexCount;
    }
    m_Owner.m_Draws.push_back(draw);
    SystemMemoryTransientGeometryBuffer::DrawChunk(chunk, wanted, available, declaration, ranges, rangeCount);
}

/// A block with `vertices` corners on a circle, a fan of triangles over them and `images` images.
inline BillboardAssetData* MakeBillboardShape(uint32_t vertices, uint32_t images = 1)
{
    BillboardAssetData* data = BillboardAssetData::Create(kMemTempAlloc);
    for (uint32_t v = 0; v < vertices; ++v)
        data->vertices.push_back(Vector2f(float(v) * 0.25f, float(v % 2)));
    for (uint32_t v = 1; v + 1 < vertices; ++v)
        for (uint16_t index : {uint16_t(0), uint16_t(v), uint16_t(v + 1)})
            data->indices.push_back(index);
    for (uint32_t i = 0; i < images; ++i)
        data->imageTexCoords.push_back(Vector4f(float(i), 0, 1, 1));
    data->width = 2.0f;
    data->height = 3.0f;
    return data;
}

/// Nodes of billboards: each holds node data (with one reference on its block) and a world position.
class BillboardNodes
{
public:
    BillboardNodes() = default;
    BillboardNodes(const BillboardNodes&) = delete;
    BillboardNodes& operator=(const BillboardNodes&) = delete;
    ~BillboardNodes() { Clear(); }

    void Reserve(size_t count)
    {
        m_Nodes.reserve(count);
        m_Data.reserve(count);
    }
    void Add(BillboardAssetData& data, const Vector3f& position, float scaleX = 1.0f, float scaleY = 1.0f,
        float rotation = 0.0f, float fourth = 0.0f)
    {
        data.Retain();
        BillboardNodeData nodeData;
        nodeData.data = &data;
        nodeData.scaleX = scaleX;
        nodeData.scaleY = scaleY;
        nodeData.rotation = rotation;
        nodeData.fourthParameter = fourth;
        m_Data.push_back(nodeData);
        m_Nodes.emplace_back();
        m_Nodes.back().m_RendererData.m_WorldMatrix.SetPosition(position);
        // Pointers into m_Data are set once all are added (the vector may move).
        m_Linked = false;
    }
    const RenderNode* Nodes()
    {
        if (!m_Linked)
            for (size_t i = 0; i < m_Nodes.size(); ++i)
                m_Nodes[i].m_CustomData = &m_Data[i];
        m_Linked = true;
        return m_Nodes.data();
    }
    std::vector<RenderNodeQueueEntry> Entries() const
    {
        std::vector<RenderNodeQueueEntry> entries(m_Nodes.size());
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].m_NodeIndex = uint32_t(i);
        return entries;
    }
    const BillboardNodeData& Data(size_t i) const { return m_Data[i]; }
    /// Drops every node's reference, as the queue's clean-up does.
    void Clear()
    {
        for (BillboardNodeData& data : m_Data)
            if (data.data != nullptr)
                data.data->Release();
        m_Data.clear();
        m_Nodes.clear();
    }

private:
    std::vector<RenderNode> m_Nodes;
    std::vector<BillboardNodeData> m_Data;
    bool m_Linked = false;
};

/// The vertices one billboard of `data` must get: 9 floats a corner (position, corner, scale x and
/// y, rotation, fourth parameter), written here independently of the drawing code.
inline std::vector<float> ExpectedBillboardVertices(const BillboardAssetData& data, const Vector3f& position,
    const BillboardNodeData& node)
{
    std::vector<float> out;
    for (const Vector2f& corner : data.vertices)
        for (float value : {position.x, position.y, position.z, corner.x, corner.y, node.scaleX, node.scaleY, node.rotation,
                 node.fourthParameter})
            out.push_back(value);
    return out;
}
