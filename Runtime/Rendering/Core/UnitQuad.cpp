/*
 * Writes a textured quad into the current device's transient geometry buffer and later draws it
 * from there. The caller keeps the chunk between the two calls, and it carries the vertices from
 * one to the other. Both calls look up the device and its buffer again; if either is missing,
 * filling returns false and drawing does nothing.
 */
#include "Runtime/Rendering/Core/UnitQuad.h"

#include <utility>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"

namespace
{
struct UnitQuadVertex
{
    float x, y, z;
    float u, v;
};
// The vertices are written through a cast pointer, so the struct must match the stride requested
// for the chunk.
static_assert(sizeof(UnitQuadVertex) == kUnitQuadVertexStride);
constexpr float kUnitQuadDepth = 0.1f;
} // namespace

bool FillUnitQuadChunk(bool flipVertically, const Rectf& textureRect, TransientGeometryChunk& chunk)
{
    GfxDevice* device = GetGfxDevice();
    TransientGeometryBuffer* buffer = device != nullptr ? GetDeviceTransientGeometryBuffer(*device) : nullptr;
    if (buffer == nullptr || !buffer->GetChunk(kUnitQuadVertexStride, 4, 0, kTransientTopologyQuads, chunk))
        return false;
    // A rectangle with y 0.25 and height 0.5 gives 0.25 and 0.75; flipping exchanges these two and
    // leaves the positions alone.
    float bottom = textureRect.y, top = textureRect.y + textureRect.height;
    if (flipVertically)
        std::swap(bottom, top);
    const float left = textureRect.x, right = textureRect.x + textureRect.width;
    UnitQuadVertex* out = static_cast<UnitQuadVertex*>(chunk.m_Vertices);
    out[0] = {0, 0, kUnitQuadDepth, left, bottom};
    out[1] = {0, 1, kUnitQuadDepth, left, top};
    out[2] = {1, 1, kUnitQuadDepth, right, top};
    out[3] = {1, 0, kUnitQuadDepth, right, bottom};
    // Comes after the last vertex write and passes the counts used: 4 vertices, no indices.
    buffer->ReleaseChunk(chunk, 4, 0);
    return true;
}

void DrawUnitQuadChunk(uint32_t channelMask, const TransientGeometryChunk& chunk)
{
    GfxDevice* device = GetGfxDevice();
    TransientGeometryBuffer* buffer = device != nullptr ? GetDeviceTransientGeometryBuffer(*device) : nullptr;
    if (buffer == nullptr)
        return;
    const StaticVertexLayout& layout = GetUnitQuadLayout();
    buffer->DrawChunk(chunk, channelMask, kUnitQuadChannels, GetStaticLayoutDeclaration(*device, layout, channelMask), nullptr, 0);
}
