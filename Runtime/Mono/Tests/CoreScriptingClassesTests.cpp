// The core class table built from the engine's assemblies, its registration, and the class and
// method lookups it is built with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// The class table is shared by the whole process, so each test starts without one and leaves none
// behind. A test that wants the table has to ask for it or run the fill list.
class CoreScriptingClassesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // If the runtime cannot be had, this fatal failure makes gtest skip the test body.
        ASSERT_TRUE(EnsureTestManagedRuntime());
        if (HasCoreScriptingClasses())
            FreeCoreScriptingClasses();
    }
    void TearDown() override
    {
        if (HasCoreScriptingClasses())
            FreeCoreScriptingClasses();
    }
};
} // namespace

// The registration of the fill and cleanup pair outlives the table and may date from an earlier
// test. The counts are therefore compared with their values at the start, not with fixed numbers.
TEST_F(CoreScriptingClassesTest, TheFirstRequestBuildsTheTableAndRegistersItsPairOnce)
{
    const int fills = GetScriptingClassesFillCount();
    const int cleanups = GetScriptingClassesCleanupCount();
    // Capturing starts before the request that builds the table, so an error logged for any row
    // during the build would be seen.
    LogCapture capture;
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    EXPECT_EQ(capture.Entries().size(), 0u);
    EXPECT_STREQ(GetScriptingClassName(table.Class(kCoreRowObject)), "Object");
    EXPECT_STREQ(GetScriptingClassName(table.Class(kCoreRowTile)), "Tile");
    EXPECT_STREQ(GetScriptingClassName(table.Class(kCoreRowCollision2D)), "Collision2D");
    EXPECT_STREQ(GetScriptingClassName(table.Class(kCoreRowContactPoint2D)), "ContactPoint2D");
    EXPECT_STREQ(GetScriptingMethodName(table.Method(kCoreRowExtractStringFromExceptionInternal)), "ExtractStringFromExceptionInternal");
    // The runtime's name of a generic class carries its number of type parameters after a
    // backquote.
    EXPECT_STREQ(GetScriptingClassName(table.Class(64)), "ExposedReference`1");
    const struct
    {
        int row;
        const char* name;
    } namedRows[] = {{kCoreRowResolution, "Resolution"}, {kCoreRowBitStream, "BitStream"}, {kCoreRowMonoBehaviour, "MonoBehaviour"},
        {kCoreRowNetworkMessageInfo, "NetworkMessageInfo"}, {kCoreRowRectOffset, "RectOffset"},
        {kCoreRowRenderTexture, "RenderTexture"}, {kCoreRowRPC, "RPC"}, {kCoreRowScriptableObject, "ScriptableObject"},
        {kCoreRowGradientAlphaKey, "GradientAlphaKey"}, {kCoreRowGradientColorKey, "GradientColorKey"},
        {kCoreRowKeyframe, "Keyframe"}, {kCoreRowVector2, "Vector2"}, {kCoreRowVector3, "Vector3"}};
    // Comparing names catches a row constant that points at a neighbouring class, which the null
    // check below would let through.
    for (const auto& named : namedRows)
        EXPECT_STREQ(GetScriptingClassName(table.Class(named.row)), named.name) << "row " << named.row;
    // Class rows and method rows share the one array, so this covers both kinds.
    for (int row = 0; row < kCoreScriptingClassCount; ++row)
        EXPECT_NE(table.rows[row], nullptr) << "row " << row;
    // Registered at most once whichever test ran first; asked again, nothing changes.
    EXPECT_LE(GetScriptingClassesFillCount(), fills + 1);
    // Equals `fills` when an earlier test registered the pair, and `fills + 1` when this one did.
    const int afterFirst = GetScriptingClassesFillCount();
    // The same address shows that a second request hands out the existing table.
    EXPECT_EQ(&GetCoreScriptingClasses(), &table);
    // Freeing the table does not undo the registration, so the rebuild must leave the fill count
    // alone.
    FreeCoreScriptingClasses();
    GetCoreScriptingClasses();
    EXPECT_EQ(GetScriptingClassesFillCount(), afterFirst);
    // Both lists must have grown by the same amount: 1 and 1 when this test registered the pair, 0
    // and 0 otherwise.
    EXPECT_EQ(GetScriptingClassesCleanupCount() - cleanups, afterFirst - fills);
}

