/*
 * Checks how a curve turns a time into a value through Evaluate, which applies the wrap codes,
 * EvaluateClamped, which holds the end values, and EvaluateWithoutCache. The time leads to a
 * segment or a wrapped repetition, whose cubic or step gives the value; the cached paths may keep
 * that cubic with the span of times it answers. Several tests read this span, or change the keys
 * silently, to tell a cached answer from a fresh one. Evaluation fills caches even on const
 * curves, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
// As a slope it marks a step, as a cache's startTime an empty cache, and as a cache's endTime a
// span without end.
constexpr float kEvaluationTestsInf = std::numeric_limits<float>::infinity();
const float kEvaluationTestsNaN = std::numeric_limits<float>::quiet_NaN();

// (0, 0) to (1, 1) with slopes 1: evaluates to t exactly inside the range.
AnimationCurveFloat EvaluationTestsLine()
{
    return MakeCurveTestFloatCurve({{0, 0, 1, 1}, {1, 1, 1, 1}});
}

// Changes a key behind the curve's back (no invalidation): an evaluation that still gives the old
// value was answered from the cache.
void EvaluationTestsShiftKeysSilently(AnimationCurveFloat& curve, float delta)
{
    // Writing through GetKeys leaves the caches as they are, so code that edits keys this way and
    // wants fresh results has to call InvalidateCache itself.
    for (Keyframe<float>& key : curve.GetKeys())
        key.value += delta;
}
} // namespace

TEST(AnimationCurveEvaluation, FlatKeysGiveTheSmoothStepAndARepeatInTheSegmentHitsTheCache)
{
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 0.15625f);
    // The reference follows the curve's own cache. The polynomial is ((a·t + b)·t + c)·t + d with
    // t counted from startTime; a rise of 1 over a length of 1 with flat ends gives a = −2 and b =
    // 3.
    const AnimationCurveFloat::Cache& cache = curve.GetEvaluationCache();
    EXPECT_EQ(cache.segmentIndex, 0);
    EXPECT_EQ(cache.startTime, 0.0f);
    EXPECT_EQ(cache.endTime, 1.0f);
    EXPECT_FLOAT_EQ(cache.a, -2.0f);
    EXPECT_FLOAT_EQ(cache.b, 3.0f);
    EXPECT_EQ(cache.c, 0.0f);
    EXPECT_EQ(cache.d, 0.0f);

    EvaluationTestsShiftKeysSilently(curve, 10.0f);
    // Still 0.216, the value of the old keys, because 0.3 lies in the cached span from 0 to 1;
    // after the invalidation the shifted keys give 10.216.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.3f), 3 * 0.09f - 2 * 0.027f);
    curve.InvalidateCache();
    EXPECT_FLOAT_EQ(curve.Evaluate(0.3f), 10.0f + 3 * 0.09f - 2 * 0.027f);
}

TEST(AnimationCurveEvaluation, UnitSlopesOnAUnitLineGiveTimeExactly)
{
    const AnimationCurveFloat curve = EvaluationTestsLine();
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 0.99f})
    {
        SCOPED_TRACE(t);
        // Exact equality holds because a and b are zero and c is 1, which leaves t itself.
        EXPECT_EQ(curve.Evaluate(t), t);
    }
    EXPECT_EQ(curve.GetEvaluationCache().a, 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().b, 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().c, 1.0f);
}

TEST(AnimationCurveEvaluation, CoefficientsAreTheHermiteSegmentThroughBothKeys)
{
    // Values 1 → 5 over 2 time units with slopes 3 and −1: the cubic and its derivative must meet
    // both keys.
    const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{1, 1, 0, 3}, {3, 5, -1, 0}});
    curve.Evaluate(2.0f);
    const AnimationCurveFloat::Cache& c = curve.GetEvaluationCache();
    const float dx = 2.0f;
    EXPECT_FLOAT_EQ(c.d, 1.0f);
    EXPECT_FLOAT_EQ(c.c, 3.0f);
    // With a = −0.5, b = 0.5, c = 3 and d = 1 this is ((−1 + 0.5) · 2 + 3) · 2 + 1 = 5 at the
    // right key; the slope there is (−3 + 1) · 2 + 3 = −1.
    EXPECT_FLOAT_EQ(((c.a * dx + c.b) * dx + c.c) * dx + c.d, 5.0f);
    EXPECT_FLOAT_EQ((3 * c.a * dx + 2 * c.b) * dx + c.c, -1.0f);
}

TEST(AnimationCurveEvaluation, WrapCodesMapTimesOutsideTheRange)
{
    struct Row
    {
        const char* name;
        CurveWrapMode pre, post;
        float time;
        float expected;
        // The uncached path wraps only times strictly past the last key, so at that key it
        // answers the key itself where the cached Repeat starts the next repetition.
        float expectedUncached;
        bool cached;
        float cacheStart, cacheEnd;
    };
    const float inf = kEvaluationTestsInf;
    // A held end before the range is cached from 1000 before the asked time up to the first key,
    // −5 − 1000 = −1005, while a held end after it is cached without limit. Repeat caches the one
    // repetition around the time: 2.25 falls into the span from 2 to 3. Outside the range,
    // Ping-pong, Default and the unknown code leave the cache empty.
    const Row rows[] = {
        {"clamp after holds the last value", CurveWrapMode::Clamp, CurveWrapMode::Clamp, 5.0f, 1.0f, 1.0f, true, 1.0f, inf},
        {"clamp after at the last key", CurveWrapMode::Clamp, CurveWrapMode::Clamp, 1.0f, 1.0f, 1.0f, true, 1.0f, inf},
        {"clamp before holds the first value", CurveWrapMode::Clamp, CurveWrapMode::Clamp, -5.0f, 0.0f, 0.0f, true, -1005.0f, 0.0f},
        {"repeat after", CurveWrapMode::Clamp, CurveWrapMode::Repeat, 2.25f, 0.25f, 0.25f, true, 2.0f, 3.0f},
        {"repeat after, far", CurveWrapMode::Clamp, CurveWrapMode::Repeat, 10.75f, 0.75f, 0.75f, true, 10.0f, 11.0f},
        {"repeat at the last key starts over", CurveWrapMode::Clamp, CurveWrapMode::Repeat, 1.0f, 0.0f, 1.0f, true, 1.0f, 2.0f},
        {"repeat before", CurveWrapMode::Repeat, CurveWrapMode::Clamp, -0.25f, 0.75f, 0.75f, true, -1.0f, 0.0f},
        {"ping-pong after, going back", CurveWrapMode::Clamp, CurveWrapMode::PingPong, 1.25f, 0.75f, 0.75f, false, 0, 0},
        {"ping-pong after, going forth", CurveWrapMode::Clamp, CurveWrapMode::PingPong, 2.25f, 0.25f, 0.25f, false, 0, 0},
        {"ping-pong before", CurveWrapMode::PingPong, CurveWrapMode::Clamp, -0.25f, 0.25f, 0.25f, false, 0, 0},
        {"default after repeats uncached", CurveWrapMode::Clamp, CurveWrapMode::Default, 2.25f, 0.25f, 0.25f, false, 0, 0},
        {"default before repeats uncached", CurveWrapMode::Default, CurveWrapMode::Clamp, -0.25f, 0.75f, 0.75f, false, 0, 0},
        {"an unknown code evaluates uncached like repeat", CurveWrapMode::Clamp, static_cast<CurveWrapMode>(7), 2.25f, 0.25f, 0.25f, false, 0, 0},
        {"inside, the wrap codes do not matter", CurveWrapMode::PingPong, CurveWrapMode::PingPong, 0.5f, 0.5f, 0.5f, true, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = EvaluationTestsLine();
        curve.m_PreInfinity = static_cast<int32_t>(row.pre);
        curve.m_PostInfinity = static_cast<int32_t>(row.post);
        EXPECT_NEAR(curve.Evaluate(row.time), row.expected, 1e-6f);
        // Runs before the cache checks, which still have to describe the Evaluate call above, so
        // the uncached path must not write the cache.
        EXPECT_NEAR(curve.EvaluateWithoutCache(row.time), row.expectedUncached, 1e-6f);
        const AnimationCurveFloat::Cache& cache = curve.GetEvaluationCache();
        if (row.cached)
        {
            EXPECT_EQ(cache.startTime, row.cacheStart);
            EXPECT_EQ(cache.endTime, row.cacheEnd);
        }
        else
        {
            EXPECT_EQ(cache.startTime, kEvaluationTestsInf);
        }
    }
}

// The second time differs from the first but lies in the same cached span, and the keys move up by
// 100 in between. The 0.5 at time 2.5 therefore has to come from the cache; a fresh evaluation
// would give 100.5.
TEST(AnimationCurveEvaluation, ACachedClampOrRepeatAnswersLaterTimesInItsSpan)
{
    struct Row
    {
        const char* name;
        CurveWrapMode post;
        float first, second;
        float expectedSecond;
    };
    const Row rows[] = {
        {"clamp after stays cached far out", CurveWrapMode::Clamp, 5.0f, 7.0f, 1.0f},
        {"repeat stays cached in its repetition", CurveWrapMode::Repeat, 2.25f, 2.5f, 0.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = EvaluationTestsLine();
        curve.m_PostInfinity = static_cast<int32_t>(row.post);
        curve.Evaluate(row.first);
        EvaluationTestsShiftKeysSilently(curve, 100.0f);
        EXPECT_NEAR(curve.Evaluate(row.second), row.expectedSecond, 1e-6f);
    }
}

TEST(AnimationCurveEvaluation, ARepeatCacheBesideTheRangeNeverAnswersForATimeInsideIt)
{
    // The ramp (0.1, 0) to (1.1, 1): a repetition's shifted times are rounded, so a cache filled
    // just outside the range could reach into it. A cached evaluation must equal a fresh one.
    const auto ramp = [] {
        AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0.1f, 0, 1, 1}, {1.1f, 1, 1, 1}});
        curve.m_PreInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
        curve.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
        return curve;
    };
    // The two curves differ just in the earlier call outside the range, so a difference in the
    // second result comes from the cache that call left behind.
    const auto expectCachedEqualsFresh = [&ramp](float outside, float inside) {
        AnimationCurveFloat cached = ramp();
        cached.Evaluate(outside);
        AnimationCurveFloat fresh = ramp();
        EXPECT_EQ(cached.Evaluate(inside), fresh.Evaluate(inside)) << outside << " then " << inside;
    };
    // The repetition before the range ends nominally at 0.1 with values close to 1, while the
    // range itself starts there with 0. If rounding put the cached end just above 0.1, the time
    // 0.1 would get nearly 1 instead of 0.
    expectCachedEqualsFresh(0.0996299982f, 0.1f);
    EXPECT_EQ(ramp().Evaluate(0.1f), 0.0f);

    // Every float just before the first key and just after the last, each followed by the edge
    // time inside the range.
    const float lastInside = std::nextafter(1.1f, 0.0f);
    float before = 0.1f;
    float after = 1.1f;
    for (int step = 0; step < 4000; ++step)
    {
        before = std::nextafter(before, -kEvaluationTestsInf);
        after = std::nextafter(after, kEvaluationTestsInf);
        expectCachedEqualsFresh(before, 0.1f);
        expectCachedEqualsFresh(after, lastInside);
        if (HasFailure())
            break;
    }
    // Cut back, the cache still serves its repetition: later times there give the repetition's values.
    AnimationCurveFloat curve = ramp();
    EXPECT_NEAR(curve.Evaluate(1.35f), 0.25f, 1e-5f);
    // Both times lie in the repetition from 1.1 to 2.1, 0.25 and 0.5 past its start. A cache cut
    // back too far would be refilled from the shifted keys and give about 100.5.
    EvaluationTestsShiftKeysSilently(curve, 100.0f);
    EXPECT_NEAR(curve.Evaluate(1.6f), 0.5f, 1e-5f);
}

TEST(AnimationCurveEvaluation, RepeatFarFromTheRangeStaysOnTheCurve)
{
    // Large times lose the fraction; the wrapped time is clamped into the keys either way.
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0.1f, 0, 10, 10}, {0.2f, 1, 10, 10}});
    for (CurveWrapMode mode : {CurveWrapMode::Repeat, CurveWrapMode::PingPong, CurveWrapMode::Default})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        curve.m_PreInfinity = static_cast<int32_t>(mode);
        curve.m_PostInfinity = static_cast<int32_t>(mode);
        // At 3e7 neighbouring floats are 2 apart, twenty times the curve's length of 0.1, so the
        // position within a repetition is lost and no exact value can be expected. The result just
        // has to stay between the keys' values 0 and 1, give or take rounding.
        for (float time : {1e6f + 0.3f, -1e6f, 3e7f, 12345.678f})
        {
            SCOPED_TRACE(time);
            const float value = curve.Evaluate(time);
            EXPECT_GE(value, -1e-4f);
            EXPECT_LE(value, 1.0001f);
        }
    }
}

// The range is 2 long. Repeat takes the offset from the first key modulo 2: time 7.5 has offset
// 6.5, leaving 0.5, so 1.5; time 0.5 has offset −0.5, which wraps to 1.5, so 2.5. Ping-pong works
// modulo 4 and reflects the second half: time 3.5 has offset 2.5, reflected to 1.5, so 2.5; time
// 5.5 has offset 4.5, leaving 0.5, so 1.5.
TEST(AnimationCurveEvaluation, WrapTimeMapsIntoTheKeyRange)
{
    struct Row
    {
        const char* name;
        CurveWrapMode mode;
        float time;
        float expected;
    };
    // Keys span [1, 3].
    const Row rows[] = {
        {"inside is unchanged", CurveWrapMode::Clamp, 2.5f, 2.5f},
        {"clamp before", CurveWrapMode::Clamp, -4.0f, 1.0f},
        {"clamp after", CurveWrapMode::Clamp, 9.0f, 3.0f},
        {"repeat after", CurveWrapMode::Repeat, 4.0f, 2.0f},
        {"repeat before", CurveWrapMode::Repeat, 0.5f, 2.5f},
        {"default after", CurveWrapMode::Default, 7.5f, 1.5f},
        {"ping-pong after reflects", CurveWrapMode::PingPong, 3.5f, 2.5f},
        {"ping-pong after, second pass", CurveWrapMode::PingPong, 5.5f, 1.5f},
        {"ping-pong before reflects", CurveWrapMode::PingPong, 0.0f, 2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = MakeCurveTestFloatCurve({{1, 0, 0, 0}, {3, 1, 0, 0}});
        curve.m_PreInfinity = static_cast<int32_t>(row.mode);
        curve.m_PostInfinity = static_cast<int32_t>(row.mode);
        EXPECT_FLOAT_EQ(curve.WrapTime(row.time), row.expected);
    }
}

TEST(AnimationCurveEvaluation, SteppedSegmentsHoldTheLeftValue)
{
    struct Row
    {
        const char* name;
        float leftOut, rightIn;
        bool steps;
    };
    // An infinite slope on either side of the segment is enough to make it step, but it has to be
    // positive infinity; the other non-finite slopes go into the cubic like numbers.
    const Row rows[] = {
        {"left out +infinity", kEvaluationTestsInf, 0.0f, true},
        {"right in +infinity", 0.0f, kEvaluationTestsInf, true},
        {"-infinity does not step", -kEvaluationTestsInf, 0.0f, false},
        {"NaN does not step", kEvaluationTestsNaN, 0.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 2, 0, row.leftOut}, {1, 5, row.rightIn, 0}});
        for (float t : {0.0f, 0.3f, 0.999f})
        {
            SCOPED_TRACE(t);
            const float cached = curve.Evaluate(t);
            const float uncached = curve.EvaluateWithoutCache(t);
            if (row.steps)
            {
                EXPECT_EQ(cached, 2.0f);
                EXPECT_EQ(uncached, 2.0f);
            }
            else if (t > 0.0f)
            {
                // A non-finite slope spoils the cubic, and a NaN result also compares unequal to
                // 2. Time 0 is left out because a segment that does not step may start at its left
                // value.
                EXPECT_NE(cached, 2.0f);
            }
        }
        // The last key's time is past the segment: Clamp gives the last value.
        EXPECT_EQ(curve.Evaluate(1.0f), 5.0f);
    }
}

// In the vector curve x steps through its left out slope and z through its right in slope, so both
// hold 0 while y follows its line to 0.5. In the quaternion curve the infinite w holds all
// components; interpolated, x would be 0.5. The cached, uncached and clamped paths must agree on
// that.
TEST(AnimationCurveEvaluation, Vector3SegmentsStepPerComponentAndQuaternionsStepWhole)
{
    const AnimationCurveVector3 vectors = MakeCurveTestCurve<Vector3f>(
        {Keyframe<Vector3f>(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(kEvaluationTestsInf, 1, 1)),
         Keyframe<Vector3f>(1, Vector3f(1, 1, 1), Vector3f(1, 1, kEvaluationTestsInf), Vector3f(0, 0, 0))});
    EXPECT_TRUE(CurveValuesNear(vectors.Evaluate(0.5f), Vector3f(0, 0.5f, 0), 1e-6f));
    EXPECT_TRUE(CurveValuesNear(vectors.EvaluateWithoutCache(0.5f), Vector3f(0, 0.5f, 0), 1e-6f));

    const AnimationCurveQuaternion rotations = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
         Keyframe<Quaternionf>(1, Quaternionf(1, 0, 0, 0), Quaternionf(0, 0, 0, kEvaluationTestsInf), Quaternionf(0, 0, 0, 0))});
    EXPECT_EQ(rotations.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(rotations.EvaluateWithoutCache(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(rotations.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1));
}

// The components are interpolated separately: w runs from 1 to −1 and passes 0 halfway, where the
// result is no rotation at all, and at 0.25 it is 1 − 2 · 0.15625 = 0.6875. A caller that needs a
// unit quaternion has to normalise and be ready for the zero result.
TEST(AnimationCurveEvaluation, QuaternionResultsAreNotNormalised)
{
    const AnimationCurveQuaternion same = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)), Keyframe<Quaternionf>(1, Quaternionf(0, 0, 0, 1))});
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_EQ(same.Evaluate(t), Quaternionf(0, 0, 0, 1));

    const AnimationCurveQuaternion opposite = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)), Keyframe<Quaternionf>(1, Quaternionf(0, 0, 0, -1))});
    EXPECT_TRUE(CurveValuesNear(opposite.Evaluate(0.5f), Quaternionf(0, 0, 0, 0), 1e-6f));
    EXPECT_TRUE(CurveValuesNear(opposite.Evaluate(0.25f), Quaternionf(0, 0, 0, 0.6875f), 1e-6f));
}

// A single key leaves no range to wrap and no segment to cache, so its value comes back before, at
// and after its time, and the evaluation cache stays empty.
TEST(AnimationCurveEvaluation, OneKeyGivesItsValueEverywhereForEveryWrapCode)
{
    for (int32_t code = 0; code <= 3; ++code)
    {
        SCOPED_TRACE(code);
        AnimationCurveVector3 curve = MakeCurveTestCurve<Vector3f>({Keyframe<Vector3f>(2, Vector3f(1, 2, 3))});
        curve.m_PreInfinity = code;
        curve.m_PostInfinity = code;
        for (float t : {-100.0f, 1.0f, 2.0f, 2.5f, 1e9f})
        {
            SCOPED_TRACE(t);
            EXPECT_EQ(curve.Evaluate(t), Vector3f(1, 2, 3));
            EXPECT_EQ(curve.EvaluateClamped(t), Vector3f(1, 2, 3));
            EXPECT_EQ(curve.EvaluateWithoutCache(t), Vector3f(1, 2, 3));
        }
        EXPECT_EQ(curve.GetEvaluationCache().startTime, kEvaluationTestsInf);
    }
}

// For rotations the result is the zero quaternion, not the identity, so a caller can't use it as a
// rotation without checking for an empty curve.
TEST(AnimationCurveEvaluation, AnEmptyCurveEvaluatesToZeroInEveryEntryPoint)
{
    const AnimationCurveFloat floats;
    EXPECT_EQ(floats.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(floats.EvaluateClamped(1.0f), 0.0f);
    EXPECT_EQ(floats.EvaluateWithoutCache(1.0f), 0.0f);
    const AnimationCurveVector3 vectors;
    EXPECT_EQ(vectors.Evaluate(1.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(vectors.EvaluateClamped(1.0f), Vector3f(0, 0, 0));
    const AnimationCurveQuaternion rotations;
    EXPECT_EQ(rotations.Evaluate(1.0f), Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(rotations.EvaluateClamped(-1.0f), Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(rotations.EvaluateWithoutCache(1.0f), Quaternionf(0, 0, 0, 0));
}

// A range without a finite length can't be wrapped or interpolated. The expected 0 differs from
// both key values, 3 and 4, so it shows that neither end was held, and nothing may stay cached for
// later times.
TEST(AnimationCurveEvaluation, ANonFiniteKeyRangeEvaluatesToZero)
{
    struct Row
    {
        const char* name;
        float firstTime, lastTime;
    };
    const Row rows[] = {
        {"infinite last key", 0.0f, kEvaluationTestsInf},
        {"infinite first key", -kEvaluationTestsInf, 1.0f},
        {"NaN last key", 0.0f, kEvaluationTestsNaN},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // As a file could hold them: the stored keys are used unchecked.
        const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{row.firstTime, 3, 0, 0}, {row.lastTime, 4, 0, 0}});
        EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
        EXPECT_EQ(curve.GetEvaluationCache().startTime, kEvaluationTestsInf);
    }
}

TEST(AnimationCurveEvaluation, EvaluateClampedHoldsTheEndValuesAndCachesThem)
{
    struct Row
    {
        const char* name;
        float time;
        float expected;
        float cacheStart, cacheEnd;
    };
    // Before the range the cached span reaches 1000 back from the asked time, and after it the
    // span has no end. Exactly at the last key it starts and ends at 1, so it covers no later
    // time. These spans belong to the clamped cache; the evaluation cache must stay empty.
    const Row rows[] = {
        {"before the range", -5.0f, 0.0f, -1005.0f, 0.0f},
        {"at the first key", 0.0f, 0.0f, 0.0f, 1.0f},
        {"inside", 0.5f, 0.5f, 0.0f, 1.0f},
        {"exactly the last key", 1.0f, 1.0f, 1.0f, 1.0f},
        {"after the range", 3.0f, 1.0f, 1.0f, kEvaluationTestsInf},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = EvaluationTestsLine();
        // The wrap codes do not apply to the clamped evaluation.
        curve.m_PreInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
        curve.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::PingPong);
        EXPECT_FLOAT_EQ(curve.EvaluateClamped(row.time), row.expected);
        EXPECT_EQ(curve.GetClampedCache().startTime, row.cacheStart);
        EXPECT_EQ(curve.GetClampedCache().endTime, row.cacheEnd);
        EXPECT_EQ(curve.GetEvaluationCache().startTime, kEvaluationTestsInf);
    }
}

// An infinite time offset multiplied by a zero coefficient is NaN, so a held end can't simply be
// computed from the cubic here. The infinite time is asked again at the end, once a finite time
// has been evaluated.
TEST(AnimationCurveEvaluation, InfiniteTimesUnderClampHoldTheEndValuesAndLeaveTheCacheUsable)
{
    struct Row
    {
        const char* name;
        bool clampedEntry;
        float time;
        float expected;
    };
    const Row rows[] = {
        {"Evaluate at +infinity", false, kEvaluationTestsInf, 1.0f},
        {"Evaluate at -infinity", false, -kEvaluationTestsInf, 0.0f},
        {"EvaluateClamped at +infinity", true, kEvaluationTestsInf, 1.0f},
        {"EvaluateClamped at -infinity", true, -kEvaluationTestsInf, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = EvaluationTestsLine();
        auto evaluate = [&](float time) { return row.clampedEntry ? curve.EvaluateClamped(time) : curve.Evaluate(time); };
        EXPECT_EQ(evaluate(row.time), row.expected);
        // Finite times on the same side still hold the end value, not a cache spoilt by infinity.
        EXPECT_EQ(evaluate(row.time > 0 ? 7.0f : -7.0f), row.expected);
        EXPECT_EQ(evaluate(row.time), row.expected);
    }
}

// One cache object can serve both entry points in turn: 0.25 leaves it on the segment from 0 to 1,
// and 2.0 lies outside that, so the clamped call refills it with a start of 1. The curve's own two
// caches stay empty, because the passed cache is used in their place.
TEST(AnimationCurveEvaluation, ACallersCacheLeavesTheCurvesOwnCachesAlone)
{
    const AnimationCurveFloat curve = EvaluationTestsLine();
    AnimationCurveFloat::Cache mine;
    EXPECT_EQ(curve.Evaluate(0.25f, &mine), 0.25f);
    EXPECT_EQ(mine.startTime, 0.0f);
    EXPECT_EQ(curve.EvaluateClamped(2.0f, &mine), 1.0f);
    EXPECT_EQ(mine.startTime, 1.0f);
    EXPECT_EQ(curve.GetEvaluationCache().startTime, kEvaluationTestsInf);
    EXPECT_EQ(curve.GetClampedCache().startTime, kEvaluationTestsInf);

    // A cache filled by a longer curve is no hint for this one.
    const AnimationCurveFloat longer = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 7, 0, 0}});
    AnimationCurveFloat::Cache stale;
    longer.Evaluate(3.5f, &stale);
    // Invalidating drops the time span, so just the index set next can matter. Segment 3 does not
    // exist in a curve with two keys, and using it unchecked would read past the keys.
    stale.Invalidate();
    stale.segmentIndex = 3;
    EXPECT_EQ(curve.Evaluate(0.5f, &stale), 0.5f);
}

TEST(AnimationCurveEvaluation, FindSegmentForEvaluationChoosesTheSegmentStartingAtAKey)
{
    struct Row
    {
        const char* name;
        int hint;
        float time;
        int left, right;
    };
    // Keys sit at 0 to 5, so the left index is the whole part of the time whatever the hint says;
    // a hint must not change the result. A time on a key belongs to the segment that starts there.
    // At the last key no such segment exists, and both indices name that key.
    const Row rows[] = {
        {"inside the hinted segment", 0, 0.5f, 0, 1},
        {"two segments on", 0, 2.5f, 2, 3},
        {"far ahead searches", 0, 4.5f, 4, 5},
        {"exactly a key from before it", 2, 3.0f, 3, 4},
        {"exactly the hinted key", 3, 3.0f, 3, 4},
        {"two segments back", 3, 1.5f, 1, 2},
        {"far back searches", 4, 0.5f, 0, 1},
        {"the last key gives the last key twice", 2, 5.0f, 5, 5},
        {"the first key", 4, 0.0f, 0, 1},
        {"a hint past the keys is ignored", 99, 2.5f, 2, 3},
        {"no hint searches", -1, 2.5f, 2, 3},
    };
    const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat::Cache cache;
        cache.segmentIndex = row.hint;
        // Neither index can come out as −7, so an output that was not written shows up.
        int left = -7;
        int right = -7;
        curve.FindSegmentForEvaluation(cache, row.time, left, right);
        EXPECT_EQ(left, row.left);
        EXPECT_EQ(right, row.right);
    }
}

TEST(AnimationCurveEvaluation, ZeroLengthSegmentsStayFinite)
{
    // Keys 1 and 2 share a time: a jump. Around it the curve takes each side's value.
    const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 5, 0, 0}, {2, 5, 0, 0}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.999999f), 1.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 5.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(1.0f), 5.0f);

    AnimationCurveFloat::Cache cache;
    // Evaluation at time 1 starts from key 2, so the zero-length segment between keys 1 and 2 has
    // to be passed in directly. Dividing its rise of 4 by a length of 0 would give non-finite
    // coefficients; the left value, 1, is expected instead.
    curve.CalculateCacheSegment(cache, 1, 2, 0.0f);
    EXPECT_TRUE(std::isfinite(cache.a) && std::isfinite(cache.b));
    EXPECT_EQ(cache.d, 1.0f);
    EXPECT_EQ(HermiteInterpolate(curve.GetKey(1), curve.GetKey(2), 1.0f), 1.0f);

    // Every key at one time: the uncached wrap has no range to divide by.
    for (CurveWrapMode mode : {CurveWrapMode::PingPong, CurveWrapMode::Repeat, CurveWrapMode::Default})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        AnimationCurveFloat pinned = MakeCurveTestFloatCurve({{1, 2, 0, 0}, {1, 3, 0, 0}});
        pinned.m_PreInfinity = static_cast<int32_t>(mode);
        pinned.m_PostInfinity = static_cast<int32_t>(mode);
        // One time after and one before the keys, so both wrap codes come into play. Which key's
        // value comes back is left open; the result just has to be finite.
        EXPECT_TRUE(std::isfinite(pinned.Evaluate(4.0f)));
        EXPECT_TRUE(std::isfinite(pinned.Evaluate(-4.0f)));
    }
}

// The segments are 0.5, 1.5 and 0.5 long and slopes are per unit of time, so a path that did not
// scale a slope by its segment's length would drift away from the others. The tolerance leaves
// room for rounding, not for a different shape.
TEST(AnimationCurveEvaluation, UncachedEvaluationMatchesTheCachedPolynomial)
{
    const AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 2, 2}, {0.5f, 3, -1, 0}, {2, 1, 4, 4}, {2.5f, -1, 0, 1}});
    for (float t = 0.0f; t < 2.5f; t += 0.0625f)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 2e-5f);
        EXPECT_NEAR(curve.EvaluateClamped(t), curve.EvaluateWithoutCache(t), 2e-5f);
    }
}
