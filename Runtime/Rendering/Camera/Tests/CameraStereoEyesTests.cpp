// A stereo camera's eyes on the fake XR device: which eyes each target-eye mask draws and in what
// order, the device's begin and end calls around them, one cull for both eyes (with the combined
// culling matrices) or one per eye, the eye matrices and viewport each eye is drawn with, and the
// camera's own matrices, rect and aspect afterwards. The eye renderer records instead of drawing.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/StereoEyeRenderer.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

namespace
{
// What the camera and its cull results held at the moment one eye was drawn. The values are copied
// because the camera's matrices, rect and aspect change again for the next eye and are put back
// after the render.
struct StereoEyesDrawnEye
{
    // Is -1 if there was no graphics device when the eye was drawn.
    int32_t activeEye;
    Matrix4x4f view;
    Matrix4x4f projection;
    // Compared by address to tell a shared cull from separate ones; the tests do not follow it
    // once the render has returned.
    const CullResults* results;
    bool culled;
    bool secondLightCulling;
    Rectf rect;
    float aspect;
};

// Stands in for the eye renderer passed to RenderStereoEyes: it draws nothing, appends a snapshot
// of the camera and returns a fixed answer.
class StereoEyesRecordingRenderer final : public StereoEyeRenderer
{
public:
    bool RenderEye(Camera& camera, CullResults& results, uint32_t renderFlags) override
    {
        (void)renderFlags;
        // The active eye is asked of the graphics device and not of the camera, so the snapshot
        // shows whether the device had already been switched to the eye when its render began.
        GfxDevice* device = GetGfxDevice();
        eyes.push_back({device != nullptr ? GetActiveStereoEye(*device) : -1, camera.GetWorldToCameraMatrix(),
            camera.GetProjectionMatrix(), &results, results.m_Culled != 0,
            results.m_Parameters.m_CullLightsExtraPlanes != 0, camera.GetNormalizedViewportRect(), camera.GetAspect()});
        return answer;
    }
    // In draw order. The tests make a new renderer for each render, so index 0 is the first eye of
    // that render.
    std::vector<StereoEyesDrawnEye> eyes;
    // What RenderEye returns; a test sets it to false to see that the value reaches the XR device
    // when the eye ends.
    bool answer = true;
};

/// The world-to-camera matrix of each cull, as the camera's "OnPreCull" sees it.
std::vector<Matrix4x4f>* s_StereoEyesCullViews = nullptr;
// Filled in step with s_StereoEyesCullViews: the same index in both belongs to the same cull. The
// hook tests just the other pointer for null, so the two must be set and cleared together.
std::vector<bool>* s_StereoEyesCullSkyboxImplicit = nullptr;

// The hook is registered as a plain function and carries no test object, so it finds the running
// test's vectors through the two static pointers.
void StereoEyesCountCull(Camera& camera, CameraScriptEvent event)
{
    if (event != kCameraScriptEventPreCull || s_StereoEyesCullViews == nullptr)
        return;
    // Read during the event because the matrices used for culling are in place just for the cull;
    // after the render the camera shows its own again.
    s_StereoEyesCullViews->push_back(camera.GetWorldToCameraMatrix());
    s_StereoEyesCullSkyboxImplicit->push_back(camera.IsSkyboxProjectionMatrixImplicit());
}

// As a view matrix this moves the world, not the eye: an x of 0.032 puts the eye at -0.032.
Matrix4x4f StereoEyesTranslation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// Near and far are fixed, so two of these matrices differ through field of view and aspect alone.
Matrix4x4f StereoEyesPerspective(float fov, float aspect)
{
    Matrix4x4f matrix;
    matrix.SetPerspective(fov, aspect, 0.3f, 100.0f);
    return matrix;
}

// Compares bytes, with no tolerance: the matrices are expected to be passed on or put back
// unchanged, and one that was recomputed with other rounding fails. Zero and minus zero count as
// different too.
bool StereoEyesSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Adds a fake XR device and a record of culls to the camera stack fixture. A test calls
// MakeStereoCamera, renders the eyes, then compares the device's events, the cull record and the
// renderer's snapshots.
class CameraStereoEyesTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        // The two eyes, the centre and the combined culling view all have different matrices, so a
        // test that finds the wrong one in use fails. The eyes are 0.064 apart in x, and the
        // culling view also differs from them in z.
        m_XR.eyeViews[0] = StereoEyesTranslation(0.032f, 0.0f, -1.0f);
        m_XR.eyeViews[1] = StereoEyesTranslation(-0.032f, 0.0f, -1.0f);
        m_XR.eyeViews[2] = StereoEyesTranslation(0.0f, 0.0f, -1.0f);
        m_XR.eyeProjections[0] = StereoEyesPerspective(80.0f, 0.9f);
        m_XR.eyeProjections[1] = StereoEyesPerspective(85.0f, 0.9f);
        m_XR.cullingView = StereoEyesTranslation(0.0f, 0.0f, -0.5f);
        m_XR.cullingProjection = StereoEyesPerspective(110.0f, 1.8f);
        m_XR.Install();
        AddCameraScriptEventHook(&StereoEyesCountCull);
        // The statics point at members of this fixture object, so they must not outlive it;
        // TearDown clears them.
        s_StereoEyesCullViews = &m_CullViews;
        s_StereoEyesCullSkyboxImplicit = &m_CullSkyboxImplicit;
    }
    void TearDown() override
    {
        // Cleared before anything is destroyed, so a late event finds null and is ignored.
        // GoogleTest makes a new fixture object for each test, and a pointer left here would lead
        // into a dead one.
        s_StereoEyesCullViews = nullptr;
        s_StereoEyesCullSkyboxImplicit = nullptr;
        RemoveCameraScriptEventHook(&StereoEyesCountCull);
        // This camera is not in the base fixture's m_Cameras, so it has to be destroyed here,
        // while the XR device and the managers are still in place.
        if (m_CameraObject != nullptr)
            DestroyGameObject(*m_CameraObject);
        m_XR.Uninstall();
        CameraStackTest::TearDown();
    }
    /// A stereo camera on an active GameObject (culling needs one), drawing `targetEye`.
    Camera& MakeStereoCamera(int32_t targetEye)
    {
        // One stereo camera exists at a time: a second call destroys the first one's GameObject,
        // and the reference returned earlier is then dangling.
        if (m_CameraObject != nullptr)
            DestroyGameObject(*m_CameraObject);
        m_CameraObject = &CreateGameObject("Stereo camera", {"Transform", "Camera"});
        Camera& camera = *static_cast<Camera*>(FindComponentOfType(*m_CameraObject, *Camera::GetClassTypeRecord()));
        camera.Reset();
        camera.SetHDR(false);
        camera.SetAllowMSAA(false);
        // A bit mask: bit 0 selects eye 0 and bit 1 eye 1, so 1 and 2 draw one eye and 3 draws
        // both.
        camera.SetStereoTargetEye(targetEye);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this function returns a reference.
        EXPECT_TRUE(camera.GetStereoEnabled());
        // Emptied last, so that the records hold just what the next render adds. Tests that loop
        // over cases count from zero in each pass because of this.
        m_XR.stereoBegins.clear();
        m_XR.eyeBegins.clear();
        m_XR.eyeEnds.clear();
        m_CullViews.clear();
        m_CullSkyboxImplicit.clear();
        return camera;
    }
    // Keeps the order of the events and drops everything but the eye, so a whole sequence can be
    // compared with a list such as {0, 1}.
    static std::vector<int32_t> Eyes(const std::vector<FakeVRDevice::EyeEvent>& events)
    {
        std::vector<int32_t> eyes;
        for (const FakeVRDevice::EyeEvent& event : events)
            eyes.push_back(event.eye);
        return eyes;
    }

    FakeVRDevice m_XR;
    // Null until MakeStereoCamera is called, then owned by the fixture.
    GameObject* m_CameraObject = nullptr;
    // One entry per cull, so its size is also the number of culls.
    std::vector<Matrix4x4f> m_CullViews;
    std::vector<bool> m_CullSkyboxImplicit;
};
} // namespace

