// The GL operations that take their input from a camera: the pixel matrix of the current camera
// and the clear with a camera's skybox or, without one, its background colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"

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
        m_PreviousDevice = GetMainGfxDevice();
        SetGfxDevice(&m_Device);
        // The device's own clear, not the clear shader's quad (the tests load no shaders).
        m_SavedHonourViewport = GetGpuCapabilities().clearsHonourViewport;
        GetGpuCapabilities().clearsHonourViewport = true;
    }
    void TearDown() override
    {
        GetGpuCapabilities().clearsHonourViewport = m_SavedHonourViewport;
        SetGfxDevice(m_PreviousDevice);
        m_Managers.End();
        CameraMathTest::TearDown();
    }

    std::vector<std::string> ClearCalls()
    {
        std::vector<std::string> clears;
        for (const TracedGfxCall& call : m_Device.GetTrace().GetCalls())
            if (call.slot == kGLCameraClearSlot)
                clears.push_back(call.arguments);
        return clears;
    }

    TracingGfxDevice m_Device;
    RenderManagerTestScope m_Managers;
    GfxDevice* m_PreviousDevice = nullptr;
    bool m_SavedHonourViewport = false;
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
