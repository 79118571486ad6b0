// Instantiate in all its forms: what is copied, how references are redirected, where the copies
// go in the hierarchy blocks, how they are awakened and placed, and what a failed copy leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Cloning/Tests/CloneTestSupport.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Adds to the shared clone fixture the shortcuts between GameObjects and their Transforms. Objects
// that a test creates by hand are pushed to m_Objects, the fixture's list; an object destroyed
// during a test has to be erased from it again.
class CloneObjectTest : public CloneTest
{
protected:
    // Dereferences without a check, so it must not be given a Transform that has no GameObject.
    GameObject& GameObjectOf(Transform& transform) { return *transform.GetGameObjectPtr(); }
    // The cast is unchecked: the object must be a GameObject, never a component, although the
    // parameter would accept one.
    static Transform& TransformOf(Object* object)
    {
        EXPECT_NE(object, nullptr);
        return *static_cast<GameObject*>(object)->GetTransform();
    }
    /// A GameObject with a reset RectTransform.
    RectTransform& MakeRect(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(gameObject);
        gameObject->SetName(name);
        RectTransform* rect = static_cast<RectTransform*>(CreateObjectOfType(RectTransform::GetClassTypeRecord()));
        m_Objects.push_back(rect);
        rect->Reset();
        gameObject->AppendComponent(*rect);
        return *rect;
    }
    // The lookup goes by the class's type record, which is what makes the downcast valid; a null
    // answer passes through the cast as null.
    template<class Class>
    static Class* FindOnGameObject(const GameObject& gameObject)
    {
        return static_cast<Class*>(FindComponentOfType(gameObject, *Class::GetClassTypeRecord()));
    }

    /// Outlives the tear-down, which takes the roots out of it.
    SceneRecord m_Scene;
};

TEST_F(CloneObjectTest, EnemyWithTwoChildrenIsCopiedWithReferencesIntoTheCopy)
{
    Transform& elsewhere = MakeTransform("Elsewhere");
    TestNamedAsset* asset = static_cast<TestNamedAsset*>(CreateObjectOfType(TestNamedAsset::GetClassTypeRecord()));
    m_Objects.push_back(asset);
    Transform& enemy = MakeTransform("Enemy");
    Transform& left = MakeChild("Left", enemy);
    Transform& right = MakeChild("Right", enemy);
    CloneLinkComponent& link = AddLink(enemy);
    // The link holds one reference of each kind: to a GameObject and a Transform inside the
    // subtree (to be redirected), to an asset and a GameObject outside it (to stay), and 0 (to
    // stay 0). The plain value shows that ordinary data is carried over as well.
    link.m_Value = 7;
    link.m_Target.m_InstanceID = GameObjectOf(left).GetInstanceID();
    link.m_Asset.m_InstanceID = asset->GetInstanceID();
    link.m_Others.push_back(TestReference{right.GetInstanceID()});
    link.m_Others.push_back(TestReference{GameObjectOf(elsewhere).GetInstanceID()});
    link.m_Others.push_back(TestReference{0});
    // Counted once all sources exist, so the difference after the call is made up of copies alone.
    const size_t before = CountRegisteredObjects();

    Object* copy = CloneObject(GameObjectOf(enemy));

    ASSERT_NE(copy, nullptr);
    GameObject& enemyCopy = *static_cast<GameObject*>(copy);
    EXPECT_STREQ(enemyCopy.GetName(), "Enemy(Clone)");
    EXPECT_STREQ(GameObjectOf(enemy).GetName(), "Enemy");
    Transform& copyRoot = *enemyCopy.GetTransform();
    // DescribeTree writes a name followed by its children in parentheses, without separators. Here
    // "(Clone)" belongs to the root's name and "(LeftRight)" is its two children, which keep their
    // plain names: only the object asked for gets the suffix.
    EXPECT_EQ(DescribeTree(copyRoot), "Enemy(Clone)(LeftRight)");
    EXPECT_EQ(DescribeHierarchyFaults(copyRoot), "");
    EXPECT_EQ(copyRoot.GetParent(), nullptr);
    EXPECT_NE(copyRoot.GetHierarchy(), enemy.GetHierarchy());
    // A copy without a parent gets a block of exactly its size: one slot each for Enemy, Left and
    // Right.
    EXPECT_EQ(copyRoot.GetHierarchyCapacity(), 3u);
    // Three GameObjects, three Transforms and the link.
    EXPECT_EQ(CountRegisteredObjects(), before + 7);

    // Children keep their order in the copy, so index 0 is the copy of Left and index 1 that of
    // Right.
    Transform& leftCopy = *copyRoot.GetChildren()[0];
    Transform& rightCopy = *copyRoot.GetChildren()[1];
    EXPECT_NE(leftCopy.GetInstanceID(), left.GetInstanceID());
    EXPECT_NE(GameObjectOf(leftCopy).GetInstanceID(), GameObjectOf(left).GetInstanceID());
    CloneLinkComponent* linkCopy = FindOnGameObject<CloneLinkComponent>(enemyCopy);
    ASSERT_NE(linkCopy, nullptr);
    EXPECT_NE(linkCopy, &link);
    EXPECT_EQ(linkCopy->GetGameObjectPtr(), &enemyCopy);
    EXPECT_EQ(linkCopy->m_Value, 7);
    EXPECT_EQ(linkCopy->m_Target.m_InstanceID, GameObjectOf(leftCopy).GetInstanceID());
    EXPECT_EQ(linkCopy->m_Asset.m_InstanceID, asset->GetInstanceID());
    ASSERT_EQ(linkCopy->m_Others.size(), 3u);
    // This reference named the Transform of Right, not its GameObject, so it must arrive at the
    // copied Transform.
    EXPECT_EQ(linkCopy->m_Others[0].m_InstanceID, rightCopy.GetInstanceID());
    EXPECT_EQ(linkCopy->m_Others[1].m_InstanceID, GameObjectOf(elsewhere).GetInstanceID());
    EXPECT_EQ(linkCopy->m_Others[2].m_InstanceID, 0);
    // The source keeps its own references.
    EXPECT_EQ(link.m_Target.m_InstanceID, GameObjectOf(left).GetInstanceID());
    EXPECT_EQ(DescribeTree(enemy), "Enemy(LeftRight)");
    EXPECT_EQ(DescribeHierarchyFaults(enemy), "");
}

