// The override controller over a real controller of the main fixture's blob (clips Idle, Walk,
// Run; Walk listed twice) with an override of two pairs, and two users that record what they hear.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

namespace
{
// A heard entry is one of these prefixes followed by the user's instance ID in decimal. The first
// stands for a change of the whole controller, the second for a change of the override clips.
const std::string kController = "OnDidModifyAnimatorController:";
const std::string kOverrideClip = "OnDidModifyOverrideClip:";

// The starting point of each test: Main lists Walk, Idle, Run, Walk, and the override maps Run to
// FastRun and Walk to SlowWalk in that pair order. The effective list is therefore SlowWalk, Idle,
// FastRun, SlowWalk, with Idle the one clip left alone.
class AnimatorOverrideControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // BaseObject memory is measured before the object model is set up and Animation memory
        // after the table is built. Both are compared after the teardown.
        m_ObjectBytes = GetMemoryLabelLiveBytes(kMemBaseObject);
        MessageHandlerTable& table = SetUpObjectModelForTest();
        AnimatorController::RegisterMessageHandlers(table);
        AnimatorOverrideController::RegisterMessageHandlers(table);
        RegisterControllerUserHandlers();
        table.Build();
        m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);

        // Has to exist before the first MakeController, which hands out a pointer to its constant.
        m_Built = std::make_unique<BuiltController>(MainController(), m_BuilderArena);
        m_Idle = MakeClip("Idle");
        m_Walk = MakeClip("Walk");
        m_Run = MakeClip("Run");
        m_Fast = MakeClip("FastRun");
        m_Slow = MakeClip("SlowWalk");
        m_Main = MakeController("Main", {m_Walk, m_Idle, m_Run, m_Walk});
        m_Override = MakeOverride("Pairs");
        // The controller goes first because SetClip works on clips that the controller lists; for
        // others it changes nothing that users would hear of.
        m_Override->SetController(m_Main->GetInstanceID());
        m_Override->SetClip(m_Run->GetInstanceID(), m_Fast->GetInstanceID(), true);
        m_Override->SetClip(m_Walk->GetInstanceID(), m_Slow->GetInstanceID(), true);
        m_First = Make<TestControllerUser>();
        m_Second = Make<TestControllerUser>();
        m_First->m_ControllerLink.LinkTo(m_Override->GetUsers());
        m_Second->m_ControllerLink.LinkTo(m_Override->GetUsers());
        // Comes last, so a test starts with an empty list whatever the setup or an earlier test
        // put there.
        ControllerUsersHeard().clear();
    }
    void TearDown() override
    {
        // The controllers point at the constant in m_Built, so they go first, then the builder,
        // then its arena. The arena is a member and would otherwise keep its blocks until after
        // the memory checks below.
        DestroyObjectsMadeForTest(m_Objects);
        m_Built.reset();
        m_BuilderArena.Release();
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "Animation memory left behind";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemBaseObject), m_ObjectBytes) << "BaseObject memory left behind";
    }

    template<class Class>
    Class* Make(const char* name = "")
    {
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        object->SetName(name);
        m_Objects.push_back(object);
        return object;
    }
    AnimationClip* MakeClip(const char* name) { return Make<AnimationClip>(name); }
    AnimatorController* MakeController(const char* name, std::vector<AnimationClip*> clips)
    {
        AnimatorController* controller = Make<AnimatorController>(name);
        // Controllers made here share one constant by pointer and differ in their clip lists.
        controller->SetControllerConstant(&m_Built->Constant(), 0);
        for (AnimationClip* clip : clips)
            controller->EditAnimationClips().push_back(clip->GetInstanceID());
        return controller;
    }
    AnimatorOverrideController* MakeOverride(const char* name)
    {
        // Brings the new object into its applied state. Tests that read stored bytes and want to
        // apply the result themselves start from plain Make.
        AnimatorOverrideController* made = Make<AnimatorOverrideController>(name);
        made->ApplyLoadedState(4);
        return made;
    }
    void Destroy(Object* object)
    {
        std::erase(m_Objects, object);
        DestroyObjectInstance(object);
    }
    // Zero is the ID that stands for no object, so null pointers can be passed in expected lists.
    static int32_t Id(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }
    std::vector<std::string> Both(const std::string& message) const
    {
        // Last linked first.
        return {message + std::to_string(Id(m_Second)), message + std::to_string(Id(m_First))};
    }
    std::vector<int32_t> Ids(std::vector<AnimationClip*> clips) const
    {
        std::vector<int32_t> ids;
        for (AnimationClip* clip : clips)
            ids.push_back(Id(clip));
        return ids;
    }
    // Copies into a standard vector, which can be compared with the expected IDs and printed when
    // they differ.
    static std::vector<int32_t> Listed(const dynamic_array<int32_t>& clips) { return {clips.begin(), clips.end()}; }

    // Declared before m_Built because the builder allocates from it: members are constructed in
    // this order and destroyed in reverse.
    ChainedBlobAllocator m_BuilderArena{kMemAnimation};
    std::unique_ptr<BuiltController> m_Built;
    std::vector<Object*> m_Objects;
    AnimationClip *m_Idle = nullptr, *m_Walk = nullptr, *m_Run = nullptr, *m_Fast = nullptr, *m_Slow = nullptr;
    AnimatorController* m_Main = nullptr;
    AnimatorOverrideController* m_Override = nullptr;
    TestControllerUser *m_First = nullptr, *m_Second = nullptr;
    int64_t m_AnimationBytes = 0;
    int64_t m_ObjectBytes = 0;
};

