// What releasing a render texture does to the cameras that render into it: a destroyed target
// texture leaves the cameras that hold it rendering to the screen, released surfaces leave the
// cameras whose explicit buffers use them, and a destroyed camera releases its loaded target.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
class CameraTargetReleaseTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        Camera::InitializeClass();
    }
    void TearDown() override
    {
        RenderTextureTest::TearDown();
        Camera::CleanupClass();
    }
    Camera* MakeTargetCamera()
    {
        Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        Adopt(camera);
        camera->Reset();
        return camera;
    }

    const char* const kTargetTextureMessage = "Releasing render texture that is set as Camera.targetTexture!";
    const char* const kTargetBufferMessage =
        "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!";
};
} // namespace

TEST_F(CameraTargetReleaseTest, ADestroyedTargetTextureIsClearedFromEveryCameraThatHoldsIt)
{
    RenderTexture* target = MakeRenderTexture(Desc(64, 64));
    RenderTexture* other = MakeRenderTexture(Desc(32, 32));
    ASSERT_TRUE(target->Create());
    Camera* enabled = MakeTargetCamera();
    Camera* disabled = MakeTargetCamera();
    Camera* elsewhere = MakeTargetCamera();
    disabled->SetEnabled(false);
    CameraComponentTestAccess::SetTargetTextureID(*enabled, target->GetInstanceID());
    CameraComponentTestAccess::SetTargetTextureID(*disabled, target->GetInstanceID());
    CameraComponentTestAccess::SetTargetTextureID(*elsewhere, other->GetInstanceID());
    ASSERT_EQ(enabled->GetTargetTexture(), target);

    LogCapture capture;
    DestroyObjectInstance(target);
    EXPECT_EQ(enabled->GetTargetTextureID(), 0);
    EXPECT_EQ(enabled->GetTargetTexture(), nullptr);
    EXPECT_EQ(disabled->GetTargetTextureID(), 0);
    EXPECT_EQ(elsewhere->GetTargetTextureID(), other->GetInstanceID());
    // Only the enabled camera reports it, as an error naming the camera.
    ASSERT_EQ(capture.CountContaining(kTargetTextureMessage), 1u);
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.message == kTargetTextureMessage)
        {
            EXPECT_EQ(entry.type, kLogTypeError);
            EXPECT_EQ(entry.instanceID, enabled->GetInstanceID());
        }
    }
}

TEST_F(CameraTargetReleaseTest, ADestroyedTextureThatWasNeverCreatedLeavesTheCurrentTargetToo)
{
    // A texture whose creation failed (or never ran) has no surfaces to release: its destruction
    // is the only news of it, for the target texture and the current target alike.
    RenderTexture* target = MakeRenderTexture(Desc(64, 64));
    RenderTexture* temporary = MakeRenderTexture(Desc(32, 32));
    RenderTexture* buffers = MakeRenderTexture(Desc(16, 16));
    ASSERT_FALSE(target->IsCreated());
    ASSERT_TRUE(buffers->Create());
    Camera* drawing = MakeTargetCamera();
    Camera* intoTemporary = MakeTargetCamera();
    Camera* intoBuffers = MakeTargetCamera();
    CameraComponentTestAccess::SetTargetTextureID(*drawing, target->GetInstanceID());
    drawing->SetCurrentTargetTexture(target);
    intoTemporary->SetCurrentTargetTexture(temporary);
    // The explicit buffers' owner outlives its surfaces' release only until it is destroyed.
    CameraComponentTestAccess::SetTargetBuffers(*intoBuffers, buffers->GetColorSurface(), buffers->GetDepthSurface(), buffers);

    LogCapture capture;
    DestroyObjectInstance(target);
    DestroyObjectInstance(temporary);
    DestroyObjectInstance(buffers);
    EXPECT_EQ(drawing->GetTargetTextureID(), 0);
    EXPECT_EQ(drawing->GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(intoTemporary->GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(intoBuffers->GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(intoBuffers->GetTargetBufferTexture(0), nullptr);
    EXPECT_EQ(capture.CountContaining(kTargetTextureMessage), 1u);
    EXPECT_EQ(capture.CountContaining(kTargetBufferMessage), 1u);
}

TEST_F(CameraTargetReleaseTest, ReleasedSurfacesLeaveTheExplicitTargetBuffersThatUseThem)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    RenderTexture* kept = MakeRenderTexture(Desc(16, 16));
    ASSERT_TRUE(texture->Create());
    ASSERT_TRUE(kept->Create());
    Camera* byColor = MakeTargetCamera();
    Camera* byDepth = MakeTargetCamera();
    Camera* unrelated = MakeTargetCamera();
    CameraComponentTestAccess::SetTargetBuffers(*byColor, texture->GetColorSurface(), kept->GetDepthSurface(), texture);
    CameraComponentTestAccess::SetTargetBuffers(*byDepth, kept->GetColorSurface(), texture->GetDepthSurface(), kept);
    CameraComponentTestAccess::SetTargetBuffers(*unrelated, kept->GetColorSurface(), kept->GetDepthSurface(), kept);
    byColor->SetCurrentTargetTexture(texture);

    LogCapture capture;
    RenderTexture::Release(texture);
    for (Camera* camera : {byColor, byDepth})
    {
        EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
        EXPECT_EQ(camera->GetTargetDepthBuffer(), nullptr);
        EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    }
    EXPECT_EQ(byColor->GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(unrelated->GetTargetColorBuffer(0), kept->GetColorSurface());
    EXPECT_EQ(unrelated->GetTargetDepthBuffer(), kept->GetDepthSurface());
    // Each camera that lost buffers reports once, though the texture released two surfaces.
    EXPECT_EQ(capture.CountContaining(kTargetBufferMessage), 2u);
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(CameraTargetReleaseTest, ADestroyedCameraReleasesTheSurfacesOfItsLoadedTargetTexture)
{
    RenderTexture* target = MakeRenderTexture(Desc(64, 64));
    ASSERT_TRUE(target->Create());
    Camera* camera = MakeTargetCamera();
    CameraComponentTestAccess::SetTargetTextureID(*camera, target->GetInstanceID());
    DestroyObjectInstance(camera);
    EXPECT_FALSE(target->IsCreated());

    // A camera whose target ID names nothing loaded is destroyed quietly.
    Camera* dangling = MakeTargetCamera();
    CameraComponentTestAccess::SetTargetTextureID(*dangling, 987654);
    LogCapture capture;
    DestroyObjectInstance(dangling);
    EXPECT_TRUE(capture.Entries().empty());
}
