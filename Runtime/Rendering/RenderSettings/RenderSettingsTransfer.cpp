// The stored form of the render settings and the upgrades of older versions.
#include <type_traits>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/SphericalHarmonicsL2Transfer.h"

namespace
{
/// Every colour node of the class carries this type-tree meta flag.
constexpr uint32_t kRenderSettingsColorNodeFlag = 0x200000;

// The stored versions each upgrade applies to (the stored version at most this).
constexpr int32_t kRenderSettingsSingleAmbientColorVersion = 1;
// Up to this version flat ambient kept its colour in the equator field; UpdateAmbientProbe now
// takes it from the sky colour.
constexpr int32_t kRenderSettingsFlatFromEquatorVersion = 4;
constexpr int32_t kRenderSettingsLinearIntensitiesVersion = 5;
constexpr int32_t kRenderSettingsUnscaledAmbientColorsVersion = 6;
// The limits are inclusive: data stored at version 7 still goes through the shadow colour step,
// data stored at 8 does not.
constexpr int32_t kRenderSettingsMixedShadowColorVersion = 7;

constexpr int32_t kRenderSettingsLinearColorSpace = 1;

// This and the three structs below supply the type string under which StoredReference stores an
// ID. The strings are part of the stored form, so changing one changes the layout.
struct RenderSettingsMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
struct RenderSettingsTexture2DReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
struct RenderSettingsCubemapReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Cubemap>";
};
struct RenderSettingsLightReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Light>";
};

/// Transfers the instance ID as a reference of the type `Names` gives, writing back what a
/// reading or remapping kind produced.
template<class Names, class TransferFunction>
void TransferRenderSettingsReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    // The member is a plain int32_t and would be transferred as a number; the wrapper makes it a
    // typed reference.
    StoredReference<Names> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    instanceID = reference.m_InstanceID;
}

// Alpha is scaled along with the colour: (0.8, 0.6, 0.4, 1) by 0.5 gives (0.4, 0.3, 0.2, 0.5).
void ScaleColor(ColorRGBAf& color, float factor)
{
    color = ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}
} // namespace

// One body serves every transfer kind, so the order of the calls and the name strings are the
// stored layout. A field that changes its name or meaning needs a higher kSerializedVersion and a
// step in UpgradeStoredVersion.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    // The bool before it takes less than an aligned unit; the padding lets the colour start on a
    // boundary.
    transfer.Align();
    TransferWithNodeFlag(transfer, m_FogColor, "m_FogColor", kRenderSettingsColorNodeFlag);
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    TransferWithNodeFlag(transfer, m_AmbientSkyColor, "m_AmbientSkyColor", kRenderSettingsColorNodeFlag);
    TransferWithNodeFlag(transfer, m_AmbientEquatorColor, "m_AmbientEquatorColor", kRenderSettingsColorNodeFlag);
    TransferWithNodeFlag(transfer, m_AmbientGroundColor, "m_AmbientGroundColor", kRenderSettingsColorNodeFlag);
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    TransferWithNodeFlag(transfer, m_SubtractiveShadowColor, "m_SubtractiveShadowColor", kRenderSettingsColorNodeFlag);
    TransferRenderSettingsReference<RenderSettingsMaterialReferenceNames>(transfer, m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    TransferRenderSettingsReference<RenderSettingsTexture2DReferenceNames>(transfer, m_HaloTexture, "m_HaloTexture");
    TransferRenderSettingsReference<RenderSettingsTexture2DReferenceNames>(transfer, m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    TransferRenderSettingsReference<RenderSettingsCubemapReferenceNames>(transfer, m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    TransferRenderSettingsReference<RenderSettingsCubemapReferenceNames>(transfer, m_GeneratedSkyboxReflection,
        "m_GeneratedSkyboxReflection");
    TransferRenderSettingsReference<RenderSettingsLightReferenceNames>(transfer, m_Sun, "m_Sun");
    // Stored although it is derived: UpdateIndirectSpecularColor overwrites it whenever ApplyAll
    // runs.
    TransferWithNodeFlag(transfer, m_IndirectSpecularColor, "m_IndirectSpecularColor", kRenderSettingsColorNodeFlag);
    // Only this kind compiles the call, so the others need not offer the version queries. It comes
    // last because the steps rework values that the transfers above have read.
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        UpgradeStoredVersion(transfer);
}

// The steps run from oldest to newest, and each builds on the results of the ones before, so their
// order matters. Data of version 5 skips the first two and passes through the remaining three;
// data of version 1 passes every version test.
template<class TransferFunction>
void RenderSettings::UpgradeStoredVersion(TransferFunction& transfer)
{
    if (transfer.IsVersionAtMost(kRenderSettingsSingleAmbientColorVersion))
    {
        // One ambient colour ("m_AmbientLight", once "m_Ambient"): flat ambient of that colour.
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        // If the old field is absent, the sky colour read above stands.
        if (WasFieldRead(transfer))
            m_AmbientSkyColor = ambient;
        m_AmbientMode = kAmbientFlat;
        // The next step also applies to version 1 and copies the equator over the sky; without
        // this line it would replace the colour just read.
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
    }
    if (transfer.IsVersionAtMost(kRenderSettingsFlatFromEquatorVersion) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionAtMost(kRenderSettingsLinearIntensitiesVersion))
    {
        // Intensities were stored as linear values; they are gamma values now.
        if (m_AmbientMode != kAmbientGradient && GetActiveColorSpace() == kRenderSettingsLinearColorSpace)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        // Unlike the ambient intensity, this is converted in every ambient mode and colour space.
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    // Has to follow the intensity conversion above, since it scales by the converted value. The
    // intensity itself is kept; UpdateAmbientProbe applies it only to the skybox probe, so the
    // colours are not scaled a second time.
    if (transfer.IsVersionAtMost(kRenderSettingsUnscaledAmbientColorsVersion))
    {
        // The intensity now scales the colours where they are stored.
        ScaleColor(m_AmbientSkyColor, m_AmbientIntensity);
        ScaleColor(m_AmbientEquatorColor, m_AmbientIntensity);
        ScaleColor(m_AmbientGroundColor, m_AmbientIntensity);
    }
    // The shadow colour was stored under another name; when that field is absent, the value
    // already read is kept.
    if (transfer.IsVersionAtMost(kRenderSettingsMixedShadowColorVersion))
    {
        ColorRGBAf shadow = m_SubtractiveShadowColor;
        transfer.Transfer(shadow, "m_MixedShadowColor");
        if (WasFieldRead(transfer))
            m_SubtractiveShadowColor = shadow;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(RenderSettings)
