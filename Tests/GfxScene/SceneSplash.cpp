// Scene "splash" (GL core and Vulkan): the start-up splash sequence drawn once per time of --clock
// (seconds since start-up, the scene's own clock); the frames are stacked top to bottom in clock
// order. On GL core each frame goes to the back buffer and is read back before it is presented; on
// Vulkan each goes to a render texture of its own, copied out of the device's image after the last
// frame by the harness's own commands. The sequence: an empty logo list with the engine logo
// shown (a stand-in sprite over a white 8 x 4 texture, aspect 2), the dark logo style, a dark
// background (0.2, 0.1, 0.3) under an overlay opacity of 1, and a portrait background texture
// without a landscape one. Before each frame the back buffer is cleared black. Log line per time:
//   "splash: t=T state S"
// The reference is what the harness computes on its own: the lightened background, the engine
// logo's box as whole pixels (pixel centres inside the box), the fade's alpha over black; GL core
// clears each frame to it by raw GL, Vulkan fills the expected bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Core/SplashScreen.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kSplashSceneBackground[3] = {0.2f, 0.1f, 0.3f};
constexpr float kSplashSceneBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSplashSceneEngineAspect = 2.0f;

class SplashSceneScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    int32_t width = 0;
    int32_t height = 0;
};

struct SplashScene
{
    SceneShaderData data;
    SplashScreen splash;
    SplashSceneScreen screen;
    ApplicationServices clock;
    const ApplicationServices* previousClock = nullptr;
    SpriteRenderDataServices sprites;
    Texture2D* engineLogo = nullptr;
    Texture2D* portrait = nullptr;
    bool madeBuiltinTextures = false;
    std::vector<std::vector<uint8_t>> frames;
    // Vulkan: one target per clock time.
    std::vector<RenderTexture*> targets;
    bool madeSurfaceRegistry = false;
} s_Splash;

double s_SplashSceneNow = 0.0;

double SplashSceneClock()
{
    return s_SplashSceneNow;
}

Object* SplashSceneEngineLogo()
{
    return s_Splash.engineLogo;
}

// The stand-in for sprites: the engine logo object is its own texture, drawn whole.
bool SplashSceneRenderData(Object& object, SplashSpriteData& out)
{
    if (&object != s_Splash.engineLogo)
        return false;
    out.texture = s_Splash.engineLogo;
    out.textureRect = Rectf(0.0f, 0.0f, 8.0f, 4.0f);
    out.rect = Rectf(0.0f, 0.0f, 8.0f * 10.0f, 4.0f * 10.0f);
    return true;
}

void FillSplashSceneWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

void FillSplashSceneRed(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[3] = 255;
    texel[1] = texel[2] = 0;
}

// Vulkan: the frame of each time is drawn into a target of its own, since the window shows only
// the last present.
bool RunSplashIntoTargets(GfxSceneContext& context, GfxDevice& device)
{
    CreateRenderSurfaceRegistry();
    s_Splash.madeSurfaceRegistry = true;
    for (const double time : context.clockTimes)
    {
        s_SplashSceneNow = time;
        device.BeginFrame();
        RenderTexture* target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, s_Splash.targets);
        if (target == nullptr)
        {
            context.Log("splash: a %dx%d RGBA8 render texture was not created\n", context.width, context.height);
            device.EndFrame();
            return false;
        }
        RenderTexture::SetActive(target);
        device.SetViewport(RectInt(0, 0, context.width, context.height));
        device.Clear(7, ColorRGBAf(kSplashSceneBlack[0], kSplashSceneBlack[1], kSplashSceneBlack[2], kSplashSceneBlack[3]), 1.0f, 0);
        s_Splash.splash.DrawSplashScreen(s_Splash.splash.GetState() < SplashScreen::kStateFadingOut, false);
        context.Log("splash: t=%g state %d\n", time, s_Splash.splash.GetState());
        RenderTexture::SetActive(nullptr);
        device.EndFrame();
    }
    device.FinishRendering();
    return true;
}

