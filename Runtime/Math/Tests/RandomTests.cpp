/*
 * Compares the generators with fixed numbers: seeding through InitState, stepping through Get and
 * conversion to float are all checked for exact equality. SetState and GetState let a test start
 * from a chosen state or read the four words without drawing. The four-lane seeding is compared
 * with scalar generators, so both have to keep the same recurrence.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Math/Random.h"

TEST(Rand, InitStateChainsEachWordFromThePreviousWithWrapAround)
{
    struct Row
    {
        uint32_t seed;
        RandState expected;
    };
    // Each word is the previous one times 1812433253 plus 1, modulo 2^32. For seed 42 the product
    // plus 1 is 76122196627, which wraps to 3107752595 for y.
    const Row rows[] = {
        {0u, {0u, 1u, 1812433254u, 1900727103u}},
        {42u, {42u, 3107752595u, 1225807616u, 4076950273u}},
        {0xFFFFFFFFu, {0xFFFFFFFFu, 2482534044u, 1724139405u, 110473122u}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.seed);
        Rand rand;
        rand.InitState(row.seed);
        const RandState state = rand.GetState();
        EXPECT_EQ(state.x, row.expected.x);
        EXPECT_EQ(state.y, row.expected.y);
        EXPECT_EQ(state.z, row.expected.z);
        EXPECT_EQ(state.w, row.expected.w);
    }
}

TEST(Rand, GetFollowsTheXorshift128Sequence)
{
    struct Row
    {
        const char* name;
        RandState start;
        uint32_t expected[4];
    };
    // From seed 0 the x word is 0, so the first output is just w ^ (w >> 19): 1900727103 ^ 3625 =
    // 1900725526.
    const Row rows[] = {
        // The reference state of the published generator and its first outputs.
        {"reference state", {123456789u, 362436069u, 521288629u, 88675123u}, {3701687786u, 458299110u, 2500872618u, 3633119408u}},
        {"seed 0", {0u, 1u, 1812433254u, 1900727103u}, {1900725526u, 1900725046u, 559298752u, 107093222u}},
        {"seed 42", {42u, 3107752595u, 1225807616u, 4076950273u}, {4076870683u, 2922739962u, 1700172395u, 2620808347u}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rand rand;
        rand.SetState(row.start);
        for (uint32_t expected : row.expected)
            EXPECT_EQ(rand.Get(), expected);
    }
}

TEST(Rand, ASeededGeneratorRepeatsItsSequence)
{
    Rand a(1234u);
    Rand b;
    b.InitState(1234u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.Get(), b.Get());
}

TEST(Rand, FloatsUseTheLow23BitsAndReachBothEnds)
{
    struct Row
    {
        uint32_t word;
        float expected;
    };
    // The low 23 bits are multiplied by the rounded reciprocal of 8388607. The 0x00400000 row
    // spells out that product because a direct division could round differently.
    const Row rows[] = {
        {0x00000000u, 0.0f},
        {0xFF800000u, 0.0f},   // high bits are ignored
        {0x007FFFFFu, 1.0f},   // all low 23 bits set gives exactly one
        {0xFFFFFFFFu, 1.0f},
        {0x00000001u, 1.0f / 8388607.0f},
        {0x00400000u, 4194304.0f * (1.0f / 8388607.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(Rand::ToFloat(row.word), row.expected);
    }
}

TEST(Rand, GetFloatConvertsTheNextWord)
{
    // Equal seeds keep the two generators in step only while GetFloat draws exactly one word per
    // call.
    Rand words(7u);
    Rand floats(7u);
    for (int i = 0; i < 1000; ++i)
    {
        const float value = floats.GetFloat();
        EXPECT_EQ(value, Rand::ToFloat(words.Get()));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

TEST(Rand4, SeedRandom4SeedsLanes367ApartStoredWordMajor)
{
    struct Row
    {
        uint32_t seed;
        uint32_t x[4];
    };
    // Lane i starts from seed + 367 * i in 32-bit arithmetic, so 0xFFFFFFFF + 367 gives 366.
    const Row rows[] = {
        {0u, {0u, 367u, 734u, 1101u}},
        {0xFFFFFFFFu, {0xFFFFFFFFu, 366u, 733u, 1100u}},  // lane seeds wrap around
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.seed);
        Rand4 lanes;
        SeedRandom4(lanes, row.seed);
        for (int lane = 0; lane < 4; ++lane)
        {
            SCOPED_TRACE(lane);
            const RandState state = Rand(row.x[lane]).GetState();
            EXPECT_EQ(lanes.x[lane], row.x[lane]);
            EXPECT_EQ(lanes.y[lane], state.y);
            EXPECT_EQ(lanes.z[lane], state.z);
            EXPECT_EQ(lanes.w[lane], state.w);
        }
    }
    // The second lane of seed 0, spelled out.
    Rand4 lanes;
    SeedRandom4(lanes, 0u);
    EXPECT_EQ(lanes.y[1], 3738040268u);
    EXPECT_EQ(lanes.z[1], 4151504765u);
    EXPECT_EQ(lanes.w[1], 1793941842u);
}

TEST(Rand, TheScriptingGeneratorIsOneSharedInstance)
{
    Rand& first = GetScriptingRand();
    Rand& second = GetScriptingRand();
    EXPECT_EQ(&first, &second);
    // The instance outlives this test, so its state is put back at the end; otherwise later draws
    // in the same process would depend on the seed used here.
    const RandState saved = first.GetState();
    first.InitState(5u);
    EXPECT_EQ(second.Get(), Rand(5u).Get());
    first.SetState(saved);
}
