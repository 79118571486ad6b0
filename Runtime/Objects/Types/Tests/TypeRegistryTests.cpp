/*
 * Checks the type registry: lookups by name and ID, records made for unknown IDs, conflict
 * reports, callback order, and depth-first numbering with its table limit. The last two tests use
 * the process-wide registry, which EnsureAllClassesRegistered fills once and which then stays
 * filled, so they must leave it as they found it. The others each build a registry on the stack
 * and read results back from it and from the records it filled. A LogCapture is made just before
 * the step whose reports matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/Tests/TestObjects.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

namespace
{
// Describes a class with no factory, and the empty initialiser leaves its callbacks null.
// RegisterType copies the fields into `record`, but `name` stays a pointer, so the record and the
// text must both outlive their use through the registry.
TypeRegistration MakeRegistration(TypeRecord& record, const TypeRecord* base, const char* name, PersistentTypeID id,
    bool isAbstract = false)
{
    TypeRegistration registration = {};
    registration.fields = {base, nullptr, name, "", id, 0, kUndefinedRuntimeTypeIndex, 0, isAbstract, false, false,
        false, nullptr, 0};
    registration.record = &record;
    return registration;
}

// Mode 1 ignores case but still needs the whole name, so the prefix "GameObjec" finds nothing.
TEST(TypeRegistry, NameLookupModes)
{
    TypeRegistry registry;
    TypeRecord root = {}, gameObject = {}, placeholder = {};
    registry.RegisterType(MakeRegistration(root, nullptr, "Object", 0));
    registry.RegisterType(MakeRegistration(gameObject, &root, "GameObject", 1));
    registry.RegisterPlaceholderType(77, placeholder, "SomePlaceholder", "Quelt");
    registry.InitializeTypeIndices();

    struct Case
    {
        const char* name;
        int32_t mode;
        const TypeRecord* expected;
    };
    const Case cases[] = {
        {"GameObject", 0, &gameObject},
        {"GameObject", 1, &gameObject},
        {"gameobject", 0, nullptr},
        {"gameobject", 1, &gameObject},
        {"GAMEOBJECT", 1, &gameObject},
        {"GameObjec", 1, nullptr},
        {"SomePlaceholder", 0, nullptr},
        {"someplaceholder", 1, nullptr},
        {"[UNREGISTERED]", 0, nullptr},
        {"", 1, nullptr},
    };
    // Makes a record named "[UNREGISTERED]" before the lookups, so the null expected for that name
    // shows that such records stay out of the name map.
    registry.GetOrCreateUnregisteredType(5555);
    for (const Case& c : cases)
        EXPECT_EQ(registry.FindTypeByName(c.name, c.mode), c.expected) << c.name << " mode " << c.mode;
    EXPECT_EQ(registry.FindTypeByName(nullptr), nullptr);

    // A placeholder is known by ID only and is never numbered.
    EXPECT_EQ(registry.FindTypeByPersistentID(77), &placeholder);
    EXPECT_TRUE(placeholder.isPlaceholder);
    EXPECT_EQ(placeholder.size, -1);
    EXPECT_FALSE(placeholder.HasRuntimeIndex());
    EXPECT_EQ(registry.GetRuntimeTypeCount(), 2u);
}

TEST(TypeRegistry, UnknownIDsGetOneUnregisteredRecordEach)
{
    TypeRegistry registry;
    // The plain lookup answers null for an unknown ID and makes no record.
    EXPECT_EQ(registry.FindTypeByPersistentID(4321), nullptr);
    const TypeRecord* first = registry.GetOrCreateUnregisteredType(4321);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry.GetOrCreateUnregisteredType(4321), first);
    EXPECT_NE(registry.GetOrCreateUnregisteredType(4322), first);
    // Every ID gets its record, the ID map's marker keys -1 and -2 included; each is made once.
    for (const PersistentTypeID id : {-1, -2, -3})
    {
        SCOPED_TRACE(id);
        const TypeRecord* record = registry.GetOrCreateUnregisteredType(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->persistentTypeID, id);
        EXPECT_STREQ(record->className, "[UNREGISTERED]");
        EXPECT_EQ(registry.GetOrCreateUnregisteredType(id), record);
    }
    EXPECT_NE(registry.GetOrCreateUnregisteredType(-1), registry.GetOrCreateUnregisteredType(-2));
    EXPECT_STREQ(first->className, "[UNREGISTERED]");
    EXPECT_STREQ(first->classNamespace, "");
    EXPECT_EQ(first->persistentTypeID, 4321);
    EXPECT_EQ(first->size, -1);
    EXPECT_EQ(first->runtimeTypeIndex, kUndefinedRuntimeTypeIndex);
    EXPECT_EQ(first->descendantCount, 0u);
    EXPECT_EQ(first->base, nullptr);
    EXPECT_EQ(first->factory, nullptr);
    EXPECT_EQ(registry.FindTypeByPersistentID(4321), nullptr) << "made records stay out of the ID map";
}

// Four threads race to make the same 200 records. 7 and 200 share no factor, so each thread asks
// for every ID from 10000 to 10199 exactly once, and t * 13 shifts its start: thread 0 begins with
// 10000 and 10007, thread 1 with 10013 and 10020.
TEST(TypeRegistryConcurrency, UnregisteredRecordIsTheSameFromEveryThread)
{
    TypeRegistry registry;
    constexpr int kThreads = 4;
    constexpr int kIDs = 200;
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // results need no lock.
    std::vector<std::vector<const TypeRecord*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // `t` is captured by value because the loop changes it while threads run; the rest is
        // captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIDs; ++i)
                seen[t].push_back(registry.GetOrCreateUnregisteredType(10000 + (i * 7 + t * 13) % kIDs));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kIDs; ++i)
        {
            const PersistentTypeID id = 10000 + (i * 7 + t * 13) % kIDs;
            EXPECT_EQ(seen[t][i], registry.GetOrCreateUnregisteredType(id));
            EXPECT_EQ(seen[t][i]->persistentTypeID, id);
        }
    }
}

// Each report names the class holding the ID at that moment: Second has replaced First by the time
// Third arrives, so Third is reported against Second.
TEST(TypeRegistry, ConflictingIDsAreReportedAndTheLaterClassWins)
{
    TypeRegistry registry;
    TypeRecord first = {}, second = {}, third = {};
    LogCapture capture;
    registry.RegisterType(MakeRegistration(first, nullptr, "First", 500));
    EXPECT_TRUE(capture.Entries().empty());
    registry.RegisterType(MakeRegistration(second, nullptr, "Second", 500));
    registry.RegisterType(MakeRegistration(third, nullptr, "Third", 500));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "ClassID 500 (Second) conflicts with that of another class (First). Please resolve the conflict.");
    EXPECT_EQ(entries[1].message, "ClassID 500 (Third) conflicts with that of another class (Second). Please resolve the conflict.");
    EXPECT_EQ(entries[0].mode, 0x8011u);
    EXPECT_EQ(entries[0].type, kLogTypeError);
    EXPECT_EQ(registry.FindTypeByPersistentID(500), &third);
    EXPECT_EQ(registry.FindTypeByName("First"), &first) << "names stay mapped";
}

// A built class registers itself first and the catalogue follows over the same records. The
// catalogue must then leave the class's factory and size alone.
TEST(TypeRegistry, ImplementedClassOverridesItsCatalogueRowWithoutAConflict)
{
    TypeRegistry registry;
    // One record per catalogue row, at the row's position; both registrations get this same array,
    // which is why the class is expected at &records[row].
    std::vector<TypeRecord> records(GetClassCatalogueSize());
    // The class's own registration comes first and brings a factory, as RegisterAllClasses does.
    const size_t row = size_t(FindClassCatalogueRow(2) - GetClassCatalogue());
    TypeRegistration own = MakeClassCatalogueRegistration(row, records.data());
    own.fields.factory = &CreateObjectInstance<TestObjectBase>;
    own.fields.size = 123;
    registry.RegisterType(own);

    LogCapture capture;
    RegisterClassCatalogue(registry, records.data());
    EXPECT_TRUE(capture.Entries().empty());
    const TypeRecord* component = registry.FindTypeByPersistentID(2);
    ASSERT_EQ(component, &records[row]);
    EXPECT_EQ(component->factory, &CreateObjectInstance<TestObjectBase>);
    EXPECT_EQ(component->size, 123);
    EXPECT_EQ(registry.FindTypeByPersistentID(4)->size, -1) << "a class not built keeps the catalogue's row";
}

// Class callbacks take no arguments, so they report through this shared list, which must be
// cleared before each run.
std::vector<int32_t> g_CallbackOrder;

// Each tag makes a separate function, so a plain function pointer shows which callback ran. Below,
// the class ID marks initialise, the ID plus 100 post-initialise and the negated ID cleanup; 31
// marks the replacement.
template <int32_t Tag>
void RecordCallback()
{
    g_CallbackOrder.push_back(Tag);
}

// Registering in the order 30, 10, 15, 20 shows that the ID decides the order. Cleanup runs
// downwards from 30, and class 15, having no callbacks, appears in no run.
TEST(TypeRegistry, ClassCallbacksRunInIDOrder)
{
    TypeRegistry registry;
    TypeRecord a = {}, b = {}, c = {}, none = {};
    TypeRegistration ra = MakeRegistration(a, nullptr, "A", 30);
    ra.initializeClass = &RecordCallback<30>;
    ra.cleanupClass = &RecordCallback<-30>;
    TypeRegistration rb = MakeRegistration(b, nullptr, "B", 10);
    rb.initializeClass = &RecordCallback<10>;
    rb.postInitializeClass = &RecordCallback<110>;
    rb.cleanupClass = &RecordCallback<-10>;
    TypeRegistration rc = MakeRegistration(c, nullptr, "C", 20);
    rc.postInitializeClass = &RecordCallback<120>;
    rc.cleanupClass = &RecordCallback<-20>;
    registry.RegisterType(ra);
    registry.RegisterType(rb);
    registry.RegisterType(MakeRegistration(none, nullptr, "None", 15));
    registry.RegisterType(rc);

    struct Case
    {
        void (TypeRegistry::*call)() const;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {&TypeRegistry::CallInitializeClass, {10, 30}},
        {&TypeRegistry::CallPostInitializeClass, {110, 120}},
        {&TypeRegistry::CallCleanupClass, {-30, -20, -10}},
    };
    for (const Case& callCase : cases)
    {
        g_CallbackOrder.clear();
        (registry.*callCase.call)();
        EXPECT_EQ(g_CallbackOrder, callCase.expected);
    }

    // A later registration of the same ID replaces its callbacks.
    TypeRecord replacement = {};
    // The entry of ID 30 is replaced, not added to, so 31 runs in its place after 10.
    TypeRegistration rr = MakeRegistration(replacement, nullptr, "A2", 30);
    rr.initializeClass = &RecordCallback<31>;
    LogCapture capture;
    registry.RegisterType(rr);
    g_CallbackOrder.clear();
    registry.CallInitializeClass();
    EXPECT_EQ(g_CallbackOrder, (std::vector<int32_t>{10, 31}));
}

// HiddenBase is never passed to RegisterType, so its fields are written by hand and the registry
// can reach it only through Child's base pointer.
TEST(TypeRegistry, BasesThatNeverRegisteredAreStillNumbered)
{
    TypeRegistry registry;
    TypeRecord root = {}, hiddenBase = {}, child = {};
    registry.RegisterType(MakeRegistration(root, nullptr, "Object", 0));
    hiddenBase = {&root, nullptr, "HiddenBase", "", 900, 0, kUndefinedRuntimeTypeIndex, 0, true, false, false, false,
        nullptr, 0};
    registry.RegisterType(MakeRegistration(child, &hiddenBase, "Child", 901));
    registry.InitializeTypeIndices();
    EXPECT_EQ(root.runtimeTypeIndex, 0u);
    // The count includes the class itself: Object, HiddenBase and Child make 3. Child at index 2
    // derives from Object because 2 - 0 < 3.
    EXPECT_EQ(root.descendantCount, 3u);
    EXPECT_EQ(hiddenBase.runtimeTypeIndex, 1u);
    EXPECT_EQ(child.runtimeTypeIndex, 2u);
    EXPECT_TRUE(child.IsDerivedFrom(root));
}

// Registers 1034 classes, ten more than the table holds: index 1023 is the last that answers a
// record, and 1024 answers null.
TEST(TypeRegistry, MoreClassesThanTheTableHoldsAreReported)
{
    TypeRegistry registry;
    constexpr size_t kCount = kMaxRuntimeTypeCount + 10;
    std::vector<TypeRecord> records(kCount);
    // Sized up front because the registry keeps pointers into these strings; growing the vector
    // could move them and leave earlier pointers dangling.
    std::vector<std::string> names(kCount);
    registry.RegisterType(MakeRegistration(records[0], nullptr, "Object", 0));
    for (size_t i = 1; i < kCount; ++i)
    {
        names[i] = "Class" + std::to_string(100000 + i);
        registry.RegisterType(MakeRegistration(records[i], &records[0], names[i].c_str(), PersistentTypeID(i)));
    }
    LogCapture capture;
    registry.InitializeTypeIndices();
    EXPECT_EQ(capture.CountContaining("classes are registered but only 1024 can be numbered"), 1u);
    EXPECT_EQ(registry.GetRuntimeTypeCount(), kMaxRuntimeTypeCount);
    EXPECT_EQ(registry.GetTypeByRuntimeIndex(kMaxRuntimeTypeCount), nullptr);
    EXPECT_EQ(registry.GetTypeByRuntimeIndex(kMaxRuntimeTypeCount - 1)->runtimeTypeIndex, kMaxRuntimeTypeCount - 1);
}

// A module registers its classes whenever the internal calls or start-up reach it, before or after
// the classes' own files did: the same class again is neither a conflict nor a new record.
TEST(TypeRegistry, ACatalogueClassRegisteredAgainKeepsItsNumberedRecordWithoutAConflict)
{
    EnsureAllClassesRegistered();
    const TypeRecord* tags = TagManager::GetClassTypeRecord();
    ASSERT_EQ(FindTypeByPersistentID(78), tags);
    // Saved first because RegisterType copies a registration's fields over the record, index
    // included; a lost index would show in the comparison below.
    const RuntimeTypeIndex index = tags->runtimeTypeIndex;
    ASSERT_NE(index, kUndefinedRuntimeTypeIndex);
    LogCapture capture;
    RegisterCatalogueClass(78, &TagManager::CreateInstance, int32_t(sizeof(TagManager)), ClassCallbacks{});
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(FindTypeByPersistentID(78), tags);
    EXPECT_EQ(tags->runtimeTypeIndex, index);
    EXPECT_EQ(tags->factory, &TagManager::CreateInstance);
}

TEST(TypeRegistry, ProcessWideRegistryHoldsTheCatalogueAndTheTestClasses)
{
    TypeRegistry& registry = EnsureAllClassesRegistered();
    const TypeRecord* object = FindTypeByPersistentID(0);
    ASSERT_EQ(object, Object::GetClassTypeRecord());
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    EXPECT_EQ(object->size, int32_t(sizeof(Object)));
    // Every catalogue class and every class this program registers derives from Object; the
    // parameter types are trees of their own.
    uint32_t registered = 0;
    // IsDerivedFrom is true for the class itself, so Object is counted here just as it is in
    // descendantCount.
    uint32_t underObject = 0;
    registry.ForEachRegisteredType([&](const TypeRecord& record) {
        ++registered;
        underObject += record.IsDerivedFrom(*object) ? 1 : 0;
    });
    EXPECT_EQ(object->descendantCount, underObject);
    EXPECT_GE(underObject, 205u + 5u) << "the catalogue and the five test classes at least";
    // A new parameter type changes this 12; a new class under Object raises both sides alike.
    EXPECT_EQ(registered, underObject + 12u);
    EXPECT_EQ(GetTypeByRuntimeIndex(0), object);

    const TypeRecord* base = FindTypeByName("TestObjectBase");
    ASSERT_EQ(base, TestObjectBase::GetClassTypeRecord());
    EXPECT_EQ(base->base, object);
    EXPECT_EQ(base->size, int32_t(sizeof(TestObjectBase)));
    EXPECT_TRUE(TestObjectDerived::GetClassTypeRecord()->IsDerivedFrom(*base));
    EXPECT_EQ(FindTypeByPersistentID(1), GetClassCatalogueRecord(1));
    EXPECT_EQ(FindTypeByName("int")->persistentTypeID, 100000);
    // A placeholder would raise `registered` alone, and a base that never registered would raise
    // the runtime count alone.
    EXPECT_EQ(registry.GetRuntimeTypeCount(), registered);

    // The serialization layer reaches the same registry through its seam.
    const TypeRecordServices* services = GetTypeRecordServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->findByPersistentID(1), FindTypeByPersistentID(1));
    EXPECT_EQ(services->findByName("gameobject", true), FindTypeByPersistentID(1));
    EXPECT_EQ(services->findByPersistentIDLocked(1), FindTypeByPersistentID(1));
    // A class ID that only a file names is none to the locked lookup, not a record made for it.
    EXPECT_EQ(services->findByPersistentIDLocked(3131313), nullptr);
    EXPECT_STREQ(services->className(base), "TestObjectBase");
    dynamic_array<const TypeRecord*> derived;
    services->findDerived(base, derived, true);
    // The walk starts at the type's own index, so TestObjectBase itself is listed if it is
    // concrete; `true` leaves abstract classes out.
    EXPECT_EQ(derived.size(), 2u);
}
} // namespace
