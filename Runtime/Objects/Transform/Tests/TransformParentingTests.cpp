// Re-parenting in its four block cases with the slots, chains, messages, change flags, structure
// events, scene lists and activation it leaves; sibling order; removal for destruction; paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

/// A component that runs a test's action when it is deactivated, from inside the activation walk.
class DeactivationHook : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(DeactivationHook, Component)
public:
    DeactivationHook(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    void Deactivate(int32_t mode) override
    {
        (void)mode;
        if (onDeactivate)
            onDeactivate();
    }

    std::function<void()> onDeactivate;
};

QUELT_IMPLEMENT_OBJECT_CLASS(DeactivationHook, 1740212101, false)

namespace
{
// Active GameObjects with a message recorder each, built into trees by re-parenting.
class TransformParentingTest : public TransformTest
{
protected:
    /// An active GameObject with a recorder, under `parent` (keeping its world pose) when given.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        Transform& transform = MakeTransform(name, true);
        transform.GetGameObjectPtr()->Activate();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent, Transform::kWorldPositionStays));
        }
        return transform;
    }

    DeactivationHook& AddDeactivationHook(Transform& transform)
    {
        Object* hook = CreateObjectOfType(DeactivationHook::GetClassTypeRecord());
        m_Objects.push_back(hook);
        transform.GetGameObjectPtr()->AppendComponent(static_cast<Component&>(*hook));
        return static_cast<DeactivationHook&>(*hook);
    }

    /// The transforms of the block of `root` along its depth-first chain.
    static std::vector<Transform*> Chain(const Transform& root)
    {
        std::vector<Transform*> chain;
        const TransformHierarchy& block = *root.GetHierarchy();
        for (int32_t slot = 0; slot != -1; slot = block.nextIndex[slot])
            chain.push_back(block.transformObjects[slot]);
        return chain;
    }

    static std::vector<int32_t> FreeChain(const TransformHierarchy& block)
    {
        std::vector<int32_t> slots;
        for (int32_t slot = block.freeHead; slot != -1; slot = block.nextIndex[slot])
            slots.push_back(slot);
        return slots;
    }
};

TEST_F(TransformParentingTest, SameParentIsAcceptedAndLoopsAreRefusedSilently)
{
    Transform& root = Make("Root");
    Transform& child = Make("Child", &root);
    Transform& grandchild = Make("Grandchild", &child);
    ClearHeard();
    LogCapture capture;

    EXPECT_TRUE(child.SetParent(&root, Transform::kWorldPositionStays));
    EXPECT_FALSE(child.SetParent(&child, Transform::kWorldPositionStays));
    EXPECT_FALSE(root.SetParent(&grandchild, 2));

    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(child.GetParent(), &root);
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(Chain(root), (std::vector<Transform*>{&root, &child, &grandchild}));
}

