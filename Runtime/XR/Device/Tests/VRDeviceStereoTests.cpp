/*
 * Checks the stereo side of VRDevice: eye view and projection matrices, culling, viewports,
 * aspect, the per-frame eye sequence and what reaches the graphics device. The matrix tests
 * compare against values worked out by hand from a camera with 0.064 separation, convergence 10
 * and a 60 degree field of view. The drawing tests swap in a tracing graphics device, a fake
 * window and a camera stack, then read the recorded calls. Rendering follows a fixed order: set
 * the viewport scale, begin an eye, end it, end the frame; the scale is refused between the first
 * eye and the end of the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"

namespace
{
Matrix4x4f VRStereoTestTranslation(float x)
{
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return translation;
}

void ExpectMatricesNear(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    // Compares the 16 floats in storage order, so a failure names the flat element index and not a
    // row and column.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.GetPtr()[i], expected.GetPtr()[i], 1e-5f) << "element " << i;
}

// A camera on a GameObject and an unpublished device over the scripted kind (so the camera keeps
// its own separation and field of view).
class VRDeviceStereoTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Camera = MakeCameraObject();
        m_Camera->SetStereoSeparation(0.064f);
        m_Camera->SetStereoConvergence(10.0f);
        CameraComponentTestAccess::SetClipPlanes(*m_Camera, 0.3f, 1000.0f);
        CameraComponentTestAccess::SetProjection(*m_Camera, false, 60.0f, 5.0f);
        // Initialise is left to the tests that need an active device. The others work on the
        // values written straight into the callbacks below.
        m_Definition = m_Script.Definition("scripted");
        m_Device = std::make_unique<VRDevice>(&m_Definition);
        m_Device->GetCallbacks().eyeTextureWidth = 1000;
        m_Device->GetCallbacks().eyeTextureHeight = 500;
        // One texture set: the eyes do not share the window side by side.
        m_Device->GetCallbacks().eyeTextureSetCount = 1;
    }
    void TearDown() override
    {
        m_Device->Shutdown();
        m_Device.reset();
        CameraTest::TearDown();
    }

    Camera* m_Camera = nullptr;
    ScriptedVRDevice m_Script;
    QueltVRDeviceDefinition m_Definition = {};
    std::unique_ptr<VRDevice> m_Device;
};
} // namespace

TEST_F(VRDeviceStereoTest, EyeViewsMoveHalfTheSeparationToEachSide)
{
    const Matrix4x4f view = m_Camera->GetWorldToCameraMatrix();
    Matrix4x4f left;
    Matrix4x4f right;
    Matrix4x4f centre;
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 0, left));
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 1, right));
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 2, centre));
    // Half of 0.064 is 0.032. The offset is multiplied on the right of the view, so it acts in
    // world space before the camera transform; the left eye sitting to the left makes the world
    // move by +0.032. Eye 2 is the centre and gets the camera's own view.
    ExpectMatricesNear(left, view * VRStereoTestTranslation(0.032f));
    ExpectMatricesNear(right, view * VRStereoTestTranslation(-0.032f));
    ExpectMatricesNear(centre, view);

    // A display that swaps the eye offset moves each eye to the other side.
    m_Device->GetCallbacks().swapEyeOffset = true;
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 0, left));
    ExpectMatricesNear(left, view * VRStereoTestTranslation(-0.032f));
}

TEST_F(VRDeviceStereoTest, EyeProjectionsShiftTheFrustumForConvergence)
{
    Matrix4x4f left;
    ASSERT_TRUE(m_Device->GetEyeProjectionMatrix(*m_Camera, 0, left));
    const float nearClip = 0.3f;
    // The half height at the near plane: 0.3 x tan(30 degrees) = 0.1732, from half of the 60
    // degree field of view.
    const float top = nearClip * std::tan(30.0f * 3.1415927f / 180.0f);
    const float aspect = 2.0f; // the 1000 x 500 eye texture
    // For eye 0 this is -0.5 x 0.064 x 0.3 / 10 = -0.00096. Subtracting it moves both side planes
    // to the right, from -0.34641 and 0.34641 to -0.34545 and 0.34737, so the left eye's frustum
    // leans towards the centre line and meets the right eye's at distance 10.
    const float shift = -0.5f * 0.064f * nearClip / 10.0f;
    Matrix4x4f expected;
    expected.SetFrustum(-top * aspect - shift, top * aspect - shift, -top, top, nearClip, 1000.0f);
    ExpectMatricesNear(left, expected);

    Matrix4x4f centre;
    // The centre eye has no offset, so its frustum stays symmetric.
    ASSERT_TRUE(m_Device->GetEyeProjectionMatrix(*m_Camera, 2, centre));
    expected.SetFrustum(-top * aspect, top * aspect, -top, top, nearClip, 1000.0f);
    ExpectMatricesNear(centre, expected);
}

TEST_F(VRDeviceStereoTest, AFieldOfViewZoomOfTwoHalvesEveryHalfAngle)
{
    Matrix4x4f plain;
    ASSERT_TRUE(m_Device->GetEyeProjectionMatrix(*m_Camera, 1, plain));
    // The zoom divides angles and not extents: the top half angle goes from 30 to 15 degrees.
    // Halving the tangent would give about 16.1 degrees and fail the checks below. The right eye
    // is used so that the left and right angles differ and both have to be handled on their own.
    m_Device->SetFovZoomFactor(2.0f);
    Matrix4x4f zoomed;
    ASSERT_TRUE(m_Device->GetEyeProjectionMatrix(*m_Camera, 1, zoomed));
    const FrustumExtents before = DecomposeProjection(plain);
    const FrustumExtents after = DecomposeProjection(zoomed);
    EXPECT_NEAR(std::atan2(after.left, after.near), std::atan2(before.left, before.near) * 0.5f, 1e-5f);
    EXPECT_NEAR(std::atan2(after.right, after.near), std::atan2(before.right, before.near) * 0.5f, 1e-5f);
    EXPECT_NEAR(std::atan2(after.top, after.near), std::atan2(before.top, before.near) * 0.5f, 1e-5f);
    EXPECT_NEAR(after.far, before.far, 1e-2f);

    // Within 1e-6 of 1 the matrix is left exactly as it is.
    Matrix4x4f kept = plain;
    VRDevice::ApplyFovZoom(kept, 1.0000005f);
    // A byte comparison, because a near match would not show that the matrix was left untouched.
    EXPECT_EQ(std::memcmp(kept.GetPtr(), plain.GetPtr(), sizeof(float) * 16), 0);
}

TEST_F(VRDeviceStereoTest, TheDevicesOwnProjectionIsUsedWhenItGivesOne)
{
    // Lets the "split" device be found for the length of this test. The local device is shut down
    // before this scope ends.
    ScopedEnabledVRDevices enabled({"split"});
    RegisterBuiltinDevices();
    const QueltVRDeviceDefinition* split = GetVRDeviceRegistry().FindDeviceDefinition("split");
    ASSERT_NE(split, nullptr);
    VRDevice device(split);
    ASSERT_TRUE(device.Initialise(false));
    Matrix4x4f fromDevice;
    // The device is asked directly with the camera's own clip planes, 0.3 and 1000, so that its
    // answer can be compared with the one GetEyeProjectionMatrix returns.
    ASSERT_TRUE(device.GetCallbacks().projectionOverride(0, fromDevice.GetPtr(), 0.3f, 1000.0f));
    Matrix4x4f projection;
    ASSERT_TRUE(device.GetEyeProjectionMatrix(*m_Camera, 0, projection));
    ExpectMatricesNear(projection, fromDevice);
    device.Shutdown();
}

TEST_F(VRDeviceStereoTest, TheCullingFrustumStartsBehindTheEyesAndCoversBoth)
{
    Matrix4x4f centre;
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 2, centre));
    Matrix4x4f view;
    Matrix4x4f projection;
    ASSERT_TRUE(m_Device->GetCullingMatrices(*m_Camera, view, projection));
    // How far back the shared viewpoint must sit for a 30 degree half angle to take in an eye
    // 0.032 to the side: 0.032 / tan(30 degrees) = 0.0554.
    const float distance = 0.032f / std::tan(30.0f * 3.1415927f / 180.0f);
    const Vector3f ahead(0.0f, 0.0f, 5.0f);
    // A point straight ahead is deeper by that distance when seen from the culling viewpoint. The
    // absolute values keep the check free of the sign that view space gives to depth.
    EXPECT_NEAR(std::fabs(view.MultiplyPoint3(ahead).z) - std::fabs(centre.MultiplyPoint3(ahead).z), distance, 1e-4f);
    // The clip planes move out by the length of the offset vector (d, d, d).
    const FrustumExtents planes = DecomposeProjection(projection);
    // With d = 0.0554 the offset vector is 0.0554 x 1.732 = 0.096 long, so the near plane lands at
    // about 0.396.
    EXPECT_NEAR(planes.near, 0.3f + distance * std::sqrt(3.0f), 1e-3f);
}

TEST_F(VRDeviceStereoTest, EyeViewportsFollowTheViewportScaleAndTheLayout)
{
    // The fields after the rect are passed to GetEyeViewport in this order, except for
    // viewportScale, which is set on the device first.
    struct Row
    {
        Rectf rect;
        int32_t eye;
        bool wholeTarget;
        int32_t layout;
        float viewportScale;
        Rectf expected;
    };
    const Row rows[] = {
        {{0, 0, 1, 1}, 1, false, 2, 1.0f, {0.5f, 0, 0.5f, 1}},   // double-wide: the right half
        {{0, 0, 1, 1}, 0, false, 2, 1.0f, {0, 0, 0.5f, 1}},
        {{0, 0, 1, 1}, 1, true, 2, 1.0f, {0, 0, 1, 1}},          // the whole target
        {{0, 0, 1, 1}, 1, false, 1, 1.0f, {0, 0, 1, 1}},         // one texture per eye
        {{0.5f, 0, 0.5f, 1}, 0, false, 1, 0.5f, {0.25f, 0, 0.25f, 0.5f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "eye " << row.eye << " layout " << row.layout << " scale " << row.viewportScale);
        // Allowed in each row because no eye has been begun, so the frame still counts as ended.
        m_Device->SetRenderViewportScale(row.viewportScale);
        const Rectf viewport = m_Device->GetEyeViewport(row.rect, row.eye, row.wholeTarget, row.layout);
        EXPECT_FLOAT_EQ(viewport.x, row.expected.x);
        EXPECT_FLOAT_EQ(viewport.y, row.expected.y);
        EXPECT_FLOAT_EQ(viewport.width, row.expected.width);
        EXPECT_FLOAT_EQ(viewport.height, row.expected.height);
    }
}

TEST_F(VRDeviceStereoTest, TheAspectIsTheViewportsOnTheEyeTextureOrTheDevicesWhenActive)
{
    // Layout 1 gives the eye the full 1000 x 500 texture, hence 2. Layout 2 leaves it half the
    // width, 500 x 500, hence 1.
    EXPECT_FLOAT_EQ(m_Device->GetAspect(Rectf(0, 0, 1, 1), 0, false, 1), 2.0f);
    EXPECT_FLOAT_EQ(m_Device->GetAspect(Rectf(0, 0, 1, 1), 0, false, 2), 1.0f);
    // Without eye texture sets and without a stereoscopic window the eyes share the target.
    m_Device->GetCallbacks().eyeTextureSetCount = 0;
    EXPECT_FLOAT_EQ(m_Device->GetAspect(Rectf(0, 0, 1, 1), 0, false, 1), 1.0f);
    // The device's own aspect needs both the flag and an active device, so the block is filled in
    // before Initialise, which brings it into the device's callbacks.
    m_Script.block.useDeviceAspect = true;
    m_Script.block.aspect = 0.9f;
    ASSERT_TRUE(m_Device->Initialise(true));
    EXPECT_FLOAT_EQ(m_Device->GetAspect(Rectf(0, 0, 1, 1), 0, false, 1), 0.9f);
    m_Device->Shutdown();
}

TEST_F(VRDeviceStereoTest, FitViewportHalvesOnlyInModeOne)
{
    Rectf out;
    // Mode 1 puts eye 1 in the right half: x 0.5, width 0.5, full height. Mode 2 answers false,
    // and the output is then not looked at.
    ASSERT_TRUE(m_Device->FitViewport(1, 1, Rectf(0, 0, 1, 1), out));
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.width, 0.5f);
    EXPECT_FLOAT_EQ(out.height, 1.0f);
    EXPECT_FALSE(m_Device->FitViewport(1, 2, Rectf(0, 0, 1, 1), out));
}

// Needs no fixture, since the mapping is a static function of the point and the scale. Each
// coordinate becomes 0.5 + (point - 0.5) x scale: at scale 1.5, 0 becomes -0.25 and 1 becomes
// 1.25, while 0.5 stays where it is. Results outside 0 to 1 are expected and are not clamped.
TEST(VRDeviceStereo, TheOcclusionMaskScaleGrowsTheMeshAboutTheEyeCentre)
{
    struct Row
    {
        float point[2];
        float scale;
        float expected[2];
    };
    const Row rows[] = {
        {{0.0f, 0.0f}, 1.5f, {-0.25f, -0.25f}},
        {{1.0f, 1.0f}, 1.5f, {1.25f, 1.25f}},
        {{0.5f, 0.5f}, 1.5f, {0.5f, 0.5f}},
        {{0.2f, 0.9f}, 1.0f, {0.2f, 0.9f}},
    };
    for (const Row& row : rows)
    {
        float out[2];
        VRDevice::MapOcclusionMeshPoint(row.point, row.scale, out);
        EXPECT_FLOAT_EQ(out[0], row.expected[0]);
        EXPECT_FLOAT_EQ(out[1], row.expected[1]);
    }
}

TEST_F(VRDeviceStereoTest, TheFirstEyeOfAFrameSendsTheFrameEventsAndLocksTheViewportScale)
{
    VRDevice& device = *m_Device;
    ASSERT_TRUE(device.Initialise(true));
    // Initialise has sent its activation events by now; they are dropped so that the list holds
    // just what the eyes send.
    m_Script.events.clear();
    Camera& camera = *m_Camera;
    device.BeginEyeRendering(&camera, 0, false);
    device.BeginEyeRendering(&camera, 1, false);
    // Two eyes were begun, yet each event appears once: both belong to the first eye of the frame.
    // The viewport scale goes out ahead of the first-eye event.
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventRenderViewportScale, kVRDeviceEventFirstEye}));
    EXPECT_EQ(device.GetCurrentEye(), 1);
    EXPECT_FALSE(device.GetFrameEnded());

    // While cameras render, the viewport scale stays.
    LogCapture log;
    // The refused call leaves the old value of 1 in place and logs the message; it is not kept for
    // later. The same call has to be made again after EndOfFrame, as below.
    device.SetRenderViewportScale(0.5f);
    EXPECT_TRUE(log.Contains("Cannot change renderViewportScale while cameras are rendering!"));
    EXPECT_FLOAT_EQ(device.GetRenderViewportScale(), 1.0f);

    // Ending the eye resets the current eye to -1 but does not end the frame. EndOfFrame does
    // that, and with it lifts the lock on the viewport scale.
    device.EndEyeRendering(1);
    EXPECT_EQ(device.GetCurrentEye(), -1);
    device.EndOfFrame();
    EXPECT_TRUE(device.GetFrameEnded());
    device.SetRenderViewportScale(0.5f);
    EXPECT_FLOAT_EQ(device.GetRenderViewportScale(), 0.5f);
}

TEST_F(VRDeviceStereoTest, EndOfFrameWithoutAnEventFunctionStillEndsTheFrame)
{
    VRDevice& device = *m_Device;
    ASSERT_TRUE(device.Initialise(true));
    Camera& camera = *m_Camera;
    device.BeginEyeRendering(&camera, 0, false);
    // Taken away in mid-frame, after the eye has begun. The frame must still be marked as ended,
    // since the viewport scale is refused while it is open. TearDown's Shutdown also runs without
    // the function.
    device.GetCallbacks().eventFunction = nullptr;
    device.EndOfFrame();
    EXPECT_TRUE(device.GetFrameEnded());
}


namespace
{
// The trace is searched by these numbers alone, so they must stay equal to the slots under which
// TracingGfxDevice records the calls.
constexpr int32_t kStereoTestSetStereoActiveEyeSlot = 39;
constexpr int32_t kStereoTestSetViewportSlot = 49;
constexpr int32_t kStereoTestSetStereoTargetSlot = 255;

// Its 800 x 400 size differs from the 1000 x 500 eye textures, so a viewport in the trace shows
// which of the two it was computed on.
class VRStereoTestWindow : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 400; }
    bool IsStereoscopic() const override { return stereoscopic; }
    /// Whether the display gave the window a stereo visual.
    bool stereoscopic = true;
};

// The stereo fixture drawing on the tracing device, in an 800 x 400 window, inside a camera stack
// of the render manager; devices made in a test are that test's.
class VRDeviceStereoDrawTest : public VRDeviceStereoTest
{
protected:
    void SetUp() override
    {
        VRDeviceStereoTest::SetUp();
        // The graphics devices, the screen services and the current stack are global, so the
        // devices and the stack found here are remembered and put back by TearDown.
        m_PreviousGfx = GetGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Gfx);
        SetExecutingGfxDevice(&m_Gfx);
        Texture::InitializeClass();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Gfx.SetCaps(caps);
        SetFrameScreenServices(&m_Window);
        m_Stack.Init();
        // Without a render manager the stack is simply not installed; a test that depends on it
        // asserts that the manager exists.
        if (RenderManager* manager = GetRenderManager())
        {
            m_PreviousStack = manager->GetCurrentStackState();
            manager->SetCurrentStackState(&m_Stack);
        }
    }
    void TearDown() override
    {
        // m_Stack, m_Window and m_Gfx are members of the fixture, so the globals must stop
        // pointing at them before the fixture is destroyed. The base TearDown comes last, as it
        // shuts down the base device.
        if (RenderManager* manager = GetRenderManager())
            manager->SetCurrentStackState(m_PreviousStack);
        SetFrameScreenServices(nullptr);
        SetExecutingGfxDevice(m_PreviousExecuting);
        SetGfxDevice(m_PreviousGfx);
        VRDeviceStereoTest::TearDown();
    }
    /// The scripted device with per-eye 1000 x 500 textures (`setCount` 0: none), initialised.
    std::unique_ptr<VRDevice> MakeDrawingDevice(int32_t setCount, bool stereoscopicWindow = false)
    {
        // Starts from an empty block so that nothing set for an earlier device carries over into
        // this one.
        m_Script.block = {};
        m_Script.block.supportedLayouts = 1;
        m_Script.block.eyeTextureWidth = 1000;
        m_Script.block.eyeTextureHeight = 500;
        m_Script.block.eyeTextureSetCount = setCount;
        // Kept in a member because the device is built from its address and lives on after this
        // function returns. A further call overwrites it, so the tests shut one device down before
        // they make the next.
        m_DrawDefinition = m_Script.Definition("scripted");
        m_DrawDefinition.stereoscopicWindow = stereoscopicWindow ? 1 : 0;
        auto device = std::make_unique<VRDevice>(&m_DrawDefinition);
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(device->Initialise(true));
        return device;
    }

    TracingGfxDevice m_Gfx{kGfxRendererOpenGLCore};
    GfxDevice* m_PreviousGfx = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    VRStereoTestWindow m_Window;
    CameraStackRenderState m_Stack;
    CameraStackRenderState* m_PreviousStack = nullptr;
    QueltVRDeviceDefinition m_DrawDefinition = {};
};
} // namespace

// Beginning an eye points the drawing at it: with eye textures the camera stack's eye and the
// camera's eye viewport on the eye's texture; without them, the eye's back buffer of a
// stereoscopic window, or the eye's half of a window the eyes share, with the viewport on the
// window.
TEST_F(VRDeviceStereoDrawTest, BeginningAnEyeSelectsItsTargetAndPutsTheCamerasEyeViewportOnIt)
{
    ASSERT_NE(GetRenderManager(), nullptr);
    TracingGfxDevice& gfx = m_Gfx;
    CameraStackRenderState& stack = m_Stack;
    m_Camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));

    // An empty stereoTargets means no back buffer call is expected. A stackEye of 0 means the
    // stack's eye is left as it was. Rows that omit windowStereo get true.
    struct Row
    {
        const char* what;
        int32_t setCount;
        bool stereoscopicWindow;
        float viewportScale;
        bool wholeTarget;
        std::string viewport;
        std::vector<std::string> stereoTargets;
        int32_t stackEye;
        bool windowStereo = true;
    };
    // The camera rect covers x 0.25 to 0.75. On the 1000 x 500 texture that is 250 and 500 wide;
    // at half scale, 125 and 250 wide. On the whole 800 x 400 window it is 200 and 400 wide. In
    // the window's right half, which starts at 400 and is 400 wide, it is 400 + 0.25 x 400 = 500
    // and 200 wide.
    const Row rows[] = {
        {"eye textures", 1, false, 1.0f, false, "{250 0 500 500}", {}, 1},
        {"eye textures at half the viewport scale", 1, false, 0.5f, false, "{125 0 250 250}", {}, 1},
        {"a stereoscopic window", 0, true, 1.0f, false, "{200 0 400 400}", {"1"}, 0},
        {"a stereoscopic window the display gave mono: the right half", 0, true, 1.0f, false, "{500 0 200 400}", {}, 0, false},
        {"a shared window: the right half", 0, false, 1.0f, false, "{500 0 200 400}", {}, 0},
        {"a shared window, the whole target", 0, false, 1.0f, true, "{200 0 400 400}", {}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Window.stereoscopic = row.windowStereo;
        const std::unique_ptr<VRDevice> made = MakeDrawingDevice(row.setCount, row.stereoscopicWindow);
        VRDevice& device = *made;
        // Has to come before BeginEyeRendering, which locks the scale until the frame ends.
        device.SetRenderViewportScale(row.viewportScale);
        // Set to the other eye first, so that a 1 found afterwards must have come from
        // BeginEyeRendering.
        stack.SetCurrentEye(0);
        // Drops the calls made while the device was being set up, as the checks below compare the
        // complete list of viewport calls.
        gfx.GetTrace().Clear();
        device.BeginEyeRendering(m_Camera, 1, row.wholeTarget);
        EXPECT_EQ(gfx.GetTrace().ArgumentsOf(kStereoTestSetViewportSlot), std::vector<std::string>{row.viewport});
        const TracedGfxCall* active = gfx.GetTrace().FindLastCall(kStereoTestSetStereoActiveEyeSlot);
        // Stops the test before the pointer is used. In each row the active eye is expected to be
        // set, whether or not the window has stereo buffers.
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->arguments, "1");
        EXPECT_EQ(gfx.GetTrace().ArgumentsOf(kStereoTestSetStereoTargetSlot), row.stereoTargets);
        EXPECT_EQ(stack.GetCurrentEye(), row.stackEye);

        // Without a camera only the back buffer is chosen: no viewport, no stack eye.
        gfx.GetTrace().Clear();
        // The rows with eye textures have just moved the stack to eye 1, so it is put back before
        // checking that nothing changes it.
        stack.SetCurrentEye(0);
        device.BeginEyeRendering(nullptr, 1, row.wholeTarget);
        EXPECT_EQ(gfx.GetTrace().CountCalls(kStereoTestSetViewportSlot), 0);
        EXPECT_EQ(gfx.GetTrace().ArgumentsOf(kStereoTestSetStereoTargetSlot), row.stereoTargets);
        EXPECT_EQ(stack.GetCurrentEye(), 0);
        device.EndEyeRendering(1);
        device.EndOfFrame();
        device.Shutdown();
    }
}

// The device view goes to the window only from a stack that draws to the window: one with a
// texture of its own draws no device view.
TEST_F(VRDeviceStereoDrawTest, TheDeviceViewIsDrawnOnlyAtTheEndOfAStackThatTargetsTheWindow)
{
    // One set of eye textures, so that there is an eye image to show in the window.
    const std::unique_ptr<VRDevice> device = MakeDrawingDevice(1);
    device->GetCallbacks().deviceViewMode = 3;
    RenderTexture* own = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    ASSERT_NE(own, nullptr);
    struct Row
    {
        const char* what;
        RenderTexture* stackTarget;
        bool drawn;
    };
    const Row rows[] = {{"the window", nullptr, true}, {"a texture of its own", own, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Stack.SetTargetTexture(row.stackTarget);
        m_Gfx.GetTrace().Clear();
        LogCapture log; // the blit shader is not loaded here: each draw stops at its material
        device->DrawDeviceView();
        // Because the draw stops at its material, a recorded viewport call is the sign that
        // drawing was begun. For the stack with its own texture there must be no such call at all.
        EXPECT_EQ(m_Gfx.GetTrace().CountCalls(kStereoTestSetViewportSlot) != 0, row.drawn);
    }
    // The stack must let go of the texture before it is destroyed, or it would be left holding a
    // pointer to a dead object.
    m_Stack.SetTargetTexture(nullptr);
    DestroyObjectInstance(own);
    device->Shutdown();
}

namespace
{
// What the hidden-area functions of the scripted device heard, in order.
std::vector<std::string> s_OcclusionCalls;

// The device block takes plain function pointers, which cannot carry test state, so the calls are
// gathered in the list above. A test clears it before use.
void RecordBeforeOcclusionMesh(int32_t eye)
{
    s_OcclusionCalls.push_back("before " + std::to_string(eye));
}

void AnswerOcclusionMesh(int32_t eye, const float** vertices, int32_t* vertexCount, const int32_t** indices,
    int32_t* indexCount)
{
    // Static, because the caller receives pointers to these arrays and reads them after the
    // function has returned. The six floats are three x, y pairs forming one triangle.
    static const float kPoints[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    static const int32_t kIndices[3] = {0, 1, 2};
    s_OcclusionCalls.push_back("mesh " + std::to_string(eye));
    *vertices = kPoints;
    *vertexCount = 3;
    *indices = kIndices;
    *indexCount = 3;
}
} // namespace

// The hidden area is drawn only for the eye being drawn, over its whole viewport: the device is
// told, then asked for that eye's mesh. Any other rect, no eye or an inactive device draw nothing.
TEST_F(VRDeviceStereoTest, TheOcclusionMeshIsDrawnOnlyOverTheWholeViewportOfTheEyeBeingDrawn)
{
    m_Script.block.beforeOcclusionMesh = &RecordBeforeOcclusionMesh;
    m_Script.block.occlusionMesh = &AnswerOcclusionMesh;
    VRDevice& device = *m_Device;
    s_OcclusionCalls.clear();
    // Checked before Initialise, while the device is inactive; neither hidden-area function may be
    // called for it.
    EXPECT_FALSE(device.RenderOcclusionMesh(Rectf(0, 0, 1, 1))) << "inactive";
    ASSERT_TRUE(device.Initialise(true));
    // At scale 0.5 the viewport of a whole eye is (0, 0, 0.5, 0.5), the rect the rows below are
    // measured against. It is set while no eye is begun, since later it would be refused.
    device.SetRenderViewportScale(0.5f);
    EXPECT_FALSE(device.RenderOcclusionMesh(Rectf(0, 0, 0.5f, 0.5f))) << "no eye begun";
    EXPECT_TRUE(s_OcclusionCalls.empty());

    struct Row
    {
        Rectf viewport;
        bool drawn;
    };
    const Row rows[] = {
        {Rectf(0, 0, 0.5f, 0.5f), true},
        {Rectf(0, 0, 0.5000005f, 0.5f), true},  // within 1e-6
        {Rectf(0, 0, 0.5001f, 0.5f), false},    // 0.0001 wider
        {Rectf(0.0001f, 0, 0.5f, 0.5f), false},
        {Rectf(0, 0, 0.5f, 0.4999f), false},
        {Rectf(0, 0, 1, 1), false},             // the whole target, not the eye's viewport
    };
    device.BeginEyeRendering(m_Camera, 1, false);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.viewport.width);
        s_OcclusionCalls.clear();
        EXPECT_EQ(device.RenderOcclusionMesh(row.viewport), row.drawn);
        // A refusal must come before the device is told anything, so the list stays empty; a
        // notice without a mesh request would fail here.
        EXPECT_EQ(s_OcclusionCalls, row.drawn ? (std::vector<std::string>{"before 1", "mesh 1"}) : std::vector<std::string>{});
    }
    device.EndEyeRendering(1);
    s_OcclusionCalls.clear();
    // The same rect was accepted while eye 1 was current. The frame is still open at this point,
    // so it is the ended eye that makes the difference.
    EXPECT_FALSE(device.RenderOcclusionMesh(Rectf(0, 0, 0.5f, 0.5f))) << "the eye ended";
    EXPECT_TRUE(s_OcclusionCalls.empty());
    device.EndOfFrame();
}
