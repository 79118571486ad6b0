/*
 * Runs the start-up splash as a timed sequence of logos followed by a fade, and draws it over a
 * background image or colour. Tick moves the sequence on by the clock; it is called by the drawing
 * methods and by IsFinished, so progress depends on one of them being called. Begin loads the
 * settings, SelectLogo prepares the logo of the current step, and DrawSplashScreen sets up the
 * device before DrawBackgroundAndLogos places everything in pixels. DrawOverlay ties this to a
 * normal frame and adds the development badge. All callers of GetSplashScreen share one instance
 * and its state.
 */
#include "Runtime/Rendering/Core/SplashScreen.h"

#include <algorithm>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Every logo, and the sequence as a whole, shows for at least this long.
constexpr double kSplashMinimumDuration = 2.0;
// Serves both as the length of the fade step and as the span of the alpha curve, so the background
// reaches alpha 0 just as the step runs out.
constexpr double kSplashFadeOutSeconds = 0.5;
// A logo fades in over its first and out over its last 0.8 seconds.
constexpr double kSplashLogoFadeSeconds = 0.8;
// Zoom per second, multiplied by the zoom factor from the settings; a factor of 0 keeps the
// picture still.
constexpr float kSplashZoomRate = 0.05f;
// The engine logo's box height as a share of the screen's smaller side.
constexpr float kSplashEngineLogoHeight = 0.21f;
// Share of its box that a listed logo may fill; the engine logo uses its own smaller box in full.
constexpr float kSplashLogoScale = 0.8f;
constexpr const char* kSplashBadgeTexturePath = "QueltWaterMark-dev.png";
const ColorRGBAf kSplashWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kSplashBlack(0.0f, 0.0f, 0.0f, 1.0f);

const SplashScreenSettings* GetSplashSettings()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}

double SplashNow()
{
    return GetTimeSinceStartup();
}

// The class passed to the lookup is what makes the cast to Texture valid.
Texture* ResolveSplashTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return static_cast<Texture*>(ResolveReferenceOfClass(instanceID, Texture2D::GetClassTypeRecord()));
}

// Looked up as a plain Object, so the class does not filter anything here; whether it can be drawn
// is decided by GetSpriteRenderData in SplashSpriteSource.
Object* ResolveSplashSprite(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ResolveReferenceOfClass(instanceID, Object::GetClassTypeRecord());
}

// The sprite's texture and its part of it in texture coordinates; false when it draws nothing.
bool SplashSpriteSource(Object* sprite, Texture*& texture, Rectf& source, float* aspect)
{
    // A true result from GetSpriteRenderData has to come with a texture, because its size is read
    // at once.
    SplashSpriteData data;
    if (sprite == nullptr || !GetSpriteRenderData(*sprite, data))
        return false;
    texture = data.texture;
    const float width = float(std::max(texture->GetWidth(), 1));
    const float height = float(std::max(texture->GetHeight(), 1));
    // Texels become shares of the texture: a part at (64, 32) of 128 x 64 texels in a 256 x 128
    // texture gives (0.25, 0.25, 0.5, 0.5).
    source = Rectf(data.textureRect.x / width, data.textureRect.y / height, data.textureRect.width / width,
        data.textureRect.height / height);
    // The aspect comes from the sprite's full rectangle, not from its part of the texture; a
    // height of 0 counts as square.
    if (aspect != nullptr)
        *aspect = data.rect.height != 0.0f ? data.rect.width / data.rect.height : 1.0f;
    return true;
}

// The colour as the device is to receive it: sRGB values become linear where the target converts
// them back (the linear colour space on the devices that write sRGB targets).
ColorRGBAf SplashDeviceColor(const ColorRGBAf& color)
{
    const GfxDevice* device = GetGfxDevice();
    if (GetActiveColorSpace() != 1 || device == nullptr
        || (device->GetRenderer() != kGfxRendererMetal && device->GetRenderer() != kGfxRendererVulkan))
        return color;
    // Alpha is a coverage value, not a colour, and passes through unconverted.
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// One quad of the GUI texture material over (x, y, w, h) with the texture's source rectangle; the
// shader doubles the vertex colour, so the colour goes in halved.
void DrawSplashQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& source)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetGUITextureMaterial();
    if (device == nullptr || material == nullptr || texture == nullptr)
        return;
    static const int32_t mainTex = PropertyNameToId("_MainTex");
    // Set before SetPass, which applies the material's values to the device.
    material->SetTexture(mainTex, texture);
    const uint32_t channels = material->SetPass(0, GetGlobalShaderState());
    if (channels == ~0u)
        return;
    // The vertex attributes follow the channels the pass reads, as its program expects them.
    device->ImmediateBegin(kImmediateQuads, int32_t(channels));
    device->ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    const float corners[4][4] = {{rect.x, rect.y, source.x, source.y},
        {rect.x, rect.y + rect.height, source.x, source.y + source.height},
        {rect.x + rect.width, rect.y + rect.height, source.x + source.width, source.y + source.height},
        {rect.x + rect.width, rect.y, source.x + source.width, source.y}};
    // The corners go round the rectangle, and each texture coordinate is set before its vertex
    // because a vertex takes the attributes current at that moment.
    for (const auto& corner : corners)
    {
        device->ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device->ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device->ImmediateEnd();
}