TEST_F(TransformParentingTest, GameObjectsBeingDestroyedAreRefusedSilently)
{
    Transform& root = Make("Root");
    Transform& doomed = Make("Doomed");
    Transform& other = Make("Other");
    doomed.GetGameObjectPtr()->SetBeingDestroyed();
    LogCapture capture;

    EXPECT_FALSE(doomed.SetParent(&root, 1));
    EXPECT_FALSE(other.SetParent(&doomed, 1));
    EXPECT_EQ(doomed.GetParent(), nullptr);
    EXPECT_EQ(other.GetParent(), nullptr);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(TransformParentingTest, ParentsBeingActivatedOrDeactivatedRefuseWithAnError)
{
    Transform& oldParent = Make("Old");
    Transform& child = Make("Child", &oldParent);
    Transform& newParent = Make("New");
    Transform& outsider = Make("Outsider");
    DeactivationHook& hook = AddDeactivationHook(oldParent);

    struct Case
    {
        const char* name;
        Transform* moved;
        std::function<bool()> edit;
    };
    const Case cases[] = {
        {"leaving the parent that deactivates", &child, [&] { return child.SetParent(&newParent, 1); }},
        {"joining the parent that deactivates", &outsider, [&] { return outsider.SetParent(&oldParent, 1); }},
    };
    for (const Case& c : cases)
    {
        bool result = true;
        hook.onDeactivate = [&] { result = c.edit(); };
        LogCapture capture;
        oldParent.GetGameObjectPtr()->SetActive(false);
        hook.onDeactivate = nullptr;
        oldParent.GetGameObjectPtr()->SetActive(true);

        EXPECT_FALSE(result) << c.name;
        ASSERT_EQ(capture.Entries().size(), 1u) << c.name;
        EXPECT_EQ(capture.Entries()[0].message, "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
        EXPECT_EQ(capture.Entries()[0].instanceID, c.moved->GetInstanceID()) << c.name;
        EXPECT_EQ(capture.Entries()[0].file, "") << c.name;
        EXPECT_EQ(capture.Entries()[0].line, 0) << c.name;
    }
    EXPECT_EQ(child.GetParent(), &oldParent);
    EXPECT_EQ(outsider.GetParent(), nullptr);
}

TEST_F(TransformParentingTest, MessagesArriveInOrderWithTheChangeFlags)
{
    Transform& oldParent = Make("Old");
    Transform& moved = Make("Moved", &oldParent);
    Make("Below", &moved);
    Transform& newParent = Make("New");
    ClearHeard();

    ASSERT_TRUE(moved.SetParent(&newParent, 2));

    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{
        {"Moved", "OnBeforeTransformParentChanged", 0},
        {"Below", "OnBeforeTransformParentChanged", 0},
        {"Moved", "OnTransformChanged", 0x8B},
        {"Below", "OnTransformChanged", 0x9B},
        {"Moved", "OnTransformParentChanged", 0},
        {"Below", "OnTransformParentChanged", 0},
        {"Old", "OnTransformChildrenChanged", 0},
        {"New", "OnTransformChildrenChanged", 0},
    }));
}

TEST_F(TransformParentingTest, BroadcastReachesTheSubtreeDepthFirstInSiblingOrder)
{
    Transform& root = Make("R");
    Transform& a = Make("A", &root);
    Make("C", &a);
    Make("B", &root);
    ClearHeard();

    MessageData data;
    root.BroadcastMessageToChildren(g_OnTransformParentChangedMessage, data);

    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"R", "OnTransformParentChanged", 0},
        {"A", "OnTransformParentChanged", 0}, {"C", "OnTransformParentChanged", 0}, {"B", "OnTransformParentChanged", 0}}));
}

