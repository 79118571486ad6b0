/*
 * Writes serialized files from fixtures into a scratch folder, opens them with SerializedFile and
 * checks what the object table answers and what ReadObject puts into an object. The usual path is
 * that Make creates the objects, the fixture stores them, Open writes and opens the file, and
 * ReadObject fills a fresh object whose fields and noted calls are compared with the stored ones.
 * Which way a read went shows in the typeChecked output and in the type entry's treeComparison,
 * and tests clear the entry's fastPathAllowed before a read to force the type-checked way. The
 * last two tests need no file: they call CheckSerializedReadSize directly and compare its
 * messages.
 */
#include <gtest/gtest.h>

#include <new>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/Utilities/Tests/SerializedStateTestObjects.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// An ID the tests use for a class the program does not register. A table query still gives its
// objects a type record, the one GetOrCreateUnregisteredType returns, but they are not listed as
// creatable.
constexpr int32_t kUnknownClassID = 987654;

// A scratch folder, the file services and numbered classes; files written from fixtures are
// opened, and everything the test made is released at its end.
class SerializedFileObjectTest : public ScratchFileTest
{
protected:
    // The base comes first here and last in TearDown, so the scratch folder is there for as long
    // as a file of the test may be open.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureSerializedStateClassesNumbered();
    }
    void TearDown() override
    {
        // Files go before the objects and before the base's clean-up, so each is released while
        // the scratch file behind it is still in place. The list also holds files whose opening
        // failed.
        for (SerializedFile* file : m_Files)
            file->Release();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        ScratchFileTest::TearDown();
    }

    // Creates an object by the type record of Class and passes m_Objects along, so that TearDown
    // destroys it and a test must not. A test can therefore drop the pointer, as the calls that
    // dereference the result in place do.
    template<class Class>
    Class* Make()
    {
        // The cast is unchecked; it holds because the record asked for is that of the same Class.
        return static_cast<Class*>(MakeNotedTestObject(Class::GetClassTypeRecord(), m_Objects));
    }

    // The fixture written to the scratch folder under `name` (numbered: every file of a test is a
    // new one) and opened with the options; null (and a failure) when it does not open.
    SerializedFile* Open(const SerializedFileFixture& fixture, uint32_t options = 0, const char* name = "objects.assets",
        const ResourceImageGroup& images = ResourceImageGroup())
    {
        // The count is taken before this file joins m_Files, so the first file of a test is
        // "0/objects.assets" and the second "1/objects.assets". The last part of the path stays
        // exactly the name the test gave.
        const std::string numbered = std::to_string(m_Files.size()) + "/" + name;
        // The folder has to be there before the file is written into it.
        mkdir(ScratchPath(std::to_string(m_Files.size())).c_str(), 0755);
        const std::string path = WriteScratchFile(numbered, WriteSerializedFile(fixture));
        // The file is later given up through Release and not by delete, so it is built with
        // placement new in memory from the engine's allocator, under the same label its
        // constructor receives.
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
        // Recorded before the opening is tried, so that TearDown releases the file even when Open
        // returns null to the test.
        m_Files.push_back(file);
        const int32_t result = file->Open(core::string(path.c_str()), images,
            FileCacheReader::kSerializedFileBlockSize, false, options, 0, -1);
        // An ASSERT cannot be used in a function that returns a value, so the failure is only
        // recorded here. Callers stop themselves with ASSERT_NE on the returned pointer.
        EXPECT_EQ(result, kSerializedFileOpened);
        return result == kSerializedFileOpened ? file : nullptr;
    }

    // A type record for a class ID the fixture writer cannot take from an object, and an object
    // record of it with the given bytes.
    static void AddRawObject(SerializedFileFixture& fixture, int32_t classID, int64_t pathID, std::vector<uint8_t> data)
    {
        // Each call adds a type entry of its own, even for a class ID the fixture already has. Its
        // tree is a lone root without children, so it does not describe the given bytes; these
        // objects serve the table queries and are not read.
        FixtureType type;
        type.typeID = classID;
        type.hasTree = fixture.typeTrees;
        type.tree.SetTypeName(type.tree.Root(), "Stored");
        type.tree.SetFieldName(type.tree.Root(), "Base");
        fixture.types.push_back(type);
        FixtureObject object;
        object.pathID = pathID;
        // The object refers to its type by index, which is that of the entry just pushed: with two
        // types already there, the new one is at index 2. The push must therefore come first.
        object.type = uint32_t(fixture.types.size() - 1);
        object.data = std::move(data);
        fixture.objects.push_back(object);
    }

    // The type entry of an object of the file.
    static SerializedTypeEntry& TypeEntryOf(SerializedFile& file, int64_t pathID)
    {
        // Searches the table from its start and follows the record's typeIndex. The reference is
        // to the file's own entry, so a test that writes fastPathAllowed or treeComparison through
        // it changes how later reads of that type behave.
        for (const ObjectTableEntry& entry : file.GetObjects())
        {
            if (entry.pathID == pathID)
                return file.GetTypes()[entry.typeIndex];
        }
        // A reference has to be returned even after a miss, so the failure is recorded and the
        // first entry stands in. This needs a file with at least one type.
        ADD_FAILURE() << "no object " << pathID;
        return file.GetTypes()[0];
    }

    // Besides owning the files until TearDown, the list's size numbers the folders in Open, so
    // entries must not be removed during a test.
    std::vector<SerializedFile*> m_Files;
    // Filled by Make with stored and read objects alike; they live until TearDown, after the files
    // are released.
    std::vector<Object*> m_Objects;
};