TEST_F(CloneObjectTest, LocalPosesAreCopiedWithTheSlotsAndTheRootJoinsTheScene)
{
    Transform& root = MakeTransform("Root");
    root.SetLocalPosition(Vector3f(1, 2, 3));
    Transform& child = MakeChild("Child", root);
    child.SetLocalPosition(Vector3f(0, 5, 0));
    child.SetLocalScale(Vector3f(2, 2, 2));
    // Cleared on the sources so that the flags found set on the copies below cannot simply have
    // been copied along.
    root.SetHasChanged(false);
    child.SetHasChanged(false);
    InstallScenes(&m_Scene, &m_Scene);

    Transform& copyRoot = TransformOf(CloneObject(GameObjectOf(root)));

    EXPECT_EQ(copyRoot.GetLocalPosition(), Vector3f(1, 2, 3));
    Transform& childCopy = *copyRoot.GetChildren()[0];
    EXPECT_EQ(childCopy.GetLocalPosition(), Vector3f(0, 5, 0));
    EXPECT_EQ(childCopy.GetLocalScale(), Vector3f(2, 2, 2));
    // The root is neither rotated nor scaled, so the positions add up: (1, 2, 3) + (0, 5, 0) = (1,
    // 7, 3). The child's own scale of 2 does not move the child itself.
    EXPECT_EQ(childCopy.GetPosition(), Vector3f(1, 7, 3));
    // Copies start changed for hasChanged, and a root copy joins the scene as loading does.
    EXPECT_TRUE(copyRoot.GetHasChanged());
    EXPECT_TRUE(childCopy.GetHasChanged());
    EXPECT_FALSE(root.GetHasChanged());
    EXPECT_EQ(copyRoot.GetRootScene(), &m_Scene);
    // Only the root of a tree is entered in a scene; a child answers null here.
    EXPECT_EQ(childCopy.GetRootScene(), nullptr);
}

TEST_F(CloneObjectTest, ATransformWithoutGameObjectIsCopiedWithItsLocalPose)
{
    Transform& bare = MakeBareTransform();
    // A unit quaternion (0.36 + 0.64 = 1). Together with vectors whose components all differ, it
    // would expose swapped axes or a component that was dropped.
    const Quaternionf rotation(0.0f, 0.6f, 0.0f, 0.8f);
    bare.SetLocalPositionRotationScale(Vector3f(1, 2, 3), rotation, Vector3f(2, 3, 4));

    Object* copy = CloneObject(bare);

    ASSERT_NE(copy, nullptr);
    m_Objects.push_back(copy);
    // The exact class matters before the downcast below, and the copy must not have gained a
    // GameObject that its source lacks.
    ASSERT_EQ(copy->GetTypeRecord(), Transform::GetClassTypeRecord());
    Transform& copyTransform = static_cast<Transform&>(*copy);
    EXPECT_NE(&copyTransform, &bare);
    EXPECT_EQ(copyTransform.GetGameObjectPtr(), nullptr);
    EXPECT_EQ(copyTransform.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copyTransform.GetLocalScale(), Vector3f(2, 3, 4));
    EXPECT_TRUE(CompareApproximately(copyTransform.GetLocalRotation(), rotation));
}

