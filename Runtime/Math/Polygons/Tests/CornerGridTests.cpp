/*
 * Pins a grid of bits, one per pixel corner, by direct access and as built from an alpha image.
 * Corner (x, y) is bit y * width + x, with the rows packed without padding into 32-bit words, and
 * the direct tests rely on that order. The build tests run a table of small images through one
 * shared check, which derives each expected corner from a handwritten set of opaque pixels instead
 * of from the image.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "Runtime/Math/Polygons/CornerGrid.h"
#include "Runtime/Math/Polygons/Tests/OutlineTestImages.h"

namespace
{
using CornerGridTestPixelSet = std::set<std::pair<int32_t, int32_t>>;

// The corner grid an image with exactly these opaque pixels must give.
void CornerGridTestsExpectCornersOf(const CornerGrid& grid, int32_t width, int32_t height,
                                    const CornerGridTestPixelSet& opaque)
{
    ASSERT_EQ(grid.GetWidth(), width + 1);
    ASSERT_EQ(grid.GetHeight(), height + 1);
    for (int32_t y = 0; y <= height; ++y)
    {
        for (int32_t x = 0; x <= width; ++x)
        {
            // A corner is shared by up to four pixels and is set when one of them is opaque: pixel
            // (1, 1) alone sets (1, 1), (2, 1), (1, 2) and (2, 2). Neighbours outside the image
            // are not in the set, so the border needs no case of its own.
            const bool touched = opaque.count({x, y}) || opaque.count({x - 1, y}) || opaque.count({x, y - 1}) ||
                                 opaque.count({x - 1, y - 1});
            EXPECT_EQ(grid.Get(x, y), touched) << "corner (" << x << ", " << y << ")";
        }
    }
}
} // namespace

TEST(CornerGrid, BitsAreStoredRowByRowLeastSignificantBitFirst)
{
    CornerGrid grid(kMemDefault);
    grid.Reset(33, 2);
    EXPECT_EQ(grid.GetBitCount(), 66u);
    // 66 bits fill two words and spill two bits into a third.
    EXPECT_EQ(grid.GetWordCount(), 3u);
    EXPECT_EQ(grid.FindFirstSet(), -1);

    grid.Set(32, 0);
    EXPECT_EQ(grid.FindFirstSet(), 32);
    // This is bit 1 * 33 + 0 = 33, right behind bit 32, so the first set bit does not change.
    grid.Set(0, 1);
    EXPECT_EQ(grid.FindFirstSet(), 32);
    grid.Set(31, 0);
    EXPECT_EQ(grid.FindFirstSet(), 31);
    EXPECT_EQ(grid.CountSet(), 3u);
    grid.Toggle(31, 0);
    grid.Toggle(32, 0);
    EXPECT_EQ(grid.FindFirstSet(), 33);
    grid.Clear(0, 1);
    EXPECT_EQ(grid.FindFirstSet(), -1);
}

TEST(CornerGrid, AccessOutsideTheGridIsIgnored)
{
    CornerGrid grid(kMemDefault);
    grid.Reset(3, 3);
    // Each coordinate needs its own range check: (3, 0) has bit index 3, which belongs to (0, 1),
    // and (0, 3) has index 9, which still lies inside the one storage word.
    const int32_t outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {3, 3}};
    for (const int32_t* point : outside)
    {
        SCOPED_TRACE(testing::Message() << "(" << point[0] << ", " << point[1] << ")");
        grid.Set(point[0], point[1]);
        grid.Toggle(point[0], point[1]);
        EXPECT_FALSE(grid.Get(point[0], point[1]));
    }
    EXPECT_EQ(grid.CountSet(), 0u);
}

TEST(CornerGrid, ResetClearsEveryBit)
{
    CornerGrid grid(kMemDefault);
    grid.Reset(4, 4);
    grid.Set(1, 1);
    // The old corner was bit 1 * 4 + 1 = 5, which the ten bits of the new size still cover, so it
    // would show if only the size changed.
    grid.Reset(2, 5);
    EXPECT_EQ(grid.GetWidth(), 2);
    EXPECT_EQ(grid.GetHeight(), 5);
    EXPECT_EQ(grid.CountSet(), 0u);
    grid.Reset(-3, 4);
    EXPECT_EQ(grid.GetBitCount(), 0u);
}

TEST(BuildCornerGrid, OpaquePixelsSetTheirFourCorners)
{
    struct Row
    {
        const char* name;
        OutlineTestImage image;
        uint8_t threshold;
        uint32_t dilation;
        // Pixels, not corners, that count as opaque after threshold and dilation.
        CornerGridTestPixelSet opaque;
    };
    // Dilation counts steps along rows and columns, not diagonals: a distance of 2 reaches the 13
    // pixels with |dx| + |dy| <= 2.
    const Row rows[] = {
        {"one pixel", MakeOutlineTestImage({"...", ".#.", "..."}), 0, 0, {{1, 1}}},
        {"alpha equal to the threshold is transparent", MakeOutlineTestImage({"o#"}), 100, 0, {{1, 0}}},
        {"alpha just above the threshold is opaque", MakeOutlineTestImage({"o#"}), 99, 0, {{0, 0}, {1, 0}}},
        {"nothing above the threshold", MakeOutlineTestImage({"oo", "oo"}), 255, 3, {}},
        {"dilation 1 grows one pixel into a plus of five", MakeOutlineTestImage({".....", ".....", "..#..", ".....", "....."}),
         0, 1, {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}},
        {"dilation 2 grows a diamond", MakeOutlineTestImage({".....", ".....", "..#..", ".....", "....."}), 0, 2,
         {{2, 0}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {2, 4}}},
        {"dilation stops at the image edge", MakeOutlineTestImage({"#..", "..."}), 0, 1, {{0, 0}, {1, 0}, {0, 1}}},
        {"dilation measures from the nearest opaque pixel", MakeOutlineTestImage({"#...#"}), 0, 1,
         {{0, 0}, {1, 0}, {3, 0}, {4, 0}}},
        {"a large dilation fills the image", MakeOutlineTestImage({"...", ".#.", "..."}), 0, 100,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CornerGrid grid(kMemDefault);
        BuildCornerGrid(grid, row.image.Data(), row.image.width, row.image.height, row.threshold, row.dilation);
        CornerGridTestsExpectCornersOf(grid, row.image.width, row.image.height, row.opaque);
    }
}

TEST(BuildCornerGrid, MissingOrEmptyImagesGiveAnEmptyGrid)
{
    const OutlineTestImage image = MakeOutlineTestImage({"##", "##"});
    struct Row
    {
        const char* name;
        const uint8_t* pixels;
        int32_t width;
        int32_t height;
    };
    const Row rows[] = {
        {"no pixels", nullptr, 2, 2},
        {"zero width", image.Data(), 0, 2},
        {"zero height", image.Data(), 2, 0},
        {"negative size", image.Data(), -2, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CornerGrid grid(kMemDefault);
        grid.Reset(4, 4);
        // The leftover bit shows that a refused build empties the grid instead of leaving it as it
        // was.
        grid.Set(1, 1);
        BuildCornerGrid(grid, row.pixels, row.width, row.height, 0, 1);
        EXPECT_EQ(grid.CountSet(), 0u);
        EXPECT_EQ(grid.FindFirstSet(), -1);
    }
}
