// The stored form of a RectTransform: its five layout fields after the Transform's, the old name
// of the anchored position, and a dirty layout after every read.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// The order is the stored order; the type tree test matches fields to it by position.
const char* const kLayoutFields[] = {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"};

// The five pairs all differ, so a mix-up of two fields shows. The values are exact in binary,
// which lets the tests compare with plain equality.
void SetLayout(RectTransform& rect)
{
    rect.SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect.SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect.SetAnchoredPosition(Vector2f(-3.0f, 4.5f));
    rect.SetSizeDelta(Vector2f(12.0f, -6.0f));
    rect.SetPivot(Vector2f(0.0f, 1.0f));
}

/// Data stored before the anchored position got its name.
struct OldLayout
{
    Vector2f m_Position;

    // Answers the name of the real class, so the tree built from this struct looks like stored
    // RectTransform data that holds nothing but the old field.
    static const char* GetTypeString() { return "RectTransform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
    }
};

/// A pivot whose components were stored as doubles.
struct DoublePair
{
    double x;
    double y;

    // Type name and component names match the real vector; only the component type, double instead
    // of float, differs, and that is what the reader has to convert.
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct DoublePivotLayout
{
    DoublePair m_Pivot;

    static const char* GetTypeString() { return "RectTransform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Pivot, "m_Pivot");
    }
};
} // namespace

TEST_F(RectTransformTest, TheTypeTreeEndsWithTheFiveLayoutFieldsFlaggedAsWholes)
{
    RectTransform& rect = MakeRect("Rect");
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &rect, int32_t(sizeof(RectTransform)));
    build.TransferRoot(rect, "RectTransform");

    std::vector<TypeTreeIterator> fields;
    // Visits the direct children of the root only; the components of each vector are looked at
    // further down.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(child);
    // This has to stop the test: with fewer than five fields the unsigned subtraction below would
    // wrap round and index far outside the vector.
    ASSERT_GE(fields.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        // Counted from the end, so the number of Transform fields in front does not matter. With 9
        // fields, i = 0 picks index 4 and i = 4 picks index 8.
        const TypeTreeIterator field = fields[fields.size() - 5 + i];
        SCOPED_TRACE(kLayoutFields[i]);
        EXPECT_STREQ(field.Name(), kLayoutFields[i]);
        EXPECT_STREQ(field.Type(), "Vector2f");
        // The bit belongs on the node of the whole vector; the loop below expects it on neither
        // component.
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x200000u, 0x200000u);
        const TypeTreeIterator x = field.FirstChild();
        ASSERT_FALSE(x.IsNull());
        const TypeTreeIterator y = x.Next();
        ASSERT_FALSE(y.IsNull());
        // Nothing may follow y: the vector has exactly two components.
        EXPECT_TRUE(y.Next().IsNull());
        EXPECT_STREQ(x.Name(), "x");
        EXPECT_STREQ(y.Name(), "y");
        for (const TypeTreeIterator& component : {x, y})
        {
            EXPECT_STREQ(component.Type(), "float");
            EXPECT_EQ(component.GetNode().m_MetaFlag & 0x200000u, 0u);
        }
    }
}

TEST_F(RectTransformTest, TheBinaryFormEndsWithTheTenLayoutFloatsAndReadsBackDirty)
{
    RectTransform& stored = MakeRect("Stored");
    SetLayout(stored);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // Two floats for each field in stored order: anchor min, anchor max, anchored position, size
    // delta, pivot.
    const float expected[10] = {0.25f, 0.5f, 0.75f, 1.0f, -3.0f, 4.5f, 12.0f, -6.0f, 0.0f, 1.0f};
    ASSERT_GE(bytes.size(), sizeof(expected));
    float tail[10];
    // Copied out instead of read through a cast pointer, because the position in the byte buffer
    // need not be aligned for a float.
    std::memcpy(tail, bytes.data() + bytes.size() - sizeof(expected), sizeof(expected));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tail[i], expected[i]) << "float " << i;

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "machine order");
        RectTransform& read = MakeBareRect();
        // Asking for the rectangle brings the layout up to date, so the dirty state checked at the
        // end can only come from the read.
        read.GetRect();
        ASSERT_FALSE(read.IsRectDirty());
        // The swapped pass writes and reads with the swapped classes, so the same values must come
        // out although the bytes differ.
        const StoredReadResult result = swapped
            ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(stored), read)
            : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_FALSE(result.outOfRange);
        // The whole input must be consumed. The size of the unswapped bytes serves for both
        // passes, as swapping reorders bytes without adding any.
        EXPECT_EQ(result.endPosition, bytes.size());
        EXPECT_EQ(read.GetAnchorMin(), stored.GetAnchorMin());
        EXPECT_EQ(read.GetAnchorMax(), stored.GetAnchorMax());
        EXPECT_EQ(read.GetAnchoredPosition(), stored.GetAnchoredPosition());
        EXPECT_EQ(read.GetSizeDelta(), stored.GetSizeDelta());
        EXPECT_EQ(read.GetPivot(), stored.GetPivot());
        EXPECT_TRUE(read.IsRectDirty());
    }
}

