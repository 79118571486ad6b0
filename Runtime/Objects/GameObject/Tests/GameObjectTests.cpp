/*
 * Builds GameObjects with recording components and checks their component list, messages, layer
 * and tag, active-list membership and state copying. Where calls matter, a test clears the shared
 * journal once its set-up is done, performs one operation and compares the whole journal with an
 * expected list, so both the order and the absence of extra entries are checked. An entry holds
 * the receiver's instance ID, the name of the call and one integer. List membership is read by
 * walking the process-wide active lists, which the fixture makes for the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"

namespace
{
using GameObjectComponentsTest = GameObjectTest;

std::vector<int32_t> Listed(GameObjectListLinks& head)
{
    // The list is a ring closed by its head: the walk ends on returning to `head`, and an empty
    // list is a head whose next link is itself. The head has no owner, so it must not reach the
    // cast below. IDs come out in list order.
    std::vector<int32_t> ids;
    for (GameObjectListLinks* link = head.next; link != &head; link = link->next)
        ids.push_back(static_cast<GameObjectListNode*>(link)->owner->GetInstanceID());
    return ids;
}

TEST_F(GameObjectComponentsTest, ANewGameObjectIsEmptyInactiveUnlistedAndResetKeepsOnlyItsDefaults)
{
    GameObject* gameObject = MakeGameObject("Node");
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    EXPECT_FALSE(gameObject->IsSelfActive());
    // IsSelfActive just above answers from the GameObject's own flag and leaves the hierarchy
    // cache unfilled.
    EXPECT_EQ(gameObject->GetActiveCache(), GameObject::kActiveCacheUnknown);
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    // Just the top bit, bit 63, is set by default.
    EXPECT_EQ(gameObject->GetCullSceneMask(), 0x8000000000000000ull);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_STREQ(gameObject->GetName(), "Node");
    EXPECT_EQ(gameObject->GetTransform(), nullptr);
    EXPECT_FALSE(gameObject->GetIsStatic());
    gameObject->SetIsStatic(true);
    // The setter leaves the answer unchanged: both getters still say false after it was given
    // true.
    EXPECT_FALSE(gameObject->GetIsStatic());
    EXPECT_FALSE(gameObject->GetIsStaticBatchable());

    // Non-zero values go in first, so the zeros checked below can come only from Reset. The name
    // is the one value here that survives it.
    gameObject->SetLayer(5);
    gameObject->SetTag(3);
    gameObject->Reset();
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_EQ(gameObject->GetTag(), 0u);
    EXPECT_STREQ(gameObject->GetName(), "Node");
}

TEST_F(GameObjectComponentsTest, ComponentsAreFoundByIndexByClassAndByExactClass)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* first = AddComponent<RecordingComponent>(*gameObject);
    RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(*gameObject);
    RecordingComponent* last = AddComponent<RecordingComponent>(*gameObject);
    // Registered but never attached, so the index lookup below has a live component that is not in
    // the list.
    Component* elsewhere = Make<RecordingComponent>();

    ASSERT_EQ(gameObject->GetComponentCount(), 3);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(1), behaviour);
    EXPECT_EQ(gameObject->GetComponentIndex(last), 2);
    // A foreign component and null both answer -1, so a caller must test the index before using
    // it.
    EXPECT_EQ(gameObject->GetComponentIndex(elsewhere), -1);
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), RecordingComponent::GetClassTypeRecord()->runtimeTypeIndex);

    // By class the search finds derived classes; by exact class it does not.
    EXPECT_EQ(FindComponentOfType(*gameObject, *Component::GetClassTypeRecord()), first);
    // The search runs in list order and returns the first match. Component matches all three
    // entries and gives index 0, while Behaviour passes over index 0 and gives index 1.
    EXPECT_EQ(FindComponentOfType(*gameObject, *Behaviour::GetClassTypeRecord()), behaviour);
    EXPECT_EQ(gameObject->FindComponentOfExactType(*Behaviour::GetClassTypeRecord()), nullptr);
    EXPECT_EQ(gameObject->FindComponentOfExactType(*RecordingBehaviour::GetClassTypeRecord()), behaviour);
    // A class that none of the three components derives from gives null, as does a GameObject
    // without components.
    EXPECT_EQ(FindComponentOfType(*gameObject, *GetClassCatalogueRecord(4)), nullptr);
    EXPECT_EQ(FindComponentOfType(*MakeGameObject("Empty"), *Component::GetClassTypeRecord()), nullptr);

    // The pair made from null has type index -1, and its derivation test answers false even for
    // Object, the class the others derive from.
    const ComponentPair none = ComponentPair::FromComponent(nullptr);
    EXPECT_EQ(none.typeIndex, RuntimeTypeIndex(-1));
    EXPECT_EQ(none.component, nullptr);
    EXPECT_FALSE(none.IsDerivedFrom(*Object::GetClassTypeRecord()));
}

TEST_F(GameObjectComponentsTest, InsertingFirstShiftsTheOthersAndRemovalTellsTheRest)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* a = AddComponent<RecordingComponent>(*gameObject);
    RecordingComponent* b = AddComponent<RecordingComponent>(*gameObject);
    RecordingComponent* front = Make<RecordingComponent>();
    // The two earlier components move up by one: `a` goes from index 0 to 1 and `b` from 1 to 2.
    gameObject->InsertComponentFirst(*front);
    ASSERT_EQ(gameObject->GetComponentCount(), 3);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(0), front);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(1), a);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(2), b);
    EXPECT_EQ(front->GetGameObjectPtr(), gameObject);

    // Attaching has already recorded calls, which would otherwise stand in front of the removal's
    // entries.
    GetTestJournal().clear();
    // Index 1 is `a` since the insertion. Removal clears its owner and closes the gap, so `b`
    // slides from 2 to 1. The two that stay are told in list order with the ID of `a` as the data,
    // and `a` itself hears nothing. It is detached but not destroyed, so it can still be asked for
    // its ID.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(a->GetGameObjectPtr(), nullptr);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(&gameObject->GetComponentAtIndex(1), b);
    const std::vector<JournalEntry> expected = {
        {front->GetInstanceID(), "OnDidRemoveComponent", a->GetInstanceID()},
        {b->GetInstanceID(), "OnDidRemoveComponent", a->GetInstanceID()},
    };
    EXPECT_EQ(GetTestJournal(), expected);
}

TEST_F(GameObjectComponentsTest, AttachingTellsTheComponentWhetherItsGameObjectIsActive)
{
    GameObject* inactive = MakeGameObject("Inactive");
    GameObject* active = MakeGameObject("Active");
    // Activation and hide flags are set before the component is added, because attaching is the
    // moment at which it receives both.
    active->Activate();
    active->SetHideFlags(0x5);
    GetTestJournal().clear();
    RecordingComponent* onInactive = AddComponent<RecordingComponent>(*inactive);
    RecordingComponent* onActive = AddComponent<RecordingComponent>(*active);
    // The mode passed at attach is 0 under the inactive GameObject and 8 under the active one.
    const std::vector<JournalEntry> expected = {
        {onInactive->GetInstanceID(), "ApplyLoadedState", 0},
        {onActive->GetInstanceID(), "ApplyLoadedState", 8},
    };
    EXPECT_EQ(GetTestJournal(), expected);
    EXPECT_EQ(onActive->GetHideFlags(), 0x5u);
    EXPECT_EQ(onInactive->GetHideFlags(), 0u);

    // The GameObject's hide flags reach every component.
    inactive->SetHideFlags(0x42);
    EXPECT_EQ(inactive->GetHideFlags(), 0x42u);
    EXPECT_EQ(onInactive->GetHideFlags(), 0x42u);

    // Without attaching only the owner is set.
    GetTestJournal().clear();
    RecordingComponent* bare = Make<RecordingComponent>();
    // The owner is active and has hide flags 0x5, yet the component keeps flags 0 and gets no
    // ApplyLoadedState call.
    active->AppendComponentWithoutAttach(*bare);
    EXPECT_EQ(bare->GetGameObjectPtr(), active);
    EXPECT_EQ(bare->GetHideFlags(), 0u);
    EXPECT_TRUE(GetTestJournal().empty());
}

TEST_F(GameObjectComponentsTest, TheSupportedMessagesAreTheUnionOfInterestsAnnouncedOnlyOnChange)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* a = Make<RecordingComponent>();
    RecordingComponent* b = Make<RecordingComponent>();
    // The masks are set before appending, since appending brings the union up to date: 0x1 | 0x4
    // gives 0x5 with no explicit update.
    a->m_InterestMask = 0x1;
    b->m_InterestMask = 0x4;
    gameObject->AppendComponent(*a);
    gameObject->AppendComponent(*b);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0x5u);

    GetTestJournal().clear();
    // The recomputed union is 0x5 again, equal to the stored one, so no component is called.
    gameObject->UpdateSupportedMessages();
    EXPECT_TRUE(GetTestJournal().empty());

    // A component that changes its interest has to be followed by UpdateSupportedMessages. The
    // union drops from 0x5 to 0x1, and both components are told the new mask, including `a`, whose
    // own interest did not change.
    b->m_InterestMask = 0x1;
    gameObject->UpdateSupportedMessages();
    const std::vector<JournalEntry> expected = {
        {a->GetInstanceID(), "OnSupportedMessagesChanged", 0x1},
        {b->GetInstanceID(), "OnSupportedMessagesChanged", 0x1},
    };
    EXPECT_EQ(GetTestJournal(), expected);

    // Once destruction began the mask stays 0 and nobody is told.
    GetTestJournal().clear();
    // This only marks the GameObject and tells its components in list order. Both still answer
    // interest 0x1 afterwards, so the 0 checked below comes from the mark and not from their
    // masks.
    gameObject->SetBeingDestroyed();
    const std::vector<JournalEntry> destroying = {
        {a->GetInstanceID(), "OnGameObjectDestroying", 0},
        {b->GetInstanceID(), "OnGameObjectDestroying", 0},
    };
    EXPECT_EQ(GetTestJournal(), destroying);
    GetTestJournal().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0u);
    EXPECT_TRUE(GetTestJournal().empty());
}

TEST_F(GameObjectComponentsTest, LayersOutsideTheRangeAreRefusedAndEveryValidSetAnnouncesItself)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    GetTestJournal().clear();
    {
        // The capture is limited to this block, so it holds just what the refused call logs. 32 is
        // the first value past the range.
        LogCapture capture;
        gameObject->SetLayer(32);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "A game object can only be in one layer. The layer needs to be in the range [0...31]");
        // Only the error bit is compared, since the mode may carry others.
        EXPECT_EQ(entries[0].mode & kLogModeError, uint32_t(kLogModeError));
        // The entry is not tied to the GameObject: its instance ID is 0.
        EXPECT_EQ(entries[0].instanceID, 0);
    }
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_TRUE(GetTestJournal().empty());

    gameObject->SetLayer(31);
    // Setting the same layer again is announced too, and a tag change sends the same message.
    // Three calls therefore give three equal entries.
    gameObject->SetLayer(31);
    gameObject->SetTag(7);
    EXPECT_EQ(gameObject->GetLayer(), 31u);
    EXPECT_EQ(gameObject->GetTag(), 7u);
    const JournalEntry changed = {component->GetInstanceID(), "OnLayersChanged", 0};
    EXPECT_EQ(GetTestJournal(), std::vector<JournalEntry>(3, changed));
}

TEST_F(GameObjectComponentsTest, ATagChangeMovesAnActiveGameObjectToTheEndOfTheMatchingList)
{
    ActiveGameObjectLists& lists = *GetActiveGameObjectList();
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    GameObject* inactive = MakeGameObject("Inactive");
    // The tag is set before activation, so `first` enters the tagged list directly, while `second`
    // with tag 0 enters the untagged one.
    first->SetTag(1);
    first->Activate();
    second->Activate();
    EXPECT_EQ(Listed(lists.tagged), std::vector<int32_t>{first->GetInstanceID()});
    EXPECT_EQ(Listed(lists.untagged), std::vector<int32_t>{second->GetInstanceID()});

    // The tagged list goes from {first} to both and then to {second}, as `first` moves over once
    // its tag is 0. The inactive GameObject takes its tag without joining a list.
    second->SetTag(5);
    first->SetTag(0);
    inactive->SetTag(5);
    EXPECT_EQ(Listed(lists.tagged), std::vector<int32_t>{second->GetInstanceID()});
    EXPECT_EQ(Listed(lists.untagged), std::vector<int32_t>{first->GetInstanceID()});
    EXPECT_FALSE(inactive->GetActiveListNode().IsLinked());

    // Leaving the active hierarchy leaves the list; destroying a listed GameObject unlinks it.
    first->SetActive(false);
    EXPECT_TRUE(Listed(lists.untagged).empty());
    DestroyNow(second);
    EXPECT_TRUE(Listed(lists.tagged).empty());
}

TEST_F(GameObjectComponentsTest, CopyingStateGivesTheCloneLayerTagFlagAndNameAndAnUnknownCache)
{
    GameObject* source = MakeGameObject("Source");
    source->SetLayer(9);
    source->SetTag(4);
    source->Activate();
    GameObject* clone = MakeGameObject("Clone");
    // Asked for its effect on the active cache, with the answer dropped: the copy has to leave the
    // cache unknown again.
    clone->IsActiveInHierarchy();
    source->CopyStateTo(*clone);
    EXPECT_EQ(clone->GetLayer(), 9u);
    EXPECT_EQ(clone->GetTag(), 4u);
    // The clone takes over the active flag without being activated, so it is self-active and still
    // in no active list.
    EXPECT_TRUE(clone->IsSelfActive());
    EXPECT_STREQ(clone->GetName(), "Source");
    EXPECT_EQ(clone->GetActiveCache(), GameObject::kActiveCacheUnknown);
    EXPECT_FALSE(clone->GetActiveListNode().IsLinked());
}

TEST_F(GameObjectComponentsTest, ComponentsSendToEveryComponentOfTheirGameObjectAndHandlesMessageAsks)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* a = AddComponent<RecordingComponent>(*gameObject);
    // The sender sits between the two recorders and records nothing itself. The message reaches
    // components on both sides of it, in list order.
    Component* silent = AddComponent<TestComponent>(*gameObject);
    RecordingComponent* b = AddComponent<RecordingComponent>(*gameObject);
    GetTestJournal().clear();
    MessageData data;
    silent->SendMessage(g_OnLayersChangedMessage, data);
    const std::vector<JournalEntry> expected = {
        {a->GetInstanceID(), "OnLayersChanged", 0},
        {b->GetInstanceID(), "OnLayersChanged", 0},
    };
    EXPECT_EQ(GetTestJournal(), expected);
    EXPECT_TRUE(gameObject->HandlesMessage(g_OnLayersChangedMessage));
    EXPECT_FALSE(gameObject->HandlesMessage(g_OnCullSceneChangedMessage));
    EXPECT_FALSE(MakeGameObject("Empty")->HandlesMessage(g_OnLayersChangedMessage));

    // Without a GameObject nothing is sent.
    GetTestJournal().clear();
    Make<RecordingComponent>()->SendMessage(g_OnLayersChangedMessage, data);
    EXPECT_TRUE(GetTestJournal().empty());
}
}
