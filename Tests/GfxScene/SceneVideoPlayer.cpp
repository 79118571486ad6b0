// Scene "video-player" (GL core and Vulkan): VideoPlayer components on GameObjects play a 320 x 240
// 30 fps VP8 clip (a VideoClip over a WebM file the media fixtures' writer made):
//   left column   render mode 2 into a 640 x 360 render texture, aspect "fit inside";
//   right column  a camera rendering into a 640 x 360 render texture cleared to a blue grey, with
//                 one player on its far plane (fit inside) and one on its near plane (stretch,
//                 alpha 0.5, so it is drawn after everything).
// The playbacks' clocks run on the scene's own time; at clock times 0, 0.5 and 1.0 s the players'
// update, their target-texture pass and the camera's render run, and both targets are copied into
// one 640 x 360 row of the back buffer (window 1280 x 1080, the first time on top). Between the
// times the clock steps by a frame.
// The reference is drawn apart from the players: libvpx's own decode of the clip's packets up to
// the frame the clock selects (the last frame whose time is at or before the clock), converted by
// libyuv's I420ToABGR and scaled bilinearly into the fitted rectangle (480 x 360 centred, black
// bands at the sides, where the target was cleared) on the CPU; the camera's column is the same
// picture over its background, then the stretched picture blended over it at half alpha.
// The log names the frame presented at each time ("video-player: t=0.500 frame 15") and the
// events the player delivered, in order.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <libyuv/convert_argb.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneVideoDecodeShader.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"

namespace
{
constexpr int32_t kPlayerSceneVideoWidth = 320;
constexpr int32_t kPlayerSceneVideoHeight = 240;
constexpr int32_t kPlayerSceneTargetWidth = 640;
constexpr int32_t kPlayerSceneTargetHeight = 360;
constexpr double kPlayerSceneFps = 30.0;
// Longer than the last shown time, so the clip is still playing there.
constexpr int32_t kPlayerSceneFrameCount = 45;
constexpr double kPlayerSceneTimes[3] = {0.0, 0.5, 1.0};
// How long one clock time waits for the decode threads to hand the player its frame.
constexpr double kPlayerSceneWaitSeconds = 20.0;
// The camera's background, exact in 8 bits.
constexpr uint8_t kPlayerSceneBackground[3] = {64, 96, 128};
constexpr float kPlayerSceneNearAlpha = 0.5f;

class PlayerSceneEvents final : public VideoPlayerEventServices
{
public:
    void DeliverEvent(VideoPlayer& player, const VideoPlayerEvent& event) override
    {
        if (event.kind == VideoPlayerEvent::kFrameReady)
        {
            lastFrames[&player] = event.frame;
            return;
        }
        // The render-texture player's events are the ones logged.
        if (&player != logged)
            return;
        static const char* const kNames[] = {"prepare-completed", "started", "loop-point", "frame-ready", "seek-completed",
            "clock-resync", "error"};
        if (!log.empty())
            log += ", ";
        log += kNames[int32_t(event.kind)];
        if (event.kind == VideoPlayerEvent::kErrorReceived)
            log += std::string(" (") + event.message.c_str() + ")";
    }
    int64_t LastFrame(VideoPlayer* player) const
    {
        const auto found = lastFrames.find(player);
        return found != lastFrames.end() ? found->second : -1;
    }
    std::map<VideoPlayer*, int64_t> lastFrames;
    VideoPlayer* logged = nullptr;
    std::string log;
};

struct PlayerScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    std::vector<RenderTexture*> targets;
    GfxSceneVideoDecodeShader decodeShader;
    SceneRendererObjectModel objectModel;
    std::vector<GameObject*> gameObjects;
    VideoClip* clip = nullptr;
    PlayerSceneEvents events;
    bool ownsBackground = false;
    bool ownsManager = false;
    // Per shown time, the targets' expected pixels, rows top first, RGB: the render texture's, then
    // the camera's.
    std::vector<uint8_t> expected[3];
    std::vector<uint8_t> expectedCamera[3];
    static double now;
} s_PlayerScene;

double PlayerScene::now = 0.0;

double PlayerSceneNow()
{
    return PlayerScene::now;
}

// The frame the clock selects at `time`: the last one whose stored time (whole milliseconds, as the
// writer stores it) is at or before it, a hundredth of a frame's duration ahead so that rounding
// in the stored times never shows the previous frame.
int64_t PlayerSceneFrameAt(double time)
{
    int64_t frame = 0;
    for (int64_t i = 0; i < kPlayerSceneFrameCount; ++i)
        if (double(std::llround(double(i) * 1000.0 / kPlayerSceneFps)) / 1000.0 <= time + 0.01 / kPlayerSceneFps)
            frame = i;
    return frame;
}

