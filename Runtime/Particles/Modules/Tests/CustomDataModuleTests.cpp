/*
 * Checks the floats that a custom data module's Update writes into the two four-component streams
 * of a particle set. The fixture holds one particle set per test and builds a module on request; a
 * test configures the module, fills ages and seeds, marks the output and runs Update over a range.
 * Expected values come from constants, ramps, curve or gradient evaluation and a scalar form of
 * the random draw. The last test pins the same output to stored hashes and to equal bytes however
 * the range is cut. Marks go in before Update, because an untouched slot is recognised by its old
 * value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Scalar reference for one random pick: expands the seed into four xorshift128 state words and
// returns the first output as a float from 0 to 1. The tests add a constant per stream and
// component to the particle's seed before calling it, so it must match the module's generator bit
// for bit.
float CustomDataFirstDraw(uint32_t seed)
{
    // Each state word is the previous one times 1812433253 plus 1, wrapping modulo 2^32. The first
    // xorshift step mixes just x and w, so y and z matter here only as steps on the way to w.
    uint32_t x = seed, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // These bits are the float one step above 2^-23. With exactly 2^-23 the largest 23-bit draw,
    // 8388607, would give just under 1; with this factor the product rounds to 1.0, so both ends
    // of the range can occur.
    const uint32_t bits = 0x34000001u;
    float factor;
    std::memcpy(&factor, &bits, 4);
    return float(w & 0x7FFFFFu) * factor;
}

// Shared set-up for the tests, which also checks on the way out that the particle memory label is
// back at its starting byte count. A test calls Module() first, configures it, then calls Make()
// for the particles.
class CustomDataModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The baseline is read before Create, so the particle set itself counts as live memory
        // that TearDown has to see returned.
        m_ParticleBytes = GetMemoryLabelLiveBytes(kMemParticles);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->EnableCustomData(0);
        m_Particles->EnableCustomData(1);
    }
    void TearDown() override
    {
        // Both the particles and the module go before the byte count is compared; anything still
        // held under the label at that point would fail the check.
        m_Particles->Release();
        m_Modules.reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_ParticleBytes);
    }
    ParticleSystemParticles& Make(size_t count)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(count);
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // The multiplier spreads neighbouring indices over the whole 32-bit range, and the
            // cast keeps the low 32 bits. Particle 0 gets seed 0, so the zero seed is covered as
            // well.
            p.randomSeed[i] = uint32_t(i * 2654435761u);
            // Ages run through the whole percentages 0 to 100 and start again at particle 101, so
            // both end points of a curve are sampled.
            p.agePercent[i] = float(i % 101);
        }
        // Comes after the seeds and ages are in place. Tests that change ages afterwards call it
        // again before Update, which works on whole blocks of four and so reaches past a count
        // that is no multiple of four.
        p.FillTail();
        return p;
    }
    CustomDataModule& Module()
    {
        // Each call replaces the previous module, so a reference from an earlier call dangles
        // afterwards. It also means that each caller starts from default settings.
        m_Modules = std::make_unique<ParticleSystemModules>();
        return m_Modules->customData;
    }
    ParticleSystemParticles* m_Particles = nullptr;
    std::unique_ptr<ParticleSystemModules> m_Modules;
    int64_t m_ParticleBytes = 0;
};

TEST_F(CustomDataModuleTest, VectorStreamsEqualTheCurvesAtEachAgeWithTheirOwnConstants)
{
    CustomDataModule& m = Module();
    m.mode[0] = kCustomDataVector;
    m.mode[1] = kCustomDataVector;
    m.vectorComponentCount[0] = 2;
    m.vectorComponentCount[1] = 9;  // a script may store any count: at most four are written
    m.EditVector(0, 0).Reset(kMinMaxCurveScalar, 2.5f);
    m.EditVector(0, 1).Reset(kMinMaxCurveTwoScalars, 1.0f);
    // A range of 0 to 1 makes the result equal to the random draw itself, so it can be compared
    // exactly, without a tolerance.
    m.EditVector(0, 1).SetMinScalar(0.0f);
    m.EditVector(1, 1).Reset(kMinMaxCurveTwoScalars, 1.0f);
    m.EditVector(1, 1).SetMinScalar(0.0f);
    m.EditVector(1, 2).Reset(kMinMaxCurveCurve, 4.0f);  // the 0-to-1 ramp times 4
    m.EditVector(1, 3).Reset(kMinMaxCurveTwoCurves, 2.0f);
    ParticleSystemParticles& p = Make(10001);
    const float mark = -7.0f;
    // 10004 is 10001 rounded up to a multiple of four, the slots that whole-block writes can
    // reach.
    for (size_t i = 0; i < 10004; ++i)
        p.customData[0].z[i] = p.customData[0].w[i] = mark;
    m.Update(p, 0, 10001);
    for (size_t i = 0; i < 10001; ++i)
    {
        const float t = p.agePercent[i] * 0.01f;
        ASSERT_EQ(p.customData[0].x[i], 2.5f) << i;
        // The constant added to the seed is 1940387771 plus 4 times the stream plus the component:
        // stream 0 component 1 adds 1, stream 1 component 1 adds 5 and stream 1 component 3 adds
        // 7. Changing this numbering would change the random values of every particle.
        ASSERT_EQ(p.customData[0].y[i], CustomDataFirstDraw(p.randomSeed[i] + 1940387771u + 1u)) << i;
        ASSERT_EQ(p.customData[0].z[i], mark) << "components past the count keep their values";
        ASSERT_EQ(p.customData[1].y[i], CustomDataFirstDraw(p.randomSeed[i] + 1940387771u + 5u)) << i;
        ASSERT_NE(p.customData[1].y[i], p.customData[0].y[i]) << "the streams' constants differ by 4";
        ASSERT_NEAR(p.customData[1].z[i], 4.0f * t, 1e-5f) << i;
        const float r = CustomDataFirstDraw(p.randomSeed[i] + 1940387771u + 7u);
        ASSERT_NEAR(p.customData[1].w[i], 2.0f * t, 1e-5f) << "two equal ramps: any pick is the ramp, r " << r;
    }
    // A range that starts on a block writes no particle before it.
    for (size_t i = 0; i < 16; ++i)
        p.customData[0].x[i] = mark;
    // The range 8 to 10 holds particles 8 and 9, yet the block 8 to 11 is written whole. Slots 7
    // and 12 are the nearest ones outside it and must keep the mark.
    m.Update(p, 8, 10);
    EXPECT_EQ(p.customData[0].x[7], mark);
    EXPECT_EQ(p.customData[0].x[8], 2.5f);
    EXPECT_EQ(p.customData[0].x[11], 2.5f) << "the block of the last particle is written whole";
    EXPECT_EQ(p.customData[0].x[12], mark);
}

// A three-key curve has two segments: each particle's value is the segment of its own age, on both
// sides of the split and on it, for a count that leaves a part-filled last block.
TEST_F(CustomDataModuleTest, ACurveOfTwoSegmentsGivesEachParticleItsOwnSegmentsValue)
{
    CustomDataModule& m = Module();
    m.mode[0] = kCustomDataVector;
    m.vectorComponentCount[0] = 1;
    MinMaxCurve& curve = m.EditVector(0, 0);
    curve.Reset(kMinMaxCurveCurve, 3.0f);
    const AnimationCurveFloat::KeyframeType keys[3] = {{0.0f, 0.0f, 0.0f, 3.0f}, {0.4f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.2f, -1.0f, 0.0f}};
    curve.EditMaxCurve().SetKeys(keys, 3);
    // The keys were changed in place after Reset, so the flag has to be worked out again before it
    // is read.
    curve.RefreshOptimizedFlag();
    // Guards the purpose of the test: if this curve stopped counting as optimized, the comparison
    // below would pass without exercising the two-segment form.
    ASSERT_TRUE(curve.IsOptimized());
    ParticleSystemParticles& p = Make(1003);
    for (size_t i = 0; i < 1003; ++i)
        p.agePercent[i] = float(i % 101) * 0.99f;
    // Age 40 becomes t = 0.4, the time of the middle key. The loop above yields multiples of 0.99,
    // none of which is 40, so the split has to be set by hand.
    p.agePercent[5] = 40.0f;
    p.FillTail();
    m.Update(p, 0, 1003);
    for (size_t i = 0; i < 1003; ++i)
    {
        const float want = curve.Evaluate(p.agePercent[i] * 0.01f, 0.0f);
        // The tolerance is absolute for values up to 1 in size and relative above that; at a
        // wanted value of 3 it is 3e-5.
        ASSERT_NEAR(p.customData[0].x[i], want, 1e-5f * std::max(1.0f, std::abs(want))) << i << " at age " << p.agePercent[i];
    }
}

TEST_F(CustomDataModuleTest, ColourStreamsFromGradientsUnclampedAndDisabledStreamsUntouched)
{
    CustomDataModule& m = Module();
    m.mode[0] = kCustomDataColor;
    m.color0.Reset(kMinMaxGradientColor);
    m.color0.SetMaxColor(ColorRGBAf(2.0f, 0.0f, 0.0f, 1.0f));
    m.mode[1] = 5;  // damaged data: nobody writes the stream
    ParticleSystemParticles& p = Make(6);
    // Eight slots are the two whole blocks that six particles occupy.
    for (size_t i = 0; i < 8; ++i)
        p.customData[1].x[i] = 3.0f;
    m.Update(p, 0, 6);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(p.customData[0].x[i], 2.0f) << "colours above 1 stay above 1";
        EXPECT_EQ(p.customData[0].w[i], 1.0f);
        EXPECT_EQ(p.customData[1].x[i], 3.0f);
    }

    // A fixed gradient with red at 0 and blue at 0.5: red at t = 0, blue at 0.3, 0.5 and 1 (clamped).
    Gradient fixed;
    const GradientColorKey keys[2] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 0, 1, 1}, 0.5f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    fixed.SetKeys(keys, 2, alphas, 2);
    fixed.m_Mode = 1;
    // In this mode a time between two keys takes the later key's colour, so 0.3 already gives the
    // blue of the key at 0.5, with no mixing. Past the last key that key's colour holds.
    EXPECT_EQ(EvaluateCustomDataGradient(fixed, 0.0f).r, 1.0f);
    for (float t : {0.3f, 0.5f, 1.0f})
        EXPECT_EQ(EvaluateCustomDataGradient(fixed, t).b, 1.0f) << t;
    // Blend: two keys at one time divide by no zero; one key gives white.
    Gradient same;
    const GradientColorKey stacked[2] = {{ColorRGBAf{0, 0, 0, 1}, 0.5f}, {ColorRGBAf{1, 1, 1, 1}, 0.5f}};
    same.SetKeys(stacked, 2, alphas, 2);
    const ColorRGBAf atKey = EvaluateCustomDataGradient(same, 0.5f);
    // Comparing a value with itself fails just for NaN, which is what dividing zero by zero
    // between the stacked keys would give. Which of the two colours wins is left open; the result
    // has to be a number from 0 to 1.
    EXPECT_TRUE(atKey.r == atKey.r && atKey.r >= 0.0f && atKey.r <= 1.0f);
    EXPECT_EQ(EvaluateCustomDataGradient(same, 0.75f).a, 0.625f) << "alpha three quarters of the way from 1 to 0.5";

    // Random from a gradient: r picks the time; r = 0 would give the first keys.
    m.color1.Reset(kMinMaxGradientRandomColor);
    *m.color1.GetMaxGradient() = fixed;
    m.mode[1] = kCustomDataColor;
    m.Update(p, 0, 6);
    for (size_t i = 0; i < 6; ++i)
    {
        // Colour stream 1 adds 1940387770 - 1 to the seed, a different constant from those of the
        // vector components. The draw is then used as the gradient time in place of the particle's
        // age.
        const ColorRGBAf expected = EvaluateCustomDataGradient(fixed, CustomDataFirstDraw(p.randomSeed[i] + 1940387770u - 1u));
        EXPECT_EQ(p.customData[1].z[i], expected.b) << i;
        EXPECT_EQ(p.customData[1].w[i], expected.a) << i;
    }
}

// Gives a curve fixed keys under the given mode and scale. The short form has three keys and so
// two segments, split at 0.4; the general form has five keys and four segments. In two-curve mode
// the lower curve splits at 0.7 instead, so between 0.4 and 0.7 the two curves are in different
// segments.
void SetCurve(MinMaxCurve& curve, int16_t mode, float scalar, bool general)
{
    curve.Reset(mode, scalar);
    const AnimationCurveFloat::KeyframeType shortKeys[3] = {{0.0f, 0.0f, 0.0f, 3.0f}, {0.4f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.2f, -1.0f, 0.0f}};
    const AnimationCurveFloat::KeyframeType longKeys[5] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f}, {0.5f, -1.0f, 0.0f, 0.0f},
        {0.75f, 2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    const AnimationCurveFloat::KeyframeType lowKeys[3] = {{0.0f, -1.0f, 1.0f, 1.0f}, {0.7f, 0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    if (general)
        curve.EditMaxCurve().SetKeys(longKeys, 5);
    else
        curve.EditMaxCurve().SetKeys(shortKeys, 3);
    if (mode == kMinMaxCurveTwoCurves)
        curve.EditMinCurve().SetKeys(lowKeys, 3);
    // Must stay last, after both curves have their final keys, since the flag depends on them.
    curve.RefreshOptimizedFlag();
}

// 64-bit FNV-1a over the raw bytes of the floats: xor a byte in, then multiply by the prime,
// wrapping. The running hash is passed in and returned, so arrays can be chained and their order
// counts. Working on bytes tells 0.0 from -0.0, which a float comparison would not.
uint64_t HashFloats(uint64_t hash, const float* values, size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    for (size_t i = 0; i < count * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

enum StreamsShape
{
    kFourOptimizedCurves,
    kConstantsCurvesAndPicksOfThree,
    kTwoCurvesGeneralAndShortStreams,
    kColourStreams,
    kRampAndShortCurve,
};

// Expects a freshly built module: a shape sets just what it needs and leaves the rest, such as the
// component count of stream 0 in the first shape, at the defaults. Any change to a value here
// changes the hash expected for that shape.
void SetStreams(CustomDataModule& m, StreamsShape shape)
{
    switch (shape)
    {
    case kFourOptimizedCurves:
        m.mode[0] = kCustomDataVector;
        for (int c = 0; c < 4; ++c)
            SetCurve(m.EditVector(0, c), kMinMaxCurveCurve, 1.5f + float(c), false);
        break;
    case kConstantsCurvesAndPicksOfThree:
        m.mode[0] = kCustomDataVector;
        m.vectorComponentCount[0] = 3;
        m.EditVector(0, 0).Reset(kMinMaxCurveScalar, 2.5f);
        SetCurve(m.EditVector(0, 1), kMinMaxCurveCurve, -3.0f, false);
        m.EditVector(0, 2).Reset(kMinMaxCurveTwoScalars, 4.0f);
        // The pick runs from -1 to 4, so a draw of 0.5 would give 1.5.
        m.EditVector(0, 2).SetMinScalar(-1.0f);
        SetCurve(m.EditVector(0, 3), kMinMaxCurveCurve, 7.0f, false);  // past the count: not written
        m.mode[1] = kCustomDataVector;
        m.vectorComponentCount[1] = 1;
        SetCurve(m.EditVector(1, 0), kMinMaxCurveCurve, 0.75f, false);
        break;
    case kTwoCurvesGeneralAndShortStreams:
        m.mode[0] = kCustomDataVector;
        SetCurve(m.EditVector(0, 0), kMinMaxCurveTwoCurves, 2.0f, false);
        SetCurve(m.EditVector(0, 1), kMinMaxCurveCurve, 1.0f, true);
        SetCurve(m.EditVector(0, 2), kMinMaxCurveCurve, 5.0f, false);
        m.EditVector(0, 3).Reset(kMinMaxCurveScalar, -0.5f);
        m.mode[1] = kCustomDataVector;
        m.vectorComponentCount[1] = 2;
        SetCurve(m.EditVector(1, 0), kMinMaxCurveCurve, 3.0f, false);
        SetCurve(m.EditVector(1, 1), kMinMaxCurveCurve, 0.25f, false);
        break;
    case kColourStreams:
    {
        m.mode[0] = kCustomDataColor;
        m.color0.Reset(kMinMaxGradientGradient);
        const GradientColorKey keys[3] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 2, 0, 1}, 0.3f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
        m.color0.GetMaxGradient()->SetKeys(keys, 3, alphas, 2);
        m.mode[1] = kCustomDataColor;
        m.color1.Reset(kMinMaxGradientTwoColors);
        m.color1.SetMinColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        m.color1.SetMaxColor(ColorRGBAf(1.5f, 0.0f, 0.7f, 1.0f));
        break;
    }
    case kRampAndShortCurve:
        // The default curve, a 0-to-1 ramp of two keys: its split is at 1, the oldest age.
        m.mode[1] = kCustomDataVector;
        m.vectorComponentCount[1] = 2;
        m.EditVector(1, 0).Reset(kMinMaxCurveCurve, 4.0f);
        SetCurve(m.EditVector(1, 1), kMinMaxCurveCurve, -2.0f, false);
        break;
    }
}

// The oracle tests above allow a small error; these rows hold both streams to their exact bits, so
// that a change of the order of operations in a faster pass shows. Each shape is also written one
// block at a time (the four-lane pass that runs where wider lanes are absent) and from the second
// block on, which must give the whole range's bytes up to the end of the last block.
TEST_F(CustomDataModuleTest, StreamsKeepTheirExactBitsInEveryForm)
{
    const size_t count = 1003;
    // 1003 particles fill 250 blocks and three lanes of another, so 1004 slots are written. The
    // hash covers the 1003 particles, while the comparison between forms covers all 1004 slots.
    const size_t written = 1004;
    const struct
    {
        const char* name;
        StreamsShape shape;
        uint64_t expected;
    } rows[] = {
        {"four optimized curves", kFourOptimizedCurves, 7992257485080436418ull},
        {"constants, curves and picks of three components", kConstantsCurvesAndPicksOfThree, 16914377670200469ull},
        {"two curves, a general curve and short streams", kTwoCurvesGeneralAndShortStreams, 12429597734154865095ull},
        {"colour streams", kColourStreams, 8949546462359958860ull},
        {"a ramp split at the oldest age and a short curve", kRampAndShortCurve, 7069153025066074544ull},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CustomDataModule& m = Module();
        SetStreams(m, row.shape);
        ParticleSystemParticles& p = Make(count);
        // Ages on both sides of the curves' split, on it (40) and at both ends.
        for (size_t i = 0; i < count; ++i)
            p.agePercent[i] = float((i * 7919u) % 1001u) * 0.1f;
        p.agePercent[3] = 40.0f;
        p.agePercent[4] = 0.0f;
        p.agePercent[5] = 100.0f;
        p.FillTail();
        const float mark = -7.0f;
        std::vector<float> whole[2][4];
        for (int s = 0; s < 2; ++s)
            for (dynamic_array<float>* a : {&p.customData[s].x, &p.customData[s].y, &p.customData[s].z, &p.customData[s].w})
                std::fill(a->begin(), a->begin() + written, mark);
        m.Update(p, 0, count);
        uint64_t hash = 14695981039346656037ull;
        for (int s = 0; s < 2; ++s)
        {
            const dynamic_array<float>* arrays[4] = {&p.customData[s].x, &p.customData[s].y, &p.customData[s].z, &p.customData[s].w};
            for (int c = 0; c < 4; ++c)
            {
                hash = HashFloats(hash, arrays[c]->data(), count);
                whole[s][c].assign(arrays[c]->begin(), arrays[c]->begin() + written);
            }
        }
        // On a mismatch the message prints the new hash as a literal in the form the table uses.
        EXPECT_EQ(hash, row.expected) << hash << "ull";

        // One block at a time; then a range from the second block, whose arrays start at the other
        // 32-byte alignment of the wide stores.
        for (const bool blockByBlock : {true, false})
        {
            for (int s = 0; s < 2; ++s)
                for (dynamic_array<float>* a : {&p.customData[s].x, &p.customData[s].y, &p.customData[s].z, &p.customData[s].w})
                    std::fill(a->begin(), a->begin() + written, mark);
            if (blockByBlock)
            {
                for (size_t first = 0; first < count; first += 4)
                    m.Update(p, first, std::min(first + 4, count));
            }
            else
            {
                m.Update(p, 0, 4);
                m.Update(p, 4, count);
            }
            size_t differing = 0;
            for (int s = 0; s < 2; ++s)
            {
                const dynamic_array<float>* arrays[4] = {&p.customData[s].x, &p.customData[s].y, &p.customData[s].z, &p.customData[s].w};
                // Adds 1 for each of the eight arrays that differs anywhere, so the total counts
                // arrays, not floats.
                for (int c = 0; c < 4; ++c)
                    differing += std::memcmp(arrays[c]->data(), whole[s][c].data(), written * sizeof(float)) != 0;
            }
            EXPECT_EQ(differing, 0u) << (blockByBlock ? "one block at a time" : "from the second block");
        }
    }
}
} // namespace
