// How the render settings reach the shader state, and the setters that re-apply what they touch.
#include <cmath>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Built-in vectors these settings write, by built-in vector index.
constexpr int32_t kRenderSettingsAmbientLightModel = 33;  // "glstate_lightmodel_ambient"
constexpr int32_t kRenderSettingsShadowColor = 62;        // "quelt_ShadowColor"
constexpr int32_t kRenderSettingsFogStart = 82;           // "quelt_FogStart"
constexpr int32_t kRenderSettingsFogEnd = 83;             // "quelt_FogEnd"
constexpr int32_t kRenderSettingsFogDensity = 84;         // "quelt_FogDensity"
constexpr int32_t kRenderSettingsFogColor = 85;           // "quelt_FogColor"
constexpr int32_t kRenderSettingsFogParams = 86;          // "quelt_FogParams"
constexpr int32_t kRenderSettingsAmbientSky = 93;         // "quelt_AmbientSky"
constexpr int32_t kRenderSettingsAmbientEquator = 94;     // "quelt_AmbientEquator"
constexpr int32_t kRenderSettingsAmbientGround = 95;      // "quelt_AmbientGround"
constexpr int32_t kRenderSettingsIndirectSpecular = 96;   // "quelt_IndirectSpecColor"

// The built-in keywords "FOG_LINEAR", "FOG_EXP" and "FOG_EXP2": fog mode m sets keyword 15 + m.
constexpr int32_t kFogLinearKeyword = 16;
constexpr int32_t kFogExpKeyword = 17;
constexpr int32_t kFogExp2Keyword = 18;

// Fog distances while fog is off: far enough that nothing a shader computes with them fogs.
constexpr float kFogOffStart = 10000.0f;
constexpr float kFogOffEnd = 20000.0f;
/// 1 / sqrt(ln 2) and 1 / ln 2: exp2-based fog in the shaders takes the density pre-scaled.
constexpr float kInverseSqrtLn2 = 1.2011224f;
// UpdateFog sends density times this in params.y, so that exp2(-distance * y) equals exp(-distance
// * density). The constant above is its square root and goes into params.x, so that
// exp2(-(distance * x)^2) equals exp(-(density * distance)^2), the curve ComputeExp2FogAmount
// uses.
constexpr float kInverseLn2 = 1.4426950f;
/// Below this range linear fog has no slope.
constexpr float kMinimumLinearFogSlopeRange = 0.0001f;
/// Two probes closer than this in every coefficient are the same probe.
constexpr float kAmbientProbeTolerance = 0.00001f;

constexpr int32_t kActiveColorSpaceLinear = 1;
constexpr int32_t kActiveColorSpaceGamma = 0;

// The light defaults of the global sheet, interned once at start-up.
struct RenderSettingsSheetNames
{
    // An ID is -1 until the initialiser below has run. ApplyAll and ApplyHaloTexture use the IDs
    // unchecked, so neither may run before this file's static initialisation is done.
    int32_t lightTextureB0 = -1;
    int32_t lightTexture0 = -1;
    int32_t shadowMapTexture = -1;
    int32_t lightAsQuad = -1;
    int32_t lightPos = -1;
    int32_t lightDir = -1;
    int32_t lightColor = -1;
    int32_t lightmapHDR = -1;
    int32_t dynamicLightmapHDR = -1;
    int32_t haloFalloff = -1;
};
RenderSettingsSheetNames g_RenderSettingsSheetNames;
// The bool exists so that its initialiser runs the lambda during static initialisation; the names
// object it fills has to be defined above it.
const bool g_RenderSettingsSheetNamesInterned = [] {
    RenderSettingsSheetNames& names = g_RenderSettingsSheetNames;
    InternPropertyName(names.lightTextureB0, "_LightTextureB0");
    InternPropertyName(names.lightTexture0, "_LightTexture0");
    InternPropertyName(names.shadowMapTexture, "_ShadowMapTexture");
    InternPropertyName(names.lightAsQuad, "_LightAsQuad");
    InternPropertyName(names.lightPos, "_LightPos");
    InternPropertyName(names.lightDir, "_LightDir");
    InternPropertyName(names.lightColor, "_LightColor");
    InternPropertyName(names.lightmapHDR, "quelt_Lightmap_HDR");
    InternPropertyName(names.dynamicLightmapHDR, "quelt_DynamicLightmap_HDR");
    InternPropertyName(names.haloFalloff, "_HaloFalloff");
    return true;
}();

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == kActiveColorSpaceLinear;
}

/// r, g and b from gamma to linear space; alpha as it is.
ColorRGBAf ColorToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

/// Converted only in linear colour space, where shaders compute with linear values.
ColorRGBAf ColorForActiveSpace(const ColorRGBAf& color)
{
    return IsLinearColorSpace() ? ColorToLinear(color) : color;
}