TEST_F(CoreScriptingClassesTest, TheCleanupListFreesTheTableAndTheFillListBuildsANewOne)
{
    // The request makes sure the pair is registered; without it the clear below might find no
    // cleanup to run.
    GetCoreScriptingClasses();
    ClearCommonScriptingClasses();
    EXPECT_FALSE(HasCoreScriptingClasses());
    FillCommonScriptingClasses();
    // Asked before GetCoreScriptingClasses, which would build a missing table itself and hide a
    // fill list that did nothing.
    ASSERT_TRUE(HasCoreScriptingClasses());
    EXPECT_NE(GetCoreScriptingClasses().Class(kCoreRowMonoBehaviour), nullptr);
}

TEST_F(CoreScriptingClassesTest, TheFillFindsTheCommonCoreLibraryClassesAndTheClearZeroesThem)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    LogCapture capture;
    FillCommonScriptingClasses();
    EXPECT_TRUE(capture.Entries().empty());
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Classes are compared by pointer here and below: the table must hold the runtime's own class
    // objects, not merely classes of the same name.
    EXPECT_EQ(common.engineImage, GetScriptingClassImage(GetCoreScriptingClasses().Class(kCoreRowObject)));
    EXPECT_EQ(common.enumBase, api.mono_get_enum_class());
    EXPECT_EQ(common.int32, api.mono_get_int32_class());
    EXPECT_EQ(common.doubleClass, api.mono_get_double_class());
    EXPECT_STREQ(GetScriptingClassName(common.fixedBufferAttribute), "FixedBufferAttribute");
    // Fatal, because the calls below hand this class straight to the runtime.
    ASSERT_NE(common.singleArray, nullptr);
    // Rank 1 together with the element class shows that this is the one-dimensional array of
    // `single`, not `single` itself.
    EXPECT_EQ(api.mono_class_get_rank(common.singleArray), 1);
    EXPECT_EQ(api.mono_class_get_element_class(common.singleArray), common.single);
    EXPECT_STREQ(GetScriptingMethodName(common.iEnumeratorGetCurrent), "get_Current");
    EXPECT_STREQ(GetScriptingClassName(GetScriptingMethodClass(common.iDisposableDispose)), "IDisposable");
    ClearCommonScriptingClasses();
    // The clear leaves the struct in place and nulls its fields, so it can still be read
    // afterwards.
    EXPECT_EQ(GetCommonScriptingClasses().int32, nullptr);
    EXPECT_EQ(GetCommonScriptingClasses().iEnumeratorMoveNext, nullptr);
}

TEST_F(CoreScriptingClassesTest, HierarchySearchesStopWhereTheyAreTold)
{
    ScriptingClassPtr base = TestScriptClass("BaseScript");
    ScriptingClassPtr grandchild = TestScriptClass("GrandchildScript");
    ScriptingClassPtr systemObject = GetManagedRuntimeApi().mono_get_object_class();
    // Flags of 0 let the search climb, so it starts at GrandchildScript and ends at the method
    // BaseScript declares. With kSearchNoBaseClasses the same search finds nothing.
    ScriptingMethodPtr update = FindScriptingMethodWithFlags(grandchild, "Update", 0);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(GetScriptingMethodClass(update), base);
    EXPECT_EQ(FindScriptingMethodWithFlags(grandchild, "Update", kSearchNoBaseClasses), nullptr);
    EXPECT_EQ(FindScriptingMethodWithFlags(nullptr, "Update", 0), nullptr);
    // The search by assembly, namespace and class name must arrive at the same method object as
    // the search that starts from a class pointer. Reset is static and inherited, so this also
    // shows that kSearchStaticOnly still climbs to base classes.
    EXPECT_EQ(FindScriptingMethodWithFlagsByClassName("QueltMonoTestScripts.dll", "QueltTests", "GrandchildScript", "Reset", kSearchStaticOnly),
        FindScriptingMethod(base, "Reset", -1));
    EXPECT_EQ(GetScriptingMethodByName(grandchild, "Move"), FindScriptingMethod(base, "Move", 1));
    EXPECT_EQ(GetScriptingMethodByName(nullptr, "Move"), nullptr);

    // The stop class itself is never searched.
    EXPECT_EQ(FindScriptingMethodInHierarchy("Update", grandchild, base), nullptr);
    // With the stop moved up to System.Object, BaseScript is inside the searched range and the
    // same method is found again.
    EXPECT_EQ(FindScriptingMethodInHierarchy("Update", grandchild, systemObject), update);

    // ClosedChild derives from an inflated generic class, which in turn leads to BaseScript. A
    // class that is not generic answers itself, and the inflated one is passed over in favour of
    // BaseScript. When the inflated class is also the stop, the walk ends there and returns it
    // although it is generic.
    ScriptingClassPtr closed = TestScriptClass("ClosedChild");
    ScriptingClassPtr inflated = GetScriptingClassParent(closed);
    EXPECT_EQ(GetFirstNonGenericAncestor(closed, systemObject), closed);
    EXPECT_EQ(GetFirstNonGenericAncestor(inflated, systemObject), base);
    EXPECT_EQ(GetFirstNonGenericAncestor(inflated, inflated), inflated);

    ScriptingClassPtr holder = TestScriptClass("HoldsCollections");
    // Both fields are looked up on the same holder, so the differing answers come from the classes
    // of the fields. A null class answers false.
    EXPECT_TRUE(IsGenericDictionaryClass(GetScriptingFieldClass(GetScriptingClassFieldByName(holder, "map"))));
    EXPECT_FALSE(IsGenericDictionaryClass(GetScriptingFieldClass(GetScriptingClassFieldByName(holder, "table"))));
    EXPECT_FALSE(IsGenericDictionaryClass(nullptr));
}

