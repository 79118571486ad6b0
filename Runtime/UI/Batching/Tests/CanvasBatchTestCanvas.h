#pragma once
// A canvas for the batch jobs' tests: quad meshes in shared geometry, loaded materials, entries
// filled as a synchronised canvas renderer leaves them, and the written buffers read back through
// the device.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

/// `quads` quads of unit size side by side, with texture coordinates; `channels` (bits of the
/// vertex channels) may add colour (set to `color` bytes) and normals (set to +z).
inline SharedMeshGeometry* MakeQuadGeometry(uint32_t quads, uint32_t channels, const uint8_t color[4] = nullptr)
{
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemGeometry);
    const uint32_t vertexCount = quads * 4;
    const uint32_t mask = channels | VertexChannelBit(0) | VertexChannelBit(3);
    const uint32_t streams[kMaxVertexStreams] = {mask, 0, 0, 0};
    VertexData& data = geometry->m_VertexData;
    data.Resize(vertexCount, mask, 0, streams, kDefaultChannelFormats);
    const uint32_t stride = data.GetChannelStride(0);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const float corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const float position[3] = {float(v / 4) + corner[v % 4][0], corner[v % 4][1], 0.0f};
        std::memcpy(data.GetChannelDataPtr(0) + v * stride, position, sizeof(position));
        std::memcpy(data.GetChannelDataPtr(3) + v * stride, corner[v % 4], sizeof(corner[0]));
        if ((mask & VertexChannelBit(1)) != 0)
        {
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(data.GetChannelDataPtr(1) + v * stride, normal, sizeof(normal));
        }
        if ((mask & VertexChannelBit(2)) != 0 && color != nullptr)
            std::memcpy(data.GetChannelDataPtr(2) + v * stride, color, 4);
    }
    geometry->m_IndexBuffer.resize_initialized(size_t(quads) * 12);
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t quad[6] = {uint16_t(q * 4), uint16_t(q * 4 + 1), uint16_t(q * 4 + 2), uint16_t(q * 4 + 2),
            uint16_t(q * 4 + 3), uint16_t(q * 4)};
        std::memcpy(geometry->m_IndexBuffer.data() + q * 12, quad, sizeof(quad));
    }
    geometry->m_SubMeshes.resize_initialized(1);
    geometry->m_SubMeshes[0].indexCount = quads * 6;
    geometry->m_SubMeshes[0].vertexCount = vertexCount;
    return geometry;
}

/// Materials that are loaded while the pool lives.
class TestMaterialPool
{
public:
    explicit TestMaterialPool(int count)
    {
        EnsureAllClassesRegistered();
        for (int i = 0; i < count; ++i)
            m_Materials.push_back(static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord())));
    }
    ~TestMaterialPool()
    {
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
    }
    int32_t ID(size_t index) const { return m_Materials[index % m_Materials.size()]->GetInstanceID(); }

private:
    std::vector<Material*> m_Materials;
};

/// Fills `entry` to draw sub-mesh 0 of `geometry` (one reference taken) at `matrix` with the
/// bounds of the transformed vertices.
inline void FillTestEntry(CanvasRenderEntryList& list, CanvasRenderEntry& entry, SharedMeshGeometry* geometry,
    int32_t materialID, int32_t textureID, const Matrix4x4f& matrix)
{
    geometry->AddRef();
    if (entry.m_SharedGeometry != nullptr)
        entry.m_SharedGeometry->Release();
    entry.m_SharedGeometry = geometry;
    entry.m_DrawCount = 1;
    entry.m_MaterialIDs[0] = materialID;
    entry.m_TextureID = textureID;
    entry.m_SubMeshes[0] = geometry->m_SubMeshes[0];
    entry.m_Matrix = matrix;
    const uint32_t quads = geometry->m_SubMeshes[0].vertexCount / 4;
    MinMaxAABB bounds(matrix.MultiplyPoint3(Vector3f(0, 0, 0)), matrix.MultiplyPoint3(Vector3f(0, 0, 0)));
    bounds.Encapsulate(matrix.MultiplyPoint3(Vector3f(float(quads), 1, 0)));
    bounds.Encapsulate(matrix.MultiplyPoint3(Vector3f(float(quads), 0, 0)));
    bounds.Encapsulate(matrix.MultiplyPoint3(Vector3f(0, 1, 0)));
    entry.SetCanvasBounds(bounds);
    list.m_VertexTotal += int32_t(geometry->m_SubMeshes[0].vertexCount);
    list.m_IndexTotal += int32_t(geometry->m_SubMeshes[0].indexCount);
}

/// The bytes of a device buffer (the tracing device maps its own memory).
inline std::vector<uint8_t> ReadBufferBytes(GfxDevice& device, SharedVertexBuffer* holder, size_t bytes)
{
    std::vector<uint8_t> out;
    if (holder == nullptr || holder->m_Buffer == nullptr)
        return out;
    const void* data = device.BeginBufferWrite(holder->m_Buffer, 0, bytes);
    if (data != nullptr)
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    device.EndBufferWrite(holder->m_Buffer, 0);
    return out;
}
