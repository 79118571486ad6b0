// Destroying objects at once: GameObjects with their subtrees deepest first, single components,
// assets, and every refusal, which must leave the object alive and unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"
#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"

/// Takes the place of the asset-bundle class, which only has to be refused here.
class TestAssetBundle : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestAssetBundle, NamedObject)
public:
    TestAssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};
QUELT_IMPLEMENT_CATALOGUE_CLASS(TestAssetBundle, 142)

/// A component that runs a test's action when it hears that its GameObject is being destroyed, as
/// script code may.
class DestroyingHook : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(DestroyingHook, Component)
public:
    DestroyingHook(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    void OnGameObjectDestroying() override
    {
        // Tests may leave the action unset, and calling an empty std::function throws
        // std::bad_function_call, so the hook stays silent instead.
        if (onDestroying)
            onDestroying();
    }

    // Set by the test after the component has been added. The action runs inside DestroyObject,
    // while the subtree is still being walked, so the pointers it captures must still be alive at
    // that moment.
    std::function<void()> onDestroying;
};
QUELT_IMPLEMENT_OBJECT_CLASS(DestroyingHook, 1740212117, false)

namespace
{
// Compared as a whole by the ancestor test and by two rows of the refusal table, each time with
// context 0: this message names no object, unlike the other refusals.
constexpr const char* kTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
constexpr const char* kGameObjectBusyMessage = "Cannot destroy GameObject while it is being activated or deactivated.";

using DestroyObjectTest = DestructionTest;

// Filters the shared journal by instance ID and keeps the recorded order. It matches on the ID and
// not on a pointer, so a test can still ask about a component after it has been deleted.
std::vector<JournalEntry> CallsOf(int32_t instanceID)
{
    std::vector<JournalEntry> calls;
    for (const JournalEntry& entry : GetTestJournal())
    {
        if (entry.instanceID == instanceID)
            calls.push_back(entry);
    }
    return calls;
}

/// ".Class" of the recording component, as deletion labels end.
std::string RecorderClassName()
{
    return std::string(".") + RecordingComponent::GetClassTypeRecord()->className;
}

// Counts over all recording components, whichever GameObject held them. Entries left from the
// setup count too, so a test clears the journal just before the call it measures.
size_t CountCalls(const char* what)
{
    size_t count = 0;
    for (const JournalEntry& entry : GetTestJournal())
        count += entry.what == what ? 1 : 0;
    return count;
}

// The tree is P with children G and S, and G with children A (which holds A1) and B. Destroying G
// has to take G, A, A1 and B, and leave P with S as its only child.
TEST_F(DestroyObjectTest, AGameObjectGoesWithItsSubtreeDeepestFirstAndLeavesItsParent)
{
    GameObject* parent = MakeNode("P");
    GameObject* root = MakeNode("G", parent);
    GameObject* first = MakeNode("A", root);
    GameObject* deep = MakeNode("A1", first);
    GameObject* second = MakeNode("B", root);
    GameObject* sibling = MakeNode("S", parent);
    std::vector<RecordingComponent*> recorders;
    for (GameObject* gameObject : {root, first, deep})
        recorders.push_back(AddComponent<RecordingComponent>(*gameObject));
    // A second recorder on G makes one GameObject hold two components of the same class. That
    // gives four recorders in all (two on G, one each on A and A1, none on B), which is where the
    // counts of 4 below come from.
    AddComponent<RecordingComponent>(*root);
    // Nodes start inactive. Without this step the recorders would get no Deactivate call and the
    // count further down would be 0.
    for (GameObject* gameObject : {parent, root, first, deep, second, sibling})
        gameObject->SetActive(true);
    // P and S are not watched, so m_Deleted says nothing about them. Their survival is checked
    // through P's child list instead.
    for (GameObject* gameObject : {root, first, deep, second})
        WatchGameObject(*gameObject);
    // The IDs are read while the objects exist. After DestroyObject the pointers dangle, and only
    // an ID can still be looked up.
    const std::vector<int32_t> ids = {root->GetInstanceID(), first->GetInstanceID(), deep->GetInstanceID(),
        second->GetInstanceID(), recorders[0]->GetInstanceID()};
    GetTestJournal().clear();
    LogCapture log;

    DestroyObject(root);

    EXPECT_TRUE(log.Entries().empty());
    const std::string recorder = RecorderClassName();
    // Children come before their parent and siblings keep their list order. Within one GameObject
    // the components go in list order, Transform first, and the GameObject itself comes last. That
    // makes 3 labels for A1, 3 for A, 2 for B and 4 for G, so 12 in all.
    const std::vector<std::string> expected = {"A1.Transform", "A1" + recorder, "A1", "A.Transform", "A" + recorder,
        "A", "B.Transform", "B", "G.Transform", "G" + recorder, "G" + recorder, "G"};
    EXPECT_EQ(m_Deleted, expected);
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id));
    const Transform& parentTransform = *parent->GetTransform();
    // An assertion and not an expectation, because the next check reads child 0. The count falls
    // from 2 to 1: G has unlinked itself from P, and its descendants needed no such step towards
    // P.
    ASSERT_EQ(GetChildTransformCount(parentTransform), 1);
    EXPECT_EQ(GetTransformGameObject(GetChildTransform(parentTransform, 0)), sibling);
    EXPECT_EQ(DescribeHierarchyFaults(parentTransform), "");
    // Every component was deactivated for destruction and then told, and nothing was removed one by one.
    EXPECT_EQ(CountCalls("Deactivate"), 4u);
    EXPECT_EQ(CountCalls("OnGameObjectDestroying"), 4u);
    EXPECT_EQ(CountCalls("OnDidRemoveComponent"), 0u);
    for (const JournalEntry& entry : GetTestJournal())
    {
        if (entry.what == "Deactivate")
        {
            // The value 2 goes with the destruction of a whole GameObject. Destroying a single
            // active component records 1 instead, as a later test shows.
            EXPECT_EQ(entry.value, 2);
        }
    }
}

