// The render manager's camera lists and passes: depth order with stable ties, the lists changed
// while a pass runs, the current camera, stacks of neighbours, MSAA and HDR for a stack, and which
// cameras a pass hands to the camera render.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"

namespace
{
// NaN compares false with every number and is unequal to itself, so a depth or a viewport holding
// it can neither sort past a neighbour nor equal an identical copy.
constexpr float kRenderManagerTestNaN = std::numeric_limits<float>::quiet_NaN();

using RenderManagerCameraListTest = CameraStackTest;

// Reduces the stacks to their camera counts in stack order: {2, 1} means the first two cameras
// share a stack and the third has its own. No stacks give an empty vector.
std::vector<size_t> StackSizes(const CameraStackArray& stacks)
{
    std::vector<size_t> sizes;
    for (const CameraStack& stack : stacks)
        sizes.push_back(stack.cameraIDs.size());
    return sizes;
}
} // namespace

TEST_F(RenderManagerCameraListTest, EqualDepthsKeepTheirOrderAndALaterLowerDepthGoesFirst)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(0.0f);
    Camera& c = AddCamera(-1.0f);
    Camera& d = AddCamera(0.5f);
    // c at -1 goes ahead of both zeros although it was added after them. a and b tie at 0, so
    // their order of adding decides.
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&c, &a, &b, &d}));
    EXPECT_TRUE(Manager().GetOffScreenCameras().empty());

    // Adding a listed camera again moves it behind the cameras of its depth.
    Manager().AddCamera(&a);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&c, &b, &a, &d}));
    Manager().RenderCameras(0);
    // The pass has to walk the cameras in list order, so moving a behind b must show in the
    // renders as well.
    EXPECT_EQ(RenderedIDs(), IDs({&c, &b, &a, &d}));
}

TEST_F(RenderManagerCameraListTest, ANaNDepthIsNeverGreaterSoItFilesAtTheEndAndIsPassedOver)
{
    Camera& zero = AddCamera(0.0f);
    Camera& notANumber = AddCamera(kRenderManagerTestNaN);
    Camera& five = AddCamera(5.0f);
    Camera& minusOne = AddCamera(-1.0f);
    // The order fits filing each camera in front of the first listed one with a greater depth. For
    // 5 neither 0 nor NaN is greater, so it goes last. For -1 the 0 is greater, so it goes to the
    // front.
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&minusOne, &zero, &notANumber, &five}));
}

TEST_F(RenderManagerCameraListTest, ACameraWithATargetTextureIsOffScreenAndRendersInTheOffscreenPass)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    Camera& screen = AddCamera(0.0f);
    Camera& offscreen = MakeCamera(0.0f);
    // The target is set before the camera is added, so AddCamera already sees it when it chooses
    // between the two lists.
    offscreen.SetTargetTexture(texture);
    Manager().AddCamera(&offscreen);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&screen}));
    EXPECT_EQ(IDs(Manager().GetOffScreenCameras()), IDs({&offscreen}));

    Manager().RenderOffscreenCameras();
    ASSERT_EQ(RenderedIDs(), IDs({&offscreen}));
    // The off-screen pass renders with the direct stereo target, whereas an on-screen stack of
    // display 0 gets the back buffer target.
    EXPECT_EQ(m_Seam.renders[0].stereoTargetType, kStereoTargetDirect);
}

