#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferReadCorruption.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// A stored object holding one muscle clip, its records in its own allocator as a clip keeps them.
struct MuscleClipHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ClipMuscleConstant* muscle = nullptr;
    bool corrupt = false;

    static const char* GetTypeString() { return "MuscleClipHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (muscle == nullptr)
            muscle = CreateClipMuscleConstant(blobs);
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(*muscle, "m_MuscleClip");
        transfer.SetBlobAllocator(nullptr);
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

struct HumanPoseHolder
{
    HumanPose pose;
    static const char* GetTypeString() { return "HumanPoseHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pose, "m_Pose");
    }
};

struct ConstantHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ConstantClip clip;
    bool corrupt = false;
    static const char* GetTypeString() { return "ConstantHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(clip, "m_ConstantClip");
        transfer.SetBlobAllocator(nullptr);
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

uint32_t FloatBits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A muscle clip with every part filled: 2 streamed, 1 dense and 2 constant curves.
void FillMuscleClip(MuscleClipHolder& holder)
{
    ChainedBlobAllocator& blobs = holder.blobs;
    ClipMuscleConstant& muscle = *(holder.muscle = CreateClipMuscleConstant(blobs));
    Clip* clip = new (blobs.Allocate(sizeof(Clip), 8)) Clip();
    muscle.m_Clip = clip;
    const uint32_t words[] = {FloatBits(0.0f), 1, 0, FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f), FloatBits(4.0f),
        FloatBits(9.0f), 1, 1, FloatBits(5.0f), FloatBits(6.0f), FloatBits(7.0f), FloatBits(8.0f),
        FloatBits(std::numeric_limits<float>::infinity()), 0};
    AllocateBlobArray(clip->m_StreamedClip.data, 16, blobs);
    std::memcpy(clip->m_StreamedClip.data.data(), words, sizeof(words));
    clip->m_StreamedClip.curveCount = 2;
    clip->m_DenseClip.m_FrameCount = 2;
    clip->m_DenseClip.m_CurveCount = 1;
    clip->m_DenseClip.m_SampleRate = 30.0f;
    clip->m_DenseClip.m_BeginTime = 0.5f;
    AllocateBlobArray(clip->m_DenseClip.m_SampleArray, 2, blobs);
    clip->m_DenseClip.m_SampleArray[1] = -2.5f;
    AllocateBlobArray(clip->m_ConstantClip.data, 2, blobs);
    clip->m_ConstantClip.data[0] = 11.0f;
    clip->m_ConstantClip.data[1] = 12.0f;
    ValueArrayConstant* binding = new (blobs.Allocate(sizeof(ValueArrayConstant), 8)) ValueArrayConstant();
    clip->m_Binding = binding;
    AllocateBlobArray(binding->m_ValueArray, 2, blobs);
    binding->m_ValueArray[0] = ValueConstant{7, 3, 1};
    binding->m_ValueArray[1] = ValueConstant{8, 4, 0};
    AllocateBlobArray(muscle.m_ValueArrayDelta, 5, blobs);
    muscle.m_ValueArrayDelta[4] = ValueDelta{1.5f, -1.5f};
    muscle.m_IndexArray[0] = 4;
    muscle.m_IndexArray[160] = 2;
    muscle.m_StopTime = 2.5f;
    muscle.m_LoopTime = true;
    muscle.m_HeightFromFeet = true;
    muscle.m_DeltaPose.m_DoFArray[54] = 0.25f;
    muscle.m_DeltaPose.m_RightHandPose.m_DoFArray[19] = 0.75f;
    muscle.m_AverageSpeed = BlobFloat3{1.0f, 2.0f, 3.0f, 0.0f};
}

void ExpectSameMuscleClip(const ClipMuscleConstant& a, const ClipMuscleConstant& b)
{
    EXPECT_EQ(a.m_StopTime, b.m_StopTime);
    EXPECT_EQ(a.m_LoopTime, b.m_LoopTime);
    EXPECT_EQ(a.m_HeightFromFeet, b.m_HeightFromFeet);
    EXPECT_EQ(a.m_AverageSpeed.z, b.m_AverageSpeed.z);
    EXPECT_EQ(a.m_DeltaPose.m_DoFArray[54], b.m_DeltaPose.m_DoFArray[54]);
    EXPECT_EQ(a.m_DeltaPose.m_RightHandPose.m_DoFArray[19], b.m_DeltaPose.m_RightHandPose.m_DoFArray[19]);
    for (uint32_t i = 0; i < ClipMuscleConstant::kCurveSlotCount; ++i)
    {
        EXPECT_EQ(a.m_IndexArray[i], b.m_IndexArray[i]) << i;
    }
    ASSERT_EQ(a.m_ValueArrayDelta.size(), b.m_ValueArrayDelta.size());
    EXPECT_EQ(a.m_ValueArrayDelta[4].m_Stop, b.m_ValueArrayDelta[4].m_Stop);
    EXPECT_EQ(a.m_ValueArrayReferencePose.size(), b.m_ValueArrayReferencePose.size());
    ASSERT_FALSE(b.m_Clip.IsNull());
    const Clip& ca = *a.m_Clip;
    const Clip& cb = *b.m_Clip;
    ASSERT_EQ(ca.m_StreamedClip.data.size(), cb.m_StreamedClip.data.size());
    EXPECT_EQ(std::memcmp(ca.m_StreamedClip.data.data(), cb.m_StreamedClip.data.data(), ca.m_StreamedClip.data.size() * 4), 0);
    EXPECT_EQ(cb.m_StreamedClip.curveCount, 2u);
    EXPECT_EQ(cb.m_DenseClip.m_BeginTime, 0.5f);
    EXPECT_EQ(cb.m_DenseClip.m_SampleArray[1], -2.5f);
    EXPECT_EQ(cb.m_ConstantClip.data[1], 12.0f);
    ASSERT_FALSE(cb.m_Binding.IsNull());
    ASSERT_EQ(cb.m_Binding->m_ValueArray.size(), 2u);
    EXPECT_EQ(cb.m_Binding->m_ValueArray[1].m_ID, 8u);
    EXPECT_EQ(cb.m_Binding->m_ValueArray[1].m_Type, 4u);
    EXPECT_TRUE(IsMuscleClipConsistent(b, 0));
}
} // namespace