SplashScreen s_SplashScreen;
} // namespace

// Pulls a background colour away from the logo's tint so the logo stays readable: darker for style
// 1, whose engine logo is white, and lighter for the other styles, whose engine logo is black. An
// opacity of 0 or less changes nothing.
ColorRGBAf ApplySplashOverlayOpacity(const ColorRGBAf& color, int32_t logoStyle, float opacity)
{
    ColorRGBAf result = color;
    if (opacity <= 0.0f)
        return result;
    if (logoStyle == 1)
    {
        const float brightest = std::max({color.r, color.g, color.b});
        if (brightest > 0.5f)
        {
            // At opacity 1 the brightest channel ends at 0.5: for 0.8, k is 1 - 0.625 = 0.375 and
            // 0.8 * 0.625 = 0.5. At opacity 0.5 k halves to 0.1875 and the channel ends at 0.65.
            // The test above keeps k positive.
            const float k = (1.0f - 0.5f / brightest) * opacity;
            result.r = color.r * (1.0f - k);
            result.g = color.g * (1.0f - k);
            result.b = color.b * (1.0f - k);
            // Alpha moves towards 1 by the same share, as if an opaque black layer of strength k
            // lay on top.
            result.a = color.a * (1.0f - k) + k;
        }
        return result;
    }
    const float darkest = std::min({color.r, color.g, color.b});
    if (darkest < 0.5f)
    {
        // The mirror case, blending towards white: a darkest channel of 0.2 gives k = 0.375 and
        // ends at 0.2 * 0.625 + 0.375 = 0.5.
        const float k = (1.0f - 0.5f / (1.0f - darkest)) * opacity;
        result.r = color.r * (1.0f - k) + k;
        result.g = color.g * (1.0f - k) + k;
        result.b = color.b * (1.0f - k) + k;
        result.a = color.a * (1.0f - k) + k;
    }
    return result;
}

// Gives the share of the picture still shown, from 1 at the start down to 1 / (1 + rate * total),
// so the background slowly grows. With zoom 0.2 and a total of 4 seconds the rate is 0.01 and the
// share ends at 1 / 1.04, about 0.96.
float ComputeSplashBackgroundZoom(float total, float elapsed, float zoom)
{
    const float rate = kSplashZoomRate * zoom;
    return ((total - elapsed) * rate + 1.0f) / (rate * total + 1.0f);
}

// Crops the picture to fill the screen without distortion, then shrinks the crop around its centre
// by the zoom. A 4:3 picture on 1920 x 1080 keeps its full width and 1440 / 1920 = 0.75 of its
// height, starting at 0.125; a zoom of 0.96 leaves 0.72 of the height from 0.14.
Rectf ComputeSplashBackgroundSource(float width, float height, float aspect, const Rectf& source, float zoom)
{
    float u = 1.0f, v = 1.0f;
    if (width > height * aspect)
        v = width > 0.0f ? height * aspect / width : 1.0f;
    else
        u = height * aspect > 0.0f ? width / (height * aspect) : 1.0f;
    // The fractions are scaled by the source rectangle, so a picture that is only part of its
    // texture never shows its neighbours.
    const float shownWidth = u * source.width;
    const float shownHeight = v * source.height;
    return Rectf(source.x + (source.width - shownWidth) * 0.5f + (shownWidth - zoom * shownWidth) * 0.5f,
        source.y + (source.height - shownHeight) * 0.5f + (shownHeight - zoom * shownHeight) * 0.5f, zoom * shownWidth,
        zoom * shownHeight);
}

