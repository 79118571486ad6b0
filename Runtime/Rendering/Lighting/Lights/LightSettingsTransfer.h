/*
 * Defines the field names and order in which shadow and baking settings are stored, using one
 * function for every transfer kind. Light::Transfer reaches them when it transfers m_Shadows and
 * m_BakingOutput.
 */
#pragma once
// The stored forms of the light's nested settings: "ShadowSettings" and "LightBakingOutput".
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<ShadowSettings>
{
    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    static void Transfer(ShadowSettings& data, TransferFunction& transfer)
    {
        // Changing the order or a name here changes the stored form, so existing data would then
        // need a conversion in Light::Transfer.
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_Resolution, "m_Resolution");
        transfer.Transfer(data.m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(data.m_Strength, "m_Strength");
        transfer.Transfer(data.m_Bias, "m_Bias");
        transfer.Transfer(data.m_NormalBias, "m_NormalBias");
        transfer.Transfer(data.m_NearPlane, "m_NearPlane");
    }
};

template<>
struct SerializeTraits<LightBakingOutput>
{
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    static void Transfer(LightBakingOutput& data, TransferFunction& transfer)
    {
        // For version 6 or older data, Light::Transfer overwrites all three after this runs: both
        // indices become -1 and the mask follows the old lightmapped flag.
        transfer.Transfer(data.probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(data.occlusionMaskChannel, "occlusionMaskChannel");
        transfer.Transfer(data.lightmappingMask, "lightmappingMask");
    }
};