void FillStored(TestFieldsObject& object, const char* name, int32_t value, std::initializer_list<int32_t> items)
{
    object.SetName(name);
    object.m_Value = value;
    // 1.5 has an exact binary form, so a test can compare the value read back with plain equality.
    object.m_Scale = 1.5f;
    // Cleared first, so the object ends with exactly the given items, whatever it held before.
    object.m_Items.clear();
    for (int32_t item : items)
        object.m_Items.push_back(item);
}


// The message names the bytes read before the bytes expected, and the parameters follow that
// order: 12 and 16 give "(Read 12 bytes but expected 16 bytes)". CheckSerializedReadSize takes the
// two sizes the other way round.
std::string BuiltinMismatch(const char* className, uint32_t read, uint32_t expected)
{
    return "Mismatched serialization in the builtin class '" + std::string(className) + "'. (Read " +
        std::to_string(read) + " bytes but expected " + std::to_string(expected) + " bytes)";
}

// The first recorded message that starts with `prefix`, or "".
std::string FirstMessageStartingWith(const LogCapture& capture, const std::string& prefix)
{
    for (const std::string& message : capture.Messages())
    {
        // With 0 as the last position to try, rfind can match only at the start of the message, so
        // this is a prefix test that does not search the rest.
        if (message.rfind(prefix, 0) == 0)
            return message;
    }
    return std::string();
}
} // namespace

// Object table queries ---------------------------------------------------------------------------

TEST_F(SerializedFileObjectTest, QueriesFindExactlyThePathIDsTheTableHolds)
{
    // The table ends up with the path IDs -5, 3, 9 and 41. The gaps between them let the rows ask
    // below, between and above the records.
    SerializedFileFixture fixture;
    TestFieldsObject* first = Make<TestFieldsObject>();
    TestFieldsObject* second = Make<TestFieldsObject>();
    fixture.AddObject(*first, -5);
    fixture.AddObject(*second, 3);
    AddRawObject(fixture, kUnknownClassID, 9, {1, 2, 3, 4});
    fixture.AddObject(*Make<TestOtherFieldsObject>(), 41);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);
    // Stops the test here if there is no type, because the next line dereferences it.
    ASSERT_NE(file->GetTypeOfObject(9), nullptr);
    EXPECT_EQ(file->GetTypeOfObject(9)->persistentTypeID, kUnknownClassID);

    struct Row
    {
        int64_t pathID;
        bool present;
        const TypeRecord* type;
    };
    const Row rows[] = {
        {-5, true, TestFieldsObject::GetClassTypeRecord()},
        {-6, false, nullptr},  // below the first entry
        {0, false, nullptr},   // between entries: the lower bound names another path ID
        {3, true, TestFieldsObject::GetClassTypeRecord()},
        {9, true, GetOrCreateUnregisteredType(kUnknownClassID)},  // the stand-in record of an unknown class
        {40, false, nullptr},
        {41, true, TestOtherFieldsObject::GetClassTypeRecord()},
        {42, false, nullptr},  // past the last entry
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pathID);
        EXPECT_EQ(file->HasObject(row.pathID), row.present);
        EXPECT_EQ(file->GetTypeOfObject(row.pathID), row.type);
        if (row.present)
        {
            // Asked only for IDs the table holds, as the method's name requires; the rows for
            // absent IDs leave it out.
            EXPECT_EQ(file->GetTypeOfKnownObject(row.pathID), row.type);
        }
        // The three outputs start with values no row expects, so an output that the query failed
        // to write cannot pass as a right answer. For an absent ID only the returned false is
        // checked, not what the outputs hold.
        const TypeRecord* type = reinterpret_cast<const TypeRecord*>(1);
        ScriptTypeReference script{5, 5};
        MemLabelIdentifier label = kMemDefault;
        EXPECT_EQ(file->GetObjectClassAndScript(row.pathID, type, script, label), row.present);
        if (row.present)
        {
            EXPECT_EQ(type, row.type);
            // The pair -1 and 0 means that the type entry names no script type; no entry of this
            // fixture does.
            EXPECT_EQ(script, (ScriptTypeReference{-1, 0}));
            EXPECT_EQ(label, kMemSerialization);
        }
    }
}

// An empty table answers 0, but 0 is not a lower limit: a table that ends with -3 answers -3. A
// caller therefore cannot take the result to be zero or more.
TEST_F(SerializedFileObjectTest, TheHighestPathIDIsThatOfTheLastRecord)
{
    struct Row
    {
        const char* what;
        std::vector<int64_t> pathIDs;
        int64_t highest;
    };
    const Row rows[] = {
        {"an empty table", {}, 0},
        {"one object", {41}, 41},
        {"41 last after smaller and negative IDs", {-100, 2, 17, 41}, 41},
        {"a negative last ID", {-9, -3}, -3},
        // Objects added out of order are stored in path ID order: the largest is the last record.
        {"100 last when added before a smaller ID", {7, 100, 41}, 100},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        // The IDs are added in the row's order, so the last row adds 100 before 41, and the answer
        // must still be 100 rather than the ID added last.
        for (int64_t pathID : row.pathIDs)
            fixture.AddObject(*Make<TestFieldsObject>(), pathID);
        SerializedFile* file = Open(fixture);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetHighestPathID(), row.highest);
    }
}

