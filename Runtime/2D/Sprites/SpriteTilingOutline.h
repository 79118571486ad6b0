#pragma once
// What the 2D colliders' outlines share to follow a sliced or tiled sprite: the sprite frame's
// nine-slice grid (the sprite drawn at its natural size around its pivot), the cells a collider's
// outline is cut into, and the tiling of one slice's outline pieces exactly like the slice's
// texture: scaled about the slice's centre when sliced, repeated per tile when tiled, clipped on a
// partial tile, what lies outside the sprite keeping its size. Any thread for distinct slices.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Vector2.h"

/// Where the segment from a to b meets the line `axis` = value (axis 0: x, 1: y); false when it
/// does not reach it or runs along it.
bool CrossSegmentWithLine(const Vector2f& a, const Vector2f& b, int32_t axis, float value, Vector2f& hit);

/// The grid lines of the sprite frame and each cell's origin and outer sides.
struct SpriteTilingGrid
{
    explicit SpriteTilingGrid(const SpriteTilingProperty& tiling);

    float leftEdge, leftLine, rightLine, rightEdge;
    float bottomEdge, bottomLine, topLine, topEdge;

    /// The corner a cell's points are stored relative to.
    Vector2f CellOrigin(int32_t cell) const;
    /// Whether the cell's left, bottom, right, top side is the sprite's outside.
    static bool IsOuterSide(int32_t cell, int32_t side);
};

/// Sides of a cell, in IsOuterSide's order.
enum SpriteTilingSide : int32_t
{
    kSpriteTilingLeft = 0,
    kSpriteTilingBottom = 1,
    kSpriteTilingRight = 2,
    kSpriteTilingTop = 3,
};

/// One slice's tiling: the slice, its cell's input paths (relative to the cell origin), the output
/// paths in the renderer's frame, and the settings the colliders give.
struct SpriteSliceOutlineTiling
{
    const SpriteSlice* slice = nullptr;
    const Polygon2D* input = nullptr;
    Polygon2D* output = nullptr;
    SpriteTilingProperty tiling;
    /// Points closer than this are merged.
    float tolerance = 0.0025f;
    /// A tiled path of fewer points is dropped.
    int32_t minimumPoints = 3;
    /// The box collider's clip (corners moved onto the tile) instead of the polygon's crossings.
    bool box = false;
};

namespace SpriteTiling
{
/// Appends the tiled copies of the input paths to the output, tile by tile, row by row.
void TileSliceOutline(const SpriteSliceOutlineTiling& work);
} // namespace SpriteTiling