float ComputeSplashFadeOutAlpha(double seconds)
{
    // A smooth curve with a gentle start and end: alpha is 1 at 0 seconds, about 0.84 at 0.125,
    // 0.5 at 0.25 and 0 from 0.5 on. Negative times count as 0.
    const double u = seconds > kSplashFadeOutSeconds ? 1.0 : std::clamp(seconds / kSplashFadeOutSeconds, 0.0, 1.0);
    return float(1.0 - (3.0 * u * u - 2.0 * u * u * u));
}

// A 200 x 50 badge on a screen 1920 wide gives x = 1719, y = 53, width 200 and height -50, one
// pixel short of the right edge.
Rectf ComputeDevelopmentBadgeRect(float screenWidth, float textureWidth, float textureHeight)
{
    // The rectangle's first edge shows the texture's top row, so under the pixel projection, whose
    // y grows upward, the badge starts at its top (three pixels plus its height up) and runs down
    // with a negative height: upright, its bottom three pixels above the screen's.
    return Rectf(screenWidth - textureWidth - 1.0f, 3.0f + textureHeight, textureWidth, -textureHeight);
}

// Replaces the whole state, the remembered badge lookup included, so the next badge draw starts
// from a new object's values.
void SplashScreen::Reset()
{
    *this = SplashScreen();
}

void SplashScreen::Begin()
{
    m_State = kStateShowingLogos;
    // Both clocks start together and before the settings load, so loading time counts towards the
    // first logo.
    m_SplashStart = m_StepStart = SplashNow();
    LoadSettings();
}

bool SplashScreen::IsFinished() const
{
    // Before the start the answer is only whether a splash is wanted; asking does not begin one.
    if (m_State == kStateNotStarted)
        return !ShouldShow();
    // Asking moves the sequence on, as a draw does.
    SplashScreen& self = const_cast<SplashScreen&>(*this);
    // Writing through the cast is defined because the shared instance itself is not const.
    self.Tick();
    return m_State == kStateFinished;
}

// Leaves the logos at once and fades the background. The current state is not consulted, so a call
// during the fade starts it over.
void SplashScreen::FadeOut()
{
    m_State = kStateFadingOut;
    m_StepDuration = kSplashFadeOutSeconds;
    m_StepStart = SplashNow();
}

bool SplashScreen::ShouldShow() const
{
    const SplashScreenSettings* settings = GetSplashSettings();
    return settings != nullptr && settings->GetShowSplashScreen();
}

void SplashScreen::LoadSettings()
{
    const SplashScreenSettings* settings = GetSplashSettings();
    if (settings == nullptr)
        return;
    // A zoom of 0 makes both zoom formulas yield a factor of 1, which is how the default case
    // stands still.
    switch (settings->m_SplashScreenAnimation)
    {
    case 1:
        m_BackgroundZoom = 0.2f;
        m_LogoZoom = 0.6f;
        break;
    case 2:
        m_BackgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        m_LogoZoom = settings->m_SplashScreenLogoAnimationZoom;
        break;
    default:
        m_BackgroundZoom = 0.0f;
        m_LogoZoom = 0.0f;
        break;
    }
    m_EngineLogo = LoadEngineLogoSprite();
    Texture* engineTexture = nullptr;
    Rectf engineSource;
    if (m_EngineLogo == nullptr || !SplashSpriteSource(m_EngineLogo, engineTexture, engineSource, &m_EngineLogoAspect))
    {
        // Without the engine logo the sequence has nothing to lay out: it ends after its background.
        m_EngineLogo = nullptr;
        return;
    }
    double total = 0.0;
    bool listsEngineLogo = false;
    for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
    {
        // Sums the lengths the steps will really have: entries of 1 and 3 seconds count as 2 + 3 =
        // 5. An empty list still gets the minimum below.
        total += std::max(kSplashMinimumDuration, double(entry.m_Duration));
        if (ResolveSplashSprite(entry.m_Logo.m_InstanceID) == m_EngineLogo)
            listsEngineLogo = true;
    }
    m_TotalDuration = float(std::max(kSplashMinimumDuration, total));
    // The engine logo accompanies the others only if it has no step of its own, so it is not shown
    // twice.
    m_EngineLogoBelow = settings->m_ShowQueltSplashLogo && !listsEngineLogo;
    m_LogoIndex = 0;
    // SelectLogo(0) fails here when the list is empty. The engine logo then becomes the main logo
    // of a single step of minimum length instead of an accompanying one.
    if (!SelectLogo(0) && settings->m_ShowQueltSplashLogo)
    {
        m_EngineLogoBelow = false;
        UseEngineLogo(nullptr);
    }
}

