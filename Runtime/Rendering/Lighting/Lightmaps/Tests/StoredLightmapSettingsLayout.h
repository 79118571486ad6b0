#pragma once
// Lightmap settings as each stored version laid them out: the GI scene mapping, the probes, the
// lightmaps ("LightmapData" version 1 with "m_IndirectLightmap", or 2), the mode, the GI settings
// ("GISettings" version 1 with "m_DynamicEnv", or 2), the shadow-mask switch, and the older
// shadow-mask fields ("m_ShadowMaskMode" up to version 9, "m_UseShadowMask" up to 10). The tests
// and the fuzz seeds write old data with it.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMappingTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

struct StoredLightmapTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
struct StoredLightmapProbesNames
{
    static constexpr const char* kTypeString = "PPtr<LightProbes>";
};

/// The shape every lightmap entry of a layout takes: a type tree describes an array by a
/// default-made element, so the entries' version and fields are set for all at once.
struct StoredLightmapDataShape
{
    int32_t version = 2;
    bool withIndirect = false;

    static StoredLightmapDataShape& Current()
    {
        static StoredLightmapDataShape s_Shape;
        return s_Shape;
    }
};

/// Gives the entries made while it lives its shape, and restores the default after.
struct ScopedStoredLightmapDataShape
{
    ScopedStoredLightmapDataShape(int32_t version, bool withIndirect)
    {
        StoredLightmapDataShape::Current() = StoredLightmapDataShape {version, withIndirect};
    }
    ~ScopedStoredLightmapDataShape() { StoredLightmapDataShape::Current() = StoredLightmapDataShape(); }
};

struct StoredLightmapDataLayout
{
    int32_t version = StoredLightmapDataShape::Current().version;
    StoredReference<StoredLightmapTextureNames> lightmap;
    StoredReference<StoredLightmapTextureNames> directional;
    StoredReference<StoredLightmapTextureNames> shadowMask;
    bool withIndirect = StoredLightmapDataShape::Current().withIndirect;
    StoredReference<StoredLightmapTextureNames> indirect;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmap, "m_Lightmap");
        transfer.Transfer(directional, "m_DirLightmap");
        transfer.Transfer(shadowMask, "m_ShadowMask");
        if (withIndirect)
            transfer.Transfer(indirect, "m_IndirectLightmap");
    }
};

struct StoredGISettingsLayout
{
    int32_t version = 2;
    float bounceScale = 1.0f;
    float indirectOutputScale = 1.0f;
    float albedoBoost = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
    uint32_t environmentLightingMode = 0;
    bool enableBakedLightmaps = true;
    bool enableRealtimeLightmaps = true;
    bool withDynamicEnvironment = false;
    bool dynamicEnvironment = true;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(bounceScale, "m_BounceScale");
        transfer.Transfer(indirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(albedoBoost, "m_AlbedoBoost");
        transfer.Transfer(temporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        if (version > 1)
            transfer.Transfer(environmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(enableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(enableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        if (withDynamicEnvironment)
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        transfer.Align();
    }
};

struct StoredLightmapSettingsLayout
{
    int32_t version = 11;
    EnlightenSceneMapping mapping;
    StoredReference<StoredLightmapProbesNames> probes;
    std::vector<StoredLightmapDataLayout> lightmaps;
    int32_t mode = 1;
    StoredGISettingsLayout gi;
    bool useShadowmask = true;
    bool withShadowMaskMode = false;
    int32_t shadowMaskMode = 0;
    bool withCapitalShadowMask = false;
    bool capitalShadowMask = false;

    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mapping, "m_EnlightenSceneMapping");
        transfer.Transfer(probes, "m_LightProbes");
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Align();
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(gi, "m_GISettings");
        if (version > 10)
            transfer.Transfer(useShadowmask, "m_UseShadowmask");
        if (withShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (withCapitalShadowMask)
            transfer.Transfer(capitalShadowMask, "m_UseShadowMask");
        transfer.Align();
    }
};
