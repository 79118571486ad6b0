// Activation through Transform trees, the replacement of a GameObject's Transform, and the
// GameObject's scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
using GameObjectHierarchyTest = GameObjectTest;

// Keeps the recorded order, for checks where calls of other kinds may stand in between.
std::vector<JournalEntry> OnlyCalls(const char* what)
{
    std::vector<JournalEntry> calls;
    for (const JournalEntry& entry : GetTestJournal())
    {
        if (entry.what == what)
            calls.push_back(entry);
    }
    return calls;
}

// A GameObject is active in the hierarchy only if its own flag and those of its ancestors are set.
// Setting the flags of the two lower nodes under an inactive parent therefore tells no component
// anything, and one call on the parent later activates the three together.
TEST_F(GameObjectHierarchyTest, AChildUnderAnInactiveParentWaitsAndIsActivatedWithItsParent)
{
    GameObject* parent = MakeNode("Parent");
    GameObject* child = MakeNode("Child", parent);
    GameObject* grandchild = MakeNode("Grandchild", child);
    RecordingComponent* parentComponent = AddComponent<RecordingComponent>(*parent);
    RecordingComponent* childComponent = AddComponent<RecordingComponent>(*child);
    RecordingComponent* grandchildComponent = AddComponent<RecordingComponent>(*grandchild);
    // Set before the journal is cleared. Its flag is then already waiting when the nodes above it
    // become active.
    grandchild->SetActive(true);
    GetTestJournal().clear();

    child->SetActive(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_FALSE(grandchild->IsActiveInHierarchy());
    EXPECT_TRUE(GetTestJournal().empty());

    // One transaction: the walk reaches the children first, and every newly active component is
    // told afterwards, the deepest first within its class.
    parent->SetActive(true);
    const std::vector<JournalEntry> expected = {
        {grandchildComponent->GetInstanceID(), "ApplyLoadedState", 8},
        {childComponent->GetInstanceID(), "ApplyLoadedState", 8},
        {parentComponent->GetInstanceID(), "ApplyLoadedState", 8},
    };
    EXPECT_EQ(GetTestJournal(), expected);
    EXPECT_TRUE(grandchild->IsActiveInHierarchy());
    EXPECT_TRUE(grandchild->GetActiveListNode().IsLinked());
}

// The tree is Parent with First and Second, and Deep under First. Children go before their parent
// and siblings in list order: Deep, First, Second, Parent, which are indices 2, 1, 3, 0 of
// `components`.
TEST_F(GameObjectHierarchyTest, DeactivatingAParentTellsTheDeepestComponentsFirst)
{
    GameObject* parent = MakeNode("Parent");
    GameObject* first = MakeNode("First", parent);
    GameObject* deep = MakeNode("Deep", first);
    GameObject* second = MakeNode("Second", parent);
    std::vector<RecordingComponent*> components;
    // The parent comes first in the list, so each later node becomes active as soon as its own
    // flag is set.
    for (GameObject* gameObject : {parent, first, deep, second})
    {
        components.push_back(AddComponent<RecordingComponent>(*gameObject));
        gameObject->SetActive(true);
    }
    GetTestJournal().clear();

    parent->SetActive(false);
    const std::vector<JournalEntry> expected = {
        {components[2]->GetInstanceID(), "Deactivate", 0},
        {components[1]->GetInstanceID(), "Deactivate", 0},
        {components[3]->GetInstanceID(), "Deactivate", 0},
        {components[0]->GetInstanceID(), "Deactivate", 0},
    };
    EXPECT_EQ(OnlyCalls("Deactivate"), expected);
    for (GameObject* gameObject : {parent, first, deep, second})
    {
        EXPECT_FALSE(gameObject->IsActiveInHierarchy());
        EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    }
    // Deactivating the parent changes the state in the hierarchy but not the children's own flags,
    // so they would come back with it.
    EXPECT_TRUE(first->IsSelfActive());

    // Clearing the flag of a child that is inactive already tells nobody.
    GetTestJournal().clear();
    first->SetActive(false);
    EXPECT_FALSE(first->IsSelfActive());
    EXPECT_TRUE(GetTestJournal().empty());
}

TEST_F(GameObjectHierarchyTest, ThePersistentBitAndTheOwnFlagsDecideForTheWholeSubtree)
{
    GameObject* root = MakeNode("Root");
    GameObject* child = MakeNode("Child", root);
    GameObject* leaf = MakeNode("Leaf", child);
    root->SetActiveFlagRecursively(true);
    EXPECT_TRUE(leaf->IsActiveInHierarchyUncached());

    // The cache is computed from the top down and kept for the ancestors on the way.
    root->SetIsPersistent(true);
    // The first cached query of the test comes after the persistent bit is set. It computes root,
    // then child, then leaf, and the root's 0 carries down although the three own flags are set.
    EXPECT_FALSE(leaf->IsActiveInHierarchy());
    EXPECT_EQ(root->GetActiveCache(), 0);
    EXPECT_EQ(child->GetActiveCache(), 0);
    // The uncached query goes by the own flags and does not take the persistent bit into account,
    // so here the two queries differ.
    EXPECT_TRUE(leaf->IsActiveInHierarchyUncached());

    // Clears the flags of child and leaf but not of the root above them.
    child->SetActiveFlagRecursively(false);
    EXPECT_FALSE(leaf->IsSelfActive());
    EXPECT_FALSE(leaf->IsActiveInHierarchyUncached());
    EXPECT_TRUE(root->IsSelfActive());
}

// The flags of the whole subtree are written before anyone is told, so each component hears of the
// change once, leaf before root. The node in the middle has no recorder and leaves no entry.
TEST_F(GameObjectHierarchyTest, SetActiveRecursivelyWritesEveryFlagThenRunsOneTransaction)
{
    GameObject* root = MakeNode("Root");
    GameObject* child = MakeNode("Child", root);
    GameObject* leaf = MakeNode("Leaf", child);
    RecordingComponent* rootComponent = AddComponent<RecordingComponent>(*root);
    RecordingComponent* leafComponent = AddComponent<RecordingComponent>(*leaf);
    GetTestJournal().clear();

    root->SetActiveRecursively(true);
    for (GameObject* gameObject : {root, child, leaf})
        EXPECT_TRUE(gameObject->IsActiveInHierarchy());
    const std::vector<JournalEntry> expected = {
        {leafComponent->GetInstanceID(), "ApplyLoadedState", 8},
        {rootComponent->GetInstanceID(), "ApplyLoadedState", 8},
    };
    EXPECT_EQ(GetTestJournal(), expected);

    GetTestJournal().clear();
    child->SetActiveRecursively(false);
    EXPECT_TRUE(root->IsActiveInHierarchy());
    EXPECT_FALSE(leaf->IsSelfActive());
    // The root's component must not appear, since the call started at the child.
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{leafComponent->GetInstanceID(), "Deactivate", 0}}));
}

