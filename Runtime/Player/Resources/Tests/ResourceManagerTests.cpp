/*
 * Checks the resource index in two settings: indexes written to scratch files beside the assets
 * they name and loaded back through a stored-object manager, and indexes built in memory and
 * turned into bytes and back. The helpers fill the index's tables directly, since the tests need
 * duplicates, odd keys and unsorted entries. File tests write a file first, then load the index,
 * then translate path IDs to instance IDs, because those IDs depend on the file last written. What
 * a preload loads is seen through the shared load-order list, which tests clear just before the
 * preload they measure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Resources/Tests/ResourceManagerTestAccess.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeLines.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// What a stored index holds, by path ID of the same file.
struct ResourceIndexKey
{
    // Passed on through c_str(), so a key with an embedded NUL would be cut there.
    std::string key;
    // A reference reaches its object through the mapping made for the listed assets, so a key's
    // path ID belongs in the asset list as well.
    int64_t pathID;
};
struct ResourceIndexDependency
{
    int64_t objectPathID;
    // Written in this order with repeats kept. An empty list still makes an entry, which differs
    // from an object that has no entry at all.
    std::vector<int64_t> dependencyPathIDs;
};
// One asset of the file beside the index.
struct ResourceIndexAsset
{
    int64_t pathID;
    // Picks the test script class instead of the plain asset. Preloading loads scripts ahead of
    // other objects, so this decides an asset's place in the load order.
    bool isScript;
};

// The index takes path ID 1, which is why the asset lists below start at 2.
constexpr int64_t kResourceIndexPathID = 1;

// The instance ID an asset has while the file is written; mapped to its path ID, so nothing of it
// reaches the file.
int32_t ResourceIndexWriteID(int64_t pathID)
{
    // Path ID 2 gives -700004 and 3 gives -700006: the IDs stay distinct, negative and even for
    // the small path IDs used here.
    return -700000 - 2 * static_cast<int32_t>(pathID);
}

ResourceManager* NewResourceIndex()
{
    // The cast relies on the type record creating exactly this class. The caller owns the result
    // and ends it with DestroyObjectInstance.
    return static_cast<ResourceManager*>(CreateObjectOfType(ResourceManager::GetClassTypeRecord()));
}

void AddResourceIndexEntry(ResourceManager& manager, const char* key, int32_t instanceID)
{
    ObjectReference reference;
    reference.m_InstanceID = instanceID;
    // Adds beside an equal key instead of replacing it: "b" added with 4 and then with 6 leaves
    // two entries under "b".
    ResourceManagerTestAccess::Container(manager).emplace(core::string(key), reference);
}

void AddResourceIndexDependency(ResourceManager& manager, int32_t object, const std::vector<int32_t>& dependencies)
{
    ResourceManagerDependency entry;
    entry.m_Object.m_InstanceID = object;
    for (int32_t id : dependencies)
    {
        ObjectReference reference;
        reference.m_InstanceID = id;
        entry.m_Dependencies.push_back(reference);
    }
    // Appends without sorting, so an index built in memory keeps the order of the calls. Reading
    // stored bytes sorts the list by object; a test that walks an index it never read back
    // therefore adds its entries in ascending object order.
    ResourceManagerTestAccess::Dependencies(manager).push_back(entry);
}

std::vector<uint8_t> ResourceIndexBytes(ResourceManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Nothing is mapped here, so references are stored with their plain instance IDs, as the
    // field-order test spells out byte by byte.
    WriteObjectToBytesWithOptions(manager, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads stored bytes into the manager, as a file's object data would be read.
void ResourceIndexRead(ResourceManager& manager, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    // The callers pass a freshly made manager, so what it holds afterwards came from these bytes
    // alone.
    ReadObjectFromBytes(manager, bytes, 0);
}

void ResourceIndexAppendInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    uint8_t word[4];
    // Copies in the machine's own byte order: 7 becomes 07 00 00 00 on a little-endian machine.
    std::memcpy(word, &value, 4);
    bytes.insert(bytes.end(), word, word + 4);
}

void ResourceIndexAppendInt64(std::vector<uint8_t>& bytes, int64_t value)
{
    uint8_t word[8];
    // Eight bytes, the width of a stored path ID; a value of 0 also serves as plain filler in the
    // dependency-count test.
    std::memcpy(word, &value, 8);
    bytes.insert(bytes.end(), word, word + 8);
}

// A stored-object manager of the test's own over a scratch folder, and files that hold an index
// and the assets it names.
class ResourceManagerFileTest : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        // The list is shared by the whole program, so loads recorded by an earlier test would
        // otherwise show up in this one.
        ResourcesTestLoadOrder().clear();
    }

    void TearDown() override
    {
        // Loaded objects are not tracked one by one: a preload may have brought in objects the
        // test never held a pointer to. Destroying by type catches the index and both asset
        // classes, and does so while the base fixture is still set up.
        for (const TypeRecord* type : {ResourceManager::GetClassTypeRecord(), ResourcesTestAsset::GetClassTypeRecord(),
                 ResourcesTestScript::GetClassTypeRecord()})
            DestroyObjectsOfType(type);
        StoredObjectScratchTest::TearDown();
    }

    // Writes the index at path ID 1 and the assets after it; answers the file's path.
    core::string WriteIndexFile(const char* name, const std::vector<ResourceIndexKey>& keys,
        const std::vector<ResourceIndexDependency>& dependencies, const std::vector<ResourceIndexAsset>& assets,
        bool typeTrees = true, bool bigEndian = false)
    {
        SerializedFileFixture fixture;
        fixture.typeTrees = typeTrees;
        fixture.bigEndian = bigEndian;
        // The mapping must be in place before the index is added: the index is destroyed right
        // after AddObject, so its references have to be resolved by then.
        for (const ResourceIndexAsset& asset : assets)
            fixture.MapReference(ResourceIndexWriteID(asset.pathID), 0, asset.pathID);
        ResourceManager* index = NewResourceIndex();
        for (const ResourceIndexKey& key : keys)
            AddResourceIndexEntry(*index, key.key.c_str(), ResourceIndexWriteID(key.pathID));
        for (const ResourceIndexDependency& dependency : dependencies)
        {
            std::vector<int32_t> ids;
            for (int64_t pathID : dependency.dependencyPathIDs)
                ids.push_back(ResourceIndexWriteID(pathID));
            AddResourceIndexDependency(*index, ResourceIndexWriteID(dependency.objectPathID), ids);
        }
        // Holds the key and dependency tables as filled above, with the dependencies in the order
        // given, so a test can store them unsorted.
        fixture.AddObject(*index, kResourceIndexPathID);
        DestroyObjectInstance(index);
        for (const ResourceIndexAsset& asset : assets)
        {
            // The assets keep their default state; the tests look at nothing but their class,
            // their path ID and whether they were loaded.
            Object* object = CreateObjectOfType(
                asset.isScript ? ResourcesTestScript::GetClassTypeRecord() : ResourcesTestAsset::GetClassTypeRecord());
            fixture.AddObject(*object, asset.pathID);
            DestroyObjectInstance(object);
        }
        // IDOf and LoadIndex work on this path, so writing a second file redirects them to it and
        // IDs taken earlier must not be mixed with new ones.
        m_Path = core::string(WriteScratchFile(name, WriteSerializedFile(fixture)).c_str());
        return m_Path;
    }

    // Needs a written file. It is also asked for path IDs the file does not hold, such as 5 in the
    // listed-ID test, which still expects a usable ID to collect.
    int32_t IDOf(int64_t pathID) { return m_Manager->GetInstanceIDForPathAndLocalID(m_Path, pathID); }

    ResourceManager* LoadIndex()
    {
        // Null when the object did not load or is of another class, hence the assertion after each
        // call. Loading the index does not load the assets it names; the cycle test checks this
        // for path ID 3.
        return dynamic_cast<ResourceManager*>(LoadObjectForInstanceID(IDOf(kResourceIndexPathID)));
    }

    // The path IDs of a range's objects, in range order.
    std::vector<int64_t> PathIDsOf(ResourceManager::Range range)
    {
        // Instance IDs are handed out while the test runs, so results are translated back to path
        // IDs, which a test can write down beforehand.
        std::vector<int64_t> pathIDs;
        for (auto it = range.first; it != range.second; ++it)
            pathIDs.push_back(m_Manager->GetLocalIDOfInstanceID(it->second.m_InstanceID));
        return pathIDs;
    }

    // Path of the file written last; empty until WriteIndexFile has run.
    core::string m_Path;
};

// Keys as stored: lower case, capitals, a duplicate (file order 4 then 3), non-ASCII letters.
const std::vector<ResourceIndexKey> kResourceIndexKeys = {
    {"textures/wall", 2},
    {"Textures/Capital", 5},
    {"dup", 4},
    {"dup", 3},
    {"caf\xC3\xA9", 6},
    {"\xC3\xA9t\xC3\xA9", 7},
    {"zebra", 8},
    {"ab", 9},
    {"abc", 10},
};
const std::vector<ResourceIndexAsset> kResourceIndexAssets = {
    {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false}, {8, false}, {9, false}, {10, false}};

TEST_F(ResourceManagerFileTest, PathLookupsFoldOnlyTheQuerysAsciiCapitals)
{
    WriteIndexFile("resources.assets", kResourceIndexKeys, {}, kResourceIndexAssets);
    const ResourceManager* index = LoadIndex();
    ASSERT_NE(index, nullptr);

    struct Row
    {
        const char* query;
        std::vector<int64_t> pathIDs;
    };
    // Keys match whole: "a" finds nothing although "ab" and "abc" begin with it, and an empty
    // query does not stand for everything.
    const Row rows[] = {
        {"textures/wall", {2}},
        {"Textures/WALL", {2}},
        // Only the query is folded: a key stored with capitals is never found.
        {"Textures/Capital", {}},
        {"textures/capital", {}},
        // Both duplicates, in file order.
        {"DUP", {4, 3}},
        {"caf\xC3\xA9", {6}},
        {"CAF\xC3\xA9", {6}},
        // The capital of a non-ASCII letter is another byte sequence.
        {"caf\xC3\x89", {}},
        {"ab", {9}},
        {"a", {}},
        {"", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.query);
        const core::string query(row.query);
        EXPECT_EQ(PathIDsOf(index->GetResourcesByPath(query)), row.pathIDs);
        // Folding must work on a copy: after looking up "Textures/WALL" the caller's string still
        // has its capitals.
        EXPECT_EQ(query, row.query);
    }
}

TEST_F(ResourceManagerFileTest, EveryFileFormReadsTheKeysInByteOrderAndTheDependenciesSorted)
{
    struct Variant
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
    };
    const Variant variants[] = {
        {"type-checked", true, false},
        {"binary", false, false},
        // Objects in the other byte order are read type-checked.
        {"swapped", true, true},
    };
    // Stored out of order: the read sorts by the objects' instance IDs.
    const std::vector<ResourceIndexDependency> dependencies = {{5, {2, 3}}, {3, {4}}, {4, {}}, {2, {9, 10, 9}}};
    // Each form goes to a file of its own name, and the same expectations are applied to all
    // three, so a difference between the read paths shows up as a failing trace name.
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        WriteIndexFile((std::string(variant.name) + ".assets").c_str(), kResourceIndexKeys, dependencies,
            kResourceIndexAssets, variant.typeTrees, variant.bigEndian);
        const ResourceManager* index = LoadIndex();
        ASSERT_NE(index, nullptr);

        std::vector<std::pair<std::string, int64_t>> entries;
        // Walks the container from begin to end, so the comparison below checks the order of the
        // entries and not just their presence.
        for (const auto& [key, reference] : index->GetContainer())
            entries.emplace_back(key.c_str(), m_Manager->GetLocalIDOfInstanceID(reference.m_InstanceID));
        // Unsigned bytes: capitals before small letters, the non-ASCII key after "zebra".
        const std::vector<std::pair<std::string, int64_t>> expected = {{"Textures/Capital", 5}, {"ab", 9},
            {"abc", 10}, {"caf\xC3\xA9", 6}, {"dup", 4}, {"dup", 3}, {"textures/wall", 2}, {"zebra", 8},
            {"\xC3\xA9t\xC3\xA9", 7}};
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(PathIDsOf(index->GetAllResources()).size(), expected.size());

        const ResourceManager::DependencyList& list = index->GetDependentAssets();
        ASSERT_EQ(list.size(), dependencies.size());
        // Strictly less, because each object has a single entry here; equal neighbours would mean
        // an entry was read twice.
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LT(list[i - 1].m_Object.m_InstanceID, list[i].m_Object.m_InstanceID);
        // This entry was stored last of the four, so finding it does not depend on its place in
        // the file.
        const ResourceManagerDependency* entry = index->FindDependencies(IDOf(2));
        ASSERT_NE(entry, nullptr);
        std::vector<int32_t> ids;
        for (const ObjectReference& reference : entry->m_Dependencies)
            ids.push_back(reference.m_InstanceID);
        // Stored order, repeats kept.
        EXPECT_EQ(ids, (std::vector<int32_t>{IDOf(9), IDOf(10), IDOf(9)}));
        // 6 is a key's object but has no dependency entry, so the lookup answers null, unlike 4,
        // whose entry exists with an empty list.
        EXPECT_EQ(index->FindDependencies(IDOf(6)), nullptr);
        // Ends this form's index before the next one is loaded. The pointer is const above to keep
        // the checks on the reading interface, so the cast is needed to destroy it.
        DestroyObjectInstance(const_cast<ResourceManager*>(index));
    }
}

TEST_F(ResourceManagerFileTest, ADependencyCycleEndsInBothWalks)
{
    WriteIndexFile("cycle.assets", {{"a", 2}}, {{2, {3}}, {3, {2}}}, {{2, false}, {3, false}});
    ResourceManager* index = LoadIndex();
    ASSERT_NE(index, nullptr);
    // Loading 2 beforehand leaves 3 as the one object of the cycle for the preload to bring in.
    ASSERT_NE(LoadObjectForInstanceID(IDOf(2)), nullptr);
    ResourcesTestLoadOrder().clear();

    dynamic_array<int32_t> list(kMemTempAlloc);
    // The walk lists 2, then its dependency 3, and then meets 2 again, which is already listed,
    // and stops.
    index->CollectDependencies(IDOf(2), list);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{IDOf(2), IDOf(3)}));
    EXPECT_EQ(FindRegisteredObject(IDOf(3)), nullptr) << "collecting loads nothing";

    index->PreloadDependencies(IDOf(2));
    // 2 is loaded already and the cycle leads back to it, yet 3 is recorded once and 2 not at all.
    EXPECT_EQ(ResourcesTestLoadOrder(), (std::vector<int32_t>{IDOf(3)}));
}

TEST_F(ResourceManagerFileTest, CollectingAnIDAlreadyListedAppendsNothing)
{
    // 4 can be reached from 3 and directly from 2, so the walk meets it twice.
    WriteIndexFile("listed.assets", {{"a", 2}}, {{2, {3, 4}}, {3, {4}}}, {{2, false}, {3, false}, {4, false}});
    const ResourceManager* index = LoadIndex();
    ASSERT_NE(index, nullptr);

    dynamic_array<int32_t> list(kMemTempAlloc);
    // From 2 the walk goes to 3, then down to 4, and finds 4 already listed when it comes to 2's
    // second dependency.
    index->CollectDependencies(IDOf(2), list);
    // Depth first, pre-order, each ID once.
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{IDOf(2), IDOf(3), IDOf(4)}));
    // The list is carried over from the call above. The starting ID itself is checked against it,
    // so nothing is added and the size stays 3.
    index->CollectDependencies(IDOf(3), list);
    EXPECT_EQ(list.size(), 3u);
    // An object without an entry is a leaf.
    index->CollectDependencies(IDOf(5), list);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()),
        (std::vector<int32_t>{IDOf(2), IDOf(3), IDOf(4), IDOf(5)}));
}

TEST_F(ResourceManagerFileTest, PreloadingLoadsTheClosuresScriptsFirstEvenBelowObjectsNotYetLoaded)
{
    // A -> {X, S}; X -> {S2}; S and S2 are scripts, X is not.
    const int64_t a = 2, x = 3, s = 4, s2 = 5;
    WriteIndexFile("scripts.assets", {{"a", a}}, {{a, {x, s}}, {x, {s2}}},
        {{a, false}, {x, false}, {s, true}, {s2, true}});
    ResourceManager* index = LoadIndex();
    ASSERT_NE(index, nullptr);
    // A is loaded in advance and the record cleared next, so the order checked below holds
    // dependencies alone.
    ASSERT_NE(LoadObjectForInstanceID(IDOf(a)), nullptr);
    ResourcesTestLoadOrder().clear();

    index->PreloadDependencies(IDOf(a));

    // The first pass descends through X without loading it.
    EXPECT_EQ(ResourcesTestLoadOrder(), (std::vector<int32_t>{IDOf(s2), IDOf(s), IDOf(x)}));
    // Everything is loaded now; a second preload loads nothing.
    ResourcesTestLoadOrder().clear();
    index->PreloadDependencies(IDOf(a));
    EXPECT_TRUE(ResourcesTestLoadOrder().empty());
}

TEST_F(ResourceManagerFileTest, ADependencyThatCannotLoadIsSkipped)
{
    // Path ID 9 names no object of the file.
    WriteIndexFile("missing.assets", {{"a", 2}}, {{2, {9, 3}}}, {{2, false}, {3, false}});
    ResourceManager* index = LoadIndex();
    ASSERT_NE(index, nullptr);
    // Path ID 2 has not been loaded here, unlike in the tests above.
    ResourcesTestLoadOrder().clear();

    index->PreloadDependencies(IDOf(2));

    // The failed load of 9 does not stop the walk before 3. The starting object is absent too:
    // preloading loads what an object depends on, not the object itself.
    EXPECT_EQ(ResourcesTestLoadOrder(), (std::vector<int32_t>{IDOf(3)}));
}

// Works on indexes in memory, with no file and no stored-object manager, so the numbers given as
// instance IDs need not belong to real objects.
class ResourceManagerTest : public testing::Test
{
protected:
    // Creating an object from a type record needs the classes registered, so this comes before the
    // first Make.
    void SetUp() override { EnsureAllClassesRegistered(); }

    void TearDown() override
    {
        for (ResourceManager* manager : m_Made)
            DestroyObjectInstance(manager);
    }

    ResourceManager& Make()
    {
        // The vector holds pointers, so a reference returned earlier stays valid when a later call
        // makes the vector grow. The tests rely on this when they hold a source and a read-back
        // index together.
        m_Made.push_back(NewResourceIndex());
        return *m_Made.back();
    }

    // Owns the managers; TearDown destroys them, so tests must not.
    std::vector<ResourceManager*> m_Made;
};

TEST_F(ResourceManagerTest, TheBinaryFormHoldsEveryFieldInOrder)
{
    ResourceManager& manager = Make();
    AddResourceIndexEntry(manager, "ab", 7);
    AddResourceIndexDependency(manager, 9, {7, 11});

    // The container takes 24 bytes (count 4, key length 4, padded key 4, reference 12) and the
    // dependencies 44 (count 4, object 12, count 4, two references 24), 68 in total. A path ID
    // follows its 4-byte file ID with no gap.
    std::vector<uint8_t> expected;
    ResourceIndexAppendInt32(expected, 1);  // container elements
    ResourceIndexAppendInt32(expected, 2);  // key length, the key, padding to 4
    expected.insert(expected.end(), {'a', 'b', 0, 0});
    ResourceIndexAppendInt32(expected, 7);  // the instance ID as the file ID, path ID 0
    ResourceIndexAppendInt64(expected, 0);
    ResourceIndexAppendInt32(expected, 1);  // dependency entries
    ResourceIndexAppendInt32(expected, 9);
    ResourceIndexAppendInt64(expected, 0);
    ResourceIndexAppendInt32(expected, 2);
    ResourceIndexAppendInt32(expected, 7);
    ResourceIndexAppendInt64(expected, 0);
    ResourceIndexAppendInt32(expected, 11);
    ResourceIndexAppendInt64(expected, 0);
    EXPECT_EQ(ResourceIndexBytes(manager), expected);
}

TEST_F(ResourceManagerTest, WriteReadWriteIsByteIdentical)
{
    ResourceManager& source = Make();
    // Covers a repeated key, an empty key, and a key of 38 bytes, which needs two bytes of
    // padding. The keys are given out of order because the container sorts them itself.
    for (const auto& [key, id] : std::vector<std::pair<const char*, int32_t>>{
             {"b", 4}, {"a", 2}, {"b", 6}, {"long/path/with/more/than/fifteen/bytes", 8}, {"", 10}})
        AddResourceIndexEntry(source, key, id);
    // Added in ascending object order (2, 4, 8), so the sort done on reading changes nothing and
    // the second write can match the first byte for byte.
    AddResourceIndexDependency(source, 2, {4, 6});
    AddResourceIndexDependency(source, 4, {});
    AddResourceIndexDependency(source, 8, {2, 2, 10});
    const std::vector<uint8_t> first = ResourceIndexBytes(source);

    ResourceManager& read = Make();
    ResourceIndexRead(read, first);

    EXPECT_EQ(ResourceIndexBytes(read), first);
    // The capital is folded to "b", which has two entries; they must come back in the order they
    // were added, 4 before 6.
    auto range = read.GetResourcesByPath(core::string("B"));
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second.m_InstanceID, 4);
    EXPECT_EQ(std::next(range.first)->second.m_InstanceID, 6);
}

TEST_F(ResourceManagerTest, ReadingSortsTheDependenciesByObjectKeepingTheStoredOrderOfEntriesOfOneObject)
{
    // Enough entries that an unstable sort would reorder equal objects.
    ResourceManager& source = Make();
    // The objects cycle through 2, 4, 6, 8 and 10, giving eight entries each, and the dependency
    // 100 + i records where an entry stood before sorting.
    for (int32_t i = 0; i < 40; ++i)
        AddResourceIndexDependency(source, 2 * (i % 5) + 2, {100 + i});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t byte : ResourceIndexBytes(source))
        bytes.push_back(byte);

    ResourceManager& read = Make();
    ReadObjectFromBytes(read, bytes, 0);
    const ResourceManager::DependencyList& list = read.GetDependentAssets();
    ASSERT_EQ(list.size(), 40u);
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Object 2 * k + 2 was stored at k, k + 5, k + 10, ...: its entries keep that order.
        const int32_t object = 2 * static_cast<int32_t>(i / 8) + 2;
        EXPECT_EQ(list[i].m_Object.m_InstanceID, object);
        ASSERT_EQ(list[i].m_Dependencies.size(), 1u);
        // For i = 11 the object is 4 and the entry is its fourth, so the ID is 100 + 3 * 5 + 1 =
        // 116. That entry was stored at 16, and 16 % 5 = 1 leads back to object 4.
        EXPECT_EQ(list[i].m_Dependencies[0].m_InstanceID, 100 + static_cast<int32_t>(i % 8) * 5 + (object - 2) / 2);
    }
    const ResourceManagerDependency* first = read.FindDependencies(6);
    ASSERT_NE(first, nullptr);
    // Of the eight entries for object 6 the lookup gives the first in stored order, which was
    // added at i = 2.
    EXPECT_EQ(first->m_Dependencies[0].m_InstanceID, 102);
}

TEST_F(ResourceManagerTest, ACorruptCountReadsNothing)
{
    std::vector<uint8_t> stored;
    // Announces 2147483647 elements with four bytes behind it, so the count has to be held against
    // the bytes left before it is believed.
    ResourceIndexAppendInt32(stored, 0x7FFFFFFF);  // far more elements than bytes
    ResourceIndexAppendInt32(stored, 0);
    ResourceManager& read = Make();

    ResourceIndexRead(read, stored);

    EXPECT_TRUE(read.GetContainer().empty());
    EXPECT_TRUE(read.GetDependentAssets().empty());
}

TEST_F(ResourceManagerTest, ADependencyCountTheBytesLeftCannotHoldReadsNothing)
{
    // Every dependency entry stores at least its object's reference and a count (16 bytes): 8
    // entries cannot fit in the 8 bytes that follow, however few bytes one entry were taken to need.
    std::vector<uint8_t> stored;
    // An empty container lets the read get as far as the dependency count, which is the one under
    // test.
    ResourceIndexAppendInt32(stored, 0);  // container elements
    ResourceIndexAppendInt32(stored, 8);  // dependency entries
    ResourceIndexAppendInt64(stored, 0);
    ResourceManager& read = Make();

    ResourceIndexRead(read, stored);

    EXPECT_TRUE(read.GetDependentAssets().empty());
}

TEST_F(ResourceManagerTest, AChainLongerThanAnyThreadStackIsWalkedWithoutRecursion)
{
    // 2 -> 4 -> 6 -> ... : the chain a file could hold, far deeper than a preload thread's stack
    // could follow frame by frame.
    constexpr int32_t kLinks = 100000;
    ResourceManager& manager = Make();
    // Entry i links 2 * i to 2 * i + 2, in ascending object order as a lookup in an unread index
    // needs.
    for (int32_t i = 1; i <= kLinks; ++i)
        AddResourceIndexDependency(manager, 2 * i, {2 * i + 2});

    dynamic_array<int32_t> list(kMemTempAlloc);
    manager.CollectDependencies(2, list);

    // One more than the links: the last target, 200002, has no entry of its own and is listed as a
    // leaf.
    ASSERT_EQ(list.size(), size_t(kLinks) + 1);
    for (size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(list[i], 2 * static_cast<int32_t>(i) + 2);
    // No stored-object manager: nothing loads, and the walks still end.
    manager.PreloadDependencies(2);
}

// Records every reference the remap kind hands over and moves each by 1000.
class ResourceIndexRemapRecorder : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        m_Seen.push_back(instanceID);
        // The moved ID takes effect just when the transfer writes back; otherwise it is dropped
        // and the call is a visit.
        return instanceID + 1000;
    }
    // One entry per call, in call order and with repeats, so it shows the order of the visit.
    std::vector<int32_t> m_Seen;
};

TEST_F(ResourceManagerTest, RemappingVisitsValuesThenObjectsAndTheirDependencies)
{
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit only");
        // A new index for each pass, since writing back changes the IDs stored in it.
        ResourceManager& manager = Make();
        // "b" goes in before "a", yet 1 is expected ahead of 3: the visit follows the container's
        // key order, not the order of insertion.
        AddResourceIndexEntry(manager, "b", 3);
        AddResourceIndexEntry(manager, "a", 1);
        AddResourceIndexDependency(manager, 5, {6, 7});
        AddResourceIndexDependency(manager, 8, {9});
        ResourceIndexRemapRecorder recorder;
        PPtrRemapTransfer transfer;
        // Both passes must visit the same references; the flag decides whether the functor's
        // answers are stored.
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&recorder);

        manager.TransferReferenceRemap(transfer);

        EXPECT_EQ(recorder.m_Seen, (std::vector<int32_t>{1, 3, 5, 6, 7, 8, 9}));
        const int32_t offset = writeBack ? 1000 : 0;
        EXPECT_EQ(manager.GetResourcesByPath(core::string("a")).first->second.m_InstanceID, 1 + offset);
        // The second entry belongs to object 8. Its dependency 9 stays 9 after a visit and becomes
        // 1009 after a write-back.
        EXPECT_EQ(manager.GetDependentAssets()[1].m_Dependencies[0].m_InstanceID, 9 + offset);
    }
}

TEST_F(ResourceManagerTest, TheTypeTreeNamesEveryFieldAsStoredFilesDo)
{
    TypeTree tree;
    // The index is empty, and the tree must still describe the element types, so it cannot depend
    // on what the tables hold.
    GenerateTypeTreeOf(Make(), tree, 0);
    const std::vector<std::string> lines = TypeTreeLines(tree.Root());

    // Two spaces stand for one level of depth. The names are part of the stored form: a
    // type-checked read matches fields by them, so a renamed field would no longer fit existing
    // files.
    const std::vector<std::string> expected = {
        "m_Container map",
        "  Array Array",
        "    size int",
        "    data pair",
        "      first string",
        "        Array Array",
        "          size int",
        "          data char",
        "      second PPtr<Object>",
        "        m_FileID int",
        "        m_PathID SInt64",
        "m_DependentAssets vector",
        "  Array Array",
        "    size int",
        "    data ResourceManager_Dependency",
        "      m_Object PPtr<Object>",
        "        m_FileID int",
        "        m_PathID SInt64",
        "      m_Dependencies vector",
        "        Array Array",
        "          size int",
        "          data PPtr<Object>",
        "            m_FileID int",
        "            m_PathID SInt64",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ResourceManagerTest, TheManagerIsTheOneOfItsGlobalSlot)
{
    // The slots' types have to be known before a manager can be checked against its slot.
    FillGlobalManagerTableTypes();
    // Starts from an empty slot, where both getters must answer null.
    SetGlobalManagerByIndex(kGlobalManagerResourceManager, nullptr);
    EXPECT_EQ(GetResourceManager(), nullptr);
    EXPECT_EQ(GetResourceManagerForReading(), nullptr);

    ResourceManager& manager = Make();
    // The slot takes only its own class: storing proves the class is the slot's.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerResourceManager, &manager));
    EXPECT_EQ(GetResourceManager(), &manager);
    EXPECT_EQ(GetResourceManagerForReading(), &manager);
    // Emptied before TearDown destroys the manager, so the table is not left naming a dead object.
    SetGlobalManagerByIndex(kGlobalManagerResourceManager, nullptr);
}

TEST_F(ResourceManagerTest, TheClassIsTheCataloguesResourceManagerWithoutReferenceSweep)
{
    const TypeRecord* type = ResourceManager::GetClassTypeRecord();
    ASSERT_NE(type, nullptr);
    // Stored files identify a class by this number, so it must not change.
    EXPECT_EQ(type->persistentTypeID, 147);
    EXPECT_STREQ(type->className, "ResourceManager");
    ASSERT_EQ(type->attributeCount, 1u);
    // Attribute kinds are told apart by address, so the pointers are compared and not their
    // contents.
    EXPECT_EQ(type->attributes[0].kind, &GetNoReferenceSweepAttributeKind());
}
}  // namespace