bool RunSplash(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("splash: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.clockTimes.empty())
    {
        context.Log("splash: give the times to draw at with --clock\n");
        return false;
    }
    PlayerSettings* player = GetPlayerSettingsPtr();
    if (!s_Splash.data.Start(context) || player == nullptr || GetGUITextureMaterial() == nullptr)
    {
        context.Log("splash: the player settings or the built-in GUI texture shader are missing\n");
        return false;
    }
    ResolveStaticVertexLayouts();
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        s_Splash.madeBuiltinTextures = true;
    }
    s_Splash.engineLogo = CreateBuiltinTexture2D("SplashSceneEngineLogo", 8, 4, kTexFormatRGBA32, &FillSplashSceneWhite, 0, false);
    s_Splash.portrait = CreateBuiltinTexture2D("SplashScenePortrait", 4, 8, kTexFormatRGBA32, &FillSplashSceneRed, 0, false);
    if (s_Splash.engineLogo == nullptr || s_Splash.portrait == nullptr)
        return false;

    s_Splash.screen.width = context.width;
    s_Splash.screen.height = context.height;
    SetFrameScreenServices(&s_Splash.screen);
    s_Splash.previousClock = &GetApplicationServices();
    s_Splash.clock = *s_Splash.previousClock;
    s_Splash.clock.m_GetTimeSinceStartup = &SplashSceneClock;
    SetApplicationServices(&s_Splash.clock);
    s_Splash.sprites.loadEngineLogo = &SplashSceneEngineLogo;
    s_Splash.sprites.getRenderData = &SplashSceneRenderData;
    SetSpriteRenderDataServices(&s_Splash.sprites);

    SplashScreenSettings& settings = player->GetSplashScreenSettings();
    settings.m_ShowQueltSplashScreen = true;
    settings.m_ShowQueltSplashLogo = true;
    settings.m_SplashScreenLogoStyle = 0;
    settings.m_SplashScreenAnimation = 0;
    settings.m_SplashScreenOverlayOpacity = 1.0f;
    settings.m_SplashScreenBackgroundColor = ColorRGBAf(kSplashSceneBackground[0], kSplashSceneBackground[1], kSplashSceneBackground[2], 1.0f);
    settings.m_SplashScreenLogos.clear();
    settings.m_SplashScreenBackgroundPortrait.m_InstanceID = s_Splash.portrait->GetInstanceID();
    settings.m_SplashScreenBackgroundLandscape.m_InstanceID = 0;

    if (vulkan)
        return RunSplashIntoTargets(context, device);
    for (const double time : context.clockTimes)
    {
        s_SplashSceneNow = time;
        BeginSceneBackBufferFrame(context, device);
        device.Clear(7, ColorRGBAf(kSplashSceneBlack[0], kSplashSceneBlack[1], kSplashSceneBlack[2], kSplashSceneBlack[3]), 1.0f, 0);
        s_Splash.splash.DrawSplashScreen(s_Splash.splash.GetState() < SplashScreen::kStateFadingOut, false);
        context.Log("splash: t=%g state %d\n", time, s_Splash.splash.GetState());
        s_Splash.frames.emplace_back();
        if (!EndSceneFrame(context, device, false, "splash", s_Splash.frames.back()))
            return false;
        device.PresentFrame();
    }
    return true;
}

bool ReadSplashResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    for (const std::vector<uint8_t>& frame : s_Splash.frames)
    {
        const ComparedImage one = ImageFromBottomUpRows(frame, context.width, context.height);
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    return !image.rgba.empty();
}

// The harness's own model of the sequence at `time` (the clock of the run starts at the first
// time): the background colour and its alpha, and whether the engine logo shows, with its box.
struct SplashSceneExpected
{
    float background[3];
    float alpha = 1.0f;
    bool cleared = true;
    bool drawn = true;
    bool logo = false;
    float logoAlpha = 0.0f;
    float logoBox[4] = {};
};