TEST_F(CloneObjectTest, AComponentIsCopiedWithItsGameObjectsWholeSubtree)
{
    Transform& root = MakeTransform("Root");
    Transform& child = MakeChild("Child", root);
    CloneLinkComponent& link = AddLink(child);
    // The target lies above the component's GameObject and so outside the subtree that is copied,
    // while the link itself lies inside it.
    link.m_Target.m_InstanceID = root.GetInstanceID();

    Object* copy = CloneObject(link);

    ASSERT_NE(copy, nullptr);
    // The answer is the copy of the component that was asked for, not of its GameObject, although
    // the whole GameObject is copied.
    ASSERT_EQ(copy->GetTypeRecord(), CloneLinkComponent::GetClassTypeRecord());
    CloneLinkComponent& linkCopy = static_cast<CloneLinkComponent&>(*copy);
    ASSERT_NE(linkCopy.GetGameObjectPtr(), nullptr);
    // A component has no name of its own, so the suffix ends up on the GameObject that holds the
    // copy.
    EXPECT_STREQ(linkCopy.GetGameObjectPtr()->GetName(), "Child(Clone)");
    EXPECT_STREQ(GameObjectOf(child).GetName(), "Child");
    Transform& childCopy = *linkCopy.GetGameObjectPtr()->GetTransform();
    // Only the component's GameObject's subtree is copied, so the reference up stays.
    EXPECT_EQ(childCopy.GetParent(), nullptr);
    EXPECT_EQ(linkCopy.m_Target.m_InstanceID, root.GetInstanceID());
}

TEST_F(CloneObjectTest, AnAssetIsCopiedAloneWithTheSuffix)
{
    TestNamedAsset* asset = static_cast<TestNamedAsset*>(CreateObjectOfType(TestNamedAsset::GetClassTypeRecord()));
    m_Objects.push_back(asset);
    asset->SetName("Stone");
    const size_t before = CountRegisteredObjects();

    Object* copy = CloneObject(*asset);

    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, asset);
    EXPECT_EQ(copy->GetTypeRecord(), TestNamedAsset::GetClassTypeRecord());
    EXPECT_STREQ(copy->GetName(), "Stone(Clone)");
    EXPECT_STREQ(asset->GetName(), "Stone");
    // Exactly one new object: an asset brings no hierarchy and no components with it.
    EXPECT_EQ(CountRegisteredObjects(), before + 1);
    EXPECT_LT(copy->GetInstanceID(), 0);
}

TEST_F(CloneObjectTest, CopiesAreVisibleAndAwakenedWithModeFour)
{
    Transform& root = MakeTransform("Root");
    Transform& child = MakeChild("Child", root);
    CloneLinkComponent& rootLink = AddLink(root);
    AddLink(child);
    // Three sources get different nonzero flags, so a copy that merely took over its source's
    // flags would fail the checks for 0.
    GameObjectOf(root).SetHideFlags(0x3D);
    GameObjectOf(child).SetHideFlags(0x02);
    rootLink.SetHideFlags(0x7F);
    // Forgets whatever was recorded while the sources were set up; only awakenings caused by the
    // clone are to be counted.
    Awakened().clear();

    GameObject& copy = *static_cast<GameObject*>(CloneObject(GameObjectOf(root)));

    EXPECT_EQ(copy.GetHideFlags(), 0u);
    EXPECT_EQ(copy.GetTransform()->GetHideFlags(), 0u);
    EXPECT_EQ(copy.GetTransform()->GetChildren()[0]->GetGameObjectPtr()->GetHideFlags(), 0u);
    // One record for each copied link, on the root and on the child.
    ASSERT_EQ(Awakened().size(), 2u);
    for (const CloneAwakeRecord& record : Awakened())
    {
        EXPECT_EQ(record.mode, 4);
        // The flags were recorded during the awakening, so a 0 here proves that they are cleared
        // before the components awake and not just by the time the call returns.
        EXPECT_EQ(record.hideFlags, 0u);
        // The source's link must not be awakened a second time by being copied.
        EXPECT_NE(record.instanceID, rootLink.GetInstanceID());
    }
}

TEST_F(CloneObjectTest, AwakeSeesTheSourcePoseAndInstantiateAtThenPlacesTheCopy)
{
    Transform& root = MakeTransform("Root");
    root.SetLocalPosition(Vector3f(1, 2, 3));
    AddLink(root);
    // A turn of 90 degrees about y: sine and cosine of the half angle, 45 degrees, are both about
    // 0.7071.
    const Quaternionf quarterTurn(0, 0.70710678f, 0, 0.70710678f);
    Awakened().clear();

    Object* copy = InstantiateObjectAt(GameObjectOf(root), Vector3f(5, 0, 0), quarterTurn);

    ASSERT_EQ(Awakened().size(), 1u);
    // The link's copy awakens while its Transform still has the source's pose. The requested
    // position (5, 0, 0) is set only afterwards, so code that runs on awake does not see it yet.
    EXPECT_EQ(Awakened()[0].position, Vector3f(1, 2, 3));
    Transform& placed = TransformOf(copy);
    EXPECT_TRUE(CompareApproximately(placed.GetPosition(), Vector3f(5, 0, 0)));
    EXPECT_TRUE(CompareRotationApproximately(placed.GetRotation(), quarterTurn));
    EXPECT_EQ(root.GetPosition(), Vector3f(1, 2, 3));
}

// The source stands at x = 1 and the parent at x = 10. Without worldPositionStays the local 1 is
// kept and the world position becomes 10 + 1 = 11; with it the world position stays 1.
struct CloneWithParentCase
{
    bool worldPositionStays;
    Vector3f expectedWorldPosition;
};

class CloneWithParentTest : public CloneObjectTest, public testing::WithParamInterface<CloneWithParentCase>
{
};

