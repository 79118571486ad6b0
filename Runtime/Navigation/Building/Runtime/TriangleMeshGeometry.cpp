/*
 * Copies a plain list of positions and 16-bit indices into a new shared geometry with one vertex
 * stream and one triangle sub-mesh, and refuses input with too many vertices or a partial
 * triangle.
 */
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"

#include <cstring>

#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace NavBuild
{
SharedMeshGeometry* CreateTriangleMeshGeometry(const float* positions, uint32_t vertexCount, const uint16_t* indices,
    uint32_t indexCount)
{
    // A 16-bit index reaches 0 to 65535, so exactly 65536 vertices still pass. The check comes
    // before Create, so the null return leaves nothing to release.
    if (vertexCount > 0x10000 || indexCount % 3 != 0)
        return nullptr;
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemAI);
    const uint32_t streams[kMaxVertexStreams] = {kAllVertexChannelsMask, 0, 0, 0};
    VertexData& vertices = geometry->m_VertexData;
    vertices.Resize(vertexCount, 1u << kVertexChannelVertex, 0, streams, kDefaultChannelFormats);
    uint8_t* out = vertices.GetChannelDataPtr(kVertexChannelVertex);
    const uint32_t stride = vertices.GetChannelStride(kVertexChannelVertex);
    // Positions lie `stride` bytes apart in the channel but three floats apart in the source,
    // hence one copy per vertex.
    for (uint32_t i = 0; out != nullptr && i < vertexCount; ++i)
        std::memcpy(out + size_t(i) * stride, positions + size_t(i) * 3, 3 * sizeof(float));
    geometry->m_IndexBuffer.resize_initialized(size_t(indexCount) * sizeof(uint16_t), 0);
    if (indexCount > 0)
        std::memcpy(geometry->m_IndexBuffer.data(), indices, size_t(indexCount) * sizeof(uint16_t));
    geometry->m_SubMeshes.resize_initialized(1);
    SubMesh& subMesh = geometry->m_SubMeshes[0];
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    return geometry;
}
} // namespace NavBuild
