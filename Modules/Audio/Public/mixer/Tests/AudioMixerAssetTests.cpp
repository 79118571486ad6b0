// The mixer's group and snapshot assets: their stored forms, their GUIDs on loading and cloning,
// and the depth-first group search by GUID.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Owns the objects a test makes through Make or Group and destroys them in TearDown, so their raw
// pointers stay usable for the whole test body.
class AudioMixerAssetTest : public testing::Test
{
protected:
    // Objects are created from their class's type record, so the classes are registered before any
    // test body runs.
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }

    template<class T>
    T* Make(const char* name = "")
    {
        auto* made = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        EXPECT_NE(made, nullptr);
        made->SetName(name);
        m_Objects.push_back(made);
        return made;
    }
    // Sets the first GUID word alone. The others keep GUID's defaults, so a GUID built the same
    // way elsewhere in a test compares equal to the group's.
    AudioMixerGroup* Group(const char* name, uint32_t guidWord)
    {
        AudioMixerGroup* group = Make<AudioMixerGroup>(name);
        GUID guid;
        guid.data[0] = guidWord;
        group->SetGroupID(guid);
        return group;
    }

    // Objects obtained by other means than Make, such as a clone, have to be added here by hand to
    // be destroyed.
    std::vector<Object*> m_Objects;
};

// Version 4, variant 10: the bits GenerateGUID's random bytes carry (byte 6's high nibble, byte 8's
// top two bits; byte 0 is the low byte of the first word).
bool IsVersion4(const GUID& guid)
{
    // The second word holds bytes 4 to 7, so byte 6 is its bits 16 to 23. With 0x00470000 there,
    // byte 6 is 0x47 and its high nibble is 4; a byte 8 of 0xA3 has the top bits 10, which is 2.
    const uint32_t byte6 = (guid.data[1] >> 16) & 0xFFu;
    const uint32_t byte8 = guid.data[2] & 0xFFu;
    return (byte6 >> 4) == 4 && (byte8 >> 6) == 2;
}

// Builds the type tree of the object's stored form and lists the root's direct children as name
// and type pairs. Nested nodes are not entered, so a list of children shows up as one "vector"
// entry.
template<class T>
std::vector<std::pair<std::string, std::string>> StoredFields(T& object, const char* className)
{
    TypeTree tree;
    BuildStoredTree(tree, object, className);
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.Type());
    return fields;
}
} // namespace

TEST_F(AudioMixerAssetTest, TheStoredFormsListTheirFieldsInOrder)
{
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Comparing whole vectors catches a renamed, missing, added or moved field alike. The
    // parentheses around the expected list keep its commas from being taken as macro argument
    // separators.
    EXPECT_EQ(StoredFields(*Make<AudioMixerGroup>(), "AudioMixerGroup"),
        (Fields{{"m_Name", "string"}, {"m_AudioMixer", "PPtr<AudioMixer>"}, {"m_GroupID", "GUID"},
            {"m_Children", "vector"}}));
    EXPECT_EQ(StoredFields(*Make<AudioMixerSnapshot>(), "AudioMixerSnapshot"),
        (Fields{{"m_Name", "string"}, {"m_AudioMixer", "PPtr<AudioMixer>"}, {"m_SnapshotID", "GUID"}}));
}

TEST_F(AudioMixerAssetTest, AGroupAndASnapshotReadBackTheirReferencesAndGUIDs)
{
    FileReferenceScope references;
    AudioMixerGroup* child = Group("Music", 7);
    AudioMixerGroup* group = Group("Master", 5);
    // The child's ID serves as the mixer reference, since the test compares the reference as a
    // number and never follows it.
    group->SetAudioMixer(child->GetInstanceID());
    group->AddChild(child->GetInstanceID());
    // A null child is stored as an entry of its own: the list reads back with two elements, the
    // second 0, rather than being shortened.
    group->AddChild(0);
    AudioMixerGroup* read = Make<AudioMixerGroup>();
    ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*group), *read);
    EXPECT_EQ(read->GetName(), core::string("Master"));
    EXPECT_EQ(read->GetAudioMixer(), child->GetInstanceID());
    EXPECT_EQ(read->GetGroupID().data[0], 5u);
    ASSERT_EQ(read->GetChildren().size(), 2u);
    EXPECT_EQ(read->GetChildren()[0].m_InstanceID, child->GetInstanceID());
    EXPECT_EQ(read->GetChildren()[1].m_InstanceID, 0);

    // An empty children list is stored as size 0 after the GUID: 4 bytes at the end.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*child);
    // Guards the iterator arithmetic below, which would start before the beginning of a shorter
    // buffer.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>("Quiet");
    GUID id;
    // The last word is used here and the first word for the groups, so between them the two round
    // trips cover both ends of a GUID.
    id.data[3] = 0xABCDu;
    snapshot->SetSnapshotID(id);
    snapshot->SetAudioMixer(group->GetInstanceID());
    AudioMixerSnapshot* readSnapshot = Make<AudioMixerSnapshot>();
    ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*snapshot), *readSnapshot);
    EXPECT_EQ(readSnapshot->GetName(), core::string("Quiet"));
    EXPECT_EQ(readSnapshot->GetAudioMixer(), group->GetInstanceID());
    EXPECT_EQ(readSnapshot->GetSnapshotID().data[3], 0xABCDu);
}

