// Where a camera draws: its pixel rect clipped to the target it resolves (screen, display, XR
// eye texture), the aspect that follows it, the clears its clear flags ask for inside that rect,
// the render path it really gets, and the conversions between world, screen and viewport points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraConversions.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraViewport.h"
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
/// The tracing device, keeping every clear with the scissor it ran under.
class CameraClearDevice : public TracingGfxDevice
{
public:
    // Each record copies the scissor state at the moment of the clear. ClearCameraTarget leaves
    // the scissor off again when it returns, so asking the device afterwards could not show which
    // rect limited the clear.
    struct ClearCall
    {
        uint32_t flags;
        ColorRGBAf color;
        float depth;
        uint32_t stencil;
        RectInt scissor;
        bool scissorEnabled;
    };
    // The base device handles the call first, then the arguments are stored with the scissor still
    // in force. Tests count the entries in clears, so one call must add exactly one entry.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        TracingGfxDevice::Clear(clearFlags, color, depth, stencil);
        clears.push_back({clearFlags, color, depth, stencil, GetScissorRect(), IsScissorEnabled()});
    }
    std::vector<ClearCall> clears;
};

// Installed through SetActiveColorSpaceHook, this answer makes the camera convert its background
// colour before clearing. TearDown takes the hook out again.
int CameraViewportLinearSpace()
{
    return 1;
}

/// The camera tests with the clear device as the main device, whose clears keep to the viewport.
class CameraTargetTest : public CameraMathTest
{
protected:
    // The capabilities are reached by reference and shared by the process, so a full copy is kept
    // before anything is changed. Tests may then write any capability per case without undoing it.
    // The 800 x 600 viewport matches the screen size that the expected rects in these tests are
    // worked out from.
    void SetUp() override
    {
        CameraMathTest::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        GpuCapabilities& caps = GetGpuCapabilities();
        m_SavedCaps = caps;
        caps.clearsHonourViewport = true;
        caps.clearsAlwaysWithQuad = false;
        m_Device.SetViewport(RectInt{0, 0, 800, 600});
    }
    // Everything global goes back before the base fixture is torn down. The previous device has to
    // be current again by then, because m_Device is a member of this fixture and dies with it.
    void TearDown() override
    {
        GetGpuCapabilities() = m_SavedCaps;
        SetActiveColorSpaceHook(nullptr);
        SetGfxDevice(m_PreviousDevice);
        CameraMathTest::TearDown();
    }

    CameraClearDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GpuCapabilities m_SavedCaps;
};

// Takes degrees and hands radians to the quaternion helper: 30 degrees become about 0.5236.
Quaternionf CameraViewportTurn(const Vector3f& axis, float degrees)
{
    return AxisAngleToQuaternion(axis, degrees * 3.14159265358979f / 180.0f);
}
} // namespace

