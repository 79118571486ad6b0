/*
 * Tests a manager that runs stored lists of script methods around the first scene load. The
 * fixture fills one manager with names, classes, methods and index lists, and installs a fake
 * scripting runtime through a table of three function pointers. Calls to ExecuteMethods then
 * follow indices from list to method to class to names, and the fake records the resulting calls
 * as ordered text for comparison. Further tests reach the same path through the scene activation
 * callback list, feed in bad indices, and check the stored bytes, the type tree and loading from a
 * file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/RuntimeInitializeScripting.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The local ID of slot 18's manager in "globalgamemanagers".
constexpr int64_t kRuntimeInitializeLocalID = 19;

// A managed runtime of a few classes: it records every lookup and call as text.
struct RuntimeInitializeFakeClass
{
    std::string fullName;   // "Assembly:Namespace.Class"
    std::vector<std::string> methods;
};

// Class handles are addresses of elements in classes, so that vector must not change size between
// a lookup and the use of its result.
struct RuntimeInitializeFakeRuntime
{
    std::vector<RuntimeInitializeFakeClass> classes;
    std::vector<std::string> calls;          // "Namespace.Class::Method" per call, in order
    // Counts class lookups only; method lookups leave it alone.
    int lookups = 0;
    std::string throwingMethod;              // this method reports an exception when called
    // Handles are positions in this list, so clearing it would break those already handed out.
    // Tests that reuse the fake clear calls instead.
    std::vector<std::string> methodNames;    // every method handle handed out, by index
};

// The services are plain function pointers with no context argument, so the fakes reach their
// state through this global. They dereference it unchecked, which makes SetUp's assignment a
// precondition of every call.
RuntimeInitializeFakeRuntime* g_RuntimeInitializeFake = nullptr;

// Joins the three names and compares the whole text: "Game", "Project" and "Setup" become
// "Game:Project.Setup".
ScriptingClassHandle RuntimeInitializeFakeFindClass(const char* assembly, const char* space, const char* name)
{
    // Counted before the search, so failed lookups count too and a total of zero proves that no
    // class was even asked for.
    ++g_RuntimeInitializeFake->lookups;
    const std::string full = std::string(assembly) + ":" + space + "." + name;
    for (RuntimeInitializeFakeClass& entry : g_RuntimeInitializeFake->classes)
    {
        if (entry.fullName == full)
            return &entry;
    }
    // The class "Removed" that Fill stores ends here, as the fixture's runtime does not list it.
    return nullptr;
}

// Searches the methods of a class handle returned by the fake class lookup. The manager has to
// pass -1 as the parameter count; another value fails the test but lets the search go on.
ScriptingMethodHandle RuntimeInitializeFakeFindMethod(ScriptingClassHandle scriptingClass, const char* name,
    int32_t parameterCount)
{
    EXPECT_EQ(parameterCount, -1);
    auto* entry = static_cast<RuntimeInitializeFakeClass*>(scriptingClass);
    for (const std::string& method : entry->methods)
    {
        if (method == name)
        {
            // Drops the assembly part: "Game:Project.Setup" with "Init" gives
            // "Project.Setup::Init". Without a colon, npos + 1 wraps to 0 and the full name is
            // kept.
            const std::string qualified = entry->fullName.substr(entry->fullName.find(':') + 1) + "::" + name;
            // The name goes in before the size is read, so the first handle is 1 and a found
            // method is never mistaken for null. Looking a method up twice adds its name twice and
            // gives two handles.
            g_RuntimeInitializeFake->methodNames.push_back(qualified);
            // Handles are 1-based positions in the list of handed-out names.
            return reinterpret_cast<ScriptingMethodHandle>(g_RuntimeInitializeFake->methodNames.size());
        }
    }
    return nullptr;
}

// Undoes the 1-based numbering: handle 1 reads entry 0. The handle must not be null, so the caller
// has to drop failed method lookups before invoking.
void RuntimeInitializeFakeInvoke(ScriptingMethodHandle method)
{
    const std::string& name = g_RuntimeInitializeFake->methodNames[reinterpret_cast<size_t>(method) - 1];
    // Recorded before the exception check, so a throwing method still appears in the expected
    // calls.
    g_RuntimeInitializeFake->calls.push_back(name);
    // The invocation reports a managed exception itself and returns to the caller.
    if (name == g_RuntimeInitializeFake->throwingMethod)
        ReportError("NullReferenceException: thrown by the script");
}

// The initialisers go by position: class lookup, method lookup, invocation. The table is passed on
// by address and, at namespace scope, outlives each test.
const RuntimeInitializeScriptingServices kRuntimeInitializeFakeServices = {
    &RuntimeInitializeFakeFindClass, &RuntimeInitializeFakeFindMethod, &RuntimeInitializeFakeInvoke};

// A manager of three classes in two assemblies (one class is gone from the runtime) with the fake
// runtime installed.
class RuntimeInitializeOnLoadManagerTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // Saved before a test can put its own manager in the slot, so that TearDown can restore it
        // and spare it from destruction.
        m_PreviousSlot = GetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager);
        // These names must match what Fill's indices spell out. The class "Removed" and the method
        // "Missing" are left out so that one entry fails at the class lookup and another at the
        // method lookup.
        m_Runtime.classes = {
            {"QueltEngine:QueltEngine.Boot", {"Early", "Late"}},
            {"Game:Project.Setup", {"Init", "Throws", "After"}},
        };
        g_RuntimeInitializeFake = &m_Runtime;
        SetRuntimeInitializeScriptingServices(&kRuntimeInitializeFakeServices);
        m_Manager = Make();
        Fill(*m_Manager);
        // The entry the class's initialisation registers, exactly once whether or not the class
        // callbacks ran in this process.
        RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks();
        RuntimeInitializeOnLoadManager::RegisterSceneCallbacks();
    }
    // The order matters: the services go before the fake's global is cleared, so the manager has
    // no route to a fake without state, and the slot is restored before the managers are
    // destroyed, so it does not keep a dead pointer.
    void TearDown() override
    {
        SetRuntimeInitializeScriptingServices(nullptr);
        g_RuntimeInitializeFake = nullptr;
        SetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager, m_PreviousSlot);
        // Pending work is finished before the search for managers below and before the stored
        // object manager is destroyed. Most tests never create one, hence the null check here and
        // again further down.
        if (GetStoredObjectManager() != nullptr)
            GetStoredObjectManager()->IntegrateAllPending();
        // Tests do not destroy the managers they make or load. This sweep finds them by type,
        // which also covers m_Manager and objects that came from files.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(RuntimeInitializeOnLoadManager::GetClassTypeRecord(), objects);
        for (Object* object : objects)
        {
            if (object != m_PreviousSlot)
                DestroyObjectInstance(object);
        }
        if (GetStoredObjectManager() != nullptr)
            DestroyStoredObjectManager();
        ScratchFileTest::TearDown();
    }

    // The pointer is not owned by the caller; TearDown destroys the object. The static cast relies
    // on the type record being that of the same class.
    RuntimeInitializeOnLoadManager* Make()
    {
        return static_cast<RuntimeInitializeOnLoadManager*>(
            CreateObjectOfType(RuntimeInitializeOnLoadManager::GetClassTypeRecord()));
    }

    static RuntimeInitializeClassInfo ClassInfo(int32_t assembly, int32_t space, const char* name, bool engine)
    {
        RuntimeInitializeClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = space;
        info.m_ClassName = name;
        // The same 2 and 3 go into every class and do not describe the methods Fill adds, so the
        // execution tests do not depend on them. They matter as recognisable values in the storage
        // tests.
        info.m_NumOfMethods = 2;
        info.m_MethodIndex = 3;
        info.m_IsQueltClass = engine;
        return info;
    }
    static RuntimeInitializeMethodInfo MethodInfo(int32_t classIndex, const char* name, int32_t order)
    {
        RuntimeInitializeMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        // In Fill this equals the method's index, but it does not decide the order of calls: the
        // after list {4, 2} runs number 4 before number 2.
        info.m_OrderNumber = order;
        return info;
    }
    // Replaces the list's contents and keeps duplicates and out-of-range indices as given, which
    // several tests rely on.
    static void SetList(RuntimeInitializeOnLoadManager::IndexList& list, std::initializer_list<int32_t> indices)
    {
        list.clear();
        for (int32_t index : indices)
            list.push_back(index);
    }

    // Methods 0-1 of the engine's class, 2-4 of the project's, 5 of a class the runtime lacks,
    // 6 a method the project's class lacks.
    static void Fill(RuntimeInitializeOnLoadManager& manager)
    {
        // Classes refer to these names by position. ClassInfo(1, 1, "Setup") picks assembly 1,
        // "Game", and namespace 1, "Project", and so resolves to "Game:Project.Setup".
        manager.m_AssemblyNames.push_back(core::string("QueltEngine"));
        manager.m_AssemblyNames.push_back(core::string("Game"));
        manager.m_NamespaceNames.push_back(core::string("QueltEngine"));
        manager.m_NamespaceNames.push_back(core::string("Project"));
        manager.m_ClassInfos.push_back(ClassInfo(0, 0, "Boot", true));
        manager.m_ClassInfos.push_back(ClassInfo(1, 1, "Setup", false));
        manager.m_ClassInfos.push_back(ClassInfo(1, 1, "Removed", false));
        manager.m_ClassMethodInfos.push_back(MethodInfo(0, "Early", 0));
        manager.m_ClassMethodInfos.push_back(MethodInfo(0, "Late", 1));
        manager.m_ClassMethodInfos.push_back(MethodInfo(1, "Init", 2));
        manager.m_ClassMethodInfos.push_back(MethodInfo(1, "Throws", 3));
        manager.m_ClassMethodInfos.push_back(MethodInfo(1, "After", 4));
        manager.m_ClassMethodInfos.push_back(MethodInfo(2, "Gone", 5));
        manager.m_ClassMethodInfos.push_back(MethodInfo(1, "Missing", 6));
        SetList(manager.m_BeforeQueltMethodExecutionOrders, {0});
        SetList(manager.m_AfterQueltMethodExecutionOrders, {1});
        // The two entries that cannot be resolved, 5 and 6, each stand before a valid one, so a
        // loop that stopped at a failed lookup would lose expected calls.
        SetList(manager.m_BeforeMethodExecutionOrders, {5, 2, 6, 3, 4});
        // Descending on purpose for the checks: sorting by index or by order number would put
        // "Init" first and fail them.
        SetList(manager.m_AfterMethodExecutionOrders, {4, 2});
    }

    RuntimeInitializeFakeRuntime m_Runtime;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
    GameManager* m_PreviousSlot = nullptr;
};

// The stored form of the manager: the tree of the class's layout and its binary bytes.
StoredObject RuntimeInitializeStored(RuntimeInitializeOnLoadManager& manager)
{
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &manager, static_cast<int32_t>(sizeof(RuntimeInitializeOnLoadManager)));
    build.TransferRoot(manager, "RuntimeInitializeOnLoadManager");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(manager);
    return stored;
}
} // namespace

// For the before kind, the engine's list {0} gives "Early"; the project's {5, 2, 6, 3, 4} then
// loses 5 at the class lookup and 6 at the method lookup, leaving "Init", "Throws" and "After".
TEST_F(RuntimeInitializeOnLoadManagerTest, EachMomentRunsTheEnginesListThenTheProjectsSkippingWhatIsGone)
{
    struct Row
    {
        const char* name;
        int32_t kind;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        // The removed class and the missing method are skipped silently; a method that throws does
        // not stop the ones after it.
        {"before scene load", RuntimeInitializeOnLoadManager::kBeforeSceneLoad,
            {"QueltEngine.Boot::Early", "Project.Setup::Init", "Project.Setup::Throws", "Project.Setup::After"}},
        {"after scene load", RuntimeInitializeOnLoadManager::kAfterSceneLoad,
            {"QueltEngine.Boot::Late", "Project.Setup::After", "Project.Setup::Init"}},
        {"any other kind runs the after lists", 7, {"QueltEngine.Boot::Late", "Project.Setup::After", "Project.Setup::Init"}},
    };
    // Stays set for all rows, but the after lists do not hold method 3, so only the first row
    // expects a message. The text must match the recorded form, without the assembly.
    m_Runtime.throwingMethod = "Project.Setup::Throws";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Runtime.calls.clear();
        LogCapture log;
        m_Manager->ExecuteMethods(row.kind);
        EXPECT_EQ(m_Runtime.calls, row.calls);
        // Only the exception is reported, by the invocation.
        const bool throws = row.kind == RuntimeInitializeOnLoadManager::kBeforeSceneLoad;
        EXPECT_EQ(log.Messages(), throws ? std::vector<std::string>{"NullReferenceException: thrown by the script"}
                                         : std::vector<std::string>{});
    }
}

// Method 2 runs for every entry that names it: once from the engine's list and twice from the
// project's, three calls in all. It belongs to a class not marked as the engine's, so the list an
// entry sits in decides when it runs, not the class's flag.
TEST_F(RuntimeInitializeOnLoadManagerTest, AnIndexInSeveralListsIsCalledOncePerList)
{
    SetList(m_Manager->m_BeforeQueltMethodExecutionOrders, {2});
    SetList(m_Manager->m_BeforeMethodExecutionOrders, {2, 2});
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ(m_Runtime.calls,
        (std::vector<std::string>{"Project.Setup::Init", "Project.Setup::Init", "Project.Setup::Init"}));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, EmptyListsOrNoRuntimeTouchNoManagedCode)
{
    // A second manager that Fill has not touched, so its lists are empty while the fake runtime is
    // fully installed.
    RuntimeInitializeOnLoadManager* empty = Make();
    empty->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    empty->ExecuteMethods(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
    // A stronger check than an empty call list, since a failed class lookup would also raise this
    // count.
    EXPECT_EQ(m_Runtime.lookups, 0);

    // An incomplete set of services counts as none.
    const RuntimeInitializeScriptingServices incomplete = {&RuntimeInitializeFakeFindClass, nullptr,
        &RuntimeInitializeFakeInvoke};
    SetRuntimeInitializeScriptingServices(&incomplete);
    // The getter hides the partial table, so code that asks for the services needs just one null
    // check and not one for each pointer.
    EXPECT_EQ(GetRuntimeInitializeScriptingServices(), nullptr);
    LogCapture log;
    // This manager has filled lists, so the lack of lookups and messages comes from the missing
    // services alone.
    m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ(m_Runtime.lookups, 0);
    EXPECT_TRUE(log.Empty());
}

TEST_F(RuntimeInitializeOnLoadManagerTest, AStoredIndexOutsideItsArrayIsReportedAndItsEntrySkipped)
{
    // Method 7 names class 3 (there are three), 8 a class with a bad assembly index, 9 one with a
    // bad namespace index.
    m_Manager->m_ClassInfos.push_back(ClassInfo(2, 0, "Boot", true));    // class 3: assembly 2 of 2
    m_Manager->m_ClassInfos.push_back(ClassInfo(0, -1, "Boot", true));   // class 4: namespace -1
    // The two classes added above bring the total to five, 0 to 4, so class index 5 is the first
    // one past the end.
    m_Manager->m_ClassMethodInfos.push_back(MethodInfo(5, "Early", 7));  // method 7
    m_Manager->m_ClassMethodInfos.push_back(MethodInfo(3, "Early", 8));  // method 8
    m_Manager->m_ClassMethodInfos.push_back(MethodInfo(4, "Early", 9));  // method 9
    struct Row
    {
        const char* name;
        int32_t index;
        const char* message;
    };
    // Fill's seven methods and the three added make ten, so 10 is the first bad method index. Each
    // row breaks a single index and keeps the others on its path valid, for example class 4 has a
    // good assembly index, so the message shows which check caught it.
    const Row rows[] = {
        {"a method index past the end", 10,
            "RuntimeInitializeOnLoadManager: method index 10 is out of range (10 methods stored); the entry is "
            "skipped."},
        {"a negative method index", -1,
            "RuntimeInitializeOnLoadManager: method index -1 is out of range (10 methods stored); the entry is "
            "skipped."},
        {"a class index past the end", 7,
            "RuntimeInitializeOnLoadManager: method 7 has class index 5 out of range (5 classes stored); the entry "
            "is skipped."},
        {"an assembly index past the end", 8,
            "RuntimeInitializeOnLoadManager: class 3 has assembly name index 2 out of range (2 stored); the entry "
            "is skipped."},
        {"a negative namespace index", 9,
            "RuntimeInitializeOnLoadManager: class 4 has namespace index -1 out of range (2 stored); the entry is "
            "skipped."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Runtime.calls.clear();
        // Method 0, "Early", follows the bad entry. Using it in an after list also tells it apart
        // from the "Late" that Fill puts there.
        SetList(m_Manager->m_AfterQueltMethodExecutionOrders, {row.index, 0});
        m_Manager->m_AfterMethodExecutionOrders.clear();
        LogCapture log;
        m_Manager->ExecuteMethods(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
        // The bad entry is skipped and the next one still runs.
        EXPECT_EQ(m_Runtime.calls, std::vector<std::string>{"QueltEngine.Boot::Early"});
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // Stops the test here if nothing was logged, because the next lines read the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_NE(entries[0].mode & kLogModeError, 0u);
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, SceneActivationRunsTheBeforeListsOnlyForTheFirstScene)
{
    // This list belongs to the global registry and outlives the test. The entry under test is the
    // one SetUp registered.
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t>& list = GetCallbackRegistry().sceneActivation;
    ApplyLoadedStateQueue queue(kMemTempAlloc);

    // Without a manager in the slot nothing runs.
    SetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager, nullptr);
    list.Invoke(-2, queue, RuntimeInitializeOnLoadManager::kFirstSceneLoadMode);
    EXPECT_TRUE(m_Runtime.calls.empty());

    // Must hold before the mode checks: with the slot still empty, they would pass without testing
    // the mode.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRuntimeInitializeOnLoadManager, m_Manager));
    EXPECT_EQ(GetRuntimeInitializeOnLoadManager(), m_Manager);
    EXPECT_EQ(GetRuntimeInitializeOnLoadManagerForReading(), m_Manager);
    // The manager is in place now, so only the mode can be holding the methods back. These modes
    // come before the first-scene one so that the call list is still empty.
    for (int32_t mode : {0, 1, 3})
    {
        SCOPED_TRACE(mode);
        list.Invoke(-2, queue, mode);
        EXPECT_TRUE(m_Runtime.calls.empty());
    }
    // "Late" is missing from the expected calls: this callback runs the before lists and leaves
    // the after lists alone.
    list.Invoke(-2, queue, RuntimeInitializeOnLoadManager::kFirstSceneLoadMode);
    EXPECT_EQ(m_Runtime.calls, (std::vector<std::string>{"QueltEngine.Boot::Early", "Project.Setup::Init",
                                   "Project.Setup::Throws", "Project.Setup::After"}));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TheSceneCallbackIsRemovedOnceAndRefusedByAFullList)
{
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t>& list = GetCallbackRegistry().sceneActivation;
    // Later checks are relative to this count, since other code may have entries in the same list.
    const int registered = list.GetCount();
    RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks();
    EXPECT_EQ(list.GetCount(), registered - 1);
    RuntimeInitializeOnLoadManager::UnregisterSceneCallbacks();  // no entry left: nothing happens
    EXPECT_EQ(list.GetCount(), registered - 1);

    // Fill the list with other entries; registering then reports and changes nothing.
    auto other = [](int64_t, ApplyLoadedStateQueue&, int32_t) {};
    // Worked out after the manager's entry is gone, so the fillers take its place as well and
    // leave no room for it to return.
    const int fillers = CallbackArray<>::kMaxCallback - list.GetCount();
    for (int i = 0; i < fillers; ++i)
        list.Register(+other);
    {
        LogCapture log;
        RuntimeInitializeOnLoadManager::RegisterSceneCallbacks();
        // The refused registration must leave the count at the maximum, so it neither replaces an
        // entry nor writes past the end.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."});
        EXPECT_EQ(list.GetCount(), CallbackArray<>::kMaxCallback);
    }
    // One call is needed per filler, as each removes a single entry. The unary plus turns the
    // lambda into the same function pointer that was registered. The manager's entry is then put
    // back, leaving the shared list at its starting count.
    for (int i = 0; i < fillers; ++i)
        list.Unregister(+other);
    RuntimeInitializeOnLoadManager::RegisterSceneCallbacks();
    EXPECT_EQ(list.GetCount(), registered);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, TheListsAreStoredInTheirOrderWithTheirAlignment)
{
    RuntimeInitializeOnLoadManager* small = Make();
    small->m_AssemblyNames.push_back(core::string("Game"));
    small->m_NamespaceNames.push_back(core::string("N"));
    small->m_ClassInfos.push_back(ClassInfo(0, 0, "Setup", true));
    small->m_ClassMethodInfos.push_back(MethodInfo(0, "Init", 9));
    SetList(small->m_BeforeQueltMethodExecutionOrders, {0});
    SetList(small->m_AfterMethodExecutionOrders, {0, 0});

    // Each list is stored as a count followed by its elements. The small manager has few enough of
    // them to spell out by hand.
    StoredBytes expected(false);
    expected.I32(1).Text("Game");
    expected.I32(1).Text("N");
    // The 2 and 3 are the fixed values from ClassInfo. The bool takes one byte, so padding must
    // follow it before the next list's count.
    expected.I32(1).I32(0).I32(0).Text("Setup").I32(2).I32(3).U8(1).Pad();
    expected.I32(1).I32(0).Text("Init").I32(9);
    // The four index lists follow in this order: engine before {0}, engine after, project before,
    // project after {0, 0}. The two empty ones still store a count of 0; leaving it out would
    // shift all that comes later.
    expected.I32(1).I32(0);
    expected.I32(0);
    expected.I32(0);
    expected.I32(2).I32(0).I32(0);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*small), expected.Bytes());

    const StoredObject stored = RuntimeInitializeStored(*small);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = stored.tree.Root().FirstChild(); !field.IsNull(); field = field.Next())
        fields.push_back(std::string(field.Name()) + " " + field.ContainerElement().Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_AssemblyNames string", "m_NamespaceNames string",
                          "m_ClassInfos ClassInfo", "m_ClassMethodInfos ClassMethodInfo",
                          "m_BeforeQueltMethodExecutionOrders int", "m_AfterQueltMethodExecutionOrders int",
                          "m_BeforeMethodExecutionOrders int", "m_AfterMethodExecutionOrders int"}));
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, RuntimeInitializeOnLoadManager::kStoredVersion);
    std::vector<std::string> classFields;
    // Steps to the third child, m_ClassInfos, and into its element type. This depends on the field
    // order compared above.
    const TypeTreeIterator classInfo = stored.tree.Root().FirstChild().Next().Next().ContainerElement();
    for (TypeTreeIterator field = classInfo.FirstChild(); !field.IsNull(); field = field.Next())
        classFields.push_back(std::string(field.Type()) + " " + field.Name());
    EXPECT_EQ(classFields, (std::vector<std::string>{"int m_AssemblyNameIndex", "int m_NamespaceIndex",
                               "string m_ClassName", "int m_NumOfMethods", "int m_MethodIndex",
                               "bool m_IsQueltClass"}));
}

TEST_F(RuntimeInitializeOnLoadManagerTest, AFixtureFileLoadsAndWritesBackByteForByte)
{
    // SetUp does not create this manager; TearDown destroys it if it exists.
    CreateStoredObjectManager();
    struct Row
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    const Row rows[] = {
        {"type-checked read", true, false},
        {"binary read", false, false},
        {"type-checked read of the other byte order", true, true},
    };
    int file = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SerializedFileFixture fixture;
        fixture.typeTrees = row.typeTrees;
        fixture.bigEndian = row.bigEndian;
        fixture.AddObject(*m_Manager, kRuntimeInitializeLocalID);
        // The running number gives each row its own path, "globalgamemanagers0" to
        // "globalgamemanagers2", so a row does not find the object loaded by an earlier one under
        // the same path and local ID.
        const std::string path =
            WriteScratchFile("globalgamemanagers" + std::to_string(file++), WriteSerializedFile(fixture));
        const int32_t id = GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(core::string(path.c_str()),
            kRuntimeInitializeLocalID);
        auto* loaded = dynamic_cast<RuntimeInitializeOnLoadManager*>(ResolveInstanceID(id));
        // The cast gives null both for a failed load and for an object of another type; either
        // ends the test before the pointer is used.
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->m_ClassMethodInfos.size(), 7u);
        EXPECT_STREQ(loaded->m_ClassInfos[1].m_ClassName.c_str(), "Setup");
        EXPECT_EQ(loaded->m_ClassInfos[1].m_NumOfMethods, 2);
        EXPECT_TRUE(loaded->m_ClassInfos[0].m_IsQueltClass);
        EXPECT_EQ(loaded->m_ClassMethodInfos[4].m_OrderNumber, 4);

        m_Runtime.calls.clear();
        // Runs the loaded copy directly, without the slot, to show that names, class links and
        // list order survived the file together.
        loaded->ExecuteMethods(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
        EXPECT_EQ(m_Runtime.calls,
            (std::vector<std::string>{"QueltEngine.Boot::Late", "Project.Setup::After", "Project.Setup::Init"}));

        SerializedFileFixture again;
        again.typeTrees = row.typeTrees;
        again.bigEndian = row.bigEndian;
        again.AddObject(*loaded, kRuntimeInitializeLocalID);
        // Compares the object's stored data and not the whole file, with the same type tree and
        // byte order settings on both sides.
        EXPECT_EQ(again.objects[0].data, fixture.objects[0].data);
    }
}

TEST_F(RuntimeInitializeOnLoadManagerTest, ACountLargerThanTheStoredBytesReadsNothingPastThem)
{
    StoredBytes bytes(false);
    bytes.I32(1).Text("Game");
    // This is 268,435,456 entries with no bytes after it. Trusting the count would mean sizing an
    // array for all of them before the end of the data is noticed.
    bytes.I32(0x10000000);   // a namespace count no data could hold
    RuntimeInitializeOnLoadManager* read = Make();
    LogCapture log;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), *read);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_TRUE(read->m_NamespaceNames.empty());
    // This list comes after the broken one in the stored order, so it must stay empty and not pick
    // up stray values.
    EXPECT_TRUE(read->m_ClassMethodInfos.empty());
    // A manager whose read broke off can still be run: its index lists were not reached, so there
    // is nothing to call.
    read->ExecuteMethods(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_TRUE(m_Runtime.calls.empty());
}
