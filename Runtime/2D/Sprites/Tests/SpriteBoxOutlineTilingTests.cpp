// A box collider's box following a sliced or tiled sprite: one quad between the tiled corners when
// sliced, one quad over the renderer for a box over the whole sprite when tiled, one quad per
// centre tile for a box from inside the centre to the top-right cell, corners in an empty border
// counted in the inner row, and the same quads from the job.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sprites/SpriteBoxOutlineTiling.h"
#include "Runtime/2D/Sprites/SpriteTilingOutline.h"
#include "Runtime/Core/Jobs/JobFence.h"

namespace
{
SpriteTilingProperty BorderedSprite(const Vector4f& border, const Vector2f& size, int32_t mode)
{
    SpriteTilingProperty tiling;
    tiling.border = border;
    tiling.pivot = Vector2f(0.5f, 0.5f);
    tiling.oldSize = Vector2f(1.0f, 1.0f);
    tiling.newSize = size;
    tiling.drawMode = mode;
    return tiling;
}

// Each quad as (x0, y0, x1, y1) from its first and third points.
std::vector<Vector4f> QuadsOf(const Polygon2D& output)
{
    std::vector<Vector4f> quads;
    for (size_t i = 0; i < output.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = output.GetPath(i);
        EXPECT_EQ(path.size(), 4u);
        if (path.size() == 4)
            quads.push_back(Vector4f(path[0].x, path[0].y, path[2].x, path[2].y));
    }
    return quads;
}

void ExpectQuad(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

const Vector4f kQuarterBorder(0.25f, 0.25f, 0.25f, 0.25f);
} // namespace

TEST(SpriteBoxOutlineTiling, SlicedAndWholeSpriteBoxesGiveOneQuadOverTheRenderer)
{
    struct Row
    {
        const char* what;
        int32_t mode;
        Vector2f size;
    };
    for (const Row& row : {Row{"sliced", 1, Vector2f(2.0f, 3.0f)}, Row{"tiled, corners in the corner cells", 2, Vector2f(2.6f, 1.9f)}})
    {
        SCOPED_TRACE(row.what);
        Polygon2D output;
        SpriteTiling::TileBoxOutline(BorderedSprite(kQuarterBorder, row.size, row.mode), Vector4f(-0.5f, -0.5f, 0.5f, 0.5f),
            output, 0.0025f);
        const std::vector<Vector4f> quads = QuadsOf(output);
        ASSERT_EQ(quads.size(), 1u);
        ExpectQuad(quads[0], Vector4f(-row.size.x / 2, -row.size.y / 2, row.size.x / 2, row.size.y / 2));
    }
}

TEST(SpriteBoxOutlineTiling, ABoxFromTheCentreToTheTopRightTakesAQuadPerCentreTile)
{
    // A centre of 0.5 x 0.5 drawn 1.5 x 1.0 in continuous tiles: 3 x 2 of them.
    const SpriteTilingProperty tiling = BorderedSprite(kQuarterBorder, Vector2f(2.0f, 1.5f), 2);
    Polygon2D output;
    SpriteTiling::TileBoxOutline(tiling, Vector4f(0.0f, 0.0f, 0.5f, 0.5f), output, 0.0025f);
    const std::vector<Vector4f> quads = QuadsOf(output);
    ASSERT_EQ(quads.size(), 6u);
    // The first centre tile spans (-0.75, -0.5) to (-0.25, 0); the corner's copy lies at its middle.
    ExpectQuad(quads[0], Vector4f(-0.5f, -0.25f, -0.25f, 0.0f));
    // The last one reaches the tiled upper-right corner: the renderer's corner.
    EXPECT_NEAR(quads[5].z, 1.0f, 1e-5f);
    EXPECT_NEAR(quads[5].w, 0.75f, 1e-5f);
}

TEST(SpriteBoxOutlineTiling, ACornerInAnEmptyBorderCountsInTheInnerRow)
{
    const SpriteTilingProperty tiling = BorderedSprite(Vector4f(0.25f, 0.0f, 0.25f, 0.25f), Vector2f(1, 1), 1);
    const SpriteTilingGrid grid(tiling);
    EXPECT_EQ(SpriteTiling::GetCellOfPoint(grid, Vector2f(-0.4f, -0.5f)), 3) << "no bottom row: the middle one";
    EXPECT_EQ(SpriteTiling::GetCellOfPoint(grid, Vector2f(0.4f, 0.4f)), 8);
    EXPECT_EQ(SpriteTiling::GetCellOfPoint(grid, Vector2f(0.0f, 0.0f)), 4);
}

TEST(SpriteBoxOutlineTiling, TheJobGivesTheSameQuads)
{
    const SpriteTilingProperty tiling = BorderedSprite(kQuarterBorder, Vector2f(2.0f, 1.5f), 2);
    Polygon2D direct;
    SpriteTiling::TileBoxOutline(tiling, Vector4f(0.0f, 0.0f, 0.5f, 0.5f), direct, 0.0025f);
    Polygon2D scheduled;
    JobFence fence;
    SpriteTiling::ScheduleBoxOutline(fence, tiling, Vector4f(0.0f, 0.0f, 0.5f, 0.5f), scheduled, 0.0025f);
    SyncFence(fence);
    const std::vector<Vector4f> a = QuadsOf(direct);
    const std::vector<Vector4f> b = QuadsOf(scheduled);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ExpectQuad(b[i], a[i]);
}