Vector4f ColorAsVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Components are not clamped and may come out negative. UpdateAmbientProbe relies on that when the
// sky or the ground is darker than the equator.
ColorRGBAf SubtractColors(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}

/// The calling thread's built-in vector `index`, set to `value`; nothing on a thread without a device.
void WriteBuiltinVector(int32_t index, const Vector4f& value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->GetBuiltinParamValues().GetWritableVectorParam(index) = value;
}

// A null texture skips the write, so a value set by an earlier call stays in the sheet.
void SetGlobalTexture(ShaderParameterSheet& sheet, int32_t nameID, const Texture* texture)
{
    // Until the built-in textures exist there is nothing to bind; the property stays unset and
    // programs sample their own default.
    if (texture != nullptr)
        sheet.SetTextureProperty(nameID, texture->GetTextureID(), texture->GetDimension());
}

bool ProbesDiffer(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        // Written so that a coefficient that is not a number differs: a damaged stored probe must
        // not outlive every probe that replaces it.
        if (!(std::fabs(a.m_Coefficients[i] - b.m_Coefficients[i]) <= kAmbientProbeTolerance))
            return true;
    }
    return false;
}
} // namespace

// The switch alone is not enough: with mode kFogNone fog counts as off even when m_Fog is true.
// UpdateFog and ComputeExp2FogAmount both ask here, so they agree on it.
bool RenderSettings::IsFogOn() const
{
    return m_Fog && m_FogMode != kFogNone;
}

// Recomputes the whole fog state from the members, whichever of them changed, which is why each
// fog setter just stores its value and calls this. The vectors go to the calling thread's device
// and are skipped without one; the keywords are in the global shader state and change either way.
void RenderSettings::UpdateFog()
{
    const bool fogOn = IsFogOn();
    float start = kFogOffStart;
    float end = kFogOffEnd;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (fogOn)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params.x = density * kInverseSqrtLn2;
        params.y = density * kInverseLn2;
        if (m_FogMode == kFogLinear)
        {
            // The range may be negative when the end lies before the start, hence the fabs below;
            // only a range close to zero leaves z and w at 0, which avoids a division by zero.
            const float range = end - start;
            if (std::fabs(range) > kMinimumLinearFogSlopeRange)
            {
                // Visibility is distance * z + w. With start 20 and end 120 the range is 100, z is
                // -0.01 and w is 1.2: distance 20 gives 1 (no fog) and distance 120 gives 0 (full
                // fog).
                params.z = -1.0f / range;
                params.w = end / range;
            }
        }
    }
    WriteBuiltinVector(kRenderSettingsFogStart, Vector4f(start, start, start, start));
    WriteBuiltinVector(kRenderSettingsFogEnd, Vector4f(end, end, end, end));
    WriteBuiltinVector(kRenderSettingsFogDensity, Vector4f(density, density, density, density));
    WriteBuiltinVector(kRenderSettingsFogParams, params);
    // Written even while fog is off; the distances, density and keywords are what turn fog off,
    // not the colour.
    WriteBuiltinVector(kRenderSettingsFogColor, ColorAsVector(ColorForActiveSpace(m_FogColor)));

    ShaderKeywordBits& keywords = GetGlobalShaderState().GetKeywords();
    // All three are cleared before one is set, so a change of mode cannot leave two fog keywords
    // on. A mode that matches none of the three leaves them all off, though the vectors above
    // still carry the fog values.
    keywords.Disable(kFogLinearKeyword);
    keywords.Disable(kFogExpKeyword);
    keywords.Disable(kFogExp2Keyword);
    if (fogOn)
    {
        if (m_FogMode == kFogLinear)
            keywords.Enable(kFogLinearKeyword);
        else if (m_FogMode == kFogExponential)
            keywords.Enable(kFogExpKeyword);
        else if (m_FogMode == kFogExponentialSquared)
            keywords.Enable(kFogExp2Keyword);
    }
}

// Writes the ambient, indirect specular and shadow colours to the calling thread's device. Neither
// ApplyAll nor the setters call this, so a changed colour reaches these vectors at the next call.
void RenderSettings::SetupAmbient() const
{
    const ColorRGBAf sky = ColorForActiveSpace(m_AmbientSkyColor);
    WriteBuiltinVector(kRenderSettingsAmbientSky, ColorAsVector(sky));
    WriteBuiltinVector(kRenderSettingsAmbientEquator, ColorAsVector(ColorForActiveSpace(m_AmbientEquatorColor)));
    WriteBuiltinVector(kRenderSettingsAmbientGround, ColorAsVector(ColorForActiveSpace(m_AmbientGroundColor)));
    // Half the converted sky colour, alpha included: a sky of 0.4 is sent as 0.2.
    WriteBuiltinVector(kRenderSettingsAmbientLightModel, Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f));
    // Sent without conversion, because UpdateIndirectSpecularColor has already brought it into the
    // active colour space; converting here would apply the curve twice.
    WriteBuiltinVector(kRenderSettingsIndirectSpecular, ColorAsVector(m_IndirectSpecularColor));
    WriteBuiltinVector(kRenderSettingsShadowColor, ColorAsVector(ColorForActiveSpace(m_SubtractiveShadowColor)));
}

