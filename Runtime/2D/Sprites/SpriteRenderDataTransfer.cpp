/*
 * Fills a sprite's geometry from the old vertex and index lists, and empties a geometry that fails
 * its checks after loading. Both functions write through a uniquely held geometry and end with a
 * release that pairs with the acquire. The conversion runs while the render data is being read,
 * the validation once all its fields are in.
 */
#include "Runtime/2D/Sprites/SpriteRenderDataTransfer.h"

#include <cstring>

void ConvertOldSpriteGeometry(SpriteRenderData& data, const dynamic_array<SpriteVertex>& vertices,
    const dynamic_array<uint16_t>& indices)
{
    if (vertices.empty() || indices.empty())
        return;
    SharedMeshGeometry& geometry = *data.AcquireUniqueGeometry();
    const uint32_t vertexCount = uint32_t(vertices.size());
    const uint32_t indexCount = uint32_t(indices.size());
    // The count is set before the copy, which writes two bytes an index: 6 indices fill 12 bytes
    // of the buffer.
    SetSpriteGeometryIndexCount(geometry, indexCount);
    std::memcpy(geometry.m_IndexBuffer.data(), indices.data(), size_t(indexCount) * 2);
    SetSpriteGeometryVertexCount(geometry, vertexCount);
    // Channel pointers are taken only after the vertex count is set, since they point into the
    // storage laid out for that count.
    VertexData& vertexData = geometry.m_VertexData;
    SpriteStrided<Vector3f> positions{reinterpret_cast<Vector3f*>(vertexData.GetChannelDataPtr(kVertexChannelVertex)),
        vertexData.GetChannelStride(kVertexChannelVertex)};
    SpriteStrided<Vector2f> uvs{reinterpret_cast<Vector2f*>(vertexData.GetChannelDataPtr(kVertexChannelTexCoord0)),
        vertexData.GetChannelStride(kVertexChannelTexCoord0)};
    for (const SpriteVertex& vertex : vertices)
    {
        *positions = vertex.pos;
        *uvs = vertex.uv;
        positions.Advance();
        uvs.Advance();
    }
    geometry.m_SubMeshes.clear();
    SubMesh subMesh;
    subMesh.indexCount = indexCount;
    subMesh.vertexCount = vertexCount;
    geometry.m_SubMeshes.push_back(subMesh);
    geometry.Release();
}

bool ValidateLoadedSpriteGeometry(SpriteRenderData& data)
{
    const char* fault = FindLoadedGeometryFault(data.GetGeometry());
    if (fault == nullptr)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message), "SpriteRenderData: loaded geometry is invalid (%s); the sprite has no mesh",
        fault);
    ReportError(message);
    SharedMeshGeometry& geometry = *data.AcquireUniqueGeometry();
    SetSpriteGeometryVertexCount(geometry, 0);
    geometry.m_IndexBuffer.clear();
    geometry.m_SubMeshes.clear();
    geometry.Release();
    // The geometry has just been emptied, so buffers built from it no longer match.
    data.m_BuffersDirty = true;
    return false;
}
