/*
 * Tests the shape module's sampling helpers: scalar approximations against the standard library,
 * four-lane versions against the scalar ones bit for bit, and the random, loop and ping-pong modes
 * against hand-worked results or bounds. Splat gives all four lanes one value, so a single
 * expected number serves for each lane. Random tests use a fixed seed or a stream built to yield a
 * chosen first word, which keeps failures repeatable. Helpers can advance the stream or index
 * lanes passed to them, so call order within a test matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"

namespace
{
ParticleLanes Splat(float value)
{
    return ParticleLanes{{value, value, value, value}};
}

// A stream whose next draw in every lane is the raw word given (the state's w becomes it).
Rand4 StreamWhoseNextWordsAre(uint32_t word)
{
    // With x = 0 the next word is w ^ (w >> 19); for a word below 2^23 the shift only reaches
    // bits that it does not change again.
    Rand4 random;
    for (int lane = 0; lane < 4; ++lane)
    {
        random.x[lane] = random.y[lane] = random.z[lane] = 0u;
        // Only the first draw is fixed, so each chosen word needs a fresh stream. For 0x7FFFFF the
        // shift gives 0xF and w is stored as 0x7FFFF0; the draw then computes 0x7FFFF0 ^ 0xF =
        // 0x7FFFFF.
        random.w[lane] = word ^ (word >> 19);
    }
    return random;
}
} // namespace

TEST(ShapeSampling, TheFixedSineCosineCubeRootAndArcTangentStayNearTheLibrary)
{
    for (int i = -720; i <= 720; ++i)
    {
        const float x = float(i) * 0.0174532925f;
        EXPECT_NEAR(ParticleFastSin(x), std::sin(x), 2e-6f) << x;
        EXPECT_NEAR(ParticleFastCos(x), std::cos(x), 2e-6f) << x;
    }
    // Dividing by the library's root makes the tolerance relative: 0.6 % of the result, whether m
    // is 0.01 or 1000.
    for (const float m : {0.01f, 0.1f, 0.5f, 1.0f, 2.0f, 27.0f, 1000.0f})
        EXPECT_NEAR(ParticleFastCubeRoot(m) / std::cbrt(m), 1.0f, 6e-3f) << m;
    EXPECT_EQ(ParticleFastCubeRoot(1.0f), 1.0f);
    EXPECT_EQ(ParticleFastCubeRoot(8.0f), 2.0f);
    // Negative zero matters here: with x = -5, y = 0 gives pi and y = -0 gives -pi, so losing the
    // sign would miss by a whole turn.
    for (const float y : {-3.0f, -1.0f, -0.0f, 0.0f, 0.25f, 1.0f, 7.0f})
        for (const float x : {-5.0f, -1.0f, 0.0f, 0.5f, 1.0f, 4.0f})
            EXPECT_NEAR(ParticleFastAtan2(y, x), std::atan2(y, x), 2e-6f) << y << ", " << x;
    // The software estimates: zero gives the cap, never infinity.
    EXPECT_EQ(ParticleReciprocalSqrt(0.0f), 3.4028235e38f);
    EXPECT_NEAR(ParticleReciprocalSqrt(4.0f), 0.5f, 1e-6f);
    EXPECT_EQ(ParticleReciprocal(4.0f), 0.25f);
}

TEST(ShapeSampling, TheInLineRoundingGivesTheLibrarysBitsAndTheFourLaneFormsTheScalarOnes)
{
    // Ties go to the even neighbour: 0.5 to 0, 1.5 and 2.5 both to 2. 0.49999997 catches rounding
    // done by adding a half, because that sum is already 1 in float. 8388607.5 is the largest
    // float with a fraction; from 2^23 on, finite values are whole and must come back unchanged.
    const float values[] = {0.0f, -0.0f, 0.3f, -0.3f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, 8388607.5f,
        -8388607.5f, 8388608.0f, 16777218.0f, 1e30f, -1e30f, 1e-40f, -1e-40f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    for (const float x : values)
    {
        const float expected = std::nearbyint(x);
        EXPECT_EQ(ParticleNearest(x), expected) << x;
        // Equality treats -0 and 0 as the same, so the sign needs its own check: -0.3 has to round
        // to -0.
        EXPECT_EQ(std::signbit(ParticleNearest(x)), std::signbit(expected)) << x;
    }
    EXPECT_TRUE(std::isnan(ParticleNearest(std::numeric_limits<float>::quiet_NaN())));

    // The four-lane sine and cosine, their rounding included: quarter turns, ties, angles past
    // 2^23 turns, infinities and NaN.
    const float angles[4][4] = {{0.0f, -0.0f, 1.5707964f, -3.1415927f}, {0.7853982f, 1e8f, -1e9f, 6e7f},
        {1e30f, -3e38f, 3.3e38f, std::numeric_limits<float>::infinity()},
        {std::numeric_limits<float>::quiet_NaN(), 12.566371f, -100.0f, 1e-30f}};
    for (const auto& row : angles)
    {
        float cosine[4], sine[4];
        ParticleFastCosSin4(row, cosine, sine);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Bits are compared because NaN never equals itself as a float, and because a plain
            // comparison would let -0 pass for 0.
            EXPECT_EQ(std::bit_cast<uint32_t>(cosine[lane]), std::bit_cast<uint32_t>(ParticleFastCos(row[lane]))) << row[lane];
            EXPECT_EQ(std::bit_cast<uint32_t>(sine[lane]), std::bit_cast<uint32_t>(ParticleFastSin(row[lane]))) << row[lane];
        }
    }

    // Angles of 2^23 to 2^24 turns, where every float is whole and one in two is odd.
    for (int i = 0; i < 64; i += 4)
    {
        // Floats near 5.3e7 lie 4 apart, so the loop visits 64 neighbouring values, starting at
        // about 8.435 million turns.
        float row[4];
        for (int lane = 0; lane < 4; ++lane)
            row[lane] = 5.3e7f + 4.0f * float(i + lane);
        float cosine[4], sine[4];
        ParticleFastCosSin4(row, cosine, sine);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(std::bit_cast<uint32_t>(cosine[lane]), std::bit_cast<uint32_t>(ParticleFastCos(row[lane]))) << row[lane];
    }

    const float lengths[4][4] = {{0.0f, 4.0f, 1e-30f, 2.0f}, {1e30f, 3e38f, 0.7f, 1e-38f},
        {std::numeric_limits<float>::infinity(), 123.456f, 5e-45f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 9.0f, 0.25f, 65536.0f}};
    for (const auto& row : lengths)
    {
        float lanes[4];
        _mm_storeu_ps(lanes, ParticleReciprocalSqrt4(_mm_loadu_ps(row)));
        for (int lane = 0; lane < 4; ++lane)
        {
            const float scalar = ParticleReciprocalSqrt(row[lane]);
            EXPECT_EQ(std::bit_cast<uint32_t>(lanes[lane]), std::bit_cast<uint32_t>(scalar)) << row[lane];
        }
    }

    // The cube root over the sphere's radii (inner^3 to 1) and the ends of the float range; a NaN
    // radius never reaches it.
    std::vector<float> radii = {0.0f, 5e-45f, 1e-38f, 1e-30f, 0.125f, 0.7f, 1.0f, 2.0f, 8.0f, 1e30f, 3e38f,
        std::numeric_limits<float>::infinity()};
    // The 12 fixed values and these 200 make 53 full groups of four. The loop below skips an
    // incomplete last group, so keep the count a multiple of four when adding values.
    for (int i = 1; i <= 200; ++i)
        radii.push_back(float(i) / 200.0f);
    for (size_t at = 0; at + 4 <= radii.size(); at += 4)
    {
        float lanes[4];
        _mm_storeu_ps(lanes, ParticleFastCubeRoot4(_mm_loadu_ps(radii.data() + at)));
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const float m = radii[at + lane];
            EXPECT_EQ(std::bit_cast<uint32_t>(lanes[lane]), std::bit_cast<uint32_t>(ParticleFastCubeRoot(m))) << m;
        }
    }
}

TEST(ShapeSampling, RandomModeQuantisesOnlyWithASpreadAndReachesTheRoundedUpEnd)
{
    // Value 10 with spread 3: rounded up to 12, then down to a multiple of 3.
    const struct
    {
        // The result falls as the word rises: 0 gives the top end 12 and 0x7FFFFF gives 0. The two
        // middle words are neighbours around the halfway point 6: the first still counts as 6, the
        // second lands just below and drops to 3.
        uint32_t word;
        float expected;
    } rows[] = {{0u, 12.0f}, {0x7FFFFFu, 0.0f}, {0x3FFFFFu, 6.0f}, {0x400000u, 3.0f}};
    for (const auto& row : rows)
    {
        Rand4 random = StreamWhoseNextWordsAre(row.word);
        const ParticleLanes got = EvaluateRandomMode4(random, Splat(10.0f), Splat(3.0f));
        for (float v : got.v)
            EXPECT_EQ(v, row.expected) << std::hex << row.word;
    }
    Rand4 random;
    SeedRandom4(random, 5);
    std::set<float> seen;
    for (int i = 0; i < 200; ++i)
    {
        const ParticleLanes quantised = EvaluateRandomMode4(random, Splat(10.0f), Splat(3.0f));
        for (float v : quantised.v)
            seen.insert(v);
        const ParticleLanes free = EvaluateRandomMode4(random, Splat(10.0f), Splat(0.0f));
        for (float v : free.v)
        {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 10.0f);
        }
    }
    for (float v : seen)
        EXPECT_TRUE(v == 0.0f || v == 3.0f || v == 6.0f || v == 9.0f || v == 12.0f) << v;
}

TEST(ShapeSampling, LoopAndPingPongWrapAndFoldAndAdvanceTheIndices)
{
    ParticleLanes index{{0.0f, 1.0f, 2.0f, 3.0f}};
    const struct
    {
        float position;
        float expected;
    } loops[] = {{7.5f, 1.5f}, {-0.5f, 1.5f}, {2.0f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& row : loops)
    {
        // With both positions equal the lanes do not spread out, so index has no effect on the
        // result. Positions wrap into [0, 2): 7.5 - 3 × 2 = 1.5, -0.5 + 2 = 1.5, and 2 itself
        // becomes 0.
        const ParticleLanes got = EvaluateLoopMode4(Splat(row.position), Splat(row.position), Splat(2.0f), Splat(0.1f), Splat(0.0f), index);
        for (float v : got.v)
            EXPECT_FLOAT_EQ(v, row.expected) << row.position;
    }
    EXPECT_EQ(index.v[0], 16.0f);
    EXPECT_EQ(index.v[3], 19.0f);

    // The lanes lie back from the newest position towards the older one by index × step.
    ParticleLanes spread{{0.0f, 1.0f, 2.0f, 3.0f}};
    const ParticleLanes between = EvaluateLoopMode4(Splat(1.0f), Splat(0.0f), Splat(10.0f), Splat(0.25f), Splat(0.0f), spread);
    EXPECT_FLOAT_EQ(between.v[0], 1.0f);
    EXPECT_FLOAT_EQ(between.v[1], 0.75f);
    EXPECT_FLOAT_EQ(between.v[3], 0.25f);

    // p × frequency of 1.25 turns back just below 1; 2.25 has come round to 0.25.
    const struct
    {
        float p;
        float expected;
    } folds[] = {{1.25f, 2.0f - 1.25f - 0.000001f}, {2.25f, 0.25f}, {0.5f, 0.5f}};
    for (const auto& row : folds)
    {
        ParticleLanes at = Splat(0.0f);
        const ParticleLanes got = EvaluatePingPongMode4(Splat(row.p), Splat(row.p), Splat(4.0f), Splat(1.0f), Splat(0.0f), Splat(0.0f), at);
        // For p = 1.25 the fold gives 0.749999, and times 4 that is 2.999996. EXPECT_FLOAT_EQ
        // allows four float steps, about 1e-6 here, so it can tell this from 3.
        for (float v : got.v)
            EXPECT_FLOAT_EQ(v, row.expected * 4.0f) << row.p;
    }
}

TEST(ShapeSampling, IntegerRangesFollowLaneZeroAndEqualEndsDrawNothing)
{
    Rand4 random;
    SeedRandom4(random, 11);
    const int32_t zero[4] = {0, 0, 0, 0};
    const int32_t three[4] = {3, 3, 3, 3};
    std::set<int32_t> seen;
    for (int i = 0; i < 100; ++i)
    {
        int32_t out[4];
        RandomIntRange4(random, zero, three, out);
        for (int32_t v : out)
            seen.insert(v);
    }
    // The upper end 3 is excluded, and 400 draws must produce each of the other three values.
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));

    // Downwards from low.
    int32_t out[4];
    RandomIntRange4(random, three, zero, out);
    for (int32_t v : out)
    {
        EXPECT_LE(v, 3);
        EXPECT_GT(v, 0);
    }

    // w takes the newest word on each draw, so an unchanged w in all lanes shows that equal ends
    // used none.
    const Rand4 before = random;
    const int32_t five[4] = {5, 5, 5, 5};
    RandomIntRange4(random, five, five, out);
    for (int32_t v : out)
        EXPECT_EQ(v, 5);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(random.w[lane], before.w[lane]);
}

TEST(ShapeSampling, SpherePointsOfAUnitCubeLieOnTheSphereAndUnitVectorsHaveLengthOne)
{
    Rand4 random;
    SeedRandom4(random, 3);
    for (int i = 0; i < 250; ++i)
    {
        ParticleLanes p[3];
        // The bounds apply to the cube of the radius: 1 to 1 is the surface alone, while 0.125 to
        // 1 further down gives radii from 0.5 to 1, since 0.5^3 = 0.125.
        RandomPointInSphere4(random, Splat(1.0f), Splat(1.0f), p);
        ParticleLanes u[3];
        RandomUnitVector4(random, u);
        ParticleLanes shell[3];
        RandomPointInSphere4(random, Splat(0.125f), Splat(1.0f), shell);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR(std::sqrt(p[0].v[lane] * p[0].v[lane] + p[1].v[lane] * p[1].v[lane] + p[2].v[lane] * p[2].v[lane]), 1.0f, 2e-3f);
            EXPECT_NEAR(std::sqrt(u[0].v[lane] * u[0].v[lane] + u[1].v[lane] * u[1].v[lane] + u[2].v[lane] * u[2].v[lane]), 1.0f, 1e-5f);
            const float r = std::sqrt(shell[0].v[lane] * shell[0].v[lane] + shell[1].v[lane] * shell[1].v[lane] + shell[2].v[lane] * shell[2].v[lane]);
            EXPECT_GE(r, 0.5f - 2e-3f);
            EXPECT_LE(r, 1.0f + 2e-3f);
        }
    }
}
