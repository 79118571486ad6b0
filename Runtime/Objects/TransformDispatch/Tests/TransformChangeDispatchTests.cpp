/*
 * Checks how transform changes travel from a flagged slot to the systems that watch it. Most cases
 * take the same path: register a system to get its bit, mark slots as watched, flag a subtree,
 * queue the block, then collect. The order matters, because a block whose flags nobody watches is
 * not queued, and a collection clears the bits it reports. The expectations look both at what the
 * collection returns and at the block's own masks, union and queue index. The fixture cases use a
 * fresh dispatch; the process-wide case shares one, so it measures against a starting count and
 * gives its bit back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/TransformDispatch/Tests/DispatchTestHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

// These cases run without a job queue, so every collection is one job on the calling thread; the
// concurrency suite runs the same collection over several workers.

namespace
{
// Owns copies of the arrays passed to one batch callback, so the expectations can still read them
// after the collection has returned.
struct RecordedChangeBatch
{
    int32_t jobIndex;
    std::vector<TransformHandle> handles;
    std::vector<uint64_t> masks;
};

// Both callbacks are static, so their addresses are ordinary function pointers, and the recorder
// reaches them through userData. It must therefore outlive the collection it is passed to. The
// vector is appended to without a lock, which is enough only while batches arrive on one thread at
// a time.
struct ChangeBatchRecorder
{
    std::vector<RecordedChangeBatch> batches;
    // A count rather than a flag, so that a done callback arriving twice fails the test as well as
    // one that never arrives.
    int32_t doneCalls = 0;

    static void Batch(void* userData, int32_t jobIndex, const TransformHandle* handles, const uint64_t* masks,
        int32_t count)
    {
        // The inner braces build each vector from a pointer range, so a count of 6 copies elements
        // 0 to 5.
        RecordedChangeBatch batch{jobIndex, {handles, handles + count}, {masks, masks + count}};
        static_cast<ChangeBatchRecorder*>(userData)->batches.push_back(std::move(batch));
    }
    static void Done(void* userData) { ++static_cast<ChangeBatchRecorder*>(userData)->doneCalls; }
};

// Googletest builds a new fixture object for each test, so system bits start again at 0 and the
// queue starts empty. The tests rely on this when they expect exact bits and queue positions.
class TransformChangeDispatchTest : public testing::Test
{
protected:
    // Every queued block's index names its queue position, and blocks outside the queue say so.
    void ExpectQueueConsistent(std::initializer_list<TransformHierarchy*> blocks)
    {
        // Goes from the queue to the blocks. This alone would miss a block that has left the queue
        // but kept its old index, so the second loop goes from the blocks back to the queue.
        for (size_t i = 0; i < dispatch.GetQueuedHierarchyCount(); ++i)
            EXPECT_EQ(static_cast<int32_t>(i), dispatch.GetQueuedHierarchy(i)->dispatchQueueIndex);
        for (TransformHierarchy* block : blocks)
        {
            const int32_t index = block->dispatchQueueIndex;
            if (index == TransformChangeDispatch::kNotQueued)
                continue;
            // The range checks are assertions because the lookup below must not run with a bad
            // index. A failed assertion returns from this helper only; the calling test carries
            // on.
            ASSERT_GE(index, 0);
            ASSERT_LT(static_cast<size_t>(index), dispatch.GetQueuedHierarchyCount());
            EXPECT_EQ(block, dispatch.GetQueuedHierarchy(static_cast<size_t>(index)));
        }
    }

    // Destroyed after the test body has ended, so the trees declared in a body go away while the
    // dispatch still exists.
    TransformChangeDispatch dispatch;
};

TEST_F(TransformChangeDispatchTest, RegistrationHandsOutTheLowestFreeBitUpTo64)
{
    std::vector<int32_t> handles;
    // One system per bit of a uint64_t mask. With nothing freed in between, the lowest free bit is
    // simply the next one, so the handles must be 0 to 63 in order.
    for (int32_t i = 0; i < 64; ++i)
        handles.push_back(dispatch.RegisterSystem(kPositionChanged));
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(i, handles[static_cast<size_t>(i)]);
    EXPECT_EQ(~uint64_t{0}, dispatch.GetRegisteredSystems());

    {
        LogCapture capture;
        // The 65th registration finds no free bit. It returns -1 and logs the limit, and the mask
        // of registered systems stays full.
        EXPECT_EQ(-1, dispatch.RegisterSystem(kPositionChanged));
        EXPECT_TRUE(capture.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    }

    // The handle is passed by reference and set to -1, which is why the vector element itself is
    // given here and not a copy.
    dispatch.UnregisterSystem(handles[5]);
    EXPECT_EQ(-1, handles[5]);
    // The freed bit must also leave the per-kind masks. Otherwise the next owner of bit 5, which
    // registers for scale, would still be listed under position.
    EXPECT_EQ(0u, dispatch.GetSystemsForKinds(kPositionChanged) & (uint64_t{1} << 5));
    // Bits 0 to 4 and 6 to 63 are still taken, so 5 is the only bit that can be handed out.
    EXPECT_EQ(5, dispatch.RegisterSystem(kScaleChanged));

    int32_t unregistered = -1;
    // Unregistering the -1 handle must do nothing. Bit 5 is in use again by now, so a full mask
    // afterwards proves that no bit was cleared.
    dispatch.UnregisterSystem(unregistered);
    EXPECT_EQ(-1, unregistered);
    EXPECT_EQ(~uint64_t{0}, dispatch.GetRegisteredSystems());
}

TEST_F(TransformChangeDispatchTest, SystemsForKindsJoinTheSystemsOfEveryKindOfTheSet)
{
    const int32_t lights = dispatch.RegisterSystem(0x07);
    const int32_t canvas = dispatch.RegisterSystem(kParentChanged);
    const int32_t nothing = dispatch.RegisterSystem(0);
    // Registering with the extra 0x80 succeeds, but the bit is not kept as a kind: the 0x80 row
    // below finds no system although this one asked for it.
    const int32_t physics = dispatch.RegisterSystem(kAnimatedWithPhysics | 0x80);
    ASSERT_EQ(3, physics);
    EXPECT_EQ(2, nothing) << "an empty kind set still takes a bit";

    struct Row
    {
        int32_t kinds;
        uint64_t systems;
    };
    // Worked through with the bits handed out above: lights is 1, canvas is 2 and physics is 8.
    // Scale and parent together give 1 | 2 = 3, and the set of all kinds gives 1 | 2 | 8 = 11. Bit
    // 2, held by the system without kinds, appears in no row.
    const Row rows[] = {
        {0, 0},
        {kPositionChanged, 1u << lights},
        {kScaleChanged | kParentChanged, (1u << lights) | (1u << canvas)},
        {kSiblingOrderChanged, 0},
        {kAnimatedWithPhysics, 1u << physics},
        {0x80, 0}, // bits above the seventh are no kind
        {kAllTransformChangeKinds, (1u << lights) | (1u << canvas) | (1u << physics)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kinds);
        EXPECT_EQ(row.systems, dispatch.GetSystemsForKinds(row.kinds));
    }
}

TEST_F(TransformChangeDispatchTest, OnlyTheRaisedKindsOfWatchedTransformsAreReported)
{
    const int32_t position = dispatch.RegisterSystem(kPositionChanged);
    const int32_t order = dispatch.RegisterSystem(kSiblingOrderChanged);
    // Slot 0 is the root, slots 1 and 3 are its children and slot 2 is a child of slot 1. The
    // subtree of slot 1 is therefore slots 1 and 2, and slot 3, the one slot the order system
    // watches, lies outside it.
    DispatchTestHierarchy tree({-1, 0, 1, 0});
    for (int32_t slot = 0; slot < 4; ++slot)
        dispatch.SetSystemInterested(tree.Get(), static_cast<uint32_t>(slot), position, true);
    dispatch.SetSystemInterested(tree.Get(), 3, order, true);

    // A sibling-order change of slot 1's subtree raises only the order kind, which nobody watches there.
    tree.Flag(1, dispatch.GetSystemsForKinds(kSiblingOrderChanged));
    // The flagged bit meets no interest in slots 1 and 2, so there is nothing to collect and the
    // call must leave the queue empty.
    dispatch.QueueHierarchy(tree.Get());
    EXPECT_EQ(0u, dispatch.GetQueuedHierarchyCount());
    dispatch.DiscardChanges(~uint64_t{0});

    // A position change of slot 1's subtree: slots 1 and 2 for the position system only.
    tree.Flag(1, dispatch.GetSystemsForKinds(kPositionChanged));
    dispatch.QueueHierarchy(tree.Get());
    dynamic_array<TransformHandle> handles;
    dynamic_array<uint64_t> masks;
    // The mask asks for all systems at once, and the returned masks say which of them each handle
    // is for. Slots 0 and 3 are watched for position too, but they lie outside the flagged subtree
    // and must not appear.
    ASSERT_EQ(2, dispatch.GetChangedTransformHandlesAndMasks(~uint64_t{0}, handles, masks));
    EXPECT_EQ(1u, handles[0].index);
    EXPECT_EQ(2u, handles[1].index);
    EXPECT_EQ(uint64_t{1} << position, masks[0]);
    EXPECT_EQ(uint64_t{1} << position, masks[1]);

    EXPECT_EQ(0, dispatch.GetChangedTransformHandlesAndMasks(~uint64_t{0}, handles, masks))
        << "a second collection without a change reports nothing";
    EXPECT_EQ(0u, handles.size());
}

TEST_F(TransformChangeDispatchTest, SettingInterestRefreshesTheKindCopiesAndClearingItDropsPendingChanges)
{
    const int32_t system = dispatch.RegisterSystem(kRotationChanged);
    DispatchTestHierarchy tree({-1, 0});
    // A block carries its own per-kind system masks, and setting interest brings them up to date
    // with the registry. The system registered for rotation only, so its bit must show up in the
    // rotation copy and not in the position copy.
    dispatch.SetSystemInterested(tree.Get(), 1, system, true);
    EXPECT_TRUE(TransformChangeDispatch::IsSystemInterested(tree.Get(), 1, system));
    EXPECT_FALSE(TransformChangeDispatch::IsSystemInterested(tree.Get(), 0, system));
    EXPECT_EQ(0u, tree.Get()->positionKindSystems);
    EXPECT_EQ(uint64_t{1} << system, tree.Get()->rotationKindSystems);

    tree.Flag(0, uint64_t{1} << system);
    ASSERT_EQ(uint64_t{1} << system, tree.Get()->changedSystems[1]);
    // Clearing interest must also clear the bit already recorded in the slot, or the next
    // collection would report a transform the system no longer watches.
    dispatch.SetSystemInterested(tree.Get(), 1, system, false);
    EXPECT_FALSE(TransformChangeDispatch::IsSystemInterested(tree.Get(), 1, system));
    EXPECT_EQ(0u, tree.Get()->changedSystems[1]);

    // The block's union of changed systems is not recomputed when interest is cleared, so it can
    // still name the system. The collection then walks the block, finds no slot with the bit,
    // returns 0 and takes the block off the queue.
    dispatch.QueueHierarchy(tree.Get());
    dynamic_array<TransformHandle> handles;
    EXPECT_EQ(0, dispatch.GetChangedTransformHandles(system, handles)) << "the stale union costs only a walk";
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, tree.Get()->dispatchQueueIndex);
}

TEST_F(TransformChangeDispatchTest, SeventyChangesArriveInBatchesOf32In32And6InDepthFirstOrder)
{
    const int32_t system = dispatch.RegisterSystem(kPositionChanged);
    // Slots numbered against the chain: the root in slot 0, then chain position i in slot 70 - i.
    std::vector<int32_t> slots{0};
    // Chain position 1 lands in slot 69 and position 69 in slot 1. A walk by ascending slot number
    // would visit 1, 2, 3 after the root instead of 69, 68, 67, so the handle check below can tell
    // the two orders apart.
    for (int32_t i = 1; i < 70; ++i)
        slots.push_back(70 - i);
    DispatchTestHierarchy tree(DispatchTestFlatParents(70), slots);
    tree.WatchAll(uint64_t{1} << system);
    tree.Flag(tree.Slot(0), uint64_t{1} << system);
    dispatch.QueueHierarchy(tree.Get());

    ChangeBatchRecorder recorder;
    dispatch.GetChangedTransforms(uint64_t{1} << system, &ChangeBatchRecorder::Batch, &recorder,
        &ChangeBatchRecorder::Done);
    // The 70 changes fill two batches of 32 and leave 70 - 64 = 6 for the last. This is an
    // assertion because the next lines index batches 0 to 2.
    ASSERT_EQ(3u, recorder.batches.size());
    EXPECT_EQ(32u, recorder.batches[0].handles.size());
    EXPECT_EQ(32u, recorder.batches[1].handles.size());
    EXPECT_EQ(6u, recorder.batches[2].handles.size());
    EXPECT_EQ(1, recorder.doneCalls);
    // Runs on across the batches without being reset, so a handle lost, repeated or swapped at a
    // batch boundary fails the comparison too.
    size_t chainPosition = 0;
    for (const RecordedChangeBatch& batch : recorder.batches)
    {
        EXPECT_EQ(0, batch.jobIndex);
        for (const TransformHandle& handle : batch.handles)
        {
            EXPECT_EQ(tree.Get(), handle.hierarchy);
            EXPECT_EQ(static_cast<uint32_t>(tree.Slot(chainPosition++)), handle.index);
        }
    }
    EXPECT_EQ(70u, chainPosition);

    // The first collection cleared the bits, so this one has nothing to report. A fresh recorder
    // starts its done count at 0, so the expected 1 belongs to this call alone.
    ChangeBatchRecorder second;
    dispatch.GetChangedTransforms(uint64_t{1} << system, &ChangeBatchRecorder::Batch, &second,
        &ChangeBatchRecorder::Done);
    EXPECT_TRUE(second.batches.empty());
    EXPECT_EQ(1, second.doneCalls) << "the early return still calls done";
}

TEST_F(TransformChangeDispatchTest, OneBatchCarriesTheSlotsOfSeveralBlocks)
{
    const int32_t system = dispatch.RegisterSystem(kPositionChanged);
    DispatchTestHierarchy first({-1, 0});
    DispatchTestHierarchy second({-1, 0, 0});
    for (DispatchTestHierarchy* tree : {&first, &second})
    {
        tree->WatchAll(uint64_t{1} << system);
        tree->Flag(0, uint64_t{1} << system);
        dispatch.QueueHierarchy(tree->Get());
    }
    ChangeBatchRecorder recorder;
    // The done callback is left out here; it is optional.
    dispatch.GetChangedTransforms(uint64_t{1} << system, &ChangeBatchRecorder::Batch, &recorder);
    ASSERT_EQ(1u, recorder.batches.size());
    // A batch is not closed at the end of a block: 2 slots of the first and 3 of the second share
    // one batch of 5. Entries 0 and 1 come from the first block and 2 to 4 from the second, so
    // entries 1 and 2 sit on either side of the boundary.
    ASSERT_EQ(5u, recorder.batches[0].handles.size());
    EXPECT_EQ(first.Get(), recorder.batches[0].handles[1].hierarchy);
    EXPECT_EQ(second.Get(), recorder.batches[0].handles[2].hierarchy);
}

TEST_F(TransformChangeDispatchTest, UnqueuedSystemsNeitherQueueNorKeepABlock)
{
    const int32_t hasChanged = dispatch.RegisterSystem(0x07);
    const int32_t renderer = dispatch.RegisterSystem(kPositionChanged);
    const uint64_t hasChangedBit = uint64_t{1} << hasChanged;
    const uint64_t rendererBit = uint64_t{1} << renderer;
    // Changes for an unqueued system are still recorded in the slots, but they neither put a block
    // on the queue nor hold it there.
    dispatch.SetUnqueuedSystems(hasChangedBit);

    DispatchTestHierarchy watchedByScriptsOnly({-1, 0});
    watchedByScriptsOnly.WatchAll(hasChangedBit);
    // Both bits are flagged, but the slots are watched for the first system alone. What remains
    // belongs to an unqueued system, so the block must stay off the queue.
    watchedByScriptsOnly.Flag(0, hasChangedBit | rendererBit);
    dispatch.QueueHierarchy(watchedByScriptsOnly.Get());
    EXPECT_EQ(0u, dispatch.GetQueuedHierarchyCount());
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, watchedByScriptsOnly.Get()->dispatchQueueIndex);

    DispatchTestHierarchy both({-1, 0});
    both.WatchAll(hasChangedBit | rendererBit);
    both.Flag(0, hasChangedBit | rendererBit);
    dispatch.QueueHierarchy(both.Get());
    ASSERT_EQ(1u, dispatch.GetQueuedHierarchyCount());

    dynamic_array<TransformHandle> handles;
    EXPECT_EQ(2, dispatch.GetChangedTransformHandles(renderer, handles));
    // From here on the union can be smaller than the slot masks taken together: it is 0 while both
    // slots still hold a bit. An empty union therefore does not mean that the slots are clear of
    // unqueued systems' bits.
    EXPECT_EQ(0u, both.Get()->changedSystemsUnion) << "the walk also drops the unqueued bits from the union";
    EXPECT_EQ(hasChangedBit, both.Get()->changedSystems[0]) << "while the slots keep them";
    EXPECT_EQ(hasChangedBit, both.Get()->changedSystems[1]);
    EXPECT_EQ(0u, dispatch.GetQueuedHierarchyCount());
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, both.Get()->dispatchQueueIndex);
}

TEST_F(TransformChangeDispatchTest, ABlockStaysQueuedWhileAnotherSystemHasChangesInIt)
{
    const int32_t a = dispatch.RegisterSystem(kPositionChanged);
    const int32_t b = dispatch.RegisterSystem(kPositionChanged);
    // The systems hold bits 0 and 1, so the pending mask goes from 3 to 2 after collecting for the
    // first and to 0 after the second.
    const uint64_t both = (uint64_t{1} << a) | (uint64_t{1} << b);
    DispatchTestHierarchy tree({-1, 0, 0});
    tree.WatchAll(both);
    tree.Flag(0, both);
    dispatch.QueueHierarchy(tree.Get());
    EXPECT_EQ(both, dispatch.GetPendingSystems());

    dynamic_array<TransformHandle> handles;
    // Collecting for one system clears that system's bit alone. The other bit stays in the slots
    // and in the union, which is what keeps the block queued at position 0.
    EXPECT_EQ(3, dispatch.GetChangedTransformHandles(a, handles));
    EXPECT_EQ(uint64_t{1} << b, dispatch.GetPendingSystems());
    ASSERT_EQ(1u, dispatch.GetQueuedHierarchyCount());
    EXPECT_EQ(0, tree.Get()->dispatchQueueIndex);
    EXPECT_EQ(uint64_t{1} << b, tree.Get()->changedSystemsUnion);

    EXPECT_EQ(3, dispatch.GetChangedTransformHandles(b, handles));
    EXPECT_EQ(0u, dispatch.GetQueuedHierarchyCount());
    EXPECT_EQ(0u, dispatch.GetPendingSystems());
}

TEST_F(TransformChangeDispatchTest, TheOutputArraysGrowToTheBoundAndEndAtTheCount)
{
    const int32_t a = dispatch.RegisterSystem(kPositionChanged);
    const int32_t b = dispatch.RegisterSystem(kPositionChanged);
    // Four transforms here and a chain of eight in the other block. Flagging leaf slot 2 records
    // one change, so the upper bound of 4 and the real count of 1 differ.
    DispatchTestHierarchy watchedByA({-1, 0, 0, 0});
    DispatchTestHierarchy watchedByB({-1, 0, 1, 2, 3, 4, 5, 6});
    watchedByA.WatchAll(uint64_t{1} << a);
    watchedByB.WatchAll(uint64_t{1} << b);
    watchedByA.Flag(2, uint64_t{1} << a);
    watchedByB.Flag(0, uint64_t{1} << b);
    dispatch.QueueHierarchy(watchedByA.Get());
    dispatch.QueueHierarchy(watchedByB.Get());

    // Only the block holding a's changes counts for a's bound: 4 transforms.
    dynamic_array<TransformHandle> handles;
    EXPECT_EQ(1, dispatch.GetChangedTransformHandles(a, handles));
    EXPECT_EQ(1u, handles.size());
    // The array is grown to the upper bound before the walk and cut to the real count afterwards.
    // Had both blocks been counted, the bound would have been 4 + 8 = 12, which the second check
    // rules out.
    EXPECT_GE(handles.capacity(), 4u);
    EXPECT_LT(handles.capacity(), 12u);
    EXPECT_EQ(watchedByA.Get(), handles[0].hierarchy);
    EXPECT_EQ(2u, handles[0].index);

    dynamic_array<TransformHandle> all;
    dynamic_array<uint64_t> masks;
    // The first system's change has already been collected, so even a request for all systems
    // finds just the 8 slots of the chain.
    EXPECT_EQ(8, dispatch.GetChangedTransformHandlesAndMasks(~uint64_t{0}, all, masks));
    EXPECT_EQ(8u, masks.size());
    for (uint64_t mask : masks)
        EXPECT_EQ(uint64_t{1} << b, mask);

    int32_t unregistered = -1;
    // The array still holds one handle from the earlier call. An invalid system must return 0 and
    // also empty the array, so that its size always agrees with the returned count.
    EXPECT_EQ(0, dispatch.GetChangedTransformHandles(unregistered, handles));
    EXPECT_EQ(0u, handles.size());
}

TEST_F(TransformChangeDispatchTest, DiscardingSaysWhetherAnythingWasPendingAndClearsIt)
{
    const int32_t physics = dispatch.RegisterSystem(kPositionChanged);
    EXPECT_FALSE(dispatch.DiscardChanges(uint64_t{1} << physics));

    DispatchTestHierarchy tree({-1, 0});
    tree.WatchAll(uint64_t{1} << physics);
    tree.Flag(1, uint64_t{1} << physics);
    dispatch.QueueHierarchy(tree.Get());
    // The answer is about the systems in the mask, not about the queue as a whole. The call must
    // also leave the pending change alone, which the next line shows by still finding it.
    EXPECT_FALSE(dispatch.DiscardChanges(uint64_t{1} << (physics + 1))) << "another system's collection";
    EXPECT_TRUE(dispatch.DiscardChanges(uint64_t{1} << physics));
    EXPECT_FALSE(dispatch.DiscardChanges(uint64_t{1} << physics));
    // Discarding clears the bits in the slots as well; leaving them would let an old change be
    // reported once the block is queued again.
    EXPECT_EQ(0u, tree.Get()->changedSystems[1]);
}

TEST_F(TransformChangeDispatchTest, RemovingAQueuedBlockMovesTheLastEntryIntoItsPlace)
{
    const int32_t system = dispatch.RegisterSystem(kPositionChanged);
    DispatchTestHierarchy first({-1});
    DispatchTestHierarchy second({-1});
    DispatchTestHierarchy third({-1});
    for (DispatchTestHierarchy* tree : {&first, &second, &third})
    {
        tree->WatchAll(uint64_t{1} << system);
        tree->Flag(0, uint64_t{1} << system);
        dispatch.QueueHierarchy(tree->Get());
        dispatch.QueueHierarchy(tree->Get()); // queueing twice keeps one entry
    }
    ASSERT_EQ(3u, dispatch.GetQueuedHierarchyCount());

    // The queue goes from first, second, third to third, second. The moved entry must have its
    // index rewritten from 2 to 0, or a later removal through that index would reach the wrong
    // place.
    dispatch.RemoveHierarchy(first.Get());
    EXPECT_EQ(TransformChangeDispatch::kNotQueued, first.Get()->dispatchQueueIndex);
    EXPECT_EQ(2u, dispatch.GetQueuedHierarchyCount());
    EXPECT_EQ(0, third.Get()->dispatchQueueIndex);
    ExpectQueueConsistent({first.Get(), second.Get(), third.Get()});

    dispatch.RemoveHierarchy(first.Get()); // not queued: nothing happens
    EXPECT_EQ(2u, dispatch.GetQueuedHierarchyCount());

    dynamic_array<TransformHandle> handles;
    // The removed block was flagged but never collected. Its change must not be reported, since a
    // collection visits queued blocks only.
    EXPECT_EQ(2, dispatch.GetChangedTransformHandles(system, handles));
    EXPECT_NE(first.Get(), handles[0].hierarchy);
    EXPECT_NE(first.Get(), handles[1].hierarchy);
}

TEST_F(TransformChangeDispatchTest, CopyKindSystemsTakesThePoseKindsOfTheRegistry)
{
    const int32_t position = dispatch.RegisterSystem(kPositionChanged);
    const int32_t pose = dispatch.RegisterSystem(0x07);
    const int32_t other = dispatch.RegisterSystem(kRendererRefresh);
    DispatchTestHierarchy tree({-1});
    dispatch.CopyKindSystems(tree.Get());
    // The bits are 0, 1 and 2 in order of registration. The 0x07 set covers position, rotation and
    // scale, so the position copy is 1 | 2 = 3 and the other two are 2. The third system's kind
    // has no part in these copies.
    EXPECT_EQ((uint64_t{1} << position) | (uint64_t{1} << pose), tree.Get()->positionKindSystems);
    EXPECT_EQ(uint64_t{1} << pose, tree.Get()->rotationKindSystems);
    EXPECT_EQ(uint64_t{1} << pose, tree.Get()->scaleKindSystems);
    EXPECT_EQ(0u, (tree.Get()->positionKindSystems | tree.Get()->rotationKindSystems) & (uint64_t{1} << other));
}
// The process-wide dispatch with blocks made and freed by the block code: freeing a queued block
// takes it out of the queue, and the block moved into its place stays findable.
TEST(TransformChangeDispatchGlobal, FreeingAQueuedBlockLeavesTheQueueConsistent)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    // Not const, because unregistering writes -1 back into it.
    int32_t system = dispatch.RegisterSystem(kPositionChanged);
    // Other users of the process-wide dispatch may have taken all the bits. Going on with -1 would
    // make the shift below undefined.
    ASSERT_GE(system, 0);
    const uint64_t bit = uint64_t{1} << system;
    // Blocks of other users may already be queued, so the later checks count from here and not
    // from 0.
    const size_t queuedBefore = dispatch.GetQueuedHierarchyCount();

    TransformHierarchy* blocks[3];
    for (TransformHierarchy*& block : blocks)
    {
        block = CreateTransformHierarchy(2, kMemDefault);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(TransformChangeDispatch::kNotQueued, block->dispatchQueueIndex);
        EXPECT_NE(0u, block->positionKindSystems & bit) << "a new block copies the registry's kinds";
        TakeFreeChainAfter(*block, 0); // slot 0 is the root of a one-transform tree
        // The slot gets its starting values by hand before interest and flags are set on it.
        // Parent -1 makes it a root, and a subtree size of 1 limits the flagging to the slot
        // itself.
        block->parentIndex[0] = -1;
        block->subtreeSize[0] = 1;
        block->changedSystems[0] = 0;
        block->interestedSystems[0] = 0;
        dispatch.SetSystemInterested(block, 0, system, true);
        FlagSubtreeChanged(*block, 0, bit);
        dispatch.QueueHierarchy(block);
    }
    ASSERT_EQ(queuedBefore + 3, dispatch.GetQueuedHierarchyCount());

    TransformHierarchy* last = blocks[2];
    // The block destroyed was queued before the other two, so its removal leaves a gap that the
    // newest entry, blocks[2], is moved into. That block's index must follow the move.
    DestroyTransformHierarchy(blocks[0]);
    ASSERT_EQ(queuedBefore + 2, dispatch.GetQueuedHierarchyCount());
    ASSERT_GE(last->dispatchQueueIndex, 0);
    EXPECT_EQ(last, dispatch.GetQueuedHierarchy(static_cast<size_t>(last->dispatchQueueIndex)));

    dynamic_array<TransformHandle> handles;
    // The count is exact even if other blocks are queued, because interest in this bit was set on
    // these blocks alone and one of the three is gone.
    EXPECT_EQ(2, dispatch.GetChangedTransformHandles(system, handles));
    DestroyTransformHierarchy(blocks[1]);
    DestroyTransformHierarchy(blocks[2]);
    // Gives the bit back to the shared registry, so that repeated runs do not use up its 64
    // places.
    dispatch.UnregisterSystem(system);
    EXPECT_EQ(queuedBefore, dispatch.GetQueuedHierarchyCount());
}
// The output arrays of the appending collections under a label whose allocator can refuse: when
// an array cannot grow to the bound, nothing is collected, the changes stay recorded, and both
// arrays end at the returned count, so no stale or uninitialised handle is left to read.
using TransformChangeDispatchOutputAllocation = RecordingLabelTest;

TEST_F(TransformChangeDispatchOutputAllocation, ARefusedOutputArrayCollectsNothingAndEndsEmpty)
{
    struct Row
    {
        const char* name;
        bool withMasks;
        bool handlesRefused; // else the masks array is the one that cannot grow
    };
    const Row rows[] = {
        {"handles only", false, true},
        {"handles and masks, handles refused", true, true},
        {"handles and masks, masks refused", true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new dispatch for each row, so that no change or queue entry carries over and the queue
        // position checked below is 0.
        TransformChangeDispatch dispatch;
        const int32_t system = dispatch.RegisterSystem(kPositionChanged);
        const uint64_t bit = uint64_t{1} << system;
        DispatchTestHierarchy small({-1, 0});
        DispatchTestHierarchy large({-1, 0, 0, 0, 0, 0});
        small.WatchAll(bit);
        large.WatchAll(bit);

        // Exactly one of the two arrays uses the label that can refuse, so the other can still
        // grow. With the masks refused, the handles array may already have grown when the failure
        // shows, and it must still end empty.
        dynamic_array<TransformHandle> handles(row.handlesRefused ? m_Label : kMemDynamicArray);
        dynamic_array<uint64_t> masks(row.handlesRefused ? kMemDynamicArray : m_Label);
        const auto collect = [&] {
            return row.withMasks ? dispatch.GetChangedTransformHandlesAndMasks(bit, handles, masks)
                                 : dispatch.GetChangedTransformHandles(system, handles);
        };

        // A first collection leaves two entries in the arrays.
        small.Flag(0, bit);
        dispatch.QueueHierarchy(small.Get());
        // Without these two old entries, an array merely left untouched by the failed call would
        // look correctly emptied.
        ASSERT_EQ(2, collect());

        large.Flag(0, bit);
        dispatch.QueueHierarchy(large.Get());
        // Switched on after the trees and the first results have their memory, so the refusal hits
        // the growth from 2 entries towards the bound of 6.
        m_Allocator.m_FailRequests = true;
        {
            LogCapture capture; // the refused growth is reported by the memory manager
            EXPECT_EQ(0, collect());
        }
        m_Allocator.m_FailRequests = false;
        EXPECT_EQ(0u, handles.size());
        if (row.withMasks)
        {
            EXPECT_EQ(0u, masks.size());
        }
        EXPECT_EQ(0, large.Get()->dispatchQueueIndex) << "the block stays queued with its changes";
        // Slot 5 is the last one of the block, so a walk that had started before the failure was
        // noticed would show here as a cleared bit.
        EXPECT_EQ(bit, large.Get()->changedSystems[5]);

        // The same collection, run again with memory available, returns all 6 changes, so the
        // failed attempt lost none of them.
        EXPECT_EQ(6, collect());
        EXPECT_EQ(6u, handles.size());
        EXPECT_EQ(large.Get(), handles[5].hierarchy);
    }
}
} // namespace