// Enabling is not enough for a behaviour to join its manager: its GameObject must also be active
// in the hierarchy. It is enabled first here, so the parent's SetActive is what brings it in and
// takes it out again.
TEST_F(GameObjectHierarchyTest, ABehaviourJoinsWhenItsGameObjectBecomesActiveThroughItsParent)
{
    GameObject* parent = MakeNode("Parent");
    GameObject* child = MakeNode("Child", parent);
    child->SetActive(true);
    RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(*child);
    behaviour->SetEnabled(true);
    EXPECT_FALSE(behaviour->IsAddedToManager());

    parent->SetActive(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    parent->SetActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // Checked on the manager's side as well, so a behaviour that merely forgot its own membership
    // would show.
    EXPECT_EQ(GetUpdateBehaviourManager()->CountBehaviours(), 0u);
}

TEST_F(GameObjectHierarchyTest, AReplacementTransformTakesTheOldOnesParentChildrenSlotAndPose)
{
    GameObject* parent = MakeNode("Parent");
    GameObject* before = MakeNode("Before", parent);
    GameObject* middle = MakeNode("Middle", parent);
    GameObject* after = MakeNode("After", parent);
    GameObject* child = MakeNode("Child", middle);
    parent->SetActiveRecursively(true);
    Transform* old = middle->GetTransform();
    RecordingComponent* other = AddComponent<RecordingComponent>(*middle);
    // Noted before the replacement, because the old Transform cannot be asked once it is
    // destroyed.
    TransformHierarchy* block = old->GetHierarchy();
    const int32_t slot = old->GetHierarchyIndex();
    old->SetLocalCopies(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    // The copies were written directly, so the Transform is run through its loaded-state step
    // before its pose is handed on.
    old->ApplyLoadedState(0);

    Transform* replacement = Make<Transform>();
    replacement->Reset();
    // ReplaceTransformComponent destroys the old Transform, so the fixture has to let go of it
    // first. Its ID is kept for the lookup at the end, where the pointer can no longer be used.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), old), m_Objects.end());
    const int32_t oldID = old->GetInstanceID();
    middle->ReplaceTransformComponent(*replacement);

    EXPECT_EQ(middle->GetTransform(), replacement);
    EXPECT_EQ(&middle->GetComponentAtIndex(0), replacement);
    EXPECT_EQ(&middle->GetComponentAtIndex(1), other);
    EXPECT_EQ(replacement->GetGameObjectPtr(), middle);
    EXPECT_EQ(replacement->GetParent(), parent->GetTransform());
    const dynamic_array<Transform*>& siblings = parent->GetTransform()->GetChildren();
    ASSERT_EQ(siblings.size(), 3u);
    EXPECT_EQ(siblings[0], before->GetTransform());
    // Same place between Before and After, not appended at the end.
    EXPECT_EQ(siblings[1], replacement);
    EXPECT_EQ(siblings[2], after->GetTransform());
    ASSERT_EQ(replacement->GetChildren().size(), 1u);
    EXPECT_EQ(replacement->GetChildren()[0], child->GetTransform());
    EXPECT_EQ(child->GetTransform()->GetParent(), replacement);
    // The replacement moves into the existing hierarchy block at the same slot, and the block's
    // entry for that slot points back to it. Code that holds the block and index therefore still
    // reaches the right Transform.
    EXPECT_EQ(replacement->GetHierarchy(), block);
    EXPECT_EQ(replacement->GetHierarchyIndex(), slot);
    EXPECT_EQ(block->transformObjects[slot], replacement);
    EXPECT_EQ(replacement->GetLocalPositionCopy(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(replacement->GetLocalScaleCopy(), Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(ResolveInstanceID(oldID), nullptr);
    EXPECT_TRUE(child->IsActiveInHierarchy());
}
}

namespace
{
using GameObjectSceneTest = TransformTest;

// The hook is a plain function pointer and cannot carry state, so the scene it should recognise is
// kept here.
SceneRecord* s_HandledScene = nullptr;

// The scenes live on the test's stack: their roots leave before the fixture destroys them.
void EmptyScene(SceneRecord& scene)
{
    // Takes the first node anew each time, because a removed node can no longer lead to the next
    // one.
    while (!scene.roots.IsEmpty())
        RemoveRootFromScene(*scene.roots.Begin()->owner, false);
}

// Gives 77 for the scene under test and 5 for another, so a wrong scene can be told from the -1
// that GetSceneHandle gives without a hook or a scene.
int64_t TestSceneHandle(const SceneRecord& scene)
{
    return &scene == s_HandledScene ? 77 : 5;
}

TEST_F(GameObjectSceneTest, TheSceneHandleIsTheRootsSceneThroughTheHook)
{
    SceneRecord scene;
    s_HandledScene = &scene;
    InstallScenes(&scene, nullptr);
    Transform& root = MakeTransform("Root");
    Transform& child = MakeTransform("Child");
    LinkChild(root, child);
    // Made as a root, the child joined the scene itself; as a child it answers through its root.
    RemoveRootFromScene(child, false);
    BuildTransformHierarchy(root);
    GameObject& childObject = *child.GetGameObjectPtr();

    // The root is in the scene but no hook is set yet, which gives -1. With the hook it is 77, and
    // once the root has left the scene it is -1 again, though the hook is still there.
    EXPECT_EQ(childObject.GetSceneHandle(), -1);
    SetSceneHandleHook(&TestSceneHandle);
    EXPECT_EQ(childObject.GetSceneHandle(), 77);
    RemoveRootFromScene(root, false);
    EXPECT_EQ(childObject.GetSceneHandle(), -1);
    // The hook outlasts the test, so it is cleared for the tests that follow.
    SetSceneHandleHook(nullptr);
    EmptyScene(scene);
}

// Unlike a child, which keeps its slot among its siblings, a scene root does not keep its
// position: First, Old, Last becomes First, Last, replacement.
TEST_F(GameObjectSceneTest, AReplacedRootTransformTakesItsPlaceAmongTheScenesRoots)
{
    SceneRecord scene;
    InstallScenes(&scene, nullptr);
    Transform& first = MakeTransform("First");
    Transform& old = MakeTransform("Old");
    Transform& last = MakeTransform("Last");
    ASSERT_EQ(old.GetRootScene(), &scene);
    GameObject& gameObject = *old.GetGameObjectPtr();
    Transform* replacement = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
    replacement->Reset();
    m_Objects.push_back(replacement);
    // The old Transform is destroyed by the call below, so it leaves the fixture's list
    // beforehand, while the new one has just been added.
    std::erase(m_Objects, static_cast<Object*>(&old));

    gameObject.ReplaceTransformComponent(*replacement);
    EXPECT_EQ(gameObject.GetTransform(), replacement);
    EXPECT_EQ(replacement->GetRootScene(), &scene);
    EXPECT_TRUE(replacement->GetSceneRootNode().IsLinked());
    // Joining appends: the replacement now stands after the others.
    std::vector<Transform*> roots;
    for (TransformListNode* node = scene.roots.Begin(); node != scene.roots.End(); node = node->next)
        roots.push_back(node->owner);
    EXPECT_EQ(roots, (std::vector<Transform*>{&first, &last, replacement}));
    EXPECT_EQ(DescribeHierarchyFaults(*replacement), "");
    EmptyScene(scene);
}
}
