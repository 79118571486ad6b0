/*
 * Checks how RenderSettings is stored and read back: its defaults, field layout, byte-exact round
 * trip, upgrades from older versions, and handling of short or out-of-range data. Two builders
 * supply the input. One stores live objects as a level, and the other stores a configurable struct
 * that can leave out or rename fields the way older data did. The tests load such a fixture and
 * compare the resulting object with expected values, so upgrades and clamps are seen through the
 * real loading path. Upgrades depend on the current colour space, which therefore has to be set
 * before an old version is loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Rendering/RenderSettings/Tests/RenderSettingsTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// The meta flag bit that the layout test expects on ColorRGBA nodes, and expects to be clear on
// the other top-level fields and on the colour channels.
constexpr uint32_t kRenderSettingsTestColorFlag = 0x200000;

// The level fixture: linear fog from 0 to 300 with density 0.01, flat red ambient, and a
// lightmap settings manager beside it as every scene has.
SerializedFileFixture RenderSettingsLevelFixture(RenderSettings& settings, LightmapSettings& lightmaps)
{
    settings.SetFog(true);
    settings.SetFogMode(RenderSettings::kFogLinear);
    settings.SetLinearFogStart(0.0f);
    settings.SetLinearFogEnd(300.0f);
    settings.SetFogDensity(0.01f);
    settings.SetAmbientMode(RenderSettings::kAmbientFlat);
    settings.SetAmbientSkyColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    SphericalHarmonicsL2 probe;
    // Gives each coefficient its own value, 0.01, 0.02 and so on up to 0.27 for the 27 of them, so
    // a swapped or dropped coefficient shows up in the round trip. Equal values would hide it.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.m_Coefficients[i] = 0.01f * float(i + 1);
    settings.SetAmbientProbe(probe);
    SerializedFileFixture fixture;
    // The order and the IDs matter to callers: the truncation test cuts objects[0] and loads local
    // ID 1, and both must be the render settings.
    fixture.AddObject(settings, 1);
    fixture.AddObject(lightmaps, 2);
    return fixture;
}

// Lists the direct children of a node as "type name" strings, in stored order. It does not
// descend, so a colour or a pointer gives one line here, and its own members need a second call on
// that child.
std::vector<std::string> RenderSettingsTreeLines(TypeTreeIterator node)
{
    std::vector<std::string> lines;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        lines.push_back(std::string(child.Type()) + " " + child.Name());
    return lines;
}

// A RenderSettings as older data stored it: the fields a version had, under the names it used.
struct RenderSettingsOldStored
{
    // With these defaults untouched the struct stores a version 1 object: fog, fog density and a
    // single ambient colour. The other fields are written only when a test switches them on.
    int32_t version = 1;
    const char* ambientColorName = "m_AmbientLight";  // the single ambient colour, or null
    ColorRGBAf ambientColor {0.2f, 0.3f, 0.4f, 1.0f};
    bool withGradient = false;
    // The three gradient colours differ from each other and from ambientColor, so a test can tell
    // which stored colour ended up in which slot.
    ColorRGBAf sky {0.9f, 0.8f, 0.7f, 1.0f};
    ColorRGBAf equator {0.3f, 0.3f, 0.3f, 1.0f};
    ColorRGBAf ground {0.1f, 0.1f, 0.1f, 1.0f};
    const char* intensityName = nullptr;  // "m_AmbientIntensity", "m_AmbientSkyboxAmount" or null
    // 0.5 is used because the gamma conversion changes it, to about 0.735. A value of 1 would come
    // out the same whether or not an upgrade converted it.
    float intensity = 0.5f;
    bool withMode = false;
    int32_t mode = RenderSettings::kAmbientSkybox;
    bool withReflectionIntensity = false;
    float reflectionIntensity = 0.5f;
    bool withMixedShadowColor = false;
    ColorRGBAf mixedShadow {0.25f, 0.5f, 0.75f, 1.0f};
    // Differs from the default of 0.01, so finding 0.05 after a load proves that the stored field
    // was read.
    float fogDensity = 0.05f;

    // Reports the name of the real class rather than the name of this struct.
    static const char* GetTypeString() { return "RenderSettings"; }
    // StoreObject takes both a type tree and the bytes from this struct, so the two must describe
    // the same fields in the same order. The switches therefore have to be set before storing and
    // must not change during a transfer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        bool fog = true;
        transfer.Transfer(fog, "m_Fog");
        // Pads after the one-byte bool, as the current layout also does after m_Fog.
        transfer.Align();
        transfer.Transfer(fogDensity, "m_FogDensity");
        // A null name leaves the field out of the stored data altogether. That differs from
        // storing a default value, because the loader then finds no such field and the object
        // keeps what it already had.
        if (ambientColorName != nullptr)
            transfer.Transfer(ambientColor, ambientColorName);
        if (withGradient)
        {
            transfer.Transfer(sky, "m_AmbientSkyColor");
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ground, "m_AmbientGroundColor");
        }
        if (intensityName != nullptr)
            transfer.Transfer(intensity, intensityName);
        if (withMode)
            transfer.Transfer(mode, "m_AmbientMode");
        if (withReflectionIntensity)
            transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        if (withMixedShadowColor)
            transfer.Transfer(mixedShadow, "m_MixedShadowColor");
    }
};

// Stores the struct under the persistent type ID of RenderSettings together with the struct's own
// tree. The loader thus creates a real RenderSettings but reads it from data laid out as the old
// version was.
SerializedFileFixture RenderSettingsOldFixture(RenderSettingsOldStored& stored)
{
    StoredObject object = StoreObject(stored);
    SerializedFileFixture fixture;
    fixture.AddStoredObject(RenderSettings::GetClassTypeRecord()->persistentTypeID, object.tree, object.bytes, 1);
    return fixture;
}
} // namespace

TEST_F(RenderSettingsTest, TheClassIsRegisteredForTheActiveScenesSlot)
{
    RenderSettings* settings = Make<RenderSettings>();
    ASSERT_NE(settings, nullptr);
    // Stored objects name their class by this number, as the old-version fixture does, so a
    // changed ID would cut existing data off from the class.
    EXPECT_EQ(settings->GetTypeRecord()->persistentTypeID, 104);
    EXPECT_STREQ(settings->GetName(), "RenderSettings");
    // Creating the object does not fill the manager slot; it stays null until
    // SetGlobalManagerByIndex is called.
    EXPECT_EQ(GetRenderSettings(), nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    EXPECT_EQ(GetRenderSettings(), settings);

    LightmapSettings* lightmaps = Make<LightmapSettings>();
    ASSERT_NE(lightmaps, nullptr);
    EXPECT_EQ(lightmaps->GetTypeRecord()->persistentTypeID, 157);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps));
    EXPECT_EQ(GetLightmapSettings(), lightmaps);

    // A destroyed manager leaves its slot.
    DestroyObjectInstance(settings);
    // The object was destroyed by hand, so the test fixture has to drop its pointer as well.
    Forget(settings);
    EXPECT_EQ(GetRenderSettings(), nullptr);
    DestroyObjectInstance(lightmaps);
    Forget(lightmaps);
    EXPECT_EQ(GetLightmapSettings(), nullptr);
}

// The values are compared exactly, since defaults are plain constants with no arithmetic behind
// them. They matter beyond new objects: a field that older data lacks keeps its default, which the
// upgrade test relies on for the shadow colour and the fog end.
TEST_F(RenderSettingsTest, ANewObjectHoldsTheDefaults)
{
    const RenderSettings* settings = Make<RenderSettings>();
    ASSERT_NE(settings, nullptr);
    ExpectColorNear(settings->GetAmbientSkyColor(), ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f), 0.0f);
    ExpectColorNear(settings->GetAmbientEquatorColor(), ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f), 0.0f);
    ExpectColorNear(settings->GetAmbientGroundColor(), ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f), 0.0f);
    ExpectColorNear(settings->GetSubtractiveShadowColor(), ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f), 0.0f);
    ExpectColorNear(settings->GetFogColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 0.0f);
    ExpectColorNear(settings->GetIndirectSpecularColor(), ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    for (float coefficient : settings->GetAmbientProbe().m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);
    EXPECT_EQ(settings->GetAmbientIntensity(), 1.0f);
    EXPECT_EQ(settings->GetAmbientMode(), RenderSettings::kAmbientSkybox);
    EXPECT_EQ(settings->GetHaloStrength(), 0.5f);
    EXPECT_EQ(settings->GetFlareStrength(), 1.0f);
    EXPECT_EQ(settings->GetFlareFadeSpeed(), 3.0f);
    EXPECT_FALSE(settings->GetFog());
    EXPECT_EQ(settings->GetFogMode(), RenderSettings::kFogExponentialSquared);
    EXPECT_EQ(settings->GetLinearFogStart(), 0.0f);
    EXPECT_EQ(settings->GetLinearFogEnd(), 300.0f);
    EXPECT_EQ(settings->GetFogDensity(), 0.01f);
    EXPECT_EQ(settings->GetReflectionIntensity(), 1.0f);
    EXPECT_EQ(settings->GetDefaultReflectionMode(), RenderSettings::kReflectionFromSkybox);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 128);
    EXPECT_EQ(settings->GetReflectionBounces(), 1);
    // No built-in resources here: the default spot cookie is none.
    EXPECT_EQ(settings->GetSpotCookieID(), 0);
    EXPECT_EQ(settings->GetSkyboxMaterialID(), 0);
    EXPECT_EQ(settings->GetSunID(), 0);
    // An instance ID of 0 means no object, so the pointer getter gives null.
    EXPECT_EQ(settings->GetSun(), nullptr);
}

TEST_F(RenderSettingsTest, ResetKeepsTheSkyboxAndRestoresTheRest)
{
    RenderSettings* settings = Make<RenderSettings>();
    Material* skybox = Make<Material>();
    ASSERT_NE(skybox, nullptr);
    settings->SetSkybox(skybox);
    // Density and mode are moved away from their defaults first, otherwise the checks after Reset
    // would pass even if it did nothing.
    settings->SetFogDensity(0.5f);
    settings->SetAmbientMode(RenderSettings::kAmbientGradient);
    settings->Reset();
    EXPECT_EQ(settings->GetSkyboxMaterial(), skybox);
    EXPECT_EQ(settings->GetFogDensity(), 0.01f);
    EXPECT_EQ(settings->GetAmbientMode(), RenderSettings::kAmbientSkybox);
}

TEST(RenderSettingsLayout, TheStoredLayoutIsVersionEightInItsFieldOrder)
{
    // This is a plain TEST without the shared fixture, so it registers the classes, creates the
    // object and destroys it itself.
    EnsureAllClassesRegistered();
    RenderSettings* settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    TypeTree tree;
    BuildCurrentTypeTree(*settings, tree);
    // The tree is examined after the object is gone, which works because it describes the layout
    // and not the instance.
    DestroyObjectInstance(settings);

    EXPECT_EQ(tree.Root().GetNode().m_Version, 8);
    // The comparison covers type, name and order together, so renaming, retyping, moving, adding
    // or removing a top-level field fails here.
    const std::vector<std::string> expected = {"bool m_Fog", "ColorRGBA m_FogColor", "int m_FogMode",
        "float m_FogDensity", "float m_LinearFogStart", "float m_LinearFogEnd", "ColorRGBA m_AmbientSkyColor",
        "ColorRGBA m_AmbientEquatorColor", "ColorRGBA m_AmbientGroundColor", "float m_AmbientIntensity",
        "int m_AmbientMode", "ColorRGBA m_SubtractiveShadowColor", "PPtr<Material> m_SkyboxMaterial",
        "float m_HaloStrength", "float m_FlareStrength", "float m_FlareFadeSpeed", "PPtr<Texture2D> m_HaloTexture",
        "PPtr<Texture2D> m_SpotCookie", "int m_DefaultReflectionMode", "int m_DefaultReflectionResolution",
        "int m_ReflectionBounces", "float m_ReflectionIntensity", "PPtr<Cubemap> m_CustomReflection",
        "SphericalHarmonicsL2 m_AmbientProbe", "PPtr<Cubemap> m_GeneratedSkyboxReflection", "PPtr<Light> m_Sun",
        "ColorRGBA m_IndirectSpecularColor"};
    EXPECT_EQ(RenderSettingsTreeLines(tree.Root()), expected);

    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.Next())
    {
        SCOPED_TRACE(field.Name());
        const bool color = std::string(field.Type()) == "ColorRGBA";
        // Comparing the two booleans checks both directions: a colour must carry the flag, and a
        // field of another type must not.
        EXPECT_EQ((field.GetNode().m_MetaFlag & kRenderSettingsTestColorFlag) != 0, color);
        // The flag is the colour node's own, not its channels'.
        for (TypeTreeIterator channel = field.FirstChild(); !channel.IsNull(); channel = channel.Next())
            EXPECT_EQ(channel.GetNode().m_MetaFlag & kRenderSettingsTestColorFlag, 0u);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test that covers PPtr of whatever type.
        if (std::string(field.Type()).rfind("PPtr<", 0) == 0)
        {
            EXPECT_EQ(RenderSettingsTreeLines(field), (std::vector<std::string> {"int m_FileID", "SInt64 m_PathID"}));
        }
    }
    const TypeTreeIterator probe = FindStoredChild(tree.Root(), "m_AmbientProbe");
    const std::vector<std::string> probeLines = RenderSettingsTreeLines(probe);
    ASSERT_EQ(probeLines.size(), 27u);
    // The index is padded to two characters, so the space in "sh[ 0]" is part of the stored name.
    // Writing "sh[0]" would be a different field name.
    EXPECT_EQ(probeLines.front(), "float sh[ 0]");
    EXPECT_EQ(probeLines[9], "float sh[ 9]");
    EXPECT_EQ(probeLines.back(), "float sh[26]");
    // The bool and the ambient mode are followed by alignment.
    EXPECT_NE(FindStoredChild(tree.Root(), "m_Fog").GetNode().m_MetaFlag & 0x4000, 0u);
    EXPECT_NE(FindStoredChild(tree.Root(), "m_AmbientMode").GetNode().m_MetaFlag & 0x4000, 0u);
}

// The values set by the fixture lie inside the ranges that loading enforces. With, say, a density
// above 1 the loaded object would be clamped and the bytes would no longer match.
TEST_F(RenderSettingsTest, TheLevelFixtureLoadsAndWritesBackTheSameBytes)
{
    RenderSettings* original = Make<RenderSettings>();
    LightmapSettings* lightmaps = Make<LightmapSettings>();
    const SerializedFileFixture fixture = RenderSettingsLevelFixture(*original, *lightmaps);
    const std::vector<uint8_t> written = WriteSerializedFile(fixture);

    RenderSettings* loaded = LoadLevel("level", fixture);
    ASSERT_NE(loaded, nullptr);
    // Guards against the load handing back the original, which would make the comparisons below
    // prove nothing.
    EXPECT_NE(loaded, original);
    EXPECT_TRUE(loaded->GetFog());
    EXPECT_EQ(loaded->GetFogMode(), RenderSettings::kFogLinear);
    EXPECT_EQ(loaded->GetLinearFogStart(), 0.0f);
    EXPECT_EQ(loaded->GetLinearFogEnd(), 300.0f);
    EXPECT_EQ(loaded->GetFogDensity(), 0.01f);
    EXPECT_EQ(loaded->GetAmbientMode(), RenderSettings::kAmbientFlat);
    ExpectColorNear(loaded->GetAmbientSkyColor(), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(loaded->GetAmbientProbe().m_Coefficients[i], original->GetAmbientProbe().m_Coefficients[i]) << i;

    // Rebuilds the file with the same order and IDs and with the same lightmap settings object, so
    // a difference in the bytes can come only from the loaded render settings.
    SerializedFileFixture again;
    again.AddObject(*loaded, 1);
    again.AddObject(*lightmaps, 2);
    EXPECT_EQ(WriteSerializedFile(again), written);
}

// Each row stores one old form, loads it and checks the upgraded result. Up to version 5
// intensities may be converted to gamma, and up to version 6 the ambient colours are multiplied by
// the resulting intensity. Version 7 only moves the mixed shadow colour to its new name, and
// version 8 is left alone.
TEST_F(RenderSettingsTest, OlderStoredVersionsAreUpgradedAsTheyAreRead)
{
    // LinearToGamma(0.5): the stored linear intensity 0.5 as a gamma value.
    constexpr float kHalfAsGamma = 0.7353569f;
    struct Row
    {
        const char* name;
        // 0 selects gamma space and 1 linear space.
        int colorSpace;
        // Held by value, so a block can push a row, alter its local struct and push the next row
        // without touching the earlier one.
        RenderSettingsOldStored stored;
        int32_t mode;
        float intensity;
        float reflectionIntensity;
        ColorRGBAf sky, equator, ground;
        ColorRGBAf shadow;
    };
    const ColorRGBAf defaultShadow(0.42f, 0.478f, 0.627f, 1.0f);
    const ColorRGBAf single(0.2f, 0.3f, 0.4f, 1.0f);
    // Starts a later version without the single ambient colour, which the struct would otherwise
    // store by default.
    auto stored = [](int32_t version) {
        RenderSettingsOldStored result;
        result.version = version;
        result.ambientColorName = nullptr;
        return result;
    };
    // Alpha is scaled along with the channels: (0.2, 0.3, 0.4, 1) times 0.5 is (0.1, 0.15, 0.2,
    // 0.5).
    auto scale = [](const ColorRGBAf& color, float factor) {
        return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
    };

    std::vector<Row> rows;
    {
        RenderSettingsOldStored v1;  // "m_AmbientLight" only
        rows.push_back({"version 1: one ambient colour is flat ambient", 0, v1, RenderSettings::kAmbientFlat, 1.0f, 1.0f,
            single, single, single, defaultShadow});
    }
    {
        RenderSettingsOldStored v1;
        v1.ambientColorName = "m_Ambient";
        v1.intensityName = "m_AmbientSkyboxAmount";
        rows.push_back({"version 1 under the old names, gamma space", 0, v1, RenderSettings::kAmbientFlat, 0.5f, 1.0f,
            scale(single, 0.5f), scale(single, 0.5f), scale(single, 0.5f), defaultShadow});
        // The same data in linear space: the intensity 0.5 first becomes 0.7353569, and the colour
        // is then scaled by that, so red is 0.2 * 0.7353569, or about 0.147. Scaling before
        // converting would give 0.1.
        rows.push_back({"version 1 under the old names, linear space", 1, v1, RenderSettings::kAmbientFlat, kHalfAsGamma,
            1.0f, scale(single, kHalfAsGamma), scale(single, kHalfAsGamma), scale(single, kHalfAsGamma), defaultShadow});
    }
    {
        RenderSettingsOldStored v4 = stored(4);
        v4.withGradient = true;
        v4.withMode = true;
        v4.mode = RenderSettings::kAmbientFlat;
        v4.intensityName = "m_AmbientIntensity";
        v4.intensity = 1.0f;
        const ColorRGBAf equator(0.3f, 0.3f, 0.3f, 1.0f);
        // Flat ambient is drawn from the sky colour slot after the upgrade, so the equator colour
        // 0.3 replaces the stored sky colour of 0.9, 0.8, 0.7. The ground colour stays at 0.1. The
        // intensity of 1 keeps scaling out of the picture.
        rows.push_back({"version 4 flat ambient takes the equator colour", 0, v4, RenderSettings::kAmbientFlat, 1.0f, 1.0f,
            equator, equator, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), defaultShadow});
        v4.mode = RenderSettings::kAmbientGradient;
        rows.push_back({"version 4 gradient ambient keeps its colours", 0, v4, RenderSettings::kAmbientGradient, 1.0f,
            1.0f, v4.sky, v4.equator, v4.ground, defaultShadow});
    }
    {
        RenderSettingsOldStored v5 = stored(5);
        v5.withGradient = true;
        v5.withMode = true;
        v5.mode = RenderSettings::kAmbientGradient;
        v5.intensityName = "m_AmbientIntensity";
        v5.withReflectionIntensity = true;
        // Two rules part ways here. The ambient intensity is converted only for skybox ambient in
        // linear space, so this gradient keeps 0.5, while the reflection intensity is converted in
        // each version 5 row, even the one in gamma space.
        rows.push_back({"version 5 gradient keeps its intensity, the reflection's becomes gamma", 1, v5,
            RenderSettings::kAmbientGradient, 0.5f, kHalfAsGamma, scale(v5.sky, 0.5f), scale(v5.equator, 0.5f),
            scale(v5.ground, 0.5f), defaultShadow});
        v5.mode = RenderSettings::kAmbientSkybox;
        rows.push_back({"version 5 skybox in gamma space keeps its intensity", 0, v5, RenderSettings::kAmbientSkybox,
            0.5f, kHalfAsGamma, scale(v5.sky, 0.5f), scale(v5.equator, 0.5f), scale(v5.ground, 0.5f), defaultShadow});
        rows.push_back({"version 5 skybox in linear space converts both", 1, v5, RenderSettings::kAmbientSkybox,
            kHalfAsGamma, kHalfAsGamma, scale(v5.sky, kHalfAsGamma), scale(v5.equator, kHalfAsGamma),
            scale(v5.ground, kHalfAsGamma), defaultShadow});
    }
    {
        RenderSettingsOldStored v6 = stored(6);
        v6.withGradient = true;
        v6.withMode = true;
        v6.mode = RenderSettings::kAmbientSkybox;
        v6.intensityName = "m_AmbientIntensity";
        v6.withReflectionIntensity = true;
        // Linear space and skybox ambient would trigger both conversions in version 5. Here both
        // intensities stay at 0.5, and only the colours change, sky red going from 0.9 to 0.45.
        rows.push_back({"version 6 scales the colours by the intensity only", 1, v6, RenderSettings::kAmbientSkybox,
            0.5f, 0.5f, scale(v6.sky, 0.5f), scale(v6.equator, 0.5f), scale(v6.ground, 0.5f), defaultShadow});
    }
    {
        RenderSettingsOldStored v7 = stored(7);
        v7.withGradient = true;
        v7.withMixedShadowColor = true;
        // No mode or intensity is stored, so the expected skybox mode and intensity of 1 are the
        // defaults.
        rows.push_back({"version 7 takes the mixed shadow colour", 0, v7, RenderSettings::kAmbientSkybox, 1.0f, 1.0f,
            v7.sky, v7.equator, v7.ground, v7.mixedShadow});
        v7.withMixedShadowColor = false;
        rows.push_back({"version 7 without it keeps the default", 0, v7, RenderSettings::kAmbientSkybox, 1.0f, 1.0f,
            v7.sky, v7.equator, v7.ground, defaultShadow});
    }
    {
        // The current version runs none of the upgrades, whatever the stored data hold.
        RenderSettingsOldStored v8 = stored(8);
        // Also stores the obsolete names. The single ambient colour and the mixed shadow colour
        // must be ignored, and the gradient colours must stay unscaled despite the intensity of
        // 0.5.
        v8.ambientColorName = "m_AmbientLight";
        v8.withGradient = true;
        v8.withMode = true;
        v8.mode = RenderSettings::kAmbientFlat;
        v8.intensityName = "m_AmbientIntensity";
        v8.withReflectionIntensity = true;
        v8.withMixedShadowColor = true;
        rows.push_back({"version 8 is read as stored", 1, v8, RenderSettings::kAmbientFlat, 0.5f, 0.5f, v8.sky,
            v8.equator, v8.ground, defaultShadow});
    }

    for (Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Must come before the load, because the upgrade looks at the colour space while it reads.
        SetColorSpace(row.colorSpace);
        RenderSettings* loaded = LoadLevel("old", RenderSettingsOldFixture(row.stored));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetAmbientMode(), row.mode);
        EXPECT_NEAR(loaded->GetAmbientIntensity(), row.intensity, 1e-6f);
        EXPECT_NEAR(loaded->GetReflectionIntensity(), row.reflectionIntensity, 1e-6f);
        ExpectColorNear(loaded->GetAmbientSkyColor(), row.sky);
        ExpectColorNear(loaded->GetAmbientEquatorColor(), row.equator);
        ExpectColorNear(loaded->GetAmbientGroundColor(), row.ground);
        ExpectColorNear(loaded->GetSubtractiveShadowColor(), row.shadow);
        // Fields the old data held are read; the others keep their defaults.
        EXPECT_EQ(loaded->GetFogDensity(), 0.05f);
        EXPECT_EQ(loaded->GetLinearFogEnd(), 300.0f);
    }
}

TEST_F(RenderSettingsTest, CheckConsistencyClampsOutOfRangeValues)
{
    // Comparisons with not-a-number are false, so a clamp that only asks "below 0" or "above 1"
    // would let it through. The expected result is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        float fogStart, fogEnd, density, halo;
        int32_t bounces, resolution;
        float expectedEnd, expectedDensity, expectedHalo;
        int32_t expectedBounces, expectedResolution;
    };
    // In column order: start, end, density, halo, bounces, resolution, then the expected values
    // from the end onwards. An end below the start becomes the start plus 0.01, so 10 and 5 give
    // 10.01, while an equal end is kept. Density and halo are held to 0 to 1, bounces to 1 to 5,
    // and a resolution below 2 becomes 2.
    const Row rows[] = {
        {"values in range stay", 10.0f, 50.0f, 0.3f, 0.7f, 3, 64, 50.0f, 0.3f, 0.7f, 3, 64},
        {"an end before the start moves past it", 10.0f, 5.0f, 0.3f, 0.7f, 3, 64, 10.01f, 0.3f, 0.7f, 3, 64},
        {"an end at the start stays", 10.0f, 10.0f, 0.3f, 0.7f, 3, 64, 10.0f, 0.3f, 0.7f, 3, 64},
        {"too few bounces and too small a resolution", 0.0f, 300.0f, 0.01f, 0.5f, 0, 1, 300.0f, 0.01f, 0.5f, 1, 2},
        {"too many bounces", 0.0f, 300.0f, 0.01f, 0.5f, 9, -7, 300.0f, 0.01f, 0.5f, 5, 2},
        {"density and halo above one", 0.0f, 300.0f, 4.0f, 1.5f, 1, 128, 300.0f, 1.0f, 1.0f, 1, 128},
        {"density and halo below zero", 0.0f, 300.0f, -0.5f, -2.0f, 1, 128, 300.0f, 0.0f, 0.0f, 1, 128},
        {"not-a-number density and halo", 0.0f, 300.0f, nan, nan, 1, 128, 300.0f, 0.0f, 0.0f, 1, 128},
    };
    // One object serves all the rows. That works because each row sets all six values again before
    // checking them.
    RenderSettings* settings = Make<RenderSettings>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The fog setters store what they are given: a script may cross the distances.
        settings->SetLinearFogStart(row.fogStart);
        settings->SetLinearFogEnd(row.fogEnd);
        settings->SetFogDensity(row.density);
        settings->SetHaloStrength(row.halo);
        EXPECT_EQ(settings->GetLinearFogEnd(), row.fogEnd);
        // The reflection setters clamp at once.
        settings->SetReflectionBounces(row.bounces);
        EXPECT_EQ(settings->GetReflectionBounces(), row.expectedBounces);
        settings->SetDefaultReflectionResolution(row.resolution);
        EXPECT_EQ(settings->GetDefaultReflectionResolution(), row.expectedResolution);
        settings->CheckConsistency();
        // The moved end is the result of an addition, so it is compared with a small tolerance.
        // The other limits are plain constants and are compared exactly.
        EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), row.expectedEnd);
        EXPECT_EQ(settings->GetFogDensity(), row.expectedDensity);
        EXPECT_EQ(settings->GetHaloStrength(), row.expectedHalo);
        EXPECT_EQ(settings->GetReflectionBounces(), row.expectedBounces);
        EXPECT_EQ(settings->GetDefaultReflectionResolution(), row.expectedResolution);
    }
}

TEST_F(RenderSettingsTest, TruncatedStoredSettingsFailWithoutReadingPastTheirBytes)
{
    RenderSettings* original = Make<RenderSettings>();
    LightmapSettings* lightmaps = Make<LightmapSettings>();
    SerializedFileFixture fixture = RenderSettingsLevelFixture(*original, *lightmaps);
    // Makes sure that keeping 50 bytes, and keeping all but one, are both real cuts and differ
    // from each other.
    ASSERT_GT(fixture.objects[0].data.size(), 100u);
    // Keeps nothing, then hardly more than the leading bool, then a part of the fields, then
    // everything except the last byte. The last case catches a check that is off by one.
    for (size_t keep : {size_t(0), size_t(3), size_t(50), fixture.objects[0].data.size() - 1})
    {
        SCOPED_TRACE(keep);
        SerializedFileFixture cut = fixture;
        // Shortens the object's data before the file is written, so the file around it is still
        // well formed and the failure comes from reading the object.
        cut.objects[0].data.resize(keep);
        // The size is part of the name because objects are looked up by path, and each round needs
        // a file of its own.
        const std::string path = WriteScratchFile("cut-" + std::to_string(keep), WriteSerializedFile(cut));
        // Has to exist before the load, or the messages would be logged without being captured.
        LogCapture capture;
        StoredObjectManager* manager = GetStoredObjectManager();
        Object* object = manager->LoadObject(manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1));
        // The load may give null or an object, and both are accepted. An object that does come
        // back is added to the fixture's list; the test itself judges only the log.
        if (object != nullptr)
            m_Objects.push_back(object);
        EXPECT_TRUE(capture.Contains("is corrupted!"));
        EXPECT_TRUE(capture.Contains("Mismatched serialization in the builtin class 'RenderSettings'."));
    }
}

// Exercises the same limits as CheckConsistency, but without calling it: loading alone has to
// apply them. Bounces and resolution are absent because their setters already clamp, so bad values
// could not be stored this way.
TEST_F(RenderSettingsTest, OutOfRangeStoredValuesAreClampedAsTheyLoad)
{
    RenderSettings* original = Make<RenderSettings>();
    // The setters that do not clamp store what a hand-edited or damaged file could hold.
    original->SetLinearFogStart(10.0f);
    original->SetLinearFogEnd(5.0f);
    original->SetFogDensity(3.0f);
    original->SetHaloStrength(-1.0f);
    SerializedFileFixture fixture;
    fixture.AddObject(*original, 1);
    RenderSettings* loaded = LoadLevel("clamped", fixture);
    ASSERT_NE(loaded, nullptr);
    // Start 10 and end 5 load as an end of 10.01, just as in the direct check.
    EXPECT_FLOAT_EQ(loaded->GetLinearFogEnd(), 10.01f);
    EXPECT_EQ(loaded->GetFogDensity(), 1.0f);
    EXPECT_EQ(loaded->GetHaloStrength(), 0.0f);
}
