// Collider outlines following a sliced or tiled sprite: the tiling record's comparison, the sprite
// frame's grid, pieces moved back unchanged at the natural size, a centre piece scaled about the
// slice's centre, an overhang beyond the sprite keeping its size, the copies of continuous tiling
// with the partial last tile clipped (crossings nearest the previous point first), the merge of
// points within the tolerance, and the box clip of a partial tile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/2D/Sprites/SpriteTilingOutline.h"

namespace
{
// A 1 x 1 sprite, pivot at its centre, drawn at `size` in `mode`.
SpriteTilingProperty UnitSprite(const Vector4f& border, const Vector2f& size, int32_t mode)
{
    SpriteTilingProperty tiling;
    tiling.border = border;
    tiling.pivot = Vector2f(0.5f, 0.5f);
    tiling.oldSize = Vector2f(1.0f, 1.0f);
    tiling.newSize = size;
    tiling.drawMode = mode;
    return tiling;
}

// Tiles `path` (in the sprite frame) in the cell `cell`.
std::vector<std::vector<Vector2f>> TileInCell(const SpriteTilingProperty& tiling, int32_t cell,
    const std::vector<Vector2f>& path, float tolerance = 0.0025f, bool box = false, int32_t minimumPoints = 3)
{
    SpriteSlice slices[9];
    const Vector2f origin(-tiling.newSize.x * tiling.pivot.x, -tiling.newSize.y * tiling.pivot.y);
    const int32_t count = SpriteTiling::ComputeSlices(tiling.border, origin, tiling.newSize, tiling.oldSize, slices);
    const SpriteTilingGrid grid(tiling);
    const Vector2f cellOrigin = grid.CellOrigin(cell);
    Polygon2D input;
    Polygon2D::Path relative;
    for (const Vector2f& p : path)
        relative.push_back(Vector2f(p.x - cellOrigin.x, p.y - cellOrigin.y));
    input.SetPathCount(1);
    input.SetPath(0, relative);
    Polygon2D output;
    for (int32_t s = 0; s < count; ++s)
        if (slices[s].id == cell)
        {
            SpriteSliceOutlineTiling work;
            work.slice = &slices[s];
            work.input = &input;
            work.output = &output;
            work.tiling = tiling;
            work.tolerance = tolerance;
            work.box = box;
            work.minimumPoints = minimumPoints;
            SpriteTiling::TileSliceOutline(work);
        }
    std::vector<std::vector<Vector2f>> paths;
    for (size_t i = 0; i < output.GetPathCount(); ++i)
        paths.emplace_back(output.GetPath(i).begin(), output.GetPath(i).end());
    return paths;
}

void ExpectPath(const std::vector<Vector2f>& actual, const std::vector<Vector2f>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5f) << "point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5f) << "point " << i;
    }
}
} // namespace

TEST(SpriteTilingOutline, RecordsCompareExactlyExceptForTheThreshold)
{
    SpriteTilingProperty a = UnitSprite(Vector4f(0.1f, 0.1f, 0.1f, 0.1f), Vector2f(2, 2), 1);
    a.adaptiveTilingThreshold = 0.5f;
    SpriteTilingProperty b = a;
    b.adaptiveTilingThreshold = 0.5000005f;
    EXPECT_TRUE(a == b);
    b.newSize.x = std::nanf("");
    EXPECT_FALSE(a == b);
    SpriteTilingProperty c = a;
    c.adaptiveTiling = true;
    EXPECT_FALSE(a == c);
}

TEST(SpriteTilingOutline, TheGridFollowsThePivotAndTheBorder)
{
    SpriteTilingProperty tiling = UnitSprite(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), Vector2f(1, 1), 1);
    tiling.pivot = Vector2f(0.0f, 1.0f);
    const SpriteTilingGrid grid(tiling);
    EXPECT_FLOAT_EQ(grid.leftEdge, 0.0f);
    EXPECT_FLOAT_EQ(grid.leftLine, 0.1f);
    EXPECT_FLOAT_EQ(grid.rightLine, 0.7f);
    EXPECT_FLOAT_EQ(grid.topEdge, 0.0f);
    EXPECT_FLOAT_EQ(grid.topLine, -0.4f);
    EXPECT_FLOAT_EQ(grid.bottomLine, -0.8f);
    EXPECT_FLOAT_EQ(grid.CellOrigin(8).x, 0.7f);
    EXPECT_FLOAT_EQ(grid.CellOrigin(8).y, -0.4f);
    EXPECT_TRUE(SpriteTilingGrid::IsOuterSide(6, kSpriteTilingTop));
    EXPECT_FALSE(SpriteTilingGrid::IsOuterSide(4, kSpriteTilingLeft));
}

