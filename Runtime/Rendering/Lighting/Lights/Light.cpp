/*
 * Keeps a light's settings in a reference-counted SharedLightData record and passes changes on to
 * the light manager, the halo list and the flare manager. Setters write through
 * EnsureUniqueLightData, which first copies a record that someone else also holds, so a reader
 * keeps the values it started with. Setters whose values feed derived data then call
 * OnSettingChanged, which recomputes them and refreshes halo and flare. AddToManager enters the
 * light in the manager and RemoveFromManager takes out light, halo and flare. A halo handle of 0
 * and a flare handle of -1 mean that there is no entry.
 */
#include "Runtime/Rendering/Lighting/Lights/Light.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/LightAnimatedProperties.h"
#include "Runtime/Rendering/Lighting/Lights/LightFalloffOperations.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Light, 108, &Light::InitializeClass, nullptr, &Light::CleanupClass)

namespace
{
constexpr int32_t kLightLinearColorSpace = 1;

// The flare and halo colour: the shader record's, which is linear in a linear colour space.
ColorRGBAf LightGammaColor(const SharedLightData& data)
{
    ColorRGBAf color = data.shaderRecord.color;
    // Only red, green and blue are converted; alpha passes through unchanged.
    if (GetActiveColorSpace() == kLightLinearColorSpace)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return color;
}

// A halo colour channel as the packed colour stores it.
float LightHaloChannel(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    // Rounds to the nearest of 256 steps: 0.5 becomes 127.5 + 0.5 = 128, and so 128 / 255, about
    // 0.502.
    return float(int32_t(clamped * 255.0f + 0.5f)) / 255.0f;
}

// Null for a light without a game object, so callers check the result before they use it.
Transform* LightTransform(const Light& light)
{
    const GameObject* gameObject = light.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

// The light owns the record's first reference, the one that EnsureUniqueLightData counts for a
// light outside the manager.
Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Data(SharedLightData::Create(label))
{
}

// The manager entries go with RemoveFromManager and the record with ReleaseBeforeDestroy; a light
// destroyed without either (a failed load) still must not leak its record.
Light::~Light()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void Light::InitializeClass()
{
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterLightAnimatedProperties();
}

void Light::CleanupClass()
{
    CleanupLightAnimatedProperties();
}

bool Light::IsActiveAndEnabled() const
{
    return IsAddedToManager();
}

// Call this before each write to the record. Example: a light in the manager accounts for 2
// references; a reader holding a third makes the count 3, so the light moves to a copy and the
// reader keeps the old record. Don't keep the returned reference across calls that may unshare
// again, since m_Data can then point elsewhere.
SharedLightData& Light::EnsureUniqueLightData()
{
    // The manager's reference is the list's, not a reader's: it never makes the record shared.
    const int32_t ownReferences = m_InLightManager ? 2 : 1;
    if (m_Data->GetReferenceCount() != ownReferences)
        UnshareLightData();
    return *m_Data;
}

void Light::UnshareLightData()
{
    SharedLightData* copy = SharedLightData::CreateCopy(*m_Data);
    // Without memory for a copy the light keeps writing the shared record rather than lose the
    // change; readers then see it a frame early.
    if (copy == nullptr)
        return;
    if (m_InLightManager)
    {
        // The manager finds its entry by the old pointer, so the swap has to come before the
        // Release below, which may free that record.
        if (LightManager* manager = GetLightManager())
            manager->ReplaceLight(m_Data, copy);
    }
    m_Data->Release();
    m_Data = copy;
}

void Light::Reset()
{
    Super::Reset();
    EnsureUniqueLightData().Reset();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    EnsureUniqueLightData().CheckConsistency();
}

void Light::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    SharedLightData& data = EnsureUniqueLightData();
    data.ownerInstanceID = GetInstanceID();
    // Matrices are refreshed here only when bit 0 of the mode is clear and the light is already in
    // the manager; a light that is added later gets them in AddToManager.
    if ((mode & 1) == 0 && IsActiveAndEnabled())
    {
        if (Transform* transform = LightTransform(*this))
            data.UpdateMatrices(*transform);
    }
    OnSettingChanged();
    m_Data->UpdateCookieData();
}

void Light::ReleaseBeforeDestroy()
{
    if (m_Data == nullptr)
        return;
    // Release gives up only this light's reference, and a reader may keep the record alive, so the
    // command buffers are taken off first. RemoveFromManager has to run before this method,
    // because it still passes m_Data to the manager.
    m_Data->RemoveAllCommandBuffers();
    m_Data->Release();
    m_Data = nullptr;
}

void Light::AddToManager()
{
    m_Data->ownerInstanceID = GetInstanceID();
    Transform* transform = LightTransform(*this);
    if (transform != nullptr)
        EnsureUniqueLightData().UpdateMatrices(*transform);
    if (LightManager* manager = GetLightManager())
    {
        // The matrices are set before this, so the manager receives a record that is already
        // placed. The flag is raised only when a manager took the light, because
        // EnsureUniqueLightData then expects a second reference.
        manager->AddLight(m_Data);
        m_InLightManager = true;
        if (transform != nullptr)
            manager->WatchTransform(*transform, true);
    }
    UpdateHalo();
    UpdateFlare();
}

// Each part is undone only if its flag or handle says it exists, and the marker is then reset, so
// a second call finds nothing to do.
void Light::RemoveFromManager()
{
    if (m_InLightManager)
    {
        if (LightManager* manager = GetLightManager())
        {
            manager->RemoveLight(m_Data);
            if (Transform* transform = LightTransform(*this))
                manager->WatchTransform(*transform, false);
        }
        m_InLightManager = false;
    }
    if (m_HaloHandle != 0)
    {
        if (HaloList* list = GetHaloList())
            list->Remove(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        // Asks for an existing manager only, so that removing a light, perhaps during shutdown,
        // does not create one.
        if (FlareManager* manager = FlareManager::GetIfCreated())
            manager->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// The order matters: hasCookie is read from cookieTextureID after UpdateCookieData has run, and
// halo and flare come last because they read the record's area range and shader colour.
void Light::OnSettingChanged()
{
    SharedLightData& data = EnsureUniqueLightData();
    data.UpdateCookieData();
    data.hasCookie = data.cookieTextureID != 0 ? 1 : 0;
    data.PrecalcDerivedValues();
    UpdateHalo();
    UpdateFlare();
}

// Leaves halo and flare alone: both were given the transform itself, by ID or by pointer, and not
// a position that would go stale.
void Light::RefreshTransformData()
{
    SharedLightData& data = EnsureUniqueLightData();
    if (Transform* transform = LightTransform(*this))
        data.UpdateMatrices(*transform);
    data.PrecalcDerivedValues();
}

void Light::SetType(int32_t type)
{
    SharedLightData& data = EnsureUniqueLightData();
    data.m_Type = type;
    // Area lights are forced to baked. Switching back to another type does not bring the earlier
    // lightmapping mode back.
    if (type == kLightArea)
        data.m_Lightmapping = kLightmappingBaked;
    OnSettingChanged();
}

void Light::SetColor(const ColorRGBAf& color)
{
    EnsureUniqueLightData().m_Color = color;
    OnSettingChanged();
}

void Light::SetIntensity(float intensity)
{
    EnsureUniqueLightData().m_Intensity = std::max(intensity, 0.0f);
    OnSettingChanged();
}

void Light::SetRange(float range)
{
    EnsureUniqueLightData().m_Range = std::max(range, 0.0f);
    OnSettingChanged();
}

void Light::SetSpotAngle(float angle)
{
    SharedLightData& data = EnsureUniqueLightData();
    data.m_SpotAngle = angle;
    // Limits are left to the record's CheckConsistency, which must run before OnSettingChanged
    // derives values from the angle.
    data.CheckConsistency();
    OnSettingChanged();
}

void Light::SetCookieSize(float size)
{
    SharedLightData& data = EnsureUniqueLightData();
    data.m_CookieSize = size;
    data.CheckConsistency();
    OnSettingChanged();
}

void Light::SetCookie(Texture* cookie)
{
    // Setting the same cookie again returns before EnsureUniqueLightData, so it never costs a copy
    // of the record. A stored ID of 0 skips this test, because a null cookie would otherwise be
    // compared with the lookup of an empty ID.
    if (m_Data->m_Cookie != 0 && ResolveInstanceID(m_Data->m_Cookie) == static_cast<Object*>(cookie))
        return;
    SharedLightData& data = EnsureUniqueLightData();
    data.SetCookie(cookie);
    data.CheckConsistency();
    OnSettingChanged();
}

void Light::SetShadows(int32_t shadowType)
{
    EnsureUniqueLightData().m_Shadows.m_Type = shadowType;
}

void Light::SetDrawHalo(bool drawHalo)
{
    EnsureUniqueLightData().m_DrawHalo = drawHalo ? 1 : 0;
    UpdateHalo();
}

// Both indices go back to -1 whichever way the switch is set, so nothing from an earlier bake
// stays behind; only the mask depends on the argument.
void Light::SetAlreadyLightmapped(bool lightmapped)
{
    LightBakingOutput& output = EnsureUniqueLightData().m_BakingOutput;
    output.probeOcclusionLightIndex = -1;
    output.occlusionMaskChannel = -1;
    output.lightmappingMask = lightmapped ? int32_t(kLightBakeTypeArea) : 0;
}

void Light::SetFlare(int32_t flareID)
{
    // The flare ID lives in the light and not in the shared record, so no copy is needed. An
    // inactive light just stores it, and AddToManager creates the flare later.
    if (flareID == m_Flare)
        return;
    m_Flare = flareID;
    if (IsActiveAndEnabled())
        UpdateFlare();
}

Flare* Light::GetFlare() const
{
    return static_cast<Flare*>(ResolveReferenceOfClass(m_Flare, Flare::GetClassTypeRecord()));
}

// For an area light this is the derived areaRange, so it can differ from the value last given to
// SetRange.
float Light::GetRange() const
{
    return m_Data->m_Type == kLightArea ? m_Data->areaRange : m_Data->m_Range;
}

bool Light::SetFalloffTable(const float* values, int32_t count)
{
    return SetLightFalloffTable(EnsureUniqueLightData().falloff, values, count);
}

bool Light::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (buffer == nullptr)
    {
        ReportLogEntry("null CommandBuffer passed to Light.AddCommandBuffer", 0, __FILE__, __LINE__, kLogModeError,
            GetInstanceID());
        return false;
    }
    SharedLightData& data = EnsureUniqueLightData();
    // False can mean either that the record has no command buffer holder or that the holder turned
    // the buffer down.
    return data.m_CommandBuffers != nullptr && data.m_CommandBuffers->AddCommandBuffer(event, buffer, mask);
}

void Light::UpdateHalo()
{
    HaloList* list = GetHaloList();
    const GameObject* gameObject = GetGameObjectPtr();
    // Doubles as the removal path: when the halo is switched off or the light is inactive, the
    // entry is taken out. The handle is cleared even if the list is gone, so a stale one is never
    // used later.
    if (m_Data == nullptr || m_Data->m_DrawHalo == 0 || !IsActiveAndEnabled() || list == nullptr ||
        gameObject == nullptr)
    {
        if (m_HaloHandle != 0 && list != nullptr)
            list->Remove(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings the strength is 0, which gives the halo size 0 and a black colour.
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
    const float gammaStrength = LinearToGammaSpace(strength);
    const ColorRGBAf color = LightGammaColor(*m_Data);
    HaloEntry entry;
    const Transform* transform = gameObject->GetTransform();
    entry.transformID = transform != nullptr ? transform->GetInstanceID() : 0;
    entry.color = ColorRGBAf(LightHaloChannel(color.r * gammaStrength), LightHaloChannel(color.g * gammaStrength),
        LightHaloChannel(color.b * gammaStrength), LightHaloChannel(color.a * gammaStrength));
    // Example: strength 0.5 and range 10 give size 5. An area light with areaRange 10 and an area
    // of 2 by 4 gives 0.5 * 10 * 4 = 20, from its longer side.
    float size = strength * m_Data->m_Range;
    if (m_Data->m_Type == kLightArea)
        size = strength * m_Data->areaRange * std::max(m_Data->m_AreaSize.x, m_Data->m_AreaSize.y);
    entry.size = size;
    // Layer 5 gives the mask 32. The & 31 keeps the shift within the 32 bits, where a larger one
    // would be undefined.
    entry.layerMask = 1u << (gameObject->GetLayer() & 31);
    if (m_HaloHandle == 0)
    {
        m_HaloHandle = list->Add(entry);
        return;
    }
    if (HaloEntry* existing = list->Find(m_HaloHandle))
    {
        // The whole entry is overwritten next, so the handle is copied in first; otherwise the
        // list could no longer find this halo by it.
        entry.handle = m_HaloHandle;
        *existing = entry;
    }
}

void Light::UpdateFlare()
{
    const Flare* flare = GetFlare();
    const GameObject* gameObject = GetGameObjectPtr();
    // Like UpdateHalo, this also removes: a light that lost its flare or went inactive gives up
    // its entry here.
    if (flare == nullptr || !IsActiveAndEnabled() || gameObject == nullptr || m_Data == nullptr)
    {
        if (m_FlareHandle != -1)
        {
            if (FlareManager* manager = FlareManager::GetIfCreated())
                manager->DeleteFlare(m_FlareHandle);
        }
        m_FlareHandle = -1;
        return;
    }
    if (LightManager* lights = GetLightManager())
        lights->UpdateLight(*this);
    FlareManager& manager = FlareManager::Get();
    // An existing handle is reused, so repeated setting changes update one flare and don't add
    // more.
    if (m_FlareHandle == -1)
        m_FlareHandle = manager.AddFlare();
    const RenderSettings* settings = GetRenderSettings();
    // Unlike the halo, a flare stays visible without render settings: strength falls back to 1 and
    // fade speed to 3.
    const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    manager.UpdateFlare(m_FlareHandle, flare, gameObject->GetTransform(), m_Data->m_Type == kLightDirectional,
        LightGammaColor(*m_Data), strength, fadeSpeed, 1u << (gameObject->GetLayer() & 31), 6u);
}

Light* Light::FindLightOfData(const SharedLightData& data)
{
    Object* object = ResolveReferenceOfClass(data.ownerInstanceID, GetClassTypeRecord());
    if (object == nullptr)
        return nullptr;
    Light* light = static_cast<Light*>(object);
    // The owner ID alone is not enough: after UnshareLightData the old record still names this
    // light, although the light now uses the copy. Comparing the pointers gives null for such an
    // outdated record.
    return light->m_Data == &data ? light : nullptr;
}
