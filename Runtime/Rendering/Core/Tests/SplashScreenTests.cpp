// The start-up splash sequence on the recording null device over the built-in resources: its
// colour, zoom, cover-fit and fade formulas, its states and timing under a settable clock, the
// logo selection (the engine logo alone or below, the two-second minimum), and the quads it draws
// (background texture and colour, logo boxes). Sprites do not exist yet: a stand-in table answers
// the sprite render-data query with textures of this fixture.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Core/SplashScreen.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Core/Tests/GUITextureTestFixture.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"

namespace
{
// Time the tests set by hand. It lives at file scope because the clock is handed over as a plain
// function pointer, which cannot carry fixture state; SetUp puts it back to 0 so no test inherits
// the time of another.
double s_SplashTestNow = 0.0;
double SplashTestClock()
{
    return s_SplashTestNow;
}

// The stand-in sprites: object -> render data.
std::map<const Object*, SplashSpriteData> s_SplashTestSprites;
Object* s_SplashTestEngineLogo = nullptr;

Object* SplashTestLoadEngineLogo()
{
    return s_SplashTestEngineLogo;
}

// An object missing from the table gives false and leaves `out` untouched. The lookup is by
// address, so an entry is only good while its texture lives.
bool SplashTestRenderData(Object& object, SplashSpriteData& out)
{
    const auto found = s_SplashTestSprites.find(&object);
    if (found == s_SplashTestSprites.end())
        return false;
    out = found->second;
    return true;
}

// The default 64 x 32 gives a 2:1 landscape screen, on which the expected rectangles are worked
// out; a test may change the fields between draws.
class SplashTestScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    int32_t width = 64;
    int32_t height = 32;
};

void ExpectSplashColor(const ColorRGBAf& actual, const ColorRGBAf& expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

TEST(SplashScreenFormulas, TheOverlayOpacityDarkensBrightBackgroundsForLightLogosAndLightensDarkOnes)
{
    // The expected colours are a blend towards opaque black (style 1) or white (style 0) by k
    // times the opacity. First row: 0.8 x 0.625 = 0.5, and alpha 0.5 x 0.625 + 0.375 = 0.6875. At
    // half opacity k becomes 0.1875, so 0.8 x 0.8125 = 0.65. The fourth row goes up: 0.2 + 0.8 x
    // 0.375 = 0.5. A light logo's background with a maximum of 0.4, or a dark logo's with a
    // minimum of 0.6, is already on the right side of 0.5 and stays as it is.
    struct OverlayCase
    {
        const char* what;
        ColorRGBAf color;
        int32_t style;
        float opacity;
        ColorRGBAf expected;
    };
    // Style 1, max 0.8: k = 1 - 0.5 / 0.8 = 0.375. Style 0, min 0.2: k = 1 - 0.5 / 0.8 = 0.375.
    const OverlayCase cases[] = {
        {"light logo, bright", ColorRGBAf(0.8f, 0.6f, 0.2f, 0.5f), 1, 1.0f, ColorRGBAf(0.5f, 0.375f, 0.125f, 0.6875f)},
        {"light logo, half opacity", ColorRGBAf(0.8f, 0.6f, 0.2f, 1.0f), 1, 0.5f, ColorRGBAf(0.65f, 0.4875f, 0.1625f, 1.0f)},
        {"light logo, dark", ColorRGBAf(0.4f, 0.3f, 0.2f, 1.0f), 1, 1.0f, ColorRGBAf(0.4f, 0.3f, 0.2f, 1.0f)},
        {"dark logo, dark", ColorRGBAf(0.2f, 0.6f, 0.9f, 1.0f), 0, 1.0f, ColorRGBAf(0.5f, 0.75f, 0.9375f, 1.0f)},
        {"dark logo, bright", ColorRGBAf(0.6f, 0.7f, 0.9f, 1.0f), 0, 1.0f, ColorRGBAf(0.6f, 0.7f, 0.9f, 1.0f)},
        {"no opacity", ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), 1, 0.0f, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f)},
    };
    for (const OverlayCase& c : cases)
        ExpectSplashColor(ApplySplashOverlayOpacity(c.color, c.style, c.opacity), c.expected, c.what);
}

