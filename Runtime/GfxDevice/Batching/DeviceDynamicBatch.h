#pragma once
// The state of the device's incremental dynamic batch (BeginDynamicBatching, DynamicBatchMesh,
// EndDynamicBatching): the sprites' and tilemaps' way of joining small meshes into one transient
// chunk on the rendering thread itself.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"

struct VertexDeclaration;

struct DeviceDynamicBatch
{
    bool m_Active = false;
    /// When Begin ran: nanoseconds of the wall clock.
    int64_t m_StartTime = 0;
    uint32_t m_DrawChannelMask = 0;
    uint32_t m_VertexChannelMask = 0;
    uint32_t m_Stride = 0;
    VertexDeclaration* m_Declaration = nullptr;
    int32_t m_Topology = 0;
    /// What the chunk was asked for; a mesh that would pass it is left out.
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    TransientGeometryChunk m_Chunk;
    uint8_t* m_VertexCursor = nullptr;
    uint16_t* m_IndexCursor = nullptr;
    uint32_t m_VertexTotal = 0;
    uint32_t m_IndexTotal = 0;
    uint32_t m_MeshCount = 0;
};
