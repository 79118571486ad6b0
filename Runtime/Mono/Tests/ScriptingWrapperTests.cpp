// Engine classes mapped to managed classes and back, the wrappers of engine objects, and the
// managed companions of native records, against the real runtime and the registered classes.
#include <gtest/gtest.h>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

// A component class of the tests' own, under an ID no engine class uses, that the core assembly has
// no managed class for.
class UnboundTestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(UnboundTestComponent, Component)
public:
    UnboundTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
// The class is declared and registered at file scope, outside the unnamed namespace below, and the
// tests reach its record by its name, through the constant that follows.
QUELT_IMPLEMENT_OBJECT_CLASS(UnboundTestComponent, 1740212153, false)

namespace
{
constexpr const char* kUnboundComponentName = "UnboundTestComponent";

// Each test starts from a running runtime, registered native classes and freshly built class maps,
// so what one test does to the maps does not reach the next.
class ScriptingWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the maps pair type records with managed classes, so the runtime's
        // images and the native classes must both be there before the rebuild. A fatal failure
        // here makes googletest skip the test body, which would otherwise look classes up in a
        // runtime that is not running.
        ASSERT_TRUE(EnsureTestManagedRuntime());
        EnsureAllClassesRegistered();
        RebuildScriptingClassMaps();
    }

    // Looks in the core module and the namespace "QueltEngine" only. Classes of other modules,
    // such as Collision or Tile, need FindScriptingClass with their own assembly name, or
    // FindQueltEngineClass.
    static ScriptingClassPtr EngineClass(const char* name) { return FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine", name); }
    static const TypeRecord* Record(const char* name) { return FindTypeByName(name); }
    static ScriptingClassPtr ClassOf(ScriptingObjectPtr object) { return GetManagedRuntimeApi().mono_object_get_class(object); }
};
} // namespace

TEST_F(ScriptingWrapperTest, EngineClassesMapToTheirOwnManagedClassOrTheNearestBase)
{
    // In each row exactly one of ownClass and baseClass is set, and the choice also tells whether
    // the reverse lookup must lead back to the record.
    struct Case
    {
        const char* record;
        const char* ownClass;  // the per-type entry: the class of that name
        const char* baseClass; // or, when the record has none, the nearest base's
    };
    const Case cases[] = {
        {"MonoBehaviour", "MonoBehaviour", nullptr},
        {"RenderTexture", "RenderTexture", nullptr},
        {"Transform", "Transform", nullptr},
        {kUnboundComponentName, nullptr, "Component"},
        {"RectTransform", "RectTransform", nullptr},
    };
    for (const Case& row : cases)
    {
        const TypeRecord* record = Record(row.record);
        ASSERT_NE(record, nullptr) << row.record;
        // For UnboundTestComponent ownClass is null, so Component is expected. Both forward
        // lookups answer that class, but the way back from Component must not give the unbound
        // record: the comparison is false, as is ownClass != nullptr.
        ScriptingClassPtr expected = EngineClass(row.ownClass != nullptr ? row.ownClass : row.baseClass);
        ASSERT_NE(expected, nullptr) << row.record;
        EXPECT_EQ(GetScriptingClassForNativeClass(record), expected) << row.record;
        EXPECT_EQ(GetScriptingClassForTypeRecord(record), expected) << row.record;
        EXPECT_EQ(FindTypeForScriptingClass(expected) == record, row.ownClass != nullptr) << row.record;
        if (row.ownClass != nullptr)
        {
            EXPECT_EQ(GetTypeRecordForScriptingClass(expected), record) << row.record;
            // The pairing is also kept in the managed class's own user data, which holds the
            // record's pointer itself.
            EXPECT_EQ(GetManagedRuntimeApi().mono_class_get_userdata(expected), record) << row.record;
        }
    }
    EXPECT_EQ(GetScriptingClassForNativeClass(Record("Object")), EngineClass("Object"));
    EXPECT_EQ(GetScriptingClassForTypeOrBase(Record(kUnboundComponentName)), EngineClass("Component"));
    EXPECT_EQ(GetScriptingClassForTypeRecord(nullptr), nullptr);
    EXPECT_EQ(GetTypeRecordForScriptingClass(nullptr), nullptr);
}

