// The stored form of curves: the type tree, the binary bytes in both byte orders for the three
// value types, round trips, type-checked reads of the current layout and of older ones (both the
// fixed-stride and the field-by-field element reads), and key counts that cannot be true.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Fragment of the message that a refused key count logs. The corruption test counts captured
// messages containing it and expects exactly one per read, so it has to stay a substring of the
// logged text.
const char kCurveCorrupted[] = "is corrupted!";
// The start time by which these tests recognise an invalid curve cache. It also serves as an
// infinite slope in one layout case.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using FloatCurveHolder = MathFieldHolder<AnimationCurveFloat>;

// Keys (0, 0, 0, 0) and (1, 1, 0, 0), pre-infinity Clamp, post-infinity Repeat, rotation order 4.
FloatCurveHolder MakeTwoKeyCurve()
{
    FloatCurveHolder holder;
    const Keyframe<float> keys[2] = {Keyframe<float>(0, 0), Keyframe<float>(1, 1)};
    holder.m_Field.SetKeys(keys, 2);
    // The three codes differ from one another, so a transfer that exchanged two of them would fail
    // the comparisons.
    holder.m_Field.m_PreInfinity = 2;
    holder.m_Field.m_PostInfinity = 1;
    holder.m_Field.m_RotationOrder = 4;
    return holder;
}

// Compares keys as runs of raw floats beginning at `time`, which relies on a key being nothing but
// contiguous floats. The comparison is exact: infinite slopes match each other, but a NaN would
// fail even against itself. The count is asserted first so that the loop cannot index past the
// keys of `expected`; a failed assertion leaves this helper, not the calling test.
template<typename T>
void ExpectSameCurve(const AnimationCurve<T>& actual, const AnimationCurve<T>& expected)
{
    ASSERT_EQ(actual.GetKeyCount(), expected.GetKeyCount());
    for (int i = 0; i < actual.GetKeyCount(); ++i)
    {
        SCOPED_TRACE(i);
        const float* a = &actual.GetKey(i).time;
        const float* e = &expected.GetKey(i).time;
        // The float count follows from the value type: 16 / 4 = 4 for float keys, 40 / 4 = 10 for
        // Vector3f and 52 / 4 = 13 for Quaternionf.
        for (size_t k = 0; k < sizeof(Keyframe<T>) / sizeof(float); ++k)
            EXPECT_EQ(a[k], e[k]) << "float " << k;
    }
    EXPECT_EQ(actual.m_PreInfinity, expected.m_PreInfinity);
    EXPECT_EQ(actual.m_PostInfinity, expected.m_PostInfinity);
    EXPECT_EQ(actual.m_RotationOrder, expected.m_RotationOrder);
}

// One layout row: a curve holder, written, compared with the expected bytes, read back.
struct CurveLayoutCase
{
    const char* name;
    // The callables hide the curve's value type, so float, vector and rotation curves can share
    // one list of cases.
    std::function<std::vector<uint8_t>(bool swapped)> write;
    std::function<std::vector<uint8_t>(bool swapped)> expected;
    std::function<void(bool swapped, const std::vector<uint8_t>& stored)> readBack;
};