TEST(SplashScreenFormulas, ZoomCoverFitAndFadeFollowTheirCurves)
{
    // The zoom starts at exactly 1 and drops below it with time; a last argument of 0 holds it at
    // 1 whatever the time.
    EXPECT_FLOAT_EQ(ComputeSplashBackgroundZoom(4.0f, 0.0f, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(ComputeSplashBackgroundZoom(4.0f, 4.0f, 0.2f), 1.0f / 1.04f);
    EXPECT_FLOAT_EQ(ComputeSplashBackgroundZoom(4.0f, 2.0f, 0.0f), 1.0f);

    // The visible share is the ratio of the two aspects: the screen is 64 / 32 = 2, so a square
    // picture shows 1 / 2 of its height and a 4:1 picture 2 / 4 of its width, centred. A zoom of
    // 0.5 then halves both sides about the same centre: 1 x 0.5 at (0, 0.25) becomes 0.5 x 0.25 at
    // (0.25, 0.375).
    struct CoverCase
    {
        float width, height, aspect, zoom;
        Rectf expected;
    };
    const CoverCase covers[] = {
        // A square picture on a 2:1 screen shows its middle half in height.
        {64, 32, 1.0f, 1.0f, Rectf(0.0f, 0.25f, 1.0f, 0.5f)},
        {64, 32, 1.0f, 0.5f, Rectf(0.25f, 0.375f, 0.5f, 0.25f)},
        // A 4:1 picture on the same screen shows its middle half in width.
        {64, 32, 4.0f, 1.0f, Rectf(0.25f, 0.0f, 0.5f, 1.0f)},
    };
    for (const CoverCase& c : covers)
    {
        const Rectf source = ComputeSplashBackgroundSource(c.width, c.height, c.aspect, Rectf(0, 0, 1, 1), c.zoom);
        EXPECT_FLOAT_EQ(source.x, c.expected.x);
        EXPECT_FLOAT_EQ(source.y, c.expected.y);
        EXPECT_FLOAT_EQ(source.width, c.expected.width);
        EXPECT_FLOAT_EQ(source.height, c.expected.height);
    }
    // A source rectangle of its own is cut within itself.
    const Rectf inner = ComputeSplashBackgroundSource(64, 32, 1.0f, Rectf(0.5f, 0.5f, 0.5f, 0.5f), 1.0f);
    // The full width is kept and the height halves from 0.5 to 0.25; the 0.25 left over is split
    // evenly, so y is 0.5 + 0.125 = 0.625.
    EXPECT_FLOAT_EQ(inner.x, 0.5f);
    EXPECT_FLOAT_EQ(inner.y, 0.625f);
    EXPECT_FLOAT_EQ(inner.height, 0.25f);

    // A straight line over half a second, 1 - t / 0.5, held at 0 afterwards so that a late frame
    // gets no negative alpha.
    EXPECT_FLOAT_EQ(ComputeSplashFadeOutAlpha(0.0), 1.0f);
    EXPECT_FLOAT_EQ(ComputeSplashFadeOutAlpha(0.25), 0.5f);
    EXPECT_FLOAT_EQ(ComputeSplashFadeOutAlpha(0.5), 0.0f);
    EXPECT_FLOAT_EQ(ComputeSplashFadeOutAlpha(0.75), 0.0f);
}

// The badge under the pixel projection (y from the bottom): one pixel from the right edge, three
// from the bottom, wholly on the screen and upright (the texture's top row at its top).
TEST(SplashScreenFormulas, TheDevelopmentBadgeSitsThreePixelsUpFromTheBottomRightAndUpright)
{
    // The rectangle goes through the mesh writer instead of being compared directly, because only
    // the written vertices show which texture row ends up at the top.
    const Rectf badge = ComputeDevelopmentBadgeRect(640.0f, 32.0f, 16.0f);
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int32_t vertexCount = 0, indexCount = 0;
    WriteScreenTextureMesh(badge, ScreenTextureSize {32, 16, 1.0f / 32.0f, 1.0f / 16.0f}, Rectf(0, 0, 1, 1), 0, 0, 0, 1.0f, 0,
        ColorRGBA32(255, 255, 255, 128), vertices, indices, vertexCount, indexCount);
    // Fatal on purpose: the code below reads vertices[0], which is uninitialised if nothing was
    // written.
    ASSERT_EQ(vertexCount, 4);
    // The extremes are searched for, so the test does not depend on the order in which the corners
    // are written. The v coordinate travels with the highest vertex found.
    float left = vertices[0].x, right = vertices[0].x, bottom = vertices[0].y, top = vertices[0].y, vAtTop = vertices[0].v;
    for (int32_t i = 1; i < vertexCount; ++i)
    {
        left = std::min(left, vertices[i].x);
        right = std::max(right, vertices[i].x);
        bottom = std::min(bottom, vertices[i].y);
        if (vertices[i].y > top)
        {
            top = vertices[i].y;
            vAtTop = vertices[i].v;
        }
    }
    EXPECT_FLOAT_EQ(left, 640.0f - 32.0f - 1.0f);
    EXPECT_FLOAT_EQ(right, 640.0f - 1.0f);
    EXPECT_FLOAT_EQ(bottom, 3.0f);
    EXPECT_FLOAT_EQ(top, 3.0f + 16.0f);
    EXPECT_FLOAT_EQ(vAtTop, 1.0f) << "the texture's top row is drawn at the badge's top";
}

class SplashScreenSequence : public GUITextureTestFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so everything made here lives
        // within its lifetime.
        GUITextureTestFixture::SetUp();
        CreateBuiltinTextures();
        s_SplashTestNow = 0.0;
        m_Clock.m_GetTimeSinceStartup = &SplashTestClock;
        // Remembered so that TearDown can put it back; the screen and sprite services are reset to
        // null instead.
        m_PreviousApplication = &GetApplicationServices();
        SetApplicationServices(&m_Clock);
        SetFrameScreenServices(&m_Screen);
        m_Sprites.loadEngineLogo = &SplashTestLoadEngineLogo;
        m_Sprites.getRenderData = &SplashTestRenderData;
        SetSpriteRenderDataServices(&m_Sprites);
        m_Settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        m_Settings->Reset();
        FillGlobalManagerTableTypes();
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerPlayerSettings);
        // A failure here skips the test body, but TearDown still runs and releases what was set up
        // so far.
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Settings));
        // The baseline keeps the expected values easy to work out by hand: no animation, so no
        // zoom, and no overlay, so the background colour is the stored one. Its three channels
        // differ, so a swapped channel would show.
        Splash().m_ShowQueltSplashScreen = true;
        Splash().m_ShowQueltSplashLogo = true;
        Splash().m_SplashScreenLogoStyle = 0;
        Splash().m_SplashScreenAnimation = 0;
        Splash().m_SplashScreenOverlayOpacity = 0.0f;
        Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        // The sprite's part of the texture is 16 x 16, a square, while its own size is 40 x 20. A
        // logo drawn 2:1 therefore proves that the shape comes from the sprite's size and not from
        // the pixels it covers.
        m_EngineTexture = &MakeTexture(32, 16);
        s_SplashTestEngineLogo = m_EngineTexture;
        // The engine logo: the texture's right half, a 2:1 sprite.
        s_SplashTestSprites[m_EngineTexture] = {m_EngineTexture, Rectf(16, 0, 16, 16), Rectf(0, 0, 40, 20)};
    }
    void TearDown() override
    {
        // The old settings go back into the slot before this object is destroyed, so the global
        // table never points at a dead one.
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_PreviousSettings);
        DestroyObjectInstance(m_Settings);
        // The keys and values are raw pointers to this fixture's textures, so the table is emptied
        // before the base fixture is torn down.
        s_SplashTestSprites.clear();
        s_SplashTestEngineLogo = nullptr;
        SetSpriteRenderDataServices(nullptr);
        SetFrameScreenServices(nullptr);
        SetApplicationServices(m_PreviousApplication);
        DestroyBuiltinTextures();
        GUITextureTestFixture::TearDown();
    }

    // A reference into the installed settings, so a test's change reaches the splash code without
    // any further step.
    SplashScreenSettings& Splash() { return m_Settings->GetSplashScreenSettings(); }
    /// A logo sprite standing in over a new texture of that size.
    Object* MakeLogo(int32_t width, int32_t height)
    {
        // The texture doubles as the sprite object: it is its own key in the table, and its
        // instance ID is what AddLogo stores.
        Texture2D& texture = MakeTexture(width, height);
        s_SplashTestSprites[&texture] = {&texture, Rectf(0, 0, float(width), float(height)), Rectf(0, 0, float(width), float(height))};
        return &texture;
    }
    void AddLogo(Object* sprite, float duration)
    {
        // A null sprite is stored as instance ID 0.
        Splash().m_SplashScreenLogos.push_back(SplashScreenLogo {SpriteReference {sprite != nullptr ? sprite->GetInstanceID() : 0}, duration});
    }
    /// The quads of one frame drawn at `now`.
    std::vector<RecordedImmediateQuad> DrawAt(double now)
    {
        // The clock moves first because the draw also advances the state. Only the quads are
        // cleared; the device's counts of presents and its list of clears go on growing over the
        // whole test.
        s_SplashTestNow = now;
        m_Device->quads.clear();
        // The argument is worked out from the state before this draw. In a draw at 2.0 it is still
        // true, although that same call moves the sequence on to fading out.
        m_Splash.DrawSplashScreen(m_Splash.GetState() < SplashScreen::kStateFadingOut);
        // Returned by value, so a test can keep one frame's quads while drawing the next.
        return m_Device->quads;
    }
    // Corners 0 and 2 are opposite each other, the smallest and the largest x and y, so two
    // corners settle the whole rectangle.
    static void ExpectQuadRect(const RecordedImmediateQuad& quad, float x, float y, float width, float height, const char* what)
    {
        EXPECT_NEAR(quad.corners[0][0], x, 1e-3f) << what;
        EXPECT_NEAR(quad.corners[0][1], y, 1e-3f) << what;
        EXPECT_NEAR(quad.corners[2][0], x + width, 1e-3f) << what;
        EXPECT_NEAR(quad.corners[2][1], y + height, 1e-3f) << what;
    }

    SplashScreen m_Splash;
    ApplicationServices m_Clock;
    const ApplicationServices* m_PreviousApplication = nullptr;
    SplashTestScreen m_Screen;
    SpriteRenderDataServices m_Sprites;
    PlayerSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    Texture2D* m_EngineTexture = nullptr;
};

