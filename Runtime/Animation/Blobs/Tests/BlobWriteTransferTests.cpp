#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobClone.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// A record with a 4-byte value, a pointer at byte 8 and two vectors: its pointee starts at 48.
struct PointerAt8
{
    uint32_t m_Value = 0;
    OffsetPtr<Xform> m_X;
    BlobFloat4 m_A;
    BlobFloat4 m_B;
};

// Two pointers to records that may hold the same bytes.
struct TwoPointers
{
    OffsetPtr<Xform> m_First;
    OffsetPtr<Xform> m_Second;
};
} // namespace

template<>
struct SerializeTraits<PointerAt8>
{
    static const char* GetTypeString() { return "PointerAt8"; }
    template<class TransferFunction>
    static void Transfer(PointerAt8& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Value, "m_Value");
        TransferOffsetPtr(transfer, data.m_X, "m_X");
        transfer.Transfer(data.m_A, "m_A");
        transfer.Transfer(data.m_B, "m_B");
    }
};

template<>
struct SerializeTraits<TwoPointers>
{
    static const char* GetTypeString() { return "TwoPointers"; }
    template<class TransferFunction>
    static void Transfer(TwoPointers& data, TransferFunction& transfer)
    {
        TransferOffsetPtr(transfer, data.m_First, "m_First");
        TransferOffsetPtr(transfer, data.m_Second, "m_Second");
    }
};

namespace
{
template<class T>
std::vector<uint8_t> WriteBlob(T& root, uint32_t options = 0, int32_t target = -2, bool reduce = false)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(bytes, options, target);
    writer.SetReduceCopy(reduce);
    writer.WriteRoot(root);
    EXPECT_EQ(writer.GetOutputSize(), bytes.size());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
T At(const std::vector<uint8_t>& bytes, size_t position)
{
    T value;
    std::memcpy(&value, bytes.data() + position, sizeof(T));
    return value;
}

Xform MakeXform(float seed)
{
    Xform x;
    x.t = BlobFloat3{seed, seed + 1.0f, seed + 2.0f, 0.0f};
    x.q = BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f};
    x.s = BlobFloat3{2.0f, 2.0f, seed, 0.0f};
    return x;
}
} // namespace

TEST(BlobWriteTransfer, APoseOfTwoXformsIsItsHeaderThenTheXforms)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    SkeletonPose pose;
    AllocateBlobArray(pose.m_X, 2, blobs);
    pose.m_X[0] = MakeXform(1.0f);
    pose.m_X[1] = MakeXform(5.0f);
    const std::vector<uint8_t> bytes = WriteBlob(pose);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 2u);
    EXPECT_EQ(At<uint32_t>(bytes, 4), 0u) << "padding is zero";
    EXPECT_EQ(At<int64_t>(bytes, 8), 8) << "the pointer at 8 reaches the xforms at 16";
    EXPECT_EQ(std::memcmp(bytes.data() + 16, &pose.m_X[0], 48), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 64, &pose.m_X[1], 48), 0);
    EXPECT_EQ(BlobSizeTransfer::Measure(pose).size, 16u);
}

