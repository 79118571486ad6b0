// Real-time reflection probe refresh on the tracing device: the frames each time slicing takes
// and the faces each frame renders, render IDs, the refused requests (disabled probes, requests
// from inside a capture), bounces, on-load probes waiting for the global illumination, the
// quality switch, the pool of targets and the probe's published texture, removal mid-refresh, and
// the callbacks of scene and screen changes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/Tests/FakeGIRuntime.h"
#include "Runtime/Rendering/Lighting/Tests/ReflectionCaptureTestFixture.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Points at the running fixture's hook, because the registered callback is a plain function
// without access to the fixture. It is null outside SetUp and TearDown.
std::function<void(Camera&)>* s_ProbeRefreshHeardRender = nullptr;

// Both the pointer and the function behind it are checked, since calling an empty std::function
// throws, and the hook is empty unless a test has set it.
void ProbeRefreshHeardRender(Camera& camera)
{
    if (s_ProbeRefreshHeardRender != nullptr && *s_ProbeRefreshHeardRender)
        (*s_ProbeRefreshHeardRender)(camera);
}

// Puts its own time manager and render settings into the global table, so the frame count moves
// only when a test updates the time. Render IDs are frame counts, which makes this the base of
// most expectations below. Tests watch captures through m_OnRender, which is called for each
// camera render, and advance the queue with ProcessFrame.
class ReflectionProbeRefreshTest : public ReflectionCaptureTest
{
protected:
    void SetUp() override
    {
        ReflectionCaptureTest::SetUp();
        GlobalManagerTable& table = GetGlobalManagerTable();
        m_PreviousTime = table.instances[kGlobalManagerTimeManager];
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        table.instances[kGlobalManagerTimeManager] = m_Time;
        m_PreviousSettings = table.instances[kGlobalManagerRenderSettings];
        m_Settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
        m_Settings->Reset();
        table.instances[kGlobalManagerRenderSettings] = m_Settings;
        // With this switch off the queue is not processed at all, so the tests need it on by
        // default.
        m_Quality->SetRealtimeReflectionProbes(true);
        // The pointer is set before registering, so the callback finds the hook from its first
        // call on.
        s_ProbeRefreshHeardRender = &m_OnRender;
        ASSERT_TRUE(GetCallbackRegistry().cameraRender.Register(&ProbeRefreshHeardRender));
    }
    void TearDown() override
    {
        GetCallbackRegistry().cameraRender.Unregister(&ProbeRefreshHeardRender);
        // Cleared after unregistering, so no pointer to this fixture's member stays behind once
        // the fixture is gone.
        s_ProbeRefreshHeardRender = nullptr;
        for (GameObject* gameObject : m_Probes)
            if (FindRegisteredObject(gameObject->GetInstanceID()) == gameObject)
                DestroyGameObject(*gameObject);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        GlobalManagerTable& table = GetGlobalManagerTable();
        // The previous managers go back into the table before the test's own are destroyed, so the
        // table never points at a destroyed object. The probes were destroyed earlier, while the
        // test's managers were still in place.
        table.instances[kGlobalManagerTimeManager] = m_PreviousTime;
        table.instances[kGlobalManagerRenderSettings] = m_PreviousSettings;
        DestroyObjectInstance(m_Time);
        DestroyObjectInstance(m_Settings);
        ReflectionCaptureTest::TearDown();
    }

