/*
 * Drives a PlayableDirector through play, pause, stop, evaluation, enabling and destruction, and
 * checks what becomes of its graph, its time and its state. The graphs come from script assets in
 * a test managed runtime, which the fixture starts and keeps up until the objects it made are
 * destroyed. GetCurrentState tells whether the director means to play, GetState whether its graph
 * is playing, and several cases rest on the two differing. Time is moved by hand through the root
 * playable. Graph handles are copied before a step that may free the graph, so the old graph can
 * be checked later.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Playables/Assets/Tests/TestScriptAssets.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Director/PlayableDirector.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// An output of the animation or the audio kind, as the modules above would make one.
class KindOutput final : public PlayableOutput
{
public:
    KindOutput(uint32_t nameHash, PlayableGraph& graph, int32_t kind) : PlayableOutput(nameHash, graph), m_Kind(kind) {}
    int32_t GetKind() const override { return m_Kind; }
    void CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs) override { (void)jobs; }
    void OnChangesApplied() override {}

private:
    int32_t m_Kind;
};

// One call a recording module received. The target is an object address for animation and an
// instance ID for audio, so in both a 0 means that the output was given no target.
struct TargetCall
{
    PlayableOutput* output;
    intptr_t target;
};

class RecordingAnimationModule final : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void SetAnimationOutputTarget(PlayableOutput& output, Object* animator) override
    {
        m_Calls.push_back({&output, reinterpret_cast<intptr_t>(animator)});
    }
    std::vector<TargetCall> m_Calls;
};

class RecordingAudioModule final : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void SetAudioOutputTarget(PlayableOutput& output, int32_t audioSourceInstanceID) override
    {
        m_Calls.push_back({&output, audioSourceInstanceID});
    }
    std::vector<TargetCall> m_Calls;
};

class PlayableDirectorPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A runtime that fails to start ends the test here, since the next call runs managed code.
        // The duration is set again for each test, so a root is done at 2.0.
        ASSERT_TRUE(m_Mono.Start());
        SetGraphAssetDuration(2.0);
    }
    void TearDown() override
    {
        // Goes by ID because a test may have destroyed an object itself; the lookup then finds
        // nothing and the entry is skipped. The objects go before the module interfaces are
        // cleared, since letting a graph go hands its animation and audio outputs a last call.
        for (const int32_t id : m_Made)
            if (Object* object = FindRegisteredObject(id))
                DestroyObject(object);
        SetAnimationModuleInterface(nullptr);
        SetAudioModuleInterface(nullptr);
    }
    int32_t MakeAsset(const char* className) { return MakeTestScriptAsset(className, m_Made); }
    // A director on an active GameObject of its own, with the asset and the other fields at their
    // defaults (initial state playing, wrap mode finish, game time).
    PlayableDirector& MakeDirector(int32_t asset)
    {
        GameObject& gameObject = CreateGameObject("director", {"PlayableDirector"});
        m_Made.push_back(gameObject.GetInstanceID());
        auto* director = static_cast<PlayableDirector*>(
            FindComponentOfType(gameObject, *PlayableDirector::GetClassTypeRecord()));
        EXPECT_NE(director, nullptr);
        director->SetPlayableAsset(asset);
        return *director;
    }
    static void SetGraphAssetDuration(double duration)
    {
        void* arguments[] = {&duration};
        CallTestScript("GraphAsset", "SetDuration", arguments);
    }
    static PlayableGraph* GraphOf(const PlayableDirector& director)
    {
        return ResolvePlayableGraphHandle(director.GetGraph());
    }
    static Playable* RootOf(const PlayableDirector& director)
    {
        return ResolvePlayableHandle(director.GetRootPlayable());
    }
    // The frame after a time was set keeps it; the next one moves on by `delta`.
    static void AdvanceAfterSetTime(const PlayableDirector& director, double delta)
    {
        // Uses up the frame in which a newly set time is held. Without it the real step would be
        // swallowed: from 1.5, a delta of 1.0 would leave 1.5 instead of reaching 2.5.
        RootOf(director)->AdvanceLocalTime(0.0);
        RootOf(director)->AdvanceLocalTime(delta);
    }
    static void SetEnabled(PlayableDirector& director, bool enabled) { director.SetEnabled(enabled); }

    RecordingAnimationModule m_Animation;
    RecordingAudioModule m_Audio;
    MonoManagerTestScope m_Mono;
    PlayablesTestScope m_Playables;
    std::vector<int32_t> m_Made;
};
} // namespace

// Checks how the director's settings reach the graph it builds: the update mode goes to the graph,
// the initial time and the wrap mode to the root, where the wrap mode is called extrapolation. The
// asset makes no output here, so the director adds one itself.
TEST_F(PlayableDirectorPlaybackTest, PlayBuildsTheAssetsGraphWithTheDirectorAsResolverAndARootOutput)
{
    const int32_t asset = MakeAsset("GraphAsset");
    PlayableDirector& director = MakeDirector(asset);
    director.SetWrapMode(PlayableDirector::kWrapLoop);
    director.SetDirectorUpdateMode(PlayableDirector::kUpdateUnscaledGameTime);
    director.SetInitialTime(0.75);
    director.Play();

    PlayableGraph* graph = GraphOf(director);
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_EQ(graph->GetUpdateMode(), PlayableDirector::kUpdateUnscaledGameTime);
    EXPECT_EQ(graph->GetResolver(), GetOrCreateManagedWrapper(&director));
    Playable* root = RootOf(director);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTime(), 0.75);
    EXPECT_EQ(root->GetDuration(), 2.0);
    EXPECT_EQ(root->GetExtrapolation(), PlayableDirector::kWrapLoop);
    ASSERT_EQ(graph->GetOutputCount(), 1);
    const PlayableOutput* output = graph->GetOutput(0);
    EXPECT_EQ(output->GetKind(), kPlayableKindScript);
    EXPECT_EQ(output->GetNameHash(), Crc32OfText("root"));
    EXPECT_EQ(output->GetReferenceObject(), asset);
    EXPECT_EQ(output->GetSourcePlayable(), root);
    EXPECT_EQ(output->GetSourceInputPort(), -1);
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);
    EXPECT_EQ(director.GetDuration(), 2.0);

    // A second play keeps the graph it has.
    const PlayableGraphHandle first = director.GetGraph();
    director.Play();
    EXPECT_EQ(director.GetGraph().m_Slot, first.m_Slot);
    EXPECT_EQ(director.GetGraph().m_Version, first.m_Version);
}

// Goes through ways in which a play gets no graph. The wish to play is kept in each, so
// GetCurrentState says playing while GetState, with no graph to ask, says paused. The null
// playable is reported only where an asset was found and asked on an active GameObject.
TEST_F(PlayableDirectorPlaybackTest, PlayWithoutAUsablePlayableBuildsNoGraphButMeansToPlay)
{
    LogCapture log;
    const int32_t nullPlayable = MakeAsset("LastingAsset"); // answers the null playable
    const int32_t plain = MakeAsset("PlainScriptAsset");
    const int32_t graphAsset = MakeAsset("GraphAsset");
    constexpr const char* kNullPlayable = "PlayableAsset returned a null Playable on Instantiate";
    struct Case
    {
        const char* what;
        int32_t asset;
        bool active;
        bool reported;
    };
    const Case cases[] = {
        {"no asset", 0, true, false},
        {"an asset that cannot be had", 0x7FFFFFF0, true, false},
        {"an inactive GameObject", graphAsset, false, false},
        {"an asset whose playable is null", nullPlayable, true, true},
        {"a script asset that is no playable asset", plain, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayableDirector& director = MakeDirector(c.asset);
        director.GetGameObjectPtr()->SetActive(c.active);
        director.Pause(); // idle: nothing changes
        EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
        log.Clear();
        director.Play();
        EXPECT_FALSE(director.GetGraph().IsValid());
        EXPECT_FALSE(director.GetRootPlayable().IsValid());
        EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
        EXPECT_EQ(director.GetState(), PlayableDirector::kPaused);
        EXPECT_EQ(log.Contains(kNullPlayable), c.reported);
        // The graph that could not be used is gone with its command.
        m_Playables.Manager().ProcessGraphCommands();
    }
}

// Follows one director through a full round, in which each step starts from what the last one
// left. While there is a graph, a set time shows on its root; without one the director keeps the
// time itself.
TEST_F(PlayableDirectorPlaybackTest, PauseResumeStopAndTimeFollowTheGraphWhileThereIsOne)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.SetInitialTime(0.5);
    director.Play();
    director.Pause();
    ASSERT_NE(GraphOf(director), nullptr);
    EXPECT_FALSE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPaused);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPaused);

    // A paused graph shows a new time at once, on the root and the director.
    director.SetTime(1.25);
    EXPECT_EQ(director.GetTime(), 1.25);
    EXPECT_EQ(RootOf(director)->GetTime(), 1.25);

    director.Resume();
    EXPECT_TRUE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);

    // Stop with an initial state of playing keeps that state but not the graph.
    director.Stop();
    EXPECT_FALSE(director.GetGraph().IsValid());
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
    // Stop goes back to the initial time: 1.25 was set before, 0.5 is read now. A time set from
    // here on has no root to go to and is kept by the director.
    EXPECT_EQ(director.GetTime(), 0.5);
    director.SetTime(0.9);
    EXPECT_EQ(director.GetTime(), 0.9);

    // The next play starts from the director's own time.
    director.Play();
    ASSERT_NE(RootOf(director), nullptr);
    EXPECT_EQ(RootOf(director)->GetTime(), 0.9);

    // A new asset lets the graph go without touching the state.
    director.SetPlayableAsset(0);
    EXPECT_FALSE(director.GetGraph().IsValid());
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
}

// The root lasts 2.0. It is set to 1.5 and moved by 1.0, which would put it at 2.5: clamp holds it
// at 2.0, loop wraps it to 2.5 - 2.0 = 0.5, and both keep the graph. Finish drops the graph and
// puts the time back to the initial 0.25. The state stays playing in all three.
TEST_F(PlayableDirectorPlaybackTest, OnlyWrapModeFinishEndsPlayWhenTheRootIsDone)
{
    struct Case
    {
        const char* what;
        int32_t wrapMode;
        bool graphLeft;
        double time;
    };
    const Case cases[] = {
        {"finish", PlayableDirector::kWrapFinish, false, 0.25},
        {"clamp", PlayableDirector::kWrapClamp, true, 2.0},
        {"loop", PlayableDirector::kWrapLoop, true, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
        director.SetInitialTime(0.25);
        director.SetWrapMode(c.wrapMode);
        director.Play();
        ASSERT_NE(GraphOf(director), nullptr);
        director.SetTime(1.5);
        AdvanceAfterSetTime(director, 1.0);
        director.HandleEndOfPlay();
        EXPECT_EQ(director.GetGraph().IsValid(), c.graphLeft);
        EXPECT_DOUBLE_EQ(director.GetTime(), c.time);
        EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
        m_Playables.Manager().ProcessGraphCommands();
    }
}

TEST_F(PlayableDirectorPlaybackTest, ADoneRootEndsPlayBeforePlayBuildsAgainFromTheInitialTime)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.Play();
    ASSERT_NE(GraphOf(director), nullptr);
    director.SetTime(1.5);
    AdvanceAfterSetTime(director, 1.0);
    const PlayableGraphHandle first = director.GetGraph();
    director.Play();
    ASSERT_TRUE(director.GetGraph().IsValid());
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(RootOf(director)->GetTime(), 0.0);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);
}

// Tells two ways of going inactive apart. Disabling only stops the graph, so the same graph and
// its time carry on when enabled again; deactivating the GameObject frees the graph, and
// activating begins anew.
TEST_F(PlayableDirectorPlaybackTest, ADisabledDirectorKeepsItsGraphStoppedAndADeactivatedOneStartsOver)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.SetInitialTime(0.25);

    // Played while disabled: built but not started; enabling starts it.
    SetEnabled(director, false);
    director.Play();
    ASSERT_NE(GraphOf(director), nullptr);
    EXPECT_FALSE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetState(), PlayableDirector::kPaused);
    SetEnabled(director, true);
    ASSERT_NE(GraphOf(director), nullptr);
    EXPECT_TRUE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);

    // Disabling keeps the graph and its time; enabling resumes from there.
    director.SetTime(1.0);
    const PlayableGraphHandle kept = director.GetGraph();
    SetEnabled(director, false);
    ASSERT_TRUE(kept.IsValid());
    EXPECT_FALSE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetCurrentTime(), 1.0);
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
    // Resume does nothing for a disabled director.
    director.Resume();
    EXPECT_FALSE(GraphOf(director)->IsPlaying());
    SetEnabled(director, true);
    EXPECT_TRUE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetTime(), 1.0);

    // Deactivating lets the graph go; activating starts again from the initial time and state.
    GameObject& gameObject = *director.GetGameObjectPtr();
    gameObject.SetActive(false);
    EXPECT_FALSE(kept.IsValid());
    EXPECT_FALSE(director.GetGraph().IsValid());
    // Deactivating leaves the time at 1.0. It is the activation that puts it back to the initial
    // 0.25, so the two checks must stay on their own sides of the SetActive call.
    EXPECT_EQ(director.GetCurrentTime(), 1.0);
    gameObject.SetActive(true);
    ASSERT_NE(GraphOf(director), nullptr);
    EXPECT_TRUE(GraphOf(director)->IsPlaying());
    EXPECT_EQ(director.GetTime(), 0.25);

    // A paused director deactivated and activated again stays paused only when its initial
    // state says so.
    director.SetInitialState(PlayableDirector::kPaused);
    gameObject.SetActive(false);
    gameObject.SetActive(true);
    EXPECT_FALSE(director.GetGraph().IsValid());
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPaused);
}

// Both evaluations build a graph for a director that is not playing. Evaluate also starts it and
// runs one frame at once; DeferredEvaluate only leaves a request on the graph, which stays
// stopped.
TEST_F(PlayableDirectorPlaybackTest, EvaluationsBuildTheGraphButOnlyEvaluateStartsIt)
{
    // Idle directors that do not mean to play.
    const auto makeIdle = [this] {
        PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
        director.SetInitialState(PlayableDirector::kPaused);
        // With the initial state paused, Stop leaves the director without a graph and not meaning
        // to play, so what the evaluations do cannot come from an earlier wish to play.
        director.Stop();
        return &director;
    };
    PlayableDirector& evaluated = *makeIdle();
    evaluated.Evaluate();
    ASSERT_NE(GraphOf(evaluated), nullptr);
    EXPECT_TRUE(GraphOf(evaluated)->IsPlaying());
    EXPECT_EQ(GraphOf(evaluated)->GetFrameCounter(), kInitialGraphFrameCounter + 1);

    PlayableDirector& deferred = *makeIdle();
    deferred.DeferredEvaluate();
    ASSERT_NE(GraphOf(deferred), nullptr);
    EXPECT_FALSE(GraphOf(deferred)->IsPlaying());
    EXPECT_TRUE(GraphOf(deferred)->IsDeferredEvaluationRequested());
    EXPECT_EQ(deferred.GetCurrentState(), PlayableDirector::kPaused);

    // Nothing is built for a director that is not active and enabled.
    PlayableDirector& disabled = *makeIdle();
    SetEnabled(disabled, false);
    disabled.DeferredEvaluate();
    EXPECT_FALSE(disabled.GetGraph().IsValid());
}

// The update mode is copied into the graph when it is built, so a later change on the director
// does not reach it. A manual graph counts as playing only while the director itself is in manual
// mode; after the change to game time GetState says paused.
TEST_F(PlayableDirectorPlaybackTest, AGraphBuiltInManualModeIsNotPlayingOnceTheDirectorLeavesThatMode)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.SetDirectorUpdateMode(PlayableDirector::kUpdateManual);
    director.Play();
    ASSERT_NE(GraphOf(director), nullptr);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);
    director.SetDirectorUpdateMode(PlayableDirector::kUpdateGameTime);
    EXPECT_EQ(GraphOf(director)->GetUpdateMode(), PlayableDirector::kUpdateManual);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPaused);
    // Play alone would keep the old manual graph; only after Stop is one built with the new mode.
    director.Stop();
    director.Play();
    EXPECT_EQ(GraphOf(director)->GetUpdateMode(), PlayableDirector::kUpdateGameTime);
    EXPECT_EQ(director.GetState(), PlayableDirector::kPlaying);
}

// Binding looks up an output's reference object as a key in the scene bindings and hands the bound
// object on by the output's kind: to the user data of a script output, to the animation or audio
// module for the others. The extra outputs are added after Play, so BindOutputs is called again to
// reach them.
TEST_F(PlayableDirectorPlaybackTest, OutputsAreBoundToTheirScenesObjectsByKind)
{
    RecordingAnimationModule& animation = m_Animation;
    RecordingAudioModule& audio = m_Audio;
    SetAnimationModuleInterface(&animation);
    SetAudioModuleInterface(&audio);

    const int32_t asset = MakeAsset("TrackAsset");
    PlayableDirector& director = MakeDirector(asset);
    Object* assetObject = FindRegisteredObject(asset);
    const int32_t boundID = MakeAsset("PlainScriptAsset");
    Object* bound = FindRegisteredObject(boundID);
    director.SetSceneBinding(assetObject, bound);
    director.Play();
    PlayableGraph* graph = GraphOf(director);
    ASSERT_NE(graph, nullptr);

    // The asset made its own output: no default one, and its user data is the bound object's.
    ASSERT_EQ(graph->GetOutputCount(), 1);
    PlayableOutput* track = graph->GetOutput(0);
    EXPECT_EQ(track->GetNameHash(), Crc32OfText("track"));
    EXPECT_EQ(track->GetUserData(), GetOrCreateManagedWrapper(bound));

    // An output whose key has no binding, or no reference object, keeps its user data.
    auto* unbound = CreatePlayableOutput<ScriptPlayableOutput>(*graph, 1u);
    unbound->Handle();
    // Its reference object is the bound value, which is not itself a key, so the lookup finds
    // nothing.
    unbound->SetReferenceObject(boundID);
    const ScriptingObjectPtr kept = GetOrCreateManagedWrapper(assetObject);
    unbound->SetUserData(kept);
    auto* anonymous = CreatePlayableOutput<ScriptPlayableOutput>(*graph, 2u);
    anonymous->Handle();

    // Animation and audio outputs are handed to their modules; a bound object of another class
    // gives them no target.
    auto* animated = CreatePlayableOutput<KindOutput>(*graph, 3u, int32_t(kPlayableKindAnimation));
    animated->Handle();
    animated->SetReferenceObject(asset);
    auto* sounding = CreatePlayableOutput<KindOutput>(*graph, 4u, int32_t(kPlayableKindAudio));
    sounding->Handle();
    sounding->SetReferenceObject(asset);

    director.BindOutputs();
    EXPECT_EQ(unbound->GetUserData(), kept);
    EXPECT_FALSE(anonymous->HasUserData());
    ASSERT_EQ(animation.m_Calls.size(), 1u);
    EXPECT_EQ(animation.m_Calls[0].output, animated);
    // The asset is bound, but to a plain script asset and neither an Animator nor an audio source,
    // so the module is called with 0 rather than not called.
    EXPECT_EQ(animation.m_Calls[0].target, 0);
    ASSERT_EQ(audio.m_Calls.size(), 1u);
    EXPECT_EQ(audio.m_Calls[0].output, sounding);
    EXPECT_EQ(audio.m_Calls[0].target, 0);

    // Letting the graph go lets go of the animation and audio targets, script outputs aside.
    animation.m_Calls.clear();
    audio.m_Calls.clear();
    director.Stop();
    ASSERT_EQ(animation.m_Calls.size(), 1u);
    EXPECT_EQ(animation.m_Calls[0].output, animated);
    EXPECT_EQ(animation.m_Calls[0].target, 0);
    ASSERT_EQ(audio.m_Calls.size(), 1u);
    EXPECT_EQ(audio.m_Calls[0].output, sounding);
    EXPECT_EQ(audio.m_Calls[0].target, 0);
}

// Play leaves the default output unbound even though the asset already has a binding, unlike the
// asset's own output in the case above. A later BindOutputs finds it through its reference object,
// the asset.
TEST_F(PlayableDirectorPlaybackTest, TheDefaultOutputIsBoundOnlyByALaterBinding)
{
    const int32_t asset = MakeAsset("GraphAsset");
    PlayableDirector& director = MakeDirector(asset);
    Object* bound = FindRegisteredObject(MakeAsset("PlainScriptAsset"));
    director.SetSceneBinding(FindRegisteredObject(asset), bound);
    director.Play();
    ASSERT_NE(GraphOf(director), nullptr);
    PlayableOutput* root = GraphOf(director)->GetOutput(0);
    EXPECT_FALSE(root->HasUserData());
    director.BindOutputs();
    EXPECT_EQ(root->GetUserData(), GetOrCreateManagedWrapper(bound));
}

TEST_F(PlayableDirectorPlaybackTest, DestroyingThePlayingDirectorFreesItsGraph)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.Play();
    // Copied first: the director dies with its GameObject, so neither it nor its own handle may be
    // read after the call below.
    const PlayableGraphHandle graph = director.GetGraph();
    ASSERT_TRUE(graph.IsValid());
    DestroyObject(director.GetGameObjectPtr());
    EXPECT_FALSE(graph.IsValid());
}

TEST_F(PlayableDirectorPlaybackTest, ADeletedMotionOfABoundAnimatorLetsTheGraphGo)
{
    PlayableDirector& director = MakeDirector(MakeAsset("GraphAsset"));
    director.Play();
    const PlayableGraphHandle graph = director.GetGraph();
    ASSERT_TRUE(graph.IsValid());
    PlayableDirector::InitializeClass();
    GetMessageHandlerTable().Build();
    // The message comes through a user list the director is linked into, as an Animator's.
    ObjectLinkList directorEnd(&director, kMemDirector);
    ObjectLinkList animatorUsers(director.GetGameObjectPtr(), kMemDirector);
    animatorUsers.AddLink(directorEnd);
    animatorUsers.SendToAll(g_OnDidDeleteMotionMessage);
    EXPECT_FALSE(graph.IsValid());
    EXPECT_FALSE(director.GetGraph().IsValid());
    EXPECT_EQ(director.GetCurrentState(), PlayableDirector::kPlaying);
}
