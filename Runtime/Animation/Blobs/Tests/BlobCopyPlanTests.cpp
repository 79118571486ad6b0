#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobCopyPlan.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// A pointee with padding inside it (after m_Flag) and at its end.
struct PlanLeaf
{
    float m_Weight = 0.0f;
    uint8_t m_Flag = 0;
    double m_Time = 0.0;
    uint16_t m_Tail = 0;
};

// A root with a value, an array whose count the record keeps apart, an array with its own count,
// a pointer to one record, and padding between them.
struct PlanRoot
{
    uint8_t m_Kind = 0;
    uint32_t m_LeafCount = 0;
    OffsetPtr<PlanLeaf> m_Leaves;
    BlobArray<float> m_Values;
    OffsetPtr<PlanLeaf> m_Single;
    Xform m_X;
};
} // namespace

template<>
struct SerializeTraits<PlanLeaf>
{
    static const char* GetTypeString() { return "PlanLeaf"; }
    template<class TransferFunction>
    static void Transfer(PlanLeaf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Weight, "m_Weight");
        transfer.Transfer(data.m_Flag, "m_Flag");
        transfer.Transfer(data.m_Time, "m_Time");
        transfer.Transfer(data.m_Tail, "m_Tail");
    }
};

template<>
struct SerializeTraits<PlanRoot>
{
    static const char* GetTypeString() { return "PlanRoot"; }
    template<class TransferFunction>
    static void Transfer(PlanRoot& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Kind, "m_Kind");
        transfer.Transfer(data.m_LeafCount, "m_LeafCount");
        TransferCountedArray(transfer, data.m_LeafCount, data.m_Leaves, "m_Leaves");
        TransferBlobArray(transfer, data.m_Values, "m_Values");
        TransferOffsetPtr(transfer, data.m_Single, "m_Single");
        transfer.Transfer(data.m_X, "m_X");
    }
};

namespace
{
std::vector<uint8_t> Walked(PlanRoot& root)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    EXPECT_TRUE(writer.Init(bytes, 0, -2));
    writer.WriteRoot(root);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The recorder's use: the plan when it still fits, else a walk that captures a new one.
std::vector<uint8_t> Planned(PlanRoot& root, BlobCopyPlan& plan, bool& replayed)
{
    replayed = plan.Matches(&root);
    if (!replayed)
    {
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        BlobWriteTransfer writer;
        EXPECT_TRUE(writer.Init(bytes, 0, -2));
        writer.CapturePlan(&plan);
        writer.WriteRoot(root);
        EXPECT_TRUE(plan.IsReady());
    }
    std::vector<uint8_t> block(plan.GetSize(), 0xCD);
    plan.Write(block.data());
    return block;
}

// A root over storage the test owns, so that pointers and counts can be changed in place.
struct PlanFixture
{
    PlanLeaf leaves[4];
    PlanLeaf moreLeaves[4];
    float values[6] = {1, 2, 3, 4, 5, 6};
    PlanLeaf single;
    PlanRoot root;

