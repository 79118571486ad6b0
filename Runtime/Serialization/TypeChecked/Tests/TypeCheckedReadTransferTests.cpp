/*
 * Stores objects through their own field lists and reads the bytes back with the type-checked
 * read, often into classes whose fields differ in name, type, order or number. The usual path is
 * StoreObject, which yields a type tree and the bytes, followed by ReadTypeChecked, which reports
 * whether the read ran out of range. Some tests drive a TypeCheckedReadTransfer by hand to reach
 * its open field, its nesting or its rename registry. The corruption tests damage or cut the bytes
 * and leave the tree intact. The last part writes seed inputs for a fuzz target, and only when an
 * environment variable names a folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TestReference.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
// Part of the message logged for corrupt data. The tests count it to show that one corruption is
// reported once and not again for each later field.
const char kCorrupted[] = "is corrupted!";

// The layout a file was written with...
struct PlayerBefore
{
    int32_t m_Health = 0;
    int32_t m_Speed = 0;
    // Read back as m_Names, through the rename that the fixture registers.
    std::vector<core::string> m_Nicknames;
    float m_Removed = 0;
    core::string m_Title;
    bool m_Flag = false;

    static const char* GetTypeString() { return "TestPlayer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Health, "m_Health");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Nicknames, "m_Nicknames");
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(m_Title, "m_Title");
        transfer.Transfer(m_Flag, "m_Flag");
        // The bool takes one byte, so padding follows it. The reading class makes the same call
        // after its own m_Flag.
        transfer.Align();
    }
};

// ...and the class now: reordered, a field renamed, an int become a float, one removed, one added.
struct PlayerAfter
{
    // The defaults in this class differ from the values MakeStoredPlayer stores, so a field that
    // was not read shows up in the checks.
    core::string m_Title = core::string("untitled");
    std::vector<core::string> m_Names;
    float m_Speed = 1.5f;
    int32_t m_Health = 100;
    // Has no stored counterpart, so 42 must survive the read.
    int32_t m_Armor = 42;
    bool m_Flag = false;

    static const char* GetTypeString() { return "TestPlayer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Title, "m_Title");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Health, "m_Health");
        transfer.Transfer(m_Armor, "m_Armor");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
    }
};

// One type string for every T: a test can store one instantiation and read another, and the two
// layouts differ only in m_Value. Renames for it are registered under "TestOneField".
template<class T>
struct OneField
{
    T m_Value{};

    static const char* GetTypeString() { return "TestOneField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// Every shape besides plain values, for reading the same layout back.
struct EveryShape
{
    std::vector<int32_t> m_Numbers;
    dynamic_array<Vector3f> m_Points;
    std::map<int32_t, core::string> m_Table;
    TestReference m_Target;
    dynamic_array<uint8_t> m_Blob;
    StreamingInfo m_Stream;
    int64_t m_Big = 0;

    static const char* GetTypeString() { return "TestEveryShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Numbers, "m_Numbers");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Target, "m_Target");
        // Raw bytes and streaming info go through entry points of their own and not through
        // Transfer, so each needs its place in this list to be covered.
        TransferTypelessByteArray(transfer, m_Blob, "m_Blob");
        transfer.TransferStreamingInfo("m_Stream", m_Stream);
        transfer.Transfer(m_Big, "m_Big");
    }
};

// Shares the type string "TestSkip" with WantedOnly, so bytes stored from this class can be read
// as that one. The strings in front vary in length, so the position of m_Wanted is known only
// after walking them.
struct SkippedThenWanted
{
    std::vector<core::string> m_Skipped;
    int32_t m_Wanted = 0;

    static const char* GetTypeString() { return "TestSkip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skipped, "m_Skipped");
        transfer.Transfer(m_Wanted, "m_Wanted");
    }
};

// Never asks for m_Skipped, which forces the read to step over it to find m_Wanted.
struct WantedOnly
{
    int32_t m_Wanted = 0;

    static const char* GetTypeString() { return "TestSkip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Wanted, "m_Wanted");
    }
};

// A structure whose field was renamed under a new type name of the structure.
template<bool kRenameUnderNewType>
struct InnerNow
{
    // -1 marks a field that was not found. The stored value in the test is 21.
    int32_t m_New = -1;

    static const char* GetTypeString() { return "TestInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The constant condition keeps the call out of the other transfer kinds, which then need
        // no SetCurrentTypeName. It has to come before the field, since the rename lookup for
        // m_New uses the type name current at that moment.
        if constexpr (kRenameUnderNewType && TransferFunction::kKind == TransferKind::TypeCheckedRead)
            transfer.SetCurrentTypeName("TestInnerRenamed");
        transfer.Transfer(m_New, "m_New");
    }
};

// Has the same type string as InnerNow but the old field name, so only a registered rename can
// connect the two.
struct InnerStored
{
    int32_t m_Old = 0;

    static const char* GetTypeString() { return "TestInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Old, "m_Old");
    }
};

// A point stored under another type name, its fields reordered, one missing and one extra: fixed
// size when `kWithName` is false, variable size (a string inside) when true.
template<bool kWithName>
struct StoredPoint
{
    // Against the x, y, z of a Vector3f, this order puts z first, lacks y and adds w. Copying the
    // bytes straight across would put values in the wrong members.
    float z = 0;
    float x = 0;
    float w = 0;
    core::string name;

    StoredPoint() = default;
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(z, "z");
        transfer.Transfer(x, "x");
        transfer.Transfer(w, "w");
        // With a string inside, elements differ in length, so the read cannot step from one to the
        // next by a fixed size.
        if constexpr (kWithName)
            transfer.Transfer(name, "name");
    }
};

// Gives every field a value that neither class has as its default, so a missed or misplaced read
// cannot pass unnoticed.
PlayerBefore MakeStoredPlayer()
{
    PlayerBefore before;
    before.m_Health = 77;
    before.m_Speed = -3;
    // A short, a longer and an empty string. Their different lengths matter because PlayerAfter
    // asks first for m_Title, which is stored behind them.
    before.m_Nicknames = {core::string("ace"), core::string("a rather long nickname"), core::string("")};
    before.m_Removed = 9.5f;
    before.m_Title = "captain";
    before.m_Flag = true;
    return before;
}

class TypeCheckedRead : public testing::Test
{
protected:
    // Runs before each test in the suite. Repeating the rename is harmless, because the set
    // already holds the name.
    void SetUp() override
    {
        RegisterBuiltinTypeConverters();
        RegisterFieldRename("TestPlayer", "m_Nicknames", "m_Names");
    }
};
} // namespace

TEST_F(TypeCheckedRead, AnOlderLayoutReadsIntoTheNewOneInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        PlayerBefore before = MakeStoredPlayer();
        // The same flag picks the byte order for storing and, further down, the option for
        // reading, so both passes expect identical results.
        const StoredObject stored = StoreObject(before, swapped);
        PlayerAfter after;
        LogCapture capture;
        const StoredReadResult result =
            ReadTypeChecked(stored.tree, stored.bytes, after, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
        EXPECT_FALSE(result.outOfRange);
        // Reordered, renamed, removed and added fields are ordinary differences and must log
        // nothing.
        EXPECT_TRUE(capture.Empty());
        EXPECT_STREQ(after.m_Title.c_str(), "captain");
        ASSERT_EQ(after.m_Names.size(), 3u);
        EXPECT_STREQ(after.m_Names[0].c_str(), "ace");
        EXPECT_STREQ(after.m_Names[1].c_str(), "a rather long nickname");
        EXPECT_STREQ(after.m_Names[2].c_str(), "");
        EXPECT_EQ(after.m_Speed, -3.0f) << "the int became a float through its converter";
        EXPECT_EQ(after.m_Health, 77);
        EXPECT_EQ(after.m_Armor, 42) << "a field the file does not hold keeps its default";
        EXPECT_TRUE(after.m_Flag);
    }
}

TEST_F(TypeCheckedRead, TheSameLayoutReadsBackEveryShape)
{
    EveryShape before;
    before.m_Numbers = {5, -6, 7};
    before.m_Points.push_back(Vector3f(1, 2, 3));
    before.m_Points.push_back(Vector3f(-4, 5.5f, 6));
    // Inserted out of order on purpose; the map keeps its keys sorted, and the whole table is
    // compared after the read.
    before.m_Table[3] = "three";
    before.m_Table[1] = "one";
    before.m_Target.m_InstanceID = 1234;
    for (int i = 0; i < 100; ++i)
        before.m_Blob.push_back(static_cast<uint8_t>(i * 3));
    before.m_Stream.offset = 64;
    before.m_Stream.size = 4096;
    before.m_Stream.path = "archive:/stream.resS";
    // Eight different bytes, so a wrong or partial byte swap changes the number.
    before.m_Big = 0x0102030405060708LL;
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const StoredObject stored = StoreObject(before, swapped);
        EveryShape after;
        const StoredReadResult result =
            ReadTypeChecked(stored.tree, stored.bytes, after, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(after.m_Numbers, before.m_Numbers);
        ASSERT_EQ(after.m_Points.size(), 2u);
        EXPECT_EQ(after.m_Points[1].y, 5.5f);
        EXPECT_EQ(after.m_Points[1].x, -4.0f);
        EXPECT_EQ(after.m_Table, before.m_Table);
        EXPECT_EQ(after.m_Target.m_InstanceID, 1234);
        ASSERT_EQ(after.m_Blob.size(), 100u);
        EXPECT_EQ(0, std::memcmp(after.m_Blob.data(), before.m_Blob.data(), 100));
        EXPECT_EQ(after.m_Stream.offset, 64u);
        EXPECT_EQ(after.m_Stream.size, 4096u);
        EXPECT_STREQ(after.m_Stream.path.c_str(), "archive:/stream.resS");
        EXPECT_EQ(after.m_Big, before.m_Big);
    }
}

TEST_F(TypeCheckedRead, TheOtherByteOrderReversesEachValue)
{
    OneField<int32_t> before;
    before.m_Value = 0x01020304;
    const StoredObject stored = StoreObject(before);
    OneField<int32_t> after;
    // The bytes were stored without swapping and are read as if they had been swapped, so 01 02 03
    // 04 comes back as 04 03 02 01.
    ReadTypeChecked(stored.tree, stored.bytes, after, kTransferSwapByteOrder);
    EXPECT_EQ(after.m_Value, 0x04030201);
}

TEST_F(TypeCheckedRead, ElementsOfAnotherTypeAreConvertedOneByOne)
{
    OneField<std::vector<int32_t>> before;
    before.m_Value = {1, -2, 300};
    const StoredObject stored = StoreObject(before);
    OneField<std::vector<float>> asFloats;
    ReadTypeChecked(stored.tree, stored.bytes, asFloats);
    // The registered pair from "int" to "float" is applied to every element: -2 becomes -2.0.
    EXPECT_EQ(asFloats.m_Value, (std::vector<float>{1.0f, -2.0f, 300.0f}));
    // No converter from "int" to "Vector3f": the elements are resized and left as they are.
    OneField<std::vector<Vector3f>> asPoints;
    ReadTypeChecked(stored.tree, stored.bytes, asPoints);
    ASSERT_EQ(asPoints.m_Value.size(), 3u);
    // The vector still takes the stored count of 3, and the elements it gained keep their zero
    // value.
    EXPECT_EQ(asPoints.m_Value[2].x, 0.0f);
}

template<class Point>
void ExpectPointsReadByFieldName()
{
    // Stores two points and reads them as Vector3f, once into an empty array and once into an
    // array that already holds two elements. The template argument decides whether the stored
    // elements have a fixed or a variable size.
    OneField<std::vector<Point>> before;
    before.m_Value.resize(2);
    before.m_Value[0].x = 1;
    before.m_Value[0].z = 3;
    before.m_Value[0].w = 9;
    before.m_Value[1].x = -4;
    before.m_Value[1].z = 6;
    // Only the second element gets a name, so with the string transferred the two elements have
    // different lengths. Without it, the name is not stored at all.
    before.m_Value[1].name = "second";
    const StoredObject stored = StoreObject(before);
    for (bool growing : {true, false})
    {
        SCOPED_TRACE(growing);
        OneField<dynamic_array<Vector3f>> after;
        // Elements already there keep the field the stored element lacks.
        if (!growing)
            after.m_Value.resize_initialized(2, Vector3f(7, 7, 7));
        LogCapture capture;
        ReadTypeChecked(stored.tree, stored.bytes, after);
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(after.m_Value.size(), 2u);
        // The stored points have no y. A newly added element shows 0 there, and an existing one
        // keeps its 7.
        const float missing = growing ? 0.0f : 7.0f;
        // x and z arrive by name despite their stored order, and the extra w of 9 is dropped.
        EXPECT_EQ(after.m_Value[0], Vector3f(1, missing, 3));
        EXPECT_EQ(after.m_Value[1], Vector3f(-4, missing, 6));
    }
}

TEST_F(TypeCheckedRead, PointsStoredUnderAnotherElementTypeReadTheirFieldsByName)
{
    ExpectPointsReadByFieldName<StoredPoint<false>>();
    ExpectPointsReadByFieldName<StoredPoint<true>>();
}

TEST_F(TypeCheckedRead, AbsentFieldsLeaveTheLastFieldReadFlagClear)
{
    OneField<int32_t> before;
    before.m_Value = 9;
    const StoredObject stored = StoreObject(before);
    StoredSource source(stored.bytes);
    TypeCheckedReadTransfer transfer;
    source.Bind(transfer, stored.tree);
    // Opens the top-level node by hand, which ReadTypeChecked does for the other tests. Fields are
    // looked up below the open node, so nothing can be transferred before this succeeds.
    ASSERT_EQ(transfer.BeginField("Base", "TestOneField", nullptr, true), kTypeCheckedFieldFound);
    int32_t missing = 5;
    transfer.Transfer(missing, "m_Missing");
    // The flag speaks of the latest field only: it is clear after the missing one and set again
    // once m_Value has been read.
    EXPECT_FALSE(transfer.DidReadLastField());
    EXPECT_EQ(missing, 5);
    int32_t value = 0;
    transfer.Transfer(value, "m_Value");
    EXPECT_TRUE(transfer.DidReadLastField());
    EXPECT_EQ(value, 9);
    // Version queries see the open stored node.
    EXPECT_TRUE(transfer.IsVersionAtMost(1));
    EXPECT_TRUE(transfer.IsVersion(1));
    EXPECT_TRUE(transfer.IsCurrentVersion());
    // Raises the version the class declares while the stored node stays at 1, so the stored data
    // no longer counts as current.
    transfer.SetVersion(2);
    EXPECT_FALSE(transfer.IsCurrentVersion());
    // Closes the node opened above before the reader is ended.
    transfer.EndField();
    transfer.GetCache().End();
}

TEST_F(TypeCheckedRead, ATopLevelNameOtherThanTheStoredBaseIsReportedAndReadAnyway)
{
    OneField<int32_t> before;
    before.m_Value = 3;
    StoredObject stored = StoreObject(before);
    // Changes only the root's name in the tree; the bytes and the field below it stay as they
    // were.
    stored.tree.SetFieldName(stored.tree.Root(), "Renamed");
    OneField<int32_t> after;
    LogCapture capture;
    ReadTypeChecked(stored.tree, stored.bytes, after);
    // The mismatch is logged, but it does not stop the read: the value checked next still arrives.
    EXPECT_TRUE(capture.Contains("name != m_OldBaseType.Name()"));
    EXPECT_EQ(after.m_Value, 3);
}

TEST_F(TypeCheckedRead, RenamesOfASecondRegistryAreConsultedToo)
{
    OneField<int32_t> before;
    before.m_Value = 11;
    const StoredObject stored = StoreObject(before);
    FieldRenameRegistry* own = CreateFieldRenameRegistry(true);
    // Registered only in this separate registry. The process-wide one has no such rename, so the
    // pass without it must miss the field.
    RegisterFieldRenameIn(*own, "TestOneField", "m_Value", "m_Count");
    StoredSource source(stored.bytes);
    for (bool attached : {false, true})
    {
        // A fresh transfer for each pass, so no state from the pass without the registry reaches
        // the one with it.
        TypeCheckedReadTransfer transfer;
        source.Bind(transfer, stored.tree);
        transfer.SetRenameRegistry(attached ? own : nullptr);
        transfer.BeginField("Base", "TestOneField", nullptr, true);
        int32_t count = -1;
        transfer.Transfer(count, "m_Count");
        // Without the registry, "m_Count" is unknown and the -1 stays. With it, the old name
        // "m_Value" is found and gives 11.
        EXPECT_EQ(count, attached ? 11 : -1) << attached;
        transfer.EndField();
        transfer.GetCache().End();
    }
    // The registry is destroyed after the loop, once no transfer that points to it is left.
    DestroyFieldRenameRegistry(own);
}

TEST_F(TypeCheckedRead, CorruptStoredCountsAreReportedAndNothingIsResized)
{
    // Stored: a vector of ints whose count is damaged, then an int.
    struct Row
    {
        const char* what;
        int32_t count;
    };
    // The two rows fail for different reasons: -1 is no count at all, while 1000000 ints would
    // need 4000000 bytes where the object has 12.
    const Row rows[] = {{"a negative count", -1}, {"a count the bytes left cannot hold", 1000000}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        OneField<std::vector<int32_t>> before;
        before.m_Value = {1, 2};
        StoredObject stored = StoreObject(before);
        // The vector is the first field, so its count takes the first four bytes of the object.
        std::memcpy(stored.bytes.data(), &row.count, 4);
        OneField<std::vector<int32_t>> after;
        // Recognisable old contents: they show that the bad count was refused before the vector
        // was resized or cleared.
        after.m_Value = {7, 8, 9};
        LogCapture capture;
        const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, after);
        EXPECT_TRUE(result.outOfRange);
        // Exactly one report, although the read goes on to finish the object after meeting the bad
        // count.
        EXPECT_EQ(capture.CountContaining(kCorrupted), 1u);
        EXPECT_EQ(after.m_Value, (std::vector<int32_t>{7, 8, 9}));
    }
}

TEST_F(TypeCheckedRead, SkippingAFieldWithACorruptCountStopsThere)
{
    // The class asks only for the int stored after the strings, so the strings are skipped.
    SkippedThenWanted before;
    before.m_Skipped = {core::string("one"), core::string("two")};
    before.m_Wanted = 5;
    StoredObject stored = StoreObject(before);
    {
        // Intact, the skip walks the strings to the int.
        WantedOnly after;
        ReadTypeChecked(stored.tree, stored.bytes, after, 0, nullptr, "TestSkip");
        // Shows that the intact bytes do lead to m_Wanted, so the failure below comes from the
        // damaged count alone.
        EXPECT_EQ(after.m_Wanted, 5);
    }
    // The largest positive 32-bit value: it passes as a count by its sign, but the few bytes left
    // cannot hold that many strings.
    const int32_t huge = 0x7fffffff;
    std::memcpy(stored.bytes.data(), &huge, 4);
    WantedOnly after;
    // A value different from both the default 0 and the stored 5, so any write to the field would
    // be seen.
    after.m_Wanted = -1;
    LogCapture capture;
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, after, 0, nullptr, "TestSkip");
    EXPECT_TRUE(result.outOfRange);
    EXPECT_EQ(capture.CountContaining(kCorrupted), 1u);
    EXPECT_EQ(after.m_Wanted, -1) << "nothing is found past the corrupt count";
}

TEST_F(TypeCheckedRead, BytesThatEndInsideASkippedFieldAreCorrupt)
{
    // Stored: the strings "one" (bytes 4 to 11) and "two" (12 to 19, its character run ending at
    // 19), then the int. Cut inside the padding of "two" or inside the strings, the skip to the
    // int runs past the end: the int is missing from the bytes, not absent from the layout.
    SkippedThenWanted before;
    before.m_Skipped = {core::string("one"), core::string("two")};
    before.m_Wanted = 5;
    const StoredObject stored = StoreObject(before);
    // 19 bytes drop the last padding byte of "two", and 14 keep just two of the four bytes of its
    // length. The int would have been at bytes 20 to 23.
    for (const size_t size : {size_t(19), size_t(14)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> cut(stored.bytes.begin(), stored.bytes.begin() + static_cast<ptrdiff_t>(size));
        WantedOnly after;
        after.m_Wanted = -1;
        LogCapture capture;
        const StoredReadResult result = ReadTypeChecked(stored.tree, cut, after, 0, nullptr, "TestSkip");
        // A field absent from the layout would leave this false, as m_Armor does in the first
        // test. Bytes that end too early must set it.
        EXPECT_TRUE(result.outOfRange);
        EXPECT_EQ(capture.CountContaining(kCorrupted), 1u);
        EXPECT_EQ(after.m_Wanted, -1);
    }
}

TEST_F(TypeCheckedRead, ANestedTransferStartsOnTheOpenField)
{
    PlayerBefore before = MakeStoredPlayer();
    const StoredObject stored = StoreObject(before);
    StoredSource source(stored.bytes);
    TypeCheckedReadTransfer outer;
    source.Bind(outer, stored.tree);
    outer.BeginField("Base", "TestPlayer", nullptr, true);
    // With the vector field left open, the outer transfer stands on it, and the nested transfer
    // takes this node as its root.
    ASSERT_EQ(outer.BeginField("m_Nicknames", "vector", nullptr, false), kTypeCheckedFieldFound);

    TypeCheckedReadTransfer nested;
    // The nested transfer takes its starting point from the outer one, so this has to run while
    // the field is still open.
    nested.InitNested(outer);
    LogCapture capture;
    std::vector<core::string> names;
    nested.TransferRoot(names, "m_Nicknames");
    EXPECT_TRUE(capture.Contains("name != m_OldBaseType.Name()")) << "the nested base is the open field, not Base";
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[1].c_str(), "a rather long nickname");
    // Ends in reverse order of opening: the nested reader first, then the vector field, then the
    // base, then the outer reader.
    nested.GetCache().End();
    outer.EndField();
    outer.EndField();
    outer.GetCache().End();
}

TEST_F(TypeCheckedRead, RenamesBelowAStructureAreLookedUpUnderItsCurrentTypeName)
{
    // Registered under the name that InnerNow<true> switches to and not under "TestInner", which
    // both classes return as their type string.
    RegisterFieldRename("TestInnerRenamed", "m_Old", "m_New");
    OneField<InnerStored> before;
    before.m_Value.m_Old = 21;
    const StoredObject stored = StoreObject(before);
    OneField<InnerNow<true>> renamed;
    ReadTypeChecked(stored.tree, stored.bytes, renamed);
    // The type name is switched before m_New is looked up, so the rename applies and the stored 21
    // arrives.
    EXPECT_EQ(renamed.m_Value.m_New, 21);
    OneField<InnerNow<false>> unrenamed;
    ReadTypeChecked(stored.tree, stored.bytes, unrenamed);
    EXPECT_EQ(unrenamed.m_Value.m_New, -1) << "no rename is registered under the stored type name";
}

namespace
{
// The stored layouts of the type-checked read's fuzz seeds, under the fuzz record's name.
struct SeedPoints
{
    std::vector<StoredPoint<false>> m_Points;
    uint64_t m_Last = 0;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Last, "m_Last");
    }
};

// Together with the label, this gives each SeedWide 61 fields.
constexpr int kSeedWideFieldCount = 60;

struct SeedWide
{
    float m_Values[kSeedWideFieldCount] = {};
    core::string m_Label;

    SeedWide() = default;
    static const char* GetTypeString() { return "SeedWide"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Built once per transfer kind and kept for the rest of the program, so the name pointers
        // handed to Transfer stay valid after the call. The names run from "v0" to "v59".
        static const std::vector<std::string> s_Names = [] {
            std::vector<std::string> names;
            for (int i = 0; i < kSeedWideFieldCount; ++i)
                names.push_back("v" + std::to_string(i));
            return names;
        }();
        for (int i = 0; i < kSeedWideFieldCount; ++i)
            transfer.Transfer(m_Values[i], s_Names[size_t(i)].c_str());
        // The string makes a SeedWide variable in size, even though the 60 floats before it are
        // fixed.
        transfer.Transfer(m_Label, "m_Label");
    }
};

// Adds a level of nesting: an array of items, each of which holds an array of wide structures.
struct SeedItem
{
    std::vector<SeedWide> m_Inner;

    static const char* GetTypeString() { return "SeedItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Inner, "m_Inner");
    }
};

// Puts a large nested array in front of m_Last under the type string "FuzzRecord". A reader that
// does not know m_Skipped has to pass over it to reach the integer.
struct SeedSkipped
{
    std::vector<SeedItem> m_Skipped;
    uint64_t m_Last = 0;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skipped, "m_Skipped");
        transfer.Transfer(m_Last, "m_Last");
    }
};

// The fuzz target's input for a read under a stored tree: the tree's blob, the object's bytes,
// then (read from the end) the blob's length in two bytes and the mode byte 0.
template<class T>
void WriteTypeCheckedSeed(const char* folder, const char* name, T& object)
{
    const StoredObject stored = StoreObject(object);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    WriteTypeTreeBlob(stored.tree, blob, false);
    // Keeps the tree within 4096 bytes. On failure, the assertion leaves this helper before any
    // file is opened.
    ASSERT_LE(blob.size(), 4096u);
    std::vector<uint8_t> input(blob.begin(), blob.end());
    input.insert(input.end(), stored.bytes.begin(), stored.bytes.end());
    // Low byte first: a blob of 300 bytes, 0x012C, is written as 0x2C and then 0x01.
    input.push_back(uint8_t(blob.size() & 0xFF));
    input.push_back(uint8_t(blob.size() >> 8));
    // The mode byte goes last, so a reader that works from the end meets it first and then the
    // length.
    input.push_back(0);
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    std::fclose(file);
}
} // namespace

// Skipped in an ordinary run, because writing files is wanted only when the seeds are to be made
// anew.
TEST(TypeCheckedReadSeeds, WritesTheFuzzSeedsWhenAskedTo)
{
    const char* folder = std::getenv("QUELT_WRITE_TYPE_CHECKED_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "QUELT_WRITE_TYPE_CHECKED_SEEDS names no folder";
    SeedPoints points;
    points.m_Points.resize(2);
    points.m_Points[0].x = 1;
    points.m_Points[0].z = 3;
    // Each point sets different members, and the rest stay 0.
    points.m_Points[1].w = 4;
    points.m_Last = 77;
    WriteTypeCheckedSeed(folder, "points-under-another-type", points);
    SeedSkipped skipped;
    // 300 items whose inner arrays are empty, so each one stores just a zero count of four bytes.
    // The elements are many and small, while their type in the tree is wide.
    skipped.m_Skipped.resize(300);
    skipped.m_Last = 78;
    WriteTypeCheckedSeed(folder, "wide-skipped-array", skipped);
}