TEST_F(TransformParentingTest, MovesKeepTheChainAndSlotsOfEveryCase)
{
    // Root R with children [A, B], A with child C: slots R 0, A 1, C 2, B 3.
    Transform& r = Make("R");
    Transform& a = Make("A", &r);
    Transform& c = Make("C", &a);
    Transform& b = Make("B", &r);
    r.SetHierarchyCapacity(4);
    TransformHierarchy& block = *r.GetHierarchy();
    ASSERT_EQ(c.GetHierarchyIndex(), 2);

    // Within one block only the chain moves.
    ASSERT_TRUE(c.SetParent(&b, 2));
    EXPECT_EQ(r.GetHierarchy(), &block);
    EXPECT_EQ(c.GetHierarchyIndex(), 2);
    EXPECT_EQ(Chain(r), (std::vector<Transform*>{&r, &a, &b, &c}));
    EXPECT_EQ(block.subtreeSize[0], 4);
    EXPECT_EQ(block.subtreeSize[1], 1);
    EXPECT_EQ(block.subtreeSize[3], 2);
    EXPECT_EQ(block.parentIndex[2], 3);

    // A child becoming a root gets a block exactly its size; its slots go back to the free chain.
    ASSERT_TRUE(b.SetParent(nullptr, 2));
    ASSERT_NE(b.GetHierarchy(), &block);
    EXPECT_EQ(b.GetHierarchy()->capacity, 2u);
    EXPECT_EQ(b.GetHierarchyIndex(), 0);
    EXPECT_EQ(c.GetHierarchyIndex(), 1);
    EXPECT_EQ(b.GetHierarchy()->parentIndex[1], 0);
    EXPECT_EQ(Chain(b), (std::vector<Transform*>{&b, &c}));
    EXPECT_EQ(Chain(r), (std::vector<Transform*>{&r, &a}));
    EXPECT_EQ(FreeChain(block), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(block.subtreeSize[0], 2);
    EXPECT_EQ(block.capacity, 4u);

    // A root joining another tree takes that tree's free slots, in the free chain's order, after
    // the new parent's last descendant.
    ASSERT_TRUE(b.SetParent(&r, 2));
    EXPECT_EQ(r.GetHierarchy(), &block);
    EXPECT_EQ(b.GetHierarchyIndex(), 3);
    EXPECT_EQ(c.GetHierarchyIndex(), 2);
    EXPECT_EQ(Chain(r), (std::vector<Transform*>{&r, &a, &b, &c}));
    EXPECT_TRUE(FreeChain(block).empty());
    EXPECT_EQ(block.parentIndex[3], 0);
    EXPECT_EQ(block.parentIndex[2], 3);

    // From one tree into another: the old slots are freed, the new ones come from the other block.
    Transform& other = Make("Other");
    ASSERT_TRUE(b.SetParent(&other, 2));
    EXPECT_EQ(other.GetHierarchy()->capacity, 6u);
    EXPECT_EQ(Chain(other), (std::vector<Transform*>{&other, &b, &c}));
    EXPECT_EQ(Chain(r), (std::vector<Transform*>{&r, &a}));
    EXPECT_EQ(FreeChain(block), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(other.GetHierarchy()->subtreeSize[0], 3);
}

TEST_F(TransformParentingTest, JoiningAFullBlockGrowsItToTwiceTheNeededCount)
{
    Transform& parent = Make("P");
    Make("P1", &parent);
    Make("P2", &parent);
    parent.SetHierarchyCapacity(4);
    Transform& joining = Make("J");
    Make("J1", &joining);
    Make("J2", &joining);

    ASSERT_TRUE(joining.SetParent(&parent, 2));

    EXPECT_EQ(parent.GetHierarchyCapacity(), 12u);
    EXPECT_EQ(parent.GetHierarchyCount(), 6);
    EXPECT_EQ(joining.GetHierarchy(), parent.GetHierarchy());
}

TEST_F(TransformParentingTest, WorldPoseStaysOnlyWhenAsked)
{
    struct Case
    {
        uint32_t options;
        Vector3f position;
        Vector3f scale;
    };
    // The child sits at local (1, 0, 0) under a parent at (0, 1, 0) scaled by 2: world (2, 1, 0).
    const Case cases[] = {
        {Transform::kWorldPositionStays, Vector3f(2, 1, 0), Vector3f(2, 2, 2)},
        {2, Vector3f(1, 0, 0), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        Transform& scaled = Make("Scaled");
        scaled.SetLocalPosition(Vector3f(0, 1, 0));
        scaled.SetLocalScale(Vector3f(2, 2, 2));
        Transform& child = Make("Child", &scaled);
        child.SetLocalPosition(Vector3f(1, 0, 0));
        child.SetLocalScale(Vector3f(1, 1, 1));
        Transform& plain = Make("Plain");

        ASSERT_TRUE(child.SetParent(&plain, c.options));

        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(child.GetLocalPosition()[axis], c.position[axis], 1e-5f) << c.options;
            EXPECT_NEAR(child.GetLocalScale()[axis], c.scale[axis], 1e-5f) << c.options;
        }
    }
}

TEST_F(TransformParentingTest, WorldPoseStaysUnderARotatedNonUniformParent)
{
    // The parent at (0, 1, 0), turned a quarter about z and stretched 2 along its own x; the child
    // at local (1, 0, 0) with no rotation or scale of its own sits at world (0, 3, 0), turned a
    // quarter, stretched 2 along that turned x: under a plain root it takes all of that as local.
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707963f);
    Transform& turned = Make("Turned");
    turned.SetLocalPosition(Vector3f(0, 1, 0));
    turned.SetLocalRotation(quarter);
    turned.SetLocalScale(Vector3f(2, 1, 1));
    Transform& child = Make("Child", &turned);
    child.SetLocalPosition(Vector3f(1, 0, 0));
    child.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    child.SetLocalScale(Vector3f(1, 1, 1));
    Transform& plain = Make("Plain");

    ASSERT_TRUE(child.SetParent(&plain, Transform::kWorldPositionStays));

    const Vector3f expectedPosition(0, 3, 0);
    const Vector3f expectedScale(2, 1, 1);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(child.GetLocalPosition()[axis], expectedPosition[axis], 1e-5f) << axis;
        EXPECT_NEAR(child.GetLocalScale()[axis], expectedScale[axis], 1e-5f) << axis;
    }
    EXPECT_NEAR(std::fabs(Dot(child.GetLocalRotation(), quarter)), 1.0f, 1e-5f);
}