TEST_F(RenderManagerCameraListTest, ATargetTextureDestroyedDuringItsStackIsNoLongerTheStacksTarget)
{
    // The camera class's hooks are what hear of a destroyed render texture.
    Camera::InitializeClass();
    struct CameraClassCleanup
    {
        // The destructor runs on every way out of the test, including the early return of a failed
        // ASSERT, so the class hooks do not stay installed for later tests.
        ~CameraClassCleanup() { Camera::CleanupClass(); }
    } cleanup;
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    // Kept for comparing addresses alone. The texture is destroyed in the middle of the pass, so
    // nothing may read through this pointer afterwards.
    const RenderTexture* textureAddress = texture;
    Camera& first = MakeCamera(0.0f);
    Camera& second = MakeCamera(1.0f);
    // Both cameras get the same texture and default viewports, so they form one stack, and their
    // depths 0 and 1 make first render before second.
    for (Camera* camera : {&first, &second})
    {
        camera->SetTargetTexture(texture);
        Manager().AddCamera(camera);
    }
    std::vector<RenderTexture*> secondTargets;
    // The first camera's render destroys the shared texture. The second camera's render then reads
    // what the stack state still offers as targets, while that state exists.
    m_Seam.onRender = [&](Camera& camera) {
        if (&camera == &first)
        {
            DestroyObjectInstance(texture);
            return;
        }
        CameraStackRenderState& state = *Manager().GetCurrentStackState();
        // Collects each target the state can hand out, the current one and both image effect
        // variants, because a stale pointer could survive in any one of them.
        secondTargets = {state.GetCurrentTarget(), state.GetImageEffectTarget(false), state.GetImageEffectTarget(true)};
    };
    // The capture has to exist before the pass, since the message is logged from within the first
    // camera's render.
    LogCapture capture;
    Manager().RenderOffscreenCameras();
    EXPECT_TRUE(capture.Contains("Releasing render texture that is set as Camera.targetTexture!"));
    // The second camera must still get its turn. Without it secondTargets would stay empty and the
    // loop below would check nothing and pass.
    ASSERT_EQ(RenderedIDs(), IDs({&first, &second}));
    ASSERT_EQ(m_Seam.renders[0].stereoTargetType, kStereoTargetDirect);
    for (const RenderTexture* target : secondTargets)
        EXPECT_NE(target, textureAddress);
}

TEST_F(RenderManagerCameraListTest, ChangesDuringAPassWaitForItsEnd)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(1.0f);
    Camera& late = MakeCamera(-1.0f);
    // The hook runs inside a's render, when b is still to come, so a change applied at once would
    // show in the rest of this pass.
    m_Seam.onRender = [&](Camera& camera) {
        if (&camera != &a)
            return;
        EXPECT_TRUE(Manager().IsBusy());
        // late has depth -1 and would be filed ahead of a. Inserted now, it would shift the
        // entries the running pass is stepping through.
        Manager().AddCamera(&late);
        // Disabled and enabled again inside one pass: listed once afterwards.
        Manager().RemoveCamera(&b);
        Manager().AddCamera(&b);
        Manager().RemoveCamera(&b);
        Manager().AddCamera(&b);
    };
    Manager().RenderCameras(0);
    // late is missing and b appears once, so the pass kept to the list it started with.
    EXPECT_EQ(RenderedIDs(), IDs({&a, &b}));
    EXPECT_FALSE(Manager().IsBusy());
    // The waiting changes are now applied: late is sorted to the front by its depth, and two
    // removals and two additions of b leave a single entry.
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&late, &a, &b}));

    // The records and the hook are cleared so that the second pass shows the new list by itself
    // and does not queue the same changes again.
    m_Seam.renders.clear();
    m_Seam.onRender = nullptr;
    Manager().RenderCameras(0);
    EXPECT_EQ(RenderedIDs(), IDs({&late, &a, &b}));
}

TEST_F(RenderManagerCameraListTest, ARemovalDuringAPassIsAppliedAfterIt)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(1.0f);
    // b is removed before its turn but stays alive, unlike in the test of a camera destroyed
    // during a pass, where the ID no longer leads to an object.
    m_Seam.onRender = [&](Camera& camera) {
        if (&camera == &a)
            Manager().RemoveCamera(&b);
    };
    Manager().RenderCameras(0);
    // The removed camera stays listed until the pass ends, so it still rendered.
    EXPECT_EQ(RenderedIDs(), IDs({&a, &b}));
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&a}));
}

