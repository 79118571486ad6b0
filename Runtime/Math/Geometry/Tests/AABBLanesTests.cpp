// Four lane boxes against a list of boxes at once, against the scalar inclusive overlap test of
// each pair: a table of touching, separated, NaN and empty cases, then seeded random blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/AABBLanes.h"
#include "Runtime/Math/Geometry/Intersection.h"

namespace
{
// Box i fills slot i of all six arrays, so a lane index names the same box throughout. The array
// reference accepts exactly four boxes, matching the loop count.
AABBLanes LanesOf(const AABB (&boxes)[4])
{
    AABBLanes lanes;
    for (int i = 0; i < 4; ++i)
    {
        lanes.centreX[i] = boxes[i].m_Center.x;
        lanes.centreY[i] = boxes[i].m_Center.y;
        lanes.centreZ[i] = boxes[i].m_Center.z;
        lanes.extentX[i] = boxes[i].m_Extent.x;
        lanes.extentY[i] = boxes[i].m_Extent.y;
        lanes.extentZ[i] = boxes[i].m_Extent.z;
    }
    return lanes;
}

// The reference answer: stops at the first overlapping pair, and gives false for an empty list
// because the inner loop never runs.
bool ScalarAnyOverlap(const AABB (&lanes)[4], const std::vector<AABB>& boxes)
{
    for (const AABB& lane : lanes)
        for (const AABB& box : boxes)
            if (IntersectAABBAABBInclusive(lane, box))
                return true;
    return false;
}

TEST(AABBLanes, AnyLaneOverlapsAsTheScalarTestOfEveryPairSays)
{
    const Vector3f half(0.5f, 0.5f, 0.5f);
    // Filler for the lanes a row does not exercise: no box in the table comes near 100, so the
    // expected answer rests on the remaining lane alone.
    const AABB far(Vector3f(100.0f, 100.0f, 100.0f), half);
    struct Case
    {
        const char* name;
        AABB lanes[4];
        std::vector<AABB> boxes;
        bool overlaps;
    };
    // A NaN centre makes every ordered comparison on its axis false, and the NaN rows expect that
    // to mean no overlap, on the lane side and on the box side alike.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"no boxes", {AABB(Vector3f(), half), far, far, far}, {}, false},
        {"first lane inside", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(0.2f, 0.0f, 0.0f), half)}, true},
        {"last lane only", {far, far, far, AABB(Vector3f(-3.0f, 0.0f, 0.0f), half)}, {AABB(Vector3f(-3.5f, 0.5f, 0.0f), half)}, true},
        // Faces that just touch count; a hair apart does not.
        {"touching faces", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(1.0f, 0.0f, 0.0f), half)}, true},
        {"a hair apart", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(1.0001f, 0.0f, 0.0f), half)}, false},
        {"apart on Z alone", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(0.0f, 0.0f, 2.0f), half)}, false},
        {"second of three boxes", {far, AABB(Vector3f(5.0f, 5.0f, 5.0f), half), far, far},
            {AABB(Vector3f(), half), AABB(Vector3f(5.5f, 4.5f, 5.2f), half), AABB(Vector3f(-9.0f, 0.0f, 0.0f), half)}, true},
        {"a flat box on a face", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f))}, true},
        {"NaN lane", {AABB(Vector3f(nan, 0.0f, 0.0f), half), far, far, far}, {AABB(Vector3f(), half)}, false},
        {"NaN box", {AABB(Vector3f(), half), far, far, far}, {AABB(Vector3f(0.0f, nan, 0.0f), half)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scalar test checks the row's expected value first, so a mistyped row is reported as
        // the table's error and not mistaken for one in the lane test.
        EXPECT_EQ(ScalarAnyOverlap(c.lanes, c.boxes), c.overlaps) << "the table itself";
        const AABBLanes lanes = LanesOf(c.lanes);
        EXPECT_EQ(AnyLaneOverlapsAABB(lanes, c.boxes.data(), c.boxes.size()), c.overlaps);
    }
}

TEST(AABBLanes, SeededBlocksAgreeWithTheScalarTest)
{
    // The fixed seed makes a failing trial number repeatable with the same build.
    std::mt19937 random(1091);
    std::uniform_real_distribution<float> position(-4.0f, 4.0f);
    std::uniform_real_distribution<float> size(0.0f, 1.5f);
    // The order in which the arguments draw from the generator is left to the compiler, so another
    // one may build different boxes from the same seed.
    const auto box = [&] { return AABB(Vector3f(position(random), position(random), position(random)), Vector3f(size(random), size(random), size(random))); };
    int overlapping = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        AABB lanes[4] = {box(), box(), box(), box()};
        // List lengths cycle through 0 to 6, covering the empty list (286 of the 2000 trials) and
        // lengths that are not multiples of four.
        std::vector<AABB> boxes(trial % 7);
        for (AABB& b : boxes)
            b = box();
        const bool expected = ScalarAnyOverlap(lanes, boxes);
        // Counts the overlapping trials for the bounds after the loop, which fail if the random
        // ranges drift until nearly all trials give one answer.
        overlapping += expected ? 1 : 0;
        ASSERT_EQ(AnyLaneOverlapsAABB(LanesOf(lanes), boxes.data(), boxes.size()), expected) << trial;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(overlapping, 100);
    EXPECT_LT(overlapping, 1900);
}
} // namespace