    /// A listed real-time probe refreshed by script only, 16 texels, at `position`.
    ReflectionProbe& MakeRealtimeProbe(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
        int32_t refreshMode = kReflectionProbeRefreshScriptOnly)
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", "ReflectionProbe"});
        m_Probes.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(position);
        auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(gameObject, *ReflectionProbe::GetClassTypeRecord()));
        EXPECT_NE(probe, nullptr);
        probe->SetResolution(16);
        probe->GetSettings().m_HDR = false;
        probe->SetRefreshMode(refreshMode);
        // The mode is set last. Becoming real-time can queue a refresh at once, for example with
        // the every-frame refresh mode, and by then the resolution and the other settings are in
        // place.
        probe->SetMode(kReflectionProbeRealtime);
        return *probe;
    }
    /// Moves the frame count on, then processes the queue as the end of a frame does.
    void ProcessFrame()
    {
        // Time moves first, so a refresh processed here finishes in a later frame than the one in
        // which it was requested.
        m_Time->Update();
        ProbeManager().ProcessRefreshQueue();
    }
    int32_t FrameCount() const { return m_Time->GetFrameCount(); }
    /// Counts the capture camera's face renders of `body`.
    int32_t CountRenders(const std::function<void()>& body)
    {
        int32_t renders = 0;
        m_OnRender = [&renders](Camera&) { ++renders; };
        body();
        m_OnRender = nullptr;
        return renders;
    }

    TimeManager* m_Time = nullptr;
    RenderSettings* m_Settings = nullptr;
    GameManager* m_PreviousTime = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    std::vector<GameObject*> m_Probes;
    // Objects that a test creates directly and leaves for TearDown to destroy.
    std::vector<Object*> m_Objects;
    std::function<void(Camera&)> m_OnRender;
};
} // namespace

TEST_F(ReflectionProbeRefreshTest, EachTimeSlicingTakesItsFramesAndTheIDIsTheFrameOfTheRequest)
{
    struct Row
    {
        const char* what;
        int32_t slicing;
        std::vector<int32_t> rendersPerFrame;
        /// What processing answers in the last frame: whether a finishing step ran.
        bool lastFrameFinishes;
    };
    // A full refresh is six faces and two filtering steps. One face per step needs 6 + 2 = 8
    // frames, faces together need 1 + 2 = 3, and without slicing the whole refresh runs in one
    // frame. Only the sliced rows end with a finishing step from the queue, hence the different
    // answer in the last row.
    const Row rows[] = {
        {"face per step", kReflectionProbeFacePerStep, {1, 1, 1, 1, 1, 1, 0, 0}, true},
        {"faces together", kReflectionProbeFacesTogether, {6, 0, 0}, true},
        {"no slicing", kReflectionProbeNoSlicing, {6}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ReflectionProbe& probe = MakeRealtimeProbe(row.what);
        // Moves to a new frame, so each row's request gets an ID that no earlier row has used.
        m_Time->Update();
        const int32_t id = probe.RenderProbe(row.slicing, 0, false);
        EXPECT_EQ(id, FrameCount());
        EXPECT_TRUE(probe.IsRefreshPending());
        std::vector<int32_t> renders;
        bool finishing = false;
        for (size_t frame = 0; frame < row.rendersPerFrame.size(); ++frame)
        {
            // Checked ahead of each processed frame, so finishing even one frame early fails.
            EXPECT_FALSE(probe.IsFinishedRendering(id)) << "before processed frame " << frame + 1;
            renders.push_back(CountRenders([&] {
                m_Time->Update();
                finishing = ProbeManager().ProcessRefreshQueue();
            }));
        }
        EXPECT_EQ(renders, row.rendersPerFrame);
        EXPECT_EQ(finishing, row.lastFrameFinishes);
        EXPECT_TRUE(probe.IsFinishedRendering(id));
        EXPECT_FALSE(probe.IsRefreshPending());
        EXPECT_EQ(probe.GetLastFinishedFrame(), FrameCount());
        // Both queues must be empty again, or steps left over would run in the next row's frames
        // and spoil its counts.
        EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 0u);
        EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 0u);
    }
}

TEST_F(ReflectionProbeRefreshTest, ARequestWhilePendingAnswersThePendingIDUnlessForced)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe");
    m_Time->Update();
    const int32_t first = probe.RenderProbe(kReflectionProbeFacePerStep, 0, false);
    m_Time->Update();
    // The frame count has moved on, yet the answer is the older ID: an unforced request joins the
    // pending refresh and adds no steps.
    EXPECT_EQ(probe.RenderProbe(kReflectionProbeFacePerStep, 0, false), first);
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 8u) << "one sequence: six faces and two filtering steps";

    // Forcing gives a new ID, the current frame, and queues a second set of 8 steps behind the
    // first.
    const int32_t forced = probe.RenderProbe(kReflectionProbeFacePerStep, 0, true);
    EXPECT_EQ(forced, first + 1);
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 16u) << "the old steps stay queued";
    // The whole refresh finishes once and answers both IDs.
    for (int32_t frame = 0; frame < 16 && !probe.IsFinishedRendering(forced); ++frame)
        ProcessFrame();
    // The older ID counts as finished as well, because a refresh that ends in a later frame
    // answers every request made before it. The bound of 16 frames keeps a stuck refresh from
    // looping for ever.
    EXPECT_TRUE(probe.IsFinishedRendering(first));
    EXPECT_TRUE(probe.IsFinishedRendering(forced));
    // A whole refresh is queued once per probe.
    probe.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    probe.RenderProbe(kReflectionProbeNoSlicing, 0, true);
    // Unlike the sliced steps, a forced whole refresh does not pile up: the probe already has one
    // waiting.
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 1u);
}

