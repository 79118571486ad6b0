// Binding a camera's targets: the back buffer, the target texture it renders into, and the device
// viewport on each, and the projection flip into each, through the render-texture binding of the
// tracing device that keeps targets.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
class CameraTargetBindingTest : public RenderTextureTest
{
protected:
    void TearDown() override
    {
        if (m_CameraObject != nullptr)
            DestroyGameObject(*m_CameraObject);
        RenderTextureTest::TearDown();
    }
    Camera& MakeBindingCamera()
    {
        m_CameraObject = &CreateGameObject("Binding camera", {"Transform", "Camera"});
        Camera& camera = *static_cast<Camera*>(FindComponentOfType(*m_CameraObject, *Camera::GetClassTypeRecord()));
        camera.Reset();
        return camera;
    }
    GameObject* m_CameraObject = nullptr;
};
} // namespace

TEST_F(CameraTargetBindingTest, ACameraBindsTheBackBufferOrTheTextureItRendersIntoWithItsViewport)
{
    Camera& camera = MakeBindingCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_TRUE(camera.BindTargets());
    ASSERT_FALSE(m_Device->m_Setups.empty());
    EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor());
    camera.SetupTargetViewport();
    EXPECT_EQ(m_Device->GetViewport(), (RectInt{960, 0, 960, 1080}));

    // Rendering into its target texture: that texture's surfaces, created on the way, and the
    // camera's rect on the texture.
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    camera.SetTargetTexture(texture);
    camera.SetCurrentTargetTexture(texture);
    camera.SetupTargetViewport();
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(m_Device->m_Setups.back().color[0], texture->GetColorSurface());
    EXPECT_EQ(m_Device->m_Setups.back().depth, texture->GetDepthSurface());
    EXPECT_EQ(m_Device->GetViewport(), (RectInt{32, 0, 32, 64}));
    EXPECT_FALSE(camera.BindTargets());
    camera.SetCurrentTargetTexture(nullptr);
    camera.SetTargetTexture(nullptr);
    RenderTexture::Release(texture);
}

// The projection into the back buffer follows the row order the window is shown in: a device whose
// clip space is not GL's (Vulkan) shows the first row at the top and inverts it there, for a camera
// and for any other binding of the back buffer; into a render texture only a device whose rows
// start at the top inverts it.
TEST_F(CameraTargetBindingTest, TheProjectionIsInvertedIntoTheBackBufferOnlyWhereTheWindowShowsTheFirstRowAtTheTop)
{
    struct DeviceKind
    {
        const char* name;
        bool openGLClipSpace;
        bool rowsStartAtBottom;
        bool invertsIntoBackBuffer;
        bool invertsIntoTexture;
    };
    const DeviceKind kinds[] = {
        {"GL", true, true, false, false},
        {"Vulkan", false, true, true, false},
        {"rows from the top in GL's clip space", true, false, false, true},
        {"rows from the top in another clip space", false, false, true, true},
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    const GpuCapabilities saved = caps;
    Camera& camera = MakeBindingCamera();
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    for (const DeviceKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        caps.usesOpenGLClipSpace = kind.openGLClipSpace;
        caps.uvStartsAtBottom = kind.rowsStartAtBottom;
        camera.SetupTargetViewport();
        EXPECT_EQ(m_Device->GetInvertProjectionMatrix(), kind.invertsIntoBackBuffer);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(m_Device->GetInvertProjectionMatrix(), kind.invertsIntoBackBuffer) << "a plain binding of the back buffer";

        camera.SetTargetTexture(texture);
        camera.SetCurrentTargetTexture(texture);
        camera.SetupTargetViewport();
        EXPECT_EQ(m_Device->GetInvertProjectionMatrix(), kind.invertsIntoTexture);
        camera.SetCurrentTargetTexture(nullptr);
        camera.SetTargetTexture(nullptr);
        camera.SetupTargetViewport();
        EXPECT_EQ(m_Device->GetInvertProjectionMatrix(), kind.invertsIntoBackBuffer) << "back from the texture";
    }
    caps = saved;
    RenderTexture::Release(texture);
}
