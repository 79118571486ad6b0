/*
 * Exercises writing objects to bytes, describing them as type trees and copying one into another,
 * on objects that the SerializedStateTest fixture makes and destroys. Many tests run a table of
 * rows, with fresh objects where a call may change them, and name the row through SCOPED_TRACE. A
 * LogCapture opened just before the call under test shows which errors that call reported. Copies
 * are judged both by the destination's fields and by the hook calls it recorded in m_Calls. The
 * scripting runtime is absent unless a FakeScriptingScope is alive.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/Utilities/CopySerializedData.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"
#include "Runtime/Serialization/Utilities/Tests/SerializedStateTestObjects.h"

namespace
{
constexpr const char* kReadError = "Error while reading serialized data.";
constexpr const char* kTypesDoNotMatch = "Source and Destination Types do not match";

// Sets the name and the three fields of the object. The items are cleared first, so an object can
// be filled again without keeping old ones.
void FillFields(TestFieldsObject& object, const char* name, int32_t value, float scale, std::initializer_list<int32_t> items)
{
    object.SetName(name);
    object.m_Value = value;
    object.m_Scale = scale;
    object.m_Items.clear();
    for (int32_t item : items)
        object.m_Items.push_back(item);
}


// While it lives, objects keep managed wrappers and a wrapper's class reports the instance size
// of TestManagedInstance: the scripting runtime as far as the type-tree build asks it.
class FakeScriptingScope
{
public:
    // Both service tables are members of this object and are installed by address, so the scope
    // must outlive each use of them.
    FakeScriptingScope()
    {
        m_Objects.acquireStrongHandle = [](ScriptingObjectPtr) { return ScriptingGCHandle(1); };
        m_Objects.releaseHandle = [](ScriptingGCHandle) {};
        m_Objects.getHandleTarget = [](ScriptingGCHandle) { return ScriptingObjectPtr(nullptr); };
        m_Objects.connectWrapperToNative = [](ScriptingObjectPtr, Object*) {};
        // The class is just a non-null address. A null class would make the tree builder take an
        // instance size of 0, which leaves the managed range empty.
        m_Scripts.getObjectClass = [](ScriptingObjectPtr) { return reinterpret_cast<ScriptingClassPtr>(&s_Class); };
        // The size bounds the second address range of the tree build; it has to cover the charge
        // field for that field to get an offset.
        m_Scripts.getClassInstanceSize = [](ScriptingClassPtr) { return int32_t(sizeof(TestManagedInstance)); };
        SetObjectScriptingServices(&m_Objects);
        SetScriptComponentServices(&m_Scripts);
    }
    ~FakeScriptingScope()
    {
        SetScriptComponentServices(nullptr);
        SetObjectScriptingServices(nullptr);
    }
    // A copy's destructor would uninstall the services while the first scope still counts on them.
    FakeScriptingScope(const FakeScriptingScope&) = delete;
    FakeScriptingScope& operator=(const FakeScriptingScope&) = delete;

private:
    // Static so that the callback can take its address without capturing anything.
    static inline int s_Class = 0;
    ObjectScriptingServices m_Objects{};
    ScriptComponentServices m_Scripts{};
};
} // namespace

using ObjectBytesTest = SerializedStateTest;

TEST_F(ObjectBytesTest, AnObjectWrittenAndReadBackKeepsItsFields)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    FillFields(*source, "Crate", -41, 2.25f, {3, 1, 4, 1, 5});
    TestFieldsObject* destination = Make<TestFieldsObject>();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Opened before the write, so an error from either direction would show up below.
    LogCapture capture;
    WriteObjectToBytes(*source, bytes);
    ReadObjectFromBytes(*destination, bytes, kTransferObjectCopy);

    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_STREQ(destination->GetName(), "Crate");
    EXPECT_EQ(destination->m_Value, -41);
    EXPECT_EQ(destination->m_Scale, 2.25f);
    EXPECT_EQ(ItemsOf(*destination), (std::vector<int32_t>{3, 1, 4, 1, 5}));
    // The write swaps in a new array, which is built with the old one's label; the caller's choice
    // of allocator survives.
    EXPECT_EQ(bytes.GetMemoryLabel(), kMemTempAlloc);
}

TEST_F(ObjectBytesTest, WritingEmptiesAnArrayThatHeldOtherDataFirst)
{
    TestFieldsObject* object = Make<TestFieldsObject>();
    FillFields(*object, "A", 5, 1.0f, {9});
    dynamic_array<uint8_t> fresh(kMemTempAlloc);
    WriteObjectToBytes(*object, fresh);

    dynamic_array<uint8_t> used(kMemTempAlloc);
    // Far more bytes than this small object needs, with a filler value, so contents left behind
    // would show in the size or in the comparison.
    used.resize_initialized(3000, 0xAB);
    WriteObjectToBytes(*object, used);

    ASSERT_EQ(used.size(), fresh.size());
    EXPECT_EQ(std::memcmp(used.data(), fresh.data(), fresh.size()), 0);
}

TEST_F(ObjectBytesTest, TheDefaultFormLeavesOutHierarchyLinks)
{
    TestScriptedBehaviour* behaviour = Make<TestScriptedBehaviour>();
    // Both forms come from the same unchanged object, so a difference in size can come only from
    // the options.
    dynamic_array<uint8_t> copyForm(kMemTempAlloc);
    dynamic_array<uint8_t> fullForm(kMemTempAlloc);
    WriteObjectToBytes(*behaviour, copyForm);
    WriteObjectToBytesWithOptions(*behaviour, fullForm, kNoTransferOptions);
    // The full form carries "m_GameObject": an instance ID and 8 further bytes.
    EXPECT_EQ(fullForm.size(), copyForm.size() + 12);
}

TEST_F(ObjectBytesTest, ReadingAShortArrayIsReportedAndReadingLessThanTheArrayIsNot)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    FillFields(*source, "Name", 3, 4.0f, {1, 2, 3});
    dynamic_array<uint8_t> whole(kMemTempAlloc);
    WriteObjectToBytes(*source, whole);

    struct Row
    {
        const char* what;
        // Signed, since most rows shorten the array. With a whole form of N bytes, a change of 8 -
        // N leaves N + (8 - N) = 8 bytes, however long the form is.
        int64_t sizeChange;  // bytes added to (or cut from) the whole form
        bool reported;
    };
    // The item array is the last field transferred, so cutting 4 bytes removes exactly its final
    // int32_t. Bytes added at the end lie past what the object reads and raise no error.
    const Row rows[] = {
        {"the exact form", 0, false},
        {"trailing bytes", 16, false},
        {"the last item cut", -4, true},
        {"cut inside the name", int64_t(8) - int64_t(whole.size()), true},
        {"an empty array", -int64_t(whole.size()), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        dynamic_array<uint8_t> bytes(whole, kMemTempAlloc);
        // The sum is made in int64_t, so a negative change does not wrap, and converted once it is
        // known to be 0 or more; the smallest case is the empty array.
        bytes.resize_initialized(size_t(int64_t(whole.size()) + row.sizeChange), 0);
        // A failed read is not rolled back, so a destination shared between rows would carry
        // fields from the row before.
        TestFieldsObject* destination = Make<TestFieldsObject>();
        LogCapture capture;
        ReadObjectFromBytes(*destination, bytes, kTransferObjectCopy);
        // The read checks for an overrun once, after the object's whole transfer, so even a cut
        // that spoils several fields gives a single report.
        EXPECT_EQ(ErrorCount(capture, kReadError), row.reported ? 1 : 0);
        // After a short read the fields are left unchecked, because no particular contents are
        // promised for them.
        if (row.reported)
        {
            EXPECT_TRUE(capture.Contains("is corrupted!"));  // the block reader's own report
        }
        else
        {
            EXPECT_EQ(ItemsOf(*destination), (std::vector<int32_t>{1, 2, 3}));
        }
    }
}

using ObjectTypeTreeTest = SerializedStateTest;

TEST_F(ObjectTypeTreeTest, TheTreeDescribesTheCurrentFieldsWithTheirOffsets)
{
    TestFieldsObject* object = Make<TestFieldsObject>();
    TypeTree tree(kMemTempAlloc);
    // Whatever the tree held is replaced.
    tree.SetTypeName(tree.Root(), "Stale");
    tree.AddChildNode(tree.Root());
    GenerateTypeTreeOf(*object, tree, kNoTransferOptions);

    EXPECT_EQ(tree.GetMemoryLabel(), kMemTempAlloc);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    // The type name now comes from the class record, which shows that the one set above is gone.
    EXPECT_STREQ(root.Type(), "TestFieldsObject");
    // Expected offsets are plain address differences from the start of the object, so the test
    // holds for whatever layout the compiler chooses.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(object);
    struct Row
    {
        const char* path;
        const char* type;
        const void* field;
    };
    const Row rows[] = {
        {"m_Value", "int", &object->m_Value},
        {"m_Scale", "float", &object->m_Scale},
        {"m_Items", "vector", &object->m_Items},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(root, row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.ByteOffset(), int32_t(static_cast<const uint8_t*>(row.field) - base));
    }
    // The name is transferred by the base class; its node must be there although the table above
    // lists only the class's own fields.
    EXPECT_FALSE(FindTypeTreeNodeByPath(root, "m_Name").IsNull());
    EXPECT_TRUE(FindTypeTreeNodeByPath(root, "Stale").IsNull());
}

TEST_F(ObjectTypeTreeTest, TheCopyFormLeavesOutHierarchyLinks)
{
    TestScriptedBehaviour* behaviour = Make<TestScriptedBehaviour>();
    TypeTree full;
    TypeTree copy;
    GenerateTypeTreeOf(*behaviour, full, kNoTransferOptions);
    GenerateTypeTreeForCopy(*behaviour, copy);
    EXPECT_FALSE(FindTypeTreeNodeByPath(full.Root(), "m_GameObject").IsNull());
    EXPECT_TRUE(FindTypeTreeNodeByPath(copy.Root(), "m_GameObject").IsNull());
    // A field of the script class itself stays in the copy form, so the option drops the link and
    // not the whole component part.
    EXPECT_FALSE(FindTypeTreeNodeByPath(copy.Root(), "m_Health").IsNull());
}

TEST_F(ObjectTypeTreeTest, AScriptComponentsManagedInstanceGivesOffsetsWithBit31)
{
    TestManagedInstance instance;
    struct Row
    {
        const char* what;
        bool scripting;
        // Bit 31 marks an offset into the managed instance. A charge at offset 8, for example,
        // would be 0x80000008, or -2147483640 as int32_t. An address in neither the object nor the
        // managed range gives -1.
        int32_t expectedChargeOffset;
    };
    const Row rows[] = {
        // Without a scripting runtime no wrapper is held: the instance is none, its range empty.
        {"no scripting runtime", false, -1},
        {"a wrapper of the managed class", true, int32_t(0x80000000u | offsetof(TestManagedInstance, charge))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Installed before the wrapper is set, because holding a wrapper goes through these
        // services. The pointer lets a row go without them, and its destructor removes them at the
        // end of the iteration.
        std::unique_ptr<FakeScriptingScope> scripting;
        if (row.scripting)
            scripting = std::make_unique<FakeScriptingScope>();
        TestScriptedBehaviour* behaviour = Make<TestScriptedBehaviour>();
        // Set in both rows: m_Managed makes the transfer visit m_Charge, while the wrapper below
        // gives the tree builder the range to place it in. The node therefore exists either way
        // and only its offset differs.
        behaviour->m_Managed = &instance;
        behaviour->SetManagedWrapper(reinterpret_cast<ScriptingObjectPtr>(&instance));

        TypeTree tree;
        GenerateTypeTreeOf(*behaviour, tree, kNoTransferOptions);
        const TypeTreeIterator charge = FindTypeTreeNodeByPath(tree.Root(), "m_Charge");
        ASSERT_FALSE(charge.IsNull());
        EXPECT_EQ(charge.ByteOffset(), row.expectedChargeOffset);
        // A field inside the native object keeps its ordinary offset, with or without a managed
        // instance.
        const TypeTreeIterator health = FindTypeTreeNodeByPath(tree.Root(), "m_Health");
        EXPECT_EQ(health.ByteOffset(),
            int32_t(reinterpret_cast<uint8_t*>(&behaviour->m_Health) - reinterpret_cast<uint8_t*>(behaviour)));
        // Let go while the row's services are still installed, so the handle is released through
        // the same services that gave it.
        behaviour->SetManagedWrapper(nullptr);
    }
}

using CopySerializedDataTest = SerializedStateTest;

TEST_F(CopySerializedDataTest, TheDestinationTakesTheStateThenIsCheckedAndApplied)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    FillFields(*source, "Source", 12, 3.5f, {8, 6});
    TestFieldsObject* destination = Make<TestFieldsObject>();
    // Four items against the source's two: the read must replace the array, since appending or
    // overwriting in place would leave extra items.
    FillFields(*destination, "Destination", 1, 1.0f, {1, 1, 1, 1});

    LogCapture capture;
    CopySerializedData(*source, *destination);

    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_STREQ(destination->GetName(), "Source");
    EXPECT_EQ(destination->m_Value, 12);
    EXPECT_EQ(destination->m_Scale, 3.5f);
    EXPECT_EQ(ItemsOf(*destination), (std::vector<int32_t>{8, 6}));
    // The order matters: consistency is checked on the new fields before they are applied, and 0
    // is the mode the copy passes.
    EXPECT_EQ(destination->m_Calls, (std::vector<std::string>{"CheckConsistency", "ApplyLoadedState 0"}));
    // Writing the source out triggers none of its recorded hooks.
    EXPECT_TRUE(source->m_Calls.empty());
    EXPECT_TRUE(ObjectsSerializeEqual(*source, *destination));
}

TEST_F(CopySerializedDataTest, ObjectsOfDifferentClassesAreNeverCopied)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    FillFields(*source, "Source", 12, 3.5f, {8});
    // Same fields, another class (derived from the source's).
    TestOtherFieldsObject* destination = Make<TestOtherFieldsObject>();
    FillFields(*destination, "Other", 2, 2.0f, {});

    struct Row
    {
        const char* what;
        Object* from;
        Object* to;
    };
    // The type records must be the same one, so being derived from the other class is not enough
    // in either direction.
    const Row rows[] = {
        {"base into derived", source, destination},
        {"derived into base", destination, source},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        CopySerializedData(*row.from, *row.to);
        EXPECT_EQ(ErrorCount(capture, kTypesDoNotMatch), 1);
    }
    // Checked after both rows, so a copy made in either direction would show here.
    EXPECT_STREQ(destination->GetName(), "Other");
    EXPECT_EQ(destination->m_Value, 2);
    EXPECT_TRUE(destination->m_Calls.empty());
    EXPECT_EQ(source->m_Value, 12);
    EXPECT_TRUE(source->m_Calls.empty());
}

// Both components have one class record, so the class test passes and the refusal has to come from
// comparing their two type trees. m_HasArmor decides whether m_Armor is a field of the tree.
TEST_F(CopySerializedDataTest, ScriptComponentsAreCopiedOnlyWhenTheirScriptsDeclareTheSameFields)
{
    struct Row
    {
        const char* what;
        bool sourceArmor;
        bool destinationArmor;
        bool copied;
    };
    const Row rows[] = {
        {"the same fields", true, true, true},
        {"the source declares more", true, false, false},
        {"the destination declares more", false, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TestScriptedBehaviour* source = Make<TestScriptedBehaviour>();
        source->m_HasArmor = row.sourceArmor;
        // Values unlike those of a fresh component, which has health 100 and armor 0; the
        // expectations below tell a copy from an untouched destination by them.
        source->m_Health = 55;
        source->m_Armor = 9;
        TestScriptedBehaviour* destination = Make<TestScriptedBehaviour>();
        destination->m_HasArmor = row.destinationArmor;

        LogCapture capture;
        CopySerializedData(*source, *destination);
        EXPECT_EQ(ErrorCount(capture, kTypesDoNotMatch), row.copied ? 0 : 1);
        EXPECT_EQ(destination->m_Health, row.copied ? 55 : 100);
        EXPECT_EQ(destination->m_Armor, row.copied ? 9 : 0);
    }
}

TEST_F(CopySerializedDataTest, ACopyIfDifferentLeavesAnEqualDestinationAlone)
{
    TestFieldsObject* source = Make<TestFieldsObject>();
    FillFields(*source, "Same", 4, 4.0f, {4});
    TestFieldsObject* equal = Make<TestFieldsObject>();
    FillFields(*equal, "Same", 4, 4.0f, {4});
    TestFieldsObject* different = Make<TestFieldsObject>();
    FillFields(*different, "Same", 4, 4.0f, {5});

    CopySerializedDataIfDifferent(*source, *equal);
    CopySerializedDataIfDifferent(*source, *different);

    // The fields would match even after a copy, so the empty call list is what proves that none
    // was made.
    EXPECT_TRUE(equal->m_Calls.empty());
    EXPECT_EQ(ItemsOf(*different), (std::vector<int32_t>{4}));
    EXPECT_EQ(different->m_Calls, (std::vector<std::string>{"CheckConsistency", "ApplyLoadedState 0"}));
}

TEST_F(CopySerializedDataTest, ObjectsSerializeEqualComparesEveryField)
{
    TestFieldsObject* object = Make<TestFieldsObject>();
    FillFields(*object, "Name", 1, 1.0f, {1, 2});
    EXPECT_TRUE(ObjectsSerializeEqual(*object, *object));

    struct Row
    {
        const char* what;
        const char* name;
        int32_t value;
        float scale;
        std::initializer_list<int32_t> items;
        bool equal;
    };
    // Each unequal row changes one field. "Nome" keeps the length of "Name", so the sizes agree
    // and the byte comparison decides; one item fewer changes the size, which settles it before
    // any bytes are compared.
    const Row rows[] = {
        {"the same state", "Name", 1, 1.0f, {1, 2}, true},
        {"another name", "Nome", 1, 1.0f, {1, 2}, false},
        {"another value", "Name", 2, 1.0f, {1, 2}, false},
        {"another scale", "Name", 1, -1.0f, {1, 2}, false},
        {"one item fewer", "Name", 1, 1.0f, {1}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TestFieldsObject* other = Make<TestFieldsObject>();
        FillFields(*other, row.name, row.value, row.scale, row.items);
        EXPECT_EQ(ObjectsSerializeEqual(*object, *other), row.equal);
    }
}
