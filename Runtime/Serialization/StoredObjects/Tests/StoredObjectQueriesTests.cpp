#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/Remap/DependencyCollection.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectFilesFixture.h"

namespace
{
constexpr int32_t kQueryAbstractClassID = 8;       // Behaviour
constexpr int32_t kQueryUnknownClassID = 424242;   // no such class
constexpr int32_t kQueryUnimplementedClassID = 21; // Material: known, not abstract, not made here
} // namespace

// A file of GameObjects at 1, 3 and 9, an object of an abstract class at 5, one of an unknown
// class at 7 and one of a class this program does not implement at 8.
class StoredObjectQueries : public StoredObjectFilesTest
{
protected:
    void SetUp() override
    {
        StoredObjectFilesTest::SetUp();
        SerializedFileFixture fixture;
        fixture.typeTrees = false;
        Object* gameObject = CreateObjectOfType(GameObject::GetClassTypeRecord());
        fixture.AddObject(*gameObject, 1);
        fixture.AddObject(*gameObject, 3);
        DestroyObjectInstance(gameObject);
        for (int32_t classID : {kQueryAbstractClassID, kQueryUnknownClassID, kQueryUnimplementedClassID})
        {
            FixtureType type;
            type.typeID = classID;
            fixture.types.push_back(type);
        }
        for (const auto& [pathID, typeIndex] : std::vector<std::pair<int64_t, uint32_t>>{{5, 1}, {7, 2}, {8, 3}})
        {
            FixtureObject object;
            object.pathID = pathID;
            object.type = typeIndex;
            object.data = {0, 0, 0, 0};
            fixture.objects.push_back(object);
        }
        FixtureObject last = fixture.objects[0];
        last.pathID = 9;
        fixture.objects.push_back(last);
        m_Path = Path(WriteScratchFile("queried", WriteSerializedFile(fixture)));
    }

    int32_t IDOf(int64_t localID) { return m_Manager.GetInstanceIDForPathAndLocalID(m_Path, localID); }

    core::string m_Path;
};

TEST_F(StoredObjectQueries, StoredTypesAndAvailabilityComeFromTheObjectTable)
{
    const TypeRecord* gameObject = GameObject::GetClassTypeRecord();
    const TypeRecord* abstractClass = FindTypeByPersistentID(kQueryAbstractClassID);
    ASSERT_NE(abstractClass, nullptr);
    ASSERT_TRUE(abstractClass->isAbstract);
    // A class only files mention gets a record of its own, which is not abstract but has no
    // factory; a catalogue class not implemented here has the factory that makes nothing. Neither
    // can be produced, so neither object is available.
    const TypeRecord* unknownClass = GetOrCreateUnregisteredType(kQueryUnknownClassID);
    ASSERT_NE(unknownClass, nullptr);
    ASSERT_FALSE(unknownClass->isAbstract);
    const TypeRecord* unimplementedClass = FindTypeByPersistentID(kQueryUnimplementedClassID);
    ASSERT_NE(unimplementedClass, nullptr);
    ASSERT_FALSE(unimplementedClass->isAbstract);

    struct Row
    {
        int64_t localID;
        const TypeRecord* storedType;
        bool available;
    };
    const Row rows[] = {
        {1, gameObject, true},
        {5, abstractClass, false},
        {7, unknownClass, false},
        {8, unimplementedClass, false},
        {4, nullptr, false},  // not in the table
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.localID);
        const int32_t id = IDOf(row.localID);
        EXPECT_EQ(m_Manager.GetStoredTypeOfInstanceID(id), row.storedType);
        EXPECT_EQ(m_Manager.GetStoredTypeAt(m_Path, row.localID), row.storedType);
        EXPECT_EQ(m_Manager.IsObjectAvailable(id), row.available);
    }
    EXPECT_FALSE(m_Manager.IsObjectAvailable(0));
    EXPECT_FALSE(m_Manager.IsObjectAvailable(999));
    EXPECT_EQ(m_Manager.GetStoredTypeOfInstanceID(999), nullptr);

    // One answer per ID, in order, with the locations when asked.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : {IDOf(3), 999, IDOf(5)})
        ids.push_back(id);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<StoredObjectLocation> locations(kMemTempAlloc);
    m_Manager.GetStoredTypesOfInstanceIDs(ids, types, &locations);
    ASSERT_EQ(types.size(), 3u);
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(types[0], gameObject);
    EXPECT_EQ(types[1], nullptr);
    EXPECT_EQ(types[2], abstractClass);
    const int32_t index = m_Manager.PathToIndex(m_Path, false);
    EXPECT_EQ(locations[0], (StoredObjectLocation{index, 3}));
    EXPECT_EQ(locations[1], (StoredObjectLocation{-1, 0}));
    EXPECT_EQ(locations[2], (StoredObjectLocation{index, 5}));

    m_Manager.Lock();
    const TypeRecord* type = gameObject;
    StoredObjectLocation location;
    EXPECT_FALSE(m_Manager.GetStoredTypeAndLocation(999, type, location));
    EXPECT_TRUE(m_Manager.GetStoredTypeAndLocation(IDOf(9), type, location));
    EXPECT_EQ(type, gameObject);
    EXPECT_EQ(location, (StoredObjectLocation{index, 9}));
    m_Manager.Unlock();
}