TEST_F(ReflectionProbeRefreshTest, RequestsFromInsideACaptureAreRefusedWithOneWarningEach)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Busy");
    ReflectionProbe& other = MakeRealtimeProbe("Probe Other");
    probe.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    int32_t tries = 0;
    // Runs inside the first probe's capture. The hook is called once per face, so the counter
    // limits it to a single request; otherwise there would be six times the warnings.
    m_OnRender = [&](Camera&) {
        if (tries++ == 0)
            other.RenderProbe(kReflectionProbeFacePerStep, 0, false);
    };
    LogCapture log;
    ProcessFrame();
    m_OnRender = nullptr;
    EXPECT_EQ(log.CountContaining("Reflection Probe 'Probe Other' cannot schedule a refresh at this point. Recursive "
                                  "rendering has been detected."),
        8u) << "each of the six face steps and two filtering steps is refused";
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 0u);
    EXPECT_FALSE(other.IsRefreshPending()) << "nothing was queued, so nothing is pending";
    // After processing, requests are taken again.
    other.RenderProbe(kReflectionProbeFacesTogether, 0, false);
    // Faces together make three steps: one for the six faces and two for filtering.
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 3u);
}

TEST_F(ReflectionProbeRefreshTest, ADisabledProbeIsWarnedAboutGetsNoStepsAndNeverFinishes)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Off");
    probe.SetEnabled(false);
    LogCapture log;
    m_Time->Update();
    const int32_t id = probe.RenderProbe(kReflectionProbeFacesTogether, 0, false);
    // The request still answers with the current frame's number although nothing was queued, so an
    // ID alone does not mean that a refresh is on its way.
    EXPECT_EQ(id, FrameCount());
    EXPECT_EQ(log.CountContaining("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 0u);
    EXPECT_FALSE(probe.IsRefreshPending());
    ProcessFrame();
    EXPECT_FALSE(probe.IsFinishedRendering(id));
    // Enabled again, the next request is a new one.
    probe.SetEnabled(true);
    m_Time->Update();
    EXPECT_EQ(probe.RenderProbe(kReflectionProbeNoSlicing, 0, false), FrameCount());
    ProcessFrame();
    // This is the ID of the refused request. It turns finished now because the new refresh ended
    // in a later frame.
    EXPECT_TRUE(probe.IsFinishedRendering(id));
}

TEST_F(ReflectionProbeRefreshTest, EveryBounceRendersTheFacesAgainAndOneBounceHidesTheProbesFromEachOther)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Bounced");
    ReflectionProbe& neighbour = MakeRealtimeProbe("Probe Neighbour", Vector3f(20.0f, 0.0f, 0.0f));
    // The neighbour has a texture of its own to hide.
    neighbour.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    ProcessFrame();
    ASSERT_TRUE(neighbour.IsRealtimeTextureValid());
    // The snapshot's entries are rebuilt so that they hold the texture the neighbour has just
    // published.
    ProbeManager().RebuildEntries();
    const int32_t neighbourEntry = int32_t(neighbour.GetEntryIndex());
    const int32_t published = ProbeManager().GetSnapshot().entries[size_t(neighbourEntry)].textureID;
    // If the neighbour showed the black cube to begin with, the check that it is hidden during the
    // capture would prove nothing.
    ASSERT_NE(published, int32_t(GetBuiltinBlackCubeTextureID()));

    struct Row
    {
        int32_t bounces;
        int32_t renders;
        int32_t neighbourDuringCapture;
    };
    // One bounce renders 6 faces with the neighbour shown as the black cube. Two bounces render 2
    // * 6 = 12 faces, and the neighbour's published texture stays visible through both.
    const Row rows[] = {{1, 6, int32_t(GetBuiltinBlackCubeTextureID())}, {2, 12, published}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bounces);
        m_Settings->SetReflectionBounces(row.bounces);
        probe.RenderProbe(kReflectionProbeNoSlicing, 0, true);
        std::vector<int32_t> seen;
        int32_t renders = 0;
        m_OnRender = [&](Camera&) {
            ++renders;
            // Read during the capture, since the entry is back to its published texture once
            // processing returns.
            seen.push_back(ProbeManager().GetSnapshot().entries[size_t(neighbourEntry)].textureID);
        };
        m_Time->Update();
        // Taken after the time update, so this is the processing frame's number, one past the
        // request's. Being finished for it means that both bounces ended within that frame.
        const int32_t id = FrameCount();
        ProbeManager().ProcessRefreshQueue();
        m_OnRender = nullptr;
        EXPECT_EQ(renders, row.renders);
        for (int32_t textureID : seen)
            EXPECT_EQ(textureID, row.neighbourDuringCapture);
        EXPECT_EQ(ProbeManager().GetSnapshot().entries[size_t(neighbourEntry)].textureID, published) << "restored";
        EXPECT_TRUE(probe.IsFinishedRendering(id)) << "in the one frame";
    }
}

