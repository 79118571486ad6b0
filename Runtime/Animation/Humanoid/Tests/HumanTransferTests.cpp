/*
 * Checks how a human is stored and read back. One filled human is written to bytes and read
 * through both the plain and the type-checked path, then laid out as a blob and used in place. A
 * second group of types writes humans of an older shape under the same type and field names, so
 * that the type-checked read has to convert them. In both groups the helpers fill values that are
 * unlike the defaults, which makes a skipped field visible.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/HumanTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Owns a human together with the memory its pointers refer to. The allocator is declared first and
// so destroyed last, after the human that points into it.
struct HumanHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    Human human;

    static const char* GetTypeString() { return "HumanHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading has to allocate the skeleton, pose, hands and arrays, so the allocator is handed
        // over just for this field and taken back afterwards.
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(human, "m_Human");
        transfer.SetBlobAllocator(nullptr);
    }
};

// A stored human of an older or odd shape: its version and per-bone arrays of any length.
template<typename T>
struct StoredPerBone
{
    dynamic_array<T> values{kMemTempAlloc};
};
struct OlderHuman
{
    int32_t version = 1;
    StoredPerBone<int32_t> bones;
    StoredPerBone<float> masses;
    StoredPerBone<int32_t> colliders;
    float scale = 2.0f;
};
struct OlderHumanHolder
{
    OlderHuman human;
    // Reports the name of the current holder, so data stored from this type is accepted when it is
    // read into a HumanHolder.
    static const char* GetTypeString() { return "HumanHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(human, "m_Human");
    }
};
} // namespace

template<typename T>
struct SerializeTraits<StoredPerBone<T>>
{
    // Writes a list of free length under the type name of a fixed-size array, which is how the
    // tests can store 24 or 30 entries where 25 are expected.
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    static void Transfer(StoredPerBone<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.values);
    }
};
template<typename T>
inline constexpr bool kTransferMayHoldReferences<StoredPerBone<T>> = false;

template<>
struct SerializeTraits<OlderHuman>
{
    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    static void Transfer(OlderHuman& data, TransferFunction& transfer)
    {
        // The version is stored with the data, and the conversion on reading depends on it. Only
        // the four fields below are written; they use the names of the current human so that they
        // can be matched.
        transfer.SetVersion(data.version);
        transfer.Transfer(data.bones, "m_HumanBoneIndex");
        transfer.Transfer(data.masses, "m_HumanBoneMass");
        transfer.Transfer(data.colliders, "m_ColliderIndex");
        transfer.Transfer(data.scale, "m_Scale");
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<OlderHuman> = false;

namespace
{
// Builds a small human whose parts all live in the holder's allocator, so nothing here is freed
// one by one. ExpectFilled checks the same values and must be changed together with this function.
void FillHuman(HumanHolder& holder)
{
    Human& human = holder.human;
    Skeleton* skeleton = new (holder.blobs.Allocate(sizeof(Skeleton), 8)) Skeleton();
    // The count has to be set before the pose is created from the skeleton, since the pose gets
    // one transform for each node.
    skeleton->m_Count = 2;
    AllocateBlobElements(skeleton->m_Node, 2, holder.blobs);
    AllocateBlobElements(skeleton->m_ID, 2, holder.blobs);
    skeleton->m_Node[1].m_ParentId = 0;
    human.m_Skeleton = skeleton;
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, holder.blobs);
    pose->m_X[1].t.y = 1.5f;
    human.m_SkeletonPose = pose;
    Hand* left = new (holder.blobs.Allocate(sizeof(Hand), 4)) Hand();
    left->m_HandBoneIndex[14] = 1;
    human.m_LeftHand = left;
    human.m_RightHand = new (holder.blobs.Allocate(sizeof(Hand), 4)) Hand();
    // Count and array are separate fields and nothing ties them together, so each count is set to
    // the number of elements allocated next to it.
    human.m_HandlesCount = 1;
    AllocateBlobElements(human.m_Handles, 1, holder.blobs);
    human.m_Handles[0].m_ID = 77;
    human.m_ColliderCount = 2;
    AllocateBlobElements(human.m_ColliderArray, 2, holder.blobs);
    human.m_ColliderArray[1].m_MaxLimitY = 0.25f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        human.m_HumanBoneIndex[bone] = bone < 2 ? bone : -1;
    human.m_ColliderIndex[0] = 1;
    human.m_ArmStretch = 0.1f;
    human.m_HasLeftHand = true;
}

// Checks the values written by FillHuman and also some neighbours it left alone, such as hand bone
// 0 at −1, so that a shifted or zeroed array is noticed.
void ExpectFilled(const Human& human)
{
    // The fatal form returns from this helper before a null pointer is followed; the calling test
    // carries on.
    ASSERT_FALSE(human.m_Skeleton.IsNull());
    EXPECT_EQ(human.m_Skeleton->m_Count, 2u);
    EXPECT_EQ(human.m_Skeleton->m_Node[1].m_ParentId, 0);
    ASSERT_FALSE(human.m_SkeletonPose.IsNull());
    EXPECT_EQ(human.m_SkeletonPose->m_X[1].t.y, 1.5f);
    ASSERT_FALSE(human.m_LeftHand.IsNull());
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[14], 1);
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[0], -1);
    ASSERT_EQ(human.m_HandlesCount, 1u);
    EXPECT_EQ(human.m_Handles[0].m_ID, 77u);
    EXPECT_EQ(human.m_Handles[0].m_ParentHumanIndex, 0xFFFFFFFFu);
    ASSERT_EQ(human.m_ColliderCount, 2u);
    EXPECT_EQ(human.m_ColliderArray[1].m_MaxLimitY, 0.25f);
    EXPECT_EQ(human.m_ColliderArray[0].m_Type, 1u);
    EXPECT_EQ(human.m_HumanBoneIndex[1], 1);
    EXPECT_EQ(human.m_HumanBoneIndex[24], -1);
    EXPECT_EQ(human.m_ColliderIndex[0], 1);
    EXPECT_EQ(human.m_ArmStretch, 0.1f);
    EXPECT_TRUE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasTDoF);
}
} // namespace

TEST(HumanTransfer, ANewHumanHoldsItsDefaults)
{
    Human human;
    float total = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        EXPECT_EQ(human.m_HumanBoneIndex[bone], -1);
        EXPECT_EQ(human.m_ColliderIndex[bone], -1);
        // The default shares must add up to 1. Bone 0 holds 12 / 82.5 ≈ 0.145 of it, while bones
        // 22 and 24 hold nothing.
        total += human.m_HumanBoneMass[bone];
    }
    EXPECT_NEAR(total, 1.0f, 1e-6f);
    EXPECT_EQ(human.m_HumanBoneMass[22], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[24], 0.0f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[0], 12.0f / 82.5f) << "over the single-precision sum";
    EXPECT_EQ(human.m_ForeArmTwist, 0.5f);
    EXPECT_EQ(human.m_LegStretch, 0.05f);
    EXPECT_EQ(human.m_RootX.q.w, 1.0f);
    EXPECT_TRUE(human.m_Skeleton.IsNull());
}

TEST(HumanTransfer, HumansReadBackInBothReadsAndLayOutAsInMemory)
{
    HumanHolder source;
    FillHuman(source);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        HumanHolder read;
        if (typeChecked)
        {
            // This path stores the type tree along with the bytes and reads by comparing the two
            // shapes, while the other path reads the bytes straight through. Both must give the
            // same human.
            StoredObject stored = StoreObject(source);
            ReadTypeChecked(stored.tree, stored.bytes, read);
        }
        else
        {
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        }
        ExpectFilled(read.human);
        // Writing the read human again must give identical bytes, which covers fields that
        // ExpectFilled does not look at.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    }

    // In a blob, without handles and colliders: 448 bytes, then the skeleton, pose and hands.
    HumanHolder plain;
    FillHuman(plain);
    // Only the counts are cleared and the arrays stay allocated. The blob must go by the count,
    // store a null pointer and leave the elements out.
    plain.human.m_HandlesCount = 0;
    plain.human.m_ColliderCount = 0;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(blob, 0, -2);
    writer.WriteRoot(plain.human);
    // Skeleton 40 + nodes 16 + IDs 8 (to 512), pose 16 + 2 xforms at 528, two hands of 60.
    EXPECT_EQ(blob.size(), 448u + 40 + 16 + 8 + 16 + 96 + 60 + 60);
    int64_t handles = -1;
    int64_t colliders = -1;
    std::memcpy(&handles, blob.data() + 88, 8);
    std::memcpy(&colliders, blob.data() + 104, 8);
    EXPECT_EQ(handles, 0);
    EXPECT_EQ(colliders, 0);
    // The blob is used as a human directly, without a read step. That works only if its layout
    // equals the one in memory and its pointers can be followed from where they lie.
    const Human& placed = *reinterpret_cast<const Human*>(blob.data());
    EXPECT_EQ(placed.m_SkeletonPose->m_X[1].t.y, 1.5f);
    EXPECT_EQ(placed.m_LeftHand->m_HandBoneIndex[14], 1);
    // Covers 335 bytes in one go: three arrays of 25 four-byte entries, eight more four-byte
    // fields and three single bytes.
    EXPECT_EQ(std::memcmp(&placed.m_HumanBoneIndex, &plain.human.m_HumanBoneIndex, 3 * 100 + 8 * 4 + 3), 0);
}

TEST(HumanTransfer, OlderHumansGainTheUpperChestInEveryPerBoneArray)
{
    struct Case
    {
        const char* name;
        int32_t version;
        size_t bones;
        size_t masses;
        size_t colliders;
        bool bonesShifted;
        bool massesShifted;
        bool collidersShifted;
    };
    // The choice is made for each array on its own. It is shifted only when the version is 1 and
    // it has 24 entries; an array that already has 25 stays as it is, even beside one that is
    // shifted.
    const Case cases[] = {
        {"version 1 with 24 entries everywhere", 1, 24, 24, 24, true, true, true},
        {"version 1 with 25 bone indices", 1, 25, 24, 25, false, true, false},
        {"version 2 is never converted", 2, 24, 24, 24, false, false, false},
        {"a longer stored array keeps its first 25 and the rest stays in step", 2, 30, 25, 25, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OlderHumanHolder older;
        older.human.version = c.version;
        // Each stored value carries its own index, so a check shows where an entry came from: 109
        // found at index 10 was stored at index 9.
        for (size_t i = 0; i < c.bones; ++i)
            older.human.bones.values.push_back(int32_t(100 + i));
        for (size_t i = 0; i < c.masses; ++i)
            older.human.masses.values.push_back(float(i + 1));
        for (size_t i = 0; i < c.colliders; ++i)
            older.human.colliders.values.push_back(int32_t(200 + i));
        StoredObject stored = StoreObject(older);
        HumanHolder read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        const Human& human = read.human;
        EXPECT_EQ(human.m_HumanBoneIndex[8], 108);
        EXPECT_EQ(human.m_HumanBoneIndex[9], c.bonesShifted ? -1 : 109);
        EXPECT_EQ(human.m_HumanBoneIndex[10], c.bonesShifted ? 109 : 110);
        // After a shift the last place holds stored entry 23. Without one it holds entry 24 if
        // that was stored, and otherwise keeps the default −1.
        EXPECT_EQ(human.m_HumanBoneIndex[24], c.bonesShifted ? 123 : (c.bones > 24 ? 124 : -1));
        EXPECT_EQ(human.m_HumanBoneMass[9], c.massesShifted ? 0.0f : 10.0f);
        EXPECT_EQ(human.m_HumanBoneMass[24], c.massesShifted ? 24.0f : (c.masses > 24 ? 25.0f : human.m_HumanBoneMass[24]));
        EXPECT_EQ(human.m_ColliderIndex[9], c.collidersShifted ? -1 : 209);
        EXPECT_EQ(human.m_Scale, 2.0f) << "the fields after the arrays are read in step";
    }
}