TEST_F(ScriptingWrapperTest, BuiltinValueRecordsPairWithTheCoreLibraryClasses)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    EXPECT_EQ(GetScriptingClassForTypeRecord(Record("int")), api.mono_get_int32_class());
    EXPECT_EQ(GetScriptingClassForTypeRecord(Record("bool")), api.mono_get_boolean_class());
    EXPECT_EQ(GetScriptingClassForTypeRecord(Record("float")), api.mono_get_single_class());
    // The way back is checked through both reverse lookups, one value type each.
    EXPECT_EQ(GetTypeRecordForScriptingClass(api.mono_get_int32_class()), Record("int"));
    EXPECT_EQ(FindTypeForScriptingClass(api.mono_get_boolean_class()), Record("bool"));
    // A class outside the engine's tree and not a built-in value answers none.
    EXPECT_EQ(GetTypeRecordForScriptingClass(api.mono_get_string_class()), nullptr);
    EXPECT_EQ(GetTypeRecordForScriptingClass(TestScriptClass("Counter")), nullptr);
}

// A script's collision handler declares the physics modules' plain Collision classes: the message's
// parameter record is what the class answers, and the record answers the class.
TEST_F(ScriptingWrapperTest, TheCollisionClassesPairWithTheirCollisionParameterRecords)
{
    const struct
    {
        const char* assembly;
        const char* name;
    } cases[] = {{kPhysicsModuleAssemblyName, "Collision"}, {kPhysics2DModuleAssemblyName, "Collision2D"}};
    for (const auto& row : cases)
    {
        // Names the row in the message of a failure inside the loop, since the expectations below
        // do not print it.
        SCOPED_TRACE(row.name);
        ScriptingClassPtr collision = FindScriptingClass(row.assembly, "QueltEngine", row.name);
        ASSERT_NE(collision, nullptr);
        // The lookup without an assembly name must end at the same class as the one that names the
        // physics module.
        EXPECT_EQ(FindQueltEngineClass(row.name), collision);
        EXPECT_EQ(GetTypeRecordForScriptingClass(collision), Record(row.name));
        EXPECT_EQ(FindTypeForScriptingClass(collision), Record(row.name));
    }
}

TEST_F(ScriptingWrapperTest, ScriptClassesResolveToMonoBehaviourEvenUnderAnEngineClassName)
{
    const TypeRecord* monoBehaviour = Record("MonoBehaviour");
    // This Transform is the test scripts' class in "QueltTests". It shares only its short name
    // with the engine's, so a lookup by name alone would wrongly give the native Transform record.
    EXPECT_EQ(GetNativeTypeForScriptingClass(TestScriptClass("Transform")), monoBehaviour);
    EXPECT_EQ(GetNativeTypeForScriptingClass(EngineClass("ScriptableObject")), monoBehaviour);
    // Engine classes with a record of their own answer that record, not MonoBehaviour, even when
    // they are bases of other classes, as Behaviour is.
    EXPECT_EQ(GetNativeTypeForScriptingClass(EngineClass("RectTransform")), Record("RectTransform"));
    EXPECT_EQ(GetNativeTypeForScriptingClass(EngineClass("Behaviour")), Record("Behaviour"));
    EXPECT_EQ(GetNativeTypeForScriptingClass(TestScriptClass("Counter")), nullptr);
    // Tile is found by its bare name although it lives in another assembly and in the nested
    // namespace "QueltEngine.Tilemaps".
    EXPECT_EQ(FindQueltEngineClass("Tile"), FindScriptingClass(kTilemapModuleAssemblyName, "QueltEngine.Tilemaps", "Tile"));
    EXPECT_EQ(FindQueltEngineClass("NoSuchEngineClass"), nullptr);
}