TEST_F(SplashScreenSequence, TheEngineLogoAloneShowsForTwoSecondsThenTheScreenFadesForHalfASecond)
{
    // Before the sequence begins, the answer comes from the settings; switching the splash screen
    // off there makes the same call return true.
    EXPECT_FALSE(m_Splash.IsFinished()) << "not begun, but the settings ask for it";
    const std::vector<RecordedImmediateQuad> atStart = DrawAt(0.0);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateShowingLogos) << "the first draw begins it";
    EXPECT_FALSE(m_Splash.IsEngineLogoBelow());
    EXPECT_FLOAT_EQ(m_Splash.GetTotalDuration(), 2.0f);
    EXPECT_EQ(m_Splash.GetStepDuration(), 2.0);
    ASSERT_EQ(atStart.size(), 1u) << "the logo fades in from nothing";

    const std::vector<RecordedImmediateQuad> atOne = DrawAt(1.0);
    ASSERT_EQ(atOne.size(), 2u);
    EXPECT_EQ(atOne[0].texture, GetBuiltinWhiteTexture());
    // Position, colour and uv0: the attributes the GUI texture pass reads, in its order.
    EXPECT_EQ(atOne[0].channels, 13);
    ExpectQuadRect(atOne[0], 0, 0, 64, 32, "background");
    ExpectSplashColor(atOne[0].color, ColorRGBAf(0.125f, 0.25f, 0.375f, 0.5f), "background colour, halved");
    // Area (8, 0, 48, 32); the engine logo's box 0.21 x 32 = 6.72 high in its middle; a 2:1 logo
    // of that height.
    EXPECT_EQ(atOne[1].texture, m_EngineTexture);
    // The centre is (32, 16). Twice the height of 6.72 gives a width of 13.44, so the left edge is
    // 32 - 6.72.
    ExpectQuadRect(atOne[1], 32.0f - 6.72f, 16.0f - 3.36f, 13.44f, 6.72f, "engine logo");
    ExpectSplashColor(atOne[1].color, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.5f), "black for the dark style, alpha 1 halved");
    // Pixels 16 to 32 of a texture 32 wide give u from 0.5 to 1.
    EXPECT_NEAR(atOne[1].uvs[0][0], 0.5f, 1e-6f) << "the sprite's part of its texture";
    EXPECT_NEAR(atOne[1].uvs[2][0], 1.0f, 1e-6f);

    // The two seconds are used up exactly here, and the fade counts from this moment: 2.25 is
    // halfway through it and 2.5 is its end.
    DrawAt(2.0);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateFadingOut);
    EXPECT_TRUE(m_Splash.IsReadyForScene());
    const std::vector<RecordedImmediateQuad> atFade = DrawAt(2.25);
    ASSERT_EQ(atFade.size(), 1u) << "only the background fades";
    EXPECT_NEAR(atFade[0].color.a, 0.25f, 1e-5f) << "alpha 0.5 at a quarter second, halved";
    DrawAt(2.5);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateFinished);
    EXPECT_TRUE(m_Splash.IsFinished());
    EXPECT_TRUE(DrawAt(3.0).empty()) << "the finished state draws nothing";
    // One present for each of the six DrawAt calls, including the one at 3.0 that drew no quads.
    EXPECT_EQ(m_Device->presents, 6);
}