TEST(BlobWriteTransfer, EmptyArraysAndNullPointersTakeOnlyTheRecord)
{
    // Every pointer of a clip record null: exactly its own bytes, all zero.
    Clip clip;
    const std::vector<uint8_t> bytes = WriteBlob(clip);
    EXPECT_EQ(bytes.size(), sizeof(Clip));
    EXPECT_EQ(BlobSizeTransfer::Measure(clip).size, sizeof(Clip));
    EXPECT_EQ(std::vector<uint8_t>(bytes.size(), 0), bytes);

    // A count of 0 beside a pointer that holds something is written as a null pointer, no bytes.
    ChainedBlobAllocator blobs(kMemAnimation);
    SkeletonPose pose;
    AllocateBlobArray(pose.m_X, 1, blobs);
    pose.m_X.m_Count = 0;
    const std::vector<uint8_t> empty = WriteBlob(pose);
    ASSERT_EQ(empty.size(), 16u);
    EXPECT_EQ(At<int64_t>(empty, 8), 0);

    // A fresh muscle clip: its field list is its memory layout, so every field lies in the block
    // where it lies in memory (the padding is 0 in the block, whatever memory holds there).
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    ASSERT_NE(muscle, nullptr);
    muscle->m_StopTime = 4.0f;
    muscle->m_IndexArray[7] = 2;
    muscle->m_HeightFromFeet = true;
    EXPECT_EQ(BlobSizeTransfer::Measure(*muscle).size, sizeof(ClipMuscleConstant));
    const std::vector<uint8_t> written = WriteBlob(*muscle);
    ASSERT_EQ(written.size(), sizeof(ClipMuscleConstant));
    const uint8_t* memory = reinterpret_cast<const uint8_t*>(muscle);
    struct Field
    {
        const char* name;
        size_t offset;
        size_t size;
    };
    const Field fields[] = {
        {"m_DeltaPose.m_RootX", offsetof(ClipMuscleConstant, m_DeltaPose), sizeof(Xform)},
        {"m_StopX", offsetof(ClipMuscleConstant, m_StopX), sizeof(Xform)},
        {"m_AverageSpeed", offsetof(ClipMuscleConstant, m_AverageSpeed), 16},
        {"m_StartTime .. m_AverageAngularSpeed", offsetof(ClipMuscleConstant, m_StartTime), 24},
        {"m_IndexArray", offsetof(ClipMuscleConstant, m_IndexArray), sizeof(muscle->m_IndexArray)},
        {"m_ValueArrayDelta's count", offsetof(ClipMuscleConstant, m_ValueArrayDelta), 4},
        {"m_ValueArrayDelta's pointer", offsetof(ClipMuscleConstant, m_ValueArrayDelta) + 8, 8},
        {"the flags", offsetof(ClipMuscleConstant, m_Mirror), 11},
    };
    for (const Field& f : fields)
    {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(std::memcmp(written.data() + f.offset, memory + f.offset, f.size), 0);
    }
    // Written again from the block itself: the same bytes.
    std::vector<uint8_t> block(written);
    EXPECT_EQ(WriteBlob(*reinterpret_cast<ClipMuscleConstant*>(block.data())), written);
}

TEST(BlobWriteTransfer, SwappedOffsetsAndValuesAreByteReversed)
{
    Xform target = MakeXform(3.0f);
    PointerAt8 root;
    root.m_Value = 0x01020304u;
    root.m_X = &target;
    root.m_A = BlobFloat4{1.0f, 2.0f, 3.0f, 4.0f};
    for (int32_t platform : {24, 19, 25, -2})
    {
        SCOPED_TRACE(platform);
        const std::vector<uint8_t> bytes = WriteBlob(root, kTransferSwapByteOrder, platform);
        ASSERT_EQ(bytes.size(), 96u);
        const uint8_t offset[8] = {0, 0, 0, 0, 0, 0, 0, 40};
        EXPECT_EQ(std::memcmp(bytes.data() + 8, offset, 8), 0) << "40 as 8 bytes, most significant first";
        const uint8_t value[4] = {0x01, 0x02, 0x03, 0x04};
        EXPECT_EQ(std::memcmp(bytes.data(), value, 4), 0);
        float lane;
        uint8_t reversed[4];
        for (int i = 0; i < 4; ++i)
            reversed[i] = bytes[16 + 4 + 3 - i];
        std::memcpy(&lane, reversed, 4);
        EXPECT_EQ(lane, 2.0f);
    }
    const std::vector<uint8_t> native = WriteBlob(root);
    EXPECT_EQ(At<int64_t>(native, 8), 40);
    EXPECT_EQ(std::memcmp(native.data() + 48, &target, 48), 0);
}

