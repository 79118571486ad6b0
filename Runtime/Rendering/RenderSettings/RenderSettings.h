#pragma once
// The scene's render settings (class 104, "RenderSettings"): fog, ambient light, the skybox
// material, halo and flare strengths, the default reflection and the sun. Every scene file carries
// one; the active scene's sits in manager slot 25 (GetRenderSettings).
//
// Stored form (type-tree version 8, RenderSettingsTransfer.cpp): after the manager levels, in
// order "m_Fog" (then aligned), "m_FogColor", "m_FogMode", "m_FogDensity", "m_LinearFogStart",
// "m_LinearFogEnd", "m_AmbientSkyColor", "m_AmbientEquatorColor", "m_AmbientGroundColor",
// "m_AmbientIntensity", "m_AmbientMode" (then aligned), "m_SubtractiveShadowColor",
// "m_SkyboxMaterial", "m_HaloStrength", "m_FlareStrength", "m_FlareFadeSpeed", "m_HaloTexture",
// "m_SpotCookie", "m_DefaultReflectionMode", "m_DefaultReflectionResolution",
// "m_ReflectionBounces", "m_ReflectionIntensity", "m_CustomReflection", "m_AmbientProbe",
// "m_GeneratedSkyboxReflection", "m_Sun", "m_IndirectSpecularColor". Every colour node carries the
// type-tree meta flag 0x200000. Older data are upgraded as they are read: "m_Ambient" reads as
// "m_AmbientLight" and "m_AmbientSkyboxAmount" as "m_AmbientIntensity"; version 1's single
// ambient colour becomes flat ambient, version 5's linear intensities become gamma values,
// version 6 folds the intensity into the colours, version 7's "m_MixedShadowColor" becomes the
// subtractive shadow colour.
//
// Shader state (RenderSettingsShaderState.cpp): the values reach the calling thread's device's
// built-in vectors and the global shader state (fog vectors and the FOG_LINEAR, FOG_EXP and
// FOG_EXP2 keywords, the ambient colours, the indirect specular colour) and derive the ambient
// probe that lighting reads. Colours are stored in gamma space; the fog colour and the ambient
// built-ins are converted to linear space only when the player's colour space is linear, the
// ambient probe always.
//
// The setters store a value and re-apply what it touches, as the script API expects; the fog
// setters do not clamp (a script may set the fog end below its start), CheckConsistency does.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Material;
class Texture;
class Texture2D;

class RenderSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)