TEST_F(DestroyObjectTest, EachComponentIsDeactivatedForDestructionBeforeItHearsTheDestroyingNotice)
{
    GameObject* root = MakeNode("G");
    GameObject* child = MakeNode("C", root);
    RecordingComponent* rootRecorder = AddComponent<RecordingComponent>(*root);
    RecordingComponent* childRecorder = AddComponent<RecordingComponent>(*child);
    root->SetActive(true);
    child->SetActive(true);
    const int32_t rootRecorderID = rootRecorder->GetInstanceID();
    const int32_t childRecorderID = childRecorder->GetInstanceID();
    GetTestJournal().clear();

    DestroyObject(root);

    // Each list holds the complete calls of one recorder, so this checks both the order of the two
    // calls and that neither of them is repeated.
    const std::vector<JournalEntry> expectedChild = {
        {childRecorderID, "Deactivate", 2}, {childRecorderID, "OnGameObjectDestroying", 0}};
    const std::vector<JournalEntry> expectedRoot = {
        {rootRecorderID, "Deactivate", 2}, {rootRecorderID, "OnGameObjectDestroying", 0}};
    EXPECT_EQ(CallsOf(childRecorderID), expectedChild);
    EXPECT_EQ(CallsOf(rootRecorderID), expectedRoot);
    // The deepest is deactivated first.
    ASSERT_FALSE(GetTestJournal().empty());
    // Only the front entry is compared. It belongs to the child although DestroyObject was given
    // the root, which shows that deactivation also starts at the bottom of the tree.
    EXPECT_EQ(GetTestJournal().front(), (JournalEntry{childRecorderID, "Deactivate", 2}));
}

TEST_F(DestroyObjectTest, ASiblingThatScriptCodeDestroysWhileTheSubtreeIsFlaggedIsTakenOnce)
{
    GameObject* root = MakeNode("G");
    GameObject* first = MakeNode("A", root);
    GameObject* second = MakeNode("B", root);
    GameObject* third = MakeNode("C", root);
    DestroyingHook* hook = AddComponent<DestroyingHook>(*first);
    // Runs while G's subtree is being walked and A is the current child, so B disappears from G's
    // child list between two steps of the walk.
    hook->onDestroying = [second] { DestroyObject(second); };
    RecordingComponent* thirdRecorder = AddComponent<RecordingComponent>(*third);
    const int32_t thirdRecorderID = thirdRecorder->GetInstanceID();
    const std::vector<int32_t> ids = {
        root->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID(), third->GetInstanceID()};
    // B is left out on purpose: its labels would come from the nested call. The expected list
    // below therefore has no B entries, and B's end is checked through its ID.
    for (GameObject* gameObject : {root, first, third})
        WatchGameObject(*gameObject);
    GetTestJournal().clear();
    LogCapture log;

    DestroyObject(root);

    EXPECT_TRUE(log.Entries().empty());
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id));
    // The sibling left the child list while it was walked: the walk goes on from the next one and
    // tells it once.
    EXPECT_EQ(CallsOf(thirdRecorderID), (std::vector<JournalEntry>{{thirdRecorderID, "OnGameObjectDestroying", 0}}));
    const std::vector<std::string> expected = {"A.Transform", "A.DestroyingHook", "A", "C.Transform",
        "C" + RecorderClassName(), "C", "G.Transform", "G"};
    EXPECT_EQ(m_Deleted, expected);
}