TEST_P(CloneWithParentTest, TheCopyIsTheParentsLastChildInItsBlock)
{
    Transform& source = MakeTransform("Source");
    source.SetLocalPosition(Vector3f(1, 0, 0));
    MakeChild("SourceChild", source);
    Transform& parent = MakeTransform("Parent", true);
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    Transform& existing = MakeChild("Existing", parent);
    MakeChild("Deep", existing);
    // The last slot of the parent's subtree in depth-first order, here that of Deep. It is read
    // before the clone because afterwards the last descendant belongs to the copy.
    const int32_t lastDescendantBefore = GetLastDescendant(parent);
    // Building the trees may already have sent messages; only those from the clone may satisfy the
    // search at the end.
    ClearHeard();

    Object* copy = CloneObjectWithParent(GameObjectOf(source), parent, GetParam().worldPositionStays);

    Transform& copyRoot = TransformOf(copy);
    EXPECT_TRUE(CompareApproximately(copyRoot.GetPosition(), GetParam().expectedWorldPosition));
    EXPECT_EQ(copyRoot.GetParent(), &parent);
    ASSERT_EQ(parent.GetChildren().size(), 2u);
    EXPECT_EQ(parent.GetChildren().back(), &copyRoot);
    EXPECT_EQ(copyRoot.GetHierarchy(), parent.GetHierarchy());
    const TransformHierarchy& block = *parent.GetHierarchy();
    // The copy becomes the last child, so its slots have to follow the parent's former last
    // descendant in the block's traversal order.
    EXPECT_EQ(block.nextIndex[lastDescendantBefore], copyRoot.GetHierarchyIndex());
    // Parent, Existing, Deep, the copy and its child. The size is kept per slot, so linking the
    // copy in has to raise the parent's from 3 to 5.
    EXPECT_EQ(block.subtreeSize[parent.GetHierarchyIndex()], 5);
    EXPECT_EQ(DescribeTree(parent), "Parent(Existing(Deep)Source(Clone)(SourceChild))");
    EXPECT_EQ(DescribeHierarchyFaults(parent), "");
    EXPECT_EQ(DescribeHierarchyFaults(source), "");
    // Searched for instead of compared with the whole list, so other messages of the same clone do
    // not matter.
    EXPECT_NE(std::find(Heard().begin(), Heard().end(),
                  HeardTransformMessage{"Parent", "OnTransformChildrenChanged", 0}),
        Heard().end());
}

INSTANTIATE_TEST_SUITE_P(WorldPose, CloneWithParentTest,
    testing::Values(CloneWithParentCase{false, Vector3f(11, 0, 0)}, CloneWithParentCase{true, Vector3f(1, 0, 0)}));

TEST_F(CloneObjectTest, KeepingTheWorldPoseUndoesTheParentsRotationAndScale)
{
    const Quaternionf quarterTurnZ(0, 0, 0.70710678f, 0.70710678f);
    Transform& source = MakeTransform("Source");
    source.SetLocalPosition(Vector3f(1, 2, 0));
    source.SetLocalScale(Vector3f(3, 3, 3));
    Transform& parent = MakeTransform("Parent");
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    parent.SetLocalRotation(quarterTurnZ);
    parent.SetLocalScale(Vector3f(2, 2, 2));

    // The local pose has to cancel the parent's. Scale: 3 / 2 = 1.5. Position: (1, 2, 0) - (10, 0,
    // 0) = (-9, 2, 0), turned back by 90 degrees about z gives (2, 9, 0), and halved gives (1,
    // 4.5, 0).
    Transform& copy = TransformOf(CloneObjectWithParent(GameObjectOf(source), parent, true));

    EXPECT_TRUE(CompareApproximately(copy.GetPosition(), Vector3f(1, 2, 0)));
    EXPECT_TRUE(CompareRotationApproximately(copy.GetRotation(), Quaternionf(0, 0, 0, 1)));
    EXPECT_TRUE(CompareApproximately(copy.GetLossyScale(), Vector3f(3, 3, 3)));
    EXPECT_TRUE(CompareApproximately(copy.GetLocalScale(), Vector3f(1.5f, 1.5f, 1.5f)));
}

// Trees that share the source's block: the parent's block must grow (and moves), or the parent
// lies inside the subtree being copied.
TEST_F(CloneObjectTest, CloningIntoTheSourcesOwnTreeKeepsBothSound)
{
    struct Case
    {
        const char* parentName;
        const char* expectedTree;
    };
    // In the second and third case the copy lands inside the subtree it was made from. It must
    // hold only A and B as they were before the call; a copy that took in its own slots would nest
    // another A(Clone) inside itself.
    const Case cases[] = {
        {"Root", "Root(A(B)A(Clone)(B))"},
        {"A", "Root(A(BA(Clone)(B)))"},
        {"B", "Root(A(B(A(Clone)(B))))"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parentName);
        Transform& root = MakeTransform("Root");
        Transform& a = MakeChild("A", root);
        Transform& b = MakeChild("B", a);
        // A block of exactly its transforms: the copy forces it to grow.
        root.SetHierarchyCapacity(3);
        // Chosen anew for each case because every round builds its own Root, A and B.
        Transform* parent = std::string(c.parentName) == "Root" ? &root : std::string(c.parentName) == "A" ? &a : &b;

        Object* copy = CloneObjectWithParent(GameObjectOf(a), *parent, false);

        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(DescribeTree(root), c.expectedTree);
        EXPECT_EQ(DescribeHierarchyFaults(root), "");
        // The three originals and the copies of A and B, two more than the block had room for.
        EXPECT_EQ(root.GetHierarchyCount(), 5);
    }
}

