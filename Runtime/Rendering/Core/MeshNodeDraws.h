#pragma once
// The render-node callbacks of mesh geometry and of line geometry. Mesh nodes carry a
// MeshDrawData in their custom data; line nodes carry a LineGeometryRecord telling where their
// vertices sit in a chunk of the device's transient geometry buffer. Every callback runs on the
// thread that owns the calling thread's device.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"

class RenderNodeQueue;
struct RenderNode;
struct RenderNodeList;

/// Where a line or trail renderer's vertices of this frame are: several renderers may share one
/// chunk, each at its own byte offset.
struct LineGeometryRecord
{
    TransientGeometryChunk m_Chunk;
    uint32_t m_VertexByteOffset = 0;
    /// The vertices carry normals and tangents (52-byte vertices, else 24).
    bool m_HasNormalsAndTangents = false;
    uint32_t m_VertexCount = 0;
};

/// Draws sub-mesh `subMeshIndex` of the node's mesh draw data with `channelMask`, applying the
/// node's custom properties to the current programs first. Nothing when the mesh cannot be drawn.
void DrawMeshRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// Drops the references the node's mesh draw data holds.
void ReleaseMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/// Draws one line-geometry node from its record's chunk; nothing without a record.
void DrawLineGeometryRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// Draws a list of line-geometry nodes in one chunk draw of the first node's chunk.
void DrawLineGeometryRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
