/*
 * Checks the overlap tests between boxes, spheres, plane sets and transformed boxes, with most
 * weight on what happens at exact contact and on NaN input. Hand-made tables fix those edge cases,
 * and random sweeps then compare the four-lane and transformed versions with plain references
 * defined at the top. For the plane tests, planes go through ConvertPlanesToSoA first, and the
 * blocks it fills feed the four-lane functions. The sweeps count their contacts, hits and misses,
 * so a change to the random ranges cannot quietly empty them of meaning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// The six faces of the cube from -1 to 1, normals inward: left, right, bottom, top, near, far.
const Plane kCubePlanes[6] = {
    Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1),
};

// The last three values are half sizes, so Box(0, 0, 0, 1, 1, 1) spans -1 to 1 on each axis.
AABB Box(float cx, float cy, float cz, float ex, float ey, float ez)
{
    return AABB(Vector3f(cx, cy, cz), Vector3f(ex, ey, ez));
}

// Every box-against-planes entry point on the same planes, so one table checks all of them.
struct PlaneTestResults
{
    bool planes;
    bool frustum;
    bool testPlanes;
    bool masked;
    bool soa;
};

// Six planes fill one block and half of the next, so two blocks are needed and `padded` comes back
// as 8. Mask 63 has bits 0 to 5 set, which selects the same six planes as the counted forms.
PlaneTestResults RunAllPlaneTests(const AABB& box, const Plane planes[6])
{
    alignas(16) SoAPlaneBlock blocks[2];
    const int padded = ConvertPlanesToSoA(planes, 6, blocks);
    return {IntersectAABBPlanes(box, planes, 6), IntersectAABBFrustum(box, planes), TestPlanesAABB(planes, 6, box),
        TestPlanesAABBMasked(box, planes, 63u), IntersectAABBPlanesSoA(box, blocks, padded)};
}

// The sphere-against-planes rule written plainly, as the reference of the four-lane test.
bool ScalarSpherePlanes(const Sphere& sphere, const Plane* planes, int count)
{
    // Only a sum strictly below -radius rejects, so a sphere touching a plane from outside is
    // kept. A NaN sum compares false and is kept as well, and a count of 0 or less accepts
    // everything.
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].m_Normal;
        const Vector3f& c = sphere.m_Center;
        if (n.x * c.x + n.y * c.y + n.z * c.z + planes[i].m_Distance < -sphere.m_Radius)
            return false;
    }
    return true;
}

// Distance from `point` to the image of `box` under the upper 3x4 of `m`, by cyclic coordinate
// descent over the box's local coordinates in double precision. It makes no assumption about the
// axes, so it serves as the reference for orthogonal and sheared transforms alike.
double ReferenceDistanceToTransformedBox(const AABB& box, const Matrix4x4f& m, const Vector3f& point)
{
    // Any point of the transformed box is b * u + (image of the centre), with each u[k] in [-1,
    // 1]; the columns of b are the matrix axes scaled by the extents. `g` is the image of the
    // centre minus the point, so b * u + g is the vector from the point to that box point, and the
    // loop looks for the u that makes it shortest.
    double b[3][3];
    double g[3];
    for (int row = 0; row < 3; ++row)
    {
        g[row] = double(m.Get(row, 3)) - double(point[row]);
        for (int k = 0; k < 3; ++k)
        {
            g[row] += double(m.Get(row, k)) * double(box.m_Center[k]);
            b[row][k] = double(m.Get(row, k)) * double(box.m_Extent[k]);
        }
    }
    double u[3] = {0.0, 0.0, 0.0};
    // With orthogonal axes the coordinates do not influence each other and the first pass already
    // gives the answer. Sheared axes are coupled, so the passes repeat until the values settle;
    // the squared distance is convex, so there is no false minimum to get stuck in.
    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        for (int k = 0; k < 3; ++k)
        {
            // The residual is rebuilt for each k because the previous step has just moved u.
            double r[3];
            for (int row = 0; row < 3; ++row)
                r[row] = b[row][0] * u[0] + b[row][1] * u[1] + b[row][2] * u[2] + g[row];
            const double lengthSquared = b[0][k] * b[0][k] + b[1][k] * b[1][k] + b[2][k] * b[2][k];
            // A zero extent or a collapsed axis makes this column vanish. Its coordinate then has
            // no effect on the distance, and skipping it avoids 0 / 0.
            if (lengthSquared == 0.0)
                continue;
            // This is the exact minimum along one coordinate, clamped afterwards to stay in the
            // box. For a unit box under the identity and the point (3, 0, 0), r starts at (-3, 0,
            // 0), the step is -3, u[0] becomes 3 and is clamped to 1, and the remaining distance
            // is 2.
            const double step = (b[0][k] * r[0] + b[1][k] * r[1] + b[2][k] * r[2]) / lengthSquared;
            u[k] = std::fmin(1.0, std::fmax(-1.0, u[k] - step));
        }
    }
    double sum = 0.0;
    for (int row = 0; row < 3; ++row)
    {
        const double r = b[row][0] * u[0] + b[row][1] * u[1] + b[row][2] * u[2] + g[row];
        sum += r * r;
    }
    return std::sqrt(sum);
}

// The columns are the images of the local x, y and z axes and need not be orthogonal or of equal
// length, which lets the tests build sheared and collapsed boxes. SetAxesAndPosition takes the
// translation first, hence the reordering.
Matrix4x4f MatrixFromColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, const Vector3f& translation)
{
    Matrix4x4f m;
    m.SetAxesAndPosition(translation, c0, c1, c2);
    return m;
}
} // namespace

// On each axis the centre distance is compared with the sum of the extents. Boxes sharing x = 1
// have 2 against 1 + 1, which passes only the inclusive form. A NaN centre fails both forms
// because neither < nor <= holds for NaN; the min/max test below answers the opposite way.
TEST(BoxIntersection, StrictAndInclusiveFormsDifferOnlyForTouchingBoxes)
{
    struct Row
    {
        const char* name;
        AABB a;
        AABB b;
        bool strict;
        bool inclusive;
    };
    const Row rows[] = {
        {"overlapping", Box(0, 0, 0, 1, 1, 1), Box(1, 1, 1, 1, 1, 1), true, true},
        {"sharing the face x = 1", Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 1, 1, 1), false, true},
        {"sharing an edge", Box(0, 0, 0, 1, 1, 1), Box(2, 2, 0, 1, 1, 1), false, true},
        {"sharing a corner, order swapped", Box(2, -2, 2, 1, 1, 1), Box(0, 0, 0, 1, 1, 1), false, true},
        {"apart on z only", Box(0, 0, 0, 1, 1, 1), Box(0, 0, 2.5f, 1, 1, 1), false, false},
        {"one inside the other", Box(0, 0, 0, 5, 5, 5), Box(1, -1, 1, 1, 1, 1), true, true},
        {"NaN centre", Box(kTestNaN, 0, 0, 1, 1, 1), Box(0, 0, 0, 1, 1, 1), false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectAABBAABB(row.a, row.b), row.strict);
        EXPECT_EQ(IntersectAABBAABBInclusive(row.a, row.b), row.inclusive);
    }
}

// This form looks for an axis that separates the boxes instead of confirming overlap on each axis.
// A comparison with NaN is false, so a NaN axis never separates and the other two axes decide: the
// same NaN bounds give true alone and false once the boxes are apart on y.
TEST(BoxIntersection, MinMaxTestIsInclusiveAndANaNBoundSeparatesNothing)
{
    struct Row
    {
        const char* name;
        MinMaxAABB a;
        MinMaxAABB b;
        bool expected;
    };
    const Row rows[] = {
        {"overlapping", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), MinMaxAABB(Vector3f(1, 1, 1), Vector3f(3, 3, 3)), true},
        {"sharing a face", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)), true},
        {"apart on y", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(0, 1.5f, 0), Vector3f(1, 2, 1)), false},
        {"apart on z, b below a", MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(0, 0, -3), Vector3f(1, 1, -2)), false},
        {"NaN bounds on x", MinMaxAABB(Vector3f(kTestNaN, 0, 0), Vector3f(kTestNaN, 1, 1)), MinMaxAABB(Vector3f(5, 0, 0), Vector3f(6, 1, 1)), true},
        {"NaN bounds on x, apart on y", MinMaxAABB(Vector3f(kTestNaN, 0, 0), Vector3f(kTestNaN, 1, 1)), MinMaxAABB(Vector3f(5, 2, 0), Vector3f(6, 3, 1)), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectMinMaxAABBTest(row.a, row.b), row.expected);
        // Only the return value is compared here, to tie the overlap-producing form to the plain
        // test; the box it writes is covered by the next test.
        MinMaxAABB overlap(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
        EXPECT_EQ(IntersectMinMaxAABB(row.a, row.b, overlap), row.expected);
    }
}

// The common box takes the larger of the two minimums and the smaller of the two maximums. On x
// that is max(0, 1) = 1 and min(2, 5) = 2, on y it is 0 to 2, and on z 2 to 4.
TEST(BoxIntersection, MinMaxOverlapIsTheCommonBoxAndFlatForSharedFaces)
{
    MinMaxAABB overlap;
    ASSERT_TRUE(IntersectMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 3, 4)), MinMaxAABB(Vector3f(1, -1, 2), Vector3f(5, 2, 9)), overlap));
    EXPECT_EQ(overlap.m_Min, Vector3f(1, 0, 2));
    EXPECT_EQ(overlap.m_Max, Vector3f(2, 2, 4));

    // Boxes that share only a face still count as a hit, so a caller can receive an overlap of
    // zero thickness, here x from 1 to 1.
    ASSERT_TRUE(IntersectMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)), overlap));
    EXPECT_EQ(overlap.m_Min, Vector3f(1, 0, 0));
    EXPECT_EQ(overlap.m_Max, Vector3f(1, 1, 1));

    // A miss leaves the output as it was.
    const MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    overlap = untouched;
    EXPECT_FALSE(IntersectMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), MinMaxAABB(Vector3f(3, 0, 0), Vector3f(4, 1, 1)), overlap));
    EXPECT_EQ(overlap.m_Min, untouched.m_Min);
    EXPECT_EQ(overlap.m_Max, untouched.m_Max);
}

// Contact means that the distance equals the radius sum: 3 against 1 + 2 in the first row. Two
// zero-radius spheres at one place compare 0 with 0, so only the inclusive form sees them, and a
// NaN radius fails both.
TEST(SphereIntersection, StrictAndInclusiveFormsDifferOnlyForTouchingShapes)
{
    struct SphereRow
    {
        const char* name;
        Sphere a;
        Sphere b;
        bool strict;
        bool inclusive;
    };
    const SphereRow sphereRows[] = {
        {"touching", Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(3, 0, 0), 2), false, true},
        {"overlapping", Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(0, 2.5f, 0), 2), true, true},
        {"apart", Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(0, 0, 3.5f), 2), false, false},
        {"concentric", Sphere(Vector3f(1, 1, 1), 0.5f), Sphere(Vector3f(1, 1, 1), 2), true, true},
        {"two points at the same place", Sphere(Vector3f(1, 1, 1), 0), Sphere(Vector3f(1, 1, 1), 0), false, true},
        {"NaN radius", Sphere(Vector3f(0, 0, 0), kTestNaN), Sphere(Vector3f(0, 0, 0), 1), false, false},
    };
    for (const SphereRow& row : sphereRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectSphereSphere(row.a, row.b), row.strict);
        EXPECT_EQ(IntersectSphereSphereInclusive(row.a, row.b), row.inclusive);
    }

    struct BoxRow
    {
        const char* name;
        Sphere sphere;
        bool strict;
        bool inclusive;
    };
    // Unequal extents expose swapped axes. For the corner row the closest box point is (1, 2, 3),
    // which is (3, 4, 0) away from the sphere centre, exactly the radius of 5.
    const AABB box = Box(0, 0, 0, 1, 2, 3);
    const BoxRow boxRows[] = {
        {"touching the face x = 1", Sphere(Vector3f(3, 0, 0), 2), false, true},
        {"touching the corner", Sphere(Vector3f(4, 6, 3), 5), false, true},
        {"crossing the face z = -3", Sphere(Vector3f(0, 0, -4), 1.5f), true, true},
        {"apart beyond y = 2", Sphere(Vector3f(0, 4, 0), 1.5f), false, false},
        {"centre inside, radius 0", Sphere(Vector3f(0.5f, 0.5f, 0.5f), 0), false, true},
    };
    for (const BoxRow& row : boxRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectSphereAABB(box, row.sphere), row.strict);
        EXPECT_EQ(IntersectSphereAABBInclusive(box, row.sphere), row.inclusive);
    }
}

// A box is culled by a plane when the signed distance of its centre plus the extents weighted by
// the absolute normal is below 0. Against the right plane, a unit box at x = 2 gives -2 + 1 + 1 =
// 0 and stays, while one at x = 2.5 gives -0.5 and goes.
TEST(PlaneCulling, ABoxIsCulledOnlyWhenEntirelyBehindSomePlane)
{
    struct Row
    {
        const char* name;
        AABB box;
        bool expected;
    };
    // In the NaN row, 0 * NaN is NaN too, so the sum of every plane is spoiled, even that of the
    // top plane, which would otherwise reject y = 5. The infinite extent makes each sum infinite
    // or NaN. Neither is below 0, so bad input errs towards keeping the box.
    const Row rows[] = {
        {"inside", Box(0, 0, 0, 0.5f, 0.5f, 0.5f), true},
        {"straddling the right plane", Box(1, 0, 0, 0.5f, 0.5f, 0.5f), true},
        {"touching the right plane from outside", Box(2, 0, 0, 1, 1, 1), true},
        {"just outside the right plane", Box(2.5f, 0, 0, 1, 1, 1), false},
        {"outside the near plane only", Box(0, 0, -3, 1, 1, 1), false},
        {"outside the far plane only", Box(0, 0, 3, 1, 1, 1), false},
        {"larger than the cube", Box(0, 0, 0, 10, 10, 10), true},
        {"NaN centre passes", Box(kTestNaN, 5, 5, 1, 1, 1), true},
        {"infinite extent passes", Box(50, 50, 50, kTestInfinity, 1, 1), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const PlaneTestResults results = RunAllPlaneTests(row.box, kCubePlanes);
        EXPECT_EQ(results.planes, row.expected);
        EXPECT_EQ(results.frustum, row.expected);
        EXPECT_EQ(results.testPlanes, row.expected);
        EXPECT_EQ(results.masked, row.expected);
        EXPECT_EQ(results.soa, row.expected);
    }
}

// For the touching box the centre contributes -0.5 - 0.5 = -1 and the extents 0.5 + 0.5 = 1.
// Moving the centre to x = -1.25 makes the sum -0.125, which must reject.
TEST(PlaneCulling, ABoxWhoseCornerLiesExactlyOnAPlanePasses)
{
    // The diagonal plane x + y = 0 (scaled normal, every product exact) and a box below it whose
    // edge (0, 0, z) touches it: the sum is exactly 0, not below 0.
    const Plane diagonal[1] = {Plane(0.5f, 0.5f, 0, 0)};
    const AABB touching = Box(-1, -1, 0, 1, 1, 1);
    const AABB beyond = Box(-1.25f, -1, 0, 1, 1, 1);
    alignas(16) SoAPlaneBlock blocks[1];
    const int padded = ConvertPlanesToSoA(diagonal, 1, blocks);
    EXPECT_TRUE(IntersectAABBPlanes(touching, diagonal, 1));
    EXPECT_TRUE(TestPlanesAABB(diagonal, 1, touching));
    EXPECT_TRUE(IntersectAABBPlanesSoA(touching, blocks, padded));
    EXPECT_FALSE(IntersectAABBPlanes(beyond, diagonal, 1));
    EXPECT_FALSE(TestPlanesAABB(diagonal, 1, beyond));
    EXPECT_FALSE(IntersectAABBPlanesSoA(beyond, blocks, padded));
}

TEST(PlaneCulling, CountAndMaskSelectWhichPlanesAreTested)
{
    // Outside the far plane (index 5) only.
    const AABB box = Box(0, 0, 3, 0.5f, 0.5f, 0.5f);
    // A count of -1 marks rows that only the mask form can express, so the negative-count row uses
    // -4 instead. In the row with gaps, bits 0 and 5 are set: the empty bits between them must be
    // skipped, not taken as the end of the set.
    struct Row
    {
        const char* name;
        int count;
        uint32_t mask;
        bool expected;
    };
    const Row rows[] = {
        {"all six planes", 6, 63u, false},
        {"the first five", 5, 31u, true},
        {"none", 0, 0u, true},
        {"the far plane alone", -1, 1u << 5, false},
        {"all but the far plane", -1, 0x1fu, true},
        {"the far plane among gaps", -1, (1u << 5) | 1u, false},
        {"negative count", -4, 0u, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TestPlanesAABBMasked(box, kCubePlanes, row.mask), row.expected);
        if (row.count != -1)
        {
            EXPECT_EQ(TestPlanesAABB(kCubePlanes, row.count, box), row.expected);
            EXPECT_EQ(IntersectAABBPlanes(box, kCubePlanes, row.count), row.expected);
        }
    }
}

// The counted test must not lose planes by squeezing the count into a 32-bit mask. The indices 30,
// 31 and 32 sit on both sides of that limit, and 0 and 39 are the ends of the set.
TEST(PlaneCulling, PlaneSetsBeyondWhatAMaskAddressesAreTestedInFull)
{
    // 40 planes that all pass the box, then one that culls it placed at each index in turn.
    std::vector<Plane> planes(40, Plane(0, 1, 0, 10));
    const AABB box = Box(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 40, box));
    for (int culling : {0, 30, 31, 32, 39})
    {
        SCOPED_TRACE(culling);
        std::vector<Plane> withCulling = planes;
        withCulling[culling] = Plane(0, 1, 0, -5);
        EXPECT_FALSE(TestPlanesAABB(withCulling.data(), 40, box));
        // Only indices 0 to 30 are inside this shorter count, so a culling plane at 31 or later
        // must go unnoticed.
        EXPECT_EQ(TestPlanesAABB(withCulling.data(), 31, box), culling >= 31);
    }
    // Plane 30 is the highest a mask reaches.
    std::vector<Plane> withCulling = planes;
    withCulling[30] = Plane(0, 1, 0, -5);
    EXPECT_FALSE(TestPlanesAABBMasked(box, withCulling.data(), 1u << 30));
    // This mask holds bits 0 to 29 and so leaves out just the culling plane.
    EXPECT_TRUE(TestPlanesAABBMasked(box, withCulling.data(), (1u << 30) - 1u));
}

// Plane i holds (i, 10 + i, 20 + i, 30 + i), so each number names both its plane and its
// component, and any mix-up is visible. Five planes need two blocks, and lanes 5 to 7 repeat plane
// 4. Repeating a real plane cannot change a culling answer, whereas leftover lane contents could.
TEST(PlaneCulling, ConversionToBlocksPadsWithTheLastPlane)
{
    Plane planes[9];
    for (int i = 0; i < 9; ++i)
        planes[i] = Plane(float(i), float(10 + i), float(20 + i), float(30 + i));

    alignas(16) SoAPlaneBlock blocks[3];
    ASSERT_EQ(ConvertPlanesToSoA(planes, 5, blocks), 8);
    const int expectedIndex[8] = {0, 1, 2, 3, 4, 4, 4, 4};
    for (int lane = 0; lane < 8; ++lane)
    {
        SCOPED_TRACE(lane);
        const SoAPlaneBlock& block = blocks[lane / 4];
        const Plane& plane = planes[expectedIndex[lane]];
        EXPECT_EQ(block.m_NormalX[lane % 4], plane.m_Normal.x);
        EXPECT_EQ(block.m_NormalY[lane % 4], plane.m_Normal.y);
        EXPECT_EQ(block.m_NormalZ[lane % 4], plane.m_Normal.z);
        EXPECT_EQ(block.m_Distance[lane % 4], plane.m_Distance);
    }

    struct CountRow
    {
        int count;
        int padded;
    };
    const CountRow counts[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {0, 0}, {-3, 0}};
    for (const CountRow& row : counts)
    {
        SCOPED_TRACE(row.count);
        // Blocks beyond the ones needed (and all of them for count <= 0) stay as they were.
        alignas(16) SoAPlaneBlock filled[4];
        std::memset(filled, 0x5a, sizeof(filled));
        alignas(16) SoAPlaneBlock sentinel;
        std::memset(&sentinel, 0x5a, sizeof(sentinel));
        EXPECT_EQ(ConvertPlanesToSoA(planes, row.count, filled), row.padded);
        for (int block = row.padded / 4; block < 4; ++block)
            EXPECT_EQ(std::memcmp(&filled[block], &sentinel, sizeof(sentinel)), 0) << "block " << block;
        // Passing the extra argument must leave the returned lane count unchanged.
        EXPECT_EQ(ConvertPlanesToSoA(planes, row.count, filled, 12345), row.padded);
    }
}

// The scalar answer for each box is the reference, and each faster form must match it exactly,
// contacts included. The engine is seeded with a constant, so a failing set and box number can be
// reached again by rerunning.
TEST(PlaneCulling, FourLaneTestsAgreeWithTheScalarTestsOnRandomAndTouchingBoxes)
{
    std::mt19937 engine(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> position(-6.0f, 6.0f);
    std::uniform_real_distribution<float> size(0.0f, 3.0f);
    std::uniform_int_distribution<int> halves(-8, 8);
    std::uniform_int_distribution<int> positiveHalves(0, 6);

    int touchingBoxes = 0;
    for (int planeSet = 0; planeSet < 40; ++planeSet)
    {
        // Even sets: random unit planes. Odd sets: normals and distances in halves, with boxes on
        // the same grid, so every sum is exact and many boxes touch a plane exactly.
        const bool onGrid = (planeSet % 2) == 1;
        // Five planes give one full block and one with a single real plane and three padded lanes,
        // so both kinds of block take part.
        Plane planes[5];
        for (Plane& plane : planes)
        {
            if (onGrid)
            {
                plane = Plane(halves(engine) * 0.125f, halves(engine) * 0.125f, halves(engine) * 0.125f, halves(engine) * 0.5f);
            }
            else
            {
                // The fallback (0, 1, 0) covers a random vector too short to normalise.
                const Vector3f normal = NormalizeSafe(Vector3f(unit(engine), unit(engine), unit(engine)), Vector3f(0, 1, 0));
                plane = Plane(normal, position(engine));
            }
        }
        alignas(16) SoAPlaneBlock blocks[2];
        ASSERT_EQ(ConvertPlanesToSoA(planes, 5, blocks), 8);
        std::vector<AABB> boxes;
        std::vector<int32_t> inside;

        for (int i = 0; i < 500; ++i)
        {
            AABB box;
            if (onGrid)
                box = Box(halves(engine) * 0.5f, halves(engine) * 0.5f, halves(engine) * 0.5f, positiveHalves(engine) * 0.5f,
                    positiveHalves(engine) * 0.5f, positiveHalves(engine) * 0.5f);
            else
                box = Box(position(engine), position(engine), position(engine), size(engine), size(engine), size(engine));
            for (const Plane& plane : planes)
            {
                const Vector3f& n = plane.m_Normal;
                // On the grid the products are multiples of 1/16 and small, so this sum has no
                // rounding and comparing it with 0 is meaningful. It mirrors the culling rule:
                // exactly 0 means that the box touches the plane from outside.
                const float sum = (n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z + plane.m_Distance) +
                                  (std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z);
                touchingBoxes += sum == 0.0f ? 1 : 0;
            }

            const bool scalar = IntersectAABBPlanes(box, planes, 5);
            boxes.push_back(box);
            // Every other box, last first: the batch test takes the indices in any order.
            if (scalar && i % 2 == 1)
                inside.insert(inside.begin(), i);
            ASSERT_EQ(IntersectAABBPlanesSoA(box, blocks, 8), scalar) << "set " << planeSet << " box " << i;
            // The plane count may be given without padding; 5 must still reach the second block,
            // as 8 does.
            ASSERT_EQ(IntersectAABBPlanesSoA(box, blocks, 5), scalar) << "set " << planeSet << " box " << i;
            ASSERT_EQ(TestPlanesAABB(planes, 5, box), scalar) << "set " << planeSet << " box " << i;

            const Sphere sphere(box.m_Center, box.m_Extent.x);
            ASSERT_EQ(IntersectSpherePlanesSoA(sphere, blocks, 8), ScalarSpherePlanes(sphere, planes, 5))
                << "set " << planeSet << " sphere " << i;
        }
        std::vector<int32_t> indices;
        for (int i = 499; i >= 0; i -= 2)
            indices.push_back(i);
        // The batch call moves the surviving indices to the front of the same array and returns
        // how many there are, so the tail is cut off before comparing. `inside` was filled in the
        // same descending order, which means the survivors must also keep their relative order.
        const int32_t kept = KeepAABBIndicesInsidePlanesSoA(boxes.data(), indices.data(), int32_t(indices.size()), blocks, 5);
        indices.resize(size_t(kept));
        EXPECT_EQ(indices, inside) << "set " << planeSet;
    }
    // The grid sets must really have produced exact contacts, or the comparison above proved less.
    EXPECT_GT(touchingBoxes, 100);
}

// The passing plane gives the box a sum of 10 + 1, the culling one -5 + 1 = -4; for the sphere, -5
// is below -1. A single rejecting lane must therefore decide the answer, in each of the 91
// combinations of count and index.
TEST(PlaneCulling, FourLaneTestsSeeARejectingPlaneAtAnyIndexOfAnyCount)
{
    // Sets of 1 to 13 planes (up to four blocks, odd and even block counts) that all pass the box
    // and the sphere, then one plane that culls both at each index in turn: whichever block holds
    // it, and whether that block is walked in a pair or alone, the four-lane tests must see it.
    const AABB box = Box(0, 0, 0, 1, 1, 1);
    const Sphere sphere(Vector3f(0, 0, 0), 1);
    const Plane passing(0, 1, 0, 10);
    const Plane culling(0, 1, 0, -5);
    for (int count = 1; count <= 13; ++count)
    {
        SCOPED_TRACE(testing::Message() << count << " planes");
        std::vector<Plane> planes(count, passing);
        alignas(16) SoAPlaneBlock blocks[4];
        const int padded = ConvertPlanesToSoA(planes.data(), count, blocks);
        EXPECT_TRUE(IntersectAABBPlanesSoA(box, blocks, count));
        EXPECT_TRUE(IntersectAABBPlanesSoA(box, blocks, padded));
        EXPECT_TRUE(IntersectSpherePlanesSoA(sphere, blocks, count));
        for (int index = 0; index < count; ++index)
        {
            SCOPED_TRACE(testing::Message() << "culling plane " << index);
            std::vector<Plane> withCulling = planes;
            withCulling[index] = culling;
            // The blocks are rebuilt in place for each position. When the culling plane is the
            // last one it also fills the padding lanes; at any other index it occupies a single
            // lane.
            ConvertPlanesToSoA(withCulling.data(), count, blocks);
            EXPECT_FALSE(IntersectAABBPlanesSoA(box, blocks, count));
            EXPECT_FALSE(IntersectAABBPlanesSoA(box, blocks, padded));
            EXPECT_FALSE(IntersectSpherePlanesSoA(sphere, blocks, count));
        }
    }
}

// Against the right plane a centre at x = 3 has signed distance -2. Radius 2 compares -2 < -2 and
// is kept, while radius 1.875 is rejected. A NaN centre makes the comparison false and is kept, as
// with boxes.
TEST(PlaneCulling, SphereAgainstBlocksIsStrictAtTheRadius)
{
    alignas(16) SoAPlaneBlock blocks[2];
    const int padded = ConvertPlanesToSoA(kCubePlanes, 6, blocks);
    struct Row
    {
        const char* name;
        Sphere sphere;
        bool expected;
    };
    const Row rows[] = {
        {"inside", Sphere(Vector3f(0, 0, 0), 0.5f), true},
        {"touching the right plane from outside", Sphere(Vector3f(3, 0, 0), 2), true},
        {"just outside the right plane", Sphere(Vector3f(3, 0, 0), 1.875f), false},
        {"behind the far plane only", Sphere(Vector3f(0, 0, -4), 2), false},
        {"radius 0 on a plane", Sphere(Vector3f(0, 1, 0), 0), true},
        {"NaN centre passes", Sphere(Vector3f(kTestNaN, 0, 0), 1), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectSpherePlanesSoA(row.sphere, blocks, padded), row.expected);
        EXPECT_EQ(ScalarSpherePlanes(row.sphere, kCubePlanes, 6), row.expected);
    }
    // With no planes to test nothing can be rejected, so shapes far outside the cube pass, and so
    // does a negative count.
    EXPECT_TRUE(IntersectSpherePlanesSoA(Sphere(Vector3f(0, 0, -40), 1), blocks, 0));
    EXPECT_TRUE(IntersectAABBPlanesSoA(Box(0, 0, -40, 1, 1, 1), blocks, -2));
    const AABB far[2] = {Box(0, 0, -40, 1, 1, 1), Box(0, 0, 40, 1, 1, 1)};
    // The repeated index is deliberate input: the batch test filters entries, not distinct boxes,
    // so both copies survive and the result is 3.
    int32_t indices[3] = {1, 0, 1};
    EXPECT_EQ(KeepAABBIndicesInsidePlanesSoA(far, indices, 3, blocks, 0), 3);
}

// The result is the smallest positive gap, or 0 when the point is behind no plane. At (-3, -1, 0)
// the gaps are 3 and 1, giving 1. A point lying on a plane has gap 0, which must stay out of the
// minimum, or the row with y = -2 would return 0 instead of 2.
TEST(PlaneCulling, PointDistanceBehindPlanesIsTheSmallestOfTheGaps)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 10)};
    struct Row
    {
        const char* name;
        Vector3f point;
        int count;
        float expected;
    };
    const Row rows[] = {
        {"behind two planes by 3 and by 1", Vector3f(-3, -1, 0), 3, 1.0f},
        {"behind one plane", Vector3f(2, -0.5f, 0), 3, 0.5f},
        {"inside all planes", Vector3f(1, 2, 3), 3, 0.0f},
        {"on a plane counts as not behind", Vector3f(0, -2, 0), 3, 2.0f},
        {"the third plane is not looked at", Vector3f(1, 1, -12), 2, 0.0f},
        {"behind the third plane", Vector3f(1, 1, -12), 3, 2.0f},
        {"no planes", Vector3f(-3, -3, -30), 0, 0.0f},
        {"negative count", Vector3f(-3, -3, -30), -1, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PointDistanceBehindPlanes(row.point, planes, row.count), row.expected);
    }
}

// Type 0 tells the function that the matrix has no scale. Quarter steps are exact in float and so
// are their small squares, so both functions see identical values, and a strict test in one
// against an inclusive test in the other would show up at the contacts.
TEST(TransformedBoxIntersection, WithoutScaleAndTheIdentityItIsTheSphereBoxTest)
{
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> quarters(-16, 16);
    std::uniform_int_distribution<int> positiveQuarters(0, 12);
    for (int i = 0; i < 4000; ++i)
    {
        // Quarter steps make touching spheres common.
        const AABB box = Box(quarters(engine) * 0.25f, quarters(engine) * 0.25f, quarters(engine) * 0.25f, positiveQuarters(engine) * 0.25f,
            positiveQuarters(engine) * 0.25f, positiveQuarters(engine) * 0.25f);
        const Sphere sphere(Vector3f(quarters(engine) * 0.25f, quarters(engine) * 0.25f, quarters(engine) * 0.25f), positiveQuarters(engine) * 0.25f);
        ASSERT_EQ(IntersectSphereTransformedAABB(box, Matrix4x4f::identity, 0, sphere), IntersectSphereAABB(box, sphere)) << i;
    }
}

// The type argument is 0 for no scale, 1 for uniform and 2 for non-uniform scale, with 4 as an
// added flag that must not disturb the uniform path. The uniform box spans y from -2 to 2, so a
// centre at y = 4.5 is 2.5 away: radius 2.5 only touches and is refused, 2.625 is accepted.
TEST(TransformedBoxIntersection, CasesOfEachPath)
{
    const AABB unitBox = Box(0, 0, 0, 1, 1, 1);
    // Uniform scale 2 with a quarter turn about z, moved to (10, 0, 0): the world box is 4 wide.
    const Matrix4x4f uniform = MatrixFromColumns(Vector3f(0, 2, 0), Vector3f(-2, 0, 0), Vector3f(0, 0, 2), Vector3f(10, 0, 0));
    // Scale (2, 1, 1): orthogonal axes of different lengths.
    const Matrix4x4f stretched = MatrixFromColumns(Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    // Local y leans into x: the box is a parallelogram with corners (2, 1), (0, 1), (-2, -1), (0, -1).
    const Matrix4x4f sheared = MatrixFromColumns(Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    // A collapsed axis: only the quick accept can answer yes.
    const Matrix4x4f collapsed = MatrixFromColumns(Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));

    struct Row
    {
        const char* name;
        const Matrix4x4f* matrix;
        uint32_t transformType;
        Sphere sphere;
        bool expected;
    };
    // The stretched box has a corner at (2, 1), which is sqrt(2) = 1.414 from (3, 2). Radius 1.375
    // exceeds the gap of 1 on both x and y and must still fail, so with orthogonal axes the gaps
    // have to be combined, not tested one by one.
    const Row rows[] = {
        {"uniform, touching a face", &uniform, 1, Sphere(Vector3f(10, 4.5f, 0), 2.5f), false},
        {"uniform, crossing a face", &uniform, 1, Sphere(Vector3f(10, 4.5f, 0), 2.625f), true},
        {"uniform with odd negative bit, crossing a face", &uniform, 1 | 4, Sphere(Vector3f(10, 4.5f, 0), 2.625f), true},
        {"stretched, touching the face x = 2", &stretched, 2, Sphere(Vector3f(3, 0, 0), 1), false},
        {"stretched, crossing the face x = 2", &stretched, 2, Sphere(Vector3f(3, 0, 0), 1.125f), true},
        {"stretched, near the corner but short of it", &stretched, 2, Sphere(Vector3f(3, 2, 0), 1.375f), false},
        {"stretched, reaching the corner", &stretched, 2, Sphere(Vector3f(3, 2, 0), 1.5f), true},
        {"stretched, holding the box centre", &stretched, 2, Sphere(Vector3f(0.5f, 0, 0), 1), true},
        // Slab distances 0.354 and 0.5: the largest is within the radius, their root sum of squares (0.61) is not.
        {"sheared, past the acute corner within every slab", &sheared, 2, Sphere(Vector3f(3, 1.5f, 0), 0.55f), true},
        {"sheared, beyond the up slab", &sheared, 2, Sphere(Vector3f(3, 1.5f, 0), 0.4f), false},
        {"sheared, far away", &sheared, 2, Sphere(Vector3f(0, 0, 5), 1), false},
        {"collapsed axis, holding the box centre", &collapsed, 2, Sphere(Vector3f(0, 0, 0.5f), 1), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntersectSphereTransformedAABB(unitBox, *row.matrix, row.transformType, row.sphere), row.expected);
    }

    // The sheared acceptance is the conservative answer: the sphere really misses the corner.
    EXPECT_GT(ReferenceDistanceToTransformedBox(unitBox, sheared, Vector3f(3, 1.5f, 0)), 0.55 + 0.5);
}

// Float results are checked against the double-precision reference only where the answer is clear.
// Any overlap must be reported for all four kinds of matrix; a false hit is tolerated for sheared
// ones alone, where the slab test is allowed to accept too much.
TEST(TransformedBoxIntersection, AgreesWithADistanceReference)
{
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scaleValue(0.25f, 3.0f);
    std::uniform_real_distribution<float> position(-4.0f, 4.0f);
    std::uniform_real_distribution<float> size(0.1f, 2.0f);
    std::uniform_real_distribution<float> radiusValue(0.0f, 4.0f);

    int hits = 0;
    int misses = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const int kind = i % 4; // 0 rotation only, 1 uniform scale, 2 non-uniform scale, 3 sheared
        Quaternionf rotation(unit(engine), unit(engine), unit(engine), unit(engine));
        rotation = NormalizeSafe(rotation);
        Vector3f scale(1, 1, 1);
        // One draw shared by all three axes keeps the scale uniform, as type 1 promises.
        if (kind == 1)
            scale = Vector3f(1, 1, 1) * scaleValue(engine);
        else if (kind >= 2)
            scale = Vector3f(scaleValue(engine), scaleValue(engine), scaleValue(engine));
        Matrix4x4f m;
        m.SetTRS(Vector3f(position(engine), position(engine), position(engine)), rotation, scale);
        if (kind == 3)
        {
            Matrix4x4f shear = Matrix4x4f::identity;
            shear.Set(0, 1, unit(engine));
            shear.Set(1, 2, unit(engine));
            // The shear is the right-hand factor, so it acts in local space before scale and
            // rotation, and the box axes stop being orthogonal.
            m = m * shear;
        }
        // Sheared matrices are also passed as type 2, so the argument gives no hint about the
        // shear and the function has to cope from the matrix alone.
        const uint32_t transformType = kind == 0 ? 0u : (kind == 1 ? 1u : 2u);
        const AABB box = Box(unit(engine), unit(engine), unit(engine), size(engine), size(engine), size(engine));
        // Doubling the position spreads the spheres over -8 to 8 while box origins stay within -4
        // to 4, which makes clear misses common enough for the count at the end.
        const Sphere sphere(Vector3f(position(engine), position(engine), position(engine)) * 2.0f, radiusValue(engine));

        const double distance = ReferenceDistanceToTransformedBox(box, m, sphere.m_Center);
        const bool result = IntersectSphereTransformedAABB(box, m, transformType, sphere);
        // The band grows with the distance because float error does. Cases inside it are counted
        // neither as hits nor as misses.
        const double margin = 1e-3 * (1.0 + distance);
        SCOPED_TRACE(testing::Message() << "case " << i << " kind " << kind << " distance " << distance << " radius " << sphere.m_Radius);
        if (distance < sphere.m_Radius - margin)
        {
            // Overlapping: every path must say so, the conservative one included.
            EXPECT_TRUE(result);
            ++hits;
        }
        else if (distance > sphere.m_Radius + margin && kind != 3)
        {
            // Apart: the exact paths must say so.
            EXPECT_FALSE(result);
            ++misses;
        }
    }
    // Both outcomes must be well represented, or the comparison above proved little.
    EXPECT_GT(hits, 150);
    EXPECT_GT(misses, 150);
}
