/*
 * Checks that avatar records survive storing, reading and cloning, and that avatars stored at an
 * older version gain the records they lack. FillAvatar builds one fixed avatar in a holder.
 * OlderAvatarHolder writes it with a chosen version and choice of field names, and AvatarHolder
 * reads the result through the type-checked reader. The last test uses the plain binary transfers
 * instead, then lays avatars out as single blobs.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"
#include "Runtime/Animation/Blobs/BlobClone.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// An avatar as a stored object at a chosen class version, its records from the holder's allocator.
struct AvatarHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;
    int32_t storedVersion = kAvatarConstantVersion;

    static const char* GetTypeString() { return "AvatarHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set before the avatar is transferred, because a read needs somewhere to take the records
        // from, and cleared afterwards so that the transfer keeps no pointer into this holder.
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(avatar, "m_Avatar");
        transfer.SetBlobAllocator(nullptr);
    }
};

// The same fields written under an older version, the avatar skeleton under its old name.
struct OlderAvatarHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;
    int32_t version = 1;
    bool oldNames = false;
    static const char* GetTypeString() { return "AvatarHolder"; }
    // Defined below the traits, since its body needs OlderAvatar complete and
    // SerializeTraits<OlderAvatar> already specialised.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
// Points back to its holder, so that the static Transfer of the traits can reach the version and
// the choice of names along with the avatar. It owns nothing.
struct OlderAvatar
{
    OlderAvatarHolder* holder;
};
} // namespace

template<>
struct SerializeTraits<OlderAvatar>
{
    // Stored under the real type's name, which is also the name the field renames are registered
    // for.
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    static void Transfer(OlderAvatar& data, TransferFunction& transfer)
    {
        AvatarConstant& a = data.holder->avatar;
        transfer.SetVersion(data.holder->version);
        // The root-motion skeleton, its pose and index array, and the human reverse index are
        // written at no version, so whatever a reader finds in them was built while reading.
        TransferOffsetPtr(transfer, a.m_AvatarSkeleton, data.holder->oldNames ? "m_Skeleton" : "m_AvatarSkeleton");
        TransferOffsetPtr(transfer, a.m_AvatarSkeletonPose, data.holder->oldNames ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        TransferOffsetPtr(transfer, a.m_Human, "m_Human");
        TransferBlobArray(transfer, a.m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        transfer.Transfer(a.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<OlderAvatar> = false;

template<class TransferFunction>
void OlderAvatarHolder::Transfer(TransferFunction& transfer)
{
    transfer.SetBlobAllocator(&blobs);
    OlderAvatar older{this};
    transfer.Transfer(older, "m_Avatar");
    transfer.SetBlobAllocator(nullptr);
}

namespace
{
// Each node's parent is the one before it, and the root gets -1. With count 3 and firstID 10 the
// parents are -1, 0, 1 and the IDs 10, 11, 12.
Skeleton* MakeChain(uint32_t count, BlobAllocator& blobs, uint32_t firstID)
{
    Skeleton* skeleton = CreateSkeleton(count, 0, blobs);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i] = firstID + i;
    }
    return skeleton;
}

// A 3-node avatar skeleton with a pose, and a 2-node human mapped onto avatar nodes 2 and 1.
template<class Holder>
void FillAvatar(Holder& holder)
{
    AvatarConstant& avatar = holder.avatar;
    avatar.m_AvatarSkeleton = MakeChain(3, holder.blobs, 10);
    SkeletonPose* pose = CreateSkeletonPose(*avatar.m_AvatarSkeleton, holder.blobs);
    pose->m_X[2].t.z = 4.0f;
    avatar.m_AvatarSkeletonPose = pose;
    Human* human = new (holder.blobs.Allocate(sizeof(Human), alignof(Human))) Human();
    human->m_Skeleton = MakeChain(2, holder.blobs, 20);
    avatar.m_Human = human;
    AllocateBlobArray(avatar.m_HumanSkeletonIndexArray, 2, holder.blobs);
    // Avatar node 0 is left without a human node, so the reverse of this array is -1, 1, 0 and
    // cannot be mistaken for a copy or for the identity.
    avatar.m_HumanSkeletonIndexArray[0] = 2;
    avatar.m_HumanSkeletonIndexArray[1] = 1;
    avatar.m_RootMotionBoneIndex = 1;
}
} // namespace

// Stores the filled avatar at each version and reads it into a current holder. The case with bone
// -1 shows that the root-motion records depend on the bone index while the reverse index does not.
TEST(AvatarConstantTransfer, OlderAvatarsGainTheirRootMotionSkeletonAndReverseIndex)
{
    struct Case
    {
        const char* name;
        int32_t version;
        int32_t rootMotionBone;
        bool rootMotionBuilt;
        bool reverseBuilt;
    };
    const Case cases[] = {
        {"version 1 with a root-motion bone", 1, 1, true, true},
        {"version 1 without one", 1, -1, false, true},
        {"version 2: the reverse index only", 2, 1, false, true},
        {"version 3 reads as stored", 3, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OlderAvatarHolder older;
        FillAvatar(older);
        older.version = c.version;
        older.avatar.m_RootMotionBoneIndex = c.rootMotionBone;
        StoredObject stored = StoreObject(older);
        AvatarHolder read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        const AvatarConstant& avatar = read.avatar;
        ASSERT_FALSE(avatar.m_AvatarSkeleton.IsNull());
        EXPECT_EQ(avatar.m_RootMotionSkeleton.IsNull(), !c.rootMotionBuilt);
        if (c.rootMotionBuilt)
        {
            EXPECT_EQ(avatar.m_RootMotionSkeleton->m_Count, 3u);
            EXPECT_EQ(avatar.m_RootMotionSkeleton->m_ID[2], 12u);
            ASSERT_FALSE(avatar.m_RootMotionSkeletonPose.IsNull());
            EXPECT_EQ(avatar.m_RootMotionSkeletonPose->m_X[2].t.z, 4.0f);
            ASSERT_EQ(avatar.m_RootMotionSkeletonIndexArray.m_Count, 3u);
            // Although the root-motion bone is node 1, the built skeleton holds all three avatar
            // nodes, so each maps to itself.
            for (uint32_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(avatar.m_RootMotionSkeletonIndexArray[i], int32_t(i));
            }
        }
        if (c.reverseBuilt)
        {
            // One entry for each avatar node, not for each human node: the forward array 2, 1 puts
            // human 0 at entry 2 and human 1 at entry 1, and entry 0 stays -1.
            ASSERT_EQ(avatar.m_HumanSkeletonReverseIndexArray.m_Count, 3u);
            EXPECT_EQ(avatar.m_HumanSkeletonReverseIndexArray[0], -1);
            EXPECT_EQ(avatar.m_HumanSkeletonReverseIndexArray[1], 1);
            EXPECT_EQ(avatar.m_HumanSkeletonReverseIndexArray[2], 0);
        }
        else
        {
            EXPECT_EQ(avatar.m_HumanSkeletonReverseIndexArray.m_Count, 0u);
        }
    }
}

TEST(AvatarConstantTransfer, OldSkeletonNamesReadIntoTheAvatarSkeleton)
{
    OlderAvatarHolder older;
    FillAvatar(older);
    // At version 3 no missing records are built, so the outcome depends on the names alone.
    older.version = 3;
    older.oldNames = true;
    StoredObject stored = StoreObject(older);
    FieldRenameRegistry* renames = CreateFieldRenameRegistry(false);
    RegisterFieldRenameIn(*renames, "AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRenameIn(*renames, "AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    AvatarHolder read;
    ReadTypeChecked(stored.tree, stored.bytes, read, 0, renames);
    ASSERT_FALSE(read.avatar.m_AvatarSkeleton.IsNull());
    EXPECT_EQ(read.avatar.m_AvatarSkeleton->m_ID[1], 11u);
    ASSERT_FALSE(read.avatar.m_AvatarSkeletonPose.IsNull());
    EXPECT_EQ(read.avatar.m_AvatarSkeletonPose->m_X[2].t.z, 4.0f);
    AvatarHolder unnamed;
    ReadTypeChecked(stored.tree, stored.bytes, unnamed);
    EXPECT_TRUE(unnamed.avatar.m_AvatarSkeleton.IsNull()) << "a missing pointer field leaves null";
    DestroyFieldRenameRegistry(renames);
}

TEST(AvatarConstantTransfer, AvatarsRoundTripAndCloneToTheirOwnSize)
{
    AvatarHolder source;
    FillAvatar(source);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    AvatarHolder read;
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    EXPECT_EQ(read.avatar.m_RootMotionBoneIndex, 1);
    ASSERT_FALSE(read.avatar.m_Human.IsNull());
    EXPECT_EQ(read.avatar.m_Human->m_Skeleton->m_ID[1], 21u);

    CountingBlobAllocator owner;
    uint64_t size = 0;
    AvatarConstant* clone = CloneBlob(source.avatar, owner, size, 16);
    ASSERT_NE(clone, nullptr);
    // Checked before the second clone adds its own bytes: so far the owner has handed out exactly
    // the reported size.
    EXPECT_EQ(owner.GetLiveBytes(), size);
    // The clone again is the same size and the same bytes.
    uint64_t again = 0;
    AvatarConstant* second = CloneBlob(*clone, owner, again, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(again, size);
    // The two clones lie at different addresses, so equal bytes also mean that their internal
    // pointers do not depend on where the blob sits.
    EXPECT_EQ(std::memcmp(second, clone, size_t(size)), 0);
    EXPECT_EQ(second->m_AvatarSkeletonPose->m_X[2].t.z, 4.0f);
    EXPECT_EQ(second->m_HumanSkeletonIndexArray[0], 2);
    owner.Deallocate(clone);
    owner.Deallocate(second);

    // Without a human: its pointer and both index arrays are 0 in the blob.
    AvatarConstant bare;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(blob, 0, -2);
    writer.WriteRoot(bare, 16);
    ASSERT_EQ(blob.size(), 176u);
    // Starts at a value the check would reject, so the 0 has to come from the blob. rootBone below
    // starts at 0 for the same reason, since -1 is expected there.
    int64_t pointer = -1;
    std::memcpy(&pointer, blob.data() + 40, 8);
    EXPECT_EQ(pointer, 0);
    std::memcpy(&pointer, blob.data() + 56, 8);
    EXPECT_EQ(pointer, 0);
    int32_t rootBone = 0;
    // No root-motion bone is stored as -1, because 0 is a valid node index.
    std::memcpy(&rootBone, blob.data() + 80, 4);
    EXPECT_EQ(rootBone, -1);
}
