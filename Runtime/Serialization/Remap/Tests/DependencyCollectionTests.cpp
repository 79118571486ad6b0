// Dependency collection over a small world of test objects (not engine objects) installed behind
// the object-reference seam: only followed references are walked, each object once, and deep
// chains are walked without recursion.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/DependencyCollection.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TestReference.h"

namespace
{
// m_Inner is transferred with no flags of its own, so it can be followed only through flags pushed
// for the field that holds the group.
struct ReferenceGroup
{
    TestReference m_Inner;

    static const char* GetTypeString() { return "ReferenceGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Inner, "m_Inner");
    }
};

// One reference without the follow flag, and two ways of having it: on an array and on an
// enclosing structure.
struct GraphTestObject
{
    TestReference m_Plain;
    dynamic_array<TestReference> m_Followed;
    ReferenceGroup m_Group;

    static const char* GetTypeString() { return "GraphTestObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Plain, "m_Plain");
        transfer.Transfer(m_Followed, "m_Followed", kTransferMetaFollowedReference);
        transfer.Transfer(m_Group, "m_Group", kTransferMetaFollowedReference);
    }
};

class DependencyWorld : public ::testing::Test
{
protected:
    DependencyWorld()
    {
        // The services below capture nothing and find the fixture through s_World, so only one
        // fixture can be alive at a time.
        s_World = this;
        m_Services.InstanceIDToFileReference = [](int32_t, uint32_t, int32_t& fileID, int64_t& pathID) { fileID = 0; pathID = 0; };
        m_Services.FileReferenceToInstanceID = [](int32_t, int64_t, uint32_t) { return 0; };
        // Uses count, not operator[], so that asking for an absent ID does not add the object to
        // the map.
        m_Services.FindOrLoadObject = [](int32_t instanceID) { return s_World->m_Objects.count(instanceID) != 0; };
        m_Services.RemapObjectReferences = [](int32_t instanceID, PPtrRemapTransfer& transfer)
        {
            ++s_World->m_Walks[instanceID];
            transfer.TransferRoot(s_World->m_Objects[instanceID], "GraphTestObject");
        };
        SetObjectReferenceServices(&m_Services);
    }
    ~DependencyWorld() override
    {
        // The services were handed over by address and are a member, so they are withdrawn before
        // the fixture dies.
        SetObjectReferenceServices(nullptr);
        s_World = nullptr;
    }

    // The reference stays valid while more objects are added, since a std::map never moves its
    // elements.
    GraphTestObject& Add(int32_t instanceID) { return m_Objects[instanceID]; }
    InstanceIDSet Collect(int32_t instanceID)
    {
        InstanceIDSet collected;
        CollectDependencies(instanceID, collected);
        return collected;
    }

    static inline DependencyWorld* s_World = nullptr;
    ObjectReferenceServices m_Services = {};
    std::map<int32_t, GraphTestObject> m_Objects;
    std::map<int32_t, int> m_Walks;
};

TEST_F(DependencyWorld, ReferencesWithoutTheFollowFlagAreNotWalked)
{
    Add(1).m_Plain.m_InstanceID = 2;
    // Object 2 exists, so only the missing flag can keep it out of the set.
    Add(2);
    EXPECT_EQ(Collect(1), (InstanceIDSet{1}));
}

TEST_F(DependencyWorld, ObjectsThatReferenceEachOtherAreEachWalkedOnce)
{
    // The references form a cycle, so the walk ends only if an ID already collected is not walked
    // again.
    Add(1).m_Followed.push_back(TestReference{2});
    Add(2).m_Followed.push_back(TestReference{1});
    EXPECT_EQ(Collect(1), (InstanceIDSet{1, 2}));
    EXPECT_EQ(m_Walks[1], 1);
    EXPECT_EQ(m_Walks[2], 1);
}

TEST_F(DependencyWorld, AStructureTransferredWithTheFollowFlagHasItsReferencesFollowed)
{
    // The flag sits on m_Group, not on m_Inner; the walk goes from 1 to 3 through the group and
    // from 3 to 4 through the array.
    Add(1).m_Group.m_Inner.m_InstanceID = 3;
    Add(3).m_Followed.push_back(TestReference{4});
    Add(4);
    EXPECT_EQ(Collect(1), (InstanceIDSet{1, 3, 4}));
}

TEST_F(DependencyWorld, MissingObjectsAndIDZeroAddNothing)
{
    GraphTestObject& first = Add(1);
    first.m_Followed.push_back(TestReference{0});
    first.m_Followed.push_back(TestReference{99});
    EXPECT_EQ(Collect(1), (InstanceIDSet{1}));
    EXPECT_TRUE(Collect(0).empty());
    EXPECT_TRUE(Collect(99).empty());
    // A set that already holds the start is left as it is, and nothing is walked again.
    InstanceIDSet collected{1, 50};
    // Collect(1) above has counted a walk of object 1, which would spoil the emptiness check
    // below.
    m_Walks.clear();
    CollectDependencies(1, collected);
    EXPECT_EQ(collected, (InstanceIDSet{1, 50}));
    EXPECT_TRUE(m_Walks.empty());
}

TEST_F(DependencyWorld, ADeepChainIsWalkedWithoutExhaustingTheStack)
{
    // Far deeper than a recursive walk could go on the main thread's stack.
    constexpr int32_t kDepth = 100000;
    for (int32_t id = 1; id < kDepth; ++id)
        Add(id).m_Followed.push_back(TestReference{id + 1});
    // The last object refers to nothing, which ends the chain; the set is ordered, so its last ID
    // is the greatest.
    Add(kDepth);
    const InstanceIDSet collected = Collect(1);
    EXPECT_EQ(collected.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(*collected.rbegin(), kDepth);
    EXPECT_EQ(m_Walks.size(), static_cast<size_t>(kDepth));
}

// A plain TEST without the fixture, so it installs no services of its own.
TEST(DependencyCollection, WithNoObjectModelInstalledNothingIsCollected)
{
    InstanceIDSet collected;
    CollectDependencies(5, collected);
    EXPECT_TRUE(collected.empty());
}
}
