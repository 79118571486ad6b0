/*
 * Puts damaged component lists on GameObjects and checks what CheckConsistency,
 * EnsureSingleTransform and MergeTransformInto make of them. A typical test makes its objects
 * through the fixture, which records them in m_Objects, writes the list over the GameObject with
 * Load, starts a LogCapture and runs the repair. The outcome is read back as component order,
 * parent and child links, pose and logged messages. A Transform that the repair destroys has to
 * leave m_Objects through Forget, and one that it creates has to be added there. Tests about
 * scenes install m_Scene before a Transform is attached, since attaching is what makes it a scene
 * root.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectConsistency.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// These texts are compared whole with the captured messages, so a change of wording in the repair
// code needs the same change here. Messages that contain a name or a class are spelled out in the
// tests themselves.
const char* const kNoTransform = "Transform component could not be found on game object. Adding one!";
const char* const kMerged = "GameObject has multiple Transform components! Merged into single one.";
const char* const kPrefab = "Prefab has multiple Transform components! Removing them automatically would not be safe.";
const char* const kUnloadable = "Component could not be loaded when loading game object. Cleaning up!";

// Adds to the Transform fixture the means to build a GameObject whose component list and owner
// pointers disagree, which the ordinary attach calls would not produce.
class GameObjectConsistencyTest : public TransformTest
{
protected:
    // Attaches no component, not even a Transform, so that a test decides through Load or
    // AppendComponent what the list holds.
    GameObject& MakeGameObject(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(gameObject);
        gameObject->SetName(name);
        return *gameObject;
    }
    // The component made here belongs to no GameObject yet. It gets an owner from Load,
    // AppendComponent or SetGameObjectInternal, and a test that wants an orphan simply leaves that
    // out.
    template<class Class>
    Class& Make()
    {
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord());
        m_Objects.push_back(object);
        // Decided at compile time: Transform and classes derived from it, such as RectTransform,
        // start from their Reset state, while other components are left as created.
        if constexpr (std::is_base_of_v<Transform, Class>)
            object->Reset();
        return static_cast<Class&>(*object);
    }
    // Loads `components` as the stored component list (by instance ID, 0 for null); those given in
    // `owned` name the GameObject as theirs, as loading them would have.
    static void Load(GameObject& gameObject, std::initializer_list<Object*> components, std::initializer_list<Component*> owned)
    {
        // The bytes have to follow the order in which the GameObject reads itself: a 32-bit count,
        // for each entry a 32-bit instance ID and a 64-bit zero, then a 32-bit zero, the name, a
        // 16-bit zero and the active byte. Name and active flag are taken from the GameObject
        // itself, so the read replaces its component list and leaves these two as they were.
        StoredBytes stored(false);
        stored.I32(int32_t(components.size()));
        for (Object* component : components)
            stored.I32(component != nullptr ? component->GetInstanceID() : 0).Value<int64_t>(0);
        stored.Value<uint32_t>(0).Text(gameObject.GetName()).Value<uint16_t>(0).U8(gameObject.IsSelfActive() ? 1 : 0);
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), gameObject);
        // Reading the list does not depend on the components' own owner pointers, so they are set
        // separately. A component that is in the list but not in `owned` keeps the owner it had,
        // which is how the tests get orphans and foreign components.
        for (Component* component : owned)
            component->SetGameObjectInternal(&gameObject);
    }
    // Keeps list order, null entries and repeats, so one comparison shows the order and also that
    // bad entries are gone.
    static std::vector<Component*> ComponentsOf(const GameObject& gameObject)
    {
        std::vector<Component*> components;
        for (const ComponentPair& pair : gameObject.GetComponentPairs())
            components.push_back(pair.component);
        return components;
    }
    static std::vector<Transform*> ChildrenOf(const Transform& transform)
    {
        return std::vector<Transform*>(transform.GetChildren().begin(), transform.GetChildren().end());
    }
    // Forgets an object the repair destroyed.
    void Forget(Object* object)
    {
        // Compares addresses without reading the object, so it can be called after the repair has
        // destroyed it. An entry left behind would have the fixture deal with an object that no
        // longer exists.
        std::erase(m_Objects, object);
    }

    // A member and not a local of the test, so it still exists when the test body returns with
    // Transforms linked into its root list.
    SceneRecord m_Scene;
};
} // namespace

// Five entries name two components. The first entry of each stays, and the repeats at indices 2, 3
// and 4 leave with one message each, in list order: one for the Transform, two for the Component.
TEST_F(GameObjectConsistencyTest, ARepeatedEntryLeavesWithAReportNamingTheGameObjectAndTheClass)
{
    GameObject& gameObject = MakeGameObject("Twice");
    Transform& transform = Make<Transform>();
    Component& extra = Make<Component>();
    Load(gameObject, {&transform, &extra, &transform, &extra, &extra}, {&transform, &extra});
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&transform, &extra}));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{
                                      "Object GameObject (named 'Twice') has multiple entries of the same Transform component. Removing it!",
                                      "Object GameObject (named 'Twice') has multiple entries of the same Component component. Removing it!",
                                      "Object GameObject (named 'Twice') has multiple entries of the same Component component. Removing it!",
                                  }));
    // The error is logged against the GameObject that owns the list, not against the repeated
    // component.
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.type, kLogTypeError);
        EXPECT_EQ(entry.instanceID, gameObject.GetInstanceID());
    }
    // Dropping the extra entries must not detach the component, because its first entry is still
    // in the list.
    EXPECT_EQ(extra.GetGameObjectPtr(), &gameObject);
}

// The list reads as null, Transform, null, Component. The second null goes as a repeat, under the
// class name Object, and the remaining one goes as unloadable, so two bad entries give two
// different messages.
TEST_F(GameObjectConsistencyTest, UnloadableEntriesLeaveAndIndicesAreRefreshed)
{
    GameObject& gameObject = MakeGameObject("Holes");
    Transform& transform = Make<Transform>();
    Component& extra = Make<Component>();
    Load(gameObject, {nullptr, &transform, &gameObject, &extra}, {&transform, &extra});
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&transform, &extra}));
    // The null entry and the GameObject (read as null) are the same entry to the duplicate check.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{
                                      "Object GameObject (named 'Holes') has multiple entries of the same Object component. Removing it!",
                                      kUnloadable}));
    // The loaded bytes carry instance IDs but no type index. After the holes close, the entries
    // stand at 0 and 1, and each index has to match the component now beside it.
    EXPECT_EQ(gameObject.GetComponentTypeIndexAtIndex(0), Transform::GetClassTypeRecord()->runtimeTypeIndex);
    EXPECT_EQ(gameObject.GetComponentTypeIndexAtIndex(1), Component::GetClassTypeRecord()->runtimeTypeIndex);
}

// Both components are listed without naming this GameObject as owner. A null owner is filled in
// and the entry stays; an owner that is another GameObject wins over the list, and the entry goes.
// The messages come in list order, the foreign one at index 1 before the orphan at index 2.
TEST_F(GameObjectConsistencyTest, AnOrphanIsTakenBackAndAComponentOfAnotherGameObjectIsLeftToIt)
{
    GameObject& gameObject = MakeGameObject("Mine");
    GameObject& other = MakeGameObject("Theirs");
    Transform& transform = Make<Transform>();
    Component& orphan = Make<Component>();
    Component& foreign = Make<Component>();
    foreign.SetGameObjectInternal(&other);
    Load(gameObject, {&transform, &foreign, &orphan}, {&transform});
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&transform, &orphan}));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Failed to load component (Component)! Removing it!",
                                      "Component (Component) has a broken GameObject reference. Fixing!"}));
    EXPECT_EQ(orphan.GetGameObjectPtr(), &gameObject);
    EXPECT_EQ(foreign.GetGameObjectPtr(), &other);
    // The dropped component keeps its owner, but its hide flags are expected to have changed.
    EXPECT_EQ(foreign.GetHideFlags(), 61u);
    // The other GameObject was named as owner but does not list this component, so the link is cut
    // before the fixture destroys the two.
    foreign.SetGameObjectInternal(nullptr);
}

// One Component and no Transform go in; two components come out, with the new Transform at index 0
// and the old entry moved up to 1.
TEST_F(GameObjectConsistencyTest, AMissingTransformIsAddedAtTheFront)
{
    GameObject& gameObject = MakeGameObject("Bare");
    Component& extra = Make<Component>();
    Load(gameObject, {&extra}, {&extra});
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{kNoTransform}));
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    Transform* added = gameObject.GetTransform();
    ASSERT_NE(added, nullptr);
    // The repair created this Transform, so the fixture does not know it until it is added here.
    // The null check above has to come first.
    m_Objects.push_back(added);
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{added, &extra}));
    EXPECT_EQ(added->GetGameObjectPtr(), &gameObject);
    // The added Transform has to be in its reset state: a scale of zero instead of one would mean
    // that it was only created.
    EXPECT_EQ(added->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(added->GetLocalScale(), Vector3f(1, 1, 1));
}

// The other components keep their order: first, second, transform becomes transform, first,
// second. Swapping the ends would give transform, second, first and fail. A late Transform is put
// right without a log entry.
TEST_F(GameObjectConsistencyTest, ATransformBehindOtherComponentsMovesToTheFrontSilently)
{
    GameObject& gameObject = MakeGameObject("Late");
    Transform& transform = Make<Transform>();
    Component& first = Make<Component>();
    Component& second = Make<Component>();
    Load(gameObject, {&first, &second, &transform}, {&transform, &first, &second});
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&transform, &first, &second}));
}

TEST_F(GameObjectConsistencyTest, APlainTransformFollowedByARectTransformGivesWayToIt)
{
    // "Child" sits under "Parent" through its plain Transform, which also carries a child of its
    // own; a RectTransform stands at index 2.
    Transform& parent = MakeTransform("Parent");
    Transform& grandChild = MakeTransform("GrandChild");
    GameObject& gameObject = MakeGameObject("Child");
    Transform& plain = Make<Transform>();
    Component& extra = Make<Component>();
    RectTransform& rect = Make<RectTransform>();
    // No part of this pose equals its default, so a RectTransform that did not take it over would
    // show. It is written before BuildTransformHierarchy so that the tree is built with it.
    plain.SetLocalCopies(Vector3f(1, 2, 3), Quaternionf(0, 0, 1, 0), Vector3f(2, 2, 2));
    LinkChild(parent, plain);
    LinkChild(plain, grandChild);
    BuildTransformHierarchy(parent);
    Load(gameObject, {&plain, &extra, &rect}, {&plain, &extra, &rect});

    LogCapture capture;
    gameObject.CheckConsistency();
    Forget(&plain);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{kMerged}));
    // The RectTransform moves from index 2 to the front, where the plain one stood, and the
    // Component keeps index 1.
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&rect, &extra}));
    EXPECT_EQ(rect.GetParent(), &parent);
    // Exactly one child: the RectTransform has replaced the plain Transform under the parent and
    // not joined it as a sibling.
    EXPECT_EQ(ChildrenOf(parent), (std::vector<Transform*>{&rect}));
    EXPECT_EQ(ChildrenOf(rect), (std::vector<Transform*>{&grandChild}));
    EXPECT_EQ(grandChild.GetParent(), &rect);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(rect.GetLocalRotation(), Quaternionf(0, 0, 1, 0));
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2, 2, 2));
    // The anchored position has to follow the pose taken over, here x and y of the local position
    // (1, 2, 3).
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(1, 2));
    EXPECT_EQ(DescribeHierarchyFaults(parent), "");
}

// Between two Transforms of one class the earlier stays with its own pose. Between a plain one and
// a RectTransform the RectTransform stays wherever it stands, and takes the other's pose. In "TRT"
// the RectTransform at 1 takes pose 1 from index 0, and the Transform at 2 then goes without
// handing over pose 3, so the staying index is 1 and the pose index 0.
TEST_F(GameObjectConsistencyTest, WhichTransformStaysAndWhetherItTakesThePose)
{
    struct Row
    {
        const char* what;
        // The classes at indices 0, 1, 2 of the list: 'T' a Transform, 'R' a RectTransform.
        const char* classes;
        // Which of them stays, and whose pose it ends with.
        int staying;
        // An index into `classes`, like `staying`. The pose expected at the end is this index plus
        // one on each axis.
        int poseOf;
    };
    const Row rows[] = {
        {"two plain Transforms: the later goes without its pose", "TT", 0, 0},
        {"two RectTransforms: the later goes without its pose", "RR", 0, 0},
        {"a RectTransform first: it stays and takes the later one's pose", "RT", 0, 1},
        {"a plain Transform first: it goes, its pose taken by the RectTransform", "TR", 1, 0},
        {"after a merge across classes every further one goes without its pose", "TRT", 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameObject& gameObject = MakeGameObject("Several");
        std::vector<Transform*> transforms;
        for (const char* kind = row.classes; *kind != '\0'; ++kind)
        {
            Transform& transform = *kind == 'R' ? static_cast<Transform&>(Make<RectTransform>()) : Make<Transform>();
            // Numbers the poses 1, 2, 3 by list position, so the final position tells which
            // Transform it came from and cannot be mistaken for the default of zero.
            const float n = float(transforms.size() + 1);
            transform.SetLocalCopies(Vector3f(n, n, n), Quaternionf(0, 0, 0, 1), Vector3f(n, n, n));
            transforms.push_back(&transform);
        }
        // Each one carries a child of its own, which ends under the one that stays.
        std::vector<Transform*> children;
        for (Transform* transform : transforms)
        {
            children.push_back(&MakeTransform("Child"));
            LinkChild(*transform, *children.back());
        }
        // The same layout as in Load, written out because the number of Transforms is known only
        // at run time and Load takes initializer lists. The active byte is 0 here.
        StoredBytes stored(false);
        stored.I32(int32_t(transforms.size()));
        for (Transform* transform : transforms)
            stored.I32(transform->GetInstanceID()).Value<int64_t>(0);
        stored.Value<uint32_t>(0).Text("Several").Value<uint16_t>(0).U8(0);
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), gameObject);
        for (Transform* transform : transforms)
            transform->SetGameObjectInternal(&gameObject);

        LogCapture capture;
        gameObject.CheckConsistency();
        Transform& staying = *transforms[size_t(row.staying)];
        // The others were destroyed by the merge. Only their addresses are used from here on.
        for (Transform* transform : transforms)
        {
            if (transform != &staying)
                Forget(transform);
        }
        // One message for each GameObject, even for "TRT", where two Transforms go.
        EXPECT_EQ(capture.Messages(), (std::vector<std::string>{kMerged}));
        EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&staying}));
        const float n = float(row.poseOf + 1);
        EXPECT_EQ(staying.GetLocalPosition(), Vector3f(n, n, n));
        EXPECT_EQ(staying.GetLocalScale(), Vector3f(n, n, n));
        // The size and the parent of each child are checked, but not the order in which the
        // children arrive.
        EXPECT_EQ(ChildrenOf(staying).size(), children.size());
        for (Transform* child : children)
            EXPECT_EQ(child->GetParent(), &staying);
        EXPECT_EQ(DescribeHierarchyFaults(staying), "");
    }
}

// A persistent GameObject is reported and otherwise left alone. Even the Component in front of the
// Transforms stays at index 0, so the move to the front is skipped together with the merge.
TEST_F(GameObjectConsistencyTest, APersistentGameObjectWithSeveralTransformsIsLeftAsItWas)
{
    GameObject& gameObject = MakeGameObject("Prefab");
    Component& extra = Make<Component>();
    Transform& first = Make<Transform>();
    Transform& second = Make<Transform>();
    Load(gameObject, {&extra, &first, &second}, {&extra, &first, &second});
    gameObject.SetIsPersistent(true);
    LogCapture capture;
    gameObject.CheckConsistency();
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{kPrefab}));
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&extra, &first, &second}));
    // The return value alone proves little, since EnsureSingleTransform also returns false after
    // the merge of an active root below. The unchanged list is what shows that nothing was merged.
    EXPECT_FALSE(gameObject.EnsureSingleTransform());
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&extra, &first, &second}));
    gameObject.SetIsPersistent(false);
}

// Calls EnsureSingleTransform directly, and the capture stays empty: the message about merging
// comes from CheckConsistency.
TEST_F(GameObjectConsistencyTest, AnActiveRootLeavesTheHierarchyForTheMergeAndComesBack)
{
    InstallScenes(&m_Scene, nullptr);
    GameObject& gameObject = MakeGameObject("Active");
    Transform& first = Make<Transform>();
    Transform& second = Make<Transform>();
    RecordingComponent& recorder = Make<RecordingComponent>();
    gameObject.AppendComponent(first);
    gameObject.AppendComponent(recorder);
    gameObject.Activate();
    ASSERT_TRUE(gameObject.IsActiveInHierarchy());
    ASSERT_EQ(first.GetRootScene(), &m_Scene);
    // The GameObject is already active and in the scene when the second Transform enters its list.
    // Load writes back the active flag it finds, so this does not switch it off.
    Load(gameObject, {&first, &recorder, &second}, {&first, &recorder, &second});
    // Drops the calls made by attaching and activating, so that the journal holds just those of
    // the merge.
    GetTestJournal().clear();

    LogCapture capture;
    EXPECT_FALSE(gameObject.EnsureSingleTransform());
    Forget(&second);
    EXPECT_TRUE(capture.Empty());
    EXPECT_TRUE(gameObject.IsActiveInHierarchy());
    EXPECT_TRUE(gameObject.IsSelfActive());
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&first, &recorder}));
    EXPECT_EQ(first.GetRootScene(), &m_Scene);
    const int32_t id = recorder.GetInstanceID();
    // The merge takes the GameObject out of the active state and puts it back, so the other
    // components see one Deactivate and one activation although the flags read the same before and
    // after.
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{id, "Deactivate", 0}, {id, "ApplyLoadedState", 8}}));
}

// The merge deactivates the root as in the test above, but the activation that follows is refused
// with a message. The second Transform is gone all the same, and the GameObject stays inactive.
TEST_F(GameObjectConsistencyTest, ARootBeingDestroyedIsNotMadeActiveAgain)
{
    GameObject& gameObject = MakeGameObject("Dying");
    Transform& first = Make<Transform>();
    Transform& second = Make<Transform>();
    gameObject.AppendComponent(first);
    gameObject.Activate();
    Load(gameObject, {&first, &second}, {&first, &second});
    // Has to come after Activate, which would be refused once this is set.
    gameObject.SetBeingDestroyed();
    LogCapture capture;
    gameObject.EnsureSingleTransform();
    Forget(&second);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"GameObjects can not be made active when they are being destroyed."}));
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&first}));
}

// The chain is Top, Upper, Middle, Lower, Leaf, with source and target being Upper and Lower in
// either role. When the source is the upper one, the target sits inside the subtree it has to take
// over, so moving the children across without care would make it its own ancestor.
TEST_F(GameObjectConsistencyTest, MergingKeepsTheTreeWhenOneTransformSitsBelowTheOther)
{
    struct Row
    {
        const char* what;
        bool sourceAboveTarget;
    };
    for (const Row& row : {Row{"the source above the target", true}, Row{"the target above the source", false}})
    {
        SCOPED_TRACE(row.what);
        Transform& top = MakeTransform("Top");
        Transform& upper = Make<Transform>();
        Transform& middle = MakeTransform("Middle");
        Transform& lower = Make<Transform>();
        Transform& leaf = MakeTransform("Leaf");
        LinkChild(top, upper);
        LinkChild(upper, middle);
        LinkChild(middle, lower);
        LinkChild(lower, leaf);
        BuildTransformHierarchy(top);
        Transform& source = row.sourceAboveTarget ? upper : lower;
        Transform& target = row.sourceAboveTarget ? lower : upper;
        MergeTransformInto(source, target, false);
        // MergeTransformInto only empties the source and does not destroy it, so it can still be
        // read here and needs no Forget.
        EXPECT_EQ(source.GetParent(), nullptr);
        EXPECT_TRUE(source.GetChildren().empty());
        EXPECT_EQ(top.GetRoot(), &top);
        EXPECT_EQ(leaf.GetRoot(), &top);
        EXPECT_EQ(DescribeHierarchyFaults(top), "");
        // Five Transforms less the source.
        EXPECT_EQ(top.GetHierarchyCount(), 4);
    }
}

// Load does not attach the RectTransform as AppendComponent does, so it is still outside the scene
// when the repair starts. Only the merge can bring it in, as the plain Transform's root place is
// handed on.
TEST_F(GameObjectConsistencyTest, TheTransformThatStaysTakesTheSceneRootPlaceOfTheOneThatGoes)
{
    InstallScenes(&m_Scene, nullptr);
    GameObject& gameObject = MakeGameObject("Root");
    Transform& plain = Make<Transform>();
    RectTransform& rect = Make<RectTransform>();
    gameObject.AppendComponent(plain);
    ASSERT_EQ(plain.GetRootScene(), &m_Scene);
    ASSERT_FALSE(rect.GetSceneRootNode().IsLinked());
    Load(gameObject, {&plain, &rect}, {&plain, &rect});
    gameObject.CheckConsistency();
    Forget(&plain);
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&rect}));
    EXPECT_EQ(rect.GetRootScene(), &m_Scene);
    // Walks the linked list up to its end marker. Finding one owner shows that the node of the
    // destroyed Transform has left as well.
    std::vector<Transform*> roots;
    for (TransformListNode* node = m_Scene.roots.Begin(); node != m_Scene.roots.End(); node = node->next)
        roots.push_back(node->owner);
    EXPECT_EQ(roots, (std::vector<Transform*>{&rect}));
}

TEST_F(GameObjectConsistencyTest, MergedTransformsWhoseTreesAreNotCheckedYetHaveTheirChildLinksRepairedFirst)
{
    // Loaded: the GameObject is checked before its Transforms; the one that goes lists its child,
    // a null entry and the child again.
    GameObject& gameObject = MakeGameObject("Unchecked");
    Transform& kept = Make<Transform>();
    Transform& going = Make<Transform>();
    Transform& child = MakeTransform("Child");
    // Sets only the child's side of the link. The parent's list is filled by hand below, because
    // LinkChild would not leave repeats or a null in it.
    child.SetParentInternal(&going);
    // The cast gives the three entries one type, without which the braced list could not be
    // deduced.
    for (Transform* entry : {&child, static_cast<Transform*>(nullptr), &child})
        going.GetChildrenInternal().push_back(entry);
    Load(gameObject, {&kept, &going}, {&kept, &going});

    LogCapture capture;
    gameObject.CheckConsistency();
    Forget(&going);
    // The order matters: both child link repairs are reported before the merge, so the merge works
    // on a clean list and hands over the child once.
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string>{
            "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
            "CheckConsistency: Transform child can't be loaded",
            kMerged}));
    EXPECT_EQ(ComponentsOf(gameObject), (std::vector<Component*>{&kept}));
    EXPECT_EQ(ChildrenOf(kept), (std::vector<Transform*>{&child}));
    EXPECT_EQ(child.GetParent(), &kept);
    EXPECT_EQ(DescribeHierarchyFaults(kept), "");
    // The Transform that stays and its one child.
    EXPECT_EQ(kept.GetHierarchyCount(), 2);
}
