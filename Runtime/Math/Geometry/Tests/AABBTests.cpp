/*
 * Pins down the behaviour of the float boxes AABB and MinMaxAABB, of the integer BoundsInt and of
 * RectfToRectInt, largely through tables of named rows that a loop runs under SCOPED_TRACE.
 * Closest point, containment and corner cases measure against one shared constant box whose small
 * whole-number bounds are exact in float, so they compare with EXPECT_EQ. The randomised transform
 * cases instead reach the same box by different routes (extent formula, eight corners, quaternion)
 * and compare within a tolerance. Apart from that constant box each test builds its own state, so
 * the tests do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Compares the stored bytes, which is stricter than comparing floats: +0 and -0 differ here, while
// two NaNs with the same bits match.
bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}

// The box from (0, 0, 0) to (2, 4, 6) that most cases measure against.
const AABB kUnitTestBox(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));
} // namespace

// Each axis is clamped by itself and the squared overshoots are summed. For (-1, 6, 9) the
// overshoots are 1, 2 and 3, giving 1 + 4 + 9 = 14 and the closest point (0, 4, 6). A point on a
// face or corner counts as inside and has distance 0.
TEST(AABB, ClosestPointClampsOnlyTheAxesOutsideTheBox)
{
    struct Row
    {
        const char* name;
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    const Row rows[] = {
        {"inside", {0.5f, 1.0f, 2.0f}, {0.5f, 1.0f, 2.0f}, 0.0f},
        {"on the +x face", {2.0f, 1.0f, 2.0f}, {2.0f, 1.0f, 2.0f}, 0.0f},
        {"on the -z face", {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, 0.0f},
        {"on a corner", {0.0f, 4.0f, 6.0f}, {0.0f, 4.0f, 6.0f}, 0.0f},
        {"beyond -x only", {-3.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}, 9.0f},
        {"beyond +y only", {1.0f, 6.0f, 2.0f}, {1.0f, 4.0f, 2.0f}, 4.0f},
        {"beyond +z only", {1.0f, 1.0f, 7.0f}, {1.0f, 1.0f, 6.0f}, 1.0f},
        {"beyond a corner", {-1.0f, 6.0f, 9.0f}, {0.0f, 4.0f, 6.0f}, 1.0f + 4.0f + 9.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The outputs start at values that no row expects, so a call that left one of them
        // unwritten would fail the comparison.
        Vector3f closest(-99.0f, -99.0f, -99.0f);
        float sqrDistance = -1.0f;
        kUnitTestBox.GetClosestPoint(row.point, closest, sqrDistance);
        EXPECT_EQ(closest, row.closest);
        EXPECT_EQ(sqrDistance, row.sqrDistance);
        // SqrDistance must give the very same float as GetClosestPoint, not just a near one.
        EXPECT_EQ(kUnitTestBox.SqrDistance(row.point), row.sqrDistance);
    }
}

TEST(AABB, ClosestPointOfAPointInsideIsThePointItselfBitForBit)
{
    // centre + (point - centre) would round; the point must come back untouched.
    const AABB box(Vector3f(1000.0f, 0.0f, 0.0f), Vector3f(10.0f, 10.0f, 10.0f));
    const Vector3f point(1000.1f, 0.3f, -0.7f);
    Vector3f closest;
    float sqrDistance = -1.0f;
    box.GetClosestPoint(point, closest, sqrDistance);
    // A tolerance or a plain float comparison would be too weak here, since the test is about the
    // bits being preserved.
    EXPECT_TRUE(SameBits(closest, point));
    EXPECT_EQ(sqrDistance, 0.0f);
}

// No ordered comparison with NaN is true, so x is neither clamped nor counted. The y overshoot
// still is: 6 is 2 beyond the bound 4, which gives the whole squared distance of 4.
TEST(AABB, NanCoordinateIsLeftUnclampedAndAddsNothing)
{
    Vector3f closest;
    float sqrDistance = -1.0f;
    kUnitTestBox.GetClosestPoint(Vector3f(kTestNaN, 6.0f, 2.0f), closest, sqrDistance);
    EXPECT_TRUE(std::isnan(closest.x));
    EXPECT_EQ(closest.y, 4.0f);
    EXPECT_EQ(closest.z, 2.0f);
    EXPECT_EQ(sqrDistance, 4.0f);
    EXPECT_EQ(kUnitTestBox.SqrDistance(Vector3f(kTestNaN, 6.0f, 2.0f)), 4.0f);
}

// Exact equality is demanded over all 2000 boxes, so a change to the arithmetic of one of the two
// methods has to be matched in the other.
TEST(AABB, SqrDistanceAgreesWithClosestPointOverRandomPoints)
{
    // The fixed seed makes runs of one build repeatable. The order in which constructor arguments
    // are evaluated is unspecified in C++, so another compiler may pair the drawn numbers with
    // other coordinates.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    // Half sizes are drawn from 0 upwards, so the minimum never exceeds the maximum, and very thin
    // boxes may occur.
    std::uniform_real_distribution<float> size(0.0f, 5.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const AABB box(Vector3f(coordinate(engine), coordinate(engine), coordinate(engine)),
            Vector3f(size(engine), size(engine), size(engine)));
        const Vector3f point(coordinate(engine), coordinate(engine), coordinate(engine));
        Vector3f closest;
        float sqrDistance;
        box.GetClosestPoint(point, closest, sqrDistance);
        ASSERT_EQ(box.SqrDistance(point), sqrDistance) << i;
        // The clamped point usually lies exactly on a face, so this holds only while Contains is
        // inclusive and uses bounds that round the same way as those of the clamp.
        ASSERT_TRUE(box.Contains(closest)) << i;
    }
}

TEST(AABB, ContainsIncludesBothBounds)
{
    struct Row
    {
        const char* name;
        Vector3f point;
        bool contained;
    };
    // The nearest float below 0 is so small that 1 - below0 rounds back to 1. A test written as
    // |point - centre| <= extent would therefore accept it; the row passes only if the point is
    // compared with the minimum itself.
    const float below0 = std::nextafter(0.0f, -1.0f);
    const float above6 = std::nextafter(6.0f, 7.0f);
    const Row rows[] = {
        {"centre", {1.0f, 2.0f, 3.0f}, true},
        {"minimum corner", {0.0f, 0.0f, 0.0f}, true},
        {"maximum corner", {2.0f, 4.0f, 6.0f}, true},
        {"on the -y face", {1.0f, 0.0f, 3.0f}, true},
        {"just below the -x face", {below0, 2.0f, 3.0f}, false},
        {"just above the +z face", {1.0f, 2.0f, above6}, false},
        {"far outside on y", {1.0f, 40.0f, 3.0f}, false},
        // Neither rejecting comparison holds for a NaN.
        {"NaN coordinate", {kTestNaN, 2.0f, 3.0f}, true},
    };
    // The converted box has the bounds (0, 0, 0) and (2, 4, 6) without rounding, so both types can
    // share one column of expected results.
    const MinMaxAABB minMax(kUnitTestBox);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kUnitTestBox.Contains(row.point), row.contained);
        EXPECT_EQ(minMax.Contains(row.point), row.contained);
    }
}

TEST(AABB, IsInsideAcceptsTouchingFaces)
{
    struct Row
    {
        const char* name;
        AABB inner;
        bool inside;
    };
    // Each rejected row breaks the rule in its own way: "poking out of +y" reaches 3.5 + 1 = 4.5
    // past the bound 4, "larger" spans -0.5 to 6.5 on z, and "disjoint" starts at 9.5 on x. The
    // touching row has its minimum x at 0.5 - 0.5 = 0, exactly on the face.
    const Row rows[] = {
        {"the box itself", kUnitTestBox, true},
        {"smaller, touching the -x face", AABB(Vector3f(0.5f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 1.0f)), true},
        {"strictly inside", AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"poking out of +y", AABB(Vector3f(1.0f, 3.5f, 3.0f), Vector3f(0.5f, 1.0f, 0.5f)), false},
        {"larger", AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.5f)), false},
        {"disjoint", AABB(Vector3f(10.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The box the method is called on is the inner one and the argument is the outer one;
        // swapping them changes the answer for every row where the sizes differ and one holds the
        // other.
        EXPECT_EQ(row.inner.IsInside(kUnitTestBox), row.inside);
    }
}

// AABB numbers its corners by bits: bit 0 picks the maximum x, bit 1 the maximum y, bit 2 the
// maximum z. MinMaxAABB walks around the low z face and then around the high one, so corners 2 and
// 3, and likewise 6 and 7, trade places. An edge or face table written for one form does not fit
// the other.
TEST(AABB, TheTwoFloatFormsNumberTheirCornersDifferently)
{
    Vector3f centreExtentCorners[8];
    kUnitTestBox.GetVertices(centreExtentCorners);
    Vector3f minMaxCorners[8];
    MinMaxAABB(kUnitTestBox).GetVertices(minMaxCorners);

    const Vector3f expectedCentreExtent[8] = {
        {0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 0}, {0, 0, 6}, {2, 0, 6}, {0, 4, 6}, {2, 4, 6},
    };
    const Vector3f expectedMinMax[8] = {
        {0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 6}, {2, 0, 6}, {2, 4, 6}, {0, 4, 6},
    };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(centreExtentCorners[i], expectedCentreExtent[i]);
        EXPECT_EQ(minMaxCorners[i], expectedMinMax[i]);
    }
    // Corner 2 is (0, 4, 0) in one form and (2, 4, 0) in the other, which guards against both
    // expected tables being changed to the same order.
    EXPECT_NE(centreExtentCorners[2], minMaxCorners[2]);
}

TEST(MinMaxAABB, EmptyBoxGrowsToTheFirstPointAndConvertsToCentreAndExtent)
{
    // An empty box is stored inside out, with minimum +infinity and maximum -infinity. The first
    // point then replaces both bounds through the ordinary min and max, with no flag for
    // emptiness.
    MinMaxAABB box;
    EXPECT_EQ(box.m_Min, Vector3f(kTestInfinity, kTestInfinity, kTestInfinity));
    EXPECT_EQ(box.m_Max, Vector3f(-kTestInfinity, -kTestInfinity, -kTestInfinity));
    EXPECT_FALSE(box.IsValid());

    box.Encapsulate(Vector3f(1.0f, -2.0f, 3.0f));
    // A box of a single point has zero size and is still valid; only the inverted state is not.
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.m_Min, Vector3f(1.0f, -2.0f, 3.0f));
    EXPECT_EQ(box.m_Max, Vector3f(1.0f, -2.0f, 3.0f));

    // The bounds are now (1, -2, -1) and (5, 0, 3). Half their sum is the centre (3, -1, 1) and
    // half their difference the extent (2, 1, 2).
    box.Encapsulate(Vector3f(5.0f, 0.0f, -1.0f));
    const AABB converted = box.ToAABB();
    EXPECT_EQ(converted.m_Center, Vector3f(3.0f, -1.0f, 1.0f));
    EXPECT_EQ(converted.m_Extent, Vector3f(2.0f, 1.0f, 2.0f));

    // Init brings a used box back to the empty state, so one object can gather a new set of
    // points.
    box.Init();
    EXPECT_FALSE(box.IsValid());
}

TEST(AABB, ZeroBoxHasZeroCentreAndExtent)
{
    EXPECT_EQ(AABB::zero.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(AABB::zero.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));
}

// The centre moves like a point, while each new extent is the sum of the old extents weighted by
// the absolute values of a matrix row. That is why mirroring leaves the extent positive: a scale
// of -3 on y turns extent 2 into 6 and centre 2 into -6.
TEST(TransformAABB, ExtentStaysNonNegativeUnderMirroringAndGrowsUnderRotation)
{
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));
    struct Row
    {
        const char* name;
        Matrix4x4f matrix;
        Vector3f center;
        Vector3f extent;
    };
    const float c = std::sqrt(0.5f);
    // Matrix elements are given row by row, so the translation is the fourth number of each of the
    // first three rows. In the 45-degree row c is about 0.7071, which puts the centre at about
    // (-0.707, 2.121, 3) and makes the x and y extents both about 2.121.
    const Row rows[] = {
        {"identity", Matrix4x4f::identity, {1, 2, 3}, {1, 2, 3}},
        {"translation", Matrix4x4f(1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1), {11, 22, 33}, {1, 2, 3}},
        {"x mirrored", Matrix4x4f(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), {-1, 2, 3}, {1, 2, 3}},
        {"all mirrored and scaled", Matrix4x4f(-2, 0, 0, 0, 0, -3, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1), {-2, -6, -1.5f}, {2, 6, 1.5f}},
        {"45 degrees about z", Matrix4x4f(c, -c, 0, 0, c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
            {c * 1 - c * 2, c * 1 + c * 2, 3}, {c * 1 + c * 2, c * 1 + c * 2, 3}},
        // The bottom row is not used: no division by w.
        {"projective row ignored", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 5), {1, 2, 3}, {1, 2, 3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AABB result;
        TransformAABB(box, row.matrix, result);
        EXPECT_TRUE(VectorsNear(result.m_Center, row.center, 1e-6f));
        EXPECT_TRUE(VectorsNear(result.m_Extent, row.extent, 1e-6f));
        EXPECT_GE(result.m_Extent.x, 0.0f);
        EXPECT_GE(result.m_Extent.y, 0.0f);
        EXPECT_GE(result.m_Extent.z, 0.0f);
    }
    // The 45-degree extent is (ex + ey) / sqrt(2) in x and y.
    AABB rotated;
    // The index 4 picks the 45-degree row by position, so a row inserted above it in the table
    // would silently change the matrix used here. The expected extent is 3 / sqrt(2), about
    // 2.1213.
    TransformAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), rows[4].matrix, rotated);
    EXPECT_NEAR(rotated.m_Extent.x, 3.0f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(rotated.m_Extent.y, 3.0f / std::sqrt(2.0f), 1e-6f);
}

// Taking absolute values of the matrix alone would not be enough: with the identity, an extent of
// -1 would stay -1. The sign of the extent has to be dropped too.
TEST(TransformAABB, NegativeExtentIsCarriedAsMagnitudes)
{
    AABB result;
    TransformAABB(AABB(Vector3f(0, 0, 0), Vector3f(-1, 2, -3)), Matrix4x4f::identity, result);
    EXPECT_EQ(result.m_Extent, Vector3f(1, 2, 3));
}

TEST(TransformAABB, CornerTransformAgreesWithTheExtentFormulaForAffineMatrices)
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE(i);
        // Twelve random numbers fill the upper three rows and the last row stays 0, 0, 0, 1, which
        // keeps the matrix affine.
        Matrix4x4f m(value(engine), value(engine), value(engine), value(engine), value(engine), value(engine), value(engine),
            value(engine), value(engine), value(engine), value(engine), value(engine), 0, 0, 0, 1);
        const AABB box(Vector3f(value(engine), value(engine), value(engine)),
            Vector3f(std::fabs(value(engine)), std::fabs(value(engine)), std::fabs(value(engine))));
        AABB byExtent;
        AABB byCorners;
        TransformAABB(box, m, byExtent);
        TransformAABBByCorners(box, m, byCorners);
        // The routes round differently, hence the tolerance. Centre coordinates can reach 3 * 3 *
        // 3 + 3 = 30, where neighbouring floats are about 2e-6 apart, so 1e-4 leaves room for
        // several roundings.
        EXPECT_TRUE(VectorsNear(byCorners.m_Center, byExtent.m_Center, 1e-4f));
        EXPECT_TRUE(VectorsNear(byCorners.m_Extent, byExtent.m_Extent, 1e-4f));

        MinMaxAABB minMax;
        // The extents were made non-negative above, so the converted box has its bounds in order
        // before it is transformed.
        TransformMinMaxAABB(MinMaxAABB(box), m, minMax);
        EXPECT_TRUE(VectorsNear(minMax.m_Min, byExtent.GetMin(), 1e-4f));
        EXPECT_TRUE(VectorsNear(minMax.m_Max, byExtent.GetMax(), 1e-4f));
    }
}

TEST(TransformAABB, QuaternionFormMatchesTheMatrixFormAndInvertsIt)
{
    std::mt19937 engine(13);
    std::uniform_real_distribution<float> value(-5.0f, 5.0f);
    for (int i = 0; i < 200; ++i)
    {
        SCOPED_TRACE(i);
        // Four random numbers do not form a unit quaternion, and only a unit one stands for a pure
        // rotation, so it is normalised before use.
        const Quaternionf rotation =
            Normalize(Quaternionf(value(engine), value(engine), value(engine), value(engine)));
        const Vector3f position(value(engine), value(engine), value(engine));
        const AABB box(Vector3f(value(engine), value(engine), value(engine)),
            Vector3f(std::fabs(value(engine)), std::fabs(value(engine)), std::fabs(value(engine))));

        AABB byQuaternion;
        TransformAABBByQuaternion(box, position, rotation, byQuaternion);
        Matrix4x4f tr;
        tr.SetTR(position, rotation);
        AABB byMatrix;
        TransformAABB(box, tr, byMatrix);
        EXPECT_TRUE(VectorsNear(byQuaternion.m_Center, byMatrix.m_Center, 1e-4f));
        EXPECT_TRUE(VectorsNear(byQuaternion.m_Extent, byMatrix.m_Extent, 1e-4f));

        // Back through the inverse, the centre returns; the extent only grows (a box of a box).
        AABB back;
        InverseTransformAABB(byQuaternion, position, rotation, back);
        EXPECT_TRUE(VectorsNear(back.m_Center, box.m_Center, 1e-4f));
        // With 45 degrees about z, extents (1, 1) become about (1.414, 1.414) on the way out and
        // (2, 2) on the way back. The small slack covers rotations that hardly enlarge the box and
        // then lose a little to rounding.
        EXPECT_GE(back.m_Extent.x, box.m_Extent.x - 1e-4f);
        EXPECT_GE(back.m_Extent.y, box.m_Extent.y - 1e-4f);
        EXPECT_GE(back.m_Extent.z, box.m_Extent.z - 1e-4f);
    }
}

TEST(TransformAABB, InverseTransformUndoesAPureTranslationAndQuarterTurn)
{
    // A quarter turn about z maps x to y; the inverse maps the moved box back exactly in shape.
    const Quaternionf quarterTurn(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    const AABB moved(Vector3f(10.0f, 21.0f, 30.0f), Vector3f(2.0f, 1.0f, 3.0f));
    AABB local;
    // Taking off the position leaves the centre (0, 1, 0), which the inverse turn maps to (1, 0,
    // 0). The x and y extents swap from (2, 1) to (1, 2), and no growth appears because a quarter
    // turn keeps the faces parallel to the axes.
    InverseTransformAABB(moved, Vector3f(10.0f, 20.0f, 30.0f), quarterTurn, local);
    EXPECT_TRUE(VectorsNear(local.m_Center, Vector3f(1.0f, 0.0f, 0.0f), 1e-6f));
    EXPECT_TRUE(VectorsNear(local.m_Extent, Vector3f(1.0f, 2.0f, 3.0f), 1e-6f));
}

// Without points the result is a box that spans all of space, unlike the inverted empty state of
// MinMaxAABB. A null array counts as no points whatever count comes with it.
TEST(CalculateBoundsOfPoints, NoPointsGiveZeroCentreAndInfiniteExtent)
{
    const Vector3f points[1] = {{1.0f, 2.0f, 3.0f}};
    struct Row
    {
        const char* name;
        const Vector3f* points;
        size_t count;
    };
    const Row rows[] = {{"count 0", points, 0}, {"null array", nullptr, 5}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The sevens show that the function overwrites the box in this case too, rather than
        // returning early and leaving the old contents.
        AABB box(Vector3f(7, 7, 7), Vector3f(7, 7, 7));
        CalculateBoundsOfPoints(box, Matrix4x4f::identity, row.points, row.count);
        EXPECT_EQ(box.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(box.m_Extent, Vector3f(kTestInfinity, kTestInfinity, kTestInfinity));
    }
}

TEST(CalculateBoundsOfPoints, EnclosesThePointsAsTransformedByTheMatrix)
{
    const Vector3f onePoint[1] = {{1.5f, -2.0f, 3.25f}};
    AABB box;
    CalculateBoundsOfPoints(box, Matrix4x4f::identity, onePoint, 1);
    EXPECT_EQ(box.m_Center, onePoint[0]);
    EXPECT_EQ(box.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));

    const Vector3f points[4] = {{1, 2, 3}, {-1, 0, 5}, {4, -2, 0}, {0, 0, 0}};
    // The same box is passed again, and its earlier contents must not be merged in. The points
    // span (-1, -2, 0) to (4, 2, 5).
    CalculateBoundsOfPoints(box, Matrix4x4f::identity, points, 4);
    EXPECT_EQ(box.m_Center, Vector3f(1.5f, 0.0f, 2.5f));
    EXPECT_EQ(box.m_Extent, Vector3f(2.5f, 2.0f, 2.5f));

    // Scale by 2 and move by (10, 0, 0); the bottom row is ignored, nothing is divided by w.
    const Matrix4x4f m(2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 3);
    // On x the span -1 to 4 becomes -2 + 10 = 8 to 8 + 10 = 18, so the centre is 13 and the extent
    // 5.
    CalculateBoundsOfPoints(box, m, points, 4);
    EXPECT_EQ(box.m_Center, Vector3f(13.0f, 0.0f, 5.0f));
    EXPECT_EQ(box.m_Extent, Vector3f(5.0f, 4.0f, 5.0f));
}

TEST(CalculateBoundsOfPoints, MatrixWithinTheIdentityToleranceLeavesPointsUntouched)
{
    // Off by 1e-6 in the translation: taken as the identity, so the point comes out exactly.
    const Matrix4x4f nearIdentity(1, 0, 0, 1e-6f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Vector3f points[1] = {{1.0f, 2.0f, 3.0f}};
    AABB box;
    CalculateBoundsOfPoints(box, nearIdentity, points, 1);
    // Floats near 1 are about 1.2e-7 apart, so a shift of 1e-6 would show in x. Exact equality
    // therefore proves that the matrix was not applied.
    EXPECT_EQ(box.m_Center, points[0]);

    // Off by 1e-4: transformed.
    const Matrix4x4f farFromIdentity(1, 0, 0, 1e-4f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    CalculateBoundsOfPoints(box, farFromIdentity, points, 1);
    EXPECT_EQ(box.m_Center.x, 1.0f + 1e-4f);
}

TEST(BoundsInt, CornersTakeThePositiveSideByIndexBits)
{
    // The two triples are a position and a size, and the size may be negative. On z the far side
    // is 3 - 6 = -3, so index bit 2 selects position plus size even though that is the lower
    // value.
    const BoundsInt box{{-1, 2, 3}, {4, 5, -6}};
    alignas(16) BoundsInt::Int4 corners[8];
    // The non-zero fill makes the check on w meaningful: GetVertices must write 0 there rather
    // than leave it alone.
    std::memset(corners, 0x7F, sizeof(corners));
    box.GetVertices(corners);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(corners[i].x, (i & 1) ? 3 : -1);
        EXPECT_EQ(corners[i].y, (i & 2) ? 7 : 2);
        EXPECT_EQ(corners[i].z, (i & 4) ? -3 : 3);
        EXPECT_EQ(corners[i].w, 0);
    }
}

TEST(BoundsInt, ContainsIncludesBothEndsAndIgnoresW)
{
    // The accepted ranges are 0 to 3, 10 to 12 and -5 to -4 with both ends included, so a size of
    // 3 covers four integer positions on x.
    const BoundsInt box{{0, 10, -5}, {3, 2, 1}};
    struct Row
    {
        const char* name;
        BoundsInt::Int4 point;
        bool contained;
    };
    const Row rows[] = {
        {"position corner", {0, 10, -5, 0}, true},
        {"far corner", {3, 12, -4, 0}, true},
        {"inside, any w", {1, 11, -5, -12345}, true},
        {"one below x", {-1, 11, -5, 0}, false},
        {"one above y", {1, 13, -5, 0}, false},
        {"one above z", {1, 11, -3, 0}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The copy puts the point on a 16-byte boundary, whatever the alignment of the table row.
        alignas(16) const BoundsInt::Int4 point = row.point;
        EXPECT_EQ(box.Contains(point), row.contained);
    }
}

TEST(BoundsInt, IsInsideAcceptsTouchingFaces)
{
    const BoundsInt outer{{0, 0, 0}, {10, 10, 10}};
    struct Row
    {
        const char* name;
        BoundsInt inner;
        bool inside;
    };
    // The far edge is position plus size: 5 + 5 = 10 still fits, while 5 + 6 = 11 is one too many.
    // The last row ends at 1 on z, well within the outer box, and is rejected for its near side
    // alone.
    const Row rows[] = {
        {"the box itself", outer, true},
        {"touching the far faces", {{5, 5, 5}, {5, 5, 5}}, true},
        {"touching the near faces", {{0, 0, 0}, {1, 1, 1}}, true},
        {"one past on y", {{0, 5, 0}, {1, 6, 1}}, false},
        {"starting below z", {{0, 0, -1}, {1, 1, 2}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.inner.IsInside(outer), row.inside);
    }
}

// The corner is floor(v + 0.5), the far edge is v + size + 0.5 cut toward zero, and the size is
// their difference. For corner -5 and size 2, the corner gives floor(-4.5) = -5 and the far edge
// -2.5 becomes -2, so the width is 3. For corner 0.5 and size 1 the results are 1 and 2, so the
// width is 1.
TEST(RectfToRectInt, RoundsTheCornerAndTruncatesTheFarEdges)
{
    struct Row
    {
        const char* name;
        Rectf rect;
        RectInt expected;
    };
    const Row rows[] = {
        {"half rounds up, just below half rounds down", {0.5f, 0.49f, 1.0f, 1.0f}, {1, 0, 1, 1}},
        {"negative corner floors", {-1.5f, 0.0f, 1.0f, 1.0f}, {-1, 0, 1, 1}},
        {"negative non-integer corner floors downward", {-1.7f, -0.6f, 2.0f, 2.0f}, {-2, -1, 2, 2}},
        {"far edge below -0.5 truncates toward zero", {-5.0f, -5.0f, 2.0f, 2.0f}, {-5, -5, 3, 3}},
        {"whole numbers unchanged", {3.0f, 4.0f, 5.0f, 6.0f}, {3, 4, 5, 6}},
        {"zero size", {2.2f, 2.2f, 0.0f, 0.0f}, {2, 2, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const RectInt result = RectfToRectInt(row.rect);
        EXPECT_EQ(result.x, row.expected.x);
        EXPECT_EQ(result.y, row.expected.y);
        EXPECT_EQ(result.width, row.expected.width);
        EXPECT_EQ(result.height, row.expected.height);
    }
}
