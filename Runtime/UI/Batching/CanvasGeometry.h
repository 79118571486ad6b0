#pragma once
// The vertices and 16-bit indices of a canvas's batches, written into the canvas's mapped vertex
// and index buffers. A vertex holds position, the optional normal, a colour as four bytes, texture
// coordinate 0, the optional coordinates 1 to 3 and the optional tangent, in that order; the
// canvas's channel flags pick the optional channels. Indices count from their batch's first vertex.
#include <cstdint>

struct CanvasGeometryItem;

/// The canvas's additional shader channels.
enum CanvasChannelFlags : int32_t
{
    kCanvasChannelTexCoord1 = 1,
    kCanvasChannelTexCoord2 = 2,
    kCanvasChannelTexCoord3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16,
};

/// The vertex channels (bit i for channel i: 0 position, 1 normal, 2 colour, 3-6 texture
/// coordinates 0-3, 7 tangent) the flags select; position, colour and coordinate 0 always.
uint32_t GetCanvasChannelMask(int32_t channelFlags);
/// 24 bytes plus 12 (normal), 8 per extra coordinate and 16 (tangent).
uint32_t GetCanvasVertexStride(int32_t channelFlags);

struct CanvasGeometryWriteSettings
{
    /// Colours are converted from gamma to linear.
    bool m_LinearColorSpace = false;
    /// The device takes colour bytes with red and blue exchanged, as meshes then store them.
    bool m_SwapRedBlue = false;
    int32_t m_ChannelFlags = 0;
};

/// Writes every valid item's vertices and indices one after another. Nothing is written past
/// `vertexBytes` or `indexBytes`; a source range outside its mesh writes zero vertices and
/// indices to the item's first vertex, and an index outside the item's vertices points at its
/// first vertex, so no index leaves its batch. Null outputs write nothing. Any thread.
void WriteCanvasGeometry(const CanvasGeometryItem* items, int32_t count, const CanvasGeometryWriteSettings& settings,
    void* vertices, uint32_t vertexBytes, void* indices, uint32_t indexBytes);