// libvpx's decode of the clip's packets, the pictures of `wanted` converted by libyuv.
bool DecodePlayerSceneReference(GfxSceneContext& context, const WebMFixture& fixture, const int64_t (&wanted)[3],
    std::vector<uint8_t> (&pictures)[3])
{
    vpx_codec_ctx_t codec {};
    if (vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK)
    {
        context.Log("video-player: libvpx's decoder did not start\n");
        return false;
    }
    bool ok = fixture.frames.size() >= size_t(kPlayerSceneFrameCount);
    for (int64_t i = 0; ok && i <= wanted[2]; ++i)
    {
        ok = vpx_codec_decode(&codec, fixture.frames[size_t(i)].data(), unsigned(fixture.frames[size_t(i)].size()), nullptr, 0)
            == VPX_CODEC_OK;
        vpx_codec_iter_t iterator = nullptr;
        vpx_image_t* picture = ok ? vpx_codec_get_frame(&codec, &iterator) : nullptr;
        ok = picture != nullptr;
        for (int32_t shown = 0; ok && shown < 3; ++shown)
        {
            if (wanted[shown] != i)
                continue;
            pictures[shown].assign(size_t(kPlayerSceneVideoWidth) * kPlayerSceneVideoHeight * 4, 0);
            libyuv::I420ToABGR(picture->planes[0], picture->stride[0], picture->planes[1], picture->stride[1], picture->planes[2],
                picture->stride[2], pictures[shown].data(), kPlayerSceneVideoWidth * 4, kPlayerSceneVideoWidth, kPlayerSceneVideoHeight);
        }
    }
    vpx_codec_destroy(&codec);
    if (!ok)
        context.Log("video-player: libvpx's decode of the clip failed\n");
    return ok;
}

// The picture scaled into a rectangle of the target (pixels, top left first) as a bilinear sampler
// with clamped edges reads it at each covered pixel's centre, blended over what the target holds
// at `alpha`.
void DrawPlayerScenePicture(const std::vector<uint8_t>& picture, double left, double top, double right, double bottom, double alpha,
    std::vector<uint8_t>& target)
{
    const auto texel = [&](int32_t x, int32_t y, int32_t c) {
        x = std::clamp(x, 0, kPlayerSceneVideoWidth - 1);
        y = std::clamp(y, 0, kPlayerSceneVideoHeight - 1);
        return double(picture[(size_t(y) * kPlayerSceneVideoWidth + size_t(x)) * 4 + size_t(c)]);
    };
    for (int32_t y = 0; y < kPlayerSceneTargetHeight; ++y)
        for (int32_t x = 0; x < kPlayerSceneTargetWidth; ++x)
        {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            if (cx < left || cx >= right || cy < top || cy >= bottom)
                continue;
            const double u = (cx - left) / (right - left) * kPlayerSceneVideoWidth - 0.5;
            const double v = (cy - top) / (bottom - top) * kPlayerSceneVideoHeight - 0.5;
            const int32_t u0 = int32_t(std::floor(u));
            const int32_t v0 = int32_t(std::floor(v));
            const double fu = u - u0;
            const double fv = v - v0;
            uint8_t* pixel = target.data() + (size_t(y) * kPlayerSceneTargetWidth + size_t(x)) * 3;
            for (int32_t c = 0; c < 3; ++c)
            {
                const double value = (texel(u0, v0, c) * (1.0 - fu) + texel(u0 + 1, v0, c) * fu) * (1.0 - fv)
                    + (texel(u0, v0 + 1, c) * (1.0 - fu) + texel(u0 + 1, v0 + 1, c) * fu) * fv;
                pixel[c] = uint8_t(std::lround(std::clamp(value * alpha + pixel[c] * (1.0 - alpha), 0.0, 255.0)));
            }
        }
}

