// A polygon collider's outline cut along the sprite's nine-slice grid and tiled on the job system:
// a polygon inside the centre cell reaches that cell alone, an outline over the whole sprite
// reaches all nine with the grid crossings clamped into the cells beside each line, repeated points
// are left out,
// and the gathered output is the same on 0 and 8 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sprites/SpritePolygonOutlineTiling.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
SpriteTilingProperty BorderedUnitSprite(const Vector2f& size, int32_t mode)
{
    SpriteTilingProperty tiling;
    tiling.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    tiling.pivot = Vector2f(0.5f, 0.5f);
    tiling.oldSize = Vector2f(1.0f, 1.0f);
    tiling.newSize = size;
    tiling.drawMode = mode;
    return tiling;
}

void SetOnePath(Polygon2D& polygon, const std::vector<Vector2f>& points)
{
    polygon.SetOnePath(points.data(), points.size());
}

std::vector<std::vector<Vector2f>> PathsOf(const Polygon2D& polygon)
{
    std::vector<std::vector<Vector2f>> paths;
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        paths.emplace_back(polygon.GetPath(i).begin(), polygon.GetPath(i).end());
    return paths;
}
} // namespace

TEST(SpritePolygonOutlineTiling, APolygonInsideTheCentreReachesTheCentreCellAlone)
{
    Polygon2D cells[9];
    Polygon2D inside;
    SetOnePath(inside, {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {0.1f, 0.1f}});
    SpriteTiling::SplitOutlineIntoCells(BorderedUnitSprite(Vector2f(1, 1), 1), inside, cells);
    for (int32_t cell = 0; cell < 9; ++cell)
        EXPECT_EQ(cells[cell].GetPathCount(), cell == 4 ? 1u : 0u) << "cell " << cell;
    ASSERT_EQ(cells[4].GetPathCount(), 1u);
    EXPECT_EQ(cells[4].GetPath(0).size(), 3u) << "the repeated point is left out";
    // Relative to the cell's lower-left corner (-0.25, -0.25), from the path's last point on.
    EXPECT_FLOAT_EQ(cells[4].GetPath(0)[0].x, 0.35f);
    EXPECT_FLOAT_EQ(cells[4].GetPath(0)[1].x, 0.15f);
}

TEST(SpritePolygonOutlineTiling, AnOutlineOverTheWholeSpriteReachesEveryCell)
{
    Polygon2D cells[9];
    Polygon2D square;
    SetOnePath(square, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    SpriteTiling::SplitOutlineIntoCells(BorderedUnitSprite(Vector2f(1, 1), 1), square, cells);
    for (int32_t cell = 0; cell < 9; ++cell)
        EXPECT_EQ(cells[cell].GetPathCount(), 1u) << "cell " << cell << ": crossings are clamped into every cell beside a line";
    // The bottom-left cell: its corner and the crossings of its two inner lines.
    ASSERT_EQ(cells[0].GetPathCount(), 1u);
    EXPECT_GE(cells[0].GetPath(0).size(), 3u);
}

TEST(SpritePolygonOutlineTiling, TheGatheredOutlineIsTheSameOnZeroAndEightWorkers)
{
    const SpriteTilingProperty tiling = BorderedUnitSprite(Vector2f(2.6f, 1.7f), 2);
    Polygon2D outline;
    SetOnePath(outline, {{-0.45f, -0.45f}, {0.4f, -0.48f}, {0.47f, 0.1f}, {0.3f, 0.46f}, {-0.2f, 0.3f}, {-0.48f, 0.42f}});
    std::vector<std::vector<std::vector<Vector2f>>> results;
    for (int32_t workers : {0, 8})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Sprite Outline Jobs", "Sprite Outline Worker", workers);
        Polygon2D output;
        JobFence fence;
        SpriteTiling::SchedulePolygonOutline(fence, tiling, 3, outline, output, 0.0025f);
        SyncFence(fence);
        results.push_back(PathsOf(output));
        if (workers > 0)
            DestroyJobQueue();
    }
    ASSERT_FALSE(results[0].empty());
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t p = 0; p < results[0].size(); ++p)
    {
        ASSERT_EQ(results[0][p].size(), results[1][p].size()) << "path " << p;
        for (size_t i = 0; i < results[0][p].size(); ++i)
        {
            EXPECT_EQ(results[0][p][i].x, results[1][p][i].x);
            EXPECT_EQ(results[0][p][i].y, results[1][p][i].y);
        }
    }
    for (const auto& path : results[0])
        EXPECT_GE(path.size(), 3u) << "shorter tiled paths are dropped";
}
