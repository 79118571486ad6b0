// Script fields of real script components through the binary write and read, the reference remap
// and the type-tree build: a composite of every field kind the framework carries comes back
// equal with each callback run once, stored references of another class become null, lists are
// reached through their members by name, counts the data cannot hold allocate nothing, the remap
// visits references and nothing else, and the type tree matches its golden dump.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptSerialization/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/TestPaths.h"

namespace
{
// The fixture starts a scripting scene, builds the transfer tables on top of it and offers one
// game object to which each test adds script components. Fields are filled by calling managed
// methods by name or by reading hand-made bytes, and they are checked through the text the
// script's own Log method writes. Write and Read run the same kind of root over the component's
// managed instance, so what one stores the other can take back. The binary stream, the remap and
// the type tree are thus all tested on the same managed classes.
class ScriptFieldTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start ends SetUp here and gtest skips the test body, but TearDown still runs.
        // m_Rows is then null, which reset() accepts.
        ASSERT_TRUE(m_Scene.Start());
        m_Rows = std::make_unique<BuiltTransferTables>();
        m_Object = &m_Scene.MakeGameObject("Fields");
    }
    void TearDown() override
    {
        // The helper's destructor builds the tables once more, so it goes while m_Scene, a member
        // that outlives TearDown, still exists.
        m_Rows.reset();
        // Text no test has taken is dropped here, so that it cannot appear in front of the next
        // test's log.
        TakeBehaviourLog();
    }

    MonoBehaviour& Add(const char* className) { return m_Scene.AddScript(*m_Object, className); }

    // With `cached` false the root carries a null cache, which sends the transfer down the path
    // that builds its command list for the call. The root holds plain pointers and is meant for
    // one transfer at once, while the component exists.
    static ScriptFieldsRoot Root(MonoBehaviour& behaviour, bool cached = true)
    {
        return {behaviour.GetInstance(), behaviour.GetClass(), cached ? behaviour.GetScriptCache() : nullptr};
    }

    // Taking the log also empties it, so two calls in a row each return only their own text and
    // can be compared as whole strings.
    static std::string Log(MonoBehaviour& behaviour)
    {
        CallBehaviourScript(behaviour, "Log", nullptr);
        return TakeBehaviourLog();
    }

    // Writing is not free of effects on the component: its before-serialize callbacks run and null
    // nested classes get an instance. Tests that log the source afterwards expect those changes.
    static std::vector<uint8_t> Write(MonoBehaviour& behaviour, bool cached = true)
    {
        ScriptFieldsRoot root = Root(behaviour, cached);
        return WriteStoredBytes<BinaryStreamWriteTransfer>(root);
    }

    static StoredReadResult Read(MonoBehaviour& behaviour, const std::vector<uint8_t>& bytes)
    {
        ScriptFieldsRoot root = Root(behaviour);
        return ReadStoredBytes<BinaryStreamReadTransfer>(bytes, root);
    }

    // Arguments go in as an array of pointers. An object argument is the managed reference itself,
    // as here, while an integer argument is passed by its address, as the calls of Mark do.
    MonoBehaviour& FilledComposite(MonoBehaviour& target)
    {
        MonoBehaviour& composite = Add("FieldComposite");
        void* arguments[] = {target.GetInstance()};
        CallBehaviourScript(composite, "Fill", arguments);
        return composite;
    }

    BehaviourTestScene m_Scene;
    std::unique_ptr<BuiltTransferTables> m_Rows;
    GameObject* m_Object = nullptr;
};

// Records what the remap is asked; answers `to` for `from`, every other ID unchanged.
class RecordingRemap : public RemapFunctor
{
public:
    // The ID is recorded before it is replaced, so `seen` lists what the fields held, with 0 for a
    // null reference. With the defaults from = -1 and to = -1 the answer equals the question for
    // every ID, which makes a plain visitor.
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == from ? to : instanceID;
    }
    std::vector<int32_t> seen;
    int32_t from = -1;
    int32_t to = -1;
};

// `writeBack` decides whether the answers are stored into the fields; without it the functor is
// asked but the references stay as they are.
void Remap(MonoBehaviour& behaviour, RecordingRemap& remap, bool writeBack)
{
    ScriptFieldsRoot root = {behaviour.GetInstance(), behaviour.GetClass(), behaviour.GetScriptCache()};
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, writeBack);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(root, "Script");
}