TEST_F(SerializedFileObjectTest, ScriptTypeReferencesComeFromTheTypeEntry)
{
    SerializedFileFixture fixture;
    // Two references are stored so that the index matters: the entry below picks number 1, and a
    // lookup that took the first one would give {0, 30} instead.
    fixture.scriptTypes.push_back(ScriptTypeReference{0, 30});
    fixture.scriptTypes.push_back(ScriptTypeReference{1, 11500000});
    FixtureExternal scripts;
    scripts.path = "library/scripts.assets";
    fixture.externals.push_back(scripts);
    fixture.AddObject(*Make<TestScriptedBehaviour>(), 1);
    // The first AddObject made types[0]. Setting the index on the type entry is enough, as the
    // reference is found through the entry and not through the object's own data.
    fixture.types[0].scriptTypeIndex = 1;
    fixture.AddObject(*Make<TestFieldsObject>(), 2);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);

    const TypeRecord* type = nullptr;
    ScriptTypeReference script;
    MemLabelIdentifier label = kMemDefault;
    ASSERT_TRUE(file->GetObjectClassAndScript(1, type, script, label));
    EXPECT_EQ(type, TestScriptedBehaviour::GetClassTypeRecord());
    EXPECT_EQ(script, (ScriptTypeReference{1, 11500000}));
    ASSERT_TRUE(file->GetObjectClassAndScript(2, type, script, label));
    // The variable still holds {1, 11500000} from the query before, so this also shows that a
    // class without a script gets {-1, 0} written and does not keep the old answer.
    EXPECT_EQ(script, (ScriptTypeReference{-1, 0}));
}

// Of the six records, 2 is abstract, 3 is unknown and 5 has no factory, which leaves 1, 4 and 6 in
// table order.
TEST_F(SerializedFileObjectTest, CreatablePathIDsLeaveOutAbstractAndUnknownClasses)
{
    SerializedFileFixture fixture;
    // The content does not matter, since the listing is decided by each object's class and no
    // object is read.
    std::vector<uint8_t> anyBytes(24, 0);
    fixture.AddObject(*Make<TestFieldsObject>(), 1);
    AddRawObject(fixture, kTestAbstractFieldsObjectID, 2, anyBytes);
    AddRawObject(fixture, kUnknownClassID, 3, anyBytes);
    fixture.AddObject(*Make<TestOtherFieldsObject>(), 4);
    // A catalogue class no code of this program implements: known, but without a factory.
    AddRawObject(fixture, 21, 5, anyBytes);
    fixture.AddObject(*Make<TestFieldsObject>(), 6);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);

    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    pathIDs.push_back(-77);  // appended to, not replaced
    file->CollectCreatablePathIDs(pathIDs);
    EXPECT_EQ(std::vector<int64_t>(pathIDs.begin(), pathIDs.end()), (std::vector<int64_t>{-77, 1, 4, 6}));
    // Three IDs are added, but the room must cover all six records, as a reservation for the case
    // where every object can be created would give.
    EXPECT_GE(pathIDs.capacity(), file->GetObjects().size());
}

TEST_F(SerializedFileObjectTest, ByteRangesAndStoredTreesAreThoseOfTheRecord)
{
    SerializedFileFixture fixture;
    TestFieldsObject* object = Make<TestFieldsObject>();
    FillStored(*object, "Long enough name", 4, {1, 2, 3});
    // An object with default fields comes first, so the start of the second depends on the size of
    // the first and cannot be right by chance.
    fixture.AddObject(*Make<TestFieldsObject>(), 10);
    fixture.AddObject(*object, 20);
    // This write serves only to learn the offsets. Open writes the same unchanged fixture again,
    // so the layout holds for the opened file as well; a change to the fixture between the two
    // would break that.
    SerializedFileLayout layout;
    WriteSerializedFile(fixture, layout);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);

    EXPECT_EQ(file->GetByteStart(20), layout.objectOffsets[1]);
    EXPECT_EQ(file->GetByteSize(20), fixture.objects[1].data.size());
    EXPECT_EQ(file->GetByteStart(10), layout.objectOffsets[0]);
    const TypeTree* tree = file->GetTypeTreeOfObject(20);
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(tree->Root().Type(), "TestFieldsObject");
    // 15 lies between the two stored IDs: an absent ID gives null, not the tree of a neighbouring
    // record.
    EXPECT_EQ(file->GetTypeTreeOfObject(15), nullptr);
}

// Reading objects --------------------------------------------------------------------------------