// Builds the three steps of a case around `holder`. Each lambda captures its own copy, so the case
// stays valid after the argument is gone and no step can disturb the curve another one uses.
template<typename T>
CurveLayoutCase MakeCurveLayoutCase(const char* name, MathFieldHolder<AnimationCurve<T>> holder)
{
    CurveLayoutCase c;
    c.name = name;
    // Mutable because a field list takes its curve by non-const reference even when writing, and a
    // captured copy is otherwise const.
    c.write = [holder](bool swapped) mutable
    {
        return swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(holder) : WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
    };
    // Assembles the expected bytes from the curve's accessors instead of its field list, so a
    // wrong order or a dropped field in the transfer cannot cancel out on both sides.
    c.expected = [holder](bool swapped)
    {
        const AnimationCurve<T>& curve = holder.m_Field;
        StoredBytes bytes(swapped);
        bytes.I32(curve.GetKeyCount());
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            const float* floats = &curve.GetKey(i).time;
            for (size_t k = 0; k < sizeof(Keyframe<T>) / sizeof(float); ++k)
                bytes.Value(floats[k]);
        }
        bytes.I32(curve.m_PreInfinity).I32(curve.m_PostInfinity).I32(curve.m_RotationOrder);
        return bytes.Bytes();
    };
    c.readBack = [holder](bool swapped, const std::vector<uint8_t>& stored)
    {
        // A destination with keys and both caches filled: the read replaces all of it.
        MathFieldHolder<AnimationCurve<T>> back;
        const Keyframe<T> stale[2] = {Keyframe<T>(0, CurveValueTraits<T>::Zero()), Keyframe<T>(1, CurveValueTraits<T>::Zero())};
        back.m_Field.SetKeys(stale, 2);
        // Evaluating in both ways fills both caches. The check below confirms that the evaluation
        // cache really left its invalid state; otherwise finding it invalid after the read would
        // prove nothing.
        back.m_Field.Evaluate(0.5f);
        back.m_Field.EvaluateClamped(0.5f);
        EXPECT_NE(back.m_Field.GetEvaluationCache().startTime, kInfinity);
        const StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, back)
                                              : ReadStoredBytes<BinaryStreamReadTransfer>(stored, back);
        // Together with the end position, this shows that the read consumed exactly the stored
        // bytes: it neither ran past them nor left any of the three codes unread.
        EXPECT_FALSE(read.outOfRange);
        EXPECT_EQ(read.endPosition, stored.size());
        ExpectSameCurve(back.m_Field, holder.m_Field);
        // The caches are never stored: both are invalid after the read.
        EXPECT_EQ(back.m_Field.GetEvaluationCache().startTime, kInfinity);
        EXPECT_EQ(back.m_Field.GetClampedCache().startTime, kInfinity);
    };
    return c;
}

std::vector<CurveLayoutCase> MakeCurveLayoutCases()
{
    // The cases cover different sizes: no keys take 4 + 12 = 16 bytes, two float keys 4 + 2 * 16 +
    // 12 = 48, one Vector3f key 4 + 40 + 12 = 56 and two Quaternionf keys 4 + 2 * 52 + 12 = 120.
    std::vector<CurveLayoutCase> cases;
    cases.push_back(MakeCurveLayoutCase("two float keys", MakeTwoKeyCurve()));
    // No keys: the count and the three codes.
    FloatCurveHolder empty;
    empty.m_Field.m_PostInfinity = 0;
    cases.push_back(MakeCurveLayoutCase("no keys", empty));
    FloatCurveHolder slopes = MakeTwoKeyCurve();
    // An infinite slope has to come through unchanged, since keys are stored and read without
    // being checked.
    slopes.m_Field.GetKeys()[0].outSlope = kInfinity;
    slopes.m_Field.GetKeys()[1].inSlope = -2.5f;
    cases.push_back(MakeCurveLayoutCase("float slopes", slopes));
    MathFieldHolder<AnimationCurveVector3> vectors;
    // The components run from 1 to 9 without repeats, so exchanged axes, or a value exchanged with
    // a slope, would show.
    const Keyframe<Vector3f> vectorKey(0.5f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    vectors.m_Field.SetKeys(&vectorKey, 1);
    cases.push_back(MakeCurveLayoutCase("Vector3f key", vectors));
    MathFieldHolder<AnimationCurveQuaternion> rotations;
    const Keyframe<Quaternionf> rotationKeys[2] = {
        Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1), Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8)),
        Keyframe<Quaternionf>(2, Quaternionf(0, 1, 0, 0))};
    rotations.m_Field.SetKeys(rotationKeys, 2);
    // Differs from the 4 that a new curve starts with, so the destination can only end up with 0
    // by reading the stored code.
    rotations.m_Field.m_RotationOrder = 0;
    cases.push_back(MakeCurveLayoutCase("Quaternionf keys", rotations));
    return cases;
}

