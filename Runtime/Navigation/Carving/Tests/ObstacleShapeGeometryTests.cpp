/*
 * Checks the geometry that turns box and capsule obstacles into flat footprints for a height band
 * from minY to maxY. For a box, BoxCorners supplies eight corners, SliceBoxCorners collects those
 * inside the band and the edge crossings with its bounds, and BoxFootprintSegments gives their
 * hull in x-z and its edges moved outward. A capsule is sliced to nothing, a disc or a swept disc.
 * The two penetration functions measure how deep a disc sinks into the footprint for a band. Sizes
 * are half extents along unit axes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"

namespace
{
const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// A cube of side 1 around the origin: half extents of 0.5 put its corners at +-0.5 on each axis.
struct UnitBox
{
    Vector3f corners[8];
    UnitBox() { BoxCorners(corners, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), kX, kY, kZ); }
};

// Footprint points are flat: x and z may be off by rounding, while y has to be exactly 0, whatever
// height the point was cut at.
void ExpectFlatNear(const Vector3f& actual, float x, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.z, z, 1e-4f);
    EXPECT_EQ(actual.y, 0.0f);
}
} // namespace

TEST(ObstacleShapeGeometry, CapsuleRadiusIsTheWiderSideAndTheStraightPartNeverNegative)
{
    struct Case
    {
        Vector3f extents;
        float radius, halfLength;
    };
    // The radius is the larger of the x and z half extents, and halfLength is y - radius but not
    // below 0: 1.0 - 0.3 = 0.7 in the second row, while 0.3 - 0.5 becomes 0 in the first.
    const Case cases[] = {
        {Vector3f(0.5f, 0.3f, 0.5f), 0.5f, 0.0f}, // shorter than wide: a sphere
        {Vector3f(0.3f, 1.0f, 0.2f), 0.3f, 0.7f},
        {Vector3f(0.2f, 1.0f, 0.4f), 0.4f, 0.6f}, // z wider than x
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extents.y);
        const CapsuleShapeSize size = CapsuleDimensions(c.extents);
        EXPECT_FLOAT_EQ(size.radius, c.radius);
        EXPECT_FLOAT_EQ(size.halfLength, c.halfLength);
    }
}

TEST(ObstacleShapeGeometry, WorldExtentsFollowTheAxes)
{
    const Vector3f capsule(0.5f, 1.5f, 0.5f);
    // This capsule has radius 0.5 and straight half length 1. A world extent is radius + |axis| *
    // halfLength: 0.5 + 1 = 1.5 along the axis and 0.5 across it.
    const Vector3f upright = CapsuleWorldExtents(capsule, kY);
    EXPECT_FLOAT_EQ(upright.x, 0.5f);
    EXPECT_FLOAT_EQ(upright.y, 1.5f);
    EXPECT_FLOAT_EQ(upright.z, 0.5f);
    const Vector3f lying = CapsuleWorldExtents(capsule, Vector3f(-1, 0, 0));
    EXPECT_FLOAT_EQ(lying.x, 1.5f) << "the sign of the axis does not matter";
    EXPECT_FLOAT_EQ(lying.y, 0.5f);

    // A 1 x 2 x 3 box turned 90 degrees about y: its x and z sizes swap.
    const Vector3f turned = BoxWorldExtents(Vector3f(0.5f, 1, 1.5f), Vector3f(0, 0, -1), kY, Vector3f(1, 0, 0));
    // World x adds |axis.x| * half extent over the three axes: 0 * 0.5 + 0 * 1 + 1 * 1.5 = 1.5.
    // Absolute values matter because the box's own x axis points to -z here.
    EXPECT_FLOAT_EQ(turned.x, 1.5f);
    EXPECT_FLOAT_EQ(turned.y, 1.0f);
    EXPECT_FLOAT_EQ(turned.z, 0.5f);
    const float c = std::sqrt(0.5f);
    const Vector3f diagonal = BoxWorldExtents(Vector3f(1, 1, 1), Vector3f(c, 0, -c), kY, Vector3f(c, 0, c));
    // Two axes contribute c * 1 each, so the cube turned by 45 degrees reaches sqrt(2) in x and z.
    EXPECT_NEAR(diagonal.x, 2 * c, 1e-6f);
    EXPECT_NEAR(diagonal.z, 2 * c, 1e-6f);
}

TEST(ObstacleShapeGeometry, BoxCornersTakeTheirSignsFromTheIndexBits)
{
    Vector3f corners[8];
    // Bit 0 of the index picks the sign along the first axis, bit 1 along the second and bit 2
    // along the third. Index 5 is binary 101, which gives (10 + 1, 20 - 2, 30 + 3).
    BoxCorners(corners, Vector3f(10, 20, 30), Vector3f(1, 2, 3), kX, kY, kZ);
    EXPECT_EQ(corners[0], Vector3f(9, 18, 27));
    EXPECT_EQ(corners[1], Vector3f(11, 18, 27));
    EXPECT_EQ(corners[2], Vector3f(9, 22, 27));
    EXPECT_EQ(corners[5], Vector3f(11, 18, 33));
    EXPECT_EQ(corners[7], Vector3f(11, 22, 33));
    // Along turned axes each sign moves the corner along that axis.
    BoxCorners(corners, Vector3f(0, 0, 0), Vector3f(1, 1, 1), kZ, kX, kY);
    // Just bit 0 is set: plus the first axis, z, and minus the other two, x and y.
    EXPECT_EQ(corners[1], Vector3f(-1, -1, 1));
}

TEST(ObstacleShapeGeometry, ABandSlicesTheBoxIntoItsOutline)
{
    const UnitBox box;
    struct Case
    {
        const char* name;
        float minY, maxY;
        int slicePoints; // before the hull
        int hullPoints;
    };
    // In the first row eight corners lie inside, and the top ones coincide with the bottom ones in
    // x-z, which leaves a hull of 4. The middle band holds no corner, but each upright edge
    // crosses both bounds, giving 8 points; the band of no thickness counts one place for both
    // bounds. With minY at -0.5 the bottom corners drop out and the 4 crossings with maxY remain.
    const Case cases[] = {
        {"the whole box within the band", -1.0f, 1.0f, 8, 4},
        {"the band on the top face only touches it", 0.5f, 1.0f, 0, 0},
        {"the band through the middle: the four upright edges cross twice", -0.25f, 0.25f, 8, 4},
        {"corners on minY count neither as inside nor as crossings", -0.5f, 0.25f, 4, 4},
        {"a band of no thickness still cuts the upright edges", 0.2f, 0.2f, 8, 4},
        {"a band below the box", -3.0f, -1.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The functions take no buffer size, so each array has to hold the maximum number of
        // points.
        Vector3f points[kMaxBoxFootprintPoints];
        EXPECT_EQ(SliceBoxCorners(box.corners, c.minY, c.maxY, points), c.slicePoints);
        FootprintSegment segments[kMaxBoxFootprintPoints];
        Vector3f hull[kMaxBoxFootprintPoints];
        ASSERT_EQ(BoxFootprintSegments(segments, hull, box.corners, c.minY, c.maxY, 0.0f), c.hullPoints);
        if (c.hullPoints == 4)
        {
            // From the smallest point, the outside on the left of every edge.
            ExpectFlatNear(hull[0], -0.5f, -0.5f);
            ExpectFlatNear(hull[1], -0.5f, 0.5f);
            ExpectFlatNear(hull[2], 0.5f, 0.5f);
            ExpectFlatNear(hull[3], 0.5f, -0.5f);
        }
    }
}

TEST(ObstacleShapeGeometry, TheSliceTakesCornersBeforeEdgeCrossingsMaxYFirst)
{
    const UnitBox box;
    Vector3f points[kMaxBoxFootprintPoints];
    // Only the four bottom corners lie inside; the upright edges cross maxY (no minY crossings).
    ASSERT_EQ(SliceBoxCorners(box.corners, -0.75f, 0.0f, points), 8);
    ExpectFlatNear(points[0], -0.5f, -0.5f); // corner 0
    ExpectFlatNear(points[1], 0.5f, -0.5f);  // corner 1
    ExpectFlatNear(points[2], -0.5f, 0.5f);  // corner 4
    // Points 0 to 3 are corners 0, 1, 4 and 5, whose bit 1 is clear, so crossings start at 4. They
    // follow the order and direction in which the box edges are listed, here (1, 3) and then (2,
    // 0).
    ExpectFlatNear(points[4], 0.5f, -0.5f);  // edge (1, 3)
    ExpectFlatNear(points[5], -0.5f, -0.5f); // edge (2, 0)
}

TEST(ObstacleShapeGeometry, ABoxTurnedOnItsEdgeKeepsTheCornersInsideTheBand)
{
    // Turned 45 degrees about z: four corners at height 0 stick out to x = +-0.707; the edge
    // crossings at x = +-0.607 lie on the outline's straight sides and drop out of the hull.
    const float c = std::sqrt(0.5f);
    Vector3f corners[8];
    BoxCorners(corners, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(c, c, 0), Vector3f(-c, c, 0), kZ);
    FootprintSegment segments[kMaxBoxFootprintPoints];
    Vector3f hull[kMaxBoxFootprintPoints];
    // The slice holds 4 corners at height 0 and 8 crossings, one for each sloped edge; the hull
    // keeps 4 of these 12 points.
    ASSERT_EQ(BoxFootprintSegments(segments, hull, corners, -0.1f, 0.1f, 0.0f), 4);
    ExpectFlatNear(hull[0], -c, -0.5f);
    ExpectFlatNear(hull[2], c, 0.5f);
}

TEST(ObstacleShapeGeometry, FootprintSegmentsMoveOutwardByTheDistance)
{
    const UnitBox box;
    FootprintSegment segments[kMaxBoxFootprintPoints];
    Vector3f hull[kMaxBoxFootprintPoints];
    // Edges move along their own normals and keep their length, so neighbours no longer meet:
    // segment 0 ends at (-0.75, 0.5), and segment 1 starts at (-0.5, 0.75).
    ASSERT_EQ(BoxFootprintSegments(segments, hull, box.corners, -1.0f, 1.0f, 0.25f), 4);
    // Edge 0 runs from (-0.5, -0.5) to (-0.5, 0.5) on the -x side.
    ExpectFlatNear(segments[0].start, -0.75f, -0.5f);
    ExpectFlatNear(segments[0].end, -0.75f, 0.5f);
    // Edge 3 wraps from (0.5, -0.5) back to the first point on the -z side.
    ExpectFlatNear(segments[3].start, 0.5f, -0.75f);
    ExpectFlatNear(segments[3].end, -0.5f, -0.75f);
    // The hull itself stays unmoved; the distance applies to the segments.
    ExpectFlatNear(hull[3], 0.5f, -0.5f);
}

TEST(ObstacleShapeGeometry, ADiscSinksIntoTheBoxFootprint)
{
    const UnitBox box;
    // Ordered comparisons with NaN are false; the expected outcome for such a band is no overlap.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vector3f point;
        float radius, minY, maxY;
        bool overlaps;
        float depth;
    };
    // Outside the footprint the depth is radius minus distance: 0.25 - 0.1 = 0.15. Inside it is
    // radius plus the distance to the nearest side: 0.2 + 0.1 = 0.3 near +z. Past a corner the
    // distance runs to the corner itself: from (0.7, 0.7) it is sqrt(0.08), about 0.283 and more
    // than 0.25, while from (0.6, 0.6) it is sqrt(0.02), about 0.141.
    const Case cases[] = {
        {"outside, 0.1 from the +x side", Vector3f(0.6f, 0, 0), 0.25f, -1, 1, true, 0.15f},
        {"at the centre: half the box plus the radius", Vector3f(0, 0, 0), 0.25f, -1, 1, true, 0.75f},
        {"at the centre, its y far away (y is not looked at)", Vector3f(0, 50, 0), 0.25f, -1, 1, true, 0.75f},
        {"inside near the +z side", Vector3f(0.1f, 0, 0.4f), 0.2f, -1, 1, true, 0.3f},
        {"just touching is no overlap", Vector3f(0.75f, 0, 0), 0.25f, -1, 1, false, 0.0f},
        {"beyond a corner", Vector3f(0.7f, 0, 0.7f), 0.25f, -1, 1, false, 0.0f},
        {"near a corner, diagonally", Vector3f(0.6f, 0, 0.6f), 0.25f, -1, 1, true, 0.25f - std::sqrt(0.02f)},
        {"a band above the box", Vector3f(0, 0, 0), 0.25f, 0.5f, 1, false, 0.0f},
        {"a NaN band", Vector3f(0, 0, 0), 0.25f, nan, 1, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No row expects -1, so the zeros prove that depth is written without an overlap too.
        float depth = -1.0f;
        EXPECT_EQ(BoxFootprintPenetration(depth, box.corners, c.point, c.radius, c.minY, c.maxY), c.overlaps);
        EXPECT_NEAR(depth, c.depth, 1e-5f);
    }
}

TEST(ObstacleShapeGeometry, ACapsuleSlicedByABand)
{
    const Vector3f extents(0.5f, 1.5f, 0.5f); // radius 0.5, straight half length 1
    const float c = std::sqrt(0.5f);
    const Vector3f leaning = Normalize(Vector3f(0.1f, 0.995f, 0));
    struct Case
    {
        const char* name;
        Vector3f yAxis;
        float minY, maxY;
        // The expected return value: 0 for no cut, 1 for a disc at ends[0], 2 for a disc swept
        // from ends[0] to ends[1].
        int kind;
        float radius;
        float x0, z0, x1, z1;
    };
    // A band that reaches the straight part's axis gives the full radius of 0.5. One that stops
    // short by d gives sqrt(0.25 - d * d): d = 0.2 for the lying rows, hence sqrt(0.21). The first
    // row returns 2 although both ends coincide in x-z. At 45 degrees the straight part spans 2 *
    // c both in height and in x, so the division and multiplication cancel and the second end lies
    // near -0.707 + 0.339 = -0.368.
    const Case cases[] = {
        {"upright, the band across the straight part", kY, -0.5f, 0.5f, 2, 0.5f, 0, 0, 0, 0},
        {"upright, the band far above", kY, 2.0f, 3.0f, 0, 0, 0, 0, 0, 0},
        {"leaning less than the disc limit, the band above the straight part", leaning, 1.2f, 2.0f, 1,
            std::sqrt(0.25f - (1.2f - leaning.y) * (1.2f - leaning.y)), leaning.x, 0, 0, 0},
        {"lying along x, the band over its upper half", kX, 0.2f, 1.0f, 2, std::sqrt(0.21f), 1, 0, -1, 0},
        {"lying along -x: the first end follows the axis", Vector3f(-1, 0, 0), 0.2f, 1.0f, 2, std::sqrt(0.21f),
            -1, 0, 1, 0},
        // Tilted 45 degrees: the lower sphere's cap under the band's top, reaching (e + g) / span up.
        {"tilted, the band below the straight part", Vector3f(c, c, 0), -2.0f, -0.9f, 2,
            std::sqrt(0.25f - (0.9f - c) * (0.9f - c)), -c, 0, -c + ((1 - c) * 0.5f + 0.9f - c) / (2 * c) * 2 * c, 0},
        {"tilted, the band over the whole capsule", Vector3f(c, c, 0), -5.0f, 5.0f, 2, 0.5f, -c, 0, c, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // These presets match no expected result, so an output left unwritten fails the
        // comparison.
        Vector3f ends[2] = {Vector3f(9, 9, 9), Vector3f(9, 9, 9)};
        float radius = -1.0f;
        ASSERT_EQ(SliceCapsule(ends, radius, Vector3f(0, 0, 0), extents, k.yAxis, k.minY, k.maxY), k.kind);
        if (k.kind == 0)
            continue;
        EXPECT_NEAR(radius, k.radius, 1e-5f);
        // In the level rows ends[0] is the end that the axis points to; in the tilted rows it is
        // the lower end.
        ExpectFlatNear(ends[0], k.x0, k.z0);
        if (k.kind == 2)
            ExpectFlatNear(ends[1], k.x1, k.z1);
    }
}

TEST(ObstacleShapeGeometry, ADiscSinksIntoTheCapsuleCrossSection)
{
    // The centre is off the origin in x and z, so a depth measured without it would come out
    // wrong.
    const Vector3f centre(2, 0, 3);
    const Vector3f extents(0.5f, 1.5f, 0.5f);
    struct Case
    {
        const char* name;
        Vector3f yAxis, point;
        float minY, maxY;
        bool overlaps;
        float depth;
    };
    // With radius 0.5, x = 2.6 is 0.1 outside the rim, so the depth is 0.25 - 0.1 = 0.15; at 2.8
    // the gap of 0.3 exceeds the disc's 0.25. Upright, the capsule ends at y = 1.5, below the band
    // from 2.1. Lying along z, its straight part runs from z = 2 to 4: z = 3.5 is beside it, and z
    // = 4.8 is 0.3 past the rounded end at 4.5.
    const Case cases[] = {
        {"upright, 0.1 outside the rim", kY, Vector3f(2.6f, 0, 3), -0.5f, 0.5f, true, 0.15f},
        {"upright, at the axis", kY, Vector3f(2, 0, 3), -0.5f, 0.5f, true, 0.75f},
        {"upright, too far", kY, Vector3f(2.8f, 0, 3), -0.5f, 0.5f, false, 0.0f},
        {"upright, the band above the capsule", kY, Vector3f(2, 0, 3), 2.1f, 3.0f, false, 0.0f},
        {"lying along z, beside the swept disc's middle", kZ, Vector3f(2.6f, 0, 3.5f), -0.2f, 0.2f, true, 0.15f},
        {"lying along z, beyond its end", kZ, Vector3f(2, 0, 4.8f), -0.2f, 0.2f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float depth = -1.0f;
        EXPECT_EQ(CapsuleFootprintPenetration(depth, centre, extents, c.yAxis, c.point, 0.25f, c.minY, c.maxY),
            c.overlaps);
        EXPECT_NEAR(depth, c.depth, 1e-5f);
    }
}