TEST_F(SerializedFileObjectTest, AnObjectOfTheCurrentLayoutIsReadBinary)
{
    SerializedFileFixture fixture;
    TestFieldsObject* stored = Make<TestFieldsObject>();
    FillStored(*stored, "Stored", -12, {5, 6, 7});
    fixture.AddObject(*stored, 1);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);

    TestFieldsObject* object = Make<TestFieldsObject>();
    const TypeTree* storedTree = nullptr;
    // Starts as the opposite of what is expected, so the false below must have been written by the
    // read.
    bool typeChecked = true;
    LogCapture capture;
    // The arguments are the path ID, the mode, where 1 is a load, and whether the object is marked
    // persistent. The two output pointers may be null when the caller has no use for them, as
    // other tests show.
    file->ReadObject(1, 1, true, &storedTree, &typeChecked, *object);

    EXPECT_TRUE(capture.Empty());
    EXPECT_FALSE(typeChecked);
    EXPECT_EQ(storedTree, file->GetTypeTreeOfObject(1));
    // The comparison result is kept in the type entry: -1 means not compared yet, 0 equal layouts
    // and 1 different ones. Equal layouts are what allow the binary read.
    EXPECT_EQ(TypeEntryOf(*file, 1).treeComparison, 0);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_STREQ(object->GetName(), "Stored");
    EXPECT_EQ(object->m_Value, -12);
    EXPECT_EQ(object->m_Scale, 1.5f);
    EXPECT_EQ(ItemsOf(*object), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_TRUE(object->m_Calls.empty());  // no Reset on the binary path
    EXPECT_EQ(object->GetHideFlags(), 0u);
}

TEST_F(SerializedFileObjectTest, TheCurrentTreeIsBuiltOncePerTypeEntry)
{
    // The first read of an entry compares the trees and leaves the result in the entry for the
    // reads that follow. Each row reads three objects of one entry to show that the result stays
    // the same.
    struct Row
    {
        const char* what;
        bool storedArmor;  // what the stored tree declares; the reading objects declare none
        int32_t comparison;
        bool typeChecked;
    };
    const Row rows[] = {
        {"equal layouts", false, 0, false},
        {"different layouts", true, 1, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        for (int64_t pathID : {1, 2, 3})
        {
            TestScriptedBehaviour* stored = Make<TestScriptedBehaviour>();
            stored->m_HasArmor = row.storedArmor;
            // The values 10, 20 and 30 tell the objects apart, so reading the wrong record would
            // show.
            stored->m_Health = int32_t(pathID * 10);
            fixture.AddObject(*stored, pathID);
        }
        // A second type entry of a class counted separately.
        fixture.AddObject(*Make<TestFieldsObject>(), 4);
        SerializedFile* file = Open(fixture);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(TypeEntryOf(*file, 1).treeComparison, -1);

        // The counter is static and earlier rows and tests have already moved it, so only the
        // difference from here means anything. It counts trees of TestFieldsObject.
        const int buildsBefore = TestFieldsObject::s_TreeBuilds;
        for (int64_t pathID : {1, 2, 3})
        {
            TestScriptedBehaviour* object = Make<TestScriptedBehaviour>();
            bool typeChecked = !row.typeChecked;
            file->ReadObject(pathID, 1, true, nullptr, &typeChecked, *object);
            EXPECT_EQ(typeChecked, row.typeChecked);
            // Must hold in both rows: when the stored tree declares a field the reading object
            // lacks, the type-checked read still finds the health.
            EXPECT_EQ(object->m_Health, int32_t(pathID * 10));
        }
        EXPECT_EQ(TypeEntryOf(*file, 1).treeComparison, row.comparison);
        // The behaviours' tree was built once; the other entry's not yet.
        EXPECT_EQ(TypeEntryOf(*file, 4).treeComparison, -1);
        // Two reads of the same entry may add just one build: the first changes treeComparison
        // from -1 to 0, and the second uses that.
        file->ReadObject(4, 1, true, nullptr, nullptr, *Make<TestFieldsObject>());
        file->ReadObject(4, 1, true, nullptr, nullptr, *Make<TestFieldsObject>());
        EXPECT_EQ(TestFieldsObject::s_TreeBuilds - buildsBefore, 1);
        EXPECT_EQ(TypeEntryOf(*file, 4).treeComparison, 0);
    }
}

// The file's release at the test's end unpins the kept block before the reader goes (the
// sanitizer build sees a use after free otherwise).
TEST_F(SerializedFileObjectTest, TheBlockTheLastObjectEndedInStaysPinnedUntilTheFileIsReleased)
{
    SerializedFileFixture fixture;
    for (int64_t pathID : {1, 2, 3})
    {
        TestFieldsObject* stored = Make<TestFieldsObject>();
        FillStored(*stored, "Kept", int32_t(pathID), {int32_t(pathID)});
        fixture.AddObject(*stored, pathID);
    }
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);
    // Returns to the first object at the end, so that a read that goes backwards in the file is
    // covered while the block of the third is still pinned.
    for (int64_t pathID : {1, 2, 3, 1})
    {
        SCOPED_TRACE(pathID);
        TestFieldsObject* object = Make<TestFieldsObject>();
        file->ReadObject(pathID, 1, true, nullptr, nullptr, *object);
        EXPECT_EQ(object->m_Value, int32_t(pathID));
        EXPECT_EQ(ItemsOf(*object), (std::vector<int32_t>{int32_t(pathID)}));
        // Each read has to give up the pin of the one before when it takes its own. If the pins
        // added up in this slot, the fourth read would find 4 here instead of 1.
        EXPECT_EQ(file->GetReader()->GetSlotLockCount(1), 1);
    }
}