TEST_F(CloneObjectTest, AParentBeingDestroyedIsRefusedAndTheCopyMadeAtTheRoot)
{
    const Quaternionf rotation(0, 0, 0.70710678f, 0.70710678f);
    struct Form
    {
        const char* name;
        std::function<Object*(Object&, Transform&)> clone;
        Vector3f expectedPosition;
        Quaternionf expectedRotation;
    };
    // Each expected pose differs from what the refused parent at x = 10 would give. The plain
    // clone, for example, would stand at 10 + 1 = 11 under it but stands at its local (1, 0, 0)
    // without it.
    const Form forms[] = {
        {"InstantiateObjectAtWithParent",
            [&](Object& source, Transform& parent) {
                return InstantiateObjectAtWithParent(source, parent, Vector3f(2, 3, 4), rotation);
            },
            Vector3f(2, 3, 4), rotation},
        // Re-parenting refuses such a parent too; a copy put under it would outlive it.
        {"CloneObjectWithParent",
            [](Object& source, Transform& parent) { return CloneObjectWithParent(source, parent, false); },
            Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1)},
        {"CloneObjectForNetwork",
            [](Object& source, Transform& parent) {
                CloneRemapTable table = MakeCloneRemapTable();
                Object* copy = CloneObjectForNetwork(source, &parent, table);
                // AwakeClonesAndPlace takes a reference, so a failed clone has to be caught before
                // it is dereferenced.
                return copy != nullptr ? AwakeClonesAndPlace(*copy, table, Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1))
                                       : nullptr;
            },
            Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1)},
    };
    const char* const error =
        "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.name);
        Transform& source = MakeTransform("Source");
        source.SetLocalPosition(Vector3f(1, 0, 0));
        Transform& parent = MakeTransform("Parent");
        parent.SetLocalPosition(Vector3f(10, 0, 0));
        // Only marks the GameObject. It still exists, so its children and its hierarchy block can
        // be examined after the call.
        GameObjectOf(parent).SetBeingDestroyed();
        // A new capture in every round, so that each form must report the error exactly once by
        // itself.
        LogCapture capture;

        Object* copy = form.clone(GameObjectOf(source), parent);

        // Asserted, not merely expected, because the next line reads the first entry.
        ASSERT_EQ(capture.CountContaining(error), 1u);
        // The error is attached to the parent's GameObject, not to the source or the copy.
        EXPECT_EQ(capture.Entries()[0].instanceID, GameObjectOf(parent).GetInstanceID());
        Transform& copyRoot = TransformOf(copy);
        EXPECT_EQ(copyRoot.GetParent(), nullptr);
        EXPECT_TRUE(parent.GetChildren().empty());
        EXPECT_EQ(DescribeHierarchyFaults(parent), "");
        EXPECT_TRUE(CompareApproximately(copyRoot.GetPosition(), form.expectedPosition));
        EXPECT_TRUE(CompareRotationApproximately(copyRoot.GetRotation(), form.expectedRotation));
    }
}

TEST_F(CloneObjectTest, InstantiateAtWithParentTakesWorldValues)
{
    Transform& source = MakeTransform("Source");
    Transform& parent = MakeTransform("Parent", true);
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    ClearHeard();

    Object* copy = InstantiateObjectAtWithParent(GameObjectOf(source), parent, Vector3f(2, 3, 4), Quaternionf(0, 0, 0, 1));

    Transform& copyRoot = TransformOf(copy);
    EXPECT_EQ(copyRoot.GetParent(), &parent);
    EXPECT_TRUE(CompareApproximately(copyRoot.GetPosition(), Vector3f(2, 3, 4)));
    // The requested position is a world position, so the local one is the difference to the
    // parent: 2 - 10 = -8 in x, with y and z unchanged.
    EXPECT_TRUE(CompareApproximately(copyRoot.GetLocalPosition(), Vector3f(-8, 3, 4)));
    EXPECT_NE(std::find(Heard().begin(), Heard().end(),
                  HeardTransformMessage{"Parent", "OnTransformChildrenChanged", 0}),
        Heard().end());
}