TEST_F(AnimatorOverrideControllerTest, IsTheCatalogueClassOverTheControllerBase)
{
    const TypeRecord* record = AnimatorOverrideController::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 221);
    EXPECT_STREQ(record->className, "AnimatorOverrideController");
    EXPECT_EQ(record->base, RuntimeAnimatorController::GetClassTypeRecord());
    EXPECT_TRUE(IsCreatableType(record));
    EXPECT_EQ(m_Override->GetOverrideClipPairs()->size(), 2u);
}

TEST_F(AnimatorOverrideControllerTest, ForwardsTheControllersAnswersAndSwapsItsClips)
{
    // Comparing addresses shows that the override passes on the controller's own data and holds no
    // copy.
    EXPECT_EQ(m_Override->GetControllerConstant(true), &m_Built->Constant());
    EXPECT_EQ(&m_Override->GetStateMachineBehaviours(), &m_Main->GetStateMachineBehaviours());
    EXPECT_EQ(m_Override->GetMultiThreadedStateMachine(), m_Main->GetMultiThreadedStateMachine());
    // A clip listed twice counts once among the originals and plays twice.
    EXPECT_EQ(Listed(m_Override->GetAnimationClips()), Ids({m_Slow, m_Idle, m_Fast, m_Slow}));
    // The list of replaced clips is sorted by instance ID with duplicates removed, so four entries
    // become three. The expectation is sorted as well, so it does not depend on how IDs are handed
    // out.
    std::vector<int32_t> ascending = Ids({m_Walk, m_Idle, m_Run});
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(Listed(m_Override->GetOriginalClips()), ascending);
    EXPECT_EQ(m_Override->GetOriginalClip(0), ascending[0]);
    EXPECT_EQ(m_Override->GetOriginalClip(2), ascending[2]);
    // An index below zero or past the last of the three gives 0 and is not an error.
    EXPECT_EQ(m_Override->GetOriginalClip(-1), 0);
    EXPECT_EQ(m_Override->GetOriginalClip(3), 0);
    // Built from the effective clips, and the override is now a user of each override clip.
    ASSERT_NE(m_Override->GetAnimationSetBindings(), nullptr);
    // SlowWalk plays in two positions but is linked once. Idle has no link because the override
    // does not replace it and Main was never applied.
    EXPECT_EQ(m_Fast->GetUsers().GetLinkCount(), 1u);
    EXPECT_EQ(m_Slow->GetUsers().GetLinkCount(), 1u);
    EXPECT_EQ(m_Idle->GetUsers().GetLinkCount(), 0u);
    EXPECT_EQ(Listed(m_Override->CollectReferencedClips()).size(), 3u);
}

