/*
 * Checks the TagManager by feeding it stored records and asking for the names and numbers it then
 * knows. TagManagerRecord builds the bytes, the fixture's Read passes them to a new manager, and
 * the tests compare lookups, log entries or the bytes the manager writes back. Later tests go
 * through ReadTypeChecked instead, which also needs a type tree: BuildTagManagerLayout makes the
 * current one, and OldTagManager stands for a version 1 layout. Damaged records must leave just
 * the built-in names. A LogCapture has to exist before the read whose messages it is to hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
struct StoredSortingLayer
{
    const char* name;
    uint32_t uniqueID;
};

// A TagManager record in the binary form: the user tags, the layer names, the sorting layers.
std::vector<uint8_t> TagManagerRecord(const std::vector<const char*>& tags, const std::vector<const char*>& layers,
    const std::vector<StoredSortingLayer>& sortingLayers)
{
    // Each list is a 32-bit count followed by its entries, in the order the manager transfers
    // them: tags, layers, sorting layers. A text takes a 4-byte length, its characters and padding
    // to a multiple of 4, so "Enemy" fills 4 + 5 + 3 = 12 bytes. Tests that patch or cut records
    // rely on these sizes.
    StoredBytes bytes(false);
    bytes.I32(static_cast<int32_t>(tags.size()));
    for (const char* tag : tags)
        bytes.Text(tag);
    bytes.I32(static_cast<int32_t>(layers.size()));
    for (const char* layer : layers)
        bytes.Text(layer);
    bytes.I32(static_cast<int32_t>(sortingLayers.size()));
    for (const StoredSortingLayer& layer : sortingLayers)
        bytes.Text(layer.name).Value(layer.uniqueID);
    return bytes.Bytes();
}

// The 32 layer names of a stored record: the built-in ones as a manager writes them, then `user`
// from layer 8 on, the rest unnamed.
std::vector<const char*> StoredLayers(const std::vector<const char*>& user)
{
    // These eight entries must equal the built-in names, with 3, 6 and 7 empty, because a test
    // compares the whole record byte by byte with what a manager writes.
    std::vector<const char*> layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    layers.insert(layers.end(), user.begin(), user.end());
    // Pads to 32 entries with empty names. {"Ground", "", "Sky"} gives layer 8 "Ground", 9
    // unnamed, 10 "Sky" and 11 to 31 unnamed. More than 24 user names would be cut off here.
    layers.resize(32, "");
    return layers;
}

// The stored layout of the manager's class, as a file that holds one records it.
void BuildTagManagerLayout(TypeTree& tree, TagManager& manager)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &manager, static_cast<int32_t>(sizeof(TagManager)));
    build.TransferRoot(manager, "TagManager");
}

// Offers a new manager, either fresh or filled from a record. Make hides the base fixture's
// template of the same name, so tests that need another class must write ObjectTestFixture::Make.
class TagManagerTest : public ObjectTestFixture
{
protected:
    TagManager* Make() { return ObjectTestFixture::Make<TagManager>(); }
    // Checks nothing itself: a refused record also comes back as a manager. Tests that expect a
    // failure pass `result` to see whether the read ran out of range.
    TagManager* Read(const std::vector<uint8_t>& record, StoredReadResult* result = nullptr)
    {
        TagManager* manager = Make();
        const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(record, *manager);
        if (result != nullptr)
            *result = read;
        return manager;
    }
};

// Gives the names in list order, as std::string so that a whole list can be compared in one
// expectation.
std::vector<std::string> SortingLayerNames(const TagManager& manager)
{
    std::vector<std::string> names;
    for (const SortingLayerEntry& entry : manager.GetSortingLayers())
        names.push_back(entry.name.c_str());
    return names;
}
}

TEST_F(TagManagerTest, TheClassFlagIsTheTagManagersAndNotItsBasesOrOtherClasses)
{
    // The two other classes show that the flag is an override of TagManager: another global
    // manager does not inherit it.
    EXPECT_TRUE(Make()->HasClassFlag());
    EXPECT_FALSE(ObjectTestFixture::Make<TestGlobalManager>()->HasClassFlag());
    EXPECT_FALSE(ObjectTestFixture::Make<TestComponent>()->HasClassFlag());
}

TEST_F(TagManagerTest, AFreshManagerKnowsTheBuiltInNames)
{
    const TagManager* manager = Make();
    struct TagRow
    {
        const char* name;
        uint32_t tag;
    };
    const TagRow tags[] = {
        {"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
        {"GameController", 7},
    };
    for (const TagRow& row : tags)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(manager->StringToTag(core::string(row.name)), row.tag);
        EXPECT_STREQ(manager->TagToString(row.tag).c_str(), row.name);
    }
    // Lookup is exact, so a different case finds nothing. The empty name finds nothing either,
    // although TagToString answers with an empty name for unused numbers such as 4, the gap
    // between the built-in tags 3 and 5.
    EXPECT_EQ(manager->StringToTag(core::string("untagged")), TagManager::kUndefinedTag);
    EXPECT_EQ(manager->StringToTag(core::string("")), TagManager::kUndefinedTag);
    EXPECT_STREQ(manager->TagToString(4).c_str(), "");
    EXPECT_STREQ(manager->TagToString(20000).c_str(), "");

    // Entries 6 to 31 have no initializer and are null pointers, which the loop turns into the
    // empty name.
    const char* layers[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        const char* name = layers[layer] != nullptr ? layers[layer] : "";
        SCOPED_TRACE(layer);
        EXPECT_STREQ(manager->LayerToName(layer).c_str(), name);
        if (name[0] != '\0')
        {
            EXPECT_EQ(manager->NameToLayer(core::string(name)), layer);
        }
    }
    // Unnamed layers are not registered under the empty name until stored data names them.
    EXPECT_EQ(manager->NameToLayer(core::string("")), -1);
    EXPECT_EQ(manager->GetSortingLayerCount(), 1u);
    // ID 0 marks the default sorting layer, which a manager has even before any data is read.
    EXPECT_EQ(manager->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(SortingLayerNames(*manager), std::vector<std::string>{"Default"});
}

TEST_F(TagManagerTest, AWrittenRecordReadsBackAsTheSameRegistry)
{
    // Holds an unnamed tag between two named ones and a sorting layer on each side of the default,
    // so lost entries or a changed order would show in the bytes.
    const std::vector<uint8_t> record = TagManagerRecord({"Enemy", "", "Boss"}, StoredLayers({"Ground", "", "Sky"}),
        {{"Back", 5}, {"Default", 0}, {"Front", 9}});
    TagManager* manager = Read(record);
    EXPECT_EQ(manager->StringToTag(core::string("Enemy")), 20000u);
    EXPECT_EQ(manager->StringToTag(core::string("Boss")), 20002u);
    // The unnamed entry still uses up number 20001, which is why Boss is 20002: a tag's number is
    // 20000 plus its place in the stored list.
    EXPECT_STREQ(manager->TagToString(20001).c_str(), "");
    EXPECT_EQ(manager->NameToLayer(core::string("Ground")), 8);
    EXPECT_EQ(manager->NameToLayer(core::string("Sky")), 10);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 1);

    // Written as it was read (an object copy keeps the unnamed tag in its place).
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*manager), record);

    // A serialized file leaves the unnamed tag out: Boss moves down to 20001.
    const std::vector<uint8_t> file = WriteStoredBytes<BinaryStreamWriteTransfer>(*manager, kTransferFileReferences);
    // Just the tag list differs from the first record. The unnamed layer between Ground and Sky
    // stays, since a layer's number is its place among the 32 entries.
    EXPECT_EQ(file, TagManagerRecord({"Enemy", "Boss"}, StoredLayers({"Ground", "", "Sky"}),
                        {{"Back", 5}, {"Default", 0}, {"Front", 9}}));
    TagManager* reread = Read(file);
    EXPECT_EQ(reread->StringToTag(core::string("Boss")), 20001u);
    EXPECT_EQ(SortingLayerNames(*reread), (std::vector<std::string>{"Back", "Default", "Front"}));

    // The other byte order gives the same registry.
    const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*manager);
    TagManager* fromSwapped = Make();
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, *fromSwapped);
    // Writing the manager in the unswapped order again compares tags, layers and sorting layers in
    // one step.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*fromSwapped), record);
}

TEST_F(TagManagerTest, UserLayersComeFromStoredEntriesEightToThirtyOne)
{
    struct Row
    {
        const char* what;
        std::vector<const char*> layers;
        int32_t lastNamedLayer;  // -1: no user layer named
    };
    // StoredLayers gives 32 entries and the resize adds eight more at indexes 32 to 39. Using the
    // stored count unchecked would run past the 32 slots of m_LayerNames.
    std::vector<const char*> forty = StoredLayers({"L8"});
    forty[31] = "L31";
    forty.resize(40, "Beyond");
    // Nine entries: the first eight all differ from the built-in names, so any that were taken
    // over would be noticed, and "L8" lands on the first user layer.
    std::vector<const char*> built = {"Renamed0", "Renamed1", "Renamed2", "Three", "Renamed4", "Renamed5", "Six",
        "Seven", "L8"};
    const Row rows[] = {
        {"forty entries: the eight past the last layer are ignored", forty, 31},
        {"five entries: no user layer", {"A", "B", "C", "D", "E"}, -1},
        {"built-in entries are ignored", built, 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TagManager* manager = Read(TagManagerRecord({}, row.layers, {{"Default", 0}}));
        // Layer 3 is unnamed among the built-in layers and must stay so, even when the record
        // names it "Three" or "D".
        EXPECT_STREQ(manager->LayerToName(0).c_str(), "Default");
        EXPECT_STREQ(manager->LayerToName(3).c_str(), "");
        EXPECT_STREQ(manager->LayerToName(5).c_str(), "UI");
        EXPECT_EQ(manager->NameToLayer(core::string("Renamed0")), -1);
        EXPECT_EQ(manager->NameToLayer(core::string("Beyond")), -1);
        if (row.lastNamedLayer >= 0)
        {
            EXPECT_EQ(manager->NameToLayer(core::string("L8")), 8);
            EXPECT_STREQ(manager->LayerToName(row.lastNamedLayer).c_str(), row.lastNamedLayer == 8 ? "L8" : "L31");
        }
        else
        {
            // Five entries end before layer 8, so no user layer is registered at all, not even as
            // unnamed: the empty name gives -1 rather than 8.
            EXPECT_EQ(manager->NameToLayer(core::string("A")), -1);
            EXPECT_EQ(manager->NameToLayer(core::string("")), -1);
        }
    }
}

TEST_F(TagManagerTest, TheEmptyNameFindsTheLowestUnnamedStoredUserLayer)
{
    struct Row
    {
        std::vector<const char*> user;
        int32_t emptyLayer;
    };
    // Stored user layers are registered in ascending order and the first to bring a name keeps it,
    // the empty name included. With "Ground" on 8, the first empty entry is 9; in the last row
    // layers 8 and 9 are named and the empty entry is 10.
    const Row rows[] = {
        {{}, 8},
        {{"Ground"}, 9},
        {{"Ground", "Water2", "", "Sky"}, 10},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.emptyLayer);
        TagManager* manager = Read(TagManagerRecord({}, StoredLayers(row.user), {}));
        EXPECT_EQ(manager->NameToLayer(core::string("")), row.emptyLayer);
    }
}

TEST_F(TagManagerTest, DuplicateNamesKeepTheFirstRegistrationAndLeaveALogEntry)
{
    LogCapture capture;
    // Name to number and number to name are entered separately. The second "Enemy" leaves the name
    // on 20000, but 20001 still gets the name "Enemy". "Player" likewise stays tag 6 while 20002
    // is named "Player" too.
    TagManager* manager = Read(TagManagerRecord({"Enemy", "Enemy", "Player"}, StoredLayers({"Ground", "Ground"}), {}));
    EXPECT_EQ(manager->StringToTag(core::string("Enemy")), 20000u);
    EXPECT_STREQ(manager->TagToString(20001).c_str(), "Enemy");
    EXPECT_EQ(manager->StringToTag(core::string("Player")), 6u);
    EXPECT_STREQ(manager->TagToString(20002).c_str(), "Player");
    EXPECT_EQ(manager->NameToLayer(core::string("Ground")), 8);
    EXPECT_STREQ(manager->LayerToName(9).c_str(), "Ground");

    // The order is that of registration, tags before layers. Exactly three entries also means that
    // the repeated empty name of the unnamed layers 10 to 31 is not logged.
    const std::vector<std::string> expected = {
        "Default GameObject Tag: Enemy already registered",
        "Default GameObject Tag: Player already registered",
        "Default GameObject BitMask: Ground already registered",
    };
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i]);
        EXPECT_EQ(entries[i].type, kLogTypeLog);
        // The entry carries the manager's instance ID, so it can be traced to the object.
        EXPECT_EQ(entries[i].instanceID, manager->GetInstanceID());
    }

    // Direct registrations of a number or a layer that is taken.
    LogCapture second;
    // Here the number is taken and the name is new, the reverse of the case above. "Camera2" is
    // entered and finds 5, while tag 5 keeps the name "MainCamera", so name and number no longer
    // lead back to each other. The message has "for name" in it to tell this case apart.
    manager->RegisterTag(5, core::string("Camera2"));
    manager->RegisterLayer(8, core::string("Floor"));
    EXPECT_STREQ(manager->TagToString(5).c_str(), "MainCamera");
    EXPECT_EQ(manager->StringToTag(core::string("Camera2")), 5u);
    EXPECT_STREQ(manager->LayerToName(8).c_str(), "Ground");
    EXPECT_EQ(manager->NameToLayer(core::string("Floor")), 8);
    EXPECT_TRUE(second.Contains("Default GameObject Tag for name: Camera2 already registered"));
    EXPECT_TRUE(second.Contains("Default GameObject BitMask for name: Floor already registered"));
}

TEST_F(TagManagerTest, NamedTagsLeaveOutUnnamedOnes)
{
    TagManager* manager = Read(TagManagerRecord({"Enemy", "", "Boss"}, {}, {}));
    const TagManager::TagNamesByNumber named = manager->GetNamedTags();
    // Seven built-in tags plus Enemy and Boss. The unnamed 20001 is left out, and Boss keeps its
    // number 20002.
    EXPECT_EQ(named.size(), 9u);
    EXPECT_EQ(named.count(20001), 0u);
    EXPECT_STREQ(named.at(20002).c_str(), "Boss");
}

TEST_F(TagManagerTest, LayerNumbersOutsideTheLayersAreReported)
{
    const TagManager* manager = Make();
    // 32 is the first number past the end and -1 is what NameToLayer answers for an unknown name,
    // so it can easily be passed on to LayerToName.
    for (const int32_t layer : {32, -1, 1000})
    {
        SCOPED_TRACE(layer);
        LogCapture capture;
        EXPECT_STREQ(manager->LayerToName(layer).c_str(), "");
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Layer index out of bounds");
        EXPECT_EQ(entries[0].type, kLogTypeError);
    }
}

TEST_F(TagManagerTest, SortingLayersConvertBetweenIndexValueIDAndName)
{
    // The layer of ID 0 sits in the middle and is called "Base", so index, value and ID all differ
    // and a mix-up between them would show.
    TagManager* manager = Read(TagManagerRecord({}, {}, {{"A", 5}, {"Base", 0}, {"B", 9}}));
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 1);
    struct Row
    {
        const char* name;
        uint32_t uniqueID;
        int32_t value;
    };
    // A value is the index minus the default index 1: A is 0 - 1 = -1, Base is 1 - 1 = 0 and B is
    // 2 - 1 = 1.
    const Row rows[] = {{"A", 5, -1}, {"Base", 0, 0}, {"B", 9, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(manager->SortingLayerNameToID(core::string(row.name)), row.uniqueID);
        EXPECT_EQ(manager->SortingLayerNameToValue(core::string(row.name)), row.value);
        EXPECT_EQ(manager->SortingLayerIDToValue(row.uniqueID), row.value);
        EXPECT_EQ(manager->SortingLayerValueToID(row.value), row.uniqueID);
        EXPECT_STREQ(manager->SortingLayerValueToName(row.value).c_str(), row.name);
        // Adding the default index 1 turns the value back into the list index.
        EXPECT_EQ(manager->SortingLayerValueToIndex(row.value), row.value + 1);
        EXPECT_TRUE(manager->IsValidSortingLayerID(row.uniqueID));
    }
    // The layer of ID 0 is "Default" whatever it was stored as.
    EXPECT_STREQ(manager->SortingLayerIDToName(0).c_str(), "Default");
    EXPECT_STREQ(manager->SortingLayerIDToName(9).c_str(), "B");
    EXPECT_STREQ(manager->SortingLayerIDToName(7).c_str(), "<unknown layer>");
    EXPECT_EQ(manager->SortingLayerNameToID(core::string("")), 0u);
    EXPECT_EQ(manager->SortingLayerNameToID(core::string("None")), 0u);
    EXPECT_EQ(manager->SortingLayerNameToValue(core::string("None")), 0);
    // Unknown IDs and names give the same 0 as the default layer, so a caller that must tell them
    // apart needs IsValidSortingLayerID.
    EXPECT_EQ(manager->SortingLayerIDToValue(7), 0);
    EXPECT_FALSE(manager->IsValidSortingLayerID(7));
    // 2 and -2 lie just outside the valid values -1 to 1. For the two int32 limits the range check
    // must hold without overflow: 2147483647 plus the default index 1 does not fit an int32. The
    // lowest value is written as a subtraction because 2147483648 is no int literal.
    for (const int32_t outside : {2, -2, 2147483647, -2147483647 - 1})
    {
        SCOPED_TRACE(outside);
        EXPECT_EQ(manager->SortingLayerValueToID(outside), 0u);
        EXPECT_STREQ(manager->SortingLayerValueToName(outside).c_str(), "<unknown layer>");
        EXPECT_EQ(manager->SortingLayerValueToIndex(outside), 0);
    }
    // This helper takes a plain index, not a value: 0 is "A" here, while value 0 is "Base". 3 is
    // the list size and so the first index outside.
    EXPECT_STREQ(SortingLayerIndexToName(manager->GetSortingLayers(), 0).c_str(), "A");
    EXPECT_STREQ(SortingLayerIndexToName(manager->GetSortingLayers(), 3).c_str(), "<unknown layer>");
    EXPECT_STREQ(SortingLayerIndexToName(manager->GetSortingLayers(), -1).c_str(), "<unknown layer>");
}

TEST_F(TagManagerTest, StoredSortingLayersWithoutTheDefaultGetItFirst)
{
    struct Row
    {
        const char* what;
        std::vector<StoredSortingLayer> stored;
        std::vector<std::string> names;
        int32_t defaultIndex;
    };
    // A default layer is added in front only if no stored layer has ID 0. In the last row one
    // exists, so the list keeps its order and the default index becomes 1.
    const Row rows[] = {
        {"no layer of ID 0", {{"A", 5}, {"B", 9}}, {"Default", "A", "B"}, 0},
        {"no layer at all", {}, {"Default"}, 0},
        {"the default last", {{"A", 5}, {"Default", 0}}, {"A", "Default"}, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TagManager* manager = Read(TagManagerRecord({}, {}, row.stored));
        EXPECT_EQ(SortingLayerNames(*manager), row.names);
        EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), row.defaultIndex);
        EXPECT_EQ(manager->SortingLayerIDToValue(0), 0);
    }
    TagManager* manager = Read(TagManagerRecord({}, {}, {{"A", 5}, {"B", 9}}));
    // The added default layer takes index 0 and moves the stored ones up by one, so A has value 1
    // - 0 = 1 and B has 2.
    EXPECT_EQ(manager->SortingLayerNameToValue(core::string("A")), 1);
    EXPECT_EQ(manager->SortingLayerNameToValue(core::string("B")), 2);
}

TEST_F(TagManagerTest, CorruptStoredCountsAreRefusedAndLeaveOnlyTheBuiltInNames)
{
    const std::vector<uint8_t> tagsAndLayers = TagManagerRecord({"Enemy"}, StoredLayers({"Ground"}), {});
    struct Row
    {
        const char* what;
        std::vector<uint8_t> record;
    };
    // The record with its tag count, layer count or sorting-layer count replaced.
    const size_t layerCountOffset = 4 + 4 + 8;
    std::vector<uint8_t> negativeTags = TagManagerRecord({"Enemy"}, StoredLayers({"Ground"}), {{"Front", 3}});
    // Both copies are made before the first patch, so each record has just one bad count.
    std::vector<uint8_t> hugeLayers = negativeTags;
    std::vector<uint8_t> hugeSorting = negativeTags;
    const int32_t negative = -3;
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(negativeTags.data(), &negative, 4);
    std::memcpy(hugeLayers.data() + layerCountOffset, &huge, 4);
    const size_t sortingCountOffset = hugeSorting.size() - (4 + 12 + 4);  // count, "Front", ID
    std::memcpy(hugeSorting.data() + sortingCountOffset, &huge, 4);
    // The sorting-layer row is the strictest: tags and layers come before the bad count and are
    // sound, yet nothing of them may remain. The last row loses the 4-byte sorting-layer count and
    // 2 bytes of the last layer's length.
    const Row rows[] = {
        {"a negative tag count", negativeTags},
        {"a layer count past the end of the data", hugeLayers},
        {"a sorting-layer count past the end of the data", hugeSorting},
        {"data that ends inside the layers", std::vector<uint8_t>(tagsAndLayers.begin(), tagsAndLayers.end() - 6)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        StoredReadResult result;
        TagManager* manager = Read(row.record, &result);
        EXPECT_TRUE(result.outOfRange);
        EXPECT_TRUE(capture.Contains("is corrupted"));
        EXPECT_EQ(manager->StringToTag(core::string("Enemy")), TagManager::kUndefinedTag);
        EXPECT_EQ(manager->NameToLayer(core::string("Ground")), -1);
        // Layer 8 is checked by number as well as by name, since the two directions are kept in
        // separate members and both have to be free of stored data.
        EXPECT_STREQ(manager->LayerToName(8).c_str(), "");
        EXPECT_STREQ(manager->LayerToName(4).c_str(), "Water");
        EXPECT_EQ(manager->StringToTag(core::string("Player")), 6u);
        EXPECT_EQ(SortingLayerNames(*manager), std::vector<std::string>{"Default"});
    }
}

TEST_F(TagManagerTest, MoreStoredTagsThanUserTagNumbersAreRefused)
{
    // 10001 names fill tags 20000 to 30000; one more would leave the range (and, far enough, wrap
    // a GameObject's 16-bit tag onto the built-in ones).
    std::vector<std::string> names;
    for (int i = 0; i < 10002; ++i)
        names.push_back("T" + std::to_string(i));
    // The pointers are collected in a second loop because `names` must have stopped growing: a
    // reallocation moves the strings and can leave earlier c_str pointers dangling.
    std::vector<const char*> tags;
    for (const std::string& name : names)
        tags.push_back(name.c_str());

    LogCapture capture;
    TagManager* refused = Read(TagManagerRecord(tags, StoredLayers({"Ground"}), {{"Front", 3}}));
    // The list is refused as a whole, not cut to the numbers that fit: even the first name is
    // unknown.
    EXPECT_EQ(refused->StringToTag(core::string("T0")), TagManager::kUndefinedTag);
    EXPECT_TRUE(capture.Contains("The TagManager's stored tag list holds 10002 names, more than the 10001 user tags; "
                                 "it is refused as corrupted."));
    // The rest of the record is sound and read.
    EXPECT_EQ(refused->NameToLayer(core::string("Ground")), 8);
    EXPECT_EQ(refused->SortingLayerNameToID(core::string("Front")), 3u);

    // One name fewer makes 10001, the full range: T10000 becomes 20000 + 10000 = 30000, the last
    // user tag.
    tags.pop_back();
    TagManager* full = Read(TagManagerRecord(tags, {}, {}));
    EXPECT_EQ(full->StringToTag(core::string("T10000")), 30000u);
    EXPECT_STREQ(full->TagToString(30000).c_str(), "T10000");
}

namespace
{
// The stored layout of a version-1 manager: each layer in a field of its own, sorting layers
// without unique IDs.
struct OldSortingLayer
{
    OldSortingLayer() = default;

    core::string name;

    // Takes the type name of the current entry, so the stored tree looks like older data of the
    // same class and not like another type.
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

// Writes older TagManager data for StoreObject. With withLayerFields off, the layer fields are
// missing from both tree and bytes, which is not the same as storing them with empty names.
struct OldTagManager
{
    std::vector<core::string> tags;
    core::string layers[32];
    std::vector<OldSortingLayer> sortingLayers;
    bool withLayerFields = true;

    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int layer = 0; layer < 32 && withLayerFields; ++layer)
        {
            // The field name carries the layer number, "Builtin Layer 0" to "Builtin Layer 7" and
            // then "User Layer 8" to "User Layer 31", so a reader finds each layer by name instead
            // of by place in a list.
            const core::string name =
                layer < 8 ? FormatString("Builtin Layer %d", layer) : FormatString("User Layer %d", layer);
            transfer.Transfer(layers[layer], name.c_str());
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};
}

TEST_F(TagManagerTest, TheTypeCheckedReadTakesTheCurrentLayout)
{
    TagManager* written = Read(TagManagerRecord({"Enemy", "Boss"}, StoredLayers({"Ground", "", "Sky"}),
        {{"Back", 5}, {"Default", 0}, {"Front", 9}}));
    StoredObject stored;
    // Tree and bytes come from separate transfers of the same manager and must describe the same
    // fields in the same order, as the read interprets the bytes by the tree.
    BuildTagManagerLayout(stored.tree, *written);
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*written);

    TagManager* read = Make();
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "TagManager");
    EXPECT_FALSE(result.outOfRange);
    // Comparing the bytes written again covers the complete registry; the two lookups below show
    // the numbers directly.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored.bytes);
    EXPECT_EQ(read->NameToLayer(core::string("Sky")), 10);
    EXPECT_EQ(read->StringToTag(core::string("Boss")), 20001u);
}

TEST_F(TagManagerTest, ATypeCheckedRecordThatEndsEarlyIsRefusedAndLeavesOnlyTheBuiltInNames)
{
    TypeTree tree;
    // A fresh manager will do, because the layout does not depend on the names it holds.
    BuildTagManagerLayout(tree, *Make());
    // "Enemy" takes bytes 4 to 15, "Bo" 16 to 23 with its characters ending at 22.
    const std::vector<uint8_t> record = TagManagerRecord({"Enemy", "Bo"}, StoredLayers({"Ground"}), {{"Front", 3}});
    struct Row
    {
        const char* what;
        size_t size;
    };
    // The tags end at byte 24, after the count (4), "Enemy" (12) and "Bo" (8). 40 is 24 plus the
    // layer count (4) and "Default" (12), so the data stops after the first layer name. The last
    // row leaves half of the final 4-byte ID.
    const Row rows[] = {
        {"inside the padding after the last tag", 22},
        {"right after the tags", 24},
        {"inside the layers", 40},
        {"inside the last sorting layer's ID", record.size() - 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> cut(record.begin(), record.begin() + static_cast<ptrdiff_t>(row.size));
        TagManager* manager = Make();
        LogCapture capture;
        const StoredReadResult result = ReadTypeChecked(tree, cut, *manager, 0, nullptr, "TagManager");
        EXPECT_TRUE(result.outOfRange);
        EXPECT_TRUE(capture.Contains("is corrupted"));
        // Must hold even where both tags were complete, as with 24 bytes: nothing read before the
        // break may stay registered.
        EXPECT_EQ(manager->StringToTag(core::string("Enemy")), TagManager::kUndefinedTag);
        EXPECT_EQ(manager->NameToLayer(core::string("Ground")), -1);
        EXPECT_EQ(SortingLayerNames(*manager), std::vector<std::string>{"Default"});
    }
}

TEST_F(TagManagerTest, TheTypeCheckedReadTakesAVersionOneLayout)
{
    OldTagManager old;
    old.tags = {core::string("Enemy")};
    // A built-in layer with another stored name, which the read must ignore: layer 0 is still
    // "Default" afterwards.
    old.layers[0] = "Renamed";
    old.layers[8] = "Ground";
    old.layers[31] = "Top";
    old.sortingLayers.resize(2);
    old.sortingLayers[0].name = "Back";
    old.sortingLayers[1].name = "Front";
    const StoredObject stored = StoreObject(old);

    TagManager* manager = Make();
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *manager, 0, nullptr, "TagManager");
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(manager->StringToTag(core::string("Enemy")), 20000u);
    EXPECT_STREQ(manager->LayerToName(0).c_str(), "Default");
    EXPECT_EQ(manager->NameToLayer(core::string("Ground")), 8);
    EXPECT_EQ(manager->NameToLayer(core::string("Top")), 31);
    // Stored unnamed user layers are registered too: the empty name finds the lowest.
    EXPECT_EQ(manager->NameToLayer(core::string("")), 9);
    // Without stored IDs the entry that reset made keeps ID 0, the added one the default 1.
    EXPECT_EQ(SortingLayerNames(*manager), (std::vector<std::string>{"Back", "Front"}));
    EXPECT_EQ(manager->GetSortingLayerUniqueID(0), 0u);
    EXPECT_EQ(manager->GetSortingLayerUniqueID(1), 1u);
    // "Back" has ID 0 and therefore counts as the default layer, so no extra "Default" entry is
    // put in front.
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);

    // Fields the stored data lacks are not registered.
    OldTagManager withoutLayers;
    withoutLayers.withLayerFields = false;
    const StoredObject bare = StoreObject(withoutLayers);
    TagManager* unchanged = Make();
    ReadTypeChecked(bare.tree, bare.bytes, *unchanged, 0, nullptr, "TagManager");
    EXPECT_EQ(unchanged->NameToLayer(core::string("")), -1);
    EXPECT_STREQ(unchanged->LayerToName(4).c_str(), "Water");
    EXPECT_EQ(SortingLayerNames(*unchanged), std::vector<std::string>{"Default"});
}

TEST_F(TagManagerTest, TheStoredLayoutNamesItsFieldsAndTypes)
{
    TypeTree tree;
    BuildTagManagerLayout(tree, *Make());
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "TagManager");
    EXPECT_EQ(root.GetNode().m_Version, 2);

    struct Row
    {
        const char* name;
        const char* elementType;
    };
    // The order matters as well as the names: the loop steps from field to field, and the null
    // check after it shows that no fourth one follows.
    const Row rows[] = {{"tags", "string"}, {"layers", "string"}, {"m_SortingLayers", "SortingLayerEntry"}};
    TypeTreeIterator field = root.FirstChild();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), "vector");
        const TypeTreeIterator element = field.ContainerElement();
        ASSERT_FALSE(element.IsNull());
        EXPECT_STREQ(element.Type(), row.elementType);
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());

    // Steps to the third field, m_SortingLayers, and into its element type, whose name must come
    // before its ID, the order in which TagManagerRecord writes them.
    const TypeTreeIterator entry = root.FirstChild().Next().Next().ContainerElement();
    const TypeTreeIterator name = entry.FirstChild();
    ASSERT_FALSE(name.IsNull());
    EXPECT_STREQ(name.Name(), "name");
    EXPECT_STREQ(name.Type(), "string");
    const TypeTreeIterator uniqueID = name.Next();
    ASSERT_FALSE(uniqueID.IsNull());
    EXPECT_STREQ(uniqueID.Name(), "uniqueID");
    EXPECT_STREQ(uniqueID.Type(), "unsigned int");
    EXPECT_EQ(uniqueID.GetNode().m_ByteSize, 4);
}