// The action on A moves C to the front, turning A, B, C into C, A, B in the middle of the walk. A
// walk by plain index would go on at index 1, meet A a second time, then B, and would not reach C.
TEST_F(DestroyObjectTest, SiblingsThatScriptCodeReordersWhileTheSubtreeIsFlaggedAreEachToldOnce)
{
    GameObject* root = MakeNode("G");
    GameObject* first = MakeNode("A", root);
    GameObject* second = MakeNode("B", root);
    GameObject* third = MakeNode("C", root);
    std::vector<int32_t> recorderIDs;
    for (GameObject* gameObject : {first, second, third})
        recorderIDs.push_back(AddComponent<RecordingComponent>(*gameObject)->GetInstanceID());
    DestroyingHook* hook = AddComponent<DestroyingHook>(*first);
    hook->onDestroying = [third] { third->GetTransform()->SetSiblingIndex(0, true); };
    const int32_t rootID = root->GetInstanceID();
    GetTestJournal().clear();
    LogCapture log;

    DestroyObject(root);

    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(IsAlive(rootID));
    for (int32_t id : recorderIDs)
    {
        EXPECT_FALSE(IsAlive(id));
        EXPECT_EQ(CallsOf(id), (std::vector<JournalEntry>{{id, "OnGameObjectDestroying", 0}})) << id;
    }
}

// The hook sits on G and asks for an ancestor of G to be destroyed during G's own destruction. The
// request must be refused whole, or the outer call would return to a subtree that is already
// deleted.
TEST_F(DestroyObjectTest, AnAncestorOfAGameObjectWhoseDestructionHasBegunIsNotDestroyed)
{
    GameObject* grandparent = MakeNode("Q");
    GameObject* parent = MakeNode("P", grandparent);
    GameObject* sibling = MakeNode("S", parent);
    struct Case
    {
        const char* name;
        GameObject* ancestor;
    };
    const Case cases[] = {{"the parent", parent}, {"the grandparent", grandparent}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // G and C are built anew for each case because the case before destroyed them. Q, P and S
        // are shared, so the second case also depends on the first having left them intact.
        GameObject* root = MakeNode("G", parent);
        GameObject* child = MakeNode("C", root);
        DestroyingHook* hook = AddComponent<DestroyingHook>(*root);
        GameObject* ancestor = test.ancestor;
        hook->onDestroying = [ancestor] { DestroyObject(ancestor); };
        const int32_t rootID = root->GetInstanceID();
        const int32_t childID = child->GetInstanceID();
        LogCapture log;

        DestroyObject(root);

        // The destruction below still walks the subtree it flagged: the ancestor must outlive it.
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // A failed assertion returns from the whole test, which skips the case after it. The trace
        // set above tells which ancestor was being tried.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, kTwiceMessage);
        EXPECT_EQ(entries[0].instanceID, 0);
        for (GameObject* kept : {grandparent, parent, sibling})
        {
            EXPECT_TRUE(IsAlive(kept->GetInstanceID()));
            // Being alive is not enough: the refusal must come before any flag is set, since a
            // flag left on P would have its next destruction refused as a repeated one.
            EXPECT_FALSE(kept->IsBeingDestroyed());
        }
        EXPECT_FALSE(IsAlive(rootID));
        EXPECT_FALSE(IsAlive(childID));
        const Transform& parentTransform = *parent->GetTransform();
        ASSERT_EQ(GetChildTransformCount(parentTransform), 1);
        EXPECT_EQ(GetTransformGameObject(GetChildTransform(parentTransform, 0)), sibling);
        EXPECT_EQ(DescribeHierarchyFaults(*grandparent->GetTransform()), "");
    }
}