// Older layouts, for the type-checked read: a key without "inSlope", and one with a flag and
// padding inside (so its elements have no fixed stride), under curves without "m_RotationOrder".
struct KeyWithoutInSlope
{
    // The member order is also the order of the brace initialisers in the tests: {0, 1, 2} means
    // time 0, value 1 and outSlope 2. Stored, such a key takes 12 bytes where the current one
    // takes 16.
    float time = 0;
    float value = 0;
    float outSlope = 0;

    // The type name and version equal those of the current key, so the two layouts differ in their
    // field lists alone.
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(outSlope, "outSlope");
    }
};

// A key with a flag and padding inside; `kStoresOutSlope` false leaves "outSlope" out as well.
template<bool kStoresOutSlope>
struct PaddedKey
{
    // The initialiser order is time, selected, value, inSlope, outSlope. The flag has no
    // counterpart in the current key, so a read by name has to step over it and its padding to
    // reach the value.
    float time = 0;
    bool selected = false;
    float value = 0;
    float inSlope = 0;
    float outSlope = 0;

    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(selected, "selected");
        // Without this padding the keys could be read at a fixed stride, and the key-by-key path
        // would go untested.
        transfer.Align();
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        // The member exists in both variants but is written in one. With `kStoresOutSlope` false,
        // its value never reaches the stored bytes.
        if constexpr (kStoresOutSlope)
            transfer.Transfer(outSlope, "outSlope");
    }
};
using KeyWithPaddedFlag = PaddedKey<true>;
// Read key by key, with a field missing.
using KeyWithPaddedFlagWithoutOutSlope = PaddedKey<false>;

template<class Key>
struct OlderCurve
{
    // Uses the current field names, type name and version, so each stored field finds its match in
    // today's curve. The rotation order has none, and the reading curve must keep its own.
    dynamic_array<Key> m_Curve;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve", kTransferMetaHidden);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kTransferMetaHidden);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kTransferMetaHidden);
    }
};

// A curve layout that stores no keys at all.
struct CodesOnly
{
    // Leaves out the post-infinity code and the rotation order as well as the keys, so a read must
    // leave those alone too.
    int32_t m_PreInfinity = 0;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    }
};

// Raw bytes of a curve: a count and as many floats as given, then the three codes.
std::vector<uint8_t> RawCurveBytes(bool swapped, int32_t count, const std::vector<float>& floats)
{
    // The count is written as given and is not derived from `floats`, which lets a caller store a
    // count that contradicts the bytes behind it.
    StoredBytes bytes(swapped);
    bytes.I32(count);
    for (float value : floats)
        bytes.Value(value);
    // The codes follow even when the count is false, so their 12 bytes are also within reach of a
    // read that takes them for key data.
    bytes.I32(2).I32(2).I32(4);
    return bytes.Bytes();
}
} // namespace

TEST(AnimationCurveTransfer, BinaryFormIsCountKeysAndCodesInEitherByteOrder)
{
    for (const CurveLayoutCase& c : MakeCurveLayoutCases())
    {
        SCOPED_TRACE(c.name);
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(swapped ? "swapped" : "native");
            const std::vector<uint8_t> written = c.write(swapped);
            // Checks the written bytes before reading them back: a round trip alone would also
            // pass if writing and reading shared the same mistake.
            EXPECT_EQ(written, c.expected(swapped));
            c.readBack(swapped, written);
        }
    }
}