// The render texture's picture: fit inside (the smaller of the two scales, centred) on black; the
// camera's: the same over its background, then the whole target stretched at half alpha.
void DrawPlayerSceneReferences(const std::vector<uint8_t>& picture, std::vector<uint8_t>& target, std::vector<uint8_t>& camera)
{
    const double scale = std::min(double(kPlayerSceneTargetWidth) / kPlayerSceneVideoWidth,
        double(kPlayerSceneTargetHeight) / kPlayerSceneVideoHeight);
    const double left = (kPlayerSceneTargetWidth - kPlayerSceneVideoWidth * scale) / 2.0;
    const double right = left + kPlayerSceneVideoWidth * scale;
    const double top = (kPlayerSceneTargetHeight - kPlayerSceneVideoHeight * scale) / 2.0;
    const double bottom = top + kPlayerSceneVideoHeight * scale;
    target.assign(size_t(kPlayerSceneTargetWidth) * kPlayerSceneTargetHeight * 3, 0);
    DrawPlayerScenePicture(picture, left, top, right, bottom, 1.0, target);
    camera.resize(target.size());
    for (size_t i = 0; i < camera.size(); ++i)
        camera[i] = kPlayerSceneBackground[i % 3];
    DrawPlayerScenePicture(picture, left, top, right, bottom, 1.0, camera);
    DrawPlayerScenePicture(picture, 0.0, 0.0, kPlayerSceneTargetWidth, kPlayerSceneTargetHeight, kPlayerSceneNearAlpha, camera);
}

// One frame of the player loop as the player runs it: the open's and the decode threads' main-thread
// completions, the video update, then the target-texture pass and the camera's render.
void PlayerSceneFrame()
{
    GetBackgroundWorker()->ProcessRequests();
    GetVideoManager()->Update();
    GetVideoManager()->RenderTargetTextures();
    GetRenderManager()->RenderOffscreenCameras();
}

