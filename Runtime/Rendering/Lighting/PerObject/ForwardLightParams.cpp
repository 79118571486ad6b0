/*
 * Turns light data into the built-in values and keywords that forward passes draw with. Vectors
 * and matrices go through ForwardLightBindings, which hands the batcher only what differs from the
 * device's block, while keywords and the cookie texture go straight to the global shader state.
 * The main light and an additive light share the same helpers; the vertex-lit path fades copies of
 * the light records and passes them on to be moved into view space. That step reads the view
 * matrix from the block, so it must be set there first.
 */
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
constexpr float kForwardLightDegreesToRadians = 3.1415927f / 180.0f;

int32_t g_ForwardLightTexture0Name = -1;
// The flag exists to run the lambda during static initialisation. The name above has a constant
// initialiser, so it already holds -1 by then and is not reset afterwards.
const bool g_ForwardLightNamesInterned = [] {
    InternPropertyName(g_ForwardLightTexture0Name, "_LightTexture0");
    return true;
}();

// Alpha is scaled along with the colour, so a weight of 0 gives an all-zero vector.
Vector4f ForwardLightColor(const ColorRGBAf& color, float weight)
{
    return Vector4f(color.r * weight, color.g * weight, color.b * weight, color.a * weight);
}

Vector3f ForwardLightForward(const SharedLightData& light)
{
    return light.localToWorld.GetAxis(2);
}

void SetupMainLightPosition(const SharedLightData& light, ForwardLightBindings& bindings)
{
    if (light.m_Type == kLightDirectional)
    {
        // The vector points towards the light, against its forward axis, and w = 0 marks it as a
        // direction. A light shining straight down, forward (0, -1, 0), gives (0, 1, 0, 0). Other
        // types store their position with w = 1.
        const Vector3f forward = ForwardLightForward(light);
        bindings.SetVector(kBuiltinVecWorldSpaceLightPos0, Vector4f(-forward.x, -forward.y, -forward.z, 0.0f));
    }
    else
    {
        const Vector3f position = light.localToWorld.GetPosition();
        bindings.SetVector(kBuiltinVecWorldSpaceLightPos0, Vector4f(position.x, position.y, position.z, 1.0f));
    }
    // A light the matrix leaves untouched keeps what the block holds, as the shaders expect.
    const BuiltinShaderParamValues* builtins = bindings.GetBatcher().GetBuiltinParams();
    // Works on a copy that starts as the block's current matrix. If ComputeLightMatrix changes
    // nothing, SetMatrix finds equal bytes and uploads nothing. Without a block the identity only
    // stands in, as SetMatrix then returns early.
    Matrix4x4f worldToLight = builtins != nullptr ? builtins->GetMatrixParam(kBuiltinMatWorldToLight) : Matrix4x4f::identity;
    light.ComputeLightMatrix(worldToLight);
    bindings.SetMatrix(kBuiltinMatWorldToLight, worldToLight);
}

// Returns a reference into the device's block, or to the shared identity without one. A caller
// that goes on writing built-ins should take a copy, as SetupShaderLightParams does.
const Matrix4x4f& ForwardLightViewMatrix(const ForwardLightBindings& bindings)
{
    const BuiltinShaderParamValues* builtins = bindings.GetBatcher().GetBuiltinParams();
    return builtins != nullptr ? builtins->GetMatrixParam(kShaderMatView) : Matrix4x4f::identity;
}
} // namespace

void ClearLightTypeKeywords(ShaderKeywordBits& keywords)
{
    keywords.Disable(kKeywordSpot);
    keywords.Disable(kKeywordDirectional);
    keywords.Disable(kKeywordDirectionalCookie);
    keywords.Disable(kKeywordPoint);
    keywords.Disable(kKeywordPointCookie);
}

// Without a block, or with an index outside it, the value is dropped silently and the upload count
// stays as it is.
void ForwardLightBindings::SetVector(int32_t index, const Vector4f& value)
{
    const BuiltinShaderParamValues* builtins = m_Batcher.GetBuiltinParams();
    if (builtins == nullptr || index < 0 || index >= kBuiltinVectorParamCount)
        return;
    // Has to come before the batcher call: a write makes the batcher draw its pending items, so
    // repeating a value would split a batch for nothing.
    if (std::memcmp(&builtins->GetVectorParam(index), &value, sizeof(Vector4f)) == 0)
        return;
    m_Batcher.WriteBuiltinVector(index, value);
    ++m_UploadCount;
}

