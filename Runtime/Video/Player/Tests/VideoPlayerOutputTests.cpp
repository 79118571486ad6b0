// The player's output texture: a render-texture target of the video's size is used as it is and
// never goes to the pool; anything else gets a pooled texture of the video's size, given back at
// stop. A renderer's material property gets that texture only once a frame was presented and names
// no texture again after stop.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Video/Player/Tests/VideoPlayerTestFixture.h"

namespace
{
// The fixture's clip is 32 x 16.
constexpr int32_t kVideoWidth = 32;
constexpr int32_t kVideoHeight = 16;

class VideoPlayerOutputTest : public VideoPlayerTest
{
protected:
    void SetUp() override
    {
        VideoPlayerTest::SetUp();
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_OwnsPool = true;
        }
        // The output needs a player that is enabled and active on a GameObject.
        m_Standalone = player;
        RemoveVideoPlayer(player);
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyGameObject(*m_GameObject);
        for (RenderTexture* texture : m_Textures)
            DestroyObjectInstance(texture);
        player = m_Standalone;
        AddVideoPlayer(player);
        if (m_OwnsPool)
        {
            GetTempRenderTexturePool()->DestroyAll();
            DestroyTempRenderTexturePool();
        }
        VideoPlayerTest::TearDown();
    }

    void Place(std::initializer_list<const char*> components)
    {
        m_GameObject = &CreateGameObject("video", components);
        player = static_cast<VideoPlayer*>(FindComponentOfType(*m_GameObject, *VideoPlayer::GetClassTypeRecord()));
        ASSERT_NE(nullptr, player);
        player->SetPlayOnAwake(false);
        UseClip(30);
    }
    RenderTexture* MakeTarget(int32_t width, int32_t height)
    {
        auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return texture;
    }
    void PrepareAndPlay()
    {
        player->SetWaitForFirstFrame(false);
        player->Play();
        for (int i = 0; i < 6 && !player->IsPrepared(); ++i)
            Frame();
        ASSERT_TRUE(player->IsPrepared());
    }

    GameObject* m_GameObject = nullptr;
    VideoPlayer* m_Standalone = nullptr;
    std::vector<RenderTexture*> m_Textures;
    bool m_OwnsPool = false;
};

// The property's entry in the renderer's block; a default entry (dimension 0) without one.
SheetTextureEntry PropertyEntry(const Renderer& renderer, int32_t nameID)
{
    const ShaderParameterSheet* block = renderer.GetPropertyBlock();
    if (block == nullptr)
        return SheetTextureEntry();
    const uint32_t entry = block->FindTextureEntry(nameID);
    return entry == kNoSheetTextureEntry ? SheetTextureEntry() : block->GetTextureEntryAt(entry);
}

// A texture is assigned: a render texture's entry is two-dimensional.
bool HasTexture(const Renderer& renderer, int32_t nameID)
{
    return PropertyEntry(renderer, nameID).dimension != 0;
}
} // namespace

