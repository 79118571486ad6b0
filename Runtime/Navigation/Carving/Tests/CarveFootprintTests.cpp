/*
 * Cuts a small flat tile with convex plane volumes and checks the hulls that come back: how many
 * there are, which polygons each one lists and which planes bound it. Box obstacles enter through
 * Hulls, which has BuildCarveVolume make the planes. Hand-made plane sets skip that step and enter
 * at HullsOfVolume, the common path into BuildFootprintHulls. Planes, box corners and test points
 * are relative to the tile's centre, while obstacle bounds stay in the tile's own frame until
 * HullsOfVolume subtracts the centre. Mixing the two frames shifts a cut by 3 units in x and z.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Navigation/Carving/CarveFootprint.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr float kFootprintRadius = 0.25f;
constexpr float kFootprintHeight = 2.0f;

// A writer-made flat tile at y 0 of 3 x 3 quads, each 2 units wide (the tile spans [0, 6] in x and z),
// with its detail index; positions are tile-centred.
struct FootprintTestTile
{
    // header points into this buffer, so the blob must not be resized or replaced once the
    // constructor is done. A copied FootprintTestTile would still read the header of the one it
    // was copied from.
    dynamic_array<uint8_t> blob{kMemAI};
    TileArrays arrays = {};
    const TileHeader* header = nullptr;
    Vector3f centre;
    DetailIndex index;

    NavTestGrid grid;

    explicit FootprintTestTile(std::vector<int> holes = {})
    {
        // 12 cells of 0.5 make a side of 6 units, and 3 quads along it are 2 units wide each. The
        // coordinates in the tests rest on these numbers, so changing one moves every expected
        // cut.
        grid.quadsPerSide = 3;
        grid.cellsPerTile = 12;
        grid.cellSize = 0.5f;
        grid.holes = holes;
        blob = MakeGridTile(grid);
        EXPECT_EQ(ValidateTileBlob(blob.data(), blob.size(), &arrays), kNavSucceeded);
        header = reinterpret_cast<const TileHeader*>(blob.data());
        // The middle of the header's bounds: (0 + 6) / 2 = 3 in x and z. The detail index is built
        // around the same point, so it shares a frame with the clip planes.
        centre = Vector3f((header->boundsMin[0] + header->boundsMax[0]) * 0.5f,
            (header->boundsMin[1] + header->boundsMax[1]) * 0.5f, (header->boundsMin[2] + header->boundsMax[2]) * 0.5f);
        index.Build(*header, arrays, centre);
    }

    // The hulls of an upright box (tile frame, not centred) as the carved-tile builder makes them.
    bool Hulls(const Vector3f& boxCentre, const Vector3f& extents, dynamic_array<CarveHull>& hulls, float tolerance = 0.01f)
    {
        CarveShape shape;
        shape.extents = extents;
        shape.axisX = Vector3f(1, 0, 0);
        shape.axisY = Vector3f(0, 1, 0);
        shape.axisZ = Vector3f(0, 0, 1);
        // The bounds keep the tile's frame, unlike the corners below, which have the centre
        // subtracted already. HullsOfVolume subtracts it from the bounds later, so doing it here
        // too would count it twice.
        shape.shapeBoundsMin = boxCentre - extents;
        shape.shapeBoundsMax = boxCentre + extents;
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = boxCentre - centre + Vector3f((i & 1) ? extents.x : -extents.x, (i & 2) ? extents.y : -extents.y,
                                                  (i & 4) ? extents.z : -extents.z);
        dynamic_array<ClipPlane> volume(kMemTempAlloc);
        EXPECT_TRUE(BuildCarveVolume(volume, shape, centre, corners, 8, kFootprintRadius, kFootprintHeight));
        return HullsOfVolume(volume, shape.shapeBoundsMin, shape.shapeBoundsMax, hulls, tolerance);
    }

    bool HullsOfVolume(const dynamic_array<ClipPlane>& volume, const Vector3f& boundsMin, const Vector3f& boundsMax,
        dynamic_array<CarveHull>& hulls, float tolerance)
    {
        // The query box is wider than the volume: 1.415 is just over the square root of 2, so each
        // side gains about 0.354 for a radius of 0.25. Height is added downward only, 2.83 below
        // the obstacle and nothing above, because an obstacle affects agents standing beneath it.
        const float side = 1.415f * kFootprintRadius;
        const Vector3f boxMin = boundsMin - centre - Vector3f(side, 1.415f * kFootprintHeight, side);
        const Vector3f boxMax = boundsMax - centre + Vector3f(side, 0, side);
        bool overCapacity = false;
        const bool result = BuildFootprintHulls(hulls, volume, boxMin, boxMax, index, *header, arrays.polygons, tolerance,
            centre, overCapacity);
        // Volumes sent through here must fit the clipper. A test that expects the flag has to call
        // BuildFootprintHulls itself.
        EXPECT_FALSE(overCapacity);
        return result;
    }

    int Polygon(int x, int z) const { return GridPolygonIndex(grid, x, z); }
};

std::vector<int32_t> FootprintSorted(const dynamic_array<int32_t>& list)
{
    // Sorted copies let the tests compare which polygons a hull holds without depending on the
    // order they were gathered in.
    std::vector<int32_t> sorted(list.begin(), list.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Whether a tile-centred x-z point lies inside every plane of a hull.
bool FootprintInside(const CarveHull& hull, float x, float z)
{
    for (const ClipPlane& plane : hull.planes)
    {
        // A positive distance is outside. The 1e-4 slack absorbs rounding yet stays far below the
        // 0.01 by which the tests step inside or outside an outline.
        if (plane.Distance(Vector3f(x, 0, z)) > 1e-4f)
            return false;
    }
    return true;
}
} // namespace

TEST(CarveFootprint, AnObstacleOverLinkedPolygonsGivesOneHullOfTheCutPolygons)
{
    FootprintTestTile tile;
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // A box over the edge between quads (1, 1) and (2, 1): x in [3.5, 4.5], z in [2.5, 3.5].
    ASSERT_TRUE(tile.Hulls(Vector3f(4, 1, 3), Vector3f(0.5f, 1, 0.5f), hulls));
    ASSERT_EQ(hulls.size(), 1u) << "every near polygon of the tile is linked to the others";
    EXPECT_EQ(FootprintSorted(hulls[0].polygons), (std::vector<int32_t>{tile.Polygon(1, 1), tile.Polygon(2, 1)}));
    // The hull is the box grown by the radius, tile-centred (centre (3, 3)).
    EXPECT_TRUE(FootprintInside(hulls[0], 1.5f + 0.24f, 0.5f + 0.24f));
    // Grown by 0.25, the box covers 0.25 to 1.75 in centred x and -0.75 to 0.75 in z. The probes
    // sit 0.01 on either side of those limits: 0.26 and 1.74 are inside, 1.76 is not.
    EXPECT_TRUE(FootprintInside(hulls[0], 0.5f - 0.24f, -0.5f - 0.24f));
    EXPECT_FALSE(FootprintInside(hulls[0], 1.5f + 0.26f, 0));
    EXPECT_FALSE(FootprintInside(hulls[0], 1, 0.5f + 0.26f));
    // One plane per side of the grown box. The seam between the two quads, at centred x 1, must
    // not leave a plane inside the hull.
    EXPECT_EQ(hulls[0].planes.size(), 4u);
}

TEST(CarveFootprint, PolygonsWithoutALinkBetweenThemGetAHullEach)
{
    // The middle column is a hole: columns 0 and 2 are two patches.
    FootprintTestTile tile({1, 4, 7});
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // Grown, the box spans x 1.25 to 4.75, so it bridges the hole from 2 to 4 and touches both
    // outer columns. Its z range of 2.25 to 3.75 stays within the middle row.
    ASSERT_TRUE(tile.Hulls(Vector3f(3, 1, 3), Vector3f(1.5f, 1, 0.5f), hulls));
    ASSERT_EQ(hulls.size(), 2u);
    EXPECT_EQ(FootprintSorted(hulls[0].polygons), (std::vector<int32_t>{tile.Polygon(0, 1)}));
    EXPECT_EQ(FootprintSorted(hulls[1].polygons), (std::vector<int32_t>{tile.Polygon(2, 1)}));
    // Each outline is the volume's cut through its own patch only: x up to 2 and from 4 (centred -1 and 1).
    EXPECT_TRUE(FootprintInside(hulls[0], -1.5f, 0));
    EXPECT_FALSE(FootprintInside(hulls[0], -0.9f, 0));
    EXPECT_TRUE(FootprintInside(hulls[1], 1.5f, 0));
    EXPECT_FALSE(FootprintInside(hulls[1], 0.9f, 0));
}

TEST(CarveFootprint, EveryNearPolygonIsInExactlyOnePatch)
{
    // No hole gives one patch of 9 quads, the middle column removed gives two patches, and holes 3
    // and 5 leave the outer rows joined only through quad 4.
    for (const std::vector<int>& holes : {std::vector<int>{}, std::vector<int>{1, 4, 7}, std::vector<int>{3, 5}})
    {
        SCOPED_TRACE(holes.size());
        FootprintTestTile tile(holes);
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        // The box spans -1 to 7 in x and z, more than the whole tile, so every polygon is cut and
        // has to turn up in some hull.
        ASSERT_TRUE(tile.Hulls(Vector3f(3, 1, 3), Vector3f(4, 1, 4), hulls));
        std::vector<int32_t> all;
        for (const CarveHull& hull : hulls)
            all.insert(all.end(), hull.polygons.begin(), hull.polygons.end());
        std::sort(all.begin(), all.end());
        // With the count equal to the polygon count and the sorted list equal to 0, 1, 2 and so
        // on, no polygon can be missing or listed twice. The assertion also keeps the loop below
        // within the list.
        ASSERT_EQ(int(all.size()), tile.header->polygonCount);
        for (int32_t p = 0; p < tile.header->polygonCount; ++p)
            EXPECT_EQ(all[size_t(p)], p);
    }
}

TEST(CarveFootprint, AnObstacleHigherThanTheAgentAboveTheSurfaceCutsNothing)
{
    FootprintTestTile tile;
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // Its bottom at 2.5: within the query box's 1.415 agent heights, above the volume's one.
    ASSERT_TRUE(tile.Hulls(Vector3f(3, 3, 3), Vector3f(0.5f, 0.5f, 0.5f), hulls)) << "some polygon was near";
    ASSERT_FALSE(hulls.empty());
    for (const CarveHull& hull : hulls)
        EXPECT_TRUE(hull.polygons.empty());
    // Here the bottom is at 4.5 and the query box ends at 1.67, above the surface. The array still
    // holds the earlier hulls, so finding it empty afterwards shows that the call clears old
    // results.
    EXPECT_FALSE(tile.Hulls(Vector3f(3, 5, 3), Vector3f(0.5f, 0.5f, 0.5f), hulls)) << "nothing near at all";
    EXPECT_TRUE(hulls.empty());
}

TEST(CarveFootprint, AFootprintReachingATileSideIsNotSimplified)
{
    FootprintTestTile tile;
    // A vertical 24-sided prism of radius 1 whose corners a tolerance of 0.1 would smooth away.
    const auto prism = [](float cx, float cz) {
        dynamic_array<ClipPlane> planes(kMemTempAlloc);
        for (int i = 0; i < 24; ++i)
        {
            // The angle runs backwards so that (-dz, dx) points out of the prism. The first edge
            // goes from (1, 0) to about (0.966, -0.259), which gives the normal (0.99, -0.13).
            const float a = -6.2831853f * float(i) / 24.0f, b = -6.2831853f * float(i + 1) / 24.0f;
            const float x0 = cx + std::cos(a), z0 = cz + std::sin(a), x1 = cx + std::cos(b), z1 = cz + std::sin(b);
            const float length = std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
            const float nx = -(z1 - z0) / length, nz = (x1 - x0) / length;
            planes.push_back(ClipPlane{nx, 0, nz, -(nx * x0 + nz * z0)});
        }
        // This pair of planes only limits y to -3 to 3, well clear of the flat surface, so the
        // sides alone shape the outline.
        planes.push_back(ClipPlane{0, -1, 0, -3});
        planes.push_back(ClipPlane{0, 1, 0, -3});
        return planes;
    };
    struct Case
    {
        const char* name;
        float cx; // tile-centred; the +x side is at 3
        bool simplified;
    };
    // With radius 1 the first prism spans centred x -0.8 to 1.2 and the second 1.5 to 3.5, across
    // the side at 3. A corner lies 1 - cos 15°, about 0.034, off the line between its neighbours,
    // so a tolerance of 0.1 may drop it.
    const Case cases[] = {
        {"away from every side", 0.2f, true},
        {"across the +x side", 2.5f, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const dynamic_array<ClipPlane> volume = prism(row.cx, 0.1f);
        // The prism is already centred, so the centre is added here for HullsOfVolume to take away
        // again.
        const Vector3f low = tile.centre + Vector3f(row.cx - 1, -3, 0.1f - 1);
        const Vector3f high = tile.centre + Vector3f(row.cx + 1, 3, 0.1f + 1);
        dynamic_array<CarveHull> exact(kMemTempAlloc), smoothed(kMemTempAlloc);
        // Tolerance 0 gives the unsimplified outline as the reference, so no plane count has to be
        // written into the test.
        ASSERT_TRUE(tile.HullsOfVolume(volume, low, high, exact, 0.0f));
        ASSERT_TRUE(tile.HullsOfVolume(volume, low, high, smoothed, 0.1f));
        ASSERT_EQ(exact.size(), 1u);
        ASSERT_EQ(smoothed.size(), 1u);
        if (row.simplified)
            EXPECT_LT(smoothed[0].planes.size(), exact[0].planes.size());
        else
            EXPECT_EQ(smoothed[0].planes.size(), exact[0].planes.size());
    }
}

TEST(CarveFootprint, OutlineEdgesShorterThanAHundredthOfAMillimetreGiveNoPlane)
{
    FootprintTestTile tile;
    // A box from x 0 to beyond the +x side (so the outline is not simplified), z 0 to 1, with its
    // (0, 0) corner cut by an edge 7e-6 long.
    const float tiny = 5e-6f;
    const Vector3f corners[5] = {Vector3f(0, 0, tiny), Vector3f(0, 0, 1), Vector3f(3.5f, 0, 1), Vector3f(3.5f, 0, 0),
        Vector3f(tiny, 0, 0)};
    dynamic_array<ClipPlane> volume(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % 5];
        const float dx = b.x - a.x, dz = b.z - a.z, length = std::sqrt(dx * dx + dz * dz);
        // Every normal is scaled to unit length, even that of the tiny edge, so the volume does
        // contain its plane. Leaving it out is up to the hull builder.
        const float nx = -dz / length, nz = dx / length;
        volume.push_back(ClipPlane{nx, 0, nz, -(nx * a.x + nz * a.z)});
    }
    volume.push_back(ClipPlane{0, -1, 0, -3});
    volume.push_back(ClipPlane{0, 1, 0, -3});
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    ASSERT_TRUE(tile.HullsOfVolume(volume, tile.centre + Vector3f(0, -3, 0), tile.centre + Vector3f(3.5f, 3, 1), hulls, 0.01f));
    ASSERT_EQ(hulls.size(), 1u);
    ASSERT_FALSE(hulls[0].planes.empty());
    bool facesXAndZ = false;
    for (const ClipPlane& plane : hulls[0].planes)
    {
        EXPECT_FALSE(plane.nx < -0.5f && plane.nz < -0.5f) << "a plane for the 7e-6 edge";
        facesXAndZ = facesXAndZ || (plane.nx < -0.99f);
    }
    EXPECT_TRUE(facesXAndZ) << "the -x side keeps its plane";
}

TEST(CarveFootprint, AVolumeWhoseCutPassesThePlainClippersCapacityIsReported)
{
    FootprintTestTile tile;
    // A 40-sided prism of radius 0.3 inside one detail triangle of the middle quad: the clipped
    // triangle would grow past 34 vertices.
    dynamic_array<ClipPlane> volume(kMemTempAlloc);
    // Each plane can add at most one vertex to the clipped triangle, and the complete cut would be
    // the prism's own 40-sided outline.
    for (int i = 0; i < 40; ++i)
    {
        const float a = -6.2831853f * float(i) / 40.0f, b = -6.2831853f * float(i + 1) / 40.0f;
        const float x0 = -0.5f + 0.3f * std::cos(a), z0 = 0.5f + 0.3f * std::sin(a);
        const float x1 = -0.5f + 0.3f * std::cos(b), z1 = 0.5f + 0.3f * std::sin(b);
        const float length = std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
        const float nx = -(z1 - z0) / length, nz = (x1 - x0) / length;
        volume.push_back(ClipPlane{nx, 0, nz, -(nx * x0 + nz * z0)});
    }
    volume.push_back(ClipPlane{0, -1, 0, -3});
    volume.push_back(ClipPlane{0, 1, 0, -3});
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    bool overCapacity = false;
    // The query box is given in centred coordinates directly. The returned value is ignored, since
    // only the capacity flag matters here.
    BuildFootprintHulls(hulls, volume, Vector3f(-1, -3, 0), Vector3f(0, 3, 1), tile.index, *tile.header,
        tile.arrays.polygons, 0.01f, tile.centre, overCapacity);
    EXPECT_TRUE(overCapacity);
}
