/*
 * Checks how hierarchy events travel from TransformHierarchyChangeDispatch to the registered
 * callbacks. Most tests build a tree from a parent list, register systems for event kinds, mark
 * the slots they watch and dispatch along a path to the root or over a subtree. The recording
 * callbacks append to one global list, from which the tests read the order of systems and of
 * slots. That list is shared, so the fixture empties it around each test, and tests with several
 * dispatches empty it in between.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/TransformDispatch/Tests/DispatchTestHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"

namespace
{
// The callbacks carry no user data, so each test system is one instantiation that records its
// calls here, in call order.
struct HierarchyChangeCall
{
    // The callback's template argument, chosen by the test. It need not equal the handle that
    // RegisterSystem returned: a test below tags its first system with 7.
    int32_t system;
    // A copy of the range passed in, so the tests can read it after the dispatch has returned.
    std::vector<TransformHandle> handles;
};
std::vector<HierarchyChangeCall> g_HierarchyChangeCalls;

template<int32_t System>
void RecordHierarchyChange(const TransformHandle* handles, int32_t count)
{
    g_HierarchyChangeCalls.push_back(HierarchyChangeCall{System, {handles, handles + count}});
}

std::vector<uint32_t> HierarchyChangeSlots(const HierarchyChangeCall& call)
{
    std::vector<uint32_t> slots;
    for (const TransformHandle& handle : call.handles)
        slots.push_back(handle.index);
    return slots;
}

class TransformHierarchyChangeDispatchTest : public testing::Test
{
protected:
    void SetUp() override { g_HierarchyChangeCalls.clear(); }
    void TearDown() override { g_HierarchyChangeCalls.clear(); }

    // googletest builds a new fixture object for each test, so each one starts with an empty
    // registry and handles from 0.
    TransformHierarchyChangeDispatch dispatch;
};

TEST_F(TransformHierarchyChangeDispatchTest, RegistrationHandsOutTheLowestFreeEntryUpTo31)
{
    // Handles 0 to 30 fill the registry, so the request after them gets -1 and an error.
    for (int32_t i = 0; i < 31; ++i)
        EXPECT_EQ(i, dispatch.RegisterSystem(kChildrenChanged, &RecordHierarchyChange<0>));
    {
        LogCapture capture;
        EXPECT_EQ(-1, dispatch.RegisterSystem(kChildrenChanged, &RecordHierarchyChange<0>));
        EXPECT_TRUE(capture.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    }
    // Freeing 3 leaves one hole among the taken entries, which the next registration fills
    // although its event set differs.
    int32_t handle = 3;
    dispatch.UnregisterSystem(handle);
    EXPECT_EQ(-1, handle);
    EXPECT_EQ(0u, dispatch.GetRegisteredSystems() & (1u << 3));
    EXPECT_EQ(3, dispatch.RegisterSystem(kAllTransformHierarchyEvents, &RecordHierarchyChange<0>));

    // Unregistering -1 changes nothing: the mask still has bits 0 to 30 set, which is 0x7FFFFFFF.
    int32_t unregistered = -1;
    dispatch.UnregisterSystem(unregistered);
    EXPECT_EQ(0x7FFFFFFFu, dispatch.GetRegisteredSystems());
}

TEST_F(TransformHierarchyChangeDispatchTest, InterestIsOneBitPerSystemAndSlot)
{
    DispatchTestHierarchy tree({-1, 0});
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 1, 30, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 1, 2, true);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(tree.Get(), 1, 30));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(tree.Get(), 0, 30));
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 1, 30, false);
    // Clearing bit 30 must leave the bit of system 2 alone, so the slot's word ends up as exactly
    // 4.
    EXPECT_EQ(1u << 2, tree.Get()->hierarchyInterest[1]);
}

TEST_F(TransformHierarchyChangeDispatchTest, SelfAndAncestorsGoesNearestFirstAndStopsAtTheRoot)
{
    // Chain root, A, A1, A11, B with slots 0, 3, 1, 4, 2.
    DispatchTestHierarchy tree({-1, 0, 1, 2, 0}, {0, 3, 1, 4, 2});
    const int32_t system = dispatch.RegisterSystem(kChildrenChanged, &RecordHierarchyChange<7>);
    for (int32_t slot = 0; slot < 5; ++slot)
        TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), static_cast<uint32_t>(slot), system, true);
    // A lies on the path but is unwatched: from slot 4 the path is 4, 1, 3, 0, and the report
    // skips 3 without ending the climb there.
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 3, system, false);

    dispatch.DispatchSelfAndAncestors(tree.Get(), 4, kChildrenChanged);
    ASSERT_EQ(1u, g_HierarchyChangeCalls.size());
    EXPECT_EQ(7, g_HierarchyChangeCalls[0].system);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 0}), HierarchyChangeSlots(g_HierarchyChangeCalls[0]));
    EXPECT_EQ(tree.Get(), g_HierarchyChangeCalls[0].handles[0].hierarchy);

    g_HierarchyChangeCalls.clear();
    // From the root the path holds the root alone.
    dispatch.DispatchSelfAndAncestors(tree.Get(), 0, kChildrenChanged);
    ASSERT_EQ(1u, g_HierarchyChangeCalls.size());
    EXPECT_EQ((std::vector<uint32_t>{0}), HierarchyChangeSlots(g_HierarchyChangeCalls[0]));

    g_HierarchyChangeCalls.clear();
    // A start of -1 names no slot, so no callback runs.
    dispatch.DispatchSelfAndAncestors(tree.Get(), -1, kChildrenChanged);
    EXPECT_TRUE(g_HierarchyChangeCalls.empty());
}

TEST_F(TransformHierarchyChangeDispatchTest, EachMatchingSystemHearsOfItsWatchedTransformsInIndexOrder)
{
    // Chain root, A, A1, B with slots 0, 2, 3, 1.
    DispatchTestHierarchy tree({-1, 0, 1, 0}, {0, 2, 3, 1});
    // The registry is empty here, so the handles come out as 0 to 4 and match the template
    // arguments used as tags.
    const int32_t handles = dispatch.RegisterSystem(kHandlesChanged, &RecordHierarchyChange<0>);
    const int32_t children = dispatch.RegisterSystem(kChildrenChanged, &RecordHierarchyChange<1>);
    const int32_t parent = dispatch.RegisterSystem(kHierarchyParentChanged, &RecordHierarchyChange<2>);
    const int32_t every = dispatch.RegisterSystem(kAllTransformHierarchyEvents, &RecordHierarchyChange<3>);
    const int32_t idle = dispatch.RegisterSystem(kAllTransformHierarchyEvents, &RecordHierarchyChange<4>);
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        for (int32_t system : {handles, children, parent, every})
            TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), slot, system, slot != 3);
    }
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 0, idle, true); // outside the subtree

    struct Row
    {
        uint32_t events;
        std::vector<int32_t> calledSystems;
    };
    // A system is called when its event set shares a bit with the dispatched one, in ascending
    // handle order. Parent plus handles reaches 0, 2 and 3 and passes over 1; an empty set reaches
    // none. System 4 matches the kinds of the first three rows but watches just the root, so it
    // stays out.
    const Row rows[] = {
        {kHierarchyParentChanged, {2, 3}},
        {kHierarchyParentChanged | kHandlesChanged, {0, 2, 3}},
        {kWillBeDestroyed, {3}},
        {0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.events);
        g_HierarchyChangeCalls.clear();
        dispatch.DispatchSubtree(tree.Get(), 2, row.events); // A's subtree: slots 2 and 3 (3 unwatched)
        ASSERT_EQ(row.calledSystems.size(), g_HierarchyChangeCalls.size());
        for (size_t i = 0; i < row.calledSystems.size(); ++i)
        {
            EXPECT_EQ(row.calledSystems[i], g_HierarchyChangeCalls[i].system);
            EXPECT_EQ((std::vector<uint32_t>{2}), HierarchyChangeSlots(g_HierarchyChangeCalls[i]));
        }
    }

    g_HierarchyChangeCalls.clear();
    dispatch.DispatchSubtree(tree.Get(), 0, kHandlesChanged);
    ASSERT_EQ(3u, g_HierarchyChangeCalls.size()) << "handles, every, and idle for the root";
    // Depth-first from the root the slots are 0, 2, 3, 1; dropping the unwatched 3 leaves 0, 2, 1,
    // which is hierarchy order rather than slot order.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1}), HierarchyChangeSlots(g_HierarchyChangeCalls[0]));
    EXPECT_EQ(4, g_HierarchyChangeCalls[2].system);
}

TEST_F(TransformHierarchyChangeDispatchTest, LargeSubtreesAndDeepPathsAreDeliveredWhole)
{
    // A chain of 300 transforms, each the child of the one before: beyond the stack buffer both ways.
    std::vector<int32_t> parents;
    // A parent of i - 1 gives -1 for the root and makes transform 299 the deepest.
    for (int32_t i = 0; i < 300; ++i)
        parents.push_back(i - 1);
    DispatchTestHierarchy tree(parents);
    const int32_t system = dispatch.RegisterSystem(kAllTransformHierarchyEvents, &RecordHierarchyChange<0>);
    for (uint32_t slot = 0; slot < 300; ++slot)
        TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), slot, system, true);

    dispatch.DispatchSubtree(tree.Get(), 0, kWillBeDestroyed);
    // All 300 handles must come in a single call. The subtree runs downward and the later path
    // upward, so slot 299 is last here and first there.
    ASSERT_EQ(1u, g_HierarchyChangeCalls.size());
    ASSERT_EQ(300u, g_HierarchyChangeCalls[0].handles.size());
    EXPECT_EQ(299u, g_HierarchyChangeCalls[0].handles[299].index);

    g_HierarchyChangeCalls.clear();
    dispatch.DispatchSelfAndAncestors(tree.Get(), 299, kChildrenChanged);
    ASSERT_EQ(1u, g_HierarchyChangeCalls.size());
    ASSERT_EQ(300u, g_HierarchyChangeCalls[0].handles.size());
    EXPECT_EQ(299u, g_HierarchyChangeCalls[0].handles[0].index);
    EXPECT_EQ(0u, g_HierarchyChangeCalls[0].handles[299].index);
}

// The callback below reaches the dispatch and its target through these two globals, which the test
// sets before dispatching.
TransformHierarchyChangeDispatch* g_DispatchUnderTest = nullptr;
int32_t g_SystemToUnregister = -1;

void UnregisterAnotherSystem(const TransformHandle* handles, int32_t count)
{
    // Records first, so the list shows that this call took place before the registry changed in
    // the middle of the dispatch.
    RecordHierarchyChange<0>(handles, count);
    g_DispatchUnderTest->UnregisterSystem(g_SystemToUnregister);
}

TEST_F(TransformHierarchyChangeDispatchTest, ASystemUnregisteredByAnEarlierCallbackIsNotCalled)
{
    DispatchTestHierarchy tree({-1});
    g_DispatchUnderTest = &dispatch;
    // The registering order matters: this system gets the lower handle, is called first and
    // removes the other one before its turn.
    const int32_t first = dispatch.RegisterSystem(kHandlesChanged, &UnregisterAnotherSystem);
    g_SystemToUnregister = dispatch.RegisterSystem(kHandlesChanged, &RecordHierarchyChange<1>);
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 0, first, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(tree.Get(), 0, g_SystemToUnregister, true);

    dispatch.DispatchSubtree(tree.Get(), 0, kHandlesChanged);
    ASSERT_EQ(1u, g_HierarchyChangeCalls.size());
    EXPECT_EQ(0, g_HierarchyChangeCalls[0].system);
    // UnregisterSystem writes -1 through its reference parameter, so the global itself shows that
    // the removal ran.
    EXPECT_EQ(-1, g_SystemToUnregister);
    // The dispatch is a member of the fixture and is destroyed with it, so the pointer must not
    // outlast the test.
    g_DispatchUnderTest = nullptr;
}
} // namespace
