// The stored form of LightmapSettings (version 11): the GI scene mapping, the light probes, the
// lightmaps, the mode of the shared record, the GI settings and the shadow-mask switch. Older data
// is converted by the type-checked read, in this order: up to version 3 the mode is 1; up to 1
// baked lightmaps are on and real-time ones off; up to 8 a mode above 1 becomes 1; up to 9 the
// shadow-mask switch comes from "m_ShadowMaskMode"; up to 10 from "m_UseShadowMask" when stored.
// A "LightmapData" up to version 1 keeps its directional map as "m_IndirectLightmap", and a
// "GISettings" up to version 1 its environment mode as the flag "m_DynamicEnv".
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMappingTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

namespace
{
struct LightmapTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
struct LightmapProbesReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<LightProbes>";
};

constexpr int32_t kLightmapDataVersion = 2;
constexpr int32_t kGISettingsVersion = 2;
// Each kLast constant is the newest version that still needs its conversion. Tested with
// IsVersionAtMost, 3 covers every version up to 3 and leaves 4 alone.
constexpr int32_t kLastUndirectedModeVersion = 3;
constexpr int32_t kLastBakedOnlyVersion = 1;
constexpr int32_t kLastUnclampedModeVersion = 8;
constexpr int32_t kLastShadowMaskModeVersion = 9;
constexpr int32_t kLastCapitalShadowMaskVersion = 10;

// True for the transfers that may change an ID: reads and the reference remap. For the others the
// caller's field is left untouched.
template<class TransferFunction>
constexpr bool kLightmapTransferWritesBack =
    TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>;

// The settings keep bare instance IDs, while the stored form wants a typed reference. The ID is
// therefore wrapped for the transfer, with `Names` supplying the type string, and copied back when
// the transfer may have changed it.
template<class Names, class TransferFunction>
void TransferLightmapReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<Names> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    if constexpr (kLightmapTransferWritesBack<TransferFunction>)
        instanceID = reference.m_InstanceID;
}
} // namespace

// This specialisation and the ones below must stay ahead of the code that instantiates
// LightmapSettings::Transfer, or the general templates would be picked for these types.
template<>
struct SerializeTraits<LightmapEntryIDs>
{
    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    static void Transfer(LightmapEntryIDs& data, TransferFunction& transfer)
    {
        transfer.SetVersion(kLightmapDataVersion);
        TransferLightmapReference<LightmapTextureReferenceNames>(transfer, data.lightmap, "m_Lightmap");
        TransferLightmapReference<LightmapTextureReferenceNames>(transfer, data.directionalLightmap, "m_DirLightmap");
        TransferLightmapReference<LightmapTextureReferenceNames>(transfer, data.shadowMask, "m_ShadowMask");
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            if (transfer.IsVersionAtMost(1))
            {
                // The old field is seeded with the value already read, and the result is taken
                // over just when the field was present. Data without "m_IndirectLightmap" thus
                // keeps what "m_DirLightmap" gave.
                StoredReference<LightmapTextureReferenceNames> indirect;
                indirect.m_InstanceID = data.directionalLightmap;
                transfer.Transfer(indirect, "m_IndirectLightmap");
                if (WasFieldRead(transfer))
                    data.directionalLightmap = indirect.m_InstanceID;
            }
        }
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightmapEntryIDs> = 36;

template<>
struct SerializeTraits<GISettings>
{
    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    static void Transfer(GISettings& data, TransferFunction& transfer)
    {
        transfer.SetVersion(kGISettingsVersion);
        transfer.Transfer(data.bounceScale, "m_BounceScale");
        transfer.Transfer(data.indirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(data.albedoBoost, "m_AlbedoBoost");
        transfer.Transfer(data.temporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(data.environmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(data.enableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(data.enableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            if (transfer.IsVersionAtMost(1))
            {
                // The flag and the mode run in opposite directions: true becomes mode 0 (dynamic),
                // false becomes mode 1. Starting from true makes data without the flag read as
                // dynamic.
                bool dynamicEnvironment = true;
                transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
                data.environmentLightingMode = dynamicEnvironment ? 0u : 1u;
            }
        }
    }
};
// Five four-byte fields make 20 bytes; the two flags and the padding added by Align bring them to
// 24.
template<>
inline constexpr size_t kTransferMinimumBytes<GISettings> = 24;
template<>
inline constexpr bool kTransferMayHoldReferences<GISettings> = false;

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    // A read fills a record of the settings' own; the other kinds must not unshare it.
    SharedLightmapData* data = TransferFunction::kIsReading ? &EnsureUniqueSharedData() : m_SharedData;

    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    TransferLightmapReference<LightmapProbesReferenceNames>(transfer, m_LightProbesInstanceID, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    // Remapping is concerned with references alone, and none of the fields below holds one, so it
    // ends here.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // The mode goes through a local, so that a transfer which is not a read doesn't write to a
        // record that render code may hold. Without a record the default mode is stored.
        int32_t mode = data != nullptr ? data->m_LightmapsMode : kDefaultLightmapsMode;
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(m_GISettings, "m_GISettings");
        transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
        if constexpr (TransferFunction::kIsReading)
            data->m_LightmapsMode = mode;
        // Conversion comes last because it corrects values that the read above has just put in
        // place.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            ConvertStoredVersion(transfer);
    }
}

// The steps are cumulative, and old data passes through several of them. Version 8 data with mode
// 2 skips the first two, has its mode lowered to 1, takes the shadow-mask switch from
// "m_ShadowMaskMode" and then from "m_UseShadowMask" if that was stored. Transfer has already made
// the record unique, so the call below returns the one it filled.
template<class TransferFunction>
void LightmapSettings::ConvertStoredVersion(TransferFunction& transfer)
{
    SharedLightmapData& data = EnsureUniqueSharedData();
    if (transfer.IsVersionAtMost(kLastUndirectedModeVersion))
        data.m_LightmapsMode = kLightmapsModeDirectional;
    if (transfer.IsVersionAtMost(kLastBakedOnlyVersion))
    {
        m_GISettings.enableBakedLightmaps = true;
        m_GISettings.enableRealtimeLightmaps = false;
    }
    if (transfer.IsVersionAtMost(kLastUnclampedModeVersion) && data.m_LightmapsMode > kLightmapsModeDirectional)
        data.m_LightmapsMode = kLightmapsModeDirectional;
    if (transfer.IsVersionAtMost(kLastShadowMaskModeVersion))
    {
        // Data without this field leaves the 0 in place and turns the switch off, although the
        // member's default is on.
        int32_t shadowMaskMode = 0;
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        m_UseShadowmask = shadowMaskMode > 0;
    }
    if (transfer.IsVersionAtMost(kLastCapitalShadowMaskVersion))
    {
        // The old name differs from "m_UseShadowmask" in its capital M, so it needs a read of its
        // own. This has to follow the step above: for data up to version 9 a stored
        // "m_UseShadowMask" then wins over "m_ShadowMaskMode", and an absent one leaves the
        // earlier result standing.
        bool useShadowMask = m_UseShadowmask;
        transfer.Transfer(useShadowMask, "m_UseShadowMask");
        if (WasFieldRead(transfer))
            m_UseShadowmask = useShadowMask;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LightmapSettings)
