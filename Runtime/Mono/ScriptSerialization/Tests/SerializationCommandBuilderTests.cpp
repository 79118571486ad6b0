// Which fields of real script classes become commands, in which order and shape: the selection
// rules, inherited fields, nested classes and collections with their nested commands, callback
// commands around every level, the references-only lists of the remap, the depth limit and the
// per-class cache.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptSerialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/ScriptSerialization/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
using Names = std::vector<std::string>;

// The fixture starts the managed runtime and then builds the transfer tables, from which the
// builder takes the functions of its commands. Most tests look up a script class, have its command
// list built for one key and compare it as a flat list of names, where indentation shows nesting.
// The later ones look at the commands themselves, at the cache that holds the lists of one class,
// and at the registries of tables and of extra builders.
class SerializationCommandBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Manager.Start());
        m_Rows = std::make_unique<BuiltTransferTables>();
    }
    // Released here and not left to the members' destruction, so the tables are built again while
    // the manager is still whole.
    void TearDown() override { m_Rows.reset(); }

    MonoManagerTestScope m_Manager;
    std::unique_ptr<BuiltTransferTables> m_Rows;
};

// The write key selects a list with all serialized fields, the remap key one with only those that
// can lead to a reference. Comparing both for one class shows what the remap leaves out.
const SerializationCommandKey kWriteKey{kTransferKindBinaryWrite, 0};
const SerializationCommandKey kRemapKey{kTransferKindReferenceRemap, 1};
} // namespace

// The lists are compared whole, so a field that wrongly gets a command fails the test as surely as
// a missing one. plain is followed by its nested value, while selfReference has no nested line
// because a reference is a single command.
TEST_F(SerializationCommandBuilderTest, SelectsTheSerializedFieldsInDeclarationOrderAfterInheritedOnes)
{
    // Static, constant, read-only and not-serialized fields, delegates and events, private fields
    // without an attribute, a plain class's field of its own type, dictionaries, other generic
    // classes, core-library structs, abstract classes and interfaces give nothing; a script
    // class's field of its own class is a reference; a base's private field follows its own
    // class's attributes.
    const Names expected = {"baseKept", "basePrivateKept", "middlePrivateKept", "kept", "privateKept", "selfReference",
        "plain", "  value"};
    EXPECT_EQ(ScriptCommandFieldNames(TestScriptClass("FieldSelection"), kWriteKey), expected);
}

// A collection's nested commands appear once, whatever its length, since they describe one
// element: points carries x and y just as the single point does. References and collections of
// numbers have no nested commands. The outermost callbacks enclose the whole list, those of
// counted only its own fields.
TEST_F(SerializationCommandBuilderTest, NestedClassesAndCollectionsCarryTheirCommandsWithCallbacksAtEveryLevel)
{
    const Names expected = {"<before>", "number", "point", "  x", "  y", "link", "  weight", "  target", "points", "  x",
        "  y", "links", "  weight", "  target", "target", "targets", "targetList", "counted", "  <before>", "  value",
        "  <after>", "countedArray", "  <before>", "  value", "  <after>", "numbers", "numberList", "trailing", "<after>"};
    EXPECT_EQ(ScriptCommandFieldNames(TestScriptClass("FieldComposite"), kWriteKey), expected);
}

// Each fixed buffer is one command without nested ones, and the element struct gives the same
// three fields whether an array or a list holds it.
TEST_F(SerializationCommandBuilderTest, FixedBuffersOfStructsInArraysAndListsAreElementFields)
{
    const Names expected = {"buffers", "  before", "  values", "  bytes", "bufferList", "  before", "  values", "  bytes"};
    EXPECT_EQ(ScriptCommandFieldNames(TestScriptClass("FieldBufferHolder"), kWriteKey), expected);
}

