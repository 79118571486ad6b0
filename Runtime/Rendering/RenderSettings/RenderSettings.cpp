/*
 * Gives a scene's render settings their defaults, limits and resolved references, and runs the
 * class-wide setup they depend on. Values reach the shader state through ApplyAll, which is called
 * here when the active scene changes and when the active instance's loaded state is applied with
 * mode 0. References are kept as instance IDs and looked up at each call of a getter, so those
 * getters can return null. The light and reflection-probe managers and the scene-change callback
 * are set up and removed in matching class hooks.
 */
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(RenderSettings, 104, &RenderSettings::InitializeClass,
    &RenderSettings::PostInitializeClass, &RenderSettings::CleanupClass)

namespace
{
constexpr PersistentTypeID kCubemapClassID = 89;
/// The built-in resource that serves as the default spot-light cookie.
constexpr const char* kDefaultSpotCookieName = "Soft.psd";

const ColorRGBAf kDefaultAmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f);
const ColorRGBAf kDefaultAmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f);
const ColorRGBAf kDefaultAmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f);
const ColorRGBAf kDefaultSubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f);
const ColorRGBAf kDefaultFogColor(0.5f, 0.5f, 0.5f, 1.0f);

/// The smallest gap the fog end keeps above its start.
constexpr float kMinimumLinearFogRange = 0.01f;
constexpr int32_t kMinimumReflectionResolution = 2;
constexpr int32_t kMinimumReflectionBounces = 1;
constexpr int32_t kMaximumReflectionBounces = 5;

// The arguments go unused: the settings come from the manager slot, so the slot has to name the
// new scene's settings before this callback runs.
void ApplyRenderSettingsOfNewActiveScene(SceneRecord* previous, SceneRecord* scene)
{
    (void)previous;
    (void)scene;
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplyAll();
}

Texture* ResolveCubemap(int32_t instanceID)
{
    // Cubemaps are found by class ID and handed out as their Texture base. The class passed here
    // is what the cast rests on, so the two must change together.
    return static_cast<Texture*>(ResolveReferenceOfClass(instanceID, GetClassCatalogueRecord(kCubemapClassID)));
}

Texture2D* ResolveTexture2D(int32_t instanceID)
{
    return static_cast<Texture2D*>(ResolveReferenceOfClass(instanceID, Texture2D::GetClassTypeRecord()));
}
} // namespace

RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Reset leaves both probes alone, so they get their starting value here.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInUse.SetZero();
}

RenderSettings::~RenderSettings() = default;

// The assignments change stored fields alone; ApplyAll has to run before the defaults show in the
// shader state.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = kDefaultAmbientSkyColor;
    m_AmbientEquatorColor = kDefaultAmbientEquatorColor;
    m_AmbientGroundColor = kDefaultAmbientGroundColor;
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = kDefaultSubtractiveShadowColor;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExponentialSquared;
    m_FogColor = kDefaultFogColor;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    UseBuiltinSpotCookie();
    m_HaloTexture = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kReflectionFromSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = 0;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::UseBuiltinSpotCookie()
{
    // The instance ID alone: nothing is loaded, and a data folder without the texture gives none
    // (without the message a load of a missing resource reports).
    m_SpotCookie = GetBuiltinResourceRegistry().FindInstanceID(Texture2D::GetClassTypeRecord(),
        core::string(kDefaultSpotCookieName));
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // std::clamp would pass a NaN through; these comparisons turn it into the lower bound.
    m_FogDensity = m_FogDensity > 1.0f ? 1.0f : (m_FogDensity >= 0.0f ? m_FogDensity : 0.0f);
    m_HaloStrength = m_HaloStrength > 1.0f ? 1.0f : (m_HaloStrength >= 0.0f ? m_HaloStrength : 0.0f);
    // Raises 1 or a negative value to 2; no upper limit is set here.
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, kMinimumReflectionResolution);
    // The start wins: start 50 with end 20 keeps the start and moves the end to 50.01.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + kMinimumLinearFogRange;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, kMinimumReflectionBounces, kMaximumReflectionBounces);
}

void RenderSettings::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Shader state is shared, so settings loaded for a scene that is not active must not overwrite
    // it; theirs are applied by the scene-change callback once that scene becomes active.
    if (mode == 0 && GetRenderSettings() == this)
        ApplyAll();
}

void RenderSettings::InitializeClass()
{
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbes();
    // Registered last, so that a scene change finds both managers in place.
    GetCallbackRegistry().activeSceneChanged.Register(&ApplyRenderSettingsOfNewActiveScene);
}

void RenderSettings::PostInitializeClass()
{
    CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // Undone first and with the same function as in InitializeClass; otherwise a scene change
    // could run ApplyAll against managers already destroyed.
    GetCallbackRegistry().activeSceneChanged.Unregister(&ApplyRenderSettingsOfNewActiveScene);
    DestroyLightManager();
    DestroyReflectionProbes();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return static_cast<Material*>(ResolveReferenceOfClass(m_SkyboxMaterial, Material::GetClassTypeRecord()));
}

Object* RenderSettings::GetSun() const
{
    LightScriptOperations* operations = GetLightScriptOperations();
    Object* sun = operations != nullptr ? ResolveInstanceID(m_Sun) : nullptr;
    // A non-null sun implies non-null operations, because the lookup above is skipped without
    // them. A stored object that is no light fails this test and falls through to the search
    // below.
    if (sun != nullptr && operations->GetLightData(*sun) != nullptr)
        return sun;
    const LightManager* lights = GetLightManager();
    return lights != nullptr ? lights->FindMainDirectionalLight(true) : nullptr;
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return ResolveTexture2D(m_SpotCookie);
}

Texture2D* RenderSettings::GetHaloTexture() const
{
    return ResolveTexture2D(m_HaloTexture);
}

Texture* RenderSettings::GetCustomReflection() const
{
    return ResolveCubemap(m_CustomReflection);
}

Texture* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return ResolveCubemap(m_GeneratedSkyboxReflection);
}

// Follows the slot's present occupant, which lets ApplyLoadedState tell whether its own object is
// the active one; a null answer means that there is nothing to apply.
RenderSettings* GetRenderSettings()
{
    // The table keeps only objects of the slot's class or derived from it.
    return static_cast<RenderSettings*>(GetGlobalManagerByIndex(kGlobalManagerRenderSettings));
}
