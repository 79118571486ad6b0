#pragma once
// A sprite render node's data block: the colour and the two flip flags (0 or 1) first, as
// instancing reads them, then the mask interaction the draw tests the stencil with, and the
// sprite geometry and device buffers the node draws, each with one reference of the node's own,
// which the node's clean-up drops. The sprites subsystem fills it when it flattens a sprite
// renderer; this layer only reads it.
#include <cstdint>

struct MeshBuffers;
struct SharedMeshGeometry;

struct SpriteRenderNodeData
{
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t m_FlipX = 0;
    uint8_t m_FlipY = 0;
    /// 0 none, 1 visible inside masks, 2 visible outside them.
    int32_t m_MaskInteraction = 0;
    SharedMeshGeometry* m_Geometry = nullptr;
    MeshBuffers* m_Buffers = nullptr;
};