// MakeGameObject gives no Transform, so there is no child list to walk and no parent to leave. The
// component still goes before its GameObject, and as nothing was activated the notice is its only
// call.
TEST_F(DestroyObjectTest, AnInactiveGameObjectWithoutTransformIsDeletedWithItsComponents)
{
    GameObject* gameObject = MakeGameObject("Bare");
    RecordingComponent* recorder = AddComponent<RecordingComponent>(*gameObject);
    WatchGameObject(*gameObject);
    const int32_t recorderID = recorder->GetInstanceID();
    GetTestJournal().clear();

    DestroyObject(gameObject);

    EXPECT_EQ(m_Deleted, (std::vector<std::string>{"Bare" + RecorderClassName(), "Bare"}));
    EXPECT_EQ(CallsOf(recorderID), (std::vector<JournalEntry>{{recorderID, "OnGameObjectDestroying", 0}}));
}

TEST_F(DestroyObjectTest, AWideSubtreeOfMoreThanOneBatchIsDeletedChildrenFirst)
{
    GameObject* root = MakeNode("Root");
    // Has to stay larger than one deletion batch. If the batch grew beyond it, the test would
    // still pass without crossing from one batch to the next.
    constexpr int kChildCount = 300;
    std::vector<int32_t> childIDs;
    for (int index = 0; index < kChildCount; ++index)
    {
        GameObject* child = MakeNode(("C" + std::to_string(index)).c_str(), root);
        childIDs.push_back(child->GetInstanceID());
        // WatchDeletion follows the GameObject alone and not its Transform, so 300 children and
        // the root give 301 labels: C0 to C299 in creation order, then Root.
        WatchDeletion(*child);
    }
    WatchDeletion(*root);

    DestroyObject(root);

    // Asserted first because the loop below indexes m_Deleted up to 299 and a shorter list would
    // be read past its end.
    ASSERT_EQ(m_Deleted.size(), size_t(kChildCount) + 1);
    for (int index = 0; index < kChildCount; ++index)
        EXPECT_EQ(m_Deleted[size_t(index)], "C" + std::to_string(index));
    EXPECT_EQ(m_Deleted.back(), "Root");
    for (int32_t id : childIDs)
        EXPECT_FALSE(IsAlive(id));
}

TEST_F(DestroyObjectTest, AnActiveComponentIsDeactivatedToldAndRemovedBeforeItIsDestroyed)
{
    GameObject* gameObject = MakeNode("G");
    RecordingComponent* doomed = AddComponent<RecordingComponent>(*gameObject);
    RecordingComponent* stays = AddComponent<RecordingComponent>(*gameObject);
    gameObject->SetActive(true);
    const int32_t doomedID = doomed->GetInstanceID();
    GetTestJournal().clear();

    DestroyObject(doomed);

    EXPECT_FALSE(IsAlive(doomedID));
    // The two left are the Transform at index 0 and the staying recorder, which has moved up from
    // index 2 to index 1.
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), stays);
    // The whole journal is compared, so the order holds across both components: the doomed one is
    // deactivated and told, and only then does the other hear of the removal, with the ID of the
    // removed component as the value. Destroying a whole GameObject sends no such removal call.
    const std::vector<JournalEntry> expected = {{doomedID, "Deactivate", 1}, {doomedID, "OnGameObjectDestroying", 0},
        {stays->GetInstanceID(), "OnDidRemoveComponent", doomedID}};
    EXPECT_EQ(GetTestJournal(), expected);
}

TEST_F(DestroyObjectTest, AComponentOfAnInactiveGameObjectIsNotDeactivated)
{
    GameObject* gameObject = MakeNode("G");
    RecordingComponent* doomed = AddComponent<RecordingComponent>(*gameObject);
    const int32_t doomedID = doomed->GetInstanceID();
    GetTestJournal().clear();

    DestroyObject(doomed);

    EXPECT_FALSE(IsAlive(doomedID));
    // Only the notice is left: the GameObject was never activated, so there is no deactivation to
    // record.
    EXPECT_EQ(CallsOf(doomedID), (std::vector<JournalEntry>{{doomedID, "OnGameObjectDestroying", 0}}));
}

