/*
 * Checks BuildCarveVolume and the outline helpers OffsetOutline and SimplifyOutline on shapes
 * whose results can be worked out by hand. MakeVolumeTestBox fills a shape's axes, extents and
 * bounds together with its eight corners; the tests pass both on, so the two descriptions have to
 * agree. The plane list has a fixed order that the checks index into: four sides, bottom, top,
 * then two horizontal caps for the tilted pillar. Planes face outwards, so a negative distance
 * means inside.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Carving/CarveVolume.h"

namespace
{
struct VolumeTestBox
{
    CarveShape shape;
    Vector3f corners[8];
};

// A box at `centre` turned by `angle` radians about x (tilt) or y; tile centre at the origin.
VolumeTestBox MakeVolumeTestBox(const Vector3f& centre, const Vector3f& extents, float angle, bool aboutX)
{
    VolumeTestBox box;
    const float c = std::cos(angle), s = std::sin(angle);
    box.shape.extents = extents;
    if (aboutX)
    {
        box.shape.axisX = Vector3f(1, 0, 0);
        // At 45 degrees axisY is (0, 0.707, 0.707), so the upper end of the box leans towards +z.
        box.shape.axisY = Vector3f(0, c, s);
        box.shape.axisZ = Vector3f(0, -s, c);
    }
    else
    {
        box.shape.axisX = Vector3f(c, 0, -s);
        box.shape.axisY = Vector3f(0, 1, 0);
        box.shape.axisZ = Vector3f(s, 0, c);
    }
    Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of i pick the signs: i = 5 gives +x, -y, +z.
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        box.corners[i] = centre + box.shape.axisX * (sx * extents.x) + box.shape.axisY * (sy * extents.y) +
                         box.shape.axisZ * (sz * extents.z);
        low = Min(low, box.corners[i]);
        high = Max(high, box.corners[i]);
    }
    box.shape.shapeBoundsMin = low;
    box.shape.shapeBoundsMax = high;
    return box;
}

// A result of 0 means that the plane touches the points from outside, -r that it stands r beyond
// the nearest of them, and a positive one that it cuts some off.
float VolumeTestMaxDistance(const ClipPlane& plane, const Vector3f* points, int count)
{
    float best = -1e30f;
    for (int i = 0; i < count; ++i)
        best = std::max(best, plane.Distance(points[i]));
    return best;
}
} // namespace

TEST(CarveVolume, UprightAndTiltedBoxesGiveTheirPlaneSets)
{
    struct Case
    {
        const char* name;
        Vector3f extents;
        float angle;
        bool aboutX;
        size_t planeCount;
    };
    const float r = 0.3f, h = 2.0f;
    const Case cases[] = {
        {"an upright box turned 30 degrees about y", Vector3f(1, 0.5f, 2), 0.5235988f, false, 6},
        {"a cube tilted 45 degrees about x keeps horizontal caps", Vector3f(1, 1, 1), 0.7853982f, true, 6},
        {"a pillar tilted 45 degrees about x gets two extra caps", Vector3f(1, 3, 1), 0.7853982f, true, 8},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        const VolumeTestBox box = MakeVolumeTestBox(Vector3f(0.5f, 1, -0.25f), row.extents, row.angle, row.aboutX);
        dynamic_array<ClipPlane> planes(kMemTempAlloc);
        ASSERT_TRUE(BuildCarveVolume(planes, box.shape, Vector3f(0, 0, 0), box.corners, 8, r, h));
        ASSERT_EQ(planes.size(), row.planeCount);
        // Four mitred sides: every side lies the radius beyond the box, vertical.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(planes[size_t(i)].ny, 0.0f);
            EXPECT_NEAR(VolumeTestMaxDistance(planes[size_t(i)], box.corners, 8), -r, 1e-5f);
        }
        const ClipPlane& bottom = planes[4];
        const ClipPlane& top = planes[5];
        EXPECT_NEAR(VolumeTestMaxDistance(top, box.corners, 8), 0.0f, 1e-5f) << "the top touches the highest corner";
        EXPECT_NEAR(VolumeTestMaxDistance(bottom, box.corners, 8), -h, 1e-5f) << "the bottom is the agent height lower";
        if (row.planeCount == 8)
        {
            // This is (-2, 1) / sqrt(5) in y and z, a slope of 1 in 2. Measured from its centre,
            // the pillar's corners farthest out in z lie at y = -1.414, z = -2.828 and y = 1.414,
            // z = 2.828, and the line between them has that slope. For the cube the same line is
            // level.
            EXPECT_NEAR(planes[4].ny, -0.894427f, 1e-5f);
            EXPECT_NEAR(planes[4].nz, 0.447214f, 1e-5f);
            EXPECT_EQ(planes[6].ny, -1.0f);
            // Inside means -y + (lowest y - h) <= 0, so the volume ends the agent height below the
            // lowest corner.
            EXPECT_FLOAT_EQ(planes[6].d, box.shape.shapeBoundsMin.y - h);
            EXPECT_EQ(planes[7].ny, 1.0f);
            EXPECT_FLOAT_EQ(planes[7].d, -box.shape.shapeBoundsMax.y);
        }
        else
        {
            EXPECT_NEAR(planes[5].ny, 1.0f, 1e-6f);
        }
    }
}

TEST(CarveVolume, AZeroDepthBoxBecomesARectangleReachingTheRadiusBeyondTheSegment)
{
    const float r = 0.25f;
    // With no depth the corners, seen from above, fall on the segment from x = -1 to 1 at z = 0,
    // so the sides must enclose |x| <= 1.25 and |z| <= 0.25.
    const VolumeTestBox box = MakeVolumeTestBox(Vector3f(0, 0, 0), Vector3f(1, 1, 0), 0.0f, false);
    dynamic_array<ClipPlane> planes(kMemTempAlloc);
    ASSERT_TRUE(BuildCarveVolume(planes, box.shape, Vector3f(0, 0, 0), box.corners, 8, r, 1.0f));
    ASSERT_EQ(planes.size(), 6u);
    const auto insideSides = [&planes](float x, float z) {
        for (int i = 0; i < 4; ++i)
        {
            if (planes[size_t(i)].Distance(Vector3f(x, 0, z)) > 0.0f)
                return false;
        }
        return true;
    };
    const float e = 1e-3f;
    // A point this close to the corner at (1.25, 0.25) shows that the ends are square; a rounded
    // or bevelled end would leave it out.
    EXPECT_TRUE(insideSides(1 + r - e, r - e));
    EXPECT_TRUE(insideSides(-1 - r + e, -r + e));
    EXPECT_FALSE(insideSides(1 + r + e, 0));
    EXPECT_FALSE(insideSides(0, r + e));
    EXPECT_FALSE(insideSides(-1 - r - e, 0));
    EXPECT_FALSE(insideSides(0, -r - e));
}

TEST(CarveVolume, ShapePointsOnOneSpotGiveNoVolume)
{
    const VolumeTestBox box = MakeVolumeTestBox(Vector3f(2, 0, 3), Vector3f(0, 1, 0), 0.0f, false);
    dynamic_array<ClipPlane> planes(kMemTempAlloc);
    // A plane left in the output shows that the list is emptied even when no volume results.
    planes.push_back(ClipPlane{1, 2, 3, 4});
    EXPECT_FALSE(BuildCarveVolume(planes, box.shape, Vector3f(0, 0, 0), box.corners, 8, 0.5f, 1.0f));
    EXPECT_TRUE(planes.empty());
}

TEST(CarveVolume, OffsetOutlinesMitreRightAnglesAndBevelSharperTurns)
{
    dynamic_array<Vector3f> square(kMemTempAlloc);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)})
        square.push_back(p);
    dynamic_array<Vector3f> grown(kMemTempAlloc);
    OffsetOutline(square, 0.5f, grown);
    ASSERT_EQ(grown.size(), 4u);
    EXPECT_NEAR(grown[0].x, -0.5f, 1e-6f);
    EXPECT_NEAR(grown[0].z, -0.5f, 1e-6f) << "a 90 degree corner moves by radius times the square root of 2";
    EXPECT_NEAR(grown[2].x, 1.5f, 1e-6f);
    EXPECT_NEAR(grown[2].z, 1.5f, 1e-6f);

    dynamic_array<Vector3f> thin(kMemTempAlloc);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(10, 0, 0.5f)})
        thin.push_back(p);
    // The corners turn by about 93, 93 and 174 degrees and become two points each. The output
    // still holds the square's four points, so a count of 6 also shows that they are replaced.
    OffsetOutline(thin, 0.5f, grown);
    EXPECT_EQ(grown.size(), 6u) << "each corner of a triangle turns by more than 90 degrees";
}

TEST(CarveVolume, SimplifyDropsNearlyStraightPointsButKeepsThree)
{
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.5f, 0, 1.004f), Vector3f(1, 0, 1),
             Vector3f(1, 0, 0)})
        outline.push_back(p);
    // The middle point stands 0.004 off the line between its neighbours, under the 0.01 allowed,
    // so it goes and index 2 becomes the corner (1, 1).
    SimplifyOutline(outline, 0.01f);
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[2], Vector3f(1, 0, 1));
    SimplifyOutline(outline, 100.0f);
    EXPECT_EQ(outline.size(), 3u);
}