// Frames until every player has presented `frame` (or the wait ends).
bool WaitForPlayerSceneFrame(const std::vector<VideoPlayer*>& players, int64_t frame)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        PlayerSceneFrame();
        bool all = true;
        for (VideoPlayer* player : players)
            all = all && player->IsPrepared() && s_PlayerScene.events.LastFrame(player) == frame;
        if (all)
            return true;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kPlayerSceneWaitSeconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool RunVideoPlayer(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("video-player: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width != 2 * kPlayerSceneTargetWidth || context.height != 3 * kPlayerSceneTargetHeight)
    {
        context.Log("video-player: run it at --size %dx%d\n", 2 * kPlayerSceneTargetWidth, 3 * kPlayerSceneTargetHeight);
        return false;
    }
    if (!s_PlayerScene.data.Start(context))
        return false;
    StartGfxSceneRenderer(context, s_PlayerScene.objectModel);
    if (!s_PlayerScene.decodeShader.NameBuiltin())
    {
        context.Log("video-player: the video decode shader did not load supported\n");
        return false;
    }
    if (GetBackgroundWorker() == nullptr)
    {
        CreateBackgroundWorker();
        s_PlayerScene.ownsBackground = true;
    }
    if (GetVideoManager() == nullptr)
    {
        CreateVideoManager();
        s_PlayerScene.ownsManager = true;
    }
    SetVideoPlayerEventServices(&s_PlayerScene.events);

    WebMFixtureOptions options;
    options.width = kPlayerSceneVideoWidth;
    options.height = kPlayerSceneVideoHeight;
    options.fps = kPlayerSceneFps;
    options.frameCount = kPlayerSceneFrameCount;
    const WebMFixture fixture = WriteWebMFixture(options);
    const std::string path = context.outFolder + "/clip.resource";
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(fixture.file.data(), 1, fixture.file.size(), file) == fixture.file.size();
    if (file != nullptr)
        std::fclose(file);
    RenderTexture* target = MakeSceneColorTarget(kPlayerSceneTargetWidth, kPlayerSceneTargetHeight, 0, s_PlayerScene.targets);
    RenderTexture* cameraTarget = MakeSceneColorTarget(kPlayerSceneTargetWidth, kPlayerSceneTargetHeight, 2, s_PlayerScene.targets);
    if (!written || target == nullptr || cameraTarget == nullptr)
    {
        context.Log("video-player: %s or the target could not be made\n", path.c_str());
        return false;
    }
    int64_t shownFrames[3] = {};
    for (int32_t i = 0; i < 3; ++i)
        shownFrames[i] = PlayerSceneFrameAt(kPlayerSceneTimes[i]);
    std::vector<uint8_t> pictures[3];
    if (!DecodePlayerSceneReference(context, fixture, shownFrames, pictures))
        return false;
    for (int32_t i = 0; i < 3; ++i)
        DrawPlayerSceneReferences(pictures[i], s_PlayerScene.expected[i], s_PlayerScene.expectedCamera[i]);

    s_PlayerScene.clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
    s_PlayerScene.clip->Reset();
    s_PlayerScene.clip->SetOriginalPath("Assets/clip.webm");
    s_PlayerScene.clip->SetMediaKind(4);
    s_PlayerScene.clip->SetFrameRate(kPlayerSceneFps);
    s_PlayerScene.clip->SetFrameCount(uint64_t(kPlayerSceneFrameCount));
    s_PlayerScene.clip->SetExternalResource({core::string(path.c_str()), 0, uint64_t(fixture.file.size())});

    GameObject& cameraObject = CreateGameObject("Camera", {"Transform", "Camera"});
    s_PlayerScene.gameObjects.push_back(&cameraObject);
    auto* camera = static_cast<Camera*>(FindComponentOfType(cameraObject, *Camera::GetClassTypeRecord()));
    if (camera == nullptr)
    {
        context.Log("video-player: the camera could not be made\n");
        return false;
    }
    camera->Reset();
    camera->SetOrthographic(true);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(kPlayerSceneBackground[0] / 255.0f, kPlayerSceneBackground[1] / 255.0f,
        kPlayerSceneBackground[2] / 255.0f, 1.0f));
    camera->SetTargetTexture(cameraTarget);
    camera->SetEnabled(true);

    std::vector<VideoPlayer*> players;
    for (int32_t mode : {VideoPlayer::kRenderTexture, VideoPlayer::kCameraFarPlane, VideoPlayer::kCameraNearPlane})
    {
        GameObject& gameObject = CreateGameObject("video", {"Transform", "VideoPlayer"});
        s_PlayerScene.gameObjects.push_back(&gameObject);
        auto* player = static_cast<VideoPlayer*>(FindComponentOfType(gameObject, *VideoPlayer::GetClassTypeRecord()));
        if (player == nullptr)
        {
            context.Log("video-player: the GameObject has no VideoPlayer\n");
            return false;
        }
        player->SetPlayOnAwake(false);
        player->SetClip(s_PlayerScene.clip);
        player->SetRenderMode(mode);
        if (mode == VideoPlayer::kRenderTexture)
            player->SetTargetTexture(target->GetInstanceID());
        else
            player->SetTargetCamera(camera->GetInstanceID());
        player->SetAspectRatio(mode == VideoPlayer::kCameraNearPlane ? VideoPlayer::kStretch : VideoPlayer::kFitInside);
        player->SetTargetCameraAlpha(mode == VideoPlayer::kCameraNearPlane ? kPlayerSceneNearAlpha : 1.0f);
        player->SetSendFrameReadyEvents(true);
        players.push_back(player);
    }
    VideoPlayer* player = players[0];
    s_PlayerScene.events.logged = player;
    PlayerScene::now = 0.0;
    for (VideoPlayer* each : players)
    {
        each->Play();
        if (each->GetPlayback() == nullptr)
        {
            context.Log("video-player: play made no playback\n");
            return false;
        }
        // Before the open completes: the clock starts on the scene's time.
        each->GetPlayback()->GetClock().SetNowFunction(&PlayerSceneNow);
    }

    BeginSceneBackBufferFrame(context, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    GlobalShaderState& keywords = GetGlobalShaderState();
    int32_t step = 0;
    for (int32_t shown = 0; shown < 3; ++shown)
    {
        // The clock steps a frame at a time, each frame's picture waited for as a player keeping
        // up would show it. The steps fall between frames' times: no rounding decides the frame.
        while ((double(step) + 0.5) / kPlayerSceneFps < kPlayerSceneTimes[shown])
        {
            PlayerScene::now = (double(step) + 0.5) / kPlayerSceneFps;
            if (!WaitForPlayerSceneFrame(players, PlayerSceneFrameAt(PlayerScene::now)))
            {
                context.Log("video-player: no frame %lld at t=%.3f (last %lld)\n", (long long)PlayerSceneFrameAt(PlayerScene::now),
                    PlayerScene::now, (long long)s_PlayerScene.events.LastFrame(player));
                return false;
            }
            ++step;
        }
        PlayerScene::now = kPlayerSceneTimes[shown];
        const bool presented = WaitForPlayerSceneFrame(players, shownFrames[shown]);
        context.Log("video-player: t=%.3f frame %lld%s, time %.3f\n", kPlayerSceneTimes[shown], (long long)s_PlayerScene.events.LastFrame(player),
            presented ? "" : " (waited for in vain)", player->GetTime());
        if (!presented)
            return false;
        context.Log("video-player: output %s the target, %dx%d\n", player->PresentsIntoTarget() ? "is" : "is not",
            player->GetOutputTexture() != nullptr ? player->GetOutputTexture()->GetWidth() : 0,
            player->GetOutputTexture() != nullptr ? player->GetOutputTexture()->GetHeight() : 0);
        RenderTexture::SetActive(nullptr);
        for (int32_t column = 0; column < 2; ++column)
        {
            device.SetViewport(RectInt {column * kPlayerSceneTargetWidth, context.height - (shown + 1) * kPlayerSceneTargetHeight,
                kPlayerSceneTargetWidth, kPlayerSceneTargetHeight});
            Blit(keywords, column == 0 ? target : cameraTarget, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
        }
    }
    context.Log("video-player: camera hooks: far plane kind %d, near plane kind %d\n", players[1]->GetHookedCameraKind(),
        players[2]->GetHookedCameraKind());
    context.Log("video-player: events: %s\n", s_PlayerScene.events.log.c_str());
    for (VideoPlayer* each : players)
        each->Stop();
    context.Log("video-player: after stop the output is %s\n", player->GetOutputTexture() == nullptr ? "released" : "kept");
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "video-player", s_PlayerScene.frame);
}

bool ReadVideoPlayerResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_PlayerScene.frame, context.width, context.height);
    return true;
}

