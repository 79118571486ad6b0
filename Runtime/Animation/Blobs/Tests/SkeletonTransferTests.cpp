/*
 * Checks the two stored forms of skeletons and poses: the blob, which is usable in place through
 * relative pointers, and the serialized stream of counted arrays. FillSkeleton builds the sample
 * that the blob test and the round trip share, and SkeletonHolder carries the records together
 * with the allocator that owns their arrays. The Older types write a record with fewer fields
 * under the same names, which the type-checked read then loads into a current SkeletonHolder to
 * show which defaults remain.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// A skeleton or pose as a stored object, its blob records from the holder's own allocator.
struct SkeletonHolder
{
    // Declared first, so it is destroyed last: the arrays of the two records below live in its
    // memory.
    ChainedBlobAllocator blobs{kMemAnimation};
    Skeleton skeleton;
    SkeletonPose pose;

    static const char* GetTypeString() { return "SkeletonHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A read has to allocate the arrays, so the allocator is set before both records. It is
        // taken off afterwards so that the transfer keeps no pointer to this holder's member.
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(skeleton, "m_Skeleton");
        transfer.Transfer(pose, "m_Pose");
        transfer.SetBlobAllocator(nullptr);
    }
};

// Older records without some fields: nodes without an axes index, axes without limits, and a
// different number of IDs than nodes.
struct OlderNode
{
    int32_t m_ParentId = -1;
};
struct OlderAxes
{
    BlobFloat4 m_PreQ;
    float m_Length = 0.0f;
};
struct OlderSkeleton
{
    // Nodes and IDs are separate arrays, each stored with its own count, which is what lets their
    // sizes differ.
    dynamic_array<OlderNode> m_Node{kMemTempAlloc};
    dynamic_array<uint32_t> m_ID{kMemTempAlloc};
    dynamic_array<OlderAxes> m_AxesArray{kMemTempAlloc};
};
struct OlderHolder
{
    OlderSkeleton skeleton;
    // The same type name as SkeletonHolder, so the stored record passes for an older form of that
    // type.
    static const char* GetTypeString() { return "SkeletonHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(skeleton, "m_Skeleton");
    }
};
} // namespace

// These specializations stand outside the unnamed namespace because the templates they specialize
// are not members of it. They must also come before the first use that would instantiate the
// general template, here the StoreObject call in the last test.
template<>
struct SerializeTraits<OlderNode>
{
    // The type and field names match those of the current records, since the type-checked read
    // pairs stored fields with current ones by name.
    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    static void Transfer(OlderNode& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ParentId, "m_ParentId");
    }
};
template<>
struct SerializeTraits<OlderAxes>
{
    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    static void Transfer(OlderAxes& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_PreQ, "m_PreQ");
        transfer.Transfer(data.m_Length, "m_Length");
    }
};
template<>
struct SerializeTraits<OlderSkeleton>
{
    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    static void Transfer(OlderSkeleton& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Node, "m_Node");
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_AxesArray, "m_AxesArray");
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<OlderNode> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<OlderAxes> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<OlderSkeleton> = false;

namespace
{
// Two nodes (root and child, the child with axes record 0) with IDs 0 and 0xABCD, and one axes record.
void FillSkeleton(Skeleton& skeleton, BlobAllocator& blobs)
{
    // One count covers both m_Node and m_ID, and it is set by hand, so the two allocations must
    // have this same length.
    skeleton.m_Count = 2;
    ASSERT_TRUE(AllocateBlobElements(skeleton.m_Node, 2, blobs));
    ASSERT_TRUE(AllocateBlobElements(skeleton.m_ID, 2, blobs));
    // Node 0 keeps its initial values, a parent and an axes index of -1, which the tests check as
    // well.
    skeleton.m_Node[1].m_ParentId = 0;
    skeleton.m_Node[1].m_AxesId = 0;
    skeleton.m_ID[1] = 0xABCDu;
    skeleton.m_AxesCount = 1;
    ASSERT_TRUE(AllocateBlobElements(skeleton.m_AxesArray, 1, blobs));
    // 0.25 and -0.5 are exact in a float, so the tests can compare them with plain equality.
    skeleton.m_AxesArray[0].m_Length = 0.25f;
    skeleton.m_AxesArray[0].m_Limit.m_Min.y = -0.5f;
}

template<class T>
T At(const dynamic_array<uint8_t>& bytes, size_t position)
{
    // Copying avoids any alignment demand on the position. Nothing checks the range, so callers
    // assert the size of the array first.
    T value;
    std::memcpy(&value, bytes.data() + position, sizeof(T));
    return value;
}
} // namespace

TEST(SkeletonTransfer, ABlobSkeletonIsItsRecordThenNodesIdsAndAxes)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    Skeleton skeleton;
    FillSkeleton(skeleton, blobs);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(bytes, 0, -2);
    writer.WriteRoot(skeleton);
    // The record takes 40 bytes, two nodes 16, two IDs 8 and the axes record 96, which makes 160.
    ASSERT_EQ(bytes.size(), 160u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 2u);
    // Each pointer holds the distance from its own position to its target: 8 + 32 = 40 for the
    // nodes, 16 + 40 = 56 for the IDs and 32 + 32 = 64 for the axes.
    EXPECT_EQ(At<int64_t>(bytes, 8), 32) << "the nodes at 40";
    EXPECT_EQ(At<int64_t>(bytes, 16), 40) << "the IDs at 56";
    EXPECT_EQ(At<uint32_t>(bytes, 24), 1u);
    EXPECT_EQ(At<int64_t>(bytes, 32), 32) << "the axes at 64";
    EXPECT_EQ(At<int32_t>(bytes, 40), -1);
    EXPECT_EQ(At<int32_t>(bytes, 48), 0);
    EXPECT_EQ(At<int32_t>(bytes, 52), 0);
    EXPECT_EQ(At<uint32_t>(bytes, 60), 0xABCDu);
    // The axes record's fields as they lie in memory (its last 8 bytes are padding).
    EXPECT_EQ(std::memcmp(bytes.data() + 64, &skeleton.m_AxesArray[0], 88), 0);
    // The axes record starts at 64, its lower limit lies 48 bytes in, and y is the second float.
    EXPECT_EQ(At<float>(bytes, 64 + 48 + 4), -0.5f);

    // The block is a skeleton in place.
    const Skeleton& placed = *reinterpret_cast<const Skeleton*>(bytes.data());
    EXPECT_EQ(placed.FindNodeIndex(0xABCDu), 1);
    EXPECT_EQ(placed.m_AxesArray->m_Length, 0.25f);

    // Empty: 40 bytes, every pointer 0.
    Skeleton empty;
    // Init starts the same array over, so the size below is 40 and not 160 + 40.
    writer.Init(bytes, 0, -2);
    writer.WriteRoot(empty);
    ASSERT_EQ(bytes.size(), 40u);
    // This covers the padding after both counts too, so the writer must not leave stray bytes
    // there.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(40, 0));
}

TEST(SkeletonTransfer, StoredSkeletonsAndPosesReadBackInBothReads)
{
    SkeletonHolder source;
    FillSkeleton(source.skeleton, source.blobs);
    // Unlike the skeleton's arrays, m_X carries its own count, so there is none to set by hand.
    ASSERT_TRUE(AllocateBlobArray(source.pose.m_X, 3, source.blobs));
    for (uint32_t i = 0; i < 3; ++i)
        source.pose.m_X[i].t.y = float(i) + 0.5f;

    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Nodes (count, 2 × 8), IDs (count, 2 × 4), axes (count, 76), then the pose (count, 3 × 40).
    EXPECT_EQ(bytes.size(), (4 + 16) + (4 + 8) + (4 + 76) + (4 + 3 * 40u));
    // The plain read relies on the order of the bytes alone, while the type-checked one follows
    // the stored type tree. Both must give the same records, and each round reads into a new
    // holder so that nothing carries over.
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        SkeletonHolder read;
        if (typeChecked)
        {
            StoredObject stored = StoreObject(source);
            ReadTypeChecked(stored.tree, stored.bytes, read);
        }
        else
        {
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        }
        ASSERT_EQ(read.skeleton.m_Count, 2u);
        EXPECT_EQ(read.skeleton.m_Node[1].m_ParentId, 0);
        EXPECT_EQ(read.skeleton.m_Node[0].m_AxesId, -1);
        EXPECT_EQ(read.skeleton.m_ID[1], 0xABCDu);
        ASSERT_EQ(read.skeleton.m_AxesCount, 1u);
        EXPECT_EQ(read.skeleton.m_AxesArray[0].m_Limit.m_Min.y, -0.5f);
        // FillSkeleton never sets m_Type, so 3 is what a new axes record starts with.
        EXPECT_EQ(read.skeleton.m_AxesArray[0].m_Type, 3u);
        ASSERT_EQ(read.pose.m_X.m_Count, 3u);
        EXPECT_EQ(read.pose.m_X[2].t.y, 2.5f);
        EXPECT_EQ(read.pose.m_X[2].t.w, 0.0f) << "the fourth lane is not stored";
        // Writing the result again catches a difference in any stored field that the checks above
        // do not name.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    }

    // Empty arrays read back as null pointers.
    SkeletonHolder empty;
    SkeletonHolder read;
    ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(empty), read);
    EXPECT_TRUE(read.skeleton.m_Node.IsNull());
    EXPECT_TRUE(read.skeleton.m_ID.IsNull());
    EXPECT_TRUE(read.skeleton.m_AxesArray.IsNull());
    EXPECT_EQ(read.skeleton.m_Count, 0u);
}

TEST(SkeletonTransfer, OlderRecordsKeepTheDefaultsOfWhatTheyLack)
{
    OlderHolder older;
    for (int32_t parent : {-1, 0, 1})
        older.skeleton.m_Node.push_back(OlderNode{parent});
    older.skeleton.m_ID.push_back(7u);
    older.skeleton.m_ID.push_back(8u);
    OlderAxes axes;
    axes.m_PreQ = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f};
    axes.m_Length = 2.0f;
    older.skeleton.m_AxesArray.push_back(axes);
    // The stored tree describes the older layout, so only the type-checked read can load these
    // bytes. A plain read would take 8 bytes for each node where these have 4.
    StoredObject stored = StoreObject(older);

    SkeletonHolder read;
    ReadTypeChecked(stored.tree, stored.bytes, read);
    // Three nodes but two IDs: both arrays are used up to the smaller size.
    ASSERT_EQ(read.skeleton.m_Count, 2u);
    // The third node, with parent 1, has no ID to go with it and is dropped.
    EXPECT_EQ(read.skeleton.m_Node[1].m_ParentId, 0);
    EXPECT_EQ(read.skeleton.m_Node[1].m_AxesId, -1) << "a node without an axes index keeps -1";
    EXPECT_EQ(read.skeleton.m_ID[1], 8u);
    ASSERT_EQ(read.skeleton.m_AxesCount, 1u);
    const SkeletonAxes& a = read.skeleton.m_AxesArray[0];
    EXPECT_EQ(a.m_PreQ.y, 1.0f);
    EXPECT_EQ(a.m_Length, 2.0f);
    EXPECT_EQ(a.m_Limit.m_Min.x, 1.0f) << "limits absent: a minimum above the maximum";
    EXPECT_EQ(a.m_Limit.m_Max.z, -1.0f);
    // The older axes store neither m_Sgn nor m_PostQ, so these ones come from the record's initial
    // values. Elements made during a read must therefore start from those defaults and not as
    // plain zeroed memory.
    EXPECT_EQ(a.m_Sgn.y, 1.0f);
    EXPECT_EQ(a.m_PostQ.w, 1.0f);
    EXPECT_TRUE(read.pose.m_X.m_Data.IsNull()) << "an absent pose stays empty";
}
