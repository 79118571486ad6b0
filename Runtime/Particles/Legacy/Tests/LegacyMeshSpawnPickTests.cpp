/*
 * Checks how mesh emission chooses its spawn points: the vertex walk, the test for a usable mesh,
 * the strip triangle pick and the weights inside a triangle. The random cases run a second
 * generator from the same seed as an oracle and work out the expected result from its draws.
 * Comparing the next word of both generators afterwards also pins how many draws a pick consumed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/Legacy/LegacyMeshSpawnPick.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

TEST(LegacyMeshSpawnPick, TheSystematicWalkWrapsAndContinuesNextFrame)
{
    int32_t cursor = 0;
    std::vector<uint32_t> visited;
    for (int i = 0; i < 10; ++i)
        visited.push_back(NextLegacySystematicVertex(cursor, 4));
    EXPECT_EQ(visited, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    // The cursor holds the next vertex to visit: ten steps over four vertices leave 10 % 4 = 2,
    // and the next call carries on there.
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(NextLegacySystematicVertex(cursor, 4), 2u);
    // A single vertex is visited over and over.
    int32_t single = 0;
    EXPECT_EQ(NextLegacySystematicVertex(single, 1), 0u);
    EXPECT_EQ(single, 0);
}

TEST(LegacyMeshSpawnPick, AMeshIsUsableOnlyWithThreeIndicesAllNamingVertices)
{
    // The highest index here is 3, so all six indices need four vertices, while the first three
    // get by with three.
    const uint16_t good[] = {0, 1, 2, 2, 1, 3};
    const uint16_t outside[] = {0, 1, 2, 2, 1, 4};
    const struct
    {
        const uint16_t* indices;
        size_t indexCount;
        size_t vertexCount;
        bool usable;
    } cases[] = {
        {good, 6, 4, true},
        {good, 3, 3, true},
        {good, 6, 3, false}, // index 3 of 3 vertices
        {outside, 6, 4, false},
        {outside, 5, 4, true}, // the bad index is past the count
        {good, 2, 4, false},
        {good, 0, 4, false},
        {nullptr, 6, 4, false},
        {good, 6, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.indexCount << " indices, " << c.vertexCount << " vertices");
        EXPECT_EQ(IsLegacySpawnMeshUsable(c.indices, c.indexCount, c.vertexCount), c.usable);
    }
    // Whole triangles only: 7 / 3 = 2, and the leftover index is ignored.
    EXPECT_EQ(LegacyListTriangleCount(7), 2u);
    EXPECT_EQ(LegacyListTriangleCount(2), 0u);
}

TEST(LegacyMeshSpawnPick, StripPicksStepPastDegenerateTrianglesAndGiveUpOnAllDegenerateOnes)
{
    // Triangles end at 2 (0,1,2), 3 (1,2,2: degenerate), 4 (2,2,3: degenerate), 5 (2,3,4).
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    Rand random(kLegacyMeshRandomSeed);
    Rand oracle(kLegacyMeshRandomSeed);
    for (int i = 0; i < 50; ++i)
    {
        size_t end = 0;
        ASSERT_TRUE(PickLegacyStripTriangle(random, strip, 6, end));
        // A draw chooses the index where the triangle ends. Six indices give the ends 2 to 5, so a
        // draw of 9 means 9 % 4 + 2 = 3, which is degenerate and steps on to 5.
        size_t expected = oracle.Get() % 4 + 2;
        if (expected == 3 || expected == 4)
            expected = 5;
        EXPECT_EQ(end, expected);
    }

    // Only the first triangle is usable: a pick beyond it runs off the strip and redraws.
    const uint16_t tail[] = {0, 1, 2, 2, 2, 2};
    Rand tailRandom(kLegacyMeshRandomSeed);
    Rand tailOracle(kLegacyMeshRandomSeed);
    size_t tailEnd = 99;
    const bool found = PickLegacyStripTriangle(tailRandom, tail, 6, tailEnd);
    int draws = 0;
    bool oracleFound = false;
    // Mirrors the limit of the pick: one first draw plus at most kLegacyStripMaxRedraws more. Only
    // a remainder of 0 selects end 2; from the other ends there is no usable triangle ahead.
    while (draws <= kLegacyStripMaxRedraws && !oracleFound)
    {
        ++draws;
        oracleFound = tailOracle.Get() % 4 == 0;
    }
    EXPECT_EQ(found, oracleFound);
    if (found)
    {
        EXPECT_EQ(tailEnd, 2u);
    }
    // Equal next words show that both sides made the same number of draws.
    EXPECT_EQ(tailRandom.Get(), tailOracle.Get());

    // Nothing usable: the pick ends after the first draw and the bounded redraws.
    const uint16_t flat[] = {5, 5, 5, 6, 6, 6, 6};
    Rand flatRandom(kLegacyMeshRandomSeed);
    size_t flatEnd = 99;
    EXPECT_FALSE(PickLegacyStripTriangle(flatRandom, flat, 7, flatEnd));
    // A failed pick leaves the caller's value alone.
    EXPECT_EQ(flatEnd, 99u);
    Rand flatOracle(kLegacyMeshRandomSeed);
    for (int i = 0; i < kLegacyStripMaxRedraws + 1; ++i)
        flatOracle.Get();
    EXPECT_EQ(flatRandom.Get(), flatOracle.Get());

    size_t unused = 0;
    // Two indices cannot form a triangle.
    EXPECT_FALSE(PickLegacyStripTriangle(flatRandom, flat, 2, unused));
}

TEST(LegacyMeshSpawnPick, TriangleWeightsFoldIntoTheTriangle)
{
    Rand random(kLegacyMeshRandomSeed);
    Rand oracle(kLegacyMeshRandomSeed);
    int folded = 0;
    for (int i = 0; i < 400; ++i)
    {
        float u = -1.0f;
        float v = -1.0f;
        DrawLegacyTriangleWeights(random, u, v);
        const float du = oracle.GetFloat();
        const float dv = oracle.GetFloat();
        // A point beyond the diagonal is mirrored back: 0.75 and 0.5 add up to 1.25 and become
        // 0.25 and 0.5. A sum of exactly 1 stays as it is.
        const bool fold = du + dv > 1.0f;
        folded += fold ? 1 : 0;
        EXPECT_EQ(u, fold ? 1.0f - du : du);
        EXPECT_EQ(v, fold ? 1.0f - dv : dv);
        EXPECT_LE(u + v, 1.0f);
        EXPECT_GE(u, 0.0f);
        EXPECT_GE(v, 0.0f);
    }
    // About half the draws land in the far half of the square.
    EXPECT_GT(folded, 140);
    // 200 of the 400 draws are expected to fold; the fixed seed makes the count repeat from run to
    // run.
    EXPECT_LT(folded, 260);
}