TEST_F(CloneObjectTest, TheNetworkFormAwakesOnlyWhenAsked)
{
    Transform& source = MakeTransform("Source");
    AddLink(source);
    CloneRemapTable table = MakeCloneRemapTable();
    Awakened().clear();

    Object* copy = CloneObjectForNetwork(GameObjectOf(source), nullptr, table);

    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Source(Clone)");
    // The copy exists and is named at this point, but its link has not been awakened.
    EXPECT_TRUE(Awakened().empty());
    // The GameObject, its Transform and the link: one pair for every copied object, kept in the
    // caller's table for the second step.
    EXPECT_EQ(table.size(), 3u);
    // The lookup works only on a sorted table, so this also shows that the first step hands the
    // table back sorted.
    EXPECT_EQ(FindCloneOfInstanceID(table, GameObjectOf(source).GetInstanceID()), copy->GetInstanceID());

    Object* awake = AwakeClonesAndPlace(*copy, table, Vector3f(0, 9, 0), Quaternionf(0, 0, 0, 1));

    // The same object is answered because the copy asked for is a GameObject; AwakeClones replaces
    // only a copy that is a Transform.
    EXPECT_EQ(awake, copy);
    ASSERT_EQ(Awakened().size(), 1u);
    EXPECT_EQ(Awakened()[0].mode, 4);
    EXPECT_EQ(TransformOf(awake).GetPosition(), Vector3f(0, 9, 0));
}

// The parent a copy joins, for the answer of the parent's link below.
Transform* g_CloneAnsweringParent = nullptr;

// The parent's link answers the news of its new child by destroying that child, as a script may.
void DestroyTheNewChild(Object* receiver, int32_t /*messageIndex*/, MessageData* /*data*/)
{
    Transform* parent = g_CloneAnsweringParent;
    // The handler is registered for the link's class, so links on other GameObjects can reach it
    // too. Only the link on the chosen parent may act, and only when there is a child to destroy.
    if (parent == nullptr || static_cast<Component*>(receiver)->GetGameObjectPtr() != parent->GetGameObjectPtr() ||
        parent->GetChildren().size() == 0)
        return;
    // Cleared before the destruction, so a message that arrives here while the child is being
    // destroyed finds null and returns.
    g_CloneAnsweringParent = nullptr;
    // A copy is linked in as the last child, so back() is the one just made. Its GameObject is
    // destroyed, not just the Transform.
    DestroyObject(parent->GetChildren().back()->GetGameObjectPtr());
}

// Awakening and the parent's message run script code, which may destroy the parent or the copy: the
// forms under a parent tell only a parent that still lives and answer a copy only while it lives.
TEST_F(CloneObjectTest, ScriptCodeThatDestroysTheParentOrTheCopyLeavesNoStalePointer)
{
    struct Form
    {
        const char* name;
        std::function<Object*(Object&, Transform&)> clone;
    };
    const Form forms[] = {
        {"CloneObjectWithParent", [](Object& source, Transform& parent) { return CloneObjectWithParent(source, parent, false); }},
        {"CloneObjectWithParent keeping the world pose",
            [](Object& source, Transform& parent) { return CloneObjectWithParent(source, parent, true); }},
        {"InstantiateObjectAtWithParent",
            [](Object& source, Transform& parent) {
                return InstantiateObjectAtWithParent(source, parent, Vector3f(2, 3, 4), Quaternionf(0, 0, 0, 1));
            }},
    };
    // The two moments at which foreign code runs: during the awakening, where the copy already
    // hangs under the parent and goes down with it, and during the parent's message, where the
    // copy is complete but the parent lives on.
    enum class Destroyed
    {
        kParentOnAwake,
        kCopyOnParentsMessage,
    };
    // Registered once for all rounds. While g_CloneAnsweringParent is null the handler returns at
    // once, so it has no effect on the rounds that destroy the parent. Build follows the
    // registration so that the table includes the new handler.
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*CloneLinkComponent::GetClassTypeRecord(), g_OnTransformChildrenChangedMessage,
        &DestroyTheNewChild, nullptr);
    table.Build();
    for (const Form& form : forms)
        for (Destroyed destroyed : {Destroyed::kParentOnAwake, Destroyed::kCopyOnParentsMessage})
        {
            SCOPED_TRACE(std::string(form.name) +
                (destroyed == Destroyed::kParentOnAwake ? ": the parent on awake" : ": the copy on the parent's message"));
            Transform& source = MakeTransform("Source");
            // The copy of this link is what runs AwakeHook; without a link on the source nothing
            // would destroy the parent.
            AddLink(source);
            Transform& parent = MakeTransform("Parent", true);
            // The parent needs a link of its own to receive the message, since the handler belongs
            // to the link's class.
            if (destroyed == Destroyed::kCopyOnParentsMessage)
                AddLink(parent);
            // Kept as a number because the parent may be gone after the call, when the reference
            // to it can no longer be used.
            const int32_t parentID = GameObjectOf(parent).GetInstanceID();
            // The parent's objects leave the fixture's list when the test destroys them.
            std::vector<Object*> parentObjects{&GameObjectOf(parent)};
            for (int32_t i = 0; i < GameObjectOf(parent).GetComponentCount(); ++i)
                parentObjects.push_back(&GameObjectOf(parent).GetComponentAtIndex(i));
            // The hook captures the ID by value and looks the parent up when it runs. Messages
            // heard from the destruction itself are dropped, so any "OnTransformChildrenChanged"
            // found later was sent after the parent had died.
            if (destroyed == Destroyed::kParentOnAwake)
                AwakeHook() = [parentID](CloneLinkComponent&) {
                    DestroyObject(FindObjectByInstanceID(parentID, false));
                    ClearHeard();
                };
            else
                g_CloneAnsweringParent = &parent;
            // Counted before the clone, with the source and the parent alive, so that both
            // outcomes can be stated relative to it.
            const size_t before = CountRegisteredObjects();
            ClearHeard();

            Object* copy = form.clone(GameObjectOf(source), parent);

            // Both triggers are switched off before anything is checked, so the next round starts
            // without them.
            AwakeHook() = nullptr;
            g_CloneAnsweringParent = nullptr;
            EXPECT_EQ(copy, nullptr);
            if (destroyed == Destroyed::kParentOnAwake)
            {
                EXPECT_EQ(FindObjectByInstanceID(parentID, false), nullptr);
                // The copies went down with the parent, so the count falls by exactly the parent's
                // own objects: its GameObject and its components.
                EXPECT_EQ(CountRegisteredObjects(), before - parentObjects.size());
                EXPECT_EQ(std::find(Heard().begin(), Heard().end(),
                              HeardTransformMessage{"Parent", "OnTransformChildrenChanged", 0}),
                    Heard().end());
                // Erased by pointer value only; the objects no longer exist and must not be
                // dereferenced.
                for (Object* object : parentObjects)
                    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
            }
            else
            {
                // Only the copies have gone: source and parent are all still registered, and the
                // parent's block must be consistent again without the child.
                EXPECT_EQ(CountRegisteredObjects(), before);
                EXPECT_TRUE(parent.GetChildren().empty());
                EXPECT_EQ(DescribeHierarchyFaults(parent), "");
            }
            EXPECT_EQ(DescribeTree(source), "Source");
        }
}