// Derives m_AmbientProbeInUse from the mode and leaves m_AmbientProbe, the stored source,
// untouched, so it can be repeated without the result building up.
void RenderSettings::UpdateAmbientProbe()
{
    // The Add calls below accumulate, so the previous result has to be cleared first.
    m_AmbientProbeInUse.SetZero();
    // Skybox mode without a material does not stop here: it falls through and is treated as flat
    // ambient of the sky colour.
    if (m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr)
    {
        // The intensity is kept as a gamma value, while the probe holds linear light, so it is
        // converted before it scales the coefficients. This is the one branch that uses the
        // intensity.
        m_AmbientProbeInUse.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustomProbe)
    {
        // A custom probe is taken as it is, without the ambient intensity.
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The probe is linear lighting whatever the colour space: the colours are always converted.
    const ColorRGBAf sky = ColorToLinear(m_AmbientSkyColor);
    ColorRGBAf equator = ColorToLinear(m_AmbientEquatorColor);
    ColorRGBAf ground = ColorToLinear(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
    {
        // With all three colours equal, both differences below are zero and just the constant
        // ambient term remains.
        equator = sky;
        ground = sky;
    }
    // The equator is the base for every direction, and the lights from above and below add only
    // what differs from it. Linear values of sky 0.5, equator 0.3 and ground 0.1 give a base of
    // 0.3, +0.2 from above and -0.2 from below.
    m_AmbientProbeInUse.AddAmbientLight(equator);
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), SubtractColors(sky, equator));
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), SubtractColors(ground, equator));
}

// Needs the skybox material, the reflection intensity and m_AmbientProbe, so it has to run again
// after a change to one of these; SetSkybox, SetReflectionIntensity and SetAmbientProbe do so.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float intensity = m_ReflectionIntensity;
    // The probe keeps nine coefficients per channel, one channel after another, so 0, 9 and 18 are
    // the constant terms of red, green and blue: the average sky colour up to a scale. It reads
    // the stored probe, not the one in use, so the ambient mode and intensity have no influence.
    const float* sh = m_AmbientProbe.m_Coefficients;
    float r = sh[0] * intensity;
    float g = sh[9] * intensity;
    float b = sh[18] * intensity;
    if (GetActiveColorSpace() == kActiveColorSpaceGamma)
    {
        r = LinearToGammaSpace(r);
        g = LinearToGammaSpace(g);
        b = LinearToGammaSpace(b);
    }
    // Alpha carries the reflection intensity unconverted, whereas the branch without a skybox sets
    // it to 1.
    m_IndirectSpecularColor = ColorRGBAf(r, g, b, intensity);
}

void RenderSettings::ApplyDefaultReflection()
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    // Any mode other than kReflectionFromSkybox selects the custom cubemap. What is passed on is
    // an instance ID, not a texture pointer.
    const int32_t texture = m_DefaultReflectionMode != kReflectionFromSkybox ? m_CustomReflection : m_GeneratedSkyboxReflection;
    probes->SetDefaultTexture(texture, m_ReflectionIntensity);
}

// Falls back to the built-in halo when none resolves. If that does not exist yet either,
// SetGlobalTexture leaves the property alone.
void RenderSettings::ApplyHaloTexture()
{
    const Texture* texture = GetHaloTexture();
    if (texture == nullptr)
        texture = GetBuiltinHaloTexture();
    SetGlobalTexture(GetGlobalShaderState().GetGlobalSheet(), g_RenderSettingsSheetNames.haloFalloff, texture);
}

void RenderSettings::UpdateLightHalosAndFlares(int32_t which)
{
    (void)which;
    // Every light of the light manager sets up its halo and flare here; the manager holds none
    // until the light class exists.
}