TEST(BlobTransfer, StoredSizesOfTheFixedRecords)
{
    HumanPoseHolder pose;
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(pose).size(), 932u);
    MuscleClipHolder empty;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(empty);
    EXPECT_EQ(bytes.size(), 1832u);
    // An empty clip with an empty binding was written in place of the missing clip, and the
    // source kept its null pointer: saving does not change what is saved.
    EXPECT_TRUE(empty.muscle->m_Clip.IsNull());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(empty), bytes);
    EXPECT_TRUE(empty.muscle->m_Clip.IsNull());
    MuscleClipHolder read;
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    ASSERT_FALSE(read.muscle->m_Clip.IsNull()) << "the stored form always holds a record";
    ASSERT_FALSE(read.muscle->m_Clip->m_Binding.IsNull());
    EXPECT_TRUE(read.muscle->m_Clip->m_Binding->m_ValueArray.m_Data.IsNull());
    // The index array is written at its capacity, behind the pose, four xforms, the average speed,
    // the empty clip (streamed 8, dense 20, constant 4 and binding 4 bytes) and six floats.
    const size_t indexCount = 932 + 4 * 40 + 12 + (8 + 20 + 4 + 4) + 6 * 4;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + indexCount, 4);
    EXPECT_EQ(count, 161);
}

TEST(BlobTransfer, MuscleClipsComeBackFromBothByteOrders)
{
    MuscleClipHolder source;
    FillMuscleClip(source);
    {
        MuscleClipHolder read;
        const StoredReadResult result =
            ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(source), read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_FALSE(read.corrupt);
        ExpectSameMuscleClip(*source.muscle, *read.muscle);
    }
    {
        MuscleClipHolder read;
        ReadStoredBytes<SwappedBinaryStreamReadTransfer>(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source), read);
        ExpectSameMuscleClip(*source.muscle, *read.muscle);
    }
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        StoredObject stored = StoreObject(source, swapped);
        MuscleClipHolder read;
        ReadTypeChecked(stored.tree, stored.bytes, read, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
        ExpectSameMuscleClip(*source.muscle, *read.muscle);
        // Every blob node carries no meta flags but float3 and float4 (alignment flags aside).
        const TypeTreeIterator speed = FindTypeTreeNodeByPath(stored.tree.Root(), "m_MuscleClip.m_AverageSpeed");
        ASSERT_FALSE(speed.IsNull());
        EXPECT_EQ(speed.GetNode().m_MetaFlag & ~uint32_t(kTransferMetaAlignBytes | kTransferMetaAnyChildAligned),
            uint32_t(kTransferMetaVectorValue));
        EXPECT_STREQ(speed.Type(), "float3");
    }
}

