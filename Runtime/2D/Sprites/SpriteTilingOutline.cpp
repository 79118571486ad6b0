/*
 * Moves a collider's outline along with a sliced or tiled sprite. SpriteTilingGrid places the cut
 * lines around the pivot and gives each cell's origin; TileSliceOutline takes one slice with its
 * cell's paths and writes up to one copy of each path per tile. Both number cells as column + 3 *
 * row, like SpriteSlice::id, so the grid, the side table and the slices must change together. A
 * full tile scales its points through ScaleAxis; a partial one clips them and, for polygons, adds
 * the crossings CrossSegmentWithLine finds.
 */
#include "Runtime/2D/Sprites/SpriteTilingOutline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Per cell (column + 3 * row): left, bottom, right, top is the sprite's outside.
constexpr bool kOuterSides[9][4] = {
    {true, true, false, false}, {false, true, false, false}, {false, true, true, false},
    {true, false, false, false}, {false, false, false, false}, {false, false, true, false},
    {true, false, false, true}, {false, false, false, true}, {false, false, true, true},
};

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Compares with every point in the list, not only the last, so an outline that comes back to
// within the tolerance of an earlier point loses the later one. The tolerance is passed squared.
bool HoldsNear(const Polygon2D::Path& points, const Vector2f& p, float tolerance2)
{
    for (const Vector2f& q : points)
        if (SquaredDistance(p, q) <= tolerance2)
            return true;
    return false;
}

// A point of a full tile, per axis: scaled about the slice's centre inside the slice's source
// extent (and outside it on an inner side), the overhang beyond an outer side keeping its size.
float ScaleAxis(float v, float source, float half, float scale, bool lowerInner)
{
    if ((v >= 0.0f && v <= source) || (v < 0.0f && lowerInner))
        return (v - half) * scale;
    // Beyond the extent the edge is scaled but the overhang is not: with source 2, half 1 and
    // scale 3, v = 2.5 gives 3 + (1.5 - 1) = 3.5 from the centre, 0.5 past the scaled edge.
    const float sign = v > 0.0f ? 1.0f : -1.0f;
    return sign * (scale * half + (std::fabs(v - half) - half));
}
} // namespace

// A positive product of the signed distances means both ends lie on one side; an end exactly on
// the line gives 0 and counts as a hit. From x = 1 to x = 5 against x = 2: da = -1, db = 3, t =
// 0.25, hit at x = 2. On false, hit is left untouched.
bool CrossSegmentWithLine(const Vector2f& a, const Vector2f& b, int32_t axis, float value, Vector2f& hit)
{
    const float da = (axis == 0 ? a.x : a.y) - value;
    const float db = (axis == 0 ? b.x : b.y) - value;
    if (da == db || da * db > 0.0f)
        return false;
    const float t = da / (da - db);
    hit = Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    return true;
}

// Borders, pivot and sizes must match exactly, and a NaN in one of them makes a value unequal even
// to itself. Only the threshold has slack, 0.000001.
bool operator==(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    const float fa[10] = {a.border.x, a.border.y, a.border.z, a.border.w, a.pivot.x, a.pivot.y, a.oldSize.x, a.oldSize.y,
        a.newSize.x, a.newSize.y};
    const float fb[10] = {b.border.x, b.border.y, b.border.z, b.border.w, b.pivot.x, b.pivot.y, b.oldSize.x, b.oldSize.y,
        b.newSize.x, b.newSize.y};
    for (int i = 0; i < 10; ++i)
        if (!(fa[i] == fb[i]))
            return false;
    return a.drawMode == b.drawMode && a.adaptiveTiling == b.adaptiveTiling &&
        std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= 0.000001f;
}

// The pivot is at 0 and each line is measured from it: width 4, pivot 0.5 and borders of 1 give
// -2, -1, 1 and 2 from left to right.
SpriteTilingGrid::SpriteTilingGrid(const SpriteTilingProperty& tiling)
{
    const float w = tiling.oldSize.x;
    const float h = tiling.oldSize.y;
    const float px = tiling.pivot.x;
    const float py = tiling.pivot.y;
    leftEdge = -px * w;
    leftLine = tiling.border.x - px * w;
    rightLine = w - tiling.border.z - px * w;
    rightEdge = w - px * w;
    bottomEdge = -py * h;
    bottomLine = tiling.border.y - py * h;
    topLine = h - tiling.border.w - py * h;
    topEdge = h - py * h;
}

