/*
 * Checks the functions that write areas onto a compact heightfield, and polygon offsetting. Each
 * marking case draws a small field with CompactFromRows, marks a shape and compares the whole
 * field through AreaRows, so a cell marked by mistake fails as surely as one missed. Marking
 * changes the field in place, so each case builds its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Building/AreaMarking.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// Every span of CompactFromRows has floor 10: world y 10 on its unit voxels. 'C' is area 66, 'G' 70.
TEST(NavBuildAreaMarking, AConvexVolumeRaisesLowerAreasAndAreaZeroClearsAll)
{
    // A mark replaces a lower area and leaves a higher one: 66 turns 63 into 'C' but keeps 70.
    // Spans of area 0 stay 0, and marking with 0 clears whatever is there.
    struct Row
    {
        const char* name;
        const char* field;
        uint8_t area;
        int32_t planeCount;
        const char* marked;
    };
    // The one plane is the half-space x <= 1.5: the cell centres 0.5 and 1.5 lie inside it.
    const Row rows[] = {
        {"area 66 over 63 and 70, no planes", "##_GG", 66, 0, "CC_GG\n"},
        {"area 0 over both", "#_GG", 0, 0, "____\n"},
        {"area 66 inside x <= 1.5 only", "#G_##", 66, 1, "CG_##\n"},
    };
    // With one plane, x - 1.5 is positive at the centres 3.5 and 4.5, so those '#' cells keep 63
    // although the box covers them. With a plane count of 0 the box alone decides.
    const float planes[4] = {1, 0, 0, -1.5f};
    const float boxMin[3] = {-1, 0, -1};
    const float boxMax[3] = {10, 20, 10};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CompactHeightfieldPtr compact = CompactFromRows({row.field});
        ASSERT_NE(compact, nullptr);
        RecordingBuildContext context;
        MarkAreaInConvexVolume(&context, boxMin, boxMax, planes, row.planeCount, row.area, *compact);
        EXPECT_EQ(AreaRows(*compact), row.marked);
        EXPECT_EQ(context.timersEnded[kBuildTimerMarkBoxArea], 1);
    }
}

TEST(NavBuildAreaMarking, BoxBoundsAreTruncatedTowardZero)
{
    struct Row
    {
        const char* name;
        float minX, maxX, minY, maxY;
        const char* marked;
    };
    // Dropping the fraction turns -0.5 into 0, which reaches column 0 where rounding down would
    // give -1; -1.0 stays -1 and misses. Heights work alike: 9.9 becomes 9, below floor 10. NaN
    // and 1e30 fit no integer, so a bare cast of them would be undefined.
    const Row rows[] = {
        {"ending half a cell before the grid still reaches column 0", -3.0f, -0.5f, 0, 20, "B###\n"},
        {"ending a whole cell before it misses", -3.0f, -1.0f, 0, 20, "####\n"},
        {"starting past the grid misses", 4.0f, 9.0f, 0, 20, "####\n"},
        {"inside x, from 1.9 to 2.1", 1.9f, 2.1f, 0, 20, "#BB#\n"},
        {"floors 10 inside [10, 10]", 0, 9, 10, 10.5f, "BBBB\n"},
        {"floors 10 above [0, 9.9]", 0, 9, 0, 9.9f, "####\n"},
        {"floors 10 below [11, 20]", 0, 9, 11, 20, "####\n"},
        {"a NaN bound marks nothing", __builtin_nanf(""), 9, 0, 20, "####\n"},
        {"huge bounds mark everything", -1e30f, 1e30f, -1e30f, 1e30f, "BBBB\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CompactHeightfieldPtr compact = CompactFromRows({"####"});
        const float boxMin[3] = {row.minX, row.minY, 0};
        const float boxMax[3] = {row.maxX, row.maxY, 0.5f};
        RecordingBuildContext context;
        MarkAreaInBox(&context, boxMin, boxMax, 65, *compact);
        EXPECT_EQ(AreaRows(*compact), row.marked);
        EXPECT_EQ(context.timersBegun[kBuildTimerMarkBoxArea], 1);
    }
}

TEST(NavBuildAreaMarking, CylindersAndPolygonsTestTheCellCentres)
{
    const char* const field[] = {"#####", "#####", "#####", "#####", "#####"};
    // This is the centre of cell (2, 2). Diagonal neighbours are about 1.41 away, so radius 1.01
    // still leaves them out.
    const float centre[3] = {2.5f, 0, 2.5f};
    struct CylinderRow
    {
        float radius;
        const char* marked;
    };
    // The neighbours' centres lie exactly 1 away: strictly inside needs a larger radius.
    const CylinderRow cylinders[] = {
        {1.0f, "#####\n#####\n##B##\n#####\n#####\n"},
        {1.01f, "#####\n##B##\n#BBB#\n##B##\n#####\n"},
    };
    for (const CylinderRow& row : cylinders)
    {
        SCOPED_TRACE(row.radius);
        CompactHeightfieldPtr compact = CompactFromRows({field[0], field[1], field[2], field[3], field[4]});
        BuildContext context;
        MarkAreaInCylinder(&context, centre, row.radius, 20.0f, 65, *compact);
        EXPECT_EQ(AreaRows(*compact), row.marked);
    }
    // A cylinder whose top stays below the floors marks nothing.
    CompactHeightfieldPtr low = CompactFromRows({field[0], field[1], field[2], field[3], field[4]});
    BuildContext context;
    MarkAreaInCylinder(&context, centre, 3.0f, 9.0f, 65, *low);
    EXPECT_EQ(AreaRows(*low), "#####\n#####\n#####\n#####\n#####\n");

    // A triangle with corners (0, 0), (5, 0), (0, 5): centres with x + z < 5 are inside.
    const float triangle[9] = {0, 0, 0, 5, 0, 0, 0, 0, 5};
    // Cell (x, z) has its centre at (x + 0.5, z + 0.5). For cell (4, 0) that sums to exactly 5, on
    // the slanted edge, and it stays unmarked.
    CompactHeightfieldPtr compact = CompactFromRows({field[0], field[1], field[2], field[3], field[4]});
    MarkAreaInConvexPolygon(&context, triangle, 3, 0.0f, 20.0f, 66, *compact);
    EXPECT_EQ(AreaRows(*compact), "CCCC#\nCCC##\nCC###\nC####\n#####\n");
}

TEST(NavBuildOffsetPolygon, ConvexCornersBevelWithinTheCapacityAndReflexOnesMitre)
{
    const float counterClockwise[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    const float clockwise[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    struct Row
    {
        const char* name;
        const float* square;
        int32_t capacity;
        int32_t written;
    };
    // Winding decides the result: one direction pushes the corners outwards as two vertices each,
    // the other pulls them inwards as one. The capacity must exceed the count written: 8 vertices
    // into capacity 8 gives 0.
    const Row rows[] = {
        {"counter-clockwise, capacity 9", counterClockwise, 9, 8},
        {"counter-clockwise, capacity 8", counterClockwise, 8, 0},
        {"clockwise, capacity 5", clockwise, 5, 4},
        {"clockwise, capacity 4", clockwise, 4, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        float out[3 * 16];
        EXPECT_EQ(OffsetPolygon(row.square, 4, 0.5f, out, row.capacity), row.written);
    }
    float bevelled[3 * 9];
    // Vertices 2 and 3 replace corner (1, 0): 0.5 out from the first edge and 0.5 · t = 0.25 along
    // it gives (1.25, -0.5), and the next edge gives (1.5, -0.25).
    ASSERT_EQ(OffsetPolygon(counterClockwise, 4, 0.5f, bevelled, 9), 8);
    // The corner (1, 0): t = 0.5 between the directions +x and +z.
    EXPECT_FLOAT_EQ(bevelled[6], 1.25f);
    EXPECT_FLOAT_EQ(bevelled[8], -0.5f);
    EXPECT_FLOAT_EQ(bevelled[9], 1.5f);
    EXPECT_FLOAT_EQ(bevelled[11], -0.25f);
    // Here |m|² is 0.5, so the factor is 1 and the corner moves 0.5 in x and in z, inwards to the
    // square's middle (0.5, 0.5).
    float mitred[3 * 5];
    ASSERT_EQ(OffsetPolygon(clockwise, 4, 0.5f, mitred, 5), 4);
    // The corner (0, 1) moves by offset / |m|² along the mean normal (−0.5, 0.5).
    EXPECT_FLOAT_EQ(mitred[3], 0.5f);
    EXPECT_FLOAT_EQ(mitred[5], 0.5f);
}
} // namespace
