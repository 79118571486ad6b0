/*
 * Checks the animator controller asset mostly through its stored bytes: a test fills one
 * controller, writes it to a byte vector, reads that into a second one and compares the bytes or
 * the answers it gives. Where links to clips, blob validation or the clean-up of behaviour ranges
 * matter, ApplyLoadedState has to follow, and several tests call it twice to show that the second
 * call changes nothing. The state machine blob comes from TwoStateController, whose clip indices
 * must agree with the clip list a test adds. The fixture owns the objects made through it and
 * compares Animation memory before and after each test.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// Objects created through Make belong to m_Objects and die in TearDown. A test that ends one
// earlier has to use Destroy, which takes it off that list first.
class AnimatorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The table comes from the object model setup, takes the handlers of both the controller
        // and the recording users, and is built last, once the registrations are in.
        MessageHandlerTable& table = SetUpObjectModelForTest();
        AnimatorController::RegisterMessageHandlers(table);
        RegisterControllerUserHandlers();
        table.Build();
        // The list of heard messages is shared between tests, so entries from an earlier test
        // would otherwise count in this one.
        ControllerUsersHeard().clear();
        // Taken after the setup above, so that Animation memory it allocates is part of the
        // baseline and not reported as a leak.
        m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    }
    void TearDown() override
    {
        // Objects go while the object model still stands. The byte count is compared last, when
        // objects, users and tables have all been given back.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "the test leaked Animation memory";
    }

    template<class Class>
    Class* Make()
    {
        // The cast holds because the object is created from the type record of the same Class.
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }
    AnimatorController* MakeController(const char* name = "Locomotion")
    {
        AnimatorController* controller = Make<AnimatorController>();
        controller->SetName(name);
        return controller;
    }
    void Destroy(Object* object)
    {
        // Without this the list would keep a dangling pointer and TearDown would destroy the
        // object a second time.
        std::erase(m_Objects, object);
        DestroyObjectInstance(object);
    }
    std::string Id(const Object& object) const { return std::to_string(object.GetInstanceID()); }

    std::vector<Object*> m_Objects;
    int64_t m_AnimationBytes = 0;
};

// A controller as a file stores it: its class's tree and its bytes.
StoredObject StoreController(AnimatorController& controller)
{
    // The tree and the bytes both come from running the controller's own transfer, once with a
    // builder and once with a writer, so they describe the same layout. A type-checked read needs
    // the pair.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &controller, int32_t(sizeof(AnimatorController)));
    build.TransferRoot(controller, "AnimatorController");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(controller);
    return stored;
}

// Byte positions in the stored form of a controller named "" (its name is one 4-byte length).
constexpr size_t kControllerSizeAt = 4;
// The name's length fills bytes 0 to 3 and the stored size bytes 4 to 7, so the blob begins at 8.
// A longer name would move both positions, which is why the tests that patch bytes use an empty
// name.
constexpr size_t kControllerAt = 8;

// One state machine with two states: state 0 plays clip 0, state 1 holds a tree over clips 1 and
// 2. An asset that uses this blob must list at least three clips, or its load is refused.
ControllerBuild TwoStateController()
{
    ControllerBuild build;
    // The first value of each entry is the parameter's ID. The tree's root and the transition's
    // condition below refer to these same two IDs, so a change here has to be made there too.
    build.parameters = {{0xCEE7D1F2u, 1, 0.0f}, {0x0781A928u, 9, 0.0f}};
    StateMachineBuild machine;
    StateBuild idle;
    idle.motions = {ClipMotion(0)};
    StateBuild move;
    NodeDescription root;
    root.parameterId = 0xCEE7D1F2u;
    // Children are positions in the node list put together below: the root is 0, walk is 1 and run
    // is 2. Thresholds run parallel to them, so walk sits at 0.0 and run at 1.0.
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    NodeDescription walk;
    walk.clip = 1;
    NodeDescription run;
    run.clip = 2;
    // The order of these three nodes is what the root's child indices 1 and 2 count on.
    move.motions = {MotionDescription{{root, walk, run}}};
    machine.states = {idle, move};
    TransitionBuild any;
    // An index into machine.states, so 1 is the move state.
    any.transition.destination = 1;
    any.conditions = {{1, 0x0781A928u, 0.0f}};
    machine.transitions = {any};
    build.stateMachines = {machine};
    return build;
}
} // namespace

TEST_F(AnimatorControllerTest, IsTheCreatableCatalogueClassBelowTheControllerBase)
{
    const TypeRecord* record = AnimatorController::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    // The number is written out instead of taken from the class, so that a changed type ID shows
    // up here.
    EXPECT_EQ(record->persistentTypeID, 91);
    EXPECT_STREQ(record->className, "AnimatorController");
    EXPECT_EQ(record->base, RuntimeAnimatorController::GetClassTypeRecord());
    EXPECT_TRUE(IsCreatableType(record));

    AnimatorController* controller = MakeController();
    // A controller that was neither read nor given a constant has no blob at all, which differs
    // from the empty blob a read creates in the next test.
    EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    // An ID that is not in the table gives an empty string and not null, so a caller can use the
    // result as a C string directly.
    EXPECT_STREQ(controller->StringFromID(0), "");
    EXPECT_EQ(controller->GetOverrideClipPairs(), nullptr);
    StoredObject stored = StoreController(*controller);
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 5);
}

TEST_F(AnimatorControllerTest, AnEmptyAssetWritesAnEmptyBlobAndItsTables)
{
    AnimatorController* controller = MakeController("");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*controller);
    // The expected layout by hand: 4 bytes of name length, 4 of size, 9 * 4 = 36 for the blob and
    // 5 * 4 = 20 for the empty tables, so 64 bytes stand before the flag.
    StoredBytes expected(false);
    expected.I32(0);                           // the name
    expected.I32(0);                           // m_ControllerSize
    for (int i = 0; i < 9; ++i)
        expected.I32(0);                       // the blob: nine counts
    expected.I32(0).I32(0).I32(0).I32(0).I32(0); // strings, clips, ranges, indices, behaviours
    expected.U8(1).Pad();                      // multithreaded
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_EQ(controller->GetControllerConstant(true), nullptr) << "writing keeps the asset as it was";

    // This controller starts with another name, which the read replaces with the stored empty one;
    // otherwise the byte comparison at the end would fail.
    AnimatorController* read = MakeController();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    const ControllerConstant* root = read->GetControllerConstant(true);
    // Nine zero counts still produce a root object, so after a read a missing blob and a blob
    // without layers can be told apart.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_LayerCount, 0u);
    EXPECT_TRUE(root->m_LayerArray.IsNull());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), bytes);
}

TEST_F(AnimatorControllerTest, TheStoredSizeReservesAtMostWhatTheObjectHolds)
{
    AnimatorController* controller = MakeController("");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*controller);
    struct Case
    {
        uint32_t stored;
        size_t firstBlockAtMost;
        size_t firstBlockAtLeast;
    };
    // 0 reserves nothing: the root lands in a block of the default size. A size past the object
    // is cut to the bytes left.
    const Case cases[] = {{0, ChainedBlobAllocator::kDefaultMinimumBlockSize, ChainedBlobAllocator::kDefaultMinimumBlockSize},
        {40, 40, 40}, {0xFFFFFFF0u, bytes.size() - kControllerAt, 48}};
    // The first two cases pin the block's capacity exactly. The third allows a range, from 48
    // bytes up to everything that follows the size field, since a size near 4 GB must not turn
    // into an allocation of that size.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Each case patches its own copy. The blob behind the size field stays the empty one, so
        // the cases differ in nothing but the reservation.
        std::vector<uint8_t> stored = bytes;
        std::memcpy(stored.data() + kControllerSizeAt, &c.stored, 4);
        AnimatorController* read = MakeController();
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        ASSERT_NE(read->GetControllerConstant(true), nullptr);
        // The stored number is kept as read even where the reservation was cut, so that writing
        // the asset again can give the same size.
        EXPECT_EQ(read->GetControllerSize(), c.stored);
        // Asserted before the next two checks because they look at block 0.
        ASSERT_GE(read->GetArena().GetBlockCount(), 1u);
        EXPECT_LE(read->GetArena().GetBlockCapacity(0), c.firstBlockAtMost);
        EXPECT_GE(read->GetArena().GetBlockCapacity(0), c.firstBlockAtLeast);
        Destroy(read);
    }
}

TEST_F(AnimatorControllerTest, BehaviourRangesKeepTheirStoredOrderAndAreCutToTheIndexList)
{
    AnimatorController* controller = MakeController("Ranges");
    controller->EditBehaviourDescription().ranges.push_back({9, 0, 0, 1});
    // Start 1 and count 5 would run to index 6, but two indices exist, so the count comes back as
    // 2 - 1 = 1. Its state ID 4 after 9 is also what makes the order wrong.
    controller->EditBehaviourDescription().ranges.push_back({4, 0, 1, 5});
    // Start 7 lies past the whole list. It is pulled back to the end, 2, and the count becomes 0.
    controller->EditBehaviourDescription().ranges.push_back({12, 1, 7, 1});
    controller->EditBehaviourDescription().indices.push_back(0);
    controller->EditBehaviourDescription().indices.push_back(1);
    // Two references to nothing: they are there so that the indices 0 and 1 have entries, and the
    // read must keep them although they are null.
    controller->EditStateMachineBehaviours().push_back(0);
    controller->EditStateMachineBehaviours().push_back(0);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*controller);

    AnimatorController* read = MakeController("Ranges");
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    const auto& ranges = read->GetStateMachineBehaviourVectorDescription().ranges;
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].stateId, 9u);
    EXPECT_EQ(ranges[1].stateId, 4u);
    EXPECT_EQ(read->GetStateMachineBehaviours().size(), 2u);
    {
        LogCapture capture;
        // The order is checked here and not in the read. A second call without a read in between
        // adds no further warning.
        read->ApplyLoadedState(0);
        EXPECT_EQ(capture.CountContaining("Animator controller 'Ranges' stores its state machine behaviour ranges out of order"), 1u);
        read->ApplyLoadedState(0);
        EXPECT_EQ(capture.CountContaining("out of order"), 1u) << "once a load";
    }
    EXPECT_EQ(ranges[1].stateId, 4u) << "the stored order stays";
    EXPECT_EQ(ranges[1].start, 1u);
    EXPECT_EQ(ranges[1].count, 1u) << "cut to the two indices";
    EXPECT_EQ(ranges[2].start, 2u);
    EXPECT_EQ(ranges[2].count, 0u);
}

TEST_F(AnimatorControllerTest, TheMainControllerRoundTripsAndLoads)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(TwoStateController(), builderArena);
    AnimationClip* clips[3] = {Make<AnimationClip>(), Make<AnimationClip>(), Make<AnimationClip>()};
    AnimatorController* source = MakeController("Locomotion");
    // The controller refers to the built constant itself, so the builder's arena has to live as
    // long as the blob is written from. The 256 is stored as the size and comes back below as the
    // capacity of the reader's first block.
    source->SetControllerConstant(&built.Constant(), 256);
    for (AnimationClip* clip : clips)
        source->EditAnimationClips().push_back(clip->GetInstanceID());
    // The keys are the parameter IDs of TwoStateController.
    source->EditStringTable()[0xCEE7D1F2u] = "Speed";
    source->EditStringTable()[0x0781A928u] = "Jump";
    // False differs from the value a new controller has, so a read that skipped the flag would be
    // noticed.
    source->SetMultiThreadedStateMachine(false);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    AnimatorController* binary = MakeController("Locomotion");
    const StoredReadResult end = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *binary);
    EXPECT_FALSE(end.outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*binary), bytes);
    EXPECT_FALSE(binary->GetMultiThreadedStateMachine());
    EXPECT_STREQ(binary->StringFromID(0x0781A928u), "Jump");
    EXPECT_EQ(binary->GetArena().GetBlockCapacity(0), 256u) << "the stored size reserved the first block";

    StoredObject stored = StoreController(*source);
    AnimatorController* checked = MakeController("Locomotion");
    // The same bytes go through the reader that follows the type tree. Writing its result must
    // give the bytes the plain reader started from.
    ReadTypeChecked(stored.tree, stored.bytes, *checked, 0, nullptr, "AnimatorController");
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), bytes);

    // Loading checks the blob and links the clips; the answers of the controller operations.
    LogCapture capture;
    binary->ApplyLoadedState(0);
    EXPECT_TRUE(capture.Messages().empty());
    ASSERT_NE(binary->GetControllerConstant(true), nullptr);
    EXPECT_EQ(binary->GetControllerConstant(true)->m_LayerCount, 1u);
    const dynamic_array<int32_t> listed = binary->GetAnimationClips();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2], clips[2]->GetInstanceID());
    EXPECT_EQ(binary->CollectReferencedClips().size(), 3u);
    // Three controllers list this clip, but binary is the one that was applied, and the clip has a
    // single link.
    EXPECT_EQ(clips[0]->GetUsers().GetLinkCount(), 1u);
    EXPECT_STREQ(binary->StringFromID(0), "");
    const AnimationSetBindings* set = binary->GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->curveMaps, nullptr);
    EXPECT_EQ(set->curveMaps->m_ClipCount, 3u);
    // Applying again without a new read must not replace the binding set, because pointers handed
    // out earlier would then go stale.
    binary->ApplyLoadedState(0);
    EXPECT_EQ(binary->GetAnimationSetBindings(), set) << "built once";
}

TEST_F(AnimatorControllerTest, ABlobWithAnIndexOutOfRangeIsRefusedOnLoad)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(TwoStateController(), builderArena);
    AnimatorController* source = MakeController("");
    source->SetControllerConstant(&built.Constant(), 0);
    // The leaves play clips 0 to 2, but the asset lists two clips.
    source->EditAnimationClips().push_back(0);
    source->EditAnimationClips().push_back(0);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    AnimatorController* read = MakeController();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    // The read has put the stored empty name in place, so the name is set afterwards for the
    // message to carry it.
    read->SetName("Broken");
    // The read accepts the blob, since its counts are sound. The clip index 2 against a list of
    // two is found by ApplyLoadedState.
    ASSERT_NE(read->GetControllerConstant(true), nullptr);
    LogCapture capture;
    read->ApplyLoadedState(0);
    EXPECT_EQ(capture.CountContaining("Animator controller 'Broken' is invalid: "), 1u);
    EXPECT_EQ(read->GetControllerConstant(true), nullptr);
    // Refusing drops the arena along with the pointer, so no block of the rejected blob stays
    // allocated.
    EXPECT_EQ(read->GetArena().GetBlockCount(), 0u);
    // With the blob gone there is nothing left to check, so the error is not repeated.
    read->ApplyLoadedState(0);
    EXPECT_EQ(capture.CountContaining("is invalid"), 1u);

    // A stored count past the data: the read itself is refused and no blob stays either.
    std::vector<uint8_t> truncated = bytes;
    const uint32_t huge = 0x10000000u;
    // Overwrites the first of the blob's counts with 268,435,456, far more elements than the
    // remaining bytes could hold.
    std::memcpy(truncated.data() + kControllerAt, &huge, 4);
    AnimatorController* damaged = MakeController("Damaged");
    ReadStoredBytes<BinaryStreamReadTransfer>(truncated, *damaged);
    damaged->SetName("Damaged");
    damaged->ApplyLoadedState(0);
    EXPECT_EQ(damaged->GetControllerConstant(true), nullptr);
    EXPECT_TRUE(capture.Contains("Animator controller 'Damaged' is invalid"));
}

TEST_F(AnimatorControllerTest, ClipChangesReachEveryUserOncePerMessage)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(TwoStateController(), builderArena);
    AnimationClip* clips[3] = {Make<AnimationClip>(), Make<AnimationClip>(), Make<AnimationClip>()};
    AnimatorController* controller = MakeController();
    for (AnimationClip* clip : clips)
        controller->EditAnimationClips().push_back(clip->GetInstanceID());
    controller->SetControllerConstant(&built.Constant(), 0);
    // Applying makes the controller a user of its clips; the messages below depend on those links.
    controller->ApplyLoadedState(0);
    ASSERT_NE(controller->GetControllerConstant(true), nullptr);
    TestControllerUser* first = Make<TestControllerUser>();
    TestControllerUser* second = Make<TestControllerUser>();
    first->m_ControllerLink.LinkTo(controller->GetUsers());
    second->m_ControllerLink.LinkTo(controller->GetUsers());

    clips[1]->NotifyModified(false);
    // Two hops: the clip tells the controller, which tells its own users. The one linked last
    // hears it first.
    EXPECT_EQ(ControllerUsersHeard(), (std::vector<std::string>{"OnDidModifyAnimatorController:" + Id(*second),
                                          "OnDidModifyAnimatorController:" + Id(*first)}));
    ControllerUsersHeard().clear();
    // Saved now because the clip's memory is gone after Destroy.
    const int32_t deleted = clips[2]->GetInstanceID();
    Destroy(clips[2]);
    EXPECT_EQ(ControllerUsersHeard().size(), 2u) << "a deleted clip is a change too";
    ASSERT_NE(controller->GetAnimationSetBindings(), nullptr);
    const dynamic_array<int32_t> still = controller->CollectReferencedClips();
    ASSERT_EQ(still.size(), 3u);
    // The blob addresses clips by position, so dropping the entry would shift the ones behind it.
    EXPECT_EQ(still[2], deleted) << "a deleted clip stays listed";

    // Destroying the controller leaves the users and the clips without a link to it.
    Destroy(controller);
    // The users outlive the controller here and are destroyed in TearDown, so their links must not
    // point into its list any more.
    EXPECT_EQ(first->m_ControllerLink.GetList(), nullptr);
    EXPECT_EQ(clips[0]->GetUsers().GetLinkCount(), 0u);
}

namespace
{
// Answers each reference with its ID + 1000 and records the order it was asked in.
class RecordingControllerRemap : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};
} // namespace

TEST_F(AnimatorControllerTest, TheRemapVisitsTheClipsThenTheBehavioursAndWritesBackWhenAsked)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(TwoStateController(), builderArena);
    AnimatorController* controller = MakeController();
    controller->SetControllerConstant(&built.Constant(), 0);
    // The name and the blob are set so that the expected list also proves that neither of them
    // reaches the functor.
    controller->EditStringTable()[7] = "Walk";
    for (int32_t id : {11, 12, 13})
        controller->EditAnimationClips().push_back(id);
    for (int32_t id : {21, 22})
        controller->EditStateMachineBehaviours().push_back(id);
    // The pass without write-back has to come first: it leaves 11 to 22 in place, so the second
    // pass sees the same IDs. In the other order the later pass would see 1011 and up.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        RecordingControllerRemap remap;
        PPtrRemapTransfer transfer;
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&remap);
        transfer.TransferRoot(*controller, "AnimatorController");
        EXPECT_EQ(remap.seen, (std::vector<int32_t>{11, 12, 13, 21, 22})) << "the blob and the names hold no references";
        EXPECT_EQ(controller->GetAnimationClips()[0], writeBack ? 1011 : 11);
    }
    EXPECT_EQ(controller->GetStateMachineBehaviours()[1], 1022);
    EXPECT_EQ(controller->GetControllerConstant(true), &built.Constant()) << "a remap leaves the blob";
}

TEST_F(AnimatorControllerTest, ReleaseEmptiesEverythingAndAllowsMultithreadingAgain)
{
    AnimatorController* controller = MakeController("");
    controller->EditStringTable()[1] = "A";
    controller->EditAnimationClips().push_back(5);
    controller->EditStateMachineBehaviours().push_back(6);
    // Set to false so that the return to true after the release can be seen.
    controller->SetMultiThreadedStateMachine(false);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*controller);
    AnimatorController* read = MakeController("");
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    ASSERT_NE(read->GetControllerConstant(true), nullptr);
    // Called directly, without destroying the object, so its getters can still be asked what is
    // left.
    read->ReleaseBeforeDestroy();
    EXPECT_EQ(read->GetControllerConstant(true), nullptr);
    EXPECT_TRUE(read->GetMultiThreadedStateMachine());
    EXPECT_TRUE(read->GetAnimationClips().empty());
    EXPECT_TRUE(read->GetStateMachineBehaviours().empty());
    EXPECT_TRUE(read->GetStringTable().empty());
    EXPECT_EQ(read->GetArena().GetBlockCount(), 0u);
}