TEST_F(CoreScriptingClassesTest, ListsEnumsAndTypeObjectsAnswerTheirSerializationQueries)
{
    ScriptingClassPtr holder = TestScriptClass("HoldsCollections");
    ScriptingClassPtr list = GetScriptingFieldClass(GetScriptingClassFieldByName(holder, "numbers"));
    EXPECT_TRUE(IsScriptingGenericList(list));
    // A list's elements live in its private `_items` array, which is found by field. A class that
    // is not a list has no such field to give and answers null.
    ScriptingFieldPtr items = GetScriptingListItemsField(list);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(GetScriptingFieldName(items), "_items");
    EXPECT_EQ(GetScriptingTypeKind(GetScriptingFieldType(items)), 29);
    EXPECT_FALSE(IsScriptingGenericList(holder));
    EXPECT_EQ(GetScriptingListItemsField(holder), nullptr);

    ScriptingFieldPtr shade = GetScriptingClassFieldByName(holder, "shade");
    // The kind reported is that of the integer type beneath the enum, not of the enum itself.
    EXPECT_EQ(GetScriptingTypeKind(GetScriptingEnumBaseType(TestScriptClass("Shade"))), 5);
    core::string message;
    // The enum is named with its namespace, but the declaring class without one.
    FormatUnsupportedEnumFieldError(message, shade);
    EXPECT_EQ(message, core::string("Unsupported enum type 'QueltTests.Shade' used for field 'shade' in class 'HoldsCollections'"));

    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    // The size is that of the bare value, 4 bytes for an int, without the object header a boxed
    // one carries. A null type object counts as 0.
    EXPECT_EQ(GetScriptingTypeObjectValueSize(GetScriptingTypeObject(api.mono_get_int32_class())), 4);
    EXPECT_EQ(GetScriptingTypeObjectValueSize(GetScriptingTypeObject(TestScriptClass("Span"))), 8);
    EXPECT_EQ(GetScriptingTypeObjectValueSize(nullptr), 0);
    // The class stores the bare pointer. It is read back through the type object to show that both
    // routes reach the same slot, and is cleared before `marker` goes out of scope, since the
    // class lives on.
    int marker = 0;
    SetScriptingClassUserData(TestScriptClass("Shade"), &marker);
    EXPECT_EQ(GetScriptingClassUserDataFromTypeObject(GetScriptingTypeObject(TestScriptClass("Shade"))), &marker);
    SetScriptingClassUserData(TestScriptClass("Shade"), nullptr);
    // Execution order is signed, so a negative value must come back unchanged.
    EXPECT_EQ(GetScriptingDefaultExecutionOrder(TestScriptClass("EarlyScript")), -40);
    // For a class that has nothing to report, both queries answer null.
    EXPECT_EQ(GetScriptingParentTypeDisallowingMultipleInclusion(TestScriptClass("EarlyScript")), nullptr);
    EXPECT_EQ(GetScriptingRequiredComponents(TestScriptClass("EarlyScript")), nullptr);
}