// False means there is no such step, which Tick takes as the end of the logos. An entry whose
// sprite cannot be drawn still answers true and keeps its time, showing just the background.
bool SplashScreen::SelectLogo(int64_t index)
{
    const SplashScreenSettings* settings = GetSplashSettings();
    if (settings == nullptr || index < 0 || uint64_t(index) >= settings->m_SplashScreenLogos.size())
    {
        m_LogoTexture = nullptr;
        return false;
    }
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[size_t(index)];
    Object* sprite = ResolveSplashSprite(entry.m_Logo.m_InstanceID);
    // The null test keeps an empty entry from matching an engine logo that is itself null.
    if (sprite != nullptr && sprite == m_EngineLogo)
    {
        UseEngineLogo(&entry.m_Duration);
        return true;
    }
    // Cleared first, since a failed SplashSpriteSource would otherwise leave the previous step's
    // texture in place.
    m_LogoTexture = nullptr;
    if (SplashSpriteSource(sprite, m_LogoTexture, m_LogoSource, &m_LogoAspect))
        m_LogoColor = kSplashWhite;
    else
        m_LogoTexture = nullptr;
    m_StepDuration = std::max(kSplashMinimumDuration, double(entry.m_Duration));
    return true;
}

// Makes the engine logo the current step's logo. Its aspect was measured in LoadSettings and is
// reused, and unlike listed logos, drawn untinted in white, it takes its tint from the logo style.
void SplashScreen::UseEngineLogo(const float* duration)
{
    m_StepDuration = duration != nullptr ? std::max(kSplashMinimumDuration, double(*duration)) : kSplashMinimumDuration;
    m_LogoAspect = m_EngineLogoAspect;
    m_LogoTexture = nullptr;
    if (!SplashSpriteSource(m_EngineLogo, m_LogoTexture, m_LogoSource, nullptr))
        m_LogoTexture = nullptr;
    const SplashScreenSettings* settings = GetSplashSettings();
    m_LogoColor = settings != nullptr && settings->m_SplashScreenLogoStyle == 1 ? kSplashWhite : kSplashBlack;
}

// Moves on by at most one step per call, and not before the current step's time is up.
void SplashScreen::Tick()
{
    if (m_State == kStateNotStarted)
        Begin();
    if (m_State == kStateFinished)
        return;
    const double now = SplashNow();
    if (now - m_StepStart < m_StepDuration)
        return;
    if (m_State == kStateShowingLogos)
    {
        ++m_LogoIndex;
        if (!SelectLogo(m_LogoIndex))
        {
            m_State = kStateFadingOut;
            m_StepDuration = kSplashFadeOutSeconds;
        }
        // The next step starts now, not where the last one should have ended, so a long frame
        // delays the following logos instead of swallowing them. The sequence can therefore
        // outlast m_TotalDuration.
        m_StepStart = now;
    }
    else if (m_State == kStateFadingOut)
    {
        m_State = kStateFinished;
        m_StepStart = now;
    }
}

void SplashScreen::DrawLogo(const Rectf& box, Texture* texture, const Rectf& source, bool zoom, bool bottomAlign,
    const ColorRGBAf& color, float aspect, float scale, double now, double start, double end) const
{
    if (texture == nullptr)
        return;
    // The nearer end of the interval sets the opacity: a 2 second logo is at half strength after
    // 0.4 seconds, full from 0.8 to 1.2 and half again at 1.6. Outside the interval the value is
    // not positive and nothing is drawn.
    const double fade = std::min(now - start, end - now) / kSplashLogoFadeSeconds;
    if (fade <= 0.0)
        return;
    float factor = scale;
    // The logo grows towards its full scale as the end nears: with m_LogoZoom 0.6 and 2 seconds
    // left, a scale of 0.8 is divided by 1.06, giving about 0.755.
    if (zoom)
        factor = factor / (kSplashZoomRate * m_LogoZoom * float(end - now) + 1.0f);
    const float width = factor * box.width;
    const float height = factor * box.height;
    // Fits the logo into the scaled box at its own aspect. In a 400 x 200 box an aspect of 4 gives
    // 400 x 100 by the width; an aspect of 1 would be too tall, so the height limits it to 200 x
    // 200.
    float shownWidth = width, shownHeight = width / aspect;
    if (height * aspect < width)
    {
        shownWidth = height * aspect;
        shownHeight = height;
    }
    const float x = box.x + box.width * 0.5f - shownWidth * 0.5f;
    // Bottom alignment centres the logo in a band of the scaled height resting on the box's lower
    // edge; otherwise it is centred in the full box.
    const float y = bottomAlign ? box.y + height * 0.5f - shownHeight * 0.5f : box.y + box.height * 0.5f - shownHeight * 0.5f;
    ColorRGBAf shown = color;
    // The fade replaces the tint's alpha rather than multiplying it.
    shown.a = float(std::min(fade, 1.0));
    DrawSplashQuad(Rectf(x, y, shownWidth, shownHeight), texture, SplashDeviceColor(shown), source);
}

