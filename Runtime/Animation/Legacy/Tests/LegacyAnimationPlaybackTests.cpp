// The legacy Animation component played from scripts on the real managed runtime, frame by frame
// through the frame list's player-loop entry and a time manager of the test's own, with a script
// that logs the states after each frame's update: cross-fades, queued clones, play modes, stop,
// rewind and sample on unbuilt states, wrap modes reaching clones, and the clip list's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Legacy/Tests/HermiteReference.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// The x keys of every clip the fixture makes.
const std::vector<HermiteKey> kClipKeys = {{0, 0, 1, 1}, {1, 1, 1, 1}};

// Every clip of the fixture is one second long, so dropping the whole seconds gives the loop's own
// time: 1.25 becomes 0.25. The keys lie on x = t, which makes the result 0.25 as well.
double ExpectedLoopedX(double time)
{
    return EvaluateKeys(kClipKeys, time - std::floor(time));
}

// Fixture with one actor whose Animation holds the clips walk, run and loop. Tests act through
// managed calls on m_Managed, as a script would, and check the native states directly or read the
// text a logger script wrote after the update. The logger lists the states in the order the clips
// were added, with queued clones after them.
class LegacyPlaybackTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before its scene is used.
        if (HasFatalFailure())
            return;
        m_SavedSlots = GetPlayerLoopSlots();
        m_SavedState = GetPlayerLoopState();
        FillGlobalManagerTableTypes();
        m_Time = InstallLegacyTestTimeManager(m_SavedTime);
        ASSERT_NE(m_Time, nullptr);
        PlayWorld();
        GetPlayerLoopState().worldPlayingThisFrame = true;
        Animation::InitializeClass();
        m_Walk = MakeLegacyLineClip("walk", kWrapDefault);
        m_Run = MakeLegacyLineClip("run", kWrapDefault);
        m_Loop = MakeLegacyLineClip("loop", kWrapLoop);
        m_Actor = &m_Scene.MakeGameObject("Actor");
        m_Animation = AddAnimation(*m_Actor, {m_Walk, m_Run, m_Loop});
        m_Managed = GetOrCreateManagedWrapper(m_Animation);
        // Empties the log, so each test sees just the lines of its own frames.
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        // Clips added under their own names are listed as they are and not copied, so the fixture
        // has to destroy them. A test that makes further clips destroys those itself.
        for (AnimationClip* clip : {m_Walk, m_Run, m_Loop})
            DestroyObjectInstance(clip);
        Animation::CleanupClass();
        GetTypeTreeCache().Clear();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
        AnimationSceneTest::TearDown();
        // Put back after the base fixture has torn down, so nothing it does can change the
        // restored values.
        GetPlayerLoopSlots() = m_SavedSlots;
        GetPlayerLoopState() = m_SavedState;
    }

    Animation* AddAnimation(GameObject& gameObject, std::initializer_list<AnimationClip*> clips)
    {
        Animation* animation = static_cast<Animation*>(gameObject.AddComponentByName("Animation", nullptr));
        EXPECT_NE(animation, nullptr);
        for (AnimationClip* clip : clips)
            animation->AddClip(*clip, clip->GetName());
        return animation;
    }

    /// One frame: the time moves on by `seconds`, the frame list updates, then the scripts run.
    void Frame(double seconds = 0.25)
    {
        // The time manager takes the absolute time and the scene takes the step. The order lets
        // the scripts log the states that this frame's update left behind. The fixed list's entry
        // is not called here, so a component that animates physics would stand still.
        m_Now += seconds;
        m_Time->SetFrameTime(m_Now);
        GetPlayerLoopSlots().entries[kPlayerLoopEntryLegacyAnimations]();
        m_Scene.RunFrame(seconds);
    }

    // Builds the argument array for a static script method: the component, then the name, then the
    // value. Strings are passed as objects and values by address. Without a name the value moves
    // up into its place, as in SetWrapMode, which takes the component and the mode.
    ScriptingObjectPtr Call(const char* method, void* name = nullptr, void* value = nullptr)
    {
        void* arguments[] = {m_Managed, name, value};
        if (name == nullptr)
            arguments[1] = value;
        return CallTestScript("LegacyPlaybackCalls", method, arguments);
    }
    bool Play(const char* name, int32_t mode = Animation::kStopSameLayer)
    {
        return Unboxed<bool>(Call("Play", ScriptingStringFromUTF8(name), &mode));
    }
    void CrossFade(const char* name, float fade) { Call("CrossFade", ScriptingStringFromUTF8(name), &fade); }
    // Returns the managed state of the new clone, or null when no state has that name.
    ScriptingObjectPtr PlayQueued(const char* name, int32_t mode = Animation::kStopSameLayer)
    {
        return Call("PlayQueued", ScriptingStringFromUTF8(name), &mode);
    }
    bool IsPlaying(const char* name) { return Unboxed<bool>(Call("IsPlaying", ScriptingStringFromUTF8(name))); }
    int32_t StateCount() { return Unboxed<int32_t>(Call("StateCount")); }
    void SetLayer(const char* name, int32_t layer) { Call("SetLayer", ScriptingStringFromUTF8(name), &layer); }
    // Dereferences at once, so the name must belong to an existing state; a test that expects none
    // calls FindState.
    AnimationState& State(const char* name) { return *m_Animation->FindState(name); }

    PlayerLoopSlots m_SavedSlots{};
    PlayerLoopState m_SavedState{};
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    // Sum of all frame steps so far. For a state played before the first frame it is also the time
    // since it was played.
    double m_Now = 0.0;
    AnimationClip* m_Walk = nullptr;
    AnimationClip* m_Run = nullptr;
    AnimationClip* m_Loop = nullptr;
    GameObject* m_Actor = nullptr;
    Animation* m_Animation = nullptr;
    ScriptingObjectPtr m_Managed = nullptr;
};
} // namespace