TEST(BlobWriteTransfer, OnlyTargetsOfWideOffsetsAreWritten)
{
    for (int32_t platform : {13, 0, 2, 20})
    {
        SCOPED_TRACE(platform);
        EXPECT_FALSE(BlobWriteTargetIs64Bit(platform));
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        BlobWriteTransfer writer;
        EXPECT_FALSE(writer.Init(bytes, 0, platform));
        Clip clip;
        writer.WriteRoot(clip);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(BlobWriteTransfer, ReduceCopyPointsARepeatAtTheFirstCopy)
{
    Xform first = MakeXform(1.0f);
    Xform second = MakeXform(1.0f);
    TwoPointers root;
    root.m_First = &first;
    root.m_Second = &second;
    const std::vector<uint8_t> plain = WriteBlob(root);
    ASSERT_EQ(plain.size(), 16u + 48u + 48u);
    EXPECT_EQ(At<int64_t>(plain, 8), 64 - 8);

    const std::vector<uint8_t> reduced = WriteBlob(root, 0, -2, true);
    ASSERT_EQ(reduced.size(), 64u) << "the output ends where it ended before the repeat";
    EXPECT_EQ(At<int64_t>(reduced, 0), 16);
    EXPECT_EQ(At<int64_t>(reduced, 8), 16 - 8) << "a back-reference to the first copy";
    // The first copy itself is not folded into the root it follows.
    second.t.x = 9.0f;
    EXPECT_EQ(WriteBlob(root, 0, -2, true).size(), 112u) << "different bytes stay apart";
}

TEST(BlobWriteTransfer, AClonedBlobIsValidWhereverItIsCopied)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    SkeletonPose pose;
    AllocateBlobArray(pose.m_X, 3, blobs);
    for (uint32_t i = 0; i < 3; ++i)
        pose.m_X[i] = MakeXform(float(i));

    CountingBlobAllocator owner;
    uint64_t size = 0;
    SkeletonPose* clone = CloneBlob(pose, owner, size);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(size, 16u + 3 * 48u);
    EXPECT_EQ(owner.GetLiveBlocks(), 1u);
    EXPECT_EQ(owner.GetLiveBytes(), size);
    ASSERT_EQ(clone->m_X.m_Count, 3u);
    EXPECT_NE(clone->m_X.data(), pose.m_X.data());
    EXPECT_EQ(std::memcmp(clone->m_X.data(), pose.m_X.data(), 3 * 48), 0);

    // Copied byte for byte to another 16-aligned place, the copy reads its own elements.
    void* moved = owner.Allocate(size_t(size), 16);
    std::memcpy(moved, clone, size_t(size));
    owner.Deallocate(clone);
    const SkeletonPose& copy = *static_cast<SkeletonPose*>(moved);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(copy.m_X.data()), static_cast<uint8_t*>(moved) + 16);
    EXPECT_EQ(copy.m_X[2].t.y, 3.0f);
    EXPECT_EQ(copy.m_X[1].s.z, 1.0f);
    owner.Deallocate(moved);
    EXPECT_EQ(owner.GetLiveBlocks(), 0u);

    // No room at the owner: null, and still the size.
    owner.FailNext();
    size = 0;
    EXPECT_EQ(CloneBlob(pose, owner, size), nullptr);
    EXPECT_EQ(size, 160u);
    EXPECT_EQ(owner.GetLiveBlocks(), 0u);
}

TEST(BlobWriteTransfer, AMeasuredWriteReservesOnceAndWritesTheSameBytes)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    ASSERT_NE(muscle, nullptr);
    Clip* clip = new (blobs.Allocate(sizeof(Clip), 8)) Clip();
    muscle->m_Clip = clip;
    AllocateBlobArray(clip->m_ConstantClip.data, 7, blobs);
    for (uint32_t i = 0; i < 7; ++i)
        clip->m_ConstantClip.data[i] = float(i) * 0.5f;
    AllocateBlobArray(muscle->m_ValueArrayDelta, 7, blobs);
    muscle->m_ValueArrayDelta[3].m_Stop = 2.0f;

    // Grown at every record.
    dynamic_array<uint8_t> grown(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(grown, 0, -2);
    writer.WriteRoot(*muscle);

    // Measured first, reserved once.
    dynamic_array<uint8_t> measured(kMemDynamicArray);
    writer.Init(measured, 0, -2);
    writer.SetMeasureOnly(true);
    writer.WriteRoot(*muscle);
    EXPECT_TRUE(measured.empty()) << "measuring writes nothing";
    const uint64_t size = writer.GetOutputSize();
    measured.reserve(size_t(size));
    const uint8_t* reserved = measured.data();
    writer.SetMeasureOnly(false);
    writer.Init(measured, 0, -2);
    writer.WriteRoot(*muscle);
    EXPECT_EQ(measured.size(), size);
    EXPECT_EQ(measured.data(), reserved) << "the output grew again";
    ASSERT_EQ(grown.size(), measured.size());
    EXPECT_EQ(std::memcmp(grown.data(), measured.data(), grown.size()), 0);

    // The block reads back as the muscle clip it came from.
    CountingBlobAllocator owner;
    uint64_t cloneSize = 0;
    ClipMuscleConstant* clone = CloneBlob(*muscle, owner, cloneSize);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(cloneSize, size);
    ASSERT_NE(clone->m_Clip.Get(), nullptr);
    EXPECT_EQ(clone->m_Clip->m_ConstantClip.data[6], 3.0f);
    EXPECT_EQ(clone->m_ValueArrayDelta[3].m_Stop, 2.0f);
    EXPECT_EQ(clone->m_IndexArray[160], -1);
    owner.Deallocate(clone);
}