// Mask 3 is the case that shares a cull: the device is told of a single cull, one cull runs
// through the combined matrices, and two eyes are then drawn with their own. Masks 1 and 2 draw
// one eye, which is culled with its own view.
TEST_F(CameraStereoEyesTest, TheTargetEyeMaskChoosesTheEyesAndEachIsDrawnWithTheDevicesMatrices)
{
    struct Case
    {
        int32_t targetEye;
        std::vector<int32_t> eyes;
        bool singleCull;
    };
    const Case cases[] = {
        {1, {0}, false},
        {2, {1}, false},
        {3, {0, 1}, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.targetEye);
        Camera& camera = MakeStereoCamera(row.targetEye);
        StereoEyesRecordingRenderer renderer;
        // One case answers false, so that a device told a constant true would be noticed.
        renderer.answer = row.targetEye != 2;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);

        ASSERT_EQ(m_XR.stereoBegins.size(), 1u);
        EXPECT_EQ(m_XR.stereoBegins[0].camera, &camera);
        EXPECT_EQ(m_XR.stereoBegins[0].singleCull, row.singleCull);
        EXPECT_EQ(Eyes(m_XR.eyeBegins), row.eyes);
        EXPECT_EQ(Eyes(m_XR.eyeEnds), row.eyes);
        for (const FakeVRDevice::EyeEvent& end : m_XR.eyeEnds)
            EXPECT_EQ(end.rendered, renderer.answer) << "the device hears the renderer's answer";
        // Gives 1 in all three cases: one shared cull for mask 3, and one eye with its own cull
        // for masks 1 and 2. What separates the two ways here is the singleCull flag and the view
        // that was culled with.
        EXPECT_EQ(m_CullViews.size(), row.singleCull ? 1u : row.eyes.size());
        ASSERT_EQ(renderer.eyes.size(), row.eyes.size());
        for (size_t i = 0; i < row.eyes.size(); ++i)
        {
            const int32_t eye = row.eyes[i];
            const StereoEyesDrawnEye& drawn = renderer.eyes[i];
            EXPECT_EQ(drawn.activeEye, eye);
            // For mask 3 this also shows that the camera was switched from the combined culling
            // matrices to the eye's own between the cull and the draw.
            EXPECT_TRUE(StereoEyesSameMatrix(drawn.view, m_XR.eyeViews[eye]));
            EXPECT_TRUE(StereoEyesSameMatrix(drawn.projection, m_XR.eyeProjections[eye]));
            EXPECT_TRUE(drawn.culled);
            EXPECT_EQ(drawn.secondLightCulling, row.singleCull);
        }
        if (row.singleCull)
        {
            EXPECT_EQ(renderer.eyes[0].results, renderer.eyes[1].results) << "both eyes share the one cull";
            // The single cull looks through the device's combined matrices.
            EXPECT_TRUE(StereoEyesSameMatrix(m_CullViews[0], m_XR.cullingView));
        }
        else
            EXPECT_TRUE(StereoEyesSameMatrix(m_CullViews[0], m_XR.eyeViews[row.eyes[0]])) << "each eye culls its own view";
        EXPECT_FALSE(camera.IsRenderingStereo());
    }
}