TEST_F(ReflectionProbeRefreshTest, AnOnLoadProbeWaitsForTheGlobalIlluminationAnEveryFrameProbeDoesNot)
{
    // The GI's convergence is set by hand here: the real runtime sits above this layer, and the
    // probe's wait is what is tested, not how the GI converges.
    FakeGIRuntime runtime;
    runtime.Install();
    runtime.SetConverged(false);
    ReflectionProbe& onLoad = MakeRealtimeProbe("Probe On Load", Vector3f(0.0f, 0.0f, 0.0f), kReflectionProbeRefreshOnLoad);
    ReflectionProbe& everyFrame =
        MakeRealtimeProbe("Probe Every Frame", Vector3f(5.0f, 0.0f, 0.0f), kReflectionProbeRefreshEveryFrame);
    // Without slicing, the every-frame probe can request and finish within one update, which lets
    // the check below compare it with the current frame.
    everyFrame.SetTimeSlicingMode(kReflectionProbeNoSlicing);
    onLoad.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    m_Time->Update();
    ProbeManager().Update();
    EXPECT_TRUE(onLoad.IsRefreshPending());
    // One step is left, and the every-frame probe has finished, so the waiting step does not hold
    // up other probes in the queue.
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 1u) << "the on-load probe waits";
    EXPECT_TRUE(everyFrame.IsFinishedRendering(FrameCount()));

    runtime.SetConverged(true);
    m_Time->Update();
    ProbeManager().Update();
    EXPECT_FALSE(onLoad.IsRefreshPending());
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 0u);

    // Without a runtime there is nothing to wait for.
    SetGIRuntimeManager(nullptr);
    // Forced, so that a new refresh is queued whatever the state of the earlier one.
    onLoad.RenderProbe(kReflectionProbeNoSlicing, 0, true);
    ProcessFrame();
    EXPECT_FALSE(onLoad.IsRefreshPending());
}