TEST_F(RenderManagerCameraListTest, ACameraDestroyedDuringAPassLeavesTheListsAfterIt)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(1.0f);
    Camera& c = AddCamera(2.0f);
    m_Seam.onRender = [&](Camera& camera) {
        if (&camera != &a)
            return;
        // What a camera does as it is destroyed: it leaves its manager, then goes away.
        Manager().RemoveCamera(&b);
        // The fixture's own list must let go of b first, or it would keep a pointer to a destroyed
        // object.
        std::erase(m_Cameras, &b);
        DestroyObjectInstance(&b);
    };
    Manager().RenderCameras(0);
    // b is still listed while the pass runs, since its removal waits, but its ID no longer
    // resolves to a camera. The pass has to skip such an entry and go on to c.
    EXPECT_EQ(RenderedIDs(), IDs({&a, &c}));
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&a, &c}));
}

TEST_F(RenderManagerCameraListTest, RemovingTheCurrentCameraOutsideAPassMakesTheFirstOnScreenCameraCurrent)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(1.0f);
    Manager().RenderCameras(0);
    // A pass leaves the last camera it rendered as the current one, so b is current here and not
    // a.
    EXPECT_EQ(Manager().GetCurrentCameraID(), b.GetInstanceID());
    Manager().RemoveCamera(&b);
    EXPECT_EQ(Manager().GetCurrentCameraID(), a.GetInstanceID());
    Manager().RemoveCamera(&a);
    // With no on-screen camera left to fall back on, the current ID becomes 0, which stands for no
    // camera.
    EXPECT_EQ(Manager().GetCurrentCameraID(), 0);
    // Removing a camera that is not current leaves the current one alone.
    Camera& c = AddCamera(0.0f);
    Manager().SetCurrentCameraID(c.GetInstanceID());
    // a was already taken out above, so this also covers removing a camera that is not listed.
    Manager().RemoveCamera(&a);
    EXPECT_EQ(Manager().GetCurrentCameraID(), c.GetInstanceID());
}

TEST_F(RenderManagerCameraListTest, DisabledDestroyedAndOtherDisplayCamerasAreSkipped)
{
    Camera& a = AddCamera(0.0f);
    Camera& disabled = AddCamera(1.0f);
    Camera& elsewhere = AddCamera(2.0f);
    Camera& destroyed = AddCamera(3.0f);
    // The cameras are listed first and changed afterwards, so the pass itself has to check the
    // enabled flag and the display, not just AddCamera.
    disabled.SetEnabled(false);
    elsewhere.SetTargetDisplay(1);
    // The ID is read while the camera still exists, because the object cannot be asked for it
    // after its destruction.
    const int32_t destroyedID = destroyed.GetInstanceID();
    std::erase(m_Cameras, &destroyed);
    DestroyObjectInstance(&destroyed);

    Manager().RenderCameras(0);
    EXPECT_EQ(RenderedIDs(), IDs({&a}));
    // Display 1 is in the display table but not active, so its camera renders nowhere.
    m_Seam.renders.clear();
    Manager().RenderCameras(1);
    EXPECT_TRUE(m_Seam.renders.empty());
    // The destroyed camera's ID stays listed until removed, and resolves to nothing.
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()).back(), destroyedID);
}

TEST_F(RenderManagerCameraListTest, ACameraRendersOnlyOnAnActiveDisplayOfTheTable)
{
    Camera& main = AddCamera(0.0f);
    Camera& second = AddCamera(1.0f);
    Camera& pastTheTable = AddCamera(2.0f);
    second.SetTargetDisplay(1);
    // Index 5 is meant to lie outside the display table, a different case from display 1, which
    // has an entry that is not active.
    pastTheTable.SetTargetDisplay(5);
    // Asked for every display the table could ever hold: only display 0 is active.
    for (int32_t display = 0; display < 8; ++display)
        Manager().RenderCameras(display);
    // The records add up over all eight calls, so a single entry shows that main rendered for
    // display 0 and not again for another index.
    EXPECT_EQ(RenderedIDs(), IDs({&main}));

    // Once display 1 is switched on its camera renders there, and still only there.
    m_Screen.displays[1].active = true;
    m_Seam.renders.clear();
    for (int32_t display = 0; display < 8; ++display)
        Manager().RenderCameras(display);
    // The loop asks for display 0 before display 1, which is why main comes before second.
    // pastTheTable still has no display to render on.
    EXPECT_EQ(RenderedIDs(), IDs({&main, &second}));

    // A table of one display: display 1 is gone and its camera renders nowhere again.
    m_Screen.displays.resize(1);
    m_Seam.renders.clear();
    Manager().RenderCameras(1);
    EXPECT_TRUE(m_Seam.renders.empty());
}