// The device's own eye views are replaced by explicit ones here, and their distance from the
// combined eye decides between one cull and two. Both values lie far from the 0.012 limit, so the
// test does not fix where exactly the change happens.
TEST_F(CameraStereoEyesTest, ExplicitEyeViewsWithinTheToleranceAreCulledOnceAndOutsideItPerEye)
{
    struct Case
    {
        const char* name;
        // The x offset of each eye to its side, so 0.005 puts the eyes 0.01 apart.
        float halfSeparation;
        size_t culls;
    };
    // The camera's separation is 0.022: within 0.012 of the combined eye per eye is one cull.
    const Case cases[] = {
        {"within the tolerance", 0.005f, 1},
        {"outside the tolerance", 0.5f, 2},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Camera& camera = MakeStereoCamera(3);
        const Matrix4x4f left = StereoEyesTranslation(row.halfSeparation, 0.0f, -1.0f);
        const Matrix4x4f right = StereoEyesTranslation(-row.halfSeparation, 0.0f, -1.0f);
        // These take precedence over the device's views, whose offset of 0.032 matches neither
        // case; the drawn views below would reveal a fallback to the device.
        camera.SetStereoViewMatrix(0, left);
        camera.SetStereoViewMatrix(1, right);
        StereoEyesRecordingRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        EXPECT_EQ(m_CullViews.size(), row.culls);
        ASSERT_EQ(renderer.eyes.size(), 2u);
        EXPECT_TRUE(StereoEyesSameMatrix(renderer.eyes[0].view, left)) << "the explicit eye views are drawn";
        EXPECT_TRUE(StereoEyesSameMatrix(renderer.eyes[1].view, right));
        // Holds in both directions: one cull means one address for both eyes, and two culls must
        // use two results objects.
        EXPECT_EQ(renderer.eyes[0].results == renderer.eyes[1].results, row.culls == 1);
    }
}