TEST_F(RectTransformTest, TruncatedBinaryDataIsReportedAsOutOfRange)
{
    RectTransform& stored = MakeRect("Stored");
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // Six bytes are one and a half floats: the pivot's y is gone completely and its x keeps two of
    // its four bytes, so the read runs past the end inside the last field.
    bytes.resize(bytes.size() - 6);
    RectTransform& read = MakeBareRect();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
}

TEST_F(RectTransformTest, AReadByTypeFindsTheFieldsByNameAndTheOldNameOfTheAnchoredPosition)
{
    RectTransform& stored = MakeRect("Stored");
    SetLayout(stored);
    // Tree and bytes come from the same object, so the tree describes exactly the data that the
    // read by type walks through.
    StoredObject current;
    {
        TypeTreeBuildTransfer build;
        build.Init(&current.tree, 0, &stored, int32_t(sizeof(RectTransform)));
        build.TransferRoot(stored, "RectTransform");
        current.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    }
    RectTransform& read = MakeBareRect();
    EXPECT_FALSE(ReadTypeChecked(current.tree, current.bytes, read, 0, nullptr, "RectTransform").outOfRange);
    EXPECT_EQ(read.GetAnchorMin(), stored.GetAnchorMin());
    EXPECT_EQ(read.GetAnchorMax(), stored.GetAnchorMax());
    EXPECT_EQ(read.GetAnchoredPosition(), stored.GetAnchoredPosition());
    EXPECT_EQ(read.GetSizeDelta(), stored.GetSizeDelta());
    EXPECT_EQ(read.GetPivot(), stored.GetPivot());
    EXPECT_TRUE(read.IsRectDirty());

    OldLayout old{Vector2f(21.0f, -8.0f)};
    // The resulting tree knows only "m_Position", so a value can reach the anchored position only
    // if the reader also accepts that older name.
    StoredObject oldStored = StoreObject(old);
    RectTransform& renamed = MakeBareRect();
    ReadTypeChecked(oldStored.tree, oldStored.bytes, renamed, 0, nullptr, "RectTransform");
    EXPECT_EQ(renamed.GetAnchoredPosition(), Vector2f(21.0f, -8.0f));
    // Fields the old data lacks keep their values.
    EXPECT_EQ(renamed.GetSizeDelta(), Vector2f(100.0f, 100.0f));
    // A read that supplies only one of the layout fields must still mark the layout as dirty.
    EXPECT_TRUE(renamed.IsRectDirty());
}

TEST_F(RectTransformTest, ReadLayoutsOfAParentChainComeUpToDateFromTheTop)
{
    RectTransform& top = MakeBareRect();
    RectTransform& middle = MakeBareRect();
    RectTransform& bottom = MakeBareRect();
    // The links are made first and the hierarchy is built from the top afterwards, before the
    // layouts are set.
    LinkChild(top, middle);
    LinkChild(middle, bottom);
    BuildTransformHierarchy(top);
    top.SetSizeDelta(Vector2f(200.0f, 100.0f));
    // Anchors from 0 to 1 stretch a rectangle over its parent, and the size delta is added to the
    // parent's size. The middle is 200 - 20 = 180 wide and the bottom 180 - 20 = 160; the height
    // stays 100. With the default pivot of 0.5 the bottom's rectangle starts at -80 and -50.
    for (RectTransform* rect : {&middle, &bottom})
    {
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(1.0f, 1.0f));
        rect->SetSizeDelta(Vector2f(-20.0f, 0.0f));
    }
    const Rectf expected = bottom.GetRect();
    EXPECT_EQ(expected, Rectf(-80.0f, -50.0f, 160.0f, 100.0f));

    // Read back, all three wait for an update; the bottom's rectangle brings its parents along.
    for (RectTransform* rect : {&top, &middle, &bottom})
        ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*rect), *rect);
    // Both parents must be dirty here, or the checks after the call would not show that the
    // bottom's GetRect updated them.
    ASSERT_TRUE(top.IsRectDirty());
    ASSERT_TRUE(middle.IsRectDirty());
    EXPECT_EQ(bottom.GetRect(), expected);
    EXPECT_FALSE(top.IsRectDirty());
    EXPECT_FALSE(middle.IsRectDirty());
}

TEST_F(RectTransformTest, AReadByTypeConvertsComponentsStoredAsAnotherType)
{
    // The converters have to be registered before the read, which meets doubles where the pivot's
    // components are floats. 0.25 and 0.75 are exact in both types, so the conversion loses
    // nothing.
    RegisterBuiltinTypeConverters();
    DoublePivotLayout old{DoublePair{0.25, 0.75}};
    StoredObject stored = StoreObject(old);
    RectTransform& read = MakeBareRect();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "RectTransform").outOfRange);
    EXPECT_EQ(read.GetPivot(), Vector2f(0.25f, 0.75f));
    // The stored data has no size delta, so the 100 by 100 of the reset RectTransform remains.
    EXPECT_EQ(read.GetSizeDelta(), Vector2f(100.0f, 100.0f));
}
