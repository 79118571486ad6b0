/*
 * Checks the packed form of rotation curves at two levels. Single records are compressed and
 * decompressed to compare item counts, bit widths, raw bytes and decoded keys; whole arrays go
 * through CompressRotationCurves and DecompressRotationCurves to check resizing and log messages.
 * Key and CurveOf build the input, and RoundTrip packs and unpacks it while keeping the packed
 * record for inspection. Since bytes are compared literally, a change to the packing order, the
 * rounding or the bit widths shows up here even if a round trip still works.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/CompressedAnimationCurve.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// The text includes the clip name, so the test that looks for it must pass "Walk" to
// CompressRotationCurves.
const char* const kNegativeTimeMessage = "Animation Clip Walk contains negative time keys. This may cause your "
                                         "animation to look wrong, as negative time keys are not supported in "
                                         "compressed animation clips!";

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const dynamic_array<uint8_t>& data)
{
    return Bytes(data.begin(), data.end());
}

// In- and out-slope get the same value, and the defaults are the identity with zero slopes. A test
// that varies only times or values therefore adds nothing to the slope data.
Keyframe<Quaternionf> Key(float time, Quaternionf value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
    Quaternionf slope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f))
{
    Keyframe<Quaternionf> key;
    key.time = time;
    key.value = value;
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

QuaternionCurve CurveOf(const std::vector<Keyframe<Quaternionf>>& keys, const char* path = "Root/Hips")
{
    QuaternionCurve record;
    record.path = path;
    // Straight into the key array: the tests need keys in the given order, decreasing times too.
    for (const auto& key : keys)
        record.curve.GetKeys().push_back(key);
    // The keys were added behind the curve's back, so anything it has cached must be dropped by
    // hand.
    record.curve.InvalidateCache();
    return record;
}

// A failed Decompress is recorded but does not stop the test, so callers still check the key count
// before they index. Pass packed to look at the stored form as well; null skips the copy.
QuaternionCurve RoundTrip(const QuaternionCurve& record, CompressedAnimationCurve* packed = nullptr)
{
    CompressedAnimationCurve compressed;
    compressed.Compress(record);
    QuaternionCurve back;
    EXPECT_TRUE(compressed.Decompress(back));
    if (packed != nullptr)
        *packed = compressed;
    return back;
}
} // namespace

TEST(CompressedAnimationCurve, CurveWithoutKeysPacksToEmptyVectors)
{
    QuaternionCurve record = CurveOf({});
    // The two wrap modes differ, so swapping them on either way would be noticed.
    record.curve.m_PreInfinity = 1;
    record.curve.m_PostInfinity = 0;
    CompressedAnimationCurve packed;
    packed.Compress(record);
    EXPECT_EQ(packed.m_Path, "Root/Hips");
    EXPECT_EQ(packed.m_Times.m_NumItems, 0u);
    EXPECT_EQ(packed.m_Times.m_BitSize, 0u);
    EXPECT_TRUE(packed.m_Times.m_Data.empty());
    EXPECT_EQ(packed.m_Values.m_NumItems, 0u);
    EXPECT_TRUE(packed.m_Values.m_Data.empty());
    EXPECT_EQ(packed.m_Slopes.m_NumItems, 0u);
    // These are the results of a minimum and maximum search over no values: the minimum stays at
    // +infinity, the maximum at -infinity, and maximum minus minimum is -infinity.
    EXPECT_EQ(packed.m_Slopes.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(packed.m_Slopes.m_Start, std::numeric_limits<float>::infinity());
    // The width stays at 6 with no slopes to store, unlike slopes that are present but all zero,
    // which take 0 bits.
    EXPECT_EQ(packed.m_Slopes.m_BitSize, 6u);
    EXPECT_TRUE(packed.m_Slopes.m_Data.empty());
    EXPECT_EQ(packed.m_PreInfinity, 1);
    EXPECT_EQ(packed.m_PostInfinity, 0);
    // The vectors belong to the clip's arrays.
    EXPECT_EQ(packed.m_Times.m_Data.GetMemoryLabel(), kMemDynamicArray);

    QuaternionCurve back;
    back.curve.m_RotationOrder = 2;
    // The target starts with a key of its own, so a count of 0 afterwards proves that unpacking
    // clears old keys.
    back.curve.GetKeys().push_back(Key(3.0f));
    EXPECT_TRUE(packed.Decompress(back));
    EXPECT_EQ(back.curve.GetKeyCount(), 0);
    EXPECT_EQ(back.path, "Root/Hips");
    EXPECT_EQ(back.curve.m_PreInfinity, 1);
    EXPECT_EQ(back.curve.m_PostInfinity, 0);
    EXPECT_EQ(back.curve.m_RotationOrder, 2) << "the rotation order is not kept";
}

TEST(CompressedAnimationCurve, TimesAreTruncatedHundredthsStoredAsDifferences)
{
    // Each row gives the input times, the expected bit width and bytes, and the times after
    // decoding, which may differ from the input through truncation or the shift to 0.
    struct Case
    {
        const char* name;
        std::vector<float> times;
        uint32_t bits;
        Bytes data;
        std::vector<float> decoded;
    };
    // The width is what the largest stored difference needs: 50 fits in 6 bits, 100 in 7. A
    // negative difference wraps to a large unsigned number and forces 32 bits for the whole curve,
    // and differences of 0 need no bits, leaving just the item count to tell how many keys there
    // are.
    const Case cases[] = {
        // Items 0, 50, 50 at 6 bits, least significant bit first:
        // bits 0-5 = 000000, bits 6-11 = 0,1,0,0,1,1, bits 12-17 = 0,1,0,0,1,1.
        {"0, 0.5 and 1.0", {0.0f, 0.5f, 1.0f}, 6, {0x80, 0x2C, 0x03}, {0.0f, 0.5f, 1.0f}},
        // 123 = 1111011 in 7 bits.
        {"1.234 truncates to 1.23", {1.234f}, 7, {0x7B}, {1.23f}},
        // 100, then -50 as 0xFFFFFFCE: 32 bits each.
        {"decreasing times wrap and come back", {1.0f, 0.5f}, 32, {0x64, 0x00, 0x00, 0x00, 0xCE, 0xFF, 0xFF, 0xFF},
            {1.0f, 0.5f}},
        // The earliest time is moved to 0: 0 and 100.
        {"negative times shift to 0", {-0.5f, 0.5f}, 7, {0x00, 0x32}, {0.0f, 1.0f}},
        {"all at 0", {0.0f, 0.0f}, 0, {}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Keyframe<Quaternionf>> keys;
        for (float t : c.times)
            keys.push_back(Key(t));
        CompressedAnimationCurve packed;
        const QuaternionCurve back = RoundTrip(CurveOf(keys), &packed);
        EXPECT_EQ(packed.m_Times.m_NumItems, c.times.size());
        EXPECT_EQ(packed.m_Times.m_BitSize, c.bits);
        EXPECT_EQ(BytesOf(packed.m_Times.m_Data), c.data);
        ASSERT_EQ(back.curve.GetKeyCount(), static_cast<int>(c.decoded.size()));
        for (size_t i = 0; i < c.decoded.size(); ++i)
        {
            EXPECT_EQ(back.curve.GetKey(static_cast<int>(i)).time, c.decoded[i]) << i;
        }
    }
}

TEST(CompressedAnimationCurve, RotationsPackIndexSignAndThreeComponents)
{
    // The tolerance belongs to the row, because the first row pins the decoded numbers themselves
    // while the others allow for the coarse steps.
    struct Case
    {
        const char* name;
        Quaternionf value;
        Bytes data;
        Quaternionf decoded;
        double tolerance;
    };
    // A rotation takes 32 bits: 2 for the index of the largest component, 1 for its sign, and 9 +
    // 10 + 10 for the others, in x, y, z, w order. A component v is stored as trunc((v + 1) / 2 ·
    // max), so 0 becomes 255 of 511 and decodes to 2 · 255 / 511 - 1 = -0.0019569. The largest is
    // rebuilt from unit length. In the tie row y decodes to 0.49902, z and w to 0.49951, which
    // makes x 0.50195, just inside the 2e-3 allowed.
    const Case cases[] = {
        // Index 3 (w): bits 1,1; sign 0; x = 255 in 9 bits; y = 511 and z = 511 in 10 bits each:
        // 3 | 0 << 2 | 255 << 3 | 511 << 12 | 511 << 22 = 0x7FDFF7FB.
        {"the identity picks w", Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), {0xFB, 0xF7, 0xDF, 0x7F},
            Quaternionf(-0.0019569f, -0.0009775f, -0.0009775f, 0.9999971f), 1e-7},
        // Index 0 (x) on a tie; y is the 9-bit one: trunc(0.75 · 511) = 383, z and w trunc(0.75 · 1023)
        // = 767: 0 | 0 << 2 | 383 << 3 | 767 << 12 | 767 << 22 = 0xBFEFFBF8.
        {"ties go to the earliest component", Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), {0xF8, 0xFB, 0xEF, 0xBF},
            Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 2e-3},
        // Index 2 (z), sign 1; then x and y in 10 bits each, trunc(0.5 · 1023) = 511, and w, the 9-bit
        // one, trunc(0.7179 · 511) = 366: 2 | 1 << 2 | 511 << 3 | 511 << 13 | 366 << 23 = 0xB73FEFFE.
        {"a negative largest component keeps its sign", Quaternionf(0.0f, 0.0f, -0.9f, 0.4358899f),
            {0xFE, 0xEF, 0x3F, 0xB7}, Quaternionf(0.0f, 0.0f, -0.9f, 0.4358899f), 5e-3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedAnimationCurve packed;
        const QuaternionCurve back = RoundTrip(CurveOf({Key(0.0f, c.value)}), &packed);
        EXPECT_EQ(packed.m_Values.m_NumItems, 1u);
        EXPECT_EQ(BytesOf(packed.m_Values.m_Data), c.data);
        ASSERT_EQ(back.curve.GetKeyCount(), 1);
        const Quaternionf& q = back.curve.GetKey(0).value;
        EXPECT_NEAR(q.x, c.decoded.x, c.tolerance);
        EXPECT_NEAR(q.y, c.decoded.y, c.tolerance);
        EXPECT_NEAR(q.z, c.decoded.z, c.tolerance);
        EXPECT_NEAR(q.w, c.decoded.w, c.tolerance);
        // Compared with the decoded value and not the input: the identity's z goes in as 0 and
        // comes back as about -0.00098, so its sign bit is set.
        EXPECT_EQ(std::signbit(q.z), std::signbit(c.decoded.z));
    }
}

TEST(CompressedAnimationCurve, SlopesPackInSlopesAloneUnlessAnOutSlopeDiffers)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts with equal slopes; changing y of the out-slope alone is enough to make the whole
    // curve store out-slopes too.
    Keyframe<Quaternionf> differing = Key(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    differing.outSlope.y = 0.5f;
    Keyframe<Quaternionf> infinite = Key(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Quaternionf(inf, 0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        std::vector<Keyframe<Quaternionf>> keys;
        uint32_t items;
        uint32_t bits;
        size_t dataBytes;
    };
    // Two keys give 8 slopes when in-slopes suffice and 16 when out-slopes are stored as well. At
    // 6 bits that is 48 bits or 6 bytes, and 96 bits or 12 bytes. Slopes that are all zero span no
    // range, so they keep their item count but need no data.
    const Case cases[] = {
        {"equal in- and out-slopes: 4 per key",
            {Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(1, 0, 0, 0)), Key(1.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 2, 0, 0))},
            8, 6, 6},
        {"one differing component: 8 per key", {Key(0.0f), differing}, 16, 6, 12},
        {"all slopes zero: no bits, no data", {Key(0.0f), Key(1.0f)}, 8, 0, 0},
        {"an infinite slope", {Key(0.0f), infinite}, 8, 6, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedAnimationCurve packed;
        const QuaternionCurve back = RoundTrip(CurveOf(c.keys), &packed);
        EXPECT_EQ(packed.m_Slopes.m_NumItems, c.items);
        EXPECT_EQ(packed.m_Slopes.m_BitSize, c.bits);
        EXPECT_EQ(packed.m_Slopes.m_Data.size(), c.dataBytes);
        ASSERT_EQ(back.curve.GetKeyCount(), static_cast<int>(c.keys.size()));
        for (size_t k = 0; k < c.keys.size(); ++k)
        {
            const Keyframe<Quaternionf>& key = back.curve.GetKey(static_cast<int>(k));
            const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
            const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
            const Quaternionf& wantIn = c.keys[k].inSlope;
            const Quaternionf& wantOut = c.keys[k].outSlope;
            const float expectIn[4] = {wantIn.x, wantIn.y, wantIn.z, wantIn.w};
            const float expectOut[4] = {wantOut.x, wantOut.y, wantOut.z, wantOut.w};
            for (int i = 0; i < 4; ++i)
            {
                // Picks out the row with the infinite slope, which works because that key is the
                // last of its curve. One infinite slope makes the shared range infinite, so the
                // finite slopes lose their values as well. The continue is needed because a
                // comparison with NaN would fail.
                if (c.keys.back().inSlope.x == inf)
                {
                    EXPECT_TRUE(std::isnan(in[i]) && std::isnan(out[i])) << "every slope of the curve decodes to NaN";
                    continue;
                }
                // Six bits over the slopes' range: within half a step of 1/63 of it.
                EXPECT_NEAR(in[i], expectIn[i], 2.0 / 63.0 * 0.5 + 1e-6) << k << "," << i;
                // When in-slopes alone are stored, the out-slopes must come back as copies of
                // them, so both are checked alike. The tolerance is taken from the widest finite
                // range in the table, 0 to 2, and is looser than needed for the row that spans 0
                // to 1.
                EXPECT_NEAR(out[i], expectOut[i], 2.0 / 63.0 * 0.5 + 1e-6) << k << "," << i;
            }
        }
    }
}

TEST(CompressedAnimationCurve, NegativeFirstKeysAreToldOncePerCall)
{
    struct Case
    {
        const char* name;
        // One curve is built for each entry, with this as its first key and a second key one
        // second later.
        std::vector<float> firstTimes;
        size_t messages;
    };
    // The first row has two curves below 0 and still expects one message, so the notice belongs to
    // the call and not to the curve.
    const Case cases[] = {
        {"several curves below 0", {-0.5f, 0.0f, -1.0f}, 1},
        {"a first key at -0.000005 is within the tolerance", {-0.000005f}, 0},
        {"no negative keys", {0.0f, 1.0f}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<QuaternionCurve> curves(kMemAnimation);
        for (float t : c.firstTimes)
            curves.push_back(CurveOf({Key(t), Key(t + 1.0f)}));
        dynamic_array<CompressedAnimationCurve> records(kMemAnimation);
        // Capturing starts after the curves are built, so the entries counted below come from the
        // compression call.
        LogCapture log;
        CompressRotationCurves("Walk", -1234, curves, records);
        EXPECT_EQ(records.size(), curves.size());
        EXPECT_EQ(log.CountContaining(kNegativeTimeMessage), c.messages);
        for (const CapturedLogEntry& entry : log.Entries())
        {
            // The notice is plain log output, neither a warning nor an error, and carries the
            // instance ID that was handed in.
            EXPECT_EQ(entry.type, kLogTypeLog);
            EXPECT_EQ(entry.instanceID, -1234);
        }
    }
}

TEST(CompressedAnimationCurve, ClipConversionsResizeToTheOtherSide)
{
    dynamic_array<QuaternionCurve> curves(kMemAnimation);
    curves.push_back(CurveOf({Key(0.0f), Key(1.0f)}, "A"));
    curves.push_back(CurveOf({Key(0.0f)}, "B"));
    dynamic_array<CompressedAnimationCurve> records(kMemAnimation);
    // Five records for two curves: the call has to shrink the target, or stale records would be
    // left at the end.
    records.resize_initialized(5);
    CompressRotationCurves("Walk", 0, curves, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].m_Path, "B");

    dynamic_array<QuaternionCurve> back(kMemAnimation);
    for (int i = 0; i < 4; ++i)
        back.push_back(CurveOf({Key(5.0f)}, "surplus"));
    // The target holds four curves and must end with two. The paths and the differing key counts,
    // 2 and 1, show that the remaining elements were overwritten in order.
    DecompressRotationCurves("Walk", 0, records, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, "A");
    EXPECT_EQ(back[0].curve.GetKeyCount(), 2);
    EXPECT_EQ(back[1].path, "B");
    EXPECT_EQ(back[1].curve.GetKeyCount(), 1);
}

TEST(CompressedAnimationCurve, RecordsWhoseCountsDisagreeDecodeToEmptyCurves)
{
    // Each row damages one sound record through spoil. Lambdas without captures convert to the
    // plain function pointer, so a spoil function can work on nothing but the record it is given.
    struct Case
    {
        const char* name;
        void (*spoil)(CompressedAnimationCurve&);
    };
    // The sound record has 3 keys: times of 6 bits in 3 bytes, 3 values and 24 slopes. So 1000
    // times would need 750 bytes, and 13 slopes match neither 12 nor 24.
    const Case cases[] = {
        {"times claim more items than their bytes hold", [](CompressedAnimationCurve& r) { r.m_Times.m_NumItems = 1000; }},
        {"times of 33 bits", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 33; }},
        {"times' bytes cut short", [](CompressedAnimationCurve& r) { r.m_Times.m_Data.pop_back(); }},
        {"fewer values than keys", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 2; }},
        {"more values than keys", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 4; }},
        {"values' bytes cut short", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.pop_back(); }},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 13; }},
        {"fewer than 4n slopes", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 4; }},
        {"slopes of 25 bits", [](CompressedAnimationCurve& r) { r.m_Slopes.m_BitSize = 25; }},
        {"slopes' bytes cut short", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Data.pop_back(); }},
        {"a huge item count", [](CompressedAnimationCurve& r) {
             // Times and values get the same count, so they still agree with each other. The sizes
             // need wide arithmetic: 0xFFFFFFFF items of 6 bits, rounded up to bytes as (bits + 7)
             // / 8 in 32 bits, would wrap round to 0.
             r.m_Times.m_NumItems = 0xFFFFFFFFu;
             r.m_Values.m_NumItems = 0xFFFFFFFFu;
         }},
    };
    QuaternionCurve source = CurveOf({Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(1, 0, 0, 0)),
        Key(0.5f, Quaternionf(0, 1, 0, 0), Quaternionf(0, 1, 0, 0)), Key(1.0f, Quaternionf(1, 0, 0, 0), Quaternionf(0, 0, 1, 0))});
    // Key 1 had equal slopes until here; the difference in x makes the record store out-slopes, 24
    // items instead of 12.
    source.curve.GetKeys()[1].outSlope.x = 3.0f;  // 8n slopes
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<CompressedAnimationCurve> records(kMemAnimation);
        records.resize_initialized(1);
        records[0].Compress(source);
        // Establishes that the record is sound before the damage, so the failure checked next is
        // due to spoil alone.
        ASSERT_TRUE(records[0].IsConsistent());
        c.spoil(records[0]);
        EXPECT_FALSE(records[0].IsConsistent());
        dynamic_array<QuaternionCurve> curves(kMemAnimation);
        // The target begins with the three source keys, so the zero count below shows that a
        // rejected record clears the curve and does not leave old keys in place.
        curves.push_back(source);
        LogCapture log;
        DecompressRotationCurves("Walk", 77, records, curves);
        // The damaged record keeps its place as an empty curve, so the array still matches the
        // records one to one.
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_EQ(curves[0].curve.GetKeyCount(), 0);
        EXPECT_EQ(curves[0].path, "Root/Hips");
        // One error for the one bad record, naming both clip and curve path so the broken data can
        // be found.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "AnimationClip 'Walk' has a corrupt compressed rotation curve for 'Root/Hips'");
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        EXPECT_EQ(log.Entries()[0].instanceID, 77);
    }
}