TEST_F(CameraMathTest, ThePixelRectIsTheViewportOnTheTargetClippedToIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int32_t width;
        int32_t height;
        Rectf viewport;
        Rectf pixels;
        float aspect;
    };
    // Clipping works on the edges, not on the size. Hanging off the left spans pixels -50 to 50
    // and keeps 0 to 50, so the aspect is 50 / 100 = 0.5. Wholly off the right keeps its corner at
    // 150 with width 0, giving aspect 0 / 100 = 0. Where the height is 0 as well, the expected
    // aspect is 1 rather than a division by zero, and a NaN viewport gives an all-zero rect.
    const Case cases[] = {
        {"right half of full HD", 1920, 1080, Rectf(0.5f, 0.0f, 0.5f, 1.0f), Rectf(960.0f, 0.0f, 960.0f, 1080.0f), 960.0f / 1080.0f},
        {"hanging off the left", 100, 100, Rectf(-0.5f, 0.0f, 1.0f, 1.0f), Rectf(0.0f, 0.0f, 50.0f, 100.0f), 0.5f},
        {"wholly off the right", 100, 100, Rectf(1.5f, 0.0f, 1.0f, 1.0f), Rectf(150.0f, 0.0f, 0.0f, 100.0f), 0.0f},
        {"negative size", 100, 100, Rectf(0.5f, 0.5f, -0.25f, -0.25f), Rectf(50.0f, 50.0f, 0.0f, 0.0f), 1.0f},
        {"not a number", 100, 100, Rectf(nan, 0.0f, 1.0f, 1.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f},
        {"no screen yet", 0, 0, Rectf(0.0f, 0.0f, 1.0f, 1.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f},
    };
    // The screen size is set before the camera is made, and each case gets its own camera, so no
    // aspect or viewport carries over from the case before.
    for (const Case& c : cases)
    {
        SetScreenSize(c.width, c.height);
        Camera& camera = MakeCamera();
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera.GetPixelRect(), c.pixels) << c.name;
        EXPECT_NEAR(camera.GetAspect(), c.aspect, 1e-5f) << c.name;
    }

    // An explicit aspect no longer follows the rect until it is reset.
    SetScreenSize(1920, 1080);
    Camera& camera = MakeCamera();
    camera.SetAspect(3.0f);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(camera.GetAspect(), 3.0f);
    // Resetting picks up the viewport that was set while the explicit aspect held: half of 1920 is
    // 960, and 960 / 1080 is about 0.889.
    camera.ResetAspect();
    EXPECT_NEAR(camera.GetAspect(), 960.0f / 1080.0f, 1e-5f);
    const RectInt rounded = camera.GetPixelRectInt();
    EXPECT_EQ(rounded, (RectInt{0, 0, 960, 1080}));
}

TEST_F(CameraTargetTest, ARectFarOffTheTargetRoundsToAnEmptyPixelRectWithoutWrapping)
{
    // Stored or scripted rects far beyond the target: the float pixel rect is empty but its corner
    // (or the edge product) is beyond what a pixel coordinate can hold.
    const float huge = 1e30f;
    const float largest = std::numeric_limits<float>::max();
    // The first two rects are off the target along one axis only. In the third, the largest float
    // times 800 or 600 overflows to infinity. In the last, the corner is an ordinary 400, 300 and
    // only the size product overflows, towards minus infinity.
    const Rectf viewports[] = {
        Rectf(huge, 0.0f, 1.0f, 1.0f),
        Rectf(0.0f, huge, 1.0f, 1.0f),
        Rectf(largest, largest, largest, largest),
        Rectf(0.5f, 0.5f, -largest, -largest),
    };
    for (const Rectf& viewport : viewports)
    {
        Camera& camera = MakeCamera();
        camera.SetNormalizedViewportRect(viewport);
        const RectInt pixels = camera.GetPixelRectInt();
        EXPECT_GE(pixels.x, 0) << viewport.x << " " << viewport.y;
        EXPECT_GE(pixels.y, 0) << viewport.x << " " << viewport.y;
        // One zero side is enough to make the rect empty. A viewport that is off along x alone may
        // keep its full height.
        EXPECT_TRUE(pixels.width == 0 || pixels.height == 0) << viewport.x << " " << viewport.y;
        // A negative size would pass for an empty rect in some comparisons and wrap in others, so
        // both sides are checked for sign separately.
        EXPECT_GE(pixels.width, 0) << viewport.x << " " << viewport.y;
        EXPECT_GE(pixels.height, 0) << viewport.x << " " << viewport.y;

        // Nothing to draw into: no clear, and the conversions answer without a pixel rect.
        m_Device.clears.clear();
        // Clear flag 2 asks for a full clear, so the empty pixel rect is the only thing that can
        // hold the clear back here.
        camera.SetClearFlags(2);
        camera.SetupTargetViewport();
        camera.SetupClearColor(false);
        EXPECT_TRUE(m_Device.clears.empty()) << viewport.x << " " << viewport.y;
        Vector3f screen;
        // The results of both conversions are ignored on purpose. The calls only have to come back
        // when the pixel rect is empty.
        camera.WorldToScreenPoint(Vector3f(0.0f, 0.0f, 5.0f), screen);
        camera.ScreenPointToRay(Vector3f(1.0f, 1.0f, 0.0f));
    }
}

