#pragma once
// A light as each stored version 1 to 8 laid it out: the behaviour's fields, then the settings,
// without the cookie size up to version 2, with the baked state as one flag in place of the
// baking result up to version 6 and without the colour temperature up to version 7. The tests,
// the fixture writer's fuzz seeds and the light read fuzz target write and read old data with it.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Lighting/Lights/LightSettingsTransfer.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

struct StoredLightTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};
struct StoredLightFlareNames
{
    static constexpr const char* kTypeString = "PPtr<Flare>";
};

struct StoredLightLayout
{
    int32_t version = 8;
    StoredReference<GameObjectReferenceNames> gameObject;
    bool enabled = true;
    int32_t type = kLightSpot;
    ColorRGBAf color{1.0f, 0.5f, 0.25f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    ShadowSettings shadows;
    StoredReference<StoredLightTextureNames> cookie;
    bool drawHalo = false;
    LightBakingOutput bakingOutput;
    bool actuallyLightmapped = false;
    StoredReference<StoredLightFlareNames> flare;
    int32_t renderMode = 0;
    BitField cullingMask;
    int32_t lightmapping = kLightmappingRealtime;
    Vector2f areaSize{1.0f, 1.0f};
    float bounceIntensity = 1.0f;
    float colorTemperature = 3000.0f;
    bool useColorTemperature = true;

    StoredLightLayout() { cullingMask.m_Bits = 0xFFFFFFFFu; }

    static const char* GetTypeString() { return "Light"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(cookie, "m_Cookie");
        transfer.Transfer(drawHalo, "m_DrawHalo");
        transfer.Align();
        if (version > 6)
            transfer.Transfer(bakingOutput, "m_BakingOutput");
        else
        {
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
            transfer.Align();
        }
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(lightmapping, "m_Lightmapping");
        transfer.Transfer(areaSize, "m_AreaSize");
        transfer.Transfer(bounceIntensity, "m_BounceIntensity");
        if (version > 7)
        {
            transfer.Transfer(colorTemperature, "m_ColorTemperature");
            transfer.Transfer(useColorTemperature, "m_UseColorTemperature");
            transfer.Align();
        }
    }
};
