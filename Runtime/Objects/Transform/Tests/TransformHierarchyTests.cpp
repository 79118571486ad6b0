/*
 * Checks how a tree of transforms is packed into one shared block, and what happens to that block
 * as the tree is built, resized, released, moved, loaded or destroyed. Most tests link transforms,
 * build the block, then read its parallel arrays at a transform's slot index. A pose can live in
 * two places, the slot and the transform's local copies, and several tests give the two different
 * values to see which one a call reads or writes. A capacity change can replace the block, so
 * block pointers have to be fetched again after it.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"

namespace
{
// Walks the block's order chain from slot 0, where the root sits, until the -1 that ends it. The
// walk has no other stop, so it relies on the chain being free of cycles.
std::vector<int32_t> ChainOf(const TransformHierarchy& block)
{
    std::vector<int32_t> chain;
    for (int32_t s = 0; s != -1; s = block.nextIndex[s])
        chain.push_back(s);
    return chain;
}

// Root with children [A, B]; A has child C.
struct SmallTree
{
    Transform* root;
    Transform* a;
    Transform* b;
    Transform* c;
};
} // namespace

class TransformHierarchyTest : public TransformTest
{
protected:
    // The links come first because the build lays out whatever tree it finds at that moment.
    // Building from the leaf C covers the whole tree, as the root, A and B end up in the same
    // block. Messages heard during the set-up are dropped last, so a test sees just those it
    // causes itself.
    SmallTree MakeSmallTree(bool recording = false)
    {
        SmallTree tree{&MakeTransform("Root", recording), &MakeTransform("A", recording), &MakeTransform("B", recording),
            &MakeTransform("C", recording)};
        LinkChild(*tree.root, *tree.a);
        LinkChild(*tree.root, *tree.b);
        LinkChild(*tree.a, *tree.c);
        BuildTransformHierarchy(*tree.c);
        ClearHeard();
        return tree;
    }

    // Fixture members live until after TearDown, so roots that are still linked when a test body
    // ends do not point to a dead scene.
    SceneRecord m_Scene;
    SceneRecord m_OtherScene;
};

TEST_F(TransformHierarchyTest, BuiltBlockLaysTheTreeOutDepthFirst)
{
    const SmallTree tree = MakeSmallTree();
    const TransformHierarchy& block = *tree.root->GetHierarchy();
    EXPECT_EQ(tree.a->GetHierarchy(), &block);
    EXPECT_EQ(tree.c->GetHierarchy(), &block);
    EXPECT_EQ(block.capacity, 4u);
    // -1 means an empty free list: four transforms fill the four slots exactly.
    EXPECT_EQ(block.freeHead, -1);
    // Depth-first order puts C in slot 2, ahead of its uncle B in slot 3, so A's subtree is the
    // unbroken run of slots 1 and 2.
    EXPECT_EQ((std::vector<int32_t>{tree.root->GetHierarchyIndex(), tree.a->GetHierarchyIndex(),
                  tree.c->GetHierarchyIndex(), tree.b->GetHierarchyIndex()}),
        (std::vector<int32_t>{0, 1, 2, 3}));
    // A size includes the slot itself: the root counts 4, A counts itself and C, and the leaves
    // count 1.
    EXPECT_EQ((std::vector<int32_t>(block.subtreeSize, block.subtreeSize + 4)), (std::vector<int32_t>{4, 2, 1, 1}));
    // Parents are given as slots: C in slot 2 points to A's slot 1, B in slot 3 points to the
    // root's slot 0, and the root has -1.
    EXPECT_EQ((std::vector<int32_t>(block.parentIndex, block.parentIndex + 4)), (std::vector<int32_t>{-1, 0, 1, 0}));
    EXPECT_EQ(ChainOf(block), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(DescribeHierarchyFaults(*tree.root), "");
    // The result is a slot, not a count. In this layout it equals the slot plus its subtree size
    // minus one: 0 + 4 - 1 = 3 for the root and 1 + 2 - 1 = 2 for A.
    EXPECT_EQ(GetLastDescendant(*tree.root), 3);
    EXPECT_EQ(GetLastDescendant(*tree.a), 2);
    EXPECT_EQ(tree.b->GetHierarchyCount(), 4);
}

// The two transforms enter the build with their poses in different places: the root's is in a
// block of its own, the child's just in its local copies. The joint block must take each from the
// right source.
TEST_F(TransformHierarchyTest, BuildingTakesPosesFromTheLocalCopiesOrTheOldBlocks)
{
    Transform& root = MakeBareTransform();
    Transform& child = MakeBareTransform();
    child.SetLocalCopies(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    EnsureTransformHierarchy(root);
    root.SetLocalPosition(Vector3f(7, 0, 0));
    LinkChild(root, child);
    BuildTransformHierarchy(child);
    EXPECT_EQ(root.GetLocalPosition(), Vector3f(7, 0, 0));
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(1, 2, 3));
    // The scale (2, 2, 2) is the same on all three axes, so the slot is typed as uniform scale.
    EXPECT_EQ(child.GetHierarchy()->transformType[child.GetHierarchyIndex()], kUniformScaleTransform);
    // A newly built transform reports hasChanged until a script clears it.
    EXPECT_TRUE(child.GetHasChanged());
    // The state is kept per transform: clearing it on the child leaves the root's set, although
    // both share a block.
    child.SetHasChanged(false);
    EXPECT_FALSE(child.GetHasChanged());
    EXPECT_TRUE(root.GetHasChanged());
}

TEST_F(TransformHierarchyTest, RebuildingAnnouncesNewHandlesToWatchingSystems)
{
    // The callback lambda captures nothing, so the vector has to be static for the lambda to reach
    // it. A static also keeps its contents between runs of the test, hence the clear.
    static std::vector<TransformHandle> s_Announced;
    s_Announced.clear();
    TransformHierarchyChangeDispatch& dispatch = *GetTransformHierarchyChangeDispatch();
    int32_t system = dispatch.RegisterSystem(kHandlesChanged,
        [](const TransformHandle* handles, int32_t count) { s_Announced.assign(handles, handles + count); });
    ASSERT_GE(system, 0);
    const SmallTree tree = MakeSmallTree();
    // Interest is set on B's slot alone, so one handle is expected although four transforms move.
    dispatch.SetSystemInterested(tree.root->GetHierarchy(), uint32_t(tree.b->GetHierarchyIndex()), system, true);
    // Going from capacity 4 to 10 rebuilds the block, and handles held by watching systems go
    // stale. The announced handle must match B's block and slot as they are after the change.
    tree.root->SetHierarchyCapacity(10);
    ASSERT_EQ(s_Announced.size(), 1u);
    EXPECT_EQ(s_Announced[0].hierarchy, tree.b->GetHierarchy());
    EXPECT_EQ(s_Announced[0].index, uint32_t(tree.b->GetHierarchyIndex()));
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformHierarchyTest, NewCapacityMovesTheTreeWithItsPosesOrderAndInterest)
{
    const SmallTree tree = MakeSmallTree();
    TransformHierarchy* before = tree.root->GetHierarchy();
    // Asking for the capacity the block already has returns that capacity and keeps the block,
    // whichever transform of the tree is asked.
    EXPECT_EQ(tree.a->SetHierarchyCapacity(4), 4u);
    EXPECT_EQ(tree.root->GetHierarchy(), before);

    tree.c->SetLocalPosition(Vector3f(0, 5, 0));
    // The bit is or-ed in because the slot may already carry the interest of other systems. The
    // later check masks with 0x100 for the same reason.
    before->interestedSystems[tree.c->GetHierarchyIndex()] |= 0x100;
    before->hierarchyInterest[tree.c->GetHierarchyIndex()] = 0x4;
    // Here the call returns 0 rather than the new capacity. The pointer taken before may no longer
    // be the tree's block, so the checks below fetch it again from the root.
    EXPECT_EQ(tree.a->SetHierarchyCapacity(9), 0u);
    const TransformHierarchy& block = *tree.root->GetHierarchy();
    EXPECT_EQ(block.capacity, 9u);
    EXPECT_EQ(tree.c->GetHierarchy(), &block);
    EXPECT_EQ(tree.c->GetLocalPosition(), Vector3f(0, 5, 0));
    EXPECT_EQ(block.interestedSystems[tree.c->GetHierarchyIndex()] & 0x100, 0x100u);
    EXPECT_EQ(block.hierarchyInterest[tree.c->GetHierarchyIndex()], 0x4u);
    // The four transforms take slots 0 to 3, so the free list of the larger block starts at slot
    // 4.
    EXPECT_EQ(block.freeHead, 4);
    EXPECT_EQ(DescribeHierarchyFaults(*tree.root), "");
}

TEST_F(TransformHierarchyTest, ReservingGrowsOnlyWhenTheExtraTransformsWouldNotFit)
{
    struct Case
    {
        uint32_t extra, capacity;
    };
    // The tree holds 4 transforms in 4 slots. With 0 extra it still fits and the capacity stays 4;
    // with 1 extra it needs 5 slots and grows to 10, leaving room for further additions.
    for (const Case& c : {Case{0, 4}, Case{1, 10}})
    {
        const SmallTree tree = MakeSmallTree();
        TransformHierarchy* before = tree.root->GetHierarchy();
        // The reservation is made through a child, yet it applies to the block the whole tree
        // shares.
        ReserveHierarchyCapacity(*tree.b, c.extra);
        EXPECT_EQ(tree.root->GetHierarchyCapacity(), c.capacity) << c.extra;
        // The block must be the same one exactly when the capacity stayed at 4.
        EXPECT_EQ(tree.root->GetHierarchy() == before, c.capacity == 4) << c.extra;
    }
}

TEST_F(TransformHierarchyTest, ScriptCapacityBelowTheCountIsRaisedWithAWarning)
{
    const SmallTree tree = MakeSmallTree();
    // Starting from 8 shows that the raised request is really carried out: asking for 2 becomes 4,
    // and the block shrinks from 8 to 4.
    tree.root->SetHierarchyCapacity(8);
    LogCapture capture;
    tree.root->SetHierarchyCapacityFromScript(2);
    EXPECT_TRUE(capture.Contains("Changing desired transform hierarchy capacity (2) to the current transform count (4)"));
    EXPECT_EQ(tree.root->GetHierarchyCapacity(), 4u);
    EXPECT_EQ(DescribeHierarchyFaults(*tree.root), "");
}

TEST_F(TransformHierarchyTest, ChangeMessagesInheritDownTheSubtreeAndClearEveryPendingFlag)
{
    const SmallTree tree = MakeSmallTree(true);
    TransformHierarchy& block = *tree.root->GetHierarchy();
    // B does not answer the message; its pending flags are cleared all the same.
    block.SetChangeMessageBit(tree.b->GetHierarchyIndex(), false);
    // C has a change of its own waiting, which must be merged with what it inherits from the
    // root's rotation.
    block.pendingChangeFlags[tree.c->GetHierarchyIndex()] = kTransformScaleChanged;
    // The result is true because at least one receiver ran.
    EXPECT_TRUE(SendTransformChangedMessages(block, 0, kTransformRotationChanged));
    // The root hears the 0x02 it was sent. A had nothing pending and hears 0x13: the rotation, a
    // position change (0x01) because it is carried round by its parent, and 0x10. C hears the same
    // inherited 0x03 plus its own pending scale as 0x08, and no 0x10.
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{
                           {"Root", "OnTransformChanged", 0x02},
                           {"A", "OnTransformChanged", 0x13},
                           {"C", "OnTransformChanged", 0x0B},
                       }));
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(block.pendingChangeFlags[s], 0) << s;
    // B's subtree has no receiver: the caller is told nothing ran.
    ClearHeard();
    EXPECT_FALSE(SendTransformChangedMessages(block, tree.b->GetHierarchyIndex(), kTransformRotationChanged));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TransformHierarchyTest, ChangeMessagesOfALargeSubtreeReachEverySlotInChainOrder)
{
    Transform& root = MakeTransform("Root", true);
    Transform* parent = &root;
    for (int32_t i = 0; i < 130; ++i)
    {
        // 130 children under the root make 131 slots, each the sole child of the one before. Just
        // the last has a name of its own, so the expected list can tell it from the 129 links.
        Transform& child = MakeTransform(i == 129 ? "Last" : "Link", false);
        LinkChild(*parent, child);
        parent = &child;
    }
    BuildTransformHierarchy(root);
    // Only the first and the last GameObject answer.
    parent->GetGameObjectPtr()->AppendComponent(
        *static_cast<Component*>(m_Objects.emplace_back(CreateObjectOfType(TransformMessageRecorder::GetClassTypeRecord()))));
    ClearHeard();
    // The flags have to pass through 129 silent transforms: skipping a slot that has no receiver
    // must not cut off the inheritance for those below it.
    root.SendTransformChanged(kTransformPositionChanged);
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{
                           {"Root", "OnTransformChanged", 0x01},
                           {"Last", "OnTransformChanged", 0x11},
                       }));
    EXPECT_EQ(DescribeHierarchyFaults(root), "");
}

TEST_F(TransformHierarchyTest, FlaggingAChangeReachesOnlyInterestedSystemsOfTheSubtree)
{
    const SmallTree tree = MakeSmallTree();
    TransformHierarchy& block = *tree.root->GetHierarchy();
    // Building the tree can leave change bits behind. They are cleared so that the checks see just
    // what the call below sets.
    for (int32_t s = 0; s < 4; ++s)
        block.changedSystems[s] = 0;
    block.changedSystemsUnion = 0;
    block.interestedSystems[tree.a->GetHierarchyIndex()] = 0x3;
    block.interestedSystems[tree.c->GetHierarchyIndex()] = 0x1;
    block.interestedSystems[tree.b->GetHierarchyIndex()] = 0x3;
    // A slot gets the passed mask cut down to its own interest: A has 0x3 & 0x6 = 0x2 and C has
    // 0x1 & 0x6 = 0. B would also give 0x2, but it lies outside A's subtree.
    FlagSubtreeChanged(block, tree.a->GetHierarchyIndex(), 0x6);
    EXPECT_EQ(block.changedSystems[tree.a->GetHierarchyIndex()], 0x2u);
    EXPECT_EQ(block.changedSystems[tree.c->GetHierarchyIndex()], 0x0u);
    EXPECT_EQ(block.changedSystems[tree.b->GetHierarchyIndex()], 0x0u);
    // The union gathers the bits that really landed in slots, so it is 0x2 and not the 0x6 passed
    // in.
    EXPECT_EQ(block.changedSystemsUnion, 0x2u);
}

TEST_F(TransformHierarchyTest, ReleasingTheBlockWritesThePosesBackIntoTheLocalCopies)
{
    const SmallTree tree = MakeSmallTree();
    tree.c->SetLocalScale(Vector3f(3, 3, 3));
    tree.a->SetLocalRotation(Quaternionf(0, 1, 0, 0));
    // Releasing through the root detaches all four transforms. Their poses would be lost with the
    // slots if they were not first written to the local copies.
    ReleaseTransformHierarchy(*tree.root);
    for (const Transform* t : {tree.root, tree.a, tree.b, tree.c})
        EXPECT_EQ(t->GetHierarchy(), nullptr);
    EXPECT_EQ(tree.c->GetLocalScaleCopy(), Vector3f(3, 3, 3));
    EXPECT_EQ(tree.a->GetLocalRotationCopy(), Quaternionf(0, 1, 0, 0));
    // The next build reads them again.
    EnsureTransformHierarchy(*tree.b);
    EXPECT_EQ(tree.c->GetLocalScale(), Vector3f(3, 3, 3));
    EXPECT_EQ(DescribeHierarchyFaults(*tree.root), "");
}

TEST_F(TransformHierarchyTest, CopyingThePoseIntoTheLocalCopiesKeepsTheBlock)
{
    // With a block the slot's pose is copied and the block stays; without one the copies already
    // are the pose: they stay, and no block is made for them.
    const Vector3f position(1, 2, 3), scale(4, 5, 6);
    const Quaternionf rotation(0, 1, 0, 0);
    for (const bool attached : {true, false})
    {
        SCOPED_TRACE(attached ? "with a block" : "without a block");
        Transform& transform = MakeBareTransform();
        if (attached)
        {
            EnsureTransformHierarchy(transform);
            transform.SetLocalPositionRotationScale(position, rotation, scale);
        }
        else
        {
            transform.SetLocalCopies(position, rotation, scale);
        }
        // Null in the case without a block, so the comparison after the call also proves that none
        // was created.
        TransformHierarchy* block = transform.GetHierarchy();
        transform.CopyPoseToLocalCopies();
        EXPECT_EQ(transform.GetHierarchy(), block);
        EXPECT_EQ(transform.GetLocalPositionCopy(), position);
        EXPECT_EQ(transform.GetLocalRotationCopy(), rotation);
        EXPECT_EQ(transform.GetLocalScaleCopy(), scale);
    }
}

TEST_F(TransformHierarchyTest, ResetGivesTheIdentityPoseInTheCopiesOnly)
{
    Transform& transform = MakeBareTransform();
    EnsureTransformHierarchy(transform);
    transform.SetLocalPosition(Vector3f(1, 1, 1));
    // Slot and copies now hold different poses, so the checks can tell which of the two a call
    // touched.
    transform.SetLocalCopies(Vector3f(4, 5, 6), Quaternionf(1, 0, 0, 0), Vector3f(0, 0, 0));
    transform.Reset();
    EXPECT_EQ(transform.GetLocalPositionCopy(), Vector3f(0, 0, 0));
    EXPECT_EQ(transform.GetLocalRotationCopy(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(transform.GetLocalScaleCopy(), Vector3f(1, 1, 1));
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 1, 1));
    // This call does not carry the reset copies into the slot either: both sides keep their
    // values.
    transform.OnReplacedTransform();
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 1, 1));
    EXPECT_EQ(transform.GetLocalPositionCopy(), Vector3f(0, 0, 0));
}

TEST_F(TransformHierarchyTest, MessageInterestFollowsTheGameObjectsComponents)
{
    Transform& transform = MakeTransform("Watched", false);
    const int32_t slot = transform.GetHierarchyIndex();
    EXPECT_EQ(transform.GetMessageInterestMask(), 0u);
    EXPECT_FALSE(transform.GetHierarchy()->GetChangeMessageBit(slot));
    Object* recorder = m_Objects.emplace_back(CreateObjectOfType(TransformMessageRecorder::GetClassTypeRecord()));
    transform.GetGameObjectPtr()->AppendComponent(static_cast<Component&>(*recorder));
    // A message's index is its bit position in the interest mask.
    const uint32_t bit = 1u << g_OnTransformChangedMessage.m_Index;
    EXPECT_EQ(transform.GetMessageInterestMask(), bit);
    EXPECT_TRUE(transform.GetHierarchy()->GetChangeMessageBit(slot));
    // A mask of 0 clears the slot's bit although the recorder component is still attached: the bit
    // follows the mask passed in, not a fresh look at the components.
    transform.OnSupportedMessagesChanged(0);
    EXPECT_FALSE(transform.GetHierarchy()->GetChangeMessageBit(slot));
    EXPECT_EQ(MakeBareTransform().GetMessageInterestMask(), 0u);
}

TEST_F(TransformHierarchyTest, LoadedStateWritesTheCopiesIntoTheSlotAndNotifies)
{
    Transform& transform = MakeTransform("Loaded", true);
    ClearHeard();
    transform.SetLocalCopies(Vector3f(0, 0, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    // With 8 the copies stay out of the slot and no message is sent; with 0, further down, both
    // happen.
    transform.ApplyLoadedState(8);
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_TRUE(Heard().empty());
    transform.ApplyLoadedState(0);
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 9));
    // 0x10B is 0x100 with the position (0x01), rotation (0x02) and scale (0x08) bits: a load
    // reports the whole pose as changed.
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Loaded", "OnTransformChanged", 0x10B}}));
}

TEST_F(TransformHierarchyTest, LoadedRootsJoinTheLastLoadedSceneElseTheActiveOne)
{
    // The second scene is the last loaded one and wins over the first, the active one. With null
    // in its place, as below, the active scene is used.
    InstallScenes(&m_Scene, &m_OtherScene);
    Transform& root = MakeTransform("Root");
    EXPECT_EQ(root.GetRootScene(), &m_OtherScene);
    EXPECT_EQ(m_OtherScene.joined, (std::vector<GameObject*>{root.GetGameObjectPtr()}));

    InstallScenes(&m_Scene, nullptr);
    Transform& second = MakeTransform("Second");
    EXPECT_EQ(second.GetRootScene(), &m_Scene);
    // Already linked: loading again changes nothing.
    second.ApplyLoadedState(8);
    EXPECT_EQ(m_Scene.joined.size(), 1u);

    Transform& persistent = MakeBareTransform();
    persistent.SetIsPersistent(true);
    // A persistent root is left without a scene even though an active one is installed.
    persistent.ApplyLoadedState(0);
    EXPECT_EQ(persistent.GetRootScene(), nullptr);
    persistent.SetIsPersistent(false);

    Transform& child = MakeBareTransform();
    // The parent link is made before the load, so the child is not a root and must stay off the
    // scene's root list.
    LinkChild(second, child);
    child.ApplyLoadedState(0);
    EXPECT_EQ(child.GetRootScene(), nullptr);
    EXPECT_FALSE(child.GetSceneRootNode().IsLinked());
    EXPECT_EQ(DescribeHierarchyFaults(second), "");
}

TEST_F(TransformHierarchyTest, SceneRootListKeepsOrderAndForgetsRemovedRoots)
{
    // With no scene installed, the explicit calls below are what puts a root in a list.
    InstallScenes(nullptr, nullptr);
    Transform& a = MakeBareTransform();
    Transform& b = MakeBareTransform();
    Transform& c = MakeBareTransform();
    for (Transform* t : {&a, &b, &c})
        AddRootToScene(&m_Scene, *t);
    // B is already linked in the first scene, so adding it to another one has no effect; it would
    // have to be removed first.
    AddRootToScene(&m_OtherScene, b);
    EXPECT_EQ(b.GetRootScene(), &m_Scene);
    RemoveRootFromScene(b, false);
    EXPECT_EQ(b.GetRootScene(), nullptr);
    EXPECT_FALSE(b.GetSceneRootNode().IsLinked());
    std::vector<Transform*> roots;
    for (TransformListNode* node = m_Scene.roots.Begin(); node != m_Scene.roots.End(); node = node->next)
        roots.push_back(node->owner);
    EXPECT_EQ(roots, (std::vector<Transform*>{&a, &c}));
    // Bare transforms have no GameObject for the joining callback.
    EXPECT_TRUE(m_Scene.joined.empty());
    // Destroying a root takes it out of its scene.
    DestroyObjectInstance(&c);
    // The destroyed object must leave the fixture's list, or the tear-down would handle it again.
    // The search compares addresses and does not read the object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &c));
    EXPECT_EQ(m_Scene.roots.Begin()->owner, &a);
    EXPECT_EQ(m_Scene.roots.Begin()->next, m_Scene.roots.End());
}

TEST_F(TransformHierarchyTest, DestroyingTheRootFreesItsBlock)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem(1);
    Transform& root = MakeBareTransform();
    EnsureTransformHierarchy(root);
    // The interest has to be in place before the move, since it is what makes the position change
    // queue the block.
    dispatch.SetSystemInterested(root.GetHierarchy(), 0, system, true);
    root.SetLocalPosition(Vector3f(1, 0, 0));
    // Other blocks may be queued too, so the check compares with this count and expects exactly
    // one less after the destruction.
    const size_t queued = dispatch.GetQueuedHierarchyCount();
    ASSERT_GE(queued, 1u);
    // A block left in the queue after its root is gone would be a dangling entry for the next
    // dispatch.
    DestroyObjectInstance(&root);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &root));
    EXPECT_EQ(dispatch.GetQueuedHierarchyCount(), queued - 1);
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformHierarchyTest, TheHasChangedSystemNeverQueuesABlock)
{
    ASSERT_GE(Transform::hasChangedSystem, 0);
    EXPECT_EQ(Transform::GetHasChangedMask(), uint64_t(1) << Transform::hasChangedSystem);
    // The has-changed system is the sole member of the unqueued set. Its bit is recorded in slots
    // and in the union, but it gives no reason to queue a block.
    EXPECT_EQ(GetTransformChangeDispatch()->GetUnqueuedSystems(), Transform::GetHasChangedMask());
    Transform& transform = MakeBareTransform();
    // The setter gives the bare transform its block, which is why the pointer can be dereferenced
    // on the next line.
    transform.SetLocalPosition(Vector3f(1, 0, 0));
    TransformHierarchy& block = *transform.GetHierarchy();
    EXPECT_NE(block.changedSystemsUnion & Transform::GetHasChangedMask(), 0u);
    EXPECT_EQ(block.dispatchQueueIndex, -1);

    transform.SetHasChanged(false);
    // The union is emptied by hand so that the bit found later must come from the calls that
    // follow.
    block.changedSystemsUnion = 0;
    transform.SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_TRUE(transform.GetHasChanged()) << "every change sets the bit again";
    transform.SetHasChanged(false);
    transform.SetHasChanged(true);
    // Equality, not just a mask test: setting the state by hand adds this one bit to the union and
    // no other.
    EXPECT_EQ(block.changedSystemsUnion, Transform::GetHasChangedMask());
    EXPECT_EQ(block.dispatchQueueIndex, -1);
    // A handle is a block and a slot; a transform alone in its block is in slot 0.
    const TransformHandle handle = transform.GetTransformAccess();
    EXPECT_EQ(handle.hierarchy, &block);
    EXPECT_EQ(handle.index, 0u);
}