TEST_F(DestroyObjectTest, AComponentWithoutGameObjectIsToldAndDestroyed)
{
    RecordingComponent* loose = Make<RecordingComponent>();
    const int32_t id = loose->GetInstanceID();
    GetTestJournal().clear();

    DestroyObject(loose);

    EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{id, "OnGameObjectDestroying", 0}}));
}

TEST_F(DestroyObjectTest, AComponentThatScriptCodeDestroysDuringItsDeactivationIsNotDestroyedAgain)
{
    GameObject* gameObject = MakeNode("G");
    RecordingComponent* doomed = AddComponent<RecordingComponent>(*gameObject);
    gameObject->SetActive(true);
    const int32_t id = doomed->GetInstanceID();
    // The outer DestroyObject deactivates the component, which runs this action, which destroys
    // the same component from within. After the action returns, the outer call has to notice that
    // the object is gone and stop, without logging a repeated destruction.
    doomed->m_OnDeactivate = [](RecordingComponent& self) {
        // Cleared before the nested call so that a further deactivation of the same component
        // cannot run the action again and recurse.
        self.m_OnDeactivate = nullptr;
        DestroyObject(&self);
    };
    LogCapture log;

    DestroyObject(doomed);

    EXPECT_FALSE(IsAlive(id));
    // What remains is the Transform: the component was taken off the list once, whichever of the
    // two calls did it.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(DestroyObjectTest, AssetsAreDestroyedAtOnceAndAssetBundlesAreRefused)
{
    TestNamedAsset* asset = Make<TestNamedAsset>();
    TestAssetBundle* bundle = Make<TestAssetBundle>();
    const int32_t assetID = asset->GetInstanceID();
    LogCapture log;

    DestroyObject(asset);
    DestroyObject(bundle);
    // Null is accepted silently. Of the three calls only the one for the bundle may log, which the
    // count of one entry below confirms.
    DestroyObject(nullptr);

    EXPECT_FALSE(IsAlive(assetID));
    EXPECT_TRUE(IsAlive(bundle->GetInstanceID()));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
        "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.");
    EXPECT_EQ(entries[0].instanceID, bundle->GetInstanceID());
    EXPECT_EQ(entries[0].type, kLogTypeError);
}

} // namespace

