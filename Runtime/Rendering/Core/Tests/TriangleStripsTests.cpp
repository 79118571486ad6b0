#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "Runtime/Rendering/Core/TriangleStrips.h"

namespace
{
using StripTriangle = std::array<uint32_t, 3>;

// A triangle with its smallest index first, so equal triangles of equal winding compare equal.
StripTriangle CanonicalStripTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// The triangles of a strip, or of a list, canonical and sorted: two index sets draw the same
// triangles with the same windings when these are equal.
std::vector<StripTriangle> SortedStripTriangles(const uint32_t* indices, size_t count, bool isStrip)
{
    std::vector<uint32_t> list;
    if (isStrip)
    {
        std::vector<uint16_t> strip16(indices, indices + count);
        list.resize(CountStripTriangles(strip16.data(), strip16.size()) * 3);
        StripToTriangleList(strip16.data(), strip16.size(), list.data());
    }
    else
        list.assign(indices, indices + count);
    std::vector<StripTriangle> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(CanonicalStripTriangle(list[i], list[i + 1], list[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

TEST(TriangleStripsTest, StripsBecomeTrianglesKeepingTheirWindingAndSkippingDegenerates)
{
    struct StripCase
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
    };
    const StripCase cases[] = {
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1}, {}},
        {{}, {}},
        {{5, 5, 5, 5}, {}},
    };
    for (const StripCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.strip));
        EXPECT_EQ(CountStripTriangles(c.strip.data(), c.strip.size()) * 3, c.triangles.size());
        std::vector<uint16_t> narrow(c.triangles.size() + 3, 0xFFFF);
        EXPECT_EQ(StripToTriangleList(c.strip.data(), c.strip.size(), narrow.data()), c.triangles.size());
        EXPECT_EQ(std::vector<uint16_t>(narrow.begin(), narrow.begin() + c.triangles.size()), c.triangles);
        EXPECT_EQ(narrow[c.triangles.size()], 0xFFFF) << "nothing written past the triangles";

        // The appending forms convert into the new tail and keep what was there.
        dynamic_array<uint16_t> list16(kMemTempAlloc);
        list16.push_back(77);
        ASSERT_TRUE(AppendStripToTriangleList(c.strip.data(), c.strip.size(), list16));
        dynamic_array<uint32_t> list32(kMemTempAlloc);
        list32.push_back(99);
        ASSERT_TRUE(AppendStripToTriangleList(c.strip.data(), c.strip.size(), list32));
        ASSERT_EQ(list16.size(), c.triangles.size() + 1);
        ASSERT_EQ(list32.size(), c.triangles.size() + 1);
        EXPECT_EQ(list16[0], 77);
        EXPECT_EQ(list32[0], 99u);
        for (size_t i = 0; i < c.triangles.size(); ++i)
        {
            EXPECT_EQ(list16[i + 1], c.triangles[i]);
            EXPECT_EQ(list32[i + 1], c.triangles[i]);
        }
    }
}

TEST(TriangleStripsTest, ATriangleListJoinsIntoOneStripWithTheSameTriangles)
{
    // A 3 x 2 grid of quads, two triangles each, all wound the same way, listed out of order.
    std::vector<uint32_t> list;
    for (uint32_t row : {1u, 0u})
        for (uint32_t column = 0; column < 3; ++column)
        {
            const uint32_t a = row * 4 + column, b = a + 1, c = a + 4, d = a + 5;
            for (uint32_t index : {a, c, b, b, c, d})
                list.push_back(index);
        }
    // Strips of the whole grid hold every triangle once.
    dynamic_array<uint32_t> strips(kMemTempAlloc);
    const size_t stripCount = StripifyTriangleList(list.data(), list.size(), strips);
    EXPECT_GE(stripCount, 1u);
    std::vector<StripTriangle> fromStrips;
    for (size_t at = 0, made = 0; made < stripCount && at < strips.size(); ++made)
    {
        const uint32_t length = strips[at];
        const std::vector<StripTriangle> part = SortedStripTriangles(strips.data() + at + 1, length, true);
        fromStrips.insert(fromStrips.end(), part.begin(), part.end());
        at += 1 + length;
    }
    std::sort(fromStrips.begin(), fromStrips.end());
    EXPECT_EQ(fromStrips, SortedStripTriangles(list.data(), list.size(), false));

    // One row of quads joins into a single strip of the same triangles.
    std::vector<uint32_t> row(list.begin(), list.begin() + 18);
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    ASSERT_TRUE(TriangleListToStrip(row.data(), row.size(), strip));
    EXPECT_EQ(strip.size(), 8u);
    EXPECT_EQ(strip.capacity(), strip.size());
    EXPECT_EQ(SortedStripTriangles(strip.data(), strip.size(), true), SortedStripTriangles(row.data(), row.size(), false));
}

TEST(TriangleStripsTest, ListsThatAreNotOneStripAreRefused)
{
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    strip.push_back(1);
    EXPECT_FALSE(TriangleListToStrip(nullptr, 0, strip));
    EXPECT_TRUE(strip.empty());
    // Two triangles with no shared edge.
    const uint32_t apart[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(TriangleListToStrip(apart, 6, strip));
    EXPECT_TRUE(strip.empty());
    // Sharing an edge but wound against each other: no strip keeps both windings.
    const uint32_t opposed[6] = {0, 1, 2, 0, 1, 3};
    EXPECT_FALSE(TriangleListToStrip(opposed, 6, strip));
}
} // namespace
