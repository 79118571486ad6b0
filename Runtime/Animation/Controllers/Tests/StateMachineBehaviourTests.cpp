// A controller playable's state machine behaviours on the real managed runtime: the copies it
// makes (shared scripts and script-less entries keep the asset's object), the copies' hide flags
// and their destruction with the playable, the messages delivered to the enabled instances of a
// state in index order (the state machine step's own sub-state-machine messages included), the
// playable handed to methods that take it, and dispatch stopping once a message took the
// controller data away. A script also reads the playing states' clips and names through the
// playable, and sets and reads its parameters by name and by ID.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Path hashes that serve as the state key of a behaviour range. The probes log the same numbers,
// so they show up in the expected texts.
constexpr uint32_t kIdlePath = 201;
constexpr uint32_t kExitSelectorPath = 302;

// Reads the instances of a playable but answers invalid once the Animator is gone, as the
// Animator's own playable does when a script destroys it.
class AnimatorBoundOwner final : public StateMachineBehaviourPlayerInterface
{
public:
    // Keeps references to the playable and the controller, which must outlive it, but holds the
    // Animator by instance ID, because a script may destroy that one while a message is being
    // sent.
    AnimatorBoundOwner(const AnimatorControllerPlayable& playable, const TestAnimatorController& controller, int32_t animator)
        : m_Playable(playable), m_Controller(controller), m_Animator(animator)
    {
    }
    // The registry lookup turns null once the Animator is destroyed, without touching a dead
    // pointer.
    bool IsValid() const override { return m_Playable.IsValid() && FindRegisteredObject(m_Animator) != nullptr; }
    bool HasStateMachineBehaviours() const override { return m_Playable.HasStateMachineBehaviours(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Playable.GetStateMachineBehaviours(); }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        // The ranges come from the controller and the instances from the playable. They fit
        // together because the playable's list keeps one entry for each entry of the controller's
        // list, in the same order.
        return m_Controller.GetStateMachineBehaviourVectorDescription();
    }

private:
    const AnimatorControllerPlayable& m_Playable;
    const TestAnimatorController& m_Controller;
    int32_t m_Animator;
};

// The controller a ResettingProbe's Awake empties.
TestAnimatorController* s_ResetTarget = nullptr;

// Called from managed code without arguments, so the controller to empty is handed over in the
// static pointer. Between tests that pointer is null and the call does nothing.
void ResetTestController()
{
    if (s_ResetTarget != nullptr)
        s_ResetTarget->m_Behaviours.clear();
}