// Pushes the settings out as a whole: first the light defaults of the global sheet, then
// everything derived from the members. The ambient vectors are not part of it; they go out through
// SetupAmbient.
void RenderSettings::ApplyAll()
{
    const RenderSettingsSheetNames& names = g_RenderSettingsSheetNames;
    ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    SetGlobalTexture(sheet, names.lightTextureB0, GetBuiltinAttenuationTexture());
    SetGlobalTexture(sheet, names.lightTexture0, GetBuiltinWhiteTexture());
    SetGlobalTexture(sheet, names.shadowMapTexture, GetBuiltinWhiteTexture());
    sheet.SetFloat(names.lightAsQuad, 0.0f);
    sheet.SetVector(names.lightPos, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    sheet.SetVector(names.lightDir, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    sheet.SetVector(names.lightColor, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet.SetVector(names.lightmapHDR, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet.SetVector(names.dynamicLightmapHDR, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // Only fills a gap: a cookie that resolves is kept.
    if (GetSpotCookie() == nullptr)
        UseBuiltinSpotCookie();

    UpdateAmbientProbe();
    UpdateFog();
    ApplyHaloTexture();
    UpdateLightHalosAndFlares(0);
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

// Fog from 0 at the eye towards 1 far away. Density 0.01 at distance 100 gives scaled 1 and 1 -
// exp(-1), about 0.63.
float ComputeExp2FogAmount(float density, float distance)
{
    const float scaled = density * distance;
    return 1.0f - std::exp(-(scaled * scaled));
}

// Uses the exponential-squared curve whichever fog mode is set; the mode matters only in that
// kFogNone gives 0.
float RenderSettings::ComputeExp2FogAmount(float distance) const
{
    if (!IsFogOn())
        return 0.0f;
    // The leading :: is needed: inside the class the plain name finds this one-argument member,
    // which hides the free function.
    return ::ComputeExp2FogAmount(m_FogDensity, distance);
}

// Setters.

void RenderSettings::SetFog(bool fog)
{
    m_Fog = fog;
    UpdateFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    UpdateFog();
}

void RenderSettings::SetFogMode(int32_t mode)
{
    m_FogMode = mode;
    UpdateFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    UpdateFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    UpdateFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    UpdateFog();
}

void RenderSettings::SetAmbientMode(int32_t mode)
{
    m_AmbientMode = mode;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateAmbientProbe();
}

// Re-derives the probe in use; the sky colour vector itself is written by SetupAmbient.
void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

// The comparison is with the stored probe, which a skipped call leaves as it was, so small steps
// add up instead of getting lost. With one coefficient rising by 0.000006 a call, the first call
// is ignored and the second, now 0.000012 away, is taken.
void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    if (!ProbesDiffer(probe, m_AmbientProbe))
        return;
    // Stored before the two updates, since both read m_AmbientProbe.
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// Only stored; SetupAmbient converts it and writes the vector when it next runs.
void RenderSettings::SetSubtractiveShadowColor(const ColorRGBAf& color)
{
    m_SubtractiveShadowColor = color;
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    UpdateLightHalosAndFlares(1);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    UpdateLightHalosAndFlares(2);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    UpdateLightHalosAndFlares(2);
}

// Stores the reference first, because GetSkyboxMaterial and UpdateIndirectSpecularColor below look
// at the new skybox.
void RenderSettings::SetSkybox(Material* material)
{
    m_SkyboxMaterial = InstanceIDOrZero(material);
    // The default reflection needs no change here: either there is a skybox, or the mode uses the
    // custom cubemap, which does not depend on one.
    if (GetSkyboxMaterial() != nullptr || m_DefaultReflectionMode == kReflectionCustom)
    {
        UpdateIndirectSpecularColor();
        return;
    }
    // Without a skybox the reflection generated from the old one no longer applies.
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection = 0;
    // Runs after the generated reflection has been dropped, so that the probes do not keep its ID
    // as their default texture.
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetSun(Object* light)
{
    m_Sun = InstanceIDOrZero(light);
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // An exact comparison, so that setting the same value again costs nothing. Both the probes'
    // default texture and the indirect specular colour depend on the intensity, hence the two
    // updates below.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

// The value is stored before CheckConsistency runs, so that the check sees the new one.
void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionMode(int32_t mode)
{
    m_DefaultReflectionMode = mode;
    ApplyDefaultReflection();
}

void RenderSettings::SetCustomReflection(Texture* cubemap)
{
    m_CustomReflection = InstanceIDOrZero(cubemap);
    ApplyDefaultReflection();
}

// Only stored; the probes receive it when ApplyDefaultReflection next runs, and only while the
// mode is kReflectionFromSkybox.
void RenderSettings::SetGeneratedSkyboxReflection(Texture* cubemap)
{
    m_GeneratedSkyboxReflection = InstanceIDOrZero(cubemap);
}

void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = InstanceIDOrZero(texture);
    ApplyHaloTexture();
}

// Only stored; ApplyAll puts the built-in cookie in place if GetSpotCookie then finds none.
void RenderSettings::SetSpotCookie(Texture2D* texture)
{
    m_SpotCookie = InstanceIDOrZero(texture);
}