TEST_F(TransformParentingTest, ReparentingFlagsTheChangeSystemsOfItsKinds)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    int32_t parentSystem = dispatch.RegisterSystem(kParentChanged);
    int32_t siblingSystem = dispatch.RegisterSystem(kSiblingOrderChanged);
    Transform& r = Make("R");
    Transform& a = Make("A", &r);
    Transform& b = Make("B", &r);
    Transform& c = Make("C", &b);
    for (Transform* t : {&r, &a, &b, &c})
    {
        dispatch.SetSystemInterested(t->GetHierarchy(), uint32_t(t->GetHierarchyIndex()), parentSystem, true);
        dispatch.SetSystemInterested(t->GetHierarchy(), uint32_t(t->GetHierarchyIndex()), siblingSystem, true);
    }
    const uint64_t parentBit = uint64_t(1) << parentSystem;
    const uint64_t siblingBit = uint64_t(1) << siblingSystem;
    auto changed = [](const Transform& t) { return t.GetHierarchy()->changedSystems[t.GetHierarchyIndex()]; };

    ASSERT_TRUE(b.SetParent(&a, 2));
    EXPECT_EQ(changed(b) & (parentBit | siblingBit), parentBit);
    EXPECT_EQ(changed(c) & (parentBit | siblingBit), parentBit);
    EXPECT_EQ(changed(a) & (parentBit | siblingBit), 0u);
    EXPECT_EQ(changed(r) & (parentBit | siblingBit), 0u);
    EXPECT_NE(r.GetHierarchy()->dispatchQueueIndex, -1);

    dispatch.DiscardChanges(parentBit | siblingBit);
    Transform& d = Make("D", &a);
    dispatch.SetSystemInterested(d.GetHierarchy(), uint32_t(d.GetHierarchyIndex()), siblingSystem, true);
    dispatch.DiscardChanges(parentBit | siblingBit);
    d.SetSiblingIndex(0, true);
    EXPECT_EQ(changed(d) & (parentBit | siblingBit), siblingBit);
    EXPECT_EQ(changed(b) & (parentBit | siblingBit), 0u);

    dispatch.UnregisterSystem(parentSystem);
    dispatch.UnregisterSystem(siblingSystem);
}

// Each system records the names of the transforms it is called with, one call per entry.
std::vector<std::string> g_ParentingStructureCalls[4];
template <int System>
void RecordParentingStructureCall(const TransformHandle* handles, int32_t count)
{
    std::string names;
    for (int32_t i = 0; i < count; ++i)
        names += std::string(i == 0 ? "" : " ") + handles[i].hierarchy->transformObjects[handles[i].index]->GetName();
    g_ParentingStructureCalls[System].push_back(names);
}