// The refusals that do not need a running callback: the object stays alive and unchanged.
TEST_F(DestroyObjectTest, RefusalsLogTheirReasonWithTheirContextAndLeaveTheObjectAlive)
{
    struct Case
    {
        const char* name;
        /// 0: the GameObject, 1: its component, 2: its Transform.
        int target;
        // Passed to SetDestroyRestrictionFlags just before the call; 0 means no restriction.
        uint32_t restriction;
        // Marks the GameObject even when the target is its component, because a component is
        // refused on account of the flag of the GameObject that holds it.
        bool beingDestroyed;
        // Goes to DestroyObject as its second argument. It does not lift the ban on destroying a
        // Transform, it only selects another wording.
        bool ignoreDependencies;
        const char* message;
        /// 0: none, 1: the GameObject, 2: the target.
        int context;
    };
    // The two Transform rows expect texts that differ in one letter: the last sentence says
    // "transform" in the normal case and "Transform" when dependencies are ignored. They must not
    // be merged into one constant.
    const Case cases[] = {
        {"component in a restricted callback", 1, kDestroyRestrictedInCallbacks, false, false,
            "Destroying components immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            2},
        {"GameObject in a restricted callback", 0, kDestroyRestrictedInCallbacks, false, false,
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            2},
        {"component of a GameObject being destroyed", 1, 0, true, false, kTwiceMessage, 0},
        {"GameObject being destroyed", 0, 0, true, false, kTwiceMessage, 0},
        {"the Transform", 2, 0, false, false,
            "Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' "
            "on the game object instead. Destroying the transform component is not allowed.",
            2},
        {"the Transform ignoring dependencies", 2, 0, false, true,
            "Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' "
            "on the game object instead. Destroying the Transform component is not allowed.",
            2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each row gets its own GameObject. The refused ones stay alive, and one flagged as being
        // destroyed would otherwise spoil the rows after it.
        GameObject* gameObject = MakeNode("G");
        RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
        gameObject->SetActive(true);
        if (test.beingDestroyed)
            gameObject->SetBeingDestroyed();
        // The casts give the three branches one common type. GameObject, RecordingComponent and
        // Transform pointers do not convert to each other, so the conditional expression would not
        // compile without them.
        Object* target = test.target == 0 ? static_cast<Object*>(gameObject)
            : test.target == 1            ? static_cast<Object*>(component)
                                          : static_cast<Object*>(gameObject->GetTransform());
        const int32_t targetID = target->GetInstanceID();
        const int32_t context = test.context == 0 ? 0 : test.context == 1 ? gameObject->GetInstanceID() : targetID;
        SetDestroyRestrictionFlags(test.restriction);
        GetTestJournal().clear();
        LogCapture log;

        DestroyObject(target, test.ignoreDependencies);

        // The restriction outlasts the call, so it is lifted before the first assertion. A failing
        // assertion returns at once and would leave it in force for the tests that follow.
        SetDestroyRestrictionFlags(0);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, test.message);
        EXPECT_EQ(entries[0].instanceID, context);
        EXPECT_EQ(entries[0].type, kLogTypeError);
        EXPECT_TRUE(IsAlive(targetID));
        // The Transform and the recorder are both still listed.
        EXPECT_EQ(gameObject->GetComponentCount(), 2);
        EXPECT_EQ(gameObject->IsSelfActive(), true);
        // An empty journal shows that the refusal came before any side effect: the component was
        // neither deactivated nor told.
        EXPECT_TRUE(GetTestJournal().empty());
    }
}

TEST_F(DestroyObjectTest, DestroyingAGameObjectFromItsOwnDeactivationIsRefused)
{
    GameObject* gameObject = MakeNode("G");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    gameObject->SetActive(true);
    // Both requests come while SetActive(false) is still working through the components. The
    // action need not clear itself here, because a refused call does not deactivate anything and
    // so cannot re-enter it.
    component->m_OnDeactivate = [gameObject](RecordingComponent& self) {
        DestroyObject(gameObject);
        DestroyObject(&self);
    };
    LogCapture log;

    gameObject->SetActive(false);

    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, kGameObjectBusyMessage);
    EXPECT_EQ(entries[0].instanceID, gameObject->GetInstanceID());
    EXPECT_EQ(entries[1].message, "Cannot destroy Component while GameObject is being activated or deactivated.");
    // For the component, too, the context is the GameObject that is busy, not the component that
    // was to be destroyed.
    EXPECT_EQ(entries[1].instanceID, gameObject->GetInstanceID());
    EXPECT_TRUE(IsAlive(gameObject->GetInstanceID()));
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

TEST_F(DestroyObjectTest, DestroyingAGameObjectWhileItsParentIsBeingDeactivatedIsRefused)
{
    GameObject* parent = MakeNode("P");
    GameObject* first = MakeNode("First", parent);
    GameObject* second = MakeNode("Second", parent);
    RecordingComponent* firstRecorder = AddComponent<RecordingComponent>(*first);
    for (GameObject* gameObject : {parent, first, second})
        gameObject->SetActive(true);
    // First's recorder runs while P is in the middle of deactivating its children, and asks for
    // the sibling. Deleting Second at that point would change the child list P is still going
    // through.
    firstRecorder->m_OnDeactivate = [second](RecordingComponent&) { DestroyObject(second); };
    LogCapture log;

    parent->SetActive(false);

    ASSERT_EQ(log.Entries().size(), 1u);
    // Compared as a whole, so the expected text has to keep the exact wording and spelling of the
    // log message.
    EXPECT_EQ(log.Entries()[0].message, "Cannot destroy GameObject while it's parent is being activated or deactivated.");
    EXPECT_EQ(log.Entries()[0].instanceID, second->GetInstanceID());
    EXPECT_TRUE(IsAlive(second->GetInstanceID()));
}

TEST_F(DestroyObjectTest, AGameObjectWithADescendantBeingDeactivatedIsRefusedWithoutAnyChange)
{
    GameObject* root = MakeNode("G");
    GameObject* child = MakeNode("C", root);
    GameObject* grandchild = MakeNode("D", child);
    RecordingComponent* rootRecorder = AddComponent<RecordingComponent>(*root);
    RecordingComponent* grandchildRecorder = AddComponent<RecordingComponent>(*grandchild);
    for (GameObject* gameObject : {root, child, grandchild})
        gameObject->SetActive(true);
    // Deactivating C reaches D, whose recorder then asks for the destruction of G. G itself is not
    // changing state, so the refusal depends on looking through its subtree before anything is
    // touched.
    grandchildRecorder->m_OnDeactivate = [root](RecordingComponent&) { DestroyObject(root); };
    const int32_t rootRecorderID = rootRecorder->GetInstanceID();
    GetTestJournal().clear();
    LogCapture log;

    child->SetActive(false);

    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, kGameObjectBusyMessage);
    // The context is C, the descendant that is busy, and not G, the object that was passed to
    // DestroyObject.
    EXPECT_EQ(log.Entries()[0].instanceID, child->GetInstanceID());
    // Nothing was deactivated, flagged or deleted: only the child's own deactivation happened.
    for (GameObject* gameObject : {root, child, grandchild})
    {
        EXPECT_TRUE(IsAlive(gameObject->GetInstanceID()));
        EXPECT_FALSE(gameObject->IsBeingDestroyed());
    }
    EXPECT_TRUE(root->IsActiveInHierarchy());
    EXPECT_TRUE(CallsOf(rootRecorderID).empty());
    EXPECT_EQ(GetChildTransformCount(*root->GetTransform()), 1);
    EXPECT_EQ(DescribeHierarchyFaults(*root->GetTransform()), "");
}

