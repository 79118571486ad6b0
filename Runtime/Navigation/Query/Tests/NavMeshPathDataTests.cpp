/*
 * Checks how a path record grows its polygon array in steps of 32, stores a path with its stamp
 * and status, and copies polygons it merely views before it grows.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/Query/NavMeshPathData.h"

TEST(NavMeshPathData, ANewRecordIsInvalidAndGrowsInStepsOf32)
{
    NavMeshPathData data;
    EXPECT_EQ(data.stamp, 0);
    EXPECT_EQ(data.status, 2);
    EXPECT_TRUE(data.polygons.empty());
    EXPECT_EQ(data.polygons.GetMemoryLabel(), kMemDynamicArray);
    struct Case
    {
        size_t count, capacity;
    };
    // The cases run in order on one record, so capacity carries over: 33 rounds up to 64, 20 then
    // leaves 64 as it is, and 100 rounds up to 128.
    const Case cases[] = {{1, 32}, {32, 32}, {33, 64}, {20, 64}, {100, 128}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        ASSERT_TRUE(data.ReservePolygons(c.count));
        EXPECT_EQ(data.polygons.capacity(), c.capacity);
    }
    NavRef path[40];
    for (int i = 0; i < 40; ++i)
        path[i] = NavRef(i + 1);
    ASSERT_TRUE(data.SetPath(path, 40, 17, 0));
    EXPECT_EQ(data.stamp, 17);
    EXPECT_EQ(data.status, 0);
    ASSERT_EQ(data.polygons.size(), 40u);
    EXPECT_EQ(data.polygons[39], 40u);
}

TEST(NavMeshPathData, PolygonsItDoesNotOwnAreCopiedBeforeItGrows)
{
    NavRef outside[3] = {7, 8, 9};
    NavMeshPathData data;
    data.polygons.assign_external(outside, 3);
    ASSERT_TRUE(data.ReservePolygons(2)) << "even room it has: the viewed block is never written";
    EXPECT_TRUE(data.polygons.owns_data());
    EXPECT_EQ(data.polygons.capacity(), 32u);
    ASSERT_EQ(data.polygons.size(), 3u);
    EXPECT_EQ(data.polygons[2], 9u);
    // Writing through the record must leave the caller's array as it was, which proves the copy is
    // separate.
    data.polygons[0] = 1;
    EXPECT_EQ(outside[0], 7u);
}