// Follows the link between object and wrapper through its whole life: made on the first request,
// reused after that, closed to a second managed object, kept over a collection and cut at both
// ends by destruction.
TEST_F(ScriptingWrapperTest, AnObjectGetsOneWrapperWhichLosesItOnDestruction)
{
    EXPECT_EQ(GetOrCreateManagedWrapper(nullptr), nullptr);
    EXPECT_EQ(GetManagedWrapperForInstanceID(0), nullptr);

    Object* transform = CreateObjectOfType(Record("Transform"));
    ASSERT_NE(transform, nullptr);
    // Read now because the object cannot be asked after DestroyObject, while the last lookups
    // still need its ID.
    const int32_t id = transform->GetInstanceID();
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(transform);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ClassOf(wrapper), EngineClass("Transform"));
    EXPECT_EQ(GetOrCreateManagedWrapper(transform), wrapper);
    EXPECT_EQ(GetManagedWrapperForInstanceID(id), wrapper);
    EXPECT_EQ(GetInstanceIDOfWrapper(wrapper), id);

    // A second managed object offered for a wrapped object is not linked.
    ScriptingObjectPtr late = NewScriptingObjectForType(Record("Transform"));
    ASSERT_NE(late, nullptr);
    // The call answers the wrapper already linked, not the object passed in, so callers must go on
    // with the result. The refused object keeps the ID 0 of an unlinked wrapper.
    EXPECT_EQ(CreateManagedWrapperOfClass(late, transform), wrapper);
    EXPECT_EQ(GetInstanceIDOfWrapper(late), 0);

    // The strong handle keeps the wrapper through a full collection.
    GetManagedRuntimeApi().mono_gc_collect(GetManagedRuntimeApi().mono_gc_max_generation());
    EXPECT_EQ(GetInstanceIDOfWrapper(GetOrCreateManagedWrapper(transform)), id);

    DestroyObject(transform);
    // The managed object outlives the native one: it can still be read, but its ID is now 0, and
    // the old ID no longer leads to it.
    EXPECT_EQ(GetInstanceIDOfWrapper(wrapper), 0);
    EXPECT_EQ(GetManagedWrapperForInstanceID(id), nullptr);
    EXPECT_EQ(GetInstanceIDOfWrapper(nullptr), 0);
    EXPECT_EQ(NewScriptingObjectOrNull(nullptr), nullptr);
}

TEST_F(ScriptingWrapperTest, InstanceIDsGiveWrappersWithAndWithoutTheRegistryLock)
{
    EXPECT_EQ(InstanceIDToScriptingObject(0, kInstanceIDToObjectThreadSafe), nullptr);
    Object* transform = CreateObjectOfType(Record("Transform"));
    ASSERT_NE(transform, nullptr);
    const int32_t id = transform->GetInstanceID();
    // Nothing has asked for a wrapper of this object yet, so the ID alone is enough to find the
    // object and make one. The calls after it must answer the same wrapper.
    ScriptingObjectPtr wrapper = InstanceIDToScriptingObject(id, kInstanceIDToObjectThreadSafe);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ClassOf(wrapper), EngineClass("Transform"));
    EXPECT_EQ(InstanceIDToScriptingObject(id, 0), wrapper);
    EXPECT_EQ(InstanceIDToScriptingObjectForTransfer(id, nullptr, nullptr, kInstanceIDToObjectThreadSafe), wrapper);

    // A new wrapper offered to an object that has one is answered but not linked.
    ScriptingObjectPtr extra = NewManagedWrapper(EngineClass("Behaviour"), transform);
    ASSERT_NE(extra, nullptr);
    // Unlike CreateManagedWrapperOfClass, which hands back the linked wrapper, this call answers
    // the new object. The caller then holds a wrapper with ID 0 that does not stand for the
    // transform.
    EXPECT_NE(extra, wrapper);
    EXPECT_EQ(GetInstanceIDOfWrapper(extra), 0);
    EXPECT_EQ(GetOrCreateManagedWrapper(transform), wrapper);
    DestroyObject(transform);
    // With its object gone the ID resolves to null; no new wrapper is made for it.
    EXPECT_EQ(InstanceIDToScriptingObject(id, kInstanceIDToObjectThreadSafe), nullptr);

    Object* fresh = CreateObjectOfType(Record("Transform"));
    ScriptingObjectPtr exception = nullptr;
    // The object has no wrapper yet, so this one is linked. The caller's class counts, even a
    // base: the Transform is wrapped as a Component, and GetOrCreateManagedWrapper then answers
    // that wrapper and makes none of class Transform.
    ScriptingObjectPtr constructed = NewManagedWrapperConstructed(EngineClass("Component"), fresh, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapper(fresh), constructed);
    EXPECT_EQ(GetInstanceIDOfWrapper(constructed), fresh->GetInstanceID());
    DestroyObject(fresh);
}