TEST_F(DestroyObjectTest, CheckDestroyAllowedRefusesOnlyObjectsWhoseHideFlagsForbidIt)
{
    GameObject* allowed = MakeGameObject("Allowed");
    GameObject* kept = MakeGameObject("Kept");
    kept->SetHideFlags(64 | 1);
    LogCapture log;

    // Null counts as allowed and logs nothing, so the single entry below can only come from the
    // refused object.
    EXPECT_TRUE(CheckDestroyAllowed(nullptr));
    EXPECT_TRUE(CheckDestroyAllowed(allowed));
    EXPECT_FALSE(CheckDestroyAllowed(kept));

    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Destroying object \"Kept\" is not allowed at this time.");
    EXPECT_EQ(log.Entries()[0].instanceID, kept->GetInstanceID());
}

TEST_F(DestroyObjectTest, CanRemoveComponentAnswersForComponentsOutsideTheListAndForTheTransform)
{
    GameObject* gameObject = MakeNode("Holder");
    RecordingComponent* member = AddComponent<RecordingComponent>(*gameObject);
    RecordingComponent* loose = Make<RecordingComponent>();
    RecordingComponent* stranger = Make<RecordingComponent>();
    // Sets only the component's own pointer to the GameObject. The GameObject's component list
    // does not gain an entry, which gives a component that claims a holder that does not know it.
    stranger->SetGameObjectInternal(gameObject);

    // Filled beforehand so that an empty string afterwards proves that CanRemoveComponent cleared
    // it, and not merely that it wrote nothing.
    core::string error("stale");
    EXPECT_TRUE(CanRemoveComponent(*member, &error));
    EXPECT_TRUE(error.empty());
    error = "stale";
    // Refused with an empty error: a component outside any list gives no reason, so callers must
    // go by the returned value and not by the text.
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    EXPECT_TRUE(error.empty());
    // The error pointer is optional, and null is accepted on the refusing path as well.
    EXPECT_FALSE(CanRemoveComponent(*stranger, nullptr));
    EXPECT_FALSE(CanRemoveComponent(*gameObject->GetTransform(), &error));
    EXPECT_EQ(std::string(error.c_str()),
        "Can't destroy Transform component of 'Holder'. If you want to destroy the game object, please call 'Destroy' "
        "on the game object instead. Destroying the transform component is not allowed.");
    // Undoes the one-sided link, so that the test does not end with a component pointing at a
    // GameObject that does not list it.
    stranger->SetGameObjectInternal(nullptr);
}

TEST_F(DestroyObjectTest, AComponentMissingFromItsGameObjectsListIsReportedAndDestroyedAllTheSame)
{
    GameObject* gameObject = MakeNode("Holder");
    RecordingComponent* stranger = Make<RecordingComponent>();
    stranger->SetGameObjectInternal(gameObject);
    const int32_t id = stranger->GetInstanceID();
    LogCapture log;

    // CanRemoveComponent answers false for such a component, yet DestroyObject does not stop
    // there: it logs the failed removal without a context and still deletes the object.
    DestroyObject(stranger);

    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Component Removing internal failure");
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    EXPECT_FALSE(IsAlive(id));
    // The Transform alone, as before the call: the failed removal took nothing else off the list.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}
