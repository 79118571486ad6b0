#pragma once
// The start of a sprite renderer's node data block, as instancing reads it: the colour and the
// two flip flags (0 or 1). The sprites subsystem fills it when it flattens a sprite renderer.
#include <cstdint>

struct SpriteRenderNodeData
{
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t m_FlipX = 0;
    uint8_t m_FlipY = 0;
};