TEST_F(RenderManagerCameraListTest, OnlyNeighboursWithEqualKeysShareAStack)
{
    struct Case
    {
        const char* name;
        // Applied to three otherwise equal cameras before they are grouped, so each case differs
        // from the first one by exactly this change.
        std::function<void(Camera& first, Camera& middle, Camera& last)> change;
        // Camera counts per stack, in order. Their sum is the number of cameras that were grouped,
        // so {2} also says that one of the three was left out.
        std::vector<size_t> stackSizes;
    };
    RenderTexture* texture = MakeRenderTexture(Desc(32, 32));
    // A middle camera that differs gives {1, 1, 1} and not {2, 1}: first and last have equal keys,
    // but grouping looks at neighbours and does not reach across the middle one. A disabled middle
    // camera is dropped before the comparison, so first and last become neighbours and share one
    // stack.
    const Case cases[] = {
        {"same targets and viewport", [](Camera&, Camera&, Camera&) {}, {3}},
        {"middle on another display", [](Camera&, Camera& middle, Camera&) { middle.SetTargetDisplay(1); }, {1, 1, 1}},
        {"last with another viewport",
            [](Camera&, Camera&, Camera& last) { last.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f)); }, {2, 1}},
        {"middle with a target texture",
            [texture](Camera&, Camera& middle, Camera&) { middle.SetTargetTexture(texture); }, {1, 1, 1}},
        {"NaN viewports never match",
            [](Camera& first, Camera& middle, Camera&) {
                // Both cameras get the same rectangle, yet NaN is unequal to itself, so the
                // viewports do not match. The last camera has an ordinary viewport and differs
                // from both, hence three stacks.
                first.SetNormalizedViewportRect(Rectf(kRenderManagerTestNaN, 0.0f, 1.0f, 1.0f));
                middle.SetNormalizedViewportRect(Rectf(kRenderManagerTestNaN, 0.0f, 1.0f, 1.0f));
            },
            {1, 1, 1}},
        {"a disabled camera is left out", [](Camera&, Camera& middle, Camera&) { middle.SetEnabled(false); }, {2}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Camera& first = MakeCamera(0.0f);
        Camera& middle = MakeCamera(1.0f);
        Camera& last = MakeCamera(2.0f);
        testCase.change(first, middle, last);
        // The list is written by hand in depth order and the cameras are not added to the manager,
        // so BuildCameraStacks is tested apart from the manager's sorting.
        CameraIDList list;
        for (const Camera* camera : {&first, &middle, &last})
            list.push_back(camera->GetInstanceID());
        CameraStackArray stacks;
        BuildCameraStacks(list, stacks);
        EXPECT_EQ(StackSizes(stacks), testCase.stackSizes);
    }
}

