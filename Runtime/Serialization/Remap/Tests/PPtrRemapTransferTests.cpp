// The reference remap kind visits every reference of a field list, under the meta flags that
// accumulate down to it, and with write-back on replaces each by the functor's answer.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TestReference.h"

namespace
{
// Orders by instance ID alone, so two keys remapped to the same ID would be equal and the rebuilt
// map would keep only the first.
struct TestReferenceLess
{
    bool operator()(const TestReference& left, const TestReference& right) const
    {
        return left.m_InstanceID < right.m_InstanceID;
    }
};

// Adds a flag below the holder's own: m_Reference is met under both, while m_Value is a basic
// value and is not visited.
struct HiddenPair
{
    TestReference m_Reference;
    int32_t m_Value = 0;

    static const char* GetTypeString() { return "HiddenPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Reference, "m_Reference", kTransferMetaHidden);
        transfer.Transfer(m_Value, "m_Value");
    }
};

// References in every position a field list can hold one, beside fields that hold none.
struct ReferenceHolder
{
    int32_t m_Count = 0;
    core::string m_Name;
    TestReference m_Plain;
    HiddenPair m_Followed;
    dynamic_array<TestReference> m_Array;
    std::vector<std::pair<int32_t, TestReference>> m_Pairs;
    std::map<int32_t, TestReference> m_ByNumber;
    std::map<TestReference, int32_t, TestReferenceLess> m_ByReference;

    static const char* GetTypeString() { return "ReferenceHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Plain, "m_Plain");
        transfer.Transfer(m_Followed, "m_Followed", kTransferMetaFollowedReference);
        transfer.Transfer(m_Array, "m_Array", kTransferMetaFollowedReference);
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_ByNumber, "m_ByNumber");
        // A flag other than the follow flag, to show that the flags of the earlier fields are gone
        // by now.
        transfer.Transfer(m_ByReference, "m_ByReference", kTransferMetaNoIndex);
    }

    static ReferenceHolder Make()
    {
        // References take the IDs 1 to 7 in the order the field list reaches them and every plain
        // number is 10, so a number visited by mistake would show up as a visit of 10.
        ReferenceHolder holder;
        holder.m_Count = 10;
        holder.m_Plain.m_InstanceID = 1;
        holder.m_Followed.m_Reference.m_InstanceID = 2;
        holder.m_Array.push_back(TestReference{3});
        holder.m_Array.push_back(TestReference{4});
        holder.m_Pairs.push_back({10, TestReference{5}});
        holder.m_ByNumber[10] = TestReference{6};
        holder.m_ByReference[TestReference{7}] = 10;
        return holder;
    }
};

// Records every visit and answers the ID plus 100.
class RecordingFunctor final : public RemapFunctor
{
public:
    // The shift by 100 also shows a double visit under write-back: ID 1 would end as 201 instead
    // of 101.
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        m_Visits.push_back({instanceID, metaFlags});
        return instanceID + 100;
    }

    std::vector<std::pair<int32_t, uint32_t>> m_Visits;
};

TEST(PPtrRemapTransfer, EveryReferenceIsVisitedUnderItsAccumulatedMetaFlags)
{
    ReferenceHolder holder = ReferenceHolder::Make();
    RecordingFunctor functor;
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, false);
    transfer.SetRemapFunctor(&functor);
    transfer.TransferRoot(holder, "ReferenceHolder");
    // Order counts in this comparison. ID 2 carries the flags of m_Followed and of m_Reference
    // inside it; IDs 5 and 6 carry 0 although they follow the flagged array, which shows that each
    // push was popped.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {1, 0},
        {2, kTransferMetaFollowedReference | kTransferMetaHidden},
        {3, kTransferMetaFollowedReference},
        {4, kTransferMetaFollowedReference},
        {5, 0},
        {6, 0},
        {7, kTransferMetaNoIndex},
    };
    EXPECT_EQ(functor.m_Visits, expected);
    // The walk leaves the stack as Init made it, with the bottom entry alone.
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    // Write-back off: nothing changed.
    EXPECT_EQ(holder.m_Plain.m_InstanceID, 1);
    // Without write-back the rebuilt map is never swapped in, so the key is still 7.
    EXPECT_EQ(holder.m_ByReference.begin()->first.m_InstanceID, 7);
}

TEST(PPtrRemapTransfer, WithWriteBackEveryReferenceTakesTheAnswer)
{
    ReferenceHolder holder = ReferenceHolder::Make();
    RecordingFunctor functor;
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&functor);
    transfer.TransferRoot(holder, "ReferenceHolder");
    EXPECT_EQ(holder.m_Plain.m_InstanceID, 101);
    EXPECT_EQ(holder.m_Followed.m_Reference.m_InstanceID, 102);
    EXPECT_EQ(holder.m_Array[0].m_InstanceID, 103);
    EXPECT_EQ(holder.m_Array[1].m_InstanceID, 104);
    EXPECT_EQ(holder.m_Pairs[0].second.m_InstanceID, 105);
    EXPECT_EQ(holder.m_ByNumber[10].m_InstanceID, 106);
    // A map keyed by references is rebuilt from the remapped keys.
    ASSERT_EQ(holder.m_ByReference.size(), 1u);
    EXPECT_EQ(holder.m_ByReference.begin()->first.m_InstanceID, 107);
    // The value travels with its key into the rebuilt map; a number taken for an ID would have
    // become 110.
    EXPECT_EQ(holder.m_ByReference.begin()->second, 10);
    EXPECT_EQ(holder.m_Count, 10);
}

TEST(PPtrRemapTransfer, TheMetaFlagStackAccumulatesDownwardsAndKeepsItsBottom)
{
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, false);
    // Each entry holds the OR of those below it: 0x40 first, then 0x40 | 0x1 = 0x41.
    transfer.PushMetaFlags(0x40);
    transfer.PushMetaFlags(0x1);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x41u);
    // Only the top entry changes, 0x41 | 0x1000 = 0x1041, so the pop after it brings back 0x40
    // without the added flag.
    transfer.AddMetaFlags(0x1000);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x1041u);
    transfer.PopMetaFlags();
    EXPECT_EQ(transfer.GetMetaFlags(), 0x40u);
    transfer.PopMetaFlags();
    // One pop more than there were pushes: the bottom 0 stays and remains current.
    transfer.PopMetaFlags();
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    // Init empties a stack left unbalanced.
    transfer.PushMetaFlags(0x40);
    transfer.Init(kNoTransferOptions, false);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
}
}