TEST_F(ReflectionProbeRefreshTest, WithRealtimeProbesOffInTheQualityLevelNothingRunsAndRequestsStayPending)
{
    // Switched off before the probe is made, so the refresh that its creation queues cannot run.
    m_Quality->SetRealtimeReflectionProbes(false);
    // Becoming a real-time every-frame probe queues its first whole refresh.
    ReflectionProbe& probe = MakeRealtimeProbe("Probe", Vector3f(0.0f, 0.0f, 0.0f), kReflectionProbeRefreshEveryFrame);
    ASSERT_TRUE(probe.IsRefreshPending());
    const int32_t pendingID = probe.GetPendingRenderID();
    int32_t renders = 0;
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        m_Time->Update();
        // Each update would make the every-frame probe ask again; those requests must join the
        // pending one instead of adding to the queue.
        renders += CountRenders([] { ProbeManager().Update(); });
        EXPECT_FALSE(ProbeManager().ProcessRefreshQueue());
    }
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(probe.IsRefreshPending());
    EXPECT_EQ(probe.GetPendingRenderID(), pendingID) << "the every-frame requests answered the pending one";
    // A request with another kind of slicing also joins the pending refresh: it gets the same ID
    // and adds no sliced steps.
    EXPECT_EQ(probe.RenderProbe(kReflectionProbeFacesTogether, 0, false), pendingID);
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 1u);
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 0u);

    m_Quality->SetRealtimeReflectionProbes(true);
    m_Time->Update();
    // Six renders, not twelve or more: the refresh held back since creation runs once, and the
    // requests made meanwhile add nothing to it.
    EXPECT_EQ(CountRenders([] { ProbeManager().Update(); }), 6);
    EXPECT_FALSE(probe.IsRefreshPending());
    EXPECT_TRUE(probe.IsFinishedRendering(FrameCount()));
}

TEST_F(ReflectionProbeRefreshTest, TheResultBecomesTheProbesTextureOrTheTargetTexture)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Published");
    // No baked texture is assigned, so the probe answers 0 until a refresh has been published.
    EXPECT_EQ(probe.GetTexture(), 0) << "the baked texture until a refresh finished";
    probe.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    ProcessFrame();
    const int32_t realtime = probe.GetRealtimeTextureID();
    ASSERT_NE(realtime, 0);
    EXPECT_EQ(probe.GetTexture(), realtime);
    auto* texture = static_cast<RenderTexture*>(FindRegisteredObject(realtime));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDimension(), kRTDimensionCube);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    // The snapshot stores the texture's own texture ID, while the probe hands out the instance ID
    // of the object. The two must not be compared directly.
    EXPECT_EQ(ProbeManager().GetSnapshot().entries[size_t(probe.GetEntryIndex())].textureID, int32_t(texture->GetTextureID()));

    // A target texture takes the result and the probe's own texture goes.
    RenderTextureDescriptor desc = Desc(32, 32);
    desc.dimension = kRTDimensionCube;
    desc.depthFormat = 0;
    RenderTexture* target = MakeRenderTexture(desc);
    ASSERT_TRUE(RenderTexture::EnsureCreated(target));
    // The target is passed by instance ID and applies from this request on.
    probe.RenderProbe(kReflectionProbeNoSlicing, target->GetInstanceID(), false);
    ProcessFrame();
    EXPECT_EQ(probe.GetTexture(), target->GetInstanceID());
    EXPECT_EQ(probe.GetRealtimeTextureID(), 0);
    // Publishing into a target does more than hide the earlier texture: the object the probe owned
    // is destroyed, so an ID kept from before finds nothing.
    EXPECT_EQ(FindRegisteredObject(realtime), nullptr);
}

TEST_F(ReflectionProbeRefreshTest, TargetsArePooledByTheirKeyAndFreeOnesGoWithTheActiveScene)
{
    ReflectionProbe& a = MakeRealtimeProbe("Probe A");
    ReflectionProbe& b = MakeRealtimeProbe("Probe B", Vector3f(20.0f, 0.0f, 0.0f));
    ReflectionProbe& larger = MakeRealtimeProbe("Probe Larger", Vector3f(40.0f, 0.0f, 0.0f));
    larger.SetResolution(32);
    // Equal settings give equal keys wherever the probes stand; a different resolution alone is
    // enough to separate them.
    EXPECT_EQ(ComputeProbeTargetsKey(a), ComputeProbeTargetsKey(b));
    EXPECT_FALSE(ComputeProbeTargetsKey(a) == ComputeProbeTargetsKey(larger));

    a.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    ProcessFrame();
    ASSERT_EQ(ProbeManager().GetTargetPool().size(), 1u);
    EXPECT_TRUE(ProbeManager().GetTargetPool()[0]->free) << "returned when the refresh published";
    b.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    ProcessFrame();
    // The first probe returned its record on publishing, so the second one rents that record and
    // the pool does not grow. The larger probe below has another key and needs a second record.
    EXPECT_EQ(ProbeManager().GetTargetPool().size(), 1u) << "the same key reuses the free record";
    larger.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    ProcessFrame();
    EXPECT_EQ(ProbeManager().GetTargetPool().size(), 2u);

    // A refresh half done keeps its targets through the scene change.
    a.RenderProbe(kReflectionProbeFacePerStep, 0, false);
    ProcessFrame();
    // One of eight steps has run, so the probe still holds the record it rented, which is the
    // first in the pool.
    ReflectionProbeCaptureRecord* rented = a.GetRentedTargets();
    ASSERT_NE(rented, nullptr);
    // The ID is noted before the scene change, because the free record it is read from is removed
    // by it.
    const int32_t freeTexture = ProbeManager().GetTargetPool()[1]->captureTexture;
    ProbeManager().OnActiveSceneChanged();
    ASSERT_EQ(ProbeManager().GetTargetPool().size(), 1u);
    EXPECT_EQ(ProbeManager().GetTargetPool()[0], rented);
    EXPECT_EQ(FindRegisteredObject(freeTexture), nullptr) << "the pool made it, the pool destroyed it";
}

