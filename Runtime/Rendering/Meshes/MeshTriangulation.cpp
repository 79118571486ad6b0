/*
 * Converts quad and strip sub-meshes to triangle lists appended behind the mesh's own indices, and
 * picks the range a draw uses. BuildTriangleListCopies prepares the array and TriangulateSubMeshes
 * extends it, recording each copy's place in its sub-mesh. GetSubMeshDrawRange later reads those
 * records, so they are meaningful only against the extended array, not the geometry's own index
 * buffer.
 */
#include "Runtime/Rendering/Meshes/MeshTriangulation.h"

#include <cstring>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

void TriangulateSubMeshes(dynamic_array<uint16_t>& indices, SubMesh* subMeshes, size_t subMeshCount)
{
    for (size_t s = 0; s < subMeshCount; ++s)
    {
        SubMesh& subMesh = subMeshes[s];
        const size_t first = subMesh.firstByte / 2;
        // Ranges were checked against the buffer when loaded; a range set past it copies nothing.
        if (first + subMesh.indexCount > indices.size())
            continue;
        // Copies go behind everything present, so earlier ranges stay valid. With 12 indices, the
        // first copy starts at index 12, byte 24.
        const uint32_t start = uint32_t(indices.size());
        if (subMesh.topology == kPrimitiveQuads && subMesh.indexCount > 3)
        {
            // Quad 0 1 2 3 gives triangles 0 1 2 and 0 2 3. Ten indices make two quads, and the
            // last two are dropped.
            for (uint32_t q = 0; q + 4 <= subMesh.indexCount; q += 4)
            {
                // Read by value first, as push_back may move the array.
                const uint16_t a = indices[first + q], b = indices[first + q + 1], c = indices[first + q + 2],
                               d = indices[first + q + 3];
                for (uint16_t index : {a, b, c, a, c, d})
                    indices.push_back(index);
            }
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount > 2)
        {
            // The strip lies before the copy's start, so it is read in place once the array has grown.
            const size_t added = CountStripTriangles(indices.data() + first, subMesh.indexCount) * 3;
            if (!indices.resize_uninitialized(start + added))
                continue;
            // Pointers are taken again here because the resize may have moved the storage.
            StripToTriangleList(indices.data() + first, subMesh.indexCount, indices.data() + start);
        }
        else
            continue;
        subMesh.trianglesFirstByte = start * 2;
        subMesh.trianglesIndexCount = uint32_t(indices.size()) - start;
    }
}

bool BuildTriangleListCopies(Mesh& mesh, dynamic_array<uint16_t>& indices)
{
    const SharedMeshGeometry& shared = mesh.GetGeometry();
    bool needed = false;
    for (const SubMesh& subMesh : shared.m_SubMeshes)
        needed = needed || subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
    // Decided before unsharing, so a mesh that needs no copies keeps sharing its geometry.
    if (!needed || shared.m_IndexBuffer.size() < 2)
        return false;
    mesh.UnshareGeometry();
    SharedMeshGeometry& geometry = mesh.GetGeometry();
    indices.resize_uninitialized(geometry.m_IndexBuffer.size() / 2);
    std::memcpy(indices.data(), geometry.m_IndexBuffer.data(), indices.size() * 2);
    TriangulateSubMeshes(indices, geometry.m_SubMeshes.data(), geometry.m_SubMeshes.size());
    return true;
}

bool GetSubMeshDrawRange(const Mesh& mesh, size_t index, bool tessellating, DrawBuffersRange& range)
{
    const size_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return false;
    // With three sub-meshes, index 5 draws the last, index 2.
    const SubMesh& subMesh = mesh.GetSubMesh(index < count ? index : count - 1);
    range = DrawBuffersRange();
    const bool useCopy = tessellating ? subMesh.topology == kPrimitiveTriangleStrip : subMesh.topology == kPrimitiveQuads;
    if (useCopy)
    {
        range.m_Topology = kPrimitiveTriangles;
        range.m_FirstIndexByte = int32_t(subMesh.trianglesFirstByte);
        range.m_IndexCount = int32_t(subMesh.trianglesIndexCount);
    }
    else
    {
        range.m_Topology = subMesh.topology;
        range.m_FirstIndexByte = int32_t(subMesh.firstByte);
        range.m_IndexCount = int32_t(subMesh.indexCount);
    }
    // The copies repeat the original index values, so either range spans the same vertices.
    range.m_FirstVertex = int32_t(subMesh.firstVertex);
    range.m_VertexCount = int32_t(subMesh.vertexCount);
    return true;
}
