#pragma once
// One vertex stream of a draw: the device buffer holding it and its vertex stride.
#include <cstdint>

struct GfxBuffer;

struct VertexStreamSource
{
    GfxBuffer* m_Buffer = nullptr;
    uint32_t m_Stride = 0;
};