TEST_F(ReflectionProbeRefreshTest, ProbeTextureSizesAreClampedWithWarningsNamingTheProbe)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Sized");
    struct Row
    {
        int32_t resolution;
        int32_t targetWidth;
        int32_t size;
        const char* warning;
    };
    // The first row raises 8 to 16. In the second, the target's width of 4096 counts in place of
    // the probe's 64 and is cut to 2048. The last is within the limits and must stay silent.
    const Row rows[] = {
        {8, 0, 16, "The minimum cubemap resolution is 16. The reflection probe 'Probe Sized' will use this resolution "
                   "instead when baking the cubemap."},
        {64, 4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Probe Sized' will use this "
                         "resolution instead when baking the cubemap."},
        {64, 0, 64, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        probe.SetResolution(row.resolution);
        int32_t targetID = 0;
        if (row.targetWidth != 0)
        {
            // Only its width is read: it need not exist on the device.
            RenderTextureDescriptor desc = Desc(row.targetWidth, row.targetWidth);
            desc.dimension = kRTDimensionCube;
            targetID = MakeRenderTexture(desc)->GetInstanceID();
        }
        // Nothing processes the queue in this test, so the request of the row before is still
        // pending. Without forcing, this one would merely join it.
        probe.RenderProbe(kReflectionProbeFacesTogether, targetID, true);
        // Capturing starts after the request, so the count covers the warnings of creating the
        // texture and nothing earlier.
        LogCapture log;
        RenderTexture* texture = probe.CreateProbeTexture(false);
        ASSERT_NE(texture, nullptr);
        // The created texture belongs to the caller, so it is handed to the fixture to be
        // destroyed.
        m_Objects.push_back(texture);
        EXPECT_EQ(texture->GetWidth(), row.size);
        EXPECT_EQ(texture->GetDepthFormat(), 0);
        if (row.warning != nullptr)
            EXPECT_EQ(log.CountContaining(row.warning), 1u);
        else
            EXPECT_EQ(log.CountContaining("cubemap resolution"), 0u);
    }
}