TEST(AnimationCurveTransfer, TwoFloatKeysAreTheFortyEightBytesOfTheirFields)
{
    FloatCurveHolder holder = MakeTwoKeyCurve();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
    // Spelled out as literals, independent of the curve's accessors: a 4-byte count, two keys of
    // 16 bytes and three codes of 4 give 4 + 32 + 12 = 48.
    const std::vector<uint8_t> expected = StoredBytes(false)
                                              .I32(2)
                                              .Value(0.0f).Value(0.0f).Value(0.0f).Value(0.0f)
                                              .Value(1.0f).Value(1.0f).Value(0.0f).Value(0.0f)
                                              .I32(2).I32(1).I32(4)
                                              .Bytes();
    EXPECT_EQ(written, expected);
    ASSERT_EQ(written.size(), 48u);

    // Read back, the first evaluation fills the invalid cache.
    FloatCurveHolder back;
    ReadStoredBytes<BinaryStreamReadTransfer>(written, back);
    EXPECT_EQ(back.m_Field.GetEvaluationCache().startTime, kInfinity);
    // Halfway between (0, 0) and (1, 1) with both slopes zero, the symmetric curve passes through
    // 0.5. The cache then starts at 0, the time of the first key.
    EXPECT_FLOAT_EQ(back.m_Field.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(back.m_Field.GetEvaluationCache().startTime, 0.0f);
}

TEST(AnimationCurveTransfer, TypeTreeOfFloatAndVectorCurves)
{
    struct Row
    {
        int level;
        const char* type;
        const char* name;
        // -1 marks a node without a fixed size. The key array varies in length, so its vector and
        // the curve and holder around it have none either, while a float key is fixed at 4 * 4 =
        // 16 bytes.
        int32_t byteSize;
        int16_t version;
        // Bits that must be set; the hidden flag given to "m_Curve" is inherited below it.
        uint32_t flags;
    };
    // Rows are listed depth first: a node comes before its children, and `level` tells how deep it
    // lies.
    const std::vector<Row> floatRows = {
        {0, "TestMathFieldHolder", "Base", -1, 1, 0},
        {1, "AnimationCurve", "m_Field", -1, 2, 0},
        {2, "vector", "m_Curve", -1, 1, kTransferMetaHidden | kTransferMetaAnyChildAligned},
        {3, "Array", "Array", -1, 1, kTransferMetaAlignBytes},
        {4, "int", "size", 4, 1, 0},
        {4, "Keyframe", "data", 16, 2, 0},
        {5, "float", "time", 4, 1, 0},
        {5, "float", "value", 4, 1, 0},
        {5, "float", "inSlope", 4, 1, 0},
        {5, "float", "outSlope", 4, 1, 0},
        {2, "int", "m_PreInfinity", 4, 1, kTransferMetaHidden},
        {2, "int", "m_PostInfinity", 4, 1, kTransferMetaHidden},
        {2, "int", "m_RotationOrder", 4, 1, kTransferMetaHidden},
    };
    FloatCurveHolder floats;
    const std::vector<MathTypeTreeRow> built = BuildMathTypeTreeRows(floats);
    // Fatal on a mismatch, because the loop and the array check below index `built` by the
    // positions in `floatRows`.
    ASSERT_EQ(built.size(), floatRows.size());
    for (size_t i = 0; i < built.size(); ++i)
    {
        SCOPED_TRACE(floatRows[i].name);
        EXPECT_EQ(built[i].level, floatRows[i].level);
        EXPECT_EQ(built[i].type, floatRows[i].type);
        EXPECT_EQ(built[i].name, floatRows[i].name);
        EXPECT_EQ(built[i].byteSize, floatRows[i].byteSize);
        EXPECT_EQ(built[i].version, floatRows[i].version);
        // Masks with the expected bits first, so additional flags do not fail the row and an
        // expected value of 0 checks nothing.
        EXPECT_EQ(built[i].metaFlag & floatRows[i].flags, floatRows[i].flags);
    }
    EXPECT_EQ(built[3].isArray, 1);

    // A Vector3f key is 40 bytes, its value a "Vector3f" of "x", "y", "z".
    MathFieldHolder<AnimationCurveVector3> vectors;
    const std::vector<MathTypeTreeRow> vectorRows = BuildMathTypeTreeRows(vectors);
    // Guards the fixed indices below: 5 is the key, 6 its time, 7 its value and 8 the value's
    // first component. The key size is 4 + 3 * 12 = 40 bytes.
    ASSERT_GT(vectorRows.size(), 8u);
    EXPECT_EQ(vectorRows[5].type, "Keyframe");
    EXPECT_EQ(vectorRows[5].byteSize, 40);
    EXPECT_EQ(vectorRows[7].type, "Vector3f");
    EXPECT_EQ(vectorRows[7].name, "value");
    EXPECT_EQ(vectorRows[8].name, "x");
    MathFieldHolder<AnimationCurveQuaternion> rotations;
    const std::vector<MathTypeTreeRow> rotationRows = BuildMathTypeTreeRows(rotations);
    // One time and three quaternions: 4 + 3 * 16 = 52 bytes.
    EXPECT_EQ(rotationRows[5].byteSize, 52);
    EXPECT_EQ(rotationRows[7].type, "Quaternionf");
}

TEST(AnimationCurveTransfer, TypeCheckedReadOfTheCurrentLayout)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        FloatCurveHolder holder = MakeTwoKeyCurve();
        // Gives the two slopes distinct non-zero values, so a read that mixed up their names or
        // left them at zero would be caught.
        holder.m_Field.GetKeys()[1].inSlope = 0.75f;
        holder.m_Field.GetKeys()[0].outSlope = -1.25f;
        // Yields the type tree along with the bytes. The checked read needs both, as it finds the
        // fields through the stored tree.
        const StoredObject stored = StoreObject(holder, swapped);
        // A destination whose cache is filled: the read leaves it invalid.
        FloatCurveHolder back = MakeTwoKeyCurve();
        back.m_Field.Evaluate(0.5f);
        const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        EXPECT_FALSE(read.outOfRange);
        ExpectSameCurve(back.m_Field, holder.m_Field);
        EXPECT_EQ(back.m_Field.GetEvaluationCache().startTime, kInfinity);

        MathFieldHolder<AnimationCurveQuaternion> rotations;
        const Keyframe<Quaternionf> key(1, Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8), Quaternionf(9, 10, 11, 12));
        rotations.m_Field.SetKeys(&key, 1);
        const StoredObject storedRotations = StoreObject(rotations, swapped);
        MathFieldHolder<AnimationCurveQuaternion> rotationsBack;
        ReadTypeChecked(storedRotations.tree, storedRotations.bytes, rotationsBack, SwapOption(swapped));
        ExpectSameCurve(rotationsBack.m_Field, rotations.m_Field);
    }
}

