/*
 * Pins the bytes that animation curve records take in a stream, in both byte orders, and what
 * comes back when they are read. Builder functions make curves with known values and matching
 * spelling functions write the same values by hand as expected bytes, so a change to one needs the
 * same change to the other. One holder passes four arrays through a single Transfer method, which
 * serves writing, plain reading, type-tree building and type-checked reading. Tests that need a
 * class ID to resolve register the classes first.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/CurveRecordTransfer.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// The stored order is that of the calls in Transfer, not of the members: rotations, compressed
// rotations, positions, floats. SpellHolder and the field numbers in the record count test follow
// the stored order, so moving a call breaks them.
struct CurveRecordHolder
{
    dynamic_array<QuaternionCurve> rotations{kMemAnimation};
    dynamic_array<Vector3Curve> positions{kMemAnimation};
    dynamic_array<FloatCurve> floats{kMemAnimation};
    dynamic_array<CompressedAnimationCurve> compressed{kMemAnimation};
    static const char* GetTypeString() { return "CurveRecordHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names given here become the first step of the paths that the type tree test looks
        // up, such as m_RotationCurves.Array.data.
        transfer.Transfer(rotations, "m_RotationCurves");
        transfer.Transfer(compressed, "m_CompressedRotationCurves");
        transfer.Transfer(positions, "m_PositionCurves");
        transfer.Transfer(floats, "m_FloatCurves");
    }
};

// The class ID is resolved through the type registry, so the classes must be registered before
// this is called. The result serves both as a curve to write and as the expected value of a read.
FloatCurve PositionXCurve(int32_t classID)
{
    FloatCurve curve;
    curve.path = "Root/Hips";
    curve.attribute = "m_LocalPosition.x";
    curve.classID = FindTypeByPersistentID(classID);
    // The arguments are time, value, in slope and out slope, which is also the order of the four
    // stored floats.
    curve.curve.m_Curve.push_back(Keyframe<float>(0.0f, 1.0f, 0.0f, 2.0f));
    curve.curve.m_Curve.push_back(Keyframe<float>(0.5f, 2.0f, 1.0f, -1.0f));
    curve.curve.m_Curve.push_back(Keyframe<float>(1.0f, 0.5f, 0.0f, 0.0f));
    // The two infinity codes differ here, unlike in the other two curves, so a transfer that mixed
    // them up would be caught.
    curve.curve.m_PreInfinity = 2;
    curve.curve.m_PostInfinity = 8;
    curve.curve.m_RotationOrder = 4;
    // A marker that must not survive storing: a curve read back has hash 0, even when it is read
    // over one that held this value.
    curve.hash = 0xDEAD;
    return curve;
}

Vector3Curve ScaleCurve()
{
    Vector3Curve curve;
    curve.path = "Root";
    // All ten numbers differ, so a swapped component or a swapped pair of slopes changes the
    // bytes.
    curve.curve.m_Curve.push_back(Keyframe<Vector3f>(0.25f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)));
    curve.curve.m_PreInfinity = 2;
    curve.curve.m_PostInfinity = 2;
    curve.curve.m_RotationOrder = 4;
    return curve;
}

QuaternionCurve TurnCurve()
{
    QuaternionCurve curve;
    curve.path = "Root/Spine";
    // No slopes are given here, and SpellTurnCurve spells them as eight zeros.
    curve.curve.m_Curve.push_back(Keyframe<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.curve.m_Curve.push_back(
        Keyframe<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0.5f, 0, 0, 0), Quaternionf(0, 0, 0.25f, 0)));
    curve.curve.m_PreInfinity = 2;
    curve.curve.m_PostInfinity = 2;
    curve.curve.m_RotationOrder = 4;
    return curve;
}

// The stored forms spelled from their field lists: key count, keys as floats, the padding, the
// three codes, then the texts, the class ID and the script reference.
void SpellFloatCurve(StoredBytes& bytes, int32_t classID)
{
    bytes.I32(3);
    // Twelve floats make three keys of four: the second key, for example, is time 0.5, value 2, in
    // slope 1, out slope -1.
    for (float f : {0.0f, 1.0f, 0.0f, 2.0f, 0.5f, 2.0f, 1.0f, -1.0f, 1.0f, 0.5f, 0.0f, 0.0f})
        bytes.Value(f);
    // Attribute comes before path. The closing 32-bit and 64-bit zeros are the empty script
    // reference, whose last part is the SInt64 m_PathID.
    bytes.I32(2).I32(8).I32(4).Text("m_LocalPosition.x").Text("Root/Hips").I32(classID).I32(0).Value(int64_t(0));
}
void SpellScaleCurve(StoredBytes& bytes)
{
    bytes.I32(1);
    // One key takes ten floats: the time, then three each for value, in slope and out slope.
    for (float f : {0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f})
        bytes.Value(f);
    // A vector curve ends with its path; the attribute, class ID and script reference belong to
    // float curves alone.
    bytes.I32(2).I32(2).I32(4).Text("Root");
}
void SpellTurnCurve(StoredBytes& bytes)
{
    bytes.I32(2);
    // A quaternion key takes thirteen floats: the time, then x, y, z, w for value, in slope and
    // out slope. In this key only w of the value is not zero.
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        bytes.Value(f);
    for (float f : {1.0f, 0.0f, 0.6f, 0.0f, 0.8f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f})
        bytes.Value(f);
    bytes.I32(2).I32(2).I32(4).Text("Root/Spine");
}

// Each array starts with its count, so the empty compressed array is a lone 0 between rotations
// and positions. The class ID is taken as a plain number, which lets a test spell an ID that no
// registered type has.
std::vector<uint8_t> SpellHolder(bool swapped, int32_t classID)
{
    StoredBytes bytes(swapped);
    bytes.I32(1);
    SpellTurnCurve(bytes);
    bytes.I32(0);
    bytes.I32(1);
    SpellScaleCurve(bytes);
    bytes.I32(1);
    SpellFloatCurve(bytes, classID);
    return bytes.Bytes();
}

// Floats are compared exactly because storing passes their bits through unchanged. A failed ASSERT
// leaves only this helper, not the calling test. The hash is not compared, as the expected curve
// carries 0xDEAD and a read one 0.
void ExpectSameKeys(const FloatCurve& read, const FloatCurve& expected)
{
    EXPECT_EQ(read.path, expected.path);
    EXPECT_EQ(read.attribute, expected.attribute);
    EXPECT_EQ(read.classID, expected.classID);
    EXPECT_EQ(read.script, expected.script);
    ASSERT_EQ(read.curve.m_Curve.size(), expected.curve.m_Curve.size());
    for (size_t i = 0; i < read.curve.m_Curve.size(); ++i)
    {
        EXPECT_EQ(read.curve.m_Curve[i].time, expected.curve.m_Curve[i].time) << i;
        EXPECT_EQ(read.curve.m_Curve[i].value, expected.curve.m_Curve[i].value) << i;
        EXPECT_EQ(read.curve.m_Curve[i].inSlope, expected.curve.m_Curve[i].inSlope) << i;
        EXPECT_EQ(read.curve.m_Curve[i].outSlope, expected.curve.m_Curve[i].outSlope) << i;
    }
    EXPECT_EQ(read.curve.m_PreInfinity, expected.curve.m_PreInfinity);
    EXPECT_EQ(read.curve.m_PostInfinity, expected.curve.m_PostInfinity);
}

void ExpectHolderMatchesSpelling(const CurveRecordHolder& read)
{
    // The size checks are fatal because the lines after them index into the arrays.
    ASSERT_EQ(read.rotations.size(), 1u);
    ASSERT_EQ(read.rotations[0].curve.m_Curve.size(), 2u);
    // The second key is the telling one: its nonzero numbers sit in y and w of the value, x of the
    // in slope and z of the out slope, so a shift by one float shows.
    const Keyframe<Quaternionf>& turn = read.rotations[0].curve.m_Curve[1];
    EXPECT_EQ(turn.value.y, 0.6f);
    EXPECT_EQ(turn.value.w, 0.8f);
    EXPECT_EQ(turn.inSlope.x, 0.5f);
    EXPECT_EQ(turn.outSlope.z, 0.25f);
    EXPECT_EQ(read.rotations[0].path, "Root/Spine");
    EXPECT_TRUE(read.compressed.empty());
    ASSERT_EQ(read.positions.size(), 1u);
    ASSERT_EQ(read.positions[0].curve.m_Curve.size(), 1u);
    EXPECT_EQ(read.positions[0].curve.m_Curve[0].outSlope.z, 9.0f);
    EXPECT_EQ(read.positions[0].path, "Root");
    ASSERT_EQ(read.floats.size(), 1u);
    ExpectSameKeys(read.floats[0], PositionXCurve(4));
    EXPECT_EQ(read.floats[0].hash, 0u) << "the binding hash is not stored";
    // A read curve evaluates its new keys, not a cache of what it held before.
    EXPECT_FLOAT_EQ(read.floats[0].curve.Evaluate(0.5f), 2.0f);
}
} // namespace

// Runs the same spelled bytes through the writer, the plain reader and the type-checked reader,
// once in each byte order.
TEST(CurveRecordTransfer, StoredFormsMatchTheirFieldListsInEveryReadKind)
{
    EnsureAllClassesRegistered();
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        CurveRecordHolder source;
        source.rotations.push_back(TurnCurve());
        source.positions.push_back(ScaleCurve());
        source.floats.push_back(PositionXCurve(4));
        const std::vector<uint8_t> expected = SpellHolder(swapped, 4);
        EXPECT_EQ(swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source)
                          : WriteStoredBytes<BinaryStreamWriteTransfer>(source),
            expected);

        // The target is deliberately not empty: it holds two float curves where the stream has
        // one, a key changed to 99 and a curve already evaluated at 0.5. The read has to shrink
        // the array, replace the key and evaluate to 2 at 0.5.
        CurveRecordHolder binary;
        binary.floats.push_back(PositionXCurve(4));
        binary.floats[0].curve.m_Curve[1].value = 99.0f;
        binary.floats[0].curve.Evaluate(0.5f);
        binary.floats.push_back(PositionXCurve(4));
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(expected, binary)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(expected, binary);
        EXPECT_FALSE(result.outOfRange);
        // Ending at the last byte shows that the reader took the whole record, with nothing left
        // over.
        EXPECT_EQ(result.endPosition, expected.size());
        ExpectHolderMatchesSpelling(binary);

        StoredObject stored = StoreObject(source, swapped);
        EXPECT_EQ(stored.bytes, expected);
        CurveRecordHolder checked;
        // The type-checked reader learns the byte order from this flag, so it has to match the
        // order given to StoreObject.
        ReadTypeChecked(stored.tree, stored.bytes, checked, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
        ExpectHolderMatchesSpelling(checked);
    }
}

// An ID without a registered type reads as a null class, and a null class is written as -1. The
// stored 987654 therefore does not survive a read and a write, while 4 does.
TEST(CurveRecordTransfer, FloatCurveClassesResolveOrReadAsNone)
{
    EnsureAllClassesRegistered();
    struct Case
    {
        const char* name;
        int32_t storedID;
        bool found;
        int32_t writtenAgain;
    };
    const Case cases[] = {
        {"Transform", 4, true, 4},
        {"none", -1, false, -1},
        {"an unregistered class", 987654, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveRecordHolder read;
        ReadStoredBytes<BinaryStreamReadTransfer>(SpellHolder(false, c.storedID), read);
        ASSERT_EQ(read.floats.size(), 1u);
        EXPECT_EQ(read.floats[0].classID != nullptr, c.found);
        // Comparing the whole stream also shows that the fields after the class ID stayed in
        // place.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), SpellHolder(false, c.writtenAgain));
    }
}

// The holder is empty, yet the tree describes the element type below each Array.data, so no sample
// records are needed.
TEST(CurveRecordTransfer, TypeTreeNamesTheRecordsAndMarksVectorValues)
{
    CurveRecordHolder source;
    StoredObject stored = StoreObject(source);
    struct Node
    {
        const char* path;
        const char* type;
        uint32_t flags;
    };
    const Node nodes[] = {
        {"m_RotationCurves.Array.data", "QuaternionCurve", 0},
        {"m_RotationCurves.Array.data.curve", "AnimationCurve", 0},
        {"m_RotationCurves.Array.data.curve.m_Curve", "vector", kTransferMetaHidden},
        {"m_RotationCurves.Array.data.curve.m_Curve.Array.data.value", "Quaternionf", kTransferMetaVectorValue},
        {"m_RotationCurves.Array.data.curve.m_Curve.Array.data.outSlope", "Quaternionf", kTransferMetaVectorValue},
        {"m_RotationCurves.Array.data.path", "string", 0},
        {"m_CompressedRotationCurves.Array.data", "CompressedAnimationCurve", 0},
        {"m_CompressedRotationCurves.Array.data.m_Times", "PackedBitVector", 0},
        {"m_CompressedRotationCurves.Array.data.m_Times.m_BitSize", "UInt8", 0},
        {"m_CompressedRotationCurves.Array.data.m_Values.m_Data", "vector", 0},
        {"m_CompressedRotationCurves.Array.data.m_Slopes.m_Range", "float", 0},
        {"m_CompressedRotationCurves.Array.data.m_PostInfinity", "int", 0},
        {"m_PositionCurves.Array.data", "Vector3Curve", 0},
        {"m_PositionCurves.Array.data.curve.m_Curve.Array.data.inSlope", "Vector3f", kTransferMetaVectorValue},
        {"m_PositionCurves.Array.data.curve.m_RotationOrder", "int", kTransferMetaHidden},
        {"m_FloatCurves.Array.data", "FloatCurve", 0},
        {"m_FloatCurves.Array.data.curve.m_Curve.Array.data.value", "float", 0},
        {"m_FloatCurves.Array.data.attribute.Array", "Array", kTransferMetaHidden},
        {"m_FloatCurves.Array.data.classID", "Type*", 0},
        {"m_FloatCurves.Array.data.script", "PPtr<MonoScript>", 0},
        {"m_FloatCurves.Array.data.script.m_PathID", "SInt64", kTransferMetaHidden},
    };
    for (const Node& n : nodes)
    {
        SCOPED_TRACE(n.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.tree.Root(), n.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), n.type);
        // Flags pass down the tree; the vector-value flag stands only where a vector value does.
        const uint32_t flags = node.GetNode().m_MetaFlag;
        // The row's flags must be present and others may be too, since a node can inherit them:
        // the float value lies below the hidden m_Curve but its row says 0. The vector-value flag
        // has to match in both directions.
        EXPECT_EQ(flags & n.flags, n.flags);
        EXPECT_EQ(flags & uint32_t(kTransferMetaVectorValue), n.flags & uint32_t(kTransferMetaVectorValue));
    }
    const TypeTreeIterator classID = FindTypeTreeNodeByPath(stored.tree.Root(), "m_FloatCurves.Array.data.classID");
    ASSERT_FALSE(classID.IsNull());
    // In memory the class is a pointer, but the stream holds a 4-byte ID on every platform.
    EXPECT_EQ(classID.GetNode().m_ByteSize, 4);
}

TEST(CurveRecordTransfer, CompressedRecordsKeepTheirPackedMembersInBothByteOrders)
{
    CompressedAnimationCurve record;
    // The curve is packed once and the same record is used for both byte orders, so only the
    // transfer can differ between the passes.
    record.Compress(TurnCurve());
    ASSERT_TRUE(record.IsConsistent());
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        CurveRecordHolder source;
        source.compressed.push_back(record);
        // Spelled member by member: the times with their bit size, the values without one, the
        // slopes with their range and start.
        StoredBytes bytes(swapped);
        // No rotation curves, then one compressed record. Its path comes first, whereas the other
        // curve records store it after the keys and codes.
        bytes.I32(0).I32(1).Text("Root/Spine");
        bytes.Value(record.m_Times.m_NumItems).I32(int32_t(record.m_Times.m_Data.size()));
        for (uint8_t b : record.m_Times.m_Data)
            bytes.U8(b);
        // The packed bytes are padded before the bit size, and the single byte of the bit size is
        // padded again, so the next 32-bit number starts aligned.
        bytes.Pad().U8(record.m_Times.m_BitSize).Pad();
        bytes.Value(record.m_Values.m_NumItems).I32(int32_t(record.m_Values.m_Data.size()));
        for (uint8_t b : record.m_Values.m_Data)
            bytes.U8(b);
        bytes.Pad();
        bytes.Value(record.m_Slopes.m_NumItems).Value(record.m_Slopes.m_Range).Value(record.m_Slopes.m_Start);
        bytes.I32(int32_t(record.m_Slopes.m_Data.size()));
        for (uint8_t b : record.m_Slopes.m_Data)
            bytes.U8(b);
        bytes.Pad().U8(record.m_Slopes.m_BitSize).Pad();
        // The two infinity codes of the record, then the zero counts of the position and float
        // arrays.
        bytes.I32(2).I32(2).I32(0).I32(0);
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(source);
        EXPECT_EQ(written, bytes.Bytes());

        CurveRecordHolder read;
        if (swapped)
            ReadStoredBytes<SwappedBinaryStreamReadTransfer>(written, read);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
        ASSERT_EQ(read.compressed.size(), 1u);
        QuaternionCurve back;
        ASSERT_TRUE(read.compressed[0].Decompress(back));
        // The read record is compared with the original record unpacked, not with TurnCurve, so
        // any precision lost in packing does not count as a transfer error.
        QuaternionCurve direct;
        ASSERT_TRUE(record.Decompress(direct));
        ASSERT_EQ(back.curve.m_Curve.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(back.curve.m_Curve[i].value[c], direct.curve.m_Curve[i].value[c]);
                EXPECT_EQ(back.curve.m_Curve[i].outSlope[c], direct.curve.m_Curve[i].outSlope[c]);
            }
        }
        EXPECT_EQ(back.path, "Root/Spine");
    }
}

TEST(CurveRecordTransfer, RecordCountsBeyondTheStreamAreCorruption)
{
    // Two records are stored, the bytes of one empty record follow: a count that the least
    // stored size of a record cannot fit is refused before anything is sized.
    struct Case
    {
        const char* name;
        int32_t field;
        int32_t leastBytes;
    };
    // The least sizes add up from the fields. A rotation curve is key count 4, three codes 12 and
    // an empty path 4, which makes 20. A float curve adds attribute 4, class ID 4 and script
    // reference 12, which makes 40. A compressed record is path 4, times 12, values 8, slopes 20
    // and two codes 8, which makes 52.
    const Case cases[] = {
        {"rotation curves", 0, 20},
        {"compressed rotation curves", 1, 52},
        {"position curves", 2, 20},
        {"float curves", 3, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredBytes bytes(false);
        // The arrays stored before the tested one get a count of 0, so the bad count is the first
        // thing that can fail.
        for (int32_t field = 0; field < c.field; ++field)
            bytes.I32(0);
        bytes.I32(2);
        // One record's worth of zeros plus one more number: for rotation curves 24 bytes follow,
        // enough for one record of 20 but not for the two that the count claims.
        for (int32_t i = 0; i < c.leastBytes / 4 + 1; ++i)
            bytes.I32(0);
        CurveRecordHolder read;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), read);
        EXPECT_TRUE(result.outOfRange);
        // The array with the bad count has to stay empty too, not hold two default records.
        EXPECT_TRUE(read.rotations.empty());
        EXPECT_TRUE(read.compressed.empty());
        EXPECT_TRUE(read.positions.empty());
        EXPECT_TRUE(read.floats.empty());
    }
}