TEST_F(RenderManagerCameraListTest, AStackGetsMSAAOnlyWithoutDeferredAndWithMoreThanOneSample)
{
    struct Case
    {
        int32_t qualityAntiAliasing;
        bool firstDeferred;
        bool expectMSAA;
    };
    // 0 and 1 both mean no multisampling, and 2 is the first value that turns it on. The odd value
    // 9 still counts as more than one sample. In the last case 8 samples would be enough, but the
    // deferred camera rules MSAA out for its whole stack.
    const Case cases[] = {
        {0, false, false},
        {1, false, false},
        {2, false, true},
        {9, false, true},
        {8, true, false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << "anti-aliasing " << testCase.qualityAntiAliasing << " deferred "
                                        << testCase.firstDeferred);
        SetAntiAliasing(testCase.qualityAntiAliasing);
        Camera& first = MakeCamera(0.0f);
        Camera& second = MakeCamera(1.0f);
        if (testCase.firstDeferred)
            first.SetRenderingPath(3);
        // Only the second camera is told to allow MSAA explicitly; the first keeps what it was
        // created with.
        second.SetAllowMSAA(true);
        CameraIDList list {first.GetInstanceID(), second.GetInstanceID()};
        CameraStackArray stacks;
        BuildCameraStacks(list, stacks);
        // Both cameras must land in one stack, since the checks below read the values of stack 0
        // for the pair.
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0].msaa, testCase.expectMSAA);
        // One deferred camera, here the first, marks the whole stack as deferred.
        EXPECT_EQ(stacks[0].deferred, testCase.firstDeferred);
    }
    // Without multisampled render textures on the device nothing gets MSAA.
    GpuCapabilities caps;
    // The preset fills in the whole structure, so the flag must be cleared after this call or the
    // preset would overwrite it.
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    caps.supportsMultisampleRenderTextures = false;
    m_Device->SetCaps(caps);
    // With 8 samples and a camera that allows MSAA, the device capability is what is left to
    // refuse it.
    SetAntiAliasing(8);
    Camera& lone = MakeCamera(0.0f);
    lone.SetAllowMSAA(true);
    CameraStackArray stacks;
    BuildCameraStacks(CameraIDList {lone.GetInstanceID()}, stacks);
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_FALSE(stacks[0].msaa);
}

TEST_F(RenderManagerCameraListTest, EachStackRendersUnderItsOwnStateAndOnlyTheFirstIsTheFirstStack)
{
    Camera& a = AddCamera(0.0f);
    Camera& b = AddCamera(1.0f);
    // A viewport of its own gives b a different key, so the two cameras of one display form two
    // stacks.
    b.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    Manager().RenderCameras(0);
    ASSERT_EQ(m_Seam.renders.size(), 2u);
    EXPECT_TRUE(m_Seam.renders[0].firstStack);
    EXPECT_FALSE(m_Seam.renders[1].firstStack);
    EXPECT_EQ(m_Seam.renders[0].stereoTargetType, kStereoTargetBackBuffer);
    // The state belongs to the stack being rendered. Once the pass is over there is none, and code
    // that asks for it outside a pass has to expect null.
    EXPECT_EQ(Manager().GetCurrentStackState(), nullptr);
    (void)a;
}

TEST_F(RenderManagerCameraListTest, AScriptablePipelineGetsTheDisplaysListedCamerasInOneArray)
{
    Camera& a = AddCamera(0.0f);
    Camera& disabled = AddCamera(1.0f);
    Camera& elsewhere = AddCamera(2.0f);
    disabled.SetEnabled(false);
    elsewhere.SetTargetDisplay(1);
    RenderTexture* texture = MakeRenderTexture(Desc(16, 16));
    Camera& offscreen = MakeCamera(0.0f);
    offscreen.SetTargetTexture(texture);
    Manager().AddCamera(&offscreen);
    // Switched on after the cameras are listed, so the same lists serve both ways of rendering.
    m_Seam.pipelineActive = true;

    Manager().RenderCameras(0);
    ASSERT_EQ(m_Seam.pipelineCameras.size(), 1u);
    // One call receives both cameras together. The disabled camera is included, since this path
    // does not filter on the enabled flag, while the camera of display 1 and the off-screen one
    // are left out.
    EXPECT_EQ(m_Seam.pipelineCameras[0], (std::vector<Camera*> {&a, &disabled}));
    EXPECT_TRUE(m_Seam.renders.empty());
    // Off-screen cameras still render one by one.
    Manager().RenderOffscreenCameras();
    EXPECT_EQ(RenderedIDs(), IDs({&offscreen}));
}