TEST(AnimationCurveTransfer, TypeCheckedReadOfOlderLayoutsKeepsWhatIsNotStored)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // Keys without "inSlope", read at the stored stride: every inSlope is zero.
        MathFieldHolder<OlderCurve<KeyWithoutInSlope>> noInSlope;
        noInSlope.m_Field.m_Curve.push_back({0.0f, 1.0f, 2.0f});
        noInSlope.m_Field.m_Curve.push_back({1.0f, 3.0f, 4.0f});
        noInSlope.m_Field.m_PreInfinity = 1;
        noInSlope.m_Field.m_PostInfinity = 0;
        const StoredObject stored = StoreObject(noInSlope, swapped);
        FloatCurveHolder back;
        // Neither stored nor the value of a new curve, so finding 5 afterwards shows that the read
        // left the field alone instead of resetting it.
        back.m_Field.m_RotationOrder = 5;
        ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        ASSERT_EQ(back.m_Field.GetKeyCount(), 2);
        EXPECT_EQ(back.m_Field.GetKey(1).time, 1.0f);
        EXPECT_EQ(back.m_Field.GetKey(1).value, 3.0f);
        EXPECT_EQ(back.m_Field.GetKey(1).outSlope, 4.0f);
        EXPECT_EQ(back.m_Field.GetKey(0).inSlope, 0.0f);
        EXPECT_EQ(back.m_Field.GetKey(1).inSlope, 0.0f);
        EXPECT_EQ(back.m_Field.m_PreInfinity, 1);
        EXPECT_EQ(back.m_Field.m_PostInfinity, 0);
        // Not stored: the rotation order keeps its value (4 for a new curve).
        EXPECT_EQ(back.m_Field.m_RotationOrder, 5);
        FloatCurveHolder fresh;
        ReadTypeChecked(stored.tree, stored.bytes, fresh, SwapOption(swapped));
        EXPECT_EQ(fresh.m_Field.m_RotationOrder, 4);

        // Keys with padding inside have no fixed stride: each is looked up on its own.
        MathFieldHolder<OlderCurve<KeyWithPaddedFlag>> padded;
        padded.m_Field.m_Curve.push_back({0.0f, true, 5.0f, 6.0f, 7.0f});
        padded.m_Field.m_Curve.push_back({2.0f, false, 8.0f, 9.0f, 10.0f});
        // With a third key, an error in stepping from one padded key to the next shows up in the
        // later keys even if the first is read correctly.
        padded.m_Field.m_Curve.push_back({3.0f, true, 11.0f, 12.0f, 13.0f});
        const StoredObject storedPadded = StoreObject(padded, swapped);
        FloatCurveHolder paddedBack;
        const StoredReadResult read = ReadTypeChecked(storedPadded.tree, storedPadded.bytes, paddedBack, SwapOption(swapped));
        EXPECT_FALSE(read.outOfRange);
        ASSERT_EQ(paddedBack.m_Field.GetKeyCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const KeyWithPaddedFlag& expected = padded.m_Field.m_Curve[i];
            const Keyframe<float>& key = paddedBack.m_Field.GetKey(i);
            EXPECT_EQ(key.time, expected.time);
            EXPECT_EQ(key.value, expected.value);
            EXPECT_EQ(key.inSlope, expected.inSlope);
            EXPECT_EQ(key.outSlope, expected.outSlope);
        }
    }
}