public:
    /// Where the ambient light comes from.
    enum AmbientMode : int32_t
    {
        kAmbientSkybox = 0,
        kAmbientGradient = 1,
        kAmbientFlat = 3,
        kAmbientCustomProbe = 4,
    };
    /// How fog grows with distance; 0 with fog on counts as fog off.
    enum FogMode : int32_t
    {
        kFogNone = 0,
        kFogLinear = 1,
        kFogExponential = 2,
        kFogExponentialSquared = 3,
    };
    /// Where the default reflection comes from.
    enum DefaultReflectionMode : int32_t
    {
        kReflectionFromSkybox = 0,
        kReflectionCustom = 1,
    };
    /// The stored version.
    static constexpr int32_t kSerializedVersion = 8;

    /// No references, a zero ambient probe; Reset gives the other defaults.
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderSettings() override;

    // Object operations.

    /// The defaults; the skybox material, the generated reflection and the sun are kept.
    void Reset() override;
    /// Fog density and halo strength into [0, 1], the reflection resolution at least 2, the fog
    /// end at least the start plus 0.01, the bounces into [1, 5]. Silent.
    void CheckConsistency() override;
    /// Mode 0 re-applies everything (ApplyAll) when this is the active scene's instance.
    void ApplyLoadedState(int32_t mode) override;
    /// The field list of the header comment, version 8, with the upgrades of older versions.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Class hooks.

    /// Registers the two renames, creates the light and reflection-probe managers and hears the
    /// active scene change (which applies the new scene's settings).
    static void InitializeClass();
    /// Creates the built-in textures the settings fall back on (CreateBuiltinTextures).
    static void PostInitializeClass();
    /// Stops hearing the scene change; destroys the light manager, then the reflection-probe manager.
    static void CleanupClass();

    // Shader state (RenderSettingsShaderState.cpp).

    /// The fog built-ins and keywords.
    void UpdateFog();
    /// The ambient, indirect specular and shadow-colour built-ins; each camera calls it before it draws.
    void SetupAmbient() const;
    /// Derives the ambient probe in use from the mode.
    void UpdateAmbientProbe();
    /// Derives the indirect specular colour from the stored probe and the reflection intensity.
    void UpdateIndirectSpecularColor();
    /// Hands the default reflection and its intensity to the reflection-probe manager.
    void ApplyDefaultReflection();
    /// "_HaloFalloff" in the global sheet: the halo texture or the built-in "QueltHalo".
    void ApplyHaloTexture();
    /// Sets up the halos (which = 1), the flares (2) or both (0) of every light.
    void UpdateLightHalosAndFlares(int32_t which);
    /// The light defaults of the global sheet, the spot cookie fallback, then the probe, fog, halo
    /// texture, halos and flares, default reflection and indirect specular colour, in that order.
    void ApplyAll();
    /// Fog is drawn: enabled, with a mode other than kFogNone.
    bool IsFogOn() const;
    /// 0 while fog is off (IsFogOn), else 1 - exp(-(m_FogDensity * distance)^2) whatever the fog mode.
    float ComputeExp2FogAmount(float distance) const;

    // Setters, each followed by what it re-applies.

    void SetFog(bool fog);                   // UpdateFog
    void SetFogColor(const ColorRGBAf& color);
    void SetFogMode(int32_t mode);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    void SetAmbientMode(int32_t mode);       // UpdateAmbientProbe
    void SetAmbientIntensity(float intensity);
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    /// Stores the probe and recomputes the indirect specular colour and the probe in use, unless
    /// every coefficient is within 0.00001 of the stored one.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    void SetSubtractiveShadowColor(const ColorRGBAf& color);  // nothing
    void SetHaloStrength(float strength);    // UpdateLightHalosAndFlares(1)
    void SetFlareStrength(float strength);   // UpdateLightHalosAndFlares(2)
    void SetFlareFadeSpeed(float speed);
    /// Stores the material (null: none), then refreshes the indirect specular colour; without a
    /// material and with the skybox reflection also drops the generated reflection and re-applies
    /// the default reflection.
    void SetSkybox(Material* material);
    /// Stores a light (null: none); nothing is re-applied.
    void SetSun(Object* light);
    /// Nothing when unchanged; else stores, re-applies the default reflection and the indirect
    /// specular colour.
    void SetReflectionIntensity(float intensity);
    void SetReflectionBounces(int32_t bounces);           // CheckConsistency
    void SetDefaultReflectionResolution(int32_t resolution);
    void SetDefaultReflectionMode(int32_t mode);          // ApplyDefaultReflection
    /// A cubemap or null.
    void SetCustomReflection(Texture* cubemap);
    /// The cubemap generated from the skybox (null: none); the reflection code sets it. Nothing is
    /// re-applied.
    void SetGeneratedSkyboxReflection(Texture* cubemap);
    void SetHaloTexture(Texture2D* texture);              // ApplyHaloTexture
    void SetSpotCookie(Texture2D* texture);               // nothing

    // Getters.

    bool GetFog() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    int32_t GetAmbientMode() const { return m_AmbientMode; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    /// As stored (gamma space).
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    /// The stored probe ("m_AmbientProbe").
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    /// The probe lighting reads, as UpdateAmbientProbe last derived it.
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    const ColorRGBAf& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int32_t GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    /// The skybox material, or null when there is none or it does not resolve.
    Material* GetSkyboxMaterial() const;
    /// The stored sun when it resolves (loaded on demand) to a light, else the light manager's
    /// main useful directional light; null while there is none. Lights are known through the
    /// lights subsystem's operations (LightScriptOperations).
    Object* GetSun() const;
    /// The default spot-light cookie, or null.
    Texture2D* GetSpotCookie() const;
    /// The halo falloff texture, or null.
    Texture2D* GetHaloTexture() const;
    /// The custom default reflection cubemap, or null.
    Texture* GetCustomReflection() const;
    /// The cubemap generated from the skybox, or null.
    Texture* GetGeneratedSkyboxReflection() const;

    /// The instance IDs the references hold (0: none).
    int32_t GetSkyboxMaterialID() const { return m_SkyboxMaterial; }
    int32_t GetSpotCookieID() const { return m_SpotCookie; }
    int32_t GetHaloTextureID() const { return m_HaloTexture; }
    int32_t GetCustomReflectionID() const { return m_CustomReflection; }
    int32_t GetGeneratedSkyboxReflectionID() const { return m_GeneratedSkyboxReflection; }
    int32_t GetSunID() const { return m_Sun; }

private:
    /// Points the spot cookie at the built-in "Soft.psd" (none when the data lack it).
    void UseBuiltinSpotCookie();
    /// The stored form's upgrades of data older than version 8, run after the fields are read.
    template<class TransferFunction>
    void UpgradeStoredVersion(TransferFunction& transfer);

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeInUse;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExponentialSquared;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    // References as instance IDs (0: none).
    int32_t m_SpotCookie = 0;
    int32_t m_HaloTexture = 0;
    int32_t m_SkyboxMaterial = 0;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = kReflectionFromSkybox;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    int32_t m_CustomReflection = 0;
    int32_t m_GeneratedSkyboxReflection = 0;
    int32_t m_Sun = 0;
    ColorRGBAf m_IndirectSpecularColor;
};

/// The active scene's render settings (manager slot 25), or null.
RenderSettings* GetRenderSettings();

/// 1 - exp(-(density * distance)^2): how much exponential-squared fog covers at that distance.
float ComputeExp2FogAmount(float density, float distance);
