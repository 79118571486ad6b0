/*
 * Builds, duplicates and frees the reference-counted geometry record, and checks one that was
 * loaded. Create and CreateCopy construct the object with placement new in memory taken under a
 * label, and both hand it back with a count of 1. Release undoes that pairing when the last holder
 * drops out, so such a record is released and not deleted. FindLoadedGeometryFault only reads, and
 * it stops at the first fault it meets.
 */
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

SharedMeshGeometry::SharedMeshGeometry(MemLabelIdentifier label)
    : m_Label(label), m_SubMeshes(label)
{
    m_VertexData.SetOwnerLabel(label);
    m_DeviceView.m_Geometry = this;
}

SharedMeshGeometry* SharedMeshGeometry::Create(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(SharedMeshGeometry), 16, label);
    SharedMeshGeometry* geometry = new (memory) SharedMeshGeometry(label);
    geometry->m_SubMeshes.push_back(SubMesh());
    return geometry;
}

SharedMeshGeometry* SharedMeshGeometry::CreateCopy(const SharedMeshGeometry& source, MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(SharedMeshGeometry), 16, label);
    // The count and the device view are not copied: the new record starts with one holder and with
    // a view that points at itself and is not current.
    SharedMeshGeometry* copy = new (memory) SharedMeshGeometry(label);
    const VertexData& vertices = source.m_VertexData;
    if (vertices.GetChannelMask() != 0 || vertices.GetVertexCount() != 0)
    {
        uint32_t streams[kMaxVertexStreams];
        vertices.GetStreamMasks(streams);
        VertexData same(vertices, vertices.GetChannelMask(), streams, vertices.GetChannelFormats(), label);
        copy->m_VertexData.Swap(same);
    }
    copy->m_IndexBuffer = dynamic_array<uint8_t>(source.m_IndexBuffer, source.m_IndexBuffer.GetMemoryLabel());
    copy->m_SubMeshes = dynamic_array<SubMesh>(source.m_SubMeshes, source.m_SubMeshes.GetMemoryLabel());
    copy->m_BindPoses = dynamic_array<Matrix4x4f>(source.m_BindPoses, source.m_BindPoses.GetMemoryLabel());
    copy->m_Skin = dynamic_array<BoneWeights4>(source.m_Skin, source.m_Skin.GetMemoryLabel());
    copy->m_Skin2 = dynamic_array<BoneWeights2>(source.m_Skin2, source.m_Skin2.GetMemoryLabel());
    copy->m_Skin1 = dynamic_array<int32_t>(source.m_Skin1, source.m_Skin1.GetMemoryLabel());
    copy->m_Shapes = source.m_Shapes;
    return copy;
}

void SharedMeshGeometry::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The destructor ends the life of m_Label, so the label is read out first; FreeMemory needs it
    // after the object is gone.
    const MemLabelIdentifier label = m_Label;
    this->~SharedMeshGeometry();
    FreeMemory(this, label);
}

const char* FindLoadedGeometryFault(const SharedMeshGeometry& geometry)
{
    const size_t indexBytes = geometry.m_IndexBuffer.size();
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    if (indexBytes % 2 != 0)
        return "the index buffer holds an odd byte count";
    for (const SubMesh& subMesh : geometry.m_SubMeshes)
    {
        // The sum is taken in 64 bits: firstByte 0xFFFFFFFE with one index gives 0x100000000,
        // which 32 bits would wrap to 0 and let pass.
        if (subMesh.firstByte % 2 != 0 || uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > indexBytes)
            return "a sub-mesh range passes the index buffer";
        if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
            return "a sub-mesh vertex range passes the vertex count";
        // As SetIndices refuses it: an unknown topology would reach the devices' primitive tables.
        if (subMesh.topology < kPrimitiveTriangles || subMesh.topology > kPrimitivePoints)
            return "a sub-mesh topology is not one of triangles, triangle strip, quads, lines, line strip or points";
    }
    const uint8_t* bytes = geometry.m_IndexBuffer.data();
    // The whole buffer is scanned, including bytes that no sub-mesh covers. Values are read in
    // machine byte order; with 3 vertices, indices 0 to 2 pass and 3 fails.
    for (size_t i = 0; i + 1 < indexBytes; i += 2)
    {
        uint16_t index;
        std::memcpy(&index, bytes + i, 2);
        if (index >= vertexCount)
            return "an index reaches the vertex count";
    }
    return nullptr;
}