TEST(SpriteTilingOutline, SlicedPiecesScaleAboutTheirSliceAndOverhangKeepsItsSize)
{
    const Vector4f border(0.25f, 0.25f, 0.25f, 0.25f);
    const std::vector<Vector2f> centrePiece = {{-0.15f, -0.05f}, {0.1f, -0.05f}, {0.1f, 0.2f}};
    struct Row
    {
        const char* what;
        Vector2f size;
        int32_t cell;
        std::vector<Vector2f> piece;
        std::vector<Vector2f> expected;
    };
    const Row rows[] = {
        {"at the natural size every piece stays", Vector2f(1, 1), 4, centrePiece, centrePiece},
        {"the centre scales by 1.5 / 0.5 about its centre", Vector2f(2, 2), 4, centrePiece,
            {{-0.45f, -0.15f}, {0.3f, -0.15f}, {0.3f, 0.6f}}},
        {"beyond the left edge the overhang keeps its 0.1", Vector2f(2, 1), 3, {{-0.6f, -0.1f}, {-0.3f, -0.1f}, {-0.3f, 0.1f}},
            {{-1.1f, -0.1f}, {-0.8f, -0.1f}, {-0.8f, 0.1f}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto paths = TileInCell(UnitSprite(border, row.size, 1), row.cell, row.piece);
        ASSERT_EQ(paths.size(), 1u);
        ExpectPath(paths[0], row.expected);
    }
}

TEST(SpriteTilingOutline, ContinuousTilesRepeatThePieceAndClipTheLastAtItsEdge)
{
    // No border: the centre alone, 1 wide, tiled 2.5 times across a renderer from x = -1.25.
    const SpriteTilingProperty tiling = UnitSprite(Vector4f(), Vector2f(2.5f, 1.0f), 2);
    const std::vector<Vector2f> square = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}};
    const auto paths = TileInCell(tiling, 4, square);
    ASSERT_EQ(paths.size(), 3u);
    ExpectPath(paths[0], {{-1.05f, -0.3f}, {-0.45f, -0.3f}, {-0.45f, 0.3f}, {-1.05f, 0.3f}});
    ExpectPath(paths[1], {{-0.05f, -0.3f}, {0.55f, -0.3f}, {0.55f, 0.3f}, {-0.05f, 0.3f}});
    // The half tile: the right side cut at x = 1.25, the crossing before the kept corner.
    ExpectPath(paths[2], {{0.95f, -0.3f}, {1.25f, -0.3f}, {1.25f, 0.3f}, {0.95f, 0.3f}});
}

TEST(SpriteTilingOutline, PointsWithinTheToleranceMergeAndShortPathsAreDropped)
{
    const SpriteTilingProperty tiling = UnitSprite(Vector4f(), Vector2f(1, 1), 1);
    const std::vector<Vector2f> close = {{-0.3f, -0.3f}, {-0.299f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}};
    const auto merged = TileInCell(tiling, 4, close);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].size(), 3u) << "the second point lay within 0.0025 of the first";
    const std::vector<Vector2f> line = {{-0.3f, -0.3f}, {-0.2999f, -0.3f}, {0.3f, -0.3f}};
    EXPECT_TRUE(TileInCell(tiling, 4, line).empty()) << "two points make no polygon";
}

TEST(SpriteTilingOutline, TheBoxClipMovesCornersOntoThePartialTile)
{
    const SpriteTilingProperty tiling = UnitSprite(Vector4f(), Vector2f(2.5f, 1.0f), 2);
    const auto paths = TileInCell(tiling, 4, {{0.3f, 0.3f}}, 0.0025f, true, 1);
    ASSERT_EQ(paths.size(), 3u) << "one point per tile";
    ExpectPath(paths[0], {{-0.45f, 0.3f}});
    // The corner past the half tile is moved onto its edge.
    ExpectPath(paths[2], {{1.25f, 0.3f}});
}