TEST(AnimationCurveTransfer, TypeCheckedReadStartsEveryStoredKeyFromZero)
{
    // Read over a curve whose three keys are all 9s: a field the stored keys lack must read as
    // zero, never as what the curve held at that index before.
    auto readOverNines = [](const auto& storedKeys, bool swapped)
    {
        using Key = typename std::decay_t<decltype(storedKeys)>::value_type;
        // Stores the given keys in the older curve layout that matches their type, then reads them
        // over the prefilled curve and returns the result.
        MathFieldHolder<OlderCurve<Key>> old;
        for (const Key& key : storedKeys)
            old.m_Field.m_Curve.push_back(key);
        const StoredObject stored = StoreObject(old, swapped);
        FloatCurveHolder back;
        // Three keys are in place while each call stores two, so the read has to shrink the array
        // as well as clear it. A 9 left in a slope would reveal a key that was reused without
        // being zeroed.
        const Keyframe<float> nines[3] = {Keyframe<float>(0, 9, 9, 9), Keyframe<float>(1, 9, 9, 9), Keyframe<float>(2, 9, 9, 9)};
        back.m_Field.SetKeys(nines, 3);
        ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        return back;
    };
    auto expectKeys = [](const AnimationCurveFloat& curve, const std::vector<Keyframe<float>>& expected)
    {
        // Stops the lambda before the loop can index past `expected`; the calling test itself
        // continues.
        ASSERT_EQ(curve.GetKeyCount(), int(expected.size()));
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(curve.GetKey(i).time, expected[i].time);
            EXPECT_EQ(curve.GetKey(i).value, expected[i].value);
            EXPECT_EQ(curve.GetKey(i).inSlope, expected[i].inSlope);
            EXPECT_EQ(curve.GetKey(i).outSlope, expected[i].outSlope);
        }
    };
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        {
            SCOPED_TRACE("at the stored stride, without inSlope");
            const std::vector<KeyWithoutInSlope> stored = {{0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 4.0f}};
            // The stored {0, 1, 2} is time, value, outSlope and so becomes the key (0, 1, 0, 2):
            // the missing inSlope is 0, not the earlier 9.
            expectKeys(readOverNines(stored, swapped).m_Field, {Keyframe<float>(0, 1, 0, 2), Keyframe<float>(1, 3, 0, 4)});
        }
        {
            SCOPED_TRACE("key by key, without outSlope");
            const std::vector<KeyWithPaddedFlagWithoutOutSlope> stored = {{0.0f, true, 5.0f, 6.0f}, {2.0f, false, 8.0f, 9.5f}};
            // The stored {2, false, 8, 9.5} becomes (2, 8, 9.5, 0): the flag is dropped and the
            // missing outSlope reads as zero.
            expectKeys(readOverNines(stored, swapped).m_Field, {Keyframe<float>(0, 5, 6, 0), Keyframe<float>(2, 8, 9.5f, 0)});
        }
    }
}