TEST_F(ReflectionProbeRefreshTest, AProbeLeavingTheListMidRefreshDropsItsStepsAndReturnsItsTargets)
{
    ReflectionProbe& leaving = MakeRealtimeProbe("Probe Leaving");
    ReflectionProbe& staying = MakeRealtimeProbe("Probe Staying", Vector3f(20.0f, 0.0f, 0.0f));
    // Staying queues 3 sliced steps and leaving 8, in that order. The forced whole refreshes go to
    // the other queue, which is worked off in the same frame as a single sliced step, so 11 - 1 =
    // 10 remain.
    const int32_t stayingID = staying.RenderProbe(kReflectionProbeFacesTogether, 0, false);
    leaving.RenderProbe(kReflectionProbeFacePerStep, 0, false);
    staying.RenderProbe(kReflectionProbeNoSlicing, 0, true);
    leaving.RenderProbe(kReflectionProbeNoSlicing, 0, true);
    ProcessFrame();
    // Both whole refreshes ran; the sliced queue holds staying's 2 remaining steps, then leaving's 8.
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 10u);
    // Adds 8 more steps for the leaving probe, 18 in all. The next frame takes one from the front,
    // which is one of staying's, so 17 are left: 1 of staying's and 16 of leaving's.
    leaving.RenderProbe(kReflectionProbeFacePerStep, 0, true);
    ProcessFrame();
    // Disabling takes the probe off the list and must remove its steps from both requests, not
    // just those of the latest one.
    leaving.SetEnabled(false);
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 1u) << "staying's finishing step alone";
    EXPECT_EQ(leaving.GetRentedTargets(), nullptr);
    // A record that is neither free nor held by the staying probe would be lost to the pool, since
    // no probe would ever return it.
    for (ReflectionProbeCaptureRecord* record : ProbeManager().GetTargetPool())
        EXPECT_TRUE(record->free || record == staying.GetRentedTargets());
    ProcessFrame();
    EXPECT_TRUE(staying.IsFinishedRendering(stayingID));
}

TEST_F(ReflectionProbeRefreshTest, ACaptureThatSwitchesItsProbeOffEndsThatRefreshAndTheNextProbeStillRuns)
{
    ReflectionProbe& first = MakeRealtimeProbe("Probe First");
    ReflectionProbe& second = MakeRealtimeProbe("Probe Second", Vector3f(20.0f, 0.0f, 0.0f));
    // Two bounces make it visible where the refresh stops: the interrupted probe could have
    // rendered 12 faces.
    m_Settings->SetReflectionBounces(2);
    first.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    second.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    int32_t renders = 0;
    m_OnRender = [&](Camera&) {
        // Switches the probe off from within its own first face render. The bounce in progress
        // still renders its 6 faces, the second bounce is not started, and nothing is published
        // for this probe.
        if (++renders == 1)
            first.GetGameObjectPtr()->SetActive(false);
    };
    m_Time->Update();
    ProbeManager().ProcessRefreshQueue();
    m_OnRender = nullptr;
    EXPECT_EQ(renders, 6 + 12) << "the first capture ends its refresh; the second probe renders both bounces";
    EXPECT_FALSE(first.IsRealtimeTextureValid());
    EXPECT_TRUE(second.IsFinishedRendering(FrameCount()));
}

TEST_F(ReflectionProbeRefreshTest, SettersAndEnablingQueueWholeRefreshesOfEveryFrameProbes)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe");
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 0u) << "script-only probes wait for the script";
    probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 1u);
    EXPECT_TRUE(probe.IsRefreshPending());
    probe.SetEnabled(false);
    // Disabling a probe also takes its whole refresh out of the queue, so enabling it again starts
    // from one step, not two.
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 0u);
    probe.SetEnabled(true);
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 1u) << "enabling queues it again";
    ProcessFrame();

    // A new screen size refreshes every listed probe at once, whatever its mode.
    ReflectionProbe& scriptOnly = MakeRealtimeProbe("Probe Script", Vector3f(20.0f, 0.0f, 0.0f));
    GetCallbackRegistry().resolutionChanged.Invoke(640, 480, false);
    // The frame before emptied the queue, so the two steps are one for each listed probe,
    // including the one refreshed by script only.
    EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 2u);
    EXPECT_TRUE(scriptOnly.IsRefreshPending());
}

