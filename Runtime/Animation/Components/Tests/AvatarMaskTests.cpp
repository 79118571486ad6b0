/*
 * Checks a mask that switches body parts on or off and weights transform paths: the pose mask and
 * skeleton mask derived from it, the messages its users hear, and the bytes it is stored as.
 * AvatarMaskTest works on masks in memory, while AvatarMaskFileTest sends them through whole
 * serialized files. OldMask and OldElement write the same kind of data under older field names, so
 * both reading routes also have to map renamed fields. The tests register the class through
 * InitializeClass before they load those old names.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
class AvatarMaskTest : public AnimationClipTest
{
protected:
    AvatarMask* MakeMask()
    {
        AvatarMask* mask = static_cast<AvatarMask*>(CreateObjectOfType(AvatarMask::GetClassTypeRecord()));
        m_Objects.push_back(mask);
        return mask;
    }
    // A user of `mask` whose messages land in ClipTestHeard().
    void Watch(AvatarMask& mask)
    {
        TestMotionUser* user = static_cast<TestMotionUser*>(CreateObjectOfType(TestMotionUser::GetClassTypeRecord()));
        m_Objects.push_back(user);
        mask.AddObjectUser(user->m_Uses);
    }
    // Returns how many messages arrived since the last call and empties the list, so each
    // expectation counts only what happened after the one before it.
    size_t Heard()
    {
        const size_t heard = ClipTestHeard().size();
        ClipTestHeard().clear();
        return heard;
    }
};

// Takes the type tree and the bytes from the same mask, because ReadTypeChecked needs a tree that
// describes exactly the bytes it is given.
StoredObject StoreMask(AvatarMask& mask)
{
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &mask, int32_t(sizeof(AvatarMask)));
    build.TransferRoot(mask, "AvatarMask");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(mask);
    return stored;
}

// An older mask: its parts list of any length and its elements under the old names.
struct OldElement
{
    core::string path{};
    float weight = 0.0f;
    static const char* GetTypeString() { return "TransformMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(weight, "weight");
    }
};
} // namespace

// An explicit specialization cannot sit inside the unnamed namespace, so that closes here and
// opens again below. It also has to come before any use that would instantiate the trait for
// OldElement.
template<>
struct IsByteRelocatable<OldElement> : std::true_type
{
};

namespace
{
// Writes name, parts, elements in that order. The parts list carries its own length, so a test can
// store fewer or more than the thirteen parts a mask has.
struct OldMask
{
    core::string name{};
    dynamic_array<uint32_t> parts{kMemTempAlloc};
    dynamic_array<OldElement> elements{kMemTempAlloc};
    static const char* GetTypeString() { return "AvatarMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(parts, "m_Mask");
        transfer.Transfer(elements, "elements");
    }
};
} // namespace

TEST_F(AvatarMaskTest, BodyPartsSetTheirPoseMaskBits)
{
    AvatarMask* mask = MakeMask();
    // A new mask has every part active, which gives 32 + 32 + 6 = 70 set bits.
    HumanPoseMask all = mask->GetHumanPoseMask();
    EXPECT_EQ(all.word0, 0xFFFFFFFFu);
    EXPECT_EQ(all.word1, 0xFFFFFFFFu);
    EXPECT_EQ(all.word2, 0x3Fu);

    mask->SetBodyPart(kAvatarMaskLeftFootIK, false);
    const HumanPoseMask noLeftFoot = mask->GetHumanPoseMask();
    EXPECT_EQ(noLeftFoot.word1, 0xFFFFFFFFu & ~0x01000000u);
    // Bit 56 is bit 24 of word1 (32 + 24), the one cleared from 0x01000000 above.
    EXPECT_FALSE(noLeftFoot.Test(56));
    // One foot switched off is enough to make this false; all other parts are still active here.
    EXPECT_FALSE(mask->HasFeetIK());

    // Each part alone: its own bits, none of another part's; together they are the whole mask.
    struct Row
    {
        int32_t part;
        uint32_t word0, word1, word2;
    };
    // A part's bits may be split over the words. Part 4, for example, owns bits 30 and 31 of
    // word0, bits 0 to 5 of word1 (a run from 30 to 37) and bit 3 of word2, which is bit 67.
    const Row rows[] = {{0, 0x1u, 0, 0}, {1, 0x3FEu, 0xC0000000u, 0x1u}, {2, 0x3FFC00u, 0, 0x2u}, {3, 0x3FC00000u, 0, 0x4u},
        {4, 0xC0000000u, 0x3Fu, 0x8u}, {5, 0, 0x7FC0u, 0x10u}, {6, 0, 0xFF8000u, 0x20u}, {7, 0, 0x10000000u, 0},
        {8, 0, 0x20000000u, 0}, {9, 0, 0x01000000u, 0}, {10, 0, 0x02000000u, 0}, {11, 0, 0x04000000u, 0},
        {12, 0, 0x08000000u, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.part);
        // Sets every part, not just the row's own, so nothing stays active from the row before.
        for (int32_t part = 0; part < kAvatarMaskBodyPartCount; ++part)
            mask->SetBodyPart(part, part == row.part);
        const HumanPoseMask alone = mask->GetHumanPoseMask();
        EXPECT_EQ(alone.word0, row.word0);
        EXPECT_EQ(alone.word1, row.word1);
        EXPECT_EQ(alone.word2, row.word2);
    }
    // The last row left only part 12 active, so both results below depend on Reset switching the
    // others on again.
    mask->Reset();
    EXPECT_EQ(mask->GetHumanPoseMask().word2, 0x3Fu);
    EXPECT_TRUE(mask->HasFeetIK());
}

TEST_F(AvatarMaskTest, OnlyChangesReachTheUsers)
{
    AvatarMask* mask = MakeMask();
    Watch(*mask);
    // The part is already active and the count is already 0, so neither call has anything to
    // report.
    mask->SetBodyPart(3, true);
    mask->SetTransformCount(0);
    EXPECT_EQ(Heard(), 0u) << "nothing changed";
    // Growing by two entries sends one message, not one per entry. New entries have an empty path
    // and weight 0.
    mask->SetTransformCount(2);
    EXPECT_EQ(Heard(), 1u);
    EXPECT_EQ(mask->GetTransformPath(1), "");
    EXPECT_EQ(mask->GetTransformWeight(1), 0.0f);
    mask->SetTransformPath(1, "A");
    mask->SetTransformPath(1, "A");
    // Two calls, one message: the second stores the same path again.
    EXPECT_EQ(Heard(), 1u);
    mask->SetTransformWeight(1, 0.5f);
    mask->SetTransformWeight(1, 0.5f);
    EXPECT_EQ(Heard(), 1u);
    // NaN compares unequal even to itself, so a check for a changed value succeeds on both calls.
    mask->SetTransformWeight(1, std::nanf(""));
    mask->SetTransformWeight(1, std::nanf(""));
    EXPECT_EQ(Heard(), 2u) << "a NaN weight always counts as a change";
    // A negative count is taken as 0. Going from two entries to none is one change.
    mask->SetTransformCount(-3);
    EXPECT_EQ(mask->GetTransformCount(), 0);
    EXPECT_EQ(Heard(), 1u);
    // Nothing differs from the state before, yet users are told: a load reports without comparing.
    mask->ApplyLoadedState(0);
    EXPECT_EQ(Heard(), 1u) << "a loaded mask tells its users";
}

TEST_F(AvatarMaskTest, TransformPathsHashIntoASkeletonMask)
{
    AvatarMask* mask = MakeMask();
    CountingBlobAllocator blobs;
    EXPECT_EQ(mask->GetSkeletonMask(blobs), nullptr) << "no entries, no mask";
    mask->SetTransformCount(3);
    mask->SetTransformPath(0, "Hips");
    mask->SetTransformWeight(0, 1.0f);
    mask->SetTransformPath(1, "Hips/Spine");
    mask->SetTransformWeight(1, 0.25f);
    // The length 9 covers four letters, the zero and four more letters. Without it the string
    // would end at the zero and the case would not be tested.
    mask->SetTransformPath(2, core::string("Hips\0Tail", 9));
    SkeletonMask* skeleton = mask->GetSkeletonMask(blobs);
    ASSERT_NE(skeleton, nullptr);
    // Entries 0 and 2 hash alike but both stay: entries are not merged by hash.
    ASSERT_EQ(skeleton->m_Count, 3u);
    EXPECT_EQ(skeleton->m_Data[0].m_PathHash, 0xDED10611u);
    EXPECT_EQ(skeleton->m_Data[1].m_PathHash, 0x8C21C2CEu);
    EXPECT_EQ(skeleton->m_Data[1].m_Weight, 0.25f);
    EXPECT_EQ(skeleton->m_Data[2].m_PathHash, 0xDED10611u) << "only the bytes before the zero";
    // The mask goes back to the allocator that made it, which is what lets the live block count
    // return to 0.
    DestroySkeletonMask(skeleton, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

TEST_F(AvatarMaskTest, TheStoredFormKeepsThirteenPartsAndReadsTheOldNames)
{
    AvatarMask* mask = MakeMask();
    mask->SetBodyPart(2, false);
    mask->SetTransformCount(1);
    mask->SetTransformPath(0, "Arm/Hand");
    mask->SetTransformWeight(0, 0.5f);
    const StoredObject stored = StoreMask(*mask);
    StoredBytes expected(false);
    // The leading 0 is the length of the empty name, and 13 is the length of the parts list.
    expected.I32(0).I32(13);
    for (int32_t part = 0; part < 13; ++part)
        expected.I32(part == 2 ? 0 : 1);
    // One entry follows: the count, the path, then the weight.
    expected.I32(1).Text("Arm/Hand").Value(0.5f);
    EXPECT_EQ(stored.bytes, expected.Bytes());

    AvatarMask* read = MakeMask();
    // The field names are current, so no rename registry is passed, unlike the older data below.
    ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "AvatarMask");
    EXPECT_FALSE(read->GetBodyPart(2));
    EXPECT_TRUE(read->GetBodyPart(3));
    ASSERT_EQ(read->GetTransformCount(), 1);
    EXPECT_EQ(read->GetTransformPath(0), "Arm/Hand");

    // Older data: five parts (the rest stay active) and the old element names; then a list of
    // twenty parts, of which the first thirteen count.
    AvatarMask::InitializeClass();
    // Parts alternate from inactive, so five stored parts are 0, 1, 0, 1, 0.
    for (uint32_t stored : {5u, 20u})
    {
        SCOPED_TRACE(stored);
        OldMask older;
        for (uint32_t i = 0; i < stored; ++i)
            older.parts.push_back(i % 2);
        older.elements.resize_initialized(1);
        older.elements[0].path = "Leg";
        older.elements[0].weight = 0.75f;
        StoredObject oldForm = StoreObject(older);
        AvatarMask* loaded = MakeMask();
        ReadTypeChecked(oldForm.tree, oldForm.bytes, *loaded, 0, GetFieldRenameRegistry(), "AvatarMask");
        // Part 6 shows both cases: with five stored it lies past the list and stays active, with
        // twenty it reads the stored 6 % 2 = 0 and is inactive.
        for (int32_t part = 0; part < 13; ++part)
            EXPECT_EQ(loaded->GetBodyPart(part), uint32_t(part) >= stored || part % 2 == 1) << part;
        ASSERT_EQ(loaded->GetTransformCount(), 1);
        EXPECT_EQ(loaded->GetTransformPath(0), "Leg");
        EXPECT_EQ(loaded->GetTransformWeight(0), 0.75f);
    }
}

namespace
{
// Masks written into whole files by the serialized-file writer and read by the file reader.
class AvatarMaskFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        SetUpObjectModelForTest().Build();
        AvatarMask::InitializeClass();
    }
    // Undoes SetUp in reverse: the masks are destroyed while the object model still stands, and
    // the base fixture goes last.
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    AvatarMask* MakeMask()
    {
        AvatarMask* mask = static_cast<AvatarMask*>(CreateObjectOfType(AvatarMask::GetClassTypeRecord()));
        m_Objects.push_back(mask);
        return mask;
    }
    // Loads the object stored under ID 1 into a new mask, so callers must add theirs under that
    // ID. A failed open is reported with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    AvatarMask* Read(const SerializedFileFixture& fixture)
    {
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        AvatarMask* loaded = MakeMask();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        return loaded;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AvatarMaskFileTest, AMaskComesBackFromEveryFileFormAndItsOldNamesLoad)
{
    AvatarMask* source = MakeMask();
    // The values differ from a new mask's, where every part is active, so a field lost on the way
    // shows up.
    source->SetBodyPart(kAvatarMaskLeftFootIK, false);
    source->SetBodyPart(2, false);
    source->SetTransformCount(2);
    source->SetTransformPath(0, "Hips");
    source->SetTransformPath(1, "Hips/Spine");
    source->SetTransformWeight(1, 0.25f);
    const struct
    {
        const char* name;
        uint32_t version;
        bool bigEndian;
        bool typeTrees;
    } forms[] = {{"trees", 17, false, true}, {"no trees", 17, false, false}, {"big-endian trees", 17, true, true},
        {"version 15", 15, false, true}};
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.name);
        SerializedFileFixture fixture;
        fixture.version = form.version;
        fixture.bigEndian = form.bigEndian;
        fixture.typeTrees = form.typeTrees;
        fixture.AddObject(*source, 1);
        AvatarMask* loaded = Read(fixture);
        for (int32_t part = 0; part < kAvatarMaskBodyPartCount; ++part)
            EXPECT_EQ(loaded->GetBodyPart(part), source->GetBodyPart(part)) << part;
        EXPECT_FALSE(loaded->HasFeetIK());
        ASSERT_EQ(loaded->GetTransformCount(), 2);
        EXPECT_EQ(loaded->GetTransformPath(1), "Hips/Spine");
        EXPECT_EQ(loaded->GetTransformWeight(1), 0.25f);
    }

    // The old names "elements", "path" and "weight", under a file's own tree.
    OldMask older;
    // All thirteen parts are stored here, so the inactive part 4 and active part 5 below both come
    // from the file.
    older.parts.resize_initialized(13, 1);
    older.parts[4] = 0;
    older.elements.resize_initialized(1);
    older.elements[0].path = "Leg";
    older.elements[0].weight = 0.75f;
    StoredObject oldForm = StoreObject(older);
    SerializedFileFixture fixture;
    // The persistent type ID marks the bytes as an AvatarMask, although an OldMask wrote them.
    fixture.AddStoredObject(AvatarMask::GetClassTypeRecord()->persistentTypeID, oldForm.tree, oldForm.bytes, 1);
    AvatarMask* loaded = Read(fixture);
    EXPECT_FALSE(loaded->GetBodyPart(4));
    EXPECT_TRUE(loaded->GetBodyPart(5));
    ASSERT_EQ(loaded->GetTransformCount(), 1);
    EXPECT_EQ(loaded->GetTransformPath(0), "Leg");
    EXPECT_EQ(loaded->GetTransformWeight(0), 0.75f);
}