// counted holds no reference but keeps its callbacks, because a remap runs them too. Dropping the
// class here would leave its callback counts behind after a remap.
TEST_F(SerializationCommandBuilderTest, TheRemapListKeepsOnlyWhatCanReachAReference)
{
    struct Case
    {
        const char* className;
        Names expected;
    };
    const Case cases[] = {
        // Numbers, structs of numbers and collections of numbers drop out; the callbacks stay,
        // and a nested class without references keeps only its own callbacks.
        {"FieldComposite", {"<before>", "link", "  target", "links", "  target", "target", "targets", "targetList",
                               "counted", "  <before>", "  <after>", "countedArray", "  <before>", "  <after>", "<after>"}},
        {"FieldNumbers", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptCommandFieldNames(TestScriptClass(c.className), kRemapKey), c.expected) << c.className;
}

TEST_F(SerializationCommandBuilderTest, AnEnumTravelsAsItsIntegerAndOneOverA64BitIntegerIsReportedAndLeftOut)
{
    // The capture has to exist before the list is built, since the message is logged during the
    // build.
    LogCapture log;
    EXPECT_EQ(ScriptCommandFieldNames(TestScriptClass("FieldEnums"), kWriteKey), Names{"narrow"});
    EXPECT_TRUE(log.Contains("Unsupported enum type 'QueltTests.FieldLongEnum' used for field 'wide' in class 'FieldEnums'"));
}

TEST_F(SerializationCommandBuilderTest, ACompositionDeeperThanTheLimitWarnsOnceAndDropsOnlyClassesAndCollections)
{
    LogCapture log;
    const Names names = ScriptCommandFieldNames(TestScriptClass("FieldDeep"), kWriteKey);
    // The fields of the eighth nested class lie at depth 8: its int stays, its class, array and
    // list fields go.
    Names expected = {"first"};
    // Seven next fields at depths 1 to 7 are indented by 2 to 14 spaces, and the leaf at depth 8
    // by 16. The walk then returns to the first nested class, whose own leaf and list are kept:
    // the list lies at depth 1, well within the limit.
    for (int depth = 1; depth <= 7; ++depth)
        expected.push_back(std::string(size_t(depth) * 2, ' ') + "next");
    expected.push_back(std::string(16, ' ') + "leaf");
    expected.push_back("  leaf");
    expected.push_back("  list");
    EXPECT_EQ(names, expected);
    // Several fields are dropped at depth 8, yet one message is expected, naming the first of
    // them. The assertion also guards the use of the last message below, which would not exist in
    // an empty log.
    ASSERT_EQ(log.CountContaining("Serialization depth limit 7 exceeded"), 1u);
    const std::string message = log.Messages().back();
    EXPECT_NE(message.find("exceeded at 'QueltTests::FieldDepth8.next'"), std::string::npos) << message;
    EXPECT_NE(message.find("8: QueltTests::FieldDepth8.next\n7: QueltTests::FieldDepth7.next\n"), std::string::npos) << message;
    EXPECT_NE(message.find("1: QueltTests::FieldDepth1.next\n0: QueltTests::FieldDeep.first\n"), std::string::npos) << message;
}

TEST_F(SerializationCommandBuilderTest, ListFieldCommandsCarryTheirListMembersFoundByNameOnceBuilt)
{
    ScriptingClassPtr klass = TestScriptClass("FieldComposite");
    ASSERT_NE(klass, nullptr);
    MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr, 0);
    ASSERT_NE(cache, nullptr);
    uint8_t flag = 0;
    SerializationCommandList local;
    // This list belongs to the test and is built without the cache, so the two paths below can be
    // held to the same expectations.
    BuildSerializationCommandList(kWriteKey, klass, local);
    struct Case
    {
        const char* path;
        const dynamic_array<SerializationCommand>* commands;
    };
    const Case cases[] = {{"cached", GetSerializationCommandList(cache, kWriteKey, flag)}, {"built for one call", &local.commands}};
    // A member that is not found gives -1. The check that the items offset is not negative keeps
    // two failed lookups from passing as equal.
    auto memberOffset = [](ScriptingClassPtr listClass, const char* name) {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(listClass, name);
        return field != nullptr ? GetScriptingFieldOffset(field) : -1;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_NE(c.commands, nullptr);
        Names lists;
        for (const SerializationCommand& command : *c.commands)
        {
            // A command without an element function is no collection, and one of the array kind
            // needs no members. What remains are the lists.
            if (command.elementFunction == nullptr || command.typeKind == kScriptTypeKindSzArray)
            {
                EXPECT_EQ(command.listMembersResolved, 0) << command.fieldName;
                continue;
            }
            lists.push_back(command.fieldName);
            EXPECT_EQ(command.listMembersResolved, 1);
            EXPECT_GE(command.listItemsOffset, 0);
            EXPECT_EQ(command.listItemsOffset, memberOffset(command.fieldClass, "_items"));
            EXPECT_EQ(command.listSizeOffset, memberOffset(command.fieldClass, "_size"));
            EXPECT_EQ(command.listVersionOffset, memberOffset(command.fieldClass, "_version"));
        }
        // Naming the lists that were found keeps the loop from passing without having checked one.
        // The arrays points, targets, countedArray and numbers must not be among them.
        EXPECT_EQ(lists, (Names{"links", "targetList", "numberList"}));
    }
    ReleaseMonoScriptCache(cache);
}

