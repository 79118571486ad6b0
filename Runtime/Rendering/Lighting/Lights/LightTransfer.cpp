// The stored form of Light (version 8): the behaviour's fields, then the settings of its shared
// record in their stored order. Older data is converted by the type-checked read: a version 2 or
// older spot has no cookie size (twice the spot angle stands in), version 6 or older stores the
// baked state as one flag, version 5 or older stores half the intensity (in gamma space), and
// version 7 or older has no colour temperature.
//
// The falloff samples are not stored: every read or remap puts the record back on the default
// table. Writing leaves the record alone, as a record shared with a frame in flight must not
// change and the written bytes do not depend on the table.
#include <type_traits>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/LightFalloffOperations.h"
#include "Runtime/Rendering/Lighting/Lights/LightSettingsTransfer.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
struct LightTransferTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};
struct LightTransferFlareNames
{
    static constexpr const char* kTypeString = "PPtr<Flare>";
};

constexpr int32_t kLightLastUnsizedCookieVersion = 2;
constexpr int32_t kLightLastHalfIntensityVersion = 5;
constexpr int32_t kLightLastLightmappedFlagVersion = 6;
constexpr int32_t kLightLastUntemperedVersion = 7;
constexpr int32_t kLightTransferLinearColorSpace = 1;
} // namespace

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLightStoredVersion);
    constexpr bool kChangesRecord =
        TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    constexpr bool kConverts = std::is_same_v<TransferFunction, TypeCheckedReadTransfer>;
    SharedLightData& data = kChangesRecord ? EnsureUniqueLightData() : *m_Data;

    transfer.Transfer(data.m_Type, "m_Type");
    transfer.Transfer(data.m_Color, "m_Color");
    transfer.Transfer(data.m_Intensity, "m_Intensity");
    transfer.Transfer(data.m_Range, "m_Range");
    transfer.Transfer(data.m_SpotAngle, "m_SpotAngle");
    bool unsizedCookie = false;
    if constexpr (kConverts)
        unsizedCookie = transfer.IsVersionAtMost(kLightLastUnsizedCookieVersion);
    if (unsizedCookie)
        data.m_CookieSize = 2.0f * data.m_SpotAngle;
    else
        transfer.Transfer(data.m_CookieSize, "m_CookieSize");
    transfer.Transfer(data.m_Shadows, "m_Shadows");

    StoredReference<LightTransferTextureNames> cookie;
    cookie.m_InstanceID = data.m_Cookie;
    transfer.Transfer(cookie, "m_Cookie");
    if constexpr (kChangesRecord)
        data.m_Cookie = cookie.m_InstanceID;

    bool drawHalo = data.m_DrawHalo != 0;
    transfer.Transfer(drawHalo, "m_DrawHalo");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        data.m_DrawHalo = drawHalo ? 1 : 0;

    transfer.Transfer(data.m_BakingOutput, "m_BakingOutput");
    if constexpr (kConverts)
    {
        if (transfer.IsVersionAtMost(kLightLastLightmappedFlagVersion))
        {
            bool actuallyLightmapped = data.m_BakingOutput.lightmappingMask != 0;
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
            transfer.Align();
            data.m_BakingOutput.probeOcclusionLightIndex = -1;
            data.m_BakingOutput.occlusionMaskChannel = -1;
            data.m_BakingOutput.lightmappingMask = actuallyLightmapped ? int32_t(kLightBakeTypeArea) : 0;
        }
    }

    StoredReference<LightTransferFlareNames> flare;
    flare.m_InstanceID = m_Flare;
    transfer.Transfer(flare, "m_Flare");
    if constexpr (kChangesRecord)
        m_Flare = flare.m_InstanceID;

    transfer.Transfer(data.m_RenderMode, "m_RenderMode");
    BitField cullingMask;
    cullingMask.m_Bits = data.m_CullingMask;
    transfer.Transfer(cullingMask, "m_CullingMask");
    if constexpr (TransferFunction::kIsReading)
        data.m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(data.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(data.m_AreaSize, "m_AreaSize");
    transfer.Transfer(data.m_BounceIntensity, "m_BounceIntensity");
    if constexpr (kChangesRecord)
        SetLightFalloffToDefault(data.falloff);
    transfer.Transfer(data.m_ColorTemperature, "m_ColorTemperature");
    bool useTemperature = data.m_UseColorTemperature != 0;
    transfer.Transfer(useTemperature, "m_UseColorTemperature");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        data.m_UseColorTemperature = useTemperature ? 1 : 0;

    if constexpr (kConverts)
    {
        if (transfer.IsVersionAtMost(kLightLastHalfIntensityVersion))
        {
            data.m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == kLightTransferLinearColorSpace)
                data.m_Intensity = LinearToGammaSpace(data.m_Intensity);
        }
        if (transfer.IsVersionAtMost(kLightLastUntemperedVersion))
        {
            data.m_ColorTemperature = 6570.0f;
            data.m_UseColorTemperature = 0;
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Light)