TEST_F(LegacyPlaybackTest, AnUnknownNameIsReportedOnceAndChangesNothing)
{
    LogCapture log;
    EXPECT_FALSE(Play("missing"));
    EXPECT_EQ(log.CountContaining("The animation state missing could not be played because it couldn't be found!\nPlease attach "
                                  "an animation clip with the name 'missing' or call this function only for existing animations."),
        1u);
    EXPECT_EQ(PlayQueued("missing"), nullptr);
    CrossFade("missing", 0.5f);
    // One report each from Play, PlayQueued and CrossFade.
    EXPECT_EQ(log.CountContaining("couldn't be found"), 3u);
    EXPECT_FALSE(m_Animation->IsPlaying());
    // The failed calls have built the three states but added no clone.
    EXPECT_EQ(m_Animation->GetStates().size(), 3u);
}

TEST_F(LegacyPlaybackTest, ACrossFadeOfAtMostAMillisecondSwitchesAtOnceAndALongerOneFades)
{
    m_Scene.AddScript(*m_Actor, "LegacyPlaybackLogger");
    ASSERT_TRUE(Play("loop"));
    Frame();
    EXPECT_EQ(TakeBehaviourLog(), "walk=off;run=off;loop=1;");
    // A fade of exactly 0.001 s still counts as a switch, while the 0.0011 s further down is a
    // real fade; together they pin the limit.
    CrossFade("walk", 0.001f);
    Frame();
    EXPECT_EQ(TakeBehaviourLog(), "walk=1;run=off;loop=off;") << "switched at once";
    EXPECT_EQ(State("loop").GetTime(), 0.0) << "the other state stopped, rewound";

    CrossFade("loop", 0.0011f);
    EXPECT_TRUE(State("walk").IsEnabled()) << "fading, not stopped";
    EXPECT_EQ(State("loop").GetWeight(), 0.0f);
    EXPECT_TRUE(State("loop").IsFading());
    // The fade has run 0.0005 / 0.0011 = 0.4545 of its length, so loop is logged as 0.455 and walk
    // has the remaining 0.545.
    Frame(0.0005);
    EXPECT_EQ(TakeBehaviourLog(), "walk=0.545;run=off;loop=0.455;");
    // Both blended by their weights, which sum to 1, at their own times.
    const AnimationState& walk = State("walk");
    const AnimationState& loop = State("loop");
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x,
        walk.GetWeight() * EvaluateKeys(kClipKeys, walk.GetTime()) + loop.GetWeight() * ExpectedLoopedX(loop.GetTime()), 1e-6);
    // Now 0.0015 s have passed, more than the fade's 0.0011 s, so loop has full weight and walk is
    // stopped.
    Frame(0.001);
    EXPECT_EQ(TakeBehaviourLog(), "walk=off;run=off;loop=1;");
}

