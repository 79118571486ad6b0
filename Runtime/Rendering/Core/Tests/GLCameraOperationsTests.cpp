// The GL operations that take their input from a camera: the pixel matrix of the current camera
// and the clear with a camera's skybox (the render settings' material, drawn from inside) or,
// without one, its background colour.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/Tests/RenderSettingsTestSupport.h"

namespace
{
// The trace is looked up by slot number, so this has to match the one under which the device
// records a clear. With a wrong number the checks for an empty list could pass without testing
// anything.
constexpr int32_t kGLCameraClearSlot = 8;

// The tracing device is a member, so it exists before SetUp runs, and being declared before the
// managers it is destroyed after them. The managers begin after the base fixture's SetUp and end
// before its TearDown.
class GLCameraOperationsTest : public CameraMathTest
{
protected:
    void SetUp() override
    {
        CameraMathTest::SetUp();
        m_Managers.Begin();
    }
    void TearDown() override
    {
        m_Managers.End();
        CameraMathTest::TearDown();
    }

    // Gives one string of comma-separated arguments for each recorded clear, with the clear flags
    // first.
    std::vector<std::string> ClearCalls() { return m_Device.GetTrace().ArgumentsOf(kGLCameraClearSlot); }

    InstalledTracingGfxDevice m_Device;
    RenderManagerTestScope m_Managers;
};

TEST_F(GLCameraOperationsTest, PixelMatrixCoversTheCurrentCamerasPixelRectOnlyWhileThereIsOne)
{
    Matrix4x4f before;
    // An arbitrary projection that a pixel matrix could not match, so an unwanted write would
    // show. The tolerance of 0 asks for exact equality.
    before.SetOrtho(-5, 5, -5, 5, 1, 2);
    m_Device.SetProjectionMatrix(before);
    GL::LoadPixelMatrix();
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), before, 0.0f)) << "no current camera";

    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GetRenderManager()->SetCurrentCameraOnly(&camera);
    Matrix4x4f view;
    // A view other than the identity is set first, so that the last check proves LoadPixelMatrix
    // resets the view as well.
    view.SetTranslate(Vector3f(1, 2, 3));
    m_Device.SetViewMatrix(view);
    GL::LoadPixelMatrix();
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    Matrix4x4f expected;
    // The viewport's right half starts at 0.5 * 800 = 400 and ends at 800, over the full height of
    // 600. The matrix uses the rectangle's own pixel coordinates and does not start again at 0.
    expected.SetOrtho(400, 800, 0, 600, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));
}

TEST_F(GLCameraOperationsTest, ClearWithSkyboxNeedsACameraAndClearsToItsBackgroundWithoutASkybox)
{
    GL::ClearWithSkybox(true, nullptr);
    EXPECT_TRUE(ClearCalls().empty()) << "no camera, no clear";

    Camera& camera = MakeCamera();
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // With false the depth and stencil stay as they are, so a single clear with flag 1, the
    // colour, is expected. The comma in the comparison keeps a number such as 16 from matching.
    GL::ClearWithSkybox(false, &camera);
    std::vector<std::string> clears = ClearCalls();
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].substr(0, 2), "1,") << clears[0];
    EXPECT_NE(clears[0].find("0.25"), std::string::npos) << "the background colour: " << clears[0];

    // Drops the first clear, so that the count of two belongs to the next call alone.
    m_Device.GetTrace().Clear();
    GL::ClearWithSkybox(true, &camera);
    clears = ClearCalls();
    // The work arrives as two clears, flags 6 and then 1, and not as one with 7.
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].substr(0, 2), "6,") << "depth and stencil first: " << clears[0];
    EXPECT_EQ(clears[1].substr(0, 2), "1,") << clears[1];
}
} // namespace

namespace
{
constexpr int32_t kGLSkyboxSetUserBackfaceModeSlot = 24;
constexpr int32_t kGLSkyboxSetWorldMatrixSlot = 29;

class GLSkyboxClearTest : public RenderSettingsTest
{
protected:
    void TearDown() override
    {
        // The test puts its own settings object into the global table, so the entry is emptied
        // before the base fixture tears down. The camera pointer is still null if a test stopped
        // before making one.
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, nullptr);
        if (m_CameraObject != nullptr)
            DestroyGameObject(*m_CameraObject);
        RenderSettingsTest::TearDown();
    }
    // Call it once per test: the fixture remembers one object, and TearDown destroys just that
    // one.
    Camera& MakeSkyboxCamera(const Vector3f& position)
    {
        m_CameraObject = &CreateGameObject("Skybox camera", {"Transform", "Camera"});
        m_CameraObject->GetTransform()->SetPosition(position);
        return *static_cast<Camera*>(FindComponentOfType(*m_CameraObject, *Camera::GetClassTypeRecord()));
    }
    std::vector<std::string> Arguments(int32_t slot) { return m_Device.GetTrace().ArgumentsOf(slot); }

    GameObject* m_CameraObject = nullptr;
};
} // namespace

TEST_F(GLSkyboxClearTest, TheSkyboxDrawsAroundTheCameraWithItsViewAndTheStateComesBack)
{
    RenderSettings* settings = Make<RenderSettings>();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    settings->SetSkybox(Make<Material>());
    Camera& camera = MakeSkyboxCamera(Vector3f(5.0f, 6.0f, 7.0f));

    Matrix4x4f view, projection;
    // The view and projection differ from the camera's, so the final checks can tell restored
    // matrices from left-over ones. The trace is cleared after they are set, which makes the first
    // view call in it the sky's.
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 5.0f);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(view);
    m_Device.GetTrace().Clear();
    GL::ClearWithSkybox(false, &camera);

    EXPECT_TRUE(Arguments(kGLCameraClearSlot).empty()) << "the sky covers the colour";
    EXPECT_TRUE(Arguments(kGLSkyboxSetUserBackfaceModeSlot).empty()) << "the sky's triangles face its centre";
    // Drawn with the camera's view around a cube centred on the camera, ten times the far plane
    // away, then the device's matrices are back.
    Matrix4x4f skyWorld;
    const float scale = camera.GetFar() * 10.0f;
    skyWorld.SetScale(Vector3f(scale, scale, scale));
    skyWorld.SetPosition(Vector3f(5.0f, 6.0f, 7.0f));
    // A second device records the expected matrices, so they are compared in the trace's own text
    // form and the test need not know that format.
    TracingGfxDevice reference;
    reference.SetViewMatrix(camera.GetWorldToCameraMatrix());
    // Taken as a copy, because the next call on the reference device adds to the same trace.
    const TracedGfxCall expectedView = reference.GetTrace().GetCalls().back();
    reference.SetWorldMatrix(skyWorld);
    const TracedGfxCall* expectedWorld = reference.GetTrace().FindLastCall(kGLSkyboxSetWorldMatrixSlot);
    ASSERT_NE(expectedWorld, nullptr);
    const std::vector<std::string> views = Arguments(expectedView.slot);
    // At least two view changes are needed: the camera's view for the sky, then the caller's view
    // again.
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views[0], expectedView.arguments);
    const std::vector<std::string> worlds = Arguments(kGLSkyboxSetWorldMatrixSlot);
    // The sky's world matrix may appear anywhere among the world matrix calls, since others can be
    // set around the draw.
    EXPECT_NE(std::find(worlds.begin(), worlds.end(), expectedWorld->arguments), worlds.end());
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}
