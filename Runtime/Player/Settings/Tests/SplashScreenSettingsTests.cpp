/*
 * Checks the splash-screen and VR fields of a PlayerSettings record after a reset, through a
 * getter, and after loading stored data. The small layout structs write hand-shaped records under
 * the stored type and field names, leaving out a field, changing a type or choosing a version.
 * MakeFromLayout turns such a record into settings, whose fields are then compared with literal
 * values. One test instead writes real settings with the binary writer and reads the bytes back,
 * because that path treats an old colour differently.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Player/Settings/Tests/PlayerSettingsTestSupport.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// A stored record of some version with only the splash background colour.
struct SplashColorLayout
{
    // Overwritten by each row of the colour test; the version stored beside the colour decides
    // whether the colour is converted on load.
    int32_t m_Version = 13;
    ColorRGBAf m_Color;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(m_Version);
        transfer.Transfer(m_Color, "m_SplashScreenBackgroundColor");
    }
};

// Logo elements stored with one of their two fields.
struct SplashLogoWithoutDuration
{
    // The duration is left out on purpose, so the loaded element has to get its 0 from somewhere
    // other than the data.
    SpriteReference m_Logo;
    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Logo, "logo"); }
};
struct SplashLogoWithoutSprite
{
    float m_Duration = 0.0f;
    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Duration, "duration"); }
};
// One outer record serves both partial element types. It is stored as version 13, the version at
// which the colour test expects stored values to be kept as they are.
template<class Element>
struct SplashLogoLayout
{
    dynamic_array<Element> m_Logos;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(13);
        transfer.Transfer(m_Logos, "m_SplashScreenLogos");
    }
};

// VR records as older data stored them: a record without the HoloLens options, and one whose
// daydream options are stored under another type.
struct SplashVRDaydreamOtherType
{
    // Differs from the default of 0, so the test would notice if this value were taken over
    // despite the type mismatch.
    int32_t m_DepthFormat = 9;
    // VRDaydreamSettings calls its type "Google". The field name "depthFormat" is the same in
    // both, so the type name is what sets this sub-record apart.
    static const char* GetTypeString() { return "Daydream"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_DepthFormat, "depthFormat"); }
};
struct SplashVRSettingsLayout
{
    VRCardboardSettings m_Cardboard;
    SplashVRDaydreamOtherType m_Daydream;
    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Neither "none" nor "hololens" is written, so the loaded HoloLens options have to come
        // from their defaults.
        transfer.Transfer(m_Cardboard, "cardboard");
        transfer.Transfer(m_Daydream, "daydream");
    }
};
struct SplashVRLayout
{
    // A switch for the test, not a stored field: false leaves the whole "vrSettings" record out.
    bool m_StoreVR = true;
    SplashVRSettingsLayout m_VR;
    // Stored after the VR record. Reading 640 back shows that a missing or mismatched record
    // before it did not disturb the fields that follow.
    int32_t m_Width = 640;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(13);
        if (m_StoreVR)
            transfer.Transfer(m_VR, "vrSettings");
        transfer.Transfer(m_Width, "defaultScreenWidth");
    }
};

using SplashScreenSettingsTest = PlayerSettingsTest;
}

// Fields are first set away from their defaults, then Reset has to put them back. The reference
// taken before Reset is used after it, so the splash settings must be reset in place.
TEST_F(SplashScreenSettingsTest, AFreshlyResetRecordShowsTheSplashWithFullUvsNoLogosAndNoTextures)
{
    PlayerSettings* settings = MakeUnset();
    SplashScreenSettings& splash = settings->GetSplashScreenSettings();
    EXPECT_EQ(splash.GetOwner(), settings);
    // False before the reset, so the true expected further down can only be the work of Reset.
    EXPECT_FALSE(splash.GetShowSplashScreen());
    // Leftovers for Reset to clear: one logo, three distinct texture ids and an opacity other than
    // 1.
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpriteReference{3}, 1.0f});
    splash.m_SplashScreenBackgroundLandscape.m_InstanceID = 4;
    splash.m_SplashScreenBackgroundPortrait.m_InstanceID = 5;
    splash.m_VirtualRealitySplashScreen.m_InstanceID = 6;
    splash.m_SplashScreenOverlayOpacity = 0.25f;
    settings->Reset();

    EXPECT_TRUE(splash.GetShowSplashScreen());
    EXPECT_TRUE(splash.m_ShowQueltSplashLogo);
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor, SplashScreenSettings::kDefaultBackgroundColor);
    // Pins the constant itself, which the line above cannot do because it compares against the
    // same constant. The components are 35, 31 and 32 divided by 255.
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor, ColorRGBAf(0.13725491f, 0.12156863f, 0.1254902f, 1.0f));
    EXPECT_EQ(splash.GetOverlayOpacity(), 1.0f);
    EXPECT_EQ(splash.m_SplashScreenAnimation, 1);
    EXPECT_EQ(splash.m_SplashScreenLogoStyle, 1);
    EXPECT_EQ(splash.m_SplashScreenDrawMode, 0);
    EXPECT_EQ(splash.m_SplashScreenBackgroundAnimationZoom, 1.0f);
    EXPECT_EQ(splash.m_SplashScreenLogoAnimationZoom, 1.0f);
    // No background texture is set after the reset, and both aspects are expected to be 1.
    EXPECT_EQ(splash.GetBackgroundLandscapeAspect(), 1.0f);
    EXPECT_EQ(splash.GetBackgroundPortraitAspect(), 1.0f);
    // Full UVs mean origin (0, 0) and size 1 by 1, for both orientations.
    for (const Rectf* uvs : {&splash.GetBackgroundLandscapeUvs(), &splash.GetBackgroundPortraitUvs()})
    {
        EXPECT_EQ(uvs->x, 0.0f);
        EXPECT_EQ(uvs->y, 0.0f);
        EXPECT_EQ(uvs->width, 1.0f);
        EXPECT_EQ(uvs->height, 1.0f);
    }
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    EXPECT_EQ(splash.GetBackgroundLandscapeInstanceID(), 0);
    EXPECT_EQ(splash.GetBackgroundPortraitInstanceID(), 0);
    EXPECT_EQ(splash.m_VirtualRealitySplashScreen.m_InstanceID, 0);
}

// The limit is one-sided: -0.25 is answered as 0, while 1.5 comes back unchanged because there is
// no upper clamp.
TEST_F(SplashScreenSettingsTest, TheOverlayOpacityIsNeverBelowZero)
{
    struct Row
    {
        float stored;
        float answered;
    };
    const Row rows[] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {-0.25f, 0.0f}, {1.5f, 1.5f}};
    PlayerSettings* settings = Make();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        // The field is written directly, so the limit has to be applied when the getter is called
        // and not when a value is stored.
        settings->GetSplashScreenSettings().m_SplashScreenOverlayOpacity = row.stored;
        EXPECT_EQ(settings->GetSplashScreenSettings().GetOverlayOpacity(), row.answered);
    }
}

// The conversion depends on both version and value: the former default becomes the current one in
// versions 11 and 12, but stays in version 13, where it counts as a deliberate choice. A different
// colour is kept in version 12 too.
TEST_F(SplashScreenSettingsTest, TheFormerDefaultColourOfOlderDataBecomesTheCurrentDefault)
{
    const ColorRGBAf former = SplashScreenSettings::kFormerDefaultBackgroundColor;
    const ColorRGBAf current = SplashScreenSettings::kDefaultBackgroundColor;
    const ColorRGBAf chosen(0.5f, 0.5f, 0.5f, 1.0f);
    // Same red, green and blue as the former default with alpha 0.5 instead of 1, so a comparison
    // that skipped alpha would convert it wrongly.
    const ColorRGBAf oneOff(former.r, former.g, former.b, 0.5f);
    struct Row
    {
        const char* what;
        int32_t version;
        ColorRGBAf stored;
        ColorRGBAf loaded;
    };
    // The last row moves blue from 54/255 (0.2118) to 55/255 (0.2157), a single 8-bit step. It
    // must survive, so the match with the former default may not be looser than that.
    const Row rows[] = {
        {"version 12, the former default", 12, former, current},
        {"version 11, the former default", 11, former, current},
        {"version 13 keeps the former default", 13, former, former},
        {"version 12, another colour", 12, chosen, chosen},
        {"version 12, one component differs", 12, oneOff, oneOff},
        {"version 12, a blue one off", 12, ColorRGBAf(former.r, former.g, 55.0f / 255.0f, 1.0f),
            ColorRGBAf(former.r, former.g, 55.0f / 255.0f, 1.0f)},
    };
    // Pins the former default to literal numbers (34, 44 and 54 divided by 255). Changing the
    // constant would stop older data from being recognised, and the rows alone would not show it,
    // since they use the constant themselves.
    EXPECT_EQ(former, ColorRGBAf(0.13333334f, 0.17254902f, 0.21176471f, 1.0f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SplashColorLayout layout;
        layout.m_Version = row.version;
        layout.m_Color = row.stored;
        // Each row loads its own settings, so no colour is carried over from the row before.
        PlayerSettings* settings = MakeFromLayout(layout);
        EXPECT_EQ(settings->GetSplashScreenSettings().m_SplashScreenBackgroundColor, row.loaded);
    }
}

// Counterpart of the version 13 row above: the same colour goes through the binary writer and
// reader and must not be replaced.
TEST_F(SplashScreenSettingsTest, TheBinaryReadKeepsTheFormerDefaultColour)
{
    // The binary read is taken only for data of the current layout, which chose its colour.
    PlayerSettings* settings = Make();
    settings->GetSplashScreenSettings().m_SplashScreenBackgroundColor = SplashScreenSettings::kFormerDefaultBackgroundColor;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    // Reading goes into a second record, so the colour checked below is not simply the one
    // assigned above.
    PlayerSettings* read = MakeUnset();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_EQ(read->GetSplashScreenSettings().m_SplashScreenBackgroundColor,
        SplashScreenSettings::kFormerDefaultBackgroundColor);
}

// A field missing from a stored element must come out as 0 without losing the element or shifting
// its neighbours.
TEST_F(SplashScreenSettingsTest, LogosStoredWithoutAFieldGetNoSpriteOrNoDuration)
{
    {
        SCOPED_TRACE("without durations");
        SplashLogoLayout<SplashLogoWithoutDuration> layout;
        // Distinct sprite ids, so that a swapped or repeated element would show.
        layout.m_Logos.push_back(SplashLogoWithoutDuration{SpriteReference{21}});
        layout.m_Logos.push_back(SplashLogoWithoutDuration{SpriteReference{22}});
        PlayerSettings* settings = MakeFromLayout(layout);
        const dynamic_array<SplashScreenLogo>& logos = settings->GetSplashScreenSettings().m_SplashScreenLogos;
        // An assertion that ends the test on failure, because the lines below index into the
        // array.
        ASSERT_EQ(logos.size(), 2u);
        EXPECT_EQ(logos[0].m_Logo.m_InstanceID, 21);
        EXPECT_EQ(logos[1].m_Logo.m_InstanceID, 22);
        EXPECT_EQ(logos[0].m_Duration, 0.0f);
        EXPECT_EQ(logos[1].m_Duration, 0.0f);
    }
    {
        SCOPED_TRACE("without sprites");
        SplashLogoLayout<SplashLogoWithoutSprite> layout;
        // Durations of 1.5, 4 and 0.5 are in no sorted order, so the checks by index also cover
        // the element order.
        layout.m_Logos.push_back(SplashLogoWithoutSprite{1.5f});
        layout.m_Logos.push_back(SplashLogoWithoutSprite{4.0f});
        layout.m_Logos.push_back(SplashLogoWithoutSprite{0.5f});
        PlayerSettings* settings = MakeFromLayout(layout);
        const dynamic_array<SplashScreenLogo>& logos = settings->GetSplashScreenSettings().m_SplashScreenLogos;
        ASSERT_EQ(logos.size(), 3u);
        EXPECT_EQ(logos[1].m_Duration, 4.0f);
        EXPECT_EQ(logos[2].m_Duration, 0.5f);
        for (const SplashScreenLogo& logo : logos)
            EXPECT_EQ(logo.m_Logo.m_InstanceID, 0);
    }
}

// Covers two ways for VR options to be absent: the whole record is missing, or it is there without
// "hololens" and with a daydream record of another type. Cardboard is stored properly in the
// second case and must load, which shows that a mismatch affects one sub-record and not its
// siblings.
TEST_F(SplashScreenSettingsTest, VRSettingsMissingFromTheDataOrStoredUnderAnotherTypeKeepTheirDefaults)
{
    struct Row
    {
        const char* what;
        bool storeVR;
        int32_t cardboardDepth;
    };
    // The expected cardboard depth is 0, the default, when nothing is stored and 3 when the record
    // is written.
    const Row rows[] = {
        {"no vrSettings", false, 0},
        {"no hololens, daydream of another type", true, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SplashVRLayout layout;
        layout.m_StoreVR = row.storeVR;
        // Set in both rows but written only when m_StoreVR is true, so the first row must not see
        // the 3.
        layout.m_VR.m_Cardboard.m_DepthFormat = 3;
        layout.m_VR.m_Cardboard.m_EnableTransitionView = true;
        PlayerSettings* settings = MakeFromLayout(layout);
        const VRSettings& vr = settings->m_VRSettings;
        // The HoloLens default is 1, not 0, so this tells a kept default from a zeroed field.
        EXPECT_EQ(vr.m_HoloLens.m_DepthFormat, 1);
        EXPECT_EQ(vr.m_Cardboard.m_DepthFormat, row.cardboardDepth);
        // The stored flag is true and the default is false, so the expected value equals storeVR.
        EXPECT_EQ(vr.m_Cardboard.m_EnableTransitionView, row.storeVR);
        // The layout stored 9 under the type "Daydream"; 0 means it was not taken over.
        EXPECT_EQ(vr.m_Daydream.m_DepthFormat, 0);
        EXPECT_FALSE(vr.m_Daydream.m_EnableVideoLayer);
        // The field after the record is found either way.
        EXPECT_EQ(settings->m_DefaultScreenWidth, 640);
    }
}
