/*
 * Checks what RenderSettings pushes out to shaders and lighting: fog and ambient vectors, fog
 * keywords, the ambient probe in use, the indirect specular colour and the default reflection.
 * Setters write to process-wide state straight away, even for settings that are not the registered
 * manager, so most tests set a value and read the global side back. Several tests first alter that
 * global state by hand, to show whether a later call writes it again or leaves it alone. The
 * colour space decides many expected values, so it is set before the setter or update that reads
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Rendering/RenderSettings/Tests/RenderSettingsTestSupport.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Indices into the global keyword set; they have to agree with the bits the settings switch,
// because the tests look keywords up by index and not by name.
constexpr int32_t kRenderSettingsTestFogLinear = 16;
constexpr int32_t kRenderSettingsTestFogExp = 17;
constexpr int32_t kRenderSettingsTestFogExp2 = 18;

bool RenderSettingsTestKeyword(int32_t index)
{
    return GetGlobalShaderState().GetKeywords().IsEnabled(index);
}

// The probe evaluated in the six axis directions.
void ExpectUniformProbe(const SphericalHarmonicsL2& probe, const ColorRGBAf& expected)
{
    // Band-1 terms change sign between opposite directions, and the z² and x²-y² terms of band 2
    // differ from axis to axis, so one colour in all six directions rules them out.
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0),
        Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    ColorRGBAf colors[6];
    probe.Evaluate(directions, 6, colors);
    for (const ColorRGBAf& color : colors)
    {
        EXPECT_NEAR(color.r, expected.r, 1e-5f);
        EXPECT_NEAR(color.g, expected.g, 1e-5f);
        EXPECT_NEAR(color.b, expected.b, 1e-5f);
    }
}

// Reads a vector from the global sheet, the place of the light defaults, whereas the fog and
// ambient vectors are read through BuiltinVector.
Vector4f RenderSettingsGlobalVector(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    const int32_t index = sheet.Find(kShaderParamVector, id);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. A missing name leaves the result at -1 in each component, and nothing is read at a
    // negative index.
    EXPECT_GE(index, 0) << name;
    Vector4f value(-1, -1, -1, -1);
    if (index >= 0)
        std::memcpy(&value, sheet.GetValueData(index), sizeof(value));
    return value;
}
} // namespace

TEST_F(RenderSettingsTest, LinearFogSetsItsParametersAndKeyword)
{
    RenderSettings* settings = Make<RenderSettings>();
    // A keyword left over from another fog mode; switching to linear fog has to clear it.
    GetGlobalShaderState().GetKeywords().Enable(kRenderSettingsTestFogExp2);
    settings->SetLinearFogStart(0.0f);
    settings->SetLinearFogEnd(300.0f);
    settings->SetFogDensity(0.01f);
    settings->SetFogMode(RenderSettings::kFogLinear);
    settings->SetFog(true);
    // With density 0.01, x is 0.01 / sqrt(ln 2) = 0.01201 and y is 0.01 / ln 2 = 0.01443. With the
    // range 0 to 300, z is -1 / (300 - 0) = -0.00333 and w is 300 / (300 - 0) = 1.
    ExpectVectorNear(BuiltinVector("quelt_FogParams"), Vector4f(0.012011224f, 0.01442695f, -0.0033333334f, 1.0f));
    ExpectVectorNear(BuiltinVector("quelt_FogStart"), Vector4f(0, 0, 0, 0));
    ExpectVectorNear(BuiltinVector("quelt_FogEnd"), Vector4f(300, 300, 300, 300));
    ExpectVectorNear(BuiltinVector("quelt_FogDensity"), Vector4f(0.01f, 0.01f, 0.01f, 0.01f));
    EXPECT_TRUE(RenderSettingsTestKeyword(kRenderSettingsTestFogLinear));
    EXPECT_FALSE(RenderSettingsTestKeyword(kRenderSettingsTestFogExp));
    EXPECT_FALSE(RenderSettingsTestKeyword(kRenderSettingsTestFogExp2));
    EXPECT_TRUE(m_Device.GetBuiltinParamValues().IsDirty());
}

TEST_F(RenderSettingsTest, EachFogModeHasItsKeywordAndFogOffHasNone)
{
    struct Row
    {
        const char* name;
        bool fog;
        int32_t mode;
        float start, end;
        int32_t keyword;  // -1: none
        Vector4f params;
        Vector4f startVector;
    };
    // Density 0.02 gives 0.02 / sqrt(ln 2) = 0.02402 and 0.02 / ln 2 = 0.02885 in x and y whatever
    // the mode. The last two components belong to linear fog alone, and they stay 0 for the range
    // 50 to 50, where the slope would divide by zero.
    const Row rows[] = {
        {"exponential", true, RenderSettings::kFogExponential, 0.0f, 300.0f, kRenderSettingsTestFogExp,
            Vector4f(0.024022448f, 0.0288539f, 0, 0), Vector4f(0, 0, 0, 0)},
        {"exponential squared", true, RenderSettings::kFogExponentialSquared, 0.0f, 300.0f,
            kRenderSettingsTestFogExp2, Vector4f(0.024022448f, 0.0288539f, 0, 0), Vector4f(0, 0, 0, 0)},
        {"linear without a range has no slope", true, RenderSettings::kFogLinear, 50.0f, 50.0f,
            kRenderSettingsTestFogLinear, Vector4f(0.024022448f, 0.0288539f, 0, 0), Vector4f(50, 50, 50, 50)},
        {"fog on with mode 0 counts as off", true, RenderSettings::kFogNone, 0.0f, 300.0f, -1, Vector4f(0, 0, 0, 0),
            Vector4f(10000, 10000, 10000, 10000)},
        {"fog off", false, RenderSettings::kFogLinear, 0.0f, 300.0f, -1, Vector4f(0, 0, 0, 0),
            Vector4f(10000, 10000, 10000, 10000)},
    };
    RenderSettings* settings = Make<RenderSettings>();
    // Set once for all rows: the rows without fog still expect a density vector of 0, so that
    // vector follows the fog state and not just the stored density.
    settings->SetFogDensity(0.02f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every fog keyword on first: the update clears those it does not want.
        for (int32_t keyword : {kRenderSettingsTestFogLinear, kRenderSettingsTestFogExp, kRenderSettingsTestFogExp2})
            GetGlobalShaderState().GetKeywords().Enable(keyword);
        // The four setters each act on the global state, so passing states arise between them; the
        // checks wait until the last one has run.
        settings->SetLinearFogStart(row.start);
        settings->SetLinearFogEnd(row.end);
        settings->SetFogMode(row.mode);
        settings->SetFog(row.fog);
        for (int32_t keyword : {kRenderSettingsTestFogLinear, kRenderSettingsTestFogExp, kRenderSettingsTestFogExp2})
            EXPECT_EQ(RenderSettingsTestKeyword(keyword), keyword == row.keyword) << keyword;
        ExpectVectorNear(BuiltinVector("quelt_FogParams"), row.params);
        ExpectVectorNear(BuiltinVector("quelt_FogStart"), row.startVector);
        // Without fog the range is moved out to 10000 and 20000, in place of the 0 to 300 that the
        // settings still hold.
        if (row.keyword < 0)
        {
            ExpectVectorNear(BuiltinVector("quelt_FogEnd"), Vector4f(20000, 20000, 20000, 20000));
            ExpectVectorNear(BuiltinVector("quelt_FogDensity"), Vector4f(0, 0, 0, 0));
        }
    }
}

TEST_F(RenderSettingsTest, FogAndAmbientColoursAreLinearOnlyInLinearSpace)
{
    // GammaToLinear(0.5) and GammaToLinear(0.25).
    constexpr float kHalf = 0.21404114f;
    constexpr float kQuarter = 0.050876088f;
    struct Row
    {
        const char* name;
        int colorSpace;
        bool converted;
    };
    // A colour space of -1 behaves like gamma: the values go to the shaders as they were set.
    const Row rows[] = {{"gamma", 0, false}, {"linear", 1, true}, {"no player settings", -1, false}};
    RenderSettings* settings = Make<RenderSettings>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetColorSpace(row.colorSpace);
        const float half = row.converted ? kHalf : 0.5f;
        const float quarter = row.converted ? kQuarter : 0.25f;
        // The alpha of 0.5 is expected back as 0.5 in every row, because the curve applies to red,
        // green and blue only.
        settings->SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        ExpectVectorNear(BuiltinVector("quelt_FogColor"), Vector4f(half, quarter, 1.0f, 0.5f));
        settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        settings->SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
        // 2, 0 and 1 probe the ends of the curve: 2 becomes 2^2.2 = 4.5948 in linear space, while
        // 0 and 1 map to themselves.
        settings->SetAmbientGroundColor(ColorRGBAf(2.0f, 0.0f, 1.0f, 1.0f));
        settings->SetSubtractiveShadowColor(ColorRGBAf(0.25f, 0.5f, 0.25f, 1.0f));
        settings->SetupAmbient();
        ExpectVectorNear(BuiltinVector("quelt_AmbientSky"), Vector4f(half, half, half, 0.5f));
        ExpectVectorNear(BuiltinVector("quelt_AmbientEquator"), Vector4f(quarter, quarter, quarter, 1.0f));
        // Above 1 the curve is v^2.2; 1 stays 1.
        ExpectVectorNear(BuiltinVector("quelt_AmbientGround"),
            Vector4f(row.converted ? 4.5947938f : 2.0f, 0.0f, 1.0f, 1.0f), 1e-5f);
        // Half of the sky vector, taken after conversion and including alpha: 0.214 x 0.5 = 0.107
        // in linear space and 0.5 x 0.5 = 0.25 in gamma, with alpha 0.5 x 0.5 = 0.25 in both.
        ExpectVectorNear(BuiltinVector("glstate_lightmodel_ambient"), Vector4f(half * 0.5f, half * 0.5f, half * 0.5f, 0.25f));
        ExpectVectorNear(BuiltinVector("quelt_ShadowColor"), Vector4f(quarter, half, quarter, 1.0f));
        // The indirect specular colour is stored as it is used.
        ExpectVectorNear(BuiltinVector("quelt_IndirectSpecColor"), Vector4f(0, 0, 0, 1));
    }
}

TEST_F(RenderSettingsTest, TheAmbientProbeInUseFollowsTheAmbientMode)
{
    RenderSettings* settings = Make<RenderSettings>();
    // Three pure colours, one per channel, so any equator or ground light leaking into a flat
    // probe shows up as green or blue.
    settings->SetAmbientEquatorColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    settings->SetAmbientGroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    settings->SetAmbientSkyColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // Components of 0 and 1 are fixed points of the gamma curve, so the same result is expected in
    // both spaces; the grey further down is what tells a converted probe from an unconverted one.
    for (int colorSpace : {0, 1})
    {
        SCOPED_TRACE(colorSpace);
        SetColorSpace(colorSpace);
        // Flat: the sky colour everywhere, the other two ignored.
        settings->SetAmbientMode(RenderSettings::kAmbientFlat);
        ExpectUniformProbe(settings->GetAmbientProbeInUse(), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        // Skybox without a material falls back to the same formula.
        settings->SetAmbientMode(RenderSettings::kAmbientSkybox);
        ExpectUniformProbe(settings->GetAmbientProbeInUse(), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    }

    // The probe is linear in either colour space: a grey of 0.5 is 0.214 in it.
    SetColorSpace(0);
    settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    ExpectUniformProbe(settings->GetAmbientProbeInUse(), ColorRGBAf(0.21404114f, 0.21404114f, 0.21404114f, 1.0f));

    // Gradient: sky up, ground down, the equator in between.
    settings->SetAmbientSkyColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    settings->SetAmbientMode(RenderSettings::kAmbientGradient);
    const Vector3f vertical[] = {Vector3f(0, 1, 0), Vector3f(0, -1, 0)};
    ColorRGBAf colors[2];
    settings->GetAmbientProbeInUse().Evaluate(vertical, 2, colors);
    // The sky is pure red and the ground pure blue, so red must win looking up and blue looking
    // down; swapped or mirrored vertical terms would reverse both.
    EXPECT_GT(colors[0].r, colors[0].b);
    EXPECT_GT(colors[1].b, colors[1].r);

    // Equal gradient colours give no directional terms.
    const ColorRGBAf grey(0.4f, 0.4f, 0.4f, 1.0f);
    // The mode is still gradient, so each setter derives the probe again, and the result counts
    // once all three colours agree.
    settings->SetAmbientSkyColor(grey);
    settings->SetAmbientEquatorColor(grey);
    settings->SetAmbientGroundColor(grey);
    for (int channel = 0; channel < 3; ++channel)
    {
        // Index 0 is the constant term and is skipped. The others must be exactly 0, not merely
        // small.
        for (int i = 1; i < SphericalHarmonicsL2::kCoefficientsPerChannel; ++i)
            EXPECT_EQ(settings->GetAmbientProbeInUse().GetChannel(channel)[i], 0.0f) << channel << " " << i;
    }

    // A stored probe is used as it is.
    SphericalHarmonicsL2 stored;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        stored.m_Coefficients[i] = 0.5f + 0.01f * float(i);
    // Stored while the gradient mode is active; it becomes the probe in use through the mode
    // change on the next line.
    settings->SetAmbientProbe(stored);
    settings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(settings->GetAmbientProbeInUse().m_Coefficients[i], stored.m_Coefficients[i]) << i;

    // Skybox ambient with a skybox: the stored probe times the linear intensity.
    Material* skybox = Make<Material>();
    settings->SetSkybox(skybox);
    settings->SetAmbientMode(RenderSettings::kAmbientSkybox);
    // An intensity of 0.5 scales by 0.214, its linear value, even though the colour space is gamma
    // at this point.
    settings->SetAmbientIntensity(0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(settings->GetAmbientProbeInUse().m_Coefficients[i], stored.m_Coefficients[i] * 0.21404114f, 1e-6f) << i;
}

TEST_F(RenderSettingsTest, TheIndirectSpecularColourComesFromTheProbeWithASkybox)
{
    RenderSettings* settings = Make<RenderSettings>();
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    // Each channel has nine coefficients, so 0, 9 and 18 are the constant terms of red, green and
    // blue. With all other terms zero the probe is an even grey of 0.5.
    probe.m_Coefficients[0] = 0.5f;
    probe.m_Coefficients[9] = 0.5f;
    probe.m_Coefficients[18] = 0.5f;
    settings->SetAmbientProbe(probe);
    // Without a skybox: black.
    ExpectColorNear(settings->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1), 0.0f);

    struct Row
    {
        const char* name;
        int colorSpace;
        float intensity;
        ColorRGBAf expected;
    };
    // The intensity multiplies the linear colour before any conversion: 0.5 x 4 = 2, then
    // 2^(1/2.2) = 1.3704. Converting first would give 0.7354 x 4 = 2.94. Unlike the ambient
    // intensity it is not made linear itself, as 0.5 x 0.5 = 0.25 shows, and alpha carries it
    // unchanged.
    const Row rows[] = {
        {"gamma space makes it gamma", 0, 1.0f, ColorRGBAf(0.7353569f, 0.7353569f, 0.7353569f, 1.0f)},
        {"linear space keeps it linear", 1, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)},
        {"the intensity scales it and is its alpha", 1, 0.5f, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.5f)},
        {"2 is above 1 in gamma space", 0, 4.0f, ColorRGBAf(1.3703509f, 1.3703509f, 1.3703509f, 4.0f)},
    };
    Material* skybox = Make<Material>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetColorSpace(row.colorSpace);
        settings->SetSkybox(skybox);
        settings->SetReflectionIntensity(row.intensity);
        // Called outright because the new colour space does not by itself recompute the stored
        // colour, and a row may set the same skybox and intensity as before.
        settings->UpdateIndirectSpecularColor();
        ExpectColorNear(settings->GetIndirectSpecularColor(), row.expected);
    }
    SetColorSpace(0);
    // Removing the skybox resets the colour to black without an explicit update.
    settings->SetSkybox(nullptr);
    EXPECT_EQ(settings->GetSkyboxMaterialID(), 0);
    ExpectColorNear(settings->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1), 0.0f);
}

TEST_F(RenderSettingsTest, AnAmbientProbeWithinTheToleranceChangesNothing)
{
    RenderSettings* settings = Make<RenderSettings>();
    Material* skybox = Make<Material>();
    settings->SetSkybox(skybox);
    settings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.m_Coefficients[0] = 0.5f;
    settings->SetAmbientProbe(probe);
    EXPECT_EQ(settings->GetAmbientProbeInUse().m_Coefficients[0], 0.5f);

    SphericalHarmonicsL2 close = probe;
    // The last coefficient of the last channel, so the comparison has to run over the whole array
    // to see it. A difference of 0.000009 counts as equal and 0.00002 further down does not.
    close.m_Coefficients[26] = 0.000009f;
    // The colour space changes behind the settings' back: a recomputed indirect specular colour
    // would come out linear.
    const ColorRGBAf specular = settings->GetIndirectSpecularColor();
    EXPECT_NEAR(specular.r, 0.7353569f, 1e-6f);
    SetColorSpace(1);
    settings->SetAmbientProbe(close);
    // Still 0 and not 0.000009: a probe judged equal is not even stored, so small steps are
    // measured against the last accepted probe.
    EXPECT_EQ(settings->GetAmbientProbe().m_Coefficients[26], 0.0f);
    ExpectColorNear(settings->GetIndirectSpecularColor(), specular, 0.0f);

    SphericalHarmonicsL2 far = probe;
    far.m_Coefficients[26] = 0.00002f;
    settings->SetAmbientProbe(far);
    EXPECT_EQ(settings->GetAmbientProbe().m_Coefficients[26], 0.00002f);
    EXPECT_EQ(settings->GetAmbientProbeInUse().m_Coefficients[26], 0.00002f);
    // This time the probe was accepted and the colour recomputed in what is now linear space,
    // giving the plain 0.5 in place of 0.7354.
    EXPECT_EQ(settings->GetIndirectSpecularColor().r, 0.5f);
}

TEST_F(RenderSettingsTest, AStoredProbeThatIsNotANumberIsReplacedByTheNextOne)
{
    // A damaged file stores a probe with a coefficient that is not a number; no comparison with it
    // holds, yet a new probe that matches the others must still replace it.
    constexpr float kRenderSettingsTestMarker = 123.25f;
    RenderSettings* original = Make<RenderSettings>();
    SphericalHarmonicsL2 marked;
    marked.SetZero();
    // 123.25 is exact in binary and unlike the other stored values, so its four bytes can be found
    // in the serialized data.
    marked.m_Coefficients[4] = kRenderSettingsTestMarker;
    original->SetAmbientProbe(marked);
    SerializedFileFixture fixture;
    fixture.AddObject(*original, 1);
    std::vector<uint8_t>& bytes = fixture.objects[0].data;
    uint8_t pattern[4];
    std::memcpy(pattern, &kRenderSettingsTestMarker, 4);
    size_t found = 0;
    // Written as i + 4 <= size because size - 4 would wrap round for data shorter than four bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        if (std::memcmp(&bytes[i], pattern, 4) == 0)
        {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(&bytes[i], &nan, 4);
            ++found;
        }
    }
    // Exactly one hit means that the probe coefficient was patched and no other field.
    ASSERT_EQ(found, 1u);
    RenderSettings* loaded = LoadLevel("nan-probe", fixture);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(std::isnan(loaded->GetAmbientProbe().m_Coefficients[4]));

    loaded->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    // All zero, like the stored coefficients other than the damaged one, so that one alone must
    // trigger the replacement. A test of the form "difference > tolerance" is false for NaN and
    // would keep the damaged probe.
    SphericalHarmonicsL2 replacement;
    replacement.SetZero();
    loaded->SetAmbientProbe(replacement);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        EXPECT_EQ(loaded->GetAmbientProbe().m_Coefficients[i], replacement.m_Coefficients[i]) << i;
        EXPECT_EQ(loaded->GetAmbientProbeInUse().m_Coefficients[i], replacement.m_Coefficients[i]) << i;
    }
}

TEST_F(RenderSettingsTest, TheDefaultReflectionReachesTheReflectionProbes)
{
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(probes, nullptr);
    RenderSettings* settings = Make<RenderSettings>();
    Texture2D* custom = Make<Texture2D>();
    // Set while the mode is still skybox, so it is remembered but not handed over until the mode
    // changes.
    settings->SetCustomReflection(custom);
    // Skybox mode hands over the generated reflection (none here).
    EXPECT_EQ(probes->GetDefaultTextureID(), 0);
    settings->SetDefaultReflectionMode(RenderSettings::kReflectionCustom);
    EXPECT_EQ(probes->GetDefaultTextureID(), custom->GetInstanceID());
    EXPECT_EQ(probes->GetDefaultIntensity(), 1.0f);
    settings->SetReflectionIntensity(0.75f);
    EXPECT_EQ(probes->GetDefaultIntensity(), 0.75f);
    // An unchanged intensity hands nothing over.
    probes->SetDefaultTexture(12345, 9.0f);
    // The made-up pair 12345 and 9.0 would be overwritten by any hand-over, so its survival shows
    // that the setter returned early.
    settings->SetReflectionIntensity(0.75f);
    EXPECT_EQ(probes->GetDefaultTextureID(), 12345);
    // A custom reflection that is no cubemap is handed over but does not resolve as one.
    EXPECT_EQ(settings->GetCustomReflection(), nullptr);
}

TEST_F(RenderSettingsTest, ApplyAllSetsTheLightDefaultsOfTheGlobalSheet)
{
    RenderSettings* settings = Make<RenderSettings>();
    settings->SetFog(true);
    settings->SetFogMode(RenderSettings::kFogExponential);
    // The setters above have already enabled the keyword; clearing it by hand leaves ApplyAll as
    // the only call that can bring it back.
    GetGlobalShaderState().GetKeywords().Disable(kRenderSettingsTestFogExp);
    settings->ApplyAll();
    // The default light sits at the origin (w = 1), has direction +Z (w = 0) and is black.
    ExpectVectorNear(RenderSettingsGlobalVector("_LightPos"), Vector4f(0, 0, 0, 1));
    ExpectVectorNear(RenderSettingsGlobalVector("_LightDir"), Vector4f(0, 0, 1, 0));
    ExpectVectorNear(RenderSettingsGlobalVector("_LightColor"), Vector4f(0, 0, 0, 0));
    ExpectVectorNear(RenderSettingsGlobalVector("quelt_Lightmap_HDR"), Vector4f(0, 0, 0, 0));
    ExpectVectorNear(RenderSettingsGlobalVector("quelt_DynamicLightmap_HDR"), Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(RenderSettingsTestKeyword(kRenderSettingsTestFogExp));
    EXPECT_EQ(settings->GetSpotCookieID(), 0);
}

TEST_F(RenderSettingsTest, TheActiveScenesSettingsApplyWhenLoadedAndWhenTheSceneChanges)
{
    RenderSettings* settings = Make<RenderSettings>();
    settings->SetFogMode(RenderSettings::kFogLinear);
    settings->SetFog(true);
    // Undoes what the setters applied, so from here the keyword reports whether the state was
    // applied again.
    GetGlobalShaderState().GetKeywords().Disable(kRenderSettingsTestFogLinear);
    // Not the active scene's: nothing is applied.
    settings->ApplyLoadedState(0);
    EXPECT_FALSE(RenderSettingsTestKeyword(kRenderSettingsTestFogLinear));
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    // Only mode 0 applies.
    settings->ApplyLoadedState(3);
    EXPECT_FALSE(RenderSettingsTestKeyword(kRenderSettingsTestFogLinear));
    settings->ApplyLoadedState(0);
    EXPECT_TRUE(RenderSettingsTestKeyword(kRenderSettingsTestFogLinear));

    GetGlobalShaderState().GetKeywords().Disable(kRenderSettingsTestFogLinear);
    // Both scenes are null, so the listener cannot get the settings from its arguments and must
    // use the registered manager.
    GetCallbackRegistry().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(RenderSettingsTestKeyword(kRenderSettingsTestFogLinear));
}

TEST_F(RenderSettingsTest, ExponentialSquaredFogAmountIsZeroWhileFogIsOff)
{
    RenderSettings* settings = Make<RenderSettings>();
    settings->SetFogDensity(0.1f);
    // Fog has not been switched on yet, so density 0.1 at distance 10 still gives 0.
    EXPECT_EQ(settings->ComputeExp2FogAmount(10.0f), 0.0f);
    for (int32_t mode : {RenderSettings::kFogLinear, RenderSettings::kFogExponential})
    {
        // The amount uses the squared formula in linear and exponential mode alike; the mode
        // matters here only in being other than none.
        settings->SetFogMode(mode);
        settings->SetFog(true);
        // 1 - exp(-1) at density times distance 1.
        EXPECT_NEAR(settings->ComputeExp2FogAmount(10.0f), 0.63212056f, 1e-6f) << mode;
    }
    // Fog on with mode 0 draws no fog, so it attenuates nothing either.
    settings->SetFogMode(RenderSettings::kFogNone);
    EXPECT_EQ(settings->ComputeExp2FogAmount(10.0f), 0.0f);
    // With one factor 0 the result is 1 - exp(0), exactly 0.
    EXPECT_EQ(ComputeExp2FogAmount(0.5f, 0.0f), 0.0f);
}

TEST_F(RenderSettingsTest, TheClassHooksMakeAndFreeTheLightingManagers)
{
    EXPECT_NE(GetLightManager(), nullptr);
    EXPECT_NE(GetReflectionProbes(), nullptr);
    EXPECT_EQ(GetLightManager()->GetLightCount(), 0);
    EXPECT_EQ(GetLightManager()->FindMainDirectionalLight(true), nullptr);
    // Counted relative to the current number, as other code may have listeners registered too.
    const int before = GetCallbackRegistry().activeSceneChanged.GetCount();
    RenderSettings::CleanupClass();
    EXPECT_EQ(GetLightManager(), nullptr);
    EXPECT_EQ(GetReflectionProbes(), nullptr);
    // The render settings' own listener and the reflection-probe manager's.
    EXPECT_EQ(GetCallbackRegistry().activeSceneChanged.GetCount(), before - 2);
    // Initializing again must restore both the managers and the two listeners, no more and no
    // fewer; a listener registered twice would show in the count.
    RenderSettings::InitializeClass();
    EXPECT_NE(GetLightManager(), nullptr);
    EXPECT_EQ(GetCallbackRegistry().activeSceneChanged.GetCount(), before);
}