TEST(AnimationCurveTransfer, TypeCheckedReadWithoutStoredKeysKeepsTheKeys)
{
    MathFieldHolder<CodesOnly> codes;
    codes.m_Field.m_PreInfinity = 1;
    const StoredObject stored = StoreObject(codes);
    FloatCurveHolder back = MakeTwoKeyCurve();
    ReadTypeChecked(stored.tree, stored.bytes, back);
    // With no "m_Curve" stored, the checked field read returns before the key read runs, so
    // nothing clears the array. The pre-infinity code changes from 2 to the stored 1, while the
    // post-infinity code keeps the 1 it had.
    EXPECT_EQ(back.m_Field.GetKeyCount(), 2);
    EXPECT_EQ(back.m_Field.m_PreInfinity, 1);
    EXPECT_EQ(back.m_Field.m_PostInfinity, 1);
}

TEST(AnimationCurveTransfer, KeyCountsTheStoredBytesCannotHoldAreRefusedAsCorruption)
{
    struct Case
    {
        const char* name;
        int32_t count;
        std::vector<float> floats;
    };
    // For a count of three, 3 * 16 = 48 bytes are needed, but after the count only 32 bytes of
    // keys and 12 of codes remain, 44 in total. The extreme counts also test the size arithmetic:
    // times 16 in 32 bits, the most negative count would wrap to 0, which would seem to fit.
    const Case cases[] = {
        {"negative", -1, {}},
        {"most negative", std::numeric_limits<int32_t>::min(), {0, 0, 0, 0}},
        // Two keys' worth of bytes for a count of three.
        {"past the end", 3, {0, 1, 0, 0, 1, 2, 0, 0}},
        {"huge", 0x7fffffff, {0, 1, 0, 0}},
    };
    // Supplies just the type tree for the checked reads; the bytes they read come from
    // `RawCurveBytes`.
    FloatCurveHolder layout = MakeTwoKeyCurve();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(swapped ? "swapped" : "native");
            const std::vector<uint8_t> bytes = RawCurveBytes(swapped, c.count, c.floats);
            {
                // Each read has its own capture, so the single expected message is counted for
                // that read alone.
                LogCapture capture;
                FloatCurveHolder binary = MakeTwoKeyCurve();
                const StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, binary)
                                                      : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
                EXPECT_TRUE(read.outOfRange);
                // The binary kinds end up with an empty key array after a refused count, unlike
                // the checked read below, which keeps the two keys already there.
                EXPECT_EQ(binary.m_Field.GetKeyCount(), 0);
                EXPECT_EQ(capture.CountContaining(kCurveCorrupted), 1u);
            }
            {
                LogCapture capture;
                const StoredObject stored = StoreObject(layout, swapped);
                FloatCurveHolder checked = MakeTwoKeyCurve();
                // Pairs a valid tree with the corrupt bytes, so the layout matches and the count
                // is the one thing left to refuse.
                const StoredReadResult read = ReadTypeChecked(stored.tree, bytes, checked, SwapOption(swapped));
                EXPECT_TRUE(read.outOfRange);
                // Nothing is resized from a corrupt count.
                EXPECT_EQ(checked.m_Field.GetKeyCount(), 2);
                EXPECT_EQ(capture.CountContaining(kCurveCorrupted), 1u);
            }
        }
    }
}