TEST_F(VideoPlayerOutputTest, ARenderTextureTargetIsTheOutputOnlyAtTheVideosSize)
{
    struct Case
    {
        const char* name;
        int32_t width;
        int32_t height;
        bool direct;
    };
    const Case cases[] = {
        {"video size", kVideoWidth, kVideoHeight, true},
        {"wider", 64, kVideoHeight, false},
        {"taller", kVideoWidth, 48, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Place({"Transform", "VideoPlayer"});
        ASSERT_EQ(VideoPlayer::kRenderTexture, player->GetRenderMode());
        RenderTexture* target = MakeTarget(c.width, c.height);
        player->SetTargetTexture(InstanceIDOrZero(target));
        PrepareAndPlay();
        RenderTexture* output = player->GetOutputTexture();
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(c.direct, player->PresentsIntoTarget());
        EXPECT_EQ(c.direct, output == target);
        EXPECT_EQ(kVideoWidth, output->GetWidth());
        EXPECT_EQ(kVideoHeight, output->GetHeight());

        player->Stop();
        EXPECT_EQ(nullptr, player->GetOutputTexture());
        // A pooled output went back: the next request of its size gets it again. The target
        // never joins the pool.
        TempRenderTexturePool& pool = *GetTempRenderTexturePool();
        RenderTexture* again = pool.GetTempBufferForEye(kVideoWidth, kVideoHeight, 0, 0, 0, 2, 1, 0);
        EXPECT_NE(target, again);
        if (!c.direct)
        {
            EXPECT_EQ(output, again);
        }
        pool.ReleaseTempBuffer(again);
        DestroyGameObject(*m_GameObject);
        m_GameObject = nullptr;
        DestroyObjectInstance(clip);
        clip = nullptr;
    }
}

TEST_F(VideoPlayerOutputTest, ChangingTheTargetNeverGivesAUsedTargetToThePool)
{
    Place({"Transform", "VideoPlayer"});
    RenderTexture* first = MakeTarget(kVideoWidth, kVideoHeight);
    RenderTexture* second = MakeTarget(kVideoWidth, kVideoHeight);
    player->SetTargetTexture(InstanceIDOrZero(first));
    PrepareAndPlay();
    ASSERT_EQ(first, player->GetOutputTexture());
    player->SetTargetTexture(InstanceIDOrZero(second));
    EXPECT_EQ(second, player->GetOutputTexture());
    EXPECT_TRUE(player->PresentsIntoTarget());
    RenderTexture* pooled = GetTempRenderTexturePool()->GetTempBufferForEye(kVideoWidth, kVideoHeight, 0, 0, 0, 2, 1, 0);
    EXPECT_NE(first, pooled);
    EXPECT_NE(second, pooled);
    GetTempRenderTexturePool()->ReleaseTempBuffer(pooled);
}

TEST_F(VideoPlayerOutputTest, AVideoWithoutAPlaybackOrASourceHasNoOutput)
{
    Place({"Transform", "VideoPlayer"});
    player->RefreshOutputTexture();
    EXPECT_EQ(nullptr, player->GetOutputTexture());
    PrepareAndPlay();
    ASSERT_NE(nullptr, player->GetOutputTexture());
    // A disabled player keeps what it has but makes nothing new.
    player->Stop();
    player->SetEnabled(false);
    player->RefreshOutputTexture();
    EXPECT_EQ(nullptr, player->GetOutputTexture());
}

TEST_F(VideoPlayerOutputTest, TheRendererGetsTheTextureAtTheFirstFrameAndNoTextureAfterStop)
{
    Place({"Transform", "MeshRenderer", "VideoPlayer"});
    ASSERT_EQ(VideoPlayer::kMaterialOverride, player->GetRenderMode());
    auto* renderer = static_cast<Renderer*>(FindComponentOfType(*m_GameObject, *Renderer::GetClassTypeRecord()));
    ASSERT_NE(nullptr, renderer);
    int32_t mainTex = -1;
    InternPropertyName(mainTex, "_MainTex");
    ASSERT_EQ(mainTex, player->GetTargetMaterialProperty());

    player->SetWaitForFirstFrame(false);
    player->Play();
    bool sawOutputBeforeAFrame = false;
    for (int i = 0; i < 8 && !HasTexture(*renderer, mainTex); ++i)
    {
        Frame();
        if (player->GetOutputTexture() != nullptr && !HasTexture(*renderer, mainTex))
            sawOutputBeforeAFrame = true;
    }
    RenderTexture* output = player->GetOutputTexture();
    ASSERT_NE(nullptr, output);
    // Prepared in one frame, presented in a later one: the renderer waited for the picture.
    EXPECT_TRUE(sawOutputBeforeAFrame);
    ASSERT_TRUE(HasTexture(*renderer, mainTex));
    EXPECT_EQ(output->GetTextureID(), PropertyEntry(*renderer, mainTex).textureID);

    player->Stop();
    EXPECT_FALSE(HasTexture(*renderer, mainTex));
}

TEST_F(VideoPlayerOutputTest, LeavingMaterialOverrideTakesTheTextureOffTheRenderer)
{
    Place({"Transform", "MeshRenderer", "VideoPlayer"});
    auto* renderer = static_cast<Renderer*>(FindComponentOfType(*m_GameObject, *Renderer::GetClassTypeRecord()));
    const int32_t mainTex = player->GetTargetMaterialProperty();
    player->SetWaitForFirstFrame(false);
    player->Play();
    for (int i = 0; i < 8 && !HasTexture(*renderer, mainTex); ++i)
        Frame();
    ASSERT_TRUE(HasTexture(*renderer, mainTex));
    player->SetRenderMode(VideoPlayer::kAPIOnly);
    EXPECT_FALSE(HasTexture(*renderer, mainTex));
    // The output stays for scripts to read.
    EXPECT_NE(nullptr, player->GetOutputTexture());
    player->SetRenderMode(VideoPlayer::kMaterialOverride);
    EXPECT_TRUE(HasTexture(*renderer, mainTex));
}

// Where the player hooks into its target camera: far plane before the transparent objects (event
// 16), an opaque near plane before the opaque ones (10), a near plane that shows through after
// everything (17). The alpha is read at the next hook only; a mode without a camera takes it off.
TEST_F(VideoPlayerOutputTest, TheCameraHookFollowsTheRenderModeAndTheAlphaAtTheNextHook)
{
    Place({"Transform", "Camera", "VideoPlayer"});
    ASSERT_EQ(VideoPlayer::kCameraFarPlane, player->GetRenderMode());
    auto* camera = static_cast<Camera*>(FindComponentOfType(*m_GameObject, *Camera::GetClassTypeRecord()));
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ(InstanceIDOrZero(camera), player->GetTargetCamera());
    // The events the player's hooks are on.
    const auto hookedEvents = [&] {
        std::vector<int32_t> events;
        for (const CameraRenderEventCallbackEntry& entry : camera->GetRenderEventCallbacks())
            if (entry.userData == player)
                events.push_back(entry.event);
        return events;
    };
    EXPECT_TRUE(hookedEvents().empty());
    player->Prepare();
    EXPECT_EQ(std::vector<int32_t>{16}, hookedEvents());
    EXPECT_EQ(0, player->GetHookedCameraKind());

    player->SetRenderMode(VideoPlayer::kCameraNearPlane);
    EXPECT_EQ(std::vector<int32_t>{10}, hookedEvents());
    player->SetTargetCameraAlpha(0.5f);
    EXPECT_EQ(std::vector<int32_t>{10}, hookedEvents());
    player->ApplyPlaybackSettings();
    EXPECT_EQ(std::vector<int32_t>{17}, hookedEvents());
    EXPECT_EQ(2, player->GetHookedCameraKind());

    player->SetRenderMode(VideoPlayer::kRenderTexture);
    EXPECT_TRUE(hookedEvents().empty());
    EXPECT_EQ(3, player->GetHookedCameraKind());
    player->SetRenderMode(VideoPlayer::kCameraFarPlane);
    ASSERT_EQ(std::vector<int32_t>{16}, hookedEvents());
    player->Stop();
    EXPECT_TRUE(hookedEvents().empty());
    EXPECT_EQ(0, player->GetHookedCamera());
}

TEST(CameraRenderCallbackKinds, KindsJoinTheForwardRenderBeforeOpaqueBeforeTransparentAndAfter)
{
    EXPECT_EQ(16, Camera::GetRenderCallbackEvent(0));
    EXPECT_EQ(10, Camera::GetRenderCallbackEvent(1));
    EXPECT_EQ(17, Camera::GetRenderCallbackEvent(2));
    EXPECT_EQ(-1, Camera::GetRenderCallbackEvent(3));
    EXPECT_EQ(-1, Camera::GetRenderCallbackEvent(-1));
}

// The GameObject goes with the override still on its renderer, in either component order: the
// player takes the texture off (or finds the renderer gone) without touching freed memory.
TEST_F(VideoPlayerOutputTest, DestroyingTheGameObjectWithTheOverrideOnIsSafe)
{
    for (const auto& components : {std::initializer_list<const char*>{"Transform", "MeshRenderer", "VideoPlayer"},
             std::initializer_list<const char*>{"Transform", "VideoPlayer", "MeshRenderer"}})
    {
        Place(components);
        player->SetRenderMode(VideoPlayer::kMaterialOverride);
        auto* renderer = static_cast<Renderer*>(FindComponentOfType(*m_GameObject, *Renderer::GetClassTypeRecord()));
        ASSERT_NE(nullptr, renderer);
        const int32_t mainTex = player->GetTargetMaterialProperty();
        player->SetWaitForFirstFrame(false);
        player->Play();
        for (int i = 0; i < 8 && !HasTexture(*renderer, mainTex); ++i)
            Frame();
        ASSERT_TRUE(HasTexture(*renderer, mainTex));
        DestroyGameObject(*m_GameObject);
        m_GameObject = nullptr;
        DestroyObjectInstance(clip);
        clip = nullptr;
    }
}