void ForwardLightBindings::SetMatrix(int32_t index, const Matrix4x4f& value)
{
    const BuiltinShaderParamValues* builtins = m_Batcher.GetBuiltinParams();
    if (builtins == nullptr || index < 0 || index >= kBuiltinMatrixParamCount)
        return;
    // Compares all sixteen elements, so one differing bit uploads the whole matrix.
    if (std::memcmp(&builtins->GetMatrixParam(index), &value, sizeof(Matrix4x4f)) == 0)
        return;
    m_Batcher.WriteBuiltinMatrix(index, value);
    ++m_UploadCount;
}

void SetLightTypeKeywords(GlobalShaderState& context, const SharedLightData& light)
{
    ShaderKeywordBits& keywords = context.GetKeywords();
    // The keywords persist from the light set before, so they are cleared first; otherwise a point
    // light after a spot light would leave both enabled.
    ClearLightTypeKeywords(keywords);
    const bool cookie = light.hasCookie != 0;
    switch (light.m_Type)
    {
    case kLightSpot:
        // A spot light has a single keyword, with or without a cookie, because it samples a cookie
        // texture either way: its own or the default one.
        keywords.Enable(kKeywordSpot);
        break;
    case kLightDirectional:
        keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupLightShaderColorAndCookie(const SharedLightData& light, ForwardLightBindings& bindings,
    GlobalShaderState& context, const ForwardLightDefaultTextures& defaults, float multiplier)
{
    bindings.SetVector(kBuiltinVecMainLightColor0, ForwardLightColor(light.shaderRecord.color, multiplier));

    // An id of 0 means nothing to bind. It stays 0 for a directional light without a cookie and
    // for a spot or point light whose default is not set.
    TextureID texture = 0;
    int32_t dimension = 0;
    // The flag alone is not enough: a cookie without a texture id falls through to the default for
    // the light's type.
    if (light.hasCookie != 0 && light.cookieTextureID != 0)
    {
        texture = light.cookieTextureID;
        dimension = light.cookieDimension;
    }
    else if (light.m_Type == kLightSpot)
    {
        texture = defaults.spotCookie;
        dimension = defaults.spotCookieDimension;
    }
    else if (light.m_Type == kLightPoint)
    {
        texture = defaults.pointTexture;
        dimension = defaults.pointTextureDimension;
    }
    // An area light binds nothing, and a directional light only a cookie of its own.
    if (light.m_Type == kLightArea || texture == 0)
        return;
    // This goes to the global property sheet and not to the built-in block, so it is neither
    // compared with the old value nor counted as an upload. When the function returns above, the
    // sheet keeps its previous texture.
    context.GetGlobalSheet().SetTextureProperty(g_ForwardLightTexture0Name, texture, dimension);
}

void SetupForwardAddLight(const SharedLightData& light, ForwardLightBindings& bindings, GlobalShaderState& context,
    const ForwardLightDefaultTextures& defaults, float multiplier)
{
    SetupMainLightPosition(light, bindings);
    SetLightTypeKeywords(context, light);
    SetupLightShaderColorAndCookie(light, bindings, context, defaults, multiplier);
}

void SetupVertexAndMainLights(const ForwardLightSet& set, ForwardLightBindings& bindings, GlobalShaderState& context,
    const ForwardLightDefaultTextures& defaults)
{
    // The cap protects the fixed-size arrays below. A count of 0 takes the branch that only
    // switches the keyword off and leaves the vertex-light vectors as they are.
    const int32_t count = std::min(set.vertexLightCount, kForwardMaxVertexLights);
    ShaderKeywordBits& keywords = context.GetKeywords();
    if (count > 0)
    {
        const VisibleLight* const* lights = set.GetVertexLights();
        // The fades are stored for the per-pixel lights first and the vertex lights after them.
        // With two per-pixel lights, vertex light 0 reads fade 2.
        const float* occlusion = set.GetOcclusionFades() + set.pixelLightCount;
        const bool firstIsFaded = set.FirstVertexLightIsFadedPixelLight();
        float x[kForwardMaxVertexLights] = {};
        float y[kForwardMaxVertexLights] = {};
        float z[kForwardMaxVertexLights] = {};
        float attenuation[kForwardMaxVertexLights] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int32_t i = 0; i < kForwardMaxVertexLights; ++i)
        {
            if (i >= count)
            {
                // Black is enough to silence an unused slot; its position stays 0 and its
                // attenuation 1 from the array initialisers.
                bindings.SetVector(kBuiltinVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                continue;
            }
            float weight = 1.0f;
            // A per-pixel light that is fading out is listed again as the first vertex light with
            // the rest of its weight: a pixel fade of 0.75 leaves 0.25 here, so both add up to 1.
            // This case is tested first, so when it is also the only vertex light, the last-light
            // fade is not applied on top.
            if (i == 0 && firstIsFaded)
                weight = 1.0f - set.lastPixelLightFade;
            else if (i == count - 1)
                weight = set.lastVertexLightFade;
            weight *= occlusion[i];
            const LightShaderRecord& record = lights[i]->m_LightData->shaderRecord;
            x[i] = record.position.x;
            y[i] = record.position.y;
            z[i] = record.position.z;
            attenuation[i] = record.attenuation;
            bindings.SetVector(kBuiltinVecLightColor0 + i, ForwardLightColor(record.color, weight));
        }
        // The positions are uploaded by axis, one vector holding the same coordinate of all four
        // lights.
        bindings.SetVector(kBuiltinVec4LightPosX0, Vector4f(x[0], x[1], x[2], x[3]));
        bindings.SetVector(kBuiltinVec4LightPosY0, Vector4f(y[0], y[1], y[2], y[3]));
        bindings.SetVector(kBuiltinVec4LightPosZ0, Vector4f(z[0], z[1], z[2], z[3]));
        bindings.SetVector(kBuiltinVec4LightAtten0,
            Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        keywords.Enable(kKeywordVertexLightOn);
    }
    else
        keywords.Disable(kKeywordVertexLightOn);

    if (set.mainLight != nullptr && set.mainLight->m_LightData != nullptr)
    {
        const SharedLightData& main = *set.mainLight->m_LightData;
        SetupMainLightPosition(main, bindings);
        SetLightTypeKeywords(context, main);
        SetupLightShaderColorAndCookie(main, bindings, context, defaults, set.mainLightWeight);
    }
    else
    {
        // With no main light, zeros replace the position and colour an earlier object may have
        // left in the block.
        bindings.SetVector(kBuiltinVecWorldSpaceLightPos0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        bindings.SetVector(kBuiltinVecMainLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

void SetupVertexLitLights(const ForwardLightSet& set, ForwardLightBindings& bindings, GlobalShaderState& context)
{
    const int32_t count = std::clamp(set.vertexLightCount, 0, kForwardEightLightCount);
    const VisibleLight* const* lights = set.GetVertexLights();
    const float* occlusion = set.GetOcclusionFades() + set.pixelLightCount;
    LightShaderRecord records[kForwardEightLightCount];
    for (int32_t i = 0; i < count; ++i)
    {
        // Copies the record, because the fade belongs to this object while the light data is
        // shared with others.
        records[i] = lights[i]->m_LightData->shaderRecord;
        // Both fades multiply: a fade of 0.5 and an occlusion of 0.5 turn a red of 0.8 into 0.2.
        // Alpha is set to 1 whatever the weight.
        const float weight = lights[i]->m_Fade * occlusion[i];
        records[i].color = ColorRGBAf(records[i].color.r * weight, records[i].color.g * weight, records[i].color.b * weight, 1.0f);
    }
    SetupShaderLightParams(count, records, bindings, context);
}

void SetupShaderLightParams(int32_t count, const LightShaderRecord* records, ForwardLightBindings& bindings,
    GlobalShaderState& context)
{
    // Null records count as no lights, which still runs the clearing loop below and resets the
    // keywords.
    count = records != nullptr ? std::clamp(count, 0, kForwardEightLightCount) : 0;
    const Matrix4x4f view = ForwardLightViewMatrix(bindings);
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightShaderRecord& record = records[i];
        bindings.SetVector(kBuiltinVecLightColor0 + i,
            Vector4f(record.color.r, record.color.g, record.color.b, record.color.a));
        const Vector3f position(record.position.x, record.position.y, record.position.z);
        if (record.type == kLightDirectional)
        {
            // For a directional record the position field holds a direction, so it is rotated
            // without the view's translation and negated, with w = 0.
            const Vector3f direction = view.MultiplyVector3(position);
            bindings.SetVector(kBuiltinVecLightPosition0 + i, Vector4f(-direction.x, -direction.y, -direction.z, 0.0f));
        }
        else
        {
            anyLocal = true;
            const Vector3f viewPosition = view.MultiplyPoint3(position);
            bindings.SetVector(kBuiltinVecLightPosition0 + i, Vector4f(viewPosition.x, viewPosition.y, viewPosition.z, 1.0f));
        }
        const float rangeSquared = record.range * record.range;
        // A positive spot angle, not the record's type, decides whether the cone values are
        // written.
        if (record.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f spot = view.MultiplyVector3(Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
            bindings.SetVector(kBuiltinVecSpotDirection0 + i, Vector4f(-spot.x, -spot.y, -spot.z, 0.0f));
            // The angle is the full cone, so half of it is the outer edge and a quarter lies
            // midway to the axis. For 60 degrees the cosines are about 0.866 and 0.966, and 1 /
            // spread is about 10. Subtracting the first from a cosine and multiplying by 10 then
            // runs from 0 at 30 degrees off the axis to 1 at 15.
            const float cosHalf = std::cos(record.spotAngle * 0.5f * kForwardLightDegreesToRadians);
            const float cosQuarter = std::cos(record.spotAngle * 0.25f * kForwardLightDegreesToRadians);
            const float spread = cosQuarter - cosHalf;
            // For a very narrow cone both cosines can round to the same float; the scale is then 1
            // instead of a division by zero.
            bindings.SetVector(kBuiltinVecLightAtten0 + i,
                Vector4f(cosHalf, spread != 0.0f ? 1.0f / spread : 1.0f, record.attenuation, rangeSquared));
        }
        else
        {
            bindings.SetVector(kBuiltinVecSpotDirection0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            // No cosine is below -1, so with these values no direction falls outside the cone of a
            // light that is not a spot.
            bindings.SetVector(kBuiltinVecLightAtten0 + i, Vector4f(-1.0f, 1.0f, record.attenuation, rangeSquared));
        }
    }
    // Empty slots add nothing, whatever an earlier object left in them.
    for (int32_t i = count; i < kForwardEightLightCount; ++i)
    {
        bindings.SetVector(kBuiltinVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        bindings.SetVector(kBuiltinVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    bindings.SetVector(kBuiltinVecVertexLightParams, Vector4f(static_cast<float>(count), 0.0f, 1.0f, 0.0f));

    ShaderKeywordBits& keywords = context.GetKeywords();
    ClearLightTypeKeywords(keywords);
    // One spot light is enough for SPOT, even among point lights. With directional lights only, or
    // none, all five keywords stay off.
    if (anySpot)
        keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kKeywordPoint);
}

RectInt SetupLightScissorRect(const float rects[2][4], bool stereo, const Rectf& viewport, bool addViewportOrigin,
    GfxDevice& device)
{
    // An eye index the device reports outside the two a light keeps falls back to the first.
    const int32_t active = stereo ? GetActiveStereoEye(device) : 0;
    const float* eye = rects[active == 1 ? 1 : 0];
    // A rectangle of (0.25, 0.5, 0.5, 0.25) in an 800 by 600 viewport becomes (200, 300, 400, 150)
    // in pixels.
    Rectf scaled(eye[0] * viewport.width, eye[1] * viewport.height, eye[2] * viewport.width, eye[3] * viewport.height);
    if (addViewportOrigin)
    {
        // The corner is already in pixels, so it is added after the scaling; a corner at (100, 50)
        // moves the example to (300, 350) and keeps its size.
        scaled.x += viewport.x;
        scaled.y += viewport.y;
    }
    const RectInt rect = RectfToRectInt(scaled);
    device.SetScissorRect(rect);
    return rect;
}

// Takes a rectangle already in whole pixels, such as the one SetupLightScissorRect returns. It is
// ignored when scissoring is switched off.
void SetupLightScissorEnabled(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