void SplashScreen::DrawBackgroundAndLogos(const SplashScreenSettings& settings, double now)
{
    const FrameScreenServices& screen = GetFrameScreenServices();
    const float screenWidth = float(screen.GetScreenWidth());
    const float screenHeight = float(screen.GetScreenHeight());

    Texture* landscape = ResolveSplashTexture(settings.GetBackgroundLandscapeInstanceID());
    ColorRGBAf background = kSplashWhite;
    if (landscape == nullptr)
    {
        background = settings.m_SplashScreenBackgroundColor;
        // Applied while the colour is still in sRGB values, before the device conversion below. A
        // background picture is left as it is and drawn with plain white.
        background = ApplySplashOverlayOpacity(background, settings.m_SplashScreenLogoStyle, settings.GetOverlayOpacity());
    }
    background = SplashDeviceColor(background);
    if (m_State == kStateFadingOut)
        background.a *= ComputeSplashFadeOutAlpha(now - m_StepStart);

    const Rectf screenRect(0.0f, 0.0f, screenWidth, screenHeight);
    if (landscape != nullptr)
    {
        // A portrait background is only ever the landscape one's alternative.
        Texture* portrait = ResolveSplashTexture(settings.GetBackgroundPortraitInstanceID());
        const bool usePortrait = portrait != nullptr && screenHeight > screenWidth;
        const float aspect = usePortrait ? settings.GetBackgroundPortraitAspect() : settings.GetBackgroundLandscapeAspect();
        const Rectf& source = usePortrait ? settings.GetBackgroundPortraitUvs() : settings.GetBackgroundLandscapeUvs();
        const float zoom = ComputeSplashBackgroundZoom(m_TotalDuration, float(now - m_SplashStart), m_BackgroundZoom);
        // Stretching over the whole screen does not distort the picture, because the source was
        // cropped to the screen's proportions.
        DrawSplashQuad(screenRect, usePortrait ? portrait : landscape, background,
            ComputeSplashBackgroundSource(screenWidth, screenHeight, aspect, source, zoom));
    }
    else
    {
        DrawSplashQuad(screenRect, GetBuiltinWhiteTexture(), background, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }

    // The fade shows the background alone; the last logo has already faded out within its own
    // step.
    if (m_State != kStateShowingLogos)
        return;
    const float smaller = std::min(screenWidth, screenHeight);
    // A centred area halfway between the largest centred square and the full screen: on 1920 x
    // 1080 it starts at x = 210, is 1500 wide and takes the full height.
    const Rectf area((screenWidth - smaller) * 0.25f, (screenHeight - smaller) * 0.25f, (smaller + screenWidth) * 0.5f,
        (smaller + screenHeight) * 0.5f);
    const float engineHeight = kSplashEngineLogoHeight * smaller;
    const double stepEnd = m_StepStart + m_StepDuration;
    Texture* engineTexture = nullptr;
    Rectf engineSource;
    const bool hasEngineLogo = SplashSpriteSource(m_EngineLogo, engineTexture, engineSource, nullptr);
    if (m_EngineLogoBelow)
    {
        // With y growing upward this is the screen's upper half, which leaves the lower part to
        // the engine logo.
        DrawLogo(Rectf(area.x, screenHeight * 0.5f, area.width, screenHeight * 0.5f), m_LogoTexture, m_LogoSource, true, true,
            m_LogoColor, m_LogoAspect, kSplashLogoScale, now, m_StepStart, stepEnd);
        if (hasEngineLogo)
        {
            const ColorRGBAf engineColor = settings.m_SplashScreenLogoStyle == 1 ? kSplashWhite : kSplashBlack;
            // Timed over the whole sequence and not per step, so it stays steady while the logos
            // above change. On 1920 x 1080 its box is 226.8 high and centred at 0.275 * 1080 =
            // 297.
            DrawLogo(Rectf(area.x, area.y + 0.275f * area.height - engineHeight * 0.5f, area.width, engineHeight), engineTexture,
                engineSource, false, false, engineColor, m_EngineLogoAspect, 1.0f, now, m_SplashStart,
                m_SplashStart + m_TotalDuration);
        }
        return;
    }
    // Compared by texture, so a step showing the engine logo gets the small centred box at full
    // scale, while other logos get the whole area at 0.8.
    const bool engineAlone = hasEngineLogo && m_LogoTexture == engineTexture;
    const Rectf box = engineAlone ? Rectf(area.x, area.y + area.height * 0.5f - engineHeight * 0.5f, area.width, engineHeight) : area;
    DrawLogo(box, m_LogoTexture, m_LogoSource, true, false, m_LogoColor, m_LogoAspect, engineAlone ? 1.0f : kSplashLogoScale,
        now, m_StepStart, stepEnd);
}

// Ticks first, so the call may begin the sequence or finish it; once finished, only the clear and
// the present requested by the caller remain.
void SplashScreen::DrawSplashScreen(bool clear, bool present)
{
    // No XR device exists in this player, so the splash is always drawn here.
    Tick();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    // The frame is ended below only if it was begun here, so the method also works inside a frame
    // that a caller has open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const SplashScreenSettings* settings = GetSplashSettings();
    if (clear)
    {
        const ColorRGBAf color = settings != nullptr ? settings->m_SplashScreenBackgroundColor : kSplashBlack;
        GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil, color, 0, GetGlobalShaderState(), 1.0f);
    }
    // The pixel projection replaces the caller's matrices, so both ways out below put them back.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadPixelOrthoForDisplay(0);
    if (m_State != kStateFinished && settings != nullptr)
        DrawBackgroundAndLogos(*settings, SplashNow());
    if (beganFrame)
        device->EndFrame();
    if (!present)
    {
        RestoreDeviceMatrices(saved);
        return;
    }
    const bool sRGBWrite = device->GetSRGBWrite();
    // Switched to match the colour space for the present alone, then returned to its earlier
    // value.
    device->SetSRGBWrite(GetActiveColorSpace() == 1);
    device->SetInvertProjectionMatrix(false);
    device->PresentFrame();
    device->SetSRGBWrite(sRGBWrite);
    RestoreDeviceMatrices(saved);
}