TEST_F(TransformParentingTest, StructureSystemsHearOfMovesRemovalsAndReorders)
{
    TransformHierarchyChangeDispatch& structure = *GetTransformHierarchyChangeDispatch();
    int32_t systems[4] = {
        structure.RegisterSystem(kHandlesChanged, &RecordParentingStructureCall<0>),
        structure.RegisterSystem(kChildrenChanged, &RecordParentingStructureCall<1>),
        structure.RegisterSystem(kHierarchyParentChanged, &RecordParentingStructureCall<2>),
        structure.RegisterSystem(kWillBeDestroyed, &RecordParentingStructureCall<3>),
    };
    Transform& r = Make("R");
    Transform& a = Make("A", &r);
    Transform& b = Make("B", &r);
    Transform& c = Make("C", &a);
    Transform& other = Make("O");
    auto watchAll = [&] {
        for (Transform* t : {&r, &a, &b, &c, &other})
        {
            for (int32_t system : systems)
                structure.SetSystemInterested(t->GetHierarchy(), uint32_t(t->GetHierarchyIndex()), system, true);
        }
    };
    auto clearCalls = [] {
        for (std::vector<std::string>& calls : g_ParentingStructureCalls)
            calls.clear();
    };
    using Calls = std::vector<std::string>;
    watchAll();
    clearCalls();

    // Within the block: the parent event over the subtree, the children event on both paths.
    ASSERT_TRUE(a.SetParent(&b, 2));
    EXPECT_EQ(g_ParentingStructureCalls[0], Calls{});
    EXPECT_EQ(g_ParentingStructureCalls[1], (Calls{"R", "B R"}));
    EXPECT_EQ(g_ParentingStructureCalls[2], (Calls{"A C"}));

    // Into another block: the handles changed too.
    clearCalls();
    ASSERT_TRUE(a.SetParent(&other, 2));
    // The new parent's block grew first, which moved its own transforms too.
    EXPECT_EQ(g_ParentingStructureCalls[0], (Calls{"O", "A C"}));
    EXPECT_EQ(g_ParentingStructureCalls[1], (Calls{"B R", "O"}));
    EXPECT_EQ(g_ParentingStructureCalls[2], (Calls{"A C"}));

    // A reorder tells the parent's path.
    clearCalls();
    Transform& d = Make("D", &other);
    watchAll();
    clearCalls();
    d.SetSiblingIndex(0, true);
    EXPECT_EQ(g_ParentingStructureCalls[1], (Calls{"O"}));
    EXPECT_EQ(g_ParentingStructureCalls[2], Calls{});

    // Removal for destruction: the subtree hears it first, then the parent's path.
    clearCalls();
    a.RemoveFromParent(1);
    EXPECT_EQ(g_ParentingStructureCalls[3], (Calls{"A C"}));
    EXPECT_EQ(g_ParentingStructureCalls[1], (Calls{"O"}));
    EXPECT_EQ(FindChildPosition(other, &a), 1u);
    EXPECT_EQ(other.GetHierarchyCount(), 2);
    EXPECT_EQ(Chain(other), (std::vector<Transform*>{&other, &d}));
    // Destruction would free the removed subtree now; its slots are no longer its own.
    a.SetHierarchySlotInternal(nullptr, -1);
    c.SetHierarchySlotInternal(nullptr, -1);
    for (int32_t& system : systems)
        structure.UnregisterSystem(system);
}

TEST_F(TransformParentingTest, RemovalWithoutDestructionOnlyLeavesTheChildList)
{
    Transform& parent = Make("P");
    Transform& child = Make("C", &parent);
    ClearHeard();

    child.RemoveFromParent(0);

    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_EQ(parent.GetHierarchyCount(), 2);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(TransformParentingTest, SiblingIndexMovesClampsAndRelinksTheChain)
{
    struct Case
    {
        const char* moved;
        int32_t index;
        const char* order;
        bool notified;
    };
    const Case cases[] = {
        {"A", 0, "A B C", false},  // already there: nothing happens
        {"A", -1, "B C A", true},
        {"A", 0x7FFFFFFF, "B C A", true},
        {"C", 0, "C A B", true},
        {"B", 1, "A B C", false},
        {"C", 7, "A B C", true},  // past the end while last: still notified
        {"B", 2, "A C B", true},
    };
    for (const Case& c : cases)
    {
        Transform& root = Make("R");
        Transform* children[] = {&Make("A", &root), &Make("B", &root), &Make("C", &root)};
        Make("A1", children[0]);
        Transform* moved = root.Find(c.moved, false);
        ASSERT_NE(moved, nullptr);
        ClearHeard();

        moved->SetSiblingIndex(c.index, true);

        std::string order;
        for (Transform* child : root.GetChildren())
            order += std::string(order.empty() ? "" : " ") + child->GetName();
        EXPECT_EQ(order, c.order) << c.moved << " to " << c.index;
        std::vector<Transform*> expectedChain{&root};
        for (Transform* child : root.GetChildren())
        {
            expectedChain.push_back(child);
            for (Transform* grandchild : child->GetChildren())
                expectedChain.push_back(grandchild);
        }
        EXPECT_EQ(Chain(root), expectedChain) << c.moved << " to " << c.index;
        EXPECT_EQ(moved->GetSiblingIndex(), int32_t(FindChildPosition(root, moved)));
        const bool childrenChanged =
            !Heard().empty() && Heard().back() == HeardTransformMessage{"R", "OnTransformChildrenChanged", 0};
        EXPECT_EQ(childrenChanged, c.notified) << c.moved << " to " << c.index;
    }
}

TEST_F(TransformParentingTest, SiblingEditsOfATransformTakenOutForDestructionDoNothing)
{
    // Destruction takes the subtree out of its parent's children and slots but leaves its father
    // set; the GameObject's own components may still reorder it while they are torn down.
    struct Case
    {
        const char* name;
        bool siblingStays;
        int32_t index;
    };
    const Case cases[] = {
        {"a sibling left, to the front", true, 0},
        {"a sibling left, to the back", true, 0x7FFFFFFF},
        {"no sibling left, past the end", false, 3},
        {"no sibling left, to the back", false, -1},
    };
    for (const Case& c : cases)
    {
        Transform& parent = Make("P");
        Transform& removed = Make("Removed", &parent);
        Transform& below = Make("Below", &removed);
        Transform& sibling = Make("Sibling", &parent);
        if (!c.siblingStays)
            sibling.SetParent(nullptr, 2);
        removed.RemoveFromParent(1);
        const std::vector<Transform*> children = parent.GetChildren().size() != 0
            ? std::vector<Transform*>{parent.GetChildren()[0]} : std::vector<Transform*>{};
        ClearHeard();

        removed.SetSiblingIndex(c.index, true);

        EXPECT_EQ(std::vector<Transform*>(parent.GetChildren().begin(), parent.GetChildren().end()), children) << c.name;
        EXPECT_EQ(DescribeHierarchyFaults(parent), "") << c.name;
        EXPECT_TRUE(Heard().empty()) << c.name;
        // Destruction would free the removed subtree now; its slots are no longer its own.
        removed.SetHierarchySlotInternal(nullptr, -1);
        below.SetHierarchySlotInternal(nullptr, -1);
    }
}

TEST_F(TransformParentingTest, SiblingChangesReachTheMovedSubtreeAsFlag200)
{
    Transform& root = Make("R");
    Make("A", &root);
    Transform& b = Make("B", &root);
    Make("B1", &b);
    ClearHeard();

    b.SetSiblingIndex(0, true);

    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"B", "OnTransformChanged", 0x200},
        {"B1", "OnTransformChanged", 0x211}, {"R", "OnTransformChildrenChanged", 0}}));
}