// Expects a cell from 0 to 8. Cell 5 is column 2, row 1, so its origin is (rightLine, bottomLine).
Vector2f SpriteTilingGrid::CellOrigin(int32_t cell) const
{
    const int32_t column = cell % 3;
    const int32_t row = cell / 3;
    return Vector2f(column == 0 ? leftEdge : column == 1 ? leftLine : rightLine,
        row == 0 ? bottomEdge : row == 1 ? bottomLine : topLine);
}

// The range test comes before the table lookup, so a cell or side out of range reads as an inner
// side.
bool SpriteTilingGrid::IsOuterSide(int32_t cell, int32_t side)
{
    return cell >= 0 && cell < 9 && side >= 0 && side < 4 && kOuterSides[cell][side];
}

namespace SpriteTiling
{
void TileSliceOutline(const SpriteSliceOutlineTiling& work)
{
    const SpriteSlice& slice = *work.slice;
    const Polygon2D& input = *work.input;
    if (input.GetPathCount() == 0)
        return;
    const int32_t cell = slice.id;
    const bool leftInner = !SpriteTilingGrid::IsOuterSide(cell, kSpriteTilingLeft);
    const bool bottomInner = !SpriteTilingGrid::IsOuterSide(cell, kSpriteTilingBottom);
    const bool rightOuter = SpriteTilingGrid::IsOuterSide(cell, kSpriteTilingRight);
    const bool topOuter = SpriteTilingGrid::IsOuterSide(cell, kSpriteTilingTop);
    const float sw = slice.sourceSize.x;
    const float sh = slice.sourceSize.y;
    const float X = slice.targetPosition.x;
    const float Y = slice.targetPosition.y;
    const SpriteTileLayout layout = GetTileLayout(slice, work.tiling.drawMode, work.tiling.adaptiveTiling,
        work.tiling.adaptiveTilingThreshold);
    const float tw = layout.tileSize.x;
    const float th = layout.tileSize.y;
    const float tx = layout.tileCounts.x;
    const float ty = layout.tileCounts.y;
    const float kx = tw / sw;
    const float ky = th / sh;
    const float hw = sw * 0.5f;
    const float hh = sh * 0.5f;
    // How far an overhang moves back when the drawn slice is smaller than its source: sw = 2 drawn
    // at 1.5 gives ex = -0.5, so a point at 2.3 lands at 1.8, still 0.3 past the drawn edge.
    const float ex = slice.targetSize.x < sw ? slice.targetSize.x - sw : 0.0f;
    const float ey = slice.targetSize.y < sh ? slice.targetSize.y - sh : 0.0f;
    const float tolerance2 = work.tolerance * work.tolerance;
    // Counts past the generator's limits never reach a collider; a NaN count makes no tile.
    if (!(tx >= 0.0f && ty >= 0.0f) || double(std::ceil(tx)) * std::ceil(ty) > kSpriteTilingMaxVertices)
        return;

    Polygon2D::Path points(kMemTempJobAlloc);
    Polygon2D::Path candidates(kMemTempJobAlloc);
    for (int32_t r = 0; float(r) < ty; ++r)
    {
        // With ty = 2.5 the rows get 1, 1 and 0.5. Adaptive tiles are all whole, so the clipping
        // below is reached only without adaptive tiling.
        const float fy = ty - float(r) > 1.0f || work.tiling.adaptiveTiling ? 1.0f : ty - float(r);
        for (int32_t c = 0; float(c) < tx; ++c)
        {
            const float fx = tx - float(c) > 1.0f || work.tiling.adaptiveTiling ? 1.0f : tx - float(c);
            const bool full = fx == 1.0f && fy == 1.0f;
            const Vector2f limit(fx * tw, fy * th);
            const Vector2f offset(X + float(c) * tw + tw * 0.5f - hw, Y + float(r) * th + th * 0.5f - hh);
            for (size_t pathIndex = 0; pathIndex < input.GetPathCount(); ++pathIndex)
            {
                const Polygon2D::Path& path = input.GetPath(pathIndex);
                if (path.empty())
                    continue;
                points.clear();
                // Starting from the last point makes the closing edge count for the first point's
                // crossings.
                Vector2f prev = path.back();
                for (const Vector2f& p : path)
                {
                    if (full)
                    {
                        const Vector2f moved(X + float(c) * tw + tw * 0.5f + ScaleAxis(p.x, sw, hw, kx, leftInner),
                            Y + float(r) * th + th * 0.5f + ScaleAxis(p.y, sh, hh, ky, bottomInner));
                        if (!HoldsNear(points, moved, tolerance2))
                            points.push_back(moved);
                        prev = p;
                        continue;
                    }
                    candidates.clear();
                    auto add = [&](const Vector2f& at) {
                        const Vector2f moved(offset.x + at.x, offset.y + at.y);
                        if (!HoldsNear(points, moved, tolerance2) && !HoldsNear(candidates, moved, tolerance2))
                            candidates.push_back(moved);
                    };
                    Vector2f at = p;
                    Vector2f before = prev;
                    if (at.x > limit.x || at.y > limit.y)
                    {
                        // Without an outer side here the point is dropped, and the crossings or
                        // the box clip below stand in for it.
                        if (rightOuter || topOuter)
                        {
                            auto clip = [&](Vector2f& q) {
                                q.x = q.x > sw ? q.x + ex : (q.x > limit.x ? limit.x : q.x);
                                q.y = q.y > sh ? q.y + ey : (q.y > limit.y ? limit.y : q.y);
                            };
                            clip(at);
                            clip(before);
                            add(at);
                        }
                    }
                    else
                    {
                        if (leftInner)
                            at.x = std::max(0.0f, at.x);
                        if (bottomInner)
                            at.y = std::max(0.0f, at.y);
                        add(at);
                    }
                    if (work.box)
                    {
                        // A box corner past an inner edge is moved onto it rather than replaced by
                        // crossings; an unchanged corner merges with the one added above.
                        Vector2f q = at;
                        if (leftInner)
                            q.x = std::max(0.0f, q.x);
                        if (bottomInner)
                            q.y = std::max(0.0f, q.y);
                        if (!rightOuter && q.x >= limit.x)
                            q.x = limit.x;
                        if (!topOuter && q.y >= limit.y)
                            q.y = limit.y;
                        add(q);
                    }
                    else
                    {
                        Vector2f hit;
                        // A crossing of one limit can lie past the other, so both coordinates are
                        // capped to the tile.
                        if (!rightOuter && CrossSegmentWithLine(at, before, 0, limit.x, hit))
                            add(Vector2f(std::min(limit.x, hit.x), std::min(limit.y, hit.y)));
                        if (!topOuter && CrossSegmentWithLine(at, before, 1, limit.y, hit))
                            add(Vector2f(std::min(limit.x, hit.x), std::min(limit.y, hit.y)));
                    }
                    // Sorting by distance from the previous point restores the direction of
                    // travel. Entering from x = 1.5 to 0.5 with the limit at 1 adds 0.5 first,
                    // then the crossing at 1; distances of 1 and 0.5 put the crossing first.
                    const Vector2f reference(prev.x + X + float(c) * tw, prev.y + Y + float(r) * th);
                    std::sort(candidates.begin(), candidates.end(), [&](const Vector2f& a, const Vector2f& b) {
                        return SquaredDistance(a, reference) < SquaredDistance(b, reference);
                    });
                    for (const Vector2f& q : candidates)
                        points.push_back(q);
                    prev = p;
                }
                if (int32_t(points.size()) >= work.minimumPoints)
                {
                    Polygon2D& output = *work.output;
                    const size_t count = output.GetPathCount();
                    output.SetPathCount(count + 1);
                    output.SetPath(int32_t(count), points);
                }
            }
        }
    }
}
} // namespace SpriteTiling