TEST_F(SplashScreenSequence, AShortLogoCountsTwoSecondsAndShowsAboveTheEngineLogo)
{
    Object* logo = MakeLogo(20, 10);
    AddLogo(logo, 1.5f);
    // Begun by hand so that the durations can be checked before a frame is drawn.
    m_Splash.Begin();
    EXPECT_FLOAT_EQ(m_Splash.GetTotalDuration(), 2.0f);
    EXPECT_EQ(m_Splash.GetStepDuration(), 2.0);
    EXPECT_TRUE(m_Splash.IsEngineLogoBelow());
    const std::vector<RecordedImmediateQuad> quads = DrawAt(1.0);
    ASSERT_EQ(quads.size(), 3u);
    // The quads come in drawing order: the background, the listed logo, then the engine logo.
    EXPECT_EQ(quads[1].texture, logo);
    // The logo's box (8, 16, 48, 16) at scale 0.8: 38.4 x 12.8, a 2:1 logo 25.6 wide, aligned
    // within the scaled height.
    ExpectQuadRect(quads[1], 32.0f - 12.8f, 16.0f, 25.6f, 12.8f, "logo");
    EXPECT_EQ(quads[2].texture, m_EngineTexture);
    // The engine logo's box 6.72 high centred at 0.275 x 32 = 8.8.
    ExpectQuadRect(quads[2], 32.0f - 6.72f, 8.8f - 3.36f, 13.44f, 6.72f, "engine logo below");

    // The list now holds 1.5 and 3 seconds. A new SplashScreen is used because m_Splash has
    // already begun with the shorter list.
    AddLogo(logo, 3.0f);
    SplashScreen longer;
    s_SplashTestNow = 0.0;
    longer.Begin();
    EXPECT_FLOAT_EQ(longer.GetTotalDuration(), 5.0f) << "2 for the short logo and 3";
}