TEST_F(RenderManagerCameraListTest, MotionVectorsAreWantedOnlyByAnEnabledListedCamera)
{
    Camera& a = AddCamera(0.0f);
    EXPECT_FALSE(Manager().AnyCameraNeedsMotionVectors());
    a.SetDepthTextureMode(Camera::kDepthTextureMotionVectors | Camera::kDepthTextureDepth);
    EXPECT_TRUE(Manager().AnyCameraNeedsMotionVectors());
    // The depth texture mode stays set, so the change of answer comes from the enabled flag alone.
    a.SetEnabled(false);
    EXPECT_FALSE(Manager().AnyCameraNeedsMotionVectors());
}

TEST_F(RenderManagerCameraListTest, ThePlayersFrameStepsReachTheRenderManager)
{
    FrameRenderingServices& frame = GetFrameRenderingServices();
    RenderTexture* texture = MakeRenderTexture(Desc(16, 16));
    Camera& screen = AddCamera(0.0f);
    Camera& offscreen = MakeCamera(0.0f);
    offscreen.SetTargetTexture(texture);
    // The target was set first, so the camera is filed off screen and each of the two frame steps
    // has exactly one camera to render.
    Manager().AddCamera(&offscreen);

    frame.RenderOffscreenCameras();
    EXPECT_EQ(RenderedIDs(), IDs({&offscreen}));
    frame.RenderCameras(0);
    // The records are not cleared between the steps, so this shows both renders in the order in
    // which the steps were called.
    EXPECT_EQ(RenderedIDs(), IDs({&offscreen, &screen}));

    EXPECT_FALSE(frame.AnyCameraRendersMotionVectors());
    offscreen.SetDepthTextureMode(Camera::kDepthTextureMotionVectors | Camera::kDepthTextureDepth);
    // The camera that asks for motion vectors is the off-screen one, so the question has to cover
    // both lists.
    EXPECT_TRUE(frame.AnyCameraRendersMotionVectors());
    // The frame's matrices become the previous frame's.
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    offscreen.SetCurrentViewProjectionMatrix(moved);
    // The matrix set just before must be the one carried over. Until this step runs, the camera's
    // previous matrix is still the old one.
    frame.AdvanceMotionVectorFrame();
    for (int32_t element = 0; element < 16; ++element)
        EXPECT_EQ(offscreen.GetPreviousViewProjectionMatrix().m_Data[element], moved.m_Data[element]) << element;
}

TEST_F(RenderManagerCameraListTest, ANewScreenModeRefreshesTheImplicitAspectsOfOnScreenCameras)
{
    Camera& implicit = AddCamera(0.0f);
    Camera& fixed = AddCamera(1.0f);
    // An aspect set explicitly must survive the mode change, whereas the other camera's follows
    // the screen.
    fixed.SetAspect(3.0f);
    RenderTexture* texture = MakeRenderTexture(Desc(64, 32));
    Camera& offscreen = MakeCamera(0.0f);
    offscreen.SetTargetTexture(texture);
    Manager().AddCamera(&offscreen);
    // The new size must be in place before the callback runs, because the refresh it sets off
    // works out the aspects: 100 / 200 gives 0.5.
    SetRenderTargetScreenSizeOverride(100, 200);
    GetCallbackRegistry().resolutionChanged.Invoke(100, 200, false);
    EXPECT_FLOAT_EQ(implicit.GetAspect(), 0.5f);
    EXPECT_FLOAT_EQ(fixed.GetAspect(), 3.0f);
    // An off-screen camera's aspect follows its texture, not the screen.
    EXPECT_FLOAT_EQ(offscreen.GetAspect(), 2.0f);

    // After shutdown the mode change reaches no manager.
    RenderManager::Shutdown();
    GetCallbackRegistry().resolutionChanged.Invoke(300, 100, false);
    EXPECT_FLOAT_EQ(implicit.GetAspect(), 0.5f);
    // The test shut the manager down itself, so it makes one again and ends with a manager as it
    // began.
    CreateRenderManager();
}

namespace
{
// A counter outside the test, because the update callback is a plain function pointer and cannot
// capture a local variable.
int32_t s_RenderManagerTestTypeUpdates = 0;
void CountRenderManagerTestTypeUpdate(RendererRegistry&, int32_t)
{
    ++s_RenderManagerTestTypeUpdates;
}
} // namespace