SplashSceneExpected ExpectSplashSceneAt(double time, double start, int32_t width, int32_t height)
{
    SplashSceneExpected expected;
    // The dark logo style lightens a background darker than half towards white.
    const float darkest = std::min({kSplashSceneBackground[0], kSplashSceneBackground[1], kSplashSceneBackground[2]});
    const float k = 1.0f - 0.5f / (1.0f - darkest);
    for (int i = 0; i < 3; ++i)
        expected.background[i] = kSplashSceneBackground[i] * (1.0f - k) + k;
    const double elapsed = time - start;
    const double logoEnd = 2.0;
    if (elapsed >= logoEnd + 0.5)
    {
        expected.drawn = false;
        expected.cleared = false;
        return expected;
    }
    if (elapsed >= logoEnd)
    {
        const double u = std::clamp((elapsed - logoEnd) / 0.5, 0.0, 1.0);
        expected.alpha = float(1.0 - (3.0 * u * u - 2.0 * u * u * u));
        // The first fading frame was begun while the logos showed: it clears first.
        expected.cleared = elapsed == logoEnd;
        return expected;
    }
    const double fade = std::min(elapsed, logoEnd - elapsed) / 0.8;
    if (fade > 0.0)
    {
        const float smaller = float(std::min(width, height));
        const float areaX = (float(width) - smaller) / 4.0f, areaY = (float(height) - smaller) / 4.0f;
        const float areaWidth = (smaller + float(width)) / 2.0f, areaHeight = (smaller + float(height)) / 2.0f;
        const float boxHeight = 0.21f * smaller;
        const float boxY = areaY + areaHeight / 2.0f - boxHeight / 2.0f;
        float shownWidth = areaWidth, shownHeight = areaWidth / kSplashSceneEngineAspect;
        if (boxHeight * kSplashSceneEngineAspect < areaWidth)
        {
            shownWidth = boxHeight * kSplashSceneEngineAspect;
            shownHeight = boxHeight;
        }
        expected.logo = true;
        expected.logoAlpha = float(std::min(fade, 1.0));
        expected.logoBox[0] = areaX + areaWidth / 2.0f - shownWidth / 2.0f;
        expected.logoBox[1] = boxY + boxHeight / 2.0f - shownHeight / 2.0f;
        expected.logoBox[2] = shownWidth;
        expected.logoBox[3] = shownHeight;
    }
    return expected;
}

// The pixels whose centres lie inside [from, to).
void SplashScenePixelSpan(float from, float to, int32_t& first, int32_t& count)
{
    first = int32_t(std::ceil(from - 0.5f));
    count = std::max(0, int32_t(std::ceil(to - 0.5f)) - first);
}