TEST_F(TransformParentingTest, FindFollowsPathsBelowATransform)
{
    // R: A (first, no B), A (second) with B, X; X: Y.
    Transform& r = Make("R");
    Transform& firstA = Make("A", &r);
    Transform& secondA = Make("A", &r);
    Transform& b = Make("B", &secondA);
    Transform& x = Make("X", &r);
    Transform& y = Make("Y", &x);
    Transform& dotted = Make("..x", &r);
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {&r, "", &r},
        {&r, "A", &firstA},
        {&r, "A/B", &b},
        {&r, "A/", &firstA},
        {&y, "..", &x},
        {&r, "..", nullptr},
        {&y, "../../A/B", &b},
        {&firstA, "../X/Y", &y},
        {&r, "X/Z", nullptr},
        {&r, "Q", nullptr},
        {&r, "..x", &dotted},
        {&r, "X//R", &r},  // an empty segment restarts at the roots
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->Find(c.path, false), c.expected) << c.path;
}

TEST_F(TransformParentingTest, FindByPathSearchesTheActiveGameObjects)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Transform& c = Make("C", &b);
    Transform& inactive = Make("I", &a);
    Make("J", &inactive);
    Transform& nested = Make("A", &c);
    inactive.GetGameObjectPtr()->SetActive(false);

    struct Case
    {
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {"/A", &a},
        {"A/B/C", &c},
        {"/B", nullptr},
        {"B", &b},
        {"A/I", nullptr},  // the first level below is only searched among active children
        {"/", nullptr},
        {"", nullptr},
        {"C/A", &nested},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGameObjectByPath(c.path), c.expected) << c.path;

    // Deeper levels are not filtered: C is found below an active B even while C is inactive.
    c.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(FindGameObjectByPath("A/B/C"), &c);
    EXPECT_EQ(a.Find("/A", false), &a);
}

