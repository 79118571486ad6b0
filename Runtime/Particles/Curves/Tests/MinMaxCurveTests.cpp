/*
 * Checks how a MinMaxCurve is set up, evaluated, integrated and copied. Tests put a curve into a
 * mode with Reset or SetMode and edit its keys in place. Where they then evaluate it, they call
 * RefreshOptimizedFlag first, because the closed polynomial form depends on the current keys and
 * scalar. Single evaluation is the reference for Evaluate4, and Evaluate4 in turn is the reference
 * for the lane and block forms. The fixture compares the live bytes of the particle memory label
 * before and after, so a curve that outlives its test fails it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxPolyCurves.h"

namespace
{
using Key = AnimationCurveFloat::KeyframeType;

void SetKeys(AnimationCurveFloat& curve, std::initializer_list<Key> keys)
{
    // The vector gives the keys a contiguous array with a count for the pointer-and-length call;
    // it lives only until this function returns.
    const std::vector<Key> list(keys);
    curve.SetKeys(list.data(), static_cast<int>(list.size()));
}

void ExpectFlatAt(const AnimationCurveFloat& curve, float value)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it does stop GetKey from
    // being asked for keys that are not there.
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(0).value, value);
    EXPECT_EQ(curve.GetKey(1).value, value);
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.0f);
}

// Every test's curves are freed by the end of it: "Particles" is back where it was.
class MinMaxCurveTest : public testing::Test
{
protected:
    void SetUp() override { m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles); }
    // Locals of the test body are already destroyed when TearDown runs. A curve kept as a fixture
    // member would still hold its memory here and fail the comparison.
    void TearDown() override { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore); }
    int64_t m_LiveBefore = 0;
};
} // namespace

TEST_F(MinMaxCurveTest, ANewMinMaxCurveIsTheConstantOneWithoutCurves)
{
    const MinMaxCurve curve;
    EXPECT_EQ(curve.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(curve.GetScalar(), 1.0f);
    EXPECT_EQ(curve.GetMinCurve(), nullptr);
    EXPECT_EQ(curve.GetMaxCurve(), nullptr);
    EXPECT_FALSE(curve.IsOptimized());
    EXPECT_EQ(curve.Evaluate(0.5f, 0.5f), 1.0f);
}

TEST_F(MinMaxCurveTest, ResetToACurveModeMakesTheRampAndItsScaledForm)
{
    MinMaxCurve curve;
    // Reset returns the same answer as the flag: true here, because the two-key ramp has a closed
    // form.
    EXPECT_TRUE(curve.Reset(kMinMaxCurveCurve, 5.0f));
    EXPECT_TRUE(curve.IsOptimized());
    ASSERT_NE(curve.GetMaxCurve(), nullptr);
    EXPECT_EQ(curve.GetMinCurve(), nullptr);
    const AnimationCurveFloat& ramp = curve.GetMaxCurve()->curve;
    ASSERT_EQ(ramp.GetKeyCount(), 2);
    EXPECT_EQ(ramp.GetKey(0).value, 0.0f);
    EXPECT_EQ(ramp.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(ramp.GetKey(1).value, 1.0f);
    EXPECT_EQ(ramp.GetKey(1).inSlope, 1.0f);
    // The ramp's cubic is u itself: times 5 only c is left.
    const OptimizedPolyCurve& form = curve.GetMaxCurve()->optimized;
    EXPECT_NEAR(form.segments[0].a, 0.0f, 1e-6f);
    EXPECT_NEAR(form.segments[0].b, 0.0f, 1e-6f);
    // The scalar is already multiplied into the coefficients, so evaluation must not apply it
    // again: 5 * 0.4 = 2 below.
    EXPECT_FLOAT_EQ(form.segments[0].c, 5.0f);
    EXPECT_EQ(form.segments[0].d, 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.4f, 0.0f), 2.0f);
    // The address is 16-byte aligned as the four-wide passes need.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(curve.GetMaxCurve()) % 16, 0u);
}

TEST_F(MinMaxCurveTest, ResetToAConstantFlattensExistingCurvesByTheValue)
{
    struct Case
    {
        float value;
        float flat;
    };
    // The flat height is 0 or 1, not the value itself, because the scalar carries size and sign: 1
    // * 2 = 2 and 1 * -3 = -3. A value as small as 0.0000005 counts as zero for the height, yet
    // Evaluate still returns it exactly.
    const Case cases[] = {{0.0f, 0.0f}, {2.0f, 1.0f}, {0.0000005f, 0.0f}, {-3.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        MinMaxCurve curve;
        // Both curves must exist before the second Reset, which rewrites the keys of curves it
        // finds.
        curve.Reset(kMinMaxCurveTwoCurves, 1.0f);
        ASSERT_NE(curve.GetMinCurve(), nullptr);
        EXPECT_FALSE(curve.Reset(kMinMaxCurveScalar, c.value));
        EXPECT_FALSE(curve.IsOptimized());
        ExpectFlatAt(curve.GetMinCurve()->curve, c.flat);
        ExpectFlatAt(curve.GetMaxCurve()->curve, c.flat);
        EXPECT_EQ(curve.Evaluate(0.3f, 0.7f), c.value);
    }
}

TEST_F(MinMaxCurveTest, AMaxCurveOfFourKeysIsNotOptimizedButAFlatMinCurveIsStillMade)
{
    MinMaxCurve curve;
    // EditMaxCurve creates the curve when there is none, as on this fresh object. Four keys are
    // one too many for the closed form; three still fit.
    SetKeys(curve.EditMaxCurve(), {{0.0f, 1.0f}, {0.3f, 2.0f}, {0.6f, 3.0f}, {1.0f, 4.0f}});
    curve.SetMode(kMinMaxCurveTwoCurves);
    curve.SetMinScalar(0.0f);
    curve.SetScalar(2.0f);
    // The result covers both curves, so false does not mean nothing was done: the missing min
    // curve has been created by this call.
    EXPECT_FALSE(curve.BuildOptimizedCurves());
    ASSERT_NE(curve.GetMinCurve(), nullptr);
    ExpectFlatAt(curve.GetMinCurve()->curve, 0.0f);
    curve.RefreshOptimizedFlag();
    EXPECT_FALSE(curve.IsOptimized());
    // Without the flag the keyed curves answer.
    EXPECT_NEAR(curve.Evaluate(0.3f, 1.0f), 4.0f, 1e-5f);
    // A random value of 0 takes the min curve and 1 the max curve. At 0.3 the max curve's key is
    // 2, and times the scalar 2 that gives the 4 above.
    EXPECT_NEAR(curve.Evaluate(0.3f, 0.0f), 0.0f, 1e-5f);
}

TEST_F(MinMaxCurveTest, BothCurvesAreScaledByScalarAndMinScalarPlaysNoPart)
{
    MinMaxCurve curve;
    curve.Reset(kMinMaxCurveTwoCurves, 3.0f);
    // If the min scalar took part, the min curve would give 0.5 * 100 = 50 at every time instead
    // of 0.5 * 3 = 1.5.
    curve.SetMinScalar(100.0f);
    SetKeys(curve.EditMinCurve(), {{0.0f, 0.5f}, {1.0f, 0.5f}});
    curve.RefreshOptimizedFlag();
    ASSERT_TRUE(curve.IsOptimized());
    EXPECT_FLOAT_EQ(curve.GetMinCurve()->optimized.Evaluate(0.5f), 1.5f);
    EXPECT_FLOAT_EQ(curve.GetMaxCurve()->optimized.Evaluate(0.5f), 1.5f);
    // Both curves are 1.5 at time 0.5, so the random value cannot change the result here. The
    // lanes below use times at which the curves differ.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.25f), 1.5f);

    const float times[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    const float randoms[4] = {0.0f, 1.0f, 0.5f, 0.25f};
    float four[4];
    curve.Evaluate4(times, randoms, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FLOAT_EQ(four[lane], curve.Evaluate(times[lane], randoms[lane])) << lane;
}

// Switching to a constant mode keeps the curves. Only the flag goes down, and it comes back once a
// curve mode is set again, without any new keys.
TEST_F(MinMaxCurveTest, TheOptimizedFlagIsClearInTheConstantModes)
{
    MinMaxCurve curve;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    curve.SetMode(kMinMaxCurveTwoScalars);
    EXPECT_FALSE(curve.UpdateOptimizedFlag());
    curve.SetMode(kMinMaxCurveScalar);
    EXPECT_FALSE(curve.UpdateOptimizedFlag());
    curve.SetMode(kMinMaxCurveCurve);
    EXPECT_TRUE(curve.UpdateOptimizedFlag());
}

TEST_F(MinMaxCurveTest, RangesOfTheValueItsIntegralAndItsDoubleIntegral)
{
    struct Case
    {
        const char* name;
        int16_t mode;
        float minScalar;
        float scalar;
        ParticleValueRange value;
        ParticleValueRange integrated;
        ParticleValueRange doubleIntegrated;
    };
    // A single constant's range is widened to include 0, while two constants give just their
    // sorted pair. A constant c integrates twice to c * t² / 2, so -3 ends at -1.5 and the pair 2
    // and 4 at 1 and 2.
    const Case cases[] = {
        {"constant -3", kMinMaxCurveScalar, 0.0f, -3.0f, {-3.0f, 0.0f}, {-3.0f, 0.0f}, {-1.5f, 0.0f}},
        {"constant 4", kMinMaxCurveScalar, 0.0f, 4.0f, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 2.0f}},
        {"constants 2 and 4", kMinMaxCurveTwoScalars, 2.0f, 4.0f, {2.0f, 4.0f}, {2.0f, 4.0f}, {1.0f, 2.0f}},
        {"constants 4 and -2", kMinMaxCurveTwoScalars, 4.0f, -2.0f, {-2.0f, 4.0f}, {-2.0f, 4.0f}, {-1.0f, 2.0f}},
        // The ramp t times 2: integral t², double integral t³ / 3.
        {"ramp times 2", kMinMaxCurveCurve, 0.0f, 2.0f, {0.0f, 2.0f}, {0.0f, 1.0f}, {0.0f, 1.0f / 3.0f}},
        // A negative scalar leaves the ends of the value range swapped.
        {"ramp times -1", kMinMaxCurveCurve, 0.0f, -1.0f, {-0.0f, -1.0f}, {-0.5f, 0.0f}, {-1.0f / 6.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        curve.Reset(c.mode, c.scalar);
        // Reset takes only the one scalar, so the min scalar is set afterwards and the flag
        // refreshed last, before the ranges are read.
        curve.SetMinScalar(c.minScalar);
        curve.RefreshOptimizedFlag();
        const ParticleValueRange value = curve.GetValueRange();
        EXPECT_FLOAT_EQ(value.minimum, c.value.minimum);
        EXPECT_FLOAT_EQ(value.maximum, c.value.maximum);
        const ParticleValueRange integrated = curve.GetIntegratedRange();
        EXPECT_NEAR(integrated.minimum, c.integrated.minimum, 1e-5f);
        EXPECT_NEAR(integrated.maximum, c.integrated.maximum, 1e-5f);
        const ParticleValueRange doubled = curve.GetDoubleIntegratedRange();
        EXPECT_NEAR(doubled.minimum, c.doubleIntegrated.minimum, 1e-5f);
        EXPECT_NEAR(doubled.maximum, c.doubleIntegrated.maximum, 1e-5f);
    }
}

TEST_F(MinMaxCurveTest, CurvesWithoutTheOptimizedFormTakeTheGeneralFormForTheirRanges)
{
    // Keys inside the range: constant 1 up to 0.25, a rise to 3 at 0.75, then 3 on to 1.01.
    MinMaxCurve curve;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    // The keys cover neither 0 nor 1, which rules out the closed form although there are only two
    // of them.
    SetKeys(curve.EditMaxCurve(), {{0.25f, 1.0f}, {0.75f, 3.0f}});
    curve.RefreshOptimizedFlag();
    ASSERT_FALSE(curve.IsOptimized());
    ASSERT_TRUE(curve.SupportsPolyCurves());
    const ParticleValueRange value = curve.GetValueRange();
    EXPECT_FLOAT_EQ(value.minimum, 1.0f);
    EXPECT_FLOAT_EQ(value.maximum, 3.0f);
    MinMaxPolyCurves forms;
    forms.FromMinMaxCurve(curve);
    // Integrate must run before EvaluateIntegrated is asked for a value; FromMinMaxCurve alone
    // only converts the curves.
    forms.Integrate();
    const ParticleValueRange integrated = curve.GetIntegratedRange();
    EXPECT_FLOAT_EQ(integrated.minimum, 0.0f);
    EXPECT_NEAR(integrated.maximum, forms.max.EvaluateIntegrated(1.01f), 1e-6f);
    // The area by hand: 0.25 * 1 for the flat start, 0.5 at a mean height of 2 for the rise, and 3
    // * 0.26 from 0.75 to 1.01, together 2.03.
    EXPECT_NEAR(integrated.maximum, 0.25f + 1.0f + 3.0f * 0.26f, 1e-4f);
}

TEST_F(MinMaxCurveTest, PolynomialSupportFollowsTheWrapModesOfCurvesInUse)
{
    MinMaxCurve curve;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    // The keys stop short of 0 and 1, so the wrap modes decide the value over part of the range.
    SetKeys(curve.EditMaxCurve(), {{0.2f, 1.0f}, {0.8f, 2.0f}});
    EXPECT_TRUE(curve.SupportsPolyCurves());
    curve.EditMaxCurve().SetPreInfinity(2);
    EXPECT_FALSE(curve.SupportsPolyCurves());
    curve.SetMode(kMinMaxCurveTwoScalars);
    // The max curve still has the wrap mode that was refused above, but a constant mode does not
    // look at it.
    EXPECT_TRUE(curve.SupportsPolyCurves());
    curve.SetMode(kMinMaxCurveTwoCurves);
    curve.EditMaxCurve().SetPreInfinity(8);
    SetKeys(curve.EditMinCurve(), {{0.0f, 1.0f}, {0.9f, 2.0f}});
    curve.EditMinCurve().SetPostInfinity(4);
    EXPECT_FALSE(curve.SupportsPolyCurves());
}

TEST_F(MinMaxCurveTest, CopiesOwnTheirCurvesAndReleaseFreesBoth)
{
    MinMaxCurve original;
    original.Reset(kMinMaxCurveTwoCurves, 2.0f);
    const int64_t withCurves = GetMemoryLabelLiveBytes(kMemParticles);
    EXPECT_GT(withCurves, m_LiveBefore);
    {
        MinMaxCurve copy(original);
        EXPECT_NE(copy.GetMaxCurve(), original.GetMaxCurve());
        // Cutting the copy down to one key would show in the original's key count if the two
        // shared a curve.
        SetKeys(copy.EditMaxCurve(), {{0.0f, 9.0f}});
        EXPECT_EQ(original.GetMaxCurve()->curve.GetKeyCount(), 2);
        MinMaxCurve assigned;
        assigned = copy;
        const MinMaxCurve& self = assigned;
        // Self-assignment through a reference. An operator that freed its own curves before
        // copying would lose the key of 9 checked next.
        assigned = self;
        EXPECT_EQ(assigned.GetMaxCurve()->curve.GetKey(0).value, 9.0f);
    }
    // Both copies end with the inner scope, so exactly the original's memory must remain.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), withCurves);
    original.ReleaseCurves();
    EXPECT_EQ(original.GetMinCurve(), nullptr);
    EXPECT_EQ(original.GetMaxCurve(), nullptr);
}

TEST_F(MinMaxCurveTest, TheLaneAndBlockFormsGiveEvaluate4sBitsInEveryMode)
{
    struct Case
    {
        const char* name;
        int16_t mode;
        bool fourKeys;  // a max curve too long for the closed form
    };
    const Case cases[] = {{"constant", kMinMaxCurveScalar, false}, {"two constants", kMinMaxCurveTwoScalars, false},
        {"curve", kMinMaxCurveCurve, false}, {"two curves", kMinMaxCurveTwoCurves, false},
        {"keyed curve", kMinMaxCurveCurve, true}, {"keyed two curves", kMinMaxCurveTwoCurves, true}};
    // Both sides of the first curve's split at 0.4, the ends, outside 0..1 and NaN.
    const float nan = std::nanf("");
    const float times[] = {0.0f, 0.39999998f, 0.4f, 0.40000001f, 1.0f, 1.5f, -0.25f, nan, 0.7f, 0.123f, 0.9f, 0.05f};
    const float randoms[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.999f, nan, 0.75f, 0.1f, 0.3f, 0.6f, 0.01f, 1.0f};
    // The loops load four values at a time, so the number of entries must stay a multiple of four.
    constexpr size_t kLanes = sizeof(times) / sizeof(times[0]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        curve.Reset(c.mode, 3.0f);
        // Matters for the two constants, which then run from -0.5 to 3; the curve modes scale by 3
        // alone.
        curve.SetMinScalar(-0.5f);
        if (c.mode == kMinMaxCurveCurve || c.mode == kMinMaxCurveTwoCurves)
        {
            if (c.fourKeys)
                SetKeys(curve.EditMaxCurve(), {{0.0f, 1.0f}, {0.3f, 2.0f}, {0.6f, -3.0f}, {1.0f, 4.0f}});
            else
                SetKeys(curve.EditMaxCurve(), {{0.0f, 1.0f, 0.0f, 2.0f}, {0.4f, 2.0f, -1.0f, -1.0f}, {1.0f, -0.5f, 3.0f, 0.0f}});
            SetKeys(curve.EditMinCurve(), {{0.0f, -1.0f}, {1.0f, 0.5f}});
            curve.RefreshOptimizedFlag();
            // Makes sure each row really takes its intended path: three keys the closed form, four
            // keys the keyed curves.
            ASSERT_EQ(curve.IsOptimized(), !c.fourKeys);
        }
        // Built only once the keys and the flag are final, so that it sees the same state as
        // Evaluate4.
        const MinMaxCurveLanes lanes(curve);
        for (size_t at = 0; at < kLanes; at += 4)
        {
            float expected[4];
            curve.Evaluate4(times + at, randoms + at, expected);
            float got[4];
            // Unaligned loads and stores, because plain float arrays need not start on a 16-byte
            // boundary.
            _mm_storeu_ps(got, lanes.Evaluate(_mm_loadu_ps(times + at), _mm_loadu_ps(randoms + at)));
            // Comparing bytes lets a NaN match an identical NaN, which a float comparison never
            // does, and it tells -0 from 0.
            EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0) << "lanes at " << at;
        }
        // Blocks that share one set of times, as a batch of births evaluates them.
        for (size_t at = 0; at < kLanes; at += 4)
        {
            float blocks[kLanes];
            // The last argument counts blocks of four, here 3, not particles. Lane i of block b
            // pairs times[at + i] with randoms[4 * b + i].
            curve.EvaluateBlocks(times + at, randoms, blocks, kLanes / 4);
            for (size_t block = 0; block < kLanes; block += 4)
            {
                float expected[4];
                curve.Evaluate4(times + at, randoms + block, expected);
                EXPECT_EQ(std::memcmp(blocks + block, expected, sizeof(expected)), 0) << "blocks at " << at << ", " << block;
            }
        }
    }
}