void SplashScreen::DrawDevelopmentBadge()
{
    const BuildSettings* build = GetBuildSettingsForReading();
    if (build == nullptr || !build->IsDebugBuild())
        return;
    if (!m_BadgeLooked)
    {
        // Set before the lookup, so a missing texture is remembered too and not searched for every
        // frame.
        m_BadgeLooked = true;
        m_Badge = static_cast<Texture*>(
            GetBuiltinResourceByPath(Texture2D::GetClassTypeRecord(), core::string(kSplashBadgeTexturePath)));
    }
    GfxDevice* device = GetGfxDevice();
    if (m_Badge == nullptr || device == nullptr)
        return;
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadPixelOrthoForDisplay(0);
    const Rectf rect = ComputeDevelopmentBadgeRect(float(GetFrameScreenServices().GetScreenWidth()), float(m_Badge->GetWidth()),
        float(m_Badge->GetHeight()));
    DrawTextureSimple(rect, m_Badge, ColorRGBA32(255, 255, 255, 128), nullptr, -1);
    RestoreDeviceMatrices(saved);
}

// The badge goes first, so the splash background covers it while the logos show, and it emerges
// with the frame during the fade.
void SplashScreen::DrawOverlay()
{
    DrawDevelopmentBadge();
    // A sequence not yet started is left alone here; DrawSplashScreen begins it if the settings
    // ask for one.
    if (m_State != kStateNotStarted)
        Tick();
    // Clears only before the fade: from then on the frame beneath has to show through the fading
    // background. The comparison relies on the order of the state values.
    if ((m_State != kStateNotStarted || ShouldShow()) && m_State != kStateFinished)
        DrawSplashScreen(m_State < kStateFadingOut);
}

SplashScreen& GetSplashScreen()
{
    return s_SplashScreen;
}