// With mask 2 one eye is drawn either way, so what changes is the flag given to the device and the
// extra light planes in the cull parameters. The planes therefore follow the single-cull decision
// and not the number of eyes.
TEST_F(CameraStereoEyesTest, APartialTargetIsCulledOnceOnlyWhenTheDeviceAllowsIt)
{
    for (bool allowed : {false, true})
    {
        SCOPED_TRACE(allowed);
        m_XR.canCullSingleEyeForPartialTarget = allowed;
        Camera& camera = MakeStereoCamera(2);
        StereoEyesRecordingRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        ASSERT_EQ(m_XR.stereoBegins.size(), 1u);
        EXPECT_EQ(m_XR.stereoBegins[0].singleCull, allowed);
        ASSERT_EQ(renderer.eyes.size(), 1u);
        EXPECT_EQ(renderer.eyes[0].secondLightCulling, allowed);
    }
}

TEST_F(CameraStereoEyesTest, TheSkyboxTakesTheCombinedProjectionOnlyWithoutADepthRowXTerm)
{
    for (bool plainDepthRow : {true, false})
    {
        SCOPED_TRACE(plainDepthRow);
        // Built anew in each pass, since the device lives for the whole test and the next lines
        // may change the matrix.
        m_XR.cullingProjection = StereoEyesPerspective(110.0f, 1.8f);
        // Element 2 is the x term of the depth row, which is zero in a symmetric perspective
        // matrix; any other value makes this a projection the skybox must not take.
        if (!plainDepthRow)
            m_XR.cullingProjection.m_Data[2] = 0.25f;
        Camera& camera = MakeStereoCamera(3);
        StereoEyesRecordingRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        ASSERT_EQ(m_CullSkyboxImplicit.size(), 1u);
        // Recorded during the cull. With the plain matrix the skybox has been given an explicit
        // projection by then; with 0.25 in the depth row it is still implicit.
        EXPECT_EQ(m_CullSkyboxImplicit[0], !plainDepthRow);
        EXPECT_TRUE(camera.IsSkyboxProjectionMatrixImplicit()) << "put back afterwards";
    }
}