TEST_F(SerializedFileObjectTest, AnEntryWithTheFastPathClearedIsAlwaysReadTypeChecked)
{
    SerializedFileFixture fixture;
    TestFieldsObject* stored = Make<TestFieldsObject>();
    FillStored(*stored, "Repaired", 99, {4});
    fixture.AddObject(*stored, 1);
    SerializedFile* file = Open(fixture);
    ASSERT_NE(file, nullptr);
    // Must be cleared before the read, since the entry is consulted then. The layouts are equal,
    // so without this the object would be read binary.
    TypeEntryOf(*file, 1).fastPathAllowed = false;

    const int buildsBefore = TestFieldsObject::s_TreeBuilds;
    TestFieldsObject* object = Make<TestFieldsObject>();
    // Differs from the stored 99, so the value checked below can only come from the file.
    object->m_Value = 1;
    bool typeChecked = false;
    const TypeTree* storedTree = nullptr;
    file->ReadObject(1, 1, false, &storedTree, &typeChecked, *object);

    EXPECT_TRUE(typeChecked);
    EXPECT_EQ(storedTree, file->GetTypeTreeOfObject(1));
    EXPECT_EQ(TestFieldsObject::s_TreeBuilds, buildsBefore);  // never compared
    EXPECT_EQ(TypeEntryOf(*file, 1).treeComparison, -1);
    // The type-checked way resets the object before it fills it, which gives fields missing from
    // the stored data a defined value. The binary way makes no such call.
    EXPECT_EQ(object->m_Calls, (std::vector<std::string>{"Reset"}));
    // The third argument of the read was false here, and the object is then not marked persistent.
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_STREQ(object->GetName(), "Repaired");
    EXPECT_EQ(object->m_Value, 99);
    EXPECT_EQ(ItemsOf(*object), (std::vector<int32_t>{4}));
}

