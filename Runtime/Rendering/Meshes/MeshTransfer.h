/*
 * Moves a mesh and its nested records through templated field lists that serve reading and writing
 * alike, so both directions meet the fields in the same order. Mesh::Transfer first takes its own
 * geometry and puts colours in stored order, then moves either the raw buffers or, when
 * compression applies, empty arrays followed by the compressed form. Old records go through
 * ReadOldChannelArrays, which rebuilds the vertex buffer from separate arrays. After reading, the
 * geometry is validated before collision meshes are created from it.
 */
#pragma once
// The field lists of the mesh records: "Mesh" version 8, "SubMesh" version 2 (version 1 read),
// "BoneWeights4" and "BlendShapeData". Included by the files that instantiate mesh transfers.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"
#include "Runtime/Rendering/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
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
    // Compiled only for transfer kinds that can ask for the stored version; for the others the old
    // field does not exist.
    if constexpr (requires { transfer.IsVersionAtMost(1); })
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The oldest records knew strips and triangles only.
            uint32_t isTriStrip = topology != 0 ? 1u : 0u;
            transfer.Transfer(isTriStrip, "isTriStrip");
            // Any nonzero value becomes a strip and zero a triangle list, replacing whatever
            // topology held.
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

/// Element records of the per-channel arrays that meshes of stored version 5 and lower hold.
struct StoredMeshVector4
{
    float x = 0, y = 0, z = 0, w = 0;
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct StoredMeshColor
{
    // Four colour bytes moved as one word, so a byte-swapping reader reverses their order;
    // ReadOldChannelArrays turns them back.
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

/// Whether the kind moves the file's values in the other byte order.
template<class TransferFunction>
bool MeshTransferSwapsBytes(const TransferFunction& transfer)
{
    // A kind that declares the constant decides at compile time. Otherwise only a reading kind
    // with the swap option reverses bytes, so a writing kind without the constant never does.
    if constexpr (requires { TransferFunction::kSwapsBytes; })
        return TransferFunction::kSwapsBytes;
    else
        return TransferFunction::kIsReading && transfer.HasOption(kTransferSwapByteOrder);
}

/// Reverses each 16-bit index of a raw index buffer.
inline void SwapMeshIndexBytes(dynamic_array<uint8_t>& indices)
{
    // Bytes 01 02 03 04 become 02 01 04 03, and an odd last byte is left alone. Running it twice
    // restores the buffer, which the writing path depends on.
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

// Flattened: a mesh's fields, its vertex data's and the empty vectors of an uncompressed mesh's
// compressed form (some hundred small fields) then read in one body, with the reader's position in
// a register rather than reloaded after every store into the mesh.
template<class TransferFunction>
[[gnu::flatten]] void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Needed for writing as well as reading: a byte-swapping write reverses the buffers in place
    // for a while, which other holders of the geometry must not see.
    UnshareGeometry();
    // Remembered here because the flag is compared again once the geometry has been moved, to
    // decide whether the device order must be put back.
    const bool colorsSwizzled = (m_Flags & kMeshColorsSwizzled) != 0;
    if (colorsSwizzled)
        RestoreColorOrder(true);

    SharedMeshGeometry& geometry = *m_Geometry;
    transfer.Transfer(geometry.m_SubMeshes, "m_SubMeshes", kTransferMetaHidden);
    transfer.Transfer(m_Geometry->m_Shapes, "m_Shapes", kTransferMetaHidden);
    transfer.Transfer(geometry.m_BindPoses, "m_BindPose", kTransferMetaHidden);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kTransferMetaHidden);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kTransferMetaHidden);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kTransferMetaHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kTransferMetaHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kTransferMetaHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kTransferMetaHidden);
    transfer.Align();

    // m_MeshCompression has just been transferred, so on reading the stored value picks the
    // branch. An object copy takes the raw path at any compression setting and thus skips
    // CompressMesh and DecompressMesh.
    const bool raw = m_MeshCompression == 0 || transfer.HasOption(kTransferObjectCopy);
    if (raw)
    {
        // Raw bytes are moved as they are: indices and vertex components are reversed around them.
        const bool swapBytes = MeshTransferSwapsBytes(transfer);
        // Writing reverses the live buffers, transfers them and reverses them back further down;
        // skipping either half would leave the mesh in memory with the wrong byte order.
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
        bool oldChannelArrays = false;
        if constexpr (requires { transfer.IsVersionAtMost(5); })
            oldChannelArrays = transfer.IsVersionAtMost(5);
        if (oldChannelArrays)
        {
            if constexpr (TransferFunction::kIsReading)
                ReadOldChannelArrays(transfer, swapBytes);
        }
        else
        {
            transfer.Transfer(geometry.m_VertexData, "m_VertexData", kTransferMetaHidden);
            // One call serves both directions: it converts what was read, or undoes the reversal
            // made before writing.
            if (swapBytes)
                geometry.m_VertexData.SwapEndianness();
        }
        if (TransferFunction::kIsWriting && swapBytes)
            SwapMeshIndexBytes(geometry.m_IndexBuffer);
    }
    else
    {
        // The raw fields are still part of a compressed record, so empty locals are transferred
        // under the same names and in the same order. On reading they absorb what is stored there
        // and are dropped, leaving the mesh's own buffers untouched until decompression.
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kTransferMetaHidden);
        transfer.Transfer(skin, "m_Skin", kTransferMetaHidden);
        transfer.Align();
        transfer.Transfer(vertices, "m_VertexData", kTransferMetaHidden);
    }
    transfer.Align();
    // Stays empty for a raw mesh but is transferred regardless, so both forms of the record have
    // the same fields.
    CompressedMesh compressed;
    if constexpr (TransferFunction::kIsWriting)
        if (!raw)
            CompressMesh(compressed, *this, GetMeshCompressionSettings(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh", kTransferMetaHidden);
    // A stored object without the compressed mesh leaves the geometry the mesh had.
    if constexpr (TransferFunction::kIsReading)
        if (!raw && WasFieldRead(transfer))
            DecompressMesh(compressed, *this);
    // Decompressed byte colours may already stand in the device's order.
    if (colorsSwizzled && (m_Flags & kMeshColorsSwizzled) == 0)
    {
        // Reached when the mesh came in swizzled and the flag is now clear; with the flag already
        // set, a second swap would undo the device order.
        SwapColorBytes();
        m_Flags |= kMeshColorsSwizzled;
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kTransferMetaHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kTransferMetaHidden);

    // Nothing fills these before the transfer, so a write stores both empty; only a read gives
    // them content, used at the end.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kTransferMetaHidden);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
    {
        // The stored geometry is hostile until checked: ranges, indices, skin, blend shapes.
        m_Geometry->m_Shapes.Validate(geometry.m_VertexData.GetVertexCount());
        ValidateLoadedGeometry();
        // Both bits are set so that the next UpdateDeviceBuffers uploads the streams and the
        // indices from what was read.
        m_Flags |= kMeshVertexDataChanged | kMeshIndicesChanged;
        ReleaseDerivedSkinData();
        // Last: the usage flags cook from the checked geometry what the stored bytes did not give;
        // they ask it of a loaded mesh, not of a copy.
        CreateStoredCollisionMeshes(bakedConvex, bakedTriangles, !transfer.HasOption(kTransferObjectCopy));
    }
}

// Gathers the separate arrays first, sizes the vertex buffer from them, then copies each array
// into its channel. The position array sets the vertex count, and an array that is empty asks for
// no channel.
template<class TransferFunction>
void Mesh::ReadOldChannelArrays(TransferFunction& transfer, bool swapBytes)
{
    dynamic_array<Vector3f> vertices(kMemDynamicArray);
    dynamic_array<Vector2f> uv(kMemDynamicArray);
    dynamic_array<Vector2f> uv1(kMemDynamicArray);
    dynamic_array<StoredMeshVector4> tangents(kMemDynamicArray);
    dynamic_array<Vector3f> normals(kMemDynamicArray);
    dynamic_array<StoredMeshColor> colors(kMemDynamicArray);
    transfer.Transfer(vertices, "m_Vertices", kTransferMetaHidden);
    transfer.Transfer(uv, "m_UV", kTransferMetaHidden);
    transfer.Transfer(uv1, "m_UV1", kTransferMetaHidden);
    transfer.Transfer(tangents, "m_Tangents", kTransferMetaHidden);
    transfer.Transfer(normals, "m_Normals", kTransferMetaHidden);
    transfer.Transfer(colors, "m_Colors", kTransferMetaHidden);

    const uint32_t vertexCount = uint32_t(vertices.size());
    uint32_t channels = 0;
    channels |= !vertices.empty() ? VertexChannelBit(kVertexChannelVertex) : 0u;
    channels |= !normals.empty() ? VertexChannelBit(kVertexChannelNormal) : 0u;
    channels |= !colors.empty() ? VertexChannelBit(kVertexChannelColor) : 0u;
    channels |= !uv.empty() ? VertexChannelBit(kVertexChannelTexCoord0) : 0u;
    channels |= !uv1.empty() ? VertexChannelBit(kVertexChannelTexCoord1) : 0u;
    channels |= !tangents.empty() ? VertexChannelBit(kVertexChannelTangent) : 0u;
    // Both must match to keep the present buffer. For 100 positions, 100 normals and nothing else,
    // the mask holds just the vertex and normal bits.
    if (vertexCount != GetVertexCount() || channels != GetVertexData().GetChannelMask())
        ResizeVertices(vertexCount, channels);
    // Taken after the resize, so channel pointers and strides come from the final layout.
    VertexData& data = m_Geometry->m_VertexData;
    // Each array goes only into a channel of the form it was stored in, up to the shorter count.
    auto copyInto = [&](int channel, const void* source, size_t count, uint32_t bytes, uint8_t format, uint8_t minimum) {
        const ChannelInfo& info = data.GetChannel(channel);
        uint8_t* target = data.GetChannelDataPtr(channel);
        // A channel that is absent, of another format or too narrow is skipped without an error. A
        // wider one is accepted, and its extra components are not written.
        if (target == nullptr || info.format != format || info.dimension < minimum)
            return;
        const uint32_t stride = data.GetChannelStride(channel);
        // With 100 vertices and 80 normals only the first 80 are copied; with 120, the last 20 are
        // ignored, so the copy stays within the channel's vertices.
        const size_t n = count < vertexCount ? count : vertexCount;
        // The target advances by the channel's stride and the source by its packed element size,
        // since channels can be interleaved.
        for (size_t v = 0; v < n; ++v)
            std::memcpy(target + v * stride, static_cast<const uint8_t*>(source) + v * bytes, bytes);
    };
    copyInto(kVertexChannelVertex, vertices.data(), vertices.size(), 12, kVertexFormatFloat, 3);
    copyInto(kVertexChannelNormal, normals.data(), normals.size(), 12, kVertexFormatFloat, 3);
    copyInto(kVertexChannelTexCoord0, uv.data(), uv.size(), 8, kVertexFormatFloat, 2);
    copyInto(kVertexChannelTexCoord1, uv1.data(), uv1.size(), 8, kVertexFormatFloat, 2);
    copyInto(kVertexChannelTangent, tangents.data(), tangents.size(), 16, kVertexFormatFloat, 4);
    // The four colour bytes keep their stored order, even where the reader reversed the word.
    if (swapBytes)
        for (StoredMeshColor& color : colors)
            color.rgba = __builtin_bswap32(color.rgba);
    // Stored bytes 11 22 33 44 come out of a reversing reader as 44 33 22 11 in memory; the swap
    // above gives 11 22 33 44 again.
    copyInto(kVertexChannelColor, colors.data(), colors.size(), 4, kVertexFormatColor, 4);
}