TEST_F(CoreScriptingClassesTest, AMissingReportedRowLogsItsAssemblyAndLeavesOnlyItsSlotEmpty)
{
    // The images are fetched first because clearing the list below makes them impossible to find
    // by name, and they are needed to restore it.
    ScriptingImagePtr core = FindManagedAssemblyImage(kCoreModuleAssemblyName);
    ScriptingImagePtr tilemap = FindManagedAssemblyImage(kTilemapModuleAssemblyName);
    ScriptingImagePtr physics2D = FindManagedAssemblyImage(kPhysics2DModuleAssemblyName);
    ScriptingImagePtr scripts = FindManagedAssemblyImage("QueltMonoTestScripts.dll");
    ClearManagedAssemblyImages();
    // With the core module alone registered, the three rows from the tilemap and 2D physics
    // modules cannot be resolved.
    RegisterManagedAssemblyImage(kCoreModuleAssemblyName, core);
    // Declared outside the block so that the messages outlive the capture and can be checked once
    // the images are back.
    std::vector<CapturedLogEntry> entries;
    {
        LogCapture capture;
        // SetUp freed any earlier table, so this request really builds one against the shortened
        // list.
        const CoreScriptingClasses& table = GetCoreScriptingClasses();
        entries = capture.Entries();
        EXPECT_EQ(table.rows[kCoreRowTile], nullptr);
        EXPECT_EQ(table.rows[kCoreRowCollision2D], nullptr);
        EXPECT_EQ(table.rows[kCoreRowContactPoint2D], nullptr);
        // One row well away from the gap and the one right before it show that a failed row does
        // not disturb the others.
        EXPECT_NE(table.rows[kCoreRowObject], nullptr);
        EXPECT_NE(table.rows[kCoreRowTile - 1], nullptr);
    }
    // Restored before the first fatal assertion. An ASSERT that returned earlier would leave later
    // tests without these assemblies. TearDown frees the incomplete table.
    RegisterManagedAssemblyImage(kTilemapModuleAssemblyName, tilemap);
    RegisterManagedAssemblyImage(kPhysics2DModuleAssemblyName, physics2D);
    RegisterManagedAssemblyImage("QueltMonoTestScripts.dll", scripts);
    // One message per lost row, in row order. Each assembly is named although no image is
    // registered for it.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "Unable to find type [QueltEngine.TilemapModule.dll]QueltEngine.Tilemaps.Tile");
    EXPECT_EQ(entries[1].message, "Unable to find type [QueltEngine.Physics2DModule.dll]QueltEngine.Collision2D");
    EXPECT_EQ(entries[2].message, "Unable to find type [QueltEngine.Physics2DModule.dll]QueltEngine.ContactPoint2D");
    for (const CapturedLogEntry& entry : entries)
        EXPECT_EQ(entry.type, kLogTypeError);
}

TEST_F(CoreScriptingClassesTest, NestedClassNamesAreFollowedPartByPart)
{
    struct Case
    {
        const char* name;
        const char* found;
    };
    // A slash leads from a class to one nested in it. An empty last part adds no step, so "Outer/"
    // still gives Outer, whereas a missing part at either position gives null and not the last
    // class that was found.
    const Case cases[] = {
        {"Outer", "Outer"}, {"Outer/Inner", "Inner"}, {"Outer/", "Outer"}, {"Outer/Missing", nullptr}, {"Missing/Inner", nullptr},
    };
    for (const Case& row : cases)
    {
        ScriptingClassPtr klass = FindScriptingClass("QueltMonoTestScripts.dll", "QueltTests", row.name);
        if (row.found == nullptr)
            EXPECT_EQ(klass, nullptr) << row.name;
        else
            EXPECT_STREQ(klass != nullptr ? GetScriptingClassName(klass) : "(none)", row.found) << row.name;
    }
    // Created after the loop, so the two entries counted below come from the OrError lookups
    // alone.
    LogCapture capture;
    EXPECT_EQ(FindScriptingClassOrError("QueltMonoTestScripts.dll", "QueltTests", "Outer/Missing"), nullptr);
    EXPECT_EQ(FindScriptingMethodOrError("QueltMonoTestScripts.dll", "QueltTests", "BaseScript", "Fly"), nullptr);
    ASSERT_EQ(capture.Entries().size(), 2u);
    // The message repeats the whole nested path as it was asked for, not just the part that
    // failed.
    EXPECT_EQ(capture.Entries()[0].message, "Unable to find type [QueltMonoTestScripts.dll]QueltTests.Outer/Missing");
    EXPECT_EQ(capture.Entries()[1].message, "Unable to find method Fly in [QueltMonoTestScripts.dll]QueltTests.BaseScript");
}