TEST_F(ReflectionProbeRefreshTest, ALoadedProbeQueuesItsFirstRefreshByModeAndWhetherTheWorldPlays)
{
    struct Row
    {
        const char* what;
        bool playing;
        int32_t mode;
        int32_t refreshMode;
        bool queued;
    };
    // While the world plays, only the real-time on-load probe queues a refresh. When it does not
    // play, even a baked probe set to refresh by script queues one.
    const Row rows[] = {
        {"playing, real-time on load", true, kReflectionProbeRealtime, kReflectionProbeRefreshOnLoad, true},
        {"playing, real-time by script", true, kReflectionProbeRealtime, kReflectionProbeRefreshScriptOnly, false},
        {"playing, baked", true, kReflectionProbeBaked, kReflectionProbeRefreshOnLoad, false},
        {"not playing, baked", false, kReflectionProbeBaked, kReflectionProbeRefreshScriptOnly, true},
    };
    const bool wasPlaying = IsWorldPlaying();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ReflectionProbe& probe = MakeRealtimeProbe(row.what);
        probe.SetMode(row.mode);
        probe.SetRefreshMode(row.refreshMode);
        // The playing state is global, so it is changed just for the loading call and put back
        // before the checks.
        SetWorldPlaying(row.playing);
        probe.ApplyLoadedState(0);
        SetWorldPlaying(wasPlaying);
        EXPECT_EQ(ProbeManager().GetImmediateStepCount(), row.queued ? 1u : 0u);
        EXPECT_EQ(probe.IsRefreshPending(), row.queued);
        // Runs whatever was queued, so the next row starts counting from an empty queue.
        ProcessFrame();
        EXPECT_EQ(ProbeManager().GetImmediateStepCount(), 0u);
    }
}

TEST_F(ReflectionProbeRefreshTest, TheScriptOperationsRequestRefreshesAndAnswerWhetherTheyFinished)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Scripted");
    ReflectionProbeScriptOperations& operations = GetReflectionProbeComponentOperations();
    m_Time->Update();
    const int32_t id = operations.RenderProbe(probe, kReflectionProbeFacesTogether, 0, 0);
    EXPECT_EQ(id, FrameCount());
    // The second call gets the pending ID back, and the step count stays at the three steps of one
    // sequence.
    EXPECT_EQ(operations.RenderProbe(probe, kReflectionProbeFacesTogether, 0, 0), id) << "the script never forces";
    EXPECT_EQ(ProbeManager().GetSlicedStepCount(), 3u);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(operations.IsFinishedRendering(probe, id));
        ProcessFrame();
    }
    EXPECT_TRUE(operations.IsFinishedRendering(probe, id));
    // Another kind of object is no probe: no render, nothing finished.
    Camera& camera = MakeCamera(0.0f);
    // The operations take any object, so they must tell a probe from other types themselves. For a
    // camera the answer is -1, which is not a valid render ID.
    EXPECT_EQ(operations.RenderProbe(camera, kReflectionProbeNoSlicing, 0, 0), -1);
    EXPECT_FALSE(operations.IsFinishedRendering(camera, id));
}

TEST_F(ReflectionProbeRefreshTest, AFlatProbeRendersOneViewIntoAFlatTextureAndOtherTypesRenderNothing)
{
    struct Row
    {
        int32_t type;
        int32_t renders;
        int32_t dimension;
    };
    // Type 1 renders a single view instead of six faces, and type 2 renders none. Both still run
    // through to the end and publish a 2D texture, so a caller waiting on the ID is not left
    // hanging.
    const Row rows[] = {{1, 1, kRTDimension2D}, {2, 0, kRTDimension2D}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        ReflectionProbe& probe = MakeRealtimeProbe("Probe Flat");
        probe.GetSettings().m_Type = row.type;
        probe.RenderProbe(kReflectionProbeNoSlicing, 0, false);
        m_Time->Update();
        EXPECT_EQ(CountRenders([] { ProbeManager().ProcessRefreshQueue(); }), row.renders);
        // The refresh still ends and publishes a texture of the probe's kind.
        EXPECT_TRUE(probe.IsFinishedRendering(FrameCount()));
        auto* texture = static_cast<RenderTexture*>(FindRegisteredObject(probe.GetRealtimeTextureID()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDimension(), row.dimension);
    }
}

TEST_F(ReflectionProbeRefreshTest, TheFrameLoopsStepAfterTheCamerasRunsTheRefreshes)
{
    ReflectionProbe& probe = MakeRealtimeProbe("Probe Framed");
    m_Time->Update();
    const int32_t id = probe.RenderProbe(kReflectionProbeNoSlicing, 0, false);
    // The queue is reached through the frame loop's own step here, not by calling the probe
    // manager. Time does not move between request and processing, so a refresh that ends in the
    // frame of its request already counts as finished.
    EXPECT_EQ(CountRenders([] { GetFrameRenderingServices().FinishCameraRendering(); }), 6);
    EXPECT_TRUE(probe.IsFinishedRendering(id));
}
