/*
 * Checks how an animation curve's keys are added, moved, replaced, removed, sorted, searched,
 * rescaled and given slopes, against small hand-worked curves. Many tests walk a table of named
 * rows and build a fresh curve for each row, so no edit leaks into the next case. A new curve's
 * evaluation caches already hold the invalid state, so a test that wants to see an edit drop them
 * fills both first, then edits, then compares. Marker numbers such as a slope of 9 or a value of
 * 42 are chosen to differ from the expected results, which makes an untouched or misplaced key
 * stand out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
// Plays two parts: a bad key time or value as input, and the expected start time of an invalid
// cache or an empty range.
constexpr float kKeysTestsInf = std::numeric_limits<float>::infinity();
// Serves as input and not as an expected value, because NaN compares unequal to everything, itself
// included.
const float kKeysTestsNaN = std::numeric_limits<float>::quiet_NaN();

// A curve of keys at the given times with values equal to the times and zero slopes.
AnimationCurveFloat KeysTestsCurveAt(const std::vector<float>& times)
{
    // The keys go straight into the array with no sorting and no duplicate check, so callers must
    // pass the times in ascending order.
    AnimationCurveFloat curve;
    for (float time : times)
        curve.GetKeys().push_back(Keyframe<float>(time, time));
    // The array was filled without going through a curve edit such as AddKey, so the caches are
    // reset by hand.
    curve.InvalidateCache();
    return curve;
}

// Fills the evaluation cache, so a test can see whether an edit dropped it.
void KeysTestsFillCache(const AnimationCurveFloat& curve)
{
    // A tenth of the way along lies strictly inside the range, so a real segment is evaluated:
    // keys at 0, 1 and 2 give time 0.2. With one key, or with every key at one time, it falls on
    // the first key. The curve must hold at least one key.
    curve.Evaluate(curve.GetKey(0).time + 0.1f * (curve.GetKey(curve.GetKeyCount() - 1).time - curve.GetKey(0).time));
    // Clamped evaluation keeps a cache of its own, so it needs a separate call.
    curve.EvaluateClamped(curve.GetKey(0).time);
}

// Both caches must be back at a start time of infinity and segment 0. No finite time reaches such
// a start, so the next evaluation cannot take the cached segment for a match.
void KeysTestsExpectCachesInvalid(const AnimationCurveFloat& curve)
{
    EXPECT_EQ(curve.GetEvaluationCache().startTime, kKeysTestsInf);
    EXPECT_EQ(curve.GetEvaluationCache().segmentIndex, 0);
    EXPECT_EQ(curve.GetClampedCache().startTime, kKeysTestsInf);
    EXPECT_EQ(curve.GetClampedCache().segmentIndex, 0);
}

// A slope rule applied to key `index` of a curve, expecting one slope in and out.
struct KeysTestsSlopeRow
{
    const char* name;
    // Each key is given as time, value, in slope and out slope. The tables start the slopes at 9,
    // so a rule that writes just one side, or nothing, fails the comparison.
    std::vector<CurveTestKey> keys;
    int index;
    // Shifts the weight between the secants on either side of the key: for the smooth rule 1 is
    // the left one alone, -1 the right one alone and 0 their mean.
    float bias;
    float expected;
};

// The table is taken by reference so that N is deduced from it. Rule can be any callable that
// accepts the curve, the key index and the bias.
template<size_t N, typename Rule>
void KeysTestsCheckSlopeRows(const KeysTestsSlopeRow (&rows)[N], Rule rule)
{
    for (const KeysTestsSlopeRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = MakeCurveTestFloatCurve(row.keys);
        // Without this the cache check at the end of the loop would pass even for a rule that
        // leaves the caches alone.
        KeysTestsFillCache(curve);
        rule(curve, row.index, row.bias);
        // Slopes are quotients of floats, so the comparison allows a few units in the last place
        // instead of asking for identical bits.
        EXPECT_FLOAT_EQ(curve.GetKey(row.index).inSlope, row.expected);
        EXPECT_FLOAT_EQ(curve.GetKey(row.index).outSlope, row.expected);
        KeysTestsExpectCachesInvalid(curve);
    }
}
} // namespace

TEST(AnimationCurveKeys, ANewCurveIsEmptyClampedWithTheDefaultOrderAndInvalidCaches)
{
    AnimationCurveQuaternion curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.m_PreInfinity, static_cast<int32_t>(CurveWrapMode::Clamp));
    EXPECT_EQ(curve.m_PostInfinity, static_cast<int32_t>(CurveWrapMode::Clamp));
    EXPECT_EQ(curve.m_RotationOrder, kOrderZXY);
    EXPECT_EQ(curve.GetKeys().GetMemoryLabel(), kMemDynamicArray);
    // The evaluation cache and the clamped cache must start out alike, so one set of checks runs
    // over both.
    for (const AnimationCurveQuaternion::Cache* cache : {&curve.GetEvaluationCache(), &curve.GetClampedCache()})
    {
        EXPECT_EQ(cache->segmentIndex, 0);
        EXPECT_EQ(cache->startTime, kKeysTestsInf);
        // With the start at infinity and the end at 0 the cached interval is inside out, so no
        // time lies within it.
        EXPECT_EQ(cache->endTime, 0.0f);
        // Coefficients are zero in all four components, not the identity rotation.
        EXPECT_EQ(cache->d, Quaternionf(0, 0, 0, 0));
    }
    // An empty curve reports a reversed range, from plus to minus infinity. Both ends are
    // infinite, which is why HasFiniteRange has to be false.
    const auto [first, last] = curve.GetRange();
    EXPECT_EQ(first, kKeysTestsInf);
    EXPECT_EQ(last, -kKeysTestsInf);
    EXPECT_FALSE(curve.HasFiniteRange());
}

// AddKey returns the index at which the key landed, or -1 when it inserted nothing. Adding 0.5 to
// keys at 0, 1 and 2 returns 1 and shifts the last two up; adding 1.0 returns -1 and leaves the
// three keys as they were.
TEST(AnimationCurveKeys, AddKeyKeepsTimeOrderAndRefusesATimeAlreadyPresent)
{
    struct Row
    {
        const char* name;
        float time;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    const Row rows[] = {
        {"before every key", -1.0f, 0, {-1, 0, 1, 2}},
        {"between two keys", 0.5f, 1, {0, 0.5f, 1, 2}},
        {"after every key", 3.0f, 3, {0, 1, 2, 3}},
        {"an existing time is refused", 1.0f, -1, {0, 1, 2}},
        {"the first key's time is refused", 0.0f, -1, {0, 1, 2}},
        {"NaN has no place in the order", kKeysTestsNaN, -1, {0, 1, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2});
        KeysTestsFillCache(curve);
        // No key of the starting curve has the value 7, so finding it at the returned index proves
        // that the index belongs to the new key.
        EXPECT_EQ(curve.AddKey(Keyframe<float>(row.time, 7.0f)), row.expectedIndex);
        EXPECT_EQ(CurveTestTimes(curve), row.expectedTimes);
        if (row.expectedIndex >= 0)
        {
            EXPECT_EQ(curve.GetKey(row.expectedIndex).value, 7.0f);
        }
        // Dropped even when nothing was inserted.
        KeysTestsExpectCachesInvalid(curve);
    }
}

TEST(AnimationCurveKeys, AddKeyGrowsFromEmptyAndKeepsEveryKeyThroughReallocation)
{
    AnimationCurveVector3 curve;
    // Descending times insert at the front each time, moving every earlier key.
    for (int i = 99; i >= 0; --i)
        ASSERT_EQ(curve.AddKey(Keyframe<Vector3f>(static_cast<float>(i), Vector3f(static_cast<float>(i), 1, 2))), 0);
    // Fatal on purpose: the loop below reads keys 0 to 99 and must not run on a shorter array.
    ASSERT_EQ(curve.GetKeyCount(), 100);
    // Key i must hold time i again, with a value built from the same number. A key lost, doubled
    // or half copied while the array grew or shifted would break the match.
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, static_cast<float>(i));
        EXPECT_EQ(curve.GetKey(i).value, Vector3f(static_cast<float>(i), 1, 2));
    }
}

TEST(AnimationCurveKeys, AddKeyAtSmoothsTheNewKeyAndItsNeighbours)
{
    // Both old keys start with slopes of 9, so the test can tell that adding a key rewrites its
    // neighbours' slopes as well as its own.
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 9, 9}, {2, 0, 9, 9}});
    ASSERT_EQ(curve.AddKeyAt(1.0f, 5.0f), 1);
    // Key 0 takes the secant to its only neighbour, key 1 the mean of +5 and −5, key 2 −5.
    const float expected[] = {5.0f, 0.0f, -5.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(curve.GetKey(i).inSlope, expected[i]);
        EXPECT_FLOAT_EQ(curve.GetKey(i).outSlope, expected[i]);
    }
    // Time 2 is taken, so the call returns -1. The key count stays at 3, and the existing key's
    // slope of -5 is not disturbed.
    EXPECT_EQ(curve.AddKeyAt(2.0f, 1.0f), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -5.0f);
}

TEST(AnimationCurveKeys, AddKeyAtOnAnEmptyCurveLeavesASingleFlatKey)
{
    AnimationCurveFloat curve;
    EXPECT_EQ(curve.AddKeyAt(3.0f, 4.0f), 0);
    // A lone key has no neighbour to form a secant with, so its slopes are 0.
    EXPECT_EQ(curve.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);
    // Time 10 lies past the single key. A new curve clamps on both sides, so the key's value is
    // held there.
    EXPECT_EQ(curve.Evaluate(10.0f), 4.0f);
}

// A move compares the new time with the keys that remain once the moved key is out. Its own old
// time therefore does not count as a neighbour, and the returned index refers to the array after
// the move.
TEST(AnimationCurveKeys, MoveKeyKeepsOrderAndSnapsNearNeighboursBackToTheOldTime)
{
    struct Row
    {
        const char* name;
        std::vector<float> times;
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    // Moving key 1 of 0, 1, 2, 3 to 2.000001 leaves 0, 2, 3 to compare with; the gap to 2 is under
    // 1e-5, so the key goes back to time 1. Moving key 1 of 0, 1, 2 to exactly 2 is different:
    // that is the end of the remaining keys 0 and 2, so the result is -1 and the curve is one key
    // shorter. Callers must treat -1 as a lost key, not as an unchanged curve.
    const Row rows[] = {
        {"far from the remaining keys takes the new time", {0, 1, 2}, 1, 1.000005f, 1, {0, 1.000005f, 2}},
        {"within 1e-5 of the next key keeps the old time", {0, 1, 2, 3}, 1, 2.000001f, 1, {0, 1, 2, 3}},
        {"within 1e-5 of the first key keeps the old time", {0, 1, 2, 3}, 2, 0.000004f, 2, {0, 1, 2, 3}},
        {"within 1e-5 of the last key keeps the old time", {0, 1, 2, 3}, 1, 2.999995f, 1, {0, 1, 2, 3}},
        {"onto a remaining end key is refused and the key is gone", {0, 1, 2}, 1, 2.0f, -1, {0, 2}},
        {"past the range takes the new time", {0, 1, 2}, 0, 5.0f, 2, {1, 2, 5}},
        {"before the range takes the new time", {0, 1, 2}, 2, -3.0f, 0, {-3, 0, 1}},
        {"across the middle", {0, 1, 2, 3, 4}, 0, 2.5f, 2, {1, 2, 2.5f, 3, 4}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = KeysTestsCurveAt(row.times);
        // This is a copy, so changing its time and value does not touch the curve before MoveKey
        // runs.
        Keyframe<float> moved = curve.GetKey(row.index);
        moved.time = row.newTime;
        moved.value = 42.0f;
        EXPECT_EQ(curve.MoveKey(row.index, moved), row.expectedIndex);
        EXPECT_EQ(CurveTestTimes(curve), row.expectedTimes);
        if (row.expectedIndex >= 0)
        {
            EXPECT_EQ(curve.GetKey(row.expectedIndex).value, 42.0f);
        }
        KeysTestsExpectCachesInvalid(curve);
    }
}

TEST(AnimationCurveKeys, MoveKeyAcceptsAKeyReadFromTheCurveItself)
{
    // Moving a key to the time it already has must succeed: the key itself is not among those
    // compared, so the result is index 3 and not a refusal.
    AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2, 3});
    // The argument lives in the key array that the move rewrites.
    EXPECT_EQ(curve.MoveKey(3, curve.GetKey(3)), 3);
    EXPECT_EQ(CurveTestTimes(curve), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(curve.GetKey(3).value, 3.0f);
}

TEST(AnimationCurveKeys, ReplaceKeyWritesInPlaceWhileTheOrderHoldsAndReinsertsOtherwise)
{
    struct Row
    {
        const char* name;
        int index;
        float time;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    // Between its neighbours a key can be overwritten where it stands, because its index cannot
    // change. Otherwise it is taken out and inserted again: key 1 sent to time 3 leaves 0 and 2,
    // then lands at index 2. If the new time is already taken, the insert is refused and the old
    // key is gone too, so three keys become two. AddKey differs here, since its refusal costs
    // nothing.
    const Row rows[] = {
        {"strictly between its neighbours", 1, 1.5f, 1, {0, 1.5f, 2}},
        {"past the next key is reinserted", 1, 3.0f, 2, {0, 2, 3}},
        {"first key moved earlier stays first", 0, -1.0f, 0, {-1, 1, 2}},
        {"last key moved later stays last", 2, 9.0f, 2, {0, 1, 9}},
        {"onto a neighbour's time is refused", 1, 2.0f, -1, {0, 2}},
        {"onto a neighbour's time at the front is refused", 2, 0.0f, -1, {0, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2});
        KeysTestsFillCache(curve);
        EXPECT_EQ(curve.ReplaceKey(row.index, Keyframe<float>(row.time, 42.0f)), row.expectedIndex);
        EXPECT_EQ(CurveTestTimes(curve), row.expectedTimes);
        if (row.expectedIndex >= 0)
        {
            EXPECT_EQ(curve.GetKey(row.expectedIndex).value, 42.0f);
        }
        KeysTestsExpectCachesInvalid(curve);
    }
}

TEST(AnimationCurveKeys, RemoveKeysErasesAHalfOpenRange)
{
    struct Row
    {
        const char* name;
        // The first index is removed and the last is not: 1 and 3 take out keys 1 and 2. Equal
        // indices remove nothing, and last may equal the key count.
        int first, last;
        std::vector<float> expectedTimes;
    };
    const Row rows[] = {
        {"one key", 2, 3, {0, 1, 3, 4}},
        {"a middle run", 1, 3, {0, 3, 4}},
        {"the tail", 3, 5, {0, 1, 2}},
        {"everything", 0, 5, {}},
        {"an empty range", 2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2, 3, 4});
        KeysTestsFillCache(curve);
        curve.RemoveKeys(row.first, row.last);
        EXPECT_EQ(CurveTestTimes(curve), row.expectedTimes);
        // This holds for the empty range as well, so the caches are dropped even when no key goes.
        KeysTestsExpectCachesInvalid(curve);
    }
}

TEST(AnimationCurveKeys, RemoveInvalidKeysDropsNonFiniteTimesAndValuesButNotSlopes)
{
    // Keys 0 and 5 should survive. The four between them each have a NaN or infinite time or
    // value, while the last has bad numbers in its slopes alone.
    AnimationCurveFloat floats = MakeCurveTestFloatCurve({{0, 0, 0, 0},
                                                          {kKeysTestsNaN, 1, 0, 0},
                                                          {kKeysTestsInf, 1, 0, 0},
                                                          {1, -kKeysTestsInf, 0, 0},
                                                          {1.5f, kKeysTestsNaN, 0, 0},
                                                          {2, 2, kKeysTestsInf, kKeysTestsNaN}});
    floats.RemoveInvalidKeys();
    EXPECT_EQ(CurveTestTimes(floats), (std::vector<float>{0, 2}));
    // The infinite slope is still there, so the clean-up neither drops such a key nor repairs its
    // slope.
    EXPECT_EQ(floats.GetKey(1).inSlope, kKeysTestsInf);

    // One bad component is enough to drop a whole key: the first fails on y and the last on z,
    // which leaves the key at time 1.
    AnimationCurveVector3 vectors = MakeCurveTestCurve<Vector3f>({Keyframe<Vector3f>(0, Vector3f(0, kKeysTestsNaN, 0)),
                                                                  Keyframe<Vector3f>(1, Vector3f(1, 1, 1)),
                                                                  Keyframe<Vector3f>(2, Vector3f(0, 0, kKeysTestsInf))});
    vectors.RemoveInvalidKeys();
    EXPECT_EQ(CurveTestTimes(vectors), (std::vector<float>{1}));

    // The fourth component counts too; here it is the one that is infinite.
    AnimationCurveQuaternion rotations = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, -kKeysTestsInf)),
                                                                          Keyframe<Quaternionf>(1, Quaternionf(0, 0, 0, 1))});
    rotations.RemoveInvalidKeys();
    EXPECT_EQ(CurveTestTimes(rotations), (std::vector<float>{1}));
}

TEST(AnimationCurveKeys, SetKeysCopiesCleansAndSortsKeepingEqualTimesInGivenOrder)
{
    // The NaN time and the infinite value are dropped first. The rest, (2, 20), (0, 1), (1, 10)
    // and (0, 2), sorts to (0, 1), (0, 2), (1, 10), (2, 20). Equal times both stay, whereas AddKey
    // would refuse the second.
    const Keyframe<float> keys[] = {
        Keyframe<float>(2, 20), Keyframe<float>(kKeysTestsNaN, 0), Keyframe<float>(0, 1),
        Keyframe<float>(1, 10), Keyframe<float>(0, 2), Keyframe<float>(1, kKeysTestsInf),
    };
    AnimationCurveFloat curve(keys, 6);
    EXPECT_EQ(CurveTestTimes(curve), (std::vector<float>{0, 0, 1, 2}));
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 2.0f);

    KeysTestsFillCache(curve);
    // The source pointer aims into the array that SetKeys is about to replace, so the keys have to
    // be read before their storage is overwritten or released.
    curve.SetKeys(curve.GetKeys().data() + 2, 2);  // keys from the curve itself
    EXPECT_EQ(CurveTestTimes(curve), (std::vector<float>{1, 2}));
    KeysTestsExpectCachesInvalid(curve);

    // A null pointer is accepted together with a count of 0, and empties the curve.
    curve.SetKeys(nullptr, 0);
    EXPECT_EQ(curve.GetKeyCount(), 0);
}

TEST(AnimationCurveKeys, SetKeysSortsManyKeysStablyWhateverTheirOrder)
{
    // Odd counts and runs of equal times exercise every merge width and the uneven last run.
    for (int count : {2, 3, 17, 1000, 1025})
    {
        std::vector<Keyframe<float>> keys;
        // Seeding from the count gives each size its own sequence, the same on every run, so a
        // failure can be repeated.
        uint32_t state = 12345u + static_cast<uint32_t>(count);
        for (int i = 0; i < count; ++i)
        {
            // Unsigned arithmetic wraps by definition, so the overflow here is well defined.
            state = state * 1664525u + 1013904223u;
            // Only 13 different times exist, so any count above 13 must contain equal ones. The
            // value records the original position, which is what the stability check reads later.
            // The high bits are used because the low bits of such a generator repeat after short
            // periods.
            keys.push_back(Keyframe<float>(static_cast<float>((state >> 16) % 13), static_cast<float>(i)));
        }
        AnimationCurveFloat curve(keys.data(), count);
        ASSERT_EQ(curve.GetKeyCount(), count);
        for (int i = 1; i < count; ++i)
        {
            const Keyframe<float>& before = curve.GetKey(i - 1);
            const Keyframe<float>& after = curve.GetKey(i);
            ASSERT_LE(before.time, after.time) << "count " << count << " at " << i;
            if (before.time == after.time)
            {
                // Among equal times the original positions must still rise; a sort that swapped
                // two of them would put the larger value first.
                ASSERT_LT(before.value, after.value) << "count " << count << " at " << i;
            }
        }
    }
}

TEST(AnimationCurveKeys, FindSegmentAnswersOnlyStrictlyInsideTheRange)
{
    struct Row
    {
        const char* name;
        float time;
        int expected;
    };
    // Segment i runs from key i to key i + 1, without its start but with its end, so time 1
    // belongs to segment 0. The last key is the exception: time 2 ends segment 1 but is no longer
    // inside the range, so it gives -1.
    const Row rows[] = {
        {"exactly the first key", 0.0f, -1},
        {"just after the first key", 1e-6f, 0},
        {"inside the first segment", 0.5f, 0},
        {"at a middle key, the segment ending there", 1.0f, 0},
        {"inside the last segment", 1.5f, 1},
        {"exactly the last key", 2.0f, -1},
        {"after the range", 3.0f, -1},
        {"before the range", -1.0f, -1},
        {"NaN", kKeysTestsNaN, -1},
    };
    const AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.FindSegment(row.time), row.expected);
    }
    // Without two keys there is no segment to return, so the answer is -1 for an empty curve and
    // for a single key.
    EXPECT_EQ(AnimationCurveFloat().FindSegment(0.0f), -1);
    EXPECT_EQ(KeysTestsCurveAt({1}).FindSegment(kKeysTestsNaN), -1);
}

TEST(AnimationCurveKeys, FindSegmentFromHintLooksBesideTheHintThenSearches)
{
    struct Row
    {
        const char* name;
        int hint;
        float time;
        int expected;
    };
    // The answer at a key's own time depends on the route. Looking ahead from hint 2, time 3 gives
    // segment 3, which starts there; a full search without a hint gives segment 2, which ends
    // there. Looking back from hint 5, time 5 gives segment 4. Times outside the keys are clamped
    // to the first or last segment, 0 or 8 for these ten keys, where FindSegment would return -1.
    const Row rows[] = {
        {"no hint searches", -1, 4.5f, 4},
        {"no hint at a key time takes the segment ending there", -1, 3.0f, 2},
        {"inside the hinted segment", 2, 2.5f, 2},
        {"one segment on", 2, 3.5f, 3},
        {"two segments on", 2, 4.5f, 4},
        {"far ahead searches", 2, 8.5f, 8},
        {"ahead at a key time takes the segment starting there", 2, 3.0f, 3},
        {"one segment back", 5, 4.5f, 4},
        {"three segments back", 5, 2.5f, 2},
        {"far back searches", 5, 0.5f, 0},
        {"at the hinted key looking back", 5, 5.0f, 4},
        {"before the keys clamps to the first segment", -1, -5.0f, 0},
        {"after the keys clamps to the last segment", -1, 50.0f, 8},
        {"a hint past the keys is ignored", 99, 4.5f, 4},
    };
    const AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.FindSegmentFromHint(row.hint, row.time), row.expected);
    }
}

TEST(AnimationCurveKeys, FindClosestKeyIndexPrefersTheEarlierKeyOnATie)
{
    struct Row
    {
        const char* name;
        float time;
        int expected;
    };
    // The keys sit at 0, 1 and 3. Time 2 is 1 away from both key 1 and key 2, so the earlier one
    // wins; time 2.1 is 1.1 from key 1 and 0.9 from key 2, so it goes to key 2. Times outside the
    // range go to the nearest end key.
    const Row rows[] = {
        {"half-way goes to the earlier key", 0.5f, 0},
        {"nearer the later key", 0.6f, 1},
        {"half-way in a longer segment", 2.0f, 1},
        {"nearer the last key", 2.1f, 2},
        {"after every key", 10.0f, 2},
        {"before every key", -5.0f, 0},
        {"exactly a key", 1.0f, 1},
    };
    const AnimationCurveFloat curve = KeysTestsCurveAt({0, 1, 3});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.FindClosestKeyIndex(row.time), row.expected);
    }
    // An empty curve has no closest key, so callers must expect -1.
    EXPECT_EQ(AnimationCurveFloat().FindClosestKeyIndex(1.0f), -1);
}

TEST(AnimationCurveKeys, ScaleTimeStretchesTheCurveWithoutChangingItsShape)
{
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 1, 2}, {1, 3, -1, 4}, {2, 1, 0.5f, 0}});
    // Copied before the scaling, so it still holds the unscaled keys for the comparison below.
    const AnimationCurveFloat original = curve;
    KeysTestsFillCache(curve);
    curve.ScaleTime(2.0f);
    KeysTestsExpectCachesInvalid(curve);
    EXPECT_EQ(CurveTestTimes(curve), (std::vector<float>{0, 2, 4}));
    // Doubling the times halves the slopes, -1 to -0.5 and 4 to 2. Slope times segment length then
    // stays the same, and that product is what shapes a Hermite segment.
    EXPECT_EQ(curve.GetKey(1).inSlope, -0.5f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 2.0f);
    // A step of 0.125 is exact in binary, so the loop hits the key times 0, 1 and 2 exactly and
    // does run its last pass at 2.
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(curve.Evaluate(2.0f * t), original.Evaluate(t), 1e-5f);
    }
}

TEST(AnimationCurveKeys, WrapCodesTranslateBetweenScriptAndStoredCodes)
{
    struct Row
    {
        int32_t scriptCode;
        CurveWrapMode stored;
        int32_t readBack;
    };
    // Reading back need not return the code that was set: script code 1 is stored as Clamp, and
    // Clamp reads back as 8. The codes 16 and -1, which match no mode, also end up as Clamp.
    const Row rows[] = {
        {0, CurveWrapMode::Default, 0},
        {1, CurveWrapMode::Clamp, 8},
        {2, CurveWrapMode::Repeat, 2},
        {4, CurveWrapMode::PingPong, 4},
        {8, CurveWrapMode::Clamp, 8},
        {16, CurveWrapMode::Clamp, 8},
        {-1, CurveWrapMode::Clamp, 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scriptCode);
        AnimationCurveFloat curve = KeysTestsCurveAt({0, 1});
        KeysTestsFillCache(curve);
        curve.SetPreInfinity(row.scriptCode);
        KeysTestsExpectCachesInvalid(curve);
        // SetPreInfinity has just dropped the caches, so they are filled again to judge
        // SetPostInfinity by itself.
        KeysTestsFillCache(curve);
        curve.SetPostInfinity(row.scriptCode);
        KeysTestsExpectCachesInvalid(curve);
        EXPECT_EQ(curve.m_PreInfinity, static_cast<int32_t>(row.stored));
        EXPECT_EQ(curve.m_PostInfinity, static_cast<int32_t>(row.stored));
        EXPECT_EQ(curve.GetPreInfinity(), row.readBack);
        EXPECT_EQ(curve.GetPostInfinity(), row.readBack);
    }
}

TEST(AnimationCurveKeys, CopyingWrapCodesThroughScriptCodesKeepsEveryStoredCode)
{
    for (int32_t stored = 0; stored <= 3; ++stored)
    {
        SCOPED_TRACE(stored);
        AnimationCurveFloat source;
        source.m_PreInfinity = stored;
        // The two sides always differ, for example 1 before and 2 after, so a getter or setter
        // that touched the wrong side would be noticed.
        source.m_PostInfinity = 3 - stored;
        AnimationCurveFloat target;
        // The getter turns the stored code into a script code and the setter turns it back, so the
        // pair has to be an exact round trip for the stored codes 0 to 3.
        target.SetPreInfinity(source.GetPreInfinity());
        target.SetPostInfinity(source.GetPostInfinity());
        EXPECT_EQ(target.m_PreInfinity, stored);
        EXPECT_EQ(target.m_PostInfinity, 3 - stored);
    }
}

TEST(AnimationCurveKeys, ComputeSmoothSlopeWeighsTheTwoSecantsByBias)
{
    // Secants of the default keys: +2 on the left of key 1, −1 on its right.
    const std::vector<CurveTestKey> keys = {{0, 0, 9, 9}, {1, 2, 9, 9}, {3, 0, 9, 9}};
    // The left secant is weighted (1 + bias) / 2 and the right one (1 - bias) / 2: bias 0 gives
    // 0.5 * 2 + 0.5 * -1 = 0.5. A secant across less than 1e-5 counts as 0 but keeps its weight,
    // which is why that row expects half of the other secant. In the last row 1e10 / 1e-30 would
    // be 1e40, beyond the largest float of about 3.4e38.
    const KeysTestsSlopeRow rows[] = {
        {"bias 0 is the mean", keys, 1, 0.0f, 0.5f},
        {"bias 1 is the left secant", keys, 1, 1.0f, 2.0f},
        {"bias -1 is the right secant", keys, 1, -1.0f, -1.0f},
        {"first key: secant to its neighbour", keys, 0, 0.0f, 2.0f},
        {"last key: secant to its neighbour", keys, 2, 0.0f, -1.0f},
        {"end keys ignore the bias", keys, 0, 1.0f, 2.0f},
        {"a neighbour under 1e-5 away counts 0", {{0, 0, 9, 9}, {0.000005f, 1, 9, 9}, {1, 2, 9, 9}}, 1, 0.0f, 0.5f * 1.0f / (1.0f - 0.000005f)},
        // Two keys at one time: the end keys take the same guard as the middle ones.
        {"first of two keys at one time", {{1, 0, 9, 9}, {1, 5, 9, 9}}, 0, 0.0f, 0.0f},
        {"last of two keys at one time", {{1, 0, 9, 9}, {1, 5, 9, 9}}, 1, 0.0f, 0.0f},
        {"last key sharing its time with the one before", {{0, 0, 9, 9}, {1, 1, 9, 9}, {1, 3, 9, 9}}, 2, 0.0f, 0.0f},
        // The guard is the middle keys' 1e-5: a neighbour closer than that leaves the end flat.
        {"first key under 1e-5 from its neighbour", {{0, 0, 9, 9}, {0.000005f, 1, 9, 9}}, 0, 0.0f, 0.0f},
        {"last key under 1e-5 from its neighbour", {{0, 0, 9, 9}, {1, 1, 9, 9}, {1.000004f, 3, 9, 9}}, 2, 0.0f, 0.0f},
        {"first key just over 1e-5 from its neighbour", {{0, 0, 9, 9}, {0.00002f, 1, 9, 9}}, 0, 0.0f, 1.0f / 0.00002f},
        {"an end secant too steep for a float is flat", {{0, 0, 9, 9}, {1e-30f, 1e10f, 9, 9}}, 0, 0.0f, 0.0f},
    };
    KeysTestsCheckSlopeRows(rows, [](AnimationCurveFloat& curve, int index, float bias) { curve.ComputeSmoothSlope(index, bias); });
}

TEST(AnimationCurveKeys, SmoothSlopesNeedTwoKeys)
{
    // In and out slopes differ, so a rule that wrote either one, or made them equal, would be
    // caught. With a single key each of these calls must leave the key as it is.
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 1, 3, 4}});
    curve.ComputeSmoothSlope(0, 0.0f);
    curve.ComputeClampedAutoSlope(0, 0.0f);
    curve.ComputeLoopSmoothSlope(0, 0.0f);
    curve.SetLinearSegmentSlopes(0);
    EXPECT_EQ(curve.GetKey(0).inSlope, 3.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 4.0f);
}

TEST(AnimationCurveKeys, QuaternionSmoothSlopeAppliesTheRulePerComponent)
{
    // The last two keys share time 3 for the flat case at the end. Slopes are plain differences
    // per component over time, so the values need not be unit quaternions.
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                                                      Keyframe<Quaternionf>(1, Quaternionf(0.2f, 0, 0.4f, 0.8f)),
                                                                      Keyframe<Quaternionf>(3, Quaternionf(0.6f, 0, 0, 0.4f)),
                                                                      Keyframe<Quaternionf>(3, Quaternionf(0, 0, 0, 1))});
    // The bias is left out here, and the expected mean shows that the default acts as 0.
    curve.ComputeSmoothSlope(1);
    // Left secant (0.2, 0, 0.4, −0.2), right secant (0.2, 0, −0.2, −0.2): their mean.
    EXPECT_TRUE(CurveValuesNear(curve.GetKey(1).inSlope, Quaternionf(0.2f, 0, 0.1f, -0.2f), 1e-6f));
    EXPECT_EQ(curve.GetKey(1).inSlope, curve.GetKey(1).outSlope);
    curve.ComputeSmoothSlope(0);
    EXPECT_TRUE(CurveValuesNear(curve.GetKey(0).outSlope, Quaternionf(0.2f, 0, 0.4f, -0.2f), 1e-6f));
    // The last key shares its time with the one before: flat instead of infinite.
    curve.ComputeSmoothSlope(3);
    EXPECT_EQ(curve.GetKey(3).inSlope, Quaternionf(0, 0, 0, 0));
}

TEST(AnimationCurveKeys, ClampedAutoSlopeNeverOvershoots)
{
    // A key that is a peak, a dip or level with a neighbour gets slope 0, since any tilt would
    // carry the curve past its value. Otherwise the chord between the neighbours is the upper
    // limit. The uneven fall has chord -5/3 and the key has covered 1/5 of the drop, giving -5/3 *
    // 2/5 = -2/3. In the bias row the chord is 4/2 = 2, and 0.5 lies between the shares 0.375 and
    // 0.625. End keys are flat, unlike under the smooth rule.
    const KeysTestsSlopeRow rows[] = {
        {"local maximum is flat", {{0, 0, 9, 9}, {1, 2, 9, 9}, {2, 0, 9, 9}}, 1, 0.0f, 0.0f},
        {"local minimum is flat", {{0, 2, 9, 9}, {1, 0, 9, 9}, {2, 3, 9, 9}}, 1, 0.0f, 0.0f},
        {"a flat side is flat", {{0, 0, 9, 9}, {1, 0, 9, 9}, {2, 1, 9, 9}}, 1, 0.0f, 0.0f},
        {"first key is flat", {{0, 0, 9, 9}, {1, 1, 9, 9}, {2, 2, 9, 9}}, 0, 0.0f, 0.0f},
        {"last key is flat", {{0, 0, 9, 9}, {1, 1, 9, 9}, {2, 2, 9, 9}}, 2, 0.0f, 0.0f},
        {"an even rise takes the chord", {{0, 0, 9, 9}, {1, 1, 9, 9}, {2, 2, 9, 9}}, 1, 0.0f, 1.0f},
        {"an even fall takes the chord", {{0, 2, 9, 9}, {1, 1, 9, 9}, {2, 0, 9, 9}}, 1, 0.0f, -1.0f},
        {"an uneven fall is eased", {{0, 2, 9, 9}, {1, 1, 9, 9}, {3, -3, 9, 9}}, 1, 0.0f, -2.0f / 3.0f},
        {"steep left half is eased", {{0, 0, 9, 9}, {1, 3, 9, 9}, {2, 4, 9, 9}}, 1, 0.0f, 1.0f},
        {"steep right half is eased", {{0, 0, 9, 9}, {1, 1, 9, 9}, {2, 4, 9, 9}}, 1, 0.0f, 1.0f},
        {"bias between the two shares keeps the chord", {{0, 0, 9, 9}, {1, 1.5f, 9, 9}, {2, 4, 9, 9}}, 1, 0.5f, 2.0f},
        {"neighbours at one time give no secant", {{0, 0, 9, 9}, {0, 1, 9, 9}, {1, 2, 9, 9}}, 1, 0.0f, 0.0f},
    };
    KeysTestsCheckSlopeRows(rows, [](AnimationCurveFloat& curve, int index, float bias) { curve.ComputeClampedAutoSlope(index, bias); });
}

TEST(AnimationCurveKeys, LoopSmoothSlopeWrapsTheEndsAroundTheLoop)
{
    struct Row
    {
        const char* name;
        int index;
        float bias;
        float expected;
    };
    // Keys (0, 0), (1, 1), (3, 0): key 0's left neighbour is key 1 and the last key's right
    // neighbour is key 1, each over the plain (negative) time difference.
    const Row rows[] = {
        {"first key", 0, 0.0f, 1.0f},                // (0−1)/(0−1) and (1−0)/(1−0)
        {"last key", 2, 0.0f, -0.5f},                // (0−1)/(3−1) and (1−0)/(1−3)
        {"middle key", 1, 0.0f, 0.25f},              // 1/1 and −1/2
        {"middle key, left secant only", 1, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The last key repeats the first key's value, as in a closed loop, so the neighbour across
        // the seam is key 1 and not the duplicate. Key 1 has real neighbours on both sides and
        // gets the ordinary mean, (1 - 0.5) / 2 = 0.25.
        AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 9, 9}, {1, 1, 9, 9}, {3, 0, 9, 9}});
        curve.ComputeLoopSmoothSlope(row.index, row.bias);
        EXPECT_FLOAT_EQ(curve.GetKey(row.index).inSlope, row.expected);
        EXPECT_FLOAT_EQ(curve.GetKey(row.index).outSlope, row.expected);
    }
}

TEST(AnimationCurveKeys, AddLoopKeyRepeatsTheFirstKeyAndSmoothsBothEnds)
{
    // The first key starts with an out slope of 5 in each component, so the check further down
    // proves that closing the loop rewrites it.
    AnimationCurveVector3 curve = MakeCurveTestCurve<Vector3f>({Keyframe<Vector3f>(0, Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(5, 5, 5)),
                                                                Keyframe<Vector3f>(1, Vector3f(3, 2, 1))});
    curve.AddLoopKey(2.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(2).time, 2.0f);
    EXPECT_EQ(curve.GetKey(2).value, Vector3f(1, 2, 3));
    // Key 0: left secant from key 1 over −1, right secant to key 1 over +1: both (2, 0, −2).
    EXPECT_TRUE(CurveValuesNear(curve.GetKey(0).outSlope, Vector3f(2, 0, -2), 1e-6f));
    // Last key: left secant (−2, 0, 2), right secant to key 1 over −1: (−2, 0, 2).
    EXPECT_TRUE(CurveValuesNear(curve.GetKey(2).inSlope, Vector3f(-2, 0, 2), 1e-6f));

    // A time already present is refused, but the ends are still smoothed.
    curve.AddLoopKey(1.0f);
    EXPECT_EQ(curve.GetKeyCount(), 3);

    // An empty curve has no first key to repeat, so the call must add nothing.
    AnimationCurveVector3 empty;
    empty.AddLoopKey(1.0f);
    EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST(AnimationCurveKeys, LinearSlopesFollowTheChordsAndKeepTheCaches)
{
    // The chords are (2 - 0) / 1 = 2 and (0 - 2) / 2 = -1. The first key's in slope and the last
    // key's out slope border no segment, so they keep their 9.
    AnimationCurveFloat curve = MakeCurveTestFloatCurve({{0, 0, 9, 9}, {1, 2, 9, 9}, {3, 0, 9, 9}});
    curve.Evaluate(0.5f);
    // Remembered from a real evaluation, so that an unchanged start time later means the cache
    // survived the slope edit.
    const float cachedStart = curve.GetEvaluationCache().startTime;
    curve.MakeLinear();
    EXPECT_EQ(curve.GetKey(0).inSlope, 9.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, -1.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -1.0f);
    EXPECT_EQ(curve.GetKey(2).outSlope, 9.0f);
    EXPECT_EQ(curve.GetEvaluationCache().startTime, cachedStart);
    // MakeLinear leaves the caches alone, unlike the smooth and clamped rules, so the caller has
    // to invalidate them before evaluating with the new slopes. Time 2 is half-way from (1, 2) to
    // (3, 0), which gives 1.
    curve.InvalidateCache();
    EXPECT_FLOAT_EQ(curve.Evaluate(2.0f), 1.0f);
}