// A copy that cannot be made (here: its class loses its factory for the call) leaves nothing.
TEST_F(CloneObjectTest, ACopyThatCannotBeMadeDestroysTheCopiesMadeSoFar)
{
    // The link sits on the root or on the child, so the failure comes at different depths. When it
    // is on the child, the tree holds another GameObject above it whose copy must not remain
    // either.
    struct Case
    {
        const char* where;
        bool withParent;
        bool onChild;
    };
    const Case cases[] = {{"root, no parent", false, false}, {"child, no parent", false, true},
        {"root, under a parent", true, false}, {"child, under a parent", true, true}};
    // The type record is shared by every link, hence the cast to change it; whatever is changed in
    // it has to be put back.
    TypeRecord& linkType = const_cast<TypeRecord&>(*CloneLinkComponent::GetClassTypeRecord());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        Transform& root = MakeTransform("Root");
        Transform& child = MakeChild("Child", root);
        // The link has to be made before the factory is taken away, since the test needs an
        // existing source whose class can no longer be created.
        AddLink(c.onChild ? child : root);
        Transform& parent = MakeTransform("Parent");
        MakeChild("Existing", parent);
        const size_t before = CountRegisteredObjects();
        LogCapture capture;
        Awakened().clear();

        const ObjectFactory factory = linkType.factory;
        linkType.factory = nullptr;
        Object* copy = c.withParent ? CloneObjectWithParent(GameObjectOf(root), parent, false)
                                    : CloneObject(GameObjectOf(root));
        // Put back before the first check, so later rounds and tests can create links again
        // whatever the checks find.
        linkType.factory = factory;

        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(capture.CountContaining("could not be created"), 1u);
        EXPECT_EQ(CountRegisteredObjects(), before);
        EXPECT_EQ(DescribeTree(parent), "Parent(Existing)");
        EXPECT_EQ(DescribeHierarchyFaults(parent), "");
        // Counts the used slots, Parent and Existing. The capacity is not compared, because a
        // failed clone may leave the parent's block grown.
        EXPECT_EQ(parent.GetHierarchyCount(), 2);
        // Creation fails before the awakening begins, so no copy may have run its awake code.
        EXPECT_TRUE(Awakened().empty());
    }
}

TEST_F(CloneObjectTest, AnAssetThatCannotBeCopiedIsReported)
{
    TestNamedAsset* asset = static_cast<TestNamedAsset*>(CreateObjectOfType(TestNamedAsset::GetClassTypeRecord()));
    m_Objects.push_back(asset);
    TypeRecord& type = const_cast<TypeRecord&>(*TestNamedAsset::GetClassTypeRecord());
    const size_t before = CountRegisteredObjects();
    LogCapture capture;

    const ObjectFactory factory = type.factory;
    type.factory = nullptr;
    Object* copy = CloneObject(*asset);
    type.factory = factory;

    EXPECT_EQ(copy, nullptr);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
    // The message names the class by its type record's name, 'TextAsset' here, which differs from
    // the name of the C++ class.
    EXPECT_NE(capture.Entries()[0].message.find("'TextAsset'"), std::string::npos);
    EXPECT_EQ(CountRegisteredObjects(), before);
}

// The canvas is 200 x 100 and the panel's anchors span half of it. Keeping the local layout gives
// 100 + 40 = 140 by 50 + 20 = 70, centred at 100 + 30 = 130, 10. Keeping the world pose gives the
// panel's own 40 x 20 at (30, 10).
struct RectCloneCase
{
    bool worldPositionStays;
    Vector3f expectedPosition;
    Vector2f expectedSize;
};

