/*
 * Repackages a vertex block's layout for the shared batch transform, passing the data pointer on
 * without copying vertices, and turns a mask of lacking channels into the flags that make the
 * transform fill them.
 */
#include "Runtime/2D/Tilemaps/Rendering/TilemapMeshVertices.h"

#include "Runtime/Rendering/Meshes/VertexData.h"

MeshVertexDataInfo DescribeTilemapVertices(const VertexData& vertices)
{
    MeshVertexDataInfo info;
    info.m_Channels = vertices.GetChannels();
    for (int stream = 0; stream < 4; ++stream)
    {
        info.m_StreamStrides[stream] = vertices.GetStream(stream).stride;
        info.m_StreamOffsets[stream] = vertices.GetStream(stream).offset;
    }
    info.m_Data = vertices.GetDataPtr();
    info.m_DataSize = vertices.GetDataSize();
    info.m_VertexCount = vertices.GetVertexCount();
    info.m_ChannelMask = vertices.GetChannelMask();
    return info;
}

uint32_t TilemapSynthesisFlags(uint32_t missing)
{
    // Each bit is tested alone: normal and tangent missing give kBatchSynthesizeNormals |
    // kBatchSynthesizeTangents. A missing position has no flag and adds nothing.
    uint32_t flags = 0;
    flags |= (missing & kTilemapNormalBit) != 0 ? kBatchSynthesizeNormals : 0u;
    flags |= (missing & kTilemapColorBit) != 0 ? kBatchSynthesizeColor : 0u;
    flags |= (missing & kTilemapTexCoord0Bit) != 0 ? kBatchSynthesizeTexCoord0 : 0u;
    flags |= (missing & kTilemapTangentBit) != 0 ? kBatchSynthesizeTangents : 0u;
    return flags;
}