// The root node takes the script class's name as its type, so dumps of different classes differ
// from their first line on. The text is copied out because the tree and the core::string end with
// this call.
std::string TypeTreeDump(MonoBehaviour& behaviour)
{
    ScriptFieldsRoot root = {behaviour.GetInstance(), behaviour.GetClass(), behaviour.GetScriptCache()};
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, kNoTransferOptions, nullptr, 0);
    transfer.TransferRoot(root, GetScriptingClassName(behaviour.GetClass()));
    core::string text;
    TypeTreeIterator::DumpText(tree.Root(), text, 0);
    return std::string(text.c_str());
}

// A reference as the reads take it without file references: the instance ID, then 8 ignored bytes.
StoredBytes& Reference(StoredBytes& bytes, int32_t instanceID)
{
    // Each reference takes 4 + 8 = 12 bytes, the number the count checks below depend on.
    // Returning the builder lets a caller chain the count that follows.
    return bytes.I32(instanceID).Value(int64_t(0));
}
} // namespace

// Both components live in one scene, so the instance IDs in the bytes still lead to the same
// target, and the copy logs t42 just as the source does.
TEST_F(ScriptFieldTransferTest, ACompositeWrittenAndReadBackIntoAFreshInstanceIsEqualAndEachCallbackRunsOnce)
{
    MonoBehaviour& target = Add("FieldTarget");
    MonoBehaviour& source = FilledComposite(target);
    // The write has to come before the source is logged, since the expected text already contains
    // the callback counts it causes.
    const std::vector<uint8_t> bytes = Write(source);
    const std::string values = "number=7 point=1,2 link=3:t42 points=2(4,5)(6,7) links=2(8:t42)(9:null) target=t42 "
                               "targets=3(t42)(null)(t42) targetList=1(t42) ";
    const std::string numbers = " numbers=1,2,3 numberList=4,5 trailing=99 ";
    // Writing calls only the before-serialize callbacks, once per object.
    EXPECT_EQ(Log(source), values + "counted=10/1/0 countedArray=2(11/1/0)(12/1/0)" + numbers + "callbacks=1/0");

    MonoBehaviour& copy = Add("FieldComposite");
    const StoredReadResult result = Read(copy, bytes);
    EXPECT_FALSE(result.outOfRange);
    // Ending exactly at the last byte shows that the read took every field with the size the write
    // gave it.
    EXPECT_EQ(result.endPosition, bytes.size());
    // The callback counters are not part of the data: the source stood at 1/0 when written and the
    // copy shows 0/1. This is why the copy can later write identical bytes although its counters
    // differ.
    EXPECT_EQ(Log(copy), values + "counted=10/0/1 countedArray=2(11/0/1)(12/0/1)" + numbers + "callbacks=0/1");
    // The same fields go without the class cache, through a list built for the call.
    EXPECT_EQ(Write(copy, false), bytes);
}

TEST_F(ScriptFieldTransferTest, AStoredReferenceToAnObjectOfAnotherClassBecomesNull)
{
    MonoBehaviour& target = Add("FieldTarget");
    MonoBehaviour& other = Add("FieldOtherTarget");
    struct Case
    {
        // `single` is stored for the field target and `elements` for the array targets that
        // follows it.
        int32_t single;
        std::vector<int32_t> elements;
        const char* expected;
    };
    // The second case mixes both classes in one array: other, target, other gives null, set, null.
    // A rejected element therefore keeps its place and the array its length. The last case stores
    // an ID that is neither component's, and it reads as null too.
    const Case cases[] = {
        {target.GetInstanceID(), {target.GetInstanceID(), 0}, "target=set targets=2(set)(null)"},
        {other.GetInstanceID(), {other.GetInstanceID(), target.GetInstanceID(), other.GetInstanceID()},
            "target=null targets=3(null)(set)(null)"},
        {987654, {987654}, "target=null targets=1(null)"},
    };
    for (const Case& c : cases)
    {
        // Both byte orders; the byte-swapped read has no cached list and builds one per call.
        for (bool swapped : {false, true})
        {
            StoredBytes bytes(swapped);
            Reference(bytes, c.single).I32(int32_t(c.elements.size()));
            for (int32_t element : c.elements)
                Reference(bytes, element);
            // Each pass reads into a new component, so a reference set by an earlier case cannot
            // hide one that was not stored.
            MonoBehaviour& holder = Add("FieldReferenceHolder");
            ScriptFieldsRoot root = Root(holder);
            const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes.Bytes(), root)
                                                    : ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), root);
            EXPECT_FALSE(result.outOfRange);
            EXPECT_EQ(Log(holder), c.expected) << swapped;
        }
    }
}

