/*
 * Checks how Polygon2D's list of paths changes under SetOnePath and SetPathCount, reading the
 * result back through GetPath. The plain cases run on kMemDefault and compare points, counts,
 * capacities and labels. The Polygon2DAllocation cases build the polygon on the fixture's m_Label
 * instead and count live blocks in m_Allocator, so that each path list and each non-empty point
 * array shows up as one block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
using Polygon2DAllocation = RecordingLabelTest;

const Vector2f kSquare[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
const Vector2f kTriangle[] = {Vector2f(5, 5), Vector2f(6, 5), Vector2f(5, 7)};

// The size assertion must stay fatal, since the loop would otherwise index past the end of a short
// path. It returns from this helper only; the calling test carries on after it.
void Polygon2DTestsExpectPath(const Polygon2D::Path& path, const Vector2f* points, size_t count)
{
    ASSERT_EQ(path.size(), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(path[i], points[i]) << "point " << i;
}
} // namespace

TEST(Polygon2D, SetOnePathLeavesExactlyTheGivenPoints)
{
    struct Row
    {
        const char* name;
        size_t pathsBefore;
        size_t count;
    };
    const Row rows[] = {
        {"empty polygon", 0, 4},
        {"one path", 1, 4},
        {"three paths", 3, 4},
        {"count zero leaves one empty path", 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon(kMemDefault);
        polygon.SetPathCount(row.pathsBefore);
        // The filler (9, 9) is in neither constant array, so a point left over from an earlier
        // path fails the comparison.
        for (size_t i = 0; i < row.pathsBefore; ++i)
            polygon.GetPath(i).resize_initialized(3, Vector2f(9, 9));
        polygon.SetOnePath(kSquare, row.count);
        ASSERT_EQ(polygon.GetPathCount(), 1u);
        Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, row.count);
        // Capacity is compared with the count itself, so the row that goes from three filler
        // points to four also rules out spare room from growth.
        EXPECT_EQ(polygon.GetPath(0).capacity(), row.count);
        EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), kMemDefault);
    }
}

TEST(Polygon2D, SetOnePathOnAnEmptyPolygonMakesRoomForExactlyOnePath)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetOnePath(kTriangle, 3);
    EXPECT_EQ(polygon.GetPathCapacity(), 1u);
}

TEST(Polygon2D, SetOnePathAcceptsPointsThePolygonHoldsItself)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(2);
    polygon.GetPath(1).resize_uninitialized(3);
    std::memcpy(static_cast<void*>(polygon.GetPath(1).data()), kTriangle, sizeof(kTriangle));
    // The source points live in path 1, which this very call removes, so they have to be copied
    // before that path is released.
    polygon.SetOnePath(polygon.GetPath(1).data(), 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kTriangle, 3);

    // Here source and destination are the same path, shifted by one point: the expected result is
    // (6, 5), (5, 7).
    polygon.SetOnePath(polygon.GetPath(0).data() + 1, 2);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kTriangle + 1, 2);
}

TEST(Polygon2D, SetOnePathWithoutPointsReportsAndLeavesAnEmptyPath)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetOnePath(kSquare, 4);
    // Capture begins after the valid call, so the text found below can only come from the call
    // with a null pointer.
    BeginConsoleCapture();
    polygon.SetOnePath(nullptr, 4);
    const std::string output = EndConsoleCapture();
    EXPECT_NE(output.find("Polygon2D::SetOnePath"), std::string::npos);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_TRUE(polygon.GetPath(0).empty());
}

TEST(Polygon2D, SetPathCountKeepsRemainingPathsAndAddsEmptyOnes)
{
    Polygon2D polygon(kMemDefault);
    polygon.SetPathCount(2);
    polygon.GetPath(0).resize_uninitialized(4);
    std::memcpy(static_cast<void*>(polygon.GetPath(0).data()), kSquare, sizeof(kSquare));
    polygon.GetPath(1).resize_uninitialized(3);
    std::memcpy(static_cast<void*>(polygon.GetPath(1).data()), kTriangle, sizeof(kTriangle));

    polygon.SetPathCount(4);
    ASSERT_EQ(polygon.GetPathCount(), 4u);
    EXPECT_EQ(polygon.GetPathCapacity(), 4u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, 4);
    Polygon2DTestsExpectPath(polygon.GetPath(1), kTriangle, 3);
    for (size_t i = 2; i < 4; ++i)
    {
        EXPECT_TRUE(polygon.GetPath(i).empty());
        EXPECT_EQ(polygon.GetPath(i).GetMemoryLabel(), kMemDefault);
    }

    polygon.SetPathCount(1);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    // Shrinking from four paths to one keeps the room for four.
    EXPECT_EQ(polygon.GetPathCapacity(), 4u);
    Polygon2DTestsExpectPath(polygon.GetPath(0), kSquare, 4);

    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
}

TEST_F(Polygon2DAllocation, EveryBlockIsChargedToThePolygonsLabel)
{
    Polygon2D polygon(m_Label);
    polygon.SetOnePath(kSquare, 4);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 2); // the path list and path 0's points
    EXPECT_EQ(polygon.GetPath(0).GetMemoryLabel(), m_Label);
    // The two added paths are empty and own no block. Once path 2 gets points the total is three:
    // the list, path 0 and path 2.
    polygon.SetPathCount(3);
    EXPECT_EQ(polygon.GetPath(2).GetMemoryLabel(), m_Label);
    polygon.GetPath(2).resize_uninitialized(2);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 3);
}

TEST_F(Polygon2DAllocation, RemovedPathsFreeTheirPoints)
{
    Polygon2D polygon(m_Label);
    polygon.SetPathCount(3);
    for (size_t i = 0; i < 3; ++i)
        polygon.GetPath(i).resize_uninitialized(5);
    // Three point arrays and the path list make four blocks.
    ASSERT_EQ(m_Allocator.LiveBlocks(), 4);

    polygon.SetOnePath(kTriangle, 3);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 2);

    polygon.SetPathCount(0);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1); // only the path list remains
}

TEST_F(Polygon2DAllocation, DestructionFreesEverything)
{
    {
        // The inner scope ends the polygon's life before the final count is taken.
        Polygon2D polygon(m_Label);
        polygon.SetPathCount(2);
        polygon.GetPath(0).resize_uninitialized(8);
        polygon.GetPath(1).resize_uninitialized(1);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 3);
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}