TEST_F(LegacyPlaybackTest, AQueuedCloneWaitsForItsLayerAndALoopingStateNeverLetsItStart)
{
    m_Scene.AddScript(*m_Actor, "LegacyPlaybackLogger");
    // Two clones on one layer: each waits until nothing else on that layer plays, so they run one
    // after the other in the order they were queued.
    ScriptingObjectPtr first = PlayQueued("walk");
    ScriptingObjectPtr second = PlayQueued("run");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Frame();
    EXPECT_EQ(TakeBehaviourLog(), "walk=off;run=off;loop=off;walk - Queued Clone=1;run - Queued Clone=off;")
        << "nothing plays: the first starts in the next update, the second waits for it";
    // The first clone is still inside its one second after this frame, and past it after the next
    // step of 0.6 s.
    Frame(0.5);
    EXPECT_EQ(TakeBehaviourLog(), "walk=off;run=off;loop=off;walk - Queued Clone=1;run - Queued Clone=off;");
    // The first clone ends after 1 s and is deleted; the second starts in the same update.
    Frame(0.6);
    EXPECT_EQ(TakeBehaviourLog(), "walk=off;run=off;loop=off;run - Queued Clone=1;");
    // The state run itself is off in the log above; the query finds it through its clone.
    EXPECT_TRUE(IsPlaying("run")) << "a clone plays under its source's name";

    // Behind a looping state a queued clone never starts.
    ASSERT_TRUE(Play("loop", Animation::kStopAll));
    PlayQueued("walk");
    // Twelve frames of 0.25 s are three full rounds of the loop, so the clone would have had three
    // ends to start at. The log is read once, after all of them.
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(TakeBehaviourLog().find("walk - Queued Clone=1"), std::string::npos);
    EXPECT_FALSE(IsPlaying("walk"));
}

