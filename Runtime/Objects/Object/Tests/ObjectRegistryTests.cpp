/*
 * Checks an object's life in the registry: creation by mode, lookups, enumerations and the order
 * of destruction, with the stored-object manager and the scripting runtime replaced by recording
 * fakes. A test installs a fake's service table, the registry's calls land in static lists, and
 * the test compares these with the exact sequence it expects. The fixture registers the classes,
 * resets the fakes and finally destroys what m_Created still holds, so a test that destroys an
 * object by other means must also take it off that list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Object/RuntimeInstanceIDCounter.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Objects/Object/Tests/TestObjects.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// A stored-object manager that records what it is asked and answers from a table the test fills.
struct FakeStoredObjects
{
    // The services are plain function pointers without a context argument, so the record and the
    // answers have to be static. They outlive a test, which is why SetUp resets them.
    static inline std::vector<std::string> calls;
    static inline Object* loadAnswer = nullptr;
    static inline Object* pendingAnswer = nullptr;
    static inline bool availableAnswer = false;

    // Gives the same answer for whatever ID is asked and registers nothing; a test sees from the
    // recorded ID what was requested.
    static Object* Load(int32_t id)
    {
        calls.push_back("load " + std::to_string(id));
        return loadAnswer;
    }
    static bool IsAvailable(int32_t id)
    {
        calls.push_back("available " + std::to_string(id));
        return availableAnswer;
    }
    static void Location(int32_t id, StoredObjectPathLocation& location)
    {
        calls.push_back("location " + std::to_string(id));
        location = {"level0", 7};
    }
    static int32_t Resolve(int32_t fileID, int64_t pathID)
    {
        calls.push_back("resolve " + std::to_string(fileID) + " " + std::to_string(pathID));
        return 42;
    }
    static Object* ResolveThreadSafe(int32_t id)
    {
        calls.push_back("resolve thread-safe " + std::to_string(id));
        return loadAnswer;
    }
    static Object* Pending(int32_t id)
    {
        calls.push_back("pending " + std::to_string(id));
        return pendingAnswer;
    }
    // Writes to two lists: the call list gets the mode and the ID, the destruction log the mode
    // alone. The log can then be compared with fixed text although run-time IDs differ from run to
    // run.
    static void Forget(int32_t id, int32_t mode)
    {
        const std::string step = "forget mode " + std::to_string(mode);
        calls.push_back(step + " " + std::to_string(id));
        DestructionLog::Add(step);
    }

    // The initialisers are positional and must follow the field order of StoredObjectServices.
    // Load and ResolveThreadSafe have the same signature, as have Load and Pending, so a swap
    // among them would still compile. Static storage keeps the table alive for as long as it is
    // installed.
    static constexpr StoredObjectServices kServices = {&Load, &IsAvailable, &Location, &Resolve, &ResolveThreadSafe,
        &Pending, &Forget};
};

// A scripting runtime whose wrappers are plain addresses; it records what happens to them.
struct FakeScripting
{
    static inline std::vector<std::string> calls;

    // A fixed handle value, so that a later release shows up as "release 77". Acquiring is not
    // recorded.
    static ScriptingGCHandle Acquire(ScriptingObjectPtr) { return 77; }
    static void Release(ScriptingGCHandle handle)
    {
        calls.push_back("release " + std::to_string(handle));
        DestructionLog::Add("wrapper handle released");
    }
    // Null is enough here: a strong handle's wrapper is answered from the record's cached target,
    // without asking the runtime.
    static ScriptingObjectPtr Target(ScriptingGCHandle) { return nullptr; }
    // A null object is how a wrapper is cut off from its native object, hence the two names in the
    // record.
    static void Connect(ScriptingObjectPtr, Object* object)
    {
        calls.push_back(object != nullptr ? "connect" : "disconnect");
    }

    static constexpr ObjectScriptingServices kServices = {&Acquire, &Release, &Target, &Connect};
};

// A distinct non-null address that stays the same on each call, so tests can compare it with the
// cached target. The fakes never read through it.
ScriptingObjectPtr FakeWrapper()
{
    static int s_Wrapper;
    return reinterpret_cast<ScriptingObjectPtr>(&s_Wrapper);
}

// Owns the objects a test makes and puts the shared state back around it. The instance-ID map
// belongs to the whole process, so tests compare counts before and after rather than absolute
// values.
class ObjectRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FakeStoredObjects::calls.clear();
        FakeStoredObjects::loadAnswer = nullptr;
        FakeStoredObjects::pendingAnswer = nullptr;
        FakeStoredObjects::availableAnswer = false;
        FakeScripting::calls.clear();
    }

    void TearDown() override
    {
        // The fakes are removed before the remaining objects are destroyed, so this final
        // destruction no longer calls into them. An object that was already destroyed but is still
        // listed would be destroyed twice here.
        SetStoredObjectServices(nullptr);
        SetObjectScriptingServices(nullptr);
        for (Object* object : m_Created)
            DestroyObjectInstance(object);
    }

    // Uses the class as both expected and actual type, so the class check cannot refuse it. An ID
    // of 0 asks for a new run-time ID. The object is listed even when its mode leaves it
    // unregistered, so tests that free such an object themselves drop it from the list.
    template <class Class>
    Class* Make(int32_t id = 0, ObjectCreationMode mode = kCreateObjectDefault)
    {
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord(), Class::GetClassTypeRecord(), id, kMemBaseObject, mode);
        if (object != nullptr)
            m_Created.push_back(object);
        return static_cast<Class*>(object);
    }

    /// Destroys an object made by Make before the fixture would.
    void Destroy(Object* object)
    {
        // The object must be in the list, since erasing the end position is undefined. It comes
        // off first so that TearDown does not see it again.
        m_Created.erase(std::find(m_Created.begin(), m_Created.end(), object));
        DestroyObjectInstance(object);
    }

    // Leaves deleted markers out, so the count falls by one with each erased entry although the
    // map keeps the bucket marked.
    static uint32_t LiveCount() { return GetInstanceIDMap()->GetLiveCount(); }

    std::vector<Object*> m_Created;
};

// The object lives on the stack and never gets an ID or a map entry, so its destructor alone ends
// it and the registry's destruction functions must not be used on it.
TEST_F(ObjectRegistryTest, ConstructionLeavesTheObjectUnregisteredAndUnnumbered)
{
    TestObjectBase object(kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(object.GetInstanceID(), 0);
    EXPECT_EQ(object.GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(object.GetRuntimeTypeIndex(), Object::kNoTypeIndex);
    EXPECT_EQ(object.GetHideFlags(), 0u);
    EXPECT_FALSE(object.IsPersistent());
    EXPECT_FALSE(object.HasAnyEventCallback());
    EXPECT_FALSE(object.GetManagedWrapperHandle().HasHandle());
    EXPECT_EQ(object.GetManagedWrapperHandle().m_Weakness, 0);
    EXPECT_EQ(Object::GetOffsetOfInstanceIDInCPlusPlusObject(), 8);
    // An unnumbered object is no instance of Object in the class test.
    EXPECT_FALSE(object.IsDerivedFrom(*Object::GetClassTypeRecord()));
}

TEST_F(ObjectRegistryTest, LabelKeepsOnlyItsLowElevenBits)
{
    // 0x1800 sets bits 11 and 12, just above the eleven label bits (mask 0x7FF). The label must
    // read back as kMemTexture, and the two extra bits must not spill into the rest of the packed
    // word.
    TestObjectBase object(static_cast<MemLabelIdentifier>(0x1800 | kMemTexture), kCreateObjectDefault);
    EXPECT_EQ(object.GetMemoryLabel(), kMemTexture);
    EXPECT_EQ(object.GetPackedBits() & 0x1800u, 0u) << "the reserved bits stay clear";
}

TEST_F(ObjectRegistryTest, SetHideFlagsStoresSevenBitsAndLeavesTheRestOfThePackedWord)
{
    TestObjectBase* object = Make<TestObjectBase>();
    // Sets a bit outside the hide flags, so the comparison below would notice if storing the flags
    // cleared their neighbours.
    object->SetIsPersistent(true);
    const uint32_t before = object->GetPackedBits();
    // Bit 7 lies outside the seven-bit field: 0xFF is stored as 0x7F, and 0x81 below as 0x01. The
    // second call also shows that old flags are replaced, not combined with the new ones.
    object->SetHideFlags(0xFF);
    EXPECT_EQ(object->GetHideFlags(), 0x7Fu);
    EXPECT_EQ(object->GetPackedBits() & ~Object::kHideFlagsMask, before & ~Object::kHideFlagsMask);
    object->SetHideFlags(0x81);
    EXPECT_EQ(object->GetHideFlags(), 0x01u);
    object->SetIsPersistent(false);
}

// Uses a counter of its own, because the process-wide one has moved on by an unknown amount once
// other tests have made objects. Starting at -10, the first call subtracts 2 and answers -12.
TEST(RuntimeInstanceIDCounter, FirstIDs)
{
    RuntimeInstanceIDCounter counter;
    EXPECT_EQ(counter.Next(), -12);
    EXPECT_EQ(counter.Next(), -14);
    EXPECT_EQ(counter.Next(), -16);
}

TEST_F(ObjectRegistryTest, RuntimeIDsAreNegativeEvenAndNeverReused)
{
    const int32_t first = NextRuntimeInstanceID();
    const int32_t second = NextRuntimeInstanceID();
    EXPECT_EQ(second, first - 2);
    EXPECT_LE(first, -12) << "the counter starts so that the first ID is -12";
    EXPECT_EQ(first % 2, 0);
    TestObjectBase* object = Make<TestObjectBase>();
    // Creating an object with ID 0 draws exactly one ID from the same counter. If first is -20,
    // second is -22 and the object gets -24.
    EXPECT_EQ(object->GetInstanceID(), second - 2);
}

// One row of the creation table. The flag findable says whether a lookup right after creation
// answers the object; it differs from created for an object that exists but has no map entry yet.
struct CreationCase
{
    const char* name;
    int32_t expectedID; // 0: TestObjectBase, else the persistent ID of the expected class
    int32_t actualID;
    int32_t instanceID;
    ObjectCreationMode mode;
    bool created;
    bool findable;
};

// Runs each mode with new and given IDs, then the refusals. Mode 1 leaves an object out of the map
// only when the ID is given: with ID 0 the new ID is registered at once, while ID 5002 waits for
// its loader.
TEST_F(ObjectRegistryTest, CreateObjectOfTypeRegistersAsTheModeSays)
{
    const CreationCase cases[] = {
        {"new ID, mode 0", kTestObjectBaseID, kTestObjectBaseID, 0, kCreateObjectDefault, true, true},
        {"new ID, mode 1", kTestObjectBaseID, kTestObjectBaseID, 0, kCreateObjectFromNonMainThread, true, true},
        {"new ID, mode 2", kTestObjectBaseID, kTestObjectBaseID, 0, kCreateObjectDefaultNoLock, true, true},
        {"given ID, mode 0", kTestObjectBaseID, kTestObjectBaseID, 5001, kCreateObjectDefault, true, true},
        {"given ID, mode 1 (loader registers later)", kTestObjectBaseID, kTestObjectBaseID, 5002,
            kCreateObjectFromNonMainThread, true, false},
        {"given ID, mode 2", kTestObjectBaseID, kTestObjectBaseID, 5003, kCreateObjectDefaultNoLock, true, true},
        {"derived class for its base", kTestObjectBaseID, kTestObjectDerivedID, 0, kCreateObjectDefault, true, true},
        {"derived class through Object", 0, kTestObjectDerivedID, 0, kCreateObjectDefault, true, true},
        {"base class for a derived one", kTestObjectDerivedID, kTestObjectBaseID, 0, kCreateObjectDefault, false, false},
        {"unrelated class", kTestObjectBaseID, kTestObjectOtherID, 5004, kCreateObjectDefault, false, false},
        {"abstract class", kTestObjectAbstractID, kTestObjectAbstractID, 0, kCreateObjectDefault, false, false},
        {"catalogue class not built", 0, 20, 0, kCreateObjectDefault, false, false},
        {"no class", kTestObjectBaseID, -12345, 0, kCreateObjectDefault, false, false},
    };
    for (const CreationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t liveBefore = LiveCount();
        // An unknown persistent ID such as -12345 gives a null record, which creation must answer
        // with null. The record is read further down only after an object was made, when it cannot
        // be null.
        const TypeRecord* expected = FindTypeByPersistentID(c.expectedID);
        const TypeRecord* actual = FindTypeByPersistentID(c.actualID);
        Object* object;
        if (c.mode == kCreateObjectDefaultNoLock)
        {
            // Mode 2 does not take the lock itself, so the caller must hold it. The scope ends the
            // lock before the lookups below.
            ObjectRegistryAutoLock lock;
            object = CreateObjectOfType(expected, actual, c.instanceID, kMemBaseObject, c.mode);
        }
        else
        {
            object = CreateObjectOfType(expected, actual, c.instanceID, kMemBaseObject, c.mode);
        }
        EXPECT_EQ(object != nullptr, c.created);
        if (object == nullptr)
        {
            EXPECT_EQ(LiveCount(), liveBefore) << "a refused object leaves nothing registered";
            // Only a given ID can be looked up after a refusal; an ID drawn for a refused object
            // is not known here.
            if (c.instanceID != 0)
            {
                EXPECT_EQ(ResolveInstanceID(c.instanceID), nullptr);
            }
            continue;
        }
        if (c.instanceID != 0)
            EXPECT_EQ(object->GetInstanceID(), c.instanceID);
        else
            EXPECT_LT(object->GetInstanceID(), -2);
        // The index is set even for the object that is not registered yet, because registering it
        // later requires the index to be there.
        EXPECT_EQ(object->GetRuntimeTypeIndex(), actual->runtimeTypeIndex);
        EXPECT_EQ(ResolveInstanceID(object->GetInstanceID()) == object, c.findable);
        EXPECT_EQ(LiveCount(), liveBefore + (c.findable ? 1 : 0));
        // An object without a map entry is freed directly, as there is nothing to unregister. The
        // registered ones are left to TearDown.
        if (c.findable)
            m_Created.push_back(object);
        else
            DeleteObjectWithoutUnregister(object);
    }
}

// A class that fails the check is noticed after the factory has built the object, so the object
// has to be taken down again. The log shows that it is reset first and still has its ID in the
// release step, but was not in the map at that point.
TEST_F(ObjectRegistryTest, RefusedClassIsResetThenDestroyed)
{
    SetStoredObjectServices(&FakeStoredObjects::kServices);
    DestructionLog log;
    // The loader's call: Object's record expected, a stored ID, mode 1; the class is unrelated to
    // the expected one here, so the object must not survive.
    Object* object = CreateObjectOfType(FindTypeByPersistentID(kTestObjectDerivedID),
        FindTypeByPersistentID(kTestObjectBaseID), 6001, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ResolveInstanceID(6001), nullptr);
    // The one load comes from the lookup just above, since 6001 is positive and not registered. A
    // "forget" entry would mean that the refused object had been treated as persistent.
    EXPECT_EQ(FakeStoredObjects::calls, std::vector<std::string>{"load 6001"}) << "not persistent: nothing forgotten";
    const std::vector<std::string> expected = {"reset", "release before destroy: id, not in map, no wrapper",
        "destructor: no id, not in map, no wrapper"};
    EXPECT_EQ(log.steps, expected);
}

// Fixes the whole destruction order for an object with all the extras: persistent, wrapped and
// with an event callback. Callbacks still see the ID, the release step sees the ID but no map
// entry, and the destructor sees neither ID nor wrapper.
TEST_F(ObjectRegistryTest, DestructionRunsItsStepsInOrder)
{
    SetStoredObjectServices(&FakeStoredObjects::kServices);
    SetObjectScriptingServices(&FakeScripting::kServices);
    TestObjectBase* object = Make<TestObjectBase>();
    object->SetManagedWrapper(FakeWrapper());
    object->SetIsPersistent(true);
    object->AddEventCallback([](void*, Object* target, int32_t code) {
        DestructionLog::Add("event " + std::to_string(code) + (target->GetInstanceID() != 0 ? " with id" : " without id"));
    }, nullptr);
    const int32_t id = object->GetInstanceID();

    // Made after the set-up, directly before the destruction whose steps it is to hold.
    DestructionLog log;
    Destroy(object);
    const std::vector<std::string> expected = {
        "forget mode 1",
        "event 2 with id",
        "release before destroy: id, not in map, wrapper",
        "wrapper handle released",
        "destructor: no id, not in map, no wrapper",
    };
    EXPECT_EQ(log.steps, expected);
    // Run-time IDs are negative, so this lookup ends at the map and does not ask the fake to load.
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    // Setting the wrapper earlier left no entry: it acquires a handle, which the fake does not
    // record, and does not connect the wrapper. Disconnecting must come before the release, while
    // the handle still holds the wrapper.
    const std::vector<std::string> scripting = {"disconnect", "release 77"};
    EXPECT_EQ(FakeScripting::calls, scripting) << "the wrapper loses its native object, then its handle";
}

TEST_F(ObjectRegistryTest, DestroyingByIDForgetsTheIDWhetherOrNotItIsRegistered)
{
    SetStoredObjectServices(&FakeStoredObjects::kServices);
    TestObjectBase* object = Make<TestObjectBase>();
    const int32_t id = object->GetInstanceID();
    // The call below frees the object, so TearDown must not find it in the list.
    m_Created.clear();

    DestroyObjectByInstanceID(id);
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    // No object has this ID. Its file mapping is still forgotten, and the absence of a "load
    // 123456" entry shows that an object is not read from its file just to be destroyed.
    DestroyObjectByInstanceID(123456);
    DestroyObjectInstance(nullptr);
    DeleteObject(nullptr);
    const std::vector<std::string> expected = {"forget mode 0 " + std::to_string(id), "forget mode 0 123456"};
    EXPECT_EQ(FakeStoredObjects::calls, expected);
}

// The object is persistent, so DestroyObjectInstance would have forgotten its ID first.
// DeleteObject runs the locked sequence alone and leaves the ID's file mapping as it was.
TEST_F(ObjectRegistryTest, DeleteObjectDoesNotTellTheStoredObjectManager)
{
    SetStoredObjectServices(&FakeStoredObjects::kServices);
    TestObjectBase* object = Make<TestObjectBase>();
    object->SetIsPersistent(true);
    const int32_t id = object->GetInstanceID();
    m_Created.clear();
    DeleteObject(object);
    EXPECT_TRUE(FakeStoredObjects::calls.empty());
    EXPECT_EQ(GetInstanceIDMap()->Find(id), nullptr);
}

// Sends the same IDs through three lookups that must agree on the main thread: the map is asked
// first, and the manager only for a positive ID that is missing there.
TEST_F(ObjectRegistryTest, LookupsOnlyLoadPositiveUnregisteredIDs)
{
    SetStoredObjectServices(&FakeStoredObjects::kServices);
    TestObjectBase* registered = Make<TestObjectBase>();
    TestObjectBase* stored = Make<TestObjectBase>(7001);
    // The fake answers with the object registered as 7001 even when asked for 7002. Getting it for
    // 7002 therefore proves that the answer came from the manager and not from the map.
    FakeStoredObjects::loadAnswer = stored;

    struct Case
    {
        int32_t id;
        Object* expected;
        const char* calls;
    };
    // -999998 has the form of a run-time ID but is not in use: the counter would reach it only
    // after 499994 IDs, since -10 - 2 * 499994 = -999998.
    const Case cases[] = {
        {0, nullptr, ""},
        {registered->GetInstanceID(), registered, ""},
        {-999998, nullptr, ""},
        {7001, stored, ""},
        {7002, stored, "load 7002"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        FakeStoredObjects::calls.clear();
        EXPECT_EQ(ResolveInstanceID(c.id), c.expected);
        EXPECT_EQ(DereferencePPtr(c.id), c.expected);
        EXPECT_EQ(FindObjectByInstanceID(c.id, false), c.expected);
        std::vector<std::string> expected;
        // Three lookups follow one another for each row, so an ID that loads must leave three
        // equal entries: nothing remembers the first answer, as the fake registers nothing under
        // 7002.
        if (c.calls[0] != '\0')
            expected.assign(3, c.calls);
        EXPECT_EQ(FakeStoredObjects::calls, expected) << "one load per lookup, none for other IDs";
    }
}

TEST_F(ObjectRegistryTest, ThreadSafeAndPendingLookups)
{
    TestObjectBase* registered = Make<TestObjectBase>();
    // Mode 1 with a given ID creates the object without a map entry, which is the state of an
    // object a loading thread has read but not handed over. It comes off the list because the test
    // frees it directly at the end.
    TestObjectBase* pending = Make<TestObjectBase>(7101, kCreateObjectFromNonMainThread);
    m_Created.pop_back();

    // Without a stored-object manager the thread-safe form finds registered objects only.
    EXPECT_EQ(ResolveInstanceID(registered->GetInstanceID(), true), registered);
    EXPECT_EQ(ResolveInstanceID(7101, true), nullptr);
    EXPECT_EQ(FindObjectByInstanceID(7101, true), nullptr);

    SetStoredObjectServices(&FakeStoredObjects::kServices);
    FakeStoredObjects::pendingAnswer = pending;
    // A registered object is found in the map first, so this call leaves no "pending" entry in the
    // record.
    EXPECT_EQ(FindObjectByInstanceID(registered->GetInstanceID(), true), registered);
    EXPECT_EQ(FindObjectByInstanceID(7101, true), pending);
    // The thread-safe resolve answers loadAnswer, which SetUp left null, and not pendingAnswer.
    // The null shows which of the two services was asked.
    EXPECT_EQ(ResolveInstanceID(7101, true), nullptr);
    const std::vector<std::string> expected = {"pending 7101", "resolve thread-safe 7101"};
    EXPECT_EQ(FakeStoredObjects::calls, expected);
    DeleteObjectWithoutUnregister(pending);
}

TEST_F(ObjectRegistryTest, AvailabilityAndLocations)
{
    TestObjectBase* registered = Make<TestObjectBase>();
    EXPECT_TRUE(IsInstanceIDAvailable(registered->GetInstanceID()));
    EXPECT_TRUE(DoesObjectWithInstanceIDExist(registered->GetInstanceID()));
    EXPECT_FALSE(IsInstanceIDAvailable(8001));
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(0));
    // Filled with other values beforehand, so the checks below prove that the location is emptied
    // when there is no manager, not just left alone.
    StoredObjectPathLocation location = {"x", 3};
    InstanceIDToFileAndPathID(8001, location);
    EXPECT_EQ(location.filePath, nullptr);
    EXPECT_EQ(location.localPathID, 0);
    EXPECT_EQ(FileAndPathIDToInstanceID(1, 2), 0);

    SetStoredObjectServices(&FakeStoredObjects::kServices);
    FakeStoredObjects::availableAnswer = true;
    EXPECT_TRUE(IsInstanceIDAvailable(8001));
    // The fake now calls any ID available, yet 0 is still refused: it stands for no object and is
    // rejected before the manager could be asked.
    EXPECT_FALSE(DoesObjectWithInstanceIDExist(0));
    InstanceIDToFileAndPathID(8001, location);
    EXPECT_STREQ(location.filePath, "level0");
    EXPECT_EQ(location.localPathID, 7);
    EXPECT_EQ(FileAndPathIDToInstanceID(1, 2), 42);
}

TEST_F(ObjectRegistryTest, RemoveRegisteredInstanceIDsClearsRegisteredOnes)
{
    TestObjectBase* a = Make<TestObjectBase>();
    TestObjectBase* b = Make<TestObjectBase>();
    // Mixes registered IDs with a positive and a negative unregistered one and with 0. The
    // registered ones are overwritten in place, so the positions of the others do not shift.
    int32_t ids[] = {a->GetInstanceID(), 9001, b->GetInstanceID(), 0, -9003};
    RemoveRegisteredInstanceIDs(ids, 5);
    const int32_t expected[] = {0, 9001, 0, 0, -9003};
    EXPECT_TRUE(std::equal(ids, ids + 5, expected));
}

// An insertion under an existing key keeps the stored value. The later object stays without an
// entry, so it is freed without unregistering and the first one's entry is untouched.
TEST_F(ObjectRegistryTest, InsertingARegisteredIDKeepsTheEarlierObject)
{
    TestObjectBase* first = Make<TestObjectBase>(9101);
    TestObjectBase* second = Make<TestObjectBase>(9101, kCreateObjectFromNonMainThread);
    m_Created.pop_back();
    ObjectRegistry::InsertLocked(second);
    EXPECT_EQ(ResolveInstanceID(9101), first);
    DeleteObjectWithoutUnregister(second);
}

// An object whose ID the map holds for another object (a loader's duplicate, or one refused at
// creation) leaves that object's registration alone when it is destroyed.
TEST_F(ObjectRegistryTest, DestroyingAnObjectThatSharesAnotherOnesIDKeepsTheOtherRegistered)
{
    struct Case
    {
        const char* name;
        int32_t id;
        bool refusedAtCreation;
    };
    const Case cases[] = {
        {"an unregistered duplicate destroyed", 9111, false},
        {"a duplicate of another class refused by CreateObjectOfType", 9112, true},
    };
    // Each row gets rid of a second object with the registered one's ID, by destroying it or by
    // having creation refuse it. Erasing the entry by ID alone would unregister the wrong object,
    // so the entry has to belong to the object being destroyed.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestObjectBase* registered = Make<TestObjectBase>(c.id);
        if (c.refusedAtCreation)
        {
            EXPECT_EQ(CreateObjectOfType(TestObjectBase::GetClassTypeRecord(), TestObjectOther::GetClassTypeRecord(), c.id,
                          kMemBaseObject, kCreateObjectFromNonMainThread),
                nullptr);
        }
        else
        {
            Object* duplicate = CreateObjectOfType(TestObjectBase::GetClassTypeRecord(),
                TestObjectBase::GetClassTypeRecord(), c.id, kMemBaseObject, kCreateObjectFromNonMainThread);
            ASSERT_NE(duplicate, nullptr);
            DestroyObjectInstance(duplicate);
        }
        EXPECT_EQ(ResolveInstanceID(c.id), registered);
        // Counted only after the duplicate is gone, so the difference of one below belongs to the
        // registered object alone.
        const uint32_t liveBefore = LiveCount();
        Destroy(registered);
        EXPECT_EQ(GetInstanceIDMap()->Find(c.id), nullptr) << "its own destruction still erases the entry";
        EXPECT_EQ(LiveCount(), liveBefore - 1);
    }
}

// What keeps a found object valid for its finder: the erase count moves with every entry erased,
// by any of the destruction paths, and with nothing that leaves the entries as they were
// (registration, lookups, a duplicate kept out, a duplicate's destruction).
TEST_F(ObjectRegistryTest, TheEraseCountMovesWithEveryErasedEntryAndNothingElse)
{
    // The counter runs for the whole process, so this value is just the base for the differences
    // checked below.
    uint64_t count = GetInstanceIDMapEraseCount();
    TestObjectBase* kept = Make<TestObjectBase>(9121);
    TestObjectBase* byID = Make<TestObjectBase>(9122);
    TestObjectBase* deleted = Make<TestObjectBase>(9123);
    EXPECT_EQ(ResolveInstanceID(9121), kept);
    EXPECT_EQ(FindRegisteredObject(9124), nullptr);
    Object* duplicate = CreateObjectOfType(TestObjectBase::GetClassTypeRecord(), TestObjectBase::GetClassTypeRecord(), 9121,
        kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(duplicate, nullptr);
    // The map already holds 9121 for another object and refuses this one. Destroying the duplicate
    // next therefore has no entry to erase, and the count must stay as it is.
    ObjectRegistry::InsertLocked(duplicate);
    DestroyObjectInstance(duplicate);
    EXPECT_EQ(GetInstanceIDMapEraseCount(), count) << "no entry was erased";

    Destroy(kept);
    EXPECT_EQ(GetInstanceIDMapEraseCount(), count + 1);
    // Taken off by hand, because the fixture's Destroy would run a different destruction path from
    // the one tested here.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), byID));
    DestroyObjectByInstanceID(9122);
    EXPECT_EQ(GetInstanceIDMapEraseCount(), count + 2);
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), deleted));
    DeleteObject(deleted);
    EXPECT_EQ(GetInstanceIDMapEraseCount(), count + 3);
    // The entry for 9122 went away two steps earlier. Erasing is counted when an entry really
    // goes, not when a destruction is asked for.
    DestroyObjectByInstanceID(9122);
    EXPECT_EQ(GetInstanceIDMapEraseCount(), count + 3) << "an ID no longer registered erases nothing";
}

TEST_F(ObjectRegistryTest, EnumerationsMatchDerivedClasses)
{
    // Run-time IDs fall with each creation, so the order of making is the reverse of the order by
    // ID: if derived gets -20, base gets -22 and comes first when sorted.
    TestObjectDerived* derived = Make<TestObjectDerived>();
    TestObjectBase* base = Make<TestObjectBase>();
    TestObjectOther* other = Make<TestObjectOther>();
    TestObjectAbstractChild* child = Make<TestObjectAbstractChild>();

    struct Case
    {
        const char* name;
        const TypeRecord* type;
        std::vector<Object*> expected;
    };
    const Case cases[] = {
        {"base and derived", TestObjectBase::GetClassTypeRecord(), {base, derived}},
        {"derived only", TestObjectDerived::GetClassTypeRecord(), {derived}},
        {"other only", TestObjectOther::GetClassTypeRecord(), {other}},
        {"abstract class finds its concrete descendants", TestObjectAbstract::GetClassTypeRecord(), {child}},
    };
    // Compares complete results, which works only while no objects of these test classes are left
    // alive from an earlier test.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Object*> objects;
        FindObjectsOfType(c.type, objects, true);
        std::vector<Object*> expected = c.expected;
        // The expected objects are sorted by ID as well, since the rows list them by class and the
        // sorted enumeration answers them with the lowest ID first.
        std::sort(expected.begin(), expected.end(),
            [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        EXPECT_EQ(std::vector<Object*>(objects.begin(), objects.end()), expected);

        dynamic_array<int32_t> ids;
        CollectInstanceIDsOfType(c.type, ids, true);
        std::vector<int32_t> expectedIDs;
        for (Object* object : expected)
            expectedIDs.push_back(object->GetInstanceID());
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), expectedIDs);
    }

    // Object finds every test object among the rest.
    dynamic_array<Object*> all;
    // Objects made elsewhere also derive from Object and may be registered, so this looks for the
    // four made here instead of comparing the whole result.
    FindObjectsOfType(Object::GetClassTypeRecord(), all);
    for (Object* object : {static_cast<Object*>(derived), static_cast<Object*>(base), static_cast<Object*>(other),
             static_cast<Object*>(child)})
        EXPECT_NE(std::find(all.begin(), all.end(), object), all.end());

    // Each object once, though it derives from two of the listed classes.
    const TypeRecord* types[] = {TestObjectBase::GetClassTypeRecord(), TestObjectDerived::GetClassTypeRecord(), nullptr};
    dynamic_array<int32_t> ids;
    // The derived object matches both listed classes; appending it once per match would give three
    // IDs instead of two. The null entry in the list is what ends the search through the classes.
    CollectInstanceIDsOfTypes(ids, types);
    std::vector<int32_t> collected(ids.begin(), ids.end());
    std::sort(collected.begin(), collected.end());
    std::vector<int32_t> expected = {derived->GetInstanceID(), base->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collected, expected);
}

// Sorting covers the whole array, including what the caller had put there before, and happens even
// when no class is given and nothing is appended.
TEST_F(ObjectRegistryTest, NullTypeAppendsNothingButStillSorts)
{
    TestObjectBase* a = Make<TestObjectBase>();
    TestObjectBase* b = Make<TestObjectBase>();
    dynamic_array<Object*> objects;
    objects.push_back(a); // a has the larger (less negative) ID
    objects.push_back(b);
    FindObjectsOfType(nullptr, objects, true);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], b);
    EXPECT_EQ(objects[1], a);

    dynamic_array<int32_t> ids;
    ids.push_back(5);
    ids.push_back(-5);
    CollectInstanceIDsOfType(nullptr, ids, true);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], -5);
}

TEST_F(ObjectRegistryTest, SettingTheWrapperTwiceOrClearingWithoutOneIsHarmless)
{
    TestObjectBase* object = Make<TestObjectBase>();
    // Without a scripting runtime no handle is held.
    object->SetManagedWrapper(FakeWrapper());
    // The wrapper is dropped, not kept for later: installing the services afterwards does not give
    // the object a handle until the wrapper is set again.
    EXPECT_FALSE(object->GetManagedWrapperHandle().HasHandle());
    object->SetManagedWrapper(nullptr);

    SetObjectScriptingServices(&FakeScripting::kServices);
    object->SetManagedWrapper(FakeWrapper());
    EXPECT_EQ(object->GetManagedWrapperHandle().m_Weakness, 2);
    EXPECT_EQ(object->GetManagedWrapperHandle().m_CachedTarget, FakeWrapper());
    object->SetManagedWrapper(nullptr);
    // The first clearing already emptied the record, so this one must neither disconnect nor
    // release again; a handle released twice would show as a second "release 77".
    object->SetManagedWrapper(nullptr);
    const std::vector<std::string> expected = {"disconnect", "release 77"};
    EXPECT_EQ(FakeScripting::calls, expected);
    EXPECT_FALSE(object->GetManagedWrapperHandle().HasHandle());
}

// The setter answers the flags it replaces, which lets nested scopes each put back what they
// found. If the flags start at 0, the two scopes together give 5; restoring inner removes the
// second restriction, and restoring saved removes the first.
TEST(WorldState, DestroyRestrictionFlagsAreSavedAndRestoredByTheirSetter)
{
    const uint32_t saved = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kDestroyRestrictedInCallbacks);
    EXPECT_EQ(GetDestroyRestrictionFlags() & kDestroyRestrictedInCallbacks, kDestroyRestrictedInCallbacks);
    const uint32_t inner = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kDestroyRestrictedApplyingLoadedState);
    EXPECT_EQ(GetDestroyRestrictionFlags(), saved | 5u);
    EXPECT_EQ(SetDestroyRestrictionFlags(inner), saved | 5u);
    SetDestroyRestrictionFlags(saved);
    EXPECT_EQ(GetDestroyRestrictionFlags(), saved);
    EXPECT_TRUE(IsWorldPlaying());
}
} // namespace

namespace
{
// A loading thread creates and registers objects while the main thread resolves their IDs without
// the lock, as it does for references; every object it finds must be the one made for that ID.
TEST(ObjectRegistryConcurrency, MainThreadResolvesWhileALoaderRegisters)
{
    EnsureAllClassesRegistered();
    // The map fills at most half its buckets, so 3000 live entries need at least 8192 of them. A
    // map that starts smaller is rebuilt while the main thread is reading it.
    constexpr int kCount = 3000;
    // Sized once and never resized, because atomics can be neither copied nor moved. The main
    // thread reads an ID only below the published count.
    std::vector<std::atomic<int32_t>> ids(kCount);
    std::vector<Object*> objects(kCount, nullptr);
    std::atomic<int> published{0};
    std::thread loader([&] {
        for (int i = 0; i < kCount; ++i)
        {
            objects[i] = CreateObjectOfType(TestObjectOther::GetClassTypeRecord());
            ids[i].store(objects[i]->GetInstanceID(), std::memory_order_relaxed);
            // The release store comes last: a reader that sees i + 1 also sees the ID stored
            // before it, and the object has been registered by then. That is why a lookup that
            // finds nothing counts as an error.
            published.store(i + 1, std::memory_order_release);
        }
    });
    int wrong = 0;
    int missing = 0;
    while (published.load(std::memory_order_acquire) < kCount)
    {
        const int count = published.load(std::memory_order_acquire);
        // Takes every thirteenth ID from the start again on each pass, so old entries are looked
        // up again after the map has grown around them.
        for (int i = 0; i < count; i += 13)
        {
            const int32_t id = ids[i].load(std::memory_order_relaxed);
            Object* found = ResolveInstanceID(id);
            if (found == nullptr)
                ++missing;
            else if (found->GetInstanceID() != id)
                ++wrong;
        }
    }
    // Joined before the objects are used: their pointers are plain values that the loader writes,
    // and the join makes those writes visible here.
    loader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(missing, 0);
    // This test does not use the fixture, so it has to destroy its objects itself.
    for (Object* object : objects)
        DestroyObjectInstance(object);
}
} // namespace

namespace
{
TEST_F(ObjectRegistryTest, ObjectsMadeDirectlyOrReadByALoaderAreRegisteredLater)
{
    // A class that constructs an object itself gives it an ID before use.
    void* block = AllocateMemory(sizeof(TestObjectDerived), 16, kMemBaseObject);
    // The label given to the constructor must be the one the block was allocated under, because
    // destruction reads it from the object and frees the memory under it.
    TestObjectDerived* direct = new (block) TestObjectDerived(kMemBaseObject, kCreateObjectDefault);
    // Sets the type index as well as the ID and the map entry, so an object that no factory made
    // is complete after this one call.
    EXPECT_EQ(AssignNewInstanceID(direct), direct);
    m_Created.push_back(direct);
    EXPECT_LT(direct->GetInstanceID(), -2);
    EXPECT_EQ(direct->GetRuntimeTypeIndex(), TestObjectDerived::GetClassTypeRecord()->runtimeTypeIndex);
    EXPECT_EQ(ResolveInstanceID(direct->GetInstanceID()), direct);

    // A loader's object: created with its stored ID and not registered, then registered under the lock.
    TestObjectBase* loaded = Make<TestObjectBase>(9201, kCreateObjectFromNonMainThread);
    EXPECT_EQ(ResolveInstanceID(9201), nullptr);
    {
        ObjectRegistryAutoLock lock;
        // Does not take the lock itself, so the scope holds it. The object already has its ID from
        // creation, and this call adds the missing map entry.
        loaded->SetTypeIndexAndRegister();
    }
    EXPECT_EQ(ResolveInstanceID(9201), loaded);

    // DeleteObjectUnlocked is the locked sequence for a caller that holds the lock.
    m_Created.pop_back();
    {
        ObjectRegistryAutoLock lock;
        DeleteObjectUnlocked(loaded);
    }
    EXPECT_EQ(GetInstanceIDMap()->Find(9201), nullptr);
}
} // namespace