// The argument decides what happens to the GUID: 0 and 8 leave it as it was, 4 replaces it with a
// generated one.
TEST_F(AudioMixerAssetTest, OnlyObjectsMadeAtRunTimeTakeAFreshVersion4GUID)
{
    AudioMixerGroup* group = Group("SFX", 9);
    group->ApplyLoadedState(0);
    group->ApplyLoadedState(8);
    EXPECT_EQ(group->GetGroupID().data[0], 9u);
    group->ApplyLoadedState(4);
    EXPECT_TRUE(IsVersion4(group->GetGroupID()));
    // A random first word could equal 9 only by a chance of about one in four billion.
    EXPECT_NE(group->GetGroupID().data[0], 9u);

    AudioMixerSnapshot* first = Make<AudioMixerSnapshot>();
    AudioMixerSnapshot* second = Make<AudioMixerSnapshot>();
    first->ApplyLoadedState(0);
    // No GUID was set on this snapshot, and the argument 0 does not supply one, so it is still
    // invalid here.
    EXPECT_FALSE(first->GetSnapshotID().IsValid());
    first->ApplyLoadedState(4);
    second->ApplyLoadedState(4);
    EXPECT_TRUE(IsVersion4(first->GetSnapshotID()));
    EXPECT_TRUE(IsVersion4(second->GetSnapshotID()));
    EXPECT_NE(first->GetSnapshotID(), second->GetSnapshotID());
}

// The original has to keep its GUID while the copy gets a generated one; sharing it would make a
// search by GUID report both groups.
TEST_F(AudioMixerAssetTest, ACloneOfAGroupGetsItsOwnGUID)
{
    AudioMixerGroup* group = Group("Music", 11);
    Object* clone = CloneObject(*group);
    ASSERT_NE(clone, nullptr);
    m_Objects.push_back(clone);
    const AudioMixerGroup& copy = static_cast<const AudioMixerGroup&>(*clone);
    EXPECT_EQ(group->GetGroupID().data[0], 11u);
    EXPECT_NE(copy.GetGroupID(), group->GetGroupID());
    EXPECT_TRUE(IsVersion4(copy.GetGroupID()));
}

// Results come in the order the walk meets the groups, not in the order the GUIDs are asked for.
TEST_F(AudioMixerAssetTest, CollectingByGUIDWalksTheTreeDepthFirst)
{
    // master -> (A -> (C), B), and a child that resolves to nothing.
    AudioMixerGroup* master = Group("Master", 1);
    AudioMixerGroup* a = Group("A", 2);
    AudioMixerGroup* b = Group("B", 3);
    AudioMixerGroup* c = Group("C", 4);
    master->AddChild(a->GetInstanceID());
    // Placed between A and B so that the walk has to carry on past the missing object to reach B.
    master->AddChild(987654);
    master->AddChild(b->GetInstanceID());
    a->AddChild(c->GetInstanceID());
    struct Case
    {
        std::vector<uint32_t> guids;
        std::vector<AudioMixerGroup*> found;
    };
    // The walk visits Master, A, C, B. Asking for 4 then 1 therefore gives Master before C, and 3
    // then 2 gives A before B. A GUID listed twice reports its group twice, and an unknown one
    // adds nothing.
    const Case cases[] = {
        {{4, 1}, {master, c}},
        {{3, 2}, {a, b}},
        {{4, 4}, {c, c}},
        {{99}, {}},
    };
    for (const Case& row : cases)
    {
        std::vector<GUID> guids(row.guids.size());
        for (size_t i = 0; i < guids.size(); ++i)
            guids[i].data[0] = row.guids[i];
        dynamic_array<int32_t> result(kMemTempAlloc);
        master->CollectGroupsByGUID(guids.data(), guids.size(), result);
        ASSERT_EQ(result.size(), row.found.size());
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_EQ(result[i], row.found[i]->GetInstanceID()) << i;
    }
    // A tree that loops back on itself (bad data) ends.
    c->AddChild(master->GetInstanceID());
    // The loop leads the walk back to Master, so one GUID must be found more than once. How often
    // is left open; what matters is that the call returns.
    GUID guid;
    guid.data[0] = 1;
    dynamic_array<int32_t> result(kMemTempAlloc);
    master->CollectGroupsByGUID(&guid, 1, result);
    EXPECT_GT(result.size(), 1u);
}