class CloneRectTransformTest : public CloneObjectTest, public testing::WithParamInterface<RectCloneCase>
{
};

// A RectTransform's layout is copied through its stored form; keeping the world pose keeps the
// rectangle's world position and size as re-parenting does.
TEST_P(CloneRectTransformTest, TheRectangleIsCopiedAndPlacedUnderTheParent)
{
    RectTransform& canvas = MakeRect("Canvas");
    canvas.SetSizeDelta(Vector2f(200, 100));
    canvas.SetAnchoredPosition(Vector2f(100, 0));
    RectTransform& panel = MakeRect("Panel");
    panel.SetAnchorMin(Vector2f(0.25f, 0.25f));
    panel.SetAnchorMax(Vector2f(0.75f, 0.75f));
    panel.SetSizeDelta(Vector2f(40, 20));
    // The panel has no parent yet, so its anchors add nothing to its size: it is 40 x 20 at (30,
    // 10) until the copy lies under the canvas.
    panel.SetAnchoredPosition(Vector2f(30, 10));

    Object* copy = CloneObjectWithParent(GameObjectOf(panel), canvas, GetParam().worldPositionStays);

    ASSERT_NE(copy, nullptr);
    Transform* copyTransform = static_cast<GameObject*>(copy)->GetTransform();
    // The copy's Transform must be of the source's exact class; the downcast that follows relies
    // on it.
    ASSERT_EQ(copyTransform->GetTypeRecord(), RectTransform::GetClassTypeRecord());
    RectTransform& rectCopy = static_cast<RectTransform&>(*copyTransform);
    EXPECT_EQ(rectCopy.GetParent(), &canvas);
    // The anchors are expected unchanged in both cases. When the world size is kept, the size
    // delta has to make up for them: 40 - 100 = -60 in width and 20 - 50 = -30 in height.
    EXPECT_EQ(rectCopy.GetAnchorMin(), Vector2f(0.25f, 0.25f));
    EXPECT_EQ(rectCopy.GetAnchorMax(), Vector2f(0.75f, 0.75f));
    Vector3f position;
    Vector2f size;
    rectCopy.GetSizeAndPosition(position, size);
    EXPECT_TRUE(CompareApproximately(position, GetParam().expectedPosition));
    EXPECT_TRUE(CompareApproximately(size.x, GetParam().expectedSize.x) && CompareApproximately(size.y, GetParam().expectedSize.y))
        << size.x << " " << size.y;
    EXPECT_EQ(panel.GetSizeDelta(), Vector2f(40, 20));
    EXPECT_EQ(DescribeHierarchyFaults(canvas), "");
}

INSTANTIATE_TEST_SUITE_P(WorldPose, CloneRectTransformTest,
    testing::Values(RectCloneCase{false, Vector3f(130, 10, 0), Vector2f(140, 70)},
        RectCloneCase{true, Vector3f(30, 10, 0), Vector2f(40, 20)}));

// Script components get their script from the source's before their state is read.
struct CloneScriptCall
{
    int32_t copy;
    int32_t source;
};
std::vector<CloneScriptCall> g_CloneScriptCalls;

TEST_F(CloneObjectTest, AScriptComponentTakesTheSourcesScript)
{
    StandInComponentScope standIns({"MonoBehaviour"});
    ScriptComponentServices services;
    // Records who received a script from whom. The lambda captures nothing, so the calls are
    // collected in a global that is cleared before the clone.
    services.setScriptFrom = [](Component& behaviour, const Component& source) {
        g_CloneScriptCalls.push_back({behaviour.GetInstanceID(), source.GetInstanceID()});
    };
    SetScriptComponentServices(&services);
    g_CloneScriptCalls.clear();
    Transform& root = MakeTransform("Scripted");
    Object* script = CreateObjectOfType(FindTypeByName("MonoBehaviour"));
    ASSERT_NE(script, nullptr);
    m_Objects.push_back(script);
    GameObjectOf(root).AppendComponent(static_cast<Component&>(*script));
    AddLink(root);

    Object* copy = CloneObject(GameObjectOf(root));

    // The services are a local of this test, so the pointer to them is withdrawn before an
    // assertion on the copy can end the test early.
    SetScriptComponentServices(nullptr);
    ASSERT_NE(copy, nullptr);
    GameObject& gameObjectCopy = *static_cast<GameObject*>(copy);
    // The Transform, the script component and the link, in the order of the source.
    ASSERT_EQ(gameObjectCopy.GetComponentCount(), 3);
    // Called once only: the Transform and the link in the same copy must not be treated as script
    // components.
    ASSERT_EQ(g_CloneScriptCalls.size(), 1u);
    EXPECT_EQ(g_CloneScriptCalls[0].source, script->GetInstanceID());
    // Index 1 in the copy is the script component, because the order of the source's components is
    // kept. The copy has to be the receiver and the source the giver, not the reverse.
    EXPECT_EQ(g_CloneScriptCalls[0].copy, gameObjectCopy.GetComponentAtIndex(1).GetInstanceID());
    EXPECT_EQ(gameObjectCopy.GetComponentAtIndex(1).GetTypeRecord(), script->GetTypeRecord());
}
}
