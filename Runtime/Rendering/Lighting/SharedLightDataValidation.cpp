// The settings check of a light's shared record: an unusable cookie is dropped (only a non-square
// spot cookie is reported) and every setting is clamped into its range without a report. Stored
// lights and scripts both reach it, so nothing here trusts a value.
#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
void ValidateSharedLightCookie(SharedLightData& data)
{
    if (data.m_Cookie == 0)
        return;
    Object* object = ResolveInstanceID(data.m_Cookie);
    // A reference that resolves to nothing stays: the texture may come later.
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return;
    const Texture& cookie = static_cast<const Texture&>(*object);
    const bool isCubemap = cookie.GetTypeRecord() == Cubemap::GetClassTypeRecord();
    if (data.m_Type == kLightPoint ? !isCubemap : isCubemap)
    {
        data.m_Cookie = 0;
        return;
    }
    if (data.m_Type == kLightSpot && cookie.GetWidth() != cookie.GetHeight())
    {
        ReportLogEntry("Spotlight cookies must be square (width and height must be equal)", 0, __FILE__, __LINE__,
            kLogModeError, data.ownerInstanceID);
        data.m_Cookie = 0;
    }
}

float ClampSetting(float value, float lower, float upper)
{
    // NaN fails both comparisons; it becomes the lower bound.
    if (!(value >= lower))
        return lower;
    return value > upper ? upper : value;
}
} // namespace

void SharedLightData::CheckConsistency()
{
    ValidateSharedLightCookie(*this);

    m_Type = std::clamp<int32_t>(m_Type, kLightSpot, kLightArea);
    if (m_Lightmapping != kLightmappingMixed && m_Lightmapping != kLightmappingBaked &&
        m_Lightmapping != kLightmappingRealtime)
        m_Lightmapping = kLightmappingRealtime;
    if (m_Type == kLightArea)
        m_Lightmapping = kLightmappingBaked;

    m_Range = ClampSetting(m_Range, 0.0f, FLT_MAX);
    m_Intensity = ClampSetting(m_Intensity, 0.0f, FLT_MAX);
    m_AreaSize.x = ClampSetting(m_AreaSize.x, 0.0f, FLT_MAX);
    m_AreaSize.y = ClampSetting(m_AreaSize.y, 0.0f, FLT_MAX);
    m_SpotAngle = ClampSetting(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = ClampSetting(m_CookieSize, 0.0f, FLT_MAX);
    m_Shadows.m_Bias = ClampSetting(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = ClampSetting(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    m_Shadows.m_NearPlane = ClampSetting(m_Shadows.m_NearPlane, std::min(0.01f * m_Range, 0.1f), 10.0f);
    m_Shadows.m_Strength = ClampSetting(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_BounceIntensity = ClampSetting(m_BounceIntensity, 0.0f, FLT_MAX);
}