TEST_F(SerializationCommandBuilderTest, TheClassCacheHoldsTheFiveListsAndIsInstalledOnce)
{
    MonoScriptCache* cache = AcquireMonoScriptCache(TestScriptClass("FieldComposite"), nullptr, 0);
    ASSERT_NE(cache, nullptr);
    const dynamic_array<SerializationCommand>* lists[2] = {};
    // Two threads asking first race to install; both get the installed lists.
    std::thread other([&] {
        // A native thread has to be attached to the domain before it touches managed classes, and
        // it detaches before it ends. Each thread uses its own flag and its own slot of `lists`,
        // so the only thing they share is the cache.
        MonoThread* thread = AttachScriptingThread(GetRootScriptingDomain());
        uint8_t flag = 0;
        lists[1] = GetSerializationCommandList(cache, kWriteKey, flag);
        DetachScriptingThread(thread);
    });
    uint8_t flag = 0;
    lists[0] = GetSerializationCommandList(cache, kWriteKey, flag);
    // The other thread's slot may be read only after the join.
    other.join();
    EXPECT_NE(lists[0], nullptr);
    // The pointers are compared, not the contents: two equal lists built separately would fail.
    EXPECT_EQ(lists[0], lists[1]);
    const ScriptSerializationCache* installed = static_cast<const ScriptSerializationCache*>(cache->serializationInfo.load());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->count, 5);
    // The byte-swapped read is not cached: its entry point builds a list per call.
    EXPECT_EQ(GetSerializationCommandList(cache, {kTransferKindSwappedBinaryRead, 0}, flag), nullptr);
    EXPECT_EQ(GetSerializationCommandList(nullptr, kWriteKey, flag), nullptr);
    ReleaseMonoScriptCache(cache);
}

// No runtime is needed here, but the registry is shared by the whole process, so the test empties
// it first and leaves it empty. The fixture's tests build their tables anew in SetUp.
TEST(BuiltinTypeTransferTableRegistry, GrowsToTheIdAndAnswersNoneForEmptySlots)
{
    ClearBuiltinTypeTransferTables();
    BuiltinTypeTransferTable table;
    RegisterBuiltinTypeTransferTable(9, &table);
    // The size is the highest ID plus one: 9 gives 10 slots, of which 0 to 8 are empty. Asking for
    // 200 lies past the end and is answered with null.
    EXPECT_EQ(GetBuiltinTypeTransferTableRegistrySize(), 10u);
    for (uint8_t id = 0; id < 9; ++id)
        EXPECT_EQ(GetBuiltinTypeTransferTable(id), nullptr) << int(id);
    EXPECT_EQ(GetBuiltinTypeTransferTable(9), &table);
    EXPECT_EQ(GetBuiltinTypeTransferTable(200), nullptr);
    // The registry holds the address of a local table, so the slot is emptied before that table
    // goes out of scope. The second clear below shows that clearing an empty registry is allowed.
    RegisterBuiltinTypeTransferTable(9, nullptr);
    ClearBuiltinTypeTransferTables();
    ClearBuiltinTypeTransferTables();
    EXPECT_EQ(GetBuiltinTypeTransferTableRegistrySize(), 0u);
}

namespace
{
// The builder is registered as a plain function pointer that carries no state, so its calls are
// counted in a global that the test resets first.
int g_ExtraBuilderCalls = 0;

void BuildExtraTextWriteList(ScriptingClassPtr klass, ScriptSerializationCache& cache, uint8_t& depthWarningGiven)
{
    ++g_ExtraBuilderCalls;
    BuildCommandListForKind({kTransferKindJsonWrite, 0}, klass, cache, depthWarningGiven);
}
} // namespace

TEST_F(SerializationCommandBuilderTest, AnExtraBuilderRegisteredTwiceAddsOneListToEachNewCache)
{
    g_ExtraBuilderCalls = 0;
    RegisterSerializationCommandBuilder(&BuildExtraTextWriteList);
    RegisterSerializationCommandBuilder(&BuildExtraTextWriteList);
    uint8_t flag = 0;
    ScriptSerializationCache* cache = BuildScriptSerializationCache(TestScriptClass("FieldComposite"), flag);
    // Unregistering once undoes both registrations, as the second cache shows with its five lists.
    // It comes before the assertions so that a failing one cannot leave the builder registered for
    // later tests.
    UnregisterSerializationCommandBuilder(&BuildExtraTextWriteList);
    EXPECT_EQ(g_ExtraBuilderCalls, 1);
    // The five standard lists come first and the extra one last, at index 5. The assertion stops
    // the test before that slot is read if it was not added.
    ASSERT_EQ(cache->count, 6);
    EXPECT_EQ(cache->slots[5].key, (SerializationCommandKey{kTransferKindJsonWrite, 0}));
    // No table is registered for that kind: the list is there, empty.
    ASSERT_NE(cache->Find({kTransferKindJsonWrite, 0}), nullptr);
    EXPECT_TRUE(cache->Find({kTransferKindJsonWrite, 0})->empty());
    // This cache was built directly and never installed in a script class's cache, so the test has
    // to destroy it itself.
    DestroyScriptSerializationCache(cache);

    cache = BuildScriptSerializationCache(TestScriptClass("FieldComposite"), flag);
    EXPECT_EQ(cache->count, 5);
    DestroyScriptSerializationCache(cache);
}