// One expected frame as colours (0-1): the whole screen, and the logo's pixels when it shows
// (x and y from the bottom-left, as GL counts them).
struct SplashScenePicture
{
    float screen[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool logo = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float logoColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

SplashScenePicture SplashScenePictureAt(double time, double start, int32_t width, int32_t height)
{
    SplashScenePicture picture;
    const SplashSceneExpected expected = ExpectSplashSceneAt(time, start, width, height);
    if (!expected.drawn)
        return picture;
    const float* under = expected.cleared ? kSplashSceneBackground : kSplashSceneBlack;
    for (int i = 0; i < 3; ++i)
        picture.screen[i] = expected.background[i] * expected.alpha + under[i] * (1.0f - expected.alpha);
    if (expected.logo)
    {
        picture.logo = true;
        SplashScenePixelSpan(expected.logoBox[0], expected.logoBox[0] + expected.logoBox[2], picture.x, picture.width);
        SplashScenePixelSpan(expected.logoBox[1], expected.logoBox[1] + expected.logoBox[3], picture.y, picture.height);
        // The dark style draws the logo black.
        for (int i = 0; i < 3; ++i)
            picture.logoColor[i] = picture.screen[i] * (1.0f - expected.logoAlpha);
    }
    return picture;
}

bool DrawSplashReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    image = ComparedImage();
    const double start = context.clockTimes.front();
    for (const double time : context.clockTimes)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const SplashScenePicture picture = SplashScenePictureAt(time, start, context.width, context.height);
        ClearReferenceTarget(gl, context, picture.screen);
        if (picture.logo)
        {
            gl.glEnable(GL_SCISSOR_TEST);
            gl.glScissor(picture.x, picture.y, picture.width, picture.height);
            gl.glClearColor(picture.logoColor[0], picture.logoColor[1], picture.logoColor[2], picture.logoColor[3]);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            gl.glDisable(GL_SCISSOR_TEST);
        }
        ComparedImage one;
        if (!ReadFramebufferImage(gl, 0, context.width, context.height, one))
            return false;
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    return true;
}

uint8_t SplashSceneByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Vulkan: the same pictures as bytes, rows top first.
bool DrawSplashVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    const double start = context.clockTimes.front();
    for (const double time : context.clockTimes)
    {
        const SplashScenePicture picture = SplashScenePictureAt(time, start, context.width, context.height);
        std::vector<uint8_t> rows(size_t(context.width) * size_t(context.height) * 4);
        for (int32_t y = 0; y < context.height; ++y)
        {
            for (int32_t x = 0; x < context.width; ++x)
            {
                const bool inLogo = picture.logo && x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                                    y < picture.y + picture.height;
                const float* color = inLogo ? picture.logoColor : picture.screen;
                uint8_t* texel = rows.data() + (size_t(y) * size_t(context.width) + size_t(x)) * 4;
                for (int i = 0; i < 4; ++i)
                    texel[i] = SplashSceneByte(color[i]);
            }
        }
        const ComparedImage one = ImageFromBottomUpRows(rows, context.width, context.height);
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    return !image.rgba.empty();
}

// Vulkan: each time's target copied out of the device's image by the harness's own commands; the
// targets keep GL's row order (bottom first). The target keeps the blend's alpha, which a window
// does not show (GL's back buffer reads back opaque): the frame is taken as the screen shows it.
bool ReadSplashVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    image = ComparedImage();
    for (size_t frame = 0; frame < s_Splash.targets.size(); ++frame)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadDeviceImageRGBA8(reader, s_Splash.targets[frame]->GetTextureID(), context.width, context.height, bytes, error))
        {
            context.Log("splash: frame %zu cannot be read back: %s\n", frame, error.c_str());
            return false;
        }
        for (size_t at = 3; at < bytes.size(); at += 4)
            bytes[at] = 255;
        const ComparedImage one = ImageFromBottomUpRows(bytes, context.width, context.height);
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    return !image.rgba.empty();
}

void FinishSplash(GfxSceneContext&)
{
    if (PlayerSettings* player = GetPlayerSettingsPtr())
    {
        player->GetSplashScreenSettings().m_SplashScreenBackgroundPortrait.m_InstanceID = 0;
        player->GetSplashScreenSettings().m_ShowQueltSplashScreen = false;
    }
    SetSpriteRenderDataServices(nullptr);
    if (s_Splash.previousClock != nullptr)
        SetApplicationServices(s_Splash.previousClock);
    s_Splash.previousClock = nullptr;
    SetFrameScreenServices(nullptr);
    if (Material* gui = GetGUITextureMaterial())
        DestroyObjectInstance(gui);
    ForgetGUITextureMaterial();
    if (s_Splash.engineLogo != nullptr)
        DestroyObjectInstance(s_Splash.engineLogo);
    if (s_Splash.portrait != nullptr)
        DestroyObjectInstance(s_Splash.portrait);
    s_Splash.engineLogo = nullptr;
    s_Splash.portrait = nullptr;
    if (s_Splash.madeBuiltinTextures)
        DestroyBuiltinTextures();
    s_Splash.madeBuiltinTextures = false;
    s_Splash.data.Stop();
    s_Splash.frames.clear();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_Splash.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    s_Splash.targets.clear();
    if (s_Splash.madeSurfaceRegistry)
        DestroyRenderSurfaceRegistry();
    s_Splash.madeSurfaceRegistry = false;
    s_Splash.splash.Reset();
}
} // namespace

extern const GfxScene kSceneSplash;
const GfxScene kSceneSplash = {"splash",
    "the start-up splash sequence at the times of --clock: the engine logo alone, the lightened background, the fade",
    &RunSplash, &ReadSplashResult, &DrawSplashReference, &FinishSplash, &DrawSplashVulkanReference, false, false,
    &ReadSplashVulkanResult};
