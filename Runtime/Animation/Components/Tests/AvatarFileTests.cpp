// Avatars in a serialized file written by the project's writer and loaded by the stored-object
// manager: a humanoid and a generic avatar come back with their blobs and path tables, and a file
// whose stored size claims 4 GiB loads without reserving it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Writes avatars into scratch files and loads them back through m_Manager, with an object model
// set up and removed around each test.
class AvatarFileTest : public StoredObjectScratchTest
{
protected:
    void SetUp() override
    {
        StoredObjectScratchTest::SetUp();
        SetUpObjectModelForTest().Build();
    }
    void TearDown() override
    {
        // Pending loads are finished first so that no avatar turns up after the sweep below. The
        // sweep goes by type, because tests do not keep the loaded avatars to destroy them.
        m_Manager->IntegrateAllPending();
        DestroyObjectsOfType(Avatar::GetClassTypeRecord());
        TearDownObjectModelForTest();
        StoredObjectScratchTest::TearDown();
    }
    Avatar* NewAvatar(const char* name)
    {
        Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        avatar->SetName(name);
        return avatar;
    }
    // Loads the object through its instance ID. The result is null when nothing could be loaded or
    // the object is of another type, so callers assert on it before use.
    const Avatar* Load(const core::string& path, int32_t localID)
    {
        Object* object = DereferencePPtr(m_Manager->GetInstanceIDForPathAndLocalID(path, localID));
        return object != nullptr && object->IsDerivedFrom(*Avatar::GetClassTypeRecord()) ? static_cast<const Avatar*>(object)
                                                                                          : nullptr;
    }

    // The original humanoid's answers by bone index, kept here because the original is destroyed
    // before the file is loaded.
    std::vector<int32_t> m_Nodes;
    std::vector<float> m_Lengths;
};
} // namespace

TEST_F(AvatarFileTest, AHumanoidAndAGenericAvatarComeBackFromAFile)
{
    // The fixture lives outside the block and the source avatars inside it, so the file is written
    // after they are gone and can hold only what AddObject took from them.
    SerializedFileFixture fixture;
    {
        HumanoidAvatar humanoid;
        Avatar* human = NewAvatar("Body");
        AvatarPathTable table;
        InsertPathInTOS(table, "Hips");
        InsertPathInTOS(table, "Hips/Spine");
        human->SetAsset(*humanoid.constant, table);
        // The number is the object's local ID in the file, by which Load asks for it later.
        fixture.AddObject(*human, 1);

        ChainedBlobAllocator scratch(kMemAnimation);
        Skeleton* skeleton = CreateSkeleton(3, 0, scratch);
        // Makes a chain of three: node 1 hangs below node 0, and node 2 below node 1.
        skeleton->m_Node.Get()[1].m_ParentId = 0;
        skeleton->m_Node.Get()[2].m_ParentId = 1;
        AvatarConstant generic;
        generic.m_AvatarSkeleton.Set(skeleton);
        // A stored avatar always has both poses: a missing one reads back as an empty pose, which
        // the load refuses.
        generic.m_AvatarSkeletonPose.Set(CreateSkeletonPose(*skeleton, scratch));
        generic.m_DefaultPose.Set(CreateSkeletonPose(*skeleton, scratch));
        // Points at the last node of the chain; the loaded avatar has to report root motion again.
        generic.m_RootMotionBoneIndex = 2;
        Avatar* prop = NewAvatar("Prop");
        prop->SetAsset(generic, AvatarPathTable());
        fixture.AddObject(*prop, 2);
        // The humanoid's answers, to compare the loaded one with.
        for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
        {
            m_Nodes.push_back(human->GetHumanBoneSkeletonIndex(bone));
            m_Lengths.push_back(human->GetAxisLength(bone));
        }
        // Destroying the originals ensures that the checks below look at loaded objects only.
        DestroyObjectInstance(human);
        DestroyObjectInstance(prop);
    }
    const core::string path(WriteScratchFile("avatars", WriteSerializedFile(fixture)).c_str());
    const Avatar* human = Load(path, 1);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(std::string(human->GetName()), "Body");
    ASSERT_TRUE(human->IsHuman());
    EXPECT_EQ(human->GetTOS().size(), 2u);
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        EXPECT_EQ(human->GetHumanBoneSkeletonIndex(bone), m_Nodes[size_t(bone)]) << bone;
        // Lengths are compared exactly, since floats stored in binary come back bit for bit.
        EXPECT_EQ(human->GetAxisLength(bone), m_Lengths[size_t(bone)]) << bone;
    }
    const Avatar* prop = Load(path, 2);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(prop->IsValid());
    EXPECT_FALSE(prop->IsHuman());
    EXPECT_TRUE(prop->HasRootMotion());
    EXPECT_EQ(prop->GetAsset()->m_AvatarSkeleton.Get()->m_Count, 3u);
}

TEST_F(AvatarFileTest, AStoredSizeOfFourGibibytesLoadsWithoutReservingIt)
{
    SerializedFileFixture fixture;
    // An empty name is stored as its length alone, which puts the stored size at a fixed offset of
    // 4 in the object's bytes.
    Avatar* empty = NewAvatar("");
    fixture.AddObject(*empty, 1);
    // The object's own bytes, to find them in the file: the stored size follows the empty name's
    // 4-byte length.
    const std::vector<uint8_t> object = WriteStoredBytes<BinaryStreamWriteTransfer>(*empty);
    DestroyObjectInstance(empty);
    std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
    const auto found = std::search(bytes.begin(), bytes.end(), object.begin(), object.end());
    // Without a match there would be no valid position to patch, so the test stops here.
    ASSERT_NE(found, bytes.end());
    const size_t at = size_t(found - bytes.begin()) + 4;
    // Four bytes of 0xFF read as 0xFFFFFFFF in either byte order, one byte short of 4 GiB.
    for (int k = 0; k < 4; ++k)
        bytes[at + size_t(k)] = 0xFF;
    const core::string path(WriteScratchFile("huge-size", bytes).c_str());
    const Avatar* avatar = Load(path, 1);
    ASSERT_NE(avatar, nullptr);
    // The claimed size is kept as it was read, which shows that the patch hit the right field.
    EXPECT_EQ(avatar->GetAvatarSize(), 0xFFFFFFFFu);
    ASSERT_GE(avatar->GetAllocator().GetBlockCount(), 1u);
    // The first block may not be larger than the whole file, so the reservation follows the data
    // at hand and not the claimed size.
    EXPECT_LE(avatar->GetAllocator().GetBlockCapacity(0), bytes.size());
}