// Joins a scene on the managed runtime, a controller built from the shared main fixture, an
// Animator and a playable graph. A test adds behaviours and ranges first, then calls Bind, then
// sends messages and compares the log that the probe scripts write.
class StateMachineBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Done before the scene starts, and so before a behaviour is given its script class.
        RegisterStateMachineBehaviourMethodSlots();
        ASSERT_TRUE(m_Scene.Start());
        m_Clips = std::make_unique<TestClips>(m_Blobs, std::vector<float>{1.0f, 0.8f, 1.25f});
        m_Bindings.curveMaps = m_Clips->set;
        // "Jump" leaves through the exit selector once its clip is nearly done.
        ControllerBuild build = MainController();
        build.stateMachines[0].transitions[2].transition.hasExitTime = true;
        m_Built = std::make_unique<BuiltController>(build, m_Blobs);
        m_Controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        // The controller points at data owned by m_Built and at the m_Bindings member, so both
        // must stay alive for as long as a playable or the controller may read them. TearDown
        // keeps to that order.
        m_Controller->m_Constant = &m_Built->Constant();
        m_Controller->m_Bindings = &m_Bindings;
        m_Animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
        // Kept because one test has a script destroy the Animator, after which m_Animator must not
        // be used.
        m_AnimatorID = m_Animator->GetInstanceID();
        s_ResetTarget = m_Controller;
        // Ties the managed method of this name to the native function, so that a probe can empty
        // the controller from inside its Awake.
        RegisterInternalCall("QueltTests.ControllerResetCalls::ResetController", reinterpret_cast<const void*>(&ResetTestController));
    }
    void TearDown() override
    {
        s_ResetTarget = nullptr;
        // The playables go first, while the behaviours, the Animator and the controller still
        // exist, because ending a playable destroys its copies and runs their OnDestroy. A test
        // may have reset the scope already; a second reset does nothing.
        m_Scope.reset();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        // Found by ID, since the Animator may be gone by now.
        if (Object* animator = FindRegisteredObject(m_AnimatorID))
            DestroyObjectInstance(animator);
        DestroyObjectInstance(m_Controller);
        m_Built.reset();
        m_Clips.reset();
        // Compared last, once the playables, the controller and the built data have given their
        // memory back.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "Animation memory left behind";
    }

    // A behaviour asset of `className` (null: a behaviour whose script is missing), listed by the
    // controller; answers its index in the list.
    uint32_t AddBehaviour(const char* className, bool enabled = true)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
        // Without a class, the behaviour stays a living object with no script, which is the
        // missing-script case.
        if (className != nullptr)
            behaviour->SetScriptClass(BehaviourTestClass(className));
        behaviour->SetEnabled(enabled);
        m_Objects.push_back(behaviour);
        // The controller lists behaviours by instance ID, while m_Objects keeps the pointer for
        // TearDown.
        m_Controller->m_Behaviours.push_back(behaviour->GetInstanceID());
        return uint32_t(m_Controller->m_Behaviours.size() - 1);
    }
    // The indices are positions in the controller's behaviour list, as AddBehaviour answers them,
    // and their order is the order of the calls.
    void AddRange(uint32_t stateId, int32_t layer, const std::vector<uint32_t>& indices)
    {
        m_Controller->AddBehaviourRange(stateId, layer, indices);
    }

    // Binding makes the copies, so behaviours and ranges must be added before it, and the log
    // already holds the copies' Awake lines when it returns. The playable belongs to the graph and
    // dies with m_Scope.
    AnimatorControllerPlayable& Bind()
    {
        AnimatorControllerPlayable& playable = *CreatePlayable<AnimatorControllerPlayable>(*m_Graph);
        playable.SetBehaviourAnimator(m_Animator);
        playable.SetAnimatorController(m_Controller);
        return playable;
    }

    // Steps one playable by hand, without running the whole graph. The frame and the context live
    // on the stack, for the length of this call.
    static void Prepare(AnimatorControllerPlayable& playable, double deltaTime)
    {
        FrameData frame;
        frame.m_DeltaTime = deltaTime;
        PlayableTraversalContext context;
        context.m_FrameData = &frame;
        context.m_Playable = &playable;
        playable.PrepareFrame(context);
        playable.AdvanceFirstEvaluation();
    }

    // Fills in just the path hash and leaves the rest zero: the tests pick the behaviours with it,
    // and the probes print it. The cast to signed keeps the bits.
    static AnimatorStateInfoRecord StateInfo(uint32_t fullPath)
    {
        AnimatorStateInfoRecord info{};
        info.fullPathHash = int32_t(fullPath);
        return info;
    }

    // The managed hash of `handle`, as a probe logs it.
    static std::string ManagedHandleHash(PlayableHandle handle)
    {
        // Script arguments are passed as pointers to the values, so the handle must stay in place
        // until the call returns.
        void* arguments[] = {&handle};
        CallTestScript("StateMessageProbe", "LogHandle", arguments);
        // Taking the log also empties it, so lines still waiting from earlier calls would end up
        // in front of the hash. Callers cut off the first seven characters to get the bare hash.
        return TakeBehaviourLog();
    }

    BehaviourTestScene m_Scene;
    // Initialised before the allocator below and before SetUp builds anything, so it is the level
    // that TearDown must get back to.
    int64_t m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    LabelBlobAllocator m_Blobs{kMemAnimation};
    std::unique_ptr<TestClips> m_Clips;
    AnimationSetBindings m_Bindings;
    std::unique_ptr<BuiltController> m_Built;
    TestAnimatorController* m_Controller = nullptr;
    Animator* m_Animator = nullptr;
    int32_t m_AnimatorID = 0;
    std::vector<Object*> m_Objects;
    // Must stay above m_Graph, which is initialised from it and points into it. After a reset,
    // m_Graph may not be used.
    std::unique_ptr<PlayablesTestScope> m_Scope = std::make_unique<PlayablesTestScope>();
    PlayableGraph* m_Graph = &m_Scope->NewGraph();
};
} // namespace