TEST_F(AnimatorOverrideControllerTest, LooksClipsUpByExactNameFirstInTheControllersOrder)
{
    // A second clip with the same name but its own ID, listed after the first.
    AnimationClip* secondWalk = MakeClip("Walk");
    AnimatorController* named = MakeController("Named", {m_Idle, m_Walk, secondWalk});
    // The pairs survive the switch to another controller, so Walk still leads to SlowWalk.
    m_Override->SetController(named->GetInstanceID());
    // Names match in full and with case, so "walk" and "Wal" find nothing and give 0, like the
    // empty name. Idle has no replacement and comes back as itself with either flag.
    const struct
    {
        const char* name;
        bool effective;
        int32_t expected;
    } cases[] = {
        {"Walk", true, Id(m_Slow)},
        {"Walk", false, Id(m_Slow)},
        {"Idle", true, Id(m_Idle)},
        {"Idle", false, Id(m_Idle)},
        {"walk", true, 0},
        {"Wal", true, 0},
        {"", true, 0},
        {"Jump", true, 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(m_Override->GetClipByName(row.name, row.effective), row.expected) << row.name << " " << row.effective;
    EXPECT_EQ(m_Override->GetClip(Id(secondWalk), true), Id(secondWalk)) << "only the first of two names is overridden";
}

TEST_F(AnimatorOverrideControllerTest, ANullOverrideKeepsItsEntryUntilPurged)
{
    // Replacing with 0 empties the entry instead of removing it. Asked for the effective clip,
    // GetClip then falls back to Run; asked for the stored one, it gives 0.
    m_Override->SetClip(Id(m_Run), 0, true);
    EXPECT_EQ(m_Override->GetClip(Id(m_Run), true), Id(m_Run));
    EXPECT_EQ(m_Override->GetClip(Id(m_Run), false), 0);
    ASSERT_EQ(m_Override->GetOverrideClipPairs()->size(), 2u);
    AnimationClip* stray = MakeClip("Stray");
    // SetOverride accepts a clip the controller does not list, which is how the test gets an
    // unused entry. The pairs are now Run to nothing, Walk to SlowWalk and Stray to FastRun.
    m_Override->SetOverride(Id(stray), Id(m_Fast), false);
    ControllerUsersHeard().clear();

    m_Override->PurgeUnusedOverrides();

    ASSERT_EQ(m_Override->GetOverrideClipPairs()->size(), 1u) << "the null override and the unused original go";
    EXPECT_EQ((*m_Override->GetOverrideClipPairs())[0].originalClip, Id(m_Walk));
    // A purge is reported as a change of the controller, not of an override clip, and once per
    // user although two entries went.
    EXPECT_EQ(ControllerUsersHeard(), Both(kController));
}

TEST_F(AnimatorOverrideControllerTest, ADestroyedOverrideFallsBackToTheOriginal)
{
    // Taken before the clip is destroyed, as the pointer cannot be read afterwards.
    const int32_t fast = Id(m_Fast);
    Destroy(m_Fast);
    // Cleared so that no later use reaches the destroyed clip; Id then gives 0 for it.
    m_Fast = nullptr;
    // The pair still names the old ID, but no object answers to it, so the effective clip is Run
    // again.
    EXPECT_EQ(m_Override->GetClip(Id(m_Run), true), Id(m_Run));
    EXPECT_EQ(m_Override->GetOverrideClip(Id(m_Run)), fast) << "the stored ID stays";
    EXPECT_EQ(Listed(m_Override->GetAnimationClips()), Ids({m_Slow, m_Idle, m_Run, m_Slow}));
}

TEST_F(AnimatorOverrideControllerTest, EachChangeReachesBothUsersAsThePartsMessage)
{
    AnimatorController* other = MakeController("Other", {m_Idle});
    AnimatorOverrideController* nested = MakeOverride("Nested");
    nested->SetController(Id(m_Main));
    AnimationClip* unused = MakeClip("Unused");
    AnimationClip* extra = MakeClip("Extra");
    // The rows run top to bottom on the same objects, so each starts from what the one before
    // left. The switch to another controller stands last because the rows above need Main as the
    // target.
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> heard;
    } cases[] = {
        {"the same controller", [&] { m_Override->SetController(Id(m_Main)); }, {}},
        {"an override as target", [&] { m_Override->SetController(Id(nested)); }, {}},
        {"a clip the controller lacks", [&] { m_Override->SetClip(Id(unused), Id(m_Fast), true); }, {}},
        {"an unknown name", [&] { m_Override->SetClipByName("Jump", Id(m_Fast), true); }, {}},
        {"an empty name", [&] { m_Override->SetClipByName("", Id(m_Fast), true); }, {}},
        {"an override clip", [&] { m_Override->SetClip(Id(m_Idle), Id(extra), true); }, Both(kOverrideClip)},
        {"a clip by name", [&] { m_Override->SetClipByName("Idle", Id(extra), false); }, Both(kOverrideClip)},
        {"a notification", [&] { m_Override->SendNotification(); }, Both(kOverrideClip)},
        {"a purge", [&] { m_Override->PurgeUnusedOverrides(); }, Both(kController)},
        {"the controller's change", [&] { AnimatorController::NotifyAnimatorControllerModified(*m_Main); }, Both(kController)},
        {"an override clip's change",
            [&] {
                // Building the binding set is what makes the override a user of its clips. Without
                // it the clip's message would have nobody to go to.
                m_Override->GetAnimationSetBindings();
                m_Slow->NotifyUsers(g_OnDidModifyMotionMessage);
            },
            Both(kController)},
        {"an override clip's deletion", [&] { m_Slow->NotifyUsers(g_OnDidDeleteMotionMessage); }, Both(kController)},
        {"another controller", [&] { m_Override->SetController(Id(other)); }, Both(kController)},
    };
    for (const auto& row : cases)
    {
        ControllerUsersHeard().clear();
        // Captures per row, so that the error logged by the refused nesting row stays out of the
        // test's output.
        LogCapture log;
        row.change();
        EXPECT_EQ(ControllerUsersHeard(), row.heard) << row.what;
    }
    EXPECT_EQ(m_Override->GetController(), Id(other));
}

TEST_F(AnimatorOverrideControllerTest, TheSameControllerAgainKeepsTheCaches)
{
    const AnimationSetBindings* built = m_Override->GetAnimationSetBindings();
    ASSERT_NE(built, nullptr);
    // Naming the current target again must be a no-op: dropping the binding set would leave the
    // pointer held above dangling.
    m_Override->SetController(Id(m_Main));
    EXPECT_EQ(m_Override->GetAnimationSetBindings(), built);
    m_Override->SendNotification();
    // One link, so the repeated call did not register the override with Main a second time.
    EXPECT_EQ(m_Main->GetUsers().GetLinkCount(), 1u);
}

TEST_F(AnimatorOverrideControllerTest, AnOverrideAsTargetIsRefusedWithTheNestingError)
{
    // This override has no controller of its own, and it is refused all the same: what counts is
    // the target's class, not whether a loop would arise.
    AnimatorOverrideController* other = MakeOverride("Outer");
    LogCapture log;
    m_Override->SetController(Id(other));
    EXPECT_EQ(m_Override->GetController(), Id(m_Main));
    ASSERT_EQ(log.Entries().size(), 1u);
    // The refused target is named first and the override that was asked to take it second.
    EXPECT_EQ(log.Entries()[0].message, "Cannot nest AnimatorOverrideController 'Outer' with 'Pairs'.");
    // Masked because the mode may carry further bits next to the error bit.
    EXPECT_EQ(log.Entries()[0].mode & kLogModeError, uint32_t(kLogModeError));
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
}

TEST_F(AnimatorOverrideControllerTest, WithoutAControllerItAnswersEmptyAndDropsItsOverridesOnTheNextBuild)
{
    m_Override->SetController(0);
    EXPECT_EQ(m_Override->GetControllerConstant(true), nullptr);
    EXPECT_STREQ(m_Override->StringFromID(101), "");
    // Differs from a plain controller, which answers true when new: with no controller behind it
    // the override reports false.
    EXPECT_FALSE(m_Override->GetMultiThreadedStateMachine());
    EXPECT_TRUE(m_Override->GetStateMachineBehaviours().empty());
    EXPECT_TRUE(m_Override->GetStateMachineBehaviourVectorDescription().ranges.empty());
    EXPECT_EQ(m_Override->GetClip(Id(m_Run), true), 0);
    EXPECT_EQ(m_Override->GetOverrideClipPairs()->size(), 2u) << "kept until the binding set is asked for";
    // This question has a side effect. The build drops pairs whose clip the controller does not
    // list, and without a controller that is both of them.
    EXPECT_EQ(m_Override->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(m_Override->GetOverrideClipPairs()->empty());
    // Setting Main again does not bring the pairs back, so the unreplaced clips play.
    m_Override->SetController(Id(m_Main));
    EXPECT_EQ(Listed(m_Override->GetAnimationClips()), Ids({m_Walk, m_Idle, m_Run, m_Walk}));

    // Here the target is destroyed instead of being set to 0, and the override must not reach into
    // the dead object.
    Destroy(m_Main);
    m_Main = nullptr;
    EXPECT_TRUE(m_Override->GetStateMachineBehaviours().empty()) << "a destroyed controller answers nothing either";
}

TEST_F(AnimatorOverrideControllerTest, ComesBackFromItsStoredBytes)
{
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Override);
    // Left unapplied, so the checks up to ApplyLoadedState see the plain result of the read.
    AnimatorOverrideController* read = Make<AnimatorOverrideController>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, bytes.size());
    EXPECT_STREQ(read->GetName(), "Pairs");
    EXPECT_EQ(read->GetController(), Id(m_Main));
    ASSERT_EQ(read->GetOverrideClipPairs()->size(), 2u);
    EXPECT_EQ((*read->GetOverrideClipPairs())[0].originalClip, Id(m_Run));
    EXPECT_EQ((*read->GetOverrideClipPairs())[0].overrideClip, Id(m_Fast));
    read->ApplyLoadedState(0);
    EXPECT_EQ(Listed(read->GetAnimationClips()), Ids({m_Slow, m_Idle, m_Fast, m_Slow}));
    // Main has two users now, the fixture's override and the one just applied.
    EXPECT_EQ(m_Main->GetUsers().GetLinkCount(), 2u);

    // A count larger than the bytes left is refused, not allocated: name (4 + 5 + 3), controller 12.
    std::vector<uint8_t> corrupt = bytes;
    // The name takes 4 bytes of length, 5 of text and 3 of padding, the controller reference 12
    // more, so 12 + 12 = 24. Renaming the fixture's override can move this position.
    constexpr size_t kCountAt = 24;
    // Makes sure the offset really hits the count, whose low byte is 2 for the two pairs, before
    // anything is overwritten.
    ASSERT_EQ(corrupt[kCountAt], 2u);
    // The four bytes FF FF FF 7F read as 2,147,483,647, the largest signed 32-bit count, so a
    // check for negative numbers alone would not catch it.
    corrupt[kCountAt] = 0xFF;
    corrupt[kCountAt + 1] = 0xFF;
    corrupt[kCountAt + 2] = 0xFF;
    corrupt[kCountAt + 3] = 0x7F;
    AnimatorOverrideController* cut = Make<AnimatorOverrideController>();
    ReadStoredBytes<BinaryStreamReadTransfer>(corrupt, *cut);
    EXPECT_TRUE(cut->GetOverrideClipPairs()->empty());
}