TEST_F(StoredObjectQueries, TypeOfAnInstanceIDPrefersTheObjectInMemoryAndNeedsAFactoryOtherwise)
{
    // Without an object in memory only a class whose objects can be made answers: not the abstract
    // one, not one only files name, not a catalogue class this program does not implement.
    struct Row
    {
        const char* name;
        int32_t instanceID;
        const TypeRecord* type;
    };
    const Row rows[] = {
        {"no object", 0, nullptr},
        {"GameObject", IDOf(1), GameObject::GetClassTypeRecord()},
        {"abstract", IDOf(5), nullptr},
        {"unknown class", IDOf(7), nullptr},
        {"not implemented", IDOf(8), nullptr},
        {"unmapped", 999, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_Manager.GetTypeOfInstanceID(row.instanceID), row.type);
    }

    // An object in memory answers its own class, whatever the file stores.
    const int32_t id = IDOf(5);
    const TypeRecord* gameObject = GameObject::GetClassTypeRecord();
    Object* object = CreateObjectOfType(gameObject, gameObject, id, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(m_Manager.GetTypeOfInstanceID(id), gameObject);
    DestroyObjectInstance(object);
}

TEST_F(StoredObjectQueries, ObjectListsHoldCreatableObjectsInTableOrderWithoutDestroyedOnes)
{
    m_Manager.ForgetInstanceID(IDOf(3), 1);

    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    m_Manager.GetLocalIDsOfPath(m_Path, localIDs);
    ASSERT_EQ(localIDs.size(), 2u);
    EXPECT_EQ(localIDs[0], 1);
    EXPECT_EQ(localIDs[1], 9);

    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    m_Manager.ListObjectsOfPath(m_Path, listed, types);
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(listed[1], 9);
    EXPECT_EQ(types[0], GameObject::GetClassTypeRecord());

    // A path without a file lists nothing.
    localIDs.clear();
    m_Manager.GetLocalIDsOfPath(Path(ScratchPath("absent")), localIDs);
    EXPECT_TRUE(localIDs.empty());
}

TEST_F(StoredObjectQueries, InstanceIDsOfAPathCoverItsObjectsAndItsLoadedOnes)
{
    // An object of the file created at run time under a mapped location of a local ID the file lacks.
    const int32_t extra = IDOf(50);
    const TypeRecord* gameObject = GameObject::GetClassTypeRecord();
    Object* object = CreateObjectOfType(gameObject, gameObject, extra, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);

    InstanceIDSet ids;
    m_Manager.CollectInstanceIDsOfPath(m_Path, ids);
    EXPECT_EQ(ids, (InstanceIDSet{IDOf(1), IDOf(3), IDOf(9), extra}));

    dynamic_array<int32_t> sorted(kMemTempAlloc);
    m_Manager.CollectInstanceIDsOfPath(m_Path, sorted);
    ASSERT_EQ(sorted.size(), 4u);
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(sorted[i - 1], sorted[i]);
    EXPECT_EQ(m_Manager.CountInstanceIDsOfPath(m_Path), 4u);
    DestroyObjectInstance(object);
}

TEST_F(StoredObjectQueries, ThePathsIDsAndTheDependenciesOfAnObjectGatherInOneSet)
{
    // The unused-asset sweep gathers both into one set: the two must be the same set type.
    InstallStoredObjectSeams(m_Manager);
    const int32_t extra = IDOf(50);
    const TypeRecord* gameObject = GameObject::GetClassTypeRecord();
    Object* object = CreateObjectOfType(gameObject, gameObject, extra, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);

    InstanceIDSet ids;
    CollectDependencies(extra, ids);
    EXPECT_EQ(ids, (InstanceIDSet{extra}));
    m_Manager.CollectInstanceIDsOfPath(m_Path, ids);
    EXPECT_EQ(ids, (InstanceIDSet{IDOf(1), IDOf(3), IDOf(9), extra}));

    WithdrawStoredObjectSeams();
    DestroyObjectInstance(object);
}

TEST_F(StoredObjectQueries, StreamQueriesOpenNothing)
{
    EXPECT_FALSE(m_Manager.IsStreamLoaded(m_Path));
    EXPECT_FALSE(m_Manager.IsStreamLoaded(Path("never seen")));
    EXPECT_EQ(m_Manager.PathToIndex(Path("never seen"), false), -1);
    EXPECT_FALSE(m_Manager.FindPathInStreamMap(m_Path));
    IDOf(1);
    EXPECT_FALSE(m_Manager.IsStreamLoaded(m_Path));
    m_Manager.GetStoredTypeOfInstanceID(IDOf(1));
    EXPECT_TRUE(m_Manager.IsStreamLoaded(m_Path));
}