TEST_F(StateMachineBehaviourTest, EnabledBehavioursOfAStateHearItsMessagesInIndexOrder)
{
    // A braced list is evaluated from left to right, so these calls add entries 0, 1 and 2 in the
    // order written. Plain function arguments would not promise that.
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("SecondProbe", false), AddBehaviour("ThirdProbe")});
    AddRange(kExitSelectorPath, 0, {AddBehaviour("PlayableProbe")});
    AnimatorControllerPlayable& playable = Bind();
    ASSERT_TRUE(playable.IsValid());
    // The disabled SecondProbe is copied and awoken like the others. Being disabled keeps it out
    // of the messages below, not out of the copying.
    EXPECT_EQ(TakeBehaviourLog(), "StateMessageProbe.Awake SecondProbe.Awake ThirdProbe.Awake") << "a copy per entry, awoken";

    StateMachineBehaviourPlayer& player = playable.GetBehaviourPlayer();
    // True means that at least one behaviour was called.
    EXPECT_TRUE(player.SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateEnter));
    EXPECT_TRUE(player.SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateUpdate));
    EXPECT_TRUE(player.SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateExit));
    EXPECT_EQ(TakeBehaviourLog(),
        "StateMessageProbe.Enter:201:0 ThirdProbe.Enter:201:0 StateMessageProbe.Update:201:0 ThirdProbe.Update:201:0 "
        "StateMessageProbe.Exit:201:0 ThirdProbe.Exit:201:0");
    // A key without behaviours, and a layer the state's range is not for.
    EXPECT_FALSE(player.SendStateMessage(StateInfo(999), 0, kMessageOnStateEnter));
    EXPECT_FALSE(player.SendStateMessage(StateInfo(kIdlePath), 1, kMessageOnStateEnter));
    // Methods the scripts do not define.
    EXPECT_FALSE(player.SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateIK));
    // None of the three refused messages reached a script.
    EXPECT_EQ(TakeBehaviourLog(), "");

    // The state machine step itself reports leaving through the exit selector: "Jump" goes there.
    ASSERT_EQ(playable.Parameters().SetTrigger(kMainJump), kParameterDone);
    // Collected over all frames, because the exit falls on a frame that the test does not fix.
    // Sixty steps of 0.1 leave ample time for the jump to start and its clip to run out.
    std::string heard;
    for (int frame = 0; frame < 60; ++frame)
    {
        Prepare(playable, 0.1);
        heard += TakeBehaviourLog();
    }
    // The whole text must be this one line, so the exit is reported once in 60 frames, and the
    // probes on "Idle" get no enter or update message from Prepare.
    EXPECT_EQ(heard, "PlayableProbe.MachineExit:302:handle:" + ManagedHandleHash(playable.Handle()).substr(7));
}

TEST_F(StateMachineBehaviourTest, OnlyAMethodThatTakesOneMoreParameterGetsThePlayable)
{
    // A method without the extra parameter sits between two that have it, so that a handle left
    // over from the first call, or missing from the third, would show.
    AddRange(kIdlePath, 0, {AddBehaviour("PlayableProbe"), AddBehaviour("StateMessageProbe"), AddBehaviour("PlayableProbe")});
    AnimatorControllerPlayable& playable = Bind();
    // Drops the Awake lines, so that the next text holds just what the message caused.
    TakeBehaviourLog();
    const std::string hash = ManagedHandleHash(playable.Handle()).substr(7);
    // A control: an empty handle hashes differently, so a match below means that this playable's
    // handle was really passed.
    EXPECT_NE(hash, ManagedHandleHash(PlayableHandle{}).substr(7));
    // Every four-parameter method gets the handle; the three-parameter one between them its three.
    EXPECT_TRUE(playable.GetBehaviourPlayer().SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateEnter));
    EXPECT_EQ(TakeBehaviourLog(),
        "PlayableProbe.Enter:201:handle:" + hash + " StateMessageProbe.Enter:201:0 PlayableProbe.Enter:201:handle:" + hash);
}

TEST_F(StateMachineBehaviourTest, AMessageThatDestroysTheAnimatorStopsTheDispatch)
{
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("AnimatorDestroyingProbe"), AddBehaviour("ThirdProbe")});
    AnimatorControllerPlayable& playable = Bind();
    TakeBehaviourLog();
    // Takes the place of the playable as the player's owner, so that the owner turns invalid in
    // the middle of the dispatch, when the second script destroys the Animator.
    AnimatorBoundOwner owner(playable, *m_Controller, m_AnimatorID);
    StateMachineBehaviourPlayer player(owner);
    // The playable's own player got its Animator through Bind, but this separate one has to be
    // told.
    player.SetAnimator(m_Animator);
    // Still true, since two behaviours were called before the dispatch stopped.
    EXPECT_TRUE(player.SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateEnter));
    // Asked through the registry, because m_Animator points at a destroyed object from here on.
    EXPECT_EQ(FindRegisteredObject(m_AnimatorID), nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "StateMessageProbe.Enter:201:0 AnimatorDestroyingProbe.Enter")
        << "the third behaviour is not called";
}