TEST_F(RenderManagerCameraListTest, TheCullingSceneUpdateRunsTheRendererTypesForTheFrameAndForSceneLoads)
{
    ASSERT_TRUE(HasRendererRegistry());
    RendererUpdateManager* table = GetRendererUpdateManager();
    ASSERT_NE(table, nullptr);
    const uint32_t type = kRendererTypeCount - 1;
    // The last type's slot is borrowed for the test. Its own callback is kept here and put back at
    // the end, since the table outlives the test.
    const RendererTypeUpdateCallback previous = table->GetSlot(type).m_Update;
    table->SetUpdateCallback(type, &CountRenderManagerTestTypeUpdate);
    s_RenderManagerTestTypeUpdates = 0;

    // First way in: the frame's service. It has to run the type's update once, which brings the
    // counter to 1.
    GetFrameRenderingServices().UpdateCullingSceneAndLights();
    EXPECT_EQ(s_RenderManagerTestTypeUpdates, 1);
    const SceneLoadingServices* scenes = GetSceneLoadingServices();
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(scenes->m_UpdateCullingSceneAndLights, nullptr);
    // Second way in: the function pointer given to scene loading. It reaches the same update, so
    // the counter goes from 1 to 2.
    scenes->m_UpdateCullingSceneAndLights();
    EXPECT_EQ(s_RenderManagerTestTypeUpdates, 2);
    table->SetUpdateCallback(type, previous);
}

TEST_F(RenderManagerCameraListTest, RemovingACameraDropsTheDrawsQueuedForItAlone)
{
    Camera& removed = AddCamera(0.0f);
    Camera& kept = AddCamera(1.0f);
    for (Camera* camera : {&removed, &kept})
    {
        const int32_t id = camera->GetInstanceID();
        // The camera ID passed last files the draw in that camera's own list, so the two cameras'
        // draws can be dropped separately.
        ASSERT_NE(CreateMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 1, true, 0,
                      IntermediateRenderer::kNoCameraSceneCullingMask, &id),
            nullptr);
    }
    Manager().RemoveCamera(&removed);
    IntermediateRendererCameraMap& lists = GetIntermediateRendererCameraMap();
    // GetOrCreate gives an empty list when there is none, so the check holds whether the removal
    // emptied the list or took it away.
    EXPECT_EQ(lists.GetOrCreate(removed.GetInstanceID()).GetCount(), 0u);
    EXPECT_EQ(lists.GetOrCreate(kept.GetInstanceID()).GetCount(), 1u);
    // The kept camera's draw is still queued, and the map is shared by the process, so it is
    // cleared before the next test.
    lists.ClearAll();
}

TEST_F(RenderManagerCameraListTest, EveryCameraThatHadItsTurnInAPassDropsItsOwnDraws)
{
    // The pass, not the camera's render, drops the camera's draws: a replaced camera render and a
    // stereo camera left undrawn (no XR device renders) must not keep them for the next frame.
    struct PassCase
    {
        const char* name;
        bool stereoscopic;
        bool offscreen;
        // Tells whether the camera was drawn, apart from whether its draws were dropped: the
        // stereo case expects 0 renders and still an empty list.
        size_t rendersExpected;
    };
    const PassCase cases[] = {
        {"a mono camera drawn by the pass's camera render", false, false, 1},
        {"a stereo camera without an XR device, not drawn", true, false, 0},
        {"a camera of the off-screen pass", false, true, 1},
    };
    IntermediateRendererCameraMap& lists = GetIntermediateRendererCameraMap();
    for (const PassCase& passCase : cases)
    {
        SCOPED_TRACE(passCase.name);
        m_Screen.stereoscopic = passCase.stereoscopic;
        Camera& camera = MakeCamera(0.0f);
        // Without a target texture the camera is filed on screen, so this one choice also decides
        // which pass will reach it.
        RenderTexture* target = passCase.offscreen ? MakeRenderTexture(Desc(64, 64)) : nullptr;
        camera.SetTargetTexture(target);
        Manager().AddCamera(&camera);
        const int32_t id = camera.GetInstanceID();
        // Two draws are queued, so that dropping just one of them would leave a count of 1 and
        // fail.
        for (int draw = 0; draw < 2; ++draw)
            ASSERT_NE(CreateMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 1, true, 0,
                          IntermediateRenderer::kNoCameraSceneCullingMask, &id),
                nullptr);
        m_Seam.renders.clear();
        if (passCase.offscreen)
            Manager().RenderOffscreenCameras();
        else
            Manager().RenderCameras(0);
        EXPECT_EQ(m_Seam.renders.size(), passCase.rendersExpected);
        // Find does not create a list, so this shows that the camera's list still exists and was
        // emptied, not that it was never there.
        ASSERT_NE(lists.Find(id), nullptr);
        EXPECT_EQ(lists.Find(id)->GetCount(), 0u);
        // The camera is removed after the counts are checked, because a removal drops the camera's
        // draws too and would hide a pass that kept them.
        Manager().RemoveCamera(&camera);
        camera.SetTargetTexture(nullptr);
    }
    m_Screen.stereoscopic = false;
}

