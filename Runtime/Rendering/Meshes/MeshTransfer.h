#pragma once
// The field lists of the mesh records: "Mesh" version 8, "SubMesh" version 2 (version 1 read),
// "BoneWeights4" and "BlendShapeData". Included by the files that instantiate mesh transfers.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"
#include "Runtime/Rendering/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TransferOptions.h"

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    if constexpr (requires { transfer.IsVersionAtMost(1); })
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The oldest records knew strips and triangles only.
            uint32_t isTriStrip = topology != 0 ? 1u : 0u;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
}

template<class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents", kTransferMetaAlignBytes);
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

/// Whether the kind moves the file's values in the other byte order.
template<class TransferFunction>
bool MeshTransferSwapsBytes(const TransferFunction& transfer)
{
    if constexpr (requires { TransferFunction::kSwapsBytes; })
        return TransferFunction::kSwapsBytes;
    else
        return TransferFunction::kIsReading && transfer.HasOption(kTransferSwapByteOrder);
}

/// Reverses each 16-bit index of a raw index buffer.
inline void SwapMeshIndexBytes(dynamic_array<uint8_t>& indices)
{
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    UnshareGeometry();
    const bool colorsSwizzled = (m_Flags & kMeshColorsSwizzled) != 0;
    if (colorsSwizzled)
        RestoreColorOrder(true);

    SharedMeshGeometry& geometry = *m_Geometry;
    transfer.Transfer(geometry.m_SubMeshes, "m_SubMeshes", kTransferMetaHidden);
    transfer.Transfer(m_Shapes, "m_Shapes", kTransferMetaHidden);
    transfer.Transfer(geometry.m_BindPoses, "m_BindPose", kTransferMetaHidden);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kTransferMetaHidden);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kTransferMetaHidden);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kTransferMetaHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kTransferMetaHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kTransferMetaHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kTransferMetaHidden);
    transfer.Align();

    const bool raw = m_MeshCompression == 0 || transfer.HasOption(kTransferObjectCopy);
    if (raw)
    {
        // Raw bytes are moved as they are: indices and vertex components are reversed around them.
        const bool swapBytes = MeshTransferSwapsBytes(transfer);
        if (TransferFunction::kIsWriting && swapBytes)
        {
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
            geometry.m_VertexData.SwapEndianness();
        }
        transfer.Transfer(geometry.m_IndexBuffer, "m_IndexBuffer", kTransferMetaHidden);
        if (TransferFunction::kIsReading && swapBytes)
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
        transfer.Transfer(geometry.m_Skin, "m_Skin", kTransferMetaHidden);
        transfer.Align();
        transfer.Transfer(geometry.m_VertexData, "m_VertexData", kTransferMetaHidden);
        if (swapBytes)
            geometry.m_VertexData.SwapEndianness();
        if (TransferFunction::kIsWriting && swapBytes)
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
    }
    else
    {
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kTransferMetaHidden);
        transfer.Transfer(skin, "m_Skin", kTransferMetaHidden);
        transfer.Align();
        transfer.Transfer(vertices, "m_VertexData", kTransferMetaHidden);
    }
    transfer.Align();
    CompressedMesh compressed;
    if constexpr (TransferFunction::kIsWriting)
        if (!raw)
            CompressMesh(compressed, *this, GetMeshCompressionSettings(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
        if (!raw)
            DecompressMesh(compressed, *this);
    if (colorsSwizzled)
    {
        SwapColorBytes();
        m_Flags |= kMeshColorsSwizzled;
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kTransferMetaHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kTransferMetaHidden);

    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kTransferMetaHidden);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
    {
        // There is no physics module: baked collision data and collision usage are skipped once.
        if (!bakedConvex.empty() || !bakedTriangles.empty() || (m_MeshUsageFlags & (2 | 4)) != 0)
        {
            char message[256];
            std::snprintf(message, sizeof(message), "Mesh '%s': no physics module, collision meshes are not created", GetName());
            ReportWarning(message);
        }
        // The stored geometry is hostile until checked: ranges, indices, skin, blend shapes.
        m_Shapes.Validate(geometry.m_VertexData.GetVertexCount());
        ValidateLoadedGeometry();
        m_Flags |= kMeshVertexDataChanged | kMeshIndicesChanged;
        ReleaseDerivedSkinData();
    }
}