bool DrawVideoPlayerReference(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage::Filled(uint32_t(context.width), uint32_t(context.height), 0, 0, 0);
    for (int32_t shown = 0; shown < 3; ++shown)
    {
        for (int32_t column = 0; column < 2; ++column)
        {
            const std::vector<uint8_t>& picture = column == 0 ? s_PlayerScene.expected[shown] : s_PlayerScene.expectedCamera[shown];
            if (picture.size() != size_t(kPlayerSceneTargetWidth) * kPlayerSceneTargetHeight * 3)
                return false;
            for (int32_t y = 0; y < kPlayerSceneTargetHeight; ++y)
                for (int32_t x = 0; x < kPlayerSceneTargetWidth; ++x)
                {
                    const uint8_t* source = picture.data() + (size_t(y) * kPlayerSceneTargetWidth + size_t(x)) * 3;
                    std::copy(source, source + 3,
                        image.Pixel(uint32_t(column * kPlayerSceneTargetWidth + x), uint32_t(shown * kPlayerSceneTargetHeight + y)));
                }
        }
    }
    return true;
}

void FinishVideoPlayer(GfxSceneContext&)
{
    for (GameObject* gameObject : s_PlayerScene.gameObjects)
        DestroyGameObject(*gameObject);
    s_PlayerScene.gameObjects.clear();
    if (s_PlayerScene.clip != nullptr)
        DestroyObjectInstance(s_PlayerScene.clip);
    s_PlayerScene.clip = nullptr;
    ShutdownVideoPlaybacks();
    if (s_PlayerScene.ownsManager)
        DestroyVideoManager();
    if (BackgroundWorker* background = GetBackgroundWorker())
    {
        background->WaitForAllJobs();
        background->ProcessRequests();
    }
    if (s_PlayerScene.ownsBackground)
        DestroyBackgroundWorker();
    SetVideoPlayerEventServices(nullptr);
    ReleaseVideoDecodeMaterials();
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy});
    s_PlayerScene.decodeShader.Release();
    StopGfxSceneRenderer(s_PlayerScene.targets, s_PlayerScene.objectModel, s_PlayerScene.data);
    s_PlayerScene.targets.clear();
    s_PlayerScene.frame.clear();
    for (std::vector<uint8_t>& picture : s_PlayerScene.expected)
        picture.clear();
    for (std::vector<uint8_t>& picture : s_PlayerScene.expectedCamera)
        picture.clear();
}
} // namespace

extern const GfxScene kSceneVideoPlayer;
const GfxScene kSceneVideoPlayer = {"video-player",
    "VideoPlayers playing a WebM clip into a render texture (fit inside) and onto a camera's far plane (fit inside) and "
    "near plane (stretch, alpha 0.5) on the scene's clock, at 0, 0.5 and 1 s, against libvpx's decode of the selected frames "
    "converted by libyuv, scaled and blended on the CPU",
    &RunVideoPlayer, &ReadVideoPlayerResult, &DrawVideoPlayerReference, &FinishVideoPlayer, &DrawVideoPlayerReference};
