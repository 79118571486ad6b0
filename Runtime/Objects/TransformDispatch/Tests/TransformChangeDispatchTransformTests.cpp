/*
 * Drives pose writes through real Transform objects and checks what the process-wide dispatch then
 * reports. The fixture builds one tree, Root with children A and B and with C under A, and
 * Register adds a system and marks the transforms it watches. The tests write a pose and then call
 * Collect, which consumes the reported changes, so the order of writes and collections matters. As
 * the dispatch outlives a single test, TearDown takes the systems out again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

// The process-wide change dispatch fed by real Transform writes: systems registered after the
// blocks were made, interest declared per transform, poses written through the Transform API.

class TransformChangeDispatchTransformTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        m_Root = &MakeTransform("Root");
        m_A = &MakeTransform("A");
        m_B = &MakeTransform("B");
        m_C = &MakeTransform("C");
        LinkChild(*m_Root, *m_A);
        LinkChild(*m_Root, *m_B);
        LinkChild(*m_A, *m_C);
        BuildTransformHierarchy(*m_Root);
    }
    void TearDown() override
    {
        // The discard comes first because unregistering leaves the system's bits in the slots and
        // the block, and a later registration may be given the same bit. The loop runs by
        // reference since UnregisterSystem sets the entry to -1.
        for (int32_t& system : m_Systems)
        {
            Dispatch().DiscardChanges(uint64_t{1} << system);
            Dispatch().UnregisterSystem(system);
        }
        TransformTest::TearDown();
    }

    static TransformChangeDispatch& Dispatch() { return *GetTransformChangeDispatch(); }

    int32_t Register(int32_t kinds, std::initializer_list<Transform*> watched)
    {
        const int32_t system = Dispatch().RegisterSystem(kinds);
        m_Systems.push_back(system);
        // Declaring interest also refreshes the block's copies of the kind systems, which is what
        // lets a system registered after the tree was built see its changes.
        for (Transform* transform : watched)
            Dispatch().SetSystemInterested(transform->GetHierarchy(), uint32_t(transform->GetHierarchyIndex()), system,
                true);
        return system;
    }

    std::vector<Transform*> Collect(int32_t system)
    {
        dynamic_array<TransformHandle> handles;
        Dispatch().GetChangedTransformHandles(system, handles);
        std::vector<Transform*> changed;
        // Maps the handles back to their Transform objects in the order they were delivered, so
        // the expectations can compare objects and order at once.
        for (const TransformHandle& handle : handles)
            changed.push_back(handle.hierarchy->transformObjects[handle.index]);
        return changed;
    }

    Transform* m_Root = nullptr;
    Transform* m_A = nullptr;
    Transform* m_B = nullptr;
    Transform* m_C = nullptr;
    std::vector<int32_t> m_Systems;
};

TEST_F(TransformChangeDispatchTransformTest, PoseWritesReachTheWatchingSystemsOfTheirKinds)
{
    const int32_t position = Register(kPositionChanged, {m_Root, m_A, m_B, m_C});
    const int32_t scale = Register(kScaleChanged, {m_Root, m_A, m_B, m_C});
    const int32_t partial = Register(kPositionChanged, {m_C});

    // Moving A moves its child C too, so both are reported, A before C as the walk meets them; the
    // system that watches C alone gets just C.
    m_A->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ((std::vector<Transform*>{m_A, m_C}), Collect(position));
    EXPECT_EQ((std::vector<Transform*>{}), Collect(scale));
    EXPECT_EQ((std::vector<Transform*>{m_C}), Collect(partial));
    EXPECT_EQ((std::vector<Transform*>{}), Collect(position)) << "collected changes are cleared";

    // A scale write on B is expected under position as well as scale, while C, outside B's
    // subtree, goes unreported.
    m_B->SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ((std::vector<Transform*>{m_B}), Collect(scale));
    EXPECT_EQ((std::vector<Transform*>{m_B}), Collect(position));
    EXPECT_EQ((std::vector<Transform*>{}), Collect(partial));
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, m_Root->GetHierarchy()->dispatchQueueIndex);
}

TEST_F(TransformChangeDispatchTransformTest, ATreeWatchedOnlyForHasChangedIsNeverQueued)
{
    ASSERT_NE(0u, Dispatch().GetUnqueuedSystems());
    m_C->SetHasChanged(false);
    m_A->SetLocalRotation(Quaternionf(0, 0, 1, 0));
    EXPECT_TRUE(m_C->GetHasChanged());
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, m_Root->GetHierarchy()->dispatchQueueIndex);

    // Once another system watches a transform of it, the tree joins the queue; its collection
    // leaves the hasChanged flags set.
    const int32_t system = Register(kRotationChanged, {m_C});
    m_A->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    EXPECT_NE(TransformChangeDispatch::kNotQueued, m_Root->GetHierarchy()->dispatchQueueIndex);
    EXPECT_EQ((std::vector<Transform*>{m_C}), Collect(system));
    EXPECT_TRUE(m_C->GetHasChanged());
    // The hasChanged bit is still set in C's slot, but an unqueued system does not keep a block in
    // the queue.
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, m_Root->GetHierarchy()->dispatchQueueIndex);
}
