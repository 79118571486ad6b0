/*
 * Checks the index strips that GetPatchIndexList gives for a terrain patch of 17 by 17 vertices,
 * with no rendering device involved. The first test unpacks the strip of each of the 16 masks into
 * triangles and proves by count, winding, area and point sampling that they tile the 16 by 16
 * cells without gap or overlap. The second test compares two requests whose masks agree in the low
 * four bits.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Terrain/Heightmap/PatchIndexLists.h"

namespace
{
struct PatchTestPoint
{
    double x;
    double z;
};

// Indices run along z first: index 35 is x = 2, z = 1, because 35 = 2 * 17 + 1.
PatchTestPoint PatchTestVertex(uint16_t index)
{
    return {double(index / 17), double(index % 17)};
}

// Twice the signed area. The corners (0, 0), (0, 1), (1, 0) as (x, z) give 0 * 0 - 1 * 1 = -1, the
// negative winding wanted here.
double PatchTestSignedArea(PatchTestPoint a, PatchTestPoint b, PatchTestPoint c)
{
    return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

/// Whether p lies strictly inside the triangle of the common (negative) winding.
bool PatchTestInside(PatchTestPoint p, PatchTestPoint a, PatchTestPoint b, PatchTestPoint c)
{
    return PatchTestSignedArea(a, b, p) < 0 && PatchTestSignedArea(b, c, p) < 0 && PatchTestSignedArea(c, a, p) < 0;
}
} // namespace

TEST(PatchIndexListTest, EveryMaskCoversEachCellOnceWithTheFullCellWinding)
{
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        const PatchIndexList list = GetPatchIndexList(mask);
        ASSERT_GT(list.count, 0) << "one strip per mask";
        std::vector<uint16_t> triangles(size_t(CountStripTriangles(list.indices, size_t(list.count))) * 3);
        StripToTriangleList(list.indices, size_t(list.count), triangles.data());
        // Each clear bit is a stitched side and costs 8 triangles: mask 5 has two clear bits, so
        // 512 - 16 = 496 are expected.
        const int stitched = 4 - int(std::bitset<4>(mask).count());
        EXPECT_EQ(triangles.size() / 3, size_t(512 - 8 * stitched));

        double area = 0.0;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const double signedArea = PatchTestSignedArea(
                PatchTestVertex(triangles[t]), PatchTestVertex(triangles[t + 1]), PatchTestVertex(triangles[t + 2]));
            ASSERT_LT(signedArea, 0.0) << "triangle " << t / 3 << " is turned round or degenerate";
            area -= signedArea / 2.0;
            for (int k = 0; k < 3; ++k)
            {
                const uint16_t index = triangles[t + size_t(k)];
                const int x = index / 17;
                const int z = index % 17;
                // Bits 0 to 3 stand for the sides x = 0, x = 16, z = 16 and z = 0. A stitched side
                // may use even vertices only.
                const bool oddOnStitched = ((mask & 1) == 0 && x == 0 && (z & 1)) || ((mask & 2) == 0 && x == 16 && (z & 1)) ||
                    ((mask & 4) == 0 && z == 16 && (x & 1)) || ((mask & 8) == 0 && z == 0 && (x & 1));
                ASSERT_FALSE(oddOnStitched) << "vertex (" << x << ", " << z << ")";
            }
        }
        // The area alone would let an overlap hide a gap of equal size, so the points below are
        // tested as well.
        EXPECT_DOUBLE_EQ(area, 256.0);
        // Points inside every cell, off all the triangles' edges: each lies in exactly one triangle.
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (const PatchTestPoint offset : {PatchTestPoint{0.31, 0.57}, PatchTestPoint{0.73, 0.19},
                         PatchTestPoint{0.11, 0.93}, PatchTestPoint{0.87, 0.41}})
                {
                    const PatchTestPoint p = {x + offset.x, z + offset.z};
                    int inside = 0;
                    for (size_t t = 0; t < triangles.size(); t += 3)
                        inside += PatchTestInside(p, PatchTestVertex(triangles[t]), PatchTestVertex(triangles[t + 1]),
                            PatchTestVertex(triangles[t + 2]));
                    ASSERT_EQ(inside, 1) << "cell (" << x << ", " << z << ")";
                }
    }
}

TEST(PatchIndexListTest, ASecondRequestReturnsTheCachedStrip)
{
    const PatchIndexList first = GetPatchIndexList(5);
    // 21 and 5 share their low four bits, so equal pointers show that higher bits are ignored.
    const PatchIndexList second = GetPatchIndexList(5 + 16);
    ASSERT_GT(first.count, 0);
    EXPECT_EQ(first.indices, second.indices);
    EXPECT_EQ(first.count, second.count);
}