TEST_F(RenderManagerCameraListTest, DrawsForACameraThatNeverGetsItsTurnEndWithTheFrame)
{
    // A camera of an inactive display stays listed and enabled but renders nowhere; a script that
    // draws for it every frame must not pile renderers up. The draws of a camera that renders
    // later in the frame survive the passes before its own.
    Camera& onScreen = AddCamera(0.0f);
    Camera& elsewhere = AddCamera(1.0f);
    elsewhere.SetTargetDisplay(1);
    Camera& offscreen = MakeCamera(0.0f);
    offscreen.SetTargetTexture(MakeRenderTexture(Desc(16, 16)));
    Manager().AddCamera(&offscreen);
    IntermediateRendererCameraMap& lists = GetIntermediateRendererCameraMap();
    FrameRenderingServices& frame = GetFrameRenderingServices();
    // Queues one draw for the camera given. The result is null when the draw could not be made,
    // which the callers assert against.
    const auto queue = [](const Camera& camera) {
        const int32_t id = camera.GetInstanceID();
        return CreateMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 1, true, 0,
            IntermediateRenderer::kNoCameraSceneCullingMask, &id);
    };
    // Several frames are run because draws that were kept would add up: a leftover from the first
    // frame would make the count 2 at the camera's turn in the second.
    for (int32_t frameIndex = 0; frameIndex < 3; ++frameIndex)
    {
        SCOPED_TRACE(frameIndex);
        ASSERT_NE(queue(onScreen), nullptr);
        ASSERT_NE(queue(elsewhere), nullptr);
        size_t onScreenDrawsAtItsTurn = 0;
        // Set anew in each frame, as it captures that frame's local counter by reference. The
        // count is read during the camera's render because the pass drops the draws after its
        // turn.
        m_Seam.onRender = [&](Camera& camera) {
            if (&camera == &onScreen)
                onScreenDrawsAtItsTurn = lists.Find(onScreen.GetInstanceID())->GetCount();
        };
        // The off-screen pass comes first and must not touch the draws of the on-screen camera,
        // whose turn is still ahead.
        frame.RenderOffscreenCameras();
        for (int32_t display = 0; display < 2; ++display)
            frame.RenderCameras(display);
        // Display 1 is asked for above but is not active, so no pass gives its camera a turn, and
        // this step is what removes its draws.
        frame.EndRendererRegistryFrame();
        EXPECT_EQ(onScreenDrawsAtItsTurn, 1u);
        EXPECT_EQ(lists.Find(onScreen.GetInstanceID())->GetCount(), 0u);
        EXPECT_EQ(lists.Find(elsewhere.GetInstanceID())->GetCount(), 0u);
    }
    // The hook still refers to a counter of the last loop round that no longer exists, so it must
    // not be called again.
    m_Seam.onRender = nullptr;
    offscreen.SetTargetTexture(nullptr);
}
