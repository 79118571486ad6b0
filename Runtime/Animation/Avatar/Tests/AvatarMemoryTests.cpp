/*
 * Checks when the first-evaluation flag of AvatarMemory drops, and which bytes the record takes up
 * when stored and when cloned. The storage test wraps the record in a small holder, reads the
 * holder back through both plain binary and type-checked transfer, then inspects a raw clone byte
 * by byte.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Blobs/BlobClone.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
struct AvatarMemoryHolder
{
    AvatarMemory memory;
    static const char* GetTypeString() { return "AvatarMemoryHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(memory, "m_AvatarMemory");
    }
};
} // namespace

TEST(AvatarMemory, TheFirstEvaluationLastsWhileTimeStandsStill)
{
    AvatarMemory memory;
    struct Step
    {
        float dt;
        uint8_t after;
    };
    // One memory runs through all the steps in order, so the last row shows a latch: 1e-9 has
    // already dropped the flag, and a later dt of 0 does not raise it again.
    const Step steps[] = {{0.0f, 1}, {-0.0f, 1}, {1e-9f, 0}, {0.0f, 0}};
    for (const Step& step : steps)
    {
        memory.UpdateFirstEval(step.dt);
        EXPECT_EQ(memory.m_FirstEval, step.after) << step.dt;
    }
    AvatarMemory nan;
    // NaN compares unequal to zero, so it counts as time having moved and ends the first
    // evaluation.
    nan.UpdateFirstEval(std::nanf(""));
    EXPECT_EQ(nan.m_FirstEval, 0);
}

TEST(AvatarMemory, StoredIn140BytesAndClonedIn176)
{
    AvatarMemoryHolder source;
    source.memory.m_LeftFootX.t.y = 0.25f;
    source.memory.m_Pivot = BlobFloat3{1.0f, 2.0f, 3.0f, 9.0f};
    source.memory.m_SkeletonPoseOutputReady = 1;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    EXPECT_EQ(bytes.size(), 140u);
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        AvatarMemoryHolder read;
        // A new memory starts with 1 here, so it is zeroed first; the 1 expected below must then
        // come from the read.
        read.memory.m_FirstEval = 0;
        if (typeChecked)
        {
            StoredObject stored = StoreObject(source);
            ReadTypeChecked(stored.tree, stored.bytes, read);
        }
        else
        {
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        }
        EXPECT_EQ(read.memory.m_LeftFootX.t.y, 0.25f);
        EXPECT_EQ(read.memory.m_Pivot.z, 3.0f);
        EXPECT_EQ(read.memory.m_Pivot.w, 0.0f) << "the fourth lane is not stored";
        EXPECT_EQ(read.memory.m_FirstEval, 1);
        EXPECT_EQ(read.memory.m_SkeletonPoseOutputReady, 1);
    }

    AvatarMemory fresh;
    CountingBlobAllocator owner;
    uint64_t size = 0;
    AvatarMemory* clone = CloneBlob(fresh, owner, size, 16);
    ASSERT_NE(clone, nullptr);
    // The last flag sits at byte 165, so the fields end at 166, and rounding up to a multiple of
    // 16 gives 176.
    EXPECT_EQ(size, 176u);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(clone);
    float weight = 0.0f;
    std::memcpy(&weight, raw + 160, 4);
    EXPECT_EQ(weight, 0.5f);
    EXPECT_EQ(raw[164], 1);
    EXPECT_EQ(raw[165], 0);
    EXPECT_EQ(clone->m_RightFootX.q.w, 1.0f);
    EXPECT_EQ(clone->m_AvatarX.s.y, 1.0f);
    // The tail must be zeros, so that a clone's bytes do not depend on what the allocator's memory
    // held before.
    for (size_t b = 166; b < 176; ++b)
    {
        EXPECT_EQ(raw[b], 0) << "padding byte " << b;
    }
    owner.Deallocate(clone);
}