TEST_F(ScriptFieldTransferTest, AListIsFilledThroughItsMembersAndKeepsItsBackingArrayWhenTheCountMatches)
{
    struct Case
    {
        bool prepared; // a list of capacity 8 holding 1, 2, 3
        std::vector<int32_t> stored;
        const char* expected; // count/capacity:values
    };
    // The backing array is kept only when the stored count equals the list's present count, not
    // whenever it would fit. Three values into the prepared list keep capacity 8, giving 3/8,
    // while five values would fit into 8 but get a new array of exactly 5, giving 5/5.
    const Case cases[] = {
        {true, {7, 8, 9}, "3/8:7,8,9"},
        {true, {1, 2, 3, 4, 5}, "5/5:1,2,3,4,5"},
        {false, {}, "0/0:"},
        {false, {6}, "1/1:6"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour& holder = Add("FieldListHolder");
        if (c.prepared)
            CallBehaviourScript(holder, "Prepare", nullptr);
        StoredBytes bytes(false);
        bytes.I32(int32_t(c.stored.size()));
        for (int32_t value : c.stored)
            bytes.I32(value);
        EXPECT_FALSE(Read(holder, bytes.Bytes()).outOfRange);
        EXPECT_EQ(Log(holder), c.expected);
    }
}

TEST_F(ScriptFieldTransferTest, CountsTheBytesLeftCannotHoldAreRefusedBeforeAnythingIsAllocated)
{
    MonoBehaviour& target = Add("FieldTarget");
    struct Case
    {
        const char* name;
        int32_t count;
    };
    // The last count is the tightest: one 12-byte reference follows the count, and two would need
    // 24 bytes. For the nested structs 4 bytes follow, where two points of two integers would need
    // 16.
    const Case cases[] = {{"huge", 0x7fffffff}, {"negative", -1}, {"one past the data", 2}};
    for (const Case& c : cases)
    {
        // A reference array, then (in a composite) an array of nested structs.
        StoredBytes references(false);
        Reference(references, 0).I32(c.count);
        Reference(references, target.GetInstanceID());
        MonoBehaviour& holder = Add("FieldReferenceHolder");
        EXPECT_TRUE(Read(holder, references.Bytes()).outOfRange) << c.name;
        // The array field was null before the read and must still be null. An empty or partly
        // filled array here would mean that something was made before the count was checked.
        EXPECT_EQ(Log(holder), "target=null targets=null") << c.name;

        StoredBytes composite(false);
        // The words follow the field order of the composite: number 7, point 1 and 2, link weight
        // 3, then the link's reference. The next word is the count of points, and the lone 4 after
        // it is all the data left.
        composite.I32(7).I32(1).I32(2).I32(3);
        Reference(composite, 0).I32(c.count).I32(4);
        MonoBehaviour& nested = Add("FieldComposite");
        EXPECT_TRUE(Read(nested, composite.Bytes()).outOfRange) << c.name;
    }
}

TEST_F(ScriptFieldTransferTest, TheRemapVisitsOnlyReferencesAndWritesBackWhatItIsAnswered)
{
    MonoBehaviour& target = Add("FieldTarget");
    MonoBehaviour& replacement = Add("FieldTarget");
    // The mark makes the two targets distinguishable in the log: the replacement shows as t43, the
    // original as t42.
    int32_t mark = 43;
    void* arguments[] = {&mark};
    CallBehaviourScript(replacement, "Mark", arguments);
    MonoBehaviour& composite = FilledComposite(target);
    const int32_t t = target.GetInstanceID();

    // This pass changes no reference, which the later pass relies on, as it must still find the
    // original ID in the same places.
    RecordingRemap visit;
    Remap(composite, visit, false);
    // link.target, the two links' targets, target, the three targets, the one list element.
    EXPECT_EQ(visit.seen, (std::vector<int32_t>{t, t, 0, t, t, 0, t, t}));

    // A null array of references holds an empty array after a remap that writes back, and stays
    // null after one that does not.
    MonoBehaviour& holder = Add("FieldReferenceHolder");
    RecordingRemap quiet;
    Remap(holder, quiet, false);
    EXPECT_EQ(Log(holder), "target=null targets=null");
    Remap(holder, quiet, true);
    EXPECT_EQ(Log(holder), "target=null targets=0");
    // Two remaps, one 0 each: both come from the single null reference. The null array adds no ID
    // in either pass, not even in the one that leaves an empty array behind.
    EXPECT_EQ(quiet.seen, (std::vector<int32_t>{0, 0}));

    // A class without references has an empty remap list, so even a remap that writes back asks
    // nothing.
    RecordingRemap numbersOnly;
    Remap(Add("FieldNumbers"), numbersOnly, true);
    EXPECT_TRUE(numbersOnly.seen.empty());

    RecordingRemap replace;
    // Six of the eight visited IDs equal `from` and are replaced. The two zeros are answered
    // unchanged and stay null.
    replace.from = t;
    replace.to = replacement.GetInstanceID();
    Remap(composite, replace, true);
    EXPECT_EQ(replace.seen.size(), 8u);
    // The after-deserialize callbacks run because the remap wrote back; the before-serialize ones
    // ran in both remaps.
    EXPECT_EQ(Log(composite), "number=7 point=1,2 link=3:t43 points=2(4,5)(6,7) links=2(8:t43)(9:null) target=t43 "
                              "targets=3(t43)(null)(t43) targetList=1(t43) counted=10/2/1 countedArray=2(11/2/1)(12/2/1) "
                              "numbers=1,2,3 numberList=4,5 trailing=99 callbacks=2/1");
}

// The whole text is compared, so a change to a field's order, name or type, or to the dump's
// format, also calls for a new golden file.
TEST_F(ScriptFieldTransferTest, TheTypeTreeOfACompositeMatchesItsGoldenDump)
{
    MonoBehaviour& composite = Add("FieldComposite");
    const std::string dump = TypeTreeDump(composite);
    std::ifstream file(TestSourcePath("Runtime/Mono/ScriptSerialization/Tests/Data/FieldComposite.typetree.txt"));
    // An unreadable file stops the test here, where the cause is plain, before it can show up as a
    // difference against empty text.
    ASSERT_TRUE(file.good());
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(dump, golden.str());
}

TEST_F(ScriptFieldTransferTest, AReferenceTypeNameKeepsAClassNameLongerThanAnyFixedBuffer)
{
    // This must spell the managed class's name exactly, because the dump is searched for it.
    const std::string className =
        "FieldTargetWithAVeryLongNameThatRunsPastAnyFixedNameBufferBecauseItIsLongerThanOneHundredAndThirtySixCharactersInTotalLengthOfItsOwnName";
    // A 136-byte buffer holds "PPtr<$", ">" and class names of up to 128 characters.
    ASSERT_GT(className.size(), 128u);
    // The search includes the closing bracket right after the name, so a name cut short anywhere
    // does not match.
    const std::string dump = TypeTreeDump(Add("FieldLongReference"));
    EXPECT_NE(dump.find("\ttarget Type:PPtr<$" + className + "> "), std::string::npos) << dump;
}

TEST_F(ScriptFieldTransferTest, WritingGivesNullNestedClassesAnInstanceAndLeavesNullCollectionsNull)
{
    MonoBehaviour& empty = Add("FieldComposite");
    const std::vector<uint8_t> bytes = Write(empty);
    // link logs as 0:null and not as null because the write created it. counted shows 0/1/0, so an
    // instance made during the write gets its before-serialize callback as well. A null collection
    // is stored like an empty one, which is why the difference is gone after the read below.
    EXPECT_EQ(Log(empty), "number=0 point=0,0 link=0:null points=null links=null target=null targets=null targetList=null "
                          "counted=0/1/0 countedArray=null numbers=null numberList=null trailing=0 callbacks=1/0");
    // Read back, every collection exists, empty.
    MonoBehaviour& copy = Add("FieldComposite");
    EXPECT_FALSE(Read(copy, bytes).outOfRange);
    EXPECT_EQ(Log(copy), "number=0 point=0,0 link=0:null points=0 links=0 target=null targets=0 targetList=0 "
                         "counted=0/0/1 countedArray=0 numbers= numberList= trailing=0 callbacks=0/1");
}

TEST_F(ScriptFieldTransferTest, AnArrayOfADerivedClassInTheFieldIsReplacedByOneOfTheFieldsElementClass)
{
    MonoBehaviour& target = Add("FieldTarget");
    struct Case
    {
        bool derived; // the field holds a FieldDerivedTarget[2] before the read
        int32_t count;
        const char* expectedClass;
        const char* expected;
    };
    // In the first case the old array already has the stored length, so length alone must not
    // decide that it is reused: a FieldDerivedTarget[] cannot hold a plain FieldTarget. The second
    // changes the length too, and the third starts without a prepared array.
    const Case cases[] = {
        {true, 2, "FieldTarget[]", "target=null targets=2(set)(set)"},
        {true, 1, "FieldTarget[]", "target=null targets=1(set)"},
        {false, 2, "FieldTarget[]", "target=null targets=2(set)(set)"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour& holder = Add("FieldReferenceHolder");
        if (c.derived)
            CallBehaviourScript(holder, "PrepareDerived", nullptr);
        StoredBytes bytes(false);
        Reference(bytes, 0).I32(c.count);
        for (int32_t i = 0; i < c.count; ++i)
            Reference(bytes, target.GetInstanceID());
        EXPECT_FALSE(Read(holder, bytes.Bytes()).outOfRange);
        // The array's class is logged by a call of its own and taken before Log runs, so the two
        // texts stay apart.
        CallBehaviourScript(holder, "LogArrayClass", nullptr);
        EXPECT_EQ(TakeBehaviourLog(), c.expectedClass) << c.derived << " " << c.count;
        EXPECT_EQ(Log(holder), c.expected) << c.derived << " " << c.count;
    }
}

// Two different stops are told apart by what they leave behind. A count refused up front leaves
// the field null, while data that ends inside an element leaves an array of full length whose
// later elements are null.
TEST_F(ScriptFieldTransferTest, NestedElementsStopWhereTheDataEndsAndCountsAreBoundedByTheElementsLeastSize)
{
    struct Case
    {
        const char* name;
        int32_t count;
        std::vector<int32_t> words; // after the count
        const char* expected;
    };
    const Case cases[] = {
        // Each element stores at least a string length: 3 cannot fit in 8 bytes.
        {"count past the least size", 3, {0, 0}, "items=null"},
        // 3 lengths fit in 12 bytes, but the first claims 1000 characters: nothing after it is made.
        {"data ends in the first element", 3, {1000, 0, 0}, "items=3()(null)(null)"},
        {"whole", 2, {0, 0}, "items=2()()"},
    };
    for (const Case& c : cases)
    {
        StoredBytes bytes(false);
        bytes.I32(c.count);
        for (int32_t word : c.words)
            bytes.I32(word);
        MonoBehaviour& list = Add("FieldNamedList");
        const StoredReadResult result = Read(list, bytes.Bytes());
        // The expected flag is derived from the case's name, so renaming the case "whole" would
        // turn its expectation around.
        EXPECT_EQ(result.outOfRange, std::string(c.name) != "whole") << c.name;
        EXPECT_EQ(Log(list), c.expected) << c.name;
    }
}

TEST_F(ScriptFieldTransferTest, AStoredFieldUnderARenameOfTheScriptClassIsReadIntoItsNewName)
{
    MonoBehaviour& source = Add("FieldTarget");
    int32_t mark = 42;
    void* arguments[] = {&mark};
    CallBehaviourScript(source, "Mark", arguments);
    StoredObject stored;
    TypeTreeBuildTransfer build;
    // Tree and bytes are both made from the whole component, not from its script fields alone, and
    // from the same source, because the checked read uses the tree to find its way through the
    // bytes.
    build.Init(&stored.tree, 0, &source, int32_t(sizeof(MonoBehaviour)));
    build.TransferRoot(source, "MonoBehaviour");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    bool renamed = false;
    // Only the root's direct children are searched, since script fields lie beside the component's
    // own fields. The rename touches the tree alone; the stored bytes stay as written.
    for (TypeTreeIterator node = stored.tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
    {
        if (std::string(node.Name()) == "marker")
        {
            stored.tree.SetFieldName(node, "formerMarker");
            renamed = true;
        }
    }
    // Without this check the test could pass with an unchanged tree, where marker is found under
    // its own name and no rename is needed.
    ASSERT_TRUE(renamed);
    // The entry maps the stored name to the present one for this script class and has to exist
    // before the read looks up the field.
    RegisterFieldRename("FieldTarget", "formerMarker", "marker");

    MonoBehaviour& copy = Add("FieldTarget");
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, copy, 0, nullptr, "MonoBehaviour").outOfRange);
    ScriptingFieldPtr marker = GetScriptingClassFieldByName(copy.GetClass(), "marker");
    ASSERT_NE(marker, nullptr);
    int32_t value = 0;
    // The value is read straight from the managed object, the field's offset being counted from
    // the object's start. The bytes are copied out, so no typed pointer into the object is needed.
    std::memcpy(&value, reinterpret_cast<const char*>(copy.GetInstance()) + GetScriptingFieldOffset(marker), sizeof(value));
    EXPECT_EQ(value, 42);
}