TEST(BlobTransfer, OlderMuscleClipVersionsAreUpgraded)
{
    struct Case
    {
        const char* name;
        int16_t version;
    };
    const Case cases[] = {{"version 1", 1}, {"version 2", 2}, {"version 3", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuscleClipHolder source;
        ClipMuscleConstant& muscle = *(source.muscle = CreateClipMuscleConstant(source.blobs));
        muscle.m_LoopTime = false;
        muscle.m_LoopBlend = true;
        for (uint32_t i = 0; i < ClipMuscleConstant::kCurveSlotCount; ++i)
            muscle.m_IndexArray[i] = int32_t(i);
        StoredObject stored = StoreObject(source);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(stored.tree.Root(), "m_MuscleClip");
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(node.GetNode().m_Version, 3);
        stored.tree.GetNode(node).m_Version = c.version;
        MuscleClipHolder read;
        ReadTypeChecked(stored.tree, stored.bytes, read);
        const ClipMuscleConstant& back = *read.muscle;
        EXPECT_EQ(back.m_LoopTime, c.version <= 1) << "loop time follows loop blend only up to version 1";
        if (c.version <= 2)
        {
            EXPECT_EQ(back.m_IndexArray[160], 157);
            EXPECT_EQ(back.m_IndexArray[51], 48);
            for (uint32_t i = 48; i <= 50; ++i)
            {
                EXPECT_EQ(back.m_IndexArray[i], back.m_IndexArray[i + 3]) << i;
            }
            EXPECT_EQ(back.m_IndexArray[47], 47);
        }
        else
        {
            for (uint32_t i = 0; i < ClipMuscleConstant::kCurveSlotCount; ++i)
            {
                EXPECT_EQ(back.m_IndexArray[i], int32_t(i));
            }
        }
    }
}

TEST(BlobTransfer, StaticVectorsStoredLongerKeepTheirCapacityAndStayInStep)
{
    // A hand pose whose degrees of freedom were stored 25 long: the first 20 are kept and the four
    // floats behind the array still read as themselves.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        StoredBytes bytes(swapped);
        for (int i = 0; i < 10; ++i)
            bytes.Value(float(i));  // m_GrabX
        bytes.I32(25);
        for (int i = 0; i < 25; ++i)
            bytes.Value(100.0f + float(i));
        bytes.Value(1.0f).Value(2.0f).Value(3.0f).Value(4.0f);
        HandPose hand;
        const StoredReadResult result = swapped
            ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes.Bytes(), hand)
            : ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), hand);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(result.endPosition, bytes.Bytes().size());
        EXPECT_EQ(hand.m_DoFArray[0], 100.0f);
        EXPECT_EQ(hand.m_DoFArray[19], 119.0f);
        EXPECT_EQ(hand.m_Override, 1.0f);
        EXPECT_EQ(hand.m_Grab, 4.0f);
    }
    // A count far past the stream is corruption, not an allocation.
    StoredBytes huge(false);
    for (int i = 0; i < 10; ++i)
        huge.Value(0.0f);
    huge.I32(0x7FFFFFFF).Value(1.0f);
    HandPose hand;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(huge.Bytes(), hand);
    EXPECT_TRUE(result.outOfRange);
}

TEST(BlobTransfer, BlobArraysReadToTheirStoredCount)
{
    struct Case
    {
        const char* name;
        int32_t count;
        bool null;
        bool corrupt;
    };
    const Case cases[] = {
        {"count 0 gives a null pointer", 0, true, false},
        {"three elements", 3, false, false},
        {"a count past the stream", 1 << 28, true, true},
        {"a negative count", -1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A constant clip: its data blob array, 4 bytes an element.
        StoredBytes bytes(false);
        bytes.I32(c.count);
        for (int32_t i = 0; i < (c.count > 0 && c.count < 16 ? c.count : 0); ++i)
            bytes.Value(float(i) + 0.5f);
        ConstantHolder holder;
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), holder);
        EXPECT_EQ(holder.clip.data.m_Data.IsNull(), c.null);
        EXPECT_EQ(holder.corrupt, c.corrupt);
        if (!c.null)
        {
            ASSERT_EQ(holder.clip.data.size(), 3u);
            EXPECT_EQ(holder.clip.data[2], 2.5f);
        }
        EXPECT_EQ(holder.blobs.GetBlockCount(), c.null ? 0u : 1u) << "nothing is reserved for a bad count";
    }
}
