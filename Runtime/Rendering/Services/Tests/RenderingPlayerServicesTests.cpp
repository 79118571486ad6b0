// What the rendering installation puts behind the player's seams reaches the temporary pool, the
// back buffer and the surface registry.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include "Runtime/GfxDevice/Services/RenderTextureServices.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCameraHooks.h"

using RenderingPlayerServicesTest = RenderTextureTest;

// Follows two textures through the pool by instance id: one given back, which the frame and scene
// seams trim, and one still handed out, which the cleanup seam takes.
TEST_F(RenderingPlayerServicesTest, TheFrameSceneAndCleanupSeamsReachTheTemporaryPool)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* texture = pool.GetTempBuffer(Desc(32, 32));
    // Read while the texture is alive: the later checks ask the registry whether the object still
    // exists and must not go through the pointer.
    const int32_t id = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    // A texture just given back outlives a call with 15 and goes with a call with 0, so the pair
    // shows the argument reaching the pool.
    GetFrameRenderingServices().ReleaseUnusedTemporaryRenderTextures(15);
    EXPECT_NE(FindRegisteredObject(id), nullptr);
    const SceneLoadingServices* scenes = GetSceneLoadingServices();
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(scenes->m_ReleaseUnusedTemporaryRenderTextures, nullptr);
    scenes->m_ReleaseUnusedTemporaryRenderTextures(0);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);

    // Not given back before the cleanup call, so the check shows that the seam destroys textures
    // still handed out too.
    RenderTexture* handedOut = pool.GetTempBuffer(Desc(32, 32));
    const int32_t handedOutID = handedOut->GetInstanceID();
    ASSERT_NE(GetEngineCleanupServices().releaseTempRenderTextures, nullptr);
    GetEngineCleanupServices().releaseTempRenderTextures();
    EXPECT_EQ(FindRegisteredObject(handedOutID), nullptr);
    EXPECT_NE(GetEngineCleanupServices().destroyTempRenderTexturePool, nullptr);
}

TEST_F(RenderingPlayerServicesTest, TheDeviceSeamsMakeTheBackBufferActive)
{
    RenderTexture* texture = MakeRenderTexture(Desc(16, 16));
    RenderTexture::SetActive(texture);
    SetBackBufferRenderTargetActive();
    EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor());
    // Made active again, or the null check below could pass on what the first call left behind.
    RenderTexture::SetActive(texture);
    GetFrameRenderingServices().SetBackBufferActive();
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

namespace
{
// The hooks capture nothing, so their record lives at namespace scope and the test clears it
// before use.
std::vector<std::string> s_CameraCalls;
const RenderTextureCameraHooks kRecordingCameraHooks = {
    [](RenderSurface* surface, RenderTexture*) { s_CameraCalls.push_back(surface->m_ColorSurface ? "colour" : "depth"); },
    [](RenderTexture*) { s_CameraCalls.push_back("texture"); }};
} // namespace

TEST_F(RenderingPlayerServicesTest, ReleasesTellTheCameraHooks)
{
    s_CameraCalls.clear();
    AddRenderTextureCameraHooks(&kRecordingCameraHooks);
    // Added twice, yet one release must record a single colour and depth pair and one removal must
    // silence the hooks: a repeated add counts once.
    AddRenderTextureCameraHooks(&kRecordingCameraHooks);
    RenderTexture* texture = MakeRenderTexture(Desc(16, 16));
    ASSERT_TRUE(texture->Create());
    RenderTexture::Release(texture);
    EXPECT_EQ(s_CameraCalls, (std::vector<std::string> {"colour", "depth"}));
    DestroyObjectInstance(texture);
    EXPECT_EQ(s_CameraCalls.back(), "texture");
    RemoveRenderTextureCameraHooks(&kRecordingCameraHooks);
    s_CameraCalls.clear();
    RenderTexture* other = MakeRenderTexture(Desc(16, 16));
    ASSERT_TRUE(other->Create());
    RenderTexture::Release(other);
    EXPECT_TRUE(s_CameraCalls.empty());
}