// The pixel rect is divided by the target size per axis: x is 10 / 100 = 0.1, y is 20 / 200 = 0.1,
// width is 30 / 100 = 0.3 and height is 40 / 200 = 0.2.
TEST_F(CameraMathTest, SetPixelRectStoresTheRectAsAPartOfTheTarget)
{
    SetScreenSize(100, 200);
    Camera& camera = MakeCamera();
    camera.SetPixelRect(Rectf(10.0f, 20.0f, 30.0f, 40.0f));
    const Rectf stored = camera.GetNormalizedViewportRect();
    EXPECT_FLOAT_EQ(stored.x, 0.1f);
    EXPECT_FLOAT_EQ(stored.y, 0.1f);
    EXPECT_FLOAT_EQ(stored.width, 0.3f);
    EXPECT_FLOAT_EQ(stored.height, 0.2f);
    // The aspect comes from the pixels, 30 / 40 = 0.75. The stored fractions would give 0.3 / 0.2
    // = 1.5, because the target is not square.
    EXPECT_NEAR(camera.GetAspect(), 30.0f / 40.0f, 1e-5f);

    // A target of size zero leaves nothing to divide by, so the stored rect becomes all zero
    // instead of infinite or NaN.
    SetScreenSize(0, 0);
    camera.SetPixelRect(Rectf(10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(CameraMathTest, TheTargetIsAKnownDisplayOrTheXREyeTextureElseTheScreen)
{
    SetScreenSize(800, 600);
    m_Screen.displays = {{800, 600}, {640, 480}};
    Camera& camera = MakeCamera();
    struct Case
    {
        int32_t display;
        Rectf pixels;
    };
    // Display 5 lies past the display list and display -1 before it: both take the screen's size.
    const Case cases[] = {{0, Rectf(0, 0, 800, 600)}, {1, Rectf(0, 0, 640, 480)}, {5, Rectf(0, 0, 800, 600)}, {-1, Rectf(0, 0, 800, 600)}};
    for (const Case& c : cases)
    {
        camera.SetTargetDisplay(c.display);
        EXPECT_EQ(camera.GetPixelRect(), c.pixels) << "display " << c.display;
    }

    // A stereo camera draws on the XR device's eye texture.
    FakeVRDevice device;
    device.eyeTextureDescriptor.width = 1280;
    device.eyeTextureDescriptor.height = 1440;
    device.Install();
    // Display 1 is 640 x 480, so the expected 1280 x 1440 can only come from the eye texture,
    // which takes precedence over the display while the camera is stereo.
    camera.SetTargetDisplay(1);
    EXPECT_EQ(camera.GetPixelRect(), Rectf(0, 0, 1280, 1440));
    // With target eye 0 the camera is no longer stereo. It returns to display 1 although the XR
    // device is still installed.
    camera.SetStereoTargetEye(0);
    EXPECT_EQ(camera.GetPixelRect(), Rectf(0, 0, 640, 480));

    // The device's viewport replaces the camera's only for a render texture asked with XR.
    device.hasViewportRect = true;
    device.viewportRect = Rectf(0.25f, 0.0f, 0.5f, 1.0f);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // No render texture is passed, so the stored viewport is returned even though XR is asked for
    // and the device has a viewport of its own, which differs from the stored one.
    EXPECT_EQ(camera.GetNormalizedViewportRect(nullptr, true), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(CameraTargetTest, ClearFlagsChooseTheBuffersClearedInsideTheScissoredRect)
{
    struct Case
    {
        const char* name;
        uint32_t clearFlags;
        bool hasSkybox;
        bool colorUnderSkybox;
        bool colorOnly;
        // The value 7 is 6 plus the colour bit 1. Colour only keeps just that bit, so solid colour
        // drops from 7 to 1 and depth only drops from 6 to 0, which means no clear call.
        uint32_t cleared; // 0: no clear at all
    };
    // Clear flag 1 leaves the colour bit out only when there is a skybox and the device does not
    // ask for colour under it. Without a skybox it acts like solid colour, and so does the unknown
    // value 0.
    const Case cases[] = {
        {"nothing", 4, false, false, false, 0},
        {"depth only", 3, false, false, false, 6},
        {"skybox without a skybox", 1, false, false, false, 7},
        {"skybox", 1, true, false, false, 6},
        {"skybox on a device that clears colour first", 1, true, true, false, 7},
        {"solid colour", 2, false, false, false, 7},
        {"unknown value", 0, false, false, false, 7},
        {"solid colour, colour only", 2, false, false, true, 1},
        {"depth only, colour only", 3, false, false, true, 0},
    };
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    for (const Case& c : cases)
    {
        m_Device.clears.clear();
        GetGpuCapabilities().clearsColorUnderSkybox = c.colorUnderSkybox;
        // The fractional x and height make the scissor go through rounding. The expectation below
        // uses RectfToRectInt as well, so it pins which rounding is used rather than particular
        // integers.
        ClearCameraTarget(c.clearFlags, color, c.hasSkybox, c.colorOnly, Rectf(10.4f, 20.0f, 300.0f, 200.6f));
        // Having nothing to clear must mean no device call at all, not a call with flags 0. The
        // continue also keeps the checks below from indexing an empty list.
        if (c.cleared == 0)
        {
            EXPECT_TRUE(m_Device.clears.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_Device.clears.size(), 1u) << c.name;
        const CameraClearDevice::ClearCall& call = m_Device.clears[0];
        EXPECT_EQ(call.flags, c.cleared) << c.name;
        EXPECT_EQ(call.color.g, 0.5f) << c.name;
        EXPECT_EQ(call.depth, 1.0f) << c.name;
        EXPECT_EQ(call.stencil, 0u) << c.name;
        EXPECT_TRUE(call.scissorEnabled) << c.name;
        EXPECT_EQ(call.scissor, RectfToRectInt(Rectf(10.4f, 20.0f, 300.0f, 200.6f))) << c.name;
        // The scissor was on during the clear, as the record shows, and must be off afterwards, or
        // later draws would be cut to this camera's rect.
        EXPECT_FALSE(m_Device.IsScissorEnabled()) << c.name;
    }

    // An empty rect leaves the target alone.
    m_Device.clears.clear();
    // Only the width is zero here. One empty side is enough to skip the clear, even with flag 2
    // asking for all buffers.
    ClearCameraTarget(2, color, false, false, Rectf(50.0f, 0.0f, 0.0f, 100.0f));
    EXPECT_TRUE(m_Device.clears.empty());

    // The time spent clearing is counted only while the device collects frame statistics.
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.ResetFrame();
    ClearCameraTarget(2, color, false, false, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(stats.GetCounters().m_ClearTime, 0);
    stats.BeginFrameStats();
    ClearCameraTarget(2, color, false, false, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    // The elapsed time differs from run to run, so the test can only ask that it is above zero.
    EXPECT_GT(stats.GetCounters().m_ClearTime, 0);
    stats.EndFrameStats();
}

TEST_F(CameraTargetTest, TheCameraClearsItsPixelRectWithTheBackgroundInTheActiveColorSpace)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    camera.SetupClearColor(false);
    ASSERT_EQ(m_Device.clears.size(), 1u);
    // No colour space hook is set yet, so the background reaches the device unchanged.
    EXPECT_EQ(m_Device.clears[0].color.r, 0.5f);
    // Half of 800 x 600, starting at the middle, gives the corner 400, 300 and the size 400 x 300.
    EXPECT_EQ(m_Device.clears[0].scissor, (RectInt{400, 300, 400, 300}));

    SetActiveColorSpaceHook(&CameraViewportLinearSpace);
    camera.SetupClearColor(false);
    ASSERT_EQ(m_Device.clears.size(), 2u);
    // The sRGB curve turns 0.5 into ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. Alpha is not a
    // colour channel and stays at 0.5.
    EXPECT_NEAR(m_Device.clears[1].color.r, 0.214f, 0.001f);
    EXPECT_NEAR(m_Device.clears[1].color.g, 0.214f, 0.001f);
    EXPECT_NEAR(m_Device.clears[1].color.b, 0.214f, 0.001f);
    EXPECT_EQ(m_Device.clears[1].color.a, 0.5f);

    // A viewport outside the screen clears nothing, and neither does clear flag 4.
    camera.SetNormalizedViewportRect(Rectf(1.5f, 0.0f, 1.0f, 1.0f));
    camera.SetupClearColor(false);
    // The full viewport is put back first, so that only clear flag 4 can explain the missing clear
    // that follows.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetClearFlags(4);
    camera.SetupClearColor(false);
    EXPECT_EQ(m_Device.clears.size(), 2u);
}

TEST_F(CameraTargetTest, TheDeviceViewportIsThePixelRectOnTheBackBuffer)
{
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 0.25f, 0.5f));
    camera.SetupTargetViewport();
    // On the 800 x 600 screen, 0.25 of the width is 200, and both the vertical offset and the
    // height are 0.5 x 600 = 300.
    EXPECT_EQ(m_Device.GetViewport(), (RectInt{0, 300, 200, 300}));
    EXPECT_EQ(camera.GetCurrentTargetRect(), camera.GetPixelRect());
}

TEST_F(CameraTargetTest, DeferredPathsFallBackToForwardWhereTheyCannotRun)
{
    struct Case
    {
        const char* name;
        int32_t path;
        bool prePass;
        bool deferred;
        bool orthographic;
        bool oblique;
        int32_t actual;
    };
    // A fallback always lands on path 1. Path 2 depends on the pre-pass capability alone and path
    // 3 on the deferred one, so the two unsupported cases switch the other capability on to show
    // that it does not help. Path 3 also needs a perspective camera whose projection is not
    // oblique.
    const Case cases[] = {
        {"the tier's path", -1, true, true, false, false, 1},
        {"vertex lit as it is", 0, false, false, false, false, 0},
        {"deferred shading", 3, true, true, false, false, 3},
        {"deferred shading on an orthographic camera", 3, true, true, true, false, 1},
        {"deferred shading unsupported", 3, true, false, false, false, 1},
        {"legacy deferred", 2, true, false, false, false, 2},
        {"legacy deferred unsupported", 2, false, true, false, false, 1},
        {"deferred shading with an oblique projection", 3, true, true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        GetGpuCapabilities().hasPrePassRenderLoop = c.prePass;
        GetGpuCapabilities().hasDeferredRenderLoop = c.deferred;
        Camera& camera = MakeCamera();
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        if (c.oblique)
        {
            // The matrix is read after SetOrthographic, so the change is made to the projection
            // this case really uses. A y term in the z row, normally zero, tilts the near plane
            // and makes the projection oblique.
            Matrix4x4f m = camera.GetProjectionMatrix();
            m.Get(2, 1) = 0.1f;
            camera.SetProjectionMatrix(m);
        }
        EXPECT_EQ(camera.GetActualRenderingPath(), c.actual) << c.name;
    }
}

TEST_F(CameraMathTest, WorldScreenAndViewportPointsConvertBothWays)
{
    SetScreenSize(640, 480);
    Camera& camera = MakeCamera(Vector3f(2.0f, 1.0f, -3.0f), CameraViewportTurn(Vector3f(0.0f, 1.0f, 0.0f), 30.0f));
    // The forward direction is worked out from the rotation itself rather than asked of the
    // camera. It is about (0.5, 0, 0.866), and the checks below compare against it.
    const Vector3f forward = RotateVectorByQuat(CameraViewportTurn(Vector3f(0.0f, 1.0f, 0.0f), 30.0f), Vector3f(0.0f, 0.0f, 1.0f));

    // The camera's own position lies on its camera plane.
    Vector3f screen;
    // On the camera plane there is no depth to divide by. The conversion reports failure and still
    // writes zeros to the output.
    EXPECT_FALSE(camera.WorldToScreenPoint(camera.GetPosition(), screen));
    EXPECT_EQ(screen, Vector3f(0.0f, 0.0f, 0.0f));

    // A point straight ahead is the centre of the screen at its distance.
    const Vector3f ahead = camera.GetPosition() + forward * 7.0f;
    ASSERT_TRUE(camera.WorldToScreenPoint(ahead, screen));
    // The z of a screen point is the distance along the view direction in world units, here 7, and
    // not a depth buffer value. ScreenToWorldPoint relies on that to find the point again.
    ExpectNearVector(screen, Vector3f(320.0f, 240.0f, 7.0f), 1e-3f, "ahead on screen");
    ExpectNearVector(camera.WorldToViewportPoint(ahead), Vector3f(0.5f, 0.5f, 7.0f), 1e-5f, "ahead in the viewport");

    // Round trips through the screen and the viewport, for both projections.
    for (bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        // The point is off centre on both axes and about 6.81 ahead: its offset (1.5, 1.25, 7)
        // along forward is 0.75 + 6.06. A swapped or mirrored axis would therefore show in the
        // round trip.
        const Vector3f point(3.5f, 2.25f, 4.0f);
        ASSERT_TRUE(camera.WorldToScreenPoint(point, screen)) << orthographic;
        ExpectNearVector(camera.ScreenToWorldPoint(screen), point, 1e-3f, orthographic ? "ortho screen" : "screen");
        ExpectNearVector(camera.ViewportToWorldPoint(camera.WorldToViewportPoint(point)), point, 1e-3f,
            orthographic ? "ortho viewport" : "viewport");
        // This pair only scales x and y by the pixel rect and passes z through, which allows a
        // much tighter tolerance than the trips through the matrices.
        ExpectNearVector(camera.ScreenToViewportPoint(camera.ViewportToScreenPoint(Vector3f(0.25f, 0.75f, 2.0f))),
            Vector3f(0.25f, 0.75f, 2.0f), 1e-6f, "viewport to screen and back");
    }
    // The loop leaves the camera orthographic, and the next rays are meant for the perspective
    // projection.
    camera.SetOrthographic(false);

    // The ray through the screen centre starts on the near plane and looks forward.
    const Ray centre = camera.ScreenPointToRay(Vector3f(320.0f, 240.0f, 0.0f));
    ExpectNearVector(centre.m_Direction, forward, 1e-4f, "centre ray direction");
    ExpectNearVector(centre.m_Origin, camera.GetPosition() + forward * camera.GetNear(), 1e-4f, "centre ray origin");
    const Ray viewportCentre = camera.ViewportPointToRay(Vector3f(0.5f, 0.5f, 0.0f));
    ExpectNearVector(viewportCentre.m_Direction, forward, 1e-4f, "viewport centre ray");
    camera.SetOrthographic(true);
    // The screen corner is chosen because orthographic rays are parallel. A perspective ray
    // through the same corner would lean away from forward.
    const Ray orthoRay = camera.ScreenPointToRay(Vector3f(0.0f, 0.0f, 0.0f));
    ExpectNearVector(orthoRay.m_Direction, forward, 1e-4f, "orthographic ray");

    // Without a pixel rect no ray can be built: it starts at the camera and looks along +z.
    camera.SetOrthographic(false);
    SetScreenSize(0, 0);
    const Ray fallback = camera.ScreenPointToRay(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(fallback.m_Origin, camera.GetPosition());
    // The camera is turned by 30 degrees, so world +z differs from its forward direction and shows
    // that the fallback was taken.
    EXPECT_EQ(fallback.m_Direction, Vector3f(0.0f, 0.0f, 1.0f));
}

TEST_F(CameraMathTest, TheProjectionPlaneDistanceIsTheFarPlanesWidth)
{
    SetScreenSize(400, 200);
    Camera& camera = MakeCamera();
    camera.SetFar(100.0f);
    // The width is 2 x far x tan(half the field of view) x aspect. With 30 degrees for the half
    // angle and 400 / 200 = 2 for the aspect, that is 200 x 0.577 x 2, about 230.9.
    const float expected = 2.0f * 100.0f * std::tan(30.0f * 3.14159265f / 180.0f) * 2.0f;
    EXPECT_NEAR(camera.GetProjectionPlaneDistance(), expected, expected * 1e-4f);
}

TEST(CameraConversion, PointsOnTheCameraPlaneOrOutsideTheClipCannotBeConverted)
{
    // An identity camera-to-world and a world-to-clip whose w row is zero everywhere.
    Matrix4x4f flat = Matrix4x4f::identity;
    // Clearing the last diagonal element of the identity leaves w at 0 for every point, so
    // projecting has no valid divide. The matrix also has no inverse, which is what unprojecting
    // needs.
    flat.Get(3, 3) = 0.0f;
    Vector3f out(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(CameraProject(Vector3f(1.0f, 2.0f, 3.0f), Matrix4x4f::identity, flat, RectInt{0, 0, 10, 10}, out));
    EXPECT_EQ(out, Vector3f(0.0f, 0.0f, 0.0f));
    // The output is filled with 9 again because the first call zeroed it. Otherwise the second
    // check would pass even if CameraUnProject wrote nothing.
    out = Vector3f(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(CameraUnProject(Vector3f(5.0f, 5.0f, 1.0f), Matrix4x4f::identity, flat, RectInt{0, 0, 10, 10}, out));
    EXPECT_EQ(out, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(CameraTargetTest, TheDeviceClipPlanesFollowItsMatricesAndComeBackWithThem)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f)); // the camera at z = 5 looking down -z
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(view);
    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, m_Device);
    // Both matrices are overwritten after saving, so matching values later can only come from the
    // restore.
    m_Device.SetViewMatrix(Matrix4x4f::identity);
    m_Device.SetProjectionMatrix(Matrix4x4f::identity);
    // Setting the matrices may already have marked the parameters dirty. Clearing the mark here
    // ties the later check to the restore, which must cause the values to be sent again.
    m_Device.GetBuiltinParamValues().ClearDirty();
    RestoreDeviceViewProjection(saved);
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view));
    EXPECT_TRUE(m_Device.GetBuiltinParamValues().IsDirty());

    // Points just inside the near and far planes and on the right edge, in world space.
    const BuiltinShaderParamValues& params = m_Device.GetBuiltinParamValues();
    // Evaluates the plane equation n . p + d. The result is zero on the plane and positive inside
    // the frustum, and it is a true distance only if the normal has unit length.
    auto distance = [&](int32_t plane, const Vector3f& p) {
        const Vector4f& v = params.GetVectorParam(kShaderVecCameraWorldClipPlanes0 + plane);
        return v.x * p.x + v.y * p.y + v.z * p.z + v.w;
    };
    EXPECT_NEAR(distance(4, Vector3f(0.0f, 0.0f, 4.0f)), 0.0f, 1e-4f);   // near: 1 ahead of the camera
    // The camera is at z = 5, so z = 2 is 3 ahead of it and 2 beyond the near plane at distance 1.
    EXPECT_NEAR(distance(4, Vector3f(0.0f, 0.0f, 2.0f)), 2.0f, 1e-4f);   // unit normal: distances in world units
    EXPECT_NEAR(distance(5, Vector3f(0.0f, 0.0f, -95.0f)), 0.0f, 1e-2f); // far: 100 ahead
    // At z = -5 the point is 10 ahead. With a 90 degree field of view and aspect 1, the half width
    // there is also 10, so x = 10 lies on the edge.
    EXPECT_NEAR(distance(1, Vector3f(10.0f, 0.0f, -5.0f)), 0.0f, 1e-4f); // right: 45 degrees out
    EXPECT_GT(distance(0, Vector3f(0.0f, 0.0f, 0.0f)), 0.0f);

    // An infinite far plane has no far normal; it stays finite.
    Matrix4x4f infinite = projection;
    // These are the limits of the z row as the far distance grows: -(f + n) / (f - n) tends to -1,
    // and -2fn / (f - n) tends to -2n, which is -2 for near 1. The w row minus the z row is then
    // (0, 0, 0, 2), a plane with a zero normal that cannot be normalised by its length.
    infinite.Get(2, 2) = -1.0f;
    infinite.Get(2, 3) = -2.0f;
    Plane planes[6];
    ExtractFrustumPlanes(infinite, planes);
    for (const Plane& plane : planes)
    {
        EXPECT_TRUE(std::isfinite(plane.m_Normal.x) && std::isfinite(plane.m_Normal.y) && std::isfinite(plane.m_Normal.z));
        EXPECT_TRUE(std::isfinite(plane.m_Distance));
    }
    // The near plane is still well defined and must be normalised as usual: its raw normal (0, 0,
    // -2) has length 2.
    EXPECT_NEAR(Magnitude(planes[4].m_Normal), 1.0f, 1e-5f);
}

TEST_F(CameraMathTest, ATargetTextureIsTheTargetAndTurnsStereoOnlyWhileRenderingStereo)
{
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    RenderTextureDescriptor desc;
    desc.width = 64;
    desc.height = 32;
    texture->SetRenderTextureDesc(desc);
    texture->ApplyLoadedState(0);

    FakeVRDevice device;
    device.Install();
    m_Screen.displays = {{800, 600}, {640, 480}};
    Camera& camera = MakeCamera();
    // Display 1 and the installed XR device are both possible targets, so the rect expected below
    // proves that the texture wins over them.
    camera.SetTargetDisplay(1);
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    camera.SetTargetTexture(texture);
    EXPECT_EQ(camera.GetTargetTexture(), texture);
    // Half of 64 x 32 is 32 x 16, starting at 32, 16, and the aspect is 32 / 16 = 2.
    EXPECT_EQ(camera.GetPixelRect(), Rectf(32.0f, 16.0f, 32.0f, 16.0f));
    EXPECT_NEAR(camera.GetAspect(), 2.0f, 1e-6f);
    EXPECT_FALSE(camera.GetStereoEnabled());
    camera.SetIsRenderingStereo(true);
    EXPECT_TRUE(camera.GetStereoEnabled());
    camera.SetIsRenderingStereo(false);

    // Rendering into the target texture keeps the pixel rect; into another texture, all of it.
    camera.SetCurrentTargetTexture(texture);
    EXPECT_EQ(camera.GetCurrentTargetRect(), camera.GetPixelRect());
    RenderTexture* other = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    desc.width = 16;
    desc.height = 8;
    other->SetRenderTextureDesc(desc);
    other->ApplyLoadedState(0);
    camera.SetCurrentTargetTexture(other);
    // The viewport is still the upper right half, yet the whole 16 x 8 is used, since that
    // viewport belongs to the camera's own target.
    EXPECT_EQ(camera.GetCurrentTargetRect(), Rectf(0.0f, 0.0f, 16.0f, 8.0f));
    // The camera lets go of both textures before they are destroyed at the end of the test.
    camera.SetCurrentTargetTexture(nullptr);

    // Without the texture the camera is back on its display.
    camera.SetTargetTexture(nullptr);
    // The XR device is still installed. Without this the camera would turn stereo again once its
    // texture is gone and take the eye texture's size instead of the display's.
    camera.SetStereoTargetEye(0);
    // Half of display 1, 640 x 480, is 320 x 240 from the middle.
    EXPECT_EQ(camera.GetPixelRect(), Rectf(320.0f, 240.0f, 320.0f, 240.0f));
    DestroyObjectInstance(other);
    DestroyObjectInstance(texture);
}
