// Activation of GameObjects on their own; the walk through a Transform tree is tested with the
// Transform hierarchy (GameObjectHierarchyActivationTests.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"

namespace
{
using GameObjectActivationTest = GameObjectTest;

// The journal shows who was told, in which order and with which mode, while the two hooks note the
// activation state at the moment of the call.
TEST_F(GameObjectActivationTest, ActivatingTellsComponentsAfterTheWalkAndDeactivatingTellsThemAtOnce)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* a = AddComponent<RecordingComponent>(*gameObject);
    RecordingComponent* b = AddComponent<RecordingComponent>(*gameObject);
    // Drops whatever adding the components recorded, so the journal starts with the first
    // SetActive.
    GetTestJournal().clear();

    std::vector<uint32_t> statesSeen;
    // Just the first component gets hooks, so one activation and one deactivation leave two
    // states, not four.
    a->m_OnApply = [&](RecordingComponent& component, int32_t) {
        statesSeen.push_back(component.GetGameObjectPtr()->GetActivationState());
    };
    a->m_OnDeactivate = [&](RecordingComponent& component) {
        statesSeen.push_back(component.GetGameObjectPtr()->GetActivationState());
    };
    gameObject->SetActive(true);
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());
    // Repeating the current state tells nobody: four SetActive calls on two components leave four
    // entries, not eight.
    gameObject->SetActive(true);
    gameObject->SetActive(false);
    gameObject->SetActive(false);
    const std::vector<JournalEntry> expected = {
        {a->GetInstanceID(), "ApplyLoadedState", 8},
        {b->GetInstanceID(), "ApplyLoadedState", 8},
        {a->GetInstanceID(), "Deactivate", 0},
        {b->GetInstanceID(), "Deactivate", 0},
    };
    EXPECT_EQ(GetTestJournal(), expected);
    // Told after the walk ended, but during the deactivation of the components.
    EXPECT_EQ(statesSeen, (std::vector<uint32_t>{0, GameObject::kDeactivatingComponents}));
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    EXPECT_EQ(gameObject->GetActivationState(), 0u);

    // Destruction passes its own mode.
    gameObject->SetActive(true);
    GetTestJournal().clear();
    a->m_OnDeactivate = nullptr;
    gameObject->Deactivate(2);
    // The mode given to Deactivate arrives as the entry's third field; the first component is
    // again told first.
    EXPECT_EQ(GetTestJournal().front(), (JournalEntry{a->GetInstanceID(), "Deactivate", 2}));
}

TEST_F(GameObjectActivationTest, AnUnknownStateCountsAsChangedSoALoadedActiveGameObjectIsTold)
{
    GameObject* gameObject = MakeGameObject("Loaded");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    // A copied state is an unknown one, as after loading.
    GameObject* source = MakeGameObject("Source");
    // Writes the flag on the source, so that the copy receives an active flag together with an
    // unknown cache.
    source->SetActiveFlagRecursively(true);
    source->CopyStateTo(*gameObject);
    EXPECT_EQ(gameObject->GetActiveCache(), GameObject::kActiveCacheUnknown);
    GetTestJournal().clear();

    // Never inactive as far as anyone knows, and still told once, with mode 8.
    gameObject->UpdateActivation(0);
    // The first call has computed the cache, so this one finds no change and the journal keeps a
    // single entry.
    gameObject->UpdateActivation(0);
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{component->GetInstanceID(), "ApplyLoadedState", 8}}));
    EXPECT_TRUE(gameObject->GetActiveListNode().IsLinked());

    // Loading state again forgets the cache and refreshes the list membership.
    gameObject->SetActiveFlagRecursively(false);
    gameObject->ApplyLoadedState(3);
    EXPECT_EQ(gameObject->GetActiveCache(), 0);
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    gameObject->SetActiveFlagRecursively(true);
    // Mode 0 leaves the cache alone: it stays 0 although the flag is now true. Mode 3 afterwards
    // computes it as 1 and links the list node.
    gameObject->ApplyLoadedState(0);
    EXPECT_EQ(gameObject->GetActiveCache(), 0);
    gameObject->ApplyLoadedState(3);
    EXPECT_EQ(gameObject->GetActiveCache(), 1);
    EXPECT_TRUE(gameObject->GetActiveListNode().IsLinked());
}

