/*
 * Checks the split tree behind the atlas packers and the multi-atlas function PackAtlasRects. The
 * AtlasNode tests insert rectangles into a small root and compare the returned leaf's position
 * with values worked out by hand. The PackAtlasRects tests pass sizes in and look at the three
 * outputs, positions, atlas indices and atlas count, as well as at the sizes themselves, which the
 * call may scale in place. Fixed cases cover refusals, scaling, rounding at extreme sizes, failed
 * allocations and cancelling; a seeded random test then checks containment and spacing over many
 * sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Packing/AtlasNode.h"
#include "Runtime/Math/Packing/PackAtlasRects.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
    // A node that is ready for use as a root, so that a test needs a single line to set one up.
    struct AtlasRoot
    {
        AtlasNode node;
        AtlasRoot(float width, float height) { node.InitRoot(width, height); }
    };

    // True when the interiors of rectangles i and j meet.
    bool AtlasRectsOverlap(const Vector2f* sizes, const dynamic_array<Vector2f>& positions, int32_t i, int32_t j)
    {
        // The comparisons are strict, so rectangles that merely share an edge do not overlap:
        // spans 0 to 32 and 32 to 64 fail on 32 < 32.
        return positions[i].x < positions[j].x + sizes[j].x && positions[j].x < positions[i].x + sizes[i].x &&
            positions[i].y < positions[j].y + sizes[j].y && positions[j].y < positions[i].y + sizes[i].y;
    }

    using PackAtlasRectsAllocation = RecordingLabelTest;
}

TEST(AtlasNode, ExactFitTakesTheRootItself)
{
    AtlasRoot root(64.0f, 64.0f);
    // Insert takes the sides by reference, so they have to be variables even where the test does
    // not read them back.
    float w = 64.0f, h = 64.0f;
    // No split is needed for an exact fit, so the returned leaf is the root's own address.
    EXPECT_EQ(root.node.Insert(w, h, false, false, 0.0f, 0.0f), &root.node);
    EXPECT_TRUE(root.node.m_Used);
    float w2 = 1.0f, h2 = 1.0f;
    // A used leaf refuses even the smallest rectangle.
    EXPECT_EQ(root.node.Insert(w2, h2, false, false, 0.0f, 0.0f), nullptr);
}

TEST(AtlasNode, PlacementsFollowTheSplitsInOrder)
{
    struct Row
    {
        float width, height, padding;
        bool alignTo4;
        float expectedX, expectedY;
        bool placed;
    };
    // One 64x64 atlas, rectangles inserted one after another.
    const Row rows[] = {
        { 32, 64, 0, false, 0, 0, true },   // left half
        { 32, 64, 0, false, 32, 0, true },  // right half
        { 1, 1, 0, false, 0, 0, false },    // full
    };
    AtlasRoot root(64.0f, 64.0f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        float w = row.width, h = row.height;
        AtlasNode* leaf = root.node.Insert(w, h, row.alignTo4, false, row.padding, row.padding);
        // Stops the test on a mismatch, because later rows build on the tree that this one leaves
        // behind.
        ASSERT_EQ(leaf != nullptr, row.placed);
        if (leaf != nullptr)
        {
            EXPECT_EQ(leaf->m_X, row.expectedX);
            EXPECT_EQ(leaf->m_Y, row.expectedY);
        }
    }
}

TEST(AtlasNode, PaddingSeparatesNeighboursButNotTheAtlasBorder)
{
    AtlasRoot root(64.0f, 64.0f);
    // Width 30 plus padding 2 puts the split at 32, leaving exactly 32 for the second rectangle.
    float w = 30.0f, h = 64.0f;
    AtlasNode* first = root.node.Insert(w, h, false, false, 2.0f, 2.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_X, 0.0f);
    // The second rectangle starts after the first plus its padding and, touching the right and top
    // border, needs none of its own: 32 + 32 = 64.
    float w2 = 32.0f, h2 = 64.0f;
    AtlasNode* second = root.node.Insert(w2, h2, false, false, 2.0f, 2.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_X, 32.0f);
    EXPECT_EQ(second->m_Y, 0.0f);
}

TEST(AtlasNode, RectangleAgainstTheBorderFitsWithShrunkPadding)
{
    AtlasRoot root(64.0f, 64.0f);
    // 62 + 4 = 66 is more than 64, but a root touches the right and top borders, where the padding
    // may shrink to the 2 that are left.
    float w = 62.0f, h = 62.0f;
    EXPECT_NE(root.node.Insert(w, h, false, false, 4.0f, 4.0f), nullptr);

    // Away from the right and top borders the full padding is needed.
    AtlasNode inner;
    // Built by hand instead of through InitRoot, so that the right and top edge flags are missing.
    // The same 66 is then refused in 64.
    inner.m_Width = 64.0f;
    inner.m_Height = 64.0f;
    inner.m_EdgeFlags = kAtlasEdgeLeft | kAtlasEdgeBottom;
    float w2 = 62.0f, h2 = 62.0f;
    EXPECT_EQ(inner.Insert(w2, h2, false, false, 4.0f, 4.0f), nullptr);
}

TEST(AtlasNode, AlignTo4RoundsSplitsUpToWholeBlocks)
{
    AtlasRoot root(64.0f, 64.0f);
    float w = 6.0f, h = 6.0f;
    AtlasNode* first = root.node.Insert(w, h, true, false, 0.0f, 0.0f);
    float w2 = 6.0f, h2 = 6.0f;
    AtlasNode* second = root.node.Insert(w2, h2, true, false, 0.0f, 0.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_X, 0.0f);
    EXPECT_EQ(first->m_Y, 0.0f);
    // A 6-wide split is rounded to 8: the second block row starts at 8, not 6.
    EXPECT_EQ(std::fmod(second->m_X, 4.0f), 0.0f);
    EXPECT_EQ(std::fmod(second->m_Y, 4.0f), 0.0f);
    // The sum accepts (8, 0) and (0, 8) alike, so the test does not depend on which axis is split
    // first. Without rounding it would be 6.
    EXPECT_EQ(second->m_X + second->m_Y, 8.0f);
}

TEST(AtlasNode, ShrinkScalesAnOversizedRectangleUniformlyAndWritesItBack)
{
    AtlasRoot root(64.0f, 64.0f);
    // The width needs a factor of 64 / 128 = 0.5 and the height none; the smaller factor applies
    // to both sides, giving 64x32.
    float w = 128.0f, h = 64.0f;
    AtlasNode* leaf = root.node.Insert(w, h, false, true, 0.0f, 0.0f);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(w, 64.0f);
    EXPECT_EQ(h, 32.0f);

    // Without shrinking the same size does not fit.
    AtlasRoot other(64.0f, 64.0f);
    float w2 = 128.0f, h2 = 64.0f;
    EXPECT_EQ(other.node.Insert(w2, h2, false, false, 0.0f, 0.0f), nullptr);
    // A refused insert leaves the caller's size as it was.
    EXPECT_EQ(w2, 128.0f);
}

TEST(AtlasNode, ResetDropsEveryPlacement)
{
    AtlasRoot root(64.0f, 64.0f);
    float w = 10.0f, h = 10.0f;
    ASSERT_NE(root.node.Insert(w, h, false, false, 0.0f, 0.0f), nullptr);
    root.node.Reset();
    EXPECT_TRUE(root.node.IsLeaf());
    EXPECT_FALSE(root.node.m_Used);
    // The edge flags go as well, so a reset node no longer counts as touching the atlas borders.
    EXPECT_EQ(root.node.m_EdgeFlags, 0u);
}

TEST(PackAtlasRects, InvalidArgumentsAreRefusedWithNoAtlas)
{
    struct Row
    {
        int32_t width, height, padding;
    };
    // One negative argument per row, with the other two valid, so each check is exercised alone.
    const Row rows[] = { { 64, 64, -1 }, { -1, 64, 0 }, { 64, -1, 0 } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " pad " << row.padding);
        Vector2f sizes[] = { Vector2f(8, 8) };
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        // Starts at a value the call would not produce here, so the 0 expected below proves that
        // the count is written on refusal too.
        int32_t atlasCount = 7;
        EXPECT_FALSE(PackAtlasRects(sizes, 1, row.width, row.height, positions, indices, atlasCount, row.padding));
        EXPECT_EQ(atlasCount, 0);
    }
}

TEST(PackAtlasRects, UnplaceableSizesAreRefused)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // One row each for not-a-number, infinity and a negative side.
    const Vector2f rows[] = { Vector2f(kNaN, 4), Vector2f(4, kInf), Vector2f(-3, 4) };
    for (const Vector2f& bad : rows)
    {
        SCOPED_TRACE(testing::Message() << bad.x << "x" << bad.y);
        // The bad size comes second, so a valid first rectangle must not lead to a partial
        // success.
        Vector2f sizes[] = { Vector2f(8, 8), bad };
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        int32_t atlasCount = 7;
        EXPECT_FALSE(PackAtlasRects(sizes, 2, 64, 64, positions, indices, atlasCount, 0));
        EXPECT_EQ(atlasCount, 0);
    }
}

TEST(PackAtlasRects, NoSizesSucceedWithNoAtlas)
{
    dynamic_array<Vector2f> positions;
    dynamic_array<int32_t> indices;
    int32_t atlasCount = 7;
    // A null size array is accepted as long as the count is 0.
    EXPECT_TRUE(PackAtlasRects(nullptr, 0, 64, 64, positions, indices, atlasCount, 0));
    EXPECT_EQ(atlasCount, 0);
}

TEST(PackAtlasRects, OversizedRectanglesAreScaledAndEachOpensAnAtlas)
{
    // Each square is scaled by 0.5 to 64x64 and then fills a whole atlas, so the second one needs
    // an atlas of its own.
    Vector2f sizes[] = { Vector2f(128, 128), Vector2f(128, 128) };
    dynamic_array<Vector2f> positions;
    dynamic_array<int32_t> indices;
    int32_t atlasCount = 0;
    ASSERT_TRUE(PackAtlasRects(sizes, 2, 64, 64, positions, indices, atlasCount, 0));
    EXPECT_EQ(atlasCount, 2);
    ASSERT_EQ(positions.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // The scaled size is written back into the caller's array.
        EXPECT_EQ(sizes[i], Vector2f(64, 64));
        EXPECT_EQ(positions[i], Vector2f(0, 0));
        EXPECT_EQ(indices[i], i);
    }
}

TEST(PackAtlasRects, LaterSizesFillGapsInEarlierAtlases)
{
    // The first rectangle takes half of atlas 0 and the second needs all of atlas 1. The third
    // must return to atlas 0 and land at y 32, rather than open a third atlas or look at the
    // newest one only.
    Vector2f sizes[] = { Vector2f(64, 32), Vector2f(64, 64), Vector2f(64, 32) };
    dynamic_array<Vector2f> positions;
    dynamic_array<int32_t> indices;
    int32_t atlasCount = 0;
    ASSERT_TRUE(PackAtlasRects(sizes, 3, 64, 64, positions, indices, atlasCount, 0));
    EXPECT_EQ(atlasCount, 2);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(indices[2], 0);
    EXPECT_EQ(positions[2], Vector2f(0, 32));
}

TEST(PackAtlasRects, FractionalSizesNeverOverlapAndStayInsideTheAtlas)
{
    struct Row
    {
        const char* name;
        int32_t width, height, padding;
        std::vector<Vector2f> sizes;
    };
    // In the first two rows the areas add up to 2.5 + 5 + 95 = 102.5, more than the 100 of one
    // atlas, so placing all three together would have to overlap. In the padded row 7.4 + 1 + 7.6
    // and 3.5 + 1 + 11.5 both come to 16, so the sides are filled exactly.
    const Row rows[] = {
        { "half-unit heights beside a full-width rectangle", 10, 10, 0,
          { Vector2f(5, 0.5f), Vector2f(5, 1), Vector2f(10, 9.5f) } },
        { "half-unit widths beside a full-height rectangle", 10, 10, 0,
          { Vector2f(0.5f, 5), Vector2f(1, 5), Vector2f(9.5f, 10) } },
        { "fractions with padding", 16, 16, 1, { Vector2f(7.4f, 3.5f), Vector2f(7.6f, 3.5f), Vector2f(16, 11.5f) } },
        // Near 2^28 a child's extent rounded back to its parent's and the split repeated forever.
        { "sides near 2^28 where a child rounds back to its parent", 150961519, 268369905, 0,
          { Vector2f(997120064, 261718752), Vector2f(262745120, 262747024), Vector2f(59.3718147f, 0) } },
        // The band split off at 47 + 22632782 rounded its height of 22632783 up to 22632784 and
        // reached past the split: a rectangle as tall as the band met the one below it.
        { "a band whose height rounds past its split", 100, 67108864, 0,
          { Vector2f(100, 47), Vector2f(10, 22632782), Vector2f(10, 22632784), Vector2f(100, 10) } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Works on a copy, since the rows are const and the packer may scale the sizes.
        std::vector<Vector2f> sizes = row.sizes;
        const int32_t count = static_cast<int32_t>(sizes.size());
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        int32_t atlasCount = 0;
        ASSERT_TRUE(PackAtlasRects(sizes.data(), count, row.width, row.height, positions, indices, atlasCount, row.padding));
        for (int32_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(i);
            ASSERT_GE(indices[i], 0);
            EXPECT_GE(positions[i].x, 0.0f);
            EXPECT_GE(positions[i].y, 0.0f);
            // Compared without tolerance: rounding must not push a rectangle over the border, even
            // by the smallest step.
            EXPECT_LE(positions[i].x + sizes[i].x, static_cast<float>(row.width));
            EXPECT_LE(positions[i].y + sizes[i].y, static_cast<float>(row.height));
            for (int32_t j = 0; j < i; ++j)
            {
                // Positions are relative to their own atlas, so only pairs within the same one can
                // collide.
                if (indices[i] != indices[j])
                    continue;
                EXPECT_FALSE(AtlasRectsOverlap(sizes.data(), positions, i, j)) << "with rectangle " << j;
            }
        }
    }
}

TEST(PackAtlasRects, SplitsAtHugeSizesKeepThePaddingAndThePackingEnds)
{
    // At these sizes a split position rounded to the nearest float lost the padding, child 0
    // refused the rectangle, and every fresh atlas refused it the same way.
    struct Row
    {
        const char* name;
        int32_t width, height, padding;
        Vector2f size;
    };
    // In both rows the padded extent has no exact float. 2^24 + 1 rounds to 2^24, and 2^25 + 2
    // rounds to 2^25 because floats there are 4 apart, so a split at the nearest float would come
    // out too short.
    const Row rows[] = {
        { "padding of 2^24 in a tall atlas", 1, 50331648, 16777216, Vector2f(1, 1) },
        { "a 2^25 square in a 2^25 x 2^27 atlas, padding 2", 33554432, 134217728, 2, Vector2f(33554432, 33554432) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector2f sizes[] = { row.size };
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        int32_t atlasCount = 0;
        ASSERT_TRUE(PackAtlasRects(sizes, 1, row.width, row.height, positions, indices, atlasCount, row.padding));
        // A single atlas shows that the first one accepted the rectangle instead of passing it on
        // to a fresh one.
        EXPECT_EQ(atlasCount, 1);
        EXPECT_EQ(indices[0], 0);
        EXPECT_EQ(positions[0], Vector2f(0, 0));
    }
}

TEST_F(PackAtlasRectsAllocation, OutputArraysThatCannotGrowFailThePackingWithAReport)
{
    struct Row
    {
        const char* name;
        bool positionsFail;
    };
    // Each row lets just one of the two output arrays fail, so both growth checks are reached.
    const Row rows[] = { { "positions", true }, { "atlas indices", false } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector2f sizes[] = { Vector2f(8, 8), Vector2f(8, 8) };
        // The array under test allocates through the fixture's label, and the other through the
        // default one, which keeps working.
        dynamic_array<Vector2f> positions(row.positionsFail ? m_Label : kMemDefault);
        dynamic_array<int32_t> indices(row.positionsFail ? kMemDefault : m_Label);
        int32_t atlasCount = 7;
        // Set after the arrays are constructed and cleared again before the expectations, so that
        // it affects nothing but the packing call.
        m_Allocator.m_FailRequests = true;
        // Keeps whatever is printed during the provoked failure out of the test output.
        testing::internal::CaptureStdout();
        LogCapture capture;
        const bool packed = PackAtlasRects(sizes, 2, 64, 64, positions, indices, atlasCount, 0);
        testing::internal::GetCapturedStdout();
        m_Allocator.m_FailRequests = false;
        EXPECT_FALSE(packed);
        EXPECT_EQ(atlasCount, 0);
        EXPECT_FALSE(capture.Empty());
    }
}

TEST(PackAtlasRects, RaisedCancelFlagStopsThePacking)
{
    Vector2f sizes[] = { Vector2f(8, 8), Vector2f(8, 8) };
    dynamic_array<Vector2f> positions;
    dynamic_array<int32_t> indices;
    int32_t atlasCount = 0;
    // Raised before the call, so the packing has to notice it without help from another thread.
    std::atomic<bool> cancel(true);
    EXPECT_FALSE(PackAtlasRects(sizes, 2, 64, 64, positions, indices, atlasCount, 0, &cancel));
    EXPECT_EQ(atlasCount, 0);

    std::atomic<bool> keepGoing(false);
    // The same arrays are used again: a cancelled call must not spoil the next one, and a flag
    // that stays false must not change the result.
    EXPECT_TRUE(PackAtlasRects(sizes, 2, 64, 64, positions, indices, atlasCount, 0, &keepGoing));
    EXPECT_EQ(atlasCount, 1);
}

// Random sets: every rectangle lies inside its atlas, and rectangles of one atlas never overlap, not
// even when each is widened by its padding towards +x and +y. The fit test lets the padding fall
// short by up to half a texel (scaled, fractional sizes make fractional leaves), never the
// rectangle itself.
TEST(PackAtlasRects, RandomRectanglesStayInsideAndApart)
{
    // The fixed seed repeats the same generator sequence on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round)
    {
        // The side cycles through 32, 64, 128 and 256 and the padding through 0, 1 and 2. Their 12
        // combinations each come up at least three times in 40 rounds.
        const int32_t atlasSide = 32 << (round % 4);
        const int32_t padding = round % 3;
        const int32_t count = 1 + static_cast<int32_t>(random() % 40);
        // Sides reach one and a half times the atlas, 48 for an atlas of 32, so some rectangles
        // have to be scaled down and get fractional sizes.
        std::uniform_int_distribution<int> side(1, atlasSide + atlasSide / 2);
        dynamic_array<Vector2f> sizes;
        for (int32_t i = 0; i < count; ++i)
            sizes.push_back(Vector2f(static_cast<float>(side(random)), static_cast<float>(side(random))));
        dynamic_array<Vector2f> positions;
        dynamic_array<int32_t> indices;
        int32_t atlasCount = 0;
        SCOPED_TRACE(testing::Message() << "round " << round << " atlas " << atlasSide << " pad " << padding << " count " << count);
        ASSERT_TRUE(PackAtlasRects(sizes.data(), count, atlasSide, atlasSide, positions, indices, atlasCount, padding));
        ASSERT_GE(atlasCount, 1);

        // The padding that must remain after the half texel of tolerance: 0, 0.5 and 1.5 for
        // paddings of 0, 1 and 2.
        const float gap = std::max(0.0f, static_cast<float>(padding) - 0.5f);
        const float limit = static_cast<float>(atlasSide);
        for (int32_t i = 0; i < count; ++i)
        {
            ASSERT_GE(indices[i], 0);
            ASSERT_LT(indices[i], atlasCount);
            EXPECT_GE(positions[i].x, 0.0f);
            EXPECT_GE(positions[i].y, 0.0f);
            EXPECT_LE(positions[i].x + sizes[i].x, limit);
            EXPECT_LE(positions[i].y + sizes[i].y, limit);
            for (int32_t j = 0; j < i; ++j)
            {
                if (indices[i] != indices[j])
                    continue;
                // Clamped to the atlas side, because padding is not required beyond the border.
                auto right = [&](int32_t k) { return std::min(limit, positions[k].x + sizes[k].x + gap); };
                auto top = [&](int32_t k) { return std::min(limit, positions[k].y + sizes[k].y + gap); };
                // Two rectangles are apart as soon as one of them ends before the other begins on
                // either axis, so one true comparison is enough.
                const bool apart = right(i) <= positions[j].x || right(j) <= positions[i].x || top(i) <= positions[j].y ||
                    top(j) <= positions[i].y;
                EXPECT_TRUE(apart) << "rectangles " << j << " and " << i << " overlap";
            }
        }
    }
}
