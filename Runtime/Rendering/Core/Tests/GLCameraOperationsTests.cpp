// The GL operations that take their input from a camera: the pixel matrix of the current camera
// and the clear with a camera's skybox (the render settings' material, drawn from inside) or,
// without one, its background colour.
#include <gtest/gtest.h>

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
constexpr int32_t kGLCameraClearSlot = 8;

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

    std::vector<std::string> ClearCalls() { return m_Device.GetTrace().ArgumentsOf(kGLCameraClearSlot); }

    InstalledTracingGfxDevice m_Device;
    RenderManagerTestScope m_Managers;
};

TEST_F(GLCameraOperationsTest, PixelMatrixCoversTheCurrentCamerasPixelRectOnlyWhileThereIsOne)
{
    Matrix4x4f before;
    before.SetOrtho(-5, 5, -5, 5, 1, 2);
    m_Device.SetProjectionMatrix(before);
    GL::LoadPixelMatrix();
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), before, 0.0f)) << "no current camera";

    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GetRenderManager()->SetCurrentCameraOnly(&camera);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    m_Device.SetViewMatrix(view);
    GL::LoadPixelMatrix();
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    Matrix4x4f expected;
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
    GL::ClearWithSkybox(false, &camera);
    std::vector<std::string> clears = ClearCalls();
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].substr(0, 2), "1,") << clears[0];
    EXPECT_NE(clears[0].find("0.25"), std::string::npos) << "the background colour: " << clears[0];

    m_Device.GetTrace().Clear();
    GL::ClearWithSkybox(true, &camera);
    clears = ClearCalls();
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].substr(0, 2), "6,") << "depth and stencil first: " << clears[0];
    EXPECT_EQ(clears[1].substr(0, 2), "1,") << clears[1];
}
} // namespace

namespace
{
constexpr int32_t kGLSkyboxSetUserBackfaceModeSlot = 24;

class GLSkyboxClearTest : public RenderSettingsTest
{
protected:
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, nullptr);
        if (m_CameraObject != nullptr)
            DestroyGameObject(*m_CameraObject);
        RenderSettingsTest::TearDown();
    }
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

TEST_F(GLSkyboxClearTest, TheSkyboxDrawsFromInsideAroundTheCamerasOrientationAndTheStateComesBack)
{
    RenderSettings* settings = Make<RenderSettings>();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    settings->SetSkybox(Make<Material>());
    Camera& camera = MakeSkyboxCamera(Vector3f(5.0f, 6.0f, 7.0f));

    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 5.0f);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(view);
    m_Device.GetTrace().Clear();
    GL::ClearWithSkybox(false, &camera);

    EXPECT_TRUE(Arguments(kGLCameraClearSlot).empty()) << "the sky covers the colour";
    EXPECT_EQ(Arguments(kGLSkyboxSetUserBackfaceModeSlot), (std::vector<std::string>{"true", "false"}));
    // Drawn with the camera's view less its position, then the device's matrices are back.
    Matrix4x4f skyView = camera.GetWorldToCameraMatrix();
    skyView.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    TracingGfxDevice reference;
    reference.SetViewMatrix(skyView);
    const TracedGfxCall* expectedView = reference.GetTrace().FindLastCall(reference.GetTrace().GetCalls().back().slot);
    ASSERT_NE(expectedView, nullptr);
    const std::vector<std::string> views = Arguments(expectedView->slot);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], expectedView->arguments);
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}
