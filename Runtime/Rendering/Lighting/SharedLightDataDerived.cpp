// The values a light's shared record derives from its settings: the final colour, the spot cone
// values, the area range, the shader record and the cookie's texture data.
#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
constexpr int32_t kSharedLightGammaColorSpace = 0;
constexpr int32_t kSharedLightLinearColorSpace = 1;

// The setting decides whether intensity scales the colour after or before the conversion to
// linear. For a channel of 0.5 at intensity 2, the first way gives about 0.21 * 2 = 0.43, the
// second converts 1.0 and gives 1. Colour temperature counts only in the first; missing settings
// select the second. Alpha is scaled but not converted.
ColorRGBAf ComputeSharedLightFinalColor(const SharedLightData& data)
{
    const float intensity = data.m_Intensity;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings != nullptr && settings->GetLightsUseLinearIntensity())
    {
        ColorRGBAf filter(1.0f, 1.0f, 1.0f, 1.0f);
        if (data.m_UseColorTemperature != 0)
            filter = CorrelatedColorTemperatureToRGB(data.m_ColorTemperature);
        return ColorRGBAf(GammaToLinearSpace(data.m_Color.r) * filter.r * intensity,
            GammaToLinearSpace(data.m_Color.g) * filter.g * intensity,
            GammaToLinearSpace(data.m_Color.b) * filter.b * intensity, data.m_Color.a * filter.a * intensity);
    }
    return ColorRGBAf(GammaToLinearSpace(data.m_Color.r * intensity), GammaToLinearSpace(data.m_Color.g * intensity),
        GammaToLinearSpace(data.m_Color.b * intensity), data.m_Color.a * intensity);
}

// Null for ID 0, for an ID that no longer resolves and for an object that is not a texture; the
// type test is what makes the cast valid.
Texture* ResolveSharedLightCookie(int32_t cookie)
{
    if (cookie == 0)
        return nullptr;
    Object* object = ResolveInstanceID(cookie);
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Texture*>(object);
}
} // namespace

void SharedLightData::PrecalcDerivedValues()
{
    // Comes first because UpdateShaderRecord, at the end, copies finalColor.
    finalColor = ComputeSharedLightFinalColor(*this);

    // Half the cone in radians: 30 degrees gives 30 / 2 / 360 * 2 * pi = 0.262.
    const float halfAngle = ((0.5f * m_SpotAngle) / 360.0f) * 2.0f * 3.1415927f;
    spotCotangent = std::cos(halfAngle) / std::sin(halfAngle);
    spotInverseCosine = 1.0f / std::cos(halfAngle);

    // The area range is computed before the shader record, which takes it as an area light's
    // range: otherwise the shaders would see the range of the previous settings. Below an
    // intensity of 0.005 the light reaches nowhere rather than a range that is not a number.
    const float largestSide = m_AreaSize.y > m_AreaSize.x ? m_AreaSize.y : m_AreaSize.x;
    // Intensity 1 gives 199, so a largest side of 1 reaches 0.5 * sqrt(199) = 7.05.
    const float reach = m_Intensity / 0.005f - 1.0f;
    // A light of no size reaches nowhere, however bright: an infinite reach times 0 is no number.
    // Half the side is tested, as halving the smallest side there is already gives 0.
    const float halfSide = 0.5f * largestSide;
    areaRange = halfSide > 0.0f ? halfSide * std::sqrt(reach > 0.0f ? reach : 0.0f) : 0.0f;

    UpdateShaderRecord();
}

