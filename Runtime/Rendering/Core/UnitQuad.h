#pragma once
// A quad over the unit square (z 0.1) with a texture rectangle, written into the device's
// transient geometry buffer and drawn from it within the frame. Thread of the device.
#include <cstdint>

struct Rectf;
struct TransientGeometryChunk;

/// Writes the quad: vertices (0, 0), (0, 1), (1, 1), (1, 0) with u from the rectangle's left to
/// right and v from its bottom to top (swapped with `flipVertically`). False when no chunk could
/// be had.
bool FillUnitQuadChunk(bool flipVertically, const Rectf& textureRect, TransientGeometryChunk& chunk);
/// Draws a chunk FillUnitQuadChunk wrote.
void DrawUnitQuadChunk(uint32_t channelMask, const TransientGeometryChunk& chunk);