    PlanFixture()
    {
        for (int i = 0; i < 4; ++i)
            leaves[i] = moreLeaves[i] = PlanLeaf{0.25f * float(i), uint8_t(i), double(i) * 1.5, uint16_t(100 + i)};
        root.m_Kind = 7;
        root.m_LeafCount = 3;
        root.m_Leaves.Set(leaves);
        root.m_Values.m_Count = 4;
        root.m_Values.m_Data.Set(values);
        root.m_Single.Set(&single);
        root.m_X.t = BlobFloat3{1.0f, 2.0f, 3.0f, 0.0f};
    }
};

TEST(BlobCopyPlan, AReplayGivesTheWalksBytesAfterValuesChange)
{
    PlanFixture f;
    BlobCopyPlan plan;
    bool replayed = false;
    EXPECT_EQ(Planned(f.root, plan, replayed), Walked(f.root));
    EXPECT_FALSE(replayed);
    // Values of the root, of an element, of the single pointee and of the float array.
    f.root.m_Kind = 9;
    f.root.m_X.q = BlobFloat4{0.5f, 0.5f, 0.5f, 0.5f};
    f.leaves[2].m_Time = -4.0;
    f.leaves[0].m_Flag = 200;
    f.single.m_Tail = 7;
    f.values[3] = 42.0f;
    // A value past the counts is not part of the block.
    f.values[5] = 99.0f;
    f.leaves[3].m_Weight = 99.0f;
    const std::vector<uint8_t> block = Planned(f.root, plan, replayed);
    EXPECT_TRUE(replayed);
    EXPECT_EQ(block, Walked(f.root));
}

TEST(BlobCopyPlan, AChangedPointerOrCountIsANewLayout)
{
    struct Case
    {
        const char* name;
        void (*change)(PlanFixture&);
    };
    const Case cases[] = {
        {"kept count grows", [](PlanFixture& f) { f.root.m_LeafCount = 4; }},
        {"kept count shrinks to 0", [](PlanFixture& f) { f.root.m_LeafCount = 0; }},
        {"array's own count", [](PlanFixture& f) { f.root.m_Values.m_Count = 6; }},
        {"array emptied", [](PlanFixture& f) { f.root.m_Values.m_Data.Set(nullptr); }},
        {"array moved", [](PlanFixture& f) { f.root.m_Leaves.Set(f.moreLeaves); }},
        {"pointer cleared", [](PlanFixture& f) { f.root.m_Single.Set(nullptr); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlanFixture f;
        BlobCopyPlan plan;
        bool replayed = false;
        Planned(f.root, plan, replayed);
        f.moreLeaves[1].m_Time = 77.0;
        c.change(f);
        EXPECT_FALSE(plan.Matches(&f.root));
        EXPECT_EQ(Planned(f.root, plan, replayed), Walked(f.root));
        // The new plan serves the new layout.
        f.values[0] = -1.0f;
        f.moreLeaves[0].m_Flag = 3;
        EXPECT_EQ(Planned(f.root, plan, replayed), Walked(f.root));
        EXPECT_TRUE(replayed);
    }
}

TEST(BlobCopyPlan, AnEmptyArrayUnderALivePointerIsCheckedToo)
{
    PlanFixture f;
    f.root.m_Values.m_Count = 0;
    BlobCopyPlan plan;
    bool replayed = false;
    Planned(f.root, plan, replayed);
    f.root.m_Values.m_Count = 2;
    EXPECT_FALSE(plan.Matches(&f.root));
    EXPECT_EQ(Planned(f.root, plan, replayed), Walked(f.root));
}

TEST(BlobCopyPlan, OnlyThePlainWriteOfTheCapturedRootIsPlanned)
{
    PlanFixture f;
    BlobCopyPlan plan;
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    // Another root at another address, even of the same layout, is another record.
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.CapturePlan(&plan);
    writer.WriteRoot(f.root);
    ASSERT_TRUE(plan.IsReady());
    PlanFixture other;
    EXPECT_FALSE(plan.Matches(&other.root));

    // Swapped bytes, folded repeats and a measuring pass give no plan.
    ASSERT_TRUE(writer.Init(bytes, kTransferSwapByteOrder, -2));
    writer.CapturePlan(&plan);
    writer.WriteRoot(f.root);
    EXPECT_FALSE(plan.IsReady());
    EXPECT_FALSE(plan.Matches(&f.root));
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.SetReduceCopy(true);
    writer.CapturePlan(&plan);
    writer.WriteRoot(f.root);
    EXPECT_FALSE(plan.IsReady());
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.SetMeasureOnly(true);
    writer.CapturePlan(&plan);
    writer.WriteRoot(f.root);
    EXPECT_FALSE(plan.IsReady());

    // Init forgets a plan asked for before it: the next root written does not replace the plan.
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.CapturePlan(&plan);
    writer.WriteRoot(f.root);
    ASSERT_TRUE(plan.Matches(&f.root));
    writer.CapturePlan(&plan);
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.WriteRoot(other.root);
    EXPECT_TRUE(plan.Matches(&f.root));
    EXPECT_FALSE(plan.Matches(&other.root));
}
} // namespace