// Supplies the type name that the two references of a stored pair carry in the type tree.
struct StoredClipNames
{
    static constexpr const char* kTypeString = "PPtr<AnimationClip>";
};
// The layout of one stored pair, independent of the runtime type. The field names matter, because
// the type-checked read finds its members by them.
struct StoredPair
{
    StoredReference<StoredClipNames> original;
    StoredReference<StoredClipNames> replacement;
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(original, "m_OriginalClip");
        transfer.Transfer(replacement, "m_OverrideClip");
    }
};
// An override controller stored by a layout without "m_Controller".
struct StoredWithoutController
{
    core::string name{"Older"};
    dynamic_array<StoredPair> clips{kMemTempAlloc};
    // Answers with the real class's type name, so the stored tree stands for an override
    // controller although the struct is another type.
    static const char* GetTypeString() { return "AnimatorOverrideController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(clips, "m_Clips");
        transfer.Align();
    }
};

TEST_F(AnimatorOverrideControllerTest, ATypeCheckedReadKeepsTheFieldsTheStoredLayoutLacks)
{
    StoredWithoutController older;
    StoredPair pair;
    // Idle to FastRun is a pair the fixture does not use, so finding it later proves that it came
    // from the stored bytes.
    pair.original.m_InstanceID = Id(m_Idle);
    pair.replacement.m_InstanceID = Id(m_Fast);
    older.clips.push_back(pair);
    const StoredObject stored = StoreObject(older);
    AnimatorOverrideController* read = MakeOverride("Read");
    // Given a target before the read, since a member that was 0 from the start could not show that
    // it was left alone.
    read->SetController(Id(m_Main));
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "AnimatorOverrideController");
    EXPECT_FALSE(result.outOfRange);
    EXPECT_STREQ(read->GetName(), "Older");
    EXPECT_EQ(read->GetController(), Id(m_Main)) << "an absent field leaves the member";
    ASSERT_EQ(read->GetOverrideClipPairs()->size(), 1u);
    EXPECT_EQ((*read->GetOverrideClipPairs())[0].originalClip, Id(m_Idle));
    EXPECT_EQ((*read->GetOverrideClipPairs())[0].overrideClip, Id(m_Fast));
}

