/*
 * Checks how a MinMaxCurve is written and read back, and that its evaluation forms agree. Most
 * tests store a holder with StoreObject, sometimes patch the bytes, and read them into fresh
 * holders through both the plain binary and the type-checked reader, since each has to reach the
 * same state. A stand-alone struct writes the older layout so that its conversion can be tested.
 * The remaining tests compare four-lane with single evaluation on seeded random curves and pin
 * when a curve counts as optimized. The shared fixture also compares the particle label's live
 * bytes around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Math/Random.h"

namespace
{
using CurveHolder = MathFieldHolder<MinMaxCurve>;

// The first stored form: the same fields, the two constants of mode 3 kept as curve keys.
struct FirstFormCurve
{
    // Two constants is the default mode because that is the one whose stored meaning differs
    // between the two forms.
    uint16_t minMaxState = kMinMaxCurveTwoScalars;
    float scalar = 1.0f;
    float minScalar = 1.0f;
    AnimationCurveFloat maxCurve;
    AnimationCurveFloat minCurve;

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored type tree, where the type-checked reader can tell this
        // layout from the current version 2; the type name has to stay the same for the two to
        // match.
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        // Pads the two-byte mode to four bytes, so the scalar starts at byte 4.
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minScalar, "minScalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};

AnimationCurveFloat Keys(std::initializer_list<AnimationCurveFloat::KeyframeType> keys)
{
    const std::vector<AnimationCurveFloat::KeyframeType> list(keys);
    AnimationCurveFloat curve;
    curve.SetKeys(list.data(), int(list.size()));
    return curve;
}

// Every curve a test makes is a local of its body and is destroyed before TearDown runs, so a
// difference in the label's live bytes means a curve record was leaked or freed twice over.
class MinMaxCurveStoredFormTest : public testing::Test
{
protected:
    void SetUp() override { m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore); }
    int64_t m_LiveBefore = 0;
};

// The direct children of a node as "name:type", in stored order, so one comparison covers names,
// types and order.
std::vector<std::string> NodeTypes(TypeTreeIterator node)
{
    std::vector<std::string> types;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        types.push_back(std::string(child.Name()) + ":" + child.Type());
    return types;
}
} // namespace

TEST_F(MinMaxCurveStoredFormTest, TheStoredFieldsAndTheirTypes)
{
    CurveHolder holder;
    StoredObject stored = StoreObject(holder);
    const TypeTreeIterator curve = stored.tree.Root().FirstChild();
    EXPECT_EQ(std::string(curve.Type()), "MinMaxCurve");
    EXPECT_EQ(curve.GetNode().m_Version, 2);
    EXPECT_EQ(NodeTypes(curve), (std::vector<std::string>{"minMaxState:UInt16", "scalar:float", "minScalar:float",
                                    "maxCurve:AnimationCurve", "minCurve:AnimationCurve"}));
    // A constant holds no curve records, even after its stored form was built and written.
    EXPECT_EQ(holder.m_Field.GetMaxCurve(), nullptr);
    EXPECT_EQ(holder.m_Field.GetMinCurve(), nullptr);
}

TEST_F(MinMaxCurveStoredFormTest, CurvesTheModeDoesNotUseAreWrittenEmptyAndReadIntoScratch)
{
    CurveHolder written;
    written.m_Field.Reset(kMinMaxCurveCurve, 2.0f);
    // Gives the field a min curve that its one-curve mode does not use; its keys must make no
    // difference to the stored bytes.
    written.m_Field.EditMinCurve() = Keys({{0.0f, 7.0f, 0.0f, 0.0f}, {1.0f, 7.0f, 0.0f, 0.0f}});
    const StoredObject stored = StoreObject(written);

    // The same field holding only the max curve: the unused min record never reaches the bytes.
    CurveHolder plain;
    plain.m_Field.Reset(kMinMaxCurveCurve, 2.0f);
    EXPECT_EQ(StoreObject(plain).bytes, stored.bytes);

    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind == 0 ? "binary" : "type-checked");
        CurveHolder read;
        // A key already in the reading field, with a value found nowhere in the stored data, shows
        // whether the empty stored curve overwrites it.
        read.m_Field.EditMinCurve() = Keys({{0.0f, 3.0f, 0.0f, 0.0f}});
        const bool outOfRange = kind == 0 ? ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read).outOfRange
                                          : ReadTypeChecked(stored.tree, stored.bytes, read).outOfRange;
        EXPECT_FALSE(outOfRange);
        EXPECT_EQ(read.m_Field.GetMode(), kMinMaxCurveCurve);
        ASSERT_NE(read.m_Field.GetMaxCurve(), nullptr);
        EXPECT_EQ(read.m_Field.GetMaxCurve()->curve.GetKeyCount(), 2);
        EXPECT_TRUE(read.m_Field.IsOptimized());
        // The scalar 2 times the curve's 0.5 at the middle.
        EXPECT_FLOAT_EQ(read.m_Field.Evaluate(0.5f, 0.0f), 1.0f);
        // The stored empty min curve leaves the record that was there alone.
        ASSERT_EQ(read.m_Field.GetMinCurve()->curve.GetKeyCount(), 1);
        EXPECT_EQ(read.m_Field.GetMinCurve()->curve.GetKey(0).value, 3.0f);
    }
}

TEST_F(MinMaxCurveStoredFormTest, ReadingACurveModeMakesItsRecordsAndRefreshesTheOptimizedFlag)
{
    struct Case
    {
        const char* name;
        // The mode decides which records must exist after reading: the max curve in both modes,
        // the min curve only with two curves.
        int16_t mode;
        int keys;
        bool optimized;
    };
    const Case cases[] = {
        {"one curve of 3 keys", kMinMaxCurveCurve, 3, true},
        {"two curves of 3 keys", kMinMaxCurveTwoCurves, 3, true},
        {"one curve of 4 keys", kMinMaxCurveCurve, 4, false},
        {"two curves of 4 keys", kMinMaxCurveTwoCurves, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveHolder written;
        written.m_Field.Reset(c.mode, 1.5f);
        // Both curves are filled even in the one-curve mode, so a min record appearing after the
        // read would be noticed below.
        for (AnimationCurveFloat* curve : {&written.m_Field.EditMaxCurve(), &written.m_Field.EditMinCurve()})
        {
            *curve = AnimationCurveFloat();
            // Times run from exactly 0 to exactly 1, so only the key count decides the flag: 3
            // keys give (0, 0), (0.5, 1), (1, 4), and 4 keys end at (1, 9).
            for (int k = 0; k < c.keys; ++k)
                curve->AddKeyAt(float(k) / float(c.keys - 1), float(k * k));
        }
        const StoredObject stored = StoreObject(written);
        CurveHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, binary);
        CurveHolder checked;
        ReadTypeChecked(stored.tree, stored.bytes, checked);
        for (CurveHolder* read : {&binary, &checked})
        {
            EXPECT_EQ(read->m_Field.IsOptimized(), c.optimized);
            ASSERT_NE(read->m_Field.GetMaxCurve(), nullptr);
            EXPECT_EQ(read->m_Field.GetMaxCurve()->curve.GetKeyCount(), c.keys);
            EXPECT_EQ(read->m_Field.GetMinCurve() != nullptr, c.mode == kMinMaxCurveTwoCurves);
            // Writing the read field again must reproduce the bytes, which covers the key values
            // and slopes that are not compared one by one.
            EXPECT_EQ(StoreObject(*read).bytes, stored.bytes);
        }
    }
}

TEST_F(MinMaxCurveStoredFormTest, AnUnknownStoredModeReadsAsTheConstant)
{
    CurveHolder written;
    written.m_Field.Reset(kMinMaxCurveScalar, 4.0f);
    StoredObject stored = StoreObject(written);
    // minMaxState is the first stored word of the field.
    for (uint16_t mode : {uint16_t(4), uint16_t(0x7FFF), uint16_t(0xFFFF)})
    {
        // Modes run from 0 to 3, so 4 is the first unknown one; 0xFFFF becomes −1 if it is held as
        // a signed 16-bit value.
        SCOPED_TRACE(mode);
        // Each mode patches its own copy, leaving the stored original intact for the next.
        std::vector<uint8_t> bytes = stored.bytes;
        std::memcpy(bytes.data(), &mode, sizeof(mode));
        CurveHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
        CurveHolder checked;
        ReadTypeChecked(stored.tree, bytes, checked);
        for (CurveHolder* read : {&binary, &checked})
        {
            EXPECT_EQ(read->m_Field.GetMode(), kMinMaxCurveScalar);
            EXPECT_FALSE(read->m_Field.IsOptimized());
            float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
            float r[4] = {0.0f, 0.5f, 1.0f, 0.3f};
            float out[4];
            read->m_Field.Evaluate4(t, r, out);
            // A constant ignores both time and random value, so four different pairs must all give
            // the stored scalar.
            for (float value : out)
                EXPECT_EQ(value, 4.0f);
        }
    }
}

TEST_F(MinMaxCurveStoredFormTest, TheFirstFormsTwoConstantsAreTheFirstKeysTimesTheScalar)
{
    struct Case
    {
        const char* name;
        AnimationCurveFloat minCurve;
        AnimationCurveFloat maxCurve;
        // The two constants expected after reading, not values that are stored.
        float minScalar;
        float scalar;
    };
    const Case cases[] = {
        {"both keyed", Keys({{0.0f, 0.5f, 0.0f, 0.0f}, {1.0f, 9.0f, 0.0f, 0.0f}}), Keys({{0.0f, 2.0f, 0.0f, 0.0f}}), 2.0f, 8.0f},
        {"no min key", AnimationCurveFloat(), Keys({{0.3f, -1.0f, 0.0f, 0.0f}}), 0.0f, -4.0f},
        {"no keys", AnimationCurveFloat(), AnimationCurveFloat(), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With the stored scalar 4, the first case gives 0.5 × 4 = 2 and 2 × 4 = 8. The second
        // key's 9 takes no part, nor does the key time 0.3 in the second case, and a curve without
        // keys gives 0.
        MathFieldHolder<FirstFormCurve> old;
        old.m_Field.scalar = 4.0f;
        // A value no case expects: the stored min scalar must not survive the conversion.
        old.m_Field.minScalar = 123.0f;
        old.m_Field.minCurve = c.minCurve;
        old.m_Field.maxCurve = c.maxCurve;
        const StoredObject stored = StoreObject(old);
        CurveHolder read;
        // The type-checked reader is given the stored tree and with it version 1; the plain binary
        // read takes only the bytes.
        ReadTypeChecked(stored.tree, stored.bytes, read);
        EXPECT_EQ(read.m_Field.GetMode(), kMinMaxCurveTwoScalars);
        EXPECT_EQ(read.m_Field.GetMinScalar(), c.minScalar);
        EXPECT_EQ(read.m_Field.GetScalar(), c.scalar);
        // Once the constants are taken from the keys, the mode needs no curve records, so none may
        // remain.
        EXPECT_EQ(read.m_Field.GetMinCurve(), nullptr);
        EXPECT_EQ(read.m_Field.GetMaxCurve(), nullptr);
    }

    // In the other modes the first form reads like the current one.
    MathFieldHolder<FirstFormCurve> curveMode;
    curveMode.m_Field.minMaxState = kMinMaxCurveCurve;
    curveMode.m_Field.scalar = 2.0f;
    curveMode.m_Field.maxCurve = Keys({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 0.0f, 0.0f}});
    const StoredObject stored = StoreObject(curveMode);
    CurveHolder read;
    ReadTypeChecked(stored.tree, stored.bytes, read);
    EXPECT_EQ(read.m_Field.GetScalar(), 2.0f);
    // The last key's 3 times the scalar 2; the scalar is applied at evaluation and not folded into
    // the keys.
    EXPECT_EQ(read.m_Field.Evaluate(1.0f, 0.0f), 6.0f);
}

namespace
{
// A random curve: 0 to 5 keys, ends sometimes off 0 and 1, random slopes, sometimes stepped.
AnimationCurveFloat RandomCurve(Rand& random)
{
    const int count = int(random.Get() % 6u);
    std::vector<AnimationCurveFloat::KeyframeType> keys;
    const bool offEnds = random.Get() % 4u == 0u;
    for (int k = 0; k < count; ++k)
    {
        // A single key gets a random time, which also avoids dividing by count − 1 = 0.
        float time = count == 1 ? random.GetFloat() : float(k) / float(count - 1);
        // Maps 0 to 0.05 and 1 to 0.95, so neither end key sits on the range's edge.
        if (offEnds)
            time = time * 0.9f + 0.05f;
        // Values in a braced list are evaluated from left to right, so the draws come in a fixed
        // order and a seed gives the same curves again.
        AnimationCurveFloat::KeyframeType key{time, random.GetFloat() * 10.0f - 5.0f, random.GetFloat() * 8.0f - 4.0f,
            random.GetFloat() * 8.0f - 4.0f};
        // An infinite slope makes the segment after this key a step.
        if (random.Get() % 16u == 0u)
            key.outSlope = INFINITY;
        keys.push_back(key);
    }
    AnimationCurveFloat curve;
    if (!keys.empty())
        curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}
} // namespace

TEST_F(MinMaxCurveStoredFormTest, EveryLaneOfTheFourParticleFormIsTheSingleEvaluation)
{
    Rand random(20270102u);
    // Only the curve modes are counted, so constants cannot help either total past its minimum.
    int optimizedSeen = 0;
    int generalSeen = 0;
    for (int i = 0; i < 10000; ++i)
    {
        MinMaxCurve curve;
        const int16_t mode = int16_t(random.Get() % 4u);
        curve.Reset(mode, random.GetFloat() * 6.0f - 3.0f);
        curve.SetMinScalar(random.GetFloat() * 6.0f - 3.0f);
        if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves)
        {
            curve.EditMaxCurve() = RandomCurve(random);
            curve.EditMinCurve() = RandomCurve(random);
        }
        // The keys were replaced through the references the Edit calls return, so the flag is
        // brought up to date before it picks the evaluation path.
        curve.RefreshOptimizedFlag();
        (curve.IsOptimized() ? optimizedSeen : generalSeen) += mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
        float t[4];
        float r[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // From −0.1 to 1.1, so times before the first key and after the last are covered too.
            t[lane] = random.GetFloat() * 1.2f - 0.1f;
            r[lane] = random.GetFloat();
        }
        float four[4];
        curve.Evaluate4(t, r, four);
        for (int lane = 0; lane < 4; ++lane)
        {
            // The comparison is exact, with no tolerance: a change to the arithmetic of one form
            // has to be made in the other as well.
            const float single = curve.Evaluate(t[lane], r[lane]);
            // NaN never arises here: the keys are finite.
            ASSERT_EQ(four[lane], single) << "curve " << i << " mode " << mode << " lane " << lane;
        }
    }
    // Both paths were exercised.
    EXPECT_GT(optimizedSeen, 1000);
    // About half of the 10000 curves use a curve mode, which leaves ample room for 1000 on each
    // path.
    EXPECT_GT(generalSeen, 1000);
}

TEST_F(MinMaxCurveStoredFormTest, TheTwoSegmentFormFollowsTheKeyCountAndTheEnds)
{
    struct Case
    {
        const char* name;
        std::vector<AnimationCurveFloat::KeyframeType> keys;
        bool optimized;
    };
    // The cases bracket the tolerance at the ends: a first key 0.00005 from 0 still counts as
    // being there, one 0.001 away does not. A lone key qualifies wherever it lies, as 0.4 shows.
    const Case cases[] = {
        {"3 keys", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}, true},
        {"4 keys", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}, false},
        {"first key at 0.00005", {{0.00005f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f, 0.0f}}, true},
        {"first key at 0.001", {{0.001f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f, 0.0f}}, false},
        {"last key at 0.99995", {{0.0f, 1.0f, 0.0f, 0.0f}, {0.99995f, 2.0f, 0.0f, 0.0f}}, true},
        {"one key", {{0.4f, 3.0f, 0.0f, 0.0f}}, true},
        {"no keys", {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        curve.Reset(kMinMaxCurveCurve, 2.0f);
        AnimationCurveFloat keys;
        if (!c.keys.empty())
            keys.SetKeys(c.keys.data(), int(c.keys.size()));
        curve.EditMaxCurve() = keys;
        curve.RefreshOptimizedFlag();
        EXPECT_EQ(curve.IsOptimized(), c.optimized);
    }
    // Three keys: the split key's time belongs to the first segment.
    MinMaxCurve split;
    split.Reset(kMinMaxCurveCurve, 1.0f);
    split.EditMaxCurve() = Keys({{0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    split.RefreshOptimizedFlag();
    // Stops the test here if the flag is off, because the optimized form is read directly below.
    ASSERT_TRUE(split.IsOptimized());
    EXPECT_FLOAT_EQ(split.Evaluate(0.25f, 0.0f), 1.0f);
    EXPECT_EQ(split.GetMaxCurve()->optimized.split, 0.25f);
}

TEST_F(MinMaxCurveStoredFormTest, AStoredKeyCountPastTheBytesLeftIsRefusedAndTheKeysStay)
{
    CurveHolder written;
    written.m_Field.Reset(kMinMaxCurveCurve, 1.0f);
    // Three keys are stored while the reading fields start with two, so a count of at most 2 shows
    // that the stored keys were not taken.
    written.m_Field.EditMaxCurve() = Keys({{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 2.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 0.0f, 0.0f}});
    const StoredObject stored = StoreObject(written);
    // The max curve's key count follows the mode, its padding and the two scalars.
    for (int32_t count : {0x7FFFFFFF, 1000000, -5})
    {
        // The counts cover a size whose byte total overflows 32 bits, one merely larger than the
        // data, and a negative one.
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = stored.bytes;
        // Byte 12 is 2 for the mode, 2 of padding and 4 for each of the two scalars.
        std::memcpy(bytes.data() + 12, &count, sizeof(count));
        CurveHolder binary;
        binary.m_Field.Reset(kMinMaxCurveCurve, 1.0f);
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
        CurveHolder checked;
        checked.m_Field.Reset(kMinMaxCurveCurve, 1.0f);
        ReadTypeChecked(stored.tree, bytes, checked);
        for (CurveHolder* read : {&binary, &checked})
        {
            ASSERT_NE(read->m_Field.GetMaxCurve(), nullptr);
            EXPECT_LE(read->m_Field.GetMaxCurve()->curve.GetKeyCount(), 2) << "no key read from past the bytes";
            float t[4] = {0.0f, 0.3f, 0.7f, 1.0f};
            float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float out[4];
            // The results are not compared: the call has to get through with whatever keys the
            // refused read left.
            read->m_Field.Evaluate4(t, r, out);
        }
    }
}