// Rendering the eyes overwrites the camera's matrices, and its rect and aspect if the device
// supplies them. Each case starts from another mix of implicit and explicit values and expects
// both the values and their implicit state back.
TEST_F(CameraStereoEyesTest, TheCamerasViewProjectionRectAndAspectAreAsBeforeAfterward)
{
    struct Case
    {
        const char* name;
        bool explicitMatrices;
        bool explicitAspect;
        bool deviceViewport;
    };
    const Case cases[] = {
        {"implicit matrices and aspect", false, false, false},
        {"explicit matrices and aspect", true, true, false},
        {"the device's eye viewport and aspect", false, false, true},
        {"the device's eye viewport over an explicit aspect", true, true, true},
    };
    // Differs from the device's viewport in all four components, so a rect that was not put back
    // shows in whichever component is compared.
    const Rectf cameraRect(0.1f, 0.2f, 0.6f, 0.7f);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The viewport and aspect below are filled in for every case; this flag alone says whether
        // they apply. Without it the eyes must be drawn with the camera's width of 0.6 and not the
        // device's 0.5.
        m_XR.hasEyeViewport = row.deviceViewport;
        m_XR.eyeViewport = Rectf(0.0f, 0.0f, 0.5f, 1.0f);
        m_XR.eyeAspect = 0.75f;
        Camera& camera = MakeStereoCamera(3);
        camera.SetNormalizedViewportRect(cameraRect);
        if (row.explicitMatrices)
        {
            camera.SetWorldToCameraMatrix(StereoEyesTranslation(4.0f, 5.0f, 6.0f));
            camera.SetProjectionMatrix(StereoEyesPerspective(33.0f, 1.25f));
        }
        if (row.explicitAspect)
            camera.SetAspect(3.0f);
        // Taken after the case's setters and before the render, as the values to come back to.
        const Matrix4x4f view = camera.GetWorldToCameraMatrix();
        const Matrix4x4f projection = camera.GetProjectionMatrix();
        const float aspect = camera.GetAspect();

        StereoEyesRecordingRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        ASSERT_EQ(renderer.eyes.size(), 2u);
        if (row.deviceViewport)
        {
            // Both eyes draw in the device's viewport with its aspect: the camera's rect, put
            // back after the first eye, must not reach the second.
            for (const StereoEyesDrawnEye& drawn : renderer.eyes)
            {
                EXPECT_FLOAT_EQ(drawn.rect.x, 0.0f);
                EXPECT_FLOAT_EQ(drawn.rect.width, 0.5f);
                EXPECT_FLOAT_EQ(drawn.rect.height, 1.0f);
                EXPECT_FLOAT_EQ(drawn.aspect, 0.75f);
            }
            // The camera's x is 0.1 and the device's is 0, so this tells which of the two rects
            // the device was asked with.
            EXPECT_FLOAT_EQ(m_XR.askedCameraRect.x, cameraRect.x);
            EXPECT_FALSE(m_XR.askedExcludeLeftEye);
        }
        else
            for (const StereoEyesDrawnEye& drawn : renderer.eyes)
                EXPECT_FLOAT_EQ(drawn.rect.width, cameraRect.width);

        // Equal values are not enough: putting a matrix back through its setter would leave it
        // explicit, and the camera would no longer compute it from its own state.
        EXPECT_EQ(camera.IsWorldToCameraMatrixImplicit(), !row.explicitMatrices);
        EXPECT_EQ(camera.IsProjectionMatrixImplicit(), !row.explicitMatrices);
        EXPECT_EQ(camera.GetImplicitAspect(), !row.explicitAspect);
        EXPECT_TRUE(StereoEyesSameMatrix(camera.GetWorldToCameraMatrix(), view));
        EXPECT_TRUE(StereoEyesSameMatrix(camera.GetProjectionMatrix(), projection));
        EXPECT_FLOAT_EQ(camera.GetAspect(), aspect);
        const Rectf rect = camera.GetNormalizedViewportRect();
        EXPECT_FLOAT_EQ(rect.x, cameraRect.x);
        EXPECT_FLOAT_EQ(rect.y, cameraRect.y);
        EXPECT_FLOAT_EQ(rect.width, cameraRect.width);
        EXPECT_FLOAT_EQ(rect.height, cameraRect.height);
    }
}

// The camera's explicit colour and depth buffers must still be set after both eyes have been
// drawn, for a texture as well as for the screen, which is written as instance ID 0 with null
// surfaces.
TEST_F(CameraStereoEyesTest, ExplicitTargetBuffersOutliveTheStereoRender)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    // Comes before the table, which copies the surface pointers when it is built.
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        const char* name;
        RenderBuffer color;
        RenderBuffer depth;
    };
    const Case cases[] = {
        {"a texture's buffers", {texture->GetInstanceID(), texture->GetColorSurface()},
            {texture->GetInstanceID(), texture->GetDepthSurface()}},
        {"the screen's buffers", {0, nullptr}, {0, nullptr}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Camera& camera = MakeStereoCamera(3);
        camera.SetTargetBuffers(1, &row.color, row.depth);
        ASSERT_TRUE(camera.GetKeepExplicitTargetBuffers());
        // Explicit buffers must not switch stereo off, or the render below would prove nothing.
        ASSERT_TRUE(camera.GetStereoEnabled());
        StereoEyesRecordingRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        ASSERT_EQ(renderer.eyes.size(), 2u);
        EXPECT_TRUE(camera.GetKeepExplicitTargetBuffers());
        EXPECT_EQ(camera.GetTargetColorBufferCount(), 1);
        EXPECT_EQ(camera.GetTargetColorBuffer(0), row.color.surface);
        EXPECT_EQ(camera.GetTargetDepthBuffer(), row.depth.surface);
        // The screen has no texture, and InstanceIDOrZero turns that null into the 0 held in the
        // table.
        EXPECT_EQ(InstanceIDOrZero(camera.GetTargetBufferTexture(0)), row.color.instanceID);
        camera.SetTargetTexture(nullptr);
    }
}