TEST_F(SplashScreenSequence, APortraitBackgroundWithoutALandscapeOneIsNeverDrawn)
{
    Texture2D& portrait = MakeTexture(8, 16);
    Splash().m_SplashScreenBackgroundPortrait.m_InstanceID = portrait.GetInstanceID();
    // The screen turns tall, 32 x 64, which is what would call for the portrait picture.
    m_Screen.width = 32;
    m_Screen.height = 64;
    const std::vector<RecordedImmediateQuad> quads = DrawAt(1.0);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0].texture, GetBuiltinWhiteTexture());

    Texture2D& landscape = MakeTexture(16, 8);
    Splash().m_SplashScreenBackgroundLandscape.m_InstanceID = landscape.GetInstanceID();
    // The aspect is a setting of its own, not taken from the texture. Here 8 / 16 = 0.5 matches
    // both the picture and the 32 x 64 screen.
    Splash().m_SplashScreenBackgroundPortraitAspect = 0.5f;
    Splash().m_SplashScreenBackgroundPortraitUvs = Rectf(0, 0, 1, 1);
    // The same sequence at the same time now shows a texture: the backgrounds are looked up again
    // for this draw, not fixed when the sequence began.
    const std::vector<RecordedImmediateQuad> withBoth = DrawAt(1.0);
    ASSERT_FALSE(withBoth.empty());
    EXPECT_EQ(withBoth[0].texture, &portrait) << "with a landscape one, a tall screen shows the portrait one";
    ExpectSplashColor(withBoth[0].color, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), "a texture background is drawn white");
}