// A stored override controller pointing at `target` (an instance ID), read but not yet applied.
std::vector<uint8_t> StoredOverrideOf(int32_t target)
{
    // In order: an empty name, the controller reference as a 4-byte ID with 8 zero bytes, and an
    // empty list of pairs. This is the 12-byte reference counted in the test of stored bytes.
    return StoredBytes(false).I32(0).I32(target).Value<int64_t>(0).I32(0).Bytes();
}

// The watchdog is a thread of its own: the suite is one the race detector runs.
using AnimatorOverrideControllerConcurrency = AnimatorOverrideControllerTest;

TEST_F(AnimatorOverrideControllerConcurrency, ALoadedChainThatLoopsLoadsWithTheWarningAndNoHang)
{
    AnimatorOverrideController* a = Make<AnimatorOverrideController>("A");
    AnimatorOverrideController* b = Make<AnimatorOverrideController>("B");
    // The loop is made by reading because SetController refuses an override as target. After the
    // read each holds the other's ID, still unchecked.
    ReadStoredBytes<BinaryStreamReadTransfer>(StoredOverrideOf(Id(b)), *a);
    ReadStoredBytes<BinaryStreamReadTransfer>(StoredOverrideOf(Id(a)), *b);
    // The stored name is empty and has replaced the one given by Make, so it is set again for the
    // messages checked below.
    a->SetName("A");
    b->SetName("B");
    ASSERT_EQ(a->GetController(), Id(b));
    ASSERT_EQ(b->GetController(), Id(a));

    std::mutex watchdogLock;
    std::condition_variable watchdogWake;
    bool finished = false;
    // An endless loop would hold the test's own thread, where no failing check could end it, so a
    // second thread waits one second and aborts the process.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(watchdogLock);
        // The predicate is tested before the first wait, so it does not matter if the work is
        // finished before this thread gets here.
        if (!watchdogWake.wait_for(hold, std::chrono::seconds(1), [&] { return finished; }))
        {
            std::fprintf(stderr, "a loop of override controllers did not end within 1 s\n");
            std::abort();
        }
    });
    LogCapture log;
    // Before either is applied every walk and every forwarding answer is bounded.
    EXPECT_EQ(ResolvePlainController(a), nullptr);
    EXPECT_EQ(a->GetControllerConstant(true), nullptr);
    EXPECT_TRUE(a->GetStateMachineBehaviours().empty());
    EXPECT_TRUE(a->GetAnimationClips().empty());
    // Applying a refuses b and clears the reference, and applying b does the same with a. Hence
    // two nesting errors with the names swapped, and 0 as the target of both.
    a->ApplyLoadedState(0);
    b->ApplyLoadedState(0);
    AnimatorController::NotifyAnimatorControllerModified(*m_Main);
    {
        // Setting the flag under the lock keeps it from changing between the watchdog's test of it
        // and its going to sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> hold(watchdogLock);
        finished = true;
    }
    watchdogWake.notify_one();
    // The thread uses locals of this test by reference and must end before they do. The checks
    // between its start and this join are EXPECT, since an ASSERT would return early and destroy a
    // thread still joinable.
    watchdog.join();

    EXPECT_TRUE(log.Contains("is part of a loop of override controllers."));
    EXPECT_TRUE(log.Contains("Cannot nest AnimatorOverrideController 'B' with 'A'."));
    EXPECT_TRUE(log.Contains("Cannot nest AnimatorOverrideController 'A' with 'B'."));
    EXPECT_EQ(a->GetController(), 0);
    EXPECT_EQ(b->GetController(), 0);
    // The one user is the fixture's m_Override; neither a nor b ended up linked to Main.
    EXPECT_EQ(m_Main->GetUsers().GetLinkCount(), 1u);
}