TEST_F(CoreScriptingClassesTest, TheMethodSearchFollowsBaseClassesCountsAndFlags)
{
    struct Case
    {
        const char* className;
        const char* method;
        int parameterCount;
        int flags;
        const char* declaredBy;
        int parameters;
    };
    // A count of -1 accepts any number of parameters, and other values must match exactly: Move
    // takes one, so 1 finds it and 0 does not. kSearchNoParameters rejects Move even with -1.
    // Reset is static and Update is not, so the instance and static flags each exclude one of
    // them. `Run` has to give its plain form under either count.
    const Case cases[] = {
        {"DerivedScript", "Update", -1, 0, "BaseScript", 0},
        {"DerivedScript", "Update", -1, kSearchNoBaseClasses, nullptr, 0},
        {"DerivedScript", "Move", 1, 0, "BaseScript", 1},
        {"DerivedScript", "Move", 0, 0, nullptr, 0},
        {"DerivedScript", "Move", -1, kSearchNoParameters, nullptr, 0},
        {"BaseScript", "Reset", -1, kSearchInstanceOnly, nullptr, 0},
        {"BaseScript", "Reset", -1, kSearchStaticOnly, "BaseScript", 0},
        {"BaseScript", "Update", -1, kSearchStaticOnly, nullptr, 0},
        {"GenericAndPlain", "Run", 0, 0, "GenericAndPlain", 0},
        {"GenericAndPlain", "Run", -1, 0, "GenericAndPlain", 0},
    };
    for (const Case& row : cases)
    {
        const std::string name = std::string(row.className) + "." + row.method + "/" + std::to_string(row.parameterCount) + " flags " +
            std::to_string(row.flags);
        ScriptingMethodPtr method = FindScriptingMethodInClass(TestScriptClass(row.className), row.method, row.parameterCount, row.flags);
        if (row.declaredBy == nullptr)
        {
            EXPECT_EQ(method, nullptr) << name;
            // A row that expects nothing has no method to examine, so the checks below are
            // skipped.
            continue;
        }
        ASSERT_NE(method, nullptr) << name;
        EXPECT_STREQ(GetScriptingClassName(GetScriptingMethodClass(method)), row.declaredBy) << name;
        // Checked as well as the declaring class, because a row searched with -1 says nothing
        // about which count was found.
        EXPECT_EQ(GetScriptingMethodParameterCount(method), row.parameters) << name;
        // This is what tells the plain Run from a generic one; class name and parameter count
        // could be the same for both.
        EXPECT_FALSE(GetManagedRuntimeApi().quelt_mono_method_is_generic(method)) << name;
    }
    ScriptingMethodPtr move = FindScriptingMethod(TestScriptClass("BaseScript"), "Move", 1);
    // Move has one parameter, so index 0 is the last valid one and index 1 must answer null
    // instead of reading past the signature.
    EXPECT_NE(GetScriptingMethodParameterType(move, 0), nullptr);
    EXPECT_EQ(GetScriptingMethodParameterType(move, 1), nullptr);
    EXPECT_TRUE(IsScriptingMethodInstance(move));
    EXPECT_FALSE(IsScriptingMethodInstance(nullptr));
    EXPECT_EQ(FindScriptingMethod(TestScriptClass("BaseScript"), nullptr, -1), nullptr);
}