TEST_F(TransformParentingTest, FindByPathTriesTaggedGameObjectsFirstAndLaterNamesakes)
{
    // Two roots named S, the later one tagged; two roots named A, only the later one with a child B.
    Transform& untaggedS = Make("S");
    Transform& taggedS = Make("S");
    taggedS.GetGameObjectPtr()->SetTag(5);
    Make("A");
    Transform& secondA = Make("A");
    Transform& b = Make("B", &secondA);
    Transform& untaggedChild = Make("T", &untaggedS);

    struct Case
    {
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {"S", &taggedS},  // the tagged list comes first, whatever the order of creation
        {"/S", &taggedS},
        {"S/T", &untaggedChild},  // the tagged S has no T: the search goes on with the untagged one
        {"A/B", &b},  // the first A has no B: the next A is tried
        {"/A/B", &b},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGameObjectByPath(c.path), c.expected) << c.path;
}

TEST_F(TransformParentingTest, HierarchyPathsAndTreeQueries)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Transform& c = Make("C", &b);
    Transform& nameless = Make("", &a);
    Transform& d = Make("D", &nameless);
    Transform& elsewhere = Make("E");

    EXPECT_EQ(std::string(a.GetHierarchyPath(nullptr).c_str()), "A");
    EXPECT_EQ(std::string(c.GetHierarchyPath(nullptr).c_str()), "A/B/C");
    EXPECT_EQ(std::string(c.GetHierarchyPath(&a).c_str()), "B/C");
    EXPECT_EQ(std::string(c.GetHierarchyPath(&c).c_str()), "");
    EXPECT_EQ(std::string(c.GetHierarchyPath(&elsewhere).c_str()), "A/B/C");
    EXPECT_EQ(std::string(d.GetHierarchyPath(nullptr).c_str()), "A//D");

    EXPECT_EQ(c.GetRoot(), &a);
    EXPECT_EQ(a.GetRoot(), &a);
    EXPECT_EQ(c.GetDepth(), 2);
    EXPECT_EQ(a.GetDepth(), 0);
    EXPECT_TRUE(c.IsChildOf(&c));
    EXPECT_TRUE(c.IsChildOf(&a));
    EXPECT_FALSE(a.IsChildOf(&c));
    EXPECT_FALSE(c.IsChildOf(nullptr));
    EXPECT_EQ(nameless.GetSiblingIndex(), 1);
    EXPECT_EQ(a.GetSiblingIndex(), 0);
}

TEST(TransformPathSegment, AppendsWithSeparatorsOnlyBetweenNames)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"", "A", "A"}, {"A", "B", "A/B"}, {"A", "", "A/"}, {"", "", ""}};
    for (const Case& c : cases)
    {
        core::string path(c.path, std::strlen(c.path));
        AppendPathSegment(path, c.name);
        EXPECT_EQ(std::string(path.c_str()), c.expected) << c.path << " + " << c.name;
    }
}

std::vector<Transform*> ParentingSceneRoots(SceneRecord& scene)
{
    std::vector<Transform*> roots;
    for (TransformListNode* node = scene.roots.Begin(); node != scene.roots.End(); node = node->next)
        roots.push_back(node->owner);
    return roots;
}

TEST_F(TransformParentingTest, RootsJoinAndLeaveTheirScenesRootList)
{
    SceneRecord scenes[2];
    // Made before the scenes exist, so that neither joins one by itself.
    Transform& root = Make("R");
    Transform& child = Make("C", &root);
    InstallScenes(&scenes[1], &scenes[1]);
    AddRootToScene(&scenes[0], root);

    // A child that becomes a root joins the scene of the tree it left, not the active one.
    ASSERT_TRUE(child.SetParent(nullptr, 1));
    EXPECT_EQ(ParentingSceneRoots(scenes[0]), (std::vector<Transform*>{&root, &child}));
    EXPECT_EQ(child.GetScene(), &scenes[0]);

    // A root that joins a tree leaves its list and takes its new root's scene.
    ASSERT_TRUE(child.SetParent(&root, 1));
    EXPECT_EQ(ParentingSceneRoots(scenes[0]), (std::vector<Transform*>{&root}));
    EXPECT_FALSE(child.GetSceneRootNode().IsLinked());
    EXPECT_EQ(child.GetScene(), &scenes[0]);

    // A tree in no scene hands a new root to the active scene; a persistent one stays out.
    Transform& loose = Make("L");
    Transform& looseChild = Make("LC", &loose);
    Transform& kept = Make("K", &loose);
    RemoveRootFromScene(loose, false);
    ASSERT_TRUE(looseChild.SetParent(nullptr, 1));
    EXPECT_EQ(looseChild.GetScene(), &scenes[1]);
    kept.SetIsPersistent(true);
    ASSERT_TRUE(kept.SetParent(nullptr, 1));
    EXPECT_FALSE(kept.GetSceneRootNode().IsLinked());
    kept.SetIsPersistent(false);

    // The scenes go before the transforms: unlink what they still hold.
    for (SceneRecord& scene : scenes)
    {
        for (Transform* linked : ParentingSceneRoots(scene))
            RemoveRootFromScene(*linked, false);
    }
}