// Reading less than was stored is normal when fields are matched by tree: in the first row the
// stored armor is passed over without a message. Wanting bytes beyond the object's end is the case
// that is reported.
TEST_F(SerializedFileObjectTest, ATypeCheckedReadIsReportedOnlyWhenItWantsMoreThanTheStoredBytes)
{
    struct Row
    {
        const char* what;
        bool storedArmor;
        bool readerArmor;
        size_t bytesCut;  // taken off the end of the stored bytes, the tree kept
        bool reported;
    };
    const Row rows[] = {
        {"a stored field the class no longer has", true, false, 0, false},
        {"a field the stored data lacks", false, true, 0, false},
        {"stored bytes shorter than the stored tree", false, false, 4, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        TestScriptedBehaviour* stored = Make<TestScriptedBehaviour>();
        stored->m_HasArmor = row.storedArmor;
        stored->m_Health = 64;
        stored->m_Armor = 3;
        fixture.AddObject(*stored, 1);
        std::vector<uint8_t>& data = fixture.objects[0].data;
        // Only the bytes are cut. The tree in the type entry still declares every field, so the
        // read runs past the end of the data.
        data.resize(data.size() - row.bytesCut);
        // Taken after the cut, because the report has to name the size the file really holds.
        const uint32_t storedSize = uint32_t(data.size());
        SerializedFile* file = Open(fixture);
        ASSERT_NE(file, nullptr);
        // The first two rows differ in layout and are type-checked for that reason. In the last
        // row the layouts are equal, so the fast path has to be closed by hand.
        if (!row.storedArmor && !row.readerArmor)
            TypeEntryOf(*file, 1).fastPathAllowed = false;

        TestScriptedBehaviour* object = Make<TestScriptedBehaviour>();
        object->m_HasArmor = row.readerArmor;
        bool typeChecked = false;
        LogCapture capture;
        file->ReadObject(1, 1, true, nullptr, &typeChecked, *object);

        EXPECT_TRUE(typeChecked);
        // The prefix stops before the number of bytes read, so that number is left open; only the
        // expected size is checked.
        const std::string reported = FirstMessageStartingWith(capture, "Mismatched serialization in the builtin class "
                                                                       "'TestScriptedBehaviour'. (Read ");
        EXPECT_EQ(!reported.empty(), row.reported) << reported;
        if (row.reported)
        {
            EXPECT_NE(reported.find("but expected " + std::to_string(storedSize) + " bytes)"), std::string::npos);
        }
        else
        {
            // Not checked for the shortened data, where the value may lie in the part that was cut
            // off.
            EXPECT_EQ(object->m_Health, 64);
        }
        EXPECT_EQ(object->m_Armor, 0);  // never stored alongside a reader that has it, or not declared
    }
}

// With no stored tree there is nothing to compare or match fields by, so the read is binary
// whatever the layouts are, and a size that is off in either direction is the only sign of a
// mismatch.
TEST_F(SerializedFileObjectTest, AFileWithoutTreesIsReadBinaryAndEverySizeDifferenceIsReported)
{
    struct Row
    {
        const char* what;
        bool storedArmor;
        bool readerArmor;
        int sizeDifference;  // bytes read minus bytes stored
    };
    const Row rows[] = {
        {"the same layout", false, false, 0},
        {"the reader wants fewer bytes", true, false, -4},
        {"the reader wants more bytes", false, true, +4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        fixture.typeTrees = false;
        TestScriptedBehaviour* stored = Make<TestScriptedBehaviour>();
        stored->m_HasArmor = row.storedArmor;
        stored->m_Health = 77;
        fixture.AddObject(*stored, 1);
        // A second object after the first: a read that wants more must not take its bytes.
        fixture.AddObject(*Make<TestScriptedBehaviour>(), 2);
        // The size of the first object alone, which is the limit its read must keep to although
        // the second object's bytes follow.
        const uint32_t storedSize = uint32_t(fixture.objects[0].data.size());
        SerializedFile* file = Open(fixture);
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(file->HasTypeTrees());

        TestScriptedBehaviour* object = Make<TestScriptedBehaviour>();
        object->m_HasArmor = row.readerArmor;
        // Not 0, so that the 0 checked in the last row proves the failed read of the armor wrote a
        // zero and did not leave the field alone.
        object->m_Armor = 5;
        bool typeChecked = true;
        // A marker that is no real tree: the null checked below must have been written by the
        // read.
        const TypeTree* storedTree = reinterpret_cast<const TypeTree*>(1);
        LogCapture capture;
        file->ReadObject(1, 1, true, &storedTree, &typeChecked, *object);

        EXPECT_FALSE(typeChecked);
        EXPECT_EQ(storedTree, nullptr);
        // Right in all three rows, so a difference in the armor does not disturb the health.
        EXPECT_EQ(object->m_Health, 77);
        const std::string reported =
            FirstMessageStartingWith(capture, "Mismatched serialization in the builtin class 'TestScriptedBehaviour'.");
        if (row.sizeDifference == 0)
        {
            EXPECT_TRUE(capture.Empty());
        }
        else if (row.sizeDifference < 0)
        {
            // The four bytes of the stored armor remain unread, so the report names four fewer
            // than the object's size.
            EXPECT_EQ(reported, BuiltinMismatch("TestScriptedBehaviour", storedSize - 4, storedSize));
        }
        else
        {
            // The reader stops at the object's end; the read that wanted more is still reported.
            EXPECT_FALSE(reported.empty());
            EXPECT_NE(reported.find("but expected " + std::to_string(storedSize) + " bytes)"), std::string::npos);
            EXPECT_EQ(object->m_Armor, 0);
        }
    }
}

TEST_F(SerializedFileObjectTest, BigEndianObjectsAreReadOnlyTypeChecked)
{
    struct Row
    {
        const char* what;
        bool typeTrees;
        bool read;
    };
    const Row rows[] = {
        // The layouts are equal, but no binary read swaps bytes: the stored tree reads it.
        {"with type trees", true, true},
        {"without type trees", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        fixture.bigEndian = true;
        fixture.typeTrees = row.typeTrees;
        TestFieldsObject* stored = Make<TestFieldsObject>();
        // The four bytes of each number differ, so a read that forgot to swap would give
        // 0x04030201 for the value and be noticed.
        FillStored(*stored, "Big", 0x01020304, {0x0A0B0C0D});
        fixture.AddObject(*stored, 1);
        SerializedFile* file = Open(fixture);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->IsSwapBytes());

        TestFieldsObject* object = Make<TestFieldsObject>();
        bool typeChecked = !row.read;
        LogCapture capture;
        // Without trees neither way is open: the binary read cannot swap bytes and the
        // type-checked read has no tree to follow. The object is then left as it was, and nothing
        // is logged.
        file->ReadObject(1, 1, true, nullptr, &typeChecked, *object);

        EXPECT_EQ(typeChecked, row.read);
        EXPECT_TRUE(capture.Empty());
        // 7 is the value a fresh object starts with, so it shows that the read did not touch the
        // field.
        EXPECT_EQ(object->m_Value, row.read ? 0x01020304 : 7);
        EXPECT_EQ(ItemsOf(*object), row.read ? std::vector<int32_t>{0x0A0B0C0D} : std::vector<int32_t>{});
        EXPECT_STREQ(object->GetName(), row.read ? "Big" : "");
    }
}

TEST_F(SerializedFileObjectTest, ObjectsOfBuiltinResourceFilesEndWithHideFlags63)
{
    struct Row
    {
        const char* name;
        uint32_t options;
        uint32_t hideFlags;
    };
    // The second row is the control: a file opened without the option must leave the flags at 0.
    const Row rows[] = {
        {"quelt default resources", SerializedFile::kBuiltinResourcesOption, 63},
        {"sharedassets0.assets", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture;
        fixture.AddObject(*Make<TestFieldsObject>(), 1);
        fixture.AddObject(*Make<TestFieldsObject>(), 2);
        SerializedFile* file = Open(fixture, row.options, row.name);
        ASSERT_NE(file, nullptr);
        TypeEntryOf(*file, 2).fastPathAllowed = false;
        for (int64_t pathID : {1, 2})  // the binary and the type-checked path
        {
            TestFieldsObject* object = Make<TestFieldsObject>();
            file->ReadObject(pathID, 1, true, nullptr, nullptr, *object);
            EXPECT_EQ(object->GetHideFlags(), row.hideFlags) << pathID;
            // Written straight into the object's word: no class's override (a GameObject's passes
            // its flags on to its components) runs.
            for (const std::string& call : object->m_Calls)
                EXPECT_EQ(call.rfind("SetHideFlags", 0), std::string::npos) << pathID;
        }
    }
}

TEST_F(SerializedFileObjectTest, OnlyTheBinaryReadIsGivenTheFilesResourceImages)
{
    // The image holds the words 0x11111111, 0x22222222, ...; the object points at the third.
    std::vector<uint8_t> imageBytes;
    // Each word repeats one byte four times, so it reads the same in either byte order. Word 3 is
    // 3 * 0x11 = 0x33 in all four bytes, which makes 0x33333333.
    for (uint8_t word = 1; word <= 4; ++word)
        imageBytes.insert(imageBytes.end(), 4, uint8_t(word * 0x11));
    const std::string imagePath = WriteScratchFile("objects.assets.res", imageBytes);

    SerializedFileFixture fixture;
    TestImageUser* stored = Make<TestImageUser>();
    // Words are four bytes long, so offset 8 is the start of the third.
    stored->m_ImageOffset = 8;
    fixture.AddObject(*stored, 1);
    ResourceImageGroup images;
    void* memory = AllocateMemory(sizeof(ResourceImage), alignof(ResourceImage), kMemFile, kAllocateOptionNone,
        __FILE__, __LINE__);
    images.images[kResourceImageDefault] = new (memory) ResourceImage(core::string(imagePath.c_str()));
    SerializedFile* file = Open(fixture, 0, "objects.assets", images);
    ASSERT_NE(file, nullptr);

    struct Row
    {
        const char* what;
        bool fastPath;
        bool found;
    };
    const Row rows[] = {
        {"the binary read", true, true},
        {"the type-checked read", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Both rows use the one opened file, so the entry is set anew for each.
        TypeEntryOf(*file, 1).fastPathAllowed = row.fastPath;
        // The first row leaves a finished comparison in the entry. Setting it back to -1 lets each
        // row begin like the first read of its type.
        TypeEntryOf(*file, 1).treeComparison = -1;
        TestImageUser* object = Make<TestImageUser>();
        LogCapture capture;
        file->ReadObject(1, 1, true, nullptr, nullptr, *object);
        // The offset is an ordinary stored field and arrives either way; only the lookup of the
        // bytes it points at depends on the image. A failed lookup leaves the word 0 and logs one
        // message.
        EXPECT_EQ(object->m_ImageOffset, 8u);
        EXPECT_EQ(object->m_FoundImage, row.found);
        EXPECT_EQ(object->m_ImageWord, row.found ? 0x33333333u : 0u);
        EXPECT_EQ(capture.CountContaining("couldn't be loaded!"), row.found ? 0u : 1u);
    }
}

TEST_F(SerializedFileObjectTest, ReadsTakeTheFilesOptionsWithFileReferencesAndTheLoadingBit)
{
    struct Row
    {
        const char* what;
        uint32_t openOptions;
        bool bigEndian;
        int32_t mode;
        uint32_t expected;  // besides the bit every open adds
    };
    // The file reference bit is expected in every row, the loading bit only with mode 1. The swap
    // bit comes from the file's byte order and the built-in bit from the options given to Open.
    const Row rows[] = {
        {"a load", 0, false, 1, kTransferFileReferences | kTransferStoredObjectLoading},
        {"another mode", 0, false, 0, kTransferFileReferences},
        {"a built-in resource file", SerializedFile::kBuiltinResourcesOption, false, 1,
            SerializedFile::kBuiltinResourcesOption | kTransferFileReferences | kTransferStoredObjectLoading},
        {"a big-endian file", 0, true, 1, kTransferSwapByteOrder | kTransferFileReferences | kTransferStoredObjectLoading},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SerializedFileFixture fixture;
        fixture.bigEndian = row.bigEndian;
        fixture.AddObject(*Make<TestFieldsObject>(), 1);
        SerializedFile* file = Open(fixture, row.openOptions);
        ASSERT_NE(file, nullptr);
        TestFieldsObject* object = Make<TestFieldsObject>();
        file->ReadObject(1, row.mode, true, nullptr, nullptr, *object);
        // The bit added by every opening is put in here once, which keeps it out of the rows.
        EXPECT_EQ(object->m_ReadOptions, row.expected | SerializedFile::kAlwaysAddedOption);
        // The current tree is described for comparison, in the file's options.
        EXPECT_EQ(object->m_TreeOptions,
            file->GetOptions() | kTransferTreeForComparison);
    }
}

TEST_F(SerializedFileObjectTest, AnAbsentPathIDReadsNothing)
{
    SerializedFileFixture fixture;
    fixture.AddObject(*Make<TestFieldsObject>(), 5);
    // Opened as a built-in resource file on purpose: a read that went on to its end would set the
    // hide flags to 63, so the 0 below shows that this step was skipped as well.
    SerializedFile* file = Open(fixture, SerializedFile::kBuiltinResourcesOption);
    ASSERT_NE(file, nullptr);

    TestFieldsObject* object = Make<TestFieldsObject>();
    object->m_Value = 123;
    const TypeTree* storedTree = reinterpret_cast<const TypeTree*>(1);
    bool typeChecked = true;
    LogCapture capture;
    file->ReadObject(4, 1, true, &storedTree, &typeChecked, *object);

    EXPECT_TRUE(capture.Empty());
    EXPECT_FALSE(typeChecked);
    // For an absent ID typeChecked is set to false but the tree pointer is left alone. A caller
    // has to give it a value beforehand if it looks at it afterwards.
    EXPECT_EQ(storedTree, reinterpret_cast<const TypeTree*>(1));
    EXPECT_EQ(object->m_Value, 123);
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(object->GetHideFlags(), 0u);
    EXPECT_TRUE(object->m_Calls.empty());
    // The entry of the one stored object is still uncompared, so the miss was noticed before any
    // type was looked at.
    EXPECT_EQ(TypeEntryOf(*file, 5).treeComparison, -1);
}

// The read-size report ---------------------------------------------------------------------------

TEST_F(SerializedFileObjectTest, TheReadSizeReportNamesWhatItKnowsOfTheClass)
{
    // The same object goes with every row, while the type varies. The wording must follow the type
    // passed in and not the class of this object.
    TestFieldsObject* asset = Make<TestFieldsObject>();
    struct Row
    {
        const char* what;
        const TypeRecord* type;
        std::string message;
    };
    const Row rows[] = {
        {"a built-in class", GameObject::GetClassTypeRecord(),
            "Mismatched serialization in the builtin class 'GameObject'. (Read 12 bytes but expected 16 bytes)"},
        {"no class", nullptr, "Mismatched serialization in an unknown class. (Read 12 bytes but expected 16 bytes)"},
        {"an abstract class", TestAbstractFieldsObject::GetClassTypeRecord(),
            "Mismatched serialization in the unknown class with type id '990204'. (Read 12 bytes but expected 16 "
            "bytes)"},
        {"a class without a factory", FindTypeByPersistentID(21),
            "Mismatched serialization in the unknown class with type id '21'. (Read 12 bytes but expected 16 bytes)"},
        {"the script component class", &GetScriptComponentTypeRecord(),
            "A script behaviour (script unknown or not yet loaded) has a different serialization layout when "
            "loading. (Read 12 bytes but expected 16 bytes)\nDid you #ifdef QUELT_EDITOR a section of your "
            "serialized properties in any of your scripts?"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        // The stored size comes first and the bytes read second, so 16 and 12 are reported as
        // "Read 12 bytes but expected 16 bytes".
        CheckSerializedReadSize(row.type, 16, 12, *asset);
        // Comparing the whole list also shows that nothing else is logged; the next line checks
        // that the message counts as an error.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.message});
        EXPECT_EQ(ErrorCount(capture, row.message), 1);
    }
}

TEST_F(SerializedFileObjectTest, TheReadSizeReportOfAScriptBehaviourGuessesItsScript)
{
    TestScriptAsset* script = Make<TestScriptAsset>();
    TestFieldsObject* notAScript = Make<TestFieldsObject>();
    // The rows depend on these two facts: one object must pass as a script and the other must not,
    // or the last two rows would not test different cases.
    ASSERT_TRUE(IsMonoScript(*script));
    ASSERT_FALSE(IsMonoScript(*notAScript));
    struct Row
    {
        const char* what;
        bool scripting;     // whether a scripting layer answers
        int32_t scriptID;   // what the behaviour's "m_Script" holds
        const char* nameText;
    };
    const Row rows[] = {
        {"no scripting layer", false, script->GetInstanceID(), "script unknown or not yet loaded"},
        {"no script reference", true, 0, "script unknown or not yet loaded"},
        {"a reference to no object", true, 0x7FFFFFF0, "script unknown or not yet loaded"},
        {"a reference to an object that is no script", true, notAScript->GetInstanceID(),
            "script unknown or not yet loaded"},
        {"a loaded script", true, script->GetInstanceID(), "probably Game.PlayerController?"},
    };
    TestScriptedBehaviour* behaviour = Make<TestScriptedBehaviour>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The lambdas below capture nothing, so the row's ID reaches them through a static, which
        // can be used without a capture. It is set again for every row.
        static int32_t s_ScriptID = 0;
        s_ScriptID = row.scriptID;
        // Only the loading thread's forms answer: the main thread's behaviour name must not be asked.
        ScriptComponentServices services{};
        // Gives only an instance ID. The report has to find the object itself and check that it is
        // a script, which is where the third and fourth rows fall back to the unknown wording.
        services.getScriptInstanceID = [](const Component&) { return s_ScriptID; };
        services.getScriptFullClassName = [](const Object& named, core::string& name) {
            name = static_cast<const NamedObject&>(named).GetName();
        };
        services.getBehaviourFullClassName = [](const Component&, core::string& name) { name = "main thread only"; };
        // This name is what the full class name callback returns, and so what the last row expects
        // after "probably".
        script->SetName("Game.PlayerController");
        // The first row installs nothing. It uses the ID of the loaded script, so the missing
        // layer is the only reason for the name to be unknown.
        if (row.scripting)
            SetScriptComponentServices(&services);
        LogCapture capture;
        // Here more bytes are read than expected, 44 against 40, while the test above reads fewer;
        // both are reported.
        CheckSerializedReadSize(&GetScriptComponentTypeRecord(), 40, 44, *behaviour);
        // The services live on the stack of this loop pass, so the pointer to them has to be
        // withdrawn before the pass ends.
        SetScriptComponentServices(nullptr);
        EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"A script behaviour (" + std::string(row.nameText) +
                ") has a different serialization layout when loading. (Read 44 bytes but expected 40 bytes)\nDid you "
                "#ifdef QUELT_EDITOR a section of your serialized properties in any of your scripts?"});
    }
}