TEST_F(LegacyPlaybackTest, PlayModeFourStopsEveryLayerAndClearsTheWholeQueue)
{
    // Puts walk alone on layer 1; run and loop stay on layer 0. A clone takes over the layer of
    // its source, which the last part of the test depends on.
    SetLayer("walk", 1);
    ASSERT_TRUE(Play("walk"));
    ASSERT_TRUE(Play("run"));
    EXPECT_TRUE(State("walk").IsEnabled()) << "mode 0 leaves other layers playing";
    PlayQueued("walk");
    PlayQueued("run");
    ASSERT_EQ(m_Animation->GetQueue().size(), 2u);
    ASSERT_TRUE(Play("loop", Animation::kStopAll));
    EXPECT_FALSE(State("walk").IsEnabled());
    EXPECT_FALSE(State("run").IsEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    Frame();
    // Until that update the list still holds five states, the three sources and the two clones;
    // dropping the queue entries does not delete the clones by itself.
    EXPECT_EQ(m_Animation->GetStates().size(), 3u) << "the dropped clones are deleted in the next update";

    // Mode 0 clears only the entries of the played state's layer.
    PlayQueued("walk");
    PlayQueued("run");
    ASSERT_TRUE(Play("run"));
    // Playing run dropped the clone of run on layer 0 and kept the clone of walk on layer 1.
    ASSERT_EQ(m_Animation->GetQueue().size(), 1u);
    EXPECT_EQ(m_Animation->GetQueue()[0].state->GetParentName(), "walk");
}

TEST_F(LegacyPlaybackTest, StopLeavesWaitingClonesDisabledButCountedAndTheirSourceNotPlaying)
{
    ASSERT_TRUE(Play("run"));
    ASSERT_NE(PlayQueued("walk"), nullptr);
    // Stop empties the queue and leaves the clone as a disabled state. That differs from Play with
    // kStopAll, whose dropped clones the next update deletes.
    Call("Stop");
    EXPECT_FALSE(IsPlaying("walk"));
    EXPECT_EQ(StateCount(), 4) << "the clone stays in the list";
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    Frame();
    Frame();
    EXPECT_EQ(StateCount(), 4) << "never started: never deleted";
    EXPECT_FALSE(m_Animation->IsPlaying());
}

TEST_F(LegacyPlaybackTest, RewindAndSampleOnAComponentWhoseStatesWereNeverBuiltDoNothing)
{
    GameObject& other = m_Scene.MakeGameObject("Other");
    // Adding a clip does not build the states; a later call such as Play or FindState does.
    // Neither rewinding nor sampling may build them as a side effect.
    Animation* unbuilt = AddAnimation(other, {m_Walk});
    // Passes its own wrapper, because the Call helper is tied to the fixture's component.
    void* arguments[] = {GetOrCreateManagedWrapper(unbuilt), ScriptingStringFromUTF8("walk")};
    CallTestScript("LegacyPlaybackCalls", "RewindAndSample", arguments);
    EXPECT_TRUE(unbuilt->GetStates().empty());
    EXPECT_FALSE(unbuilt->IsInManagerList()) << "no states: never listed";
    EXPECT_EQ(other.GetTransform()->GetLocalPosition().x, 0.0f);
}

TEST_F(LegacyPlaybackTest, TheComponentsWrapModeReachesEveryStateQueuedClonesIncluded)
{
    ASSERT_TRUE(Play("walk"));
    // Goes from the managed object back to the native state, so the clone can be checked while it
    // still waits in the queue.
    AnimationState* clone = AnimationState::FromScriptingPointer(GetWrapperNativePointer(PlayQueued("run")));
    ASSERT_NE(clone, nullptr);
    int32_t pingPong = kWrapPingPong;
    Call("SetWrapMode", nullptr, &pingPong);
    for (const AnimationState* state : m_Animation->GetStates())
        EXPECT_EQ(state->GetWrapMode(), kWrapPingPong) << state->GetName().c_str();
    // A ping-pong state has no end, so its stop time is infinite; the clone must have this worked
    // out again although it has not started.
    EXPECT_EQ(clone->GetStopTime(), std::numeric_limits<float>::infinity());
}

TEST_F(LegacyPlaybackTest, RemovingTheClipOfAQueuedCloneDropsItsQueueEntry)
{
    ASSERT_TRUE(Play("run"));
    ASSERT_NE(PlayQueued("walk"), nullptr);
    ASSERT_NE(PlayQueued("walk"), nullptr);
    ASSERT_EQ(m_Animation->GetQueue().size(), 2u);
    // Removing one clip takes the source state and every clone made from it: 3 + 2 = 5 states
    // before, 2 after.
    m_Animation->RemoveClip(m_Walk->GetInstanceID());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_EQ(m_Animation->GetStates().size(), 2u) << "walk and both clones went";
    // The queue is scanned in every update: no entry may point at a deleted clone.
    for (int i = 0; i < 6; ++i)
        Frame();
    // Six frames are 1.5 s, so run has passed its one-second end as well and nothing else was left
    // to start.
    EXPECT_FALSE(m_Animation->IsPlaying());
}

TEST_F(LegacyPlaybackTest, TheClipListReplacesByNameCopiesUnderOtherNamesAndIgnoresOthersClips)
{
    EXPECT_EQ(m_Animation->GetClipCount(), 3);
    EXPECT_TRUE(m_Animation->GetOwnedClips().empty()) << "own names, full ranges: the clips themselves";
    // Builds the states first; otherwise the check after removing the stray clip would have
    // nothing to count.
    m_Animation->EnsureStates();
    AnimationClip* stray = MakeLegacyLineClip("stray", kWrapDefault);
    m_Animation->RemoveClip(stray->GetInstanceID());
    EXPECT_EQ(m_Animation->GetStates().size(), 3u) << "not in the list: the states stay";

    // The new name differs from the clip's own, so the component makes a copy that it owns. The
    // copy takes the place of the old entry at index 0, and the state walk plays the copy from
    // then on.
    m_Animation->AddClip(*m_Run, "walk");
    EXPECT_EQ(m_Animation->GetClipCount(), 3) << "the entry named walk was replaced";
    ASSERT_EQ(m_Animation->GetOwnedClips().size(), 1u);
    // Kept as an id and not as a pointer, so that it can still be looked up after the component
    // and its copy are gone.
    const int32_t copy = m_Animation->GetOwnedClips()[0];
    EXPECT_NE(copy, m_Run->GetInstanceID());
    EXPECT_EQ(m_Animation->GetClips()[0].m_InstanceID, copy);
    EXPECT_EQ(m_Animation->GetStates().size(), 3u);
    EXPECT_EQ(m_Animation->FindState("walk")->GetClipInstanceID(), copy);

    // A clip not marked legacy is refused with the warning.
    AnimationClip* modern = MakeLegacyLineClip("modern", kWrapDefault);
    modern->SetLegacy(false);
    LogCapture log;
    m_Animation->AddClip(*modern, "modern");
    EXPECT_TRUE(log.Contains("The AnimationClip 'modern' used by the Animation component 'Actor' must be marked as Legacy."));
    EXPECT_EQ(m_Animation->GetClipCount(), 3);

    // The copy goes with the component.
    DestroyObject(m_Animation);
    EXPECT_EQ(FindRegisteredObject(copy), nullptr);
    // These two were not copied, so destroying the component has left them alive.
    DestroyObjectInstance(stray);
    DestroyObjectInstance(modern);
}

TEST_F(LegacyPlaybackTest, AClipAddedWithAFrameRangeOrALoopFrameIsACopyCutToThoseFrames)
{
    // 60 frames a second: frames 30 to 15 (swapped) are 0.25 s to 0.5 s of x = t.
    struct Row
    {
        const char* name;
        int32_t first;
        int32_t last;
        bool loop;
        size_t keys;
        float lastKeyTime;
        float lastKeyX;
    };
    // In the first row 15 / 60 = 0.25 s becomes time 0 and 30 / 60 = 0.5 s becomes 0.25, where x
    // is still 0.5. In the second the loop frame adds a third key 1/60 s after the end, back at
    // the first key's x of 0, so the clip closes smoothly.
    const Row rows[] = {
        {"half", 30, 15, false, 2, 0.25f, 0.5f},
        {"looped", 0, 60, true, 3, 1.0f + 1.0f / 60.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        m_Animation->AddClip(*m_Walk, row.name, row.first, row.last, row.loop);
        AnimationClip* copy = nullptr;
        // AddClip gives no clip back, so the copy is searched by name among the owned ids, which
        // also hold the copies of earlier rows.
        for (int32_t id : m_Animation->GetOwnedClips())
        {
            AnimationClip* owned = static_cast<AnimationClip*>(FindRegisteredObject(id));
            if (owned != nullptr && owned->GetName() == core::string(row.name))
                copy = owned;
        }
        ASSERT_NE(copy, nullptr) << row.name;
        ASSERT_EQ(copy->GetPositionCurves().size(), 1u) << row.name;
        const auto& curve = copy->GetPositionCurves()[0].curve;
        // Fatal, because the checks below index the last key through the expected count.
        ASSERT_EQ(size_t(curve.GetKeyCount()), row.keys) << row.name;
        EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f) << row.name;
        EXPECT_FLOAT_EQ(curve.GetKey(int(row.keys) - 1).time, row.lastKeyTime) << row.name;
        EXPECT_NEAR(curve.GetKey(int(row.keys) - 1).value.x, row.lastKeyX, 1e-6) << row.name;
        EXPECT_EQ(m_Walk->GetPositionCurves()[0].curve.GetKeyCount(), 2) << "the source clip stays whole";
    }
}

TEST_F(LegacyPlaybackTest, AComponentWithOnlyNonLegacyClipsHasNoStatesAndWarnsOnEveryBuild)
{
    GameObject& other = m_Scene.MakeGameObject("Other");
    Animation* animation = static_cast<Animation*>(other.AddComponentByName("Animation", nullptr));
    AnimationClip* modern = MakeLegacyLineClip("modern", kWrapDefault);
    animation->AddClip(*modern, "modern");
    // Unmarked after it was added, since AddClip refuses a clip that is not legacy; this is how
    // such a clip gets into the list.
    modern->SetLegacy(false);
    LogCapture log;
    // No state comes out of the build, so the next lookup tries again and warns again: two calls,
    // two warnings.
    EXPECT_EQ(animation->FindState("modern"), nullptr);
    EXPECT_EQ(animation->FindState("modern"), nullptr);
    EXPECT_EQ(log.CountContaining("must be marked as Legacy."), 2u);
    EXPECT_FALSE(animation->IsInManagerList());
    // The component goes before the clip it still lists.
    DestroyObject(animation);
    DestroyObjectInstance(modern);
}

TEST_F(LegacyPlaybackTest, CullingByRenderersWaitsForAVisibleRendererAndThenCatchesUp)
{
    GameObject& culled = m_Scene.MakeGameObject("Culled");
    Animation* animation = AddAnimation(culled, {m_Loop});
    animation->SetCullingType(3);
    EXPECT_EQ(animation->GetCullingType(), 1);
    // Playing succeeds and enables the state even though the component is not listed for updates;
    // the time that passes is made up for later.
    ASSERT_TRUE(animation->Play("loop", Animation::kStopAll));
    EXPECT_FALSE(animation->IsInManagerList()) << "no renderer: never visible";
    Frame();
    Frame();
    EXPECT_EQ(animation->GetUpdateCount(), 0);

    // A mesh renderer in the hierarchy (a mesh renderer without mesh is never visible):
    // collected when the culling type is set again.
    GameObject& body = m_Scene.MakeGameObject("Body", &culled);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    MeshFilter* filter = static_cast<MeshFilter*>(body.AddComponentByName("MeshFilter", nullptr));
    ASSERT_NE(filter, nullptr);
    Renderer* renderer = static_cast<Renderer*>(body.AddComponentByName("MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    // The mesh has to be in place before the renderer can count as visible, and the renderer has
    // to exist before the culling type is set, because that call collects the renderers of the
    // hierarchy.
    filter->SetMesh(mesh);
    animation->SetCullingType(1);
    ASSERT_EQ(animation->GetCullingRenderers().size(), 1u);
    Frame();
    // Being collected is not enough: until the renderer is reported visible the component gets no
    // update.
    EXPECT_EQ(animation->GetUpdateCount(), 0);

    // What the culling's visibility pass calls on a renderer that came into view.
    renderer->BecameVisible();
    EXPECT_TRUE(animation->IsVisible());
    // The update runs inside BecameVisible, without a frame. Three frames of 0.25 s have passed
    // since Play, so the state jumps to 0.75 and x to 0.75.
    EXPECT_EQ(animation->GetUpdateCount(), 1) << "caught up at once";
    EXPECT_NEAR(animation->FindState("loop")->GetTime(), m_Now, 1e-9) << "by the whole time since it was played";
    EXPECT_NEAR(culled.GetTransform()->GetLocalPosition().x, ExpectedLoopedX(m_Now), 1e-6) << "and posed there";
    Frame();
    // Back on the list, so the ordinary frame update reaches it again.
    EXPECT_EQ(animation->GetUpdateCount(), 2);
    renderer->BecameInvisible();
    EXPECT_FALSE(animation->IsInManagerList());
    Frame();
    EXPECT_EQ(animation->GetUpdateCount(), 2);

    // A destroyed renderer leaves the list.
    DestroyObject(renderer);
    EXPECT_TRUE(animation->GetCullingRenderers().empty());
    DestroyObjectInstance(mesh);
}

TEST_F(LegacyPlaybackTest, ASyncedLayerSharesOneNormalizedTimeAndSpeedUnlessItsWeightsAreZero)
{
    AnimationClip* slow = MakeLegacyLineClip("slow", kWrapLoop);
    // Extends the line x = t to two seconds, so this state is twice as long as loop and the two
    // can share a normalized time just by running at different speeds.
    slow->GetPositionCurves()[0].curve.AddKey(Keyframe<Vector3f>(2.0f, Vector3f(2, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    slow->InvalidateRange();
    m_Animation->AddClip(*slow, "slow");
    m_Animation->SyncLayer(0);
    ASSERT_TRUE(Play("loop"));
    // Brings slow to full weight in no time and leaves loop running, so both states take part in
    // the sync.
    m_Animation->Blend("slow", 1.0f, 0.0f);
    AnimationState& loop = State("loop");
    AnimationState& twoSeconds = State("slow");
    // Weights 1 and 1: normalized speed (1/1 + 1/2) / 2 = 0.75, so 0.75 and 1.5 s per second.
    Frame(0.25);
    Frame(0.25);
    EXPECT_NEAR(loop.GetTime() / loop.GetLength(), twoSeconds.GetTime() / twoSeconds.GetLength(), 1e-6);
    // The synced speed is the shared normalized speed times the state's length: 0.75 * 1 and 0.75
    // * 2. It is held apart from the speed that scripts set.
    EXPECT_FLOAT_EQ(loop.GetSyncedSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(twoSeconds.GetSyncedSpeed(), 1.5f);
    EXPECT_EQ(loop.GetSpeed(), 1.0f) << "the scripts' speed stays";

    // All weights 0: times and speeds are left alone.
    loop.SetWeight(0.0f);
    twoSeconds.SetWeight(0.0f);
    loop.SetTime(0.1);
    twoSeconds.SetTime(0.7);
    // The synced speeds are put back to 1, because the update no longer touches them. With 1 the
    // times advance plainly, 0.1 + 0.25 = 0.35 and 0.7 + 0.25 = 0.95; the old 0.75 would have
    // brought loop to 0.2875.
    loop.SetSyncedSpeed(1.0f);
    twoSeconds.SetSyncedSpeed(1.0f);
    Frame(0.25);
    EXPECT_NEAR(loop.GetTime(), 0.35, 1e-6);
    EXPECT_NEAR(twoSeconds.GetTime(), 0.95, 1e-6);
    // Removed from the component first, so no state refers to the clip when it is destroyed.
    m_Animation->RemoveClip("slow");
    DestroyObjectInstance(slow);
}

TEST_F(LegacyPlaybackTest, AStateThatEndsIsSampledOnceMoreAtItsEndPose)
{
    ASSERT_TRUE(Play("walk"));
    Frame(0.5);
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5);
    // The time reaches 1.25, past the one-second end. By the end of this update the state is
    // disabled, rewound and back at weight 0, so the pose at x = 1 has to come from a sample taken
    // in between; without it the actor would stay at 0.5.
    Frame(0.75);
    EXPECT_FALSE(State("walk").IsEnabled());
    EXPECT_EQ(State("walk").GetTime(), 0.0) << "rewound";
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x, 1.0f, 1e-5) << "the pose it stopped at, not the rewound one";
    EXPECT_EQ(State("walk").GetWeight(), 0.0f) << "its weight is put back after the final sample";
}

// A state set back to the default wrap mode under a looping component stops at its end like a
// once state; its last sample is the end pose its own time stopped at, not the component's loop
// of its rewound time.
TEST_F(LegacyPlaybackTest, AStateOnTheDefaultWrapModeUnderALoopingComponentEndsAtItsEndPose)
{
    // This reaches all of the component's states, so walk is set back to the default mode
    // afterwards.
    m_Animation->SetWrapMode(kWrapLoop);
    ASSERT_TRUE(Play("walk"));
    State("walk").SetWrapMode(kWrapDefault);
    Frame(0.5);
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5);
    Frame(0.75);
    EXPECT_FALSE(State("walk").IsEnabled());
    // Looping the time 1.25 would give 0.25 and the rewound time would give 0; an x of 1 rules out
    // both.
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x, 1.0f, 1e-5);
}

// A clip edited while its state plays (a script setting a curve): the state runs to the new
// end, not the one it read when it started.
TEST_F(LegacyPlaybackTest, AClipLengthenedWhileItsStatePlaysRunsToItsNewEnd)
{
    ASSERT_TRUE(Play("walk"));
    Frame(0.5);
    m_Walk->GetPositionCurves()[0].curve.AddKey(Keyframe<Vector3f>(2.0f, Vector3f(3, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // The key was added straight to the curve, so the clip has to announce the change. The playing
    // state shows the new length at once, before any update.
    m_Walk->NotifyModified(false);
    EXPECT_FLOAT_EQ(State("walk").GetLength(), 2.0f);
    Frame(0.75);
    EXPECT_TRUE(State("walk").IsEnabled()) << "past the old end, before the new one";
    EXPECT_NEAR(State("walk").GetTime(), 1.25, 1e-9);
    // Takes the state to 2.25, past the new end at 2, where the added key holds x = 3.
    Frame(1.0);
    EXPECT_FALSE(State("walk").IsEnabled());
    EXPECT_NEAR(m_Actor->GetTransform()->GetLocalPosition().x, 3.0f, 1e-5) << "its new end pose";
}

TEST_F(LegacyPlaybackTest, LoadingInPlayPlaysTheDefaultClipAndDeactivationStopsEverything)
{
    m_Animation->SetDefaultClip(m_Loop->GetInstanceID());
    // Stands in for loading the component while the game plays: it looks up the default clip and
    // plays it without a call from a script.
    m_Animation->ApplyLoadedState(0x1);
    EXPECT_TRUE(m_Animation->IsPlaying("loop"));
    EXPECT_TRUE(m_Animation->IsInManagerList());
    m_Animation->SetPlayAutomatically(false);
    // Stops the clip played above, so the next check can tell that loading did not start it again.
    m_Animation->Stop();
    m_Animation->ApplyLoadedState(0x1);
    EXPECT_FALSE(m_Animation->IsPlaying()) << "not automatically";

    // A default clip that no state plays is logged.
    AnimationClip* stray = MakeLegacyLineClip("stray", kWrapDefault);
    m_Animation->SetPlayAutomatically(true);
    // The clip exists but was not added to the component, so no state can play it; that gives a
    // log message and leaves the component idle.
    m_Animation->SetDefaultClip(stray->GetInstanceID());
    LogCapture log;
    m_Animation->ApplyLoadedState(0x1);
    EXPECT_TRUE(log.Contains("Default clip could not be found in attached animations list."));
    EXPECT_FALSE(m_Animation->IsPlaying());

    ASSERT_TRUE(Play("loop"));
    // Gives deactivation all three things to clear: a playing state, a waiting queue entry and the
    // place on the update list.
    PlayQueued("walk");
    m_Actor->Deactivate(0);
    EXPECT_FALSE(m_Animation->IsPlaying());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_FALSE(m_Animation->IsInManagerList());
    DestroyObjectInstance(stray);
}