TEST_F(GameObjectActivationTest, UpdatingAnUnknownStateRunsOnlyOnceTheStateWasComputed)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    // Sets the flag without refreshing the cache. This mismatch, flag true and cache 0, is what
    // UpdateActivationIfKnown later has to settle.
    gameObject->SetActiveFlagRecursively(true);
    GameObject* clone = MakeGameObject("Clone");
    RecordingComponent* cloneComponent = AddComponent<RecordingComponent>(*clone);
    gameObject->CopyStateTo(*clone);
    GetTestJournal().clear();

    // The clone's state is unknown: a change of parent does nothing to it.
    clone->UpdateActivationIfKnown();
    EXPECT_EQ(clone->GetActiveCache(), GameObject::kActiveCacheUnknown);

    // The original computed it (inactive before the flag was written): the transaction runs and
    // tells its component.
    EXPECT_EQ(gameObject->GetActiveCache(), 0);
    gameObject->UpdateActivationIfKnown();
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{component->GetInstanceID(), "ApplyLoadedState", 8}}));
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());

    // A state never computed is treated as changed by the walk.
    GetTestJournal().clear();
    // The copied flag was already true, so it is the unknown cache and not a new flag value that
    // gets the component told.
    clone->SetActiveRecursively(true);
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{cloneComponent->GetInstanceID(), "ApplyLoadedState", 8}}));
}

TEST_F(GameObjectActivationTest, APersistentGameObjectIsNeverActiveInTheHierarchy)
{
    GameObject* gameObject = MakeGameObject("Stored");
    gameObject->SetIsPersistent(true);
    gameObject->SetActiveFlagRecursively(true);
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    // The uncached query answers true for the same GameObject, so it does not take persistence
    // into account.
    EXPECT_TRUE(gameObject->IsActiveInHierarchyUncached());
    // Mode 3 would link an active GameObject into the active list; a persistent one stays out even
    // with its flag set.
    gameObject->ApplyLoadedState(3);
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
}

TEST_F(GameObjectActivationTest, ReenteringTheWalkFromDeactivateIsRefusedButFromTheLaterApplyItRuns)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    gameObject->Activate();
    // Runs inside the deactivation walk that SetActive(false) starts below, so its SetActive(true)
    // meets a walk still in progress.
    component->m_OnDeactivate = [](RecordingComponent& self) { self.GetGameObjectPtr()->SetActive(true); };
    {
        LogCapture capture;
        gameObject->SetActive(false);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // An assertion rather than an expectation, because the lines after it read entry 0.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "GameObject is already being activated or deactivated.");
        EXPECT_EQ(entries[0].instanceID, gameObject->GetInstanceID());
        // Tests the error bit alone; other mode bits may be set without failing here.
        EXPECT_EQ(entries[0].mode & kLogModeError, uint32_t(kLogModeError));
    }
    // The refused walk had already written the own flag; the outer walk went on.
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    // Removed before the next SetActive(false), which would otherwise run it again.
    component->m_OnDeactivate = nullptr;

    // From the ApplyLoadedState that follows an activation the same call runs normally.
    gameObject->SetActive(false);
    GetTestJournal().clear();
    component->m_OnApply = [](RecordingComponent& self, int32_t) {
        // Cleared before the nested call, so the hook acts once.
        self.m_OnApply = nullptr;
        self.GetGameObjectPtr()->SetActive(false);
    };
    LogCapture capture;
    gameObject->SetActive(true);
    EXPECT_TRUE(capture.Entries().empty());
    // The nested call has the last word: the outer SetActive(true) returns with the GameObject
    // inactive, after one apply with mode 8 and one Deactivate with mode 0.
    EXPECT_FALSE(gameObject->IsActiveInHierarchy());
    const std::vector<JournalEntry> expected = {
        {component->GetInstanceID(), "ApplyLoadedState", 8},
        {component->GetInstanceID(), "Deactivate", 0},
    };
    EXPECT_EQ(GetTestJournal(), expected);
}