// The table has no entry for 600, so that child must come through unchanged between two references
// that do change.
TEST_F(AudioMixerAssetTest, RemappingVisitsTheMixerThenEveryChildAndWritesBack)
{
    AudioMixerGroup* group = Group("Master", 1);
    group->SetAudioMixer(500);
    group->AddChild(600);
    group->AddChild(700);
    TableRemap remap({{500, 501}, {700, 701}});
    PPtrRemapTransfer transfer;
    // The second argument of Init turns writing back on; the second half of the test passes false.
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    group->TransferReferenceRemap(transfer);
    // The functor sees the mixer first and then the children in list order, including the one it
    // has no mapping for.
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{500, 600, 700}));
    EXPECT_EQ(group->GetAudioMixer(), 501);
    ASSERT_EQ(group->GetChildren().size(), 2u);
    EXPECT_EQ(group->GetChildren()[0].m_InstanceID, 600);
    EXPECT_EQ(group->GetChildren()[1].m_InstanceID, 701);
    // A remap that does not write back leaves the references.
    TableRemap readOnly(std::map<int32_t, int32_t>{{501, 9}});
    transfer.Init(kNoTransferOptions, false);
    transfer.SetRemapFunctor(&readOnly);
    group->TransferReferenceRemap(transfer);
    // The table maps 501 to 9, so an unchanged 501 shows that the result was dropped.
    EXPECT_EQ(group->GetAudioMixer(), 501);
}

// The test mixer's constant and assets agree: the GUIDs of the groups whose paths match a text,
// looked up from the master asset, give those group assets in tree order.
TEST_F(AudioMixerAssetTest, TheTestMixersGroupsAreFoundFromTheConstantsMatches)
{
    AudioMixerBlobAllocator blobs;
    AudioMixerConstant constant;
    ASSERT_TRUE(BuildTestMixerConstant(constant, blobs));
    {
        // The inner scope destroys the asset objects before the constant's arrays are released.
        TestMixerAssets assets;
        struct Case
        {
            const char* text;
            std::vector<uint32_t> groups;
        };
        // "Master" is part of each group's path, as in "/Master/Music", and so selects all three
        // groups. "Nope" selects none, which also runs the search with a GUID count of 0.
        const Case cases[] = {{"Master", {TestMixer::kMaster, TestMixer::kMusic, TestMixer::kSFX}},
            {"Music", {TestMixer::kMusic}}, {"Nope", {}}};
        for (const Case& row : cases)
        {
            dynamic_array<GUID> guids(kMemTempAlloc);
            FindAudioMixerGroupsMatching(constant, row.text, guids);
            dynamic_array<int32_t> found(kMemTempAlloc);
            assets.groups[TestMixer::kMaster]->CollectGroupsByGUID(guids.data(), guids.size(), found);
            ASSERT_EQ(found.size(), row.groups.size()) << row.text;
            // The expected numbers index the asset array directly, because assets and constant
            // records both follow the Group enum.
            for (size_t i = 0; i < found.size(); ++i)
                EXPECT_EQ(found[i], assets.groups[row.groups[i]]->GetInstanceID()) << row.text;
        }
        EXPECT_EQ(assets.snapshots[1]->GetName(), core::string("Quiet"));
    }
    // The arrays came from this allocator and go back to the same one.
    ReleaseAudioMixerConstantArrays(constant, blobs);
}
