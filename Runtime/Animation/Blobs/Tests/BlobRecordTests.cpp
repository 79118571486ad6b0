/*
 * Checks the building blocks of blob records: self-relative pointers, counted arrays, and the
 * skeleton lookup and poses built on them. The pointer test copies a whole block and wipes the
 * original, which shows that links inside a blob hold at any address. The array and skeleton tests
 * cover empty, reused and full memory, with allocators that live on the test's stack.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/LinearBlobAllocator.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

namespace
{
// Links to its own type and owns an array, so one record exercises both kinds of reference.
struct Record
{
    float value;
    BlobArray<float> values;
    OffsetPtr<Record> next;
};
} // namespace

TEST(OffsetPtr, NullIsZeroAndTargetsSurviveCopyingTheWholeBlob)
{
    OffsetPtr<int> empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.GetOffset(), 0);

    alignas(16) unsigned char block[256] = {};
    LinearBlobAllocator allocator(block, sizeof(block));
    Record* first = static_cast<Record*>(allocator.Allocate(sizeof(Record), 8));
    Record* second = static_cast<Record*>(allocator.Allocate(sizeof(Record), 8));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    *first = Record{};
    *second = Record{};
    first->value = 1.0f;
    second->value = 2.0f;
    first->next = second;
    // The elements come from the same block as the records, so the copy below takes them along. An
    // array outside the block would not travel with it.
    ASSERT_TRUE(AllocateBlobArray(second->values, 3, allocator));
    second->values[2] = 7.0f;
    EXPECT_EQ(first->next.Get(), second);
    // The distance is measured from the pointer field itself, not from the start of its record or
    // block.
    EXPECT_EQ(first->next.GetOffset(), reinterpret_cast<intptr_t>(second) - reinterpret_cast<intptr_t>(&first->next));

    // The copy refers to its own records, not to the originals.
    alignas(16) unsigned char copy[256];
    std::memcpy(copy, block, sizeof(block));
    // With the original zeroed, the 2 and the 7 read below can only come from the copy; a pointer
    // still aimed at the old block would read 0.
    std::memset(block, 0, sizeof(block));
    const Record* copied = reinterpret_cast<const Record*>(copy);
    ASSERT_FALSE(copied->next.IsNull());
    // The target lies as far into the copy as `second` lay into the original block.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(copied->next.Get()), copy + (reinterpret_cast<unsigned char*>(second) - block));
    EXPECT_EQ(copied->next->value, 2.0f);
    EXPECT_EQ(copied->next->values.size(), 3u);
    EXPECT_EQ(copied->next->values[2], 7.0f);

    // A copy of the pointer alone still aims at the same record; null assigns back to offset 0.
    OffsetPtr<Record> elsewhere = copied->next;
    // The local lies at another address than the field it was copied from, so its offset must be
    // worked out anew; the same number carried over would aim at some other place.
    EXPECT_EQ(elsewhere.Get(), copied->next.Get());
    elsewhere = nullptr;
    EXPECT_EQ(elsewhere.GetOffset(), 0);
}

TEST(BlobArray, CountZeroGivesNullAndElementsStartZeroed)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    BlobArray<uint32_t> array;
    ASSERT_TRUE(AllocateBlobArray(array, 0, allocator));
    EXPECT_TRUE(array.m_Data.IsNull());
    EXPECT_EQ(allocator.GetBlockCount(), 0u) << "an empty array took memory";

    // Memory that held something before is cleared.
    alignas(16) unsigned char dirty[64];
    std::memset(dirty, 0xAB, sizeof(dirty));
    // Five elements of 4 bytes take 20 of the 64 bytes, all of which held 0xAB until now.
    LinearBlobAllocator reused(dirty, sizeof(dirty));
    ASSERT_TRUE(AllocateBlobArray(array, 5, reused));
    EXPECT_EQ(array.size(), 5u);
    for (uint32_t value : array)
    {
        EXPECT_EQ(value, 0u);
    }

    // A full linear block refuses and leaves the array empty.
    alignas(16) unsigned char block[16];
    LinearBlobAllocator tight(block, sizeof(block));
    // The same 20 bytes do not fit in 16. The array still held five elements from the block
    // before, so this also shows that a failure drops the old contents.
    EXPECT_FALSE(AllocateBlobArray(array, 5, tight));
    EXPECT_EQ(array.size(), 0u);
    EXPECT_TRUE(array.m_Data.IsNull());
}

TEST(Skeleton, NodeLookupAndIdentityPoses)
{
    ChainedBlobAllocator allocator(kMemAnimation);
    Skeleton skeleton;
    // Set by hand, since AllocateBlobElements fills only the pointer; FindNodeIndex and
    // CreateSkeletonPose both go by this count.
    skeleton.m_Count = 3;
    ASSERT_TRUE(AllocateBlobElements(skeleton.m_Node, 3, allocator));
    ASSERT_TRUE(AllocateBlobElements(skeleton.m_ID, 3, allocator));
    const uint32_t ids[] = {0u, 0x10u, 0x10u};
    for (uint32_t i = 0; i < 3; ++i)
        skeleton.m_ID[i] = ids[i];
    EXPECT_EQ(skeleton.FindNodeIndex(0u), 0);
    EXPECT_EQ(skeleton.FindNodeIndex(0x10u), 1) << "the first match wins";
    EXPECT_EQ(skeleton.FindNodeIndex(0x11u), -1);

    SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->m_X.size(), 3u);
    for (const Xform& x : pose->m_X)
    {
        EXPECT_EQ(x.t.x, 0.0f);
        EXPECT_EQ(x.q.w, 1.0f);
        EXPECT_EQ(x.q.x, 0.0f);
        EXPECT_EQ(x.s.x, 1.0f);
        EXPECT_EQ(x.s.z, 1.0f);
    }
    DestroySkeletonPose(pose, allocator);
    DestroySkeletonPose(nullptr, allocator);

    // A skeleton without nodes still gives a pose record, just one with no elements, so a null
    // pose means only that memory ran out.
    Skeleton none;
    SkeletonPose* empty = CreateSkeletonPose(none, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_X.m_Data.IsNull());
}