// Every refusal is one error with its fixed text and context, and no source place: the log shows
// it exactly as written.
TEST_F(GameObjectActivationTest, EachRefusalIsOneErrorWithItsTextAndContextAndNoPlace)
{
    struct Case
    {
        const char* name;
        const char* message;
        bool hasContext;
        // A plain function pointer, so the lambdas in the table capture nothing and reach
        // everything through the GameObject.
        void (*provoke)(GameObject& gameObject);
    };
    const Case cases[] = {
        {"layer out of range", "A game object can only be in one layer. The layer needs to be in the range [0...31]",
            false, [](GameObject& gameObject) { gameObject.SetLayer(40); }},
        {"activated while destroyed", "GameObjects can not be made active when they are being destroyed.", true,
            [](GameObject& gameObject) {
                // The mark has to be set first, as it is what makes the following activation fail.
                gameObject.SetBeingDestroyed();
                gameObject.SetActive(true);
            }},
        {"walk re-entered", "GameObject is already being activated or deactivated.", true,
            [](GameObject& gameObject) {
                // Deactivate reaches the component only if the GameObject was active, so it is
                // activated before the hook is set.
                gameObject.Activate();
                // Index 0 is the RecordingComponent that the loop below adds to every GameObject;
                // the cast relies on that.
                static_cast<RecordingComponent&>(gameObject.GetComponentAtIndex(0)).m_OnDeactivate =
                    [](RecordingComponent& self) { self.GetGameObjectPtr()->UpdateActivation(0); };
                gameObject.SetActive(false);
            }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject* gameObject = MakeGameObject("Refusing");
        AddComponent<RecordingComponent>(*gameObject);
        // Opened after the setup, so the count of one covers what the provoking call logs.
        LogCapture capture;
        test.provoke(*gameObject);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, test.message);
        // Compares the whole mode word, so an extra bit beside the error bit fails the test.
        EXPECT_EQ(entries[0].mode, uint32_t(kLogModeError));
        // The layer refusal carries no object, which shows as instance ID 0.
        EXPECT_EQ(entries[0].instanceID, test.hasContext ? gameObject->GetInstanceID() : 0);
        EXPECT_EQ(entries[0].file, "");
        EXPECT_EQ(entries[0].line, 0);
        EXPECT_EQ(entries[0].errorNumber, 0);
    }
}

TEST_F(GameObjectActivationTest, AGameObjectBeingDestroyedCannotBeActivatedAndKeepsItsMark)
{
    GameObject* gameObject = MakeGameObject("Doomed");
    RecordingComponent* component = AddComponent<RecordingComponent>(*gameObject);
    gameObject->Activate();
    // Marked before it is deactivated, so the check after Deactivate shows that the change of
    // state does not wipe the mark.
    gameObject->SetBeingDestroyed();
    gameObject->Deactivate(2);
    EXPECT_TRUE(gameObject->IsBeingDestroyed());
    GetTestJournal().clear();
    {
        LogCapture capture;
        gameObject->SetActive(true);
        // Activate is refused separately from SetActive, which makes two entries; the text and
        // context of the first are checked.
        gameObject->Activate();
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].message, "GameObjects can not be made active when they are being destroyed.");
        EXPECT_EQ(entries[0].instanceID, gameObject->GetInstanceID());
    }
    // Unlike the re-entered walk, this refusal leaves the own flag false, and the component hears
    // nothing.
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_TRUE(GetTestJournal().empty());
    (void)component;
}
}
