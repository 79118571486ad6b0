/*
 * Checks two polynomial forms of a keyed curve against the curve itself and against each other.
 * OptimizedPolyCurve takes only short curves, PolyCurve up to eight segments and also keys that
 * start or end inside 0 to 1. Integrate and DoubleIntegrate turn a built form in place into its
 * first or second integral, which then has to be read by the evaluator and range method of the
 * same kind. Expected integrals come from Simpson's rule on the keyed curve, without use of the
 * forms' own coefficients.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"
#include "Runtime/Particles/Curves/PolyCurve.h"

namespace
{
using Key = AnimationCurveFloat::KeyframeType;

AnimationCurveFloat MakeCurve(std::initializer_list<Key> keys)
{
    const std::vector<Key> list(keys);
    return AnimationCurveFloat(list.data(), static_cast<int>(list.size()));
}

// The keyed curve's integral from 0 to t by Simpson's rule, as an independent reference.
double IntegrateKeyed(const AnimationCurveFloat& curve, double t, double scale)
{
    // Simpson's rule needs an even number of steps, since its weights run 1, 4, 2, 4 and so on to
    // 4, 1. It is exact for cubics, so just a pair of steps with a key inside adds an error beyond
    // rounding.
    const int steps = 2000;
    const double h = t / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double weight = (i == 0 || i == steps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sum += weight * curve.EvaluateWithoutCache(static_cast<float>(i * h)) * scale;
    }
    return sum * h / 3.0;
}

// The double integral from 0 to t: the integral of the running integral.
double DoubleIntegrateKeyed(const AnimationCurveFloat& curve, double t, double scale)
{
    // Fewer steps than the inner rule, as each sample runs a whole integration: 401 samples of
    // 2001 evaluations are about 800,000 per call.
    const int steps = 400;
    const double h = t / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double weight = (i == 0 || i == steps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sum += weight * IntegrateKeyed(curve, i * h, scale);
    }
    return sum * h / 3.0;
}
} // namespace

TEST(OptimizedPolyCurve, OnlyShortCurvesFromZeroToOneQualify)
{
    struct Case
    {
        const char* name;
        std::vector<Key> keys;
        bool compatible;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no key", {}, true},
        {"one key anywhere", {{0.4f, 2.0f}}, true},
        {"ends within a ten-thousandth", {{0.00005f, 1.0f}, {0.99995f, 2.0f}}, true},
        {"three keys", {{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 2.0f}}, true},
        {"first key at 0.0002", {{0.0002f, 1.0f}, {1.0f, 2.0f}}, false},
        {"last key at 1.0002", {{0.0f, 1.0f}, {1.0002f, 2.0f}}, false},
        {"four keys", {{0.0f, 1.0f}, {0.3f, 2.0f}, {0.6f, 3.0f}, {1.0f, 4.0f}}, false},
        {"keys outside 0 to 1", {{-0.5f, 1.0f}, {2.0f, 2.0f}}, false},
        {"a stored NaN value", {{0.0f, 1.0f}, {1.0f, nan}}, false},
        {"a stored NaN time", {{nan, 1.0f}, {1.0f, 1.0f}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stored keys reach the form as read, unsorted and unfiltered.
        AnimationCurveFloat curve;
        for (const Key& key : c.keys)
            curve.GetKeys().push_back(key);
        EXPECT_EQ(OptimizedPolyCurve::IsCompatible(curve), c.compatible);
        OptimizedPolyCurve form;
        // A marker that a build would overwrite, so a write made before the refusal shows up.
        form.segments[0].d = 42.0f;
        EXPECT_EQ(form.BuildFromCurveScaled(curve, 2.0f), c.compatible);
        if (!c.compatible)
        {
            EXPECT_EQ(form.segments[0].d, 42.0f) << "a refused curve leaves the form untouched";
        }
    }
}

TEST(ParticleCurveForms, AnEmptyCurveIsZeroInTheOptimizedFormAndTheScaleInTheGeneralForm)
{
    // With no key there is no value to scale, and the forms fill in differently: the optimized one
    // gives 0, the general one 3, as if a constant 1 had been scaled by 3. Moving an empty curve
    // from one form to the other therefore changes its value.
    const AnimationCurveFloat empty;
    OptimizedPolyCurve optimized;
    ASSERT_TRUE(optimized.BuildFromCurveScaled(empty, 3.0f));
    PolyCurve general;
    ASSERT_TRUE(general.BuildFromCurveScaled(empty, 3.0f));
    EXPECT_EQ(PolyCurve::CheckCurve(empty), PolyCurve::kUsable);
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        EXPECT_EQ(optimized.Evaluate(t), 0.0f);
        EXPECT_EQ(general.Evaluate(t), 3.0f);
    }
}

TEST(ParticleCurveForms, BothFormsFollowTheKeyedCurveAndIntegrateAlike)
{
    // Each key is time, value, incoming slope, outgoing slope. The inner key at 0.3 makes two
    // segments of unequal length.
    const AnimationCurveFloat curve = MakeCurve({{0.0f, 1.0f, 0.0f, 2.0f}, {0.3f, 2.0f, -1.0f, -1.0f}, {1.0f, -0.5f, 0.5f, 0.0f}});
    const float scale = 1.5f;
    OptimizedPolyCurve optimized;
    ASSERT_TRUE(optimized.BuildFromCurveScaled(curve, scale));
    EXPECT_FLOAT_EQ(optimized.split, 0.3f);
    ASSERT_EQ(PolyCurve::CheckCurve(curve), PolyCurve::kUsable);
    PolyCurve general;
    ASSERT_TRUE(general.BuildFromCurveScaled(curve, scale));
    EXPECT_EQ(general.segmentCount, 2u);
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
    {
        SCOPED_TRACE(t);
        const float keyed = curve.EvaluateWithoutCache(t) * scale;
        EXPECT_NEAR(optimized.Evaluate(t), keyed, 1e-5f);
        EXPECT_NEAR(general.Evaluate(t), keyed, 1e-5f);
        // The lanes fall on both sides of the split and on it, so Evaluate4 has to choose the
        // segment for each lane by itself. At t = 0.4 the times are 0.4, 0.2, 0.6 and 0.3.
        float times[4] = {t, t * 0.5f, 1.0f - t, 0.3f};
        float four[4];
        optimized.Evaluate4(times, four);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(four[lane], optimized.Evaluate(times[lane]));
    }

    // Integration changes a form in place, so each kind works on a copy. DoubleIntegrate starts
    // from the plain form, not from one already integrated.
    OptimizedPolyCurve integrated = optimized;
    integrated.Integrate();
    PolyCurve generalIntegrated = general;
    generalIntegrated.Integrate();
    OptimizedPolyCurve doubled = optimized;
    doubled.DoubleIntegrate();
    PolyCurve generalDoubled = general;
    generalDoubled.DoubleIntegrate();
    EXPECT_NEAR(integrated.EvaluateIntegrated(1.0f), generalIntegrated.EvaluateIntegrated(1.0f), 1e-5f);
    // 0.3 is the split itself. The second segment must carry on from the area gathered by the
    // first, or the values past 0.3 would be off by that area.
    for (float t : {0.1f, 0.3f, 0.45f, 0.8f, 1.0f})
    {
        SCOPED_TRACE(t);
        const double reference = IntegrateKeyed(curve, t, scale);
        EXPECT_NEAR(integrated.EvaluateIntegrated(t), reference, 1e-5);
        EXPECT_NEAR(generalIntegrated.EvaluateIntegrated(t), reference, 1e-5);
        const double doubleReference = DoubleIntegrateKeyed(curve, t, scale);
        EXPECT_NEAR(doubled.EvaluateDoubleIntegrated(t), doubleReference, 1e-5);
        EXPECT_NEAR(generalDoubled.EvaluateDoubleIntegrated(t), doubleReference, 1e-5);
    }
}

TEST(PolyCurve, KeysInsideTheRangeGetConstantEndSegmentsUnlessTheWrapRepeats)
{
    AnimationCurveFloat curve = MakeCurve({{0.2f, 2.0f, 0.0f, 1.0f}, {0.8f, 4.0f, 1.0f, 0.0f}});
    ASSERT_EQ(PolyCurve::CheckCurve(curve), PolyCurve::kUsable);
    PolyCurve form;
    ASSERT_TRUE(form.BuildFromCurveScaled(curve, 1.0f));
    // Two keys give one cubic, and the gaps before 0.2 and after 0.8 add a constant segment each.
    // The last end lies beyond 1, so time 1 itself still falls inside a segment.
    ASSERT_EQ(form.segmentCount, 3u);
    EXPECT_FLOAT_EQ(form.segmentEnds[0], 0.2f);
    EXPECT_FLOAT_EQ(form.segmentEnds[1], 0.8f);
    EXPECT_FLOAT_EQ(form.segmentEnds[2], 1.01f);
    EXPECT_EQ(form.Evaluate(0.1f), 2.0f);
    EXPECT_EQ(form.Evaluate(0.95f), 4.0f);
    EXPECT_NEAR(form.Evaluate(0.5f), curve.EvaluateWithoutCache(0.5f), 1e-5f);

    // One repeating side is enough to refuse: a repeating wrap would play the curve again in the
    // gap where the form holds a constant.
    struct Case
    {
        int32_t preWrap;
        int32_t postWrap;
        int32_t expected;
    };
    // Script wrap codes: 2 loop, 4 ping-pong, 8 clamp forever, 1 once.
    const Case cases[] = {
        {2, 8, PolyCurve::kRefusedByPreWrap},
        {4, 8, PolyCurve::kRefusedByPreWrap},
        {8, 2, PolyCurve::kRefusedByPostWrap},
        {1, 4, PolyCurve::kRefusedByPostWrap},
        {8, 8, PolyCurve::kUsable},
        {1, 1, PolyCurve::kUsable},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.preWrap << "/" << c.postWrap);
        curve.SetPreInfinity(c.preWrap);
        curve.SetPostInfinity(c.postWrap);
        EXPECT_EQ(PolyCurve::CheckCurve(curve), c.expected);
    }
    // A curve from exactly 0 to exactly 1 never looks at its wrap modes.
    AnimationCurveFloat full = MakeCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    // Both wraps repeat here, but the keys leave no gap inside 0 to 1 where they could apply.
    full.SetPreInfinity(2);
    full.SetPostInfinity(4);
    EXPECT_EQ(PolyCurve::CheckCurve(full), PolyCurve::kUsable);
}

TEST(PolyCurve, MoreThanEightSegmentsAreRefusedAndNeverWritten)
{
    struct Case
    {
        const char* name;
        int keys;
        float first;
        float last;
        int32_t expected;
    };
    // A curve of n keys that reach both ends has n - 1 segments; with keys inside it has n + 1
    // because of the constant pieces. So nine and seven keys both come to the limit of eight,
    // while ten and eight keys come to nine.
    const Case cases[] = {
        {"nine keys from 0 to 1", 9, 0.0f, 1.0f, PolyCurve::kUsable},
        {"ten keys from 0 to 1", 10, 0.0f, 1.0f, PolyCurve::kTooManySegments},
        {"eight keys inside", 8, 0.1f, 0.9f, PolyCurve::kTooManySegments},
        {"seven keys inside", 7, 0.1f, 0.9f, PolyCurve::kUsable},
        {"forty keys", 40, 0.0f, 1.0f, PolyCurve::kTooManySegments},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurveFloat curve;
        // The values count up from 0, so the first one is 0 in each row and a refused form
        // evaluates to 0 * 2 = 0.
        for (int i = 0; i < c.keys; ++i)
            curve.AddKey(Key(c.first + (c.last - c.first) * i / (c.keys - 1), static_cast<float>(i)));
        ASSERT_EQ(curve.GetKeyCount(), c.keys);
        EXPECT_EQ(PolyCurve::CheckCurve(curve), c.expected);
        PolyCurve form;
        const bool built = form.BuildFromCurveScaled(curve, 2.0f);
        EXPECT_EQ(built, c.expected == PolyCurve::kUsable);
        EXPECT_LE(form.segmentCount, PolyCurve::kMaxSegments);
        if (!built)
        {
            EXPECT_EQ(form.Evaluate(0.5f), 0.0f) << "the refused form holds the first value times the scale";
        }
    }
    // Just two keys, yet the answer is kTooManySegments: an infinite value is reported with the
    // same code, so the code alone does not prove that a curve is long.
    AnimationCurveFloat stored;
    stored.GetKeys().push_back(Key(0.0f, std::numeric_limits<float>::infinity()));
    stored.GetKeys().push_back(Key(1.0f, 1.0f));
    EXPECT_EQ(PolyCurve::CheckCurve(stored), PolyCurve::kTooManySegments);
}

TEST(ParticleCurveForms, RangesOfIntegralsCoverTheirTurningPoints)
{
    const float c = 2.5f;
    const AnimationCurveFloat oneKey = MakeCurve({{0.5f, c}});
    OptimizedPolyCurve optimized;
    ASSERT_TRUE(optimized.BuildFromCurve(oneKey));
    PolyCurve general;
    ASSERT_TRUE(general.BuildFromCurveScaled(oneKey, 1.0f));
    OptimizedPolyCurve optimizedIntegrated = optimized;
    optimizedIntegrated.Integrate();
    PolyCurve generalIntegrated = general;
    generalIntegrated.Integrate();
    ParticleValueRange range = optimizedIntegrated.GetIntegratedRange();
    EXPECT_FLOAT_EQ(range.minimum, 0.0f);
    EXPECT_FLOAT_EQ(range.maximum, c);
    range = generalIntegrated.GetIntegratedRange();
    EXPECT_FLOAT_EQ(range.minimum, 0.0f);
    EXPECT_FLOAT_EQ(range.maximum, 1.01f * c) << "the general form's last segment ends at 1.01";
    OptimizedPolyCurve optimizedDoubled = optimized;
    optimizedDoubled.DoubleIntegrate();
    PolyCurve generalDoubled = general;
    generalDoubled.DoubleIntegrate();
    // Both forms reach c / 2 = 1.25, the double integral at time 1. Taken on to 1.01, the general
    // form would give about 1.275.
    for (const ParticleValueRange& sampled : {optimizedDoubled.GetDoubleIntegratedRange(), generalDoubled.GetDoubleIntegratedRange()})
    {
        EXPECT_FLOAT_EQ(sampled.minimum, 0.0f);
        EXPECT_FLOAT_EQ(sampled.maximum, c / 2.0f);
    }

    // A velocity 1 - 2t crosses zero at 0.5: its integral t - t² peaks there at 0.25 and is back at 0 at 1.
    const AnimationCurveFloat crossing = MakeCurve({{0.0f, 1.0f, -2.0f, -2.0f}, {1.0f, -1.0f, -2.0f, -2.0f}});
    OptimizedPolyCurve velocity;
    ASSERT_TRUE(velocity.BuildFromCurve(crossing));
    velocity.Integrate();
    // The integral is 0 at both ends, so its maximum is found only by looking where the velocity
    // crosses zero inside the segment.
    range = velocity.GetIntegratedRange();
    EXPECT_NEAR(range.maximum, 0.25f, 1e-6f);
    EXPECT_NEAR(range.minimum, 0.0f, 1e-6f);
    PolyCurve generalVelocity;
    ASSERT_TRUE(generalVelocity.BuildFromCurveScaled(crossing, 1.0f));
    generalVelocity.Integrate();
    range = generalVelocity.GetIntegratedRange();
    EXPECT_NEAR(range.maximum, 0.25f, 1e-6f);
    // Its last segment carries the cubic on to 1.01, taking the integral just below 0.
    EXPECT_NEAR(range.minimum, 1.01f - 1.01f * 1.01f, 1e-5f);
}

TEST(ParticleCurveForms, TheValueRangeOfAKeyedCurveIncludesItsExtremesBetweenKeys)
{
    // A hump: 0 at both ends with slopes 4 and -4 peaks at 1 in the middle.
    const AnimationCurveFloat hump = MakeCurve({{0.0f, 0.0f, 4.0f, 4.0f}, {1.0f, 0.0f, -4.0f, -4.0f}});
    // The range starts inverted, minimum above maximum, so the expected 0 and 1 cannot come from
    // the starting values.
    ParticleValueRange range{INFINITY, -INFINITY};
    GetCurveValueRange(range, hump);
    EXPECT_NEAR(range.minimum, 0.0f, 1e-6f);
    EXPECT_NEAR(range.maximum, hump.EvaluateWithoutCache(0.5f), 1e-5f);
    // Both keys have the value 0, so a range taken from the keys alone would have a maximum of 0.
    EXPECT_GT(range.maximum, 0.9f);

    ParticleValueRange untouched{1.0f, 2.0f};
    GetCurveValueRange(untouched, AnimationCurveFloat());
    EXPECT_EQ(untouched.minimum, 1.0f);
    EXPECT_EQ(untouched.maximum, 2.0f);

    ParticleValueRange accumulated{0.0f, 0.0f};
    const float values[4] = {3.0f, -2.0f, 1.0f, 0.5f};
    AccumulateMinMax(accumulated, values);
    EXPECT_EQ(accumulated.minimum, -2.0f);
    EXPECT_EQ(accumulated.maximum, 3.0f);
}

TEST(OptimizedPolyCurve, ShapingHelpersGiveTheFittedConstantAndLinearCurves)
{
    // Four keys inside the range break two rules of IsCompatible at once: there are too many, and
    // the ends are off 0 and 1.
    AnimationCurveFloat curve = MakeCurve({{0.1f, 1.0f}, {0.4f, 2.0f}, {0.7f, 3.0f}, {0.9f, 4.0f}});
    OptimizedPolyCurve::FitCurve(curve);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 0.4f);
    EXPECT_EQ(curve.GetKey(2).time, 1.0f);
    EXPECT_TRUE(OptimizedPolyCurve::IsCompatible(curve));

    OptimizedPolyCurve form;
    // Rewrites curve and form together: the three keys left by FitCurve become two, and their old
    // values no longer count.
    OptimizedPolyCurve::SetConstantCurve(curve, form, 7.0f);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(form.Evaluate(0.6f), 7.0f);
    OptimizedPolyCurve::SetLinearCurve(curve, form);
    EXPECT_FLOAT_EQ(form.Evaluate(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(form.Evaluate(1.0f), 1.0f);
}