// Two separate reasons to do nothing. Without an eye renderer the device must not even hear a
// stereo begin, and without a device the renderer must not be called.
TEST_F(CameraStereoEyesTest, NothingHappensWithoutAnEyeRendererOrAnXRDevice)
{
    Camera& camera = MakeStereoCamera(3);
    camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, nullptr);
    EXPECT_TRUE(m_XR.stereoBegins.empty());
    EXPECT_TRUE(m_CullViews.empty());

    // TearDown uninstalls the device again, so Uninstall has to accept a second call.
    m_XR.Uninstall();
    StereoEyesRecordingRenderer renderer;
    camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
    EXPECT_TRUE(renderer.eyes.empty());
    EXPECT_TRUE(m_XR.stereoBegins.empty());
    EXPECT_FALSE(camera.IsRenderingStereo());
}

TEST_F(CameraStereoEyesTest, TheRenderManagerDrawsAStereoCameraThroughItsEyes)
{
    // The fixture's recording seam would take the stereo camera and merely note it, so it is
    // removed to let the render manager run its own path.
    SetCameraRenderSeam(nullptr);
    Camera& camera = MakeStereoCamera(3);
    // The fixture's bare cameras are added by hand; this one is on an active GameObject and has to
    // have registered itself.
    ASSERT_TRUE(camera.IsAddedToManager());
    Manager().RenderCameras(0);
    EXPECT_EQ(Eyes(m_XR.eyeBegins), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Eyes(m_XR.eyeEnds), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m_CullViews.size(), 1u);
}

namespace
{
Camera* s_StereoEyesDoomed = nullptr;
// The event at which the hook destroys the camera; set together with s_StereoEyesDoomed.
CameraScriptEvent s_StereoEyesDoomedAt = kCameraScriptEventPreCull;

void StereoEyesDestroyAtEvent(Camera& camera, CameraScriptEvent event)
{
    if (&camera == s_StereoEyesDoomed && event == s_StereoEyesDoomedAt)
    {
        // Disarmed before the camera goes, so events raised during or after its destruction cannot
        // destroy it twice, and a later camera at the same address is not mistaken for it.
        s_StereoEyesDoomed = nullptr;
        // Destroys the component alone. The GameObject stays, so m_CameraObject remains valid for
        // the fixture to destroy.
        DestroyObject(&camera);
    }
}
} // namespace

// Destroys the camera from inside its own render at three points. Mask 1 is used for the per-eye
// cull because mask 3 would cull both eyes at once. The end of an eye must not be reported to the
// device in any case.
TEST_F(CameraStereoEyesTest, ACameraItsScriptsDestroyIsNotTouchedAgain)
{
    struct Case
    {
        const char* name;
        int32_t targetEye;
        CameraScriptEvent event;
        size_t eyeEnds;
    };
    const Case cases[] = {
        {"in the single cull", 3, kCameraScriptEventPreCull, 0},
        {"in the first eye's cull", 1, kCameraScriptEventPreCull, 0},
        {"in the first eye's render", 3, kCameraScriptEventPreRender, 0},
    };
    // The standard eye renderer runs the camera's render, whose "OnPreRender" the hook hears.
    AddCameraScriptEventHook(&StereoEyesDestroyAtEvent);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Camera& camera = MakeStereoCamera(row.targetEye);
        // Kept because `camera` is a dangling reference once the render returns; the ID can still
        // be looked up.
        const int32_t id = camera.GetInstanceID();
        s_StereoEyesDoomed = &camera;
        s_StereoEyesDoomedAt = row.event;
        StereoEyeRenderer renderer;
        camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(m_XR.eyeEnds.size(), row.eyeEnds);
    }
    // Had an event not come, the pointer would still be set and would carry over into later tests.
    s_StereoEyesDoomed = nullptr;
    RemoveCameraScriptEventHook(&StereoEyesDestroyAtEvent);
}
