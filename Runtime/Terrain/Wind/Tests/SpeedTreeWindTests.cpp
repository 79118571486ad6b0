/*
 * Exercises the wind model by itself, without assets, zones or a manager. Advance steps a
 * SpeedTreeWind to an absolute time, SetDirectionAndStrength gives it a target to approach, and an
 * enabled step samples the curves at the current strength, moves the clocks and writes the shader
 * values. CurvedWind supplies curves with known samples, Expected works out what they should read,
 * and SettleAt takes a wind past its change. Changes are timed from the last Advance, so the tests
 * advance once before setting a target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

namespace
{
using SV = SpeedTreeWind;

/// A wind whose curves tell the samples apart: sample k of a curve is base + k², so half-way
/// between two samples differs from the curve at the half-way index.
SpeedTreeWind CurvedWind()
{
    SpeedTreeWind wind;
    SpeedTreeWind::SParams& p = wind.m_sParams;
    // Taking the array by reference fixes its length, so a curve with another sample count does
    // not compile.
    auto curve = [](float (&c)[SV::kCurveSamples], float base) {
        for (int k = 0; k < SV::kCurveSamples; ++k)
            c[k] = base + float(k * k);
    };
    // Bases of 100, 200 and so on up to 1000 let a result be traced to its curve: 681 can only be
    // the last sample of curve 5, 600 + 81.
    for (int r = 0; r < SV::kOscillationCurves; ++r)
        curve(p.m_afOscillation[r], float(100 * (r + 1)));
    curve(p.m_afGlobalDistance, 1.0f);
    curve(p.m_afGlobalDirectionAdherence, 2.0f);
    curve(p.m_sBranches[0].m_afDistance, 3.0f);
    curve(p.m_sBranches[1].m_afDistance, 4.0f);
    curve(p.m_sBranches[0].m_afWhip, 5.0f);
    curve(p.m_sLeaves[0].m_afTwitchThrow, 6.0f);
    curve(p.m_afFrondRippleDistance, 7.0f);
    return wind;
}

/// The curve value base + k² read at effective strength e, computed independently.
double Expected(float base, double e)
{
    // Ten samples have nine steps between them. At e = 0.5, x is 4.5 and the result is base + (16
    // + 25) / 2 = base + 20.5, where squaring 4.5 would give 20.25.
    const double x = 9.0 * e;
    const int i = std::min(int(x), 9);
    // At e = 1 the index is already 9; the limit keeps the neighbour on the last sample, and f is
    // 0.
    const int j = std::min(i + 1, 9);
    const double f = x - i;
    return base + (i * i) * (1.0 - f) + (j * j) * f;
}

/// `wind` at strength `s` and settled: set at time 0, advanced past the longest response.
void SettleAt(SpeedTreeWind& wind, float s)
{
    // Moves no clock but gives the change set next a start time.
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, s);
    wind.Advance(true, 100.0);
}
} // namespace

TEST(SpeedTreeWind, ACreatedWindIsUnadvancedAndCalm)
{
    const SpeedTreeWind wind;
    // -1 stands for a wind that has not been advanced yet.
    EXPECT_EQ(wind.GetLastTime(), -1.0);
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(wind.GetTargetDirection(), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(wind.GetCurrentStrength(), 0.0f);
    EXPECT_FALSE(wind.IsChanging());
    // The rows start at zero, which is not the same as the no-wind values: those have a 1 in
    // kWindVector.x and are written by Advance(false).
    for (int i = 0; i < SV::kShaderValueCount; ++i)
        EXPECT_EQ(wind.GetShaderValues()[i].x + wind.GetShaderValues()[i].w, 0.0f) << i;
}

TEST(SpeedTreeWind, CurvesAreSampledAtTheEffectiveStrength)
{
    struct Case
    {
        float strength;
        double e;
    };
    // 0.5 lies half-way between samples 4 and 5; strengths above 1 read the last sample.
    for (const Case& c : {Case{0.0f, 0.0}, Case{0.5f, 0.5}, Case{1.0f, 1.0}, Case{1.7f, 1.0}})
    {
        SCOPED_TRACE(c.strength);
        SpeedTreeWind wind = CurvedWind();
        SettleAt(wind, c.strength);
        // The strength itself is kept at 1.7; the limit of 1 applies to what the curves and
        // kWindVector.w receive.
        EXPECT_FLOAT_EQ(wind.GetCurrentStrength(), c.strength);
        const Vector4f* v = wind.GetShaderValues();
        EXPECT_FLOAT_EQ(v[SV::kWindVector].w, float(c.e));
        EXPECT_FLOAT_EQ(v[SV::kWindGlobal].y, float(Expected(1.0f, c.e)));
        // CurvedWind leaves these two at their defaults: the height of 50 reaches the shader as
        // its inverse, the 2 unchanged.
        EXPECT_FLOAT_EQ(v[SV::kWindGlobal].z, 1.0f / 50.0f);
        EXPECT_FLOAT_EQ(v[SV::kWindGlobal].w, 2.0f);
        EXPECT_FLOAT_EQ(v[SV::kWindBranchAdherences].x, float(Expected(2.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindBranch].y, float(Expected(3.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindBranch].w, float(Expected(4.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindBranchWhip].x, float(Expected(5.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindLeaf1Twitch].x, float(Expected(6.0f, c.e)));
        // The divisor is the speed from the group's own oscillation curve, curve 5 for leaf group
        // 1 and curve 8 for group 2, and 20 is the default sharpness. At e = 0 the two come to 200
        // / 600 and 200 / 900.
        EXPECT_FLOAT_EQ(v[SV::kWindLeaf1Twitch].y, float(10.0 * 20.0 / Expected(600.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindLeaf2Twitch].y, float(10.0 * 20.0 / Expected(900.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindFrondRipple].y, float(Expected(7.0f, c.e)));
        EXPECT_FLOAT_EQ(v[SV::kWindFrondRipple].z, 10.0f);

        // The clocks move by each oscillation speed times the step.
        const float before[3] = {wind.GetClockTotals()[0], wind.GetClockTotals()[5], wind.GetClockTotals()[9]};
        wind.Advance(true, 102.0);
        // The step is 2 s long: at e = 0.5 it adds 2 x 120.5 = 241 to clock 0 and 2 x 1020.5 =
        // 2041 to clock 9.
        EXPECT_FLOAT_EQ(wind.GetClockIncrements()[0], float(2.0 * Expected(100.0f, c.e)));
        EXPECT_FLOAT_EQ(wind.GetClockIncrements()[9], float(2.0 * Expected(1000.0f, c.e)));
        EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], before[0] + wind.GetClockIncrements()[0]);
        EXPECT_FLOAT_EQ(wind.GetClockTotals()[5], before[1] + wind.GetClockIncrements()[5]);
        EXPECT_FLOAT_EQ(wind.GetClockTotals()[9], before[2] + wind.GetClockIncrements()[9]);
        // The shader receives the running totals, not the increments, and unrounded, hence the
        // exact comparison.
        EXPECT_EQ(wind.GetShaderValues()[SV::kWindGlobal].x, wind.GetClockTotals()[0]);
        EXPECT_EQ(wind.GetShaderValues()[SV::kWindLeaf1Twitch].z, wind.GetClockTotals()[5]);
        EXPECT_EQ(wind.GetShaderValues()[SV::kWindLeaf2Ripple].x, wind.GetClockTotals()[6]);
    }
}

TEST(SpeedTreeWind, TheFirstAdvanceAndARepeatedTimeMoveNoClock)
{
    SpeedTreeWind wind = CurvedWind();
    // The last time is -1 here, so an ordinary step would count 8 s and, at 100 a second, put 800
    // on clock 0.
    wind.Advance(true, 7.0);
    EXPECT_EQ(wind.GetClockTotals()[0], 0.0f);
    SettleAt(wind, 1.0f);
    const float total = wind.GetClockTotals()[3];
    // SettleAt ended on the same time, so this step has no length.
    wind.Advance(true, 100.0);
    EXPECT_EQ(wind.GetClockIncrements()[3], 0.0f);
    EXPECT_EQ(wind.GetClockTotals()[3], total);
}

TEST(SpeedTreeWind, ChangesTakeBetweenHalfAndAllOfTheResponseTime)
{
    // Strength 0 to 1 takes the full 5 s, 0 to 0.5 three quarters of it.
    struct Case
    {
        float strength;
        double end;
    };
    // The share of the response time is a half plus half the change: 5 x (0.5 + 0.5 x 0.5) = 3.75.
    for (const Case& c : {Case{1.0f, 5.0}, Case{0.5f, 3.75}})
    {
        SpeedTreeWind wind;
        // Starting at 10 shows that the change runs from the last Advance and not from time 0.
        wind.Advance(true, 10.0);
        // This is the direction a new wind already has, so strength alone changes.
        wind.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, c.strength);
        wind.Advance(true, 10.0 + c.end * 0.5);
        EXPECT_FLOAT_EQ(wind.GetCurrentStrength(), c.strength * 0.5f);
        EXPECT_TRUE(wind.IsChanging());
        // Together with the step after it this brackets the end: for 0.5, 3.74625 s is still short
        // and 3.75 s is there.
        wind.Advance(true, 10.0 + c.end * 0.999);
        EXPECT_LT(wind.GetCurrentStrength(), c.strength);
        wind.Advance(true, 10.0 + c.end);
        // Exact, because the finished change must take over the target itself and not a value
        // close to it.
        EXPECT_EQ(wind.GetCurrentStrength(), c.strength);
        EXPECT_FALSE(wind.IsChanging());
    }

    // A quarter turn: k = 0.5, so three quarters of 2.5 s.
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    // Strength stays 0, so IsChanging reports on the turn alone.
    wind.SetDirectionAndStrength(0.0f, 0.0f, 1.0f, 0.0f);
    wind.Advance(true, 1.875 * 0.999);
    EXPECT_TRUE(wind.IsChanging());
    wind.Advance(true, 1.875);
    EXPECT_FALSE(wind.IsChanging());
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f(0.0f, 0.0f, 1.0f));
}

TEST(SpeedTreeWind, AReversalPassesThroughTheZeroMiddleDirection)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(-1.0f, 0.0f, 0.0f, 0.0f);
    // The full 2.5 s: the previous direction through the first half, zero at the half, the
    // target after it.
    wind.Advance(true, 0.5);
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f(1.0f, 0.0f, 0.0f));
    wind.Advance(true, 1.0);
    EXPECT_TRUE(wind.IsChanging());
    // 1.25 is exact in binary, so the step lands on the very middle of the 2.5 s.
    wind.Advance(true, 1.25);
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f::zero);
    wind.Advance(true, 2.0);
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f(-1.0f, 0.0f, 0.0f));
    // Through the second half the direction is the target already: nothing is left to change.
    EXPECT_FALSE(wind.IsChanging());
    // The zero direction on the way gives a zero anchor rather than a division by zero.
    SpeedTreeWind still;
    still.Advance(true, 0.0);
    still.SetDirectionAndStrength(-1.0f, 0.0f, 0.0f, 0.0f);
    // A single jump to the middle, so the anchor is worked out with the zero direction.
    still.Advance(true, 1.25);
    const Vector4f anchor = still.GetShaderValues()[SV::kWindBranchAnchor];
    EXPECT_EQ(anchor.x + anchor.y + anchor.z + anchor.w, 0.0f);
    EXPECT_FALSE(std::isnan(anchor.x));
}

TEST(SpeedTreeWind, DisabledAdvancesWriteTheNoWindValuesOnly)
{
    SpeedTreeWind wind = CurvedWind();
    SettleAt(wind, 1.0f);
    // An enabled step first, so that clocks, strength and rows hold values the disabled step could
    // disturb.
    wind.Advance(true, 101.0);
    const float total = wind.GetClockTotals()[1];
    wind.Advance(false, 200.0);
    EXPECT_EQ(wind.GetLastTime(), 200.0);
    // The 99 s since the last step add nothing to the clocks.
    EXPECT_EQ(wind.GetClockTotals()[1], total);
    EXPECT_EQ(wind.GetCurrentStrength(), 1.0f);
    const Vector4f* v = wind.GetShaderValues();
    auto expect = [v](int row, Vector4f value) {
        // Comparing bytes is stricter than ==: a negative zero would not pass for 0.
        EXPECT_EQ(std::memcmp(&v[row], &value, sizeof(Vector4f)), 0) << row;
    };
    expect(SV::kWindVector, {1, 0, 0, 0});
    expect(SV::kWindGlobal, {0, 0, 1, 1});
    expect(SV::kWindBranch, {0, 0, 0, 0});
    expect(SV::kWindLeaf1Tumble, {0, 0, 0, 0});
    expect(SV::kWindFrondRipple, {0, 0, 0, 1});
    EXPECT_EQ(v[SV::kWindLeaf1Ripple].z, 1.0f);
    EXPECT_EQ(v[SV::kWindLeaf2Ripple].z, 1.0f);
    // At full strength this held 200 / 681 before.
    EXPECT_EQ(v[SV::kWindLeaf1Twitch].y, 0.0f);
    // Components the no-wind values do not name keep what the last enabled advance wrote.
    EXPECT_EQ(v[SV::kWindBranchAnchor].w, 0.0f);
    EXPECT_EQ(v[SV::kWindLeaf1Ripple].w, 0.0f);
}

// A strength from stored parameters may be anything: past the ends, infinite or NaN, a curve reads
// its end sample (NaN its first).
TEST(SpeedTreeWind, CurvesReadTheirEndsPastTheirRangeAndTheFirstSampleForNaN)
{
    float curve[SV::kCurveSamples];
    for (int k = 0; k < SV::kCurveSamples; ++k)
        curve[k] = 10.0f + float(k * k);
    const float infinity = std::numeric_limits<float>::infinity();
    // Converting NaN, infinity or 9e30 to an int is undefined in C++, so such inputs must be
    // limited before an index is made of them. 91 is the last sample, 10 + 81, and 30.5 lies
    // half-way between samples 4 and 5, 26 and 35.
    const struct
    {
        float e;
        float expected;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 10.0f}, {infinity, 91.0f}, {-infinity, 10.0f},
        {1e30f, 91.0f}, {-1e30f, 10.0f}, {2.0f, 91.0f}, {-0.5f, 10.0f}, {0.5f, 30.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(SV::SampleCurve(curve, c.e), c.expected) << c.e;
}

TEST(SpeedTreeWind, DegenerateParametersGiveFiniteValues)
{
    SpeedTreeWind wind = CurvedWind();
    wind.m_sParams.m_fGlobalHeight = 0.0f;
    // Whole curves are overwritten, so the strength makes no difference. As divisors of 200 these
    // speeds would give about 2e10 and -66.7; both have to come out as 0.
    for (float& sample : wind.m_sParams.m_afOscillation[5])
        sample = 1e-8f;
    for (float& sample : wind.m_sParams.m_afOscillation[8])
        sample = -3.0f;
    SettleAt(wind, 0.5f);
    const Vector4f* v = wind.GetShaderValues();
    // A height of 0 has no inverse; the row falls back to 1, the value it also has without wind.
    EXPECT_EQ(v[SV::kWindGlobal].z, 1.0f);
    EXPECT_EQ(v[SV::kWindLeaf1Twitch].y, 0.0f);
    EXPECT_EQ(v[SV::kWindLeaf2Twitch].y, 0.0f);
}

TEST(SpeedTreeWind, TheBranchAnchorAndDirectionalAdherences)
{
    SpeedTreeWind wind = CurvedWind();
    // The offset of 1 tilts the direction (1, 0, 0) upwards before it is normalized. The distance
    // scale of 2 times the branch length of 3 gives the factor 6 used below.
    wind.m_sParams.m_fAnchorOffset = 1.0f;
    wind.m_sParams.m_fAnchorDistanceScale = 2.0f;
    wind.m_fMaxBranchLevel1Length = 3.0f;
    wind.m_afBranchWindAnchor[2] = 4.0f;
    wind.m_abOptions[SV::BRANCH_DIRECTIONAL_2] = true;
    SettleAt(wind, 0.0f);
    // a = (1, 1, 0) / sqrt(2); P = a x 6 + (0, 0, 4).
    const double px = 6.0 / std::sqrt(2.0);
    // px is about 4.243, so the length is sqrt(18 + 18 + 16), about 7.211. The row holds the
    // normalized point in x, y and z and this length in w.
    const double length = std::sqrt(2.0 * px * px + 16.0);
    const Vector4f anchor = wind.GetShaderValues()[SV::kWindBranchAnchor];
    EXPECT_NEAR(anchor.x, px / length, 1e-6);
    EXPECT_NEAR(anchor.y, px / length, 1e-6);
    EXPECT_NEAR(anchor.z, 4.0 / length, 1e-6);
    EXPECT_NEAR(anchor.w, length, 1e-5);
    // The strength is 0, so sample 0 is the one that counts.
    wind.m_sParams.m_sBranches[0].m_afDirectionAdherence[0] = 0.5f;
    wind.m_sParams.m_sBranches[1].m_afDirectionAdherence[0] = 0.5f;
    // Edited parameters reach the shader values at the next Advance.
    wind.Advance(true, 101.0);
    EXPECT_EQ(wind.GetShaderValues()[SV::kWindBranchAdherences].y, 0.5f);
    // The directional option adds 1 to the adherence of its level: level 2 has it on and gives 1 +
    // 0.5, level 1 has it off and stays at 0.5.
    EXPECT_EQ(wind.GetShaderValues()[SV::kWindBranchAdherences].z, 1.5f);
}

TEST(SpeedTreeWind, TreesAccumulateIncrementsOrResyncToTheTotals)
{
    SpeedTreeWind wind = CurvedWind();
    SettleAt(wind, 1.0f);
    wind.Advance(true, 101.0);
    TreeWindState state;
    // A clock of its own, different from the wind's. The last step was 1 s at full strength, 300 +
    // 81 = 381, so accumulating takes it to 382.
    state.clocks[2] = 1.0f;
    wind.AccumulateClocks(state);
    EXPECT_EQ(state.clocks[2], 1.0f + wind.GetClockIncrements()[2]);
    // Resync replaces the tree's clocks by the totals once; the flag is cleared by the call, so
    // the following one accumulates again.
    state.resync = true;
    wind.AccumulateClocks(state);
    EXPECT_FALSE(state.resync);
    EXPECT_EQ(state.clocks[2], wind.GetClockTotals()[2]);
    ClearTreeWindState(state);
    EXPECT_EQ(state.clocks[2], 0.0f);
    EXPECT_EQ(state.time, 0.0f);
}

TEST(SpeedTreeWind, CopySerializedDataTakesTheStoredValuesAndKeepsTheState)
{
    SpeedTreeWind source = CurvedWind();
    source.m_afBranchWindAnchor[2] = 2.5f;
    source.m_fMaxBranchLevel1Length = 7.5f;
    source.m_abOptions[SV::ROLLING] = true;
    SpeedTreeWind copy;
    // Advanced before the copy, so that its time of 3 differs from the source's -1 and shows whose
    // state is kept.
    copy.Advance(true, 3.0);
    copy.CopySerializedData(source);
    // Comparing bytes covers the parameters without naming them, so a newly added one is included.
    EXPECT_EQ(std::memcmp(&copy.m_sParams, &source.m_sParams, sizeof(SpeedTreeWind::SParams)), 0);
    EXPECT_EQ(copy.m_afBranchWindAnchor[2], 2.5f);
    EXPECT_EQ(copy.m_fMaxBranchLevel1Length, 7.5f);
    EXPECT_EQ(std::memcmp(copy.m_abOptions, source.m_abOptions, sizeof(copy.m_abOptions)), 0);
    EXPECT_EQ(copy.GetLastTime(), 3.0);
}