void SharedLightData::UpdateShaderRecord()
{
    shaderRecord.color = finalColor;
    // finalColor is linear, so a gamma-space project needs its colour channels converted back;
    // alpha passes through.
    if (GetActiveColorSpace() == kSharedLightGammaColorSpace)
    {
        shaderRecord.color.r = LinearToGammaSpace(finalColor.r);
        shaderRecord.color.g = LinearToGammaSpace(finalColor.g);
        shaderRecord.color.b = LinearToGammaSpace(finalColor.b);
    }
    shaderRecord.range = m_Type == kLightArea ? areaRange : m_Range;
    shaderRecord.type = m_Type;

    // Falls with the square of the range: 10 gives 0.25. Only spot and point lights use it.
    const float attenuation = 25.0f / (m_Range * m_Range);
    const Vector4f forward = localToWorld.GetColumn(2);
    const Vector4f position = localToWorld.GetColumn(3);
    switch (m_Type)
    {
    case kLightSpot:
        shaderRecord.position = Vector4f(position.x, position.y, position.z, 1.0f);
        shaderRecord.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        shaderRecord.attenuation = attenuation;
        shaderRecord.spotAngle = m_SpotAngle;
        break;
    case kLightDirectional:
        // A directional light has no place, so its forward axis goes into the position with w 0,
        // where spot and point lights have w 1.
        shaderRecord.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        shaderRecord.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        shaderRecord.attenuation = 0.0f;
        shaderRecord.spotAngle = -1.0f;
        break;
    case kLightPoint:
        shaderRecord.position = Vector4f(position.x, position.y, position.z, 1.0f);
        shaderRecord.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        shaderRecord.attenuation = attenuation;
        shaderRecord.spotAngle = -1.0f;
        break;
    // Only the colour, range and type set above change for an area light; the other fields keep
    // their values.
    case kLightArea:
        break;
    default:
        ReportLogEntry("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, ownerInstanceID);
        break;
    }
}

void SharedLightData::ComputeLightMatrix(Matrix4x4f& out) const
{
    switch (m_Type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection = Matrix4x4f::identity;
        // Makes w = 2 * tan(half angle) * z. On the cone's edge x = z * tan(half angle), so x / w
        // is 0.5 and the cone spans -0.5 to 0.5 at every depth.
        projection.Get(3, 2) = 2.0f * std::tan(m_SpotAngle * 0.5f * (3.1415927f / 180.0f));
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.0f / m_Range, 1.0f / m_Range, 1.0f / m_Range));
        out = projection * scale * worldToLocal;
        break;
    }
    case kLightPoint:
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.0f / m_Range, 1.0f / m_Range, 1.0f / m_Range));
        out = scale * worldToLocal;
        break;
    }
    case kLightDirectional:
        if (hasCookie != 0)
        {
            Matrix4x4f translate;
            // Applied after the scale, as the product works from right to left: with a cookie size
            // of 10, light-space x from -5 to 5 becomes -0.5 to 0.5, then 0 to 1. The zero z scale
            // drops depth.
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            Matrix4x4f scale;
            scale.SetScale(Vector3f(1.0f / m_CookieSize, 1.0f / m_CookieSize, 0.0f));
            out = translate * scale * worldToLocal;
        }
        break;
    default:
        break;
    }
}

void SharedLightData::SetCookie(Texture* cookie)
{
    // An ID is kept rather than a pointer, so each use resolves the texture anew.
    m_Cookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    UpdateCookieData();
}

void SharedLightData::UpdateCookieData()
{
    Texture* cookie = ResolveSharedLightCookie(m_Cookie);
    if (cookie == nullptr)
    {
        // Only the texture ID is cleared; the size, dimension and decode values stay from the last
        // cookie and describe nothing current while it is 0.
        cookieTextureID = 0;
        return;
    }
    cookieTextureID = cookie->GetTextureID();
    cookieDimension = cookie->GetDimension();
    cookieVRUsage = cookie->GetVRUsage();
    cookie->GetTexelSize(cookieTexelSize.x, cookieTexelSize.y);
    cookieWidth = static_cast<float>(cookie->GetPixelDataWidth());
    cookieHeight = static_cast<float>(cookie->GetPixelDataHeight());
    // The last argument is true only when the project is linear and the texture's stored colour
    // space is not 0.
    const bool linear = GetActiveColorSpace() == kSharedLightLinearColorSpace;
    GetHDRDecodeValues(cookieHDRDecodeValues, cookie->GetLightmapFormat(), linear && cookie->GetStoredColorSpace() != 0);
}
