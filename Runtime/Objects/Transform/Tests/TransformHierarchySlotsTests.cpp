/*
 * These tests drive the slot functions of a transform hierarchy block directly on its arrays,
 * mostly without Transform objects. A block keeps its used slots and its free slots in linked
 * chains over the same prevIndex and nextIndex arrays, and edits move runs of slots between them.
 * Most tests build a small tree through the fixture, call one edit, then check the links and what
 * a slot carries along: subtree sizes, change bits, interest and scale type. The last two go
 * further, to the shared change dispatch and to restoring a world pose under a scaled, turned
 * parent.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

namespace
{
// A block whose first `used` slots form a chain 0 .. used-1 under the given parents (the chain is
// the slot order, so parents must come before their children), the rest free.
struct SlotBlock
{
    explicit SlotBlock(uint32_t capacity) : block(CreateTransformHierarchy(capacity, kMemTransform)) {}
    ~SlotBlock() { DestroyTransformHierarchy(block); }
    // The destructor frees the block, so a copy would free it a second time.
    SlotBlock(const SlotBlock&) = delete;
    SlotBlock& operator=(const SlotBlock&) = delete;

    // Each parent must be a lower slot number than its child, and the root has -1. Slots past the
    // end of `parents` stay in the free chain.
    void UseAsTree(const std::vector<int32_t>& parents)
    {
        const int32_t used = int32_t(parents.size());
        // Cuts the initial chain behind the last used slot; the slot after it becomes freeHead, or
        // -1 when the tree fills the block.
        TakeFreeChainAfter(*block, used - 1);
        for (int32_t s = 0; s < used; ++s)
        {
            block->parentIndex[s] = parents[size_t(s)];
            block->subtreeSize[s] = 1;
            block->transformObjects[s] = nullptr;
            block->transformType[s] = 0;
            block->changedSystems[s] = 0;
            block->interestedSystems[s] = 0;
            block->hierarchyInterest[s] = 0;
            block->pendingChangeFlags[s] = 0;
            // The x position equals the slot number, so after a move or copy a test can tell which
            // source slot the data came from.
            block->localTRS[s] = TransformTRS{Vector3f(float(s), 0, 0), 0, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), 0};
        }
        // Runs backwards so that a slot's own size is final before it is added to its parent. With
        // parents {-1, 0, 1}, slot 2 makes slot 1's size 2, then slot 1 makes slot 0's size 3.
        for (int32_t s = used - 1; s > 0; --s)
            block->subtreeSize[parents[size_t(s)]] += block->subtreeSize[s];
    }

    std::vector<int32_t> Chain(int32_t from) const
    {
        std::vector<int32_t> chain;
        // The size limit ends the walk after capacity + 1 entries, so links that form a loop give
        // a failed comparison instead of a test that never ends.
        for (int32_t s = from; s != -1 && chain.size() <= block->capacity; s = block->nextIndex[s])
            chain.push_back(s);
        return chain;
    }

    TransformHierarchy* block;
};
} // namespace

TEST(TransformHierarchySlots, NewBlockChainsEverySlotAsFreeAndTakingThemAllEmptiesTheFreeChain)
{
    SlotBlock slots(4);
    const TransformHierarchy& block = *slots.block;
    EXPECT_EQ(block.capacity, 4u);
    EXPECT_EQ(block.freeHead, 0);
    EXPECT_EQ(block.dispatchQueueIndex, -1);
    EXPECT_EQ(block.changedSystemsUnion, 0u);
    EXPECT_EQ(slots.Chain(0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(block.prevIndex[0], -1);
    EXPECT_EQ(block.prevIndex[3], 2);
    // Slot 3 is the last one, so nothing remains behind the cut and freeHead becomes -1.
    TakeFreeChainAfter(*slots.block, 3);
    EXPECT_EQ(block.freeHead, -1);
    EXPECT_EQ(block.nextIndex[3], -1);
}

TEST(TransformHierarchySlots, BlockOfManySlotsKeepsEveryChangeMessageBitApart)
{
    SlotBlock slots(70);
    // Slots 31 and 32 lie on either side of a 32-bit boundary and 69 is the last slot, where a
    // wrong word or bit index would show.
    for (int32_t s : {0, 31, 32, 69})
        slots.block->SetChangeMessageBit(s, true);
    // Checks all 70 slots, not just the four set, so that a write that spills into a neighbour is
    // caught.
    for (int32_t s = 0; s < 70; ++s)
        EXPECT_EQ(slots.block->GetChangeMessageBit(s), s == 0 || s == 31 || s == 32 || s == 69) << s;
    slots.block->SetChangeMessageBit(31, false);
    EXPECT_FALSE(slots.block->GetChangeMessageBit(31));
    EXPECT_TRUE(slots.block->GetChangeMessageBit(32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots.block->localTRS) % 16, 0u);
}

TEST(TransformHierarchySlots, MovedSubtreeTakesFreeSlotsInChainOrderAndCutsThemOff)
{
    // Source: root 0 with child 1, which has child 2.
    SlotBlock source(3);
    source.UseAsTree({-1, 0, 1});
    source.block->interestedSystems[1] = 0x6;
    source.block->changedSystems[1] = 0x8;
    source.block->hierarchyInterest[1] = 0x3;
    source.block->SetChangeMessageBit(2, true);
    source.block->pendingChangeFlags[2] = 0x1;

    // Destination: slots 0 to 4 used, free chain 5, 6, 7, 9.
    SlotBlock destination(10);
    destination.UseAsTree({-1, 0, 0, 0, 0});
    // Takes slot 8 out of the middle of the free chain, so the free slots are no longer
    // consecutive. Code that counted upwards instead of following nextIndex would then go wrong.
    UnlinkChain(*destination.block, 8, 8);
    ASSERT_EQ(destination.Chain(destination.block->freeHead), (std::vector<int32_t>{5, 6, 7, 9}));

    int32_t first = -1, last = -1;
    // Mask 0x2 with no reset: source slot 1 lands in slot 6 with 0x8 | (0x2 & 0x6) = 0xA. The
    // other two slots have no interest and no changed bits, so they add nothing to the union.
    MoveSubtreeToHierarchy(*source.block, 0, *destination.block, first, last, 0x2, false);
    const TransformHierarchy& d = *destination.block;
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(d.freeHead, 9);
    EXPECT_EQ(d.prevIndex[9], -1);
    EXPECT_EQ(d.nextIndex[7], -1);
    EXPECT_EQ(destination.Chain(5), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(d.subtreeSize[5], 3);
    EXPECT_EQ(d.subtreeSize[6], 2);
    EXPECT_EQ(d.localTRS[6].position.x, 1.0f);
    // Kept bits plus the mask bits it was interested in; the union gains them.
    EXPECT_EQ(d.changedSystems[6], 0xAu);
    EXPECT_EQ(d.interestedSystems[6], 0x6u);
    EXPECT_EQ(d.hierarchyInterest[6], 0x3u);
    EXPECT_EQ(d.changedSystemsUnion, 0xAu);
    EXPECT_TRUE(d.GetChangeMessageBit(7));
    EXPECT_FALSE(d.GetChangeMessageBit(6));
    // The change-message bit travels with the slot, but the pending flags do not: the source had
    // 0x1 here.
    EXPECT_EQ(d.pendingChangeFlags[7], 0);
    // The source is unchanged.
    EXPECT_EQ(source.block->changedSystems[1], 0x8u);
    EXPECT_EQ(source.block->pendingChangeFlags[2], 0x1);
}

TEST(TransformHierarchySlots, CopyWithResetGivesTheMaskAsChangedAndInterestedAndNoHierarchyInterest)
{
    struct Case
    {
        bool reset;
        uint64_t changed, interested;
        uint32_t hierarchyInterest;
        uint64_t unionBits;
    };
    // With reset, the mask 0x30 replaces both changed and interested bits, and the union stays 0.
    // Without it, the slot keeps 0x8 and gains 0x30 & 0x18 = 0x10, which makes 0x18 in both the
    // slot and the union.
    const Case cases[] = {
        {true, 0x30, 0x30, 0, 0},
        {false, 0x18 | 0x8, 0x18, 0x5, 0x18},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reset ? "reset" : "kept");
        SlotBlock source(2);
        source.UseAsTree({-1, 0});
        source.block->interestedSystems[1] = 0x18;
        source.block->changedSystems[1] = 0x8;
        source.block->hierarchyInterest[1] = 0x5;
        SlotBlock destination(3);
        // Source slot 1 becomes slot 0 of the fresh block, so the free chain then starts at 1.
        CopySubtreeToNewHierarchy(*source.block, 1, *destination.block, 0x30, c.reset);
        const TransformHierarchy& d = *destination.block;
        EXPECT_EQ(d.freeHead, 1);
        EXPECT_EQ(d.nextIndex[0], -1);
        EXPECT_EQ(d.changedSystems[0], c.changed);
        EXPECT_EQ(d.interestedSystems[0], c.interested);
        EXPECT_EQ(d.hierarchyInterest[0], c.hierarchyInterest);
        EXPECT_EQ(d.changedSystemsUnion, c.unionBits);
        EXPECT_EQ(d.localTRS[0].position.x, 1.0f);
    }
}

TEST(TransformHierarchySlots, ChainEditsRelinkBothChains)
{
    SlotBlock slots(6);
    slots.UseAsTree({-1, 0, 1, 0});
    // Move slot 1 (with its child 2) after slot 3: 0, 3, 1, 2.
    UnlinkChain(*slots.block, 1, 2);
    EXPECT_EQ(slots.Chain(0), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(slots.block->prevIndex[1], -1);
    EXPECT_EQ(slots.block->nextIndex[2], -1);
    LinkChainAfter(*slots.block, 3, 1, 2);
    EXPECT_EQ(slots.Chain(0), (std::vector<int32_t>{0, 3, 1, 2}));
    EXPECT_EQ(slots.block->prevIndex[1], 3);
    // Give slot 3 back: the free chain is 3, 4, 5.
    UnlinkChain(*slots.block, 3, 3);
    // The returned run goes to the front of the free chain, before 4. It has to be unlinked first,
    // or slot 1 would still be linked to it.
    ReturnChainToFreeList(*slots.block, 3, 3);
    EXPECT_EQ(slots.Chain(0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(slots.Chain(slots.block->freeHead), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(slots.block->prevIndex[4], 3);
    EXPECT_EQ(slots.block->prevIndex[3], -1);
}

TEST(TransformHierarchySlots, SubtreeSizesChangeAlongTheAncestorsOnly)
{
    SlotBlock slots(5);
    slots.UseAsTree({-1, 0, 1, 0, 2});
    ASSERT_EQ(slots.block->subtreeSize[0], 5);
    // The change applies to the given slot and each ancestor: slot 2 goes from 2 to -1, slot 1
    // from 3 to 0 and the root from 5 to 2. Sibling branch 3 and descendant 4 keep their sizes.
    // The negative size only serves to make the arithmetic visible.
    AddToSubtreeSizes(*slots.block, 2, -3);
    EXPECT_EQ(slots.block->subtreeSize[2], -1);
    EXPECT_EQ(slots.block->subtreeSize[1], 0);
    EXPECT_EQ(slots.block->subtreeSize[0], 2);
    EXPECT_EQ(slots.block->subtreeSize[3], 1);
    EXPECT_EQ(slots.block->subtreeSize[4], 1);
}

TEST(TransformHierarchySlots, WorldTypeCombinesMirroringAndAccumulatesTheRest)
{
    struct Case
    {
        int32_t child, parent, world;
    };
    // Bit 4 marks mirroring and cancels in pairs, so 6 under 6 gives 2. Types 1 and 2 do not add
    // up to 3: 2 wins whichever of child and parent has it.
    const Case cases[] = {{6, 6, 2}, {1, 2, 2}, {1, 0, 1}, {0, 6, 6}, {2, 1, 2}};
    for (const Case& c : cases)
    {
        SlotBlock slots(2);
        slots.UseAsTree({-1, 0});
        slots.block->transformType[0] = c.parent;
        slots.block->transformType[1] = c.child;
        EXPECT_EQ(ComputeTransformType(*slots.block, 1), c.world) << c.child << " under " << c.parent;
    }
}

TEST(TransformHierarchySlots, ScaleTypeFollowsTheTolerance)
{
    struct Case
    {
        Vector3f scale;
        int32_t type;
    };
    // 1.00005 still counts as 1. An odd number of negative axes adds bit 4, and always along with
    // bit 2, even for (-2, -2, -2); two negative axes cancel to plain 2. Negative zero counts as
    // negative.
    const Case cases[] = {
        {{1.00005f, 1, 1}, 0}, {{2, 2, 2}, 1}, {{1, 2, 1}, 2}, {{-1, 1, 1}, 6},
        {{-1, -1, 1}, 2}, {{-2, -2, -2}, 6}, {{-0.0f, 1, 1}, 6}, {{1, 1, 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTransformTypeOfScale(c.scale), c.type) << c.scale.x << " " << c.scale.y << " " << c.scale.z;

    SlotBlock slots(1);
    slots.UseAsTree({-1});
    SetLocalTRSAndType(*slots.block, 0, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    EXPECT_EQ(slots.block->transformType[0], 6);
    EXPECT_EQ(slots.block->localTRS[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(slots.block->changedSystems[0], 0u);
}

TEST(TransformHierarchySlots, ChangedBitsSetIntoTheUnionButClearOnlyInTheSlot)
{
    SlotBlock slots(1);
    slots.UseAsTree({-1});
    SetChangedBits(*slots.block, 0, 0x5, true);
    EXPECT_EQ(slots.block->changedSystems[0], 0x5u);
    EXPECT_EQ(slots.block->changedSystemsUnion, 0x5u);
    // Another slot could still hold the bit, so clearing it in one slot leaves the union alone. A
    // bit in the union therefore means that some slot may have changed, not that one has.
    SetChangedBits(*slots.block, 0, 0x1, false);
    EXPECT_EQ(slots.block->changedSystems[0], 0x4u);
    EXPECT_EQ(slots.block->changedSystemsUnion, 0x5u);
}

TEST(TransformHierarchySlots, FreeingAQueuedBlockTakesItOutOfTheDispatchQueue)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem(1);
    ASSERT_GE(system, 0);
    // The dispatch is shared by the whole process, so the test compares with the count it found
    // instead of with zero.
    const size_t queuedBefore = dispatch.GetQueuedHierarchyCount();
    // A raw block rather than a SlotBlock, because the test frees it midway and the fixture's
    // destructor would free it again.
    TransformHierarchy* block = CreateTransformHierarchy(2, kMemTransform);
    TakeFreeChainAfter(*block, 0);
    block->subtreeSize[0] = 1;
    block->parentIndex[0] = -1;
    block->interestedSystems[0] = uint64_t(1) << system;
    SetChangedBits(*block, 0, uint64_t(1) << system, true);
    dispatch.QueueHierarchy(block);
    EXPECT_EQ(dispatch.GetQueuedHierarchyCount(), queuedBefore + 1);
    // If the block stayed queued, the dispatch would be left holding a pointer to freed memory.
    DestroyTransformHierarchy(block);
    EXPECT_EQ(dispatch.GetQueuedHierarchyCount(), queuedBefore);
    dispatch.UnregisterSystem(system);
}

TEST(TransformHierarchySlots, RestoredWorldPoseSurvivesANewParent)
{
    // Root scaled 2 and turned a quarter about Y; the child should keep a world pose taken from
    // elsewhere: position (1, 2, 3), rotation a quarter turn about X, world scale (4, 2, 6).
    SlotBlock slots(2);
    slots.UseAsTree({-1, 0});
    // Sine and cosine of 45 degrees, the half angle that a quaternion stores for a quarter turn.
    const float h = 0.70710678f;
    slots.block->localTRS[0] = TransformTRS{Vector3f(5, 0, 0), 0, Quaternionf(0, h, 0, h), Vector3f(2, 2, 2), 0};
    slots.block->localTRS[1] = TransformTRS{Vector3f(0, 0, 0), 0, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), 0};
    // One system per kind of change. All three bits must come back as changed, since position,
    // rotation and scale all differ from the child's starting pose.
    slots.block->interestedSystems[1] = 0x7;
    slots.block->positionKindSystems = 0x1;
    slots.block->rotationKindSystems = 0x2;
    slots.block->scaleKindSystems = 0x4;

    const Vector3f position(1, 2, 3);
    const Quaternionf rotation(h, 0, 0, h);
    Matrix3x3f scale;
    scale.SetScale(Vector3f(4, 2, 6));
    const Matrix3x3f rotationAndScale = QuaternionToMatrix(rotation) * scale;
    // The child's local position becomes the offset (-4, 2, 3) turned back and halved, (-1.5, 1,
    // -2), and its local scale (4, 2, 6) / 2 = (2, 1, 3). That scale is uneven but not mirrored,
    // hence type 2 below.
    EXPECT_TRUE(RestoreWorldPose(*slots.block, 1, position, rotation, rotationAndScale));
    EXPECT_EQ(slots.block->changedSystems[1], 0x7u);

    // Recompose the world pose from the slots.
    const TransformTRS& parent = slots.block->localTRS[0];
    const TransformTRS& child = slots.block->localTRS[1];
    const Vector3f world = RotateVectorByQuat(parent.rotation, Scale(parent.scale, child.position)) + parent.position;
    EXPECT_TRUE(CompareApproximately(world, position, 1e-4f));
    EXPECT_TRUE(CompareRotationApproximately(parent.rotation * child.rotation, rotation, 1e-4f));
    // The copies of `scale` are only temporaries for SetScale to overwrite; their old values do
    // not enter the product.
    const Matrix3x3f worldMatrix = QuaternionToMatrix(parent.rotation) * Matrix3x3f(scale).SetScale(parent.scale) *
        QuaternionToMatrix(child.rotation) * Matrix3x3f(scale).SetScale(child.scale);
    EXPECT_TRUE(CompareApproximately(worldMatrix, rotationAndScale, 1e-4f));
    EXPECT_EQ(slots.block->transformType[1], 2);

    // Restoring the same pose again changes nothing.
    slots.block->changedSystems[1] = 0;
    EXPECT_FALSE(RestoreWorldPose(*slots.block, 1, position, rotation, rotationAndScale));
}