TEST_F(SplashScreenSequence, TheOverlayOpacityShiftsTheBackgroundByTheLogoStyle)
{
    struct StyleCase
    {
        int32_t style;
        ColorRGBAf color;
    };
    // The first case has k = 0.375 and its red falls from 0.8 to 0.5. The second has a minimum of
    // 0.1, so k = 1 - 0.5 / 0.9, about 0.444, and its red rises from 0.2 to about 0.556.
    for (const StyleCase& c : {StyleCase {1, ColorRGBAf(0.8f, 0.6f, 0.2f, 1.0f)}, StyleCase {0, ColorRGBAf(0.2f, 0.1f, 0.3f, 1.0f)}})
    {
        Splash().m_SplashScreenLogoStyle = c.style;
        Splash().m_SplashScreenOverlayOpacity = 1.0f;
        Splash().m_SplashScreenBackgroundColor = c.color;
        // A new sequence for each case, which begins at its first draw. The background is already
        // at its full colour in that frame, so quads[0] can be checked at once.
        SplashScreen splash;
        s_SplashTestNow = 1.0;
        m_Device->quads.clear();
        splash.DrawSplashScreen(true);
        ASSERT_FALSE(m_Device->quads.empty());
        const ColorRGBAf expected = ApplySplashOverlayOpacity(c.color, c.style, 1.0f);
        ExpectSplashColor(m_Device->quads[0].color, ColorRGBAf(expected.r * 0.5f, expected.g * 0.5f, expected.b * 0.5f, 0.5f),
            c.style == 1 ? "darkened" : "lightened");
        if (c.style == 1)
            EXPECT_LT(expected.r, c.color.r);
        else
            EXPECT_GT(expected.r, c.color.r);
        // The clears pile up over both cases, so the last one is the one that belongs to this
        // draw. It keeps the stored colour, without the overlay shift seen in the quad.
        ASSERT_FALSE(m_Device->clears.empty());
        ExpectSplashColor(m_Device->clears.back(), c.color, "the clear takes the stored colour");
    }
}

TEST_F(SplashScreenSequence, WithoutTheEngineLogoOnlyTheBackgroundAndItsFadeAreSeen)
{
    // With no engine logo to load, the listed logo is not shown either: its 3 seconds are not
    // waited for, and the fade runs from 0.0 to 0.5.
    s_SplashTestEngineLogo = nullptr;
    AddLogo(MakeLogo(20, 10), 3.0f);
    DrawAt(0.0);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateFadingOut) << "nothing laid out: the logos end at the first tick";
    EXPECT_EQ(DrawAt(0.25).size(), 1u);
    DrawAt(0.5);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateFinished);
}

TEST_F(SplashScreenSequence, TheOverlayDrawsOnlyWhileTheSequenceIsWantedAndUnfinished)
{
    Splash().m_ShowQueltSplashScreen = false;
    EXPECT_TRUE(m_Splash.IsFinished()) << "never begun and not wanted";
    m_Splash.DrawOverlay();
    EXPECT_EQ(m_Device->presents, 0);
    Splash().m_ShowQueltSplashScreen = true;
    m_Splash.DrawOverlay();
    EXPECT_EQ(m_Device->presents, 1);
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateShowingLogos);
    // The fade starts at time 0, where SetUp left the clock, so 0.6 lies past its half second.
    m_Splash.FadeOut();
    s_SplashTestNow = 0.6;
    m_Splash.DrawOverlay();
    EXPECT_EQ(m_Splash.GetState(), SplashScreen::kStateFinished);
    // Unlike DrawSplashScreen, which still presents once finished, DrawOverlay leaves the device
    // alone, so the count stays at 1.
    EXPECT_EQ(m_Device->presents, 1) << "the tick before the draw finished it";
}
} // namespace
