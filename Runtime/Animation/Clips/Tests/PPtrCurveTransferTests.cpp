/*
 * Holds the stored form of reference curves to bytes spelled out by hand, so a mistake shared by
 * writer and reader cannot cancel itself out. PPtrCurveHolder gives the transfers an object to
 * work on, SpriteCurve fills a curve in memory and SpriteCurveBytes builds the matching bytes, so
 * those two helpers must change together. The tests then go through both byte orders, the lookup
 * of class IDs, the type tree with its type-checked read, and key counts that the stream cannot
 * hold.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/PPtrCurveTransfer.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
struct PPtrCurveHolder
{
    dynamic_array<PPtrCurve> curves;
    bool corrupt = false;
    static const char* GetTypeString() { return "PPtrCurveHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One template serves writing, reading and building the type tree, so the name given here
        // is also the first part of every path the type tree test looks up.
        transfer.Transfer(curves, "m_PPtrCurves");
    }
};

// The number becomes a type record pointer here, which is why the tests that check the class
// register all classes first. The key at 1.0 holds 0, an empty reference, so that case is stored
// and read as well. The hash keeps its default.
PPtrCurve SpriteCurve(int32_t classID)
{
    PPtrCurve curve;
    curve.curve.push_back(PPtrKeyframe{0.5f, -7});
    curve.curve.push_back(PPtrKeyframe{1.0f, 0});
    curve.attribute = "m_Sprite";
    curve.path = "Root/Hips";
    curve.classID = FindTypeByPersistentID(classID);
    curve.script = -3;
    return curve;
}

// The stored form spelled from its field list: count, then per curve its keys (time, file ID,
// path ID), attribute, path, class ID and script reference.
std::vector<uint8_t> SpriteCurveBytes(bool swapped, int32_t classID)
{
    StoredBytes bytes(swapped);
    bytes.I32(1);
    // A reference takes a 4-byte file ID and an 8-byte path ID. The instance ID goes into the file
    // ID and the path ID stays 0, so -7 is stored as the pair -7, 0.
    bytes.I32(2).Value(0.5f).I32(-7).Value(int64_t(0)).Value(1.0f).I32(0).Value(int64_t(0));
    bytes.Text("m_Sprite").Text("Root/Hips").I32(classID).I32(-3).Value(int64_t(0));
    return bytes.Bytes();
}
} // namespace

TEST(PPtrCurveTransfer, StoredFormMatchesItsFieldListInBothByteOrders)
{
    EnsureAllClassesRegistered();
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        PPtrCurveHolder source;
        source.curves.push_back(SpriteCurve(4));
        const std::vector<uint8_t> expected = SpriteCurveBytes(swapped, 4);
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(source);
        EXPECT_EQ(written, expected);

        PPtrCurveHolder read;
        // The target starts out dirty: a curve with another class and a nonzero hash, then a
        // second curve. The read must shrink the array to one element and leave nothing of the old
        // values behind.
        read.curves.push_back(SpriteCurve(-1));
        read.curves[0].hash = 0xBEEF;
        read.curves.push_back(PPtrCurve());
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(expected, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(expected, read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(result.endPosition, expected.size());
        // Asserting the size stops the test here on failure, before the lines below index into the
        // array.
        ASSERT_EQ(read.curves.size(), 1u);
        const PPtrCurve& curve = read.curves[0];
        ASSERT_EQ(curve.curve.size(), 2u);
        EXPECT_EQ(curve.curve[0].time, 0.5f);
        EXPECT_EQ(curve.curve[0].value, -7);
        EXPECT_EQ(curve.curve[1].time, 1.0f);
        EXPECT_EQ(curve.curve[1].value, 0);
        EXPECT_EQ(curve.attribute, "m_Sprite");
        EXPECT_EQ(curve.path, "Root/Hips");
        EXPECT_EQ(curve.classID, FindTypeByPersistentID(4));
        // The comparison above would also hold if both sides were null, so this shows that class 4
        // was really found.
        EXPECT_NE(curve.classID, nullptr);
        EXPECT_EQ(curve.script, -3);
        EXPECT_EQ(curve.hash, 0u) << "the binding hash is not stored";
    }
}

TEST(PPtrCurveTransfer, StoredClassIDsResolveOrReadAsNoClass)
{
    EnsureAllClassesRegistered();
    struct Case
    {
        const char* name;
        int32_t storedID;
        bool found;
        // A class that is not found is held as null and the number is lost: 987654 reads as null
        // and is written back as -1, while 4 survives the round trip.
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
        const std::vector<uint8_t> stored = SpriteCurveBytes(false, c.storedID);
        PPtrCurveHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, binary);
        ASSERT_EQ(binary.curves.size(), 1u);
        EXPECT_EQ(binary.curves[0].classID != nullptr, c.found);
        if (c.found)
        {
            EXPECT_EQ(binary.curves[0].classID->persistentTypeID, c.storedID);
        }
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(binary), SpriteCurveBytes(false, c.writtenAgain));

        // The type-checked read of the same bytes, under the tree of the engine's own layout.
        PPtrCurveHolder layout;
        // This curve serves to build the tree; the bytes read below are still those of the case,
        // so its class 4 has no bearing on the result.
        layout.curves.push_back(SpriteCurve(4));
        StoredObject typed = StoreObject(layout);
        PPtrCurveHolder checked;
        ReadTypeChecked(typed.tree, stored, checked);
        ASSERT_EQ(checked.curves.size(), 1u);
        // Comparing with the binary read makes both readers agree on the pointer, including null
        // for the two cases without a class.
        EXPECT_EQ(checked.curves[0].classID, binary.curves[0].classID);
        EXPECT_EQ(checked.curves[0].script, -3);
        ASSERT_EQ(checked.curves[0].curve.size(), 2u);
        EXPECT_EQ(checked.curves[0].curve[0].value, -7);
    }
}

TEST(PPtrCurveTransfer, TypeTreeNamesTheRecordAndFlagsOnlyReferencesAndTexts)
{
    PPtrCurveHolder source;
    source.curves.push_back(SpriteCurve(4));
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        StoredObject stored = StoreObject(source, swapped);
        struct Node
        {
            const char* path;
            const char* type;
            uint32_t flags;
        };
        const Node nodes[] = {
            {"m_PPtrCurves.Array.data", "PPtrCurve", 0},
            {"m_PPtrCurves.Array.data.curve.Array.data", "PPtrKeyframe", 0},
            {"m_PPtrCurves.Array.data.curve.Array.data.time", "float", 0},
            {"m_PPtrCurves.Array.data.curve.Array.data.value", "PPtr<Object>", 0},
            {"m_PPtrCurves.Array.data.curve.Array.data.value.m_FileID", "int", kTransferMetaHidden},
            {"m_PPtrCurves.Array.data.curve.Array.data.value.m_PathID", "SInt64", kTransferMetaHidden},
            {"m_PPtrCurves.Array.data.attribute", "string", 0},
            {"m_PPtrCurves.Array.data.attribute.Array", "Array", kTransferMetaHidden},
            {"m_PPtrCurves.Array.data.path", "string", 0},
            {"m_PPtrCurves.Array.data.classID", "Type*", 0},
            {"m_PPtrCurves.Array.data.script", "PPtr<MonoScript>", 0},
        };
        for (const Node& n : nodes)
        {
            SCOPED_TRACE(n.path);
            const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.tree.Root(), n.path);
            ASSERT_FALSE(node.IsNull());
            EXPECT_STREQ(node.Type(), n.type);
            // The alignment bits are masked out before comparing, so the table lists just the
            // remaining flags and this test says nothing about alignment.
            EXPECT_EQ(node.GetNode().m_MetaFlag & ~uint32_t(kTransferMetaAlignBytes | kTransferMetaAnyChildAligned),
                n.flags);
        }
        PPtrCurveHolder read;
        // The bytes were written in the order chosen by the loop, so the reader has to be told to
        // swap in the second round.
        ReadTypeChecked(stored.tree, stored.bytes, read, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
        ASSERT_EQ(read.curves.size(), 1u);
        EXPECT_EQ(read.curves[0].path, "Root/Hips");
        EXPECT_EQ(read.curves[0].script, -3);
        ASSERT_EQ(read.curves[0].curve.size(), 2u);
        EXPECT_EQ(read.curves[0].curve[0].time, 0.5f);
    }
}

TEST(PPtrCurveTransfer, KeyCountsBeyondTheStreamAreCorruption)
{
    struct Case
    {
        const char* name;
        int32_t keyCount;
        int32_t keysPresent;
        bool corrupt;
    };
    // A key takes 16 bytes: five stored keys cannot fit in the 76 bytes that follow, though 76
    // bytes hold five of anything smaller.
    const Case cases[] = {
        {"every key present", 2, 2, false},
        {"more keys than 16-byte slots", 5, 4, true},
        {"a huge count", 0x7FFFFFFF, 1, true},
        {"a negative count", -2, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredBytes bytes(false);
        // One curve is announced, then the key count under test, which need not match the number
        // of keys the loop below writes.
        bytes.I32(1).I32(c.keyCount);
        for (int32_t i = 0; i < c.keysPresent; ++i)
            bytes.Value(float(i)).I32(0).Value(int64_t(0));
        // The corrupt tail is three integers, 12 bytes. With four keys present, 4 * 16 + 12 = 76
        // bytes follow the count, while five keys need 80, so a check that assumed a smaller key
        // would let the count pass.
        if (c.corrupt)
        {
            // Not a key's worth: the rest of the record.
            bytes.I32(0).I32(0).I32(-1);
        }
        else
        {
            bytes.Text("a").Text("b").I32(-1).I32(0).Value(int64_t(0));
        }
        PPtrCurveHolder read;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), read);
        EXPECT_EQ(result.outOfRange, c.corrupt);
        // A corrupt read may leave no curve at all or one curve without keys. Both are accepted;
        // what matters is that the key array was not sized from the bad count.
        if (!c.corrupt)
        {
            ASSERT_EQ(read.curves.size(), 1u);
            EXPECT_EQ(read.curves[0].curve.size(), size_t(c.keysPresent));
        }
        else if (!read.curves.empty())
        {
            EXPECT_TRUE(read.curves[0].curve.empty()) << "no keys are sized to a count the stream cannot hold";
        }
    }
}