TEST_F(AnimatorOverrideControllerTest, ReleaseLeavesTheControllersUsers)
{
    ASSERT_EQ(m_Main->GetUsers().GetLinkCount(), 1u);
    // Two things are expected of this: the override leaves Main's user list, and its own users are
    // told once each that their controller changed.
    Destroy(m_Override);
    m_Override = nullptr;
    EXPECT_EQ(m_Main->GetUsers().GetLinkCount(), 0u);
    EXPECT_EQ(ControllerUsersHeard(), Both(kController));
}

TEST_F(AnimatorOverrideControllerTest, IsTheDefaultOperationsOfTheScriptBindings)
{
    const AnimatorOverrideControllerOperations* operations = GetAnimatorOverrideControllerOperations();
    // Compared by address, so the table in use must be the class's own one, not merely one that
    // behaves alike.
    ASSERT_EQ(operations, &AnimatorOverrideControllerClassOperations());
    EXPECT_TRUE(operations->isOverrideController(*m_Override));
    EXPECT_FALSE(operations->isOverrideController(*m_Main));
    // Three and not four, because Walk is listed twice and counts once.
    EXPECT_EQ(operations->getOriginalClipCount(*m_Override), 3);
    EXPECT_EQ(operations->getClipByName(*m_Override, "Run", true), Id(m_Fast));
    RuntimeAnimatorController* made = operations->create(kMemBaseObject);
    ASSERT_NE(made, nullptr);
    // Created outside Make, so it is handed to the fixture by hand. Otherwise nothing would
    // destroy it and the BaseObject memory check in TearDown would fail.
    m_Objects.push_back(made);
    EXPECT_TRUE(made->IsDerivedFrom(*AnimatorOverrideController::GetClassTypeRecord()));
    EXPECT_NE(made->GetInstanceID(), 0);
    // Starting from an override the walk ends at the plain controller behind it, in contrast to
    // the null that a loop gives.
    EXPECT_EQ(ResolvePlainController(m_Override), m_Main);
}
} // namespace