TEST_F(TransformParentingTest, ReparentingUpdatesTheActiveState)
{
    Transform& inactive = Make("Off");
    Transform& child = Make("Child");
    inactive.GetGameObjectPtr()->SetActive(false);
    ASSERT_TRUE(child.GetGameObjectPtr()->IsActiveInHierarchy());

    ASSERT_TRUE(child.SetParent(&inactive, 1));
    EXPECT_FALSE(child.GetGameObjectPtr()->IsActiveInHierarchy());
    ASSERT_TRUE(child.SetParent(nullptr, 1));
    EXPECT_TRUE(child.GetGameObjectPtr()->IsActiveInHierarchy());
}

TEST_F(TransformParentingTest, ClonedSlotsLearnTheirLinksFromTheirSources)
{
    Transform& r = Make("R");
    Transform& a = Make("A", &r);
    Make("C", &a);
    Make("B", &r);
    Transform& sourceRoot = r;
    // Copy the tree of A (slots 1, 2) into a fresh block and put new transforms into its slots.
    TransformHierarchy& source = *sourceRoot.GetHierarchy();
    TransformHierarchy* block = CreateTransformHierarchy(2, kMemBaseObject);
    CopySubtreeToNewHierarchy(source, a.GetHierarchyIndex(), *block, 0, false);
    Transform* sources[2] = {block->transformObjects[0], block->transformObjects[1]};
    std::vector<int32_t> remap(source.capacity, -1);
    remap[size_t(sources[0]->GetHierarchyIndex())] = 0;
    remap[size_t(sources[1]->GetHierarchyIndex())] = 1;
    Transform* copies[2];
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        copies[slot] = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        block->transformObjects[slot] = copies[slot];
    }
    block->parentIndex[0] = -1;
    block->parentIndex[1] = 0;

    RelinkClonedHierarchy(*block, sources, remap.data(), 0);

    EXPECT_EQ(copies[0]->GetParent(), nullptr);
    EXPECT_EQ(copies[1]->GetParent(), copies[0]);
    EXPECT_EQ(copies[0]->GetChildren().size(), 1u);
    EXPECT_EQ(copies[0]->GetChildren()[0], copies[1]);
    EXPECT_TRUE(copies[1]->GetChildren().empty());
    EXPECT_EQ(copies[0]->GetHierarchy(), block);
    EXPECT_EQ(copies[1]->GetHierarchyIndex(), 1);
    DestroyObjectInstance(copies[1]);
    DestroyObjectInstance(copies[0]);
}
TEST_F(TransformParentingTest, FindGivesUpBeyondTwoThousandNestedCalls)
{
    Transform& root = Make("R");
    Transform* deepest = &root;
    std::string path;
    for (int level = 0; level < 2001; ++level)
    {
        deepest = &Make("X", deepest);
        path += level == 0 ? "X" : "/X";
    }
    // A path of n segments takes n nested calls: 2,000 is the most that still searches.
    const std::string allowed = path.substr(0, path.size() - 2);
    EXPECT_EQ(root.Find(allowed.c_str(), false), deepest->GetParent());
    EXPECT_EQ(root.Find(path.c_str(), false), nullptr);
    // The counter went back down: a short search after the refused one still works.
    EXPECT_EQ(root.Find("X", false), root.GetChildren()[0]);
}

TEST_F(TransformParentingTest, TransformsWithoutBlocksGetThemWhenParented)
{
    Transform& parent = MakeBareTransform();
    Transform& child = MakeBareTransform();
    child.SetLocalCopies(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    ASSERT_EQ(child.GetHierarchy(), nullptr);

    ASSERT_TRUE(child.SetParent(&parent, 2));

    EXPECT_EQ(DescribeHierarchyFaults(parent), "");
    EXPECT_EQ(child.GetHierarchy(), parent.GetHierarchy());
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(1, 2, 3));
}
} // namespace