TEST_F(CoreScriptingClassesTest, ClassQueriesAnswerForTheEngineClasses)
{
    const CoreScriptingClasses& table = GetCoreScriptingClasses();
    ScriptingClassPtr object = table.Class(kCoreRowObject);
    ScriptingClassPtr behaviour = table.Class(kCoreRowMonoBehaviour);
    EXPECT_TRUE(IsScriptingSubclassOf(behaviour, object));
    // The subclass test counts a class as its own subclass, but does not hold from base to
    // derived.
    EXPECT_TRUE(IsScriptingSubclassOf(object, object));
    EXPECT_FALSE(IsScriptingSubclassOf(object, behaviour));
    // The probe blend record as the engine writes it into scripts' lists: a reference, then a float.
    ScriptingClassPtr blendInfo = table.Class(kCoreRowReflectionProbeBlendInfo);
    ASSERT_NE(blendInfo, nullptr);
    EXPECT_TRUE(IsScriptingClassValueType(blendInfo));
    // The float takes 4 bytes but is padded to the reference's alignment: 8 + 4 + 4 = 16 on a
    // 64-bit platform.
    EXPECT_EQ(GetScriptingArrayElementSize(blendInfo), int(sizeof(void*) + sizeof(void*)));
    // A value type's field offsets count the two-word object header of its boxed form.
    EXPECT_EQ(GetScriptingFieldOffset(GetScriptingClassFieldByName(blendInfo, "weight")), int(3 * sizeof(void*)));
    EXPECT_TRUE(IsScriptingClassValueType(table.Class(149)));  // Vector3
    EXPECT_TRUE(IsScriptingClassBlittable(table.Class(149)));
    EXPECT_FALSE(IsScriptingClassBlittable(GetManagedRuntimeApi().mono_get_string_class()));
    EXPECT_TRUE(IsScriptingClassInterface(table.Class(75)));  // ISerializationCallbackReceiver
    EXPECT_FALSE(IsScriptingClassInterface(object));
    EXPECT_TRUE(IsScriptingClassAbstract(TestScriptClass("AbstractScript")));
    EXPECT_FALSE(IsScriptingClassAbstract(behaviour));
    // A generic definition counts as generic but not as inflated, since no type arguments have
    // been filled in.
    EXPECT_TRUE(IsScriptingClassGeneric(table.Class(64)));  // ExposedReference`1
    EXPECT_FALSE(IsScriptingClassInflated(table.Class(64)));
    EXPECT_FALSE(IsScriptingClassGeneric(object));
    EXPECT_STREQ(GetScriptingClassImageName(object), "QueltEngine.CoreModule");
    // Class to type object and back must end at the same class pointer; null passes through both
    // ways as null.
    EXPECT_EQ(GetScriptingClassFromTypeObject(GetScriptingTypeObject(behaviour)), behaviour);
    EXPECT_EQ(GetScriptingTypeObject(nullptr), nullptr);
    EXPECT_EQ(GetScriptingClassFromTypeObject(nullptr), nullptr);

    int marker = 0;
    // User data belongs to one class: set on MonoBehaviour, it must not show on Object, its
    // ancestor. It points at a local, so it is cleared again at the end.
    SetScriptingClassUserData(behaviour, &marker);
    EXPECT_EQ(GetScriptingClassUserData(behaviour), &marker);
    EXPECT_EQ(GetScriptingClassUserData(object), nullptr);
    SetScriptingClassUserData(behaviour, nullptr);
}

TEST_F(CoreScriptingClassesTest, AClassListsItsFieldsNestedClassesAndInterfacesAfterWhatTheListHeld)
{
    struct Row
    {
        const char* className;
        std::vector<std::string> fields;
        std::vector<std::string> nested;
        std::vector<std::string> interfaces;
    };
    // BaseScript covers the empty case, where nothing may be appended.
    const Row rows[] = {
        {"Listed", {"first", "second"}, {"NestedOne", "NestedTwo"}, {"IDisposable"}},
        {"BaseScript", {}, {}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.className);
        ScriptingClassPtr klass = TestScriptClass(row.className);
        ASSERT_NE(klass, nullptr);
        dynamic_array<ScriptingFieldPtr> fields;
        // A null placeholder stands for what the list already held. The getter must append after
        // it, so names are read from index 1 and slot 0 is checked to be untouched.
        fields.push_back(nullptr);
        GetScriptingClassFields(klass, fields);
        std::vector<std::string> fieldNames;
        for (size_t i = 1; i < fields.size(); ++i)
            fieldNames.push_back(GetScriptingFieldName(fields[i]));
        EXPECT_EQ(fields[0], nullptr);
        EXPECT_EQ(fieldNames, row.fields);

        dynamic_array<ScriptingClassPtr> classes;
        GetScriptingClassNestedTypes(klass, classes);
        // Nested classes and interfaces go into one list, and this count marks the border. For
        // Listed it is 2, so names 0 and 1 are the nested classes and name 2 is IDisposable.
        const size_t nestedCount = classes.size();
        GetScriptingClassInterfaces(klass, classes);
        std::vector<std::string> names;
        for (ScriptingClassPtr listed : classes)
            names.push_back(GetScriptingClassName(listed));
        // Whole vectors are compared, so order matters as well as content.
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + nestedCount), row.nested);
        EXPECT_EQ(std::vector<std::string>(names.begin() + nestedCount, names.end()), row.interfaces);
    }
}