TEST_F(StateMachineBehaviourTest, AnUnknownMessageWarnsOncePerEnabledBehaviour)
{
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("SecondProbe", false), AddBehaviour("ThirdProbe")});
    AnimatorControllerPlayable& playable = Bind();
    TakeBehaviourLog();
    LogCapture log;
    // No message has the value 128. The warning prints it in hexadecimal without a prefix, and 128
    // is 0x80, hence the "80" below.
    EXPECT_FALSE(playable.GetBehaviourPlayer().SendStateMessage(StateInfo(kIdlePath), 0, 128));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Three behaviours are in the range and one is disabled, which leaves two warnings.
    ASSERT_EQ(entries.size(), 2u);
    for (const CapturedLogEntry& entry : entries)
    {
        EXPECT_EQ(entry.message, "Unknow Message ID: 80");
        // The warning is tied to the Animator, not to the behaviour that was about to be called.
        EXPECT_EQ(entry.instanceID, m_AnimatorID);
    }
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(StateMachineBehaviourTest, CopiesAreHiddenPerPlayableAndDestroyedWithItWhileSharedOnesStay)
{
    const uint32_t shared = AddBehaviour("SharedProbe");
    const uint32_t probe = AddBehaviour("StateMessageProbe");
    const uint32_t missing = AddBehaviour(nullptr);
    // Entries 0 to 2 are the shared, plain and script-less behaviours. Entries 3 and 4 list the
    // first two again, 5 is the ID 0 and 6 is an ID that no object has.
    m_Controller->m_Behaviours.push_back(m_Controller->m_Behaviours[shared]);
    m_Controller->m_Behaviours.push_back(m_Controller->m_Behaviours[probe]);
    m_Controller->m_Behaviours.push_back(0);
    m_Controller->m_Behaviours.push_back(123456789);
    // Saved before binding, so that the playable's list can be compared with it entry by entry.
    const std::vector<int32_t> listed(m_Controller->m_Behaviours.begin(), m_Controller->m_Behaviours.end());

    AnimatorControllerPlayable& playable = Bind();
    const std::vector<int32_t> instances(playable.GetStateMachineBehaviours().begin(), playable.GetStateMachineBehaviours().end());
    // Every listed entry keeps its place, even one without an object. Dropping one would shift the
    // indices that the ranges use.
    ASSERT_EQ(instances.size(), listed.size());
    EXPECT_EQ(instances[shared], listed[shared]);
    EXPECT_EQ(instances[3], listed[shared]) << "a shared behaviour listed twice is the asset's both times";
    EXPECT_EQ(instances[missing], listed[missing]) << "a missing script keeps its entry";
    EXPECT_EQ(instances[5], 0);
    EXPECT_EQ(instances[6], 123456789);
    // The plain behaviour is listed twice and gets two separate copies, while the shared one stays
    // a single object.
    std::vector<int32_t> copies = {instances[probe], instances[4]};
    EXPECT_NE(copies[0], copies[1]);
    for (int32_t copy : copies)
    {
        EXPECT_NE(copy, listed[probe]);
        Object* object = FindRegisteredObject(copy);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetHideFlags(), 61u);
    }
    // Two copies, two Awake calls: keeping the asset's shared object does not awaken it again.
    EXPECT_EQ(TakeBehaviourLog(), "StateMessageProbe.Awake StateMessageProbe.Awake");

    // Queries by class: subclasses of a base in list order, nothing for an unrelated class.
    const dynamic_array<int32_t> probes = playable.GetBehavioursOfClass(BehaviourTestClass("StateMessageProbe"));
    // SharedProbe counts here as a subclass of StateMessageProbe. Entries 0, 1, 3 and 4 match, a
    // shared object is answered once per listing, and the script-less, zero and unknown entries
    // are passed over.
    EXPECT_EQ(std::vector<int32_t>(probes.begin(), probes.end()),
        (std::vector<int32_t>{listed[shared], copies[0], listed[shared], copies[1]}));
    EXPECT_TRUE(playable.GetBehavioursOfClass(BehaviourTestClass("IdleBehaviour")).empty());
    EXPECT_EQ(playable.GetBehaviourOfClass(BehaviourTestClass("SharedProbe")), FindRegisteredObject(listed[shared]));
    EXPECT_EQ(playable.GetBehaviourOfClass(BehaviourTestClass("PlayableProbe")), nullptr);

    // A second bind of the same data makes nothing new.
    EXPECT_TRUE(playable.InitializeStateMachineBehaviours());
    EXPECT_EQ(std::vector<int32_t>(playable.GetStateMachineBehaviours().begin(), playable.GetStateMachineBehaviours().end()), instances);
    // An empty log shows that no further copy was awoken.
    EXPECT_EQ(TakeBehaviourLog(), "");

    // Ends the playable early. The reference above is dead after this, so the checks go on with
    // the saved IDs.
    m_Scope.reset();
    for (int32_t copy : copies)
    {
        EXPECT_EQ(FindRegisteredObject(copy), nullptr) << "a copy outlived its playable";
    }
    // The assets behind the copies are not the playable's to destroy, the shared one that it used
    // directly included.
    EXPECT_NE(FindRegisteredObject(listed[shared]), nullptr);
    EXPECT_NE(FindRegisteredObject(listed[probe]), nullptr);
    EXPECT_NE(FindRegisteredObject(listed[missing]), nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "StateMessageProbe.OnDestroy StateMessageProbe.OnDestroy");
}

