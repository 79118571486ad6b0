#pragma once
// The start-up splash sequence shown while the first scene loads: a background (colour or
// texture, slowly zooming), each logo of the player settings' list in turn (fading in and out and
// growing), the engine logo below it or alone, then a half-second fade of the whole screen. States:
// 0 not started, 1 showing logos, 2 fading out, 3 finished. Times come from the process clock
// (GetTimeSinceStartup). The process-wide sequence is installed as the player's splash services
// and drawn by the frame's splash overlay. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Player/Startup/SplashScreenServices.h"

class Object;
class SplashScreenSettings;
class Texture;

/// The background colour after the overlay opacity: with logo style 1 a colour brighter than half
/// in some channel darkens towards black, with any other style one darker than half in some
/// channel lightens towards white.
ColorRGBAf ApplySplashOverlayOpacity(const ColorRGBAf& color, int32_t logoStyle, float opacity);
/// The background zoom at `elapsed` seconds of a sequence of `total` seconds with zoom `zoom`:
/// 1 at the start, shrinking towards the end.
float ComputeSplashBackgroundZoom(float total, float elapsed, float zoom);
/// The region of the background texture shown on a screen of `width` x `height`: the source
/// rectangle cut to cover the screen at `aspect` (width / height), then zoomed by `zoom` about
/// its centre.
Rectf ComputeSplashBackgroundSource(float width, float height, float aspect, const Rectf& source, float zoom);
/// The fade-out's alpha `seconds` into the fade: 1 at its start, 0 from half a second on.
float ComputeSplashFadeOutAlpha(double seconds);
/// The development-build badge's rectangle under the pixel projection (y from the bottom) of a
/// screen `screenWidth` wide, for a badge texture of that size.
Rectf ComputeDevelopmentBadgeRect(float screenWidth, float textureWidth, float textureHeight);

class SplashScreen final : public SplashScreenServices
{
public:
    enum State : int32_t
    {
        kStateNotStarted = 0,
        kStateShowingLogos = 1,
        kStateFadingOut = 2,
        kStateFinished = 3,
    };

    // The player's splash services.
    void Begin() override;
    void Draw(bool beforeSceneReady) override { DrawSplashScreen(beforeSceneReady); }
    bool IsReadyForScene() const override { return IsStopping(); }
    void NotifySceneReady() override { FadeOut(); }
    bool IsFinished() const override;

    /// State 2 with a half-second step from now.
    void FadeOut();
    /// Past the logos (fading out or finished).
    bool IsStopping() const { return m_State > kStateShowingLogos; }
    /// The player settings ask for the splash screen.
    bool ShouldShow() const;
    /// Ticks and draws one frame of the sequence (cleared to the background colour first when
    /// `clear`), then presents it; without `present` the frame stays in the back buffer (a caller
    /// that reads it back presents it itself).
    void DrawSplashScreen(bool clear, bool present = true);
    /// The frame's overlay: the development-build badge, then the sequence while it is active.
    void DrawOverlay();

    int32_t GetState() const { return m_State; }
    float GetTotalDuration() const { return m_TotalDuration; }
    double GetStepDuration() const { return m_StepDuration; }
    bool IsEngineLogoBelow() const { return m_EngineLogoBelow; }
    /// The texture of the logo now shown; null when none.
    Texture* GetCurrentLogoTexture() const { return m_LogoTexture; }
    /// Back to a sequence never begun (the player's never is).
    void Reset();

private:
    void Tick();
    void LoadSettings();
    bool SelectLogo(int64_t index);
    void UseEngineLogo(const float* duration);
    void DrawBackgroundAndLogos(const SplashScreenSettings& settings, double now);
    void DrawLogo(const Rectf& box, Texture* texture, const Rectf& source, bool zoom, bool bottomAlign, const ColorRGBAf& color,
        float aspect, float scale, double now, double start, double end) const;
    void DrawDevelopmentBadge();

    int32_t m_State = kStateNotStarted;
    double m_SplashStart = 0.0;
    double m_StepStart = 0.0;
    double m_StepDuration = 0.0;
    float m_TotalDuration = 0.0f;
    float m_BackgroundZoom = 0.0f;
    float m_LogoZoom = 0.0f;
    Object* m_EngineLogo = nullptr;
    float m_EngineLogoAspect = 1.0f;
    int64_t m_LogoIndex = 0;
    Texture* m_LogoTexture = nullptr;
    float m_LogoAspect = 1.0f;
    ColorRGBAf m_LogoColor;
    Rectf m_LogoSource;
    bool m_EngineLogoBelow = false;
    Texture* m_Badge = nullptr;
    bool m_BadgeLooked = false;
};

/// The process-wide sequence.
SplashScreen& GetSplashScreen();
