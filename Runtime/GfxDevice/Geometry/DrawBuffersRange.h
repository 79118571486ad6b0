#pragma once
// One range of a device draw from vertex and index buffers (eight 32-bit values).
#include <cstdint>

struct DrawBuffersRange
{
    /// 0 triangles, 1 triangle strip, 2 quads, 3 lines, 4 line strip, 5 points.
    int32_t m_Topology = 0;
    /// First index, in bytes from the index buffer's start.
    int32_t m_FirstIndexByte = 0;
    int32_t m_IndexCount = 0;
    /// Added to every index of an indexed draw.
    int32_t m_BaseVertex = 0;
    /// First vertex of a draw without indices.
    int32_t m_FirstVertex = 0;
    int32_t m_VertexCount = 0;
    /// 0 draws one instance.
    int32_t m_InstanceCount = 0;
    /// The instance an instanced draw starts at.
    int32_t m_FirstInstance = 0;
};
static_assert(sizeof(DrawBuffersRange) == 32, "a draw range is eight 32-bit values");