TEST_F(StateMachineBehaviourTest, AMethodOfTheWrongShapeIsReportedAndNeverCalled)
{
    // Capturing starts before the behaviour is made, so a report that comes as early as setting
    // its class is caught as well.
    LogCapture log;
    AddRange(kIdlePath, 0, {AddBehaviour("MisshapenProbe")});
    AnimatorControllerPlayable& playable = Bind();
    // A method with the wrong number of parameters counts as not defined, so nothing was called
    // and the answer is false.
    EXPECT_FALSE(playable.GetBehaviourPlayer().SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateEnter));
    EXPECT_EQ(TakeBehaviourLog(), "");
    // Has a method of the same message name but is no state machine behaviour, so it must add no
    // second report.
    AddBehaviour("PlainStateEnterScript");
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u) << "only the state machine behaviour's method is checked";
    EXPECT_EQ(entries[0].message,
        "Script error (MisshapenProbe): OnStateEnter.\nThe function must have exactly 4 parameters.\nThe function will be ignored.");
}

TEST_F(StateMachineBehaviourTest, AControllerResetDuringACopysAwakeDropsAndDestroysTheCopies)
{
    // The second Awake empties the controller's list while the playable is still copying: entry 0
    // is done, entry 1 is being awoken and entry 2 is still to come.
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("ResettingProbe"), AddBehaviour("ThirdProbe")});
    LogCapture log;
    AnimatorControllerPlayable& playable = Bind();
    EXPECT_FALSE(playable.IsValid()) << "the evaluation data is released";
    EXPECT_FALSE(playable.HasStateMachineBehaviours());
    // Both copies made so far are destroyed again, in the order they were made. ThirdProbe never
    // appears, because copying ends as soon as the reset is noticed.
    EXPECT_EQ(TakeBehaviourLog(),
        "StateMessageProbe.Awake ResettingProbe.Awake StateMessageProbe.OnDestroy ResettingProbe.OnDestroy")
        << "the hidden copies made before the reset are destroyed; no copy after it";
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
        "An animator Reset was caused during QueltTests.ResettingProbe::Awake. This will lead to undefined behaviour");
    // An invalid playable answers without behaviours and never instantiates again.
    EXPECT_TRUE(playable.InitializeStateMachineBehaviours());
    // Without valid data the message finds no behaviours, and the call just answers false.
    EXPECT_FALSE(playable.GetBehaviourPlayer().SendStateMessage(StateInfo(kIdlePath), 0, kMessageOnStateEnter));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(StateMachineBehaviourTest, AScriptReadsTheCrossFadingStatesClipsAndTheControllersNames)
{
    // The controller's clip list: "Idle" plays clip 0, "Jump" clip 2.
    std::vector<int32_t> clipIDs;
    // Created in the order of the controller's clip indices, so that clipIDs[0] and clipIDs[2] can
    // be compared with what the states play.
    for (int32_t i = 0; i < 3; ++i)
    {
        Object* clip = CreateObjectOfType(AnimationClip::GetClassTypeRecord());
        m_Objects.push_back(clip);
        clipIDs.push_back(clip->GetInstanceID());
        m_Controller->m_ClipIDs.push_back(clip->GetInstanceID());
    }
    // The name table goes from hash to text. 103 is the hash used for the cross-fade below, and
    // 999 is left out on purpose.
    m_Controller->m_Names[103] = "Jump";
    AnimatorControllerPlayable& playable = Bind();
    // Standing still, so that the cross-fade interrupts nothing.
    constexpr uint32_t kSpeed = 0xCEE7D1F2u;
    ASSERT_EQ(playable.Parameters().SetFloat(kSpeed, 0.0f), kParameterDone);
    // One step first, so that the layer is in its starting state before the fade begins.
    Prepare(playable, 0.1);
    playable.PlayOrCrossFade(0, 103, 0.0f, 0.5f, 0.0f);
    // A short step that must leave the fade unfinished. Without a running transition there would
    // be no next state to ask for clips.
    Prepare(playable, 0.1);
    ASSERT_TRUE(playable.IsInTransition(0));

    dynamic_array<AnimatorClipInfo> current(kMemTempAlloc), next(kMemTempAlloc);
    // True asks for the current state's clips and false for those of the state being faded to.
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, current));
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, false, next));
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(current[0].instanceID, clipIDs[0]) << "the current state's clip object";
    EXPECT_EQ(next[0].instanceID, clipIDs[2]) << "the next state's clip object";
    EXPECT_GT(current[0].weight, 0.0f);
    EXPECT_GT(next[0].weight, 0.0f);
    EXPECT_FLOAT_EQ(current[0].weight + next[0].weight, 1.0f) << "the two sides share the state mixer";

    const auto clip = [](const AnimatorClipInfo& info) {
        int32_t bits = 0;
        // The weight is compared by its bits, so that native and managed number formatting cannot
        // differ: 0.5 becomes 1056964608, which is 0x3F000000. Copying the bytes is the
        // well-defined way to read a float's bits.
        std::memcpy(&bits, &info.weight, sizeof bits);
        return std::to_string(info.instanceID) + ":" + std::to_string(bits);
    };
    PlayableHandle handle = playable.Handle();
    const auto read = [&handle](int32_t layer, int32_t hash) {
        // The array points at this call's own parameters, which live until the script returns.
        void* arguments[] = {&handle, &layer, &hash};
        CallTestScript("ControllerClipProbe", "LogClips", arguments);
        return TakeBehaviourLog();
    };
    // Parts are divided by "|": the current clips, the next clips, the filled list, the two counts
    // and the name.
    EXPECT_EQ(read(0, 103), clip(current[0]) + "|" + clip(next[0]) + "|" + clip(current[0]) + "|1,1|Jump")
        << "the arrays, the list (what it held replaced), the counts and the state's name";
    // The clip parts stay the same because they depend on the layer. The hash affects the name
    // alone, and an unknown one gives an empty text.
    EXPECT_EQ(read(0, 999), clip(current[0]) + "|" + clip(next[0]) + "|" + clip(current[0]) + "|1,1|")
        << "a hash the controller does not name";
}

TEST_F(StateMachineBehaviourTest, AScriptSetsParametersByNameAndIdAndHearsEachRefusalUnderItsOwnName)
{
    AnimatorControllerPlayable& playable = Bind();
    PlayableHandle handle = playable.Handle();
    // Scripts hold IDs as signed ints, so the hash is handed over with the same bits.
    int32_t jump = int32_t(kMainJump);
    void* arguments[] = {&handle, &jump};
    LogCapture log;
    CallTestScript("ControllerClipProbe", "UseParameters", arguments);
    // Reading the missing parameter gives False, and the trigger reads True once set and False
    // once reset.
    EXPECT_EQ(TakeBehaviourLog(), "speed=0.25,0.75|missing=False|jump=True,False|int=2|curve=False");
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
        messages.push_back(entry.message);
    // A refusal by name quotes the name, while one by ID has just the number to show. The three
    // come in the order of the script's calls, and the calls that succeed log nothing.
    EXPECT_EQ(messages, (std::vector<std::string>{"Parameter type 'Speed' does not match.", "Parameter type 'Hash 11' does not match.",
                            "Parameter 'Missing' does not exist."}));
}
